// The stage epilogue: its start (archive, script name and variant, script length, models), its
// release, the script's commands and interpolators, and the camera record's angles and matrices.
#include "game/audio/ee_sound.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/screen_fades.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/flow/epilogue.hpp"
#include "game/mission/flow/epilogue_services.hpp"
#include "game/mission/flow/story_scene_ee.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/sound_data_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/mission_flow/flow_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace mr {
namespace {

using test::FlowRig;
using namespace epilogue_camera;

constexpr std::uint32_t kBlockBase = 0x1C20000;  // the run-time block; the epilogue block 0xF800 on
constexpr std::uint32_t kBlock = kBlockBase + 0xF800;
constexpr std::uint32_t kField = 0x1C40000;      // a field file whose sets start at +0x20
constexpr std::uint32_t kModels = 0x1C50000;     // zeroed model instances, 0x200 apart

// A script command: argument count, opcode, arguments.
void cmd(std::vector<std::uint8_t>& s, std::uint16_t op, std::vector<std::int32_t> args = {}) {
    const auto m = static_cast<std::uint16_t>(args.size());
    s.push_back(static_cast<std::uint8_t>(m));
    s.push_back(static_cast<std::uint8_t>(m >> 8));
    s.push_back(static_cast<std::uint8_t>(op));
    s.push_back(static_cast<std::uint8_t>(op >> 8));
    for (const std::int32_t a : args)
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(a) >> (8 * i)));
}
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> ws) {
    std::vector<std::uint8_t> s;
    for (const std::uint32_t w : ws)
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return s;
}

// The camera's angle limits: values in [-pi, pi) stay, others wrap by 2 pi (below the first test
// word 100, at or above pi down, below -pi up; at or above 100 down).
void angle_limits(SimMemory& m) {
    for (const auto& p : {route_view_ee::kPitchPeriod, route_view_ee::kYawPeriod, route_view_ee::kRollPeriod}) {
        m.write_float(p.upper, 100.0f);
        m.write_float(p.inner, 3.1415927f);
        m.write_float(p.period, 6.2831855f);
        m.write_float(p.lower, -3.1415927f);
        m.write_float(p.period_up, 6.2831855f);
        m.write_float(p.outer, 100.0f);
    }
    m.write_float(route_view_ee::kRollUpperAgain, 100.0f);
}

struct Epilogue : ::testing::Test {
    test::MissionImageBuilder b;
    test::MissionFlowLayout layout = test::prepare_mission_flow(b);
    test::TempDir dir{"epilogue"};
    test::CdaArchiveBuilder cda;
    std::unique_ptr<CdaArchive> archive;
    std::vector<EffectAtMatrix> spawns;

    std::unique_ptr<FlowRig> rig() {
        auto r = std::make_unique<FlowRig>(b);
        r->world.run_time_block.address = static_cast<std::int32_t>(kBlockBase);
        r->world.run_time_block.end = static_cast<std::int32_t>(kBlock);
        SimMemory m = r->mem();
        m.write32(map_ee::kFieldFile, kField);
        for (std::uint32_t a = 0; a < 3; ++a) m.write32(kField + 12 + 4 * a, 0x20);
        angle_limits(m);
        r->sim.routines.spawn_effect_at_matrix = [this](Simulation&, const EffectAtMatrix& call) {
            spawns.push_back(call);
            return static_cast<std::int32_t>(spawns.size());
        };
        return r;
    }
    void with_archive(FlowRig& r) {
        test::BootElfBuilder elf;
        const auto folder = test::write_game_folder(dir, elf, cda);
        archive = std::make_unique<CdaArchive>(folder / "SLUS_907.41", folder / "CDA.PAK");
        r.sim.archive = archive.get();
    }
    // The stage's own three script names at the stage index's name place.
    void stage_names(const std::string& joined) {
        for (std::size_t i = 0; i < joined.size(); ++i)
            b.put8(layout.stage_flag + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(joined[i]));
    }
    static std::vector<std::uint8_t> end_script() {
        std::vector<std::uint8_t> s;
        cmd(s, 0);
        return s;
    }
};

TEST_F(Epilogue, WithoutAnArchiveTheStartIsTakenAsFinished) {
    auto r = rig();
    EXPECT_EQ(epilogue_start(r->sim, 0), 0);
    EXPECT_EQ(r->not_ported(
                  "FUN_0015fc38 stage epilogue: no disc archive or epilogue block in this run (taken as finished)"),
              1u);
    EXPECT_EQ(r->mem().read32(kEventState), 2u);
    EXPECT_FALSE(epilogue_script_running(r->sim));
    r->sim.epilogue_frame();
    EXPECT_EQ(r->not_ported("FUN_0015ffa0 story scene: the epilogue did not start"), 1u);
}

TEST_F(Epilogue, AMissingScriptIsReportedByName) {
    cda.add("other.bin", end_script());
    auto r = rig();
    with_archive(*r);
    EXPECT_EQ(epilogue_start(r->sim, 1), 0);
    EXPECT_EQ(r->not_ported("FUN_0015fc38 stage epilogue script dat/tmd/s01ep1.bin not on the disc (taken as finished)"),
              1u);
    EXPECT_FALSE(epilogue_script_running(r->sim));
}

TEST_F(Epilogue, TheScriptNameByStageNamesAndVariant) {
    struct Case {
        std::string names;  // the stage's names, NUL-separated; empty: none
        std::int32_t variant;
        std::string played;
    };
    const Case cases[] = {
        {"", 2, "dat/tmd/s01ep1"},
        {std::string("ep/aa\0ep/bb\0ep/cc\0", 18), 1, "ep/bb"},
        {std::string("ep/aa\0ep/bb\0ep/cc\0", 18), 5, "ep/cc"},
        {std::string("ep/aa\0ep/bb\0ep/cc\0", 18), -1, "ep/aa"},
    };
    for (const std::string n : {"dat/tmd/s01ep1", "ep/aa", "ep/bb", "ep/cc"}) cda.add(n + ".bin", end_script());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.played + " variant " + std::to_string(c.variant));
        b.put8(layout.stage_flag, 0);
        stage_names(c.names);
        auto r = rig();
        with_archive(*r);
        ASSERT_EQ(epilogue_start(r->sim, c.variant), 1);
        EXPECT_EQ(epilogue_scene(r->sim).name, c.played);
        EXPECT_TRUE(epilogue_script_running(r->sim));
        EXPECT_EQ(r->sim.view_records[1], kBlock + epilogue_block::kViewBlock2);
    }
}

// Mode 31 starts the epilogue with the variant the stage script left, once the screen is dark.
TEST_F(Epilogue, ModeThirtyOneStartsTheVariantTheStageScriptChose) {
    for (const std::string n : {"ep/aa", "ep/bb", "ep/cc"}) cda.add(n + ".bin", end_script());
    for (const std::uint8_t variant : {0, 1, 2}) {
        SCOPED_TRACE(static_cast<int>(variant));
        stage_names(std::string("ep/aa\0ep/bb\0ep/cc\0", 18));
        b.frame_delta(1);
        auto r = rig();
        with_archive(*r);
        r->mem().write8(kEpilogueArgument, variant);
        MissionSystems ms(r->sim);
        ms.screen_fade(1, 1);
        r->mode(31);
        for (int i = 0; i < 300 && r->sim.mission_mode == 31; ++i) r->sim.frame();
        ASSERT_EQ(r->sim.mission_mode, 32);
        EXPECT_EQ(epilogue_scene(r->sim).name, "ep/" + std::string(2, static_cast<char>('a' + variant)));
    }
}

TEST_F(Epilogue, ALongScriptIsCut) {
    std::vector<std::uint8_t> script(50000, 0x11);
    cda.add("dat/tmd/s01ep1.bin", script);
    auto r = rig();
    with_archive(*r);
    ASSERT_EQ(epilogue_start(r->sim, 0), 1);
    EXPECT_EQ(epilogue_scene(r->sim).script.size(), 44212u);
}

TEST_F(Epilogue, ModelsNotSetUpAreReportedAndNotDrawn) {
    std::string tmd;
    for (int i = 0; i < 10; ++i) tmd += "MDL, m" + std::to_string(i) + ".mdl\n";
    cda.add("dat/tmd/s01ep1.bin", end_script()).add("dat/tmd/s01ep1.tmd", tmd);
    auto r = rig();
    r->world.epilogue_models["dat/tmd/s01ep1"] = std::vector<std::uint32_t>(9, kModels);
    with_archive(*r);
    ASSERT_EQ(epilogue_start(r->sim, 0), 1);
    EXPECT_EQ(r->not_ported(
                  "FUN_0020ace8 epilogue models of dat/tmd/s01ep1.tmd not set up at the mission start (not drawn)"),
              1u);
    const EpilogueScene& s = epilogue_scene(r->sim);
    EXPECT_EQ(s.model_lines.size(), 10u);
    EXPECT_EQ(s.model_count, 0);
    r->mem().write32(kEventState, 2);
    r->sim.epilogue_frame();
    EXPECT_TRUE(r->sim.view_record_draws.empty());
}

TEST_F(Epilogue, SetUpModelsAreDrawn) {
    cda.add("dat/tmd/s01ep1.bin", end_script()).add("dat/tmd/s01ep1.tmd", "MDL,a.mdl\nMDL,b.mdl,b2\n");
    // More instances set up than model lines, and exactly as many.
    for (const std::size_t instances : {std::size_t{3}, std::size_t{2}}) {
        SCOPED_TRACE(instances);
        auto r = rig();
        std::vector<std::uint32_t> set_up = {kModels, kModels + 0x200, kModels + 0x400};
        set_up.resize(instances);
        r->world.epilogue_models["dat/tmd/s01ep1"] = set_up;
        with_archive(*r);
        ASSERT_EQ(epilogue_start(r->sim, 0), 1);
        const EpilogueScene& s = epilogue_scene(r->sim);
        EXPECT_EQ(s.model_lines, (std::vector<std::string>{"a.mdl", "b.mdl,b2"}));
        EXPECT_EQ(s.model_count, 2);
        EXPECT_TRUE(r->sim.reports().empty());
        r->sim.epilogue_frame();
        ASSERT_EQ(r->sim.view_record_draws.size(), 2u);
        EXPECT_EQ(r->sim.view_record_draws[1].instance, kModels + 0x200);
        EXPECT_EQ(r->sim.view_record_draws[1].draw_class, 14);
    }
}

TEST_F(Epilogue, ModelsAreDrawnLessTheMapOffsetWhenMapRelative) {
    std::vector<std::uint8_t> script;
    cmd(script, 4, {100, 200});                    // the map offset
    cmd(script, 6, {0, 130, 5, 260, 0, 0, 0});     // actor 0, map-relative from the start
    cmd(script, 9, {1, 0});                        // actor 1 placed in world terms
    cmd(script, 6, {1, 130, 5, 260, 0, 0, 0});
    cmd(script, 1, {1000});
    cda.add("dat/tmd/s01ep1.bin", script).add("dat/tmd/s01ep1.tmd", "MDL,a.mdl\nMDL,b.mdl\n");
    auto r = rig();
    r->world.epilogue_models["dat/tmd/s01ep1"] = {kModels, kModels + 0x200};
    with_archive(*r);
    ASSERT_EQ(epilogue_start(r->sim, 0), 1);
    ASSERT_NE(r->world.terrain.map_header_address, 0u);
    r->sim.epilogue_frame();
    SimMemory m = r->mem();
    EXPECT_EQ(m.read_float(kModels + 0x00), 30.0f);
    EXPECT_EQ(m.read_float(kModels + 0x04), 5.0f);
    EXPECT_EQ(m.read_float(kModels + 0x08), 60.0f);
    EXPECT_EQ(m.read_float(kModels + 0x200), 130.0f);
    EXPECT_EQ(m.read_float(kModels + 0x208), 260.0f);
    EXPECT_EQ(r->sim.map_offset_x, 100.0f);
    EXPECT_EQ(r->sim.map_offset_z, 200.0f);
}

TEST_F(Epilogue, TheScriptRunsUntilTheModeMachineLeavesModeThirtyThree) {
    std::vector<std::uint8_t> script;
    cmd(script, 4, {30, 40});
    cmd(script, 0);
    cda.add("dat/tmd/s01ep1.bin", script);
    for (const std::uint8_t mode : {32, 33, 34, 36}) {
        SCOPED_TRACE(static_cast<int>(mode));
        auto r = rig();
        with_archive(*r);
        ASSERT_EQ(epilogue_start(r->sim, 0), 1);
        r->mode(mode);
        r->sim.epilogue_frame();
        const EpilogueScene& s = epilogue_scene(r->sim);
        EXPECT_EQ(s.state, mode < 34 ? 0 : 1);
        EXPECT_EQ(s.map_offset[0].value, mode < 34 ? 30.0f : 0.0f);
        EXPECT_EQ(s.frame, 1) << "the frame counts (and draws) in every mode";
    }
}

TEST_F(Epilogue, TheClipBoxTopFollowsTheRightLimitWhenTheRightEdgeIsLimited) {
    struct Case {
        float x1;
        float min_x, max_x, min_y;
    };
    // Limits 10 and 500 across, 20 and 400 down; the box from (-5, 100) to (x1, 300).
    const Case cases[] = {{600.0f, 0.0f, 500.0f, 100.0f}, {400.0f, 0.0f, 400.0f, 20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x1);
        auto r = rig();
        SimMemory m = r->mem();
        m.write32(0x3A7FD8, 0);
        m.write32(0x3A7FDC, 0);
        for (const auto& [i, v] : {std::pair{0u, 10.0f}, {1u, 500.0f}, {2u, 20.0f}, {3u, 400.0f}})
            m.write_float(map_ee::kClipLimits + 4 * i, v);
        EpilogueScene scene;
        EpilogueSystems(r->sim, scene, kBlock).clip_rects(-5.0f, c.x1, 100.0f, 300.0f, 0.0f, 1.0f);
        EXPECT_EQ(m.read_float(map_ee::kClipVolume), c.min_x);
        EXPECT_EQ(m.read_float(map_ee::kClipVolume + 0x10), c.max_x);
        EXPECT_EQ(m.read_float(map_ee::kClipVolume + 4), c.min_y);
        EXPECT_EQ(m.read_float(map_ee::kClipVolume + 0x14), 300.0f);
    }
}

TEST_F(Epilogue, AReleaseWithoutAStartStillResets) {
    auto r = rig();
    SimMemory m = r->mem();
    m.write32(kEventState, 2);
    m.write32(flow_ee::kEventStep, 5);
    r->sim.view_records = {1, 2, 3};
    r->sim.fog_colour_address = 4;
    r->sim.view_record_draws.resize(3);
    const auto hits = r->sim.hit_counters();
    r->sim.epilogue_release();
    EXPECT_EQ(m.read32(kEventState), 0u);
    EXPECT_EQ(static_cast<std::int32_t>(m.read32(flow_ee::kEventStep)), -1);
    EXPECT_EQ(r->sim.view_records, (std::array<std::uint32_t, 3>{0x310D70, 0x310CB0, 0x310C98}));
    EXPECT_EQ(r->sim.fog_colour_address, 0u);
    EXPECT_TRUE(r->sim.view_record_draws.empty());
    EXPECT_EQ(r->sim.hit_counters(), hits);
    EXPECT_TRUE(r->sim.sound_requests.empty());
}

// Script and camera on a scene of their own.
struct EpilogueScript : Epilogue {
    std::unique_ptr<FlowRig> r = rig();
    EpilogueScene scene;
    EpilogueSystems es{r->sim, scene, kBlock};

    void play(std::vector<std::uint8_t> script) {
        scene.script = std::move(script);
        scene.state = 1;
        scene.executed = 0xFFFF;
    }
    // One epilogue frame of camera and script, and the frame count.
    void frame() {
        es.camera_frame();
        es.script_frame();
        ++scene.frame;
    }
};

TEST(EpilogueInterp, TheLongestMoveWrapsItsFrameCountPlusOne) {
    // A move of 10 over 2^31 - 1 frames: h = 20 / 2^31 (the count rounds to 2^31 as a float), and
    // n + 1 wraps to -2^31 as the EE adds it, which turns the acceleration's sign.
    const float h = std::ldexp(20.0f, -31);
    const struct {
        std::uint8_t curve;
        float step, acceleration;
    } cases[] = {{1, h, std::ldexp(20.0f, -62)}, {2, 0.0f, -std::ldexp(20.0f, -62)}};
    for (const auto& c : cases) {
        EpilogueInterp v;
        v.start(0.0f, 10.0f, std::numeric_limits<std::int32_t>::max(), 0, c.curve);
        EXPECT_EQ(v.step_size, c.step) << int{c.curve};
        EXPECT_EQ(v.acceleration, c.acceleration) << int{c.curve};
        EXPECT_EQ(v.frames_left, std::numeric_limits<std::int32_t>::max());
    }
}

TEST_F(EpilogueScript, RunningOffTheEndEndsTheScript) {
    std::vector<std::uint8_t> s;
    cmd(s, 4, {30, 40});
    play(s);
    frame();
    EXPECT_EQ(scene.state, 0);
    EXPECT_EQ(scene.map_offset[0].value, 30.0f);
    EXPECT_EQ(scene.map_offset[1].value, 40.0f) << "the script's last word is read";
    EXPECT_EQ(scene.executed, 1);  // two commands: the map offset and the end read past the script
}

TEST_F(EpilogueScript, ArgumentsAreReadWhereverTheCountPutsTheNextCommand) {
    // Command 1 (M = 1, opcode 7) reads a1..a8 from the bytes of command 2 (an opcode 1 with M = 8).
    play(words({1u | (7u << 16), 0, 8u | (1u << 16), 100, 5, 0, 0, 0, 4, 0, 0}));
    frame();
    const EpilogueActor& a = scene.actors[0];
    EXPECT_EQ(a.values[0].target, static_cast<float>(8u | (1u << 16)));
    EXPECT_EQ(a.values[1].target, 100.0f);
    EXPECT_EQ(a.values[2].target, 5.0f);
    EXPECT_EQ(a.counter, 4);
    EXPECT_EQ(scene.wait, 100);  // command 2 ran, 8 bytes after command 1
    EXPECT_EQ(scene.cursor, 8u + 36u);
    EXPECT_EQ(scene.state, 1);
}

TEST_F(EpilogueScript, WaitsCountFromThePreviousTarget) {
    std::vector<std::uint8_t> s;
    cmd(s, 1, {30});
    cmd(s, 2, {10});
    cmd(s, 4, {1, 2});
    cmd(s, 0);
    play(s);
    std::vector<std::int64_t> ran;  // the frames in which commands ran
    for (int f = 0; f < 50; ++f) {
        const std::uint16_t before = scene.executed;
        frame();
        if (scene.executed != before) ran.push_back(f);
    }
    EXPECT_EQ(ran, (std::vector<std::int64_t>{0, 30, 40}));
    EXPECT_EQ(scene.state, 0);
}

// A wait target is sign-extended: one before the start is already over in the next frame.
TEST_F(EpilogueScript, AWaitForAFrameBeforeTheStartIsOver) {
    std::vector<std::uint8_t> s;
    cmd(s, 1, {-5});
    cmd(s, 4, {3, 3});
    cmd(s, 0);
    play(s);
    frame();
    frame();
    EXPECT_EQ(scene.wait, -5);
    EXPECT_EQ(scene.map_offset[0].value, 3.0f);
    EXPECT_EQ(scene.state, 0);
}

TEST_F(EpilogueScript, ARelativeWaitAfterALongMoveIsAlreadyOver) {
    // The move holds the script (opcode 3) until frame 49; the relative wait then counts from the
    // last target (0), which lies long behind, so the next command runs in the next frame.
    std::vector<std::uint8_t> s;
    cmd(s, 5, {0, 0, 50, 0});
    cmd(s, 3);
    cmd(s, 2, {10});
    cmd(s, 4, {7, 7});
    cmd(s, 0);
    play(s);
    std::vector<std::int64_t> ran;
    for (int f = 0; f < 80; ++f) {
        const std::uint16_t before = scene.executed;
        frame();
        if (scene.executed != before) ran.push_back(f);
    }
    EXPECT_EQ(ran, (std::vector<std::int64_t>{0, 49, 50}));
    EXPECT_EQ(scene.wait, 10);
}

TEST_F(EpilogueScript, AMoveStopsOneStepShortAndTheGateWaitsForIt) {
    std::vector<std::uint8_t> s;
    cmd(s, 5, {100, 0, 4, 0});
    cmd(s, 3);
    cmd(s, 4, {7, 7});
    play(s);
    frame();  // the move starts; the camera steps from the next frame on
    std::vector<float> a;
    for (int f = 0; f < 4; ++f) {
        frame();
        a.push_back(scene.map_offset[0].value);
        if (f < 2) {
            EXPECT_EQ(scene.state, 3) << f;
        }
    }
    EXPECT_EQ(a[0], 25.0f);
    EXPECT_EQ(a[1], 50.0f);
    // In the third frame the counter drops to 1 and the script goes on (opcode 4 sets A to 7).
    EXPECT_EQ(a[2], 7.0f);
    EXPECT_EQ(scene.state, 0);
}

TEST_F(EpilogueScript, AMoveOverFourFramesStaysAtThreeQuarters) {
    std::vector<std::uint8_t> s;
    cmd(s, 5, {100, 0, 4, 0});
    cmd(s, 1, {1000});
    play(s);
    frame();
    std::vector<float> a;
    for (int f = 0; f < 5; ++f) {
        frame();
        a.push_back(scene.map_offset[0].value);
    }
    EXPECT_EQ(a, (std::vector<float>{25.0f, 50.0f, 75.0f, 75.0f, 75.0f}));
}

TEST_F(EpilogueScript, AnAngleTakesTheShortWayRound) {
    std::vector<std::uint8_t> s;
    cmd(s, 11, {350, 350, 100});
    cmd(s, 12, {10, 10, 110, 5, 0});
    cmd(s, 1, {1000});
    play(s);
    frame();
    std::vector<float> c, d, e;
    for (int f = 0; f < 5; ++f) {
        frame();
        c.push_back(scene.orbit[0].value);
        d.push_back(scene.orbit[1].value);
        e.push_back(scene.orbit[2].value);
    }
    EXPECT_EQ(c, (std::vector<float>{354.0f, 358.0f, 2.0f, 6.0f, 6.0f}));
    EXPECT_EQ(d, c) << "the angle about the Y axis turns the same way";
    EXPECT_EQ(e, (std::vector<float>{102.0f, 104.0f, 106.0f, 108.0f, 108.0f})) << "the distance is linear";
}

TEST_F(EpilogueScript, InterpolatorStepsByWrapAndCurve) {
    struct Case {
        const char* name;
        float from, to;
        std::int32_t n;
        std::uint8_t wrap, curve;
        std::vector<float> values;  // after each of three steps
    };
    const Case cases[] = {
        {"angle, 185 degrees the short way", 0, 185, 5, 1, 0, {325, 290, 255}},
        {"angle, 175 degrees ahead", 0, 175, 5, 1, 0, {35, 70, 105}},
        {"angle, 190 degrees back the short way", 10, 200, 5, 1, 0, {336, 302, 268}},
        {"angle, -185 degrees the short way", 185, 0, 5, 1, 0, {220, 255, 290}},
        {"angle, exactly half a circle ahead", 0, 180, 5, 1, 0, {36, 72, 108}},
        {"angle, exactly half a circle back", 180, 0, 5, 1, 0, {144, 108, 72}},
        {"angle, onto a full circle reads 0", 340, 20, 4, 1, 0, {350, 0, 10}},
        {"linear, 185 ahead", 0, 185, 5, 0, 0, {37, 74, 111}},
        // Slowing: h = 2d / n = 50, each step first less h / (n + 1) = 10.
        {"slowing down", 0, 100, 4, 0, 1, {40, 70, 90}},
        // Speeding up: each step first plus (2d / n) / (n + 1) = 10.
        {"speeding up", 0, 100, 4, 0, 2, {10, 30, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EpilogueInterp v;
        v.start(c.from, c.to, c.n, c.wrap, c.curve);
        std::vector<float> got;
        for (int i = 0; i < 3; ++i) {
            v.step();
            got.push_back(v.value);
        }
        EXPECT_EQ(got, c.values);
        EXPECT_EQ(v.frames_left, c.n - 3);
    }
}

// A move of a wrap kind other than linear or angle changes nothing: the running move goes on.
TEST(EpilogueInterp, AnUnknownWrapKindLeavesTheMoveAsItWas) {
    EpilogueInterp v;
    v.start(0, 100, 4, 0, 0);
    v.step();
    v.start(50, 0, 8, 2, 1);
    EXPECT_EQ(v.value, 25.0f);
    EXPECT_EQ(v.target, 100.0f);
    EXPECT_EQ(v.frames_left, 3);
    v.step();
    EXPECT_EQ(v.value, 50.0f);
}

TEST_F(EpilogueScript, FadeCommandsPickWhiteOrBlackAndTheirDirection) {
    struct Case {
        std::uint16_t op;
        std::uint8_t colour;
        float level, target;
    };
    for (const Case c : {Case{17, 255, 128.0f, 0.0f}, Case{18, 255, 0.0f, 128.0f}, Case{19, 0, 128.0f, 0.0f},
                         Case{20, 0, 0.0f, 128.0f}}) {
        SCOPED_TRACE(c.op);
        SimMemory m = r->mem();
        for (const std::uint32_t a : kEeFadeColours) m.write8(a, 0x77);
        scene = EpilogueScene{};
        std::vector<std::uint8_t> s;
        cmd(s, c.op, {16});
        cmd(s, 0);
        play(s);
        frame();
        for (const std::uint32_t a : kEeFadeColours) EXPECT_EQ(m.read8(a), c.colour);
        EXPECT_EQ(m.read_float(kEeFadeLevel), c.level);
        EXPECT_EQ(m.read_float(kEeFadeLevel + 8), c.target);
        EXPECT_EQ(m.read16(kEeFadeFrames), 16u);
    }
}

TEST_F(EpilogueScript, ActorIndicesBeyondTheModels) {
    for (const std::int16_t models : {std::int16_t{3}, std::int16_t{10}}) {
        SCOPED_TRACE(models);
        scene = EpilogueScene{};
        scene.model_count = models;
        std::vector<std::uint8_t> s;
        cmd(s, 6, {12, 7, 8, 9, 0, 0, 0});
        cmd(s, 0);
        play(s);
        frame();
        for (std::size_t i = 0; i < kEpilogueSlots; ++i)
            EXPECT_EQ(scene.actors[i].values[0].value, models == 3 && i == 3 ? 7.0f : 0.0f) << i;
    }
    // A negative index is the first actor.
    scene = EpilogueScene{};
    scene.model_count = 3;
    std::vector<std::uint8_t> s;
    cmd(s, 6, {-4, 7, 8, 9, 0, 0, 0});
    cmd(s, 0);
    play(s);
    frame();
    EXPECT_EQ(scene.actors[0].values[0].value, 7.0f);
    EXPECT_EQ(scene.actors[1].values[0].value, 0.0f);
}

TEST_F(EpilogueScript, EffectSlotsAreClamped) {
    std::vector<std::uint8_t> s;
    cmd(s, 10, {-3, 0x10005, 2, 4, 1, 2, 3});
    cmd(s, 10, {15, 6, -1, 0, 0, 0, 0});
    cmd(s, 0);
    play(s);
    frame();
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(spawns[0].kind, 5);
    EXPECT_EQ(spawns[0].position, kBlock + epilogue_block::kAnchorPositions);
    EXPECT_EQ(spawns[1].matrix, kBlock + epilogue_block::kAnchorMatrices + 64 * 9);
    EXPECT_EQ(spawns[1].owner, kBlock + epilogue_block::kView);
    EXPECT_EQ(scene.effects[0].actor, 2);
    EXPECT_EQ(scene.effects[0].point, 4);
    EXPECT_EQ(scene.effects[0].x, 1.0f);
    EXPECT_EQ(scene.effects[0].y, 2.0f);
    EXPECT_EQ(scene.effects[0].z, 3.0f);
    EXPECT_EQ(scene.effects[0].effect, 1);
    EXPECT_EQ(scene.effects[9].effect, 2);
}

TEST_F(EpilogueScript, SoundRequestsNeedSoundAndAKnownEffect) {
    struct Case {
        std::uint32_t enabled;
        std::int32_t effect;
        std::uint32_t counted;
        std::size_t queued;
    };
    for (const Case& c : {Case{0, 3, 0, 0}, Case{1, 3, 1, 1}, Case{1, 40, 1, 0}}) {
        SCOPED_TRACE(c.effect);
        SimMemory m = r->mem();
        m.write32(ee_sound::kEffectsEnable, c.enabled);
        m.write32(ee_sound::kEffectTable, 40);
        m.write32(ee_sound::kPlayCounter, 0);
        r->sim.sound_requests.clear();
        scene = EpilogueScene{};
        std::vector<std::uint8_t> s;
        cmd(s, 21, {c.effect});
        cmd(s, 0);
        play(s);
        frame();
        EXPECT_EQ(m.read32(ee_sound::kPlayCounter), c.counted);
        ASSERT_EQ(r->sim.sound_requests.size(), c.queued);
        if (c.queued != 0) {
            EXPECT_EQ(r->sim.sound_requests[0].id, static_cast<std::uint32_t>(c.effect));
        }
    }
}

TEST_F(EpilogueScript, UnknownOpcodesDoNothing) {
    std::vector<std::uint8_t> s;
    cmd(s, 25, {1, 2, 3});
    cmd(s, 0x103, {4});
    cmd(s, 4, {9, 9});
    cmd(s, 0);
    play(s);
    const EpilogueScene before = scene;
    frame();
    EXPECT_EQ(scene.executed, 3);  // 0xFFFF + 4
    EXPECT_EQ(scene.map_offset[0].value, 9.0f);
    EXPECT_EQ(scene.wait, before.wait);
    EXPECT_EQ(scene.camera_mode, before.camera_mode);
    EXPECT_EQ(scene.state, 0);
}

// Actors move by their own counters (the depth linearly, the turns as angles), and the look-at and
// the eye follow points of loaded actors: a point is 16 bytes of the table at the model's +0x28.
TEST_F(EpilogueScript, ActorsMoveAndTheCameraFollowsTheirPoints) {
    SimMemory m = r->mem();
    scene.model_count = 2;
    scene.instances = {kModels, kModels + 0x200};
    for (std::uint32_t a = 0; a < 2; ++a) {
        const std::uint32_t table = kModels + 0x1000 + 0x100 * a;
        m.write32(kModels + 0x200 * a + 0x28, table);
        m.write32(kModels + 0x200 * a + 0x2C, table + 0x80);  // the table after it: never read
        for (std::uint32_t p = 0; p < 4; ++p)
            for (std::uint32_t c = 0; c < 4; ++c)
                m.write_float(table + 16 * p + 4 * c, static_cast<float>(1000 * (a + 1) + 10 * p + c));
    }
    std::vector<std::uint8_t> s;
    cmd(s, 7, {0, 40, 0, 1000, 0, 350, 20, 4, 0});
    cmd(s, 13, {1, 2, 0, 0, 0});
    cmd(s, 15, {1, 3, 0, 0, 0});
    cmd(s, 1, {1000});
    play(s);
    scene.camera_mode = 1;
    frame();
    EXPECT_EQ(scene.camera_mode, 0) << "the eye command sets the eye mode";
    std::vector<float> x, z, ry;
    for (int f = 0; f < 4; ++f) {
        frame();
        x.push_back(scene.actors[0].values[0].value);
        z.push_back(scene.actors[0].values[2].value);
        ry.push_back(scene.actors[0].values[4].value);
    }
    EXPECT_EQ(x, (std::vector<float>{10, 20, 30, 30}));
    EXPECT_EQ(z, (std::vector<float>{250, 500, 750, 750})) << "the depth moves in a line";
    EXPECT_EQ(ry, (std::vector<float>{357.5f, 355, 352.5f, 352.5f})) << "a turn takes the short way";
    EXPECT_EQ(scene.look[0].value, 2020.0f);
    EXPECT_EQ(scene.look[1].value, 2021.0f);
    EXPECT_EQ(scene.look[2].value, 2022.0f);
    EXPECT_EQ(scene.eye[0].value, 2030.0f);
    EXPECT_EQ(scene.eye[1].value, 2031.0f);
    EXPECT_EQ(scene.eye[2].value, 2032.0f);
    EXPECT_TRUE(r->sim.reports().empty());
}

// Without an actor to follow the eye and the look-at move by their own counters: with no models
// (the eye actor clamped to the model count, 0) and with an actor far below -1 (taken as none).
TEST_F(EpilogueScript, TheEyeAndTheLookAtMoveWhenNoActorIsFollowed) {
    for (const auto& [models, actor] : {std::pair{0, 3}, std::pair{2, -5}}) {
        SCOPED_TRACE(testing::Message() << models << " models, actor " << actor);
        scene = EpilogueScene{};
        scene.model_count = static_cast<std::int16_t>(models);
        scene.instances = {kModels, kModels + 0x200};
        std::vector<std::uint8_t> s;
        cmd(s, 15, {actor, 0, 0, 0, 0});
        cmd(s, 16, {actor, 0, 100, 200, 300, 4, 0});
        cmd(s, 14, {-1, 0, 40, 80, 120, 4, 0});
        cmd(s, 1, {1000});
        play(s);
        frame();
        std::vector<float> eye, look;
        for (int f = 0; f < 4; ++f) {
            frame();
            eye.push_back(scene.eye[2].value);
            look.push_back(scene.look[0].value);
        }
        EXPECT_EQ(eye, (std::vector<float>{75, 150, 225, 225}));
        EXPECT_EQ(look, (std::vector<float>{10, 20, 30, 30}));
        EXPECT_TRUE(r->sim.reports().empty());
    }
}

// Voice streams (opcode 22) and music (23) start through their own kinds: with only streams on,
// the stream is queued and the music is not; opcode 24 starts the pad pattern it names.
TEST_F(EpilogueScript, StreamsMusicAndVibration) {
    SimMemory m = r->mem();
    const std::vector<std::uint8_t> directory = test::vcinfo_file(test::voice_entries(16));
    for (std::size_t i = 0; i < directory.size(); ++i) m.write8(ee_sound::kDirectory + static_cast<std::uint32_t>(i), directory[i]);
    m.write32(ee_sound::kStreamEnable, 1);
    m.write32(ee_sound::kStreamEnable + 4, 0);
    constexpr std::uint32_t kPatterns = 0x1C60000;
    m.write8(ee_sound::kVibrationEnable, 1);
    m.write32(ee_sound::kPatternTable, kPatterns);
    for (std::uint32_t i = 0; i < 5; ++i) m.write32(kPatterns + 8 * i, 0x40 + 0x10 * i);
    std::vector<std::uint8_t> s;
    cmd(s, 22, {5});
    cmd(s, 23, {6});
    cmd(s, 24, {2});
    cmd(s, 0);
    play(s);
    frame();
    EXPECT_EQ(sound_stream_status(r->sim, 5), 1);
    EXPECT_NE(sound_stream_status(r->sim, 6), 1) << "music is off";
    EXPECT_EQ(scene.stream_starts, 1);
    EXPECT_EQ(scene.music_starts, 1);
    EXPECT_EQ(m.read32(ee_sound::kVibrationState), kPatterns + 0x60);
}

// An eye on the slot just past the models (an index above them is clamped there) is reported
// every frame and keeps the values its command gave; the first actor can be made map-relative.
TEST_F(EpilogueScript, AnEyeOnTheSlotPastTheModelsIsReportedAndStays) {
    scene.model_count = 2;
    scene.instances = {kModels, kModels + 0x200};
    std::vector<std::uint8_t> s;
    cmd(s, 15, {7, 0, 5, 6, 7});
    cmd(s, 9, {0, 0x201});
    cmd(s, 1, {1000});
    play(s);
    frame();
    frame();
    frame();
    EXPECT_EQ(scene.eye[0].value, 5.0f);
    EXPECT_EQ(scene.eye[1].value, 6.0f);
    EXPECT_EQ(scene.eye[2].value, 7.0f);
    EXPECT_EQ(r->not_ported("FUN_0020b308 epilogue camera on an actor that is not loaded"), 2u);
    EXPECT_EQ(scene.actors[0].map_relative, 1) << "the low byte of the flag";
}

// In eye mode the update leaves the eye where it is, points the view at the target and reports
// the missing angle computation.
TEST_F(EpilogueScript, TheEyeModeUpdateKeepsTheEye) {
    SimMemory m = r->mem();
    es.camera_init(kBlock);
    const float eye[3] = {1, 2, 3}, target[3] = {10, 20, 30};
    for (std::uint32_t i = 0; i < 3; ++i) {
        m.write_float(kBlock + kEye + 4 * i, eye[i]);
        m.write_float(kBlock + kTarget + 4 * i, target[i]);
    }
    es.camera_update(kBlock, 0, 1);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.read_float(kBlock + kEye + 4 * i), eye[i]) << i;
        EXPECT_EQ(m.read_float(kBlock + kDirection + 4 * i), target[i] - eye[i]) << i;
    }
    EXPECT_EQ(r->sim.reports().size(), 1u);
}

// The roll's wrap tests its first limit once and its second one after each change: with a first
// limit of 1 and a second of -2, a roll of 0 goes down one period (0.5) and stops there.
TEST_F(EpilogueScript, TheRollWrapsByItsSecondLimitAfterTheFirstChange) {
    SimMemory m = r->mem();
    m.write_float(route_view_ee::kRollPeriod.upper, 1.0f);
    m.write_float(route_view_ee::kRollUpperAgain, -2.0f);
    m.write_float(route_view_ee::kRollPeriod.inner, -1.0f);
    m.write_float(route_view_ee::kRollPeriod.period, 0.5f);
    m.write_float(route_view_ee::kRollPeriod.lower, -100.0f);
    es.camera_roll(kBlock, 0.0f);
    EXPECT_EQ(m.read_float(kBlock + kRoll), -0.5f);
}

// Opcode 8 starts the numbered track set on a loaded actor's model only: every set s of these
// models starts bone 0's channel at the block's +0x200 + 16 s; the slot after the models (which
// holds a set-up instance no line draws) is left alone.
TEST_F(EpilogueScript, AnimationsStartOnLoadedActorsOnly) {
    SimMemory m = r->mem();
    scene.model_count = 2;
    for (std::uint32_t a = 0; a < 3; ++a) {
        const std::uint32_t inst = kModels + 0x200 * a, block = kModels + 0x4000 + 0x800 * a;
        scene.instances[a] = inst;
        m.write32(inst + instance_field::kTracks, block);
        m.write32(inst + instance_field::kTrackHeader, 0);
        m.write32(inst + kInstanceBoneCount, 1);
        m.write32(inst + kInstanceBones, kModels + 0x8000 + 0x200 * a);
        for (std::uint32_t set = 0; set < 5; ++set) {
            const std::uint32_t list = 0x100 + 0x20 * set;
            m.write32(block + 4 + 4 * set, list);
            m.write32(block + list, 1);  // one track: bone 0, at +0x200 + 16 s
            m.write32(block + list + 4, 0);
            m.write32(block + list + 8, 0x200 + 0x10 * set);
            m.write32(block + list + 12, 0);  // no second round
        }
    }
    std::vector<std::uint8_t> s;
    cmd(s, 8, {1, 3});
    cmd(s, 8, {2, 4});
    cmd(s, 0);
    play(s);
    frame();
    const auto current = [&](std::uint32_t a) { return m.read32(kModels + 0x8000 + 0x200 * a + bone_field::kCurrent); };
    EXPECT_EQ(current(1), kModels + 0x4000 + 0x800 + 0x230);
    EXPECT_EQ(current(0), 0u);
    EXPECT_EQ(current(2), 0u);
}

// An effect started in a slot that already holds one stops the old effect first; another slot's
// effect runs on.
TEST_F(EpilogueScript, AnEffectInABusySlotStopsTheOldOne) {
    r->sim.effects = std::make_shared<fx::State>();
    for (const std::size_t o : {1u, 2u}) {
        r->sim.effects->objects[o].active = 1;
        r->sim.effects->objects[o].kind = 8;
    }
    std::vector<std::uint8_t> s;
    cmd(s, 10, {4, 8, 0, 0, 0, 0, 0});
    cmd(s, 10, {5, 8, 0, 0, 0, 0, 0});
    cmd(s, 10, {4, 8, 0, 0, 0, 0, 0});
    cmd(s, 0);
    play(s);
    frame();
    ASSERT_EQ(spawns.size(), 3u);
    EXPECT_EQ(r->sim.effects->objects[1].stop_request, 1u);
    EXPECT_EQ(r->sim.effects->objects[2].stop_request, 0u);
    EXPECT_EQ(scene.effects[4].effect, 3);
}

TEST_F(EpilogueScript, TheInitialCamera) {
    es.camera_init(kBlock);
    SimMemory m = r->mem();
    const auto vec = [&](std::uint32_t at, int n) {
        std::vector<float> v;
        for (int i = 0; i < n; ++i) v.push_back(m.read_float(kBlock + at + 4 * static_cast<std::uint32_t>(i)));
        return v;
    };
    EXPECT_EQ(vec(kUp, 4), (std::vector<float>{0, 1, 0, 0}));
    EXPECT_EQ(vec(kEye, 4), (std::vector<float>{0, 0, -100, 0}));
    EXPECT_EQ(vec(kDirection, 3), (std::vector<float>{0, 0, 100}));
    EXPECT_EQ(m.read_float(kBlock + kNear), 1.0f);
    EXPECT_EQ(m.read_float(kBlock + kFar), 65536.0f);
    EXPECT_TRUE(r->sim.reports().empty());
}

TEST_F(EpilogueScript, TheOrbitCircles) {
    SimMemory m = r->mem();
    es.camera_init(kBlock);
    for (std::uint32_t i = 0; i < 3; ++i) m.write_float(kBlock + kTarget + 4 * i, 10.0f * static_cast<float>(i + 1));
    for (const float a : {0.5f, -1.2f, 2.0f}) {
        SCOPED_TRACE(a);
        es.camera_angles(kBlock, a, 0.0f, 50.0f);
        es.camera_update(kBlock, 1, 1);
        EXPECT_NEAR(m.read_float(kBlock + kEye), 10.0f, 1e-4);
        EXPECT_NEAR(m.read_float(kBlock + kEye + 4), 20.0f - 50.0f * std::sin(a), 1e-3);
        EXPECT_NEAR(m.read_float(kBlock + kEye + 8), 30.0f + 50.0f * std::cos(a), 1e-3);
    }
}

TEST_F(EpilogueScript, TheOrbitCirclesAboutTheYAxis) {
    SimMemory m = r->mem();
    es.camera_init(kBlock);
    for (std::uint32_t i = 0; i < 3; ++i) m.write_float(kBlock + kTarget + 4 * i, 10.0f * static_cast<float>(i + 1));
    // With angle X 0, row 2 of M is (sin b, 0, cos b): the eye lies at target + d (sin b, 0, cos b).
    for (const float b : {0.5f, -1.2f, 2.0f}) {
        SCOPED_TRACE(b);
        es.camera_angles(kBlock, 0.0f, b, 50.0f);
        es.camera_update(kBlock, 1, 1);
        EXPECT_NEAR(m.read_float(kBlock + kEye), 10.0f + 50.0f * std::sin(b), 1e-3);
        EXPECT_NEAR(m.read_float(kBlock + kEye + 4), 20.0f, 1e-4);
        EXPECT_NEAR(m.read_float(kBlock + kEye + 8), 30.0f + 50.0f * std::cos(b), 1e-3);
    }
}

TEST_F(EpilogueScript, AnAngleOnTheInnerLimitWraps) {
    SimMemory m = r->mem();
    // Below the first test word (100) and at or above the inner limit pi: one period down.
    es.camera_angles(kBlock, 3.1415927f, 3.1415927f, 10.0f);
    EXPECT_EQ(m.read_float(kBlock + kAngleX), -3.1415927f);
    EXPECT_EQ(m.read_float(kBlock + kAngleY), -3.1415927f);
    es.camera_angles(kBlock, 3.1415925f, -3.1415925f, 10.0f);
    EXPECT_EQ(m.read_float(kBlock + kAngleX), 3.1415925f);
    EXPECT_EQ(m.read_float(kBlock + kAngleY), -3.1415925f);
}

TEST_F(EpilogueScript, TheWorldScreenMatrixIsWorldViewTimesViewScreen) {
    SimMemory m = r->mem();
    es.camera_init(kBlock);
    m.write_float(route_view_ee::kProjection0, 2.0f);
    m.write_float(kGlobalScaleX, 3.0f);
    m.write_float(kGlobalScaleY, 5.0f);
    m.write_float(route_view_ee::kDepthNear, 100.0f);
    m.write_float(route_view_ee::kDepthNear + 4, 900.0f);
    es.camera_angles(kBlock, 0.3f, 0.7f, 40.0f);
    es.camera_update(kBlock, 1, 1);
    es.camera_matrices(kBlock + epilogue_block::kView, kBlock);
    const auto at = [&](std::uint32_t matrix, int row, int col) {
        return m.read_float(kBlock + matrix + 4 * static_cast<std::uint32_t>(4 * row + col));
    };
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(at(epilogue_block::kWorldView, row, k)) *
                       static_cast<double>(at(epilogue_block::kViewScreen, k, col));
            EXPECT_NEAR(at(epilogue_block::kWorldScreen, row, col), sum, 1e-3 * (1.0 + std::fabs(sum)))
                << row << ", " << col;
        }
}

TEST_F(EpilogueScript, TheViewScreenMatrixHasBThenA) {
    SimMemory m = r->mem();
    es.camera_init(kBlock);
    m.write_float(route_view_ee::kProjection0, 2.0f);
    m.write_float(kGlobalScaleX, 3.0f);
    m.write_float(kGlobalScaleY, 5.0f);
    m.write_float(route_view_ee::kDepthNear, 100.0f);
    m.write_float(route_view_ee::kDepthNear + 4, 900.0f);
    m.write_float(kBlock + kFar, 9.0f);
    es.camera_matrices(kBlock + epilogue_block::kView, kBlock);
    // n = 1, f = 9, depths 100 and 900: A = 9 x 800 / 8 = 900, B = (9 x 100 - 900) / 8 = 0.
    const auto s = [&](int i) {
        return m.read_float(kBlock + epilogue_block::kViewScreen + 4 * static_cast<std::uint32_t>(i));
    };
    EXPECT_EQ(s(0), 6.0f);
    EXPECT_EQ(s(5), 10.0f);
    EXPECT_EQ(s(8), 2048.0f);
    EXPECT_EQ(s(9), 2048.0f);
    EXPECT_EQ(s(10), 0.0f);
    EXPECT_EQ(s(11), 1.0f);
    EXPECT_EQ(s(14), 900.0f);
    EXPECT_EQ(s(15), 0.0f);
    m.write_float(route_view_ee::kDepthNear, 200.0f);
    es.camera_matrices(kBlock + epilogue_block::kView, kBlock);
    // A = 9 x 700 / 8, B = (9 x 200 - 900) / 8.
    EXPECT_EQ(s(10), 112.5f);
    EXPECT_EQ(s(14), 787.5f);
}

TEST_F(EpilogueScript, AnActorNotLoadedIsReportedEveryFrame) {
    scene.model_count = 2;
    scene.look_actor = 5;
    scene.look[0].value = 7.0f;
    scene.look[0].start(7.0f, 17.0f, 3, 0, 0);
    scene.look_counter = 3;
    es.camera_frame();
    es.camera_frame();
    EXPECT_EQ(r->not_ported("FUN_0020b308 epilogue camera on an actor that is not loaded"), 2u);
    EXPECT_EQ(scene.look[0].value, 7.0f);
    EXPECT_EQ(scene.look_counter, 3);
    // Without models the look-at values move as interpolators.
    scene.model_count = 0;
    es.camera_frame();
    EXPECT_NE(scene.look[0].value, 7.0f);
}

TEST_F(EpilogueScript, AnAngleWrapThatCannotSettleStops) {
    SimMemory m = r->mem();
    m.write_float(route_view_ee::kPitchPeriod.period, 0.0f);
    es.camera_angles(kBlock, 9.0f, 0.0f, 10.0f);
    EXPECT_EQ(r->not_ported("epilogue camera angle wrap stopped after 64 rounds"), 1u);
    EXPECT_EQ(m.read_float(kBlock + kAngleX), 9.0f);
    // Ordinary values wrap as before.
    es.camera_angles(kBlock, 0.0f, 8.0f, 10.0f);
    EXPECT_NEAR(m.read_float(kBlock + kAngleY), 8.0f - 6.2831855f, 1e-6);
    EXPECT_EQ(r->not_ported("epilogue camera angle wrap stopped after 64 rounds"), 1u);
}

// The start clears the screen at once on both fade channels and cancels both transition slots;
// the letterbox packet holds a 48-pixel black band at the top and one at the bottom, and every
// epilogue frame queues it on layer 1.
TEST_F(Epilogue, TheStartClearsTheScreenAndTheFramesQueueTheLetterbox) {
    cda.add("dat/tmd/s01ep1.bin", end_script());
    auto r = rig();
    with_archive(*r);
    SimMemory m = r->mem();
    m.write32(kPrimOffsetX, 0);
    m.write32(kPrimOffsetY, 0);
    for (std::uint32_t s = 0; s < 2; ++s) {
        m.write16(screen_fx::kTransitionKind + 2 * s, 3);
        m.write16(screen_fx::kTransitionFrames + 2 * s, 9);
    }
    ASSERT_EQ(epilogue_start(r->sim, 0), 1);
    for (std::uint32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(m.read16(kEeFadeFrames + 2 * c), 1u);
        EXPECT_EQ(m.read_float(kEeFadeLevel + 4 * c), 128.0f);
        EXPECT_EQ(m.read16(screen_fx::kTransitionKind + 2 * c), 0u);
    }
    // The rectangles' vertex heights (1/16 pixel) at the depth of 2D primitives (100): the top
    // band from 0 to 768, the bottom one from 448 x 16 back to 768 above it.
    const std::uint32_t packet = kBlock + 0x370;
    std::multiset<std::uint32_t> heights;
    for (std::uint32_t a = packet; a < kBlock + 0x480; a += 8) {
        const std::uint64_t word = m.read64(a);
        if ((word >> 32) == 100) heights.insert(static_cast<std::uint32_t>((word >> 16) & 0xFFFF));
    }
    EXPECT_EQ(heights, (std::multiset<std::uint32_t>{0, 768, 6400, 7168}));

    m.write16(0x3A80FA, 0);
    r->sim.epilogue_frame();
    ASSERT_EQ(m.read16(0x3A80FA), 1u);
    EXPECT_EQ(m.read32(layout.queues + 0x1000), packet);
    EXPECT_EQ(m.read8(layout.queues + 0x1000 + 6), 2u);
}

}  // namespace
}  // namespace mr
