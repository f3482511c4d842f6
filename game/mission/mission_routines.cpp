/*
 * Fills a table of callable entries through which the machine side reaches the mission's systems.
 * Nothing runs while the table is built; an entry acts only when it is called, on the Simulation
 * passed to it. Functions that already fit an entry are assigned directly. The rest go through
 * lambdas that capture nothing and only adapt the call: they build a short-lived view over the
 * simulation, forward to a member function or reshape arguments.
 */
#include "game/machine/mission_routines.hpp"

#include "game/machine/simulation.hpp"
#include "game/mission/effects/animation.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/flow/mission_flow.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/input/squad_focus.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/unit_stages.hpp"

namespace mr {

// Returns a fresh table by value. An entry added to MissionRoutines needs an assignment here as
// well, or it keeps whatever the struct gives it by default.
MissionRoutines mission_routines() {
    MissionRoutines r;
    r.mission_frame = mission_frame;
    r.update_pad_work_areas = update_pad_work_areas;
    // The UiSystems view lives for this one call, so whatever must last until the next call has to
    // be kept outside the view. The fade and transition entries work the same way.
    r.draw_queue_clear = [](Simulation& sim) { UiSystems(sim).draw_queue_clear(); };
    r.fade_step = [](Simulation& sim, int channel) { UiSystems(sim).fade_step(channel); };
    r.transition_step = [](Simulation& sim, int slot) { UiSystems(sim).transition_step(slot); };
    r.pause_menu = pause_menu;
    r.vibration_frame = [](Simulation& sim) { sim.vibration_frame(); };
    r.sound_frame = [](Simulation& sim) { sim.sound_frame(); };
    r.refill_squad_magazines = [](Simulation& sim) { sim.refill_squad_magazines(); };
    // Both pointers are handed on unchanged, so the results land directly in the caller's
    // variables.
    r.weapon_status = [](Simulation& sim, std::int32_t unit, std::int16_t* fill, std::int16_t* progress,
                         std::int32_t flag) { return sim.weapon_status(unit, fill, progress, flag); };
    // Inside the lambda the name start_motion means the free function, which works on a
    // UnitSystems view instead of the Simulation itself.
    r.start_motion = [](Simulation& sim, std::int32_t unit, std::uint32_t instance, std::int32_t motion) {
        UnitSystems u(sim);
        return start_motion(u, unit, instance, motion);
    };
    // Damage is cut to its low 8 bits: 255 passes whole, but 256 arrives as 0 and 300 as 44.
    r.damage_map_object = [](Simulation& sim, std::int32_t damage) {
        sim.damage_map_object(static_cast<std::uint8_t>(damage));
    };
    // The last argument is ignored. The two variants are packed into a local array that exists
    // only during the call, so the pointer mustn't be kept beyond it.
    r.start_unit_effect = [](Simulation& sim, std::int32_t unit, std::int32_t code, std::int32_t v1, std::int32_t v2,
                             std::int32_t) {
        const std::int32_t variants[2] = {v1, v2};
        return sim.start_unit_effect(unit, code, variants);
    };
    r.fire_request = fire_request;
    r.set_effect_handle = [](Simulation& sim, std::int32_t unit, std::int32_t n, std::int32_t handle) {
        sim.set_effect_handle(unit, n, handle);
    };
    r.effect_alive = [](Simulation& sim, std::int32_t unit, std::int32_t n) { return sim.effect_alive(unit, n); };
    // Only the last argument is narrowed to 8 bits; word passes at full width.
    r.set_effect_params = [](Simulation& sim, std::int32_t unit, std::int32_t n, std::int32_t word, std::int32_t byte) {
        sim.set_effect_params(unit, n, word, static_cast<std::uint8_t>(byte));
    };
    r.stop_effect = [](Simulation& sim, std::int32_t unit, std::int32_t n) { sim.stop_effect(unit, n); };
    r.instance_setup = instance_setup;
    r.spawn_effect_at_matrix = spawn_effect_at_matrix;
    r.squad_random7 = [](Simulation& sim) { return squad_random7(sim); };
    r.squad_random_sum = [](Simulation& sim) { return squad_random_sum(sim); };
    r.squad_cell_distance = [](Simulation& sim, std::int32_t x1, std::int32_t z1, std::int32_t x2, std::int32_t z2) {
        return squad_cell_distance(sim, x1, z1, x2, z2);
    };
    // The stated return type converts the range to std::int32_t, whatever type the called function
    // returns.
    r.squad_detection_range = [](Simulation& sim, std::int32_t group) -> std::int32_t {
        return squad_detection_range(sim, group);
    };
    r.place_group_at_route_point = place_group_at_route_point;
    r.spawn_model_effect = [](Simulation& sim, std::int32_t kind, std::int32_t owner, float x, float y, float z,
                              float yaw) { return sim.spawn_model_effect(kind, owner, x, y, z, yaw); };
    r.focus_next_group = focus_next_group;
    r.script_camera_shot = story_camera_shot;

    // The order of these assignments has no effect on the order in which the stages run; that is
    // up to the code calling the entries.
    r.hud_packets_begin = hud_packets_begin;
    r.input_stage = input_stage;
    r.camera_stage = camera_stage;
    r.map_update = map_update;
    r.hud_markers = hud_markers;
    r.unit_loop = unit_loop;
    r.effects_slots = effects_slots;
    r.aux_sync = aux_sync;
    r.model_stage = model_stage;
    r.shot_stage = shot_stage;
    r.effects_projectiles = effects_projectiles;
    r.lock_stage = lock_stage;
    r.hud_packets_end = hud_packets_end;
    r.squad_ai = squad_ai;
    r.event_sequence = event_sequence;
    r.hud_frame = hud_frame;
    r.effects_stage = effects_stage;
    r.tint_step = tint_step;
    r.cut_black_step = cut_black_step;
    r.flash_step = flash_step;
    r.glare_step = glare_step;
    return r;
}

}  // namespace mr
