// The projectile stage. (The unit loop is unit_loop.cpp.)
#include "game/mission/units/unit_stages.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"

namespace mr {

void shot_stage(Simulation& sim) {
    EeFpuScope scope;
    UnitSystems u(sim);
    projectile_channels(u);
}

}  // namespace mr
