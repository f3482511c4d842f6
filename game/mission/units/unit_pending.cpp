#include "game/mission/units/unit_pending.hpp"

#include <string>

namespace mr {

void order_events(UnitSystems& u, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    u.sim->count_hit("unit order events not ported");
}

void chain_step(UnitSystems& u) { u.sim->count_hit("chain_step not ported"); }

void start_melee_pair(UnitSystems& u, std::int32_t, std::int32_t) { u.sim->count_hit("start_melee_pair not ported"); }

void state_not_translated(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    u.sim->report_not_ported("unit state " + std::to_string(state) + " handler", unit);
}

}  // namespace mr
