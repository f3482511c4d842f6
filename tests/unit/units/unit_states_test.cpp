// The standing and moving states: placing, standing and turning, step moves and walking.
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"
#include "game/mission/units/unit_stages.hpp"
#include "game/mission/units/unit_states.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace mr {
namespace {

using namespace unit_field;
using test::UnitRig;

void order(UnitRig& rig, int unit, std::int16_t kind, float x, float z) {
    CommandRecord& c = rig.command(unit);
    c.set<std::int16_t>(command_field::kOrderKind, kind);
    c.set<std::int32_t>(command_field::kGoalX, static_cast<std::int32_t>(x * 16));
    c.set<std::int32_t>(command_field::kGoalZ, static_cast<std::int32_t>(z * 16));
}

// Unit 1 armed with weapon 0, locked on unit 4 (lock state 2) with its fire ordered (command bit
// 0): the weapon is usable when its type word makes it so.
void armed_and_locked_on(UnitRig& rig) {
    rig.lock_on(1, 0, 4);
    rig.command(1).set<std::uint32_t>(command_field::kBits, 1);
}

// Unit 1 walking (state 8, sub-state 2: under way) from (100, 100) toward the goal (x, z).
UnitRecord& walking(UnitRig& rig, float goal_x, float goal_z) {
    rig.place(1, 8, 100.0f, 100.0f);
    UnitRecord& r = rig.unit(1);
    r.set<std::int16_t>(kSubState, 2);
    r.set<float>(kGoalX, goal_x);
    r.set<float>(kGoalZ, goal_z);
    return r;
}

// Unit 1 in a step move (`state`, sub-state 1: under way) from (100, 100) toward the goal (x, z).
UnitRecord& stepping(UnitRig& rig, std::int16_t state, float goal_x, float goal_z) {
    rig.place(1, state, 100.0f, 100.0f);
    UnitRecord& r = rig.unit(1);
    r.set<std::int16_t>(kSubState, 1);
    r.set<float>(kGoalX, goal_x);
    r.set<float>(kGoalZ, goal_z);
    return r;
}

// The per-tick table of started unit sounds (4 entries, -1 free), in mission mode 5: a unit with a
// model plays the motion sound of row s of its move effect kind's motion table (kind 0 here).
constexpr std::uint32_t kStartedSounds = 0x280000;
void motion_sounds(test::MissionImageBuilder& b) { test::motion_sound_rows(b, kStartedSounds); }
std::vector<std::int32_t> started_sounds(UnitRig& rig) { return test::started_unit_sounds(rig, kStartedSounds); }

// Placing (order kinds 1 and 22) puts the unit on its goal, on the ground, facing the goal heading,
// and sets its first motion with its next: 4 then 2 for a stand, 18 alone for a stance.
TEST(StatePlace, OnTheGoalOnTheGroundFacingTheGoalHeading) {
    for (const std::int16_t state : {1, 22}) {
        SCOPED_TRACE(state);
        UnitRig rig;
        rig.place(1, state, 100.0f, 100.0f);
        UnitRecord& r = rig.unit(1);
        r.set<float>(kY, -80.0f);
        r.set<float>(kGoalX, 150.0f);
        r.set<float>(kGoalZ, 120.0f);
        r.set<float>(kGoalHeading, 0.7f);
        UnitSystems units(*rig.sim);
        state_place(units, 1, state);
        const UnitRecord& a = rig.unit(1);
        EXPECT_EQ(a.f32(kYaw), 0.7f);
        EXPECT_EQ(a.f32(kY), -50.0f);  // the flat ground of the height layer
        EXPECT_EQ(a.s32(kNextMotion), state == 1 ? 2 : 18);
    }
}

TEST(StatePlace, UnitsTwentyOneToTwentyThreeBecomeInactiveOthersStand) {
    struct Case {
        std::int32_t unit;
        std::int16_t kind;
        std::int16_t state_after;
        std::int16_t sub_after;
    };
    const Case cases[] = {
        {21, 1, 0, 0}, {22, 22, 0, 0}, {23, 1, 0, 0}, {20, 1, 3, 0}, {24, 1, 3, 0}, {20, 22, 20, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        SCOPED_TRACE(c.kind);
        UnitRig rig(26);
        rig.place(c.unit, 3, 100.0f, 100.0f);
        rig.unit(c.unit).set<std::int16_t>(kLockState, 1);
        order(rig, c.unit, c.kind, 150.0f, 120.0f);
        rig.run_loop();
        const UnitRecord& r = rig.unit(c.unit);
        EXPECT_TRUE(rig.sim->reports().empty());
        EXPECT_EQ(r.s16(kState), c.state_after);
        EXPECT_EQ(r.s16(kSubState), c.sub_after);
        EXPECT_EQ(r.f32(kX), 150.0f);
        EXPECT_EQ(r.f32(kZ), 120.0f);
        EXPECT_EQ(r.s16(kLockState), 0);
        EXPECT_EQ(bit64(r, kFlagsA, 43), c.state_after == 0);
    }
}

TEST(StatePlace, AWreckTypeIsPlacedAsAWreck) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_word(b, 1, type_param::kMoveClass, 6);
    });
    rig.place(1, 1, 100.0f, 100.0f);
    UnitSystems units(*rig.sim);
    state_place(units, 1, 1);
    EXPECT_EQ(rig.unit(1).s16(kState), 73);
    EXPECT_TRUE(rig.motions.empty());
}

// Sub-state 0 of standing stops the unit: it drops its partner, counts the move time while it still
// moves, faces its goal heading and plays its stop sound (motion sound row 1) when it was moving;
// sub-state 1 waits for the motion; a destroyed unit only takes its reaction.
TEST(StateStand, StoppingSettlesTheUnit) {
    struct Case {
        const char* name;
        float speed;
        std::int8_t hp;
        std::int16_t move_time_after;
        std::vector<std::int32_t> sounds;
    };
    const Case cases[] = {
        {"moving", 1.0f, 100, 12, {101}},
        {"at rest", 0.0f, 100, 10, {}},
        {"destroyed", 1.0f, 0, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            motion_sounds(b);
            test::set_type_float(b, 1, type_param::kTurnRate, 0.3f);
        });
        rig.sim->mission_mode = 5;
        rig.place(1, 3, 100.0f, 100.0f);
        rig.give_model(1);
        UnitRecord& r = rig.unit(1);
        r.set<std::int8_t>(kHitPoints, c.hp);
        r.set<float>(kSpeed, c.speed);
        r.set<std::int16_t>(kMoveTime, 10);
        r.set<std::int16_t>(kPartner, 4);
        r.set<float>(kGoalHeading, 0.4f);
        UnitSystems units(*rig.sim);
        state_stand(units, 1);
        const UnitRecord& a = rig.unit(1);
        EXPECT_EQ(a.s16(kPartner), -1);
        EXPECT_EQ(a.s16(kMoveTime), c.move_time_after);
        EXPECT_EQ(started_sounds(rig), c.sounds);
        if (c.hp == 0) {
            EXPECT_EQ(a.s16(kReaction), 2);
            EXPECT_EQ(a.s16(kSubState), 0);
            EXPECT_TRUE(rig.motions.empty());
            continue;
        }
        EXPECT_EQ(a.f32(kBodyTarget), 0.4f);
        EXPECT_EQ(a.s16(kSubState), 1);
    }
}

TEST(StateStand, SubStateOneWaitsForTheMotion) {
    UnitRig rig;
    rig.place(1, 3, 100.0f, 100.0f);
    const std::uint32_t instance = rig.give_model(1);
    rig.unit(1).set<std::int16_t>(kSubState, 1);
    rig.unit(1).set<float>(kTurnRate, 0.3f);
    UnitSystems units(*rig.sim);
    units.mem.write16(instance + 0x6C, 0x0100);  // busy
    state_stand(units, 1);
    EXPECT_EQ(rig.unit(1).s16(kSubState), 1);
    EXPECT_EQ(rig.unit(1).f32(kTurnRate), 0.3f);
    units.mem.write16(instance + 0x6C, 0);
    state_stand(units, 1);
    EXPECT_EQ(rig.unit(1).s16(kSubState), 2);
    EXPECT_EQ(rig.unit(1).f32(kTurnRate), 0.0f);
}

// Idle: a unit with no target that is not the focused one starts idle motion 12 or 13 by one draw
// (bit 16 of the new seed) and goes to sub-state 3, where a second draw picks its next motion 14 or
// 15; the focused unit draws no first idle motion.
TEST(StateStand, IdleMotionsByDraw) {
    struct Case {
        std::uint32_t seed;
        std::int32_t first, next;
    };
    // seed 0: 5 (bit 16 clear), then 40 (clear); seed 0x10000: 0x70005 (set), then 0x310028 (set).
    const Case cases[] = {{0x0, 13, 15}, {0x10000, 12, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        UnitRig rig;
        rig.place(1, 3, 100.0f, 100.0f);
        rig.unit(1).set<std::int16_t>(kSubState, 2);
        rig.sim->seed = c.seed;
        UnitSystems units(*rig.sim);
        stand_turn(units, 1);
        EXPECT_EQ(rig.unit(1).s32(kNextMotion), c.first);
        EXPECT_EQ(rig.unit(1).s16(kSubState), 3);
        stand_turn(units, 1);
        EXPECT_EQ(rig.unit(1).s32(kNextMotion), c.next);
        EXPECT_EQ(rig.unit(1).s16(kSubState), 3);
    }
    UnitRig rig;
    rig.world.focused_unit = 1;
    UnitSystems units(*rig.sim);
    units.focused_unit = 1;
    rig.place(1, 3, 100.0f, 100.0f);
    rig.unit(1).set<std::int16_t>(kSubState, 2);
    const std::uint64_t draws = rig.sim->draw_count;
    stand_turn(units, 1);
    EXPECT_EQ(rig.unit(1).s16(kSubState), 2);
    EXPECT_EQ(rig.sim->draw_count, draws);
}

// Turning on the spot plays the turn sound (motion sound row 4) unless the type's flag bit 3 mutes it.
TEST(StateStand, TurningOnTheSpotPlaysTheTurnSound) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        UnitRig rig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
            motion_sounds(b);
            if (quiet) test::set_type_word(b, 1, type_param::kFlags, type_param::kQuietTurn);
        });
        rig.sim->mission_mode = 5;
        rig.place(1, 3, 100.0f, 100.0f);
        rig.give_model(1);
        rig.unit(1).set<std::int16_t>(kSubState, 4);
        rig.unit(1).set<float>(kGoalHeading, 1.0f);
        UnitSystems units(*rig.sim);
        state_stand(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kSubState), 1);
        EXPECT_EQ(started_sounds(rig), quiet ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{104});
    }
}

// Facing its goal heading a standing unit stops turning; with flag A bit 33 one that is not the
// focused unit orders itself into the stance (kind 20, its own spot and yaw). A type with flag bit 5
// takes its yaw as its goal heading.
TEST(StateStand, FacingTheGoalStopsTheTurnAndOrdersTheStance) {
    struct Case {
        const char* name;
        std::uint32_t type_flags;
        std::uint64_t flags_a;
        bool focused;
        float goal;
        std::int16_t kind_after;
        float turn_rate_after;
    };
    const Case cases[] = {
        {"facing", 0, 0, false, 0.0f, -1, 0.0f},
        {"facing with bit 33", 0, test::flag_bit(33), false, 0.0f, 20, 0.0f},
        {"focused with bit 33", 0, test::flag_bit(33), true, 0.0f, -1, 0.0f},
        {"goal follows the yaw", type_param::kGoalFollowsYaw, test::flag_bit(33), false, 0.5f, 20, 0.0f},
        {"turning", 0, test::flag_bit(33), false, 0.5f, -1, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRig rig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kTurnRate, 0.3f);
            test::set_type_word(b, 1, type_param::kFlags, c.type_flags);
        });
        rig.place(1, 3, 100.0f, 100.0f);
        UnitRecord& r = rig.unit(1);
        r.set<std::int16_t>(kSubState, 2);
        r.set<std::int16_t>(kTarget, 4);  // no idle motion
        r.set<std::uint64_t>(kFlagsA, c.flags_a);
        r.set<float>(kGoalHeading, c.goal);
        r.set<float>(kTurnRate, 0.7f);
        UnitSystems units(*rig.sim);
        if (c.focused) {
            rig.world.focused_unit = 1;
            units.focused_unit = 1;
        }
        stand_turn(units, 1);
        EXPECT_EQ(rig.unit(1).f32(kTurnRate), c.turn_rate_after);
        // A stance order is adopted at once by the orders step (kind 20 is an action).
        EXPECT_EQ(rig.unit(1).s16(kState), c.kind_after == 20 ? 20 : 3);
    }
}

// Movement classes 3 and 4 drop any order; flag B bit 37 knocks the unit down unless flag A bit 36
// or a fire or melee command (bits 0..2) holds it.
TEST(StateStand, ClassThreeAndFourDropOrdersAndTheKnockDown) {
    struct Case {
        const char* name;
        std::uint32_t move_class;
        std::uint64_t flags_b, flags_a;
        std::uint32_t command_bits;
        std::int16_t state_after;
    };
    const Case cases[] = {
        {"class 4 drops a walk", 4, 0, 0, 0, 3},
        {"class 3 drops a walk", 3, 0, 0, 0, 3},
        {"class 1 walks", 1, 0, 0, 0, 8},
        {"knocked down", 1, test::flag_bit(37), 0, 0, 26},
        {"held by bit 36", 3, test::flag_bit(37), test::flag_bit(36), 0, 3},
        {"held by a melee command", 3, test::flag_bit(37), 0, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitRig rig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_word(b, 1, type_param::kMoveClass, c.move_class);
        });
        rig.place(1, 3, 100.0f, 100.0f);
        UnitRecord& r = rig.unit(1);
        r.set<std::int16_t>(kSubState, 2);
        r.set<std::int16_t>(kTarget, 4);
        r.set<std::uint64_t>(kFlagsB, c.flags_b);
        r.set<std::uint64_t>(kFlagsA, c.flags_a);
        rig.command(1).set<std::uint32_t>(command_field::kBits, c.command_bits);
        if (c.flags_b == 0) order(rig, 1, 8, 150.0f, 100.0f);
        UnitSystems units(*rig.sim);
        stand_turn(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kState), c.state_after);
        if (c.flags_b == 0) {
            EXPECT_EQ(rig.command(1).s16(command_field::kOrderKind), -1);
        }
    }
}

// Before anything else a standing unit inside another's circle steps out of it.
TEST(StateStand, StepsOutOfAnotherUnitsCircleFirst) {
    UnitRig rig;
    rig.place(1, 3, 100.0f, 100.0f);
    rig.place(4, 3, 100.0f, 105.0f);
    rig.give_model(1);
    rig.give_model(4);
    rig.unit(1).set<std::int16_t>(kSubState, 2);
    order(rig, 1, 8, 150.0f, 100.0f);
    UnitSystems units(*rig.sim);
    stand_turn(units, 1);
    EXPECT_GE(distance_2d(rig.unit(1).f32(kX), rig.unit(1).f32(kZ), 100.0f, 105.0f), 7.5f);
    EXPECT_EQ(rig.unit(1).s16(kState), 3);  // the order waits for the next tick
    EXPECT_EQ(rig.command(1).s16(command_field::kOrderKind), 8);
}

TEST(StateStand, FarOffTheGoalHeadingPlaysTheTurnFirstCloseTurnsInPlace) {
    struct Case {
        float goal_heading;
        std::int16_t sub_after;
        float turn_rate_after;
    };
    const Case cases[] = {
        {1.0f, 4, 0.0f},   // 57 degrees: the turn motion first
        {-0.8f, 4, 0.0f},  // 46 degrees the other way
        {0.5f, 2, 0.3f},   // 29 degrees: turned in place at the type's rate
        {0.0f, 2, 0.0f},   // facing: no turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goal_heading);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kTurnRate, 0.3f);
        });
        rig.place(1, 3, 100.0f, 100.0f);
        rig.unit(1).set<std::int16_t>(kSubState, 2);
        rig.unit(1).set<std::int16_t>(kTarget, 4);  // no idle motion draw
        rig.unit(1).set<float>(kGoalHeading, c.goal_heading);
        UnitSystems units(*rig.sim);
        state_stand(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kSubState), c.sub_after);
        EXPECT_EQ(rig.unit(1).f32(kTurnRate), c.turn_rate_after);
        if (c.sub_after != 4) continue;
        // Sub-state 4 plays the turn motion (10 when the goal lies clockwise, else 11).
        rig.motions.clear();
        state_stand(units, 1);
        ASSERT_EQ(rig.motions.size(), 0u);  // no model: nothing started, but the motion is set
        EXPECT_EQ(rig.unit(1).s32(kNextMotion), c.goal_heading > 0.0f ? 11 : 10);
        EXPECT_EQ(rig.unit(1).s16(kSubState), 1);
        EXPECT_EQ(rig.unit(1).f32(kBodyTarget), c.goal_heading);
        EXPECT_EQ(rig.unit(1).f32(kTurnRate), 0.3f);
    }
}

// A standing unit whose weapon is usable takes the stance of its class: 2 the stance 57, 7 the
// stance 56, the others 55.
TEST(StateStand, AUsableWeaponTakesTheStanceOfItsClass) {
    for (const auto& [type_word, stance] :
         {std::pair{0x02u, 57}, std::pair{0x07u, 56}, std::pair{0x03u, 55}, std::pair{0x09u, 55}}) {
        SCOPED_TRACE(type_word);
        const std::uint32_t word = type_word;
        UnitRig rig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_weapon_word(b, 0, weapon_param::kTypeWord, word);
        });
        rig.place(1, 3, 100.0f, 100.0f);
        rig.unit(1).set<std::int16_t>(kSubState, 2);
        armed_and_locked_on(rig);
        UnitSystems units(*rig.sim);
        stand_turn(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kState), stance);
    }
}

// Every order kind 0..80, one case each: a standing unit turns for kind 3, takes over the step
// moves, the walk, the actions and the turn-about jumps (4..20, 23..25, 66, 74, 75, 77) and drops
// the rest.
TEST(StateStand, OrdersOfAStandingUnit) {
    struct Case {
        std::int16_t kind;
        std::int16_t state_after;
        std::int16_t kind_after;
    };
    const std::set<std::int16_t> adopted = {23, 24, 25, 66, 74, 75, 77};
    std::vector<Case> cases;
    for (std::int16_t kind = 0; kind <= 80; ++kind) {
        const bool adopts = (kind >= 4 && kind <= 20) || adopted.count(kind) != 0;
        cases.push_back({kind, adopts ? kind : std::int16_t{3}, -1});
    }
    UnitRig rig;
    rig.place(1, 3, 100.0f, 100.0f);
    rig.unit(1).set<std::int16_t>(kSubState, 2);
    rig.unit(1).set<std::int16_t>(kTarget, 4);
    const UnitRecord standing = rig.unit(1);
    const CommandRecord command = rig.command(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        rig.unit(1) = standing;
        rig.command(1) = command;
        order(rig, 1, c.kind, 130.0f, 100.0f);
        UnitSystems units(*rig.sim);
        stand_turn(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kState), c.state_after);
        EXPECT_EQ(rig.command(1).s16(command_field::kOrderKind), c.kind_after);
        if (c.kind == 3 || c.state_after != 3) {
            EXPECT_EQ(rig.unit(1).f32(kGoalX), 130.0f);
        }
    }
}

TEST(StateMove, AWalkingUnitDropsKindFiveStopsForKindTwelveAndTheStandAdoptsIt) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_float(b, 1, type_param::kWalkSpeed, 2.0f);
        test::set_type_float(b, 1, type_param::kWalkArrival, 3.0f);
    });
    UnitRecord& r = walking(rig, 200.0f, 100.0f);
    r.set<float>(kSpeed, 2.0f);
    UnitSystems units(*rig.sim);

    order(rig, 1, 5, 300.0f, 300.0f);
    state_move(units, 1);
    EXPECT_EQ(rig.command(1).s16(command_field::kOrderKind), -1);
    EXPECT_EQ(rig.unit(1).s16(kState), 8);
    EXPECT_EQ(rig.unit(1).f32(kGoalX), 200.0f);

    order(rig, 1, 12, 300.0f, 300.0f);
    state_move(units, 1);
    EXPECT_EQ(rig.command(1).s16(command_field::kOrderKind), 12);  // still pending
    EXPECT_EQ(rig.unit(1).s16(kState), 3);                         // stopped where it is
    EXPECT_EQ(rig.unit(1).f32(kGoalX), 100.0f);

    // The stand: its motion (sub-state 0), then sub-state 1 ends, then the order is adopted.
    state_stand(units, 1);
    state_stand(units, 1);
    EXPECT_EQ(rig.unit(1).s16(kSubState), 2);
    rig.unit(1).set<std::int16_t>(kTarget, 4);
    state_stand(units, 1);
    EXPECT_EQ(rig.unit(1).s16(kState), 12);
    EXPECT_EQ(rig.unit(1).f32(kGoalX), 300.0f);
    EXPECT_EQ(rig.command(1).s16(command_field::kOrderKind), -1);
}

// A walking unit takes over turn and advance orders (kinds 3 and 4) and counts its move time at
// twice the frame step.
TEST(StateMove, WalkingAdoptsTurnAndAdvanceOrdersAndCountsDoubleTime) {
    for (const std::int16_t kind : {3, 4}) {
        SCOPED_TRACE(kind);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kWalkSpeed, 2.0f);
        });
        walking(rig, 100.0f, 200.0f);
        rig.unit(1).set<std::int16_t>(kMoveTime, 10);
        order(rig, 1, kind, 100.0f, 300.0f);
        UnitSystems units(*rig.sim);
        state_move(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kState), kind);
        EXPECT_EQ(rig.unit(1).f32(kGoalZ), 300.0f);
        EXPECT_EQ(rig.unit(1).s16(kMoveTime), 14);  // 10 + 2 x frame step 2
    }
}

// A walking unit with a target beside or behind it jumps about: 144 degrees off its way or more
// backwards (23), beyond 108 degrees to its left (24) or right (25); less turns nothing.
TEST(StateMove, TargetsBehindOrBesideMakeTheTurnAboutJumps) {
    struct Case {
        float target_heading;  // from the unit; its way runs along +z (heading 0)
        std::int16_t state;
    };
    const Case cases[] = {{2.0943952f, 24}, {-2.0943952f, 25}, {3.1415927f, 23}, {1.5707964f, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target_heading);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_word(b, 1, type_param::kMoveClass, 1);
        });
        walking(rig, 100.0f, 200.0f);
        rig.place(4, 3, 100.0f + 50.0f * std::sin(c.target_heading),
                  100.0f + 50.0f * std::cos(c.target_heading));
        rig.unit(1).set<std::int16_t>(kTarget, 4);
        UnitSystems units(*rig.sim);
        state_move(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kState), c.state);
    }
}

// Only a unit that is not the focused one and whose type lacks flag bit 2 jumps about.
TEST(StateMove, NoTurnAboutForTheFocusedUnitOrATypeWithFlagBitTwo) {
    for (const bool focused : {false, true}) {
        for (const bool flag : {false, true}) {
            SCOPED_TRACE(focused);
            SCOPED_TRACE(flag);
            UnitRig rig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
                test::set_type_word(b, 1, type_param::kMoveClass, 1);
                if (flag) test::set_type_word(b, 1, type_param::kFlags, type_param::kNoTurnabout);
            });
            walking(rig, 100.0f, 200.0f);
            rig.place(4, 3, 100.0f, 50.0f);  // straight behind
            rig.unit(1).set<std::int16_t>(kTarget, 4);
            UnitSystems units(*rig.sim);
            if (focused) {
                rig.world.focused_unit = 1;
                units.focused_unit = 1;
            }
            state_move(units, 1);
            EXPECT_EQ(rig.unit(1).s16(kState), focused || flag ? 8 : 23);
        }
    }
}

// A walk starts with motion 8, the focused unit's with 9, and with the dash effects of a type whose
// move effect kind is 9..11.
TEST(StateMove, TheWalksMotionAndDashEffects) {
    struct Case {
        bool focused;
        std::uint32_t effect_kind;
        std::int32_t motion;
        bool effects;
    };
    const Case cases[] = {{false, 0, 8, false}, {true, 0, 9, false}, {false, 10, 8, true}, {true, 12, 9, false},
                          {true, 11, 9, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focused);
        SCOPED_TRACE(c.effect_kind);
        UnitRig rig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_word(b, 1, type_param::kFlags, c.effect_kind << 6);
        });
        int releases = 0;
        rig.sim->routines.stop_effect = [&releases](Simulation&, std::int32_t, std::int32_t) { ++releases; };
        rig.place(1, 8, 100.0f, 100.0f);
        UnitSystems units(*rig.sim);
        if (c.focused) {
            rig.world.focused_unit = 1;
            units.focused_unit = 1;
        }
        state_move(units, 1);
        EXPECT_EQ(rig.unit(1).s32(kNextMotion), c.motion);
        EXPECT_EQ(rig.unit(1).s16(kSubState), 1);
        EXPECT_EQ(releases, c.effects ? 6 : 0);
    }
}

// A walking unit whose weapon becomes usable turns into an advance (state 4) facing where it faces.
TEST(StateMove, AUsableWeaponTurnsTheWalkIntoAnAdvance) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_weapon_word(b, 0, weapon_param::kTypeWord, 0x03);
        test::set_type_float(b, 1, type_param::kWalkSpeed, 2.0f);
    });
    UnitRecord& r = walking(rig, 100.0f, 200.0f);
    r.set<float>(kYaw, 0.2f);
    armed_and_locked_on(rig);
    UnitSystems units(*rig.sim);
    state_move(units, 1);
    EXPECT_EQ(rig.unit(1).s16(kState), 4);
    EXPECT_EQ(rig.unit(1).s16(kSubState), 0);
    EXPECT_EQ(rig.unit(1).f32(kGoalHeading), 0.2f);
    EXPECT_EQ(rig.unit(1).f32(kBodyTarget), 0.2f);
}

TEST(StateMove, ArrivalStandsOrAdvancesByTheTypeFlag) {
    struct Case {
        std::uint32_t flags;
        std::uint64_t flags_b;
        std::int16_t state_after;
        float target_speed_after;
    };
    const Case cases[] = {
        {0, 0, 3, 2.0f},
        {type_param::kKeepsAdvancing, 0, 4, 2.0f},
        {0, test::flag_bit(4), 8, 0.0f},
        {type_param::kKeepsAdvancing, test::flag_bit(4), 8, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SCOPED_TRACE(c.flags_b);
        UnitRig rig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kWalkSpeed, 2.0f);
            test::set_type_float(b, 1, type_param::kAdvanceSpeed, 1.5f);
            test::set_type_float(b, 1, type_param::kWalkArrival, 3.0f);
            test::set_type_word(b, 1, type_param::kFlags, c.flags);
        });
        walking(rig, 102.0f, 100.0f);
        rig.unit(1).set<float>(kSpeed, 2.0f);
        rig.unit(1).set<std::uint64_t>(kFlagsB, c.flags_b);
        UnitSystems units(*rig.sim);
        state_move(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kState), c.state_after);
        EXPECT_EQ(rig.unit(1).f32(kTargetSpeed), c.target_speed_after);
    }
}

// A step move starts its motion (3 advancing, 5 backing, 6 and 7 sideways), clears the stall and
// the route, and starts the step effects of a type whose move effect kind (flag bits 6..9) is 9..11
// (the effect set first releases the event channels 2..7).
TEST(StateStepMove, StartingAStepMove) {
    struct Case {
        std::int16_t state;
        std::uint32_t effect_kind;
        std::int32_t motion;
        bool effects;
    };
    const Case cases[] = {{4, 0, 3, false}, {5, 9, 5, true}, {6, 10, 6, true}, {7, 11, 7, true}, {4, 8, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.effect_kind);
        UnitRig rig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kSideSpeed, 1.0f);
            test::set_type_word(b, 1, type_param::kFlags, c.effect_kind << 6);
        });
        int releases = 0;
        rig.sim->routines.stop_effect = [&releases](Simulation&, std::int32_t, std::int32_t) { ++releases; };
        rig.place(1, c.state, 100.0f, 100.0f);
        rig.unit(1).set<std::int32_t>(kStall, 9);
        rig.unit(1).set<std::int16_t>(kRouteState, 3);
        UnitSystems units(*rig.sim);
        state_step_move(units, 1, c.state);
        const UnitRecord& a = rig.unit(1);
        EXPECT_EQ(a.s32(kNextMotion), c.motion);
        EXPECT_EQ(a.s16(kSubState), 1);
        EXPECT_EQ(a.s32(kStall), 0);
        EXPECT_EQ(a.s16(kRouteState), 0);
        EXPECT_EQ(releases, c.effects ? 6 : 0);
    }
}

// Stepping: advancing at the type's advance speed counts the move time up, backing at the backing
// speed counts it down and faces away from the waypoint, sideways at the sideways speed.
TEST(StateStepMove, SpeedMoveTimeAndHeadingByState) {
    struct Case {
        std::int16_t state;
        float speed;
        std::int16_t move_time;
        float heading;
    };
    // The way runs along +z: heading 0 toward the waypoint, pi away from it.
    const Case cases[] = {{4, 1.5f, 12, 0.0f}, {5, 0.5f, 8, 3.1415927f}, {7, 1.0f, 10, 1.5707964f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kAdvanceSpeed, 1.5f);
            test::set_type_float(b, 1, type_param::kBackSpeed, 0.5f);
            test::set_type_float(b, 1, type_param::kSideSpeed, 1.0f);
            test::set_type_float(b, 1, type_param::kWalkSpeed, 2.0f);
        });
        stepping(rig, c.state, 100.0f, 200.0f).set<std::int16_t>(kMoveTime, 10);
        UnitSystems units(*rig.sim);
        step_move(units, 1, c.state);
        const UnitRecord& a = rig.unit(1);
        EXPECT_EQ(a.f32(kTargetSpeed), c.speed);
        EXPECT_EQ(a.s16(kMoveTime), c.move_time);
        EXPECT_NEAR(a.f32(kBodyTarget), c.heading, 1e-6f);
    }
}

// A usable weapon stops a step move where the unit is, facing where it faces.
TEST(StateStepMove, AUsableWeaponStopsTheStep) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_weapon_word(b, 0, weapon_param::kTypeWord, 0x03);
        test::set_type_float(b, 1, type_param::kAdvanceSpeed, 1.5f);
    });
    UnitRecord& r = stepping(rig, 4, 100.0f, 200.0f);
    r.set<float>(kGoalHeading, 1.0f);
    r.set<float>(kYaw, 0.2f);
    armed_and_locked_on(rig);
    UnitSystems units(*rig.sim);
    step_move(units, 1, 4);
    EXPECT_EQ(rig.unit(1).s16(kState), 3);
    EXPECT_EQ(rig.unit(1).f32(kGoalHeading), 0.2f);
    EXPECT_EQ(rig.unit(1).f32(kBodyTarget), 0.2f);
}

// A step move's own order kind retakes the goal and plans the route again from the start.
TEST(StateStepMove, ItsOwnOrderPlansTheRouteAgain) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_float(b, 1, type_param::kAdvanceSpeed, 1.5f);
    });
    UnitRecord& r = stepping(rig, 4, 100.0f, 100.0f);
    r.set<std::int16_t>(kRouteState, 3);
    for (std::size_t i = 0; i < 4; ++i) {
        r.set<float>(kWaypointX + 4 * i, 250.0f);
        r.set<float>(kWaypointZ + 4 * i, 100.0f);
    }
    order(rig, 1, 4, 100.0f, 300.0f);
    UnitSystems units(*rig.sim);
    step_move(units, 1, 4);
    EXPECT_EQ(rig.unit(1).f32(kGoalZ), 300.0f);
    EXPECT_EQ(rig.unit(1).f32(kWaypointX), 100.0f);
    EXPECT_EQ(rig.unit(1).f32(kWaypointZ), 300.0f);
}

TEST(StateStepMove, ABackingUnitAlwaysEndsInStateThree) {
    for (const std::uint64_t flags_b : {std::uint64_t{0}, test::flag_bit(4)}) {
        SCOPED_TRACE(flags_b);
        for (const std::int16_t state : {4, 5}) {
            SCOPED_TRACE(state);
            UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
                test::set_type_float(b, 1, type_param::kAdvanceSpeed, 1.0f);
                test::set_type_float(b, 1, type_param::kBackSpeed, 1.0f);
                test::set_type_float(b, 1, type_param::kStepArrival, 3.0f);
            });
            UnitRecord& r = stepping(rig, state, 101.0f, 100.0f);
            r.set<float>(kSpeed, 1.0f);
            r.set<std::uint64_t>(kFlagsB, flags_b);
            UnitSystems units(*rig.sim);
            state_step_move(units, 1, state);
            const bool keeps = state == 4 && flags_b != 0;
            EXPECT_EQ(rig.unit(1).s16(kState), keeps ? 4 : 3);
            if (keeps) {
                EXPECT_EQ(rig.unit(1).f32(kTargetSpeed), 0.0f);
            }
        }
    }
}

TEST(StateStepMove, SidewaysStepsNeedASidewaysSpeed) {
    for (const float side_speed : {0.0f, 1.0f}) {
        for (const std::int16_t state : {6, 7}) {
            SCOPED_TRACE(side_speed);
            SCOPED_TRACE(state);
            UnitRig rig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
                test::set_type_float(b, 1, type_param::kSideSpeed, side_speed);
            });
            rig.place(1, state, 100.0f, 100.0f);
            rig.unit(1).set<std::int16_t>(kSubState, 3);  // any other sub-state starts over
            UnitSystems units(*rig.sim);
            state_step_move(units, 1, state);
            if (side_speed == 0.0f) {
                EXPECT_EQ(rig.unit(1).s16(kState), 4);
                EXPECT_EQ(rig.unit(1).s16(kSubState), 0);
                EXPECT_EQ(rig.unit(1).s32(kNextMotion), 0);
            } else {
                EXPECT_EQ(rig.unit(1).s16(kState), state);
                EXPECT_EQ(rig.unit(1).s16(kSubState), 1);
                EXPECT_EQ(rig.unit(1).s32(kNextMotion), state);
            }
        }
    }
}

// Side steps face a quarter turn off the way to the waypoint: left (6) minus pi/2, right (7) plus.
TEST(StateStepMove, SideStepsFaceAQuarterTurnOffTheirWay) {
    for (const std::int16_t state : {6, 7}) {
        SCOPED_TRACE(state);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kSideSpeed, 1.0f);
        });
        stepping(rig, state, 100.0f, 200.0f);  // the way runs along +z
        UnitSystems units(*rig.sim);
        step_move(units, 1, state);
        EXPECT_NEAR(rig.unit(1).f32(kBodyTarget), state == 6 ? -1.5707964f : 1.5707964f, 1e-6f);
    }
}

// Near the goal means within twice the type's arrival radius of waypoint 0.
TEST(StateStepMove, NearTheGoalWithinTwiceTheArrivalRadius) {
    struct Case {
        float waypoint_x;
        bool near;
    };
    const Case cases[] = {{103.0f, true}, {105.0f, true}, {106.0f, true}, {107.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waypoint_x);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kStepArrival, 3.0f);
            test::set_type_word(b, 1, type_param::kFlags, type_param::kNearGoalEases);
        });
        rig.place(1, 4, 100.0f, 100.0f);
        rig.unit(1).set<float>(kWaypointX, c.waypoint_x);
        rig.unit(1).set<float>(kWaypointZ, 100.0f);
        UnitSystems units(*rig.sim);
        EXPECT_EQ(near_goal(units, 1, type_param::kStepArrival), c.near);
        // Never for a unit locked on, nor for the focused unit.
        rig.unit(1).set<std::int16_t>(kLockState, 2);
        EXPECT_FALSE(near_goal(units, 1, type_param::kStepArrival));
        rig.unit(1).set<std::int16_t>(kLockState, 1);
        EXPECT_EQ(near_goal(units, 1, type_param::kStepArrival), c.near);
        units.focused_unit = 1;
        EXPECT_FALSE(near_goal(units, 1, type_param::kStepArrival));
    }
}

// The step moves' order table, every kind 0..80 in each of states 4..7: the kinds a step takes over,
// its own kind (which retakes the goal), the action set (9..20, 66, 74, 75, 77: the unit stops where
// it is and the order stays pending) and the rest (dropped).
TEST(StateStepMove, EveryOrderKindInEachStepMove) {
    const std::map<std::int16_t, std::set<std::int16_t>> taken_over = {
        {4, {3, 8}}, {5, {3, 8}}, {6, {3, 4, 5, 7, 8}}, {7, {3, 4, 5, 6, 8}}};
    const std::set<std::int16_t> actions = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 66, 74, 75, 77};
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_float(b, 1, type_param::kSideSpeed, 1.0f);
    });
    const CommandRecord command = rig.command(1);
    for (const auto& [state, adopted] : taken_over) {
        const UnitRecord stepped = stepping(rig, state, 250.0f, 100.0f);
        for (std::int16_t kind = 0; kind <= 80; ++kind) {
            SCOPED_TRACE(testing::Message() << "state " << state << ", kind " << kind);
            rig.unit(1) = stepped;
            rig.command(1) = command;
            order(rig, 1, kind, 300.0f, 100.0f);
            UnitSystems units(*rig.sim);
            step_move(units, 1, state);
            const bool takes = adopted.count(kind) != 0 || kind == state;
            const bool holds = !takes && actions.count(kind) != 0;
            EXPECT_EQ(rig.command(1).s16(command_field::kOrderKind), holds ? kind : -1);
            EXPECT_EQ(rig.unit(1).f32(kGoalX), takes ? 300.0f : holds ? 100.0f : 250.0f);
            if (adopted.count(kind) != 0) {
                EXPECT_EQ(rig.unit(1).s16(kState), kind);
            }
        }
    }
}

TEST(StateStepMove, OrdersDuringAStepMove) {
    struct Case {
        std::int16_t state;
        std::int16_t kind;
        std::int16_t state_after;
        std::int16_t kind_after;
        float goal_x_after;
    };
    const Case cases[] = {
        {4, 8, 8, -1, 300.0f},  // adopted
        {4, 4, 4, -1, 300.0f},  // its own kind retakes the goal
        {4, 5, 4, -1, 250.0f},  // dropped
        {6, 7, 7, -1, 300.0f},  {7, 7, 7, -1, 300.0f},
        {5, 12, 3, 12, 100.0f},  // an action stops the unit where it is (it has arrived) and stays pending
        {5, 3, 3, -1, 300.0f},   // backing takes a turn order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.kind);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kSideSpeed, 1.0f);
        });
        stepping(rig, c.state, 250.0f, 100.0f);
        order(rig, 1, c.kind, 300.0f, 100.0f);
        UnitSystems units(*rig.sim);
        step_move(units, 1, c.state);
        EXPECT_EQ(rig.unit(1).s16(kState), c.state_after);
        EXPECT_EQ(rig.command(1).s16(command_field::kOrderKind), c.kind_after);
        EXPECT_EQ(rig.unit(1).f32(kGoalX), c.goal_x_after);
    }
}

}  // namespace
}  // namespace mr
