#pragma once
// The stage's route tables in EE memory and ROUTE SETUP's selection (route_tables.cpp), with the
// saved route sets that the deployment set-up restores (deployment_setup.cpp).
//
// Routes of kinds 0..2: 200 waypoints of 16 bytes each from 0x3755D0 + 0xC80k, and a 16-byte
// header per kind at 0x377B50 (u32 waypoint array, s16 count +4, s16 limit +8). A waypoint: s16 x
// and z cells, u8 direction +4, u8 +5, u8 +6 and +7 (2: the value of the nearest earlier waypoint
// whose byte is not 2), u8 action kind +8 (5 none), u8 link +9, u16 flags +0xE (bit 0: the second
// kind of waypoint).

#include "game/frontend/map_window.hpp"
#include "game/frontend/route_setup_work.hpp"

#include <cstdint>

namespace mr::route_ee {

inline constexpr std::uint32_t kPoints = 0x3755D0;
inline constexpr std::uint32_t kPointsSize = 9600;
inline constexpr std::uint32_t kArrayStride = 0xC80;
inline constexpr std::uint32_t kHeaders = 0x377B50;
inline constexpr std::uint32_t kHeaderSize = 16;
inline constexpr std::uint32_t kHeadersSize = 48;  // kinds 0..2
inline constexpr std::uint32_t kHeaderCount = 4;   // s16
inline constexpr std::uint32_t kHeaderLimit = 8;   // s16
inline constexpr std::uint32_t kPointSize = 16;
inline constexpr std::uint32_t kRouteKinds = 3;

// Waypoint fields.
inline constexpr std::uint32_t kPointX = 0x0, kPointZ = 0x2, kPointDirection = 0x4, kPointByte5 = 0x5;
inline constexpr std::uint32_t kPointByte6 = 0x6, kPointByte7 = 0x7, kPointMarker = 0x8, kPointLink = 0x9;
inline constexpr std::uint32_t kPointFlags = 0xE;
inline constexpr std::uint8_t kLastLink = 250;  // a link at or above it: the following waypoint
inline constexpr std::uint8_t kInherited = 2;
inline constexpr std::uint8_t kNoMarker = 5;

// The saved route sets (r = 0 for chapters 0 and 1, 1 for chapter 3): the points, the headers and
// the u16 mission number of the set.
inline constexpr std::uint32_t kSavedSets = 0x316EDC;
inline constexpr std::uint32_t kSavedSetSize = 9652;
inline constexpr std::uint32_t kSavedMission = 9648;

// The stage's terrain map header (s16 width +12 and depth +14 in tiles).
inline constexpr std::uint32_t kMapHeaderWord = 0x3A8304;

// The route lists (48 bytes each, 16-byte entries).
inline constexpr std::uint32_t kRouteLists[3] = {0x37EC00, 0x37EC30, 0x37EC60};

// ROUTE SETUP's selection.
inline constexpr std::uint32_t kSelectedSquad = 0x371780;     // s16
inline constexpr std::uint32_t kFreeWaypoints = 0x371782;     // s16: limit - count
inline constexpr std::uint32_t kFreePathCells = 0x371784;     // s16: 999 - entries in use
inline constexpr std::uint32_t kSelectedWaypoint = 0x371786;  // s16, -1 none
inline constexpr std::uint32_t kSelectedPlain = 0x371788;     // s16: without flag bit 0, else -1
inline constexpr std::uint32_t kPickedWaypoint = 0x37178A;    // s16: waypoint nearest the pick point, -1 none
inline constexpr std::uint32_t kCellRefused = 0x37178C;       // s16: -1 when the cursor cell may not take it
inline constexpr std::uint32_t kNoPath = 0x37178E;            // s16: 1 after a failed path search
inline constexpr std::uint32_t kSelectedHeader = 0x371790;    // u32
inline constexpr std::uint32_t kEditCopy = 0x371794;          // 16 bytes
inline constexpr std::uint32_t kSelectionSize = 36;           // 0x371780..0x3717A3
inline constexpr std::uint32_t kWaypointSettings = 0x3A90ED;  // 7 bytes
inline constexpr std::uint32_t kSquadColours = 0x371580;      // 3 bytes at + 4 (squad & 3)
inline constexpr std::uint32_t kSquadListBytes = 0x3A91F0;    // u8 per squad
inline constexpr std::uint32_t kPathCells = 999;

// The cells of the last path searched between two waypoints: up to 256 of 6 bytes (s16 cell x, s16
// cell z, s16), an x of -1 ending the list.
inline constexpr std::uint32_t kPathBuffer = 0x1EE5150;
inline constexpr std::uint32_t kPathBufferSize = 1536;
inline constexpr std::uint32_t kPathBufferCell = 6;

// A route path block: its shown byte and its s16 entry count.
inline constexpr std::uint32_t kPathShown = path_block::kShown;
inline constexpr std::uint32_t kPathEntries = path_block::kCount;
// The map window's show-all-routes byte.
inline constexpr std::uint32_t kMapWindowRoutesShown = map_window_field::kShowAll;
inline constexpr std::uint8_t kModeSelectedOnly = 7;

}  // namespace mr::route_ee
