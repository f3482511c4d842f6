// The campaign fixture's first mission, run on the real mission frame and the real stage: the road
// from the title into the mission, the stage's squads, the start of play with the script's target
// armed, and, once the target is down, the cleared sequence, the results screen, the won exit and
// the campaign's next mission.
#include "game/frontend/campaign.hpp"
#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/host/crash_log.hpp"
#include "game/machine/pad_work_area.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/hud/results_screen.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "tests/support/campaign_stage.hpp"
#include "tests/support/campaign_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::CampaignRun;

constexpr std::uint8_t kPlayMode = 5;
constexpr std::int16_t kPlayPhase = 1;
constexpr std::int32_t kTicksPerSecond = 30;

// A CampaignRun taken into the first mission: NEW GAME through the briefing into the deployment,
// whose menu then answers SORTIE (its own road to the sortie is the deployment's tests'). Each
// mission tick notes the mission mode when it changes and the result message shown.
struct MissionRun : CampaignRun {
    std::vector<std::uint32_t> modes;
    std::vector<std::string> result_texts;
    int mission_ticks = 0;

    MissionRun() {
        drawing = false;  // no test here looks at the 2D frames: the ticks go faster without them
        if (!to_deployment_menu()) throw std::runtime_error("no deployment menu");
        if (!sortie_by_service()) throw std::runtime_error("no mission");
    }
    SimMemory mem() const { return game->mission()->memory(); }
    std::string session() const { return session_text_for(game->session_position()); }
    // One tick of the running mission (pressing `held`), noting what it shows.
    void mission_tick(std::uint16_t held = 0) {
        tick(held);
        ++mission_ticks;
        if (!game->mission()) return;
        const MissionStatus s = game->mission()->mission_status();
        if (modes.empty() || modes.back() != s.mode) modes.push_back(s.mode);
        if (!s.message_text.empty() &&
            std::find(result_texts.begin(), result_texts.end(), s.message_text) == result_texts.end())
            result_texts.push_back(s.message_text);
    }
    // Mission ticks (pressing `button` every eighth one) until `until` holds; false after a minute
    // and a half of play.
    template <typename Until>
    bool mission_until(Until until, std::uint16_t button = 0) {
        for (int i = 0; i < 90 * kTicksPerSecond; ++i) {
            if (until()) return true;
            mission_tick(i % 8 == 0 ? button : 0);
        }
        return until();
    }
    bool playing() {
        return game->mission() && game->mission()->mission_mode == kPlayMode &&
               static_cast<std::int16_t>(mem().read16(flow_ee::kScriptPhase)) == kPlayPhase;
    }
    std::int32_t active_members(std::int32_t g) {
        MissionSystems ms(*game->mission());
        std::int32_t n = 0;
        for (std::int32_t m = 0; m < 3; ++m) n += ms.member_status(g, m) == 2 ? 1 : 0;
        return n;
    }
    bool said(const std::string& prefix) const {
        return std::any_of(game->messages().begin(), game->messages().end(),
                           [&](const std::string& m) { return m.starts_with(prefix); });
    }
};

TEST(CampaignMission, TheSortieBootsTheStageAndPlayStartsWithTheTargetArmed) {
    MissionRun run;
    EXPECT_TRUE(run.said("deployment accepted: stage 5 for mission 1"));
    EXPECT_TRUE(run.said("boot: stage tables: 9 groups, 27 units at "));
    EXPECT_EQ(run.game->messages().back(), "mission started: stage 5, 27 units");
    EXPECT_EQ(run.session(), "round 1 mission 1 (stage 5), in mission");

    // The opening (the squads' drop-in, the story camera's blend home, the first radio line and the
    // start banner) gives way to play.
    ASSERT_TRUE(run.mission_until([&] { return run.playing(); }));
    const int to_play = run.mission_ticks;
    EXPECT_LT(to_play, 20 * kTicksPerSecond);
    const std::vector<std::uint32_t> opening = {1, 2, 3, 4, 5};
    EXPECT_EQ(run.modes, opening);
    EXPECT_EQ(run.mem().read8(flow_ee::kTriggers + test::kCampaignTargetTrigger), 1);

    // Two squads of the player's (three and two members, as the sortie team holds them) and the
    // enemy's three at the first enemy group; none lost, so the outcome is still open.
    EXPECT_EQ(run.active_members(0), 3);
    EXPECT_EQ(run.active_members(1), 2);
    for (std::int32_t g = 2; g < test::kCampaignEnemyGroup; ++g) EXPECT_EQ(run.active_members(g), 0) << g;
    EXPECT_EQ(run.active_members(test::kCampaignEnemyGroup), 3);
    const World& w = run.game->mission()->world();
    EXPECT_EQ(w.units.at(0).s8(unit_field::kHitPoints), 40);
    EXPECT_EQ(w.units.at(3).s8(unit_field::kHitPoints), 60);
    EXPECT_EQ(w.units.at(3 * test::kCampaignEnemyGroup).s8(unit_field::kHitPoints), 1);
    for (int s = 0; s < 5 * kTicksPerSecond; ++s) run.mission_tick();
    EXPECT_EQ(run.mem().read8(flow_ee::kOutcomeDecided), 0);
    EXPECT_EQ(run.mem().read8(flow_ee::kObjectiveDone), 0);
    EXPECT_EQ(run.game->mission()->mission_mode, kPlayMode);
    EXPECT_TRUE(run.game->mission()->reports().empty()) << run.game->mission()->reports().front();
}

// Every member of the three squads stands on the map, inside the path grid's border, when play
// starts (the enemy's followers once stayed at (-5, -5), their route's first point in the border).
TEST(CampaignMission, EverySquadsMembersStandOnTheMapWhenPlayStarts) {
    MissionRun run;
    ASSERT_TRUE(run.mission_until([&] { return run.playing(); }));
    MissionSystems ms(*run.game->mission());
    const World& w = run.game->mission()->world();
    constexpr float kBorder = 100.0f;  // 10 cells of 10
    const float width = 100.0f * static_cast<float>(w.terrain.width);
    const float depth = 100.0f * static_cast<float>(w.terrain.depth);
    int members = 0;
    for (const std::int32_t g : {0, 1, test::kCampaignEnemyGroup})
        for (std::int32_t k = 0; k < 3; ++k) {
            if (ms.member_status(g, k) != 2) continue;
            ++members;
            const UnitRecord& u = w.units.at(static_cast<std::size_t>(3 * g + k));
            const float x = u.f32(unit_field::kX), z = u.f32(unit_field::kZ);
            EXPECT_GT(u.s16(unit_field::kState), 0) << g << "/" << k;
            EXPECT_TRUE(x >= kBorder && x < width - kBorder && z >= kBorder && z < depth - kBorder)
                << g << "/" << k << " at (" << x << ", " << z << ")";
        }
    EXPECT_EQ(members, 3 + 2 + 3);
}

// One ground under every unit: a unit holding a model slot (near the camera) stands on the tiles'
// ground, any other on the height layer's, and a unit that walks out of the slots must not drop or
// rise. The stage's ground is level, so no squad stands in a pit out of the others' sight.
TEST(CampaignMission, TheTilesAndTheHeightLayerGiveOneLevelGround) {
    MissionRun run;
    Simulation& sim = *run.game->mission();
    UnitSystems units(sim);
    const WorldTerrain& terrain = sim.world().terrain;
    for (int z = 5; z < 100 * terrain.depth; z += 10)
        for (int x = 5; x < 100 * terrain.width; x += 10) {
            const float fx = static_cast<float>(x), fz = static_cast<float>(z);
            ASSERT_EQ(sim.ground_height(fx, fz), 0.0f) << x << "," << z;
            ASSERT_EQ(map_height(units, fx, fz), 0.0f) << x << "," << z;
        }
}

// The player's order wins the mission. The squads hold at their route's first point (a hold of kind
// 0) with the enemy squad, held under the same kind, beyond their sensors; the first one-shot
// order's button (circle) releases both: the squads go on along their route, the enemy comes to meet
// them, and their fire brings the enemy leader down.
// One pad driver fed the front end's and the mission's pad areas: the front end's follow the pad
// while the mission runs, and the front end's image put back at the mission's end keeps them. A
// button held through the mission's end is held, not newly pressed, for the screen after it (the
// image taken before the mission would otherwise bring back the pad history of its moment, and a
// cross held from the results would answer the next screen's question).
TEST(CampaignMission, AButtonHeldThroughTheMissionsEndIsNoNewPressAfterIt) {
    using namespace pad_button;
    MissionRun run;
    ASSERT_TRUE(run.mission_until([&] { return run.playing(); }));
    const auto boot16 = [&](std::uint32_t a) { return run.game->boot().read16(a); };
    run.mission_tick(kSquare);
    EXPECT_EQ(boot16(kPadHeld), kSquare) << "the front end's areas follow the pad in a mission";
    EXPECT_EQ(boot16(kPadPressed), kSquare);
    run.mission_tick();
    EXPECT_EQ(boot16(kPadHeld), 0);

    run.mission_tick(kCircle);
    ASSERT_TRUE(run.mission_until([&] {
        return run.game->mission()->world().units.at(3 * test::kCampaignEnemyGroup).s8(unit_field::kHitPoints) <= 0;
    }));
    // Cross pages through the results to the summary's confirmation, then stays held to the end.
    ASSERT_TRUE(run.mission_until(
        [&] {
            const std::int32_t mode = run.game->mission()->mission_mode;
            if (mode != 13 && mode != 14) return false;
            const std::uint32_t rec = run.mem().read32(flow_ee::kMissionResults);
            return run.mem().read8(rec + results_field::kConfirmed) != 0;
        },
        kCross));
    int held_ticks = 0;
    while (run.game->mission() != nullptr && held_ticks < 600) {
        run.mission_tick(kCross);
        ++held_ticks;
    }
    ASSERT_EQ(run.game->mission(), nullptr) << "no mission end with cross held";
    EXPECT_TRUE(run.said("mission exit 4 at game frame "));
    // The tick that ended the mission ran the front end with cross still held.
    EXPECT_EQ(boot16(kPadHeld), kCross);
    EXPECT_EQ(boot16(kPadPressed), 0) << "cross held through the end came back as a new press";
    run.tick(kCross);
    EXPECT_EQ(boot16(kPadPressed), 0);
    run.tick();
    run.tick(kCross);
    EXPECT_EQ(boot16(kPadPressed), kCross) << "a new press after the release is one";
}

// The player's own hands at play's start, as a player uses them: the camera looks east from
// behind the first squad's leader, toward the enemy; the left stick walks the leader relative to
// the camera (pushed up: ahead, east; down: back; right: south; left: north); START opens the pause
// menu, which holds the mission's clock, and START closes it; R2 and L2 take the camera to the
// second squad's leader and back (the walks go ahead first, clear of the squad's members, and back
// to the squad's line); walking ahead with R1 held locks on to the enemy's leader, the nearest, the
// moment it comes into the squad's sight, and fires, which brings it down and clears the mission.
TEST(CampaignMission, ThePlayerWalksPausesSwitchesSquadsAndShootsTheTargetDown) {
    MissionRun run;
    ASSERT_TRUE(run.mission_until([&] { return run.playing(); }));
    Simulation* sim = run.game->mission();
    const auto focused = [&]() -> const UnitRecord& {
        return sim->world().units.at(sim->world().focused_unit & 0x7FFF);
    };
    EXPECT_EQ(sim->world().focused_unit & 0x7FFF, 0);
    EXPECT_NEAR(run.mem().read_float(camera_ee::kYaw), 1.5707964f, 0.01f);
    EXPECT_EQ(run.mem().read16(camera_ee::kCameraMode), 2);

    // R2: the second squad's leader; L2: back to the first's, the camera behind it again once its
    // blend is over.
    run.press(test::kCampaignNextSquadButton, 40);
    EXPECT_EQ(sim->world().focused_unit & 0x7FFF, 3);
    run.press(test::kCampaignPreviousSquadButton, 40);
    EXPECT_EQ(sim->world().focused_unit & 0x7FFF, 0);
    EXPECT_NEAR(run.mem().read_float(camera_ee::kYaw), 1.5707964f, 0.01f);
    // Holds the sticks at (x, y) for 20 ticks, then lets them go for 20.
    const auto walk = [&](std::uint8_t x, std::uint8_t y) {
        run.sticks = {x, y, 0x80, 0x80};
        for (int i = 0; i < 20; ++i) run.mission_tick();
        run.sticks = {0x80, 0x80, 0x80, 0x80};
        for (int i = 0; i < 20; ++i) run.mission_tick();
    };
    const struct {
        const char* push;
        std::uint8_t x, y;
        float dx, dz;  // the way the unit goes
    } pushes[] = {{"up", 0x80, 0x00, 1, 0}, {"right", 0xFF, 0x80, 0, -1}, {"left", 0x00, 0x80, 0, 1},
                  {"down", 0x80, 0xFF, -1, 0}};
    for (const auto& p : pushes) {
        SCOPED_TRACE(p.push);
        const float x0 = focused().f32(unit_field::kX), z0 = focused().f32(unit_field::kZ);
        walk(p.x, p.y);
        const float dx = focused().f32(unit_field::kX) - x0, dz = focused().f32(unit_field::kZ) - z0;
        // (A side step that reverses the one before it starts from its momentum: a few units.)
        EXPECT_GT(dx * p.dx + dz * p.dz, 4.0f) << dx << ", " << dz;
        EXPECT_LT(std::fabs(dx * p.dz - dz * p.dx), 1.0f) << dx << ", " << dz;
    }

    // START: the pause menu (window state 2) holds the clock; START again closes it.
    const auto clock = [&] { return run.mem().read32(flow_ee::kPlayTime); };
    run.press(pad_button::kStart, 20);
    EXPECT_EQ(run.mem().read8(flow_ee::kWindowState), 2);
    const std::uint32_t held_at = clock();
    for (int i = 0; i < 30; ++i) run.mission_tick();
    EXPECT_EQ(clock(), held_at);
    run.press(pad_button::kStart, 20);
    EXPECT_EQ(run.mem().read8(flow_ee::kWindowState), 0);
    for (int i = 0; i < 10; ++i) run.mission_tick();
    EXPECT_GT(clock(), held_at);

    // Ahead with R1 held: as soon as the enemy comes into the squad's sight, locked on its leader,
    // the fire stance, the leader down.
    const std::int32_t leader = 3 * test::kCampaignEnemyGroup;
    bool locked = false, fired = false;
    run.sticks = {0x80, 0x00, 0x80, 0x80};
    for (int i = 0; i < 90 && sim->world().units.at(leader).s8(unit_field::kHitPoints) > 0; ++i) {
        run.mission_tick(test::kCampaignFireButton);
        locked = locked || (focused().s16(unit_field::kLockState) == 2 && focused().s16(unit_field::kTarget) == leader);
        fired = fired || focused().s16(unit_field::kState) == 57;
    }
    run.sticks = {0x80, 0x80, 0x80, 0x80};
    EXPECT_TRUE(locked);
    EXPECT_TRUE(fired);
    EXPECT_LE(sim->world().units.at(leader).s8(unit_field::kHitPoints), 0);
    ASSERT_TRUE(run.mission_until([&] { return !run.game->mission() || run.game->mission()->mission_mode == 6; }));
}

// The pause menu's two ways out, as a player takes them in play: START, down to the item, cross;
// the prompt opens on NO, so up to YES and cross. QUIT runs the quit road (23, its banner in 24 and
// 25, the fade to black in 29, the exit in 30) and ends the mission with exit code 1, back to the
// first mission's deployment menu; RESTART runs the restart road (26, 27, 28, 29, 30) and the Game
// boots the mission again in place (its mode 0), whose opening leads to play again. Each leaves
// within ten seconds: its banner (the reveal, fade-in, 120 frames' hold, fade-out and close) and
// the fade to black take some seven and a half. A fade whose slide never held the screen covered
// once kept the mission in mode 30 under a black screen for good.
TEST(CampaignMission, ThePauseMenusQuitAndRestartLeadOutOfTheMissionWhereTheySay) {
    using namespace pad_button;
    const struct {
        const char* item;
        std::uint8_t cursor;  // the item's place in the menu
        std::uint8_t exit_request;
        std::vector<std::uint32_t> road;
        const char* line;  // the Game's line when the mission frame returns the exit code
    } cases[] = {
        {"QUIT", 1, 1, {23, 24, 25, 29, 30}, "mission exit 1 at game frame "},
        {"RESTART", 2, 2, {26, 27, 28, 29, 30, 0}, "mission restart at game frame "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        MissionRun run;
        ASSERT_TRUE(run.mission_until([&] { return run.playing(); }));
        // From here on the deployment menu is the player's, as the campaign's own.
        run.services.deployment_menu = nullptr;
        const std::int32_t first_mission = run.game->mission_serial();
        const auto cursor = [&](std::uint32_t list_word) {
            return run.mem().read8(run.mem().read32(list_word) + ui_lists::kCursor);
        };
        const auto window = [&] { return run.mem().read8(flow_ee::kWindowState); };
        run.press(kStart, 20);
        ASSERT_EQ(window(), 2);
        ASSERT_TRUE(run.mission_until([&] { return cursor(hud_build_ee::kMenuList) == c.cursor; }, kDown));
        run.press(kCross, 10);
        ASSERT_EQ(cursor(msgee::kMarkerList), 1) << "the prompt opens on NO";
        run.press(kUp, 10);
        ASSERT_EQ(cursor(msgee::kMarkerList), 0);
        run.modes.clear();
        run.mission_tick(kCross);
        const int chosen_at = run.mission_ticks;

        ASSERT_TRUE(run.mission_until(
            [&] { return run.game->mission() == nullptr || run.game->mission_serial() != first_mission; }))
            << "still in mode " << run.modes.back();
        EXPECT_LT(run.mission_ticks - chosen_at, 10 * kTicksPerSecond);
        EXPECT_EQ(run.modes, c.road);
        EXPECT_TRUE(run.said(c.line));
        EXPECT_EQ(run.game->boot().read8(kEeFailureCount), 1) << "a way out counts as a failure";

        if (c.exit_request == 1) {
            // Back to the deployment of the same mission, whose menu takes the player's keys again.
            EXPECT_EQ(run.game->last_exit_code(), c.exit_request);
            ASSERT_TRUE(run.run_until([&] { return run.in_menu_main(); }));
            EXPECT_EQ(run.game->campaign_state(), 7);
            EXPECT_EQ(run.game->current_mission(), 1);
            EXPECT_EQ(run.session(), "campaign menus, round 1 mission 1");
        } else {
            // The same mission again: its opening from the start, and play.
            ASSERT_NE(run.game->mission(), nullptr);
            EXPECT_TRUE(run.said("mission restarted in place (1): retry count 1"));
            run.modes.clear();
            ASSERT_TRUE(run.mission_until([&] { return run.playing(); }));
            const std::vector<std::uint32_t> opening = {1, 2, 3, 4, 5};
            EXPECT_EQ(run.modes, opening);
            EXPECT_EQ(run.session(), "round 1 mission 1 (stage 5), in mission");
        }
    }
}

TEST(CampaignMission, ThePlayersReleaseOrderBringsTheTargetDownAndClearsTheMissionToTheNextMission) {
    MissionRun run;
    ASSERT_TRUE(run.mission_until([&] { return run.playing(); }));
    const auto mode_of = [&](std::int32_t g) {
        return SquadSystems(*run.game->mission()).group_record(g).s8(squad_group::kMode);
    };
    const auto target_hp = [&] {
        return run.game->mission()->world().units.at(3 * test::kCampaignEnemyGroup).s8(unit_field::kHitPoints);
    };

    const int play_from = run.mission_ticks;

    // Without an order nothing moves on: 15 seconds later the squads still hold and the target stands.
    for (int i = 0; i < 15 * kTicksPerSecond; ++i) run.mission_tick();
    for (const std::int32_t g : {0, 1, test::kCampaignEnemyGroup}) EXPECT_EQ(mode_of(g), 0) << g;
    ASSERT_EQ(target_hp(), 1);
    ASSERT_EQ(run.game->mission()->mission_mode, kPlayMode);

    // One press of circle releases every group held under kind 0 (the squad AI takes the order up
    // in the next ticks).
    run.modes.clear();
    const int ordered_at = run.mission_ticks;
    run.mission_tick(pad_button::kCircle);
    for (int i = 0; i < kTicksPerSecond; ++i) run.mission_tick();
    for (const std::int32_t g : {0, 1, test::kCampaignEnemyGroup}) EXPECT_EQ(mode_of(g), 5) << g;
    ASSERT_TRUE(run.mission_until([&] { return target_hp() <= 0; }));
    EXPECT_LT(run.mission_ticks - ordered_at, 20 * kTicksPerSecond);
    const World& w = run.game->mission()->world();
    EXPECT_GT(w.units.at(0).s8(unit_field::kHitPoints), 0);
    EXPECT_GT(w.units.at(3).s8(unit_field::kHitPoints), 0);

    // The results screen's pages run through to its summary, which waits for the player's cross.
    std::uint8_t last_page = 0;
    bool confirmed = false;
    ASSERT_TRUE(run.mission_until(
        [&] {
            if (!run.game->mission()) return true;
            if (run.game->mission()->mission_mode == 13 || run.game->mission()->mission_mode == 14) {
                const std::uint32_t rec = run.mem().read32(flow_ee::kMissionResults);
                last_page = run.mem().read8(rec + results_field::kPage);
                confirmed = confirmed || run.mem().read8(rec + results_field::kConfirmed) != 0;
            }
            return false;
        },
        pad_button::kCross));
    EXPECT_LT(run.mission_ticks - play_from, 60 * kTicksPerSecond);

    // The cleared road from play (5): mode 6 (cleared), the end camera, the banner, the results screen (13, 14),
    // the fade and the exit (30); no epilogue on this stage.
    const std::vector<std::uint32_t> cleared = {5, 6, 7, 8, 9, 10, 11, 13, 14, 30};
    EXPECT_EQ(run.modes, cleared);
    EXPECT_EQ(run.result_texts, std::vector<std::string>{"TARGET DESTROYED\r\n\r\n\r\n"});
    EXPECT_EQ(last_page, 2);
    EXPECT_TRUE(confirmed);

    // The won exit, the mission's record, and the campaign on to its second mission.
    EXPECT_TRUE(run.said("mission exit 4 at game frame "));
    EXPECT_TRUE(run.said("mission stats: ROUND 1 MISSION 1: MISSION CLEARED"));
    ASSERT_TRUE(run.run_until([&] { return run.said("campaign: mission 1 done, next mission 2"); }));
    EXPECT_EQ(run.game->current_mission(), 2);
    EXPECT_EQ(run.game->phase(), kPhaseCampaign);
    EXPECT_EQ(run.session(), "campaign menus, round 1 mission 2");
}

}  // namespace
}  // namespace mr
