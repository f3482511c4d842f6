// The projectile stage. Not translated yet: it reports itself and does nothing else. (The unit
// loop is unit_loop.cpp.)
#include "game/mission/units/unit_stages.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

void shot_stage(Simulation& sim) { sim.report_not_ported("shot_stage", -1); }

}  // namespace mr
