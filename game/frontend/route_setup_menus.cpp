// ROUTE SETUP's order menus and 2D layer: six MenuLists over the menus' sprite set, the page
// machine that turns a page's answer into the next page and a command for the editing step, the
// dragging warnings, the preset preview, the two route numbers and the help line. Items, pages and
// warnings are sprites of set B (their pictures are the game's texts), so everything here is named
// by sprite number.
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/front_end.hpp"
#include "game/frontend/route_setup_screen.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/team_setup_detail.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/machine/pad_report.hpp"
#include "game/machine/pad_work_area.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace mr {

namespace route_menus {

namespace {

namespace rs = route_setup_ee;
namespace rc = route_command;

constexpr std::uint16_t kBehind = 0x7FF6;  // the preset preview's priority, behind the layer
constexpr std::int32_t kSoundBack = 88, kSoundDecide = 87, kSoundSwap = 91;
constexpr std::uint32_t kOptionBit = 0x400;  // of the deployment flags word, swapped by CIRCLE

// The array's base is read from emulated memory on every call. Lists are used here by the numbers
// 1 to 6, so list k is described by kLists[k - 1]; slot 0 is only reached by the clearing loop of
// route_menu_input.
std::uint32_t list(const FrontEnd& fe, std::uint32_t k) {
    return fe.ee.read32(deploy_ee::kRouteLists) + kMenuListSize * k;
}
std::uint32_t set_a(const FrontEnd& fe) {
    return fe.ee.read32(deploy_ee::kMenuSets) + kSpriteSetSize * rs::kFrameSetIndex;
}
std::uint32_t set_b(const FrontEnd& fe) {
    return fe.ee.read32(deploy_ee::kMenuSets) + kSpriteSetSize * rs::kMenuSetIndex;
}
std::uint8_t page(const FrontEnd& fe) { return fe.ee.read8(rs::kPage); }
std::uint16_t pressed(const FrontEnd& fe) { return fe.ee.read16(kPadPressed); }
bool input_on(const FrontEnd& fe) { return fe.ee.read8(rs::kMenuInput) != 0; }
void queue(const FrontEnd& fe, std::int32_t n) { team_setup::queue(fe, set_b(fe), n); }
// The pages that show a message dismissed with CROSS or TRIANGLE, and their message sprites: no
// waypoint selected, not on the first waypoint, the first waypoint keeps its orders, no room.
bool message_page(std::uint8_t p) { return p == 11 || p == 13 || p == 14 || p == 17; }
// Meaningful only for pages that message_page accepts: anything but 11, 13 and 14 falls through to
// 53, the sprite that route_drag_status also shows when the free waypoint count is below zero.
std::int32_t message_sprite(std::uint8_t p) { return p == 11 ? 55 : p == 13 ? 56 : p == 14 ? 52 : 53; }

// The lists as the screen sets them up: items (sprite numbers), the cursor sprite of the set-up
// (-1 none), and the layout.
struct ListSetup {
    // Only the first `count` entries are items; the rest are zero filler. Since 0 is itself a
    // sprite number, code handing this array to a list has to cut it at `count`, as
    // route_setup_menus does.
    std::array<std::int32_t, 8> items;
    std::int32_t count;
    std::int32_t cursor_sprite;
    std::int32_t x, y, step;
};
// The answers in kRules count these items from 1, so the order inside a row matters: reordering
// list 4, for instance, would attach its pictures to other order commands unless page 5's rules
// changed with it.
constexpr std::array<ListSetup, 6> kLists = {{
    {{13, 14, 15, 16, 17, 18, 19, 20}, 8, -1, 0, 0, 32},  // 1 main orders
    {{34, 35}, 2, 7, 0, 0, 0},                            // 2 YES / NO
    {{21, 22, 23}, 3, 3, 0, 0, 0},                        // 3 presets
    {{24, 27, 28, 25, 26}, 5, 5, 0, 0, 0},                // 4 orders
    {{29, 30, 31, 32, 33}, 5, 6, 0, 0, 0},                // 5 labels
    {{49}, 1, -1, 100, 100, 49},                          // 6 facing
}};
constexpr std::int32_t kLastMainItem = 7;  // list 1's cursor on CLOSE (item 8)

// The page machine. A rule fires on its page and answer; `next` is the page after it (kStay keeps
// the page), `command` the code given out; the flags add what some rules do besides.
constexpr std::int8_t kStay = -1;
constexpr std::int16_t kPendingOut = -1;  // the pending command is given out
enum Flag : std::uint16_t {
    kBack = 1,             // sound 88
    kDecide = 2,           // sound 87
    kNoCursor = 4,         // list 2's cursor on NO
    kNeedsWaypoint = 8,    // page 11 when no placed waypoint is selected
    kNotOnFirst = 16,      // `alt` instead when the selected entry is 0
    kNeedsRoom = 32,       // `alt` instead (command 0) when no entry is free
    kPendingPreset = 64,   // pending command 12 + the answer
    kClearPending = 128,   // pending command 0
    kLabel = 256,          // label answer - 2; page 12 when another entry holds it
    kChainInsert = 512,    // a free entry asks for the next insert at once
    kRepeatInsert = 1024,  // the command only when the repeat-insert request was set
};
// One row is chosen by the pair (page, answer). A pair with no row changes nothing and gives no
// command, which is how an idle frame with answer 0 passes on every page but 15. There is a single
// `alt` because no rule carries both kNotOnFirst and kNeedsRoom; kNeedsWaypoint doesn't use it and
// goes to page 11.
struct PageRule {
    std::uint8_t page;
    std::int8_t answer;
    std::int8_t next;
    std::int16_t command;
    std::uint16_t flags;
    std::int8_t alt;
};
// Inserting shows how rows chain. Page 0, answer 3 gives kInsert and page 15; answer 1 there gives
// 35 and page 16; answer 1 there gives kFacingConfirmInsert and returns to 15 with a repeat
// request. On the next frame, answer 0 on page 15 gives kInsert again, so the player can go on
// placing until room runs out or TRIANGLE is pressed.
constexpr PageRule kRules[] = {
    {0, 1, 1, 0, kNoCursor, 0},
    {0, 2, 2, 0, 0, 0},
    {0, 3, 15, rc::kInsert, kNeedsWaypoint | kNeedsRoom, 17},
    {0, 4, 4, 0, kNeedsWaypoint | kNotOnFirst | kNoCursor, 13},
    {0, 5, 9, rc::kMove, kNeedsWaypoint | kNotOnFirst, 13},
    {0, 6, 5, 0, kNeedsWaypoint, 0},
    {0, 7, 6, 0, kNeedsWaypoint, 0},
    {0, 8, 0, rc::kClose, kClearPending, 0},
    {1, 1, 0, rc::kReset, kDecide, 0},
    {1, 2, 0, 5, kBack, 0},
    {1, -1, 0, 3, kBack | kNoCursor, 0},
    {2, 1, 3, 0, kPendingPreset | kNoCursor, 0},
    {2, 2, 3, 0, kPendingPreset | kNoCursor, 0},
    {2, 3, 3, 0, kPendingPreset | kNoCursor, 0},
    {2, -1, 0, 0, kBack, 0},
    {3, 1, 0, kPendingOut, kDecide, 0},
    {3, 2, 0, rc::kPresetCancelled, kBack, 0},
    {3, -1, 2, rc::kPresetCancelled, kBack, 0},
    {4, 1, 0, rc::kDelete, kDecide, 0},
    {4, 2, 0, 8, kBack, 0},
    {4, -1, 0, 6, kBack, 0},
    {5, 1, 0, rc::kOrdersInherited, kNotOnFirst, 14},
    {5, 2, 0, rc::kOrders00, 0, 0},
    {5, 3, 0, rc::kOrders01, 0, 0},
    {5, 4, 0, rc::kOrders10, 0, 0},
    {5, 5, 0, rc::kOrders11, 0, 0},
    {5, -1, 0, 16, kBack, 0},
    {6, 1, 0, rc::kLabelRemove, 0, 0},
    {6, 2, 0, 0, kLabel, 0},
    {6, 3, 0, 0, kLabel, 0},
    {6, 4, 0, 0, kLabel, 0},
    {6, 5, 0, 0, kLabel, 0},
    {6, -1, 0, 22, kBack, 0},
    {9, 1, 10, rc::kMoveFacing, 0, 0},
    {9, -1, 0, rc::kMoveCancelled, kBack, 0},
    {10, 1, 0, rc::kFacingConfirmMove, 0, 0},
    {10, -1, 9, rc::kFacingBackMove, kBack, 0},
    {11, -1, 0, 0, kBack, 0},
    {13, -1, 0, 0, kBack, 0},
    {14, -1, 0, 0, kBack, 0},
    {17, -1, 0, 0, kBack, 0},
    {12, 1, 0, kPendingOut, kDecide, 0},
    {12, 2, 6, 34, kBack, 0},
    {12, -1, 6, 34, kBack, 0},
    {15, -1, 0, 36, kBack, 0},
    {15, 1, 16, 35, 0, 0},
    {15, 0, kStay, rc::kInsert, kRepeatInsert, 0},
    {16, 1, 15, rc::kFacingConfirmInsert, kChainInsert, 0},
    {16, -1, 15, rc::kFacingBackInsert, kBack, 0},
};

// Whether an entry of the selected route other than `selected` holds label `label`.
bool label_taken(const FrontEnd& fe, std::int32_t label, std::int32_t selected) {
    const std::uint32_t route = fe.ee.read32(route_ee::kSelectedHeader);
    // With no selected route there is nothing to clash with, so the label counts as free.
    if (route == 0) return false;
    const std::uint32_t points = fe.ee.read32(route);
    const std::int32_t count = fe.ee.read<std::int16_t>(route + route_ee::kHeaderCount);
    // The selected entry is skipped so that choosing the label it already has doesn't raise the
    // question on page 12. A count of zero or less runs no pass and reports the label as free.
    for (std::int32_t i = 0; i < count; ++i)
        if (i != selected && fe.ee.read8(points + route_ee::kPointSize * static_cast<std::uint32_t>(i) +
                                         route_ee::kPointMarker) == label)
            return true;
    return false;
}

// The back sound is only noted here and played by draw_route_setup at the end of its frame, while
// the decide sound is played inside page_machine.
struct Outcome {
    std::int16_t command = 0;
    bool back = false;
};

// Step 8 of a frame: the page's answer `t` through the rules.
Outcome page_machine(const FrontEnd& fe, std::int32_t t, std::int16_t previous_page) {
    Outcome out;
    const std::uint8_t p = page(fe);
    bool repeat = false;
    // Reaching the main page drops any unanswered repeat request, so a later visit to page 15
    // can't start with a leftover insert.
    if (p == 0) fe.ee.write8(rs::kRepeatInsert, 0);
    // The request is read and cleared in one go, so it lasts for a single pass of page 15 whatever
    // the answer is. Without the clearing, each idle frame there would give out kInsert again.
    if (p == 15) {
        repeat = fe.ee.read8(rs::kRepeatInsert) != 0;
        fe.ee.write8(rs::kRepeatInsert, 0);
    }
    // Back never closes the screen by itself: no command is given, and the player still has to
    // choose CLOSE, answer 8. The previous page is the one stored after the last frame's rules, so
    // this works only if that frame already ended on page 0.
    if (p == 0 && (t == -1 || t == -2)) {
        // Back on the main page goes to CLOSE and takes the input for the frame.
        if (previous_page == 0 && input_on(fe)) {
            fe.list_set_cursor(list(fe, 1), kLastMainItem);
            out.back = true;
            fe.ee.write8(rs::kMenuInput, 0);
        }
        return out;
    }
    // The first matching row wins, so each (page, answer) pair should appear once; a second row
    // for the same pair would never be reached.
    const auto* rule = std::find_if(std::begin(kRules), std::end(kRules),
                                    [&](const PageRule& r) { return r.page == p && r.answer == t; });
    if (rule == std::end(kRules)) return out;

    const std::int16_t selected = fe.ee.read<std::int16_t>(route_ee::kSelectedWaypoint);
    const auto go = [&](std::int32_t next) {
        if (next != kStay) fe.ee.write8(rs::kPage, static_cast<std::uint8_t>(next));
    };
    // The refusals run in a fixed order: waypoint, first entry, room. Each returns at once with
    // command 0, so none of the rule's later effects, such as sounds, cursor moves or pending
    // writes, take place. This one tests kSelectedPlain, whereas the next one uses
    // kSelectedWaypoint.
    if ((rule->flags & kNeedsWaypoint) && fe.ee.read<std::int16_t>(route_ee::kSelectedPlain) == -1) {
        go(11);
        return out;
    }
    if ((rule->flags & kNotOnFirst) && selected == 0) {
        go(rule->alt);
        return out;
    }
    // Inserting needs at least one free entry, so a count of exactly 0 already leads to page 17.
    // The dragging warning in route_drag_status is looser and appears only below 0.
    const bool room = fe.ee.read<std::int16_t>(route_ee::kFreeWaypoints) > 0;
    if ((rule->flags & kNeedsRoom) && !room) {
        go(rule->alt);
        return out;
    }
    // Returns before any page change, so page 15 stays up whether or not the insert is given out.
    if (rule->flags & kRepeatInsert) {
        out.command = repeat ? rule->command : rc::kNone;
        return out;
    }
    if (rule->flags & kLabel) {
        // Answer 1 removes the label through its own rule, so answers 2 to 5 become labels 0 to 3.
        // Answer 4, for example, is label 2 and command kLabelFirst + 2, and selection_icons draws
        // that label as sprite 39.
        const std::int32_t label = t - 2;
        out.command = static_cast<std::int16_t>(rc::kLabelFirst + label);
        // A label held elsewhere is parked instead of given out. YES on page 12 then sends the
        // parked command through kPendingOut, while NO and back send 34 and return to the label
        // list.
        if (label_taken(fe, label, selected)) {
            fe.ee.write16(rs::kPendingCommand, static_cast<std::uint16_t>(out.command));
            out.command = rc::kNone;
            go(12);
        } else {
            go(0);
        }
        return out;
    }
    // The pending command is read before the flags below can overwrite it.
    out.command = rule->command == kPendingOut ? fe.ee.read<std::int16_t>(rs::kPendingCommand) : rule->command;
    go(rule->next);
    // Runs after the normal page change because a full route must replace page 15 with page 0.
    // `room` was read before the caller gets this confirm command.
    if (rule->flags & kChainInsert) {
        if (room)
            fe.ee.write8(rs::kRepeatInsert, 1);
        else
            go(0);
    }
    // Parks the choice until page 3 is answered. Preset 3 stores kPresetCancelled + 3, which YES
    // gives out; NO and back give kPresetCancelled itself, NO leading to the main page and back to
    // the preset list.
    if (rule->flags & kPendingPreset)
        fe.ee.write16(rs::kPendingCommand, static_cast<std::uint16_t>(rc::kPresetCancelled + t));
    if (rule->flags & kClearPending) fe.ee.write16(rs::kPendingCommand, 0);
    // Pages 1, 3, 4 and 12 share list 2, so its cursor would otherwise stay where the last
    // question left it. Index 1 is NO, so confirming without moving declines.
    if (rule->flags & kNoCursor) fe.list_set_cursor(list(fe, 2), 1);
    if (rule->flags & kDecide) fe.sound_play(kSoundDecide);
    out.back = (rule->flags & kBack) != 0;
    return out;
}

// A list's answer this frame with its cursor sprite placed next to its item.
std::int32_t answer(const FrontEnd& fe, std::uint32_t k, std::int32_t cursor_sprite) {
    const std::uint32_t l = list(fe, k);
    const std::int32_t t = fe.list_draw(l, set_b(fe), 1);
    fe.list_place_cursor(l, set_b(fe), set_b(fe), cursor_sprite, 0, -2);
    return t;
}

// The preset preview's backdrop behind the second map window.
void preview_backdrop(const FrontEnd& fe) {
    // The backdrop packet, sprite 4 and the map window that page 2 places all use kBehind; they
    // need the same priority to stay together beneath the menus.
    fe.draw_queue_add(fe.ee.read32(fe.ee.read32(deploy_ee::kBasePacket)), kDrawPackets, 2, kBehind);
    fe.sprite_set_queue(set_b(fe), kBehind, true);
    fe.sprite_queue(set_b(fe), 4, kBehind);
}

// The selected entry's label and orders icons (sprites 36..42, 59..62).
void selection_icons(const FrontEnd& fe) {
    const std::int16_t selected = fe.ee.read<std::int16_t>(route_ee::kSelectedWaypoint);
    if (selected == -1) return;
    const std::uint8_t label = fe.ee.read8(route_ee::kEditCopy + route_ee::kPointMarker);
    // Labels 0 to 3 use sprites 37 to 40; any larger byte means no label and shows 36.
    queue(fe, label <= 3 ? 37 + label : 36);
    // All four pair sprites are moved to one spot because at most one of them is queued in a
    // frame.
    for (std::int32_t n = 59; n <= 62; ++n) fe.sprite_move(set_b(fe), n, 70, 323);
    const std::uint8_t first = fe.ee.read8(route_ee::kEditCopy + route_ee::kPointByte6);
    const std::uint8_t second = fe.ee.read8(route_ee::kEditCopy + route_ee::kPointByte7);
    // (first, second) -> the pair's sprite, drawn with 41.
    constexpr std::array<std::array<std::int32_t, 3>, 4> kPairs = {
        {{1, 0, 59}, {1, 1, 60}, {0, 0, 61}, {0, 1, 62}}};
    const auto pair = std::find_if(kPairs.begin(), kPairs.end(),
                                   [&](const auto& e) { return e[0] == first && e[1] == second; });
    if (pair != kPairs.end()) {
        queue(fe, (*pair)[2]);
        queue(fe, 41);
    } else {
        // Only a copy with both bytes inherited shows 42 here. Any other combination outside the
        // table, such as one inherited byte and one set byte, shows 41 without a pair sprite.
        queue(fe, first == route_ee::kInherited && second == route_ee::kInherited ? 42 : 41);
    }
    // The icons above come from the edit copy, but this looks at the entry stored in the route.
    // Sprite 42 is therefore queued as well when the stored entry still inherits its orders, even
    // if the copy already holds a pair.
    const std::uint32_t route = fe.ee.read32(route_ee::kSelectedHeader);
    if (route == 0) return;
    const std::uint32_t entry =
        fe.ee.read32(route) + route_ee::kPointSize * static_cast<std::uint32_t>(selected);
    if (fe.ee.read8(entry + route_ee::kPointByte6) == route_ee::kInherited &&
        fe.ee.read8(entry + route_ee::kPointByte7) == route_ee::kInherited)
        queue(fe, 42);
}

// A number clamped to 0..most, printed with the screen's format in red below `low`, else yellow.
void print_number(const FrontEnd& fe, std::int32_t value, std::int32_t most, std::int32_t low,
                  std::uint32_t x_word, float y, std::uint32_t size_word) {
    // The counts can go negative while dragging, so -1 is printed as 0 and is red. With the
    // waypoint limits 200 and 20, a value of 19 is red, 20 is yellow and 250 is printed as 200.
    const std::int32_t v = std::clamp(value, 0, most);
    // Both numbers of the screen go through this one buffer, so each is printed before the next is
    // formatted.
    fe.ee_sprintf(rs::kNumberBuffer, rs::kNumberFormat, {static_cast<std::uint32_t>(v)});
    fe.text_colour(deploy_ee::kSystemText, 239, v < low ? 83 : 183, 0);
    fe.text_print(fe.ee.read_float(x_word), y, fe.ee.read_float(size_word), deploy_ee::kSystemText,
                  rs::kNumberBuffer, 0, 0);
}

}  // namespace

}  // namespace route_menus

namespace rm = route_menus;

void FrontEnd::route_setup_menus() const {
    const std::uint32_t b = rm::set_b(*this);
    // These counts are the ones already in memory, since list_set_counts runs only further down. A
    // list with nothing visible is left alone, and list 6 isn't reset here.
    for (std::uint32_t k = 1; k <= 5; ++k)
        if (ui_lists::s8(ee.read8(rm::list(*this, k) + ui_lists::kVisible)) > 0)
            list_set_cursor(rm::list(*this, k), 0);
    // Overrides the reset above for the YES / NO list, so it starts on NO. It needs a second
    // visible item for index 1 to exist.
    if (ui_lists::s8(ee.read8(rm::list(*this, 2) + ui_lists::kVisible)) > 1)
        list_set_cursor(rm::list(*this, 2), 1);
    for (std::uint32_t k = 1; k <= 6; ++k) {
        const rm::ListSetup& s = rm::kLists[k - 1];
        const std::uint32_t l = rm::list(*this, k);
        list_set_cursor_sprite(l, b, s.cursor_sprite, 0, 0);
        list_set_counts(l, s.count, s.count);
        list_set_items(l, std::span<const std::int32_t>(s.items.data(), static_cast<std::size_t>(s.count)));
        list_layout(l, b, s.x, s.y, s.step);
    }
}

// `scene` is dereferenced without a test, so it must not be zero. route_menu_enable calls this
// only when input is wanted.
bool FrontEnd::route_menu_blocked(std::uint32_t scene) const {
    const std::uint32_t cursor = ee.read32(scene + route_ee::kWorkFocus);
    return ee.read8(cursor + route_ee::map_cursor::kState) == route_ee::map_cursor::kGliding ||
           (ee.read16(kPadHeld) & pad_button::kR3) != 0 ||
           transition_state(0) == 2 || transition_state(1) == 2;
}

void FrontEnd::route_menu_input(bool enabled) const {
    // Every list loses its last input first, even when input is being turned off, so a press from
    // an earlier call can't be taken for a new one by a list that gets no input now.
    for (std::uint32_t k = 0; k < route_setup_ee::kListCount; ++k)
        ee.write16(rm::list(*this, k) + ui_lists::kLastInput, 0);
    // This byte is what input_on and route_menu_open read, so the value set here also decides
    // whether route_drag_status accepts buttons in the draw that follows.
    ee.write8(route_setup_ee::kMenuInput, enabled ? 1 : 0);
    if (!enabled) return;
    const std::uint8_t p = rm::page(*this);
    if ((rm::pressed(*this) & pad_button::kCircle) != 0 && !rm::message_page(p)) {
        ee.write32(scene_ee::kDeploymentFlags, ee.read32(scene_ee::kDeploymentFlags) ^ rm::kOptionBit);
        sound_play(rm::kSoundSwap);
    }
    // List 1 is handled on every page, with 1 on the main page and 0 elsewhere; the other lists
    // are called only on the page that shows them.
    list_input(rm::list(*this, 1), p == 0 ? 1 : 0, true);
    switch (p) {
        case 2:
            list_input(rm::list(*this, 3), 1, true);
            break;
        case 5:
            list_input(rm::list(*this, 4), 1, true);
            break;
        case 6:
            list_input(rm::list(*this, 5), 1, true);
            break;
        case 1:
        case 3:
        case 4:
        case 12:
            list_input(rm::list(*this, 2), 1, false);
            break;
        // Pages 9, 10, 15 and 16 have no list to steer: route_drag_status reads their buttons. The
        // message pages read theirs in draw_route_setup.
        default:
            break;
    }
}

void FrontEnd::route_menu_enable(std::uint32_t scene, bool enabled) const {
    route_menu_input(enabled && !route_menu_blocked(scene));
}

// While R3 is held the whole step is skipped, so nothing of this layer is drawn, the page can't
// change and command 0 is returned.
std::uint16_t FrontEnd::route_menu_step(std::uint32_t scene) const {
    if ((ee.read16(kPadHeld) & pad_button::kR3) != 0) return 0;
    return draw_route_setup(scene);
}

// Also turns false after back on the main page, because page_machine clears the byte, and while
// route_menu_blocked holds input off.
bool FrontEnd::route_menu_open() const { return ee.read8(route_setup_ee::kMenuInput) != 0; }

// Returns 1 for confirm, -1 for back and 0 for neither. At most one warning shows, the first whose
// test holds. The tests differ: free waypoints warn at any negative value, the path cells and the
// refused cell only at exactly -1, and the path flag at 1.
std::int32_t FrontEnd::route_drag_status() const {
    const std::uint8_t p = rm::page(*this);
    std::int32_t warning = -1;
    if (ee.read<std::int16_t>(route_ee::kFreeWaypoints) < 0)
        warning = 53;
    else if (ee.read<std::int16_t>(route_ee::kFreePathCells) == -1)
        warning = 57;
    else if (ee.read<std::int16_t>(route_ee::kCellRefused) == -1)
        warning = 50;
    else if (ee.read<std::int16_t>(route_ee::kNoPath) == 1)
        warning = 58;
    const std::uint16_t buttons = rm::input_on(*this) ? rm::pressed(*this) : 0;
    std::int32_t t = 0;
    // A warning leaves TRIANGLE as the only way on, so CROSS can't confirm a position that is
    // refused. Without a warning CROSS wins if both are pressed.
    if (warning >= 0) {
        rm::queue(*this, warning);
        if (buttons & pad_button::kTriangle) t = -1;
    } else if (buttons & pad_button::kCross) {
        t = 1;
    } else if (buttons & pad_button::kTriangle) {
        t = -1;
    }
    // Sprite 48 belongs to the two position pages and is left out on the facing pages 10 and 16,
    // which also come through here.
    if (p == 9 || p == 15) rm::queue(*this, 48);
    return t;
}

void FrontEnd::draw_route_presets(std::uint32_t scene) const {
    const std::uint32_t window = ee.read32(scene + route_ee::kWorkSquadWindow);
    const auto squad = static_cast<std::int16_t>(ee.read16(route_ee::kSelectedSquad));
    // The check keeps the index inside kRouteLists. With no valid squad the window is still
    // queued, just without a route drawn into it.
    if (squad >= 0 && squad < 3)
        map_window_draw(window, route_ee::kRouteLists[squad],
                        static_cast<std::int8_t>(ee.read16(route_setup_ee::kPresetShown)));
    map_window_queue(window);
}

// A frame runs in a fixed order: draw the set and the current page, collect that page's answer,
// run the rules, then draw the numbers and the help line. The menus therefore show the old page
// while the help line already follows the new one. The return value is the command for the editing
// step, 0 meaning none.
std::uint16_t FrontEnd::draw_route_setup(std::uint32_t scene) const {
    if (scene == 0) return 0;
    const std::uint32_t a = rm::set_a(*this), b = rm::set_b(*this);
    const std::uint32_t main = rm::list(*this, 1);

    // The frame and the fixed parts of the menus' set.
    draw_queue_add(ee.read32(ee.read32(deploy_ee::kBasePacket)), kDrawPackets, 2, kDrawPriorityNormal);
    sprite_set_apply_layout(a, ee.read32(deploy_ee::kMenuLayouts + 4 * route_setup_ee::kFrameSetIndex), 2);
    for (const std::int32_t n : {0, 1, 4}) team_setup::queue(*this, a, n);
    sprite_set_apply_layout(b, ee.read32(deploy_ee::kMenuLayouts + 4 * route_setup_ee::kMenuSetIndex), 2);
    for (const std::int32_t n : {54, 2, 1, 9, 8}) rm::queue(*this, n);
    list_set_counts(main, 8, 8);
    list_set_items(main,
                   std::span<const std::int32_t>(rm::kLists[0].items.data(), rm::kLists[0].items.size()));

    const auto squad = static_cast<std::int16_t>(ee.read16(route_ee::kSelectedSquad));
    if (squad >= 0 && squad < 3) rm::queue(*this, 10 + squad);
    rm::selection_icons(*this);
    rm::queue(*this, (ee.read32(scene_ee::kDeploymentFlags) & rm::kOptionBit) != 0 ? 0 : 47);

    const std::uint8_t p = rm::page(*this);
    std::int32_t t = 0;
    // Only page 0 takes list 1's answer. On other pages the list is drawn with 0 and its result is
    // dropped, so the main orders stay in view without driving the page machine.
    if (p == 0) {
        t = list_draw(main, b, 1);
        const std::int32_t cursor = ui_lists::s8(ee.read8(main + ui_lists::kCursor));
        list_place_cursor(main, b, b, cursor == rm::kLastMainItem ? 46 : 43, 0, -2);
        // Sprites 15 to 19 are answers 3 to 7, exactly the rules marked kNeedsWaypoint. Greying
        // changes only their look; the refusal itself is made in page_machine, which sends the
        // player to page 11.
        if (ee.read<std::int16_t>(route_ee::kSelectedWaypoint) == -1)
            for (std::int32_t n = 15; n <= 19; ++n) team_setup::grey(*this, b, n, 64);
    } else {
        list_draw(main, b, 0);
    }

    switch (p) {
        case 0:
            break;  // list 1 answered above
        case 2: {
            rm::preview_backdrop(*this);
            t = rm::answer(*this, 3, 44);
            map_window_place(ee.read32(scene + route_ee::kWorkSquadWindow), 200, 200, 334, 183, 2, 0,
                             rm::kBehind);
            // Stored before the presets are drawn, so the map shows the preset under the cursor in
            // the same frame. Page 3 doesn't write this value and so keeps previewing the one
            // chosen here.
            ee.write16(route_setup_ee::kPresetShown,
                       static_cast<std::uint16_t>(list_cursor(rm::list(*this, 3))));
            draw_route_presets(scene);
            break;
        }
        case 3:
            rm::preview_backdrop(*this);
            draw_route_presets(scene);
            // The preset list is drawn without taking its answer; on this page the YES / NO list
            // decides.
            list_draw(rm::list(*this, 3), b, 0);
            t = rm::answer(*this, 2, 46);
            break;
        case 5:
            t = rm::answer(*this, 4, 46);
            break;
        case 6:
            t = rm::answer(*this, 5, 45);
            break;
        // The facing pages show list 6's cursor sprite at a fixed place, but their answer comes
        // from the buttons and warnings in route_drag_status.
        case 10:
        case 16:
            list_layout(rm::list(*this, 6), b, 302, 355, rm::kLists[5].step);
            list_place_cursor(rm::list(*this, 6), b, b, 49, 0, -2);
            t = route_drag_status();
            break;
        case 9:
        case 15:
            t = route_drag_status();
            break;
        case 11:
        case 13:
        case 14:
        case 17:
            rm::queue(*this, rm::message_sprite(p));
            // Either button dismisses the message; the rules read it as a back answer.
            if (rm::pressed(*this) & (pad_button::kCross | pad_button::kTriangle)) t = -1;
            break;
        case 12:
            rm::queue(*this, 51);
            t = rm::answer(*this, 2, 46);
            break;
        // Pages 1 and 4 end up here: both are plain YES / NO questions.
        default:
            t = rm::answer(*this, 2, 46);
            break;
    }

    // The previous page is passed in before it is overwritten below with the page the rules have
    // just chosen.
    const rm::Outcome out = rm::page_machine(*this, t, ee.read<std::int16_t>(route_setup_ee::kPreviousPage));
    const std::uint8_t now = rm::page(*this);
    ee.write16(route_setup_ee::kPreviousPage, now);
    campaign_status_panel(0);

    rm::print_number(*this, ee.read<std::int16_t>(route_ee::kFreeWaypoints), 200, 20, route_setup_ee::kFreeEntriesX,
                     73.0f, route_setup_ee::kFreeEntriesSize);
    rm::print_number(*this, ee.read<std::int16_t>(route_ee::kFreePathCells), 999, 99, route_setup_ee::kBudgetX,
                     90.0f, route_setup_ee::kBudgetSize);

    // Each page has one 16-bit starting line. A page number outside the table uses page 0's line,
    // which keeps the read inside it.
    std::int32_t line =
        ee.read<std::int16_t>(route_setup_ee::kHelpLines + 2u * (now < route_setup_ee::kPageCount ? now : 0));
    // Pages 0, 5 and 6 have one help line per item, stored in a row. With the cursor on CLOSE,
    // index 7, the main page shows its starting line plus 7.
    if (now == 0) line += ui_lists::s8(ee.read8(main + ui_lists::kCursor));
    if (now == 5) line += ui_lists::s8(ee.read8(rm::list(*this, 4) + ui_lists::kCursor));
    if (now == 6) line += ui_lists::s8(ee.read8(rm::list(*this, 5) + ui_lists::kCursor));
    text_field_draw_line(41.0f, ee.read_float(route_setup_ee::kHelpLineY), ee.read32(deploy_ee::kFields),
                         static_cast<std::int16_t>(line), kDrawPriorityNormal);

    if (out.back) sound_play(rm::kSoundBack);
    return static_cast<std::uint16_t>(out.command);
}

}  // namespace mr
