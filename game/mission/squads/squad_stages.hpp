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

}  // namespace mr
