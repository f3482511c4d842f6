/*
 * Lets unit code run on without squad items: the functions ignore their operands, count a hit on
 * the Simulation and return the value that means nothing was done.
 */
#include "game/mission/squads/squad_items.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

std::int32_t set_squad_item_state(Simulation& sim, std::int32_t, std::int32_t, std::int32_t) {
    sim.count_hit("set_squad_item_state not ported");
    return 1;
}

std::int32_t consume_squad_item(Simulation& sim, std::int32_t, std::int32_t) {
    sim.count_hit("consume_squad_item not ported");
    return 1;
}

bool break_enemy_locks(Simulation& sim, std::int32_t) {
    sim.count_hit("break_enemy_locks not ported");
    return false;
}

}  // namespace mr
