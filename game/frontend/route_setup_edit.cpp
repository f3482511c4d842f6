// ROUTE SETUP's editing step: the cell cursor that follows the map cursor, the editing modes (idle,
// dragging a waypoint, setting its facing, closing) and the edits the order menus' commands ask
// for. Paths between neighbouring waypoints are rebuilt whenever a waypoint moves, so a route on
// the screen is always walkable or flagged as not.
#include "game/frontend/front_end.hpp"
#include "game/frontend/route_setup_screen.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/world.hpp"

namespace mr {

namespace route_edit {

namespace rp = route_point_field;
namespace rr = route_row_field;
namespace mc = route_ee::map_cursor;
namespace em = route_ee::edit_mode;
namespace dk = route_ee::drag_kind;
namespace rc = route_command;
namespace pb = route_ee::path_block;
using namespace pad_button;

constexpr std::int32_t kDecideSound = 87;
constexpr std::int32_t kMapModeSound = 91;
// The display mode that Square switches to when only the selected route is shown; from any other
// mode Square goes to selected-only.
constexpr std::uint8_t kMapModeAll = 8;


// The index is not checked, so a caller whose index may be -1 or past the end tests it first, for
// example with valid_index.
std::uint32_t entry_at(EeView ee, std::uint32_t route, std::int32_t i) {
    return ee.read32(route + rr::kTable) + static_cast<std::uint32_t>(RoutePoint::kSize) * static_cast<std::uint32_t>(i);
}

std::int16_t count_of(EeView ee, std::uint32_t route) { return ee.read<std::int16_t>(route + rr::kCount); }

// Capacity minus count: a route with room for 32 entries and 5 in use leaves 27. Call it after any
// edit that changes the count. The same word also carries a refusal, because route_insert_waypoint
// stores -1 in it when it gets no entry.
void put_free_entries(EeView ee, std::uint32_t route) {
    ee.write16(route_ee::kFreeWaypoints,
               static_cast<std::uint16_t>(ee.read<std::int16_t>(route + rr::kCapacity) - count_of(ee, route)));
}

// The work area's pieces.
struct Scene {
    // The accessors read memory afresh on each call, so a value such as selection() can differ
    // before and after a call to select_waypoint. Code that needs the old value has to copy it
    // first.
    EeView ee;
    std::uint32_t at;
    std::uint32_t route() const { return ee.read32(at + route_ee::kWorkHeader); }
    std::uint32_t cursor() const { return ee.read32(at + route_ee::kWorkFocus); }
    std::uint32_t map() const { return ee.read32(at + route_ee::kWorkMapHeader); }
    std::uint32_t changes() const { return ee.read32(at + route_ee::kWorkPathBlock) + pb::kRebuild; }
    std::int16_t selection() const { return ee.read<std::int16_t>(at + route_ee::kWorkWaypoint); }
    std::int16_t cell_x() const { return ee.read<std::int16_t>(at + route_ee::kWorkCursorCellX); }
    std::int16_t cell_z() const { return ee.read<std::int16_t>(at + route_ee::kWorkCursorCellX + 2); }
    std::int16_t saved_x() const { return ee.read<std::int16_t>(at + route_ee::kWorkSavedCellX); }
    std::int16_t saved_z() const { return ee.read<std::int16_t>(at + route_ee::kWorkSavedCellX + 2); }
    std::uint8_t mode() const { return ee.read8(at + route_ee::kWorkMode); }
    void set_mode(std::uint8_t m) const { ee.write8(at + route_ee::kWorkMode, m); }
    void set_cursor_state(std::uint8_t s) const { ee.write8(cursor() + mc::kState, s); }
    // An index outside the table is ignored, so callers can pass a selection of -1 without testing
    // it.
    void mark_change(std::int32_t i) const {
        if (i >= 0 && i < static_cast<std::int32_t>(pb::kWaypoints)) ee.write8(changes() + static_cast<std::uint32_t>(i), 1);
    }
    void mark_all_changed() const { ee.fill(changes(), pb::kWaypoints, 1); }
    // Moves entry i to the cursor's cell. The index must be valid, and paths to its neighbours are
    // not touched here.
    void put_cell(std::int32_t i) const {
        const std::uint32_t e = entry_at(ee, route(), i);
        ee.write16(e + rp::kCellX, static_cast<std::uint16_t>(cell_x()));
        ee.write16(e + rp::kCellZ, static_cast<std::uint16_t>(cell_z()));
    }
    // The remembered waypoint is kept per squad as a 16-bit index. It returns to 0 when a route is
    // reset or replaced, because the old index may no longer name the same waypoint.
    void forget_remembered() const {
        ee.write16(at + route_ee::kWorkLastPlain + 2 * ee.read8(at + route_ee::kWorkSquad), 0);
    }
};

// The entry the route status block selects (its route and index), or 0 with none.
std::uint32_t status_entry(EeView ee) {
    // Read as signed, so a stored 0xFFFF is -1 and means that nothing is selected.
    const std::int16_t i = ee.read<std::int16_t>(route_ee::kSelectedWaypoint);
    return i < 0 ? 0 : entry_at(ee, ee.read32(route_ee::kSelectedHeader), i);
}

bool valid_index(EeView ee, std::uint32_t route, std::int32_t i) { return i >= 0 && i < count_of(ee, route); }

}  // namespace route_edit

using namespace route_edit;

// Runs one frame of the screen and returns 1 only in the frame the closing fade ends, otherwise 0.
// The cursor's cell is refreshed first, then the dragged waypoint and the placement check, then
// the step of the current mode, and last the cursor's held state. The step is chosen by the mode
// at entry, so a mode set during it gets its own step from the next frame on.
std::int32_t FrontEnd::route_setup_update(std::uint32_t scene) const {
    const Scene sc{ee, scene};
    const std::uint8_t previous = sc.mode();
    ee.write8(scene + route_ee::kWorkPreviousMode, previous);
    const std::int16_t old_x = sc.cell_x(), old_z = sc.cell_z();
    {
        const std::uint32_t cursor = sc.cursor();
        // World units become cells by dropping the fraction and dividing by 10, so 123.7 becomes
        // 123 and then cell 12.
        ee.write16(scene + route_ee::kWorkCursorCellX,
                   static_cast<std::uint16_t>(f2i_sat(ee.read_float(cursor + mc::kX)) / 10));
        ee.write16(scene + route_ee::kWorkCursorCellX + 2,
                   static_cast<std::uint16_t>(f2i_sat(ee.read_float(cursor + mc::kZ)) / 10));
    }
    // The dragged waypoint takes the new cell before the placement check runs, so the check meets
    // the route with the waypoint already there.
    if (previous == em::kDragging && valid_index(ee, sc.route(), sc.selection())) sc.put_cell(sc.selection());
    ee.write16(route_ee::kCellRefused, static_cast<std::uint16_t>(route_placement_check(scene)));

    const std::uint8_t page = ee.read8(route_setup_ee::kPage);
    if ((ee.read16(kPadPressed) & kSquare) != 0 && page != 11 && page != 13 && page != 14 && page != 17) {
        const std::uint8_t shown = ee.read8(scene + route_ee::kWorkDisplayMode);
        set_route_display_mode(scene, shown == route_ee::kModeSelectedOnly ? kMapModeAll : route_ee::kModeSelectedOnly);
        sound_play(kMapModeSound);
    }

    switch (previous) {
        case em::kDragging: {
            route_menu_input(!route_menu_blocked(scene));
            const std::int32_t r = route_drag_step(scene);
            if ((ee.read16(kPadHeld) & kR3) == 0) (void)draw_route_setup(scene);
            // The drag step answers -1 for cancelled, 1 for placed and 0 for still dragging; 0
            // leaves the mode as it is.
            if (r == -1) {
                cursor_restore(scene);
                sc.set_mode(em::kIdle);
            } else if (r == 1) {
                sound_play(kDecideSound);
                sc.set_mode(em::kFacing);
                const std::uint32_t e = status_entry(ee);
                // The facing is kept so that route_facing_step can put it back if the player goes
                // back. With no selected entry, 0 is saved.
                const auto facing = e == 0 ? 0 : static_cast<std::int8_t>(ee.read8(e + rp::kHeading16));
                ee.write16(scene + route_ee::kWorkSavedFacing, static_cast<std::uint16_t>(facing));
            }
            break;
        }
        case em::kFacing:
            route_menu_input(!route_menu_blocked(scene));
            route_facing_step(scene, static_cast<std::int16_t>(route_menu_step(scene)));
            break;
        // The fade was started by the close command in route_idle_command. The menu is still
        // stepped while it runs, but its answer is dropped, so no further command can start.
        case em::kClosing:
            (void)route_menu_step(scene);
            if (fade_done(1)) {
                sc.set_mode(em::kIdle);
                sc.set_cursor_state(mc::kFree);
                return 1;
            }
            break;
        case em::kIdle: {
            // The lookup runs only when the cursor has entered another cell. Repeating it every
            // frame would replace a selection made by a command while the cursor stands still.
            if (sc.cell_x() != old_x || sc.cell_z() != old_z)
                select_waypoint(scene, route_find_waypoint_at(sc.route(), -1, sc.cell_x(), sc.cell_z(), true));
            if (page == 0) route_cursor_jump(scene, route_ee::jump_kind::kNone);
            route_menu_enable(scene, true);
            const auto c = static_cast<std::int16_t>(route_menu_step(scene));
            ee.write16(scene + route_ee::kWorkCommand, static_cast<std::uint16_t>(c));
            route_idle_command(scene, c);
            break;
        }
        default:
            break;
    }

    // The cursor is held while a mode or a menu page needs the pad for itself.
    const std::uint8_t mode = sc.mode();
    const std::uint32_t cursor = sc.cursor();
    if (mode == em::kIdle || mode == em::kDragging) {
        // Only a held cursor is released; any other state it is in is left alone.
        if (ee.read8(cursor + mc::kState) == mc::kHeld) sc.set_cursor_state(mc::kFree);
    } else if (mode == em::kFacing || mode == em::kClosing) {
        sc.set_cursor_state(mc::kHeld);
    }
    // The page is also read again, since the menu step can change it. Page 15 holds the cursor
    // only in idle mode, pages 0 and 9 leave the mode's choice standing, and the other pages hold
    // it in every mode.
    const std::uint8_t shown_page = ee.read8(route_setup_ee::kPage);
    if (shown_page == 15) {
        if (mode == em::kIdle) sc.set_cursor_state(mc::kHeld);
    } else if (shown_page != 0 && shown_page != 9) {
        sc.set_cursor_state(mc::kHeld);
    }
    return 0;
}

// Carries out one menu answer in idle mode. Insert, move, delete and label removal do nothing
// without a selected waypoint. Insert and move only begin a drag, which route_drag_step then
// finishes or undoes.
void FrontEnd::route_idle_command(std::uint32_t scene, std::int16_t c) const {
    namespace jk = route_ee::jump_kind;
    const Scene sc{ee, scene};
    const bool selected = sc.selection() != -1;
    switch (c) {
        case rc::kInsert:
            if (!selected) break;
            // The cell is saved before the route changes, because cancelling the drag needs the
            // original cell to restore the selection.
            route_save_cursor(scene);
            if (route_insert_waypoint(scene) == -1) {
                sc.set_mode(em::kIdle);
            } else {
                ee.write8(scene + route_ee::kWorkDragKind, dk::kNewWaypoint);
                sc.set_mode(em::kDragging);
            }
            break;
        case rc::kMove:
            if (!selected) break;
            route_save_cursor(scene);
            ee.write8(scene + route_ee::kWorkDragKind, dk::kMovedWaypoint);
            sc.set_mode(em::kDragging);
            break;
        case rc::kReset:
            route_reset(scene);
            sc.set_cursor_state(mc::kFree);
            route_cursor_jump(scene, jk::kFirst);
            break;
        case rc::kDelete: {
            if (!selected) break;
            const std::uint32_t route = sc.route();
            const std::int16_t s = sc.selection();
            // The nearest earlier placed waypoint, the cursor's next stop.
            std::int16_t back = -1;
            // This has to run before the deletion, which shifts the indices. If 3 is selected and
            // 1 and 2 are path points, back goes from 2 to 1 to 0 and stops there.
            if (s > 0 && s < count_of(ee, route)) {
                back = static_cast<std::int16_t>(s - 1);
                while (back >= 0 && route_is_path_point(route, back)) --back;
            }
            route_delete_waypoint(scene);
            select_waypoint(scene, -1);
            // With no earlier waypoint, index 0 is remembered. This also covers a selected first
            // waypoint, which route_delete_waypoint refuses to remove.
            ee.write16(scene + route_ee::kWorkLastPlain + 2 * ee.read8(scene + route_ee::kWorkSquad),
                       static_cast<std::uint16_t>(back == -1 ? 0 : back));
            sc.set_cursor_state(mc::kFree);
            route_cursor_jump(scene, jk::kPreviousForced);
            break;
        }
        case rc::kClose:
            screen_fade(1, 2);
            sc.set_mode(em::kClosing);
            break;
        case rc::kPresetFirst:
        case rc::kPresetFirst + 1:
        case rc::kPresetFirst + 2: {
            const auto p = static_cast<std::uint32_t>(c - rc::kPresetFirst);
            const std::uint32_t squad = ee.read8(scene + route_ee::kWorkSquad);
            ee.write8(scene + route_ee::kWorkListIndex + squad, p);
            // The list entry must be set before route_load_preset, which copies the route from
            // that address.
            if (squad < route_ee::kRouteKinds)
                ee.write32(scene + route_ee::kWorkListEntry,
                           ee.read32(scene + route_ee::kWorkRouteLists + 4 * squad) + route_ee::kHeaderSize * p);
            route_load_preset(scene);
            sc.set_cursor_state(mc::kFree);
            route_cursor_jump(scene, jk::kFirst);
            break;
        }
        case rc::kOrdersInherited:
            route_set_behaviour(route_ee::kInherited, route_ee::kInherited);
            break;
        case rc::kOrders10:
            route_set_behaviour(1, 0);
            break;
        case rc::kOrders11:
            route_set_behaviour(1, 1);
            break;
        case rc::kOrders00:
            route_set_behaviour(0, 0);
            break;
        case rc::kOrders01:
            route_set_behaviour(0, 1);
            break;
        case rc::kLabelRemove:
            if (!selected) break;
            ee.write8(entry_at(ee, sc.route(), sc.selection()) + rp::kMode, route_ee::kNoMarker);
            select_waypoint(scene, sc.selection());
            break;
        case rc::kLabelFirst:
        case rc::kLabelFirst + 1:
        case rc::kLabelFirst + 2:
        case rc::kLabelFirst + 3:
            route_set_label(static_cast<std::uint8_t>(c - rc::kLabelFirst));
            break;
        default:
            break;  // menu steps and answers that need no action
    }
}

// Turns the selected waypoint by one step per repeat of left or right, right winning if both are
// set, and then acts on the menu's answer. Going back returns to dragging with the drag kind
// unchanged, so Triangle there still knows whether to move the waypoint back or delete it.
void FrontEnd::route_facing_step(std::uint32_t scene, std::int16_t c) const {
    const Scene sc{ee, scene};
    const std::uint32_t e = status_entry(ee);
    if (e != 0) {
        const std::uint16_t repeat = ee.read16(kPadRepeatStart);
        std::int32_t f = static_cast<std::int8_t>(ee.read8(e + rp::kHeading16));
        if ((repeat & kRight) != 0)
            ++f;
        else if ((repeat & kLeft) != 0)
            --f;
        // Sixteen facings, -7..8.
        if (f >= 9)
            f -= 16;
        else if (f < -7)
            f += 16;
        ee.write8(e + rp::kHeading16, static_cast<std::uint8_t>(f));
    }
    if (c == rc::kFacingBackMove || c == rc::kFacingBackInsert) {
        // Only the low byte of the saved word is needed: a facing of -3 was saved as 0xFFFD, and
        // 0xFD is -3 again as a signed byte. Any turn applied above in the same frame is
        // overwritten.
        if (e != 0) ee.write8(e + rp::kHeading16, ee.read8(scene + route_ee::kWorkSavedFacing));
        sc.set_mode(em::kDragging);
    } else if (c == rc::kFacingConfirmMove || c == rc::kFacingConfirmInsert) {
        sound_play(kDecideSound);
        sc.set_mode(em::kIdle);
    }
}

// Adds an entry after asking route_insert_entry for one next to the selection, and selects it at
// the cursor's cell. Returns 0, or -1 when no entry was given, in which case the route's selection
// and cell are left alone.
std::int32_t FrontEnd::route_insert_waypoint(std::uint32_t scene) const {
    const Scene sc{ee, scene};
    const std::uint32_t route = sc.route();
    const std::int16_t s = sc.selection();
    const std::int16_t n = route_insert_entry(route, s);
    if (n == -1) {
        ee.write16(route_ee::kFreeWaypoints, 0xFFFF);
        return -1;
    }
    put_free_entries(ee, route);
    sc.put_cell(n);
    select_waypoint(scene, n);
    // Both the old selection and the new entry are marked, since the insertion affects the path at
    // each of them.
    sc.mark_change(s);
    sc.mark_change(n);
    place_waypoint_model(static_cast<float>(sc.cell_x() * 10 + 5), static_cast<float>(sc.cell_z() * 10 + 5),
                         sc.cursor(), route, n);
    return 0;
}

// Returns -1 when the drag is cancelled, 1 when the waypoint is set down and 0 while it goes on.
// Both buttons are ignored while the menu is blocked. Except when a new waypoint is deleted, each
// way out runs route_drag_update, so the paths follow the cursor even on a refused press.
std::int32_t FrontEnd::route_drag_step(std::uint32_t scene) const {
    const Scene sc{ee, scene};
    // The no-path word is cleared at each step, so a refusal raised by one press does not outlast
    // that frame's step.
    ee.write16(route_ee::kNoPath, 0);
    const std::uint16_t pressed = ee.read16(kPadPressed);
    if ((pressed & kTriangle) != 0 && !route_menu_blocked(scene)) {
        if (ee.read8(scene + route_ee::kWorkDragKind) == dk::kMovedWaypoint) {
            // One 32-bit copy restores both halves of the cell, x and z. The update that follows
            // then moves the waypoint back there and rebuilds its paths.
            ee.write32(scene + route_ee::kWorkCursorCellX, ee.read32(scene + route_ee::kWorkSavedCellX));
            route_drag_update(scene);
        } else if (ee.read8(scene + route_ee::kWorkDragKind) == dk::kNewWaypoint) {
            route_delete_waypoint(scene);
            select_waypoint(scene, route_find_waypoint_at(sc.route(), -1, sc.saved_x(), sc.saved_z(), true));
        }
        return -1;
    }
    if ((pressed & kCross) != 0 && !route_menu_blocked(scene)) {
        // This is tested before route_drag_update because the update writes the free-entries word
        // anew.
        if (ee.read<std::int16_t>(route_ee::kFreeWaypoints) == -1) {
            route_drag_update(scene);
            return 0;
        }
        if (ee.read<std::int16_t>(route_ee::kCellRefused) != 0) {
            route_drag_update(scene);
            // Set after the update, so that the refusal is the word's final value for this step.
            ee.write16(route_ee::kNoPath, 1);
            return 0;
        }
        route_drag_update(scene);
        const std::uint32_t block = ee.read32(scene + route_ee::kWorkPathBlock);
        (void)route_map_path(block, sc.map(), sc.route());
        // The route is tried as a whole before the waypoint is accepted. A path cut short refuses
        // the press and the drag goes on.
        if (ee.read8(block + pb::kCutShort) != 0) {
            ee.write16(route_ee::kNoPath, 1);
            return 0;
        }
        return ee.read<std::int16_t>(route_ee::kNoPath) == 1 ? 0 : 1;
    }
    route_drag_update(scene);
    return 0;
}

// Moves the selected waypoint to the cursor's cell and joins it again to its neighbours. The old
// path points around it are stripped first, which can change its index, so the index returned by
// the strip is selected before anything else uses it.
void FrontEnd::route_drag_update(std::uint32_t scene) const {
    const Scene sc{ee, scene};
    const std::uint32_t route = sc.route();
    const std::int16_t n = route_strip_path_points(route, sc.selection());
    select_waypoint(scene, n);
    put_free_entries(ee, route);
    if (valid_index(ee, route, n)) sc.put_cell(n);
    const std::int32_t m = route_next_waypoint(route, n);
    // A result of -1 means no waypoint follows, so a waypoint at the end of the route gets only
    // the path that leads to it.
    if (m != -1) route_setup_path(scene, n, static_cast<std::int16_t>(m), false);
    std::int16_t s = sc.selection();
    if (s > 0 && s < count_of(ee, route)) {
        route_setup_path(scene, static_cast<std::int16_t>(s - 1), s, true);
        // Read again because building the path before the waypoint may have changed its index, and
        // the model below must be placed with the current one.
        s = sc.selection();
    }
    place_waypoint_model(static_cast<float>(sc.cell_x() * 10 + 5), static_cast<float>(sc.cell_z() * 10 + 5),
                         sc.cursor(), route, s);
}

// The first waypoint and path points cannot be deleted; the call then returns with nothing
// changed. Otherwise the path points around the waypoint go first, then the waypoint itself, and
// the gap is closed with a new path.
void FrontEnd::route_delete_waypoint(std::uint32_t scene) const {
    const Scene sc{ee, scene};
    const std::uint32_t route = sc.route();
    const std::int16_t s = sc.selection();
    if (s <= 0 || route_is_path_point(route, s)) return;
    const std::int16_t d = route_delete_entry(route, route_strip_path_points(route, s));
    // The free count is written before the early return, because stripping path points can change
    // the count even when the deletion yields -1.
    put_free_entries(ee, route);
    if (d == -1) return;
    select_waypoint(scene, route_find_waypoint_at(route, -1, sc.cell_x(), sc.cell_z(), false));
    const std::int16_t o = route_previous_index(route, d);
    // The waypoint before the gap is joined to the entry now at d. Without an earlier one there is
    // no path to build, so d is only marked as changed.
    if (o != -1)
        route_setup_path(scene, o, d, false);
    else
        sc.mark_change(d);
}

void FrontEnd::route_reset(std::uint32_t scene) const {
    const Scene sc{ee, scene};
    const std::uint32_t route = sc.route();
    // Entry 1 is deleted again and again as the later ones move down into its place, until the
    // call no longer returns 1. The loop needs no body, and entry 0 is kept.
    while (route_delete_entry(route, 1) == 1) {
    }
    // The remaining entry gets its default orders and no label, and its link is set to mark the
    // end of the route. Its cell is not written here by name, so the route starts over from its
    // first waypoint.
    const std::uint32_t e = entry_at(ee, route, 0);
    ee.write8(e + rp::kWaitCode, 0);
    ee.write8(e + rp::kMoveStyle, 0);
    ee.write8(e + rp::kDefensive, 1);
    ee.write8(e + rp::kMode, route_ee::kNoMarker);
    ee.write8(e + rp::kNextPoint, route_ee::kLastLink);
    ee.fill(e + rp::kCleared, rp::kClearedSize, 0);
    ee.write16(e + rp::kFlags, 0);
    sc.mark_all_changed();
    sc.forget_remembered();
    select_waypoint(scene, route_find_waypoint_at(route, -1, sc.cell_x(), sc.cell_z(), false));
    put_free_entries(ee, route);
}

void FrontEnd::route_load_preset(std::uint32_t scene) const {
    const Scene sc{ee, scene};
    const std::uint32_t route = sc.route();
    (void)route_copy(route, ee.read32(scene + route_ee::kWorkListEntry));
    // The map's margin: 15 cells on every side.
    const std::uint32_t map = sc.map();
    // Map sizes count blocks of 10 cells. A width of 8 gives 80 cells, 0 to 79, and a highest
    // allowed cell of 64, which leaves cells 65 to 79, 15 in all, as the margin.
    const auto w = static_cast<std::int16_t>(ee.read<std::int16_t>(map + world_ee::kMapWidth) * 10 - 16);
    const auto d = static_cast<std::int16_t>(ee.read<std::int16_t>(map + world_ee::kMapDepth) * 10 - 16);
    route_clamp_waypoints(route, 15, 15, w, d);
    // Marked after the copy and the clamp, since both can change any waypoint's cell.
    sc.mark_all_changed();
    sc.forget_remembered();
    select_waypoint(scene, route_find_waypoint_at(route, -1, sc.cell_x(), sc.cell_z(), false));
    put_free_entries(ee, route);
}

// Works on the entry the route status words select and takes the work area's address from a global
// word, so it needs no scene argument. With nothing selected it does nothing.
void FrontEnd::route_set_behaviour(std::uint8_t first, std::uint8_t second) const {
    const std::uint32_t e = status_entry(ee);
    if (e == 0) return;
    ee.write8(e + rp::kMoveStyle, first);
    ee.write8(e + rp::kDefensive, second);
    select_waypoint(ee.read32(route_ee::kWorkAreaWord), ee.read<std::int16_t>(route_ee::kSelectedWaypoint));
}

// Gives the selected waypoint a label and takes it from any other entry of the route, so that a
// label marks one waypoint at most. If entry 1 holds label 2 and entry 4 is given it, entry 1 ends
// with none.
void FrontEnd::route_set_label(std::uint8_t label) const {
    const std::uint32_t e = status_entry(ee);
    if (e == 0) return;
    const std::uint32_t route = ee.read32(route_ee::kSelectedHeader);
    for (std::int32_t i = 0; i < count_of(ee, route); ++i) {
        const std::uint32_t other = entry_at(ee, route, i);
        if (other != e && ee.read8(other + rp::kMode) == label) ee.write8(other + rp::kMode, route_ee::kNoMarker);
    }
    ee.write8(e + rp::kMode, label);
    const std::uint32_t scene = ee.read32(route_ee::kWorkAreaWord);
    select_waypoint(scene, ee.read<std::int16_t>(route_ee::kSelectedWaypoint));
    ee.write8(scene + route_ee::kWorkMode, em::kIdle);
}

void FrontEnd::route_save_cursor(std::uint32_t scene) const {
    // The x and z cells are neighbouring 16-bit words, so one 32-bit copy saves both.
    // route_drag_step restores them the same way.
    ee.write32(scene + route_ee::kWorkSavedCellX, ee.read32(scene + route_ee::kWorkCursorCellX));
}

}  // namespace mr
