#pragma once
// The HUD's two north-up whole-map views: the overview map (a mark per visible unit and two circles
// showing how far the map window reaches) and the radar window (a flickering green grid, the
// squads' routes and the unit marks). Each radar frame draws one number of the Simulation's
// generator, which makes the radar part of the mission's random sequence.

#include "game/frontend/msg_player.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/hud/ui_systems.hpp"

#include <cstdint>

namespace mr {

namespace overview_ee {
// The overview's vertical offset rule (f32 pair; hud_build names them for the map's size).
inline constexpr std::uint32_t kOffsetLimit = hud_build_ee::kMapWidth;
inline constexpr std::uint32_t kOffsetFactor = hud_build_ee::kMapDepth;
// The radar record (u32 address, 0 none) and its fields: the word the message player names for
// the radio window.
inline constexpr std::uint32_t kRadar = msgee::kRadioWindow;
inline constexpr std::uint32_t kRadarPacketA = 0, kRadarPacketB = 4, kRadarRoutes = 8, kRadarFirst = 12;
inline constexpr std::uint32_t kRadarMarks = 16, kRadarBackground = 20, kRadarGrid = 28, kRadarScale = 40;
inline constexpr std::uint32_t kRadarCentreX = 48, kRadarCentreY = 50, kRadarLast = 56;
// Grid record fields: PrimPacket, line counts (s16 w, h), spacings (s16), alpha bytes (u32 address).
inline constexpr std::uint32_t kGridPacket = 0, kGridColumns = 4, kGridRows = 6, kGridDx = 8, kGridDy = 10;
inline constexpr std::uint32_t kGridAlphas = 32;
// Per-degree tables of a circle's x and y offsets (image f32[360]).
inline constexpr std::uint32_t kCircleX = 0x343C58;
inline constexpr std::uint32_t kCircleY = 0x3436B8;
}  // namespace overview_ee

// Pixels of the overview picture per 10 world units: 16 / the longer side of the terrain in tiles.
float overview_tile_scale(UiSystems& ui);
// One coloured mark per visible unit at scale `a` about (ox, oy) in the set's sprites; the radar's
// numbering and origin with `radar` set.
void unit_marks(UiSystems& ui, float a, float ox, float oy, std::uint32_t set, std::uint8_t radar);
// The overview frame sprite and the map window's range circles about the focused unit.
void overview_range_rings(UiSystems& ui);
// The radar grid at `level` (one line at double brightness, chosen by the generator), queued at
// `priority`.
void radar_grid(UiSystems& ui, std::uint32_t grid, std::uint16_t priority, std::uint8_t level);

}  // namespace mr
