#pragma once
// Destruction and wreck states: a destroyed unit collapses (states 31..34; 37 for floating types,
// which fall and spin until they land), burns, and either explodes and is removed (31, 33, 37 ->
// 52) or becomes a wreck (32, 34 -> 38) that stays until its timer has run out while it lay at
// least 400 units from the camera; state 52 removes the unit.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace destruction_ee {
inline constexpr std::uint32_t kFallPitch = 0x3A7988;  // f32: the pitch a falling floating unit tips to
}  // namespace destruction_ee

// floating: false for states 31..34, true for 37.
void state_destroyed(UnitSystems& u, std::int32_t unit, bool floating);
void state_wreck_wait(UnitSystems& u, std::int32_t unit);
void state_removed(UnitSystems& u, std::int32_t unit);

// A lost squad leader of squads 0..2 becomes the second focus (0x3A8880); units of squads 0..2
// ready their squad's items 22 and 23.
void squad_leader_lost(UnitSystems& u, std::int32_t unit);
// The blast of a destroyed unit by its type's destruction kind (event effect 28 for kinds 0 and 2,
// 30 for kind 1), and the damage to the map object it stands on when its type says so.
void destruction_blast(UnitSystems& u, std::int32_t unit);

}  // namespace mr
