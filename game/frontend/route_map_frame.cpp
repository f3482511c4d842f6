// One front-end frame of the ROUTE SETUP map: everything the 3D map shows is built into the packets
// of this frame's parity while the packets filled on the frame before are queued, then the map
// window, the selected route's remaining path cells and, for the first variant, the other routes,
// the legend under the cursor and the compass.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/route_map_words.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/pad_work_area.hpp"

#include <algorithm>

namespace mr {

namespace {

namespace mwf = map_window_field;

// The camera is near enough for the nearer depth test above this distance.
constexpr float kNearDistance = -600.0f;
// The button that hides the legend and the compass while held.
constexpr std::uint16_t kHideOverlays = 0x400;
constexpr std::uint16_t kLegendPriority = 0x8000, kCompassPriority = 70;
// The legend's box on screen (pixels) and its alpha range.
constexpr std::int32_t kLegendLeft = 494, kLegendTop = 99;
// A full fade between 128 and 64 takes 16 frames at 4 a frame.
constexpr std::int32_t kLegendAlphaLow = 64, kLegendAlphaHigh = 128, kLegendAlphaStep = 4;

// A packet counts as filled once its write position has left its start.
bool packet_filled(EeView ee, std::uint32_t packet) { return ee.read32(packet + kPacketWrite) != ee.read32(packet + kPacketStart); }

}  // namespace

// The order is focus, terrain, squad paths, other routes, marks, map window, then the overlays.
// The overlays come last because an early return can leave them out.
void FrontEnd::route_map_frame(std::uint32_t work) const {
    Game& g = require_game("FrontEnd::route_map_frame");
    const std::uint8_t p = ee.read8(kEeFrameParity);
    // p is the parity being built and q the other one, whose packets are queued: p = 0 gives q =
    // 1, p = 1 gives q = 0. The subtraction is unsigned, so 0 wraps round and the mask still gives
    // 1.
    const std::uint32_t q = (p - 1u) & 1u;
    // Both are emptied before the drawing below, so nothing from the last frame carries over.
    g.map_scene() = {};
    g.map_view_cache().draw_items.clear();

    const std::uint32_t control = ee.read32(work + route_ee::kWorkCameraControl);
    const std::uint32_t camera = ee.read32(control + route_ee::camera_control::kCamera);
    // Distances are negative, so greater means closer: -500 is near, -800 is not.
    const std::uint8_t near = ee.read_float(camera + route_view_ee::kCamDistance) > kNearDistance ? 1 : 0;
    // Called before the focus and the selected waypoint are read below, so those reads see
    // whatever it leaves there.
    route_map_focus(work);

    const std::uint32_t focus = ee.read32(work + route_ee::kWorkFocus);
    if (focus != 0) {
        // A selected waypoint of -1 means none, and the focus then shows its ordinary instance.
        const bool selected = static_cast<std::int16_t>(ee.read16(route_ee::kSelectedWaypoint)) != -1;
        map_draw_item(ee.read32(focus + (selected ? route_ee::kFocusWaypointInstance : route_ee::kFocusInstance)));
    }

    // Each packet filled on the previous frame is queued unless it stayed empty.
    const auto queue_previous = [&](std::uint32_t packet_word) {
        // The argument is the address of a word that holds the packet's address, not the packet
        // itself.
        const std::uint32_t packet = ee.read32(packet_word);
        if (packet_filled(ee, packet)) queue_map_packet(packet);
    };
    const std::uint32_t map = ee.read32(work + route_ee::kWorkMapHeader);
    const std::uint32_t grid = ee.read32(work + route_ee::kWorkGrid);
    route_map_terrain(grid, map, near, p);
    // The two packet addresses lie side by side, 4 bytes each, and q picks the one that the call
    // above was not given.
    if (grid != 0) queue_previous(grid + route_ee::terrain_grid::kPackets + 4 * q);

    const std::uint8_t variant = ee.read8(work + route_ee::kWorkVariant);
    const std::uint32_t headers = ee.read32(work + route_ee::kWorkHeaders);
    const std::uint8_t squad = ee.read8(work + route_ee::kWorkSquad);
    const std::int32_t squads = static_cast<std::int16_t>(ee.read16(work + route_ee::kWorkSquadCount));
    for (std::int32_t i = 0; i < squads; ++i) {
        // For a variant other than 0, the work area lists the squad numbers as bytes: a list of 2,
        // 0 draws squad 2, then squad 0. For variant 0, the loop index is the squad number.
        const std::uint32_t u = variant != 0 ? ee.read8(work + route_ee::kWorkSquads + static_cast<std::uint32_t>(i))
                                             : static_cast<std::uint32_t>(i);
        const std::uint32_t block = ee.read32(work + route_ee::kWorkPathBlocks + 4 * u);
        // The same u picks the path block and the header row, so the two must stay in step. A
        // block of 0 is still passed on; only the queueing tests for it.
        route_map_draw_path(block, map, headers + route_ee::kHeaderSize * u, static_cast<std::uint8_t>(u), squad, near, p);
        if (block != 0) queue_previous(block + route_ee::path_block::kPackets + 4 * q);
    }
    // These routes take their rows from the map window's extra table instead of the squad headers.
    // Their index 3 never equals the selected value 4, whichever squad is selected.
    if (variant == 1) {
        constexpr std::uint8_t kOtherRouteIndex = 3, kNoneSelected = 4;
        const std::int32_t others = static_cast<std::int16_t>(ee.read16(map_window_ee::kExtraCount));
        for (std::int32_t i = 0; i < others; ++i) {
            const auto u = static_cast<std::uint32_t>(i);
            const std::uint32_t block = ee.read32(work + route_ee::kWorkOtherPaths + 4 * u);
            route_map_draw_path(block, map, map_window_ee::kExtraRows + route_ee::kHeaderSize * u, kOtherRouteIndex,
                                kNoneSelected, near, p);
            if (block != 0) queue_previous(block + route_ee::path_block::kPackets + 4 * q);
        }
    }

    // Has the same low bit as q but is passed on unmasked: p = 1 gives 2.
    const auto next = static_cast<std::uint8_t>(p + 1);
    // This is the level shown, not the one asked for. route_map_camera_input moves it on in the
    // frame that applies the new distance, so the marks change together with the view.
    const std::uint8_t zoom = ee.read8(control + route_ee::camera_control::kZoomShown);
    const std::uint32_t waypoints = ee.read32(work + route_ee::kWorkWaypointMarks);
    route_map_waypoints(waypoints, map, headers + route_ee::kHeaderSize * squad, p, camera);
    route_map_waypoint_marks(waypoints, next, zoom);
    const std::uint32_t units = ee.read32(work + route_ee::kWorkUnitMarks);
    route_map_units(units, map, p, near);
    route_map_unit_marks(units, next, zoom);

    const std::uint32_t window = ee.read32(work + route_ee::kWorkMapWindow);
    if (window != 0) {
        map_window_draw(window, headers, static_cast<std::int8_t>(squad));
        map_window_queue(window);
    }

    const std::uint32_t path = ee.read32(work + route_ee::kWorkPathBlock);
    if (path != 0) {
        namespace pb = route_ee::path_block;
        // The cells still free are kPathCells less those used, or -1 when the path was cut short.
        // The word is 16 bits wide, so -1 is stored as 0xFFFF.
        const std::int32_t left = ee.read8(path + pb::kCutShort) == 0
                                      ? static_cast<std::int32_t>(route_ee::kPathCells) - static_cast<std::int16_t>(ee.read16(path + pb::kCount))
                                      : -1;
        ee.write16(route_ee::kFreePathCells, static_cast<std::uint16_t>(left));
    }

    // Returning here leaves the stored alpha alone, so a fade picks up where it was once the
    // button is released.
    if ((ee.read16(kPadWorkAreaSecond + pad_area::kHeld) & kHideOverlays) != 0 || variant != 1) return;

    // The legend fades out under the cursor of the map window and back in away from it.
    const std::uint8_t kind = ee.read8(window + mwf::kState);
    // A byte offset into two parallel pairs of words: window states 2 and 4 take the second set
    // and sprite, the others the first.
    const std::uint32_t choice = kind == 2 || kind == 4 ? 4 : 0;
    const std::uint32_t set = ee.read32(work + route_ee::kWorkLegendSets + choice);
    const std::uint32_t sprite = ee.read32(work + route_ee::kWorkLegendSprites + choice);
    const std::int32_t cx = static_cast<std::int16_t>(ee.read16(window + mwf::kMarkerScreenX));
    const std::int32_t cy = static_cast<std::int16_t>(ee.read16(window + mwf::kMarkerScreenY));
    const std::int32_t sw = ee.read16(sprite + kSpriteWidth), sh = ee.read16(sprite + kSpriteHeight);
    // Both edges are inclusive: a sprite 100 pixels wide covers x from 494 to 593.
    const bool over = kLegendLeft <= cx && cx <= sw + kLegendLeft - 1 && kLegendTop <= cy && cy <= sh + kLegendTop - 1;
    // The step depends on the cursor in this frame only, so a fade can turn round half way. The
    // clamp holds the alpha at 64 or 128 when it gets there.
    const std::int32_t alpha = std::clamp(static_cast<std::int16_t>(ee.read16(work + route_ee::kWorkLegendAlpha)) +
                                              (over ? -kLegendAlphaStep : kLegendAlphaStep),
                                          kLegendAlphaLow, kLegendAlphaHigh);
    // The work area keeps the value for the next frame's step, while the sprite gets the byte to
    // draw with.
    ee.write16(work + route_ee::kWorkLegendAlpha, static_cast<std::uint16_t>(alpha));
    ee.write8(sprite + kSpriteAlpha, static_cast<std::uint8_t>(alpha));
    draw_queue_add(ee.read32(set + 4), kDrawPackets, 1, kLegendPriority);
    draw_queue_add(sprite, kDrawSprite, 1, kLegendPriority);

    // The compass turns against the camera's yaw.
    const std::uint32_t compass = ee.read32(work + route_ee::kWorkCompassSprite);
    {
        // The braces end the scope before the queueing below, so it covers the angle arithmetic
        // alone.
        const EeFpuScope fpu;
        const double yaw = ee.read_float(camera + route_view_ee::kCamYaw);
        // The scaled yaw is negated and raised by 360 before whole_turns: a product of 90 gives
        // 270.
        const float angle = ee_add(ee_d2f(ee_dsub(0.0, ee_dmul(yaw, read_double(ee, route_ee::kCompassFactor)))), 360.0f);
        ee.write_float(compass + kSpriteAngle, whole_turns(angle));
    }
    // The frame and the set are each reached through two reads, the frame's packet from the first
    // word and the set's from the second. All three parts share one priority and are added in the
    // order frame, set, turning sprite.
    draw_queue_add(ee.read32(ee.read32(work + route_ee::kWorkCompassFrame)), kDrawPackets, 1, kCompassPriority);
    draw_queue_add(ee.read32(ee.read32(work + route_ee::kWorkCompassSet) + 4), kDrawPackets, 1, kCompassPriority);
    draw_queue_add(compass, kDrawSprite, 1, kCompassPriority);
}

}  // namespace mr
