#pragma once
// Squads, detection and player control in the tick: the pads into the game's pad work areas, the
// pad-to-game input, the camera, the units' aux records and the squad AI.

#include <cstdint>

namespace mr {

class Simulation;

// Both pads' reports into the EE pad work areas.
void update_pad_work_areas(Simulation& sim);
void input_stage(Simulation& sim);
void camera_stage(Simulation& sim);
void aux_sync(Simulation& sim);
void squad_ai(Simulation& sim);

// Whether the pad word (held 0x3A8820 or pressed 0x3A8822) holds the button of an action binding,
// with the binding's modifier rules. Not ported yet: counts "pad_action_test not ported" and
// answers false (the player locks on through option bit 5 until then).
bool pad_action_test(Simulation& sim, std::uint32_t pad_word, std::uint32_t binding);

}  // namespace mr
