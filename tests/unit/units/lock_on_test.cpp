// Lock-on: the four-state cycle of the fire check, the player's lock selection inside the lock
// window, the lock display bits, the accuracy and the close-target bits.
#include "game/machine/simulation.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/lock_on.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace mr {
namespace {
using namespace unit_field;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

constexpr std::uint32_t kCameraMode = 0x3109A4;
constexpr std::uint32_t kOptionWord = 0x313E50;

// 30 units, 10 groups, frame step 2, sound on. Every type stands 5 up (-5) without a model; no
// weapon locks at 200. Enemy 27 (group 9) aims at player unit 3 (group 1) 180 away, its squad known.
// The lock window is x 280..359, y 104..343 (centre 320, 224, half size 40).
struct LockRig {
    explicit LockRig(std::uint16_t focus = 0, const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              b.group_count(10).focused_unit(focus).frame_delta(2);
              for (int t = 0; t < MissionImageBuilder::kUnitTypes; ++t)
                  for (std::uint32_t o :
                       {type_param::kLowHeight, type_param::kEyeHeight, type_param::kHighHeight})
                      test::set_type_float(b, t, o, -5.0f);
              b.put_float(lock_ee::kRangeWithoutWeapon, 200.0f);
              b.put_float(lock_ee::kCandidateReach, 1.0e9f);
              b.put_float(lock_ee::kCloseDistance, 30.0f);
              b.put32(0x3A7FD8, 0).put32(0x3A7FDC, 0);
              b.put32(0x3A80D8, 1).put32(0x2C2BB0, 200);
              b.put32(0x3A9498, 320).put32(0x3A949C, 224).put32(0x3A94A4, 40);
              if (more) more(b);
          }) {
        rig.place(27, 3, 60.0f, 50.0f);
        rig.place(3, 3, 240.0f, 50.0f);
        rig.unit(27).set<std::uint8_t>(kAwareness + 1, 2);
        rig.unit(27).set<std::int16_t>(kGroup, 9);
        rig.unit(27).set<std::int16_t>(kTarget, 3);
        rig.unit(3).set<std::int16_t>(kGroup, 1);
    }
    void step(std::int32_t unit) {
        UnitSystems u(*rig.sim);
        lock_on(u, unit);
    }
    std::int16_t lock(int i) { return rig.unit(i).s16(kLockState); }
    std::uint32_t display(int i) {
        return static_cast<std::uint32_t>((rig.unit(i).get<std::uint64_t>(kFlagsA) >> 44) & 3u);
    }
    // An enemy candidate that the player may lock: model, detected, lockable, its aim bone on screen
    // at (sx, sy) pixels.
    void candidate(int i, float x, float z, std::int32_t sx, std::int32_t sy) {
        rig.place(i, 3, x, z);
        rig.unit(i).set<std::int16_t>(kSideId, 1);
        rig.unit(i).set<std::uint64_t>(kFlagsB, flag_bit(9));
        rig.unit(i).set<std::uint64_t>(kFlagsA, flag_bit(41));
        const std::uint32_t instance = rig.give_model(i);
        SimMemory m = rig.sim->memory();
        m.write32(instance + 0x20, instance + 0x200);  // bone records (bone 0 aimed at)
        m.write32(instance + 0x28, instance + 0x400);  // bone positions, y 0
        m.write32(instance + 0x200 + 0x20, static_cast<std::uint32_t>(sx * 16));
        m.write32(instance + 0x200 + 0x24, static_cast<std::uint32_t>(sy * 16));
    }
    void write16(std::uint32_t a, std::uint16_t v) { rig.sim->memory().write16(a, v); }
    void write32(std::uint32_t a, std::uint32_t v) { rig.sim->memory().write32(a, v); }
    std::vector<std::int32_t> sounds() {
        std::vector<std::int32_t> out;
        for (const auto& s : rig.sim->sound_requests) out.push_back(static_cast<std::int32_t>(s.id));
        return out;
    }
    UnitRig rig;
};

TEST(LockOn, FireCheckDrivesTheFourStateCycle) {
    LockRig f;
    struct Tick {
        bool known;  // the target's squad is known (the check holds)
        std::int16_t state;
    };
    // Held: 0, 1, 2, 2; one failure gives 3, another 0; holding again 1, then 2; a failure from 1
    // gives 3, and from 3 a holding check goes through 0 to 1 in one tick.
    const Tick ticks[] = {{true, 1}, {true, 2},  {true, 2}, {false, 3}, {false, 0},
                          {true, 1}, {false, 3}, {true, 1}, {true, 2}};
    EXPECT_EQ(f.lock(27), 0);
    int n = 0;
    for (const Tick& t : ticks) {
        SCOPED_TRACE(n++);
        f.rig.unit(27).set<std::uint8_t>(kAwareness + 1, t.known ? 2 : 0);
        f.step(27);
        EXPECT_EQ(f.lock(27), t.state);
        EXPECT_EQ(f.rig.world.groups.at(9).f32(group_field::kLockRange), 200.0f);
    }
    // Not the focused unit: the player's lock words are left alone.
    EXPECT_EQ(f.rig.sim->unit_lock_state[0], 0);
}

TEST(LockOn, WeaponGivesTheRangeAndTheTypeWord) {
    LockRig f(0, [](MissionImageBuilder& b) {
        test::set_weapon_word(b, 2, weapon_param::kTypeWord, 0x09);
        b.put_float(b.weapon_type_block(2) + weapon_param::kLockRange, 150.0f);
    });
    f.rig.unit(27).set<std::int16_t>(kWeapon, 2);
    f.step(27);
    EXPECT_EQ(f.rig.world.groups.at(9).f32(group_field::kLockRange), 150.0f);
    EXPECT_EQ(f.lock(27), 0);  // 180 away: out of range
    f.rig.unit(27).set<float>(kX, 90.0f);
    f.step(27);
    EXPECT_EQ(f.lock(27), 1);
}

TEST(LockOn, FocusWithBitFifteenPutsTheFocusedUnitOnTheCycle) {
    LockRig f(0x8000 | 27);
    f.write16(kCameraMode, 2);
    for (std::int16_t want : {1, 2}) {
        f.step(27);
        EXPECT_EQ(f.lock(27), want);
        EXPECT_EQ(f.rig.sim->unit_lock_state[0], want);
        EXPECT_EQ(f.rig.sim->unit_lock_state[1], 3);
    }
    // No lock selection ran: it would have cleared the chosen candidate first.
    EXPECT_EQ(f.rig.sim->memory().read16(lock_ee::kChosen), 0u);
}

TEST(LockOn, ForcedLockTakesTheLastCheckedTarget) {
    LockRig f;
    f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(36));
    f.rig.unit(27).set<std::int16_t>(kCheckedTarget, 4);
    f.rig.unit(27).set<std::int8_t>(kAccuracy, 100);
    f.step(27);
    EXPECT_EQ(f.lock(27), 2);
    EXPECT_EQ(f.rig.unit(27).s16(kTarget), 4);
    EXPECT_EQ(f.rig.unit(27).s8(kAccuracy), 100);  // lock-on ended before the accuracy
}

TEST(LockOn, CameraModeThreeMarksUnitsButForcesThePlayerLockToZero) {
    LockRig f(3);
    f.write16(kCameraMode, 3);
    f.rig.sim->unit_lock_state = {2, 27};
    f.candidate(27, 240.0f, 150.0f, 320, 224);  // 100 away: in range
    f.candidate(28, 240.0f, 260.0f, 320, 224);  // 210 away: out of range
    f.candidate(25, 240.0f, 250.0f, 320, 224);  // exactly 200 away: in range
    f.candidate(29, 240.0f, 100.0f, 320, 224);
    f.rig.unit(29).set<std::uint64_t>(kFlagsB, 0);  // undetected
    f.candidate(5, 240.0f, 120.0f, 320, 224);
    f.rig.unit(5).set<std::int16_t>(kSideId, 0);                              // the player's own side
    f.rig.unit(26).set<std::uint64_t>(kFlagsA, flag_bit(44) | flag_bit(45));  // stale bits, no model
    f.candidate(24, 240.0f, 140.0f, 320, 224);
    f.rig.unit(24).set<std::int8_t>(kHitPoints, 0);  // destroyed
    f.step(3);
    EXPECT_EQ(f.rig.sim->unit_lock_state[0], 0);
    EXPECT_EQ(f.display(27), 2u);
    EXPECT_EQ(f.rig.unit(27).f32(kLockDistance), 100.0f);
    EXPECT_EQ(f.display(28), 1u);
    EXPECT_EQ(f.display(25), 2u);
    EXPECT_EQ(f.rig.unit(25).f32(kLockDistance), 200.0f);
    EXPECT_EQ(f.display(29), 0u);
    EXPECT_EQ(f.display(5), 0u);
    EXPECT_EQ(f.display(26), 0u);
    EXPECT_EQ(f.display(24), 0u);
    EXPECT_EQ(f.display(3), 0u);
    // Every tick again, whatever the lock words held.
    f.rig.sim->unit_lock_state = {1, 28};
    f.step(3);
    EXPECT_EQ(f.rig.sim->unit_lock_state[0], 0);
}

// The focused unit marks units in and out of its lock range in camera modes 2..5 only; in other
// modes the marks stay as they were.
TEST(LockOn, LockMarksOnlyInCameraModesTwoToFive) {
    for (const std::uint16_t mode : {1, 2, 4, 5, 6}) {
        SCOPED_TRACE(mode);
        LockRig f(3);
        f.write16(kCameraMode, mode);
        f.candidate(27, 240.0f, 150.0f, 320, 224);                                // in range
        f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(41) | flag_bit(44));  // marked out of range
        f.step(3);
        EXPECT_EQ(f.display(27), mode >= 2 && mode <= 5 ? 2u : 1u);
    }
}

TEST(LockOn, OptionBitFiveLocksTheNearestInRangeCandidateInsideTheWindow) {
    for (bool option : {false, true}) {
        SCOPED_TRACE(option);
        LockRig f(3);
        f.write16(kCameraMode, 2);
        f.write32(kOptionWord, option ? 0x20u : 0u);
        f.candidate(27, 240.0f, 170.0f, 300, 200);  // 120 away, inside
        f.candidate(28, 240.0f, 210.0f, 359, 343);  // 160 away, on the window's last pixel
        f.candidate(29, 240.0f, 110.0f, 360, 200);  // 60 away, one pixel right of the window
        f.candidate(24, 240.0f, 290.0f, 300, 200);  // 240 away, out of range but nearest... no: farthest
        f.step(3);
        EXPECT_EQ(f.display(29), 2u);
        EXPECT_EQ(f.display(24), 1u);
        // The nearest in-range candidate inside the window is chosen and its marker written.
        SimMemory m = f.rig.sim->memory();
        EXPECT_EQ(m.read16(lock_ee::kChosen), 27);
        EXPECT_EQ(m.read32(lock_ee::kMarkerX), 300u);
        EXPECT_EQ(m.read32(lock_ee::kMarkerY), 200u);
        EXPECT_EQ(f.rig.unit(3).s16(kCheckedTarget), 27);
        EXPECT_EQ(f.rig.sim->unit_lock_state[0], option ? 1 : 0);
        EXPECT_EQ(static_cast<std::int16_t>(f.rig.sim->unit_lock_state[1]), option ? 27 : -1);
        EXPECT_EQ(f.rig.unit(3).s16(kTarget), option ? 27 : -1);
        EXPECT_EQ(f.sounds(), option ? std::vector<std::int32_t>{86} : std::vector<std::int32_t>{});
        if (!option) continue;
        // Held: acquired, then locked with the marker following the target.
        f.write32(0x3A94A8, 0);
        f.step(3);
        EXPECT_EQ(f.rig.sim->unit_lock_state[0], 1);
        EXPECT_EQ(m.read32(lock_ee::kMarkerX), 300u);
    }
}

// Searching starts afresh each tick: a candidate chosen before is forgotten when none lies inside
// the lock window now, so the option's lock takes nothing.
TEST(LockOn, AnEarlierChoiceIsForgottenWhenNoCandidateIsInTheWindow) {
    LockRig f(3);
    f.write16(kCameraMode, 2);
    f.write32(kOptionWord, 0x20);
    f.candidate(27, 240.0f, 170.0f, 500, 200);  // in range, off the window
    f.write16(lock_ee::kChosen, 27);
    f.step(3);
    EXPECT_EQ(f.rig.sim->memory().read16(lock_ee::kChosen), 0xFFFFu);
    EXPECT_EQ(f.rig.sim->unit_lock_state[0], 0);
    EXPECT_EQ(f.rig.unit(3).s16(kTarget), -1);
    EXPECT_TRUE(f.sounds().empty());
}

TEST(LockOn, PlayerLockIsLostWhenTheTargetLeavesRangeThenCleared) {
    LockRig f(3);
    f.write16(kCameraMode, 2);
    f.write32(kOptionWord, 0x20);
    f.candidate(27, 240.0f, 170.0f, 300, 200);
    f.rig.sim->unit_lock_state = {2, 27};
    f.step(3);
    EXPECT_EQ(f.rig.sim->unit_lock_state[0], 2);
    EXPECT_TRUE(f.sounds().empty());
    f.rig.unit(27).set<float>(kZ, 300.0f);  // 250 away: display bits 1
    f.step(3);
    EXPECT_EQ(f.rig.sim->unit_lock_state[0], 3);
    EXPECT_EQ(f.rig.unit(3).s16(kLockState), 3);
    EXPECT_EQ(f.sounds(), std::vector<std::int32_t>{0});
    f.step(3);
    EXPECT_EQ(f.rig.sim->unit_lock_state[0], 0);
    EXPECT_EQ(static_cast<std::int16_t>(f.rig.sim->unit_lock_state[1]), -1);
}

// A held lock without the lock button: a flick (the second stick's x at exactly 8, or the release
// action pressed) lets it go, unless the option locks without the button and the target's marker
// is still inside the lock window. Letting go this way is silent.
TEST(LockOn, AFlickLetsAHeldLockGo) {
    struct Case {
        const char* name;
        float stick_x;
        bool release_pressed;
        bool option;
        std::int32_t screen_x;  // the target's marker
        std::int16_t after;
    };
    const Case cases[] = {
        {"no flick", 7.0f, false, false, 300, 2},
        {"stick at 8", 8.0f, false, false, 300, 3},
        {"stick at -8", -8.0f, false, false, 300, 3},
        {"release action", 0.0f, true, false, 300, 3},
        {"option, marker inside", 8.0f, false, true, 300, 2},
        {"option, marker outside", 8.0f, true, true, 500, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockRig f(3);
        f.write16(kCameraMode, 2);
        f.write32(kOptionWord, c.option ? 0x20u : 0u);
        f.candidate(27, 240.0f, 170.0f, c.screen_x, 200);
        f.write16(lock_ee::kFlickBinding + 152, 0x0040);  // the release action is the cross button
        f.write16(0x3A8822, c.release_pressed ? 0x0040 : 0);
        f.rig.sim->memory().write_float(0x3A8838, c.stick_x);
        f.rig.sim->unit_lock_state = {2, 27};
        f.step(3);
        EXPECT_EQ(f.rig.sim->unit_lock_state[0], c.after);
        EXPECT_EQ(f.rig.unit(3).s16(kLockState), c.after);
        EXPECT_TRUE(f.sounds().empty());
    }
}

// A held lock ends (state 3, sound 0) when the target leaves the lock range, also for a weapon that
// needs no line of sight, and when the player's own flag B bit 36 is set.
TEST(LockOn, AHeldLockEndsOutOfRangeOrOnFlagBitThirtySix) {
    struct Case {
        const char* name;
        float target_z;  // unit 3 stands at z 50
        std::uint64_t flags_b;
        std::int16_t after;
    };
    const Case cases[] = {
        {"in range", 170.0f, 0, 2},
        {"out of range", 300.0f, 0, 3},
        {"own bit 36", 170.0f, flag_bit(36), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockRig f(3, [](MissionImageBuilder& b) {
            test::set_weapon_word(b, 2, weapon_param::kTypeWord, 0x09);  // no line of sight needed
            b.put_float(b.weapon_type_block(2) + weapon_param::kLockRange, 200.0f);
        });
        f.write16(kCameraMode, 2);
        f.rig.unit(3).set<std::int16_t>(kWeapon, 2);
        f.rig.unit(3).set<std::uint64_t>(kFlagsB, c.flags_b);
        f.candidate(27, 240.0f, c.target_z, 300, 200);
        f.rig.sim->unit_lock_state = {2, 27};
        f.step(3);
        EXPECT_EQ(f.rig.sim->unit_lock_state[0], c.after);
        EXPECT_EQ(f.sounds(), c.after == 3 ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{});
    }
}

TEST(LockOn, CandidateWithoutAModelIsReported) {
    LockRig f(3);
    f.write16(kCameraMode, 2);
    f.rig.unit(26).set<std::uint64_t>(kFlagsA, flag_bit(45));  // lock display left from elsewhere
    UnitSystems u(*f.rig.sim);
    f.rig.world.groups.at(1).set<float>(group_field::kLockRange, 200.0f);
    EXPECT_TRUE(lock_candidates(u, 3, 1, 0));
    EXPECT_EQ(f.rig.sim->report_count(), 1u);
}

TEST(LockOn, LockWindowEdges) {
    LockRig f;
    UnitSystems u(*f.rig.sim);
    struct Case {
        std::int32_t x, y;
        bool inside;
    };
    const Case cases[] = {{280, 224, true}, {279, 224, false}, {359, 224, true}, {360, 224, false},
                          {320, 104, true}, {320, 103, false}, {320, 343, true}, {320, 344, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 1000 + c.y);
        EXPECT_EQ(lock_window_contains(u, c.x, c.y), c.inside);
    }
}

TEST(LockOn, AccuracyRateSevenAtFrameStepTwoInStateEight) {
    LockRig f;
    f.rig.unit(27).set<std::int16_t>(kState, 8);
    f.rig.unit(27).set<std::int16_t>(kAccuracyRate, 7);
    f.rig.unit(27).set<std::int8_t>(kAccuracy, 50);
    for (int tick = 1; tick <= 19; ++tick) {
        f.step(27);
        ASSERT_EQ(f.rig.unit(27).s8(kAccuracy), 50) << tick;
        ASSERT_EQ(f.rig.unit(27).s16(kAccuracyRest), 5 * tick) << tick;
    }
    f.step(27);
    EXPECT_EQ(f.rig.unit(27).s8(kAccuracy), 52);
    EXPECT_EQ(f.rig.unit(27).s16(kAccuracyRest), 0);
    // The ceiling of state 8 is 90.
    f.rig.unit(27).set<std::int8_t>(kAccuracy, 89);
    f.rig.unit(27).set<std::int16_t>(kAccuracyRest, 99);
    f.step(27);
    EXPECT_EQ(f.rig.unit(27).s8(kAccuracy), 90);
}

TEST(LockOn, AccuracyCeilingAndDivisorByState) {
    struct Case {
        std::int16_t state;
        std::int8_t start, after;  // rate 200, remainder 0 at frame step 2
    };
    // t = 400 / m + 1: m 1 -> q 4 (8 points), m 2 -> q 2 (4), m 3 -> q 1 (2), m 10 -> holds.
    const Case cases[] = {{3, 50, 58},  {20, 50, 58}, {26, 98, 100}, {4, 50, 54}, {19, 50, 54}, {74, 50, 54},
                          {77, 50, 54}, {8, 95, 93},  {8, 50, 52},   {2, 50, 50}, {76, 50, 50}, {21, 50, 58}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        LockRig f;
        f.rig.unit(27).set<std::int16_t>(kState, c.state);
        f.rig.unit(27).set<std::int16_t>(kAccuracyRate, 200);
        f.rig.unit(27).set<std::int8_t>(kAccuracy, c.start);
        f.step(27);
        EXPECT_EQ(f.rig.unit(27).s8(kAccuracy), c.after);
    }
}

// A state outside the listed ones holds the accuracy where it is, even when a whole step is due.
TEST(LockOn, AccuracyHoldsInOtherStates) {
    for (const std::int8_t start : {50, 100}) {
        SCOPED_TRACE(start);
        LockRig f;
        f.rig.unit(27).set<std::int16_t>(kState, 2);
        f.rig.unit(27).set<std::int16_t>(kAccuracyRate, 600);  // t = 1200 / 10 + 1: one whole step
        f.rig.unit(27).set<std::int8_t>(kAccuracy, start);
        f.step(27);
        EXPECT_EQ(f.rig.unit(27).s8(kAccuracy), start);
        EXPECT_EQ(f.rig.unit(27).s16(kAccuracyRest), 21);
    }
}

TEST(LockOn, AccuracyDelayCountsDownFirst) {
    LockRig f;
    f.rig.unit(27).set<std::int16_t>(kAccuracyRate, 200);
    f.rig.unit(27).set<std::int8_t>(kAccuracy, 50);
    f.rig.unit(27).set<std::int16_t>(kAccuracyDelay, 3);
    f.step(27);
    EXPECT_EQ(f.rig.unit(27).s16(kAccuracyDelay), 1);
    f.step(27);
    EXPECT_EQ(f.rig.unit(27).s16(kAccuracyDelay), -1);
    EXPECT_EQ(f.rig.unit(27).s8(kAccuracy), 50);
    f.step(27);
    EXPECT_EQ(f.rig.unit(27).s8(kAccuracy), 58);
}

TEST(LockOn, WithoutATargetAccuracyFallsByThirtyPerFrame) {
    LockRig f;
    f.rig.unit(27).set<std::int16_t>(kTarget, -1);
    f.rig.unit(27).set<std::int8_t>(kAccuracy, 100);
    f.rig.unit(27).set<std::int16_t>(kAccuracyRest, 77);
    f.rig.command(27).set<std::int16_t>(command_field::kAccuracyDelay, 12);
    f.step(27);
    EXPECT_EQ(f.rig.unit(27).s8(kAccuracy), 40);
    EXPECT_EQ(f.rig.unit(27).s16(kAccuracyRest), 0);
    EXPECT_EQ(f.rig.unit(27).s16(kAccuracyDelay), 12);
    f.step(27);
    EXPECT_EQ(f.rig.unit(27).s8(kAccuracy), 0);
    f.rig.command(27).set<std::int16_t>(command_field::kAccuracyDelay, -5);
    f.step(27);
    EXPECT_EQ(f.rig.unit(27).s8(kAccuracy), 0);
    EXPECT_EQ(f.rig.unit(27).s16(kAccuracyDelay), 0);
}

TEST(LockOn, CloseTargetBits) {
    struct Case {
        const char* name;
        std::function<void(LockRig&)> change;
        bool b38, b39;
    };
    // 27 locked on 3, 20 away (inside 30); type 3 (unit 27's) may mark close targets.
    const Case cases[] = {
        {"close", {}, true, false},
        {"second weapon", [](LockRig& f) { f.rig.unit(27).set<std::int16_t>(kSecondWeapon, 0); }, true, true},
        {"second weapon, fire order",
         [](LockRig& f) {
             f.rig.unit(27).set<std::int16_t>(kSecondWeapon, 0);
             f.rig.unit(27).set<std::uint64_t>(kFlagsB, flag_bit(1));
         },
         true, false},
        {"second weapon, bit 44",
         [](LockRig& f) {
             f.rig.unit(27).set<std::int16_t>(kSecondWeapon, 0);
             f.rig.unit(27).set<std::uint64_t>(kFlagsB, flag_bit(44));
         },
         true, false},
        {"far", [](LockRig& f) { f.rig.unit(27).set<float>(kX, 200.0f); }, false, false},
        {"exactly at the close distance", [](LockRig& f) { f.rig.unit(27).set<float>(kX, 210.0f); }, true,
         false},
        {"one past it", [](LockRig& f) { f.rig.unit(27).set<float>(kX, 209.0f); }, false, false},
        {"not locked", [](LockRig& f) { f.rig.unit(27).set<std::uint8_t>(kAwareness + 1, 0); }, false, false},
        {"target of movement class 5",
         [](LockRig& f) {
             test::set_type_word(f.rig.builder, 3, type_param::kMoveClass, 5);
             f.rig.ram = f.rig.builder.ram();
         },
         false, false},
        {"type below 2",
         [](LockRig& f) {
             f.rig.builder.put32(f.rig.builder.unit_type_block(3) + 0x10, 1);
             f.rig.ram = f.rig.builder.ram();
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LockRig f(0, [](MissionImageBuilder& b) {
            test::set_type_word(b, 3, 0x10, 2);
            test::set_type_word(b, 0, 0x10, 2);
        });
        f.rig.unit(27).set<float>(kX, 220.0f);
        f.rig.unit(27).set<std::uint64_t>(kFlagsB, flag_bit(38));
        f.rig.unit(27).set<std::int16_t>(kSecondWeapon, -1);
        if (c.change) c.change(f);
        f.step(27);
        f.step(27);
        const std::uint64_t b = f.rig.unit(27).get<std::uint64_t>(kFlagsB);
        EXPECT_EQ((b >> 38) & 1u, c.b38 ? 1u : 0u);
        EXPECT_EQ((b >> 39) & 1u, c.b39 ? 1u : 0u);
    }
}

// In the unit loop: lock-on and the aim joints run in every kept turn.
TEST(LockOn, UnitLoopLocksAndAimsEveryTurn) {
    LockRig f;
    f.rig.command(27).set<std::int16_t>(command_field::kTarget, 3);
    f.rig.command(27).set<std::uint8_t>(command_field::kAwareness + 1, 2);  // the orders copy it
    for (std::int16_t want : {1, 2, 2}) {
        f.rig.run_loop();
        EXPECT_EQ(f.lock(27), want);
        EXPECT_EQ(f.rig.unit(27).f32(kYawGoal), 1.5707964f);  // along +x, the yaw 0
    }
    EXPECT_TRUE(f.rig.sim->reports().empty());
}

}  // namespace
}  // namespace mr
