// Pilot ranks, item states, the NEW passes and markers, scripted and campaign ranks, availability.
#include "tests/unit/pilot_roster/roster_rig.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mr {
namespace {

using namespace roster_ee;
using test::RosterBand;
using test::RosterData;
using test::RosterRig;

// Address of pilot p's state for weapon j in half h. A pilot has 54 bytes, 27 weapons with two
// halves side by side: pilot 3, weapon 4, half 0 lies at 162 + 8 = 170.
std::uint32_t weapon_state(std::uint32_t p, std::uint32_t j, std::uint32_t h) {
    return kWeaponStates + 54 * p + 2 * j + h;
}
// The same layout with 17 shields, 34 bytes a pilot. Shield 16 in half 1 is the last byte of a
// pilot's block.
std::uint32_t shield_state(std::uint32_t p, std::uint32_t j, std::uint32_t h) {
    return kShieldStates + 34 * p + 2 * j + h;
}
// Base picks one of the supply state tables. Each pilot has 100 bytes, so n must stay below 50: n
// = 50 for pilot 3 is offset 400, which is already pilot 4's entry 0.
std::uint32_t supply_state(std::uint32_t base, std::uint32_t p, std::uint32_t n, std::uint32_t h) {
    return base + 100 * p + 2 * n + h;
}
std::uint32_t suit_state(std::uint32_t p, std::uint32_t h) { return kSuitStates + 2 * p + h; }
std::uint32_t markers(std::uint32_t p) { return kNewMarkers + 9 * p; }

// Joins the nine marker bytes into one string, so a single comparison checks which are set and
// which are clear.
std::string marker_digits(const RosterRig& r, std::uint32_t p) {
    std::string out;
    for (std::uint32_t j = 0; j < 9; ++j) out += std::to_string(r.at(markers(p) + j));
    return out;
}

// Pilot 3 at rank 12: band 1 (preceded by band 0) newly offers weapon 4, shield 2, supply 2 and
// another suit.
void pilot3_in_band1(const RosterRig& r) {
    // The rank goes straight into the record, which leaves the item states alone, unlike
    // set_pilot_rank. It has to be written before the band is selected, since the band follows
    // from it.
    r.set(r.record(3), 12);
    r.fe().select_rank_band(3);
}

// Each case has a name, a function that edits the data, roster and options, and a function that
// acts on the rig and checks it.
TEST(PilotRanks, EdgeCases) {
    test::run_roster_cases({
        {"a rank in the same bands changes only the rank byte",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             r.set(r.record(3), 2);
             // These writes plant values in places that a band move would clear or refresh, so
             // finding them unchanged shows that the rank change stopped at the rank byte.
             r.set(weapon_state(3, 1, 0), 2);
             r.set(suit_state(3, 0), 1);
             r.set(kSupplyLists + 30, 65);
             r.set(kShield + 3, 9);  // a loadout refresh would put back 1
             fe.set_pilot_rank(3, 5);
             EXPECT_EQ(r.rank(3), 5);
             EXPECT_EQ(r.at(weapon_state(3, 1, 0)), 2);
             EXPECT_EQ(r.at(suit_state(3, 0)), 1);
             EXPECT_EQ(r.at(kSupplyLists + 30), 65);
             EXPECT_EQ(r.at(kShield + 3), 9);
         }},
        {"a band move with the same suit keeps suit state 0 and clears half 0 (alt 0 empties the list)",
         [](test::FrontEndData&, RosterData& roster, GameOptions&) {
             // Bands 2 and 3 become copies with the same suit, 50, and differ in their rank range
             // and weapon. A move between them is then a band change without a suit change.
             RosterBand& two = roster.pilots[3].bands[2];
             two = roster.pilots[3].bands[1];
             two.lower = 20;
             two.upper = 30;
             two.suit = 50;
             RosterBand& three = roster.pilots[3].bands[3];
             three = two;
             three.lower = 30;
             three.upper = 40;
             three.weapon = 4;
         },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             // Rank 25 falls in band 2, which covers 20 to 30, and the later 35 falls in band 3.
             r.set(r.record(3), 25);
             fe.select_rank_band(3);
             r.set(suit_state(3, 0), 1);
             r.set(weapon_state(3, 1, 0), 2);
             r.set(shield_state(3, 2, 0), 1);
             r.set(supply_state(kSupplyStates1, 3, 49, 0), 1);
             // A half 1 state beside the half 0 ones, to show that the clearing keeps to its own
             // half.
             r.set(weapon_state(3, 1, 1), 2);
             r.set(kSupplyLists + 30, 65);
             r.set(kWeapon + 3, 2);
             fe.set_pilot_rank(3, 35);
             EXPECT_EQ(r.band(3), 3u);
             // The suit state survives because both bands name suit 50; the item states of half 0
             // are cleared all the same.
             EXPECT_EQ(r.at(suit_state(3, 0)), 1);
             EXPECT_EQ(r.at(weapon_state(3, 1, 0)), 0);
             EXPECT_EQ(r.at(shield_state(3, 2, 0)), 0);
             EXPECT_EQ(r.at(supply_state(kSupplyStates1, 3, 49, 0)), 0);
             EXPECT_EQ(r.at(weapon_state(3, 1, 1)), 2);
             EXPECT_EQ(r.at(kSupplyLists + 30), 255);
             EXPECT_EQ(r.at(kWeapon + 3), 4);  // the band changed: the loadout was refreshed
             // With the alt flag set the list stays.
             r.set(r.record(3), 25);
             // ORs the flag into the whole record word, so the rank of 25 just written in its low
             // byte is kept. Rank and band go back to the start first, as the call would otherwise
             // see no band move.
             r.ee().write32(r.record(3), r.ee().read32(r.record(3)) | kAltFlag);
             fe.select_rank_band(3);
             r.set(kSupplyLists + 30, 65);
             fe.set_pilot_rank(3, 35);
             EXPECT_EQ(r.at(kSupplyLists + 30), 65);
         }},
        {"a move into another suit clears that half's suit state",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             r.set(suit_state(3, 0), 2);
             // Both halves start at 2, so the half that is cleared can be told from the one that
             // is not.
             r.set(suit_state(3, 1), 2);
             r.fe().set_pilot_rank(3, 12);
             EXPECT_EQ(r.at(suit_state(3, 0)), 0);
             EXPECT_EQ(r.at(suit_state(3, 1)), 2);  // no second band before or after
             // The loadout now holds the suit of the new band.
             EXPECT_EQ(r.at(kSuit + 3), 8);
         }},
        {"a NEW pass on an unavailable pilot changes nothing",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             // Puts the pilot where the passes would find new items, so the zeros below come from
             // the availability and not from a lack of anything new.
             pilot3_in_band1(r);
             r.set(kAvailability + 3, 0);
             fe.new_suit_states(3);
             fe.new_weapon_shield_states(3);
             fe.new_supply_states(3);
             EXPECT_EQ(r.at(suit_state(3, 0)), 0);
             EXPECT_EQ(r.at(weapon_state(3, 4, 0)), 0);
             EXPECT_EQ(r.at(shield_state(3, 2, 0)), 0);
             EXPECT_EQ(r.at(supply_state(kSupplyStates0, 3, 2, 0)), 0);
         }},
        {"newly offered elements become 2 at first sight, shield 0 only 1, common ones stay",
         [](test::FrontEndData&, RosterData& roster, GameOptions&) {
             // As bit masks, band 0 offers shield 1 and band 1 offers shields 0, 1 and 2. Shields
             // 0 and 2 are therefore new, and shield 1 is common to both.
             roster.pilots[3].bands[0].shields = 0b10;
             roster.pilots[3].bands[1].shields = 0b111;
         },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             pilot3_in_band1(r);
             // The passes skip a pilot whose availability is 0.
             r.set(kAvailability + 3, 2);
             // A planted entry that the suit pass has to wipe out.
             r.set(kSupplyLists + 30, 65);
             fe.new_suit_states(3);
             fe.new_weapon_shield_states(3);
             fe.new_supply_states(3);
             EXPECT_EQ(r.at(suit_state(3, 0)), 2);
             EXPECT_EQ(r.at(kSupplyLists + 30), 255);  // a new suit of the alt half empties the list
             EXPECT_EQ(r.at(weapon_state(3, 4, 0)), 2);
             EXPECT_EQ(r.at(weapon_state(3, 0, 0)), 0);  // offered by both bands
             // Shield 0 is new here just like shield 2, but it stops at 1 even at first sight.
             EXPECT_EQ(r.at(shield_state(3, 0, 0)), 1);
             EXPECT_EQ(r.at(shield_state(3, 2, 0)), 2);
             EXPECT_EQ(r.at(supply_state(kSupplyStates0, 3, 2, 0)), 2);
             EXPECT_EQ(r.at(supply_state(kSupplyStates0, 3, 1, 0)), 0);
             // A second pass finds them offered again: 2 becomes 1.
             fe.new_weapon_shield_states(3);
             EXPECT_EQ(r.at(weapon_state(3, 4, 0)), 1);
         }},
        {"without first sight newly offered elements become 1",
         [](test::FrontEndData& data, RosterData&, GameOptions&) { test::put_campaign_byte(data, 3, 0x01); },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             pilot3_in_band1(r);
             r.set(kAvailability + 3, 2);
             EXPECT_FALSE(fe.first_sight(3));
             fe.new_weapon_shield_states(3);
             EXPECT_EQ(r.at(weapon_state(3, 4, 0)), 1);
             // In a later round the high four bits decide.
             r.set(kEeRoundNumber, 1);
             // The low four bits are again the 1 that gave false above, so the true result has to
             // come from the high four, here 2.
             r.set(0x33335B + 0x200 + 3, 0x21);
             EXPECT_TRUE(fe.first_sight(3));
         }},
        {"marks for an available-1 pilot without a state 2 are B+0 and B+8 only",
         [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             r.set(kAvailability + 6, 1);
             // A state of 1 is not enough to set a marker; the item markers need a 2.
             r.set(weapon_state(6, 3, 0), 1);
             // Every marker starts set, so the zeros in the result prove that the call clears as
             // well as sets.
             r.ee().fill(markers(6), 9, 1);
             r.fe().mark_new_items(6);
             EXPECT_EQ(marker_digits(r, 6), "100000001");
         }},
        {"marks by half and kind", [](test::FrontEndData&, RosterData&, GameOptions&) {},
         [](const RosterRig& r) {
             // Unlike the case before, the pilot has availability 2, and the first digit stays 0.
             r.set(kAvailability + 6, 2);
             r.set(suit_state(6, 1), 2);
             // Shield 16, supply 49 and weapon 26 are the last entries of their tables, so the
             // scan has to reach the end of each. The shield sits in half 0 and the other states
             // in half 1, which mixes the halves in one result.
             r.set(shield_state(6, 16, 0), 2);
             r.set(supply_state(kSupplyStates2, 6, 49, 1), 2);
             r.set(weapon_state(6, 26, 1), 2);
             r.fe().mark_new_items(6);
             EXPECT_EQ(marker_digits(r, 6), "010101011");
         }},
        {"apply_mission_ranks in round 2 changes no rank",
         [](test::FrontEndData& data, RosterData&, GameOptions&) {
             // Rounds count from 0, so 1 is the second round.
             data.put8(kEeRoundNumber, 1);
             for (std::uint32_t p = 0; p < 9; ++p) test::put_scripted_rank(data, p, 4, 15);
         },
         [](const RosterRig& r) {
             // A rank unlike both the default 0 and the scripted 15, so a scripted write or a
             // reset would show.
             r.set(r.record(2), 3);
             r.fe().refresh_roster_availability(5, 1);
             for (std::uint32_t p = 0; p < 9; ++p) EXPECT_EQ(r.rank(p), p == 2 ? 3 : 0) << p;
             // The saved rank is still brought up to date, although no rank was changed.
             EXPECT_EQ(r.at(kSavedRank + 2), 3);
         }},
        {"apply_mission_ranks takes column m - 1 (column 0 for mission 1)",
         [](test::FrontEndData& data, RosterData&, GameOptions&) {
             for (std::uint32_t p = 0; p < 9; ++p) {
                 // The two columns hold different ranks, 0 to 8 and 10 to 18, so the result tells
                 // which one was read.
                 test::put_scripted_rank(data, p, 0, static_cast<std::int16_t>(p));
                 test::put_scripted_rank(data, p, 4, static_cast<std::int16_t>(10 + p));
             }
         },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             fe.apply_mission_ranks(1, 0);
             for (std::uint32_t p = 0; p < 9; ++p) EXPECT_EQ(r.rank(p), p) << p;
             // Made available before the second call, because the NEW passes that flag 1 starts do
             // nothing for an unavailable pilot.
             r.set(kAvailability + 4, 2);
             fe.apply_mission_ranks(5, 1);
             for (std::uint32_t p = 0; p < 9; ++p) EXPECT_EQ(r.rank(p), 10 + p) << p;
             // Pilot 4 gets rank 10 + 4 = 14, which lies in band 1, so band and suit have followed
             // the rank.
             EXPECT_EQ(r.band(4), 1u);
             EXPECT_EQ(r.at(kSuit + 4), 10);
             EXPECT_EQ(r.at(weapon_state(4, 4, 0)), 2);  // flag 1 ran the NEW passes
             EXPECT_EQ(r.at(kSavedRank + 8), 18);
             // The script covers pilots 0 to 8, so pilot 9 keeps rank 0.
             EXPECT_EQ(r.rank(9), 0);
         }},
        {"apply_progress_ranks: pilot 12 with low bits 3 gets 2; pilot 4 with 1 its base rank, states 1; "
         "pilot 5 with 3 its base rank + 2",
         [](test::FrontEndData& data, RosterData&, GameOptions&) {
             // The value 0x2 in the campaign block stands for the cleared first campaign; the next
             // case leaves it out and no rank changes.
             data.put8(kEeCampaignBlock, 0x2).put16(kProgramMode, 1);
             test::put_campaign_byte(data, 12, 0x13);
             test::put_campaign_byte(data, 4, 0x01);
             test::put_campaign_byte(data, 5, 0x03);
             // Base ranks lie 30 bytes apart, one for each pilot. Pilot 5 ends at 7 + 2 = 9, and
             // pilot 4, whose low bits are 1, at its plain 5.
             data.put16(kBaseRanks + 30 * 4, 5);
             data.put16(kBaseRanks + 30 * 5, 7);
         },
         [](const RosterRig& r) {
             r.fe().apply_progress_ranks();
             EXPECT_EQ(r.rank(5), 9);
             EXPECT_EQ(r.rank(12), 2);
             // Low bits of 3 raise the rank without touching the item states, while pilot 4 below
             // gets them filled with 1.
             EXPECT_EQ(r.at(weapon_state(12, 2, 0)), 0);
             EXPECT_EQ(r.rank(4), 5);
             EXPECT_EQ(r.at(weapon_state(4, 2, 0)), 1);
             // The last shield, the last supply and the second half show that the fill runs
             // through to the end of the tables.
             EXPECT_EQ(r.at(shield_state(4, 16, 1)), 1);
             EXPECT_EQ(r.at(supply_state(kSupplyStates2, 4, 49, 1)), 1);
             EXPECT_EQ(r.at(suit_state(4, 1)), 1);
             EXPECT_EQ(r.at(kSavedRank + 12), 2);
         }},
        {"apply_progress_ranks does nothing before the first campaign is cleared",
         [](test::FrontEndData& data, RosterData&, GameOptions&) {
             // The same mode and campaign byte as pilot 12 had above, without the cleared
             // campaign.
             data.put16(kProgramMode, 1);
             test::put_campaign_byte(data, 12, 0x13);
         },
         [](const RosterRig& r) {
             r.fe().apply_progress_ranks();
             EXPECT_EQ(r.rank(12), 0);
         }},
        {"bit 13 of the unlock mask opens pilots 21..29",
         [](test::FrontEndData& data, RosterData&, GameOptions&) {
             // 0x2000 is bit 13 alone, so no other group of pilots is opened by the mask.
             test::put_stage_sortie(data, 0, 0x2000);
             data.put8(0x333370, 1);
         },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             // One call refreshes every pilot's availability byte, and its result speaks for the
             // pilot asked about. That is why 25 gives true here and 3 gives false below, while
             // the loops can check the whole table.
             EXPECT_TRUE(fe.refresh_pilot_availability(25, 0));
             for (std::uint32_t p = 21; p < 30; ++p) EXPECT_EQ(r.at(kAvailability + p), 2) << p;
             for (std::uint32_t p = 0; p < 21; ++p) EXPECT_EQ(r.at(kAvailability + p), 0) << p;
             EXPECT_FALSE(fe.refresh_pilot_availability(3, 0));
             r.set(0x333370, 0);  // the mask loses bit 13 for good
             EXPECT_FALSE(fe.refresh_pilot_availability(25, 0));
             // The byte falls back from 2 to 0, so a refresh also takes availability away.
             EXPECT_EQ(r.at(kAvailability + 21), 0);
         }},
        {"pilots 9..20 by their unlock bit, 1 when their campaign byte is 0x21; the flag maps the index",
         [](test::FrontEndData& data, RosterData&, GameOptions& options) {
             options.randomizer.cheat_unlock = true;
             // Sets bits 18 and 7 of the unlock mask.
             test::put_stage_sortie(data, 0, 0x40000 | 0x80);
             // Every pilot of this group starts on bit 1, which the mask lacks, so those not given
             // another bit below stay unavailable, as pilot 9 shows.
             for (std::uint32_t p = 9; p <= 20; ++p) data.put16(kPilotUnlockBits + 2 * p, 1);
             // The stored 50 is 18 modulo 32, and bit 18 is set in the mask, so pilot 10 is
             // available.
             data.put16(kPilotUnlockBits + 2 * 10, 18 + 32);  // taken modulo 32
             data.put16(kPilotUnlockBits + 2 * 11, 18);
             // Pilot 11 has the same unlock bit as pilot 10; its campaign byte makes the
             // difference between 1 and 2.
             test::put_campaign_byte(data, 11, 0x21);
             data.put16(kPilotCampaignIndex + 2 * 0, 10);
             data.put8(kEeRoundNumber, 1);  // after the first round pilots 0..8 are simply available
         },
         [](const RosterRig& r) {
             const FrontEnd fe = r.fe();
             EXPECT_TRUE(fe.refresh_pilot_availability(0, 1));  // pilot 0's index names pilot 10
             EXPECT_EQ(r.at(kAvailability + 9), 0);
             EXPECT_EQ(r.at(kAvailability + 10), 2);
             EXPECT_EQ(r.at(kAvailability + 11), 1);
             for (std::uint32_t p = 0; p < 9; ++p) EXPECT_EQ(r.at(kAvailability + p), 2) << p;
         }},
        {"the first round takes the stored availability of the mission",
         [](test::FrontEndData& data, RosterData&, GameOptions& options) {
             options.randomizer.cheat_unlock = true;
             test::put_stage_sortie(data, 0, 0x80);
             data.put8(kEeMissionNumber, 4);
             // The stored values run 0, 1, 2 over and over, so each possible availability has to
             // be taken over as it stands.
             for (std::uint32_t p = 0; p < 9; ++p) test::put_stored_availability(data, p, 4, p % 3);
         },
         [](const RosterRig& r) {
             r.fe().refresh_pilot_availability(0, 0);
             for (std::uint32_t p = 0; p < 9; ++p) EXPECT_EQ(r.at(kAvailability + p), p % 3) << p;
             // In the next round the same stored values no longer count, and even the pilots
             // stored as 0 go to 2.
             r.set(kEeRoundNumber, 1);
             r.fe().refresh_pilot_availability(0, 0);
             for (std::uint32_t p = 0; p < 9; ++p) EXPECT_EQ(r.at(kAvailability + p), 2) << p;
         }},
    });
}

// Supply table bytes 49..62 name no item; their state entries would lie in the next pilot's.
TEST(PilotRanks, SupplyBytesPast48ChangeNoOtherPilot) {
    // Table byte n belongs to state entry n + 1. Byte 48 reaches entry 49, the last of pilot 3,
    // while byte 49 would reach entry 50, which is pilot 4's entry 0, and byte 62 would reach
    // pilot 4's entry 13.
    RosterData roster = RosterData::standard();
    for (std::size_t n = 40; n < 63; ++n) roster.pilots[3].bands[1].supplies[0][n] = 1;
    RosterRig r(test::roster_data(roster));
    const FrontEnd fe = r.fe();
    fe.roster_base();
    pilot3_in_band1(r);
    // Without this the pass would skip the pilot and the check on pilot 4 would hold for the wrong
    // reason.
    r.set(kAvailability + 3, 2);
    fe.new_supply_states(3);
    // Checks pilot 4's whole block, both halves, and so covers every entry that the bytes past 48
    // could reach.
    for (std::uint32_t n = 0; n < 50; ++n)
        for (std::uint32_t h = 0; h < 2; ++h) EXPECT_EQ(r.at(supply_state(kSupplyStates0, 4, n, h)), 0) << n;
    // Bytes 40..48 keep their entries 41..49.
    for (std::uint32_t n = 41; n < 50; ++n) EXPECT_EQ(r.at(supply_state(kSupplyStates0, 3, n, 0)), 2) << n;
}

}  // namespace
}  // namespace mr
