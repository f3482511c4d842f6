// The projectile stage and the weapon status. Not translated yet: each reports itself and
// does nothing else. (The unit loop is unit_loop.cpp.)
#include "game/mission/units/unit_stages.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

void shot_stage(Simulation& sim) { sim.report_not_ported("shot_stage", -1); }

std::int32_t Simulation::weapon_status(std::int32_t unit, std::int16_t* fill, std::int16_t* progress,
                                       std::int32_t) {
    report_not_ported("Simulation::weapon_status", unit);
    if (fill != nullptr) *fill = 0;
    if (progress != nullptr) *progress = 0;
    return 0;
}

}  // namespace mr
