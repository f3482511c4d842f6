/*
 * Checks how the mission edits text is read and which squads are protected from it. The tests
 * write edit lines through the rig, set round, mission or stage values in its memory, and call the
 * reader, the edit passes or the protection check. The round and mission bytes form the key a line
 * must start with, while stage, group and unit entry decide protection. The reader returns its
 * edits and an error text without logging; the squad pass turns a read error or a refusal into a
 * message, kept both in mission_edit_lines and, with a prefix, in the log.
 */
#include "game/pc/mission_edits.hpp"

#include "game/pc/route_edits.hpp"
#include "game/pc/squad_edits.hpp"
#include "tests/support/mission_edits_rig.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using mr::test::MissionEditsRig;
using mr::test::RollStage;

TEST(MissionEditsRead, KeepsOnlyTheWellFormedLinesOfTheCurrentMission) {
    MissionEditsRig rig;  // round 1 mission 3
    // The key must match exactly, so a capital R or a padded zero drops the line. So do a group
    // that is no number or too large for 32 bits, a missing verb, and any second word but "group".
    // Group -4 is kept, because the reader does not check whether the group exists. The last line
    // counts without a newline.
    rig.edits("r1m3 group 9 weapon none # note  \n"
              "R1M3 group 9 weapon none\n"
              "r01m3 group 9 weapon none\n"
              "r1m03 group 9 weapon none\n"
              "r2m3 group 9 weapon none\n"
              "r1m4 group 9 weapon none\n"
              "r1m3 group nine weapon none\n"
              "r1m3 group 9\n"
              "r1m3 squad 9 weapon none\n"
              "r1m3 Group 9 weapon none\n"
              "# r1m3 group 9 weapon none\n"
              "r1m3 group 99999999999 weapon none\n"
              "\n"
              "  r1m3 group -4 start 3 4 heading 2 \t\r\n"
              "r1m3 group 8 hold\n"
              "r1m3 group 8 hold\r\n"
              "r1m3 group 8 hold");
    const mr::MissionEditsRead read = mr::read_mission_edits(*rig.boot);
    // Dropped lines are not errors, so the text stays empty.
    EXPECT_EQ(read.error, "");
    struct Want {
        std::int32_t group;
        std::string verb;
        std::vector<std::string> values;
        // The line as messages quote it: leading spaces stay, while the comment, trailing blanks
        // and a carriage return are gone.
        std::string line;
    };
    // Edits keep the order of the file and repeats are not merged. Values stay text, to be checked
    // by the pass that uses them.
    const std::vector<Want> want = {
        {9, "weapon", {"none"}, "r1m3 group 9 weapon none"},
        {-4, "start", {"3", "4", "heading", "2"}, "  r1m3 group -4 start 3 4 heading 2"},
        {8, "hold", {}, "r1m3 group 8 hold"},
        {8, "hold", {}, "r1m3 group 8 hold"},
        {8, "hold", {}, "r1m3 group 8 hold"},
    };
    // Must stop the test on a mismatch, since the loop indexes both lists by the same position.
    ASSERT_EQ(read.edits.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.edits[i].group, want[i].group);
        EXPECT_EQ(read.edits[i].verb, want[i].verb);
        EXPECT_EQ(read.edits[i].values, want[i].values);
        EXPECT_EQ(read.edits[i].line, want[i].line);
    }
}

TEST(MissionEditsRead, TheKeyFollowsTheRoundAndMissionBytes) {
    // The round byte counts from 0 and is shown plus one, whereas the mission byte is shown as it
    // is: 1 and 12 give r2m12.
    for (const auto& [round, mission, key] :
         {std::tuple{0, 3, "r1m3"}, std::tuple{1, 12, "r2m12"}, std::tuple{2, 0, "r3m0"}}) {
        MissionEditsRig rig;
        rig.boot->write8(RollStage::kRound, static_cast<std::uint32_t>(round));
        rig.boot->write8(RollStage::kMission, static_cast<std::uint32_t>(mission));
        EXPECT_EQ(mr::mission_key(*rig.boot), key);
        rig.edits(std::string(key) + " group 8 hold\nr1m3 group 9 hold\n");
        const mr::MissionEditsRead read = mr::read_mission_edits(*rig.boot);
        // The second line is always for r1m3, so only that case keeps both. The key is made a
        // string because comparing two char pointers would compare addresses.
        ASSERT_EQ(read.edits.size(), std::string(key) == "r1m3" ? 2u : 1u) << key;
        EXPECT_EQ(read.edits[0].group, 8);
    }
}

TEST(MissionEditsRead, ARefusalQuotesTheLineWithoutItsComment) {
    MissionEditsRig rig;
    rig.boot->write16(RollStage::kStage, 1);  // group 9 ends stage 1
    rig.edits("r1m3 group 9 weapon none # note\n");
    mr::apply_squad_edits(*rig.boot, RollStage::kTable, 1);
    const std::string text = "'r1m3 group 9 weapon none' refused: the mission's ending depends on this squad";
    // The list holds the bare text; the log line adds "mission edit: " in front.
    EXPECT_EQ(rig.boot->mission_edit_lines, std::vector<std::string>{text});
    EXPECT_EQ(rig.log.lines, std::vector<std::string>{"mission edit: " + text});
}

TEST(MissionEditsRead, NoFileSwitchedOffOrNoPathGivesNothing) {
    {
        MissionEditsRig rig;  // no file written
        const mr::MissionEditsRead read = mr::read_mission_edits(*rig.boot);
        // A missing file is a normal state, so it gives neither edits nor an error.
        EXPECT_TRUE(read.edits.empty());
        EXPECT_EQ(read.error, "");
    }
    {
        MissionEditsRig rig;
        rig.edits("r1m3 group 8 hold\n");
        // The file holds a valid line, so an empty result can only come from the switch. It is
        // turned on again below so that the second check depends on the cleared path alone.
        rig.boot->mission_edits_enabled = 0;
        EXPECT_TRUE(mr::read_mission_edits(*rig.boot).edits.empty());
        rig.boot->mission_edits_enabled = 1;
        rig.boot->mission_edits_file.clear();
        EXPECT_TRUE(mr::read_mission_edits(*rig.boot).edits.empty());
    }
}

TEST(MissionEditsRead, AFolderInTheFilesPlaceIsReportedOncePerAttemptByTheSquadPass) {
    MissionEditsRig rig;
    // A folder of that name exists but cannot be read as text, unlike a missing file, so it does
    // count as an error.
    std::filesystem::create_directories(rig.boot->mission_edits_file);
    const std::string text = mr::narrow_path_text(rig.boot->mission_edits_file) + " could not be read";
    // Declared outside the macro, which runs its statement in a scope of its own, so that the
    // result can be checked afterwards.
    mr::MissionEditsRead read;
    EXPECT_NO_THROW(read = mr::read_mission_edits(*rig.boot));
    EXPECT_EQ(read.error, text);
    EXPECT_TRUE(read.edits.empty());
    EXPECT_NO_THROW(mr::apply_squad_edits(*rig.boot, RollStage::kTable, 1));
    EXPECT_NO_THROW(mr::apply_route_edits(*rig.boot));
    // The file was tried three times, by the reader and by both passes, yet one message results.
    EXPECT_EQ(rig.log.lines, std::vector<std::string>{"mission edit: " + text});
    EXPECT_EQ(rig.boot->mission_edit_lines, std::vector<std::string>{text});
}

TEST(MissionEditsRead, AnExistenceTestThatFailsCountsAsUnreadableAndThrowsNothing) {
    // A link that points at itself: looking through it fails with an error other than absence.
    MissionEditsRig rig;
    const std::filesystem::path loop = rig.dir / "loop";
    std::filesystem::create_symlink(loop, loop);
    rig.boot->mission_edits_file = loop / "mission_edits.txt";
    // This overload hands back the error instead of throwing it.
    std::error_code probe;
    (void)std::filesystem::exists(rig.boot->mission_edits_file, probe);
    // Guards the premise: if the path gave no error here, the checks below would not exercise a
    // failing existence test.
    ASSERT_TRUE(probe) << "the file system answers this path without an error";
    mr::MissionEditsRead read;
    EXPECT_NO_THROW(read = mr::read_mission_edits(*rig.boot));
    EXPECT_EQ(read.error, mr::narrow_path_text(rig.boot->mission_edits_file) + " could not be read");
    EXPECT_NO_THROW(mr::apply_squad_edits(*rig.boot, RollStage::kTable, 1));
    EXPECT_EQ(rig.log.lines.size(), 1u);
}

TEST(MissionEditsProtection, FirstMatchingReasonWins) {
    const std::string player = "a player squad (set in TEAM SETUP / ROUTE SETUP)";
    const std::string ending = "the mission's ending depends on this squad";
    const std::string story = "a story unit of this mission";
    struct Case {
        const char* what;
        std::uint16_t stage;
        std::int32_t group;
        std::int16_t group9_ability;  // group 9's unit entry (3)
        std::string reason;
    };
    // Group 9 of stage 1 with ability 1 meets two reasons and must report the ending. Ability -1
    // has every bit set and still gives no reason, so a negative value must not reach the bit
    // test. Group 11 has no entry, yet in stage 23 it is protected, because the ending rule needs
    // none.
    for (const Case& c : {
             Case{"group 2 of stage 7", 7, 2, 0, player},
             Case{"group 0 of stage 1", 1, 0, 0, player},
             Case{"group 9 of stage 1", 1, 9, 0, ending},
             Case{"group 9 of stage 1, a story unit too", 1, 9, 1, ending},
             Case{"group 11 of stage 23", 23, 11, 0, ending},
             Case{"group 9 of stage 7, story bit 1", 7, 9, 2, story},
             Case{"group 10 of stage 7 (story entry)", 7, 10, 0, story},
             Case{"ability 4: no story bit", 7, 9, 4, ""},
             Case{"negative ability", 7, 9, -1, ""},
             Case{"group 8 of stage 7", 7, 8, 0, ""},
             Case{"group 11 without an entry", 7, 11, 0, ""},
             Case{"group 3", 7, 3, 0, ""},
         }) {
        MissionEditsRig rig;
        rig.boot->write16(RollStage::kStage, c.stage);
        // Entries are 16 bytes with the ability at offset 14, so entry 3's is at 62.
        rig.boot->write16(rig.entries() + 16 * 3 + 14, static_cast<std::uint16_t>(c.group9_ability));
        EXPECT_EQ(mr::protected_squad_reason(*rig.boot, RollStage::kTable, c.group), c.reason) << c.what;
    }
    // A story unit in the table's first entry (group 4's) is protected as well.
    MissionEditsRig rig;
    rig.boot->write16(RollStage::kStage, 7);
    // Unprotected at first, so the ability written next is the sole cause of the change. Index 0
    // must count as a real entry, not as none.
    EXPECT_EQ(mr::protected_squad_reason(*rig.boot, RollStage::kTable, 4), "");
    rig.boot->write16(rig.entries() + 14, 2);
    EXPECT_EQ(mr::protected_squad_reason(*rig.boot, RollStage::kTable, 4), story) << "entry 0";
}

}  // namespace
