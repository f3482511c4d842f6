#include "game/mission/units/unit_pending.hpp"

#include <string>

namespace mr {

void chain_step(UnitSystems& u) { u.sim->count_hit("chain_step not ported"); }

void state_not_translated(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    u.sim->report_not_ported("unit state " + std::to_string(state) + " handler", unit);
}

std::int32_t start_unit_effect_pending(Simulation& sim, std::int32_t, std::int32_t, std::int32_t,
                                       std::int32_t, std::int32_t) {
    sim.count_hit("unit effect start not ported");
    return -1;
}

}  // namespace mr
