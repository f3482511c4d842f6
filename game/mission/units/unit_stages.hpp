#pragma once
// The units' stages of the tick: every unit's turn and the projectile channels.

namespace mr {

class Simulation;
struct UnitSystems;

// One tick of every unit. A unit whose turn made a not-ported report is rolled back to its records
// from before the turn.
void unit_loop(UnitSystems& units);
// One tick of the projectile channels.
void shot_stage(Simulation& sim);

}  // namespace mr
