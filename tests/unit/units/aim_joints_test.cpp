// Aim joints: the yaw joints' steps and limits, the aimed bit, the relaxed aim, the pitch and
// launch elevation, the copy into the body instance and the launch elevation over the terrain.
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/units/aim_joints.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <functional>

namespace mr {
namespace {
using namespace unit_field;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

constexpr float kHalfPiRadians = 1.5707964f;  // 90 degrees through the double conversion

// Unit 27 (type 3) at (100, 100), yaw 0, frame step 2. Type 3: joint rate 0.05 (W = 0.1), yaw
// limits `limit` degrees, pitch and launch elevation -90..90 degrees, fixed heights 5 up (-5);
// only joint 0 has a bone unless `all_bones`.
struct AimRig {
    explicit AimRig(float limit = 360.0f, bool all_bones = false,
                    const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              b.frame_delta(2).focused_unit(0);
              for (int t = 0; t < MissionImageBuilder::kUnitTypes; ++t) {
                  test::set_type_float(b, t, 0x08, 0.05f);
                  for (std::uint32_t o : {0x38u, 0x3Cu, 0x40u}) test::set_type_float(b, t, o, limit);
                  test::set_type_float(b, t, 0x30, -90.0f);
                  test::set_type_float(b, t, 0x34, 90.0f);
                  test::set_type_float(b, t, 0xB4, -90.0f);
                  test::set_type_float(b, t, 0xB8, 90.0f);
                  for (std::uint32_t o :
                       {type_param::kLowHeight, type_param::kEyeHeight, type_param::kHighHeight})
                      test::set_type_float(b, t, o, -5.0f);
                  if (!all_bones)
                      for (std::uint32_t o : {0x04u, 0x0Cu}) b.put32(b.unit_point_table(t) + o, 0xFFFFFFFF);
              }
              if (more) more(b);
          }) {
        rig.place(27, 3, 100.0f, 100.0f);
    }
    // A target at heading h (radians) from unit 27, 50 away.
    void target_at(int i, float h) {
        float dz = 0.0f;
        float dx = 0.0f;
        ee_sincos(h, 50.0f, dz, dx);
        rig.place(i, 3, 100.0f + dx, 100.0f + dz);
        rig.unit(27).set<std::int16_t>(kTarget, static_cast<std::int16_t>(i));
    }
    void step(int unit = 27) {
        UnitSystems u(*rig.sim);
        aim_joints(u, unit);
    }
    float c(int j) { return rig.unit(27).f32(kJointC + 4u * static_cast<std::size_t>(j)); }
    float a(int j) { return rig.unit(27).f32(kJointA + 4u * static_cast<std::size_t>(j)); }
    void set_c(int j, float v) { rig.unit(27).set<float>(kJointC + 4u * static_cast<std::size_t>(j), v); }
    bool aimed() { return bit64(rig.unit(27), kFlagsA, 32); }
    UnitRig rig;
};

TEST(AimJoints, WithoutATargetClassesTwoThreeFourSevenKeepEverything) {
    struct Case {
        std::uint32_t target_class;
        bool keeps;
    };
    const Case cases[] = {{2, true}, {3, true}, {4, true}, {7, true}, {0, false}, {5, false}, {8, false}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.target_class);
        AimRig f(360.0f, true, [&](MissionImageBuilder& b) {
            test::set_type_word(b, 3, type_param::kMoveClass, cs.target_class);
        });
        UnitRecord& r = f.rig.unit(27);
        r.set<float>(kYawGoal, 1.0f);
        r.set<float>(kPitchGoal, 0.5f);
        r.set<std::uint64_t>(kFlagsA, flag_bit(32));
        for (int j = 0; j < 4; ++j) {
            f.set_c(j, 0.25f * static_cast<float>(j + 1));
            r.set<float>(kJointA + 4u * static_cast<std::size_t>(j), 0.3f);
        }
        const UnitRecord before = r;
        f.step();
        const UnitRecord& after = f.rig.unit(27);
        if (cs.keeps) {
            for (std::size_t o = kPitchGoal; o < kJointBone; ++o)
                ASSERT_EQ(after.bytes[o], before.bytes[o]) << o;
            for (std::size_t o = kJointA; o < kJointB + 36; ++o)
                ASSERT_EQ(after.bytes[o], before.bytes[o]) << o;
            EXPECT_TRUE(bit64(after, kFlagsA, 32));
        } else {
            EXPECT_EQ(after.f32(kYawGoal), 0.0f);  // E = 2 pi: all the way in one turn
            EXPECT_EQ(after.f32(kPitchGoal), 0.0f);
            EXPECT_FALSE(bit64(after, kFlagsA, 32));
        }
    }
}

// The focused unit aims with the camera in camera mode 2: its yaw goal turns to the camera's yaw
// less its own, its pitch goal to the camera's pitch less the aim offset. In another mode, without
// a target, it keeps its yaw goal and relaxes its pitch goal.
TEST(AimJoints, TheFocusedUnitAimsWithTheCameraInModeTwo) {
    for (const std::uint16_t mode : {std::uint16_t{2}, std::uint16_t{3}}) {
        SCOPED_TRACE(mode);
        AimRig f(360.0f, true, [](MissionImageBuilder& b) {
            b.focused_unit(27);
            b.put_float(0x310A00, 1.0f);                            // the camera's yaw
            b.put_float(0x310920, 0.3f).put_float(0x310998, 0.1f);  // its pitch and the aim offset
        });
        f.rig.sim->memory().write16(0x3109A4, mode);
        UnitRecord& r = f.rig.unit(27);
        r.set<std::int16_t>(kTarget, -1);
        r.set<float>(kYaw, 0.25f);
        r.set<float>(kYawGoal, 0.4f);
        r.set<float>(kPitchGoal, 0.5f);
        f.step();
        EXPECT_EQ(f.rig.unit(27).f32(kYawGoal), mode == 2 ? 0.75f : 0.4f);
        EXPECT_EQ(f.rig.unit(27).f32(kPitchGoal), mode == 2 ? ee_sub(0.3f, 0.1f) : 0.0f);
    }
}

// In camera mode 2 the focused unit with a target aims at the target, not along the camera.
TEST(AimJoints, TheFocusedUnitWithATargetAimsAtItInModeTwo) {
    AimRig f(360.0f, true, [](MissionImageBuilder& b) {
        b.focused_unit(27);
        b.put_float(0x310A00, -1.0f);                           // the camera's yaw
        b.put_float(0x310920, 0.3f).put_float(0x310998, 0.1f);  // its pitch and the aim offset
    });
    f.rig.sim->memory().write16(0x3109A4, 2);
    f.target_at(28, 1.0f);
    f.rig.unit(28).set<float>(kY, 45.0f);  // aim point 45 below the eye, 50 away
    f.set_c(0, 0.95f);
    f.step();
    const UnitRecord& r = f.rig.unit(27);
    EXPECT_NEAR(r.f32(kYawGoal), 1.0f, 1e-5f);
    EXPECT_NEAR(f.c(0), 1.0f, 1e-5f);  // the whole turn left to joint 0, within a step
    EXPECT_NEAR(f.c(1), 0.1f, 1e-6f);
    EXPECT_NEAR(f.c(2), 0.1f, 1e-6f);
    EXPECT_NEAR(r.f32(kPitchGoal), ee_atan2f(-45.0f, 50.0f), 1e-6f);
}

// Without a target the yaw joints relax in a chain: joint 0 toward what the others leave of the
// goal, joint 1 toward half of joint 0, joint 2 toward half of joint 1, each by at most W.
TEST(AimJoints, RelaxingJointsFollowHalfTheJointBefore) {
    AimRig f(360.0f, true,
             [](MissionImageBuilder& b) { test::set_type_word(b, 3, type_param::kMoveClass, 0); });
    UnitRecord& r = f.rig.unit(27);
    r.set<std::int16_t>(kTarget, -1);
    f.set_c(0, 0.5f);
    f.set_c(1, 0.2f);
    f.set_c(2, 0.05f);
    f.step();
    EXPECT_FLOAT_EQ(f.c(0), 0.4f);  // toward -0.25
    EXPECT_FLOAT_EQ(f.c(1), 0.2f);  // already at half of 0.4
    EXPECT_FLOAT_EQ(f.c(2), 0.1f);  // half of 0.2, reached
    // Within a step of its share, joint 0 takes exactly what joints 1 and 2 leave of the goal.
    f.set_c(0, -0.2f);
    f.set_c(1, 0.2f);
    f.set_c(2, 0.05f);
    f.step();
    EXPECT_FLOAT_EQ(f.c(0), -0.25f);
    EXPECT_FLOAT_EQ(f.c(1), 0.1f);
    EXPECT_FLOAT_EQ(f.c(2), 0.05f);
}

TEST(AimJoints, FullTurnLimitCrossesTheSeamNinetyDegreesClampsAndStepsLinearly) {
    // The target lies at heading -3.0, the joint at +3.0: the short way is across the seam.
    {
        AimRig f(360.0f);
        f.target_at(28, -3.0f);
        f.set_c(0, 3.0f);
        f.step();
        EXPECT_EQ(f.c(0), 3.0f + 0.1f);  // toward the seam
        f.step();
        EXPECT_EQ(f.c(0), 3.0f + 0.1f + 0.1f);  // past pi, not wrapped
        f.step();
        EXPECT_NEAR(f.c(0), -3.0f, 1e-4f);  // wrapped: 0.083 short of the target, reached
        EXPECT_EQ(f.c(1), 0.0f);
        EXPECT_EQ(f.c(2), 0.0f);
    }
    {
        AimRig f(90.0f);
        f.target_at(28, -3.0f);
        f.set_c(0, 3.0f);
        f.step();
        EXPECT_EQ(f.c(0), kHalfPiRadians);  // 2.9 linearly, then clamped
        f.step();
        EXPECT_EQ(f.c(0), kHalfPiRadians - 0.1f);  // the long way, through 0
        f.set_c(0, -1.5f);
        f.step();
        EXPECT_EQ(f.c(0), -kHalfPiRadians);
    }
}

TEST(AimJoints, YawJointsShareTheTurn) {
    AimRig f(360.0f, true);
    f.target_at(28, 1.0f);
    f.set_c(1, 0.2f);
    f.set_c(2, 0.3f);
    f.step();
    // Joint 0 aims at what joints 1 and 2 leave; joint 1 at what joint 2 leaves; joint 2 at all.
    const float d = f.rig.unit(27).f32(kYawGoal);
    EXPECT_NEAR(d, 1.0f, 1e-5f);
    EXPECT_EQ(f.c(0), step_toward(0.0f, d - 0.3f - 0.2f, 0.1f));
    EXPECT_EQ(f.c(1), 0.2f + 0.1f);
    EXPECT_EQ(f.c(2), 0.3f + 0.1f);
    // Within a step of its share, joint 0 takes exactly what joints 1 and 2 leave.
    AimRig g(360.0f, true);
    g.target_at(28, 1.0f);
    g.set_c(0, 0.45f);
    g.set_c(1, 0.2f);
    g.set_c(2, 0.3f);
    g.step();
    EXPECT_NEAR(g.c(0), g.rig.unit(27).f32(kYawGoal) - 0.3f - 0.2f, 1e-6f);
}

// With a target at heading 1: joint 1 aims at what joint 2 leaves, joint 2 at the whole turn,
// each inside its limit; a joint without a bone is held straight.
TEST(AimJoints, MiddleAndLastJointsTakeTheirShareInsideTheirLimits) {
    const float thirty = ee_d2f(ee_dmul(30.0f, unit_angle::kRadiansPerDegree));
    struct Case {
        const char* name;
        float limit;
        bool all_bones;
        float c1, c2;
        float c1_after, c2_after;
    };
    const Case cases[] = {
        {"joint 1 within a step of its share", 360.0f, true, 0.65f, 0.3f, 0.7f, 0.4f},
        {"joint 1 stops at its limit", 30.0f, true, 0.5f, 0.0f, thirty, 0.1f},
        {"joint 2 stops at its limit", 30.0f, true, 0.0f, 0.5f, 0.1f, thirty},
        {"joints 1 and 2 without bones", 360.0f, false, 0.2f, 0.3f, 0.0f, 0.0f},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        AimRig f(cs.limit, cs.all_bones);
        f.target_at(28, 1.0f);
        f.set_c(1, cs.c1);
        f.set_c(2, cs.c2);
        f.step();
        EXPECT_NEAR(f.c(1), cs.c1_after, 1e-6f);
        EXPECT_NEAR(f.c(2), cs.c2_after, 1e-6f);
    }
}

// With joint 0 alone, the aimed bit tells whether what joints 1 and 2 leave of the turn lies
// within a degree of straight ahead, wherever joint 0 stands.
TEST(AimJoints, WithoutAMiddleJointAimedMeansTheTurnLeftIsBelowOneDegree) {
    struct Case {
        float heading;
        float c2;
        bool aimed;
    };
    const Case cases[] = {{1.0f, 0.0f, false}, {0.01f, 0.0f, true}, {-0.01f, 0.0f, true},
                          {0.02f, 0.0f, false}, {1.0f, 0.995f, true}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.heading << " " << cs.c2);
        AimRig f;
        f.target_at(28, cs.heading);
        f.set_c(0, cs.heading);
        f.set_c(2, cs.c2);
        f.rig.unit(27).set<std::uint64_t>(kFlagsA, cs.aimed ? 0 : flag_bit(32));
        f.step();
        EXPECT_EQ(f.aimed(), cs.aimed);
    }
}

// Flag B bit 34 relaxes one unit's yaw goal and bit 42 its pitch goal, target or not.
TEST(AimJoints, FlagsRelaxOneUnitsGoals) {
    for (const int bit : {0, 34, 42}) {
        SCOPED_TRACE(bit);
        AimRig f(360.0f, true);
        f.target_at(28, 1.0f);
        f.rig.unit(28).set<float>(kY, f.rig.unit(27).f32(kY) + 20.0f);  // above: a pitch goal
        UnitRecord& r = f.rig.unit(27);
        r.set<float>(kYawGoal, 2.0f);
        r.set<float>(kPitchGoal, -1.0f);
        r.set<std::uint64_t>(kFlagsB, bit != 0 ? flag_bit(bit) : 0);
        f.step();
        if (bit == 34) {
            EXPECT_EQ(r.f32(kYawGoal), 0.0f);
        } else {
            EXPECT_NEAR(r.f32(kYawGoal), 1.0f, 1e-5f);
        }
        if (bit == 42) {
            EXPECT_EQ(r.f32(kPitchGoal), 0.0f);
        } else {
            EXPECT_LT(r.f32(kPitchGoal), -0.1f);
        }
    }
}

TEST(AimJoints, AimedBelowOneDegree) {
    struct Case {
        float short_of;  // joint 1's start short of the direction (pi/2, straight along +x)
        bool aimed;
    };
    // W is 0.0002: one turn closes that much.
    const Case cases[] = {{0.0f, true}, {0.0170f, true}, {0.0178f, false}, {0.5f, false}, {-0.0170f, true}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.short_of);
        AimRig f(360.0f, true, [](MissionImageBuilder& b) { test::set_type_float(b, 3, 0x08, 0.0001f); });
        f.rig.place(28, 3, 150.0f, 100.0f);
        f.rig.unit(27).set<std::int16_t>(kTarget, 28);
        f.rig.unit(27).set<std::uint64_t>(kFlagsA, cs.aimed ? 0 : flag_bit(32));
        f.set_c(1, 1.5707964f - cs.short_of);
        f.step();
        EXPECT_EQ(f.aimed(), cs.aimed);
    }
}

TEST(AimJoints, WithoutYawBonesTheAimedBitIsKeptAndCounted) {
    AimRig f(360.0f, false, [](MissionImageBuilder& b) { b.put32(b.unit_point_table(3), 0xFFFFFFFF); });
    f.target_at(28, 1.0f);
    for (bool bit : {true, false}) {
        f.rig.unit(27).set<std::uint64_t>(kFlagsA, bit ? flag_bit(32) : 0);
        f.step();
        EXPECT_EQ(f.aimed(), bit);
        EXPECT_EQ(f.c(0), 0.0f);
    }
    EXPECT_EQ(f.rig.sim->by_name_counters().begin()->second, 2u);
}

TEST(AimJoints, RelaxByteRelaxesEveryUnitsGoals) {
    for (int frame : {1, 0}) {
        SCOPED_TRACE(frame);
        AimRig f(360.0f, true, [&](MissionImageBuilder& b) {
            b.frame_delta(static_cast<std::uint32_t>(frame)).put8(0x3A93A4, 1);
            test::set_type_word(b, 3, type_param::kMoveClass, 7);
        });
        f.target_at(28, 1.0f);
        f.rig.place(29, 3, 300.0f, 300.0f);  // class 7 without a target: would keep everything
        for (int i : {27, 29}) {
            f.rig.unit(i).set<float>(kYawGoal, 2.0f);
            f.rig.unit(i).set<float>(kPitchGoal, -1.0f);
            f.rig.unit(i).set<std::uint64_t>(kFlagsA, flag_bit(32));
            f.step(i);
            EXPECT_EQ(f.rig.unit(i).f32(kYawGoal), frame == 0 ? 2.0f : 0.0f) << i;
            EXPECT_EQ(f.rig.unit(i).f32(kPitchGoal), frame == 0 ? -1.0f : 0.0f) << i;
            EXPECT_FALSE(bit64(f.rig.unit(i), kFlagsA, 32)) << i;
        }
    }
}

TEST(AimJoints, PitchFollowsTheEyeToAimHeightAndLaunchElevationTheWeapon) {
    enum Launch { ToPitch, ToZero, Kept };
    struct Case {
        const char* name;
        std::function<void(AimRig&)> change;
        Launch launch;
    };
    const Case cases[] = {
        {"aims", {}, ToPitch},
        {"skip the shot", [](AimRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsB, flag_bit(39)); },
         ToZero},
        {"held back", [](AimRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(33)); }, ToZero},
        {"class 2 weapon", [](AimRig& f) { f.rig.unit(27).set<std::int16_t>(kWeapon, 2); }, ToZero},
        {"launcher firing",
         [](AimRig& f) {
             f.rig.unit(27).set<std::int16_t>(kWeapon, 1);
             f.rig.unit(27).set<std::uint64_t>(kFlagsB, 2);
         },
         Kept},
        {"launcher idle", [](AimRig& f) { f.rig.unit(27).set<std::int16_t>(kWeapon, 1); }, ToPitch},
        {"class 9 not exactly 9",
         [](AimRig& f) {
             f.rig.unit(27).set<std::int16_t>(kWeapon, 3);
             f.rig.unit(27).set<std::uint64_t>(kFlagsB, 1);
         },
         ToPitch},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        AimRig f(360.0f, false, [](MissionImageBuilder& b) {
            test::set_weapon_word(b, 1, 0x0C, 9);
            test::set_weapon_word(b, 2, 0x0C, 0x12);
            test::set_weapon_word(b, 3, 0x0C, 0x19);
        });
        f.target_at(28, 0.0f);
        f.rig.unit(28).set<float>(kY, 45.0f);  // aim point at 40: 45 below the eye at -5, 50 away
        f.rig.unit(27).set<float>(kPitch, 0.25f);
        f.rig.unit(27).set<float>(kLaunchPitch, -0.7f);
        if (cs.change) cs.change(f);
        f.step();
        const float n = ee_atan2f(-45.0f, 50.0f);  // -0.73
        EXPECT_EQ(f.rig.unit(27).f32(kPitchGoal), n - 0.25f);
        EXPECT_EQ(f.a(0), -0.1f);
        EXPECT_EQ(f.a(3), cs.launch == ToPitch ? n : cs.launch == ToZero ? -0.7f + 0.1f : -0.7f);
    }
}

TEST(AimJoints, PitchAndLaunchElevationStayInsideTheTypeLimits) {
    AimRig f(360.0f, false, [](MissionImageBuilder& b) {
        test::set_type_float(b, 3, 0x30, -10.0f);
        test::set_type_float(b, 3, 0xB4, 20.0f);
        test::set_type_float(b, 3, 0xB8, 30.0f);
    });
    f.target_at(28, 0.0f);
    f.rig.unit(28).set<float>(kY, 45.0f);
    f.step();
    const float ten = ee_d2f(ee_dmul(-10.0f, unit_angle::kRadiansPerDegree));
    EXPECT_EQ(f.a(0), -0.1f);
    f.step();
    EXPECT_EQ(f.a(0), ten);  // -0.2 is below -10 degrees
    EXPECT_EQ(f.a(3), ee_d2f(ee_dmul(20.0f, unit_angle::kRadiansPerDegree)));

    // A target high above: both rise a step a turn and stop at the highest, 10 degrees.
    AimRig g(360.0f, false, [](MissionImageBuilder& b) {
        test::set_type_float(b, 3, 0x34, 10.0f);
        test::set_type_float(b, 3, 0xB8, 10.0f);
    });
    g.target_at(28, 0.0f);
    g.rig.unit(28).set<float>(kY, -100.0f);
    g.step();
    EXPECT_EQ(g.a(0), 0.1f);
    EXPECT_EQ(g.a(3), 0.1f);
    g.step();
    const float ten_up = ee_d2f(ee_dmul(10.0f, unit_angle::kRadiansPerDegree));
    EXPECT_EQ(g.a(0), ten_up);
    EXPECT_EQ(g.a(3), ten_up);
}

TEST(AimJoints, JointsAreCopiedIntoTheBodyInstanceWithTheirSigns) {
    AimRig f(360.0f, true, [](MissionImageBuilder& b) {
        b.put32(b.unit_point_table(0) + 0x08, 2);  // the target's (unit 28, type 0) aim bone
        b.put32(b.unit_point_table(3) + 0x44, 0x5A5A);
    });
    const std::uint32_t instance = f.rig.give_model(27);
    f.rig.sim->memory().write32(instance + 0x28, instance + 0x400);  // bone positions, y 0
    f.target_at(28, 1.0f);
    f.rig.unit(28).set<float>(kY, 45.0f);
    // The target's body puts its aim bone (bone 2) 30 up; unit 27's eye bone (bone 0) lies at 0,
    // not at the eye height's -5.
    const std::uint32_t target_instance = f.rig.give_model(28);
    f.rig.sim->memory().write32(target_instance + 0x28, target_instance + 0x400);
    f.rig.sim->memory().write_float(target_instance + 0x400 + 16 * 2 + 4, 30.0f);
    f.rig.unit(27).set<float>(kScale, 0.75f);
    f.rig.unit(27).set<float>(kJointB + 12, 0.4f);
    f.step();
    SimMemory m = f.rig.sim->memory();
    const UnitRecord& r = f.rig.unit(27);
    EXPECT_NEAR(r.f32(kPitchGoal), ee_atan2f(-30.0f, 50.0f), 1e-6f);
    EXPECT_EQ(m.read32(instance + 0x118), 0x5A5Au);
    for (int j : {0, 1, 2, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE(j);
        const auto o = 4u * static_cast<std::uint32_t>(j);
        EXPECT_EQ(static_cast<std::int32_t>(m.read32(instance + 0x78 + o)), j <= 3 ? 0 : -1);
        EXPECT_EQ(m.read_float(instance + 0xA0 + o), -r.f32(kJointA + o));
        EXPECT_EQ(m.read_float(instance + 0xC8 + o), r.f32(kJointB + o));
        EXPECT_EQ(m.read_float(instance + 0xF0 + o), -r.f32(kJointC + o));
    }
    EXPECT_GT(f.c(2), 0.0f);
    EXPECT_LT(m.read_float(instance + 0xF0 + 8), 0.0f);
    EXPECT_LT(f.a(0), 0.0f);
    EXPECT_GT(m.read_float(instance + 0xA0), 0.0f);
    // The swing joint 3 (no lock) relaxes toward 0 at the relax rate, 0 in this image.
    EXPECT_EQ(f.rig.unit(27).f32(kJointB + 12), 0.4f);
    EXPECT_EQ(m.read_float(instance + 0x128), 0.75f);
}

// A type whose point +0x18 differs from +0x2C has a fourth joint: it swings in place of joint 3
// and is copied into the body instance after it.
TEST(AimJoints, ASeparateFourthJointSwingsAndIsCopiedInsteadOfTheThird) {
    for (const bool separate : {false, true}) {
        SCOPED_TRACE(separate);
        AimRig f(360.0f, true, [&](MissionImageBuilder& b) {
            b.put_float(0x3A7AA0, 0.05f);  // the swing's relax rate: 0.1 a turn at frame step 2
            if (separate) b.put32(b.unit_point_table(3) + 0x18, 3);
        });
        const std::uint32_t instance = f.rig.give_model(27);
        SimMemory m = f.rig.sim->memory();
        m.write32(instance + 0x28, instance + 0x400);
        m.write32(instance + 0x78 + 16, 0x77);
        UnitRecord& r = f.rig.unit(27);
        for (const std::size_t j : {3u, 4u}) {
            r.set<float>(kJointB + 4 * j, 0.4f);
            f.set_c(static_cast<int>(j), 0.7f);
        }
        f.step();
        const int swung = separate ? 4 : 3;
        const int kept = separate ? 3 : 4;
        EXPECT_NEAR(r.f32(kJointB + 4u * static_cast<std::size_t>(swung)), 0.3f, 1e-6f);
        EXPECT_EQ(f.c(swung), 0.0f);
        EXPECT_EQ(r.f32(kJointB + 4u * static_cast<std::size_t>(kept)), 0.4f);
        EXPECT_EQ(f.c(kept), 0.7f);
        EXPECT_EQ(m.read32(instance + 0x78 + 16), separate ? 3u : 0x77u);
        EXPECT_NEAR(m.read_float(instance + 0xC8 + 16), separate ? 0.3f : 0.0f, 1e-6f);
    }
}

// The swinging joint 3 of unit 27 (bone 0 of its body instance, frame step 2): threshold 0.1, relax
// rate 0.05 per frame, 0.4 and -0.45 taken beyond +-pi/6. The measure is |2 x m1| of the bone's
// matrix.
TEST(SwingJoint, SwingTurnsBackOnARisingMeasureAndIsTakenBackBeyondASixthOfPi) {
    struct Case {
        const char* name;
        std::int16_t lock;
        std::uint64_t flags_a, flags_b;
        float m1, previous, speed, b;
        float speed_after, b_after;
    };
    const Case cases[] = {
        {"rising measure turns the swing back", 1, 0, 0, 0.1f, 0.1f, 0.05f, 0.2f, -0.05f, 0.15f},
        {"falling measure keeps its way", 1, 0, 0, 0.1f, 0.3f, 0.05f, 0.2f, 0.05f, 0.25f},
        {"rising, swinging down turns up", 1, 0, 0, 0.1f, 0.1f, -0.05f, -0.2f, 0.05f, -0.15f},
        {"below the threshold: speed reset, joint kept", 1, 0, 0, 0.03f, 0.3f, -0.02f, 0.2f, 0.1f, 0.2f},
        {"past +pi/6", 1, 0, 0, 0.1f, 0.3f, 0.05f, 0.5f, 0.05f, 0.4f},
        {"just below +pi/6", 1, 0, 0, 0.1f, 0.3f, 0.02f, 0.5f, 0.02f, 0.52f},
        {"past -pi/6", 1, 0, 0, 0.1f, 0.3f, -0.05f, -0.5f, -0.05f, -0.45f},
        {"just above -pi/6", 1, 0, 0, 0.1f, 0.3f, -0.02f, -0.5f, -0.02f, -0.52f},
        {"no lock relaxes toward 0", 0, 0, 0, 0.1f, 0.1f, 0.05f, 0.3f, 0.05f, 0.2f},
        {"flag B bit 39 relaxes", 1, 0, flag_bit(39), 0.1f, 0.1f, 0.05f, -0.3f, 0.05f, -0.2f},
        {"flag A bit 33 relaxes", 1, flag_bit(33), 0, 0.1f, 0.1f, 0.05f, 0.3f, 0.05f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AimRig f(360.0f, false, [](MissionImageBuilder& b) {
            b.put_float(0x3A7AA0, 0.05f).put_float(0x3A7AA4, 0.1f);
            b.put_float(0x3A7AA8, 0.4f).put_float(0x3A7AAC, -0.45f);
        });
        const std::uint32_t instance = f.rig.give_model(27);
        SimMemory m = f.rig.sim->memory();
        m.write32(instance + 0x24, instance + 0x400);
        m.write_float(instance + 0x400 + 0x04, c.m1);
        m.write_float(instance + 0x400 + 0x34, 7.0f);
        UnitRecord& r = f.rig.unit(27);
        r.set<std::int32_t>(kJointBone + 12, 0);
        r.set<std::int16_t>(kLockState, c.lock);
        r.set<std::uint64_t>(kFlagsA, c.flags_a);
        r.set<std::uint64_t>(kFlagsB, c.flags_b);
        r.set<float>(kSwingMeasure, c.previous);
        r.set<float>(kSwingSpeed, c.speed);
        r.set<float>(kJointB + 12, c.b);
        f.set_c(3, 1.0f);
        UnitSystems u(*f.rig.sim);
        swing_joint(u, 27, 3);
        EXPECT_NEAR(r.f32(kJointB + 12), c.b_after, 1e-6f);
        EXPECT_NEAR(r.f32(kSwingSpeed), c.speed_after, 1e-6f);
        EXPECT_EQ(f.c(3), 0.0f);
        const bool active = c.lock != 0 && c.flags_a == 0 && c.flags_b == 0;
        EXPECT_NEAR(r.f32(kSwingMeasure), active ? 2.0f * c.m1 : c.previous, 1e-6f);
        if (active) {
            EXPECT_EQ(f.rig.sim->memory().read_float(0x3A9574), c.previous);
        }
    }
}

// The leg twist of a type with flag bit 14: the turn t from bone 38's heading to bone 23's (headings
// from rows 0 and 2 of their matrices along the axis (1, 0, 0, 0)) spread as t x (i + 1) for
// i = 0..5 over joints 5..8, the first half on joints 5 and 6 when t is positive, else on 7 and 8.
TEST(TwistJoints, TheTurnsSignChoosesWhichLegsTakeWhichHalf) {
    struct Case {
        const char* name;
        bool positive;
        float yaw_goal;
        bool flag;
        bool twists;
    };
    const Case cases[] = {
        {"positive turn", true, 0.5f, true, true},
        {"negative turn", false, 0.5f, true, true},
        {"yaw goal 0", true, 0.0f, true, false},
        {"yaw goal NaN counts as turned", true, std::nanf(""), true, true},
        {"type without the flag", true, 0.5f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AimRig f(360.0f, false, [&](MissionImageBuilder& b) {
            b.put_float(0x39D940, 1.0f)
                .put_float(0x39D944, 0.0f)
                .put_float(0x39D948, 0.0f)
                .put_float(0x39D94C, 0.0f);
            for (std::uint32_t i = 0; i < 6; ++i) {
                b.put_double(0x39D970 + 8 * i, static_cast<double>(i + 1));
                b.put_float(0x3A7AB0 + 4 * i, 1.0f);
            }
            test::set_type_word(b, 3, type_param::kFlags, c.flag ? 1u << 14 : 0u);
        });
        const std::uint32_t instance = f.rig.give_model(27);
        SimMemory m = f.rig.sim->memory();
        m.write32(instance + 0x24, instance + 0x400);
        // The turning bone's matrix: row 0 . axis 1, row 2 . axis 1: a heading of pi/4.
        const std::uint32_t turning = instance + 0x400 + 64 * (c.positive ? 23 : 38);
        const std::uint32_t level = instance + 0x400 + 64 * (c.positive ? 38 : 23);
        m.write_float(turning + 0x00, 1.0f);
        m.write_float(turning + 0x20, 1.0f);
        m.write_float(level + 0x00, 1.0f);
        UnitRecord& r = f.rig.unit(27);
        r.set<float>(kYawGoal, c.yaw_goal);
        for (int j = 5; j <= 8; ++j) {
            r.set<std::int32_t>(kJointBone + 4u * static_cast<std::size_t>(j), 99);
            r.set<float>(kJointA + 4u * static_cast<std::size_t>(j), 9.0f);
            f.set_c(j, 9.0f);
        }
        UnitSystems u(*f.rig.sim);
        twist_joints(u, 27);
        const std::int32_t bones[4] = {4, 5, 7, 8};
        for (int j = 5; j <= 8; ++j)
            EXPECT_EQ(r.s32(kJointBone + 4u * static_cast<std::size_t>(j)), c.twists ? bones[j - 5] : -1)
                << j;
        if (!c.twists) {
            EXPECT_EQ(f.a(5), 9.0f);
            continue;
        }
        const float q = 0.78539816f;  // pi/4
        // Positive: joints 5 and 6 get 1q, 2q and c6 3q; joints 7 and 8 -4q, -5q and c8 6q.
        // Negative: joints 5 and 6 get -4q, -5q and c6 -6q; joints 7 and 8 1q, 2q and c8 -3q.
        const float want[6] = {c.positive ? q : -4 * q,     c.positive ? 2 * q : -5 * q,
                               c.positive ? 3 * q : -6 * q, c.positive ? -4 * q : q,
                               c.positive ? -5 * q : 2 * q, c.positive ? 6 * q : -3 * q};
        EXPECT_NEAR(f.a(5), want[0], 1e-5f);
        EXPECT_NEAR(f.a(6), want[1], 1e-5f);
        EXPECT_NEAR(f.c(6), want[2], 1e-5f);
        EXPECT_NEAR(f.a(7), want[3], 1e-5f);
        EXPECT_NEAR(f.a(8), want[4], 1e-5f);
        EXPECT_NEAR(f.c(8), want[5], 1e-5f);
    }
}

// Launch elevation: units 1 (launcher) and 2 (target) on a 1200 x 100 map whose ground lies far
// below (layer 0 byte 100: height 126.5); the fixed heights are -5 (point 4) and -20 (point 5).
struct ElevationRig {
    explicit ElevationRig(const std::function<void(StageMap&)>& ground = {})
        : rig(6, [&](MissionImageBuilder& b, StageMap& map) {
              map = StageMap(12, 1);
              for (int cx = 0; cx < 120; ++cx)
                  for (int cz = 0; cz < 10; ++cz) map.set_layer(0, cx, cz, 100);
              if (ground) ground(map);
              for (int t = 0; t < MissionImageBuilder::kUnitTypes; ++t) {
                  test::set_type_float(b, t, type_param::kLowHeight, -5.0f);
                  test::set_type_float(b, t, type_param::kHighHeight, -20.0f);
              }
              b.put_double(0x39D9A0, 1.0);
              b.put_double(0x39D9A8, -1.0);
              b.put_float(0x3A7AD8, 0.75f).put_float(0x3A7ADC, -0.75f);
              b.put_double(0x39D9B0, 1.2);
              b.put_double(0x39D9B8, -1.2);
              b.put_float(0x3A7AE0, 0.9f).put_float(0x3A7AE4, -0.9f);
          }) {}
    float elevation(float sx, float sz, float tx, float tz, float ty = 0.0f) {
        rig.place(1, 3, sx, sz);
        rig.place(2, 3, tx, tz);
        rig.unit(2).set<float>(kY, ty);
        UnitSystems u(*rig.sim);
        return launch_elevation(u, 1, 2);
    }
    UnitRig rig;
};

TEST(LaunchElevation, TargetAtTheLaunchersOwnGroundPointGivesTheClampedDirectAngle) {
    struct Case {
        float target_y;
        float want;
    };
    // Point 5 at -20; the target's point 4 at y - 5. Equal heights: 0; otherwise +-pi/2, clamped.
    const Case cases[] = {{-15.0f, 0.0f}, {0.0f, -0.75f}, {-30.0f, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target_y);
        // Ground high above everything: any sample would raise the angle.
        ElevationRig f([](StageMap& map) {
            for (int cx = 0; cx < 120; ++cx)
                for (int cz = 0; cz < 10; ++cz) map.set_layer(0, cx, cz, 0);
        });
        EXPECT_EQ(f.elevation(500.0f, 50.0f, 500.0f, 50.0f, c.target_y), c.want);
    }
}

TEST(LaunchElevation, TheWalkStopsAfterOneHundredAndOneSamples) {
    struct Case {
        int crest_cell;  // a cell of layer 0 byte 0 (height -50) along the line, -1 none
        bool raised;
    };
    // Samples at x = 5, 15, ..., the 101st at 1005 (cell 100); 1015 (cell 101) is never sampled.
    const Case cases[] = {{-1, false}, {0, true}, {50, true}, {100, true}, {101, false}, {110, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crest_cell);
        ElevationRig f([&](StageMap& map) {
            if (c.crest_cell >= 0) map.set_layer(0, c.crest_cell, 5, 0);
        });
        // Point 5 at -20 and point 4 at -20: a level line.
        const float e = f.elevation(5.0f, 55.0f, 1195.0f, 55.0f, -15.0f);
        if (!c.raised) {
            EXPECT_EQ(e, 0.0f);
        } else if (c.crest_cell == 0) {
            // Over the launcher's own cell the rise is straight up: the walk's own clamp, 0.9.
            EXPECT_EQ(e, 0.9f);
        } else {
            // Over the crest: from -20 to 10 above the ground at -50, at the sample's distance.
            const float h = 10.0f * static_cast<float>(c.crest_cell) - 0.0f;
            EXPECT_NEAR(e, std::atan2(40.0f, h), 1e-4f);
        }
    }
}

}  // namespace
}  // namespace mr
