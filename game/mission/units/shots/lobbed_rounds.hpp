#pragma once
// Lobbed rounds: a unit in a lobbed action fires a round from its table-1 record that arcs toward
// its action target (or 150 units ahead along its aim), lands, bursts and keeps a blast going for a
// while: kind 0 marks every unit in a wide radius each tick (channel state 3), kinds 1 and 2
// disable the other side's units in a small radius (states 4 and 5). The squad's three lobbed-round
// items are busy while a round is out.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace lobbed_ee {
inline constexpr std::uint32_t kBursts = 0x310428;     // s32 per projectile type, negative none
inline constexpr std::uint32_t kDurations = 0x310468;  // s32 frames per projectile type
inline constexpr std::uint32_t kPitchRate = 0x3A750C;  // f32
inline constexpr std::uint32_t kHeadingRate = 0x3A7510;
inline constexpr std::uint32_t kPitchHigh = 0x3A7514;  // f32 taken above the upper limit
inline constexpr std::uint32_t kPitchLow = 0x3A7518;   // f32 taken below the lower limit
inline constexpr std::uint32_t kLobFactor = 0x39B950;  // f64
inline constexpr std::uint32_t kPitchAhead = 0x39B958;  // f64 added without a target
inline constexpr std::uint32_t kUpperLimit = 0x39B960;  // f64
inline constexpr std::uint32_t kLowerLimit = 0x39B968;  // f64
}  // namespace lobbed_ee

// -1 when the unit's table-1 record is busy, else 1 (kinds outside 0..2 launch nothing).
std::int32_t launch_lobbed_round(UnitSystems& u, std::int32_t unit, std::int32_t target, std::int32_t kind);
void aim_lobbed_round(UnitSystems& u, float speed, float pitch_rate, float heading_rate, float range,
                      std::int32_t unit, std::int32_t bone_slot, std::int32_t target, std::int32_t hit_flag);
void lobbed_round_step(UnitSystems& u, std::int32_t table, std::int32_t record);
void lobbed_blast_step(UnitSystems& u, std::int32_t table, std::int32_t record);
// The squad items of the round in the unit's table-1 record: 19, 21, 20 for states 3..5, 22 and 23
// for state 6, else nothing.
void lobbed_items_state(UnitSystems& u, std::int32_t unit, std::int32_t state);

}  // namespace mr
