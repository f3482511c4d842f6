// The road from the deployment menu into the mission on the campaign folder, pressed as a player
// presses it: the new game's team reaches SORTIE, TEAM SETUP and ROUTE SETUP open from the menu and
// come back to it, and SORTIE with YES hands the stage to the mission boot. Every tick's frame is
// built by the 2D layer on the way.
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/route_setup_screen.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/team_setup_ee.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/frontend/ee_ram_view.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/software_rasterizer.hpp"
#include "game/host/crash_log.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/campaign_stage.hpp"
#include "tests/support/campaign_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace mr {
namespace {

constexpr std::uint8_t kSortieItem = test::CampaignRun::kSortieItem, kTeamSetupItem = 2, kRouteSetupItem = 3;
constexpr std::uint8_t kMenuTeamSetup = 9, kMenuRouteSetup = 5;
constexpr std::uint8_t kModeConfirm = test::CampaignRun::kModeConfirm;

struct Road : test::CampaignRun {
    // Three bytes from `a` as "b0/b1/b2".
    std::string three(std::uint32_t a) const {
        return std::to_string(u8(a)) + "/" + std::to_string(u8(a + 1)) + "/" + std::to_string(u8(a + 2));
    }
    std::string slots() const { return three(roster_ee::kSortieSlots); }
    bool has_boot_line(const std::string& line) const {
        const auto& lines = game->boot_log().lines;
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // From the title through NEW GAME and the briefing into the deployment menu's main step.
    bool to_deployment_menu() {
        return CampaignRun::to_deployment_menu() &&
               run_until([&] { return in_menu_main(); });
    }
    // From the title into the sub-screen of menu item k (menu state `state`).
    bool enter(std::uint8_t k, std::uint8_t state) {
        return to_deployment_menu() && choose(k) && run_until([&] { return u8(deploy_ee::kMenuState) == state; });
    }
    // One key as the Windows test presses it at 60 ticks a second: held 0.3 s, released 0.5 s (the
    // release cut short once `until` holds).
    template <typename Until>
    void key(std::uint16_t button, Until until) {
        for (int i = 0; i < 18; ++i) tick(button);
        for (int i = 0; i < 30 && !until(); ++i) tick();
    }
    void key(std::uint16_t button) {
        key(button, [] { return false; });
    }
    void idle(int ticks) {
        for (int i = 0; i < ticks; ++i) tick();
    }
    // From the menu's main step, TEAM SETUP and ROUTE SETUP opened and closed with the Windows
    // test's keys and pauses, back on the menu's main step.
    bool through_the_setups() {
        using namespace pad_button;
        key(kDown);
        key(kDown);
        key(kCross);
        idle(120);
        key(kTriangle);
        key(kCross);
        idle(60);
        key(kDown);
        key(kCross);
        idle(120);
        key(kTriangle);
        key(kCross);
        idle(120);
        return in_menu_main();
    }
};

// The deployment set-up keeps the new game's pilots 0 and 1 in the sortie slots; SORTIE opens the
// confirmation on NO, NO goes back to the menu, YES sorties: the sortie team goes to the mission
// boot and the campaign leaves the deployment for the mission on stage 5.
TEST(CampaignRoad, SortieTakesTheNewGamesTeamToTheMission) {
    Road run;
    ASSERT_TRUE(run.to_deployment_menu());
    EXPECT_TRUE(run.has_message("deployment: slots 0/1/255, suits " + run.three(roster_ee::kSuit) +
                                ", available 2/2/2 (FUN_001c80d8)"));

    ASSERT_TRUE(run.open_confirmation());
    EXPECT_EQ(run.u8(run.confirm_list() + ui_lists::kCursor), 1);  // on NO
    ASSERT_TRUE(run.run_until([&] { return run.in_menu_main(); }, pad_button::kCross));
    EXPECT_FALSE(run.has_message("deployment menu: SORTIE confirmed"));
    EXPECT_EQ(run.game->campaign_state(), 7);

    ASSERT_TRUE(run.open_confirmation());
    ASSERT_TRUE(run.answer_yes());
    EXPECT_EQ(run.game->campaign_state(), 8);
    EXPECT_TRUE(run.has_message("deployment menu: SORTIE confirmed"));
    EXPECT_TRUE(run.has_message("deployment accepted: stage 5 for mission 1"));
    EXPECT_EQ(run.slots(), "0/1/255");
    EXPECT_TRUE(run.has_boot_line("pre-mission: pilots 0/1/255, suits " + std::to_string(run.u8(roster_ee::kSuit)) +
                                  "/" + std::to_string(run.u8(roster_ee::kSuit + 1)) + "/255 (FUN_001cb5c8)"));
    // The sortie is remembered for the next deployment.
    for (std::uint32_t s = 0; s < 3; ++s)
        EXPECT_EQ(run.u8(roster_ee::kRememberedSortie + s), run.u8(roster_ee::kSortieSlots + s)) << s;
}

// The new game's pilots lead their squads: the UI data's roster gives both the second option (A
// 2), SORTIE writes squads of three into the sortie team, and the stage's slot flags take two of
// the second; once play starts squad 0 has three members on the ground and squad 1 two. The same
// with TEAM SETUP and ROUTE SETUP opened and closed on the way (they leave the options as they are).
TEST(CampaignRoad, SortieOnTheMenuRoadGivesTheSquadsTheirMembers) {
    for (const bool setups : {false, true}) {
        SCOPED_TRACE(setups ? "setups" : "straight");
        Road run;
        run.drawing = false;
        ASSERT_TRUE(run.to_deployment_menu());
        if (setups) {
            ASSERT_TRUE(run.through_the_setups());
        }
        ASSERT_TRUE(run.open_confirmation());
        ASSERT_TRUE(run.answer_yes());
        EXPECT_EQ(run.u8(roster_ee::kOptionA + 0), 2);
        EXPECT_EQ(run.u8(roster_ee::kOptionA + 1), 2);
        ASSERT_TRUE(run.run_until([&] { return run.game->mission() != nullptr; }));
        ASSERT_TRUE(run.run_until(
            [&] { return run.game->mission() != nullptr && run.game->mission()->mission_mode == 5; }));
        MissionSystems ms(*run.game->mission());
        const auto members = [&](std::int32_t g) {
            std::int32_t n = 0;
            for (std::int32_t m = 0; m < 3; ++m) n += ms.member_status(g, m) == 2 ? 1 : 0;
            return n;
        };
        EXPECT_EQ(members(0), 3);
        EXPECT_EQ(members(1), 2);
        EXPECT_EQ(members(2), 0);
        EXPECT_EQ(members(test::kCampaignEnemyGroup), 3);
    }
}

// On from YES: the mission boots on the first mission's stage with the sortie team, and the session
// line names it.
TEST(CampaignRoad, SortieStartsTheMissionOnTheFirstMissionsStage) {
    Road run;
    ASSERT_TRUE(run.to_deployment_menu());
    ASSERT_TRUE(run.open_confirmation());
    ASSERT_TRUE(run.answer_yes());
    ASSERT_EQ(run.game->campaign_state(), 8);
    EXPECT_EQ(session_text_for(run.game->session_position()), "campaign menus, round 1 mission 1");

    ASSERT_TRUE(run.run_until([&] { return run.game->mission() != nullptr; }));
    const auto& m = run.game->messages();
    const auto started = std::find_if(m.begin(), m.end(), [](const std::string& line) {
        return line.starts_with("mission started: stage 5, ") && line.ends_with(" units");
    });
    ASSERT_NE(started, m.end());
    EXPECT_GT(std::stoi(started->substr(std::string("mission started: stage 5, ").size())), 0);
    EXPECT_EQ(session_text_for(run.game->session_position()), "round 1 mission 1 (stage 5), in mission");
    // The mission runs on.
    for (int i = 0; i < 60; ++i) run.tick();
    EXPECT_NE(run.game->mission(), nullptr);
    EXPECT_EQ(run.game->campaign_state(), 8);
}

// TEAM SETUP opens on its pilot page with the team in place; cancel goes to its exit row and cross
// there leaves it, back in the menu with the team unchanged.
TEST(CampaignRoad, TeamSetupOpensFromTheMenuAndComesBack) {
    Road run;
    ASSERT_TRUE(run.enter(kTeamSetupItem, kMenuTeamSetup));
    ASSERT_TRUE(run.run_until([&] { return run.u8(team_ee::kPhase) == 1 && run.u8(team_ee::kPage) == 1; }));
    EXPECT_EQ(run.slots(), "0/1/255");

    ASSERT_TRUE(run.run_until([&] { return run.u8(team_ee::kFocus) == 2; }, pad_button::kTriangle));
    EXPECT_EQ(run.u8(deploy_ee::kMenuState), kMenuTeamSetup);
    ASSERT_TRUE(run.run_until([&] { return run.in_menu_main(); }, pad_button::kCross));
    EXPECT_EQ(run.u8(team_ee::kPhase), 0);  // the next visit opens again
    EXPECT_EQ(run.slots(), "0/1/255");
    EXPECT_EQ(run.game->campaign_state(), 7);
}

// ROUTE SETUP opens over the stage's routes: the squads of the route kinds the stage has, each with
// the points of its route option in the stage's route file (routes of 3 and 2 points; kinds 0 and 2
// take the first, kind 1 the second; the file has none for kind 3). Cancel puts the cursor on
// CLOSE, cross closes; the routes go into the save's route set of the mission's stage and the menu
// is back.
TEST(CampaignRoad, RouteSetupShowsTheStagesRoutesAndComesBack) {
    Road run;
    ASSERT_TRUE(run.enter(kRouteSetupItem, kMenuRouteSetup));
    ASSERT_TRUE(
        run.run_until([&] { return run.u8(route_setup_ee::kScreenState) == route_setup_ee::screen_state::kOpen; }));
    EXPECT_TRUE(run.has_message("ROUTE SETUP: opened (FUN_001bcc18: map variant 1, 30 Hz, the order menus FUN_001f59c0)"));

    // The squads are the route kinds of the stage's sortie word: at least the kinds 0..2 that its
    // route file fills, in order.
    BootImage& b = run.game->boot();
    const std::uint32_t scene = b.read32(route_ee::kWorkAreaWord);
    ASSERT_NE(scene, 0u);
    const std::uint16_t word = run.fe().stage_sortie_word();
    std::vector<std::uint8_t> kinds;
    for (std::uint8_t k = 0; k < 4; ++k)
        if (((word >> (4 * k)) & 7) != 7) kinds.push_back(k);
    ASSERT_GE(kinds.size(), 3u);
    ASSERT_EQ(b.read16(scene + route_ee::kWorkSquadCount), kinds.size());
    const std::int16_t points[4] = {3, 2, 3, 0};
    for (std::uint32_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(b.read8(scene + route_ee::kWorkSquads + i), kinds[i]);
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(route_ee::kHeaders + route_ee::kHeaderSize * kinds[i] +
                                                     route_ee::kHeaderCount)),
                  points[kinds[i]])
            << "route kind " << int(kinds[i]);
    }

    // The order menu's list 1: cancel puts its cursor on CLOSE, its last item.
    const std::uint32_t orders = b.read32(deploy_ee::kRouteLists) + kMenuListSize;
    const std::uint8_t close = static_cast<std::uint8_t>(b.read8(orders + ui_lists::kCount) - 1);
    ASSERT_NE(b.read8(orders + ui_lists::kCursor), close);
    ASSERT_TRUE(run.run_until([&] { return b.read8(orders + ui_lists::kCursor) == close; }, pad_button::kTriangle));
    EXPECT_EQ(run.u8(route_setup_ee::kScreenState), route_setup_ee::screen_state::kOpen);
    EXPECT_FALSE(run.has_message("ROUTE SETUP: closed (the routes into the save, FUN_00170988)"));
    ASSERT_TRUE(run.run_until([&] { return run.in_menu_main(); }, pad_button::kCross));
    EXPECT_TRUE(run.has_message("ROUTE SETUP: closed (the routes into the save, FUN_00170988)"));
    EXPECT_EQ(b.read16(route_ee::kSavedSets + route_ee::kSavedMission), test::kFirstMissionStage);
    EXPECT_EQ(run.game->campaign_state(), 7);
}

// The whole road in one run with the keys the Windows test presses, each held 0.3 s (short of the
// pad's auto-repeat) and the screens given the time they take: the menu keeps its cursor on the
// item last chosen, so TEAM SETUP is two downs away, ROUTE SETUP one more, SORTIE three ups back.
TEST(CampaignRoad, TheRoadAsTheWindowsTestPressesIt) {
    using namespace pad_button;
    Road run;
    ASSERT_TRUE(run.to_deployment_menu());
    run.idle(60);

    run.key(kDown);
    run.key(kDown);
    EXPECT_EQ(run.menu_cursor(), kTeamSetupItem);
    run.key(kCross);
    run.idle(120);
    EXPECT_EQ(run.u8(deploy_ee::kMenuState), kMenuTeamSetup);
    EXPECT_EQ(run.u8(team_ee::kPhase), 1);
    run.key(kTriangle);
    run.key(kCross);
    run.idle(60);
    ASSERT_TRUE(run.in_menu_main());
    EXPECT_EQ(run.menu_cursor(), kTeamSetupItem);

    run.key(kDown);
    run.key(kCross);
    run.idle(120);
    EXPECT_TRUE(run.has_message("ROUTE SETUP: opened (FUN_001bcc18: map variant 1, 30 Hz, the order menus FUN_001f59c0)"));
    EXPECT_EQ(run.u8(route_setup_ee::kScreenState), route_setup_ee::screen_state::kOpen);
    run.key(kTriangle);
    run.key(kCross);
    run.idle(120);
    EXPECT_TRUE(run.has_message("ROUTE SETUP: closed (the routes into the save, FUN_00170988)"));
    ASSERT_TRUE(run.in_menu_main());
    EXPECT_EQ(run.menu_cursor(), kRouteSetupItem);

    for (int i = 0; i < 3; ++i) run.key(kUp);
    EXPECT_EQ(run.menu_cursor(), kSortieItem);
    run.key(kCross);
    EXPECT_EQ(run.u8(deploy_ee::kTopMode), kModeConfirm);
    run.key(kUp);
    EXPECT_EQ(run.u8(run.confirm_list() + ui_lists::kCursor), 0);  // YES
    // Stopped as the campaign leaves the deployment: the mission boot is the next tick's.
    run.key(kCross, [&] { return run.game->campaign_state() != 7; });
    ASSERT_TRUE(run.run_until([&] { return run.game->campaign_state() != 7; }));
    EXPECT_EQ(run.game->campaign_state(), 8);
    EXPECT_TRUE(run.has_message("deployment menu: SORTIE confirmed"));
    EXPECT_TRUE(run.has_message("deployment accepted: stage 5 for mission 1"));
}

// ROUTE SETUP's map as the program draws it: each tick, while the Game shows the route map, its map
// view is collected and rendered by a scene renderer of its own, from the opening through the
// close. The program table, the view and the models it reads are the fixture's; the first
// Windows run of this road stopped here on a program table the fixture did not fill.
TEST(CampaignRoad, RouteSetupsMapIsRenderedEachTickAsTheProgramDrawsIt) {
    Road run;
    CdaArchive archive(run.own_dir->path() / "disc" / "SLUS_907.41", run.own_dir->path() / "disc" / "CDA.PAK");
    SceneRenderer scene(archive);
    scene.software_path = true;
    RgbaImage image;
    int rendered = 0;
    auto draw = [&] {
        EeRamView* view = run.game->route_map_scene();
        if (view == nullptr) return;
        scene.set_world(view->ee_ram.get(), view->gs_memory.get());
        scene.free_camera = true;
        scene.map_view = true;
        SceneStats stats;
        scene.collect_and_render(stats, *view->simulation, *view->world, &image, {});
        ++rendered;
    };
    ASSERT_TRUE(run.to_deployment_menu());
    ASSERT_TRUE(run.run_until([&] { draw(); return run.menu_cursor() == kRouteSetupItem; }, pad_button::kDown));
    ASSERT_TRUE(run.run_until([&] { draw(); return !run.in_menu_main(); }, pad_button::kCross));
    ASSERT_TRUE(run.run_until([&] {
        draw();
        return run.u8(route_setup_ee::kScreenState) == route_setup_ee::screen_state::kOpen;
    }));
    for (int i = 0; i < 60; ++i) {
        run.tick();
        draw();
    }
    EXPECT_GT(rendered, 60);
    // Cancel takes the order menu's cursor to CLOSE, cross closes.
    for (int i = 0; i < 18; ++i) {
        run.tick(pad_button::kTriangle);
        draw();
    }
    ASSERT_TRUE(run.run_until(
        [&] {
            draw();
            return run.has_message("ROUTE SETUP: closed (the routes into the save, FUN_00170988)");
        },
        pad_button::kCross));
    ASSERT_TRUE(run.run_until([&] { draw(); return run.in_menu_main(); }));
    EXPECT_EQ(run.game->route_map_scene(), nullptr);
}

// The first mission's fight, whatever the road before it. How long the player lingers in the menu
// and whether the setups were opened change the random state the mission starts with, and the
// moment of the order changes where the squads stand when they meet; in every case the enemy
// leader stands and every squad holds until circle (the one-shot release order) is pressed, and
// falls within 20 seconds of the press. The Windows run lost the target on the setups road with
// the press at 420: a squad leader on the height layer's ground and one on the tiles' ground stood
// 90 apart, out of each other's sight.
struct FightCase {
    bool setups;     // TEAM SETUP and ROUTE SETUP opened and closed before SORTIE
    int menu_idle;   // front-end ticks on the deployment menu before anything is pressed
    // The mission tick circle is first held (for 10 ticks, as a key press lasts): play begins
    // about 340 ticks in, after the opening (the drop-in of a squad of three), and in its first
    // second circle answers the first radio line, so the earliest press here is 390.
    int press_tick;
};

void PrintTo(const FightCase& c, std::ostream* os) {
    *os << (c.setups ? "setups" : "straight") << ", menu idle " << c.menu_idle << ", press at " << c.press_tick;
}

class CampaignRoadFight : public ::testing::TestWithParam<FightCase> {};

TEST_P(CampaignRoadFight, TheReleaseOrderBringsTheTargetDownWithinTwentySeconds) {
    constexpr int kTicksPerSecond = 30;
    constexpr int kPressTicks = 10;
    const FightCase c = GetParam();
    Road run;
    run.drawing = false;
    ASSERT_TRUE(run.to_deployment_menu());
    run.idle(c.menu_idle);
    if (c.setups) {
        ASSERT_TRUE(run.through_the_setups());
    }
    ASSERT_TRUE(run.open_confirmation());
    ASSERT_TRUE(run.answer_yes());
    ASSERT_TRUE(run.run_until([&] { return run.game->mission() != nullptr; }));

    const std::int32_t target = 3 * test::kCampaignEnemyGroup;  // the enemy squad's leader
    const auto target_hp = [&] { return run.game->mission()->world().units.at(target).s8(unit_field::kHitPoints); };
    const auto mode_of = [&](std::int32_t g) {
        return SquadSystems(*run.game->mission()).group_record(g).s8(squad_group::kMode);
    };
    for (int t = 0; t < c.press_tick; ++t) {
        run.tick();
        ASSERT_NE(run.game->mission(), nullptr) << t;
    }
    EXPECT_EQ(target_hp(), 1);
    for (const std::int32_t g : {0, 1, test::kCampaignEnemyGroup}) EXPECT_EQ(mode_of(g), 0) << g;

    int t = 0;
    for (; t < 20 * kTicksPerSecond && target_hp() > 0; ++t) {
        run.tick(t < kPressTicks ? pad_button::kCircle : 0);
        ASSERT_NE(run.game->mission(), nullptr) << t;
    }
    EXPECT_LE(target_hp(), 0) << "the target still stands " << t << " ticks after the press";
    for (const std::int32_t g : {0, 1, test::kCampaignEnemyGroup}) EXPECT_EQ(mode_of(g), 5) << g;
}

INSTANTIATE_TEST_SUITE_P(Roads, CampaignRoadFight,
                         ::testing::Values(FightCase{true, 60, 420}, FightCase{true, 60, 390},
                                           FightCase{true, 97, 900}, FightCase{true, 15, 600},
                                           FightCase{false, 60, 350}, FightCase{false, 97, 420},
                                           FightCase{false, 15, 390}, FightCase{false, 60, 900}),
                         [](const ::testing::TestParamInfo<FightCase>& info) {
                             const FightCase& c = info.param;
                             return std::string(c.setups ? "Setups" : "Straight") + "Idle" +
                                    std::to_string(c.menu_idle) + "Press" + std::to_string(c.press_tick);
                         });

}  // namespace
}  // namespace mr
