#pragma once
// The HUD's 3D-anchored layer: three HUD draw lists (lines, rectangles, triangles) opened by
// `hud_packets_begin` and closed and queued by `hud_packets_end`, the operations that add to them
// with their per-frame limits, the pulsing markers of marked units and the widescreen edge
// markers gathered for the 2D layer.
//
// A list is restarted only in a frame after one in which something was drawn into it (its count
// was non-zero): a frame with nothing leaves it open, and later primitives append to it.

#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

#include <cstdint>

namespace mr {

namespace hud_list_ee {
// PrimPacket pointer words and count words of the three lists.
inline constexpr std::uint32_t kLines = 0x3A87C8, kLineCount = 0x3A87DC;
inline constexpr std::uint32_t kRects = 0x3A87CC, kRectCount = 0x3A87E0;
inline constexpr std::uint32_t kTriangles = 0x3A87D8, kTriangleCount = 0x3A87EC;
inline constexpr std::int32_t kLineLimit = 10, kRectLimit = 4, kTriangleLimit = 4;
// Markers.
inline constexpr std::uint32_t kMarkerPhase = 0x3A890E;  // s16 0..255
inline constexpr std::uint32_t kMarkerSprites = 112;     // two u32 per slot in the HUD sprite table
inline constexpr std::uint32_t kSideLeft = 80, kSideRight = 84;
// How the HUD queues its packets and sprites.
inline constexpr std::uint16_t kHudPriority = 0x8000;
inline constexpr std::uint8_t kKindSprite = 1, kKindPacket = 2, kHudLayer = 1;
}  // namespace hud_list_ee

// Opens one list when its count is non-zero (the count becomes 0 either way); closes and queues
// one when its count is above 0.
void hud_list_begin(UiSystems& ui, std::uint32_t pointer, std::uint32_t count, std::uint32_t prim);
void hud_list_end(UiSystems& ui, std::uint32_t pointer, std::uint32_t count, std::uint64_t register_list);

// One primitive into its list, in pixels (times 16 as s16, then the screen offsets), at the UI
// depth; beyond the frame's limit nothing.
void hud_line(UiSystems& ui, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t r,
              std::uint8_t g, std::uint8_t b, std::uint8_t a);
void hud_rect(UiSystems& ui, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint8_t r,
              std::uint8_t g, std::uint8_t b, std::uint8_t a);
void hud_triangle(UiSystems& ui, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                  std::int32_t y2, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// The projected screen point of a unit's reference joint (the joint its type row names): x and y
// in 1/16 pixel with the screen offsets removed, and the depth word.
struct HudProjected {
    std::int32_t x = 0, y = 0, depth = 0;
};
HudProjected hud_project_unit(UiSystems& ui, const UnitRecord& u);

// The pulsing markers of the marked units that show on the screen.
void unit_markers(UiSystems& ui);
// The widescreen hints of this frame for an extra width of k pixels on each side (empty when k is 0
// or the mission is not in play); their tick is left 0 for the caller to stamp.
Simulation::WideHints wide_edge_markers(UiSystems& ui, std::int32_t k);

// The lock-on display (lock_display.hpp): the reticle, the lock target's window, the side indicators.
void lock_on_display(UiSystems& ui);

}  // namespace mr
