// Turning, the movement step and the blocking tests against ground and other units.
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/unit_routines.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>

namespace mr {
namespace {

using namespace unit_field;
using test::UnitRig;

constexpr std::int32_t unit_block(std::int32_t other) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(other | 0x8000) << 16);
}

TEST(GroundBlocked, UnitCirclesBySide) {
    struct Case {
        std::int32_t other;
        float distance;
        bool blocks;
    };
    // Unit 3 (player side) probes at (100, 100); the other stands `distance` along x.
    const Case cases[] = {
        {4, 7.0f, true},  // same side: 7.5
        {4, 8.0f, false},
        {25, 9.0f, true},  // other side: 10.0
        {25, 11.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        SCOPED_TRACE(c.distance);
        UnitRig rig(30);
        rig.place(3, 3, 100.0f, 100.0f);
        rig.place(c.other, 3, 100.0f + c.distance, 100.0f);
        UnitSystems units(*rig.sim);
        EXPECT_EQ(ground_blocked(units, 100.0f, 100.0f, 3, 0), c.blocks ? unit_block(c.other) : 0);
    }
}

TEST(GroundBlocked, InactiveDeadPartneredAndNoOverlapUnitsDoNotBlock) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_word(b, 2, type_param::kFlags, type_param::kNoOverlap);
    });
    UnitSystems units(*rig.sim);
    rig.place(0, 3, 100.0f, 100.0f);
    rig.place(1, 0, 103.0f, 100.0f);  // inactive
    rig.place(4, 3, 100.0f, 103.0f);
    rig.unit(4).set<std::int8_t>(kHitPoints, 0);
    rig.place(2, 3, 97.0f, 100.0f);  // its type ignores overlap
    rig.place(5, 3, 100.0f, 97.0f);
    rig.unit(5).set<std::int16_t>(kPartner, 0);
    EXPECT_EQ(ground_blocked(units, 100.0f, 100.0f, 0, 0), 0);
    rig.unit(5).set<std::int16_t>(kPartner, -1);
    EXPECT_EQ(ground_blocked(units, 100.0f, 100.0f, 0, 0), unit_block(5));
    // A prober with a partner ignores every unit.
    rig.unit(0).set<std::int16_t>(kPartner, 3);
    EXPECT_EQ(ground_blocked(units, 100.0f, 100.0f, 0, 0), 0);
}

TEST(GroundBlocked, BlockingLayerAndImpassableKinds) {
    UnitRig rig(6, [](test::MissionImageBuilder&, test::StageMap& map) {
        map.set_layer(2, 5, 5, 1);   // (50..59, 50..59) blocked for units without a model
        map.set_layer(2, 6, 5, 2);   // bit 1 only: not blocking here
        map.set_layer(4, 7, 5, 15);  // impassable kinds
        map.set_layer(4, 8, 5, 16);
    });
    UnitSystems units(*rig.sim);
    EXPECT_EQ(ground_blocked(units, 55.0f, 55.0f, 0, 0), 1);
    EXPECT_EQ(ground_blocked(units, 65.0f, 55.0f, 0, 0), 0);
    EXPECT_EQ(ground_blocked(units, 75.0f, 55.0f, 0, 0), 1);
    EXPECT_EQ(ground_blocked(units, 85.0f, 55.0f, 0, 0), 1);
    EXPECT_EQ(ground_blocked(units, 95.0f, 55.0f, 0, 0), 0);
}

TEST(ProbePoint, AMovingUnitNeverBlocksAStandingOneUnlessTheProberHasTheRightOfWay) {
    UnitRig rig;
    rig.place(1, 3, 100.0f, 100.0f);
    rig.place(4, 3, 104.0f, 100.0f);
    UnitSystems units(*rig.sim);
    // Neither has the right of way and unit 4 stands: unit 1 would have it give way.
    EXPECT_FALSE(probe_point(units, 1, 100.0f, 100.0f));
    // Unit 4 holds the right of way: it blocks.
    rig.unit(4).set<std::uint64_t>(kFlagsA, test::flag_bit(35));
    EXPECT_TRUE(probe_point(units, 1, 100.0f, 100.0f));
    // Moving, it never blocks.
    rig.unit(4).set<float>(kSpeed, 0.5f);
    EXPECT_FALSE(probe_point(units, 1, 100.0f, 100.0f));
    rig.unit(4).set<float>(kSpeed, 0.0f);
    rig.unit(4).set<float>(kTargetSpeed, 0.5f);
    EXPECT_FALSE(probe_point(units, 1, 100.0f, 100.0f));
    // The focused unit (2) standing in the way blocks: nobody makes it give way.
    rig.place(2, 3, 100.0f, 96.0f);
    EXPECT_TRUE(probe_point(units, 1, 100.0f, 100.0f));
}

TEST(YieldRule, FocusSidesRightOfWayAndMovement) {
    struct Case {
        std::int32_t unit;
        std::int32_t other;
        std::uint64_t unit_a;
        std::uint64_t other_a;
        float other_target_speed;
        std::int32_t result;
    };
    // Unit 2 is focused (the builder's focus word).
    const Case cases[] = {
        {2, 4, 0, test::flag_bit(35), 0.0f, 1},  // the focused unit never yields
        {4, 2, test::flag_bit(35), 0, 0.0f, 0},  // nobody makes the focused unit yield
        {4, 25, 0, 0, 0.0f, 0},                  // nor across sides
        {25, 4, 0, 0, 0.0f, 0},
        {4, -1, 0, 0, 0.0f, 0},
        {4, 30, 0, 0, 0.0f, 0},  // beyond the unit count
        {4, 5, test::flag_bit(35), 0, 0.0f, 1},
        {4, 5, 0, test::flag_bit(35), 0.0f, -1},
        {4, 5, test::flag_bit(35), test::flag_bit(35), 0.0f, 1},
        {4, 5, 0, 0, 0.5f, 1},  // the other moves: the lower index goes first
        {5, 4, 0, 0, 0.5f, 0},
        {25, 26, 0, 0, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        SCOPED_TRACE(c.other);
        UnitRig rig(30);
        rig.unit(c.unit).set<std::uint64_t>(kFlagsA, c.unit_a);
        if (c.other >= 0 && c.other < 30) {
            rig.unit(c.other).set<std::uint64_t>(kFlagsA, c.other_a);
            rig.unit(c.other).set<float>(kTargetSpeed, c.other_target_speed);
        }
        UnitSystems units(*rig.sim);
        EXPECT_EQ(yield_rule(units, c.unit, c.other), c.result);
    }
}

// The types of the facing tests: unit type 1 turns 0.1 a frame, weapon 0 has the type word
// `weapon` and the facing factor `facing`.
std::function<void(test::MissionImageBuilder&, test::StageMap&)> facing_types(std::uint32_t weapon,
                                                                              float facing) {
    return [=](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_float(b, 1, type_param::kTurnRate, 0.1f);
        test::set_weapon_word(b, 0, weapon_param::kTypeWord, weapon);
        b.put_float(b.weapon_type_block(0) + weapon_param::kFacingRate, facing);
    };
}

// Unit 1 standing at (100, 100), armed with weapon 0 and locked on unit 3, which stands along +x
// (heading pi/2).
void locked_on_unit_three(UnitRig& rig) {
    rig.place(1, 3, 100.0f, 100.0f);
    rig.place(3, 3, 200.0f, 100.0f);
    rig.lock_on(1, 0, 3);
}

TEST(TurnAndAim, FacingATargetDependsOnTheWeaponClass) {
    struct Case {
        std::uint32_t weapon_word;
        bool swings;
    };
    const Case cases[] = {{0x01, true},  {0x02, false}, {0x13, false}, {0x04, false}, {0x06, false},
                          {0x07, false}, {0x09, false}, {0x05, true},  {0x08, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon_word);
        UnitRig rig(6, facing_types(c.weapon_word, 1.0f));
        locked_on_unit_three(rig);
        UnitRecord& r = rig.unit(1);
        r.set<std::uint64_t>(kFlagsB, 1);  // fire order
        UnitSystems units(*rig.sim);
        turn_and_aim(units, 1);
        if (c.swings) {
            EXPECT_NEAR(rig.unit(1).f32(kYaw), 0.2f, 1e-6f);  // rate 0.1 x frame step 2
            EXPECT_EQ(rig.unit(1).f32(kBodyTarget), rig.unit(1).f32(kYaw));
        } else {
            EXPECT_EQ(rig.unit(1).f32(kYaw), 0.0f);  // body target 0, turn rate 0
        }
    }
}

// A standing unit locked on turns its body to the target only while a fire order is on (flag B bits
// 0..1 not both clear) and flag A bit 32 is clear; it turns at the type's rate times the weapon's
// facing factor and takes the new yaw as its goal and body target heading.
TEST(TurnAndAim, AStandingUnitFacesItsTargetUnderAFireOrderAtTheWeaponsFactor) {
    struct Case {
        const char* name;
        std::uint64_t flags_b;
        std::uint64_t flags_a;
        bool faces;
    };
    const Case cases[] = {
        {"fire order 1", 1, 0, true},
        {"fire order 2", 2, 0, true},
        {"no fire order", 0, 0, false},
        {"bit 32 holds the facing", 1, test::flag_bit(32), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRig rig(6, facing_types(0x01, 0.5f));
        locked_on_unit_three(rig);
        UnitRecord& r = rig.unit(1);
        r.set<std::uint64_t>(kFlagsB, c.flags_b);
        r.set<std::uint64_t>(kFlagsA, c.flags_a);
        r.set<float>(kGoalHeading, -1.0f);
        UnitSystems units(*rig.sim);
        turn_and_aim(units, 1);
        const UnitRecord& after = rig.unit(1);
        if (c.faces) {
            EXPECT_NEAR(after.f32(kYaw), 0.1f, 1e-6f);  // 0.1 x 0.5 x frame step 2
            EXPECT_EQ(after.f32(kGoalHeading), after.f32(kYaw));
            EXPECT_EQ(after.f32(kBodyTarget), after.f32(kYaw));
        } else {
            EXPECT_EQ(after.f32(kYaw), 0.0f);
            EXPECT_EQ(after.f32(kGoalHeading), -1.0f);
        }
    }
}

TEST(TurnAndAim, TowardTheBodyTargetAtTheTurnRateTimesTheFrameStep) {
    for (const std::uint32_t step : {1u, 2u}) {
        SCOPED_TRACE(step);
        UnitRig rig;
        rig.world.frame_delta = step;
        rig.place(1, 3, 100.0f, 100.0f);
        rig.unit(1).set<float>(kBodyTarget, 1.0f);
        rig.unit(1).set<float>(kTurnRate, 0.1f);
        UnitSystems units(*rig.sim);
        turn_and_aim(units, 1);
        EXPECT_NEAR(rig.unit(1).f32(kYaw), 0.1f * static_cast<float>(step), 1e-6f);
    }
}

TEST(TurnAndAim, AMovingUnitFacesOnlyATargetMoreThanSixtyDegreesOff) {
    for (const float target_x : {100.0f + 100.0f, 100.0f + 40.0f}) {
        SCOPED_TRACE(target_x);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kTurnRate, 0.1f);
        });
        rig.place(1, 4, 100.0f, 100.0f);
        rig.place(3, 3, target_x, 200.0f);  // 45 or about 22 degrees off +z
        UnitRecord& r = rig.unit(1);
        r.set<std::int16_t>(kLockState, 2);
        r.set<std::int16_t>(kTarget, 3);
        r.set<std::uint64_t>(kFlagsB, test::flag_bit(33) | 1);  // held in place
        r.set<float>(kTargetSpeed, 1.0f);
        r.set<float>(kBodyTarget, -0.5f);  // the target is then 82 or 64 degrees off... or less
        UnitSystems units(*rig.sim);
        turn_and_aim(units, 1);
        // 45 + 28.6 > 60: faces the target; 21.8 + 28.6 < 60: turns toward the body target (rate 0).
        EXPECT_NEAR(rig.unit(1).f32(kYaw), target_x > 150.0f ? 0.2f : 0.0f, 1e-6f);
    }
}

TEST(TurnAndAim, AFloatingUnitEasesItsAttitudeAndSettlesOnTheGround) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_word(b, 1, type_param::kFlags, type_param::kFloats);
        test::set_type_float(b, 1, type_param::kAttitudeRate, 1.0f);  // degrees per frame
        test::set_type_float(b, 1, type_param::kPitchMove, 30.0f);
        test::set_type_float(b, 1, type_param::kFloatLow, 5.0f);
        test::set_type_float(b, 1, type_param::kFallSpeed, -1.0f);
    });
    rig.place(1, 8, 100.0f, 100.0f);  // y 0, the height layer's ground -50 (no model)
    rig.unit(1).set<float>(kRoll, 0.5f);
    UnitSystems units(*rig.sim);
    turn_and_aim(units, 1);
    const UnitRecord& r = rig.unit(1);
    // Pitch toward 30 degrees and roll toward 0, each by 2 degrees (frame step 2).
    EXPECT_NEAR(r.f32(kPitch), 0.0349066f, 1e-6f);
    EXPECT_NEAR(r.f32(kRoll), 0.5f - 0.0349066f, 1e-6f);
    // Above its level (5): falling was set, but at or above the ground with a level of 0 or more
    // the vertical motion ends on the ground at once.
    EXPECT_EQ(r.f32(kY), -50.0f);
    EXPECT_FALSE(bit64(r, kFlagsB, 41));
    EXPECT_EQ(r.f32(kVerticalOffset), 0.0f);
    EXPECT_EQ(r.f32(kVerticalSpeed), 0.0f);

    // A type that does not float: no attitude, no vertical motion.
    rig.unit(2).set<std::int16_t>(kState, 8);
    rig.unit(2).set<float>(kRoll, 0.5f);
    rig.unit(2).set<float>(kVerticalSpeed, 3.0f);
    turn_and_aim(units, 2);
    EXPECT_EQ(rig.unit(2).f32(kRoll), 0.5f);
    EXPECT_EQ(rig.unit(2).f32(kVerticalSpeed), 0.0f);
}

// A floating type's attitude and level by action state, at 1 degree a frame (2 a tick at frame step
// 2): 4 pitches toward half the moving pitch (30), 5 toward the backing pitch (-20), 6 and 7 roll
// toward -10 and +10 degrees, 8 pitches toward 30; 4..7 float at the high offset (-5), 8 at the low
// one (-30). Any other state levels out; 45..47 keep their height as the level, the rest bob: the
// phase grows by the frame step and the level is its sine plus the high offset when the unit is
// above it (heights grow downward), else the larger of the low offset and its height above ground.
// Below its level a unit sinks at |+0x1C| (3), above it rises at |+0x94| (7); exactly at its level
// its vertical speed is 0 and its offset stays (7 before).
TEST(TurnAndAim, AFloatingUnitsAttitudeAndLevelByState) {
    constexpr float kStep = 0.0349066f;  // 2 degrees
    struct Case {
        std::int16_t state;
        float y;  // the ground lies at -50
        float pitch, roll;
        float pitch_after, roll_after, level, speed;
    };
    const Case cases[] = {
        {4, -50.0f, 0.0f, 0.1f, kStep, 0.1f - kStep, -5.0f, 3.0f},
        {5, -50.0f, 0.0f, 0.1f, -kStep, 0.1f - kStep, -5.0f, 3.0f},
        {6, -50.0f, 0.1f, 0.0f, 0.1f, -kStep, -5.0f, 3.0f},
        {7, -50.0f, 0.1f, 0.0f, 0.1f, kStep, -5.0f, 3.0f},
        {8, -50.0f, 0.0f, 0.1f, kStep, 0.1f - kStep, -30.0f, 3.0f},
        {45, -50.0f, 0.1f, 0.1f, 0.1f - kStep, 0.1f - kStep, -50.0f, 3.0f},
        {47, -60.0f, 0.0f, 0.0f, 0.0f, 0.0f, -60.0f, 3.0f},
        {3, -60.0f, 0.1f, 0.1f, 0.1f - kStep, 0.1f - kStep, 0.0348995f - 10.0f, 7.0f},  // 10 above: low side
        {3, -50.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0348995f - 5.0f, 3.0f},  // on the ground: under the high offset
        {4, -55.0f, 0.0f, 0.0f, kStep, 0.0f, 7.0f, 0.0f},             // exactly at its level
        {4, -50.0f, 0.25f, 0.0f, 0.2617994f, 0.0f, -5.0f, 3.0f},       // 1 degree short of 15
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.y);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_word(b, 1, type_param::kFlags, type_param::kFloats);
            test::set_type_float(b, 1, type_param::kAttitudeRate, 1.0f);
            test::set_type_float(b, 1, type_param::kPitchMove, 30.0f);
            test::set_type_float(b, 1, type_param::kPitchBack, -20.0f);
            test::set_type_float(b, 1, type_param::kRollSide, 10.0f);
            test::set_type_float(b, 1, type_param::kFloatHigh, -5.0f);
            test::set_type_float(b, 1, type_param::kFloatLow, -30.0f);
            test::set_type_float(b, 1, type_param::kFallSpeed, -3.0f);
            test::set_type_float(b, 1, type_param::kRiseSpeed, -7.0f);
        });
        rig.place(1, c.state, 100.0f, 100.0f);
        UnitRecord& r = rig.unit(1);
        r.set<float>(kY, c.y);
        r.set<float>(kPitch, c.pitch);
        r.set<float>(kRoll, c.roll);
        r.set<float>(kVerticalOffset, 7.0f);
        r.set<float>(kVerticalSpeed, 9.0f);
        UnitSystems units(*rig.sim);
        turn_and_aim(units, 1);
        const UnitRecord& a = rig.unit(1);
        EXPECT_NEAR(a.f32(kPitch), c.pitch_after, 1e-6f);
        EXPECT_NEAR(a.f32(kRoll), c.roll_after, 1e-6f);
        EXPECT_NEAR(a.f32(kVerticalOffset), c.level, 1e-5f);
        EXPECT_EQ(a.f32(kVerticalSpeed), c.speed);
        if (c.state == 3) {
            EXPECT_EQ(a.s32(kBobPhase), 2);
        }
    }
}

// Layer 0's byte b gives the height b / (255 / (highest - lowest)) + lowest: 0 the lowest ground
// (-50 here), 255 the highest (400).
TEST(MapHeight, LayerZeroBytesSpanTheLowestToTheHighestGround) {
    struct Case {
        std::uint8_t byte;
        float height;
    };
    const Case cases[] = {{0, -50.0f}, {51, 40.0f}, {102, 130.0f}, {255, 400.0f}};
    UnitRig rig(6, [&](test::MissionImageBuilder&, test::StageMap& map) {
        for (std::size_t i = 0; i < std::size(cases); ++i)
            map.set_layer(0, static_cast<int>(i), 0, cases[i].byte);
    });
    UnitSystems units(*rig.sim);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(int{cases[i].byte});
        EXPECT_NEAR(map_height(units, 10.0f * static_cast<float>(i) + 5.0f, 5.0f), cases[i].height, 1e-3f);
    }
}

// A floating type heads for its level above the ground at its sinking speed (+0x1C) while lower
// than the level and at its rising speed (+0x94) while higher; heights grow downward.
TEST(TurnAndAim, AFloatingUnitSinksAndRisesAtItsOwnSpeeds) {
    struct Case {
        float y;
        float speed;
        float y_after;
    };
    // Level 20 above the ground at -50: the goal is -70. From 0 at 3 a frame; from -100 at 7.
    const Case cases[] = {{0.0f, 3.0f, -6.0f}, {-100.0f, 7.0f, -86.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_word(b, 1, type_param::kFlags, type_param::kFloats);
            test::set_type_float(b, 1, type_param::kFloatLow, -20.0f);
            test::set_type_float(b, 1, type_param::kFallSpeed, -3.0f);
            test::set_type_float(b, 1, type_param::kRiseSpeed, 7.0f);
        });
        rig.place(1, 8, 100.0f, 100.0f);
        rig.unit(1).set<float>(kY, c.y);
        UnitSystems units(*rig.sim);
        turn_and_aim(units, 1);
        const UnitRecord& r = rig.unit(1);
        EXPECT_EQ(r.f32(kVerticalSpeed), c.speed);
        EXPECT_EQ(r.f32(kVerticalOffset), -20.0f);
        EXPECT_TRUE(bit64(r, kFlagsB, 41));
        EXPECT_NEAR(r.f32(kY), c.y_after, 1e-4f);
    }
}

// Vertical motion ends when a non-negative offset brings the unit to the ground or below it
// (heights grow downward): exactly on the ground counts.
TEST(TurnAndAim, VerticalMotionEndsExactlyOnTheGround) {
    for (const float y : {-54.0f, -56.0f}) {
        SCOPED_TRACE(y);
        UnitRig rig;
        rig.place(1, 3, 100.0f, 100.0f);  // the height layer's ground: -50
        UnitRecord& r = rig.unit(1);
        r.set<float>(kY, y);
        r.set<float>(kVerticalSpeed, 2.0f);  // 4 a tick at frame step 2
        r.set<float>(kVerticalOffset, 0.0f);
        set_bit64(r, kFlagsB, 41, true);
        UnitSystems units(*rig.sim);
        turn_and_aim(units, 1);
        const UnitRecord& a = rig.unit(1);
        const bool landed = y == -54.0f;
        EXPECT_EQ(a.f32(kY), landed ? -50.0f : -52.0f);
        EXPECT_EQ(bit64(a, kFlagsB, 41), !landed);
        EXPECT_EQ(a.f32(kVerticalSpeed), landed ? 0.0f : 2.0f);
    }
}

// Flag B bit 48 is cleared every turn and set while the unit's height is at or past its vertical
// goal (offset + ground; heights grow downward). Offset -5 over the ground at -50: goal -55.
TEST(TurnAndAim, BitFortyEightMarksAHeightAtOrPastTheVerticalGoal) {
    struct Case {
        const char* name;
        bool vertical;
        float y;
        float y_after;
        bool bit48;
    };
    const Case cases[] = {
        {"reaches the goal exactly", true, -53.0f, -55.0f, true},
        {"past it", true, -60.0f, -58.0f, true},
        {"short of it", true, -50.0f, -52.0f, false},
        {"no vertical motion", false, -50.0f, -50.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRig rig;
        rig.place(1, 3, 100.0f, 100.0f);
        UnitRecord& r = rig.unit(1);
        r.set<float>(kY, c.y);
        r.set<float>(kVerticalSpeed, 1.0f);
        r.set<float>(kVerticalOffset, -5.0f);
        r.set<std::uint64_t>(kFlagsB, test::flag_bit(48) | (c.vertical ? test::flag_bit(41) : 0));
        UnitSystems units(*rig.sim);
        turn_and_aim(units, 1);
        EXPECT_EQ(rig.unit(1).f32(kY), c.y_after);
        EXPECT_EQ(bit64(rig.unit(1), kFlagsB, 48), c.bit48);
    }
}

TEST(PushOutOfBlockedGround, TheUnitsOwnPointIsAcceptedWhenItsGroundKindIsFree) {
    UnitRig rig;
    rig.place(1, 3, 55.0f, 55.0f);
    // The blocking layer the unit reads (the World's) says blocked; the ground kind query (EE) not.
    rig.world.terrain.find_layer(2)->image.at(16 + 5 + 40 * 5) = 1;
    UnitSystems units(*rig.sim);
    EXPECT_EQ(push_out_of_blocked_ground(units, 1), 1);
    EXPECT_EQ(rig.unit(1).f32(kX), 55.0f);
    EXPECT_EQ(rig.unit(1).f32(kZ), 55.0f);
    EXPECT_EQ(rig.unit(1).s32(kStall), 40);
}

TEST(PushOutOfBlockedGround, FreeGroundAndExemptClassesStay) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap& map) {
        test::set_type_word(b, 3, type_param::kMoveClass, 4);
        map.set_layer(2, 5, 5, 1);
    });
    rig.place(1, 3, 155.0f, 155.0f);  // free ground
    rig.place(3, 3, 55.0f, 55.0f);    // blocked, but class 4
    UnitSystems units(*rig.sim);
    EXPECT_EQ(push_out_of_blocked_ground(units, 1), 0);
    EXPECT_EQ(push_out_of_blocked_ground(units, 3), 0);
    EXPECT_EQ(rig.unit(3).f32(kX), 55.0f);
}

TEST(PushOutOfBlockedGround, AUnitOnBlockedGroundMovesToTheNearestFreeRing) {
    UnitRig rig(6, [](test::MissionImageBuilder&, test::StageMap& map) { test::block_cell(map, 5, 5); });
    rig.place(1, 3, 55.0f, 55.0f);
    UnitSystems units(*rig.sim);
    EXPECT_EQ(push_out_of_blocked_ground(units, 1), 1);
    const float x = rig.unit(1).f32(kX);
    const float z = rig.unit(1).f32(kZ);
    EXPECT_FALSE(x >= 50.0f && x < 60.0f && z >= 50.0f && z < 60.0f);
    EXPECT_NEAR(distance_2d(x, z, 55.0f, 55.0f), 10.0f, 1e-3f);  // ring 1
    EXPECT_EQ(rig.unit(1).s32(kStall), 40);
}

// Impassable ground (kind 15 or 16 in layer 4) counts as blocked only while the mission plays
// (mode 5).
TEST(PushOutOfBlockedGround, ImpassableGroundOnlyWhileTheMissionPlays) {
    for (const std::uint8_t mode : {5, 4}) {
        SCOPED_TRACE(int{mode});
        UnitRig rig(6, [](test::MissionImageBuilder&, test::StageMap& map) { map.set_layer(4, 5, 5, 16); });
        rig.sim->mission_mode = mode;
        rig.place(1, 3, 55.0f, 55.0f);
        UnitSystems units(*rig.sim);
        EXPECT_EQ(push_out_of_blocked_ground(units, 1), mode == 5 ? 1 : 0);
        const float x = rig.unit(1).f32(kX), z = rig.unit(1).f32(kZ);
        if (mode == 5) {
            EXPECT_NEAR(distance_2d(x, z, 55.0f, 55.0f), 10.0f, 1e-3f);  // ring 1
        } else {
            EXPECT_EQ(x, 55.0f);
            EXPECT_EQ(z, 55.0f);
        }
    }
}

// Ground whose kind has bit 1 sends the unit 10 toward the map's centre (width x 50, depth x 50)
// at once, without a ring search. The map is made 4 tiles wide and 8 deep: the centre (200, 400).
TEST(PushOutOfBlockedGround, KindBitOneStepsTowardTheMapsCentre) {
    UnitRig rig(6, [](test::MissionImageBuilder&, test::StageMap& map) { map.set_layer(2, 10, 10, 2); });
    rig.world.terrain.depth = 8;
    rig.place(1, 3, 105.0f, 105.0f);
    UnitSystems units(*rig.sim);
    EXPECT_EQ(push_out_of_blocked_ground(units, 1), 1);
    // From (105, 105) toward (200, 400): 95 across, 295 on.
    EXPECT_NEAR(rig.unit(1).f32(kX), 105.0f + 10.0f * 95.0f / 309.919f, 1e-3f);
    EXPECT_NEAR(rig.unit(1).f32(kZ), 105.0f + 10.0f * 295.0f / 309.919f, 1e-3f);
    EXPECT_EQ(rig.unit(1).s32(kStall), 0);
}

TEST(SeparateUnits, AStandingUnitInsideAnothersCircleStepsOut) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_word(b, 3, type_param::kMoveClass, 3);
    });
    rig.place(1, 3, 100.0f, 100.0f);
    rig.place(4, 3, 104.0f, 100.0f);  // 4 apart, same side: inside 7.5
    rig.place(3, 3, 100.0f, 104.0f);
    for (int i : {1, 3, 4}) rig.give_model(i);
    UnitSystems units(*rig.sim);
    EXPECT_FALSE(separate_units(units, 3));  // movement class 3 stays
    EXPECT_EQ(rig.unit(3).f32(kZ), 104.0f);
    rig.unit(3).set<std::int16_t>(kState, 0);
    rig.unit(3).set<std::uint32_t>(kBodyInstance, 0);  // no longer counted

    EXPECT_TRUE(separate_units(units, 1));
    const UnitRecord& r = rig.unit(1);
    // Pushed by 0.2 + 7.5 - 4 + 10 - 4 = 9.7 to a free side of unit 4.
    EXPECT_NEAR(distance_2d(r.f32(kX), r.f32(kZ), 100.0f, 100.0f), 9.7f, 1e-3f);
    EXPECT_GT(distance_2d(r.f32(kX), r.f32(kZ), 104.0f, 100.0f), 7.5f);
    EXPECT_EQ(r.f32(kY), rig.sim->ground_height(r.f32(kX), r.f32(kZ)));
    // Now outside every circle: nothing more.
    const float x = r.f32(kX);
    EXPECT_FALSE(separate_units(units, 1));
    EXPECT_EQ(rig.unit(1).f32(kX), x);
    // A unit without a model is never separated.
    rig.unit(1).set<std::uint32_t>(kBodyInstance, 0);
    rig.unit(1).set<float>(kX, 104.0f);
    rig.unit(1).set<float>(kZ, 101.0f);
    EXPECT_FALSE(separate_units(units, 1));
}

// Unit 1 under way (state 8) from (x, z) toward the waypoint (wx, wz) at the target speed, with the
// flag B word `flags_b` (bit 32: no acceleration).
UnitRecord& moving(UnitRig& rig, float x, float z, float wx, float wz, float target_speed, std::uint64_t flags_b = 0) {
    rig.place(1, 8, x, z);
    UnitRecord& r = rig.unit(1);
    r.set<float>(kWaypointX, wx);
    r.set<float>(kWaypointZ, wz);
    r.set<float>(kTargetSpeed, target_speed);
    r.set<std::uint64_t>(kFlagsB, flags_b);
    return r;
}

TEST(MoveStep, ABlockedStepInRouteStateThreeMarksTheUnitStuckAfterFortyFrames) {
    // Impassable ground all round the unit's cell: neither the step nor an axis alone is free.
    UnitRig rig(6, [](test::MissionImageBuilder&, test::StageMap& map) {
        for (int cz = 4; cz <= 6; ++cz)
            for (int cx = 4; cx <= 6; ++cx)
                if (cx != 5 || cz != 5) map.set_layer(4, cx, cz, 15);
    });
    UnitRecord& r = moving(rig, 55.0f, 55.0f, 80.0f, 80.0f, 6.0f);
    r.set<float>(kSpeed, 6.0f);
    r.set<std::int16_t>(kRouteState, 3);
    UnitSystems units(*rig.sim);
    for (int i = 0; i < 20; ++i) move_step(units, 1);  // the counter reaches 40 (frame step 2)
    EXPECT_EQ(rig.unit(1).s32(kStall), 40);
    EXPECT_FALSE(bit64(rig.unit(1), kFlagsA, 40));
    move_step(units, 1);
    EXPECT_TRUE(bit64(rig.unit(1), kFlagsA, 40));
    EXPECT_EQ(rig.unit(1).f32(kX), 55.0f);
    EXPECT_EQ(rig.unit(1).f32(kZ), 55.0f);

    // In another route state the counter does not run.
    rig.unit(1).set<std::int16_t>(kRouteState, 2);
    rig.unit(1).set<std::int32_t>(kStall, 0);
    move_step(units, 1);
    EXPECT_EQ(rig.unit(1).s32(kStall), 0);
}

TEST(MoveStep, AFreeStepMovesTowardTheWaypointAndAccelerates) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_float(b, 1, type_param::kAcceleration, 0.5f);
    });
    moving(rig, 100.0f, 100.0f, 100.0f, 200.0f, 3.0f).set<std::int32_t>(kStall, 7);  // straight along +z
    UnitSystems units(*rig.sim);
    move_step(units, 1);
    EXPECT_EQ(rig.unit(1).f32(kSpeed), 1.0f);  // 0.5 x frame step 2
    EXPECT_NEAR(rig.unit(1).f32(kZ), 102.0f, 1e-4f);
    EXPECT_EQ(rig.unit(1).f32(kX), 100.0f);
    EXPECT_EQ(rig.unit(1).s32(kStall), 0);
}

// A free step moves x by the speed's x part and z by its z part: along 3-4-5 at speed 5 and frame
// step 2, 6 across and 8 on.
TEST(MoveStep, ADiagonalStepSplitsTheSpeedBetweenTheAxes) {
    UnitRig rig;
    moving(rig, 100.0f, 100.0f, 130.0f, 140.0f, 5.0f, test::flag_bit(32));  // no acceleration
    UnitSystems units(*rig.sim);
    move_step(units, 1);
    EXPECT_NEAR(rig.unit(1).f32(kX), 106.0f, 1e-3f);
    EXPECT_NEAR(rig.unit(1).f32(kZ), 108.0f, 1e-3f);
}

// A blocked diagonal step with both axes free alone: one draw picks x (bit 16 of the new seed
// clear) or z. The unit at (55, 55) heads for (95, 95) at 5 a frame: the step and the point 10 on
// along both axes lie in the blocked cell (6, 6); 10 along x alone or z alone is free.
TEST(MoveStep, ABlockedDiagonalTakesTheAxisADrawPicks) {
    struct Case {
        std::uint32_t seed;
        float x, z;
    };
    const Case cases[] = {{0x0, 65.0f, 55.0f}, {0x10000, 55.0f, 65.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        UnitRig rig(6, [](test::MissionImageBuilder&, test::StageMap& map) { test::block_cell(map, 6, 6); });
        moving(rig, 55.0f, 55.0f, 95.0f, 95.0f, 5.0f, test::flag_bit(32));
        rig.sim->seed = c.seed;
        const std::uint64_t draws = rig.sim->draw_count;
        UnitSystems units(*rig.sim);
        move_step(units, 1);
        EXPECT_EQ(rig.unit(1).f32(kX), c.x);
        EXPECT_EQ(rig.unit(1).f32(kZ), c.z);
        EXPECT_EQ(rig.sim->draw_count, draws + 1);
    }
}

// A step straight along z into blocked ground has no x part: x is not tried alone, so neither axis
// is free and the stall counter of route state 3 runs.
TEST(MoveStep, AStraightBlockedStepCountsTheStall) {
    UnitRig rig(6, [](test::MissionImageBuilder&, test::StageMap& map) { test::block_cell(map, 5, 6); });
    moving(rig, 55.0f, 55.0f, 55.0f, 95.0f, 5.0f, test::flag_bit(32)).set<std::int16_t>(kRouteState, 3);
    UnitSystems units(*rig.sim);
    move_step(units, 1);
    EXPECT_EQ(rig.unit(1).f32(kZ), 55.0f);
    EXPECT_EQ(rig.unit(1).s32(kStall), 2);
}

// Flag B bit 33 holds the unit in place (its speed still changes); bit 41 (vertical motion) keeps
// its height off the ground. A moved unit takes the surface word of the last terrain query.
TEST(MoveStep, HeldInPlaceVerticalMotionAndTheSurfaceWord) {
    struct Case {
        const char* name;
        std::uint64_t flags_b;
        float z_after, y_after;
    };
    const Case cases[] = {
        {"free", 0, 110.0f, -50.0f},  // on the flat ground of the height layer
        {"held in place", test::flag_bit(33), 100.0f, -80.0f},
        {"in vertical motion", test::flag_bit(41), 110.0f, -80.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRig rig;
        moving(rig, 100.0f, 100.0f, 100.0f, 200.0f, 5.0f, test::flag_bit(32) | c.flags_b).set<float>(kY, -80.0f);
        rig.sim->terrain_result[6] = 0x34;
        rig.sim->terrain_result[7] = 0x12;
        UnitSystems units(*rig.sim);
        move_step(units, 1);
        const UnitRecord& a = rig.unit(1);
        EXPECT_EQ(a.f32(kSpeed), 5.0f);
        EXPECT_EQ(a.f32(kZ), c.z_after);
        EXPECT_EQ(a.f32(kY), c.y_after);
        EXPECT_EQ(a.u16(kSurface), c.flags_b == test::flag_bit(33) ? 0 : 0x1234);
    }
}

// A unit with a model of movement class 1 or 7 damages the map object its step runs into.
TEST(MoveStep, WalkersAndClassSevenDamageMapObjects) {
    struct Case {
        std::int32_t move_class;
        bool model;
        bool damages;
    };
    const Case cases[] = {{1, true, true}, {7, true, true}, {2, true, false}, {1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move_class);
        SCOPED_TRACE(c.model);
        UnitRig rig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_word(b, 1, type_param::kMoveClass, static_cast<std::uint32_t>(c.move_class));
        });
        int damaged = 0;
        rig.sim->routines.damage_map_object = [&damaged](Simulation&, std::int32_t) { ++damaged; };
        moving(rig, 100.0f, 100.0f, 100.0f, 200.0f, 5.0f);
        if (c.model) rig.give_model(1);
        UnitSystems units(*rig.sim);
        move_step(units, 1);
        EXPECT_EQ(damaged, c.damages ? 1 : 0);
    }
}

// The side step of a mover 6 along +x from its obstacle, 10 + 10 - 6 = 14 long, a quarter turn off
// the reference direction: the obstacle's yaw when it moves, else the mover's yaw turned back.
// The mover lying on the reference's left (angle_compare < 0) steps on a quarter turn added.
TEST(SidestepDirection, AQuarterTurnOffTheReferenceOnTheMoversSide) {
    struct Case {
        const char* name;
        float obstacle_speed, obstacle_yaw, mover_yaw;
        float dx, dz;
    };
    const Case cases[] = {
        // Reference 0.5 - pi: the mover lies on its left; the step goes along -(sin, cos)(ref + pi/2).
        {"obstacle standing", 0.0f, 0.0f, 0.5f, 12.2862f, -6.71196f},
        // Reference 0.3: the mover lies on its right; the step goes along -(sin, cos)(ref - pi/2).
        {"obstacle moving", 1.0f, 0.3f, 0.5f, 13.3747f, -4.13728f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRig rig;
        rig.place(1, 3, 100.0f, 100.0f);  // the obstacle
        rig.place(4, 3, 106.0f, 100.0f);  // the mover
        rig.unit(1).set<float>(kTargetSpeed, c.obstacle_speed);
        rig.unit(1).set<float>(kYaw, c.obstacle_yaw);
        rig.unit(4).set<float>(kYaw, c.mover_yaw);
        UnitSystems units(*rig.sim);
        float dx = 0.0f, dz = 0.0f;
        EXPECT_TRUE(sidestep_direction(units, 10.0f, dx, dz, 1, 4));
        EXPECT_NEAR(dx, c.dx, 1e-3f);
        EXPECT_NEAR(dz, c.dz, 1e-3f);
    }
}

TEST(MoveStep, BumpingIntoAStandingUnitSendsTheYieldingOneASideStep) {
    UnitRig rig;
    moving(rig, 100.0f, 100.0f, 100.0f, 200.0f, 1.0f, test::flag_bit(32)).set<float>(kSpeed, 1.0f);
    rig.place(4, 3, 100.0f, 106.0f);  // same side, standing in the way
    UnitSystems units(*rig.sim);
    move_step(units, 1);
    // Unit 4 stands and neither has the right of way: unit 4 gives way with a step-move order.
    EXPECT_EQ(rig.command(4).s16(command_field::kOrderKind), 4);
    const float gx = static_cast<float>(rig.command(4).s32(command_field::kGoalX)) / 16.0f;
    const float gz = static_cast<float>(rig.command(4).s32(command_field::kGoalZ)) / 16.0f;
    EXPECT_GT(distance_2d(gx, gz, 100.0f, 106.0f), 1.0f);
    // The side step reaches 10 past touching: 10 + 10 - the 6 between them (in sixteenths).
    EXPECT_NEAR(distance_2d(gx, gz, 100.0f, 106.0f), 14.0f, 0.1f);
    EXPECT_EQ(rig.command(1).s16(command_field::kOrderKind), -1);
}

}  // namespace
}  // namespace mr
