#pragma once
// Routines the unit loop calls that are not translated yet. The order services count a named hit, and the action-state handlers report "unit state N handler" as a state without a
// handler does, so that the unit's turn is rolled back.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

// Services of the orders.
void order_events(UnitSystems& u, std::int32_t unit, std::int32_t bits, std::int32_t b2, std::int32_t b3);

// Queries.
// The chain weapon's step, last in the projectile channels: counted by name, nothing stepped.
void chain_step(UnitSystems& u);
// Pairs the unit with its target for a melee attack: counted by name, nothing paired.
void start_melee_pair(UnitSystems& u, std::int32_t unit, std::int32_t target);

// Action-state handlers of the actions, stances, wrecks, reactions, destruction, melee, chain and
// fire stance (the state as the dispatch passes it).
void state_not_translated(UnitSystems& u, std::int32_t unit, std::int32_t state);

}  // namespace mr
