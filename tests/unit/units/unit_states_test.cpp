// The standing and moving states: placing, standing and turning, step moves and walking.
#include "game/machine/simulation.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"
#include "game/mission/units/unit_stages.hpp"
#include "game/mission/units/unit_states.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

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
        UnitRecord& r = rig.unit(1);
        r.set<std::int16_t>(kSubState, 2);
        r.set<std::int16_t>(kTarget, 4);
        r.set<std::int16_t>(kWeapon, 0);
        r.set<std::int16_t>(kLockState, 2);
        rig.command(1).set<std::uint32_t>(command_field::kBits, 1);  // fire ordered
        UnitSystems units(*rig.sim);
        stand_turn(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kState), stance);
    }
}

TEST(StateStand, OrdersOfAStandingUnit) {
    struct Case {
        std::int16_t kind;
        std::int16_t state_after;
        std::int16_t kind_after;
    };
    const Case cases[] = {
        {3, 3, -1},   {4, 4, -1}, {8, 8, -1},  {12, 12, -1}, {20, 20, -1}, {23, 23, -1},
        {77, 77, -1}, {1, 3, -1}, {22, 3, -1}, {21, 3, -1},  {26, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        UnitRig rig;
        rig.place(1, 3, 100.0f, 100.0f);
        rig.unit(1).set<std::int16_t>(kSubState, 2);
        rig.unit(1).set<std::int16_t>(kTarget, 4);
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
    rig.place(1, 8, 100.0f, 100.0f);
    UnitRecord& r = rig.unit(1);
    r.set<std::int16_t>(kSubState, 2);
    r.set<float>(kGoalX, 200.0f);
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
        rig.place(1, 8, 100.0f, 100.0f);
        rig.unit(1).set<std::int16_t>(kSubState, 2);
        rig.unit(1).set<float>(kGoalZ, 200.0f);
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
        rig.place(1, 8, 100.0f, 100.0f);
        rig.unit(1).set<std::int16_t>(kSubState, 2);
        rig.unit(1).set<float>(kGoalZ, 200.0f);
        rig.place(4, 3, 100.0f + 50.0f * std::sin(c.target_heading),
                  100.0f + 50.0f * std::cos(c.target_heading));
        rig.unit(1).set<std::int16_t>(kTarget, 4);
        UnitSystems units(*rig.sim);
        state_move(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kState), c.state);
    }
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
        rig.place(1, 8, 100.0f, 100.0f);
        rig.unit(1).set<std::int16_t>(kSubState, 2);
        rig.unit(1).set<float>(kGoalX, 102.0f);
        rig.unit(1).set<float>(kSpeed, 2.0f);
        rig.unit(1).set<std::uint64_t>(kFlagsB, c.flags_b);
        UnitSystems units(*rig.sim);
        state_move(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kState), c.state_after);
        EXPECT_EQ(rig.unit(1).f32(kTargetSpeed), c.target_speed_after);
    }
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
            rig.place(1, state, 100.0f, 100.0f);
            rig.unit(1).set<std::int16_t>(kSubState, 1);
            rig.unit(1).set<float>(kGoalX, 101.0f);
            rig.unit(1).set<float>(kSpeed, 1.0f);
            rig.unit(1).set<std::uint64_t>(kFlagsB, flags_b);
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
        rig.place(1, state, 100.0f, 100.0f);
        rig.unit(1).set<std::int16_t>(kSubState, 1);
        rig.unit(1).set<float>(kGoalZ, 200.0f);  // the way runs along +z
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.kind);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kSideSpeed, 1.0f);
        });
        rig.place(1, c.state, 100.0f, 100.0f);
        rig.unit(1).set<std::int16_t>(kSubState, 1);
        rig.unit(1).set<float>(kGoalX, 250.0f);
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
