// The training script: the mission and mode gate, the op count per tick, timers, camera and
// heading checks, held buttons, route placement, the HP loop, the box markers, the squad index
// past the squad table, and the jumps, loops and skips kept inside the script's block.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/boot_image.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/story_scene_ee.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/training/training_script.hpp"
#include "game/mission/units/aim_joints.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/unit/squad_ai/formation_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace mr {
namespace {

namespace te = training_ee;
using Op = std::array<std::int32_t, 3>;

// Scripts lie in blocks of equal size indexed by mission number, so the op pointer has to lie in
// the block of the mission being played.
constexpr std::uint32_t kScript = te::kScripts + 41 * te::kScriptBlock;
constexpr std::uint32_t kMarkerTable = 0x1B20000;
// Header of the line list: its first word points to the start of the buffer and the word at +4 to
// the place where the next line is written.
constexpr std::uint32_t kLinePacket = 0x1B20100;
constexpr std::uint32_t kLineBuffer = 0x1B20200;

// Training mission 41 in mode 5 with its op pointer on the script's first op, the marker table,
// an open line list without screen offsets, and a tick delta of 1.
struct TrainingRig : test::FormationRig {
    // The world is built from the image first, so the edit can change what is imported, while the
    // words written in the body go straight to the simulation's memory. Mode 5 is the highest in
    // which the script still runs.
    explicit TrainingRig(int groups = 4, const std::function<void(test::MissionImageBuilder&)>& edit = {})
        : FormationRig(std::vector<std::string>(12, std::string(12, '.')), groups, edit) {
        sim.mission_mode = 5;
        world.frame_delta = 1;
        SimMemory m = sim.memory();
        m.write16(kEeStageNumber, 41);
        m.write32(te::kOpPointer, kScript);
        m.write32(te::kMarkers, kMarkerTable);
        // A marker whose state word is 0 draws nothing, so a test sees only the lines of markers
        // it starts itself.
        for (std::uint32_t i = 0; i < te::kMarkerCount * te::kMarkerSize; i += 4) m.write32(kMarkerTable + i, 0);
        m.write32(flow_ee::kLineList, kLinePacket);
        m.write32(kLinePacket, kLineBuffer);
        // Start and write position are equal, which makes the list empty.
        m.write32(kLinePacket + 4, kLineBuffer);
        m.write32(flow_ee::kLineCount, 0);
        // With offsets of 0, the stored coordinates are plain pixels times 16, which line() relies
        // on.
        m.write32(kPrimOffsetX, 0);
        m.write32(kPrimOffsetY, 0);
        m.write32(te::kTimer, 0);
        m.write32(te::kSettled, 0);
        m.write32(ee_sound::kEffectsEnable, 1);
        m.write32(ee_sound::kEffectTable, 200);
    }
    // The frame's line list starts empty, as the mission frame leaves it before the tick.
    void new_frame() {
        // Both the write position and the count go back. Otherwise the lines of earlier ticks
        // would stay in front, and line(0) would keep returning the first one ever drawn.
        mem().write32(kLinePacket + 4, kLineBuffer);
        mem().write32(flow_ee::kLineCount, 0);
    }
    SimMemory mem() { return sim.memory(); }
    // Writes the ops one after another, three words each, but leaves the op pointer alone; the
    // constructor has already put it on kScript. A test that writes its script elsewhere has to
    // move the pointer itself.
    void script(const std::vector<Op>& ops, std::uint32_t at = kScript) {
        SimMemory m = mem();
        for (const Op& op : ops) {
            for (std::uint32_t i = 0; i < 3; ++i) m.write32(at + 4 * i, static_cast<std::uint32_t>(op[i]));
            at += te::kOpSize;
        }
    }
    void tick() {
        // A fresh InputSystems for each tick means that progress carries over only through the
        // simulation: the op pointer, the timer, the loop mark and the marker table.
        InputSystems in(sim);
        in.training_step();
    }
    std::uint32_t pointer() { return mem().read32(te::kOpPointer); }
    std::int32_t timer() { return static_cast<std::int32_t>(mem().read32(te::kTimer)); }
    std::int32_t lines() { return static_cast<std::int32_t>(mem().read32(flow_ee::kLineCount)); }
    // Line i's end points in pixels.
    std::array<std::int32_t, 4> line(int i) {
        // A line takes 32 bytes, with its end points in the words at +8 and +24: x in the low
        // half, y in the high half, both in sixteenths of a pixel. The 16-bit signed cast keeps
        // points off the screen negative: 0xFF70 is -144, which is pixel -9.
        SimMemory m = mem();
        const std::uint32_t w = kLineBuffer + 32 * static_cast<std::uint32_t>(i);
        const auto px = [&](std::uint32_t at, int shift) {
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(m.read32(at) >> shift)) / 16;
        };
        return {px(w + 8, 0), px(w + 8, 16), px(w + 24, 0), px(w + 24, 16)};
    }
};

// Op code that ends a script. The pointer stays on it, so a finished script shows as the address
// of its kEnd op.
constexpr std::int32_t kEnd = -1;

// The script runs for missions 41 to 50 in modes 0 to 5; the cases sit on both sides of those
// limits. When the gate is shut the whole step is skipped: no op runs, the mission flags stay, and
// the marker neither advances nor draws.
TEST(TrainingScript, RunsOnlyInTrainingMissionsUpToMode5) {
    struct Case {
        std::int16_t mission;
        std::uint8_t mode;
        bool runs;
    };
    const Case cases[] = {{40, 5, false}, {51, 5, false}, {41, 6, false}, {50, 5, true}, {41, 0, true}};
    for (const Case& c : cases) {
        TrainingRig r;
        // Each mission reads its own block, so the script and the pointer move with the mission
        // number; a pointer left in block 41 would not suit mission 50.
        const std::uint32_t script = te::kScripts + static_cast<std::uint32_t>(c.mission) * te::kScriptBlock;
        r.mem().write16(kEeStageNumber, static_cast<std::uint16_t>(c.mission));
        r.mem().write32(te::kOpPointer, script);
        r.sim.mission_mode = c.mode;
        r.script({{11, 7, 0}, {kEnd, 0, 0}}, script);
        r.mem().write32(flow_ee::kMissionFlags, 0x0F);
        r.mem().write32(kMarkerTable, 3);  // a shrinking marker
        r.tick();
        EXPECT_EQ(r.pointer(), c.runs ? script + 12 : script) << c.mission << " " << int(c.mode);
        EXPECT_EQ(r.timer(), c.runs ? 7 : 0);
        // A running step clears bits 2 and 3, so 0x0F becomes 0x03; the invulnerability word,
        // which can set bit 2 again, is not set here.
        EXPECT_EQ(r.mem().read32(flow_ee::kMissionFlags), c.runs ? 0x03u : 0x0Fu);
        EXPECT_EQ(r.mem().read32(kMarkerTable), c.runs ? 4u : 3u);
        EXPECT_EQ(r.lines(), c.runs ? 4 : 0);
    }
}

// Bits 2 and 3 are rebuilt in each tick while bit 4 is left alone: 0x18 becomes 0x10, or 0x14 when
// the word is set. Bit 3 goes in both cases.
TEST(TrainingScript, InvulnerabilitySparesThePlayersUnits) {
    for (const std::uint32_t word : {0u, 1u}) {
        TrainingRig r;
        r.script({{kEnd, 0, 0}});
        r.mem().write32(te::kInvulnerable, word);
        r.mem().write32(flow_ee::kMissionFlags, 0x18);
        r.tick();
        EXPECT_EQ(r.mem().read32(flow_ee::kMissionFlags), word != 0 ? 0x14u : 0x10u);
    }
}

// Each op sets the timer to its own index, so the timer tells which op ran last. The first tick
// runs ops 0 to 511 and stops on op 512; the second runs the other 88 and ends on kEnd with 599.
// The limit keeps a script that never waits from holding up a tick for good.
TEST(TrainingScript, AtMost512OpsPassInOneTick) {
    TrainingRig r;
    std::vector<Op> ops;
    for (int i = 0; i < 600; ++i) ops.push_back({11, i, 0});
    ops.push_back({kEnd, 0, 0});
    r.script(ops);
    r.tick();
    EXPECT_EQ(r.pointer(), kScript + 512 * te::kOpSize);
    EXPECT_EQ(r.timer(), 511);
    r.tick();
    EXPECT_EQ(r.pointer(), kScript + 600 * te::kOpSize);
    EXPECT_EQ(r.timer(), 599);
}

// The timer drops by the frame delta of 2 before the check: 3 becomes 1 and the op holds, then 1
// becomes -1 and it passes. The value is not held at 0, so a script can go on with a negative
// timer.
TEST(TrainingScript, TimerOpHoldsUntilItRunsOut) {
    TrainingRig r;
    r.world.frame_delta = 2;
    r.script({{12, 0, 0}, {kEnd, 0, 0}});
    r.mem().write32(te::kTimer, 3);
    r.tick();
    EXPECT_EQ(r.timer(), 1);
    EXPECT_EQ(r.pointer(), kScript);
    r.tick();
    EXPECT_EQ(r.timer(), -1);
    EXPECT_EQ(r.pointer(), kScript + 12);
}

// The op passes when its operand lies between the tracked heading (10) and the present one (30),
// both ends included: 10, 20 and 30 pass, 9 and 31 do not.
TEST(TrainingScript, HeadingTurnedPastTheTrackedValue) {
    struct Case {
        std::int32_t b;
        bool passes;
    };
    for (const Case& c : {Case{20, true}, Case{31, false}, Case{10, true}, Case{30, true}, Case{9, false}}) {
        TrainingRig r;
        r.script({{28, 4, c.b}, {kEnd, 0, 0}});
        r.mem().write32(te::kTracked, 10);
        r.aux(4).set<std::int16_t>(aux_field::kHeadingB, 30);
        r.tick();
        EXPECT_EQ(r.pointer(), c.passes ? kScript + 12 : kScript) << c.b;
        // Tracking moves on even when the op holds, so the next tick compares against 30 and not
        // against the old 10.
        EXPECT_EQ(r.mem().read32(te::kTracked), 30u) << c.b;
        EXPECT_EQ(r.timer(), 6) << c.b;
    }
}

// A target within one degree of the camera's 57 passes and leaves the stick as the player had it.
// Otherwise the stick is overwritten with a push of fixed size toward the target: 2.0 for 60,
// three degrees off, and -2.0 for 50, seven degrees off.
TEST(TrainingScript, CameraTurnTowardAYaw) {
    struct Case {
        std::int32_t a;
        bool passes;
        float stick;
    };
    for (const Case& c : {Case{58, true, 0.5f}, Case{56, true, 0.5f}, Case{60, false, 2.0f}, Case{50, false, -2.0f}}) {
        TrainingRig r;
        r.script({{10, c.a, 0}, {kEnd, 0, 0}});
        r.mem().write_float(aim_ee::kCameraYaw, 1.0f);  // 57 whole degrees
        r.mem().write_float(input_ee::kSecondStickX, 0.5f);
        r.tick();
        EXPECT_EQ(r.pointer(), c.passes ? kScript + 12 : kScript) << c.a;
        EXPECT_EQ(r.mem().read_float(input_ee::kSecondStickX), c.stick) << c.a;
        EXPECT_EQ(r.timer(), c.passes ? 10 : 0) << c.a;
    }
}

// The first tick sets the timer to 30 and each further tick with the button held takes one off, so
// ticks 2 to 31 bring it to 0 and the op passes on tick 31.
TEST(TrainingScript, ButtonHeldForATime) {
    constexpr std::uint16_t kButton = 0x0020;
    TrainingRig r;
    r.script({{41, kButton, 30}, {kEnd, 0, 0}});
    // A second, unrelated bit is set in each word to show that only the awaited button is removed.
    SimMemory m = r.mem();
    // Tick 1: the press is taken out of every button word and only starts the timer.
    for (const std::uint32_t w : {msgee::kMsgPadHeld, msgee::kMsgPadPressed, msgee::kMsgPadRepeat, msgee::kMsgPadFourth})
        m.write16(w, kButton | 0x1);
    r.tick();
    EXPECT_EQ(r.timer(), 30);
    for (const std::uint32_t w : {msgee::kMsgPadHeld, msgee::kMsgPadPressed, msgee::kMsgPadRepeat, msgee::kMsgPadFourth})
        EXPECT_EQ(m.read16(w), 0x1u);
    int tick = 1;
    // The bound of 100 ends the loop if the op never passes, so the count check fails instead of
    // the test hanging.
    while (r.pointer() == kScript && tick < 100) {
        // The op takes the button out of this word, so it is set again before each tick. The
        // pressed word stays 0: after the first tick, holding is enough.
        m.write16(msgee::kMsgPadHeld, kButton);
        m.write16(msgee::kMsgPadPressed, 0);
        r.tick();
        ++tick;
    }
    EXPECT_EQ(tick, 31);
    // Letting go starts the timer over.
    TrainingRig again;
    again.script({{41, kButton, 30}, {kEnd, 0, 0}});
    again.mem().write16(msgee::kMsgPadHeld, kButton);
    // A timer already under way with the button down counts on from 5 to 4; it is the release that
    // puts it back to 30.
    again.mem().write32(te::kTimer, 5);
    again.tick();
    EXPECT_EQ(again.timer(), 4);
    again.mem().write16(msgee::kMsgPadHeld, 0);
    again.tick();
    EXPECT_EQ(again.timer(), 30);
    EXPECT_EQ(again.pointer(), kScript);
}

// The route point is given in cells and the unit is put at the cell's centre: 4 x 10 + 5 = 45 and
// 7 x 10 + 5 = 75. Direction 3 becomes heading 67, the whole part of 3 x 22.5.
TEST(TrainingScript, UnitPutOnARoutePoint) {
    TrainingRig r;
    r.route(1, 2, {{0, 0, 0}, {4, 7, 3}});
    r.script({{4, 5, (1 << 16) | 1}, {kEnd, 0, 0}});
    r.tick();
    const UnitRecord& u = r.unit(5);
    EXPECT_EQ(u.get<float>(unit_field::kX), 45.0f);
    EXPECT_EQ(u.get<float>(unit_field::kZ), 75.0f);
    EXPECT_EQ(r.command(5).s16(command_field::kOrderKind), 1);
    EXPECT_EQ(r.command(5).s16(command_field::kHeading), 67);
    EXPECT_EQ(r.pointer(), kScript + 12);
}

// Op 3 focuses unit A x 3 + B in the EE's wrapping 32-bit arithmetic, of which the focus word keeps
// the low 16 bits: operands whose product or sum passes 32 bits wrap instead of overflowing.
TEST(TrainingScript, FocusOpWrapsLikeTheConsole) {
    struct Case {
        std::int32_t a, b;
        std::uint16_t focus;
    };
    // Carried on to the focus: 0xEA000C03 + 0xF401 is 0xEA010004, whose low half is 4. In the last
    // case 0x7FFFFFFF + 2 is 0x80000001, whose low half is 1.
    const Case cases[] = {
        {1, 2, 5},
        {-1, 5, 2},
        {0x55555556, 1, 3},            // 3 x A is 2^32 + 2
        {0x4E000401, 0xF401, 4},       // 3 x A is 0xEA000C03, past 2^31
        {0x55555558, 0x7FFFFFFF, 7},   // 3 x A wraps to 8, and 8 + B passes 2^31
        {-0x2AAAAAAB, 2, 1},           // 3 x A falls below -2^31 and wraps to 2^31 - 1
    };
    for (const Case& c : cases) {
        TrainingRig r;
        r.world.focused_unit = 1;
        r.script({{3, c.a, c.b}, {kEnd, 0, 0}});
        r.tick();
        EXPECT_EQ(r.world.focused_unit, c.focus) << c.a << " " << c.b;
        EXPECT_EQ(r.pointer(), kScript + 12) << c.a << " " << c.b;
    }
}

// Op 44 over groups 1 and 2 (leaders 3 and 6) by how well group 0 knows each leader (its command
// byte +8): 0 turns the leader to its route's point 0 (direction 3: 67 degrees, also its f32 +192);
// 2 sets its HP to 4; the op waits until as many groups are gone as it covers.
TEST(TrainingScript, UnseenLeadersFaceTheirRouteAndSeenOnesGetFourHp) {
    // The leaders are treated on the first tick although the op holds, so its effect does not wait
    // for the groups to go.
    TrainingRig r;
    r.route(1, 50, {{4, 7, 3}});
    r.route(2, 51, {{2, 2, 6}});
    r.script({{44, 1, 2}, {kEnd, 0, 0}});
    r.command(3).set<std::uint8_t>(command_field::kAwareness, 0);
    r.command(6).set<std::uint8_t>(command_field::kAwareness, 2);
    r.unit(6).set<std::int8_t>(unit_field::kHitPoints, 50);
    // An unusual heading, so that turning the seen leader by mistake would show.
    r.command(6).set<std::int16_t>(command_field::kHeading, 11);
    for (const int u : {3, 6}) r.aux(u).set<std::int16_t>(aux_field::kState, 1);
    r.tick();
    EXPECT_EQ(r.command(3).s16(command_field::kHeading), 67);
    EXPECT_EQ(r.unit(3).get<float>(unit_field::kGoalHeading), 67.0f);
    EXPECT_EQ(r.unit(6).s8(unit_field::kHitPoints), 4);
    EXPECT_EQ(r.command(6).s16(command_field::kHeading), 11);  // a seen leader is not turned
    EXPECT_EQ(r.pointer(), kScript);
    // A state of -1 marks a unit as gone. Setting it for both leaders is enough to let the op
    // pass, though the other members are not touched.
    for (const int u : {3, 6}) r.aux(u).set<std::int16_t>(aux_field::kState, -1);
    r.tick();
    EXPECT_EQ(r.pointer(), kScript + 12);
}

// Op 2 restores a story scene's saved focus; the saved HUD byte goes back to the HUD unless it is
// negative. The save area is emptied either way.
TEST(TrainingScript, FocusRestoreGivesTheHudItsSavedByte) {
    // Three results are told apart: a saved byte of 0 or more is put back, a negative one such as
    // 0x85 gives 0, and with nothing saved the HUD byte keeps its 0x11.
    const struct {
        bool saved;
        std::uint8_t byte, hud;
    } cases[] = {{true, 5, 5}, {true, 0x85, 0}, {true, 0, 0}, {false, 5, 0x11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "saved " << c.saved << " byte " << int(c.byte));
        TrainingRig r;
        SimMemory m = r.mem();
        m.write8(msgee::kHudHideByte, 0x11);
        // 0xFFFF in the focus word means that nothing is saved.
        m.write16(world_ee::kFocusB, c.saved ? 2 : 0xFFFF);
        m.write16(world_ee::kFocusC, 0xFFFF);
        m.write8(world_ee::kFocusByte, c.byte);
        r.script({{2, 0, 0}, {kEnd, 0, 0}});
        r.tick();
        EXPECT_EQ(m.read8(msgee::kHudHideByte), c.hud);
        if (c.saved) {
            EXPECT_EQ(r.world.focused_unit, 2);
        }
        EXPECT_EQ(m.read16(world_ee::kFocusB), 0xFFFF);
        EXPECT_EQ(m.read8(world_ee::kFocusByte), 0xFF);
        EXPECT_EQ(r.pointer(), kScript + 12);
    }
}

// Op 36 takes the unit, then the HP limit in the upper half and the number of ops to go back in
// the lower half: here 5 HP and 2 ops, from op 2 to op 0.
TEST(TrainingScript, HpLoopJumpsBackUntilTheHpDrops) {
    TrainingRig r;
    r.script({{11, 1, 0}, {11, 2, 0}, {36, 0, (5 << 16) | 2}, {11, 3, 0}, {kEnd, 0, 0}});
    r.unit(0).set<std::int8_t>(unit_field::kHitPoints, 9);
    for (int i = 0; i < 3; ++i) {
        r.tick();
        // The jump ends the tick. If the loop ran on to the limit of 512 ops, it would stop on op
        // 2, since 512 is 170 x 3 + 2.
        EXPECT_EQ(r.pointer(), kScript);
        EXPECT_EQ(r.timer(), 2);
        EXPECT_EQ(r.unit(0).s8(unit_field::kHitPoints), 9);
    }
    r.unit(0).set<std::int8_t>(unit_field::kHitPoints, 3);
    r.tick();
    // The HP is raised from 3 to the limit of 5 as the loop is left, so a unit that has fallen
    // below it goes on with exactly 5.
    EXPECT_EQ(r.unit(0).s8(unit_field::kHitPoints), 5);
    EXPECT_EQ(r.timer(), 3);
    EXPECT_EQ(r.pointer(), kScript + 4 * te::kOpSize);
}

// The first operand packs the centre, x 100 and y 50, and the second is the size. The box reaches
// 8 pixels per size unit to each side, 16 here, which gives 84..116 by 34..66.
TEST(TrainingScript, MarkerShrinksOntoItsBox) {
    TrainingRig r;
    r.script({{19, (100 << 16) | 50, 2}, {kEnd, 0, 0}});
    r.tick();
    SimMemory m = r.mem();
    const std::int32_t box[4] = {84, 34, 116, 66};
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(static_cast<std::int32_t>(m.read32(kMarkerTable + 4 + 4 * i)), box[i]);
    EXPECT_EQ(m.read8(kMarkerTable + 20), 128);
    EXPECT_EQ(m.read8(kMarkerTable + 23), 255);
    // Drawn 43 pixels outside the box: top, bottom, left, right.
    ASSERT_EQ(r.lines(), 4);
    // The box grown by 43 on each side: 84 - 43 = 41, 34 - 43 = -9, 116 + 43 = 159 and 66 + 43 =
    // 109. The top lies off the screen, so its y is negative.
    EXPECT_EQ(r.line(0), (std::array<std::int32_t, 4>{41, -9, 159, -9}));
    EXPECT_EQ(r.line(1), (std::array<std::int32_t, 4>{41, 109, 159, 109}));
    EXPECT_EQ(r.line(2), (std::array<std::int32_t, 4>{41, -9, 41, 109}));
    EXPECT_EQ(r.line(3), (std::array<std::int32_t, 4>{159, -9, 159, 109}));
    // The sound is requested when the marker is set up and not again while it shrinks; the second
    // count after the loop checks that.
    std::size_t sounds = 0;
    for (const SoundRequest& s : r.sim.sound_requests) sounds += s.id == 90 ? 1 : 0;
    EXPECT_EQ(sounds, 1u);
    EXPECT_EQ(m.read32(te::kSettled), 0u);
    int update = 1;
    // The tick that set the marker up counts as update 1, so settling on update 14 means 13 more
    // ticks. The bound of 40 keeps a marker that never settles from hanging the test.
    while (m.read32(te::kSettled) == 0 && update < 40) {
        r.new_frame();
        r.tick();
        ++update;
    }
    EXPECT_EQ(update, 14);
    std::size_t later = 0;
    for (const SoundRequest& s : r.sim.sound_requests) later += s.id == 90 ? 1 : 0;
    EXPECT_EQ(later, 1u);
    // Settled: the box itself and the box one pixel outside it.
    r.new_frame();
    r.tick();
    ASSERT_EQ(r.lines(), 8);
    EXPECT_EQ(r.line(0), (std::array<std::int32_t, 4>{84, 34, 116, 34}));
    EXPECT_EQ(r.line(4), (std::array<std::int32_t, 4>{83, 33, 117, 33}));
}

TEST(TrainingScript, MarkerEdgesWrapAsOnTheConsole) {
    // A size whose eight-fold passes 32 bits: the edges wrap (no trap, no undefined behaviour).
    TrainingRig r;
    r.script({{19, (100 << 16) | 50, 0x10000001}, {kEnd, 0, 0}});
    r.tick();
    SimMemory m = r.mem();
    // 0x10000001 x 8 is 0x80000008 after dropping the carry, and the edges become 0x8000005C and
    // 0x8000006C. Working in unsigned words keeps the expected values well defined.
    EXPECT_EQ(m.read32(kMarkerTable + 4), 100u - 0x80000008u);
    EXPECT_EQ(m.read32(kMarkerTable + 12), 100u + 0x80000008u);
    // A damaged state word far below 0 still steps and draws without overflowing.
    m.write32(kMarkerTable, 0x80000000u);
    r.new_frame();
    EXPECT_NO_THROW(r.tick());
    EXPECT_EQ(m.read32(kMarkerTable), 0x80000001u);
}

TEST(TrainingScript, MarkerOnAUnitsBone) {
    // Unit 2 (type 2): its type entry names bone 3, whose screen position the model pass wrote in
    // the previous tick at (100, 50) pixels past the screen offsets.
    constexpr std::uint32_t kBoneIndexRecord = 0x1B21000;
    constexpr std::uint32_t kInstance = 0x1B22000;
    constexpr std::uint32_t kBones = 0x1B23000;
    constexpr std::uint32_t kOffset = 0x6C00;
    TrainingRig r(4, [](test::MissionImageBuilder& b) {
        // The type entry's word at +8 leads to a record whose own word at +8 is the bone number.
        // Both have to be in the image, since the world is imported from it.
        b.put32(b.unit_type_table() + 2 * 348 + 8, kBoneIndexRecord);
        b.put32(kBoneIndexRecord + 8, 3);
    });
    r.script({{18, 2, 2}, {kEnd, 0, 0}});
    r.unit(2).set<std::uint32_t>(unit_field::kBodyInstance, 0);
    r.tick();
    EXPECT_EQ(r.pointer(), kScript);  // no model yet: the op waits
    EXPECT_EQ(r.mem().read32(kMarkerTable), 0u);
    SimMemory m = r.mem();
    // The constructor sets the offsets to 0. Values other than 0 here check that the op subtracts
    // them before it builds the box.
    m.write32(kPrimOffsetX, kOffset);
    m.write32(kPrimOffsetY, kOffset);
    m.write32(kInstance + 32, kBones);
    // Bones are 288 bytes apart, with x at +32 and y at +36 in sixteenths of a pixel. The extra 7
    // is less than one pixel and is dropped, so x is 100 and the box is the one a marker of size 2
    // at (100, 50) gets.
    m.write32(kBones + 288 * 3 + 32, kOffset + 100 * 16 + 7);
    m.write32(kBones + 288 * 3 + 36, kOffset + 50 * 16);
    r.unit(2).set<std::uint32_t>(unit_field::kBodyInstance, kInstance);
    r.tick();
    EXPECT_EQ(r.pointer(), kScript + te::kOpSize);
    const std::int32_t box[4] = {84, 34, 116, 66};
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(static_cast<std::int32_t>(m.read32(kMarkerTable + 4 + 4 * i)), box[i]);
}

// While the settled word is 0, op 16 leaves the pointer where it is, so a message cannot start
// during the shrinking of a marker.
TEST(TrainingScript, RadioWaitsForSettledMarkers) {
    TrainingRig r;
    r.script({{16, 3, 0}, {kEnd, 0, 0}});
    r.mem().write32(te::kSettled, 0);
    r.tick();
    EXPECT_EQ(r.pointer(), kScript);
}

TEST(TrainingScript, SquadIndexPastTheSquadTableIsCounted) {
    constexpr const char* kText = "FUN_001476a8 squad index past the squad table (training op 0x2D, retail writes past it)";
    // Twenty groups give a squad table of 20 entries, large enough to hold group 10 and small
    // enough for the op to reach past its end.
    TrainingRig r(20);
    ASSERT_EQ(r.world.squad_ai.size(), 20u);
    r.script({{45, 9, 2}, {kEnd, 0, 0}});
    r.tick();
    EXPECT_EQ(r.hits(kText), 0u);  // nothing spotted yet: the op holds
    EXPECT_EQ(r.pointer(), kScript);
    // Units are numbered three to a group, so command 30 belongs to the first member of group 10.
    r.command(30).set<std::uint8_t>(command_field::kAwareness, 2);  // group 10 spotted by group 0
    r.mem().write16(story_ee::kCueGroup, 10);  // its camera shot was cued already: no map marker
    r.tick();
    // Both counts come from the tick in which the op passes; the tick in which it held added none.
    EXPECT_EQ(r.hits(kText), 2u);
    EXPECT_EQ(r.pointer(), kScript + 12);
}

// A move that would leave the block, or that has no valid mark, is refused: the pointer stays on
// the op, its text is counted once and the tick ends without an exception.
TEST(TrainingScript, JumpsLoopsAndSkipsStayInsideTheScript) {
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::uint32_t mark;
        const char* report;
    };
    const Case cases[] = {
        {"skip without an op 51", {{11, 4, 0}, {47, 0, 0}, {11, 5, 0}}, 0, "training script: skip without a later op 51"},
        {"op 51 with mark 0", {{11, 4, 0}, {51, 0, 0}}, 0, "training script: op 51 without a loop mark"},
        {"op 51 with a mark in another script", {{11, 4, 0}, {51, 0, 0}}, kScript - te::kOpSize, "training script: op 51 without a loop mark"},
        {"op 36 out of the block", {{11, 4, 0}, {36, 0, (5 << 16) | 3}}, 0, "training script: jump outside the script"},
    };
    for (const Case& c : cases) {
        // Nine groups are needed because unit 24 is the first member of group 8.
        TrainingRig r(9);
        r.aux(24).set<std::int16_t>(aux_field::kState, -1);  // op 47's target gone: it skips
        r.unit(0).set<std::int8_t>(unit_field::kHitPoints, 50);
        std::vector<Op> ops = c.ops;
        // The rest of the block holds no op 51; the next script's first op is one.
        for (std::size_t i = ops.size(); i < te::kScriptBlock / te::kOpSize; ++i) ops.push_back({11, 6, 0});
        ops.push_back({51, 0, 0});
        r.script(ops);
        r.mem().write32(te::kLoopMark, c.mark);
        EXPECT_NO_THROW(r.tick()) << c.name;
        EXPECT_EQ(r.pointer(), kScript + te::kOpSize) << c.name;  // on the refused op
        // Only the first op ran. The HP check below shows that a refused op 36 does not lower the
        // HP to its limit either.
        EXPECT_EQ(r.timer(), 4) << c.name;
        EXPECT_EQ(r.not_ported(c.report), 1u) << c.name;
        EXPECT_EQ(r.unit(0).s8(unit_field::kHitPoints), 50) << c.name;
    }
    // A loop inside the block: op 51 goes back to its op 50 and the loop runs again next tick.
    TrainingRig r;
    // Op 50 stores its own address as the mark and op 51 returns to it. The return ends the tick,
    // so the loop body runs once in each tick and never reaches kEnd.
    r.script({{11, 1, 0}, {50, 0, 0}, {11, 2, 0}, {51, 0, 0}, {kEnd, 0, 0}});
    r.tick();
    EXPECT_EQ(r.pointer(), kScript + te::kOpSize);
    EXPECT_EQ(r.mem().read32(te::kLoopMark), kScript + te::kOpSize);
    r.tick();
    EXPECT_EQ(r.pointer(), kScript + te::kOpSize);
    EXPECT_TRUE(r.sim.not_ported_by_text().empty());
}

// The pointer lands behind op 51, so that op is not carried out and needs no mark. The timer reads
// 9 because the skipped op 11 never set it to 5.
TEST(TrainingScript, SkipPassesTheNextOp51) {
    TrainingRig r(9);
    r.aux(24).set<std::int16_t>(aux_field::kState, -1);
    r.script({{47, 0, 0}, {11, 5, 0}, {51, 0, 0}, {11, 9, 0}, {kEnd, 0, 0}});
    r.tick();
    EXPECT_EQ(r.timer(), 9);
    EXPECT_EQ(r.pointer(), kScript + 4 * te::kOpSize);
}


// The ops that wait for the player or a unit: each holds on its op while its condition is unmet,
// then passes with its effect. Ops without a condition pass at once.
TEST(TrainingScript, WaitingOpsHoldUntilTheirConditionThenAct) {
    using Edit = std::function<void(TrainingRig&)>;
    // The unit and the value are captured by copy, because the returned function runs long after
    // this call has ended.
    const auto state = [](int u, std::int16_t s) { return [u, s](TrainingRig& r) { r.unit(u).set<std::int16_t>(unit_field::kState, s); }; };
    const auto order = [](int u, std::int16_t k) {
        return [u, k](TrainingRig& r) { r.command(u).set<std::int16_t>(command_field::kOrderKind, k); };
    };
    const auto exit_is = [](std::uint8_t exit) {
        return [exit](TrainingRig& r) {
            EXPECT_EQ(r.mem().read8(flow_ee::kExitRequest), exit);
            // Leaving the mission shows in two places, the exit byte and a change from mode 5 to
            // 29; the byte alone tells clear (4), restart (2) and quit (1) apart.
            EXPECT_EQ(r.sim.mission_mode, 29);
        };
    };
    const auto stays_in_play = [](TrainingRig& r) {
        EXPECT_EQ(r.mem().read8(flow_ee::kExitRequest), 0);
        EXPECT_EQ(r.sim.mission_mode, 5);
    };
    struct Case {
        const char* name;
        Op op;
        Edit unmet;  // none: the op passes at once
        Edit met;
        Edit check;
    };
    // Some unmet states are near misses. Op 23 gets 0x0010 against the mask 0x0040, then 0x0050,
    // where one matching bit is enough. Op 49 looks at the high byte: 0x0100 and 0x0200 are
    // answers, while 0x0300 and 0x0002 are not.
    const std::vector<Case> cases = {
        {"13: until the unit's state is 3", {13, 2, 0}, state(2, 5), state(2, 3), {}},
        {"14: while the unit's state is 3", {14, 2, 0}, state(2, 3), state(2, 1), {}},
        {"15: until the unit stands, then revived", {15, 2, 0}, state(2, 5), state(2, 0),
         [](TrainingRig& r) {
             EXPECT_EQ(r.unit(2).s8(unit_field::kHitPoints), 1);
             EXPECT_EQ(r.unit(2).s16(unit_field::kState), 68);
             EXPECT_EQ(r.unit(2).s16(unit_field::kSubState), 0);
         }},
        {"5: while the unit is being placed, then state 52", {5, 2, 0}, order(2, 1), order(2, 8),
         [](TrainingRig& r) {
             EXPECT_EQ(r.unit(2).s16(unit_field::kState), 52);
             EXPECT_EQ(r.unit(2).s16(unit_field::kSubState), 0);
             EXPECT_EQ(r.unit(2).s8(unit_field::kHitPoints), 50);
         }},
        {"6: as 5, and the unit is destroyed", {6, 2, 0}, order(2, 1), order(2, 0),
         [](TrainingRig& r) {
             EXPECT_EQ(r.unit(2).s16(unit_field::kState), 52);
             EXPECT_EQ(r.unit(2).s8(unit_field::kHitPoints), 0);
         }},
        {"23: until a button of the mask is pressed", {23, 0x0040, 0},
         [](TrainingRig& r) { r.mem().write16(msgee::kMsgPadPressed, 0x0010); },
         [](TrainingRig& r) { r.mem().write16(msgee::kMsgPadPressed, 0x0050); }, {}},
        {"25: until the unit is gone, then a timer of 120", {25, 4, 0},
         [](TrainingRig& r) { r.aux(4).set<std::int16_t>(aux_field::kState, 0); },
         [](TrainingRig& r) { r.aux(4).set<std::int16_t>(aux_field::kState, -1); },
         [](TrainingRig& r) { EXPECT_EQ(r.timer(), 120); }},
        {"26: until the unit stands within 8 of the route point", {26, 4, (1 << 16) | 1},
         [](TrainingRig& r) {
             r.unit(4).set<float>(unit_field::kX, 45.0f);
             // The x already matches and z is 8.5 away, just too far.
             r.unit(4).set<float>(unit_field::kZ, 66.5f);  // point (4, 7): centre (45, 75)
         },
         [](TrainingRig& r) {
             // Both axes are exactly 8 away, which passes. The straight distance would be about
             // 11.3, so the limit holds for each axis on its own and includes 8.
             r.unit(4).set<float>(unit_field::kX, 37.0f);
             r.unit(4).set<float>(unit_field::kZ, 83.0f);
         },
         {}},
        {"32: until the unit locks onto the target", {32, 1, 27},
         [](TrainingRig& r) {
             r.unit(1).set<std::int16_t>(unit_field::kLockState, 1);
             r.unit(1).set<std::int16_t>(unit_field::kTarget, 26);
         },
         [](TrainingRig& r) { r.unit(1).set<std::int16_t>(unit_field::kTarget, 27); }, {}},
        {"32: a target without a lock holds", {32, 1, 27},
         [](TrainingRig& r) {
             // The case before has the lock and lacks the target; this one has the target and
             // lacks the lock. Lock states 1 and 2 both count as locked.
             r.unit(1).set<std::int16_t>(unit_field::kLockState, 0);
             r.unit(1).set<std::int16_t>(unit_field::kTarget, 27);
         },
         [](TrainingRig& r) { r.unit(1).set<std::int16_t>(unit_field::kLockState, 2); }, {}},
        {"33: until the unit's attacker is the value", {33, 4, 7},
         [](TrainingRig& r) { r.aux(4).set<std::int16_t>(aux_field::kAttacker, 6); },
         [](TrainingRig& r) { r.aux(4).set<std::int16_t>(aux_field::kAttacker, 7); }, {}},
        {"34: fires for the unit until it attacks", {34, 1, 0},
         [](TrainingRig& r) { r.command(1).set<std::uint32_t>(command_field::kBits, 0x12); },
         [](TrainingRig& r) {
             // Bit 4 was set before and stays: 0x12 without bit 1 and with bit 0 is 0x11. This is
             // checked in the met step because the op acts while it is still holding.
             EXPECT_EQ(r.command(1).u32(command_field::kBits), 0x11u);  // fire on, bit 1 off
             r.unit(1).set<std::uint64_t>(unit_field::kFlagsB, 2);
         },
         {}},
        {"49: until the radio window answers; 1 clears the mission", {49, 0, 0},
         [](TrainingRig& r) { r.mem().write16(flow_ee::kScriptResult, 0x0300); },
         [](TrainingRig& r) { r.mem().write16(flow_ee::kScriptResult, 0x0100); }, exit_is(4)},
        {"49: 2 quits", {49, 0, 0}, [](TrainingRig& r) { r.mem().write16(flow_ee::kScriptResult, 0x0002); },
         [](TrainingRig& r) { r.mem().write16(flow_ee::kScriptResult, 0x0200); }, exit_is(1)},
        {"52: no outcome yet", {52, 0, 0}, {}, {}, stays_in_play},
        {"52: the outcome word's bit 1 clears the mission", {52, 0, 0}, {},
         [](TrainingRig& r) { r.mem().write32(training_ee::kOutcomeWord, 2); }, exit_is(4)},
        {"52: the outcome byte clears the mission", {52, 0, 0}, {},
         [](TrainingRig& r) { r.mem().write8(training_ee::kOutcomeByte, 1); }, exit_is(4)},
        {"53: restart", {53, 0, 0}, {}, {}, exit_is(2)},
        {"54: cleared", {54, 0, 0}, {}, {}, exit_is(4)},
        {"37: destroyed", {37, 2, 0}, {}, {}, [](TrainingRig& r) { EXPECT_EQ(r.unit(2).s8(unit_field::kHitPoints), 0); }},
        {"42: one round and the reload bit", {42, 2, 0}, {},
         [](TrainingRig& r) { r.command(2).set<std::uint32_t>(command_field::kBits, 0x101); },
         [](TrainingRig& r) {
             EXPECT_EQ(r.unit(2).u8(unit_field::kRounds), 1);
             // The reload bit is 0x20 and is added to the bits already there: 0x101 becomes 0x121.
             EXPECT_EQ(r.command(2).u32(command_field::kBits), 0x121u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrainingRig r;
        r.route(1, 2, {{0, 0, 0}, {4, 7, 3}});
        // A known HP for the first six units lets the checks tell a destroyed unit (0), a revived
        // one (1) and an untouched one (50) apart.
        for (int u = 0; u < 6; ++u) r.unit(u).set<std::int8_t>(unit_field::kHitPoints, 50);
        // The exit and outcome words start at 0, so an exit seen in a check comes from the op or
        // from the case's own edit.
        r.mem().write8(flow_ee::kExitRequest, 0);
        r.mem().write8(training_ee::kOutcomeByte, 0);
        r.mem().write32(training_ee::kOutcomeWord, 0);
        r.script({c.op, {kEnd, 0, 0}});
        if (c.unmet) {
            c.unmet(r);
            r.tick();
            EXPECT_EQ(r.pointer(), kScript) << "held";
            // The second tick shows that the op goes on waiting, rather than passing after a delay
            // of one tick.
            r.tick();
            EXPECT_EQ(r.pointer(), kScript) << "held again";
        }
        // The edit for the met state is applied on top of the unmet one in the same rig, so a case
        // may change just the field that was still lacking.
        if (c.met) c.met(r);
        r.tick();
        EXPECT_EQ(r.pointer(), kScript + te::kOpSize) << "passed";
        if (c.check) c.check(r);
    }
}

}  // namespace
}  // namespace mr
