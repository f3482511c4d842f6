#pragma once
// The attack step and weapon readiness: a locked-on unit's fire order becomes a shot (a fire
// request into its projectile channel, one round spent, the refire delay started) when the weapon
// is loaded and idle and the body is at the right moment of its stance; and the two queries that
// tell the standing and moving handlers which weapon class could fire now.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

// The per-unit step after the reactions; only in mission modes 5, 15, 18, 19 and 20.
void engage_target(UnitSystems& u, std::int32_t unit);
// The running motion forbids firing: its fire-window words overlap; false without a model.
bool motion_blocks_fire(UnitSystems& u, std::int32_t unit);
// The weapon class (2, 3, 4, 7 or 9) when locked on with the weapon loaded, idle and free; else 0.
std::int32_t weapon_class_ready(UnitSystems& u, std::int32_t unit);
// weapon_class_ready, when the command or the unit orders fire; else 0.
std::int32_t usable_weapon_class(UnitSystems& u, std::int32_t unit);

}  // namespace mr
