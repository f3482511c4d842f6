/*
 * Checks the pass that edits patrol routes in the staged memory: holding a group at its start, or
 * moving its start or another waypoint. A test writes edit lines, runs the pass and compares the
 * messages, then often the route bytes and the count of applied edits. Lines are worked in file
 * order and each sees what earlier ones changed. A refused line must leave the routes and the
 * count alone. Verbs of the squad pass and read errors are passed over in silence here.
 */
#include "game/pc/route_edits.hpp"

#include "tests/support/mission_edits_rig.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mr::test::MissionEditsRig;
using mr::test::RollStage;

// Returns the rig's whole message list. The test that calls this twice on one rig clears the list
// in between, so that it compares only the second call's messages.
std::vector<std::string> route_pass(MissionEditsRig& rig, const std::string& text) {
    rig.edits(text);
    mr::apply_route_edits(*rig.boot);
    return rig.boot->mission_edit_lines;
}

// Every point of every route, to see that a refused edit changed none.
std::vector<std::uint8_t> route_bytes(const MissionEditsRig& rig) {
    std::vector<std::uint8_t> out;
    // The first 0x400 bytes come from the route table, so a changed waypoint count is seen too.
    // Taking 0x400 off the second base makes b = 0x400 read kPoints itself, followed by 6 * 128 =
    // 768 bytes of points.
    for (std::uint32_t b = 0; b < 0x400 + 6 * 128; ++b)
        out.push_back(rig.boot->read8((b < 0x400 ? RollStage::kRouteTable : RollStage::kPoints - 0x400) + b));
    return out;
}

TEST(RouteEdits, RefusalsInTheirOrder) {
    // Grid 24 x 24; group 9 picked route 4 (three points), group 8 route 3, groups 3 and 4 route 5.
    struct Case {
        const char* line;
        std::string reason;
    };
    // The outermost cells are refused, so on 24 x 24 a coordinate must lie in 1..22. Text that is
    // no number, or too big a number, gets the same answer as a cell off the map. The values
    // 4294967308 and 4294967299 are 2^32 + 12 and 2^32 + 3: cut to 32 bits they would pass as 12
    // and 3, so the range must be checked before narrowing.
    for (const Case& c : {
             Case{"r1m3 group 12 hold", "group not in this mission (12 groups)"},
             Case{"r1m3 group -1 hold", "group not in this mission (12 groups)"},
             Case{"r1m3 group 2 waypoint 1 5 5", "a player squad (set in TEAM SETUP / ROUTE SETUP)"},
             Case{"r1m3 group 10 hold", "a story unit of this mission"},
             Case{"r1m3 group 11 hold", "the group has no route"},
             Case{"r1m3 group 3 hold", "its route 5 is shared by 2 groups"},
             Case{"r1m3 group 9 start 5", "missing values"},
             Case{"r1m3 group 9 waypoint 1 5", "missing values"},
             Case{"r1m3 group 9 waypoint 3 5 5", "route 4 has waypoints 0..2"},
             Case{"r1m3 group 9 waypoint -1 5 5", "route 4 has waypoints 0..2"},
             Case{"r1m3 group 9 start 0 5", "cell outside the map (24 x 24 cells)"},
             Case{"r1m3 group 9 start 23 5", "cell outside the map (24 x 24 cells)"},
             Case{"r1m3 group 9 start 5 23", "cell outside the map (24 x 24 cells)"},
             Case{"r1m3 group 9 start 5 0", "cell outside the map (24 x 24 cells)"},
             Case{"r1m3 group 9 start x 5", "cell outside the map (24 x 24 cells)"},
             Case{"r1m3 group 9 start 99999999999 5", "cell outside the map (24 x 24 cells)"},
             Case{"r1m3 group 9 start 5 5", "the cell is blocked (flags 33)"},
             Case{"r1m3 group 9 start 6 5", "the cell is blocked (flags 1)"},
             Case{"r1m3 group 9 start 7 5", "the cell is blocked (flags 32)"},
             Case{"r1m3 group 9 start 12 20 heading 40", "heading outside -7..8"},
             Case{"r1m3 group 9 start 12 20 heading 9", "heading outside -7..8"},
             Case{"r1m3 group 9 start 12 20 heading -8", "heading outside -7..8"},
             Case{"r1m3 group 9 start 12 20 heading 99999999999", "heading outside -7..8"},
             Case{"r1m3 group 9 start 12 20 heading 4294967299", "heading outside -7..8"},  // not 3
             Case{"r1m3 group 9 start 4294967308 20", "cell outside the map (24 x 24 cells)"},   // not 12
         }) {
        RollStage stage = MissionEditsRig::default_stage();
        // Either bit, 0x01 or 0x20, is enough to block a cell. The messages print the flags in
        // decimal, so 0x21 appears as 33.
        stage.cell_flags = {{5, 5, 0x21}, {6, 5, 0x01}, {7, 5, 0x20}, {8, 5, 0x1E}};
        MissionEditsRig rig(stage);
        const std::vector<std::uint8_t> before = route_bytes(rig);
        EXPECT_EQ(route_pass(rig, std::string(c.line) + "\n"),
                  std::vector<std::string>{"'" + std::string(c.line) + "' refused: " + c.reason});
        // A message alone would not show a half-done edit, such as a cell written before its
        // heading was refused.
        EXPECT_EQ(route_bytes(rig), before) << c.line;
        EXPECT_EQ(rig.boot->mission_edits_applied, 0) << c.line;
    }
}

TEST(RouteEdits, ARouteTwoGroupsPickedIsNeverEdited) {
    RollStage stage = MissionEditsRig::default_stage();
    // Group 8 leaves route 3 for group 9's. Both lines must then fail, since moving a point for
    // one group would move it for the other.
    stage.picks[8] = 4;  // groups 8 and 9 on route 4
    MissionEditsRig rig(stage);
    EXPECT_EQ(route_pass(rig, "r1m3 group 9 hold\nr1m3 group 8 start 5 5\n"),
              (std::vector<std::string>{"'r1m3 group 9 hold' refused: its route 4 is shared by 2 groups",
                                        "'r1m3 group 8 start 5 5' refused: its route 4 is shared by 2 groups"}));
}

TEST(RouteEdits, AnEmptyRouteOrNoRouteTable) {
    RollStage stage = MissionEditsRig::default_stage();
    // Group 8 still picks route 3, so it has a route but no start to hold, which is a reason of
    // its own.
    stage.routes[3].clear();
    MissionEditsRig rig(stage);
    EXPECT_EQ(route_pass(rig, "r1m3 group 8 hold\n"),
              std::vector<std::string>{"'r1m3 group 8 hold' refused: its route 3 has no waypoints"});
    // With the table pointer at zero, group 9's pick leads nowhere and counts as no route.
    rig.boot->write32(0x3A935C, 0);
    rig.boot->mission_edit_lines.clear();
    EXPECT_EQ(route_pass(rig, "r1m3 group 9 hold\n"),
              std::vector<std::string>{"'r1m3 group 9 hold' refused: the group has no route"});
}

TEST(RouteEdits, HoldKeepsTheStartAndLaterLinesSeeIt) {
    MissionEditsRig rig;
    // Hold cuts the count from 3 to 1, which leaves waypoint 0 as the only valid index, so the
    // line for waypoint 1 is refused. Holding again changes nothing but is still accepted.
    EXPECT_EQ(route_pass(rig, "r1m3 group 9 hold\nr1m3 group 9 waypoint 1 5 5\nr1m3 group 9 hold\n"),
              (std::vector<std::string>{"group 9 holds its start (route 4 3 -> 1 waypoint)",
                                        "'r1m3 group 9 waypoint 1 5 5' refused: route 4 has waypoints 0..0",
                                        "group 9 holds its start (route 4 1 -> 1 waypoint)"}));
    EXPECT_EQ(rig.s16(RollStage::kRouteTable + 16 * 4 + 4), 1);
    // Two of the three lines were applied; the repeated hold counts and the refusal does not.
    EXPECT_EQ(rig.boot->mission_edits_applied, 2);
}

TEST(RouteEdits, StartAndWaypointWriteTheirCells) {
    // Only start takes a heading. A misspelt "head" or a "heading" without a value does not refuse
    // the line; the cell moves and the heading is left alone. Each message shows the cell as the
    // line before left it, so the third line starts from (1, 1).
    MissionEditsRig rig;
    // Route 4's points: (6, 3) heading 0, (7, 4) heading 1, (8, 5) heading 2.
    EXPECT_EQ(route_pass(rig, "r1m3 group 9 start 12 20 heading 3\n"
                         "r1m3 group 9 waypoint 2 1 1 heading 5\n"
                         "r1m3 group 9 waypoint 2 22 22\n"
                         "r1m3 group 8 start 4 4 heading -7\n"
                         "r1m3 group 8 start 3 3 head 5\n"
                         "r1m3 group 8 start 2 2 heading\n"),
              (std::vector<std::string>{
                  "group 9 route 4 waypoint 0 (6, 3) -> (12, 20), heading 3",
                  "group 9 route 4 waypoint 2 (8, 5) -> (1, 1)",
                  "group 9 route 4 waypoint 2 (1, 1) -> (22, 22)",
                  "group 8 route 3 waypoint 0 (5, 3) -> (4, 4), heading -7",
                  "group 8 route 3 waypoint 0 (4, 4) -> (3, 3)",
                  "group 8 route 3 waypoint 0 (3, 3) -> (2, 2)",
              }));
    EXPECT_EQ(rig.boot->mission_edits_applied, 6);
    EXPECT_EQ(rig.s16(rig.route_point(4, 0)), 12);
    // A point holds its column at offset 0, its row at 2 and its heading in the byte at 4.
    EXPECT_EQ(rig.s16(rig.route_point(4, 0) + 2), 20);
    EXPECT_EQ(rig.boot->read8(rig.route_point(4, 0) + 4), 3);
    // The line asked for heading 5, but the point keeps the 2 it began with.
    EXPECT_EQ(rig.boot->read8(rig.route_point(4, 2) + 4), 2) << "waypoint ignores a heading";
    EXPECT_EQ(rig.s16(rig.route_point(4, 2)), 22);
    // A negative heading is stored as a signed byte: 256 - 7 = 249 = 0xF9.
    EXPECT_EQ(rig.boot->read8(rig.route_point(3, 0) + 4), 0xF9);
    EXPECT_EQ(rig.s16(RollStage::kRouteTable + 16 * 4 + 4), 3) << "the count stays";
}

TEST(RouteEdits, WithoutAGridOnlyTheFrameIsRefused) {
    RollStage stage = MissionEditsRig::default_stage();
    stage.cell_flags = {{5, 5, 0x21}};
    MissionEditsRig rig(stage);
    // Without the grid pointer the flags cannot be looked up, so (5, 5) is accepted although its
    // 0x21 would block it. The map size does not come from the grid, so column 0 is still refused.
    rig.boot->write32(0x3A8664, 0);
    EXPECT_EQ(route_pass(rig, "r1m3 group 9 start 5 5\nr1m3 group 9 start 0 5\n"),
              (std::vector<std::string>{"group 9 route 4 waypoint 0 (6, 3) -> (5, 5)",
                                        "'r1m3 group 9 start 0 5' refused: cell outside the map (24 x 24 cells)"}));
}

TEST(RouteEdits, SquadVerbsPassSilentlyAndAnUnreadableFileIsNotReported) {
    MissionEditsRig rig;
    // Both passes read the same file, so this one must skip verbs it does not handle, even an
    // unknown one such as "paint", or a line could be reported twice.
    EXPECT_TRUE(route_pass(rig, "r1m3 group 9 suit 0\nr1m3 group 9 paint red\nr1m3 group 9 weapon none\n").empty());
    // The file must go first, because a folder cannot be created under a name that a file holds.
    std::filesystem::remove(rig.boot->mission_edits_file);
    std::filesystem::create_directories(rig.boot->mission_edits_file);
    mr::apply_route_edits(*rig.boot);
    // The squad pass reports an unreadable file, so a message from here would repeat it.
    EXPECT_TRUE(rig.boot->mission_edit_lines.empty());
    EXPECT_TRUE(rig.log.lines.empty());
}

}  // namespace
