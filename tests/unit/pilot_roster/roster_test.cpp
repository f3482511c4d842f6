// The pilot roster and item tables: building the roster, rank bands, loadouts, the save tables,
// item accessors, supply lists, TEAM SETUP's queries, the stage's sortie section and the sortie
// team bytes.
#include "tests/unit/pilot_roster/roster_rig.hpp"

#include "game/frontend/item_tables.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mr {
namespace {

using namespace roster_ee;
using test::RosterData;
using test::RosterRig;

// Ten bytes are used here, and kOut and kPilotList each start 0x100 bytes after the area before
// them. The record at kOut ends with a word at offset 68, so 72 bytes are enough and the three
// areas cannot overlap.
constexpr std::uint32_t kList = 0x1FA0000;  // a supply list of the tests
constexpr std::uint32_t kOut = 0x1FA0100;   // team_pilot_list's record
constexpr std::uint32_t kPilotList = 0x1FA0200;

// Takes the vector by value because it is padded in place: {1, 65} becomes 1, 65 and eight bytes
// of 255, the empty entry. More than ten ids would be cut to the first ten.
void put_list(const RosterRig& r, std::vector<std::uint8_t> ids) {
    ids.resize(10, 255);
    for (std::uint32_t i = 0; i < 10; ++i) r.set(kList + i, ids[i]);
}

// Returns all ten bytes, padding included, so a comparison also catches a stray write behind the
// last id.
std::vector<std::uint8_t> list_of(const RosterRig& r) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t i = 0; i < 10; ++i) out.push_back(r.at(kList + i));
    return out;
}

TEST(PilotRoster, BuildPointsAtTheUiFileAndResetsThePilots) {
    test::FrontEndData data = test::roster_data();
    // Stale values that the build has to overwrite. A supply list takes ten bytes, so 10 * 4 is
    // the first entry of pilot 4's list.
    data.put8(kStatistic + 4, 9).put8(kSupplyLists + 10 * 4, 1).put8(kSuitStates + 2 * 4, 2);
    RosterData roster = RosterData::standard();
    roster.pilots[4].flags = 15 | kAltFlag | kSecondOption;  // rank 15 (band 1), alt set
    // The second put replaces the standard roster that roster_data() already placed. It has to
    // come before the rig, which starts its Game from this data.
    roster.put(data);
    RosterRig r(data);
    // The first roster_base() call builds the roster, so the checks below depend on it having run.
    const std::uint32_t base = r.fe().roster_base();
    EXPECT_EQ(base, test::roster_address());
    EXPECT_EQ(r.ee().read32(kRosterWord), base);
    // Rank 0 and the alt flag cleared; band 0 chosen from rank 0, its defaults taken.
    EXPECT_EQ(r.rank(4), 0);
    EXPECT_EQ(r.ee().read32(r.record(4)) & kAltFlag, 0u);
    EXPECT_EQ(r.band(4), 0u);
    EXPECT_EQ(r.at(kStatistic + 4), 0);
    EXPECT_EQ(r.at(kSuitStates + 2 * 4), 0);
    EXPECT_EQ(r.at(kSuit + 4), 9);
    EXPECT_EQ(r.at(kWeapon + 4), 1);
    EXPECT_EQ(r.at(kShield + 4), 1);
    EXPECT_EQ(r.at(kMelee + 4), 2);
    // The build keeps kSecondOption while it clears the rank and the alt flag, and turns it into
    // option 2 for pilot 4. Pilot 5, next in the table, gets 0.
    EXPECT_EQ(r.at(kOptionA + 4), 2);  // bit 9 set
    EXPECT_EQ(r.at(kOptionA + 5), 0);
    // 255 in the first entry means an empty list; the 1 planted above is gone.
    EXPECT_EQ(r.at(kSupplyLists + 10 * 4), 255);
    EXPECT_EQ(r.at(kAvailability + 0), 2);
    EXPECT_EQ(r.at(kAvailability + 1), 2);
    EXPECT_EQ(r.at(kAvailability + 2), 0);
    // The build puts pilots 0 and 1 in the first two slots and leaves the third empty (255). The
    // remembered slots and the current ones start out equal.
    EXPECT_EQ(r.at(kRememberedSortie + 0), 0);
    EXPECT_EQ(r.at(kRememberedSortie + 1), 1);
    EXPECT_EQ(r.at(kRememberedSortie + 2), 255);
    EXPECT_EQ(r.at(kSortieSlots + 0), 0);
    EXPECT_EQ(r.at(kSortieSlots + 1), 1);
    EXPECT_EQ(r.at(kSortieSlots + 2), 255);
    EXPECT_EQ(r.at(kTeamSetupByte), 33);
    // The save tables follow the records.
    EXPECT_EQ(r.at(kSavedRank + 4), 0);
    // A second call finds the roster built and keeps what changed since.
    r.set(r.record(4), 7);
    // Building again would reset rank 7 to 0, as it did with rank 15 above, so the 7 shows that a
    // nonzero roster word stops a second build.
    EXPECT_EQ(r.fe().roster_base(), base);
    EXPECT_EQ(r.rank(4), 7);
}

// Without a UI data file there is nothing to build the roster from: the word stays 0 (a build
// would find it 0 again and start over without end).
TEST(PilotRoster, NoUiDataFileLeavesTheWordZero) {
    // roster_data() is not used here because it would put the UI file in place; only the stage's
    // sortie section is added.
    test::FrontEndData data;
    test::put_stage_sortie(data, 0, 0);
    RosterRig r(data);
    EXPECT_EQ(r.fe().roster_base(), 0u);
    // Calling the build directly has to return as well, not just the call through roster_base().
    r.fe().build_pilot_roster();
    EXPECT_EQ(r.ee().read32(kRosterWord), 0u);
    // The slot defaults do not depend on the UI file: pilot 1 is in the second remembered slot
    // even though the word is 0.
    EXPECT_EQ(r.at(kRememberedSortie + 1), 1);
}

// The directions are easy to mix up: load_pilot_tables() copies from the records to the saved
// tables, and store_pilot_tables() writes the tables back into the records.
TEST(PilotRoster, StoreAndLoadTablesCarryRankAltAndBand) {
    RosterRig r;
    const FrontEnd fe = r.fe();
    fe.roster_base();
    // The record's first word packs the rank in the low byte and the band in bits 10 to 15. The
    // 0xABCD half and kSecondOption are there to show that storing leaves the other bits alone.
    r.ee().write32(r.record(3), 0xABCD0000u | kSecondOption | (5u << 10) | kAltFlag | 17u);
    fe.load_pilot_tables();
    EXPECT_EQ(r.at(kSavedRank + 3), 17);
    EXPECT_EQ(r.at(kSavedAlt + 3), 1);
    EXPECT_EQ(r.at(kSavedBand + 3), 5);
    // These three values differ from what was loaded, so the final word can only come from the
    // tables.
    r.set(kSavedRank + 3, 12);
    r.set(kSavedAlt + 3, 2);      // only bit 0 counts
    r.set(kSavedBand + 3, 0x47);  // only the low six bits count
    fe.store_pilot_tables();
    // 0x47 & 0x3F is 7, and bit 0 of 2 is 0, so the band becomes 7 and the alt flag is cleared.
    // The upper half and the second option survive because the store replaces just its own fields.
    EXPECT_EQ(r.ee().read32(r.record(3)), 0xABCD0000u | kSecondOption | (7u << 10) | 12u);
}

// A rank in bands 0 and 1 (both match): the alt flag takes the second.
TEST(PilotRoster, AltFlagTakesTheSecondMatchingBand) {
    // Band 3 gets the range 0 to 5, so rank 0 lies in band 0 and in band 3. The gap between them
    // shows that band indices are reported, not the position among the matches.
    RosterData roster = RosterData::standard();
    roster.pilots[2].bands[3] = roster.pilots[2].bands[1];
    roster.pilots[2].bands[3].lower = 0;
    roster.pilots[2].bands[3].upper = 5;
    roster.pilots[2].bands[3].suit = 77;
    RosterRig r(test::roster_data(roster));
    const FrontEnd fe = r.fe();
    fe.roster_base();
    std::uint8_t first = 0, second = 0;
    // The return value is the number of matching bands; the two indices come back through the
    // reference arguments.
    EXPECT_EQ(fe.pilot_rank_bands(2, first, second), 2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 3);
    // The flag has to be set after the build, which clears it. Setting it does not move the band
    // by itself: select_rank_band() must run again.
    r.ee().write32(r.record(2), r.ee().read32(r.record(2)) | kAltFlag);
    fe.select_rank_band(2);
    EXPECT_EQ(r.band(2), 3u);
    // pilot_band_byte() reads from the band now selected, so it returns band 3's suit 77.
    EXPECT_EQ(fe.pilot_band_byte(2, kBandSuit), 77);
    // One band only (pilot 1 at rank 0): the alt flag has no effect.
    r.ee().write32(r.record(1), r.ee().read32(r.record(1)) | kAltFlag);
    fe.select_rank_band(1);
    EXPECT_EQ(r.band(1), 0u);
}

TEST(PilotRoster, RefreshKeepsAnAllowedWeaponAndTakesTheBandsOthers) {
    RosterRig r;
    const FrontEnd fe = r.fe();
    fe.roster_base();
    // An 8-bit write changes the rank alone and leaves the flags and band in the same word. The
    // band is still 0 until the refresh.
    r.set(r.record(6), 12);  // band 1: weapons 0, 1, 3, 4
    r.set(kWeapon + 6, 4);
    r.set(kShield + 6, 9);
    // The refresh selects the band for the new rank, takes its suit, shield and melee, and updates
    // the saved tables. Weapon 4 stays because band 1's mask has it, while shield 9 is replaced by
    // the band's 2.
    fe.refresh_pilot_loadout(6);
    EXPECT_EQ(r.band(6), 1u);
    EXPECT_EQ(r.at(kSuit + 6), 14);
    EXPECT_EQ(r.at(kWeapon + 6), 4);
    EXPECT_EQ(r.at(kShield + 6), 2);
    EXPECT_EQ(r.at(kMelee + 6), 3);
    EXPECT_EQ(r.at(kSavedRank + 6), 12);
    r.set(kWeapon + 6, 2);  // not in band 1's mask
    fe.refresh_pilot_loadout(6);
    // With weapon 2 refused, the refresh falls back to band 1's own weapon, 3.
    EXPECT_EQ(r.at(kWeapon + 6), 3);
}

TEST(PilotRoster, MasterCheatKeepsThePlayersLoadout) {
    GameOptions options;
    options.randomizer.cheat_master = true;
    RosterRig r(test::roster_data(), options);
    const FrontEnd fe = r.fe();
    fe.roster_base();
    r.set(r.record(6), 12);
    r.set(kWeapon + 6, 2);
    fe.refresh_pilot_loadout(6);
    // Rank 12 would select band 1, whose mask lacks weapon 2. Under the cheat both the band from
    // the build and the weapon stay as they were.
    EXPECT_EQ(r.band(6), 0u);
    EXPECT_EQ(r.at(kWeapon + 6), 2);
    EXPECT_EQ(r.at(kSavedRank + 6), 12);  // the tables are still stored
}

// A case of the randomized suit: pilot `pilot` in sortie slot `slot` wears suit 23 with the
// randomizer on or off at `difficulty`; the sortie shows suit `shown`.
test::RosterCase suit_23_case(const char* name, bool on, std::int32_t difficulty, std::uint32_t slot,
                              std::uint8_t pilot, std::int32_t shown) {
    // Both lambdas capture by value because they run after this function has returned, when its
    // parameters no longer exist.
    return {name,
            [=](test::FrontEndData&, RosterData&, GameOptions& options) {
                options.randomizer.enabled = on;
                options.randomizer.difficulty = difficulty;
            },
            [=](const RosterRig& r) {
                // The slot table is indexed by slot and holds a pilot; the suit table is indexed
                // by pilot. sortie_suit() goes through both.
                r.set(kSortieSlots + slot, pilot);
                r.set(kSuit + pilot, 23);
                EXPECT_EQ(r.fe().sortie_suit(static_cast<std::int32_t>(slot)), shown);
            }};
}

// The edge cases of the roster and its queries, one row each.
TEST(PilotRoster, EdgeCases) {
    test::run_roster_cases({
        {"a rank in no band writes 63 and reads as no band",
         [](test::FrontEndData&, RosterData& roster, GameOptions&) {
             roster.pilots[5].bands[0].lower = 1;  // rank 0 lies in no band
             // If a query fell back to band 0, this full mask would make pilot_weapon_allowed()
             // return 1 instead of the expected 0.
             roster.pilots[5].bands[0].weapons = 0xFFFFFFFF;
             roster.pilots[5].bands[0].supplies.fill({});
         },
         [](const RosterRig& r) {
             // Bands are 220 bytes apart, so index 63 is 13860 bytes on. Filling 256 bytes covers
             // a whole band even with the record's leading word in front. A read there would give
             // 0xEE, not 0.
             const FrontEnd fe = r.fe();
             // Band 63's block would lie 14 KB past the record: poison it to show it is never read.
             r.ee().fill(r.record(5) + 220 * 63, 256, 0xEE);
             fe.select_rank_band(5);
             // 63 is the largest value that the six-bit field can hold, which is why it can stand
             // for no band.
             EXPECT_EQ(r.band(5), 63u);
             EXPECT_EQ(fe.pilot_band_byte(5, kBandSuit), 0);
             EXPECT_EQ(fe.pilot_weapon_allowed(5, 1), 0u);
             EXPECT_EQ(fe.item_offer_code(5, 1), 0);
             EXPECT_EQ(fe.weapon_list_index(5), 0);
         }},
        {"supply add appends, refuses a duplicate and a full list",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             put_list(r, {1, 65});
             // 0 means the id was added and 1 that the list was left as it was. The new id takes
             // the first 255.
             EXPECT_EQ(fe.supply_list_add(129, kList), 0);
             EXPECT_EQ(list_of(r),
                       (std::vector<std::uint8_t>{1, 65, 129, 255, 255, 255, 255, 255, 255, 255}));
             EXPECT_EQ(fe.supply_list_add(65, kList), 1);
             put_list(r, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
             EXPECT_EQ(fe.supply_list_add(11, kList), 1);
             EXPECT_EQ(list_of(r), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
         }},
        {"supply has: present, absent, any id in a full list",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             put_list(r, {1, 65});
             EXPECT_TRUE(fe.supply_list_has(65, kList));
             EXPECT_FALSE(fe.supply_list_has(2, kList));
             put_list(r, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
             // Id 30 is not among the ten, yet the answer is true. A true result therefore proves
             // the id is present only when the list still has a 255.
             EXPECT_TRUE(fe.supply_list_has(30, kList));
         }},
        {"supply remove closes the gap; the last of ten leaves a trailing 255",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             put_list(r, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
             // Id 10 sits in the last byte, so nothing follows it to move down and 255 takes its
             // place.
             EXPECT_EQ(fe.supply_list_remove(10, kList), 0);
             EXPECT_EQ(list_of(r), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 255}));
             // Ids 3 to 9 each move down one byte, and the list now ends in two 255s. Asking for 2
             // again returns 1, for not found.
             EXPECT_EQ(fe.supply_list_remove(2, kList), 0);
             EXPECT_EQ(list_of(r), (std::vector<std::uint8_t>{1, 3, 4, 5, 6, 7, 8, 9, 255, 255}));
             EXPECT_EQ(fe.supply_list_remove(2, kList), 1);
         }},
        {"supply cost sums the entries; an unknown id costs -1, an empty byte 0",
         [](test::FrontEndData& data, RosterData&, GameOptions&) {
             // After the id, put_item() takes the cost, the amount, the type, the third byte and
             // the value. Ids 1, 65 and 130 belong to three different item classes.
             test::put_item(data, 1, 4, 0, 0, 0, 0);
             test::put_item(data, 65, 7, 0, 0, 0, 0);
             test::put_item(data, 130, 9, 0, 0, 0, 0);
         },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             put_list(r, {1, 65, 130, 40});
             // Id 40 has no entry and lowers the sum by one: 4 + 7 + 9 - 1 is 19. The six padding
             // bytes add nothing.
             EXPECT_EQ(fe.supply_list_cost(kList), 4 + 7 + 9 - 1);
             EXPECT_EQ(fe.item_cost(255), 0);
             EXPECT_EQ(fe.item_cost(40), -1);
         }},
        {"item_value(1) reads id 2's entry, (65) and (129) their own",
         [](test::FrontEndData& data, RosterData&, GameOptions&) {
             // Each entry has a value of its own, so the result shows which entry was read.
             test::put_item(data, 1, 0, 0, 0, 0, 111);
             test::put_item(data, 2, 0, 0, 0, 0, 222);
             test::put_item(data, 65, 0, 0, 0, 0, 333);
             test::put_item(data, 66, 0, 0, 0, 0, 444);
             test::put_item(data, 129, 0, 0, 0, 0, 555);
         },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             EXPECT_EQ(fe.item_value(1), 222);
             EXPECT_EQ(fe.item_value(65), 333);
             EXPECT_EQ(fe.item_value(129), 555);
             EXPECT_EQ(fe.item_value(-1), -1);
             EXPECT_EQ(fe.item_value(255), 0);
             // An unknown id is worth 0 here but costs -1 in item_cost(), so the two accessors
             // cannot share one test for a missing item.
             EXPECT_EQ(fe.item_value(40), 0);
         }},
        {"item byte accessors by class and for 255 and unknown ids",
         [](test::FrontEndData& data, RosterData&, GameOptions&) {
             test::put_item(data, 88, 3, 42, 6, 8, 0);
         },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             EXPECT_EQ(fe.item_amount(88), 42);
             EXPECT_EQ(fe.item_type(88), 6);
             EXPECT_EQ(fe.item_byte3(88), 8);
             EXPECT_EQ(fe.item_amount(255), -1);
             EXPECT_EQ(fe.item_type(255), 255);
             EXPECT_EQ(fe.item_byte3(255), 0);
             EXPECT_EQ(fe.item_amount(89), -1);
             EXPECT_EQ(fe.item_type(89), 255);
             // The third byte is the one accessor of these three that tells an unknown id (255)
             // from the empty id (0); amount and type answer alike for both.
             EXPECT_EQ(fe.item_byte3(89), 255);
             EXPECT_EQ(item_class(34), -1);
             EXPECT_EQ(item_class(158), 2);
         }},
        {"sortie_suit: pilot 20's 23 is 30 always, pilot 19's 28 is 31, others' 23 stays",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             r.set(kSortieSlots + 0, 20);
             r.set(kSuit + 20, 23);
             r.set(kSortieSlots + 1, 19);
             r.set(kSuit + 19, 28);
             r.set(kSortieSlots + 2, 18);
             r.set(kSuit + 18, 23);
             // The randomizer is off in this case, so pilot 20's change from 23 to 30 does not
             // depend on it.
             EXPECT_EQ(fe.sortie_suit(0), 30);
             EXPECT_EQ(fe.sortie_suit(1), 31);
             EXPECT_EQ(fe.sortie_suit(2), 23);
             r.set(kSuit + 18, 26);
             // Suit 26 shows as 32 for pilot 18, a pilot whose 23 is left alone.
             EXPECT_EQ(fe.sortie_suit(2), 32);
             r.set(kSortieSlots + 2, 255);
             EXPECT_EQ(fe.sortie_suit(2), -1);
         }},
        suit_23_case("sortie_suit: pilot 19's 23 becomes 30 with the randomizer on at difficulty 2", true, 2,
                     0, 19, 30),
        suit_23_case("sortie_suit: pilot 19's 23 stays at difficulty 1", true, 1, 0, 19, 23),
        suit_23_case("sortie_suit: pilot 19's 23 stays with the randomizer off at difficulty 2", false, 2, 0,
                     19, 23),
        suit_23_case("sortie_suit: pilot 7's 23 becomes 30 at difficulty 3", true, 3, 1, 7, 30),
        {"stage_unlock_mask clears the eleven bits for good",
         [](test::FrontEndData& data, RosterData&, GameOptions&) { data.put16(kEeStageNumber, 5); },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             // 0x3F4F is bits 0 to 3, bit 6 and bits 8 to 13, eleven in all. The sortie section
             // opens all 32 bits, so exactly these are missing from the result.
             EXPECT_EQ(fe.stage_unlock_mask(), 0xFFFFFFFFu & ~0x3F4Fu);
             // Setting these thirteen bytes to 1 does not bring any of the eleven bits back.
             for (std::uint32_t b = 0x333364; b <= 0x333370; ++b) r.set(b, 1);
             EXPECT_EQ(fe.stage_unlock_mask(), 0xFFFFFFFFu & ~0x3F4Fu);
         }},
        {"stage_unlock_mask in chapter 3 with bits 5..7 of the campaign word",
         [](test::FrontEndData& data, RosterData&, GameOptions&) {
             // Stage 51 lies in chapter 3, and 0xE0 sets bits 5 to 7. The mask then lacks bits 14,
             // 15 and 22 to 31, although the section opens them.
             data.put16(kEeStageNumber, 51).put8(kEeCampaignBlock, 0xE0);
         },
         [](const RosterRig& r) { EXPECT_EQ(r.fe().stage_unlock_mask(), 0x3F3FFFu); }},
        {"stage_unlock_mask with the unlock-all cheat outside chapter 3 keeps the word",
         [](test::FrontEndData&, RosterData&, GameOptions& options) {
             options.randomizer.cheat_unlock = true;
         },
         [](const RosterRig& r) { EXPECT_EQ(r.fe().stage_unlock_mask(), 0xFFFFFFFFu); }},
        {"first_open_sortie_slot: 2 with three open slots and 0 and 1 filled",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             EXPECT_EQ(fe.sortie_slot_count(), 3);
             r.set(kSortieSlots + 0, 4);
             r.set(kSortieSlots + 1, 5);
             r.set(kSortieSlots + 2, 255);
             EXPECT_EQ(fe.first_open_sortie_slot(), 2);
             r.set(kSortieSlots + 2, 6);
             // With no empty slot left the answer is the last open slot, 2, so a caller can get a
             // slot that is already filled.
             EXPECT_EQ(fe.first_open_sortie_slot(), 2);
             r.set(kSortieSlots + 1, 255);
             EXPECT_EQ(fe.first_open_sortie_slot(), 1);
             r.set(kSortieSlots + 0, 255);
             // Slots 0 and 1 are both empty here and the lower one wins.
             EXPECT_EQ(fe.first_open_sortie_slot(), 0);
         }},
        {"first_open_sortie_slot with two open slots",
         [](test::FrontEndData& data, RosterData&, GameOptions&) { test::put_stage_sortie(data, 0x100, 0); },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             EXPECT_EQ(fe.sortie_slot_count(), 2);
             r.set(kSortieSlots + 0, 4);
             // The build put pilot 1 in slot 1, so both open slots are filled and the last of
             // them, 1, is returned.
             EXPECT_EQ(fe.first_open_sortie_slot(), 1);
             r.set(kSortieSlots + 0, 255);
             EXPECT_EQ(fe.first_open_sortie_slot(), 0);
         }},
        {"team_pilot_list: sortie pilots first, then the available ones in index order",
         [](test::FrontEndData& data, RosterData&, GameOptions&) {
             for (std::uint32_t q = 0; q < 30; ++q) data.put16(kPilotSprites + 2 * q, 100 + q);
         },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             r.set(kSortieSlots + 0, 7);
             r.set(kSortieSlots + 1, 255);
             r.set(kSortieSlots + 2, 2);
             // The build makes pilots 0 and 1 available; without this clearing they would show up
             // in the list too.
             r.ee().fill(kAvailability, 30, 0);
             // Pilot 25 gets 1 and the others 2, to show that both values count as available. The
             // bytes are set out of index order on purpose, since the list has to come out sorted.
             for (const std::uint32_t q : {2u, 7u, 9u, 3u, 25u}) r.set(kAvailability + q, q == 25 ? 1 : 2);
             r.set(kTeamSetupWord, 9);
             EXPECT_EQ(fe.team_pilot_list(kOut, kPilotList), kOut);
             // A filled slot gives the pilot's sprite number plus 45: pilot 7 has sprite 107, so
             // 152. The empty slot 1 gives 43 instead.
             EXPECT_EQ(r.ee().read16(kOut + 0), 107 + 45);
             EXPECT_EQ(r.ee().read16(kOut + 2), 1 + 42);
             EXPECT_EQ(r.ee().read16(kOut + 4), 102 + 45);
             // Pilots 2 and 7 are available but already in the sortie, so they are left out here.
             // 0xFFFF ends both the pilot list and the sprite list in the record.
             const std::vector<std::uint16_t> listed = {3, 9, 25, 0xFFFF};
             for (std::uint32_t k = 0; k < listed.size(); ++k) {
                 EXPECT_EQ(r.ee().read16(kPilotList + 2 * k), listed[k]) << k;
                 EXPECT_EQ(r.ee().read16(kOut + 6 + 2 * k), listed[k] == 0xFFFF ? 0xFFFF : 145 + listed[k])
                     << k;
             }
             // The count covers the listed pilots without the terminator and without the two in
             // the sortie.
             EXPECT_EQ(r.ee().read32(kOut + 68), 3u);
             const std::vector<std::uint8_t> ordered = {7, 2, 3, 9, 25};
             for (std::uint32_t k = 0; k < ordered.size(); ++k)
                 EXPECT_EQ(r.at(kOrderedPilots + k), ordered[k]);
             EXPECT_EQ(r.at(kOrderedCount), 5);
             // The cursor is the place of the team setup word's pilot in the ordered list: pilot 9
             // is at index 3 of 7, 2, 3, 9, 25.
             EXPECT_EQ(r.at(kOrderedCursor), 3);
         }},
        {"weapon_list_index: the weapon's place among the band's weapons",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             r.set(kWeapon + 3, 3);  // band 0 weapons 0, 1, 3
             // Weapon 2 is skipped when counting, so weapon 3 is at index 2. A weapon outside the
             // mask gives 0, the same answer as the first weapon.
             EXPECT_EQ(fe.weapon_list_index(3), 2);
             r.set(kWeapon + 3, 2);
             EXPECT_EQ(fe.weapon_list_index(3), 0);
             // The pilots are 0 to 29, so 30 is the first index out of range.
             EXPECT_EQ(fe.weapon_list_index(30), 0);
             EXPECT_EQ(fe.pilot_weapon_allowed(30, 0), 0u);
             EXPECT_EQ(fe.pilot_weapon_allowed(3, 3), 1u);
             EXPECT_EQ(fe.pilot_weapon_allowed(3, 2), 0u);
         }},
        {"item_offer_code from the band's supply table",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             // The code is 0x8000, plus the class in the second byte, plus the id's offset in its
             // class: id 65 is class 1, offset 1, so 0x8101. 0 means no offer.
             EXPECT_EQ(fe.item_offer_code(3, 1), 0x8001);
             EXPECT_EQ(fe.item_offer_code(3, 2), 0);  // band 1 only
             EXPECT_EQ(fe.item_offer_code(3, 65), 0x8101);
             EXPECT_EQ(fe.item_offer_code(3, 255), 0);
         }},
    });
}

TEST(PilotRoster, OfferCodeUnderTheLoadoutRoll) {
    GameOptions options;
    options.randomizer.enabled = true;
    RosterRig r(test::roster_data(), options);
    const FrontEnd fe = r.fe();
    fe.roster_base();
    // Without a roll the band decides.
    EXPECT_EQ(fe.item_offer_code(4, 2), 0);
    // A reference into the Game, so the changes below are what item_offer_code() sees on its next
    // call.
    SupplyAllowance& roll = r.game().supply_allowance();
    roll.active = true;
    roll.choices[4].set(2);
    roll.choices[4].set(153);
    EXPECT_EQ(fe.item_offer_code(4, 2), 0x8002);
    EXPECT_EQ(fe.item_offer_code(4, 1), 0);  // the band offers it, the roll does not
    EXPECT_EQ(fe.item_offer_code(30, 2), 0);
    // Ids 153..158 also need the suit's set.
    r.set(kSuit + 4, 12);
    EXPECT_EQ(fe.item_offer_code(4, 153), 0);
    roll.cannon_gear[12].set(153);
    // Both sets now hold 153: the pilot's choices and the gear of suit 12. 153 is 25 past 128, the
    // start of class 2.
    EXPECT_EQ(fe.item_offer_code(4, 153), 0x8200 | 25);
    r.set(kSuit + 4, 30);
    // The gear set is looked up by the suit worn now, so suit 12's entry does not help once the
    // pilot wears suit 30.
    EXPECT_EQ(fe.item_offer_code(4, 153), 0);
}

TEST(PilotRoster, SortieTeamBytes) {
    test::FrontEndData data = test::roster_data();
    // Each table gets a number range of its own, so a result shows both the table and the index:
    // 157 is weapon 7 and 205 is shield 5.
    for (std::uint32_t i = 0; i < 40; ++i)
        data.put8(kSuitUnitTypes + i, 100 + i)
            .put8(kWeaponTypes + i, 150 + i)
            .put8(kShieldTypes + i, 200 + i);
    for (std::uint32_t i = 0; i < 6; ++i) data.put8(kMeleeTypes + i, 50 + i);
    RosterRig r(data);
    const FrontEnd fe = r.fe();
    fe.roster_base();
    struct Row {
        // The first six members are written to the tables for slot 0; the five on the next line
        // are the bytes expected in the sortie team.
        std::uint8_t pilot, suit, weapon, shield, melee, option;
        std::uint8_t unit, weapon_type, shield_type, melee_type, option_byte;
    };
    // The option byte is the option plus one, so option 0 gives 1 and 2 gives 3, while 5 ends up
    // as 2. In the first row suit 12 gives 112 and melee 4 gives 54.
    const std::vector<Row> rows = {
        {3, 12, 7, 5, 4, 1, 112, 157, 205, 54, 2},
        {3, 12, 4, 5, 9, 5, 112, 177, 205, 2, 2},    // weapon 4 becomes 27; melee 9 and option 5 clamp
        {3, 10, 5, 5, 0, 0, 110, 155, 205, 50, 1},   // suit 10 keeps weapons 4 and 5
        {3, 12, 9, 5, 0, 2, 112, 159, 200, 50, 3},   // a two-handed weapon takes shield 0
        {3, 12, 10, 5, 0, 2, 112, 160, 200, 50, 3},  // so does the other one
        {3, 12, 30, 17, 0, 0, 112, 23, 2, 50, 1},    // beyond the tables
        {19, 28, 3, 5, 0, 0, 131, 153, 200, 50, 1},  // experimental suit 31 takes shield 0
        {20, 40, 3, 5, 0, 0, 13, 153, 205, 50, 1},   // a suit above 33 is unit type 13
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "pilot " << int{row.pilot} << " suit " << int{row.suit}
                                          << " weapon " << int{row.weapon});
        // The rows share one rig, so each writes all three slots and each loadout value of its
        // pilot. Nothing from an earlier row can reach the result.
        r.set(kSortieSlots + 0, row.pilot);
        r.set(kSortieSlots + 1, 255);
        r.set(kSortieSlots + 2, 255);
        r.set(kSuit + row.pilot, row.suit);
        r.set(kWeapon + row.pilot, row.weapon);
        r.set(kShield + row.pilot, row.shield);
        r.set(kMelee + row.pilot, row.melee);
        r.set(kOptionA + row.pilot, row.option);
        fe.write_sortie_team();
        // Each slot has eight bytes in the team block; slot 0 starts at its base and slot 1 at 8.
        EXPECT_EQ(r.at(kSortieTeam + 0), row.unit);
        EXPECT_EQ(r.at(kSortieTeam + 1), row.weapon_type);
        EXPECT_EQ(r.at(kSortieTeam + 2), row.shield_type);
        EXPECT_EQ(r.at(kSortieTeam + 3), row.melee_type);
        EXPECT_EQ(r.at(kSortieTeam + 5), row.option_byte);
        // Empty slots.
        EXPECT_EQ(r.at(kSortieTeam + 8 + 0), 255);
        // An empty slot gets the same weapon type 23 and shield type 2 as numbers beyond the
        // tables; unit type 255 is what sets it apart.
        EXPECT_EQ(r.at(kSortieTeam + 8 + 1), 23);
        EXPECT_EQ(r.at(kSortieTeam + 8 + 2), 2);
        EXPECT_EQ(r.at(kSortieTeam + 8 + 3), 2);
        EXPECT_EQ(r.at(kSortieTeam + 8 + 5), 2);
    }
}

}  // namespace
}  // namespace mr
