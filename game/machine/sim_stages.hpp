#pragma once
// The tick's stage thunks. Each runs one routine of the mission subsystems (through the
// Simulation's routine table) and turns an addressing error that leaves it (std::out_of_range) into
// one whose message starts with the stage name and the tick: "shot_stage (tick 3): " and the
// original message. Every other exception, the typed-record std::logic_error included, passes
// unchanged. The first argument is the address of the tick's Simulation pointer; the name serves
// only the error text.

#include <cstdint>

namespace mr {

// The mission's event state (u32): 0 idle, 1 an event sequence runs, 2 the epilogue (the squad AI
// is off then).
inline constexpr std::uint32_t kEventState = 0x3A93A4;

class Simulation;

using StageThunk = void (*)(Simulation* const* self, const char* name, Simulation& sim);

void run_hud_packets_begin(Simulation* const* self, const char* name, Simulation& sim);
void run_input_stage(Simulation* const* self, const char* name, Simulation& sim);
void run_camera_stage(Simulation* const* self, const char* name, Simulation& sim);
void run_map_update(Simulation* const* self, const char* name, Simulation& sim);
void run_hud_markers(Simulation* const* self, const char* name, Simulation& sim);
// On a freshly built UnitSystems.
void run_unit_loop(Simulation* const* self, const char* name, Simulation& sim);
void run_effects_slots(Simulation* const* self, const char* name, Simulation& sim);
void run_aux_sync(Simulation* const* self, const char* name, Simulation& sim);
void run_model_stage(Simulation* const* self, const char* name, Simulation& sim);
void run_shot_stage(Simulation* const* self, const char* name, Simulation& sim);
void run_effects_projectiles(Simulation* const* self, const char* name, Simulation& sim);
void run_lock_stage(Simulation* const* self, const char* name, Simulation& sim);
void run_hud_packets_end(Simulation* const* self, const char* name, Simulation& sim);
// Only when the EE word at 0x3A93A4 is not 2 and the halfword at 0x3A87B4 is 0xFFFF.
void run_squad_ai(Simulation* const* self, const char* name, Simulation& sim);
void run_event_sequence(Simulation* const* self, const char* name, Simulation& sim);
void run_hud_frame(Simulation* const* self, const char* name, Simulation& sim);
void run_effects_stage(Simulation* const* self, const char* name, Simulation& sim);
void run_tint_step(Simulation* const* self, const char* name, Simulation& sim);
void run_cut_black_step(Simulation* const* self, const char* name, Simulation& sim);
void run_flash_step(Simulation* const* self, const char* name, Simulation& sim);
void run_glare_step(Simulation* const* self, const char* name, Simulation& sim);

}  // namespace mr
