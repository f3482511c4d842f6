// The deployment set-up and the sortie step: rank repair, remembered sortie, availability, the
// NEW-marker and deployment lines, the stage's routes with the saved route sets; and how the
// campaign, the story progress and the title's campaign reset reach the roster's routines.
#include "tests/unit/pilot_roster/roster_rig.hpp"

#include "game/frontend/campaign.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/route_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mr {
namespace {

using namespace roster_ee;
using test::RosterData;
using test::RosterRig;
using test::RoutePoint;

// The two saved route sets lie back to back. The tests below treat each as a copy of the live
// points (three kinds of 0xC80 bytes, 9600 in all), then 48 header bytes, then at offset 9648 a
// halfword with the mission the routes belong to.
constexpr std::uint32_t kSavedSet0 = route_ee::kSavedSets;
constexpr std::uint32_t kSavedSet1 = route_ee::kSavedSets + route_ee::kSavedSetSize;

// Scripted ranks 5 + p in column 2 (mission 3), stored availability 2 for mission 3, and campaign
// bytes whose low bits make no element new at first sight.
test::FrontEndData mission3_data() {
    test::FrontEndData data = test::roster_data();
    for (std::uint32_t p = 0; p < 9; ++p) {
        // Columns count from zero, so column 2 is mission 3: pilot 0 is scripted to rank 5 and
        // pilot 8 to rank 13. A test that loads exactly these ranks gives the repair nothing to
        // change.
        test::put_scripted_rank(data, p, 2, static_cast<std::int16_t>(5 + p));
        test::put_stored_availability(data, p, 3, 2);
        test::put_campaign_byte(data, p, 0x01);
    }
    // With these values the set-up reports mission 3 and next 4. Tests that need another outcome
    // override single values on the returned data before they build the rig from it.
    data.put8(kEeMissionNumber, 3).put8(kMissionDoneBytes + 0, 1).put8(kMissionDoneBytes + 1, 1);
    data.put16(kEeStageNumber, 3);
    return data;
}

// The saved ranks as a save leaves them (the roster is built first, as the title does).
void load_save_ranks(const RosterRig& r, const std::vector<std::uint8_t>& ranks) {
    r.fe().roster_base();
    for (std::uint32_t p = 0; p < ranks.size(); ++p) r.set(kSavedRank + p, ranks[p]);
}

std::string joined(const std::vector<std::uint8_t>& ranks) {
    std::string out;
    // The separator goes before each element but the first, so {5, 6, 7} gives "5/6/7" and an
    // empty list gives an empty string. The log prints its rank lists in the same form.
    for (std::size_t i = 0; i < ranks.size(); ++i) out += (i ? "/" : "") + std::to_string(ranks[i]);
    return out;
}

// One pilot off the script is enough for a repair: pilot 0 stands at 4 where column 2 says 5. The
// log then prints all nine ranks before and after, and the lines checked below it show that the
// rest of the set-up still runs.
TEST(DeploymentSetup, RepairsASaveWithoutTheVictoryRankStep) {
    RosterRig r(mission3_data());
    std::vector<std::uint8_t> before = {5, 6, 7, 8, 9, 10, 11, 12, 13};
    before[0] = 4;
    load_save_ranks(r, before);
    r.fe().deployment_setup();
    EXPECT_EQ(r.messages("M24D"),
              (std::vector<std::string>{"M24D save compatibility: Mission 3 ranks " + joined(before) +
                                        " -> " + joined({5, 6, 7, 8, 9, 10, 11, 12, 13}) +
                                        " (a save from a build without the victory rank step)"}));
    EXPECT_EQ(r.messages("team setup"),
              (std::vector<std::string>{"team setup NEW markers (mission 3, next 4): none"}));
    // Slot value 255 is an empty slot. The suits and availability do not follow the slots: with
    // slots 255/255/2 in the sortie test below, the same 1/3/5 and 2/2/2 are expected.
    EXPECT_EQ(
        r.messages("deployment:"),
        (std::vector<std::string>{"deployment: slots 0/1/255, suits 1/3/5, available 2/2/2 (FUN_001c80d8)"}));
    EXPECT_TRUE(
        r.noted("FUN_001c80d8 deployment screen objects (FUN_001cc270, FUN_001c89c8, FUN_001e7e78, "
                "FUN_001c84f0, FUN_001dbc18, FUN_001e31b0, FUN_001c7f70 target text) not built"));
}

// Counterpart of the test above: with the nine ranks equal to the script there is no M24D line,
// while the line about NEW markers is still written.
TEST(DeploymentSetup, ScriptedRanksLogNoRepair) {
    RosterRig r(mission3_data());
    load_save_ranks(r, {5, 6, 7, 8, 9, 10, 11, 12, 13});
    r.fe().deployment_setup();
    EXPECT_TRUE(r.messages("M24D").empty());
    EXPECT_EQ(r.messages("team setup"),
              (std::vector<std::string>{"team setup NEW markers (mission 3, next 4): none"}));
}

TEST(DeploymentSetup, NoMissionDoneGivesNextTwoAndTakesTheRepairPath) {
    test::FrontEndData data = test::roster_data();
    for (std::uint32_t p = 0; p < 9; ++p) {
        test::put_scripted_rank(data, p, 0, 3);
        // Column 1 gets a rank different from column 0 so that the final value tells which column
        // was applied last: had the pass ended on column 1, pilot 2 would finish at 12 and not at
        // 3.
        test::put_scripted_rank(data, p, 1, 12);
    }
    data.put8(kEeMissionNumber, 1);
    RosterRig r(data);
    load_save_ranks(r, {3, 3, 7, 3, 3, 3, 3, 3, 3});
    // Suit states take two bytes per pilot, so this is pilot 2's first one. The mark is planted to
    // show that the repair path ran: it must be back at 0 afterwards, even though this path writes
    // no M24D line.
    r.set(kSuitStates + 2 * 2, 2);
    r.fe().deployment_setup();
    EXPECT_EQ(r.messages("team setup"),
              (std::vector<std::string>{"team setup NEW markers (mission 1, next 2): none"}));
    EXPECT_TRUE(r.messages("M24D").empty());
    EXPECT_EQ(r.rank(2), 3);  // the scripted rank, by way of column 1
    EXPECT_EQ(r.at(kSuitStates + 2 * 2), 0);
}

TEST(DeploymentSetup, NewMarkerLogNamesThePilotsWithMarks) {
    test::FrontEndData data = mission3_data();
    test::put_campaign_byte(data, 1, 0x00);  // pilot 1 sees its elements first
    RosterRig r(data);
    load_save_ranks(r, {5, 6, 7, 8, 9, 10, 11, 12, 13});
    r.set(kSavedRank + 1, 3);  // pilot 1 one rank below: the repair runs the NEW passes
    r.set(kSavedAlt + 1, 1);
    r.fe().deployment_setup();
    // Pilot 1's band 0 follows no band: its suit, weapons, shields 1 and supplies are new.
    EXPECT_EQ(r.messages("team setup"),
              (std::vector<std::string>{
                  "team setup NEW markers (mission 3, next 4): p1(item tabs 1111000 suits 2/0 alt 1)"}));
}

TEST(DeploymentSetup, RoundTwoGivesNextMissionOne) {
    test::FrontEndData data = mission3_data();
    // A round byte of 1 overrides the current mission: the data still says mission 3, but next
    // becomes 1. The saved ranks of 0 then stay, where next 4 would have raised pilot 0 to its
    // scripted 5.
    data.put8(kEeRoundNumber, 1);
    RosterRig r(data);
    load_save_ranks(r, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    r.fe().deployment_setup();
    EXPECT_EQ(r.messages("team setup"),
              (std::vector<std::string>{"team setup NEW markers (mission 3, next 1): none"}));
    EXPECT_EQ(r.rank(0), 0);
}

TEST(DeploymentSetup, SortieSlotsFollowTheRememberedSortieAndAvailability) {
    test::FrontEndData data = mission3_data();
    // Pilot 4 loses its availability for mission 3, while the other scripted pilots keep their 2.
    // Slot 0 remembers pilot 4 and so must come out as 255; slot 2 remembers pilot 2 and is kept.
    test::put_stored_availability(data, 4, 3, 0);
    RosterRig r(data);
    load_save_ranks(r, {5, 6, 7, 8, 9, 10, 11, 12, 13});
    r.set(kRememberedSortie + 0, 4);  // unavailable: emptied
    r.set(kRememberedSortie + 1, 255);
    r.set(kRememberedSortie + 2, 2);
    r.set(kRememberedSortie + 3, 0x5A);  // the team-setup bytes after it travel along
    r.fe().deployment_setup();
    EXPECT_EQ(r.at(kSortieSlots + 0), 255);
    EXPECT_EQ(r.at(kSortieSlots + 1), 255);
    EXPECT_EQ(r.at(kSortieSlots + 2), 2);
    EXPECT_EQ(r.at(kSortieSlots + 3), 0x5A);
    EXPECT_EQ(r.messages("deployment:"),
              (std::vector<std::string>{
                  "deployment: slots 255/255/2, suits 1/3/5, available 2/2/2 (FUN_001c80d8)"}));
}

// With the program mode set, the sortie is neither loaded nor stored. The set-up must leave slot 0
// at 2 although pilot 0 is remembered there.
TEST(DeploymentSetup, ProgramModeKeepsTheSortie) {
    test::FrontEndData data = mission3_data();
    data.put16(kProgramMode, 1);
    RosterRig r(data);
    load_save_ranks(r, {5, 6, 7, 8, 9, 10, 11, 12, 13});
    r.set(kSortieSlots + 0, 2);
    r.set(kRememberedSortie + 0, 0);
    r.fe().deployment_setup();
    EXPECT_EQ(r.at(kSortieSlots + 0), 2);
    // A slot value that differs from the remembered one makes a stray store visible. Neither of
    // the two calls below may copy it, so the remembered bytes stay 0 and 1.
    r.set(kSortieSlots + 1, 5);
    r.fe().remember_sortie();
    r.fe().fix_experimental_sortie();
    EXPECT_EQ(r.at(kRememberedSortie + 0), 0);
    EXPECT_EQ(r.at(kRememberedSortie + 1), 1);
}

TEST(DeploymentSetup, PrepareClosesSlotsAndRepairsMelee) {
    test::FrontEndData data = test::roster_data();
    // This stage word closes slots 0 and 2, which must end at 255 whatever they held: slot 2 is
    // given pilot 3 below and loses it. Slot 1 keeps its pilot 1.
    test::put_stage_sortie(data, 0x0101, 0);
    RosterRig r(data);
    const FrontEnd fe = r.fe();
    fe.roster_base();
    // The value 6 is replaced by 2, while the neighbouring 5 has to survive. The pair pins down
    // that the repair does not touch valid melee entries along the way.
    r.set(kMelee + 7, 6);
    r.set(kMelee + 8, 5);
    r.set(kSortieSlots + 2, 3);
    fe.prepare_sortie_tables();
    EXPECT_EQ(r.at(kMelee + 7), 2);
    EXPECT_EQ(r.at(kMelee + 8), 5);
    EXPECT_EQ(r.at(kSortieSlots + 0), 255);
    EXPECT_EQ(r.at(kSortieSlots + 1), 1);
    EXPECT_EQ(r.at(kSortieSlots + 2), 255);
}

TEST(DeploymentSetup, StageRoutesAreClampedAndKeepTheLastMarkerOfAKind) {
    test::FrontEndData data = test::roster_data();
    test::put_stage_sortie(data, 0x7000, 0);  // kind 3 absent
    // For this 20 x 10 map the points end up within 15 to 184 across and 15 to 84 down: the upper
    // limits are ten times the map size less 16. So x 3 becomes 15 and 250 becomes 184, y -4
    // becomes 15 and 300 becomes 84.
    test::put_map_size(data, 20, 10);
    RoutePoint a{3, 50, 0, 0, 0, 0, 2, 0, {1, 2, 3, 4}, 0xFFFF};
    RoutePoint b{250, -4, 0, 0, 0, 0, 2, 0, {}, 0x0006};
    RoutePoint c{100, 300, 0, 0, 0, 0, 2, 0, {}, 0};
    RoutePoint d{50, 50, 0, 0, 0, 0, 4, 0, {}, 0};
    test::put_route(data, 0, {a, b, c, d});
    test::put_route(data, 2, {c, c});
    data.put16(kEeStageNumber, 5);
    RosterRig r(data);
    r.fe().clamp_stage_routes();
    const EeView ee = r.ee();
    const auto point = [](std::uint32_t kind, std::uint32_t j) {
        // A point takes 16 bytes and a kind 0xC80 bytes, which is room for 200 points. The second
        // point of kind 2, for instance, lies 6416 bytes after the start of the table.
        return route_ee::kPoints + 0xC80 * kind + 16 * j;
    };
    EXPECT_EQ(ee.read16(point(0, 0)), 15);
    EXPECT_EQ(ee.read16(point(0, 0) + 2), 50);
    EXPECT_EQ(ee.read16(point(0, 1)), 184);
    EXPECT_EQ(ee.read16(point(0, 1) + 2), 15);
    EXPECT_EQ(ee.read16(point(0, 2) + 2), 84);
    EXPECT_EQ(ee.read32(point(0, 0) + 10), 0u);
    // Two low bits of the last halfword survive: 0xFFFF becomes 3 and 0x0006 becomes 2.
    EXPECT_EQ(ee.read16(point(0, 0) + 14), 3);
    EXPECT_EQ(ee.read16(point(0, 1) + 14), 2);
    // The first three points share marker 2, so the third keeps it and the two before it turn into
    // 5. Marker 4 occurs once and stays. The route of kind 2 is handled by itself and keeps its
    // own last 2.
    const std::vector<std::uint8_t> markers = {5, 5, 2, 4};
    for (std::uint32_t j = 0; j < 4; ++j) EXPECT_EQ(ee.read8(point(0, j) + 8), markers[j]) << j;
    EXPECT_EQ(ee.read8(point(2, 0) + 8), 5);
    EXPECT_EQ(ee.read8(point(2, 1) + 8), 2);
    // Without an entry for the load, the routine leaves a note and still clamps the points already
    // in memory, which is what the checks above rely on.
    EXPECT_TRUE(
        r.noted("stage_unit_data_load not installed: the stage's unit data and routes are not loaded"));
}

TEST(DeploymentSetup, StageRoutesLoadTheStagesUnitDataFirst) {
    RosterRig r;
    PremissionServices services;
    std::vector<std::int32_t> loaded;
    services.stage_unit_data_load = [&](const FrontEnd&, std::int32_t stage) { loaded.push_back(stage); };
    // The game holds a plain pointer to the table, so the table and the vector its entry captures
    // must stay alive while calls are made.
    r.game().services = &services;
    r.ee().write16(kEeStageNumber, 27);
    r.fe().clamp_stage_routes();
    EXPECT_EQ(loaded, std::vector<std::int32_t>{27});
}

TEST(DeploymentSetup, SavedRouteSetsByChapter) {
    struct Row {
        std::uint16_t mission;
        std::int32_t set;
    };
    // The result is the set written to, or -1 when nothing is saved: missions 5 and 25 use set 0,
    // mission 60 uses set 1 and mission 41 none.
    for (const Row row : {Row{5, 0}, Row{25, 0}, Row{41, -1}, Row{60, 1}}) {
        SCOPED_TRACE(row.mission);
        RosterRig r;
        const FrontEnd fe = r.fe();
        r.ee().write16(kEeStageNumber, row.mission);
        r.set(route_ee::kPoints + 17, 0x42);
        // Byte 47 is the last of the 48 header bytes, so a copy that stops short of the mission
        // halfword is noticed.
        r.set(route_ee::kHeaders + 47, 0x43);
        EXPECT_EQ(fe.save_route_tables(), row.set);
        for (const std::uint32_t saved : {kSavedSet0, kSavedSet1}) {
            // The set not chosen is checked too and has to remain zero. For mission 41 this is
            // false for both sets.
            const bool written = row.set >= 0 && saved == (row.set == 0 ? kSavedSet0 : kSavedSet1);
            EXPECT_EQ(r.at(saved + 17), written ? 0x42 : 0);
            EXPECT_EQ(r.at(saved + 9600 + 47), written ? 0x43 : 0);
            EXPECT_EQ(r.ee().read16(saved + 9648), written ? row.mission : 0);
        }
    }
}

TEST(DeploymentSetup, RestoresTheRoutesSavedForThisMissionOnly) {
    for (const std::uint16_t saved_mission : {std::uint16_t{5}, std::uint16_t{6}}) {
        SCOPED_TRACE(saved_mission);
        test::FrontEndData data = mission3_data();
        data.put16(kEeStageNumber, 5);
        data.put8(kSavedSet0 + 32, 0x77).put16(kSavedSet0 + 9648, saved_mission);
        data.put8(route_ee::kPoints + 32, 0x11);
        RosterRig r(data);
        load_save_ranks(r, {5, 6, 7, 8, 9, 10, 11, 12, 13});
        r.fe().deployment_setup();
        // The stamp decides. Saved for mission 5, the set's 0x77 replaces the live 0x11; stamped
        // 6, it is ignored, and the live 0x11 then overwrites it when the set-up saves again under
        // stamp 5.
        const std::uint8_t expected = saved_mission == 5 ? 0x77 : 0x11;
        EXPECT_EQ(r.at(route_ee::kPoints + 32), expected);
        EXPECT_EQ(r.at(kSavedSet0 + 32), expected);  // saved again after the restore
        EXPECT_EQ(r.ee().read16(kSavedSet0 + 9648), 5);
    }
}

TEST(SortieStep, ExperimentalSuitTakesItsOwnCannon) {
    struct Row {
        std::uint8_t suit;
        std::uint8_t weapon;
        std::uint8_t after;
        const char* message;  // empty: none
    };
    // Suit 28 accepts weapons 25 and 26 but has 3 replaced by 25; suit 29 has 7 replaced by 26.
    // Suit 12 lies outside the rule and keeps weapon 3. The messages print weapons in hexadecimal,
    // so 25 reads 19 and 26 reads 1A.
    const std::vector<Row> rows = {
        {28, 3, 25,
         "experimental: sortie slot 0 pilot 19 suit 1F cannot carry weapon 03: its own cannon 19 instead"},
        {28, 26, 26, ""},
        {28, 25, 25, ""},
        {29, 7, 26,
         "experimental: sortie slot 0 pilot 19 suit 1D cannot carry weapon 07: its own cannon 1A instead"},
        {12, 3, 3, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "suit " << int{row.suit} << " weapon " << int{row.weapon});
        RosterRig r;
        const FrontEnd fe = r.fe();
        fe.roster_base();
        r.ee().write16(kEeStageNumber, 7);
        // The rank is set in the pilot's roster record, not in the saved bytes, so finding 6 in
        // the saved rank below proves that the step copied it over.
        r.set(r.record(19), 6);
        r.set(kSortieSlots + 0, 19);
        r.set(kSortieSlots + 1, 255);
        r.set(kSortieSlots + 2, 4);
        r.set(kSuit + 19, row.suit);
        r.set(kWeapon + 19, row.weapon);
        fe.fix_experimental_sortie();
        EXPECT_EQ(r.at(kWeapon + 19), row.after);
        const std::vector<std::string> lines = r.messages("experimental:");
        EXPECT_EQ(lines,
                  row.message[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{row.message});
        EXPECT_EQ(r.at(kSavedRank + 19), 6);
        EXPECT_EQ(r.at(kSortieTeam + 8 + 1), 23);  // the team bytes were written
        EXPECT_EQ(r.at(kRememberedSortie + 0), 19);
        EXPECT_EQ(r.at(kRememberedSortie + 1), 255);
        EXPECT_EQ(r.at(kRememberedSortie + 2), 4);
        EXPECT_EQ(r.ee().read16(kSavedSet0 + 9648), 7);  // the routes are saved
        // The sortie's pilots and suits are the mission boot's routine, run on the front end's image.
        EXPECT_FALSE(r.noted("FUN_001cb5c8 pre-mission pilots and suits (not ported)"));
        const std::vector<std::string>& log = r.game().boot_log().lines;
        // A search limited to position 0 is a prefix test. Exactly one such line is expected, so a
        // second run of the routine within the same step would fail here.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.rfind("pre-mission: pilots ", 0) == 0; }),
                  1);
    }
}

// The five members the campaign calls: without table entries they run the roster's routines and
// leave no "not ported" note; a recording stand-in in an entry still takes the call.
TEST(RosterServices, CampaignCallsReachTheRoutines) {
    test::FrontEndData data = mission3_data();
    RosterRig r(data);
    // The stage set-up is the mission boot's, which this fixture has no stage files for: a
    // recording entry takes it; the roster's members have none.
    PremissionServices services;
    std::vector<std::int32_t> stage_setups;
    services.stage_setup = [&](const FrontEnd&, std::int32_t type) { stage_setups.push_back(type); };
    // Nor has it the deployment screen's files: its assets and menu are stand-ins too.
    services.build_deployment_assets = [](const FrontEnd&) {};
    services.release_deployment_assets = [](const FrontEnd&) {};
    services.deployment_menu = [](const FrontEnd&) { return 0; };
    r.game().services = &services;
    const FrontEnd fe = r.fe();
    fe.campaign_data_reset();  // the title's reset builds the roster
    EXPECT_EQ(r.ee().read32(kRosterWord), test::roster_address());

    r.ee().write8(kEeDeploymentKind, kDeployStory);
    r.ee().write8(kEeMissionStages + 3, 3);
    r.game().set_campaign_state(7);
    r.game().campaign_step(0);
    EXPECT_EQ(r.messages("deployment:").size(), 1u);

    r.ee().write8(kEeMissionNumber, 2);
    // Each pilot's scripted ranks take 30 bytes, one halfword per mission, so 2 * 2 selects
    // mission 3, the one that follows the mission 2 set above. A rank of 11 for each pilot cannot
    // be confused with the earlier 5 to 13.
    for (std::uint32_t p = 0; p < 9; ++p) r.ee().write16(kScriptedRanks + 30 * p + 2 * 2, 11);
    r.game().story_progress();
    EXPECT_EQ(r.rank(0), 11);
    const std::vector<std::string> story = r.messages("story progress");
    // This has to stop the test on failure, because the lines below read the first element.
    ASSERT_EQ(story.size(), 1u);
    EXPECT_NE(story[0].find("ranks of mission 3: 5/6/7/8/9/10/11/12/13 -> 11/11/11/11/11/11/11/11/11"),
              std::string::npos)
        << story[0];
    for (const char* text : {"pilot roster without the pre-mission screens (not ported)",
                             "pilot roster reset without the pre-mission screens (not ported)",
                             "roster availability without the pre-mission screens (not ported)",
                             "NEW item markers without the pre-mission screens (not ported)",
                             "deployment set-up without the pre-mission screens (not ported)"})
        EXPECT_FALSE(r.noted(text)) << text;
}

TEST(RosterServices, ATableEntryStillTakesTheCall) {
    RosterRig r;
    PremissionServices services;
    std::vector<std::string> calls;
    // The value returned here is not a real roster address, so getting it back from the call shows
    // that the entry's result is passed through unchanged.
    services.roster_base = [&](const FrontEnd&) {
        calls.push_back("roster_base");
        return 0x1234u;
    };
    services.build_pilot_roster = [&](const FrontEnd&) { calls.push_back("build_pilot_roster"); };
    services.refresh_roster_availability = [&](const FrontEnd&, std::int32_t m, std::int32_t f) {
        calls.push_back("refresh " + std::to_string(m) + " " + std::to_string(f));
    };
    services.mark_new_items = [&](const FrontEnd&, std::int32_t p) {
        calls.push_back("mark " + std::to_string(p));
    };
    services.deployment_setup = [&](const FrontEnd&) { calls.push_back("deployment_setup"); };
    r.game().services = &services;
    const FrontEnd fe = r.fe();
    EXPECT_EQ(fe.roster_base(), 0x1234u);
    fe.build_pilot_roster();
    fe.refresh_roster_availability(4, 1);
    fe.mark_new_items(7);
    fe.deployment_setup();
    EXPECT_EQ(calls, (std::vector<std::string>{"roster_base", "build_pilot_roster", "refresh 4 1", "mark 7",
                                               "deployment_setup"}));
    // The routines themselves must not have run beside the entries: the roster word is still 0, as
    // no roster was built, and nothing was logged.
    EXPECT_EQ(r.ee().read32(kRosterWord), 0u);
    EXPECT_TRUE(r.game().messages().empty());
}

}  // namespace
}  // namespace mr
