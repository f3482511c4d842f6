#pragma once
// The detour planner: one probe step per call along the four waypoints (unit +0xC4.. x, +0xD4.. z),
// inserting a detour waypoint beside an obstacle. Its state lives in the unit record: probe +0x114
// and +0x11C, side of the last detour +0x118 (in states 5 and 8..11 the second probe's x), closing-in
// divisor +0x120 (the second probe's z), blocked point +0x124 and +0x128, sideways tries +0x12C,
// route state +0x130 and the waypoint index +0x132.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

// One planning step; bit 0 of `cut_short` ends the route at the last free probe point instead of
// searching a detour.
void route_step(UnitSystems& u, std::int32_t unit, std::int32_t cut_short);
// All four waypoints := the goal point.
void detour_reset(UnitSystems& u, std::int32_t unit);
// Inserts the probe point as waypoint k (or stops the unit when k > 2); returns 1.
std::int32_t detour_shift(UnitSystems& u, std::int32_t unit, float side);

}  // namespace mr
