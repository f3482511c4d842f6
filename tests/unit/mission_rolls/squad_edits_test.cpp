/*
 * Checks the pass that applies player-written squad edits (suit, weapon, team) to a mission's
 * stage data held in emulated memory. The tests that run the pass start from a fresh rig, because
 * it writes to the stage: text goes in as the edits file, the pass runs, and then the report lines
 * and the memory it touched are compared. A group row names a 16-byte unit entry, and that entry
 * holds slots in the stage's type and weapon name lists. An edit may therefore append a name, move
 * a list, or copy a shared entry into a new table. The expected slots and counts rest on the
 * default stage's 5 types, 4 weapons and 4 entries.
 */
#include "game/pc/squad_edits.hpp"

#include "game/mission/boot/stage_lists.hpp"
#include "tests/support/mission_edits_rig.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mr::test::MissionEditsRig;
using mr::test::RollStage;

// Applies `text` as the edits file and returns the reports.
std::vector<std::string> squad_pass(MissionEditsRig& rig, const std::string& text) {
    rig.edits(text);
    mr::apply_squad_edits(*rig.boot, RollStage::kTable, 1);
    return rig.boot->mission_edit_lines;
}

// The header word holds an offset from the start of the table, not an address, so the table base
// is added before the list is read. Word 16 leads to the type names and word 20 to the weapon
// names.
std::vector<std::string> list_at(const MissionEditsRig& rig, std::uint32_t word) {
    return mr::stage_string_list_read(*rig.boot, RollStage::kTable + rig.header(word));
}

TEST(SquadEdits, SuitValuesAreCodesOrDiscNames) {
    // Group 9: entry 3, "vf/guard.typ" (type 4) with weapon 3; the type list has 5 names.
    struct Case {
        const char* value;
        std::string report;
        std::int16_t type;  // group 9's type word after the pass
    };
    // A new name goes to the end of the list, so it gets slot 5 after the existing 0 to 4, while
    // vf/enemy.typ is already listed and keeps slot 3. Codes run up to 1D, and 1E is one past the
    // last. "100" is no code and is found as a disc file instead; a listed name needs its folder,
    // so plain enemy.typ is refused. A refusal leaves type 4 in place.
    for (const Case& c : {
             Case{"1D", "group 9 suit vf/guard.typ -> vf/suit.typ (model suit.mdl, type slot 5)", 5},
             Case{"0", "group 9 suit vf/guard.typ -> vf/suit.typ (model suit.mdl, type slot 5)", 5},
             Case{"1E", "'r1m3 group 9 suit 1E' refused: no such suit on the disc", 4},
             Case{"10", "group 9 suit vf/guard.typ -> vf/second.typ (model second.mdl, type slot 5)", 5},
             Case{"100", "group 9 suit vf/guard.typ -> usr/ovo/dat/100 (model tank.mdl, type slot 5)", 5},
             Case{"vf/enemy.typ", "group 9 suit vf/guard.typ -> vf/enemy.typ (model enemy.mdl, type slot 3)", 3},
             Case{"enemy.typ", "'r1m3 group 9 suit enemy.typ' refused: no such suit on the disc", 4},
             Case{"1g", "'r1m3 group 9 suit 1g' refused: no such suit on the disc", 4},
         }) {
        MissionEditsRig rig;
        const std::vector<std::string> lines = squad_pass(rig, std::string("r1m3 group 9 suit ") + c.value + "\n");
        ASSERT_FALSE(lines.empty()) << c.value;
        // Just the first line is compared, since an accepted edit is followed by a summary line.
        EXPECT_EQ(lines[0], c.report) << c.value;
        EXPECT_EQ(rig.s16(rig.entry_of(9)), c.type) << c.value;
    }
}

TEST(SquadEdits, WeaponCodesStopAt1A) {
    struct Case {
        const char* value;
        std::string report;
    };
    // The weapon list has 4 names, so a new weapon lands in slot 4. Naming the weapon the group
    // already has is still accepted and finds its existing slot 3.
    for (const Case& c : {
             Case{"1A", "group 9 weapon wp/rifle.typ -> wp/gun.typ (weapon slot 4)"},
             Case{"1B", "'r1m3 group 9 weapon 1B' refused: no such weapon on the disc"},
             Case{"10", "group 9 weapon wp/rifle.typ -> wp/second.typ (weapon slot 4)"},
             Case{"wp/rifle.typ", "group 9 weapon wp/rifle.typ -> wp/rifle.typ (weapon slot 3)"},
         }) {
        MissionEditsRig rig;
        const std::vector<std::string> lines = squad_pass(rig, std::string("r1m3 group 9 weapon ") + c.value + "\n");
        ASSERT_FALSE(lines.empty()) << c.value;
        EXPECT_EQ(lines[0], c.report) << c.value;
    }
}

// Skill 8 is no ace yet (vfdat082.mfb, the stand-in, on its own).
TEST(SquadEdits, AnAceSuitIsRefusedUnlessItIsTheHeroWithAPlainStandIn) {
    struct Case {
        const char* value;
        std::int16_t stand_in_skill;  // -1: no stand-in file
        std::string report;
    };
    for (const Case& c : {
             Case{"ace.mfb", 8, "'r1m3 group 9 suit ace.mfb' refused: an ace record (skill 9): such an enemy could not be hit"},
             Case{"vfdat075.mfb", 8,
                  "group 9 suit vf/guard.typ -> usr/ovo/dat/vfdat082.mfb (model heroB.mdl, type slot 5)"},
             Case{"vfdat082.mfb", 8,
                  "group 9 suit vf/guard.typ -> usr/ovo/dat/vfdat082.mfb (model heroB.mdl, type slot 5)"},
             Case{"vfdat075.mfb", 9,
                  "'r1m3 group 9 suit vfdat075.mfb' refused: an ace record (skill 12): such an enemy could not be hit"},
             Case{"vfdat075.mfb", -1,
                  "'r1m3 group 9 suit vfdat075.mfb' refused: an ace record (skill 12): such an enemy could not be hit"},
         }) {
        MissionEditsRig rig(MissionEditsRig::default_stage(), c.stand_in_skill);
        const std::vector<std::string> lines = squad_pass(rig, std::string("r1m3 group 9 suit ") + c.value + "\n");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.report) << c.value << " " << c.stand_in_skill;
    }
}

TEST(SquadEdits, RefusalsInTheirOrder) {
    struct Case {
        const char* line;
        std::string reason;
    };
    // With 12 groups the valid numbers are 0 to 11, so both 12 and -1 fall outside.
    for (const Case& c : {
             Case{"r1m3 group 9 paint red", "unknown edit 'paint'"},
             Case{"r1m3 group 12 suit 0", "group not in this mission (12 groups)"},
             Case{"r1m3 group -1 suit 0", "group not in this mission (12 groups)"},
             Case{"r1m3 group 2 suit 0", "a player squad (set in TEAM SETUP / ROUTE SETUP)"},
             Case{"r1m3 group 10 suit 0", "a story unit of this mission"},
             Case{"r1m3 group 11 suit 0", "the group has no unit entry"},
             Case{"r1m3 group 9 suit", "missing value"},
             Case{"r1m3 group 9 team 1",
                  "a squad's side comes from its group number in this game (groups 8 and up are the enemy); a switched "
                  "squad could not be fought"},
             Case{"r1m3 group 8 suit vf/guard.typ", "the Treadnauts run only with their built-in cannons"},
             Case{"r1m3 group 8 weapon none", "a vantframe needs a weapon"},
         }) {
        MissionEditsRig rig;
        const std::vector<std::string> lines = squad_pass(rig, std::string(c.line) + "\n");
        // Comparing the whole vector also proves that a pass with nothing applied adds no summary
        // line.
        EXPECT_EQ(lines, std::vector<std::string>{"'" + std::string(c.line) + "' refused: " + c.reason});
        EXPECT_EQ(rig.boot->mission_edits_applied, 0);
        // 0x100 is the type list's offset in the untouched stage; a rewritten list would have a
        // different one.
        EXPECT_EQ(rig.header(16), 0x100u) << "no list written back";
    }
}

TEST(SquadEdits, ATeamLineForAnEndingSquadGivesTheEndingReason) {
    MissionEditsRig rig;
    // This stage word makes group 9 a squad the ending depends on. The team verb is refused either
    // way, so the test pins which reason wins: the ending check comes before the general one about
    // sides.
    rig.boot->write16(RollStage::kStage, 1);
    EXPECT_EQ(squad_pass(rig, "r1m3 group 9 team 2\n"),
              std::vector<std::string>{"'r1m3 group 9 team 2' refused: the mission's ending depends on this squad"});
}

TEST(SquadEdits, RouteVerbsPassSilently) {
    MissionEditsRig rig;
    // Group 12 does not exist, yet its waypoint line gives no report: these verbs are skipped
    // before the group number is checked.
    EXPECT_TRUE(squad_pass(rig, "r1m3 group 9 hold\nr1m3 group 9 start 3 3\nr1m3 group 12 waypoint 1 2 3\n").empty());
}

TEST(SquadEdits, AVantframeSuitNeedsAWeaponFirst) {
    MissionEditsRig rig;
    // 0xFFFF reads back as -1 in a signed word, which means no weapon.
    rig.boot->write16(rig.entry_of(9) + 6, 0xFFFF);  // group 9 without a weapon
    // Lines take effect in file order, so the same suit line fails first and succeeds once the
    // weapon line has run. The refused line is not counted, hence 2 edits. No entry is copied
    // because group 9 shares its entry with no other group.
    EXPECT_EQ(squad_pass(rig, "r1m3 group 9 suit 0\nr1m3 group 9 weapon 0\nr1m3 group 9 suit 0\n"),
              (std::vector<std::string>{
                  "'r1m3 group 9 suit 0' refused: a vantframe needs a weapon: give the group a weapon first",
                  "group 9 weapon none -> wp/gun.typ (weapon slot 4)",
                  "group 9 suit vf/guard.typ -> vf/suit.typ (model suit.mdl, type slot 5)",
                  "2 squad edits applied; types 5 -> 6, weapons 4 -> 5, 0 unit entries copied",
              }));
    EXPECT_EQ(rig.boot->mission_edits_applied, 2);
    // New names are appended, so the last name in each list must be the one whose slot the entry
    // now holds: 5 for the type and 4 for the weapon.
    EXPECT_EQ(list_at(rig, 16).back(), "vf/suit.typ");
    EXPECT_EQ(list_at(rig, 20).back(), "wp/gun.typ");
    EXPECT_EQ(rig.s16(rig.entry_of(9)), 5);
    EXPECT_EQ(rig.s16(rig.entry_of(9) + 6), 4);
}

TEST(SquadEdits, RemovingAWeaponFromANonVantframe) {
    MissionEditsRig rig;
    rig.boot->write16(rig.entry_of(9), 0);  // "pl0.typ": no file, no vantframe
    // Removal clears the entry's weapon word but leaves the name in the list, so the count stays
    // at 4.
    EXPECT_EQ(squad_pass(rig, "r1m3 group 9 weapon none\n"),
              (std::vector<std::string>{"group 9 weapon removed",
                                        "1 squad edit applied; types 5 -> 5, weapons 4 -> 4, 0 unit entries copied"}));
    EXPECT_EQ(rig.s16(rig.entry_of(9) + 6), -1);
}

TEST(SquadEdits, SharedEntriesAreCopiedPerEditedGroup) {
    RollStage stage = MissionEditsRig::default_stage();
    stage.group11_entry = 1;  // groups 8 and 11 share entry 1
    MissionEditsRig rig(stage);
    std::vector<std::uint8_t> entry1;
    // Entry 1 starts 16 bytes into the table. Its bytes are saved before the pass so that both
    // copies and the original can be compared with them.
    for (std::uint32_t b = 0; b < 16; ++b) entry1.push_back(rig.boot->read8(rig.entries() + 16 + b));
    // The pass moves the table, so the old address must be kept to read the old entries
    // afterwards.
    const std::uint32_t old_entries = rig.entries();
    const std::vector<std::string> lines = squad_pass(rig, "r1m3 group 8 suit 0\nr1m3 group 11 suit 10\n");
    ASSERT_EQ(lines.size(), 3u);
    // Both groups get a copy, even though group 11 is the last user of entry 1 once group 8 has
    // moved away. Entry 1 then stays in the table unchanged.
    EXPECT_EQ(lines[2], "2 squad edits applied; types 5 -> 7, weapons 4 -> 4, 2 unit entries copied");
    // The old table ends at entry 4: the copies are entries 4 and 5 of a new table at the heap top.
    EXPECT_NE(rig.entries(), old_entries);
    EXPECT_EQ(rig.s16(rig.group_row(8) + 2), 4);
    EXPECT_EQ(rig.s16(rig.group_row(11) + 2), 5);
    EXPECT_EQ(rig.s16(rig.entry_of(8)), 5);
    EXPECT_EQ(rig.s16(rig.entry_of(11)), 6);
    // Bytes 0 and 1 hold the type, which the edit changed; the rest must match the source entry.
    for (std::uint32_t b = 2; b < 16; ++b) {
        EXPECT_EQ(rig.boot->read8(rig.entry_of(8) + b), entry1[b]) << b;
        EXPECT_EQ(rig.boot->read8(rig.entry_of(11) + b), entry1[b]) << b;
    }
    for (std::uint32_t b = 0; b < 16; ++b) {
        EXPECT_EQ(rig.boot->read8(rig.entries() + 16 + b), entry1[b]) << "entry 1 stays, byte " << b;
        // Four old entries and two copies fill indexes 0 to 5, so the end entry moves to index 6.
        EXPECT_EQ(rig.boot->read8(rig.entries() + 16 * 6 + b), 0xFF) << "end entry, byte " << b;
        EXPECT_EQ(rig.boot->read8(rig.entries() + 16 * 3 + b), rig.boot->read8(old_entries + 48 + b));
    }
    // Old entries keep their indexes in the new table, so rows of unedited groups stay valid.
    EXPECT_EQ(rig.s16(rig.group_row(9) + 2), 3);
}

TEST(SquadEdits, AnUnusedEntryOfType0BeforeTheEndStaysInTheCopiedTable) {
    RollStage stage = MissionEditsRig::default_stage();
    stage.group11_entry = 1;
    MissionEditsRig rig(stage);
    // No group names entry 3 now, and its type is slot 0: it still belongs to the table, whose end
    // is entry 4.
    rig.boot->write16(rig.group_row(9) + 2, 1);
    rig.boot->write16(rig.entries() + 48, 0);
    const std::vector<std::string> lines = squad_pass(rig, "r1m3 group 8 suit 0\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "1 squad edit applied; types 5 -> 6, weapons 4 -> 4, 1 unit entry copied");
    // The copy takes index 4, where the old end entry stood. Had the end been inferred from the
    // rows in use or from a zero type, the copy would have overwritten entry 3.
    EXPECT_EQ(rig.s16(rig.group_row(8) + 2), 4);
    EXPECT_EQ(rig.s16(rig.entries() + 48), 0) << "entry 3 kept";
    EXPECT_EQ(rig.s16(rig.entries() + 16 * 5), -1) << "end entry";
}

TEST(SquadEdits, AWeaponChangeOnASquadThatEndsAsNoVantframeIsUndone) {
    MissionEditsRig rig;
    // The vantframe check on weapon changes runs after all lines, so a later suit line can void
    // earlier weapon lines. Three lines are accepted, and the undo lowers the count by one for the
    // group, not by one per weapon line, giving 2. Both weapon names stay in the list, hence 4 ->
    // 6.
    EXPECT_EQ(squad_pass(rig, "r1m3 group 9 weapon 0\nr1m3 group 9 weapon 10\nr1m3 group 9 suit 100\n"),
              (std::vector<std::string>{
                  "group 9 weapon wp/rifle.typ -> wp/gun.typ (weapon slot 4)",
                  "group 9 weapon wp/gun.typ -> wp/second.typ (weapon slot 5)",
                  "group 9 suit vf/guard.typ -> usr/ovo/dat/100 (model tank.mdl, type slot 5)",
                  "group 9: weapon change undone: the squad is not a vantframe (only vantframes change weapons)",
                  "2 squad edits applied; types 5 -> 6, weapons 4 -> 6, 0 unit entries copied",
              }));
    EXPECT_EQ(rig.boot->mission_edits_applied, 2);
    // The slot went 3, 4, 5; the undo returns to 3, not to the intermediate 4.
    EXPECT_EQ(rig.s16(rig.entry_of(9) + 6), 3) << "the weapon before the first change";
}

TEST(SquadEdits, WhenEveryEditIsUndoneNothingIsWrittenOrSummed) {
    MissionEditsRig rig;
    rig.boot->write16(rig.entry_of(9), 0);  // no vantframe
    EXPECT_EQ(squad_pass(rig, "r1m3 group 9 weapon 0\n"),
              (std::vector<std::string>{
                  "group 9 weapon wp/rifle.typ -> wp/gun.typ (weapon slot 4)",
                  "group 9: weapon change undone: the squad is not a vantframe (only vantframes change weapons)",
              }));
    EXPECT_EQ(rig.boot->mission_edits_applied, 0);
    // The weapon list keeps its old offset: the name added during the pass is dropped when no edit
    // remains.
    EXPECT_EQ(rig.header(20), 0x300u);
    EXPECT_EQ(rig.s16(rig.entry_of(9) + 6), 3);
}

TEST(SquadEdits, AFullTypeListRefusesANewSuitAndChangesNothing) {
    MissionEditsRig rig;
    std::vector<std::string> names;
    // 255 fillers and one real name reach the limit of 256, with vf/enemy.typ in the last slot,
    // 255. Group 9's type 4 now reads as "t4", which is why the report shows that name.
    for (int i = 0; i < 255; ++i) names.push_back("t" + std::to_string(i));
    names.push_back("vf/enemy.typ");
    constexpr std::uint32_t kList = 0x4B0000;
    RollStage::write_names(*rig.boot, kList, names);
    // The header takes an offset from the table, so the base is subtracted from the list's
    // address.
    rig.boot->write32(RollStage::kTable + 16, kList - RollStage::kTable);
    EXPECT_EQ(squad_pass(rig, "r1m3 group 9 suit 0\nr1m3 group 9 suit vf/enemy.typ\n"),
              (std::vector<std::string>{
                  "'r1m3 group 9 suit 0' refused: the stage's type list is full (256 names)",
                  "group 9 suit t4 -> vf/enemy.typ (model enemy.mdl, type slot 255)",
                  "1 squad edit applied; types 256 -> 256, weapons 4 -> 4, 0 unit entries copied",
              }));
    // The accepted edit reused a listed name, so the list did not change and was not moved.
    EXPECT_EQ(rig.header(16), kList - RollStage::kTable);
}

TEST(SquadEdits, FindOrAddName) {
    std::vector<std::string> list{"a", "b"};
    EXPECT_EQ(mr::find_or_add_name(list, "b"), 1);
    EXPECT_EQ(mr::find_or_add_name(list, "c"), 2);
    EXPECT_EQ(list.size(), 3u);
    // Padding fills indexes 3 to 255 with the same name. The lookup must return the first match,
    // 3, and must still work on a full list; a name that is absent gives no slot and leaves the
    // list as it was.
    list.resize(256, "x");
    EXPECT_EQ(mr::find_or_add_name(list, "x"), 3);
    EXPECT_EQ(mr::find_or_add_name(list, "new"), std::nullopt);
    EXPECT_EQ(list.size(), 256u);
}

}  // namespace
