#pragma once
// Routines the unit code calls that are not translated yet. The chain weapon's services count a
// named hit, and the remaining action-state handlers (melee and chain states) report "unit state N
// handler" as a state without a handler does, so that the unit's turn is rolled back.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

// Queries.
// The chain weapon's step, last in the projectile channels: counted by name, nothing stepped.
void chain_step(UnitSystems& u);
// The chain weapon's services of the chain actions (74, 75), each counted by name: arming answers
// -1 (so a chain action is dropped), the hold answers 0, deploy and retract do nothing.
std::int32_t launch_chain(UnitSystems& u, std::int32_t unit, std::int32_t kind);
void chain_deploy(UnitSystems& u, std::int32_t unit);
std::int32_t chain_holds_target(UnitSystems& u, std::int32_t unit);
void chain_retract(UnitSystems& u, std::int32_t unit);

// Action-state handlers of the actions, stances, wrecks, reactions, destruction, melee, chain and
// fire stance (the state as the dispatch passes it).
void state_not_translated(UnitSystems& u, std::int32_t unit, std::int32_t state);

}  // namespace mr
