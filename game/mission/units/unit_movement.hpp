#pragma once
// Turning, the movement step and ground contact: the per-unit step that turns the body and moves
// the unit toward its current waypoint, and the tests against blocking ground and other units'
// circles that the movement, the detour planner and the standing units share.
//
// Terrain cells: layer 0 heights, layer 2 blocking bits (bit 0) for units without a model, layer 4
// ground kinds (15 and 16 impassable); 10-unit cells in rows of width x 10.

#include "game/machine/sim_memory.hpp"
#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

// The per-unit step after the aim joints: body turn, floating attitude, movement, vertical motion.
void turn_and_aim(UnitSystems& u, std::int32_t unit);
// One step toward waypoint 0 at the current speed, with the blocking tests.
void move_step(UnitSystems& u, std::int32_t unit);
// The type's attitude rate (+0xC4, degrees per frame) in radians per tick.
float turn_rate_scaled(const UnitSystems& u, const EeRecordRef& params);
// Height from layer 0: byte / (255 / (highest - lowest)) + lowest.
float map_height(UnitSystems& u, float x, float z);
// One byte of a terrain layer; "terrain layer not loaded" (std::runtime_error) without it.
std::uint8_t terrain_cell(const UnitSystems& u, std::int32_t layer, float x, float z);
// 0 free; bit 0 blocked by the ground; negative: (other | 0x8000) << 16, blocked by unit other.
std::int32_t ground_blocked(UnitSystems& u, float x, float z, std::int32_t unit, std::int32_t by_kind);
// True when the point blocks the unit (a moving unit never does).
bool probe_point(UnitSystems& u, std::int32_t unit, float x, float z);
// 1 the other gives way, -1 this unit does, 0 neither.
std::int32_t yield_rule(UnitSystems& u, std::int32_t unit, std::int32_t other);
// A free side-step of the mover around the obstacle; false (and zeros) when none is free.
bool sidestep_direction(UnitSystems& u, float distance, float& dx, float& dz, std::int32_t obstacle,
                        std::int32_t mover);
// Moves a standing unit out of other units' circles; true when it moved.
bool separate_units(UnitSystems& u, std::int32_t unit);
// Moves a unit off blocked ground: 1 moved, -1 moved toward the map centre for want of a free
// point, 0 not moved.
std::int32_t push_out_of_blocked_ground(UnitSystems& u, std::int32_t unit);

}  // namespace mr
