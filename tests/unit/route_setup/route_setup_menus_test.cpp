// ROUTE SETUP's order menus: the lists' set-up, the page machine (each page's answer to the next
// page, the command for the editing step and the back sound), the blocked input, the dragging
// warnings, the two numbers and the help line.
#include "tests/unit/route_setup/route_setup_rig.hpp"

#include "game/frontend/map_window.hpp"
#include "game/frontend/sprites.hpp"
#include "tests/support/route_setup_scene_fixture.hpp"
#include "tests/support/route_table_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace mr {
namespace {

using test::RouteMenusRig;
using test::RoutePoint;
using O = test::RouteSetupMenus;
namespace rs = route_setup_ee;

// CROSS decides and TRIANGLE goes back throughout these tests. A press counts for the one frame()
// call it is passed to, so frame() without an argument is a frame in which the player waits.
constexpr std::uint16_t kCross = pad_button::kCross, kTriangle = pad_button::kTriangle;
// Dimming halves red, green and blue from 128 to 64 and leaves the fourth byte at 128, so a check
// on that byte alone could not tell the two states apart.
const std::vector<std::uint8_t> kDimmed = {64, 64, 64, 128};
const std::vector<std::uint8_t> kFull = {128, 128, 128, 128};

// The rig's constructor has already run the set-up once. The test moves all six cursors to 1 and
// runs it again, so lists 1, 3, 4 and 5 pass only if a repeated set-up puts their cursors back to
// 0.
TEST(RouteSetupMenus, SetUpGivesEachListItsItemsCursorSpriteCursorAndPlace) {
    RouteMenusRig r;
    // Cursors left elsewhere by an earlier visit.
    for (std::uint32_t k = 1; k <= 6; ++k) r.cursor(k, 1);
    r.fe().route_setup_menus();
    struct Row {
        std::uint32_t list;
        std::vector<std::int16_t> items;
        std::int16_t cursor_sprite;
        std::int32_t cursor;
    };
    for (const Row& row : std::vector<Row>{{1, {13, 14, 15, 16, 17, 18, 19, 20}, -1, 0},
                                           {2, {34, 35}, 7, 1},
                                           {3, {21, 22, 23}, 3, 0},
                                           {4, {24, 27, 28, 25, 26}, 5, 0},
                                           {5, {29, 30, 31, 32, 33}, 6, 0},
                                           {6, {49}, -1, 1}}) {
        SCOPED_TRACE(row.list);
        const std::uint32_t l = O::list(row.list);
        std::vector<std::int16_t> items;
        // Items are 16-bit values, hence the step of 2 bytes. One value more than the list's
        // length is read so that the closing -1 is checked too: list 2 has to read back as 34, 35,
        // -1.
        for (std::uint32_t i = 0; i < row.items.size() + 1; ++i) items.push_back(r.s16(l + 2 * i));
        std::vector<std::int16_t> want = row.items;
        want.push_back(-1);
        EXPECT_EQ(items, want);
        EXPECT_EQ(r.s16(l + ui_lists::kCursorSprite), row.cursor_sprite);
        EXPECT_EQ(r.ee().read8(l + ui_lists::kCount), row.items.size());
        EXPECT_EQ(r.ee().read8(l + ui_lists::kVisible), row.items.size());
        EXPECT_EQ(r.cursor(row.list), row.cursor);
    }
    // List 1 in rows 32 pixels apart from (0, 0); list 6's item at (100, 100).
    EXPECT_EQ(r.s16(O::menu_sprite(15) + kSpriteY), 64 * 16);
    // Sprite positions are stored in sixteenths of a pixel, so 100 pixels read back as 1600. For
    // list 1, item 15 is the third row, 2 * 32 = 64 pixels down, stored as 1024.
    EXPECT_EQ(r.s16(O::menu_sprite(49) + kSpriteX), 100 * 16);
    EXPECT_EQ(r.s16(O::menu_sprite(49) + kSpriteY), 100 * 16);
}

// One row of the page machine: the page and its answering list's cursor, the button, the
// selection and room; what follows.
struct PageCase {
    std::string name;
    std::uint8_t page;
    std::int32_t cursor;  // of the page's list (-1: left alone)
    std::uint16_t pressed;
    // Entry 3 is a placed waypoint of the default route. Rows with 0 select the first entry, for
    // which DELETE and MOVE lead to page 13 and "orders as before" to page 14 instead of acting.
    std::int16_t selected = 3;
    // Zero closes the way to another insert: INSERT then leads to page 17, and a confirmed facing
    // on page 16 returns to page 0 instead of page 15.
    std::int16_t free = 10;
    std::uint8_t next_page = 0;
    // What frame() returns for the press; 0 means that the editing step is given nothing to do, as
    // when a page merely opens another one.
    std::int16_t command = 0;
    bool back = false;  // sound 88
    int decide = 0;     // sound 87 requests
};

// The list that answers on a page.
std::uint32_t answering_list(std::uint8_t page) {
    switch (page) {
        case 0:
            return 1;
        case 2:
            return 3;
        case 5:
            return 4;
        case 6:
            return 5;
        default:
            // Pages 1, 3 and 4 are answered on the YES / NO list, where cursor 0 is YES and 1 is
            // NO. Pages without a list of their own, such as 9 and 11 in the help line test, also
            // end here.
            return 2;
    }
}

TEST(RouteSetupMenus, PageMachineTurnsEachAnswerIntoPageCommandAndSound) {
    // The lists themselves play 87 on a decide, except the YES / NO list.
    const std::vector<PageCase> cases = {
        {"RESET asks", 0, 0, kCross, 3, 10, 1, 0, false, 1},
        {"PRESETS page", 0, 1, kCross, 3, 10, 2, 0, false, 1},
        {"INSERT drags a new waypoint", 0, 2, kCross, 3, 10, 15, 1, false, 1},
        {"INSERT without room", 0, 2, kCross, 3, 0, 17, 0, false, 1},
        {"DELETE asks", 0, 3, kCross, 3, 10, 4, 0, false, 1},
        {"DELETE on entry 0", 0, 3, kCross, 0, 10, 13, 0, false, 1},
        {"MOVE drags", 0, 4, kCross, 3, 10, 9, 2, false, 1},
        {"MOVE on entry 0", 0, 4, kCross, 0, 10, 13, 0, false, 1},
        {"ORDERS page", 0, 5, kCross, 3, 10, 5, 0, false, 1},
        {"LABEL page", 0, 6, kCross, 3, 10, 6, 0, false, 1},
        {"CLOSE", 0, 7, kCross, 3, 10, 0, 10, false, 1},
        {"reset YES", 1, 0, kCross, 3, 10, 0, 4, false, 1},
        {"reset NO", 1, 1, kCross, 3, 10, 0, 5, true, 0},
        {"reset back", 1, 0, kTriangle, 3, 10, 0, 3, true, 0},
        {"presets back", 2, 0, kTriangle, 3, 10, 0, 0, true, 0},
        {"preset NO", 3, 1, kCross, 3, 10, 0, 12, true, 0},
        {"preset back to the presets", 3, 0, kTriangle, 3, 10, 2, 12, true, 0},
        {"delete YES", 4, 0, kCross, 3, 10, 0, 7, false, 1},
        {"delete NO", 4, 1, kCross, 3, 10, 0, 8, true, 0},
        {"delete back", 4, 0, kTriangle, 3, 10, 0, 6, true, 0},
        {"orders as before", 5, 0, kCross, 3, 10, 0, 17, false, 1},
        {"orders as before on entry 0", 5, 0, kCross, 0, 10, 14, 0, false, 1},
        {"orders (0, 0)", 5, 1, kCross, 3, 10, 0, 20, false, 1},
        {"orders (0, 1)", 5, 2, kCross, 3, 10, 0, 21, false, 1},
        {"orders (1, 0)", 5, 3, kCross, 3, 10, 0, 18, false, 1},
        {"orders (1, 1)", 5, 4, kCross, 3, 10, 0, 19, false, 1},
        {"orders back", 5, 0, kTriangle, 3, 10, 0, 16, true, 0},
        {"label removed", 6, 0, kCross, 3, 10, 0, 23, false, 1},
        {"label 0 free", 6, 1, kCross, 3, 10, 0, 24, false, 1},
        {"label 3 free", 6, 4, kCross, 3, 10, 0, 27, false, 1},
        {"label back", 6, 0, kTriangle, 3, 10, 0, 22, true, 0},
        {"move placed", 9, -1, kCross, 3, 10, 10, 30, false, 0},
        {"move cancelled", 9, -1, kTriangle, 3, 10, 0, 31, true, 0},
        {"move facing confirmed", 10, -1, kCross, 3, 10, 0, 32, false, 0},
        {"move facing back", 10, -1, kTriangle, 3, 10, 9, 33, true, 0},
        {"insert placed", 15, -1, kCross, 3, 10, 16, 35, false, 0},
        {"insert cancelled", 15, -1, kTriangle, 3, 10, 0, 36, true, 0},
        {"insert waiting", 15, -1, 0, 3, 10, 15, 0, false, 0},
        {"insert facing, room left", 16, -1, kCross, 3, 10, 15, 37, false, 0},
        {"insert facing, table full", 16, -1, kCross, 3, 0, 0, 37, false, 0},
        {"insert facing back", 16, -1, kTriangle, 3, 10, 15, 38, true, 0},
        {"no room dismissed", 17, -1, kCross, 3, 0, 0, 0, true, 0},
        {"first waypoint dismissed", 13, -1, kTriangle, 0, 10, 0, 0, true, 0},
        {"first orders dismissed", 14, -1, kCross, 0, 10, 0, 0, true, 0},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new machine, so no pending command, repeat request or cursor from one
        // row can change the answer of the next.
        RouteMenusRig r(RouteMenusRig::default_route(), c.selected, c.free);
        // page() writes the previous page as well, so the machine sees a page that was already up
        // the frame before. A page just entered can treat a press differently, as the TRIANGLE
        // test for the main page shows.
        r.page(c.page);
        // The cursor has to be placed after the rig is built, because the set-up in its
        // constructor resets the lists.
        if (c.cursor >= 0) r.cursor(answering_list(c.page), c.cursor);
        EXPECT_EQ(r.frame(c.pressed), c.command);
        EXPECT_EQ(r.page(), c.next_page);
        EXPECT_EQ(r.sounds(88), c.back ? 1 : 0);
        EXPECT_EQ(r.sounds(87), c.decide);
    }
}

TEST(RouteSetupMenus, ConfirmationsOpenWithNoAndPresetsWaitForTheirConfirmation) {
    RouteMenusRig r;
    // The YES / NO list is put on YES before each question, so the later check for 1 proves that
    // opening the question moved it to NO. A hasty second CROSS then declines instead of
    // confirming.
    r.cursor(2, 0);
    r.page(0);
    r.cursor(1, 0);
    r.frame(kCross);  // RESET
    EXPECT_EQ(r.page(), 1);
    EXPECT_EQ(r.cursor(2), 1);
    r.cursor(2, 0);
    r.page(0);
    r.cursor(1, 3);
    r.frame(kCross);  // DELETE
    EXPECT_EQ(r.page(), 4);
    EXPECT_EQ(r.cursor(2), 1);

    // Preset 2 is pending until YES gives it out; the preview shows the highlighted preset.
    r.page(2);
    // Row 1 of the presets stands for command 14. Choosing it returns 0 and only stores the 14 as
    // pending; the command comes out of the frame that answers YES on page 3.
    r.cursor(3, 1);
    r.cursor(2, 0);
    EXPECT_EQ(r.frame(kCross), 0);
    EXPECT_EQ(r.page(), 3);
    EXPECT_EQ(r.s16(rs::kPendingCommand), 14);
    EXPECT_EQ(r.s16(rs::kPresetShown), 1);
    EXPECT_EQ(r.cursor(2), 1);
    r.cursor(2, 0);
    EXPECT_EQ(r.frame(kCross), 14);
    EXPECT_EQ(r.page(), 0);
    // The sound count covers the last frame only: several decides have been made on this rig by
    // now, yet a single request is expected.
    EXPECT_EQ(r.sounds(87), 1);

    // CLOSE forgets a pending command.
    r.set16(rs::kPendingCommand, 14);
    // The machine is already on page 0 after the YES above, so CLOSE can be chosen without setting
    // the page again. Its own command 10 has to win over the 14 planted as pending.
    r.cursor(1, 7);
    EXPECT_EQ(r.frame(kCross), 10);
    EXPECT_EQ(r.s16(rs::kPendingCommand), 0);
}

TEST(RouteSetupMenus, WithoutAWaypointItemsThreeToSevenAreDimmedAndShowPageEleven) {
    // Two ways of having no placed waypoint: -1 selects nothing, while 4 selects an entry whose
    // flag bit 0 is set, for which the rig writes the entry number but leaves the placed selection
    // at -1.
    for (const std::int16_t selected : {-1, 4}) {
        SCOPED_TRACE(selected);
        std::vector<RoutePoint> route = RouteMenusRig::default_route();
        route[4].flags = 1;  // entry 4 is a path point: selected, but no placed waypoint
        RouteMenusRig r(route, selected);
        r.page(0);
        r.frame();
        for (std::int32_t n = 13; n <= 20; ++n) {
            SCOPED_TRACE(n);
            // Item n stands in row n - 12, so rows 3 to 7 are items 15 to 19. They are dimmed only
            // when nothing is selected; with the path point they keep full colour although
            // choosing them is still refused, as the next loop checks.
            EXPECT_EQ(r.rgba(n), selected == -1 && n >= 15 && n <= 19 ? kDimmed : kFull);
        }
        // Rows are counted from 1 here and cursors from 0, hence item - 1 below. Every refused row
        // is tried with both dismissing buttons, and page(0) starts each round afresh.
        for (std::int32_t item = 3; item <= 7; ++item) {
            for (const std::uint16_t dismiss : {kCross, kTriangle}) {
                SCOPED_TRACE(item);
                r.page(0);
                r.cursor(1, item - 1);
                EXPECT_EQ(r.frame(kCross), 0);
                EXPECT_EQ(r.page(), 11);
                EXPECT_EQ(r.sounds(88), 0);
                // A frame without a press shows that the message stays up until it is dismissed.
                // It is also the frame whose drawing is checked, since the press before it was
                // still answered on page 0.
                r.frame();
                EXPECT_EQ(r.page(), 11);
                EXPECT_TRUE(r.shown(55));
                EXPECT_EQ(r.frame(dismiss), 0);
                EXPECT_EQ(r.page(), 0);
                EXPECT_EQ(r.sounds(88), 1);
            }
        }
    }
}

TEST(RouteSetupMenus, ALabelHeldByAnotherWaypointIsConfirmedOnPageTwelve) {
    std::vector<RoutePoint> route = RouteMenusRig::default_route();
    // Entry 3 holds label 2 while entry 5 is selected. Cursor 0 of the label list removes a label
    // and cursor n stands for label n - 1, so cursor 3 asks for label 2, which is command 26.
    route[3].marker = 2;
    for (const auto& [answer, command, page, back] :
         std::vector<std::tuple<std::uint16_t, std::int16_t, std::uint8_t, bool>>{{kCross, 26, 0, false},
                                                                                  {kTriangle, 34, 6, true}}) {
        RouteMenusRig r(route, 5);
        r.page(6);
        r.cursor(5, 3);  // label 2
        EXPECT_EQ(r.frame(kCross), 0);
        EXPECT_EQ(r.page(), 12);
        // The label command is held back as the presets' commands are: YES hands out 26, while
        // TRIANGLE and NO give 34 in its place and return to the label page.
        EXPECT_EQ(r.s16(rs::kPendingCommand), 26);
        EXPECT_EQ(r.frame(), 0);
        EXPECT_EQ(r.page(), 12);
        EXPECT_TRUE(r.shown(51));
        r.cursor(2, 0);
        EXPECT_EQ(r.frame(answer), command);
        EXPECT_EQ(r.page(), page);
        EXPECT_EQ(r.sounds(88), back ? 1 : 0);
        EXPECT_EQ(r.sounds(87), back ? 0 : 1);
    }
    {
        SCOPED_TRACE("NO");
        RouteMenusRig r(route, 5);
        // The question is set up directly here, page and pending command both, so the NO answer is
        // tested without first passing through page 6.
        r.page(12);
        r.set16(rs::kPendingCommand, 26);
        r.cursor(2, 1);
        EXPECT_EQ(r.frame(kCross), 34);
        EXPECT_EQ(r.page(), 6);
        EXPECT_EQ(r.sounds(88), 1);
    }
    {
        SCOPED_TRACE("the selected waypoint's own label is no conflict");
        // With entry 3 selected, the holder of label 2 and the selected waypoint are the same, so
        // 26 comes out at once and page 12 is skipped.
        RouteMenusRig r(route, 3);
        r.page(6);
        r.cursor(5, 3);
        EXPECT_EQ(r.frame(kCross), 26);
        EXPECT_EQ(r.page(), 0);
    }
}

TEST(RouteSetupMenus, TriangleOnTheMainPageGoesToCloseAndTakesTheInputEveryFrame) {
    // START works as a back button here just like TRIANGLE.
    for (const std::uint16_t back : {kTriangle, pad_button::kStart}) {
        RouteMenusRig r;
        r.page(0);
        r.cursor(1, 2);
        // The second frame repeats the press with the cursor already on CLOSE. The sound and the
        // closed menu have to come again, which shows that the input is taken on every such frame
        // and not only when the cursor moves.
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(r.frame(back), 0);
            EXPECT_EQ(r.cursor(1), 7);
            EXPECT_FALSE(r.fe().route_menu_open());
            EXPECT_EQ(r.sounds(88), 1);
            EXPECT_EQ(r.shown(46), frame == 1);  // the cursor sprite on CLOSE, from the frame after
            EXPECT_EQ(r.page(), 0);
        }
    }
    // Just back on the main page, TRIANGLE does nothing.
    RouteMenusRig r;
    r.page(0);
    // A previous page other than 0 means the main page was entered only now. Without this rule the
    // TRIANGLE that left page 5 could go on to move the main page's cursor to CLOSE as well.
    r.set16(rs::kPreviousPage, 5);
    r.cursor(1, 2);
    EXPECT_EQ(r.frame(kTriangle), 0);
    EXPECT_EQ(r.cursor(1), 2);
    EXPECT_TRUE(r.fe().route_menu_open());
    EXPECT_EQ(r.sounds(88), 0);
}

TEST(RouteSetupMenus, WhileTheCursorGlidesNoListGivesACommand) {
    // Each pair is a page and a cursor row at which CROSS has an effect on a free cursor, so an
    // unchanged page and a zero command really come from the glide.
    const std::vector<std::pair<std::uint8_t, std::int32_t>> pages = {{0, 7}, {0, 2}, {1, 0}, {4, 0},
                                                                      {5, 1}, {6, 0}, {2, 0}};
    for (const auto& [page, cursor] : pages) {
        SCOPED_TRACE(static_cast<int>(page));
        RouteMenusRig r;
        r.ee().write8(RouteMenusRig::kCursor + route_ee::map_cursor::kState, route_ee::map_cursor::kGliding);
        r.page(page);
        r.cursor(answering_list(page), cursor);
        EXPECT_EQ(r.frame(kCross), 0);
        EXPECT_EQ(r.page(), page);
        EXPECT_FALSE(r.fe().route_menu_open());
        EXPECT_TRUE(r.fe().route_menu_blocked(RouteMenusRig::kScene));
        EXPECT_TRUE(r.sounds().empty());
        // Free again, the same press answers.
        r.ee().write8(RouteMenusRig::kCursor + route_ee::map_cursor::kState, route_ee::map_cursor::kFree);
        // The outcome differs by page, so either sign will do: CLOSE gives command 10 and stays on
        // page 0, while a preset gives no command but moves from page 2 to page 3.
        const std::uint16_t command = r.frame(kCross);
        EXPECT_TRUE(command != 0 || r.page() != page);
    }
}

TEST(RouteSetupMenus, HeldR3QueuesNothingAndGivesNoCommand) {
    RouteMenusRig r;
    r.page(0);
    r.cursor(1, 7);
    // 0x0400 is R3 in the held buttons. While it is down both draw layers stay empty and the CROSS
    // on CLOSE is lost; after the release the same press gives command 10.
    r.held(0x0400);
    EXPECT_EQ(r.frame(kCross), 0);
    EXPECT_TRUE(r.queued(1).empty());
    EXPECT_TRUE(r.queued(2).empty());
    EXPECT_TRUE(r.fe().route_menu_blocked(RouteMenusRig::kScene));
    EXPECT_EQ(r.page(), 0);
    r.held(0);
    EXPECT_EQ(r.frame(kCross), 10);
    EXPECT_FALSE(r.queued(1).empty());
    // The background packet goes on layer 2.
    EXPECT_EQ(r.queued(2), std::vector<std::uint32_t>{O::kBackgroundPacket});
}

TEST(RouteSetupMenus, TheNumbersTurnRedBelowTheirLimitsAndClampToTheirRanges) {
    const std::vector<std::uint8_t> kRed = {239, 83, 0, 128}, kYellow = {239, 183, 0, 128};
    struct Case {
        std::int16_t free, budget;
        std::string free_text, budget_text;
        bool free_red, budget_red;
    };
    // Each limit is tried on both sides: 19 free entries are red and 20 are not, a budget of 98 is
    // red and 99 is not. Printing clamps to 0..200 and 0..999, so 201 shows as 200, 1000 as 999
    // and -1 as 0.
    for (const Case& c : std::vector<Case>{{19, 500, "19", "500", true, false},
                                           {20, 99, "20", "99", false, false},
                                           {201, 98, "200", "98", false, true},
                                           {-1, -1, "0", "0", true, true},
                                           {0, 1000, "0", "999", true, false}}) {
        SCOPED_TRACE(c.free);
        RouteMenusRig r(RouteMenusRig::default_route(), 3, c.free, c.budget);
        r.page(0);
        r.frame();
        const auto g = r.glyphs();
        // This must stop the test on a mismatch, because the loop below indexes both texts by
        // glyph number.
        ASSERT_EQ(g.size(), c.free_text.size() + c.budget_text.size());
        for (std::size_t k = 0; k < g.size(); ++k) {
            SCOPED_TRACE(k);
            // The free entries are printed first and the budget follows in the same run of glyphs.
            // With "200" and "98", glyph 3 is the first of the budget and is compared with its
            // character 3 - 3 = 0.
            const bool first = k < c.free_text.size();
            EXPECT_EQ(g[k].c, first ? c.free_text[k] : c.budget_text[k - c.free_text.size()]);
            EXPECT_EQ(g[k].rgba, (first ? c.free_red : c.budget_red) ? kRed : kYellow);
        }
        // The free entries at their x and y 73, the budget at y 90.
        EXPECT_EQ(r.s16(O::glyph_sprite(0) + kSpriteY), 73 * 16);
        EXPECT_EQ(r.s16(O::glyph_sprite(static_cast<std::int32_t>(c.free_text.size())) + kSpriteY), 90 * 16);
    }
}

TEST(RouteSetupMenus, DraggingPagesShowTheFirstWarningAndOnlyTriangleAnswersThen) {
    struct Case {
        std::string name;
        std::int16_t free, budget, refused, no_path;
        std::int32_t warning;  // -1 none
    };
    // Each row keeps the causes of the later rows in place, so the order of precedence is tested
    // as well: a full table hides a spent budget, that hides a refused cell, and that hides a
    // missing path. A refused value of -1 raises its warning, 0 does not.
    for (const Case& c : std::vector<Case>{{"table full", -1, -1, -1, 1, 53},
                                           {"budget spent", 5, -1, -1, 1, 57},
                                           {"cell refused", 5, 3, -1, 1, 50},
                                           {"no path", 5, 3, 0, 1, 58},
                                           {"none", 5, 3, 0, 0, -1}}) {
        for (const std::uint8_t page : {9, 10, 15, 16}) {
            SCOPED_TRACE(c.name + " page " + std::to_string(page));
            RouteMenusRig r(RouteMenusRig::default_route(), 3, c.free, c.budget);
            r.set16(route_ee::kCellRefused, c.refused);
            r.set16(route_ee::kNoPath, c.no_path);
            r.page(page);
            const std::uint16_t command = r.frame(kCross);
            // A spent budget prints as 0.
            if (c.budget == -1) {
                EXPECT_EQ(r.glyphs().back().c, '0');
            }
            // At most one warning may be drawn, so the causes that lost must be absent; in the
            // last row all four have to be.
            for (const std::int32_t n : {53, 57, 50, 58}) EXPECT_EQ(r.shown(n), n == c.warning) << n;
            EXPECT_EQ(r.shown(48), page == 9 || page == 15);
            if (c.warning >= 0) {
                EXPECT_EQ(command, 0);
                EXPECT_EQ(r.page(), page);
                // TRIANGLE must still work under a warning, or the player could not leave the page
                // while its cause lasts.
                r.frame(kTriangle);
                EXPECT_NE(r.page(), page);
                EXPECT_EQ(r.sounds(88), 1);
            } else {
                EXPECT_NE(command, 0);
            }
        }
    }
}

TEST(RouteSetupMenus, AConfirmedInsertFacingAsksForTheNextInsertOnce) {
    RouteMenusRig r;
    r.page(16);
    EXPECT_EQ(r.frame(kCross), 37);
    EXPECT_EQ(r.page(), 15);
    EXPECT_EQ(r.ee().read8(rs::kRepeatInsert), 1);
    // The request left by the confirmed facing acts as an INSERT without a press: this frame gives
    // command 1 and clears the byte, so the frame after it gives 0 and waits on page 15.
    EXPECT_EQ(r.frame(), 1);  // the next insert at once
    EXPECT_EQ(r.ee().read8(rs::kRepeatInsert), 0);
    EXPECT_EQ(r.frame(), 0);
    EXPECT_EQ(r.page(), 15);
    // The main page drops a request left over.
    r.ee().write8(rs::kRepeatInsert, 1);
    r.page(0);
    r.frame();
    EXPECT_EQ(r.ee().read8(rs::kRepeatInsert), 0);
}

TEST(RouteSetupMenus, HelpLineFollowsThePageAndItsListCursor) {
    struct Case {
        std::uint8_t page;
        std::int32_t cursor;
        std::int32_t line;
    };
    for (const Case& c :
         std::vector<Case>{{0, 3, 3}, {5, 2, 42}, {6, 4, 52}, {9, 0, 72}, {1, 1, 8}, {11, 0, 88}}) {
        SCOPED_TRACE(static_cast<int>(c.page));
        RouteMenusRig r;
        r.page(c.page);
        r.cursor(answering_list(c.page), c.cursor);
        r.frame();
        std::vector<std::int32_t> lines;
        // Layer 1 also carries the menu sprites, so addresses outside the block of help sprites
        // are passed over and the rest are turned into line numbers. Comparing the whole vector
        // also catches a second help line drawn at the same time.
        for (const std::uint32_t a : r.queued(1))
            if (a >= O::kHelpSprites && a < O::help_sprite(O::kHelpLines))
                lines.push_back(static_cast<std::int32_t>((a - O::kHelpSprites) / kSpriteSize));
        EXPECT_EQ(lines, std::vector<std::int32_t>{c.line});
        EXPECT_EQ(r.s16(O::help_sprite(c.line) + kSpriteY), static_cast<std::int16_t>(O::kHelpY * 16));
    }
}

TEST(RouteSetupMenus, CircleSwapsTheOptionBitExceptOnMessagePages) {
    for (const std::uint8_t page : {0, 5, 9, 11, 13, 14, 17}) {
        SCOPED_TRACE(static_cast<int>(page));
        RouteMenusRig r;
        const bool swaps = page != 11 && page != 13 && page != 14 && page != 17;
        r.ee().write32(scene_ee::kDeploymentFlags, 0x1001);
        r.page(page);
        r.frame();
        EXPECT_TRUE(r.shown(47));
        EXPECT_FALSE(r.shown(0));
        r.frame(pad_button::kCircle);
        // CIRCLE flips bit 0x400 and must leave the other bits alone: 0x1001 becomes 0x1401. On
        // the four message pages the word stays as it was.
        EXPECT_EQ(r.ee().read32(scene_ee::kDeploymentFlags), swaps ? 0x1401u : 0x1001u);
        EXPECT_EQ(r.sounds(91), swaps ? 1 : 0);
        // The swapped picture is checked one frame after the press: sprite 47 stands for the clear
        // bit and sprite 0 for the set one.
        r.frame();
        EXPECT_EQ(r.shown(0), swaps);
        EXPECT_EQ(r.shown(47), !swaps);
    }
}

TEST(RouteSetupMenus, TheSquadIconIsTheCurrentSquads) {
    for (const std::int16_t squad : {0, 1, 2}) {
        SCOPED_TRACE(squad);
        RouteMenusRig r(RouteMenusRig::default_route(), -1);
        r.set16(route_ee::kSelectedSquad, squad);
        r.page(0);
        r.frame();
        for (std::int32_t n = 10; n <= 12; ++n) EXPECT_EQ(r.shown(n), n == 10 + squad) << n;
    }
}

TEST(RouteSetupMenus, EachMessagePageShowsItsOwnMessage) {
    struct Case {
        std::uint8_t page;
        std::int32_t sprite;
    };
    for (const Case c : {Case{11, 55}, Case{13, 56}, Case{14, 52}, Case{17, 53}}) {
        SCOPED_TRACE(int{c.page});
        RouteMenusRig r;
        r.page(c.page);
        r.frame();
        // All four message sprites are tested on each page, so a page that drew its own message
        // together with another one would fail.
        for (const std::int32_t n : {52, 53, 55, 56}) EXPECT_EQ(r.shown(n), n == c.sprite) << n;
    }
}

// The preset page previews the current squad's presets in the second map window, made small
// (200 x 200 round (334, 183)); the highlighted preset is drawn with its start marker.
TEST(RouteSetupMenus, ThePresetPreviewShowsTheCurrentSquadsPresetsInASmallWindow) {
    for (const std::int16_t squad : {0, 1}) {
        SCOPED_TRACE(squad);
        RouteMenusRig r;
        BootImage& b = r.boot();
        // Squad 1's first preset has a waypoint; squad 0's is empty.
        test::write_route_table(b, route_ee::kRouteLists[0], b.alloc_zeroed(16, 16, 65), 1, {});
        test::write_route_table(b, route_ee::kRouteLists[1], b.alloc_zeroed(16, 16, 65), 1, {test::placed(40, 40)});
        r.set16(route_ee::kSelectedSquad, squad);
        r.page(2);
        r.frame();
        // The window's address is read from the scene record, where the rig stored the second map
        // window it built.
        const std::uint32_t window = b.read32(RouteMenusRig::kScene + route_ee::kWorkSquadWindow);
        namespace mf = map_window_field;
        EXPECT_EQ(r.s16(window + mf::kWidth), 200);
        EXPECT_EQ(r.s16(window + mf::kHeight), 200);
        EXPECT_EQ(r.s16(window + mf::kDockedX), 334);
        EXPECT_EQ(r.s16(window + mf::kCentreY), 183);
        // The marker sprites are held as a table of 4-byte addresses, and entry 4 is the start
        // marker. Its visible flag has to follow the squad: the cursor is on the first preset,
        // which has a waypoint for squad 1 and none for squad 0.
        const std::uint32_t start = b.read32(window + mf::kMarkerSprites + 4 * 4);
        EXPECT_EQ((b.read16(start + kSpriteFlags) & spriteflag::kVisible) != 0, squad == 1);
    }
}

// On the facing pages the yes/no list stands at (302, 355), its cursor sprite 49 beside it.
TEST(RouteSetupMenus, TheFacingPagesListStandsAtItsPlace) {
    for (const std::uint8_t page : {10, 16}) {
        SCOPED_TRACE(int{page});
        RouteMenusRig r;
        r.page(page);
        r.frame();
        EXPECT_TRUE(r.shown(49));
        EXPECT_EQ(r.s16(O::menu_sprite(49) + kSpriteX) / 16, 302);
        // The sprite sits 2 pixels above the list's own y, at 353.
        EXPECT_EQ(r.s16(O::menu_sprite(49) + kSpriteY) / 16, 355 - 2);
    }
}

TEST(RouteSetupMenus, SelectionIconsShowTheLabelAndTheOrdersWithInheritedValues) {
    struct Case {
        std::uint8_t label, first, second;  // the status block's copy
        bool own_inherited;                 // the entry's own orders both 2
        std::vector<std::int32_t> shown;
    };
    // Labels 0 to 4 show sprite 37 + label, and 5 shows 36. Orders (1, 0), (1, 1), (0, 0) and (0,
    // 1) show 59 to 62 in that order, so label 3 with (1, 1) gives 40 and 60. A 2 in either order
    // leaves that icon out.
    for (const Case& c : std::vector<Case>{{0, 1, 0, false, {37, 59, 41}},
                                           {3, 1, 1, false, {40, 60, 41}},
                                           {5, 0, 0, false, {36, 61, 41}},
                                           {2, 0, 1, true, {39, 62, 41, 42}},
                                           {1, 2, 2, false, {38, 42}},
                                           {5, 2, 1, false, {36, 41}}}) {
        SCOPED_TRACE(std::to_string(c.label) + " " + std::to_string(c.first) + " " +
                     std::to_string(c.second));
        std::vector<RoutePoint> route = RouteMenusRig::default_route();
        // The table entry and the status block's copy are meant to disagree here: the entry keeps
        // 2 and 2 while the copy is given 0 and 1 below, and both 41 and 42 have to be drawn.
        if (c.own_inherited) route[3].byte6 = route[3].byte7 = 2;
        RouteMenusRig r(route, 3);
        // The copy has to be written after the rig is built, since selecting the entry in the
        // constructor fills it from the route table.
        r.ee().write8(route_ee::kEditCopy + route_ee::kPointMarker, c.label);
        r.ee().write8(route_ee::kEditCopy + route_ee::kPointByte6, c.first);
        r.ee().write8(route_ee::kEditCopy + route_ee::kPointByte7, c.second);
        r.page(0);
        r.frame();
        for (std::int32_t n = 36; n <= 62; ++n) {
            if (n >= 43 && n <= 58) continue;  // cursors and warnings
            EXPECT_EQ(r.shown(n), std::find(c.shown.begin(), c.shown.end(), n) != c.shown.end()) << n;
        }
        EXPECT_EQ(r.s16(O::menu_sprite(61) + kSpriteX), 70 * 16);
        EXPECT_EQ(r.s16(O::menu_sprite(61) + kSpriteY), 323 * 16);
    }
    // With nothing selected no label or inheritance icon may remain, even though the route itself
    // holds waypoints.
    RouteMenusRig none(RouteMenusRig::default_route(), -1);
    none.page(0);
    none.frame();
    for (std::int32_t n = 36; n <= 42; ++n) EXPECT_FALSE(none.shown(n)) << n;
}

}  // namespace
}  // namespace mr
