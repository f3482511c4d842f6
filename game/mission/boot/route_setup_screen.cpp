// The ROUTE SETUP screen: its state machine (opening behind a fade-in, open, closing), the order of
// one open frame's work, and the placement check of the cursor cell, which asks the mission's
// terrain queries on the Game's map view. Here with the mission boot because the view mode of the
// stage's map and the terrain result's fields belong to the mission code.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/map_window.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/route_map_words.hpp"
#include "game/frontend/route_setup_screen.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/units/terrain_query.hpp"

#include <cstring>

namespace mr {

namespace route_screen {

namespace rs = route_setup_ee;
namespace mc = route_ee::map_cursor;
namespace rp = route_point_field;
namespace rr = route_row_field;

constexpr const char* kOpened = "ROUTE SETUP: opened (FUN_001bcc18: map variant 1, 30 Hz, the order menus FUN_001f59c0)";
constexpr const char* kClosed = "ROUTE SETUP: closed (the routes into the save, FUN_00170988)";
constexpr std::uint32_t kScreenFadeFrames = kEeFadeFrames + 2;  // fade channel 1
constexpr float kProbeHeight = 100.0f;
constexpr std::uint8_t kBlockedLayer = 2;

}  // namespace route_screen

using namespace route_screen;

// Runs one frame of the screen and returns 1 only on the frame that closes it, 0 otherwise. An
// installed service entry replaces the whole state machine.
std::int32_t FrontEnd::route_setup() const {
    if (const auto* entry = premission_entry(*this, &PremissionServices::route_setup)) return (*entry)(*this);
    const std::uint32_t scene = ee.read32(route_ee::kWorkAreaWord);
    switch (ee.read8(rs::kScreenState)) {
        case rs::screen_state::kOpen:
            // On a close request the map frame is skipped, and the closing work waits for the next
            // call.
            if (route_setup_frame(scene) == -1)
                ee.write8(rs::kScreenState, rs::screen_state::kClosing);
            else
                route_map_frame(scene);
            return 0;
        case rs::screen_state::kClosing:
            message(kClosed);
            // Going back to the opening state lets the next visit start from the beginning, and
            // the frame step returns from 2 to 1.
            ee.write8(rs::kScreenState, rs::screen_state::kOpening);
            set_frame_step(1);
            return 1;
        case rs::screen_state::kOpening:
            // The set-up runs once per opening: the flag is cleared here and set again when the
            // fade is done, ready for the next visit.
            if (ee.read8(rs::kBuildFlag) != 0) {
                set_frame_step(2);
                map_set_view_mode(*boot, ee.read32(route_ee::kMapHeaderWord), 1);
                screen_fade(0, 2);
                ee.write8(rs::kBuildFlag, 0);
                route_setup_menus();
                message(kOpened);
            }
            // The page is held at 0 throughout the fade, and the result of the frame is dropped,
            // so a close request has no effect until the screen is open.
            ee.write8(rs::kPage, 0);
            (void)route_setup_frame(scene);
            route_map_frame(scene);
            if (fade_done(0)) {
                ee.write8(rs::kBuildFlag, 1);
                ee.write8(rs::kScreenState, rs::screen_state::kOpen);
            }
            return 0;
        default:
            return 0;
    }
}

// Does one frame in a fixed order: window, camera, cursor, squad choice, route update, then the
// window's marker. Returns -1 when the update asks to close, else 0.
std::int32_t FrontEnd::route_setup_frame(std::uint32_t scene) const {
    // Nothing reacts to the pad while the screen's fade runs.
    if (ee.read16(kScreenFadeFrames) != 0) make_pad_work_area_neutral(ee, kPadWorkAreaSecond);

    const std::uint32_t window = ee.read32(scene + route_ee::kWorkMapWindow);
    map_window_slide(window);
    const std::uint32_t route = ee.read32(scene + route_ee::kWorkHeader);
    const std::int16_t selected = ee.read<std::int16_t>(scene + route_ee::kWorkWaypoint);
    // The marker spins only for a selected waypoint that is not a path point; testing -1 first
    // keeps the lookup from getting an empty selection.
    ee.write8(window + map_window_field::kMarkerSpins, selected != -1 && !route_is_path_point(route, selected) ? 1 : 0);

    const std::uint32_t cursor = ee.read32(scene + route_ee::kWorkFocus);
    const std::uint8_t page = ee.read8(rs::kPage);
    // A held cursor is passed on to the camera input as a hold, except on pages 10 and 16.
    const bool hold = ee.read8(cursor + mc::kState) == mc::kHeld && page != 10 && page != 16;
    const std::uint32_t control = ee.read32(scene + route_ee::kWorkCameraControl);
    route_map_camera_input(ee.read_float(cursor + mc::kHeight), control, ee.read8(window + map_window_field::kState),
                           hold ? 1 : 0);
    const std::uint32_t camera = ee.read32(control + route_ee::camera_control::kCamera);
    // The route header of the current squad lies in an array indexed by squad number, not by
    // position in the squad list.
    const std::uint32_t squad_route =
        ee.read32(scene + route_ee::kWorkHeaders) + route_ee::kHeaderSize * ee.read8(scene + route_ee::kWorkSquad);
    cursor_update(cursor, ee.read32(scene + route_ee::kWorkMapHeader), squad_route, selected, camera);

    // L1 and L2 cycle the squads while the cursor is free on the first page.
    if (ee.read8(cursor + mc::kState) == mc::kFree && ee.read8(scene + route_ee::kWorkPreviousMode) == 0 && page == 0) {
        const std::int32_t n = ee.read<std::int16_t>(scene + route_ee::kWorkSquadCount);
        std::int32_t position = ee.read8(scene + route_ee::kWorkSquadPosition);
        const std::uint16_t repeat = ee.read16(kPadRepeatStart);
        if ((repeat & pad_button::kL1) != 0)
            ++position;
        else if ((repeat & pad_button::kL2) != 0)
            --position;
        // Wraps in both directions: with three squads, position -1 becomes 2 and position 3
        // becomes 0. The test on n avoids a division by zero.
        if (n > 0) position = ((position % n) + n) % n;
        ee.write8(scene + route_ee::kWorkSquadPosition, static_cast<std::uint8_t>(position));
        const std::uint8_t before = ee.read8(scene + route_ee::kWorkSquad);
        // The position indexes the list of squad numbers; the route is selected again only if the
        // number differs, so a list of one squad changes nothing.
        const std::uint8_t squad = ee.read8(scene + route_ee::kWorkSquads + static_cast<std::uint32_t>(position));
        ee.write8(scene + route_ee::kWorkSquad, squad);
        if (squad != before) route_select(scene);
    }

    if (route_setup_update(scene) != 0) return -1;

    const EeFpuScope fpu;
    // Ten units make one cell, so 123.7 becomes 123 and then cell 12, the scale that
    // route_placement_check uses in the other direction.
    const std::int32_t x = f2i_sat(ee.read_float(cursor + mc::kX)) / 10;
    const std::int32_t z = f2i_sat(ee.read_float(cursor + mc::kZ)) / 10;
    const std::int32_t heading =
        d2i_sat(ee_dmul(ee.read_float(camera + route_view_ee::kCamYaw), read_double(ee, rs::kHeadingFactor)));
    route_map_window_marker(window, static_cast<std::int16_t>(x), static_cast<std::int16_t>(z),
                            static_cast<std::int16_t>(heading));
    return 0;
}

// Returns 0 when a waypoint may go on the cursor cell and -1 when it may not. The route is checked
// first, then the terrain.
std::int16_t FrontEnd::route_placement_check(std::uint32_t scene) const {
    const std::uint32_t route = ee.read32(scene + route_ee::kWorkHeader);
    const std::int16_t selected = ee.read<std::int16_t>(scene + route_ee::kWorkWaypoint);
    if (selected != -1) {
        std::int16_t placed = 0, path = 0;
        (void)waypoint_stack_counts(route, selected, placed, path);
        // With a waypoint selected, a placed count above zero refuses the cell before any terrain
        // is asked; the path count is not used.
        if (placed > 0) return -1;
    }
    const std::int32_t cx = ee.read<std::int16_t>(scene + route_ee::kWorkCursorCellX);
    const std::int32_t cz = ee.read<std::int16_t>(scene + route_ee::kWorkCursorCellX + 2);
    // Takes the middle of the cell: cell 12 gives 125.
    const auto x = static_cast<float>(cx * 10 + 5), z = static_cast<float>(cz * 10 + 5);
    Simulation& sim = *require_game("route_placement_check").map_view().simulation;
    (void)sim.terrain_query(x, kProbeHeight, z, 0.0f, true, true);
    std::uint16_t flags = 0;
    // The query leaves its flags in the simulation's result bytes, so this must follow it; the
    // copy avoids reading a 16-bit value through a byte pointer.
    std::memcpy(&flags, sim.terrain_result.data() + terrain_result::kFlags, sizeof flags);
    if ((flags & 1) != 0) return -1;
    // Bit 0 of the query flags or bit 0 of this layer is enough to refuse the cell.
    return (sim.terrain_layer_value(x, z, kBlockedLayer) & 1) != 0 ? -1 : 0;
}

}  // namespace mr
