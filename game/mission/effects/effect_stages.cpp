// The effect stages not translated yet (map_update is in map_update.cpp, model_stage in
// model_stage.cpp, effects_slots in effect_slots.cpp, effects_stage in effect_dispatch.cpp): each reports itself and does nothing else.
#include "game/mission/effects/effect_stages.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

void effects_projectiles(Simulation& sim) { sim.report_not_ported("effects_projectiles", -1); }

}  // namespace mr
