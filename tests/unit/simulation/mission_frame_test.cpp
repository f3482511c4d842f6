// The mission frame and tick: the frame's own EE writes, the order of the tick's stages, the held
// modes, the squad AI gate, the error wrapping of the stages and the floating-point mode.
#include "game/machine/simulation.hpp"
#include "game/machine/sim_stages.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/world_import.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/squad_ai_fixture.hpp"
#include "tests/unit/simulation/routine_recorder.hpp"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::MissionImageBuilder;
using test::RoutineRecorder;

constexpr std::uint32_t kFrameCounter = 0x3A805C;
constexpr std::uint32_t kFrameParity = 0x3A8214;
constexpr std::uint32_t kCopiedFrom = 0x3A8068;
constexpr std::uint32_t kCopiedTo = 0x3A8074;
constexpr std::uint32_t kFrameScale = 0x3A8224;
constexpr std::uint32_t kGameClock = 0x3A8060;
constexpr std::uint32_t kSquadAiHalfword = 0x3A87B4;

const std::vector<std::string> kAllStages = {
    "hud_packets_begin", "input_stage", "camera_stage",   "map_update", "hud_markers",         "unit_loop",
    "effects_slots",     "aux_sync",    "model_stage",    "shot_stage", "effects_projectiles", "lock_stage",
    "hud_packets_end",   "squad_ai",    "event_sequence", "hud_frame",  "effects_stage",       "tint_step",
    "cut_black_step",    "flash_step",  "glare_step",
};
const std::vector<std::string> kHeldStages = {"input_stage",    "squad_ai",      "event_sequence",
                                              "hud_frame",      "effects_stage", "tint_step",
                                              "cut_black_step", "flash_step",    "glare_step"};

// A booted mission whose squad AI gate is open, with the frame's EE words set; two groups of three
// units with what the squad AI reads, so that a tick of the real stages runs through.
struct FrameFixture : ::testing::Test {
    MissionImageBuilder b = [] {
        MissionImageBuilder builder;
        test::prepare_squad_ai(builder, 2);
        builder.put32(kFrameCounter, 41).put32(kCopiedFrom, 0xC0FFEE).put32(kGameClock, 1000).frame_delta(2);
        builder.put32(kEventState, 0).put16(kSquadAiHalfword, 0xFFFF).rng_seed(100);
        return builder;
    }();
    EeRam ram = b.ram();
    World world = import_world(ram);
    Simulation sim{world, ram};
    RoutineRecorder recorder;

    void SetUp() override { recorder.install(sim); }
    SimMemory mem() { return sim.memory(); }
};

TEST_F(FrameFixture, OneFrameWritesItsWordsIntoPages) {
    // The real routines, but for the mission frame: its stand-in runs no tick.
    const auto mission_frame_stand_in = sim.routines.mission_frame;
    sim.routines = mission_routines();
    sim.routines.mission_frame = mission_frame_stand_in;
    EXPECT_EQ(sim.frame(), 0u);

    EXPECT_EQ(mem().read32(kFrameCounter), 42u);
    EXPECT_EQ(mem().read32(kFrameParity), 0u);
    EXPECT_EQ(mem().read32(kCopiedTo), 0xC0FFEEu);
    EXPECT_EQ(mem().read32(kFrameScale), 0x3F800000u);
    EXPECT_EQ(mem().read32(kGameClock), 1002u);
    EXPECT_EQ(sim.frame_counter(), 1u);
    EXPECT_EQ(sim.seed, 100u * 7 + 5);
    // All in pages: the mission's image is as it was.
    EXPECT_EQ(ram.read32(kFrameCounter), 41u);
    EXPECT_EQ(ram.read32(kGameClock), 1000u);
    EXPECT_EQ(ram.read32(kFrameScale), 0u);
    EXPECT_TRUE(world.pages.count(0x3A8000));

    // The World sees the generator at the next tick. (The unit loop needs units and a terrain with
    // its blocking layers, the shot stage its ShotChannel tables, the model stage the unit model
    // tables and the units' instances, the HUD frame the HUD's records, which this image lacks:
    // tests/unit/units, tests/unit/draw_prep and tests/unit/mission_hud run them.)
    EXPECT_EQ(world.rng_seed, 100u);
    sim.routines.unit_loop = [](UnitSystems&) {};
    sim.routines.shot_stage = [](Simulation&) {};
    sim.routines.model_stage = [](Simulation&) {};
    sim.routines.hud_frame = [](Simulation&) {};
    sim.tick();
    EXPECT_EQ(world.rng_seed, 100u * 7 + 5);
    EXPECT_EQ(sim.tick_counter(), 1u);

    sim.frame();
    EXPECT_EQ(mem().read32(kFrameCounter), 43u);
    EXPECT_EQ(mem().read32(kFrameParity), 1u);
    EXPECT_EQ(mem().read32(kGameClock), 1004u);
    EXPECT_EQ(sim.seed, (100u * 7 + 5) * 7 + 5);
}

TEST_F(FrameFixture, TheFrameRunsItsStepsInOrder) {
    std::vector<std::uint8_t> in_frame_seen;
    recorder.actions["mission_frame"] = [&](Simulation& s) {
        in_frame_seen.push_back(s.in_frame);
        EXPECT_EQ(s.memory().read32(kFrameCounter), 42u);  // counted before the mission frame
        s.tick();
    };
    recorder.actions["update_pad_work_areas"] = [&](Simulation& s) { in_frame_seen.push_back(s.in_frame); };
    recorder.actions["fade_step 0"] = [&](Simulation& s) {
        in_frame_seen.push_back(s.in_frame);
        EXPECT_EQ(s.seed, 705u);  // stepped after the mission frame
    };
    sim.frame_flags = {1, 1};
    recorder.exit_code = 7;
    EXPECT_EQ(sim.frame(), 7u);

    std::vector<std::string> expected = {"update_pad_work_areas", "draw_queue_clear", "mission_frame"};
    expected.insert(expected.end(), kAllStages.begin(), kAllStages.end());
    for (const char* step : {"fade_step 0", "transition_step 0", "fade_step 1", "transition_step 1",
                             "vibration_frame", "sound_frame"})
        expected.push_back(step);
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(in_frame_seen, (std::vector<std::uint8_t>{0, 1, 0}));
    EXPECT_EQ(sim.frame_flags, (std::array<std::uint8_t, 2>{0, 0}));
}

// A frame whose mission flow holds the tick still steps the generator, fades, sound and clock.
TEST_F(FrameFixture, AHeldTickStillStepsTheFrame) {
    sim.frame();
    EXPECT_EQ(sim.tick_counter(), 0u);
    EXPECT_EQ(sim.seed, 705u);
    EXPECT_EQ(world.rng_seed, 100u);
    EXPECT_EQ(recorder.calls.back(), "sound_frame");
    EXPECT_EQ(mem().read32(kGameClock), 1002u);
}

TEST_F(FrameFixture, StageOrderByMissionMode) {
    const std::pair<std::uint8_t, bool> modes[] = {{0, false}, {5, false},  {31, false}, {32, true},
                                                   {33, true}, {34, true},  {35, true},  {36, true},
                                                   {37, true}, {38, false}, {255, false}};
    for (const auto& [mode, held] : modes) {
        SCOPED_TRACE(static_cast<int>(mode));
        recorder.calls.clear();
        sim.mission_mode = mode;
        sim.effect_projectiles.assign(5, Simulation::DrawItem{});
        const std::size_t capacity = sim.effect_projectiles.capacity();
        const std::uint32_t ticks = sim.tick_counter();
        sim.seed = 1234 + mode;
        sim.tick();
        EXPECT_EQ(recorder.calls, held ? kHeldStages : kAllStages);
        EXPECT_EQ(sim.effect_projectiles.size(), held ? 0u : 5u);
        EXPECT_EQ(sim.effect_projectiles.capacity(), capacity);
        EXPECT_EQ(sim.tick_counter(), ticks + 1);
        EXPECT_EQ(world.rng_seed, 1234u + mode);
    }
}

TEST_F(FrameFixture, SquadAiRunsOnlyUnderItsGate) {
    struct Case {
        std::uint32_t word;
        std::uint16_t halfword;
        bool runs;
    };
    const Case cases[] = {{0, 0xFFFF, true},  {1, 0xFFFF, true}, {3, 0xFFFF, true}, {2, 0xFFFF, false},
                          {0, 0xFFFE, false}, {0, 0, false},     {2, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.word) + " " + std::to_string(c.halfword));
        mem().write32(kEventState, c.word);
        mem().write16(kSquadAiHalfword, c.halfword);
        recorder.calls.clear();
        sim.tick();
        const bool ran =
            std::find(recorder.calls.begin(), recorder.calls.end(), "squad_ai") != recorder.calls.end();
        EXPECT_EQ(ran, c.runs);
        EXPECT_EQ(recorder.calls.back(), "glare_step");  // the other stages go on
    }
}

TEST_F(FrameFixture, TheRefillRunsOnlyWithUnlimitedAmmo) {
    sim.tick();
    EXPECT_EQ(recorder.calls.back(), "glare_step");
    sim.cheat_unlimited_ammo = 1;
    sim.tick();
    EXPECT_EQ(recorder.calls.back(), "refill_squad_magazines");
}

// An addressing error in a stage names the stage and the tick; the count of completed ticks, so the
// fourth tick is tick 3.
TEST_F(FrameFixture, AnAddressingErrorNamesTheStageAndTheTick) {
    recorder.actions["shot_stage"] = [](Simulation& s) {
        if (s.tick_counter() == 3) (void)s.memory().read32(0x000F0000);
    };
    for (int i = 0; i < 3; ++i) sim.tick();
    EXPECT_EQ(test::error_text<std::out_of_range>([&] { sim.tick(); }),
              "shot_stage (tick 3): sim memory access outside EE RAM: 0x000F0000 (4 bytes)");
    EXPECT_EQ(recorder.calls.back(), "shot_stage");  // the tick stopped there
    EXPECT_EQ(sim.tick_counter(), 3u);
}

TEST_F(FrameFixture, EveryStageWrapsAddressingErrorsWithItsOwnName) {
    for (const std::string& stage : kAllStages) {
        SCOPED_TRACE(stage);
        recorder.actions.clear();
        recorder.actions[stage] = [](Simulation&) { throw std::out_of_range("EE read out of range"); };
        sim.mission_mode = 0;
        const std::string ticks = std::to_string(sim.tick_counter());
        EXPECT_EQ(test::error_text<std::out_of_range>([&] { sim.tick(); }),
                  stage + " (tick " + ticks + "): EE read out of range");
    }
}

TEST_F(FrameFixture, OtherErrorsPassUnchanged) {
    recorder.actions["unit_loop"] = [](Simulation& s) { (void)s.memory().read32(s.world().unit_array); };
    try {
        sim.tick();
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        ADD_FAILURE() << "wrapped: " << e.what();
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("sim memory access inside a typed world record (", 0), 0u)
            << e.what();
    }

    recorder.actions.clear();
    recorder.actions["glare_step"] = [](Simulation&) { throw std::runtime_error("glare: bad record"); };
    EXPECT_EQ(test::error_text<std::runtime_error>([&] { sim.tick(); }), "glare: bad record");

    // The frame's own steps are not wrapped.
    recorder.actions.clear();
    recorder.actions["sound_frame"] = [](Simulation&) { throw std::out_of_range("EE read out of range"); };
    EXPECT_EQ(test::error_text<std::out_of_range>([&] { sim.frame(); }), "EE read out of range");
}

TEST_F(FrameFixture, AnErrorLeavesTheFrameAtOnceAndTheFloatingPointModeRestored) {
    std::uint32_t mode_inside = 0;
    recorder.actions["mission_frame"] = [&](Simulation&) {
        mode_inside = _mm_getcsr() & eefp::kModeMask;
        throw std::logic_error("translated code fault");
    };
    const std::uint32_t saved = _mm_getcsr();
    _mm_setcsr(saved & ~eefp::kModeMask);  // round to nearest, no flushing
    const std::uint32_t before = _mm_getcsr() & eefp::kModeMask;
    EXPECT_EQ(test::error_text<std::logic_error>([&] { sim.frame(); }), "translated code fault");
    const std::uint32_t after = _mm_getcsr() & eefp::kModeMask;
    _mm_setcsr(saved);

    EXPECT_EQ(mode_inside, eefp::kEeMode);
    EXPECT_EQ(after, before);
    EXPECT_EQ(sim.in_frame, 1);  // left as it was
    EXPECT_EQ(recorder.calls.back(), "mission_frame");
    EXPECT_EQ(sim.seed, 100u);
    EXPECT_EQ(sim.frame_counter(), 0u);

    // The tick's own scope: the stages run in the EE mode, and it is restored after an error.
    recorder.actions.clear();
    recorder.actions["input_stage"] = [&](Simulation&) {
        mode_inside = _mm_getcsr() & eefp::kModeMask;
        throw std::runtime_error("stop");
    };
    mode_inside = 0;
    _mm_setcsr(saved & ~eefp::kModeMask);
    EXPECT_THROW(sim.tick(), std::runtime_error);
    const std::uint32_t after_tick = _mm_getcsr() & eefp::kModeMask;
    _mm_setcsr(saved);
    EXPECT_EQ(mode_inside, eefp::kEeMode);
    EXPECT_EQ(after_tick, before);
}

// The HUD frame runs in every tick but does nothing in the epilogue modes 32..37: no report, no
// written page, no sound.
TEST_F(FrameFixture, HudFrameInTheEpilogueModesChangesNothing) {
    const MissionRoutines real = mission_routines();
    for (std::uint8_t mode = 32; mode <= 37; ++mode) {
        SCOPED_TRACE(static_cast<int>(mode));
        sim.mission_mode = mode;
        const std::uint64_t reports = sim.report_count();
        const std::uint32_t seed = sim.seed;
        real.hud_frame(sim);
        EXPECT_EQ(sim.report_count(), reports);
        EXPECT_EQ(sim.seed, seed);
        EXPECT_TRUE(world.pages.empty());
        EXPECT_TRUE(sim.sound_requests.empty());
    }
    EXPECT_TRUE(sim.effect_packets().empty());
}

}  // namespace
// Every Simulation starts with the shipped table; a routine left out of it is skipped or noted
// once at run time (the map view's update says "not installed"), so each is checked here.
TEST(MissionRoutinesTable, TheShippedTableFillsEveryRoutine) {
    const MissionRoutines r = mission_routines();
    const std::vector<std::pair<const char*, bool>> filled = {
        {"mission_frame", bool(r.mission_frame)},
        {"update_pad_work_areas", bool(r.update_pad_work_areas)},
        {"draw_queue_clear", bool(r.draw_queue_clear)},
        {"fade_step", bool(r.fade_step)},
        {"transition_step", bool(r.transition_step)},
        {"vibration_frame", bool(r.vibration_frame)},
        {"sound_frame", bool(r.sound_frame)},
        {"refill_squad_magazines", bool(r.refill_squad_magazines)},
        {"pause_menu", bool(r.pause_menu)},
        {"weapon_status", bool(r.weapon_status)},
        {"start_motion", bool(r.start_motion)},
        {"damage_map_object", bool(r.damage_map_object)},
        {"start_unit_effect", bool(r.start_unit_effect)},
        {"set_effect_handle", bool(r.set_effect_handle)},
        {"effect_alive", bool(r.effect_alive)},
        {"set_effect_params", bool(r.set_effect_params)},
        {"stop_effect", bool(r.stop_effect)},
        {"instance_setup", bool(r.instance_setup)},
        {"spawn_effect_at_matrix", bool(r.spawn_effect_at_matrix)},
        {"fire_request", bool(r.fire_request)},
        {"squad_random7", bool(r.squad_random7)},
        {"squad_random_sum", bool(r.squad_random_sum)},
        {"squad_cell_distance", bool(r.squad_cell_distance)},
        {"squad_detection_range", bool(r.squad_detection_range)},
        {"place_group_at_route_point", bool(r.place_group_at_route_point)},
        {"spawn_model_effect", bool(r.spawn_model_effect)},
        {"focus_next_group", bool(r.focus_next_group)},
        {"script_camera_shot", bool(r.script_camera_shot)},
        {"hud_packets_begin", bool(r.hud_packets_begin)},
        {"input_stage", bool(r.input_stage)},
        {"camera_stage", bool(r.camera_stage)},
        {"map_update", bool(r.map_update)},
        {"hud_markers", bool(r.hud_markers)},
        {"unit_loop", bool(r.unit_loop)},
        {"effects_slots", bool(r.effects_slots)},
        {"aux_sync", bool(r.aux_sync)},
        {"model_stage", bool(r.model_stage)},
        {"shot_stage", bool(r.shot_stage)},
        {"effects_projectiles", bool(r.effects_projectiles)},
        {"lock_stage", bool(r.lock_stage)},
        {"hud_packets_end", bool(r.hud_packets_end)},
        {"squad_ai", bool(r.squad_ai)},
        {"event_sequence", bool(r.event_sequence)},
        {"hud_frame", bool(r.hud_frame)},
        {"effects_stage", bool(r.effects_stage)},
        {"tint_step", bool(r.tint_step)},
        {"cut_black_step", bool(r.cut_black_step)},
        {"flash_step", bool(r.flash_step)},
        {"glare_step", bool(r.glare_step)},
    };
    for (const auto& [name, is_filled] : filled) EXPECT_TRUE(is_filled) << name;
}

}  // namespace mr
