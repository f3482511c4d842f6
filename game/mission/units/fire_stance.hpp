#pragma once
// The fire stance, action states 55, 56 and 57: the unit turns its body (unless its type's turn
// window is a full turn) and, for the launcher weapon, its launch elevation toward its target,
// takes the stance with its enter motions, holds it while locked on (the attack step after the
// handler fires) and leaves it with its leave motions. State 56 passes its sub-states without
// motions; state 57 may fire again from sub-state 3 while the weapon is ready.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace stance_ee {
inline constexpr std::uint32_t kDegreesToRadians = 0x39CC10;  // f64 (image)
}  // namespace stance_ee

void state_fire_stance(UnitSystems& u, std::int32_t unit);

// The weapon state without the aux and weapon checks: 1 while a magazine reloads, 2 while the
// reload after the last magazine runs, 3 with the weapon disabled (flag A bit 47), else 0.
std::int32_t stance_weapon_state(UnitSystems& u, std::int32_t unit);

}  // namespace mr
