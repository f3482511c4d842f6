/*
 * Runs the mission dump writer on a staged game memory and checks the text file it leaves. A rig
 * is built from a stage, single values in its memory are overwritten where a case needs it, and
 * only then is the dump written and read back. One test compares the whole text with a golden
 * file; the others search for fragments that must or must not appear. The last tests cover an
 * unusable folder, an empty folder setting and the helper that cuts a file name from a path.
 */
#include "game/pc/mission_dump.hpp"

#include "game/pc/mission_edits.hpp"
#include "tests/support/mission_edits_rig.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using mr::test::MissionEditsRig;
using mr::test::RollStage;

// The golden dump of the builder stage, beside this file.
const std::filesystem::path kGolden = std::filesystem::path(__FILE__).parent_path() / "mission_dump.golden.txt";

// The builder stage as the golden file shows it: group 8 with one member and a third unit that is
// active beyond the count; route 2 picked by nobody.
RollStage golden_stage() {
    RollStage stage = MissionEditsRig::default_stage();
    // With the count at 1, the unit that the golden test writes at index 2 lies past it.
    stage.members[8] = 1;
    // picks is indexed by group, and -1 means no choice, so this takes away group 2's route.
    stage.picks[2] = -1;
    return stage;
}

// The folder must be set before the write, because an empty one gives no dump; the writer creates
// it. The returned name holds only for round 1 mission 3, so a test that changes those bytes
// cannot use this path.
std::filesystem::path dump(MissionEditsRig& rig) {
    rig.boot->mission_dump_folder = rig.dir / "logs";
    mr::write_mission_dump(*rig.boot);
    return rig.boot->mission_dump_folder / "mission_info_r1m3.txt";
}

TEST(MissionDump, TheBuilderStageMatchesTheGoldenFile) {
    MissionEditsRig rig(golden_stage());
    // Three unit records a group make this record 8 * 3 + 2 = 26, each record being 512 bytes
    // long.
    rig.boot->write16(RollStage::kUnits + 512 * 26 + 54, 7);  // group 8's third unit, past its count
    // The offset counts from the start of the table, so the flag word itself goes to kTable +
    // 0xA00 on the next line. Both writes are needed.
    rig.boot->write16(RollStage::kTable + 44, 0xA00);          // the slot flag word's offset
    rig.boot->write16(RollStage::kTable + 0xA00, 0xBEEF);
    const std::filesystem::path path = dump(rig);
    const std::string text = mr::test::read_text_file(path);
    // The temporary stream closes at the end of this statement, so the next line reads a finished
    // file. In such a run the golden comparison matches the text just written, and the fragments
    // below remain the independent check.
    if (std::getenv("MR_WRITE_GOLDEN") != nullptr) std::ofstream(kGolden, std::ios::binary) << text;
    EXPECT_EQ(text, mr::test::read_text_file(kGolden));
    // The parts a reader looks for first.
    EXPECT_NE(text.find("GROUP 2 (id 2, PLAYER): 3 members, unit entry 0, team 1   PROTECTED: a player squad (set in "
                        "TEAM SETUP / ROUTE SETUP)\n"),
              std::string::npos);
    EXPECT_NE(text.find("GROUP 8 (id 8, enemy): 1 member, unit entry 1"), std::string::npos);
    EXPECT_NE(text.find("picked by groups: none\n"), std::string::npos);
    EXPECT_NE(text.find("picked by group: 3 4\n"), std::string::npos);
    // Comparing the whole list also proves that nothing else was logged.
    EXPECT_EQ(rig.log.lines, std::vector<std::string>{"mission dump: 12 groups, 6 routes written to " +
                                                      mr::narrow_path_text(path)});
}

TEST(MissionDump, AtLeastThreeRoutesAreListed) {
    // The number shown is the larger of 3 and the stage's own count: 0 and 2 both give 3, while 5
    // stays 5.
    for (const auto& [stage_routes, shown] : {std::pair{2, 3}, std::pair{0, 3}, std::pair{5, 5}}) {
        RollStage stage = MissionEditsRig::default_stage();
        stage.stage_routes = static_cast<std::int16_t>(stage_routes);
        MissionEditsRig rig(stage);
        const std::string text = mr::test::read_text_file(dump(rig));
        EXPECT_NE(text.find("ROUTES (" + std::to_string(shown) + ")\n"), std::string::npos) << stage_routes;
        // Routes count from 0, so with 3 shown route 2 must appear and route 3 must not. The
        // leading newline ties the match to the start of a line.
        EXPECT_NE(text.find("\nroute " + std::to_string(shown - 1) + ": "), std::string::npos) << stage_routes;
        EXPECT_EQ(text.find("\nroute " + std::to_string(shown) + ": "), std::string::npos) << stage_routes;
    }
}

TEST(MissionDump, WithoutARouteBlockOrTableNoRoutesAreListed) {
    MissionEditsRig rig;
    // Without the route block the count itself falls to 0.
    rig.boot->write32(0x3A9358, 0);
    std::string text = mr::test::read_text_file(dump(rig));
    EXPECT_NE(text.find("ROUTES (0)\n\n"), std::string::npos);
    EXPECT_EQ(text.find("\nroute 0"), std::string::npos);

    // A fresh rig is needed because the first has lost its block. Here the count of 6 survives,
    // but without the table no route or group start can be listed.
    MissionEditsRig no_table;
    no_table.boot->write32(0x3A935C, 0);
    text = mr::test::read_text_file(dump(no_table));
    EXPECT_NE(text.find("ROUTES (6)\n\n"), std::string::npos);
    EXPECT_EQ(text.find("  start: "), std::string::npos);
}

TEST(MissionDump, WaypointLinesShowTheirRawBytesInFourGroups) {
    MissionEditsRig rig;
    const std::uint32_t point = rig.route_point(5, 0);
    // The bytes become 01 to 10 hex, so each printed field reveals its offset. Low byte first, 01
    // 02 is 0x0201 = 513 and 03 04 is 0x0403 = 1027; heading is byte 4, op is byte 8, and the last
    // two bytes give flags 100F.
    for (std::uint32_t b = 0; b < 16; ++b) rig.boot->write8(point + b, b + 1);
    const std::string text = mr::test::read_text_file(dump(rig));
    EXPECT_NE(text.find("route 5: 1 waypoint at 004CDE80; picked by group: 3 4\n"
                        "    wp  0: cell ( 513, 1027) heading   5 op   9 flags 100F   raw 01020304 05060708 090A0B0C "
                        "0D0E0F10\n"),
              std::string::npos)
        << text;
}

TEST(MissionDump, TheWaypointCountDecidesTheStartLineAndTheWaypointsListed) {
    // Group 9 picked route 4 (3 waypoints); its count is set to each case's.
    const struct {
        std::int16_t count;
        bool start;
        std::int32_t last_listed;  // -1: none
    } cases[] = {{0, false, -1}, {1, true, 0}, {64, true, 63}, {65, true, 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        MissionEditsRig rig;
        // Route records are 16 bytes with the count at offset 4, so route 4's count is 68 bytes
        // into the table.
        rig.boot->write16(RollStage::kRouteTable + 16 * 4 + 4, static_cast<std::uint16_t>(c.count));
        const std::string text = mr::test::read_text_file(dump(rig));
        EXPECT_EQ(text.find("  start: route 4 waypoint 0") != std::string::npos, c.start);
        const std::size_t route = text.find("\nroute 4: ");
        ASSERT_NE(route, std::string::npos);
        // Other routes print waypoint lines too, so the search is limited to the text between the
        // two route headings.
        const std::string block = text.substr(route + 1, text.find("\nroute 5: ") - route);
        char wp[32];
        // The first waypoint that must be missing: 0 when none is listed, 64 when the list stops
        // at 63. A count of 65 therefore shows the limit of 64 lines.
        std::snprintf(wp, sizeof wp, "    wp %2d: ", c.last_listed + 1);
        EXPECT_EQ(block.find(wp), std::string::npos) << wp;
        if (c.last_listed >= 0) {
            std::snprintf(wp, sizeof wp, "    wp %2d: ", c.last_listed);
            EXPECT_NE(block.find(wp), std::string::npos) << wp;
        }
    }
}

TEST(MissionDump, AGroupWithoutAnEntryGetsOneLine) {
    MissionEditsRig rig;  // group 11 has no entry
    const std::string text = mr::test::read_text_file(dump(rig));
    const std::string line = "GROUP 11 (id 11): no unit entry (count 3)\n";
    const std::size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    // Group 11 is the last of the 12, so the blank line and the route heading, 12 characters
    // together, must follow at once.
    EXPECT_EQ(text.substr(at + line.size(), 12), "\nROUTES (6)\n") << "no member or route lines";
}

TEST(MissionDump, AFolderThatCannotBeMadeIsReported) {
    MissionEditsRig rig;
    // A plain file where a parent folder is needed makes creating "taken/logs" fail. The failure
    // must end in a log line, not an exception.
    rig.dir.write("taken", "a file");
    rig.boot->mission_dump_folder = rig.dir / "taken" / "logs";
    mr::write_mission_dump(*rig.boot);
    const std::filesystem::path path = rig.boot->mission_dump_folder / "mission_info_r1m3.txt";
    EXPECT_EQ(rig.log.lines,
              std::vector<std::string>{"mission dump: " + mr::narrow_path_text(path) + " could not be written"});
}

TEST(MissionDump, NoFolderNoDump) {
    MissionEditsRig rig;
    // An empty folder setting turns the dump off without a message.
    rig.boot->mission_dump_folder.clear();
    mr::write_mission_dump(*rig.boot);
    EXPECT_TRUE(rig.log.lines.empty());
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "logs"));
}

TEST(MissionDump, FileNameTail) {
    // The tail is what follows the last slash: the whole text if there is none, and nothing if the
    // slash comes last.
    EXPECT_EQ(mr::file_name_tail("usr/ovo/dat/vfdat075.mfb"), "vfdat075.mfb");
    EXPECT_EQ(mr::file_name_tail("plain"), "plain");
    EXPECT_EQ(mr::file_name_tail("dir/"), "");
}

}  // namespace
