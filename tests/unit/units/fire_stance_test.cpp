// The fire stance (states 55, 56, 57): motions and sub-states, the body and launcher turns, the
// aimed test, and when the stance is left.
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/units/fire_stance.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace mr {
namespace {
using namespace unit_field;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;
using Motions = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Unit 27 (type 3, modelled) in `state` with weapon 1 (kind word `word`), locked on unit 3 ahead
// of it along +z. Type 3: facing rate 0.5, turn window `window`, launch rate 0.01 (0.02 a tick at
// frame step 2), launch elevation -90..90; weapon 1: facing factor 1, 6 rounds, 3 magazines.
struct StanceRig {
    StanceRig(std::int16_t state, std::uint32_t word = 0x03, float window = 90.0f,
              const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              b.frame_delta(2).focused_unit(0).group_count(10);
              test::set_type_float(b, 3, type_param::kTurnRate, 0.5f);
              test::set_type_float(b, 3, type_param::kYawLimit1, window);
              test::set_type_float(b, 3, type_param::kAimRate, 0.01f);
              test::set_type_float(b, 3, type_param::kLaunchLowest, -90.0f);
              test::set_type_float(b, 3, type_param::kLaunchHighest, 90.0f);
              test::set_weapon_word(b, 1, weapon_param::kTypeWord, word);
              b.put_float(b.weapon_type_block(1) + weapon_param::kFacingRate, 1.0f);
              test::set_weapon_word(b, 1, weapon_param::kRounds, 6);
              test::set_weapon_word(b, 1, weapon_param::kMagazines, 3);
              b.put_double(stance_ee::kDegreesToRadians, unit_angle::kRadiansPerDegree);
              b.put_double(0x39D9A0, 1.0);
              b.put_double(0x39D9A8, -1.0);
              b.put_float(0x3A7AD8, 0.75f).put_float(0x3A7ADC, -0.75f);
              if (more) more(b);
          }) {
        rig.place(27, state, 100.0f, 100.0f);
        rig.place(3, 3, 100.0f, 200.0f);
        UnitRecord& r = rig.unit(27);
        r.set<std::int16_t>(kWeapon, 1);
        r.set<std::int16_t>(kTarget, 3);
        r.set<std::int16_t>(kLockState, 2);
        r.set<std::uint8_t>(kRounds, 6);
        r.set<std::uint8_t>(kMagazines, 2);
        rig.command(27).set<std::int16_t>(command_field::kTarget, 3);
        instance = rig.give_model(27);
        rig.sim->mission_mode = 5;
    }
    void step() {
        UnitSystems u(*rig.sim);
        state_fire_stance(u, 27);
    }
    void busy(bool on) { rig.sim->memory().write16(instance + 0x6C, on ? 0x100u : 0u); }
    std::int16_t state() { return rig.unit(27).s16(kState); }
    std::int16_t sub() { return rig.unit(27).s16(kSubState); }
    UnitRig rig;
    std::uint32_t instance = 0;
};

TEST(FireStance, StateFiftyFiveTakesAimsFiresAndLeavesWithItsMotions) {
    StanceRig f(55);
    f.step();  // enter motion
    EXPECT_EQ(f.sub(), 1);
    EXPECT_EQ(f.rig.motions, (Motions{{27, 33}}));
    EXPECT_EQ(f.rig.unit(27).s32(kNextMotion), 35);
    f.busy(true);
    f.step();
    EXPECT_EQ(f.sub(), 1);  // waits for the motion
    f.busy(false);
    f.step();
    EXPECT_EQ(f.sub(), 2);
    f.step();  // aimed straight ahead: the fire motion
    EXPECT_EQ(f.sub(), 3);
    EXPECT_EQ(f.rig.motions, (Motions{{27, 33}, {27, 34}}));
    f.busy(true);
    f.step();
    EXPECT_EQ(f.state(), 55);
    f.busy(false);
    f.step();
    EXPECT_EQ(f.state(), 3);
    EXPECT_EQ(f.sub(), 0);
}

// Taking the stance plays the unit's motion sound 5 (row 5 of its motion sounds: effect 105 here).
TEST(FireStance, TakingTheStancePlaysTheEnterSound) {
    constexpr std::uint32_t kSounds = 0x280000;
    StanceRig f(55, 0x03, 90.0f, [](MissionImageBuilder& b) {
        test::motion_sound_rows(b, kSounds);
    });
    f.rig.motion_answer = 0;
    f.step();  // the enter motion refused: silent
    EXPECT_TRUE(test::started_unit_sounds(f.rig, kSounds).empty());
    f.rig.motion_answer = 1;
    f.step();
    EXPECT_EQ(test::started_unit_sounds(f.rig, kSounds), std::vector<std::int32_t>{105});
}

TEST(FireStance, ARefusedMotionLeavesTheSubStateForTheNextTick) {
    StanceRig f(57);
    f.rig.motion_answer = 0;
    f.step();
    EXPECT_EQ(f.sub(), 0);
    f.rig.motion_answer = 1;
    f.step();
    EXPECT_EQ(f.sub(), 1);
    EXPECT_EQ(f.rig.motions, (Motions{{27, 96}, {27, 96}}));
}

TEST(FireStance, EveryTickSetsTheStanceFlagsAndStopsTheBody) {
    // Flag B bit 34 follows the movement class: set for class 1 only.
    for (const std::uint32_t move_class : {0u, 1u, 2u}) {
        SCOPED_TRACE(move_class);
        StanceRig f(56, 0x03, 90.0f,
                    [&](MissionImageBuilder& b) { test::set_type_word(b, 3, type_param::kMoveClass, move_class); });
        UnitRecord& r = f.rig.unit(27);
        r.set<std::uint64_t>(kFlagsB, flag_bit(32) | flag_bit(33) | flag_bit(34) | flag_bit(35) | flag_bit(36) |
                                          flag_bit(42) | flag_bit(3));
        r.set<float>(kTurnRate, 1.0f);
        r.set<float>(kTargetSpeed, 2.0f);
        r.set<std::int16_t>(kRouteState, 4);
        f.step();
        EXPECT_EQ(r.get<std::uint64_t>(kFlagsB), flag_bit(44) | flag_bit(3) | (move_class == 1 ? flag_bit(34) : 0));
        EXPECT_EQ(r.f32(kTurnRate), 0.0f);
        EXPECT_EQ(r.f32(kTargetSpeed), 0.0f);
        EXPECT_EQ(r.s16(kRouteState), 0);
    }
}

TEST(FireStance, BodyTurnsTowardTheTargetUnlessTheTurnWindowIsAFullTurn) {
    struct Case {
        float window;
        bool turns;
        float facing = 1.0f;  // the weapon's facing factor
    };
    // A window of 65536 + 10 degrees is 10 as a 16-bit value.
    const Case cases[] = {{90.0f, true}, {359.0f, true}, {360.0f, false}, {720.0f, false}, {65546.0f, true},
                          {90.0f, true, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        SCOPED_TRACE(c.facing);
        StanceRig f(56, 0x03, c.window, [&](MissionImageBuilder& b) {
            b.put_float(b.weapon_type_block(1) + weapon_param::kFacingRate, c.facing);
        });
        f.rig.unit(27).set<std::int16_t>(kSubState, 2);
        f.rig.place(3, 3, 200.0f, 100.0f);  // along +x: heading pi/2
        f.step();
        const float yaw = f.rig.unit(27).f32(kYaw);
        EXPECT_EQ(yaw, c.turns ? 0.5f * c.facing * 2.0f : 0.0f);  // rate x facing x frame step a tick
        EXPECT_EQ(f.rig.unit(27).f32(kGoalHeading), yaw);
        EXPECT_EQ(f.rig.unit(27).f32(kBodyTarget), yaw);
        EXPECT_EQ(f.sub(), 2);  // not aimed yet
    }
}

TEST(FireStance, AimedTestByTurnWindow) {
    struct Case {
        const char* name;
        float window;
        bool aimed_bit;       // flag A bit 32
        float turret_offset;  // +0x100
        bool aimed;
    };
    const Case cases[] = {
        {"turns, straight ahead", 90.0f, false, 0.0f, true},
        {"turns, turret off centre", 90.0f, true, 0.01f, false},
        {"full turn, aimed bit", 360.0f, true, 0.5f, true},
        {"full turn, no aimed bit", 360.0f, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StanceRig f(56, 0x03, c.window);
        f.rig.unit(27).set<std::int16_t>(kSubState, 2);
        f.rig.unit(27).set<std::uint64_t>(kFlagsA, c.aimed_bit ? flag_bit(32) : 0);
        f.rig.unit(27).set<float>(kYawGoal, c.turret_offset);
        f.step();
        EXPECT_EQ(f.sub(), c.aimed ? 3 : 2);
    }
}

TEST(FireStance, OnlyTheLauncherMovesTheLaunchPitchAndTowardTheNearerLimit) {
    struct Case {
        std::uint32_t word;
        float lowest, highest;  // degrees
        float pitch;            // after one tick
        float from = 0.0f;      // the launch pitch before
    };
    // The target stands on the launcher's own ground point at its height: the direct angle is 0.
    const Case cases[] = {
        {0x09, 10.0f, 20.0f, 0.02f},
        {0x09, -20.0f, -10.0f, -0.02f},
        {0x09, -20.0f, 20.0f, 0.0f},
        {0x19, 10.0f, 20.0f, 0.0f},
        {0x03, 10.0f, 20.0f, 0.0f},
        // The direct angle 0 lies above the highest elevation -10: toward -10 (-0.1745), up from -0.3.
        {0x09, -20.0f, -10.0f, -0.28f, -0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.word << " " << c.lowest << ".." << c.highest);
        StanceRig f(56, c.word, 90.0f, [&](MissionImageBuilder& b) {
            test::set_type_float(b, 3, type_param::kLaunchLowest, c.lowest);
            test::set_type_float(b, 3, type_param::kLaunchHighest, c.highest);
            test::set_type_float(b, 3, type_param::kHighHeight, -5.0f);
            test::set_type_float(b, 3, type_param::kLowHeight, -5.0f);
        });
        f.rig.unit(27).set<std::uint32_t>(kBodyInstance, 0);
        f.rig.place(3, 3, 100.0f, 100.0f);
        f.rig.unit(27).set<std::int16_t>(kSubState, 2);
        f.rig.unit(27).set<float>(kLaunchPitch, c.from);
        f.step();
        EXPECT_NEAR(f.rig.unit(27).f32(kLaunchPitch), c.pitch, 1e-6f);
        // Aimed only when the pitch stood still this tick.
        EXPECT_EQ(f.sub(), c.pitch == c.from ? 3 : 2);
    }
}

TEST(FireStance, StateFiftySevenFiresAgainOrLeavesByWeaponState) {
    struct Case {
        const char* name;
        std::function<void(StanceRig&)> change;
        std::int16_t sub;  // after the tick at sub-state 3
        bool leave_motion;
    };
    const Case cases[] = {
        {"ready", {}, 2, false},
        {"magazine reloading (state 1), not ready",
         [](StanceRig& f) { f.rig.unit(27).set<std::int16_t>(kReloadTimer, 5); }, 3, false},
        {"last reload (state 2)",
         [](StanceRig& f) {
             f.rig.unit(27).set<std::int16_t>(kReloadTimer, 5);
             f.rig.unit(27).set<std::uint8_t>(kMagazines, 3);
         },
         4, true},
        {"disabled (state 3)", [](StanceRig& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsA, flag_bit(47)); },
         4, true},
        {"no fire order", [](StanceRig& f) { f.rig.command(27).set<std::uint32_t>(command_field::kBits, 4); },
         4, true},
        {"lock lost", [](StanceRig& f) { f.rig.unit(27).set<std::int16_t>(kLockState, 3); }, 4, true},
        {"another class", [](StanceRig& f) { f.rig.unit(27).set<std::int16_t>(kWeapon, 2); }, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StanceRig f(57, 0x02, 360.0f);
        f.rig.unit(27).set<std::int16_t>(kSubState, 3);
        f.rig.command(27).set<std::uint32_t>(command_field::kBits, 1);
        if (c.change) c.change(f);
        f.step();
        EXPECT_EQ(f.state(), 57);
        EXPECT_EQ(f.sub(), c.sub);
        EXPECT_EQ(f.rig.motions, c.leave_motion ? (Motions{{27, 99}}) : Motions{});
    }
    // Sub-state 4 leaves the stance only once the leaving motion has played.
    StanceRig f(57, 0x02, 360.0f);
    f.rig.unit(27).set<std::int16_t>(kSubState, 4);
    f.busy(true);
    f.step();
    EXPECT_EQ(f.state(), 57);
    EXPECT_EQ(f.sub(), 4);
    f.busy(false);
    f.step();
    EXPECT_EQ(f.state(), 3);
    EXPECT_EQ(f.sub(), 0);
}

TEST(FireStance, WeaponStateOfTheStance) {
    struct Case {
        std::int16_t timer;
        std::uint8_t rounds, magazines;
        bool disabled;
        std::int32_t state;
    };
    const Case cases[] = {{0, 6, 2, false, 0}, {5, 6, 2, false, 1}, {5, 6, 3, false, 2}, {5, 5, 3, false, 0},
                          {0, 6, 3, false, 0}, {0, 2, 2, true, 3},  {5, 6, 3, true, 3}};
    for (const Case& c : cases) {
        StanceRig f(57);
        UnitRecord& r = f.rig.unit(27);
        r.set<std::int16_t>(kReloadTimer, c.timer);
        r.set<std::uint8_t>(kRounds, c.rounds);
        r.set<std::uint8_t>(kMagazines, c.magazines);
        r.set<std::uint64_t>(kFlagsA, c.disabled ? flag_bit(47) : 0);
        UnitSystems u(*f.rig.sim);
        EXPECT_EQ(stance_weapon_state(u, 27), c.state);
    }
}

TEST(FireStance, StateFiftySixLeavesInTheTickAfterTheLockDrops) {
    StanceRig f(56);
    f.step();
    f.step();
    EXPECT_EQ(f.sub(), 2);
    f.rig.unit(27).set<std::int16_t>(kLockState, 3);  // dropped by the lock-on after the handler
    f.step();
    EXPECT_EQ(f.state(), 3);
    EXPECT_EQ(f.sub(), 0);
    EXPECT_TRUE(f.rig.motions.empty());
}

TEST(FireStance, LeaveMotionsOnALostLockAtSubStateTwo) {
    for (std::int16_t state : {55, 57}) {
        SCOPED_TRACE(state);
        StanceRig f(state);
        f.rig.unit(27).set<std::int16_t>(kSubState, 2);
        f.rig.unit(27).set<std::int16_t>(kLockState, 0);
        f.step();
        EXPECT_EQ(f.sub(), 3);
        EXPECT_EQ(f.rig.motions, (Motions{{27, state == 55 ? 36 : 99}}));
        EXPECT_EQ(f.rig.unit(27).s32(kNextMotion), 2);
    }
}

TEST(FireStance, TargetWithoutAWeaponIsReportedAndTheTurnRollsBack) {
    StanceRig f(55);
    f.rig.unit(27).set<std::int16_t>(kWeapon, -1);
    f.rig.unit(27).set<std::int16_t>(kSubState, 0);
    f.rig.run_loop();
    EXPECT_EQ(f.rig.sim->not_ported_by_text().at("fire stance without equip5"), 1u);
    EXPECT_EQ(f.sub(), 0);
    EXPECT_TRUE(f.rig.motions.empty());
}

}  // namespace
}  // namespace mr
