#pragma once
// The routines of the mission subsystems that a Simulation's frame and tick call, as one table. Each
// Simulation starts with `mission_routines()`, the real ones; a test puts stand-ins in their place
// to see what the frame and the tick call, in which order, and what they do with errors.

#include <cstdint>
#include <functional>

namespace mr {

class Simulation;
struct UnitSystems;

// The arguments of UnitSystems::instance_setup: the instance, its 328-byte source instance, two
// words passed as 0, and the flags (bit 0 chooses the draw-word array that is built).
struct InstanceSetup {
    std::uint32_t instance = 0;
    std::uint32_t source = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint16_t flags = 0;
};
// The arguments of Simulation::spawn_effect_at_matrix: kind, owner value, the EE position vector and
// matrix, and four values passed on to the effect's start.
struct EffectAtMatrix {
    std::int32_t kind = 0;
    std::uint32_t owner = 0;
    std::uint32_t position = 0;
    std::uint32_t matrix = 0;
    std::uint8_t b1 = 0;
    std::uint32_t i = 0;
    float f = 0;
    std::uint8_t b2 = 0;
};

struct MissionRoutines {
    using Stage = std::function<void(Simulation&)>;

    // The frame's own steps.
    std::function<std::uint32_t(Simulation&)> mission_frame;
    Stage update_pad_work_areas;
    // The in-mission 2D steps, each over a UiSystems view of the Simulation (mission/hud).
    Stage draw_queue_clear;
    std::function<void(Simulation&, int)> fade_step;        // channel 0 or 1
    std::function<void(Simulation&, int)> transition_step;  // slot 0 or 1
    Stage vibration_frame;
    Stage sound_frame;
    Stage refill_squad_magazines;
    // The in-mission menu (UiSystems::pause_menu): its form, then its answer.
    std::function<std::uint8_t(Simulation&, std::uint8_t)> pause_menu;
    // A service the unit sounds ask: Simulation::weapon_status (unit, fill, progress, flag).
    std::function<std::int32_t(Simulation&, std::int32_t, std::int16_t*, std::int16_t*, std::int32_t)>
        weapon_status;
    // Services of the animation and map-object code that the unit code asks: start a motion on a
    // unit's model instance (unit, instance, motion; 1 started, 0 refused, -1 no motion script),
    // and damage the map object of the last terrain query (damage).
    std::function<std::int32_t(Simulation&, std::int32_t, std::uint32_t, std::int32_t)> start_motion;
    std::function<void(Simulation&, std::int32_t)> damage_map_object;
    // The effect services of a unit's event channels: start unit effect `code` with three variant
    // numbers at the unit (its handle, -1 none), keep a handle in the unit's row, whether channel n
    // still runs, its two parameter words, and stop it.
    std::function<std::int32_t(Simulation&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t)>
        start_unit_effect;
    std::function<void(Simulation&, std::int32_t, std::int32_t, std::int32_t)> set_effect_handle;
    std::function<bool(Simulation&, std::int32_t, std::int32_t)> effect_alive;
    std::function<void(Simulation&, std::int32_t, std::int32_t, std::int32_t, std::int32_t)>
        set_effect_params;
    std::function<void(Simulation&, std::int32_t, std::int32_t)> stop_effect;
    // Services of the model instances and of the effect core.
    std::function<void(UnitSystems&, const InstanceSetup&)> instance_setup;
    std::function<std::int32_t(Simulation&, const EffectAtMatrix&)> spawn_effect_at_matrix;
    // The attack step's shot: a fire request into the unit's projectile channel at a target
    // (negative: none filed).
    std::function<std::int32_t(UnitSystems&, std::int32_t, std::int32_t)> fire_request;
    // Services of the squad AI that the stage scripts ask: its two random draws (0..127 and
    // 0..14), the cell distance of two cells and a player group's detection range in cells.
    std::function<std::int32_t(Simulation&)> squad_random7;
    std::function<std::int32_t(Simulation&)> squad_random_sum;
    std::function<std::int32_t(Simulation&, std::int32_t, std::int32_t, std::int32_t, std::int32_t)> squad_cell_distance;
    std::function<std::int32_t(Simulation&, std::int32_t)> squad_detection_range;
    // Services the stage scripts ask of the squad movement and the effects: put a group on a
    // point of its route (group, route point), and start a model effect (kind, owner unit or -1,
    // x, y, z, yaw; its index, -1 none).
    std::function<void(Simulation&, std::int32_t, std::int32_t)> place_group_at_route_point;
    std::function<std::int32_t(Simulation&, std::int32_t, std::int32_t, float, float, float, float)> spawn_model_effect;
    // The player control's squad focus that the story scenes move: the next player squad (step,
    // first group, group count, wrap); true when the focus switched.
    std::function<bool(Simulation&, std::int32_t, std::int32_t, std::int32_t, bool)> focus_next_group;
    // The story scenes' script camera shot on a squad member (distance factor, group, member,
    // keep-HUD flag, shot type, pitch kind, height argument): Simulation::script_camera_shot.
    std::function<void(Simulation&, float, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t)>
        script_camera_shot;

    // The tick's stages.
    Stage hud_packets_begin;
    Stage input_stage;
    Stage camera_stage;
    Stage map_update;
    Stage hud_markers;
    std::function<void(UnitSystems&)> unit_loop;
    Stage effects_slots;
    Stage aux_sync;
    Stage model_stage;
    Stage shot_stage;
    Stage effects_projectiles;
    Stage lock_stage;
    Stage hud_packets_end;
    Stage squad_ai;
    Stage event_sequence;
    Stage hud_frame;
    Stage effects_stage;
    Stage tint_step;
    Stage cut_black_step;
    Stage flash_step;
    Stage glare_step;
};

// The routines of the mission subsystems.
MissionRoutines mission_routines();

}  // namespace mr
