#pragma once
// The HUD's map window: the terrain picture around the focused unit turned so that its heading
// points up, a mark for every unit the player may see and the planned routes of the three player
// squads; and the icon query (`UiSystems::unit_icon`) that every map, marker and radar routine asks
// whether a unit is shown, where it is and where it points.
//
// The route tables of the player squads are written at mission start; the route overlay rewrites
// each squad's first drawn point with the squad's position every frame.

#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/hud/ui_systems.hpp"

#include <cstdint>

namespace mr {

namespace hud_map_ee {
// The map range of squad s for stance st: image s16 at + 12 s + 2 st; the smallest range; the
// range in use.
inline constexpr std::uint32_t kRanges = ai_boot_ee::kSensorRanges;
inline constexpr std::uint32_t kSmallestRange = hud_build_ee::kTicks15;  // s16
inline constexpr std::uint32_t kRangeInUse = hud_build_ee::kTicks30;     // s16
// The window radius in pixels; the automatic zoom (radius / range), the fixed zoom, the zoom in use.
inline constexpr std::uint32_t kRadius = hud_build_ee::kTimeUnit;        // f32
inline constexpr std::uint32_t kAutoZoom = hud_build_ee::kTimeStepCopy;  // f32
inline constexpr std::uint32_t kFixedZoom = hud_build_ee::kTimeStep15;   // f32
inline constexpr std::uint32_t kZoom = hud_build_ee::kTimeStep30;        // f32
// Zoom mode byte of player squad s (+ s): 0 automatic, 1 fixed, other held.
inline constexpr std::uint32_t kZoomModes = hud_build_ee::kMarkerBytes;
// The window centre (f32 x, y).
inline constexpr std::uint32_t kCentreX = 0x3A8BC4;
inline constexpr std::uint32_t kCentreY = 0x3A8BC8;
// The word naming an object E whose image words at E + 0x10F0 and E + 0x10E0 are packet
// addresses, and two further packet words.
inline constexpr std::uint32_t kMapObject = hud_build_ee::kMapRecordCopy;
inline constexpr std::uint32_t kPacketA = 0x3A8BF8;
inline constexpr std::uint32_t kPacketB = 0x3A8BFC;
// The overview picture, the two layers of the map picture and the window's frame (Sprites).
inline constexpr std::uint32_t kOverviewPicture = hud_build_ee::kFrameSprites[0];
inline constexpr std::uint32_t kPictureA = hud_build_ee::kFrameSprites[1];
inline constexpr std::uint32_t kPictureB = hud_build_ee::kFrameSprites[2];
inline constexpr std::uint32_t kFrame = hud_build_ee::kFrameSprites[3];
// Factors applied to a heading in degrees before its cosine and sine: the unit marks', the routes'.
inline constexpr std::uint32_t kMarkTurn = 0x3A8C38;   // f32
inline constexpr std::uint32_t kRouteTurn = 0x3A7D14;  // f32
// First sprite numbers of enemy marks (automatic zoom), of player-side marks, of enemy marks
// (fixed zoom): u8 each (the runs hud_build records).
inline constexpr std::uint32_t kEnemyMarks = hud_build_ee::kSetBRuns;
inline constexpr std::uint32_t kSideMarks = hud_build_ee::kSetBRuns + 2;
inline constexpr std::uint32_t kEnemyMarksFixed = hud_build_ee::kSetBRuns + 4;
// R, G, B of the marks of groups 3..6.
inline constexpr std::uint32_t kAllyColour = 0x3A8C40;
// Mark colours (image RGB): player squad g's current member (+ 3 g), its other members; enemies by
// detection level k (+ 3 k) for a group's current member and for the others; route colours.
inline constexpr std::uint32_t kSquadMarkColours = 0x340B20;
inline constexpr std::uint32_t kMemberMarkColours = 0x340B30;
inline constexpr std::uint32_t kEnemyLeadColours = 0x340B00;
inline constexpr std::uint32_t kEnemyColours = 0x340B10;
inline constexpr std::uint32_t kRouteColours = 0x340B40;
// The marks' level (u8, between 96 and 128) and its direction.
inline constexpr std::uint32_t kMarkLevel = 0x3A8C3C;
inline constexpr std::uint32_t kMarkDirection = 0x3A8C3D;
// The action word of waypoint kinds 1..4 (u32 each).
inline constexpr std::uint32_t kActionWords[4] = {0x342F94, 0x342FA4, 0x342FB4, 0x342FC4};
// Route point i of squad g: f32 x, z at + 3000 g + 12 i; its kind (f32, 0 plain, 1..4 a waypoint of
// action kind - 1) in the slot of point i + 1; the route length (s16 + 2 g).
inline constexpr std::uint32_t kRoutePoints = hud_build_ee::kMarkers;
inline constexpr std::uint32_t kRouteKinds = hud_build_ee::kMarkers + 0x14;
inline constexpr std::uint32_t kRouteLengths = hud_build_ee::kMarkerCounts;
inline constexpr std::uint32_t kRouteStride = hud_build_ee::kMarkerGroupStride;
inline constexpr std::int32_t kRouteRoom = 250;
// Screen offsets of the route points: f32 X at + 8 (250 g + i), Y 4 bytes on.
inline constexpr std::uint32_t kRouteScratch = 0x1EE3038;
// Type data (through the type table's +4 word): kind (3 and 4 special), class (29, 30 never shown),
// flags (bits 11..12 choose the icon).
inline constexpr std::uint32_t kTypeKind = 0x64;
inline constexpr std::uint32_t kTypeClass = 0x6C;
inline constexpr std::uint32_t kTypeFlags = 0x74;
}  // namespace hud_map_ee

// The window's frame and picture layers placed and queued for the focused unit's map texel (u, v),
// heading h (degrees) and zoom.
void map_window_frame(UiSystems& ui, float u, float v, float heading, float zoom);
// The unit marks of the map window around the focused unit at (x, z) with heading h.
void map_window_units(UiSystems& ui, float x, float z, float heading);
// The squads' routes and waypoints into `packet` and the set's sprites: turned about the focused
// unit in map mode (north_up 0), or north up at the given centre and scale.
void map_window_routes(UiSystems& ui, float cx, float cy, float scale, std::uint32_t set,
                       std::uint32_t packet, std::uint8_t north_up);

}  // namespace mr
