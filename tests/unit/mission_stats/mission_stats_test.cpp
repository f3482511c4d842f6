// The mission statistics: recorded by the Game's frame step when a mission frame returns an exit
// code, from a synthetic mission image; the page's lines, the messages, the run's totals and the
// file mission_stats.txt.
#include "game/pc/mission_stats.hpp"
#include "game/frontend/pilot_roster.hpp"

#include "game/frontend/campaign.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/pc/loadout_names.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/game_host/game_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mr {
namespace {

namespace fs = std::filesystem;

// A mission image with nothing to count: no squad present, a zero statistics block, no results
// record, empty sortie slots; round byte 0, mission 3, 5,430 ticks of play.
test::MissionImageBuilder quiet_image(std::int16_t groups = 4) {
    // Tests begin with this image and add just what they check, so any count on their page comes
    // from their own setup. The member loop clears four members in each group because all four
    // blocks exist, although the statistics look at three.
    test::MissionImageBuilder image;
    image.group_count(groups).clear_ai_stats();
    for (int g = 0; g < groups; ++g)
        for (int m = 0; m < 4; ++m) image.squad_member(g, m, 0);
    // 255 marks an empty slot; 0 would not do, since it is a valid pilot number.
    for (std::uint32_t j = 0; j < 3; ++j) image.put8(msgee::kSortiePilot + j, 255);
    // The round byte counts from 0 and is shown as ROUND 1, while the mission number is shown as
    // stored. 5,430 ticks at 60 per second are 90.5 seconds, which the page cuts to 1:30.
    image.put8(kEeRoundNumber, 0).put8(kEeMissionNumber, 3).put32(flow_ee::kPlayTime, 5430);
    return image;
}

// Squad j present with pilot p, whose suit and weapon are given.
void pilot_in_squad(test::MissionImageBuilder& image, int j, std::uint8_t pilot, std::uint8_t suit,
                    std::uint8_t weapon) {
    // A status other than 0 on the first member is what makes the squad present; the pilot byte
    // alone would not.
    image.squad_member(j, 0, 2);
    image.put8(msgee::kSortiePilot + static_cast<std::uint32_t>(j), pilot);
    // Suit and weapon bytes are indexed by pilot, so they are written for pilot numbers below 30.
    // With 255 the squad is present but has no loadout to look up.
    if (pilot < 30) image.put8(roster_ee::kSuit + pilot, suit).put8(roster_ee::kWeapon + pilot, weapon);
}

struct StatsRig {
    test::GameFixture f;
    // Refers to the Game that f owns, so f has to be declared first and live as long.
    Game& game;

    // A restart boots the mission again: a stand-in takes that boot.
    PremissionServices boot_stand_in;
    int boots = 0;

    explicit StatsRig(GameOptions options = {}) : f(std::move(options)), game(*f.game) {
        boot_stand_in.mission_boot = [this](const FrontEnd&, std::int32_t) { ++boots; };
        // The Game keeps a pointer to this member, and the boot callback captures this, so a rig
        // must stay where it was built: a copy would leave both pointing at the old object.
        game.services = &boot_stand_in;
    }

    // Runs `image` as the Game's mission for one frame that returns `code`; `edit` may change the
    // imported World first.
    void run(const test::MissionImageBuilder& image, std::uint32_t code,
             const std::function<void(World&)>& edit = {}) {
        auto ram = std::make_unique<EeRam>(image.ram());
        auto world = std::make_unique<World>(import_world(*ram));
        // The edit comes after the import and before the Simulation is built over the World, so a
        // test can set up states that an image can't express, such as a shortened region.
        if (edit) edit(*world);
        auto sim = std::make_unique<Simulation>(*world, *ram);
        // The Simulation was built on the World and the memory by reference. Moving the
        // unique_ptrs hands over ownership without moving the objects, so those references stay
        // good.
        game.take_mission(std::move(ram), std::move(world), std::move(sim));
        game.set_phase(kPhaseMission);
        game.simulation_frame = [code](Simulation&) { return code; };
        // One tick is enough: the replaced frame function returns the exit code at once, and the
        // Game's own step records the statistics, so the real path is tested and not a direct
        // call.
        game.tick();
    }

    std::vector<std::string> stats_messages() const {
        std::vector<std::string> lines;
        // Keeps the statistics messages in order and cuts the 15 characters of the prefix, so they
        // can be compared with page lines directly.
        for (const std::string& m : game.messages())
            if (m.starts_with("mission stats: ")) lines.push_back(m.substr(15));
        return lines;
    }
};

TEST(MissionStats, AClearedMissionsPageAndItsMessages) {
    StatsRig rig;
    test::MissionImageBuilder image = quiet_image(10);
    image.mission_results(12000, 0);
    pilot_in_squad(image, 0, 2, 5, 7);
    // The kill arguments run in combat, alerted, unaware, the reverse of the order on the page: 1,
    // 2, 3 appear as unaware 3, alerted 2, in combat 1.
    image.squad_kills(0, 1, 2, 3).squad_losses(0, 1, 1).other_kills(0, 1, 0);
    // Squad 2 took no part, but its counters still go into the totals.
    image.squad_kills(2, 0, 0, 4);
    // Enemy squads 8 and 9: destroyed, down, active; neither, active, neither.
    image.squad_member(8, 0, 1).squad_member(8, 1, 0, 1).squad_member(8, 2, 2);
    // Destroyed comes to 2 from the first two members of squad 8, and active to 2 from one member
    // in each squad. Status 3 counts as neither, even with its last argument set.
    image.squad_member(9, 0, 0, 0).squad_member(9, 1, 2).squad_member(9, 2, 3, 1);
    image.squad_member(8, 3, 1);  // the fourth member block is never counted
    rig.run(image, 4);

    const std::vector<std::string> page = {
        "ROUND 1 MISSION 3: MISSION CLEARED",
        "Time 1:30    Score 12000    Grade 1 of 6 (1 = best)",
        "",
        "BLUE   SUIT 05, WEAPON 07",
        "       kills 6 (unaware 3, alerted 2, in combat 1)   lost: LEADER, 1 member",
        "Allies and other causes: 1 kill",
        "Enemy units destroyed 2, still active 2",
        "",
        "This session: 1 mission (1 cleared), 11 kills, 1 leaders / 1 members lost, 1:30 played",
    };
    EXPECT_EQ(rig.game.mission_stats_page(), page);
    std::vector<std::string> non_empty;
    std::copy_if(page.begin(), page.end(), std::back_inserter(non_empty),
                 [](const std::string& l) { return !l.empty(); });
    // The page keeps its two blank lines for layout, while the messages leave them out.
    EXPECT_EQ(rig.stats_messages(), non_empty);
    EXPECT_EQ(rig.game.messages().front(), "mission exit 4 at game frame 1");

    const MissionStats* s = rig.game.last_mission_stats();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rig.game.mission_stats_serial(), 1u);
    EXPECT_TRUE(s->cleared);
    EXPECT_FALSE(s->failed);
    EXPECT_EQ(s->squads[0].suit, 5);
    EXPECT_EQ(s->squads[0].weapon, 7);
    // An absent squad gets no line on the page, but its record is still filled, which is how its 4
    // kills reach the total.
    EXPECT_FALSE(s->squads[2].present);
    EXPECT_EQ(s->squads[2].kills_unaware, 4);
    const MissionTotals& t = rig.game.mission_totals();
    // Squad 0 gives 6, the absent squad 2 gives 4 and other causes give 1, so 11 in all.
    EXPECT_EQ(t.total_kills, 11);
    EXPECT_EQ(t.total_time, 5430);
}

TEST(MissionStats, TheEndTextFollowsTheCodeAndTheFailedByte) {
    // The failed byte changes the text for codes 2 and 3. Code 5 reads as failed either way, yet
    // the failed flag still follows the byte, so {5, 0} has the failure text with the flag false.
    // A code with no name of its own is printed as a number.
    const struct {
        std::uint32_t code;
        std::uint8_t failed_byte;
        const char* first_line;
        bool failed;
    } cases[] = {
        {1, 0, "ROUND 1 MISSION 3: RETIRED", false},
        {2, 0, "ROUND 1 MISSION 3: RESTARTED", false},
        {2, 1, "ROUND 1 MISSION 3: MISSION FAILED (CONTINUED)", true},
        {3, 0, "ROUND 1 MISSION 3: QUIT TO TITLE", false},
        {3, 1, "ROUND 1 MISSION 3: MISSION FAILED", true},
        {5, 0, "ROUND 1 MISSION 3: MISSION FAILED", false},
        {5, 1, "ROUND 1 MISSION 3: MISSION FAILED", true},
        {6, 1, "ROUND 1 MISSION 3: MISSION CLEARED", false},  // a cleared mission is never failed
        {7, 0, "ROUND 1 MISSION 3: ENDED (7)", false},
    };
    for (const auto& c : cases) {
        // A new rig for each case keeps the page and the totals of one case out of the next.
        StatsRig rig;
        test::MissionImageBuilder image = quiet_image();
        image.put8(flow_ee::kOutcomeDecided, c.failed_byte);
        rig.run(image, c.code);
        const std::vector<std::string> page = rig.game.mission_stats_page();
        ASSERT_FALSE(page.empty()) << c.code;
        EXPECT_EQ(page[0], c.first_line) << c.code << " " << int{c.failed_byte};
        EXPECT_EQ(rig.game.last_mission_stats()->failed, c.failed) << c.code;
    }
}

// The stored grade runs from 0 to 5 and is shown one higher, so 0 is "1 of 6". A grade outside
// that range drops the score as well as the grade, as do a missing results record and an exit code
// that is not a clear.
TEST(MissionStats, ScoreAndGradeOnlyForAClearedMissionWithAGradeOfSix) {
    const struct {
        std::uint32_t code;
        bool results;
        std::int16_t grade;
        const char* time_line;
    } cases[] = {
        {4, true, 0, "Time 1:30    Score 12000    Grade 1 of 6 (1 = best)"},
        {6, true, 5, "Time 1:30    Score 12000    Grade 6 of 6 (1 = best)"},
        {4, true, 6, "Time 1:30"},
        {4, true, -1, "Time 1:30"},
        {4, false, 0, "Time 1:30"},
        {5, true, 0, "Time 1:30"},
    };
    for (const auto& c : cases) {
        StatsRig rig;
        test::MissionImageBuilder image = quiet_image();
        if (c.results) image.mission_results(12000, c.grade);
        rig.run(image, c.code);
        EXPECT_EQ(rig.game.mission_stats_page().at(1), c.time_line) << c.code << " " << c.grade;
    }
}

TEST(MissionStats, SquadLinesNamesAndLosses) {
    // The line for allies is left out when its count is 0. One loss or kill takes the singular,
    // and LEADER is named when the leader was lost.
    const struct {
        std::uint8_t pilot;
        std::int8_t leader, members;
        std::int16_t others;
        std::vector<std::string> lines;  // from the squads to the enemy line
    } cases[] = {
        // Took part without a pilot in its slot: both names unknown.
        {255,
         0,
         0,
         0,
         {"YELLOW ?, ?", "       kills 0 (unaware 0, alerted 0, in combat 0)   lost: 0 members",
          "Enemy units destroyed 0, still active 0"}},
        {4,
         0,
         2,
         2,
         {"YELLOW SUIT 09, WEAPON 26", "       kills 0 (unaware 0, alerted 0, in combat 0)   lost: 2 members",
          "Allies and other causes: 2 kills", "Enemy units destroyed 0, still active 0"}},
        {4,
         1,
         1,
         1,
         {"YELLOW SUIT 09, WEAPON 26",
          "       kills 0 (unaware 0, alerted 0, in combat 0)   lost: LEADER, 1 member",
          "Allies and other causes: 1 kill", "Enemy units destroyed 0, still active 0"}},
    };
    for (const auto& c : cases) {
        StatsRig rig;
        test::MissionImageBuilder image = quiet_image();
        pilot_in_squad(image, 1, c.pilot, 9, 26);
        image.squad_losses(1, c.leader, c.members).other_kills(0, 0, c.others);
        rig.run(image, 1);
        const std::vector<std::string> page = rig.game.mission_stats_page();
        // Three lines come before the part compared (heading, time, blank) and two after it
        // (blank, session totals), hence the 5 and the offsets in the next check. The size is
        // asserted first so that those offsets stay inside the page.
        ASSERT_EQ(page.size(), c.lines.size() + 5) << int{c.pilot};
        EXPECT_EQ(std::vector<std::string>(page.begin() + 3, page.end() - 2), c.lines) << int{c.pilot};
    }
}

TEST(MissionStats, ASquadIsPresentWhenAnyOfItsThreeMembersHasAStatus) {
    for (int member : {0, 1, 2, 3}) {
        StatsRig rig;
        test::MissionImageBuilder image = quiet_image();
        // This is the one status in the image that isn't 0, so the result depends on the member's
        // index alone: 0, 1 and 2 make the squad present, and 3 does not.
        image.squad_member(2, member, 1);
        rig.run(image, 1);
        EXPECT_EQ(rig.game.last_mission_stats()->squads[2].present, member < 3) << member;
    }
}

TEST(MissionStats, AShortStatisticsBlockReadsZeroPastItsEnd) {
    StatsRig rig;
    test::MissionImageBuilder image = quiet_image();
    image.squad_kills(0, 4, 5, 6).other_kills(1, 1, 1);
    // The World's copy of the block is shortened, not the image. Of 19 bytes the last index is 18,
    // which splits the alerted counter in two; it has to read as a whole 0 and not as the half
    // that is left.
    rig.run(image, 1, [](World& w) { w.ai_regions[ai_stats_region()].bytes.resize(19); });
    const SquadStats& q = rig.game.last_mission_stats()->squads[0];
    EXPECT_EQ(q.kills_in_combat, 4);  // bytes 16 and 17: inside
    EXPECT_EQ(q.kills_alerted, 0);    // bytes 18 and 19: the second is past the end
    EXPECT_EQ(q.kills_unaware, 0);
    // The three other counters would add up to 3 with the full block; they lie past the cut and
    // count as 0.
    EXPECT_EQ(rig.game.last_mission_stats()->other_kills, 0);
}

TEST(MissionStats, SeedLineAndSimulatorPrograms) {
    GameOptions options;
    options.randomizer.enabled = true;
    options.randomizer.seed = 4242;
    options.randomizer.difficulty = 2;
    StatsRig rig(options);
    test::MissionImageBuilder image = quiet_image();
    // 216,000 ticks are one hour and 125 * 60 ticks are 2 minutes 5 seconds, so the clock shows
    // 1:02:05. The training kind replaces the round and mission in the heading.
    image.put8(kEeDeploymentKind, kDeployTraining).put32(flow_ee::kPlayTime, 216000 + 125 * 60);
    rig.run(image, 5);
    const std::vector<std::string> page = rig.game.mission_stats_page();
    EXPECT_EQ(page.at(0), "SIMULATOR PROGRAM: MISSION FAILED");
    EXPECT_EQ(page.at(1), "Time 1:02:05    Seed 4242 (Hard)");
}

TEST(MissionStats, TheTotalsCountEveryRecordedMission) {
    StatsRig rig;
    test::MissionImageBuilder image = quiet_image();
    // Squad 1 is not present, yet its losses have to appear in the totals, just as an absent
    // squad's kills do.
    image.squad_kills(0, 1, 0, 0).squad_losses(1, 1, 2);
    rig.run(image, 4);
    EXPECT_TRUE(
        rig.game.mission_stats_page().back().starts_with("This session: 1 mission (1 cleared), 1 kills"))
        << rig.game.mission_stats_page().back();
    // The same image ends with code 2 this time: it adds to the missions, kills, losses and time,
    // but not to the cleared count.
    rig.run(image, 2);
    EXPECT_EQ(rig.game.mission_stats_serial(), 2u);
    // The totals add ticks and round once: 2 * 5,430 = 10,860 ticks are 181 seconds, or 3:01.
    // Adding the two displayed times of 1:30 would give 3:00.
    EXPECT_EQ(rig.game.mission_stats_page().back(),
              "This session: 2 missions (1 cleared), 2 kills, 2 leaders / 4 members lost, 3:01 played");
}

TEST(MissionStats, NothingIsRecordedWithoutARunningMission) {
    StatsRig rig;
    // Called directly, since no mission was handed to the Game and a tick would have nothing to
    // end. Serial, record, page and messages must all stay as they were.
    rig.game.record_mission_stats(4);
    EXPECT_EQ(rig.game.mission_stats_serial(), 0u);
    EXPECT_EQ(rig.game.last_mission_stats(), nullptr);
    EXPECT_TRUE(rig.game.mission_stats_page().empty());
    EXPECT_TRUE(rig.game.messages().empty());
}

TEST(MissionStats, EachRecordIsAppendedToTheFileWithTheLocalTime) {
    test::TempDir dir("stats");
    GameOptions options;
    // The logs folder does not exist yet, so the first record also has to create it.
    options.randomizer.stats_path = dir / "logs" / "mission_stats.txt";
    StatsRig rig(options);
    std::tm when{};
    when.tm_year = 2026 - 1900;
    // std::tm counts years from 1900 and months from 0, so 11 is December and the header reads
    // 2026-12-05.
    when.tm_mon = 11;
    when.tm_mday = 5;
    when.tm_hour = 9;
    when.tm_min = 7;
    // The clock returns the test's own variable, held by reference, so changing the minute below
    // gives the second record its own time.
    rig.game.card_clock = [&when] { return when; };
    const test::MissionImageBuilder image = quiet_image();
    rig.run(image, 4);
    const std::vector<std::string> first = rig.game.mission_stats_page();
    when.tm_min = 8;
    rig.run(image, 5);
    const std::vector<std::string> second = rig.game.mission_stats_page();

    std::string expected = "== 2026-12-05 09:07\n";
    // Each page line is indented by two spaces under its time header, and the second record
    // follows the first, which shows that the file is appended to and not rewritten.
    for (const std::string& line : first) expected += "  " + line + "\n";
    expected += "== 2026-12-05 09:08\n";
    for (const std::string& line : second) expected += "  " + line + "\n";
    EXPECT_EQ(test::read_text_file(options.randomizer.stats_path), expected);
    // A blank page line becomes a line of two spaces, which is the sequence searched for.
    EXPECT_NE(expected.find("\n  \n"), std::string::npos) << "the empty lines are written too";
}

TEST(MissionStats, WithoutAStatsPathNoFileIsWrittenAndTheMessagesStillCome) {
    test::TempDir dir("stats");
    StatsRig rig;  // stats_path empty
    const fs::path cwd = fs::current_path();
    // The working folder is an empty temporary one during the run, so a file written under a
    // relative or empty path would turn up there. The old folder is restored before the checks.
    fs::current_path(dir.path());
    rig.run(quiet_image(), 4);
    fs::current_path(cwd);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    const std::vector<std::string> page = rig.game.mission_stats_page();
    EXPECT_EQ(rig.stats_messages().size(),
              static_cast<std::size_t>(
                  std::count_if(page.begin(), page.end(), [](const std::string& l) { return !l.empty(); })));
    EXPECT_EQ(rig.stats_messages().front(), "ROUND 1 MISSION 3: MISSION CLEARED");
}

TEST(MissionStats, PageLinesFromARecordFilledByHand) {
    MissionStats s;
    // The record holds the round as displayed, so 2 prints as ROUND 2; the step from the stored
    // byte, which counts from 0, is made when the record is filled.
    s.round = 2;
    s.mission = 13;
    s.end_code = 2;
    s.failed = true;
    // 59 ticks are less than a second and show as 0:00.
    s.time = 59;
    s.squads[2].present = true;
    // 30 and 27 are the first numbers past the known suits and weapons, so both names become a
    // question mark.
    s.squads[2].suit = 30;
    s.squads[2].weapon = 27;
    s.squads[2].kills_alerted = 1;
    s.enemies_destroyed = 9;
    s.enemies_active = 1;
    MissionTotals t;
    t.total_missions = 3;
    t.total_cleared = 1;
    t.total_kills = 12;
    t.total_leaders_lost = 2;
    t.total_members_lost = 5;
    t.total_time = 216000;
    const std::vector<std::string> expected = {
        "ROUND 2 MISSION 13: MISSION FAILED (CONTINUED)",
        "Time 0:00",
        "",
        "RED    ?, ?",
        "       kills 1 (unaware 0, alerted 1, in combat 0)   lost: 0 members",
        "Enemy units destroyed 9, still active 1",
        "",
        "This session: 3 missions (1 cleared), 12 kills, 2 leaders / 5 members lost, 1:00:00 played",
    };
    // No score appears because the mission wasn't cleared, and no line for allies because that
    // count was left at its default.
    EXPECT_EQ(mission_stats_lines(s, t), expected);
}

TEST(MissionStats, PlayClockAndEndNames) {
    const struct {
        std::int64_t time;
        const char* text;
    } clocks[] = {
        {0, "0:00"},
        {59, "0:00"},
        {5430, "1:30"},
        {215999, "59:59"},
        {216000, "1:00:00"},
        {(12 * 3600 + 34 * 60 + 5) * 60, "12:34:05"},
        {std::int64_t{3600} * 60 * 100, "100:00:00"},
    };
    // Ticks are cut to whole seconds, so 215,999 is still 59:59 and one tick more gives 1:00:00.
    // The hours part appears from one hour on and is not limited to two digits.
    for (const auto& c : clocks) EXPECT_EQ(format_play_clock(c.time), c.text) << c.time;
    // Codes with no text of their own, 0 and negative ones included, are shown as a number.
    EXPECT_EQ(mission_end_name(0), "ENDED (0)");
    EXPECT_EQ(mission_end_name(-1), "ENDED (-1)");
    EXPECT_EQ(mission_end_name(6), "MISSION CLEARED");
}

TEST(MissionStats, LoadoutNamesEndInAQuestionMark) {
    // Suits are named up to 29 and weapons up to 26. 255, the value for an empty slot, falls past
    // both ends and needs no case of its own.
    EXPECT_EQ(suit_name(29), "SUIT 29");
    EXPECT_EQ(suit_name(30), "?");
    EXPECT_EQ(suit_name(255), "?");
    EXPECT_EQ(weapon_name(26), "WEAPON 26");
    EXPECT_EQ(weapon_name(27), "?");
    EXPECT_EQ(weapon_name(255), "?");
}

TEST(MissionStats, GameEeU32ReadsTheMissionsOwnMemory) {
    StatsRig rig;
    test::MissionImageBuilder image = quiet_image();
    image.put32(0x1ED0000, 0x11223344);
    // Built by hand and not through run(), because the Simulation's memory must be written before
    // the Game takes it, and no frame has to pass.
    auto ram = std::make_unique<EeRam>(image.ram());
    auto world = std::make_unique<World>(import_world(*ram));
    auto sim = std::make_unique<Simulation>(*world, *ram);
    // This goes through the Simulation's memory, while the word before it came with the image. The
    // reads below have to see both.
    sim->memory().write32(0x1ED0004, 0xA1B2C3D4);  // a page the mission wrote
    rig.game.take_mission(std::move(ram), std::move(world), std::move(sim));
    EXPECT_EQ(game_ee_u32(rig.game, 0x1ED0000), 0x11223344u);
    EXPECT_EQ(game_ee_u32(rig.game, 0x1ED0004), 0xA1B2C3D4u);
    // The address is not aligned and spans both words. In little-endian order the bytes from
    // offset 2 are 22 11 D4 C3, which read as 0xC3D41122.
    EXPECT_EQ(game_ee_u32(rig.game, 0x1ED0002), 0xC3D41122u);
}

}  // namespace
}  // namespace mr
