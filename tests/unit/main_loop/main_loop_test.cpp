// The main loop, the game tick and the mission binding, on a fake system and clock.
#include "game/host/main_loop.hpp"

#include "game/host/app_state.hpp"
#include "game/host/frame_task.hpp"
#include "game/host/movie_player.hpp"
#include "game/host/menu_routing.hpp"
#include "game/host/pad_input.hpp"
#include "game/host/window.hpp"
#include "game/machine/pad_report.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/unit/display_frame/display_fixture.hpp"
#include "tests/unit/game_host/game_fixture.hpp"

#include "game/frontend/premission_services.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr {
namespace {

struct FakePads final : PadDevices {
    std::optional<PadState> pad;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> vibration;
    bool pad_state(int user_index, PadState& state) override {
        if (user_index != 0 || !pad) return false;
        state = *pad;
        return true;
    }
    void set_vibration(int, std::uint16_t left, std::uint16_t right) override {
        vibration.emplace_back(left, right);
    }
    bool window_in_foreground() override { return false; }
    bool key_down(int) override { return false; }
};

// A loop system whose clock moves only when read (by `step`) or slept on; it ends the loop after
// `passes` empty-queue passes and lets a test act before each pass.
struct FakeLoop final : LoopSystem {
    std::int64_t clock = 1'000'000'000;
    std::int64_t step = 50'000;
    int passes = 3;
    int refresh_hz = 60;
    std::function<void(int pass)> before_pass;
    std::function<void()> at_frame;  // called as each display frame is drawn
    std::vector<int> sleeps;
    std::vector<float> factors;              // the factor of each display frame
    std::vector<std::uint64_t> tick_counts;  // tick_count at each display frame
    int resolution_depth = 0;
    int refresh_queries = 0, invalidations = 0, pushes = 0, widenings = 0;
    AppState* app = nullptr;
    FakePads pad_devices;
    audio::MovieSystem movie_system;
    test::CapturedOutput output;
    int pass = 0;

    std::int64_t now_ns() override { return clock += step; }
    void sleep_ms(int ms) override {
        sleeps.push_back(ms);
        clock += std::int64_t{ms} * 1'000'000;
    }
    Message pump_message() override {
        if (pass == passes) return Message::kQuit;
        if (before_pass) before_pass(pass);
        ++pass;
        return Message::kNone;
    }
    bool monitor_refresh_hz(int& hz) override {
        ++refresh_queries;
        hz = refresh_hz;
        return true;
    }
    void begin_timer_resolution() override { ++resolution_depth; }
    void end_timer_resolution() override { --resolution_depth; }
    void push_display_options() override { ++pushes; }
    float fov_scale() override { return 1.0f; }
    void widen_fov() override { ++widenings; }
    void render_display_frame(float factor) override {
        factors.push_back(factor);
        tick_counts.push_back(app->tick_count);
        if (at_frame) at_frame();
    }
    void invalidate_window() override { ++invalidations; }
    PadDevices& pads() override { return pad_devices; }
    audio::MovieSystem& movies() override { return movie_system; }
    std::FILE* out() override { return output.file(); }
};

// An application record with a front-end Game (60 ticks a second) and its 2D layer.
struct LoopRig {
    test::GameFixture fixture;
    AppState app;
    FakeLoop loop;
    std::vector<std::string> device_log;

    LoopRig() {
        app.game = std::move(fixture.game);
        app.game_layer = std::make_unique<Gs2dLayer>(app.game->gs_memory());
        loop.app = &app;
        loop.movie_system.pad = &loop.pad_devices;
    }
    ~LoopRig() { drop_frame_task(app); }
    void with_device() { app.d3d11 = std::make_unique<test::RecordingDevice>(device_log); }
};

TEST(MainLoop, PacesByVsyncAtWholeMultiplesElseByTheFrameLimiter) {
    struct Case {
        int hz, fps, sync, presents;
        bool limiter;
    } cases[] = {
        {144, 60, 0, 1, true}, {120, 60, 2, 1, false}, {240, 30, 4, 2, false}, {300, 60, 1, 5, false}};
    for (const Case& c : cases) {
        LoopRig rig;
        rig.with_device();
        rig.app.target_fps = c.fps;
        rig.loop.refresh_hz = c.hz;
        rig.loop.passes = 4;
        main_loop(rig.app, rig.loop);
        EXPECT_EQ(rig.app.display_hz, c.hz);
        EXPECT_EQ(rig.app.sync_interval, c.sync) << c.hz << " Hz at " << c.fps;
        EXPECT_EQ(rig.app.presents_per_frame, c.presents) << c.hz << " Hz at " << c.fps;
        EXPECT_EQ(!rig.loop.sleeps.empty(), c.limiter) << c.hz << " Hz at " << c.fps;
        EXPECT_EQ(rig.loop.factors.size(), 4u);
        EXPECT_EQ(rig.loop.resolution_depth, 0) << "the timer resolution is restored";
    }
}

TEST(MainLoop, SoftwarePathAlwaysUsesTheLimiterAndRepaintsTheWindow) {
    LoopRig rig;
    rig.loop.refresh_hz = 120;
    rig.loop.passes = 3;
    main_loop(rig.app, rig.loop);
    EXPECT_EQ(rig.loop.refresh_queries, 0);
    EXPECT_EQ(rig.app.sync_interval, 0);
    EXPECT_FALSE(rig.loop.sleeps.empty());
    EXPECT_EQ(rig.loop.invalidations, 3);
}

TEST(MainLoop, OneSecondStallRunsFourTicksAndDropsTheRest) {
    LoopRig rig;
    rig.loop.passes = 3;
    rig.loop.before_pass = [&](int pass) {
        if (pass == 1) rig.loop.clock += kNsPerSecond;  // stalled for a second
    };
    main_loop(rig.app, rig.loop);
    ASSERT_EQ(rig.loop.tick_counts.size(), 3u);
    const std::uint64_t after_stall = rig.loop.tick_counts[1] - rig.loop.tick_counts[0];
    EXPECT_EQ(after_stall, 4u);
    // The schedule restarted at the stall's end: the next pass, one frame later, runs at most one.
    EXPECT_LE(rig.loop.tick_counts[2] - rig.loop.tick_counts[1], 1u);
}

TEST(MainLoop, WhilePausedTheFactorIsOneAndNoTickRuns) {
    LoopRig rig;
    rig.app.paused = true;
    rig.loop.passes = 5;
    rig.loop.before_pass = [&](int) { rig.loop.clock += kNsPerSecond / 10; };
    main_loop(rig.app, rig.loop);
    EXPECT_EQ(rig.app.tick_count, 0u);
    EXPECT_EQ(rig.loop.factors, std::vector<float>(5, 1.0f));
}

TEST(MainLoop, WhilePausedARunningPadIsStoppedOnce) {
    // The last tick left the pad shaking when the quit prompt paused the game.
    LoopRig rig;
    rig.app.paused = true;
    rig.app.xinput_pad = 0;
    rig.app.rumble_pad = 0;
    rig.app.rumble_left = 0x8080;
    rig.loop.passes = 3;
    main_loop(rig.app, rig.loop);
    EXPECT_EQ(rig.loop.pad_devices.vibration,
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 0}}));
    EXPECT_EQ(rig.app.rumble_left, 0);
    EXPECT_EQ(rig.app.tick_count, 0u);
}

TEST(MainLoop, UnpausedTicksFollowTheGamesRate) {
    // The front end at 60 ticks a second, with the display at 60: about one tick per frame, and
    // after the pause ends ticks resume.
    LoopRig rig;
    rig.app.paused = true;
    rig.loop.passes = 12;
    rig.loop.before_pass = [&](int pass) {
        if (pass == 2) rig.app.paused = false;
    };
    main_loop(rig.app, rig.loop);
    EXPECT_EQ(rig.loop.tick_counts[1], 0u);
    EXPECT_GE(rig.app.tick_count, 8u);
    EXPECT_LE(rig.app.tick_count, 11u);
    for (float f : rig.loop.factors) EXPECT_TRUE(f >= 0.0f && f <= 1.0f) << f;
}

TEST(MainLoop, ThePadOpensThePcMenuBeforeThePassesTicks) {
    constexpr std::uint16_t kXinputStart = 0x0010, kXinputBack = 0x0020;
    LoopRig rig;
    rig.app.menu_host.out = rig.loop.output.file();
    rig.loop.passes = 4;
    rig.loop.pad_devices.pad = PadState{static_cast<std::uint16_t>(kXinputStart | kXinputBack)};
    rig.loop.before_pass = [&](int) { rig.loop.clock += kNsPerSecond / 10; };
    main_loop(rig.app, rig.loop);
    EXPECT_TRUE(rig.app.pc_menu.open);
    EXPECT_TRUE(rig.app.paused);
    EXPECT_EQ(rig.app.tick_count, 0u) << "the menu opened before the first pass's ticks";
    EXPECT_EQ(rig.loop.output.text(), "graphics options: opened\n");
}

// A change on a PC menu page reaches the Game at once: MASTER MENU switched on in CHEATS is in
// the Game's settings for the next TEAM SETUP.
TEST(MainLoop, AMenuChangeOfTheRandomizerReachesTheGame) {
    using namespace pad_button;
    LoopRig rig;
    rig.app.menu_host.out = rig.loop.output.file();
    rig.app.pc_menu.randomizer = &rig.app.randomizer;
    open_options_menu(rig.app);
    for (const PadButtons press : {kDown, kDown, kDown, kCross, kDown, kDown, kCross})
        options_menu_input(rig.app, press);
    ASSERT_TRUE(rig.app.randomizer.cheat_master);
    EXPECT_TRUE(rig.app.game->options().randomizer.cheat_master);
}

TEST(MainLoop, QuitBeforeAnyPassDrawsNothing) {
    LoopRig rig;
    rig.loop.passes = 0;
    main_loop(rig.app, rig.loop);
    EXPECT_TRUE(rig.loop.factors.empty());
    EXPECT_EQ(rig.loop.resolution_depth, 0);
}

TEST(AppTick, ButtonHeldWhileAMenuClosesReachesTheGameOnlyAfterRelease) {
    constexpr std::uint16_t kXinputA = 0x1000, kXinputB = 0x2000;  // Cross, Circle
    constexpr std::uint16_t kCross = 0x40, kCircle = 0x20;
    LoopRig rig;
    rig.app.held_mask = 0xFFFF;  // as a closing menu leaves it
    struct Step {
        std::uint16_t xinput;
        std::uint16_t game_sees;
    } steps[] = {{kXinputA, 0}, {kXinputA | kXinputB, kCircle}, {0, 0}, {kXinputA, kCross}};
    for (const Step& s : steps) {
        rig.loop.pad_devices.pad = PadState{s.xinput};
        app_tick(rig.app, rig.loop);
        const auto& sticks = rig.app.pad_sticks;  // the sticks pass unchanged
        EXPECT_EQ(rig.app.game->pad(0),
                  make_pad_report(s.game_sees, sticks[0], sticks[1], sticks[2], sticks[3]))
            << std::hex << s.xinput;
    }
}

TEST(AppTick, AMissionTickAlsoTicksTheSceneRendererTheFrontEndsDoesNot) {
    // The scene renderer collects each mission tick's frame after it (the display frames only
    // blend between the collected ones); the front end has no scene to tick.
    for (const bool mission : {true, false}) {
        test::DisplayRig rig;
        FakeLoop loop;
        loop.app = &rig.app;
        if (mission) {
            rig.start();
            rig.app.game->simulation_frame = [](Simulation&) { return 0u; };  // the mission goes on
            bind_mission_view(rig.app, loop);
        }
        const int pushes = loop.pushes, widenings = loop.widenings;
        app_tick(rig.app, loop);
        EXPECT_EQ(loop.widenings - widenings, mission ? 1 : 0) << (mission ? "mission" : "front end");
        EXPECT_EQ(loop.pushes - pushes, mission ? 2 : 1) << (mission ? "mission" : "front end");
        drop_frame_task(rig.app);
    }
}

TEST(AppTick, ExceptionInTheFrameBuildTaskSurfacesAtTheNextJoin) {
    LoopRig rig;
    rig.app.frame_task =
        std::async(std::launch::async, [] { throw std::runtime_error("layer: bad packet"); });
    try {
        app_tick(rig.app, rig.loop);
        FAIL() << "the task's exception was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "layer: bad packet");
    }
    EXPECT_FALSE(rig.app.frame_task.valid());
    EXPECT_EQ(rig.app.game->frame_counter(), 0u) << "the game advanced past a failed build";
}

TEST(FrameTask, ShutdownJoinDropsTheTasksException) {
    LoopRig rig;
    rig.app.frame_task = std::async(std::launch::async, [] { throw std::runtime_error("late"); });
    drop_frame_task(rig.app);
    EXPECT_FALSE(rig.app.frame_task.valid());
    drop_frame_task(rig.app);  // nothing pending: nothing to do
}

TEST(FrameTask, TheLoopsTaskBuildsTheGameLayerAndEndsWithTheFrame) {
    LoopRig rig;
    rig.loop.passes = 3;
    bool task_pending_at_frame = false;
    rig.loop.before_pass = [&](int) { task_pending_at_frame |= rig.app.frame_task.valid(); };
    main_loop(rig.app, rig.loop);
    EXPECT_GT(rig.app.tick_count, 0u);
    EXPECT_FALSE(task_pending_at_frame) << "a task ran on while messages were handled";
}

TEST(FrameTask, LayerViewFollowsTheCopiedDisplayValues) {
    struct Case {
        bool aspect, d3d11, mission, route_map;
        int hud_scale;
        std::int32_t margin;
        bool frontend_wide;
        float hud;
    } cases[] = {
        {true, true, false, false, 125, 0, false, 1.0f},    // front end: no side columns
        {true, true, false, true, 100, 107, true, 1.0f},    // the route map
        {true, false, false, true, 100, 0, false, 1.0f},    // software path
        {true, true, true, false, 125, 107, false, 1.25f},  // mission in mode 5
        {false, true, true, false, 150, 0, false, 1.5f},
        {false, false, true, false, 150, 0, false, 1.0f},  // HUD scale needs Direct3D 11
    };
    for (const Case& c : cases) {
        test::DisplayRig rig;
        if (c.mission) rig.start().mission_mode = 5;
        rig.app.game->map_scene().shown = c.route_map ? 1 : 0;
        LayerViewInputs view;
        view.aspect_16_9 = c.aspect;
        view.d3d11 = c.d3d11;
        view.hud_scale = c.hud_scale;
        view.fov_scale = 0.75f;
        // The record's own values differ: the task reads the copy only.
        rig.app.aspect_16_9 = !c.aspect;
        rig.app.hud_scale = 75;
        update_layer_view(rig.app, view);
        const Gs2dLayer& layer = *rig.app.game_layer;
        EXPECT_EQ(layer.wide_margin, c.margin);
        EXPECT_EQ(layer.frontend_wide, c.frontend_wide);
        EXPECT_FLOAT_EQ(layer.hud_scale, c.hud);
        EXPECT_FLOAT_EQ(layer.fov_scale, 0.75f);
    }
}

TEST(FrameTask, WideHintsOnlyFromTheTickThatFilledThem) {
    // The hints place the HUD of the tick that filled them; the layer built after a later tick
    // (or before the tick that fills them ran) takes none.
    struct Case {
        std::uint32_t age;  // ticks counted since the hints were filled
        bool taken;
    } cases[] = {{1, true}, {2, false}, {0, false}};
    for (const Case& c : cases) {
        test::DisplayRig rig;
        Simulation& sim = rig.start();
        sim.wide_hints.pairs = {{0x250000, -107}};
        sim.wide_hints.items = {Simulation::WideHintItem{0x250038, 1600, 800, 0x80FF0000}};
        sim.wide_hints.start = 0x200000;
        sim.wide_hints.end = 0x201000;
        sim.wide_hints.tick = sim.tick_counter() - c.age;
        LayerViewInputs view;
        view.aspect_16_9 = true;
        view.d3d11 = true;
        view.hud_scale = 100;
        update_layer_view(rig.app, view);
        const Gs2dLayer& layer = *rig.app.game_layer;
        ASSERT_EQ(layer.hint_pairs.size(), c.taken ? 1u : 0u) << c.age;
        ASSERT_EQ(layer.hint_items.size(), c.taken ? 1u : 0u) << c.age;
        EXPECT_EQ(layer.hint_start, c.taken ? 0x200000u : 0u) << c.age;
        EXPECT_EQ(layer.hint_end, c.taken ? 0x201000u : 0u) << c.age;
        if (c.taken) {
            EXPECT_EQ(layer.hint_pairs[0], (std::pair<std::uint32_t, std::int32_t>{0x250000, -107}));
            EXPECT_EQ(layer.hint_items[0].sprite, 0x250038u);
            EXPECT_EQ(layer.hint_items[0].x, 1600);
            EXPECT_EQ(layer.hint_items[0].y, 800);
        }
    }
}

TEST(BindMissionView, BindsANewMissionOnceAndDropsTheLastMissionsTextures) {
    test::DisplayRig rig;
    FakeLoop loop;
    loop.app = &rig.app;
    rig.start();
    // The Game runs the mission, the viewer has not bound it yet.
    rig.app.mission_sim = nullptr;
    rig.app.mission_world = nullptr;
    rig.app.game->add_message("mission started: stage 3");
    bind_mission_view(rig.app, loop);
    EXPECT_EQ(rig.app.mission_sim, rig.app.game->mission());
    EXPECT_EQ(rig.app.mission_world, &rig.app.game->mission()->world());
    EXPECT_EQ(rig.app.mission_serial, rig.app.game->mission_serial());
    ASSERT_NE(rig.app.mission_layer, nullptr);
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "drop_scene_textures"), 1);
    EXPECT_EQ(loop.pushes, 1);
    EXPECT_EQ(loop.widenings, 1);
    const std::string text = loop.output.text();
    EXPECT_EQ(text.find("game: mission started: stage 3\ngame: mission bound to the viewer ("), 0u) << text;

    // Bound already: nothing again, and the message is not printed twice.
    const Gs2dLayer* layer = rig.app.mission_layer.get();
    bind_mission_view(rig.app, loop);
    EXPECT_EQ(loop.output.text(), text);
    EXPECT_EQ(rig.app.mission_layer.get(), layer);
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "drop_scene_textures"), 1);

    // The mission goes: unbound, the layer stays until the next binding.
    rig.app.game->take_mission(nullptr, nullptr, nullptr);
    bind_mission_view(rig.app, loop);
    EXPECT_EQ(rig.app.mission_sim, nullptr);
    EXPECT_EQ(rig.app.mission_world, nullptr);
    EXPECT_EQ(rig.app.mission_layer.get(), layer);
    EXPECT_NE(loop.output.text().find("game: mission ended (exit 0): "), std::string::npos);
}

TEST(BindMissionView, ANewMissionAtTheSameAddressIsBoundAgain) {
    test::DisplayRig rig;
    FakeLoop loop;
    loop.app = &rig.app;
    rig.start();
    bind_mission_view(rig.app, loop);  // the rig bound the Simulation but not its serial
    const std::int32_t first = rig.app.mission_serial;
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "drop_scene_textures"), 1);
    rig.start();
    bind_mission_view(rig.app, loop);
    EXPECT_EQ(rig.app.mission_serial, first + 1);
    EXPECT_EQ(std::count(rig.log.begin(), rig.log.end(), "drop_scene_textures"), 2);
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

TEST(FirstTick, RunsOneTickWithANeutralPadAndBuildsTheLayersOnThisThread) {
    LoopRig rig;
    rig.loop.pad_devices.pad = PadState{0x1000};  // a held button the first tick must not read
    rig.app.game->add_message("boot: loaded");
    first_tick(rig.app, rig.loop);
    EXPECT_EQ(rig.app.tick_count, 1u);
    EXPECT_EQ(rig.app.game->frame_counter(), 1u);
    EXPECT_EQ(rig.app.game->pad(0), make_neutral_pad_report());
    EXPECT_FALSE(rig.app.frame_task.valid()) << "the first build runs on the start-up's thread";
    EXPECT_EQ(rig.loop.output.text(), "game: boot: loaded\n");
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

TEST(FirstTick, AStandingScreenFadeIsInTheFirstGameLayer) {
    // The data of the program's end-to-end test: fade channel 0 at level 64 in (200, 100, 50).
    test::FrontEndGame front_end(test::FrontEndData().fade(0, 200, 100, 50, 64.0f));
    LoopRig rig;
    rig.app.game = std::move(front_end.game);
    rig.app.game_layer = std::make_unique<Gs2dLayer>(rig.app.game->gs_memory());
    first_tick(rig.app, rig.loop);
    const Gs2dLayer& layer = *rig.app.game_layer;
    EXPECT_EQ(layer.stats.fades, 1u);
    ASSERT_FALSE(layer.prims.empty());
    const GsVertex& v = layer.prims.back().v[0];
    EXPECT_EQ((std::array<int, 4>{v.r, v.g, v.b, v.a}), (std::array<int, 4>{200, 100, 50, 64}));
}

TEST(PerfLine, SaysTheDisplayRateIsUnknownWhenItCouldNotBeRead) {
    AppState app;
    app.fps_measured = 59.6;
    app.target_fps = 60;
    app.ticks_measured = 30;
    app.cpu_millis = 4.3;
    app.gpu_millis = 1.5;
    const struct {
        int hz;
        int sync_interval;
        const char* middle;
    } cases[] = {
        {0, 0, "display rate unknown, frame limiter"},  // the query failed
        {1, 0, "display rate unknown, frame limiter"},  // Windows' "default hardware rate"
        {60, 1, "60 Hz display, vsync"},
        {144, 0, "144 Hz display, frame limiter"},
    };
    for (const auto& c : cases) {
        app.display_hz = c.hz;
        app.sync_interval = c.sync_interval;
        EXPECT_EQ(perf_line(app, 9, 5, 7), std::string("perf 09:05:07: 60 fps (target 60, ") + c.middle +
                                               ") | 30 ticks/s | CPU 4.3 ms GPU 1.50 ms | software\n");
    }
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

// The LAST MISSION pop-up after the tick of a mission's end: an application with a bound mission
// whose frame returns the exit code a tick asks for, and MISSION STATS on in a readable
// randomizer.ini.
struct PopupRig {
    test::DisplayRig rig;
    FakeLoop loop;
    std::uint32_t code = 0;
    // A restart boots the mission again: a stand-in takes that boot.
    PremissionServices boot_stand_in;

    PopupRig() {
        loop.app = &rig.app;
        rig.app.randomizer.stats_popup = true;
        rig.app.randomizer.ini_path = "randomizer.ini";
        rig.app.pc_menu.randomizer = &rig.app.randomizer;
        rig.app.pc_menu.last_mission = &rig.app.last_mission_lines;
        rig.app.menu_host.out = loop.output.file();
    }
    // A new mission whose outcome byte says failed or not.
    void start(std::uint8_t failed) {
        rig.mission.image.put8(flow_ee::kOutcomeDecided, failed);
        rig.start();
        Game& game = *rig.app.game;
        game.set_phase(kPhaseMission);
        game.simulation_frame = [this](Simulation&) { return std::exchange(code, 0u); };
        boot_stand_in.mission_boot = [](const FrontEnd&, std::int32_t) {};
        game.services = &boot_stand_in;
    }
    void tick(std::uint32_t exit_code) {
        code = exit_code;
        app_tick(rig.app, loop);
    }
    std::vector<std::string> menu_lines() const { return rig.app.pc_menu.draw(DisplaySettings{}); }
};

TEST(LastMissionPopup, AFailedMissionOpensThePageOnItsLinesAndPauses) {
    PopupRig p;
    p.start(0);
    p.tick(0);
    EXPECT_FALSE(p.rig.app.pc_menu.open);
    p.tick(5);
    const AppState& app = p.rig.app;
    ASSERT_TRUE(app.pc_menu.open);
    EXPECT_EQ(app.pc_menu.page, PcMenu::kPageLastMission);
    EXPECT_EQ(app.pc_menu.row, 0);
    EXPECT_TRUE(app.pc_menu.opened_to_last_mission);
    EXPECT_TRUE(app.paused);
    EXPECT_FALSE(app.menu_saved_pause);
    EXPECT_NE(p.loop.output.text().find("mission stats: LAST MISSION page opened\n"), std::string::npos);

    const std::vector<std::string> page = app.game->mission_stats_page();
    ASSERT_FALSE(page.empty());
    EXPECT_TRUE(page[0].ends_with(": MISSION FAILED")) << page[0];
    EXPECT_EQ(app.last_mission_lines, page);
    const std::vector<std::string> lines = p.menu_lines();
    ASSERT_EQ(lines.size(), page.size() + 5);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 2 + static_cast<long>(page.size())),
              page);
    EXPECT_EQ(lines[lines.size() - 2], "> CLOSE");
}

TEST(LastMissionPopup, OpensAfterEveryEndButAPlainRestartAndOnlyWithMissionStatsOn) {
    const struct {
        std::uint32_t code;
        std::uint8_t failed;
        bool popup_on;
        bool opens;
    } cases[] = {
        {2, 0, true, false}, {2, 1, true, true}, {1, 0, true, true}, {4, 0, true, true}, {4, 0, false, false},
    };
    for (const auto& c : cases) {
        PopupRig p;
        p.rig.app.randomizer.stats_popup = c.popup_on;
        p.start(c.failed);
        p.tick(c.code);
        EXPECT_EQ(p.rig.app.pc_menu.open, c.opens) << c.code << " " << int{c.failed} << " " << c.popup_on;
        EXPECT_EQ(p.rig.app.paused, c.opens) << c.code;
        // The lines follow every recorded mission, shown or not.
        EXPECT_EQ(p.rig.app.game->mission_stats_serial(), 1u);
        EXPECT_EQ(p.rig.app.last_mission_lines, p.rig.app.game->mission_stats_page()) << c.code;
    }
}

TEST(LastMissionPopup, AnUnwritableRandomizerFileNeverPopsUp) {
    PopupRig p;
    p.rig.app.randomizer.ini_path.clear();
    p.start(0);
    p.tick(5);
    EXPECT_FALSE(p.rig.app.pc_menu.open);
    EXPECT_FALSE(p.rig.app.last_mission_lines.empty());
}

TEST(LastMissionPopup, AClosedPageStaysClosedUntilTheNextMissionIsRecorded) {
    PopupRig p;
    p.start(0);
    p.tick(5);
    ASSERT_TRUE(p.rig.app.pc_menu.open);
    options_menu_input(p.rig.app, pad_button::kStart);
    ASSERT_FALSE(p.rig.app.pc_menu.open);
    EXPECT_FALSE(p.rig.app.paused);
    for (int i = 0; i < 3; ++i) {
        p.tick(0);
        EXPECT_FALSE(p.rig.app.pc_menu.open) << "tick " << i;
    }
    p.start(0);
    p.tick(4);
    EXPECT_TRUE(p.rig.app.pc_menu.open);
    EXPECT_TRUE(p.rig.app.game->mission_stats_page()[0].ends_with(": MISSION CLEARED"));
}

}  // namespace
}  // namespace mr

namespace mr {
namespace {

// A mission bound to the viewer whose frame records the pad of every tick, run by the loop with
// holds at its ticks 2 and 4 (the first loop tick binds it: its tick 0 is the loop's tick 1).
struct HoldRig {
    test::DisplayRig rig;
    FakeLoop loop;
    std::vector<PadReport> tick_pads;  // the pad of each mission frame, in order

    HoldRig() {
        loop.app = &rig.app;
        rig.start();
        rig.software();  // the frame limiter paces the passes on the fake clock
        Game& game = *rig.app.game;
        game.set_phase(kPhaseMission);
        game.simulation_frame = [this](Simulation& sim) {
            tick_pads.push_back(sim.pads[0]);
            return 0u;
        };
        rig.app.tick_hold.ticks = {2, 4};
    }
    // A key press as the window procedure hands it on.
    void key(std::uint32_t virtual_key, bool repeat = false) {
        window_key_down(rig.app, virtual_key, repeat, "settings.ini", loop.output.file());
    }
};

constexpr std::uint32_t kKeyZ = 0x5A, kKeyX = 0x58, kKeyK = 0x4B;

bool holds_cross(const PadReport& pad) { return (pad.bytes[3] & pad_button::kCross) == 0; }

TEST(TickHold, HoldsAtTheListedTicksUntilAKeyWhoseButtonTheNextTickSees) {
    HoldRig h;
    h.loop.passes = 40;
    int held_passes = 0;
    std::vector<int> release_passes;
    // At each frame and before each pass: whether the first hold's line had reached the output.
    const std::string first_line = "hold: mission tick 2 (tick 3): waiting for a key\n";
    std::vector<bool> line_at_frame, line_before_pass;
    h.loop.at_frame = [&] {
        line_at_frame.push_back(h.loop.output.text().find(first_line) != std::string::npos);
    };
    h.loop.before_pass = [&](int pass) {
        line_before_pass.push_back(h.loop.output.flushed_text().find(first_line) != std::string::npos);
        if (pass == 1) h.key(kKeyX);  // before any hold: ends none
        // Stalled: the next pass has ticks 2 to 5 due, and runs up to the held one.
        if (pass == 2) h.loop.clock += kNsPerSecond;
        if (!h.rig.app.tick_hold.held) return;
        if (++held_passes == 4) h.key(kKeyZ, true);  // an auto-repeat ends none
        if (held_passes == 8 || held_passes == 12) {
            // The key is down and up again before the loop's next tick reads the keyboard.
            h.key(held_passes == 8 ? kKeyZ : kKeyK);
            release_passes.push_back(pass);
        }
    };
    main_loop(h.rig.app, h.loop);

    const std::vector<std::uint64_t>& ticks = h.loop.tick_counts;  // at each pass's frame
    ASSERT_EQ(release_passes.size(), 2u);
    // The first hold: from the pass that ran tick 3 (mission tick 2) to the release, no tick ran and
    // every frame was the held tick's own.
    const auto first_held = std::find(ticks.begin(), ticks.end(), 3u) - ticks.begin();
    ASSERT_LT(first_held, release_passes[0]);
    for (long p = first_held; p < release_passes[0]; ++p) {
        EXPECT_EQ(ticks[p], 3u) << "pass " << p;
        EXPECT_EQ(h.loop.factors[p], 1.0f) << "pass " << p;
    }
    // The line follows the held tick's first frame, flushed before the window is heard again.
    EXPECT_FALSE(line_at_frame[first_held]);
    EXPECT_TRUE(line_before_pass[first_held + 1]);
    if (first_held > 0) {
        EXPECT_FALSE(line_before_pass[first_held]);
    }
    // The press's pass runs the next tick at once; that tick's pad holds cross though the key is up.
    EXPECT_EQ(ticks[release_passes[0]], 4u);
    // The mission's frames run from the loop's first tick on: frame k is mission tick k.
    ASSERT_GE(h.tick_pads.size(), 6u);
    EXPECT_FALSE(holds_cross(h.tick_pads[2]));
    EXPECT_TRUE(holds_cross(h.tick_pads[3])) << "the tick after the held one";
    EXPECT_FALSE(holds_cross(h.tick_pads[4])) << "the press lasts one tick";
    for (const PadReport& pad : h.tick_pads)
        EXPECT_EQ(pad.bytes[3] & pad_button::kCircle, pad_button::kCircle);

    // The second hold, at mission tick 4 (the loop's tick 5), ended by a key that is no button.
    // Reached without a stall: its first frame too shows the tick itself, not a step towards it.
    for (long p = std::find(ticks.begin(), ticks.end(), 5u) - ticks.begin(); p < release_passes[1]; ++p) {
        EXPECT_EQ(ticks[p], 5u) << "pass " << p;
        EXPECT_EQ(h.loop.factors[p], 1.0f) << "pass " << p;
    }
    EXPECT_EQ(ticks[release_passes[1]], 6u);
    EXPECT_EQ(h.tick_pads[5], make_neutral_pad_report());
    EXPECT_GT(h.rig.app.tick_count, 8u) << "the ticks went on after the last hold";

    const std::string text = h.loop.output.text();
    const auto first = text.find("hold: mission tick 2 (tick 3): waiting for a key\n");
    const auto second = text.find("hold: mission tick 4 (tick 5): waiting for a key\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_EQ(text.find("hold: ", first + 1), second) << "one line a hold";
}

TEST(TickHold, CountsEachMissionsTicksFromTheTickThatBoundIt) {
    // After each loop tick: whether a mission is bound and its serial; the hold list is {0, 2}.
    const struct {
        bool bound;
        std::int64_t serial;
        std::uint32_t mission_tick;
        bool holds;
    } steps[] = {
        {false, -1, 0, false},  // the front end
        {true, 1, 0, true},     // the tick that bound mission 1 is its tick 0
        {true, 1, 1, false},   {true, 1, 2, true},
        {true, 1, 3, false},   {true, 2, 0, true},  // a restart in place: a new serial counts from 0 again
        {true, 2, 1, false},   {false, -1, 1, false},
        {true, 2, 0, true},  // bound again after an end: counted anew
    };
    TickHold hold;
    hold.ticks = {0, 2};
    for (const auto& s : steps) {
        hold.held = false;
        hold.after_tick(s.bound, s.serial);
        EXPECT_EQ(hold.held, s.holds) << s.serial << " " << s.mission_tick;
        if (s.bound) {
            EXPECT_EQ(hold.mission_tick, s.mission_tick) << s.serial;
        }
    }
}

TEST(TickHold, WithoutAListNothingHoldsAndTheKeysChangeNothing) {
    HoldRig h;
    h.rig.app.tick_hold.ticks.clear();
    h.loop.passes = 20;
    h.loop.before_pass = [&](int) { h.key(kKeyZ); };
    main_loop(h.rig.app, h.loop);
    EXPECT_GE(h.rig.app.tick_count, 8u);
    for (const PadReport& pad : h.tick_pads) EXPECT_EQ(pad, make_neutral_pad_report());
    EXPECT_EQ(h.loop.output.text().find("hold: "), std::string::npos);
}

}  // namespace
}  // namespace mr
