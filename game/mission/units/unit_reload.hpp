#pragma once
// A unit's magazines and reload timers, the resupply order, the unlimited-ammo refill of the
// player's units (Simulation::refill_squad_magazines) and the regeneration of unit shields.
// Weapon and shield data is read from the mission's read-only image.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

// Slot 0: rounds per magazine; slot 1: magazines. One more with the group's magazine upgrade.
std::int32_t magazine_size(UnitSystems& u, std::int32_t unit, std::int32_t slot);
// Frames of a reload (slot 0 between magazines, slot 1 when they are used up), shortened by the
// group's reload upgrade; at least 1.
std::int32_t reload_time(UnitSystems& u, std::int32_t unit, std::int32_t slot);
// Once per unit turn: the reload countdown, the magazine change and the second weapon's timer.
void reload_timers(UnitSystems& u, std::int32_t unit);
// Once per unit turn after reload_timers: one shield point back every few frames after a delay.
void shield_regen(UnitSystems& u, std::int32_t unit);
// The resupply order: full magazines for the unit, or for the focused unit's whole squad.
void resupply(UnitSystems& u, std::int32_t unit);

}  // namespace mr
