/*
 * Stands in for the chain weapon and for some action states: the chain calls only count a named
 * hit and give a fixed answer, while a state without a handler is reported with its number and the
 * unit.
 */
#include "game/mission/units/unit_pending.hpp"

#include <string>

namespace mr {

void chain_step(UnitSystems& u) { u.sim->count_hit("chain_step not ported"); }

std::int32_t launch_chain(UnitSystems& u, std::int32_t, std::int32_t) {
    u.sim->count_hit("launch_chain not ported");
    return -1;
}
void chain_deploy(UnitSystems& u, std::int32_t) { u.sim->count_hit("chain_deploy not ported"); }
std::int32_t chain_holds_target(UnitSystems& u, std::int32_t) {
    u.sim->count_hit("chain_holds_target not ported");
    return 0;
}
void chain_retract(UnitSystems& u, std::int32_t) { u.sim->count_hit("chain_retract not ported"); }

void state_not_translated(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    u.sim->report_not_ported("unit state " + std::to_string(state) + " handler", unit);
}

}  // namespace mr
