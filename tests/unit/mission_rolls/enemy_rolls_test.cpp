/*
 * Rolls the enemy squads of a small built stage and checks what that changes in the boot image. A
 * rig writes the stage into EE RAM and sets the options, a test alters a few of them and calls the
 * roll, and the results are read back from three places: the stage table in RAM, the log lines and
 * the list of weapon replacements. The roll may move lists inside the table, so the helpers follow
 * the table's offsets anew on each call, and an address taken before a roll may be stale after it.
 * As a roll rewrites RAM, tests that try several seeds build a new rig for each.
 */
#include "game/pc/enemy_rolls.hpp"

#include "game/frontend/game.hpp"
#include "game/pc/randomizer_streams.hpp"
#include "tests/support/boot_elf_builder.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/roll_stage.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using mr::test::RollStage;

// A boot image with the roll stage written, the heap laid out and the enemy rolls on (Normal,
// enemy weapons on, 16 MiB allowance).
struct RollRig {
    // Members are destroyed in reverse order. The boot image is built from this folder and given a
    // pointer to the log, so both are declared before it and outlive it.
    mr::test::TempDir dir{"enemy_rolls"};
    mr::BootLog log;
    std::unique_ptr<mr::BootImage> boot;
    RollStage stage;

    explicit RollRig(RollStage s = {}) : stage(std::move(s)) {
        mr::test::CdaArchiveBuilder cda;
        RollStage::add_files(cda);
        boot = std::make_unique<mr::BootImage>(mr::test::write_game_folder(dir, {}, cda), &log);
        boot->heap.init(mr::GameHeap::kBootCapacity, 0);
        stage.write(*boot);
        boot->enemy_roll = 1;
        boot->enemy_weapons = 1;
        boot->randomizer_on = 1;
        boot->seed = 12345;
        boot->difficulty = 1;
        boot->roll_budget = 16u << 20;
        // Class 0 lets the rolls run; class 2 switches them off.
        boot->attempt_class = 0;
    }
    // Team 1 is the default because it is one that rolls; teams 0 and 3 are turned away.
    void roll(std::int32_t team = 1) { mr::roll_enemy_squads(*boot, RollStage::kTable, team); }
    // Signed, since the table's indices use -1 for none.
    std::int16_t s16(std::uint32_t a) const { return static_cast<std::int16_t>(boot->read16(a)); }
    // The word at +36 is an offset from the table's start, not an address.
    std::uint32_t entries() const { return RollStage::kTable + boot->read32(RollStage::kTable + 36); }
    // A group row is 6 bytes, with the index of the group's unit entry at +2. Several rows may
    // name the same entry.
    std::uint32_t group_row(std::uint32_t g) const { return RollStage::kTable + boot->read32(RollStage::kTable + 40) + 6 * g; }
    // Entries are 16 bytes. The group must have one: an index of -1 would wrap to an address 16
    // bytes before the first entry.
    std::uint32_t entry_of(std::uint32_t g) const { return entries() + 16 * static_cast<std::uint32_t>(s16(group_row(g) + 2)); }
    std::vector<std::uint8_t> entry_bytes(std::uint32_t address) const {
        std::vector<std::uint8_t> out;
        for (std::uint32_t b = 0; b < 16; ++b) out.push_back(boot->read8(address + b));
        return out;
    }
    std::vector<std::string> lines_of(std::int32_t g) const {
        // The space at the end keeps squad 1 from matching the lines of squads 10 and 11.
        const std::string key = "enemy squad " + std::to_string(g) + " ";
        std::vector<std::string> out;
        for (const std::string& l : boot->randomizer_lines) {
            if (l.find(key) != std::string::npos) out.push_back(l);
        }
        return out;
    }
};

std::string melee_line(std::uint32_t seed, std::int32_t g) {
    // Works out the expected number as the first draw from a fresh stream for round byte 0 and
    // mission 3. The squad number goes only into the text, so the line fits the first squad that
    // draws. Round byte 0 is printed as round 1.
    std::uint64_t stream = mr::mix_roll_seed(seed, 0, 3, mr::kStreamEnemyMelee);
    return "round 1 mission 3: enemy squad " + std::to_string(g) + " gets melee weapon " +
           std::to_string(mr::splitmix_below(stream, 2)) + " of the stage's list";
}

TEST(EnemyRolls, EachGuardChangesNothingLogsNothingAndEmptiesTheBeamList) {
    struct Row {
        const char* what;
        std::uint8_t enemies;
        std::int32_t team;
        std::uint16_t stage;
        std::uint8_t round;
        std::uint8_t mission;
    };
    // Each row departs in one value from a set-up that does roll (enemies on, team 1, stage 7,
    // round byte 0, mission 3), so a failure names the guard that let it through.
    for (const Row& row : {Row{"enemies off", 0, 1, 7, 0, 3}, Row{"team 0", 1, 0, 7, 0, 3},
                           Row{"team 3", 1, 3, 7, 0, 3}, Row{"chapter 2", 1, 1, 45, 0, 3},
                           Row{"round byte 2", 1, 1, 7, 2, 3}, Row{"mission 0", 1, 1, 7, 0, 0},
                           Row{"mission 14", 1, 1, 7, 0, 14}}) {
        RollStage s;
        s.stage = row.stage;
        s.round = row.round;
        s.mission = row.mission;
        RollRig rig(s);
        rig.boot->enemy_roll = row.enemies;
        // An entry put in beforehand, so that the check for an empty list proves the roll cleared
        // it even though it did nothing else.
        rig.boot->weapon_replacements = {{8, 1, 3, 3}};
        const std::vector<std::uint8_t> before = rig.boot->ee_ram;
        rig.roll(row.team);
        EXPECT_TRUE(rig.boot->ee_ram == before) << row.what;
        EXPECT_TRUE(rig.log.lines.empty()) << row.what;
        EXPECT_TRUE(rig.boot->randomizer_lines.empty()) << row.what;
        EXPECT_TRUE(rig.boot->weapon_replacements.empty()) << row.what;
    }
}

TEST(EnemyRolls, TheGuardsEdgesStillRoll) {
    // The last values inside the limits: round byte 1 where 2 is refused, and missions 1 and 13
    // where 0 and 14 are.
    for (const auto& [round, mission] : {std::pair<std::uint8_t, std::uint8_t>{1, 3}, {0, 13}, {0, 1}}) {
        RollStage s;
        s.round = round;
        s.mission = mission;
        RollRig rig(s);
        const std::vector<std::uint8_t> before = rig.boot->ee_ram;
        rig.roll(1);
        const std::string what = "round byte " + std::to_string(round) + ", mission " + std::to_string(mission);
        EXPECT_FALSE(rig.boot->ee_ram == before) << what;
        EXPECT_FALSE(rig.boot->randomizer_lines.empty()) << what;
    }
}

TEST(EnemyRolls, TheLastAttemptClassRollsNothing) {
    RollRig rig;
    rig.boot->attempt_class = 2;
    const std::vector<std::uint8_t> before = rig.boot->ee_ram;
    rig.roll();
    EXPECT_TRUE(rig.boot->ee_ram == before);
    // Unlike the other guards, this one leaves a line in the log, while RAM stays as it was.
    EXPECT_EQ(rig.log.lines, std::vector<std::string>{"randomizer: round 1 mission 3: enemy rolls off for this boot "
                                                      "(the heap ran out with them)"});
}

TEST(EnemyRolls, EnemySquadsGetNewSuitsAndWeaponsAndKeptSquadsKeepTheirEntries) {
    RollStage s;
    // Without an entry of its own, group 11 no longer shares group 8's. That leaves squads 8 and 9
    // to roll, the two that the summary line counts.
    s.group11_entry = -1;
    RollRig rig(s);
    // Copied before the roll, because the comparison below looks the entries up again through the
    // table as it is then.
    const std::vector<std::uint8_t> player = rig.entry_bytes(rig.entry_of(0));
    const std::vector<std::uint8_t> story = rig.entry_bytes(rig.entry_of(10));
    rig.roll();

    EXPECT_EQ(rig.lines_of(8), (std::vector<std::string>{
                                   melee_line(12345, 8),
                                   "round 1 mission 3: enemy squad 8 (enemy.mdl, rifle.mdl) -> suit.mdl, gun.mdl [vf/suit.typ]"}));
    // Group 9 has a melee weapon already: no melee line.
    EXPECT_EQ(rig.lines_of(9), (std::vector<std::string>{
                                   "round 1 mission 3: enemy squad 9 (guard.mdl, rifle.mdl) -> suit.mdl, gun.mdl [vf/suit.typ]"}));
    EXPECT_EQ(rig.lines_of(10), (std::vector<std::string>{
                                    "round 1 mission 3: enemy squad 10 (enemy.mdl) kept: a story unit (ability 1, invulnerable)"}));
    // The four player groups show the same entry bytes, so one copy serves for all of them.
    for (std::uint32_t g : {0u, 1u, 2u, 3u}) EXPECT_EQ(rig.entry_bytes(rig.entry_of(g)), player) << g;
    EXPECT_EQ(rig.entry_bytes(rig.entry_of(10)), story);

    // The new names are in the rewritten lists; group 8's entry points at them.
    const std::int16_t type = rig.s16(rig.entry_of(8));
    const std::int16_t weapon = rig.s16(rig.entry_of(8) + 6);
    const std::uint32_t types = RollStage::kTable + rig.boot->read32(RollStage::kTable + 16);
    const std::uint32_t weapons = RollStage::kTable + rig.boot->read32(RollStage::kTable + 20);
    // The names start 2 bytes into a list and follow one another without an index, so name n is
    // reached by skipping n strings.
    std::uint32_t at = types + 2;
    for (std::int16_t i = 0; i < type; ++i) at = rig.boot->skip_string(at);
    EXPECT_EQ(rig.boot->read_string(at, 256), "vf/suit.typ");
    at = weapons + 2;
    for (std::int16_t i = 0; i < weapon; ++i) at = rig.boot->skip_string(at);
    EXPECT_EQ(rig.boot->read_string(at, 256), "wp/gun.typ");
    // Type slot 3 and weapon slot 3 are still used by the story unit: suit and gun are appended.
    EXPECT_EQ(type, 5);
    EXPECT_EQ(weapon, 4);
    EXPECT_GE(rig.s16(rig.entry_of(8) + 12), 0);
    ASSERT_EQ(rig.log.lines.size(), 1u);
    EXPECT_NE(rig.log.lines[0].find("2 enemy squads rolled"), std::string::npos) << rig.log.lines[0];
}

TEST(EnemyRolls, AnEndingSquadAndAStorySlotPastTheListAreKept) {
    RollStage s;
    s.stage = 1;
    // Slot 40 lies past the end of the type list, so there are no names to print and the brackets
    // stay empty. The squad is still recognised as a story unit and kept.
    s.story_slot = 40;
    s.story_ability = 2;
    RollRig rig(s);
    const std::vector<std::uint8_t> ending = rig.entry_bytes(rig.entry_of(9));
    rig.roll();
    EXPECT_EQ(rig.entry_bytes(rig.entry_of(9)), ending);
    // The ending squad is passed over without a line, where a kept story squad gets one.
    EXPECT_TRUE(rig.lines_of(9).empty());
    EXPECT_EQ(rig.lines_of(10), (std::vector<std::string>{"round 1 mission 3: enemy squad 10 () kept: a story unit (ability 2)"}));
}

TEST(EnemyRolls, ASecondGroupOnTheSameEntryGetsACopyInANewTable) {
    // In the default stage groups 8 and 11 both use entry 1. Group 8 rolls first and changes it in
    // place, so group 11 needs an entry of its own.
    RollRig rig;
    const std::uint32_t old_offset = rig.boot->read32(RollStage::kTable + 36);
    rig.roll();
    const std::vector<std::string> lines = rig.lines_of(11);
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    // The suffix is 17 characters long, counting the space before the bracket.
    EXPECT_EQ(last.substr(last.size() - 17), " (own unit entry)") << last;
    const std::uint32_t new_offset = rig.boot->read32(RollStage::kTable + 36);
    // The old table was four entries and an end marker, 5 * 16 bytes. The new one starts beyond
    // it, as there was no room to add an entry in place.
    EXPECT_GT(new_offset, old_offset + 5 * 16);
    // Entries 0..3 as they were (entry 1 rolled in place), the copy as entry 4, then the end.
    EXPECT_EQ(rig.s16(rig.group_row(11) + 2), 4);
    EXPECT_EQ(rig.s16(rig.group_row(8) + 2), 1);
    // Entry 5 is the end marker, sixteen 0xFF bytes, moved up one place by the copy at 4.
    EXPECT_EQ(rig.entry_bytes(rig.entries() + 5 * 16), std::vector<std::uint8_t>(16, 0xFF));
    EXPECT_EQ(rig.s16(rig.entry_of(11)), rig.s16(rig.entry_of(8)));
    EXPECT_EQ(rig.s16(rig.entry_of(11) + 2), 2);  // the rest of the entry is the old one's
}

TEST(EnemyRolls, TheSameSeedRollsTheSameTwiceAndAgainInASecondAttempt) {
    RollRig a;
    RollRig b;
    const std::vector<std::uint8_t> start = a.boot->ee_ram;
    a.roll();
    b.roll();
    EXPECT_TRUE(a.boot->ee_ram == b.boot->ee_ram);
    EXPECT_EQ(a.boot->randomizer_lines, b.boot->randomizer_lines);
    const std::vector<std::uint8_t> first = a.boot->ee_ram;
    const std::vector<std::string> lines = a.boot->randomizer_lines;
    // Only RAM and the lines are put back. Whatever else the first roll left in the boot must
    // therefore not influence the second.
    a.boot->ee_ram = start;
    a.boot->randomizer_lines.clear();
    a.roll();
    EXPECT_TRUE(a.boot->ee_ram == first);
    EXPECT_EQ(a.boot->randomizer_lines, lines);
}

TEST(EnemyRolls, OnNormalAtMostTwoUnitsCarryTheBeamWeaponInSquadsWithANewHandWeapon) {
    RollStage s;
    // Rows 0 to 11 are the gun and row 12 is the beam.
    s.hand_weapons.assign(12, "wp/gun.typ");
    s.hand_weapons.push_back("wp/beam.typ");
    std::size_t total_units = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        RollRig rig(s);
        rig.boot->seed = seed;
        rig.roll();
        std::int32_t units = 0;
        // Must stop the test when empty, since element 0 is read further down.
        ASSERT_FALSE(rig.boot->weapon_replacements.empty()) << seed;
        for (const mr::BootImage::WeaponReplacement& r : rig.boot->weapon_replacements) {
            // old_row is the weapon slot that the squad's entry names, and new_row the slot of the
            // beam that member_count of its units carry instead.
            units += r.member_count;
            // The squad's entry names the hand weapon the roll gave it: the gun, never the beam.
            EXPECT_EQ(rig.s16(rig.entry_of(static_cast<std::uint32_t>(r.group)) + 6), r.old_row) << seed;
            EXPECT_NE(r.new_row, r.old_row) << seed;
            EXPECT_TRUE(r.group == 8 || r.group == 9 || r.group == 11) << seed;
        }
        EXPECT_GE(units, 1) << seed;
        EXPECT_LE(units, 2) << seed;
        total_units += static_cast<std::size_t>(units);
        // The beam weapon is in the palette, not in any entry.
        const std::uint32_t weapons = RollStage::kTable + rig.boot->read32(RollStage::kTable + 20);
        std::uint32_t at = weapons + 2;
        // Slots refer to the rewritten weapon list, so the name is looked up after the roll, in
        // the same way as an entry's.
        for (std::int16_t i = 0; i < rig.boot->weapon_replacements[0].new_row; ++i) at = rig.boot->skip_string(at);
        EXPECT_EQ(rig.boot->read_string(at, 256), "wp/beam.typ") << seed;
    }
    // Both one and two units occur over the seeds.
    EXPECT_GT(total_units, 12u);
    // Twelve seeds with one unit each would give 12 and with two each 24. A total strictly between
    // them needs both.
    EXPECT_LT(total_units, 24u);

    // On Hard there is no beam unit; without enemy weapons neither.
    for (std::uint32_t difficulty : {2u, 1u}) {
        RollRig rig(s);
        rig.boot->difficulty = difficulty;
        rig.boot->enemy_weapons = difficulty == 2 ? 1 : 0;
        rig.roll();
        EXPECT_TRUE(rig.boot->weapon_replacements.empty()) << difficulty;
    }
}

// The weapon list's name at the weapon slot of group g's entry.
std::string entry_weapon(const RollRig& rig, std::uint32_t g) {
    // Compares names rather than slot numbers, because the roll rewrites the list and a slot can
    // mean another weapon afterwards. The slot must not be negative: the loop would skip nothing
    // and return the first name.
    const std::int16_t slot = rig.s16(rig.entry_of(g) + 6);
    std::uint32_t at = RollStage::kTable + rig.boot->read32(RollStage::kTable + 20) + 2;
    for (std::int16_t i = 0; i < slot; ++i) at = rig.boot->skip_string(at);
    return rig.boot->read_string(at, 256);
}

// Beam weapons (weapon rows 12 and 18..21 the beam, row 17 the second beam, gun everywhere else)
// are hand weapons of rolled squads only from Hard; below Hard a squad whose retail weapon is a beam
// must change it even with the enemy weapons off, from Hard it keeps it.
TEST(EnemyRolls, BeamWeaponsAsHandWeaponsOnlyFromHard) {
    struct Case {
        const char* name;
        std::uint32_t difficulty;
        std::uint8_t enemy_weapons;
        const char* retail;
        bool beam_seen;  // some rolled squad's entry names the beam
        // True when the beam must turn up in each of the 24 lookups, eight seeds times three
        // squads.
        bool beam_always;
    };
    const Case cases[] = {
        {"Normal, weapons rolled", 1, 1, "wp/rifle.typ", false, false},
        {"Hard, weapons rolled", 2, 1, "wp/rifle.typ", true, false},
        {"Normal, a retail beam must change", 1, 0, "wp/beam.typ", false, false},
        {"Hard, a retail beam is kept", 2, 0, "wp/beam.typ", true, true},
        {"Normal, the retail beam of row 17 must change", 1, 0, "wp/beam2.typ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RollStage s;
        // Rows 0 to 21, so that the last beam row is inside the list. The rows not overwritten
        // below stay the gun.
        s.hand_weapons.assign(22, "wp/gun.typ");
        for (const std::size_t row : {12u, 18u, 19u, 20u, 21u}) s.hand_weapons[row] = "wp/beam.typ";
        s.hand_weapons[17] = "wp/beam2.typ";
        s.enemy_weapon = c.retail;
        // One starts false and is raised by a single beam, the other starts true and is dropped by
        // a single other weapon. Both gather over the seeds before they are checked.
        bool seen = false, always = true;
        for (std::uint32_t seed = 1; seed <= 8; ++seed) {
            RollRig rig(s);
            rig.boot->seed = seed;
            rig.boot->difficulty = c.difficulty;
            rig.boot->enemy_weapons = c.enemy_weapons;
            rig.roll();
            // The squads that roll. Squad 10 is the story unit and keeps its weapon, so it would
            // spoil both results.
            for (const std::uint32_t g : {8u, 9u, 11u}) {
                const std::string w = entry_weapon(rig, g);
                const bool beam = w == "wp/beam.typ" || w == "wp/beam2.typ";
                seen = seen || beam;
                always = always && beam;
            }
        }
        EXPECT_EQ(seen, c.beam_seen);
        EXPECT_EQ(always, c.beam_always);
    }
}

// Only "vf/runt.typ", a suit with a built-in weapon, is in the suit pool: at most two squads of a
// boot get it, so the third rolled group (11, on group 8's entry) finds no suit and keeps sharing.
TEST(EnemyRolls, AtMostTwoSquadsGetASuitWithABuiltInWeapon) {
    RollStage s;
    s.suits = {"vf/runt.typ"};
    s.hand_weapons.assign(25, "wp/gun.typ");
    std::size_t third_kept = 0;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        RollRig rig(s);
        rig.boot->seed = seed;
        rig.roll();
        std::size_t runts = 0;
        // Adds 1 for each line that names the suit.
        for (const std::string& l : rig.boot->randomizer_lines) runts += l.find("[vf/runt.typ]") != std::string::npos;
        EXPECT_LE(runts, 2u);
        const std::vector<std::string> lines = rig.lines_of(11);
        // Counts a seed only when two squads took the suit and squad 11 then fell back to sharing.
        // Fewer than two is allowed for a seed, so the test asks for one such case in six.
        if (runts == 2 && !lines.empty() &&
            lines.back() == "round 1 mission 3: enemy squad 11 (enemy.mdl, rifle.mdl) -> shares the earlier squad's "
                            "unit entry (heap budget)")
            ++third_kept;
    }
    EXPECT_GE(third_kept, 1u);
}

}  // namespace
