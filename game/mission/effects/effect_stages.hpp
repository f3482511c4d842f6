#pragma once
// Effects, animation and draw preparation in the tick: the map objects, the effect slots, the model
// pass, the projectile effects and the effect objects.

#include "game/machine/mission_routines.hpp"

namespace mr {

class Simulation;

void map_update(Simulation& sim);
void effects_slots(Simulation& sim);
void model_stage(Simulation& sim);
void effects_projectiles(Simulation& sim);
void effects_stage(Simulation& sim);
// Simulation::spawn_effect_at_matrix: an effect object of a kind following an EE position vector
// and matrix, drawn through the view record `owner`; its index or -1.
std::int32_t spawn_effect_at_matrix(Simulation& sim, const EffectAtMatrix& call);

}  // namespace mr
