// The pad vibration player, each case over both memories, and its two callers: the Game's front-end
// frame and the Simulation's mission frame.
#include "tests/unit/audio/ee_sound_memories.hpp"

#include <gtest/gtest.h>

#include <array>

namespace mr {
namespace {

using test::FrontEndData;

constexpr std::uint32_t kTable = 0x2F8000;
// The tests read the player's state straight from memory: the word here is the running pattern's
// address, 0 when idle. At +4 is the priority, at +6 the command index, at +8 and +12 the two
// levels, at +16 the first level's ramp step per unit and at +26 the current opcode.
constexpr std::uint32_t kState = 0x304800;
constexpr std::uint32_t kMotor0 = 0x3AA1C0;
constexpr std::uint32_t kMotor1 = 0x3AA1C1;

// The bodies start past the table's five 8-byte entries (0x28 bytes) and lie 0x20 apart, so
// pattern 2 sits at 0x80. The longest pattern here is three commands, 12 bytes, so no two overlap.
constexpr std::uint32_t pattern_offset(int i) { return 0x40 + 0x20 * static_cast<std::uint32_t>(i); }

using Command = std::array<std::uint8_t, 4>;
// The levels hold for d + 1 units, so d = 2 lasts three steps of 1 and d = 0 lasts one. Motor 0 is
// only on or off (200 and 128 give 1, 10 gives 0), while motor 1 takes its level as it is.
constexpr Command set(std::uint8_t d, std::uint8_t l0, std::uint8_t l1) { return {1, d, l0, l1}; }
// The way from the current levels to the targets is divided by d + 1: from 51 to 255 with d = 3,
// each unit adds 51.
constexpr Command ramp(std::uint8_t d, std::uint8_t t0, std::uint8_t t1) { return {2, d, t0, t1}; }
// The index counts commands within the same pattern, so 0 restarts it.
constexpr Command jump(std::uint8_t index) { return {3, index, 0, 0}; }
constexpr Command end() { return {0, 0, 0, 0}; }

// Five patterns: 0 set (2, 200, 100) then end; 1 set (0, 51, 200), ramp (3, 255, 0), end; 2 ramp
// (4, 255, 255), set (0, 10, 20); 3 set (0, 128, 7) and a jump back; 4 an opcode the player does
// not know.
FrontEndData vibration_data(std::uint8_t enable = 1) {
    const std::vector<std::vector<Command>> patterns = {
        {set(2, 200, 100), end()},
        {set(0, 51, 200), ramp(3, 255, 0), end()},
        {ramp(4, 255, 255), set(0, 10, 20), end()},
        {set(0, 128, 7), jump(0)},
        {{9, 1, 2, 3}},
    };
    FrontEndData d;
    // The table is reached through a pointer and gated by an enable byte; tests rewrite both to
    // take the table away or switch vibration off.
    d.put32(0x3A82E8, kTable).put8(0x3A82D5, enable);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        // The table stores offsets from its own start, but the running state holds the sum, so
        // expectations add kTable.
        d.put32(kTable + 8 * static_cast<std::uint32_t>(i), pattern_offset(static_cast<int>(i)));
        std::vector<std::uint8_t> bytes;
        for (const Command& c : patterns[i]) bytes.insert(bytes.end(), c.begin(), c.end());
        d.put_bytes(kTable + pattern_offset(static_cast<int>(i)), bytes);
    }
    return d;
}

struct Motors {
    std::uint32_t motor0;
    std::uint32_t motor1;
    bool operator==(const Motors&) const = default;
};

template <class M>
struct Vibration : ::testing::Test {
    M m{vibration_data()};

    std::uint32_t running() { return m.mem().read32(kState); }
    float level(int i) { return m.mem().read_float(kState + 8 + 4 * static_cast<std::uint32_t>(i)); }
    Motors motors() { return {m.mem().read8(kMotor0), m.mem().read8(kMotor1)}; }
    // One player step; the motor requests it made, which are all of kind 10.
    std::vector<Motors> step(std::int32_t units) {
        // Without this the result would also hold requests from earlier steps and from direct
        // motor calls.
        m.requests().clear();
        m.vibration().player_step(units);
        std::vector<Motors> sent;
        for (const SoundRequest& r : m.requests()) {
            EXPECT_EQ(r.kind, 10);
            EXPECT_EQ(r.id | r.serial | r.value, 0u);
            // One request carries both motors: motor 0 in param and motor 1 in channel.
            sent.push_back({r.param, r.channel});
        }
        return sent;
    }
};

using Memories = ::testing::Types<test::FrontEndMemory, test::MissionMemory>;
TYPED_TEST_SUITE(Vibration, Memories);

TYPED_TEST(Vibration, PatternNumbersAreClampedToTheTable) {
    // All are asked at priority 0, and an equal priority replaces the running pattern, so no reset
    // is needed between cases.
    const std::pair<std::int32_t, int> cases[] = {{7, 4}, {-1, 0}, {9, 4}, {-3, 0}, {2, 2}};
    for (const auto& [asked, played] : cases) {
        EXPECT_EQ(this->m.vibration().vibrate(asked, 0), 1);
        EXPECT_EQ(this->running(), kTable + pattern_offset(played)) << "pattern " << asked;
    }
    EXPECT_TRUE(this->m.requests().empty());  // the first command runs at the next step
}

TYPED_TEST(Vibration, ALessUrgentPatternIsRefused) {
    auto v = this->m.vibration();
    EXPECT_EQ(v.vibrate(3, 2), 1);
    // Priority 1 is below the running 2 and is refused; the equal 2 below it passes. A refusal
    // leaves the stored priority alone, which is why 5 is still there after the attempt with 4.
    EXPECT_EQ(v.vibrate(1, 1), 0);
    EXPECT_EQ(this->running(), kTable + pattern_offset(3));
    EXPECT_EQ(v.vibrate(1, 2), 1);
    EXPECT_EQ(this->running(), kTable + pattern_offset(1));
    EXPECT_EQ(v.vibrate(0, 5), 1);
    EXPECT_EQ(v.vibrate(2, 4), 0);
    EXPECT_EQ(this->m.mem().read16(kState + 4), 5);
    // Once a pattern has ended any priority passes.
    for (int frame = 0; frame < 4; ++frame) this->step(1);
    EXPECT_EQ(this->running(), 0u);
    EXPECT_EQ(v.vibrate(2, 0), 1);
}

TYPED_TEST(Vibration, WithoutATableOrWithVibrationOff) {
    auto v = this->m.vibration();
    this->m.mem().write32(0x3A82E8, 0);
    // A missing table gives 0, whereas vibration switched off gives 1 although nothing starts, so
    // the result alone does not tell whether a pattern runs.
    EXPECT_EQ(v.vibrate(0, 0), 0);
    this->m.mem().write32(0x3A82E8, kTable);
    EXPECT_EQ(v.vibrate(0, 9), 1);
    this->m.mem().write8(0x3A82D5, 0);
    EXPECT_EQ(v.vibrate(1, 10), 1);  // off: nothing changes
    EXPECT_EQ(this->running(), kTable + pattern_offset(0));
    EXPECT_EQ(this->m.mem().read16(kState + 4), 9);
    // The running pattern's next apply clears it and turns both motors off.
    EXPECT_EQ(this->step(1), (std::vector<Motors>{{0, 0}, {0, 0}}));
    EXPECT_EQ(this->running(), 0u);
}

TYPED_TEST(Vibration, ASetHoldsItsLevelsThenTheEndStopsBothMotors) {
    this->m.vibration().vibrate(0, 0);
    // Motor 0 is written first and each write sends both motors, so the first request still shows
    // motor 1's old level.
    EXPECT_EQ(this->step(1), (std::vector<Motors>{{1, 0}, {1, 100}}));
    EXPECT_EQ(this->motors(), (Motors{1, 100}));
    EXPECT_TRUE(this->step(1).empty());
    EXPECT_TRUE(this->step(1).empty());
    EXPECT_EQ(this->motors(), (Motors{1, 100}));
    // The same order applies when stopping: motor 0 drops while motor 1 is still at 100.
    EXPECT_EQ(this->step(1), (std::vector<Motors>{{0, 100}, {0, 0}}));
    EXPECT_EQ(this->motors(), (Motors{0, 0}));
    EXPECT_EQ(this->running(), 0u);
}

TYPED_TEST(Vibration, ARampMovesBothLevelsEveryFrame) {
    this->m.vibration().vibrate(1, 0);
    this->step(1);  // set (0, 51, 200): each ramp step is a quarter of the way from there
    struct Frame {
        float level0, level1;
        Motors sent;
    };
    // The steps are +51 and -50, exact in a float, so plain equality works. Motor 0 switches on
    // somewhere between 102 and 153.
    const Frame frames[] = {
        {102, 150, {0, 150}}, {153, 100, {1, 100}}, {204, 50, {1, 50}}, {255, 0, {1, 0}}};
    for (const Frame& f : frames) {
        const std::vector<Motors> sent = this->step(1);
        EXPECT_EQ(this->level(0), f.level0);
        EXPECT_EQ(this->level(1), f.level1);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1], f.sent);
    }
    EXPECT_EQ(this->step(1), (std::vector<Motors>{{0, 0}, {0, 0}}));  // the end, in the ramp's fifth frame
}

TYPED_TEST(Vibration, ARampAtStepTwoIsClampedAndEndsInItsThirdFrame) {
    this->m.vibration().vibrate(2, 0);
    // 255 over 5 units is 51 per unit, so a step of 2 moves both levels by 102.
    EXPECT_EQ(this->step(2), (std::vector<Motors>{{0, 0}, {0, 102}}));
    EXPECT_EQ(this->m.mem().read_float(kState + 16), 51.0f);
    EXPECT_EQ(this->step(2), (std::vector<Motors>{{1, 102}, {1, 204}}));
    // The third step would reach 306 but stops at 255. Six units have now covered the five of the
    // ramp, so the next step runs the set.
    EXPECT_EQ(this->step(2), (std::vector<Motors>{{1, 204}, {1, 255}}));
    EXPECT_EQ(this->level(0), 255.0f);
    EXPECT_EQ(this->step(2), (std::vector<Motors>{{0, 255}, {0, 20}}));  // set (0, 10, 20)
    // A set with d = 0 is used up in the frame that applies it, so the index already points at the
    // end command.
    EXPECT_EQ(this->m.mem().read16(kState + 6), 2);
}

TYPED_TEST(Vibration, AJumpLoopsAndAnUnknownOpcodeStays) {
    this->m.vibration().vibrate(3, 0);
    for (int loop = 0; loop < 3; ++loop) {
        EXPECT_EQ(this->step(1), (std::vector<Motors>{{1, 0}, {1, 7}}));
        EXPECT_TRUE(this->step(1).empty());  // the jump costs a frame
        // Clearing motor 1 by hand makes the next loop's first request {1, 0} again; left alone it
        // would be {1, 7}.
        this->m.mem().write8(kMotor1, 0);
    }
    // The looping pattern does not end by itself; the equal priority is what lets this one replace
    // it.
    this->m.vibration().vibrate(4, 0);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(this->step(1).empty());
        EXPECT_EQ(this->m.mem().read8(kState + 26), 9);
        // The index stays at 0, so the same command is read every frame and the pattern keeps
        // running without touching the motors.
        EXPECT_EQ(this->m.mem().read16(kState + 6), 0);
    }
}

TYPED_TEST(Vibration, EveryMotorChangeSendsBothLevels) {
    auto v = this->m.vibration();
    v.motor(1, 77);
    v.motor(0, 1);
    // A reset writes both motors in turn, which adds the last two of the four requests.
    v.reset();
    ASSERT_EQ(this->m.requests().size(), 4u);
    EXPECT_EQ(this->m.requests()[0].param, 0u);
    EXPECT_EQ(this->m.requests()[0].channel, 77u);
    EXPECT_EQ(this->m.requests()[1].param, 1u);
    EXPECT_EQ(this->m.requests()[1].channel, 77u);
    EXPECT_EQ(this->m.requests()[3].param, 0u);
    EXPECT_EQ(this->m.requests()[3].channel, 0u);
}

TEST(FrontEndVibration, TheGameFrameStepsThePatternByTheFrameStep) {
    test::FrontEndMemory m(vibration_data());
    Game& g = *m.game;
    // This word is the frame step that the Game passes on as the player's units.
    m.mem().write32(0x3A8048, 1);
    EXPECT_EQ(g.vibrate(0, 0), 1);
    g.tick();
    EXPECT_EQ(m.mem().read8(kMotor0), 1);
    EXPECT_EQ(m.mem().read8(kMotor1), 100);
    ASSERT_EQ(g.sound_requests().size(), 2u);
    EXPECT_EQ(g.sound_requests()[1].kind, 10);
    // These two ticks use up the hold and the third reaches the end command.
    g.tick();
    g.tick();
    g.tick();
    EXPECT_EQ(m.mem().read8(kMotor0), 0);
    EXPECT_EQ(m.mem().read8(kMotor1), 0);

    // A frame step of 2 halves the hold.
    m.mem().write32(0x3A8048, 2);
    EXPECT_EQ(g.vibrate(0, 0), 1);
    g.tick();
    g.tick();
    EXPECT_EQ(m.mem().read8(kMotor1), 100);  // (2 + 1) units: held for two frames
    g.tick();
    EXPECT_EQ(m.mem().read8(kMotor1), 0);
    g.vibration_stop();
    EXPECT_EQ(g.sound_requests().back().kind, 10);
}

TEST(MissionVibration, TheMissionFrameStepsByTheFrameDelta) {
    test::MissionMemory m(vibration_data());
    // The Simulation takes its units from the frame delta: two frames of 2 bring the ramp to 4 *
    // 51 = 204.
    m.world.frame_delta = 2;
    EXPECT_EQ(m.sim->vibrate(2, 0), 1);
    m.sim->vibration_frame();
    m.sim->vibration_frame();
    EXPECT_EQ(m.mem().read8(kMotor0), 1);
    EXPECT_EQ(m.mem().read8(kMotor1), 204);
    m.sim->vibration_stop();
    EXPECT_EQ(m.mem().read8(kMotor1), 0);
    EXPECT_EQ(m.mem().read32(kState), 0u);
}

TEST(MissionVibration, HitsShakeOnlyTheFocusedUnitBelowNine) {
    struct Case {
        // Only the low part is compared with the unit, so 0x8003 still means unit 3.
        std::uint16_t focused;
        std::int32_t unit, kind;
        std::uint32_t pattern;  // 0 none started
        std::uint16_t priority;
    };
    const Case cases[] = {
        {3, 3, 1, kTable + pattern_offset(3), 1},
        {3, 3, 0, kTable + pattern_offset(2), 0},
        {3, 3, 7, kTable + pattern_offset(4), 2},
        {0x8003, 3, 1, kTable + pattern_offset(3), 1},
        {3, 4, 1, 0, 0},
        {9, 9, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // A shared memory would keep the priority 2 of the third case running and refuse the
        // fourth, which asks with 1.
        test::MissionMemory m(vibration_data());
        m.world.focused_unit = c.focused;
        m.sim->vibrate_on_hit(c.unit, c.kind);
        EXPECT_EQ(m.mem().read32(kState), c.pattern) << "unit " << c.unit << " kind " << c.kind;
        EXPECT_EQ(m.mem().read16(kState + 4), c.priority);
    }
}

}  // namespace
}  // namespace mr
