#include "game/machine/mission_routines.hpp"

#include "game/machine/simulation.hpp"
#include "game/mission/effects/animation.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/flow/mission_flow.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "game/mission/units/unit_pending.hpp"
#include "game/mission/units/unit_stages.hpp"

namespace mr {

MissionRoutines mission_routines() {
    MissionRoutines r;
    r.mission_frame = mission_frame;
    r.update_pad_work_areas = update_pad_work_areas;
    r.draw_queue_clear = [](Simulation& sim) { UiSystems(sim).draw_queue_clear(); };
    r.fade_step = [](Simulation& sim, int channel) { UiSystems(sim).fade_step(channel); };
    r.transition_step = [](Simulation& sim, int slot) { UiSystems(sim).transition_step(slot); };
    r.pause_menu = pause_menu;
    r.vibration_frame = [](Simulation& sim) { sim.vibration_frame(); };
    r.sound_frame = [](Simulation& sim) { sim.sound_frame(); };
    r.refill_squad_magazines = [](Simulation& sim) { sim.refill_squad_magazines(); };
    r.weapon_status = [](Simulation& sim, std::int32_t unit, std::int16_t* fill, std::int16_t* progress,
                         std::int32_t flag) { return sim.weapon_status(unit, fill, progress, flag); };
    r.start_motion = [](Simulation& sim, std::int32_t unit, std::uint32_t instance, std::int32_t motion) {
        UnitSystems u(sim);
        return start_motion(u, unit, instance, motion);
    };
    r.damage_map_object = [](Simulation& sim, std::int32_t damage) {
        sim.damage_map_object(static_cast<std::uint8_t>(damage));
    };
    r.start_unit_effect = start_unit_effect_pending;
    r.set_effect_handle = set_effect_handle_pending;
    r.effect_alive = effect_alive_pending;
    r.set_effect_params = set_effect_params_pending;
    r.stop_effect = stop_effect_pending;
    r.instance_setup = instance_setup;
    r.spawn_effect_at_matrix = spawn_effect_at_matrix;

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
