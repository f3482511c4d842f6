#pragma once
// Effects, animation and draw preparation in the tick: the map objects, the effect slots, the model
// pass, the projectile effects and the effect objects.

namespace mr {

class Simulation;

void map_update(Simulation& sim);
void effects_slots(Simulation& sim);
void model_stage(Simulation& sim);
void effects_projectiles(Simulation& sim);
void effects_stage(Simulation& sim);

}  // namespace mr
