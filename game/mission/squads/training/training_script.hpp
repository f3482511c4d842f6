#pragma once
// The training missions' script interpreter. A training mission (numbers 41..50) is driven by a
// list of 12-byte ops in EE memory ({s32 opcode, s32 A, s32 B}) that wait for the player, place and
// order units, show radio messages, draw shrinking box markers around screen points and end the
// mission. All of its state lives in EE words, so a restarted mission restarts its script.
//
// The script of mission S lies in a 1,536-byte block at kScripts + S x kScriptBlock. Jumps, loops
// and skips stay inside that block: a target outside it is reported and the op holds.

#include "game/machine/world.hpp"

#include <cstdint>

namespace mr {

struct UnitSystems;

namespace training_ee {
inline constexpr std::uint32_t kOpPointer = 0x3A952C;  // u32 EE address of the current op
inline constexpr std::uint32_t kMarkers = 0x3A9530;    // u32 EE address of the four markers
inline constexpr std::uint32_t kLoopMark = 0x3A894C;   // u32 address of the last op 50 run
inline constexpr std::uint32_t kSettled = 0x3A8950;    // s32: 1 when no marker still shrinks
inline constexpr std::uint32_t kTimer = 0x3A8954;      // s32 ticks
inline constexpr std::uint32_t kInvulnerable = 0x3A8958;  // s32: non-zero spares the player's units
inline constexpr std::uint32_t kTracked = 0x3A9520;       // s32 heading tracked by ops 27 and 28
inline constexpr std::uint32_t kCameraPitch = 0x3A7830;   // f32 pitch op 3 sets, read-only image
inline constexpr std::uint32_t kOutcomeByte = 0x313D02;   // u8: op 52 clears the mission when set
inline constexpr std::uint32_t kOutcomeWord = 0x323778;   // u32: bit 1 likewise
inline constexpr std::uint32_t kScripts = 0x3255D8;
inline constexpr std::uint32_t kScriptBlock = 0x600;
inline constexpr std::uint32_t kOpSize = 12;
inline constexpr std::int32_t kFirstMission = 41;
inline constexpr std::int32_t kLastMission = 50;
inline constexpr int kOpsPerTick = 512;
inline constexpr int kMarkerCount = 4;
inline constexpr std::uint32_t kMarkerSize = 24;
inline constexpr std::int32_t kMarkerSettled = 15;
inline constexpr std::int32_t kLineLimit = 32;
}  // namespace training_ee

// The interpreter's tick: nothing outside the training missions or past mission mode 5.
void run_training_ops(UnitSystems& units);

// Markers: add one (dropped when all four are in use), clear all, step and draw them (1 when none
// still shrinks), and draw one line of a marker (false when the frame's line list is full).
void training_marker_add(UnitSystems& units, std::int32_t x, std::int32_t y, std::int32_t size, std::uint8_t red,
                         std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
void training_markers_clear(UnitSystems& units);
std::int32_t training_markers_update(UnitSystems& units);
bool training_marker_line(UnitSystems& units, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                          std::uint32_t marker);

// The route point of a packed operand (group << 16 | index), or the default point.
RoutePoint training_route_point(UnitSystems& units, std::int32_t packed);
// How well group m knows squad s's members and what they remember of group m (0 forgets it).
void set_squad_detection(UnitSystems& units, std::int32_t squad, std::int32_t group, std::uint8_t value);

}  // namespace mr
