// Action, stance, stand-up and wreck states: when an action turns, plays its motions and releases
// (or not), what a device action consumes, when a chain action or a strike stance ends, which orders
// a stance takes, and the wreck pick of state 73.
#include "game/machine/simulation.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/units/action_states.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/melee_resolution.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/squad_item_builder.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <tuple>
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
constexpr std::uint32_t kActionItemIds = 0x01FA0000;
constexpr std::uint32_t kForbiddingStageTable = 0x01FA1000;

// 30 units, frame step 2, mission mode 5, no event sequence; turn thresholds 0.1 rad. Unit 3 (squad
// 1, with a model whose motions end at once) stands at (100, 100) facing +z, its goal 50 ahead.
struct ActionRig {
    explicit ActionRig(std::int16_t units = 30, const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(units, [&](MissionImageBuilder& b, StageMap&) {
              b.frame_delta(2).focused_unit(0).group_count(10);
              b.put16(0x3A87B4, 0xFFFF);
              // The squads' current items (none filed) and a stage table that forbids support strikes.
              b.put32(0x3A853C, kActionItemIds).put32(0x3A8504, kActionItemIds + 0x100);
              b.put32(0x3A8810, kForbiddingStageTable).put32(kForbiddingStageTable + 44, 0).put16(kForbiddingStageTable + 2, 1);
              for (std::uint32_t a : {0x3A7928u, 0x3A792Cu, 0x3A7930u, 0x3A7934u}) b.put_float(a, 0.1f);
              if (more) more(b);
          }) {
        rig.sim->mission_mode = 5;
        rig.place(3, 9, 100.0f, 100.0f);
        rig.give_model(3);
        rig.unit(3).set<float>(kGoalZ, 150.0f);
    }
    void action(std::int16_t state, int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            UnitSystems u(*rig.sim);
            const std::int16_t s = rig.unit(3).s16(kState);
            if (s != state) return;
            state_action(u, 3, s);
        }
    }
    void stance(int unit = 3) {
        UnitSystems u(*rig.sim);
        state_stance(u, unit, rig.unit(unit).s16(kState));
    }
    void wreck(int unit, std::int16_t state) {
        UnitSystems u(*rig.sim);
        state_wreck(u, unit, state);
    }
    std::int16_t state(int i = 3) { return rig.unit(i).s16(kState); }
    std::int16_t sub(int i = 3) { return rig.unit(i).s16(kSubState); }
    std::int16_t order(int i = 3) { return rig.command(i).s16(command_field::kOrderKind); }
    UnitRig rig;
};

TEST(ActionStates, PlainActionsTurnPlayTheirMotionAndStandWithoutReleasing) {
    for (const auto& [state, motion] : {std::pair{9, 72}, std::pair{10, 73}, std::pair{11, 16}}) {
        SCOPED_TRACE(state);
        ActionRig f;
        f.rig.place(3, static_cast<std::int16_t>(state), 100.0f, 100.0f);
        f.rig.unit(3).set<float>(kGoalX, 100.0f);
        f.rig.unit(3).set<float>(kGoalZ, 50.0f);  // behind the unit
        f.rig.command(3).set<std::int16_t>(command_field::kOrderKind, 8);
        const std::uint32_t draws = f.rig.sim->draw_count;
        f.action(static_cast<std::int16_t>(state));
        // Turning first: a turn motion, sub-state 1, the goal heading behind.
        ASSERT_EQ(f.rig.motions.size(), 1u);
        EXPECT_TRUE(f.rig.motions[0].second == 10 || f.rig.motions[0].second == 11);
        EXPECT_EQ(f.sub(), 1);
        EXPECT_NEAR(std::fabs(f.rig.unit(3).f32(kBodyTarget)), 3.14159f, 1e-4);
        f.action(static_cast<std::int16_t>(state));  // the turn motion ended
        EXPECT_EQ(f.sub(), 2);
        f.rig.unit(3).set<float>(kYaw, f.rig.unit(3).f32(kBodyTarget));  // the turn step turned it
        f.action(static_cast<std::int16_t>(state));
        ASSERT_EQ(f.rig.motions.size(), 2u);
        EXPECT_EQ(f.rig.motions[1].second, motion);
        EXPECT_EQ(f.sub(), 3);
        f.action(static_cast<std::int16_t>(state));
        EXPECT_EQ(f.state(), 3);
        EXPECT_EQ(f.sub(), 0);
        EXPECT_EQ(f.rig.motions.size(), 2u);
        EXPECT_EQ(f.rig.sim->draw_count, draws);
        EXPECT_EQ(f.order(), 8);  // the pending order is left to the standing state
        EXPECT_TRUE(f.rig.sim->hit_counters().empty());
    }
}

// The turn toward the action's goal plays motion 11 when the goal lies clockwise of the yaw (to
// the right, +x from +z), else 10.
TEST(ActionStates, TheTurnMotionFollowsTheSideOfTheGoal) {
    for (const auto& [goal_x, motion] : {std::pair{150.0f, 11}, std::pair{50.0f, 10}}) {
        SCOPED_TRACE(goal_x);
        ActionRig f;
        f.rig.unit(3).set<float>(kGoalX, goal_x);
        f.rig.unit(3).set<float>(kGoalZ, 100.0f);
        f.action(9);
        ASSERT_EQ(f.rig.motions.size(), 1u);
        EXPECT_EQ(f.rig.motions[0].second, motion);
    }
}

// Facing its goal, an action plays its own motion: the lobbed actions (12..14) 70, the chain
// actions (74, 75) 100 and the special attack (77) 33; the chain throw plays its own sound 45, the
// others their motion sound 5.
TEST(ActionStates, FacingActionsPlayTheirOwnMotion) {
    constexpr std::uint32_t kActionSounds = 0x280000;
    for (const auto& [state, motion, sound] : {std::tuple{12, 70, 105}, std::tuple{14, 70, 105}, std::tuple{74, 100, 45},
                                               std::tuple{75, 100, 45}, std::tuple{77, 33, 105}}) {
        SCOPED_TRACE(state);
        ActionRig f(30, [](MissionImageBuilder& b) { test::motion_sound_rows(b, kActionSounds); });
        f.rig.place(3, static_cast<std::int16_t>(state), 100.0f, 100.0f);
        f.rig.unit(3).set<std::int16_t>(kSubState, 2);
        f.rig.unit(3).set<std::int16_t>(kCheckedTarget, -1);
        f.rig.unit(3).set<float>(kYaw, 0.5f);
        f.rig.unit(3).set<float>(kBodyTarget, 0.5f);
        f.action(static_cast<std::int16_t>(state));
        ASSERT_EQ(f.rig.motions.size(), 1u);
        EXPECT_EQ(f.rig.motions[0].second, motion);
        EXPECT_EQ(f.sub(), 3);
        EXPECT_EQ(test::started_unit_sounds(f.rig, kActionSounds), std::vector<std::int32_t>{sound});
    }
}

// The lobbed actions 12, 13 and 14 release lobbed rounds of kinds 0, 1 and 2: channel states 3, 4
// and 5 with projectile types 1, 4 and 5 in the unit's record of the second table.
TEST(ActionStates, LobbedActionsReleaseTheirKinds) {
    for (const auto& [state, channel, type] :
         {std::tuple{12, 3, 1}, std::tuple{13, 4, 4}, std::tuple{14, 5, 5}}) {
        SCOPED_TRACE(state);
        ActionRig f;
        f.rig.place(3, static_cast<std::int16_t>(state), 100.0f, 100.0f);
        f.rig.unit(3).set<std::int16_t>(kSubState, 3);
        f.rig.unit(3).set<std::int16_t>(kCheckedTarget, -1);
        // The model's bone vectors (all zero), which the round leaves from.
        const std::uint32_t model = f.rig.unit(3).u32(kBodyInstance);
        f.rig.sim->memory().write32(model + kInstanceBoneVectors, model + 0x800);
        f.action(static_cast<std::int16_t>(state));
        const std::uint32_t r = f.rig.builder.shot_channel_table(1) + shot_channel::kSize * 3;
        EXPECT_EQ(f.rig.sim->memory().read16(r + shot_channel::kState), channel);
        EXPECT_EQ(f.rig.sim->memory().read16(r + shot_channel::kProjectile), type);
        ASSERT_EQ(f.rig.motions.size(), 1u);
        EXPECT_EQ(f.rig.motions[0].second, 71);  // the throw's closing motion
        EXPECT_EQ(f.sub(), 4);
    }
}

// The special attack (77) fires the cannon round of the unit's attack code: codes 40, 42 and 77..79
// kind 0 (channel state 8), 41 and 43 kind 1 (9), 56 and 57 kind 2 (10); other codes none.
TEST(ActionStates, SpecialAttackFiresTheCannonOfItsCode) {
    struct Case {
        std::int16_t code;
        std::uint16_t channel;
    };
    const Case cases[] = {{40, 8}, {42, 8}, {77, 8}, {79, 8}, {41, 9}, {43, 9}, {56, 10}, {57, 10}, {44, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ActionRig f;
        f.rig.place(3, 77, 100.0f, 100.0f);
        f.rig.place(28, 3, 100.0f, 200.0f);
        f.rig.unit(3).set<std::int16_t>(kSubState, 3);
        f.rig.unit(3).set<std::int16_t>(kCheckedTarget, 28);
        f.rig.aux(3).set<std::int16_t>(aux_field::kClass, c.code);
        f.action(77);
        const std::uint32_t r = f.rig.builder.shot_channel_table(1) + shot_channel::kSize * 3;
        EXPECT_EQ(f.rig.sim->memory().read16(r + shot_channel::kState), c.channel);
    }
}

TEST(ActionStates, DeviceActionConsumesTheSquadsDeviceUnitWhenItsMotionStarts) {
    ActionRig f;
    f.rig.place(3, 15, 100.0f, 100.0f);
    f.rig.place(22, 3, 300.0f, 300.0f);
    f.rig.unit(22).set<std::uint64_t>(kFlagsB, flag_bit(9));
    f.rig.unit(22).set<std::int16_t>(kSubState, 2);
    f.action(15);
    ASSERT_EQ(f.rig.motions, (Motions{{3, 65}}));
    EXPECT_EQ(f.sub(), 3);
    EXPECT_EQ(f.rig.unit(22).s16(kState), 0);
    EXPECT_EQ(f.rig.unit(22).s16(kSubState), 0);
    EXPECT_EQ(f.rig.unit(22).s8(kHitPoints), 0);
    EXPECT_EQ(f.rig.unit(22).get<std::uint64_t>(kFlagsB), 0u);
    EXPECT_LT(f.rig.unit(3).s16(kReaction), 0);
    // The release places the device (code 18: wreck state 68) and plays the closing motion.
    f.action(15);
    EXPECT_EQ(f.rig.unit(22).s16(kState), 68);
    EXPECT_EQ(f.rig.unit(22).s8(kHitPoints), 1);
    EXPECT_EQ(f.rig.motions.back(), (std::pair<std::int32_t, std::int32_t>{3, 67}));
    EXPECT_EQ(f.sub(), 4);
    f.rig.command(3).set<std::int16_t>(command_field::kOrderKind, 15);
    f.action(15);
    EXPECT_EQ(f.state(), 3);
    EXPECT_EQ(f.order(), -1);
}

TEST(ActionStates, DeviceActionLeavesAMissingDeviceUnitAlone) {
    ActionRig f(21);  // squad 1's device unit 22 is not there
    f.rig.place(3, 17, 100.0f, 100.0f);
    f.action(17);
    EXPECT_EQ(f.rig.motions, (Motions{{3, 65}}));
    EXPECT_EQ(f.sub(), 3);
}

// Through the unit loop: the report of the missing device unit rolls the whole turn back.
TEST(ActionStates, DeviceReleaseWithoutDeviceUnitRollsTheTurnBack) {
    ActionRig f(21);
    f.rig.place(3, 17, 100.0f, 100.0f);
    f.rig.unit(3).set<std::int16_t>(kSubState, 3);
    f.rig.command(3).set<std::int16_t>(command_field::kOrderKind, 17);
    const UnitRecord before = f.rig.unit(3);
    f.rig.run_loop();
    EXPECT_EQ(f.rig.sim->not_ported_by_text().count("FUN_0018fe90 device unit outside the unit array"), 1u);
    EXPECT_EQ(f.rig.unit(3).bytes, before.bytes);
    EXPECT_EQ(f.order(), 17);
}

TEST(ActionStates, ChainActionThatCannotBeArmedDropsTheOrderAndStands) {
    for (const std::int16_t state : {74, 75}) {
        SCOPED_TRACE(state);
        ActionRig f;
        f.rig.place(3, state, 100.0f, 100.0f);
        f.rig.command(3).set<std::int16_t>(command_field::kOrderKind, 74);
        f.action(state);
        EXPECT_EQ(f.state(), 3);
        EXPECT_EQ(f.sub(), 0);
        EXPECT_EQ(f.order(), -1);
        EXPECT_TRUE(f.rig.motions.empty());
        // The rig's mission has no chain list, so no chain can be armed.
        EXPECT_EQ(f.rig.sim->memory().read32(shot_ee::kChainList), 0u);
    }
}

// Aimed actions without a target face a point 10 ahead along the yaw plus turret offset.
TEST(ActionStates, AimedActionWithoutTargetFacesAlongTheTurret) {
    ActionRig f;
    f.rig.place(3, 12, 100.0f, 100.0f);
    f.rig.unit(3).set<float>(kYawGoal, 1.5707964f);
    f.rig.unit(3).set<std::int16_t>(kCheckedTarget, -1);
    f.action(12);
    EXPECT_NEAR(f.rig.unit(3).f32(kGoalX), 110.0f, 1e-3);
    EXPECT_NEAR(f.rig.unit(3).f32(kGoalZ), 100.0f, 1e-3);
    EXPECT_NEAR(f.rig.unit(3).f32(kBodyTarget), 1.5707964f, 1e-4);
}

// State 66 at sub-state 3: the strike countdown, cancelled when its target is lost.
struct StrikeStance : ActionRig {
    StrikeStance() {
        rig.place(3, 66, 100.0f, 100.0f);
        rig.unit(3).set<std::int16_t>(kSubState, 3);
        rig.unit(3).set<std::int16_t>(kCheckedTarget, 27);
        rig.unit(3).set<std::int32_t>(kBobPhase, 10);
        rig.unit(3).set<std::uint64_t>(kFlagsA, flag_bit(36));
        rig.place(27, 3, 300.0f, 300.0f);
        rig.unit(27).set<std::uint64_t>(kFlagsB, flag_bit(9));
    }
    std::uint32_t support_word() { return rig.sim->memory().read32(melee_ee::kSupportWord); }
};

TEST(StanceStates, StrikeStanceEndsAsSoonAsItsTargetIsLost) {
    struct Case {
        const char* name;
        std::function<void(StrikeStance&)> change;
        bool ends;
    };
    const Case cases[] = {
        {"target held", [](StrikeStance&) {}, false},
        {"target undetected", [](StrikeStance& f) { f.rig.unit(27).set<std::uint64_t>(kFlagsB, 0); }, true},
        {"target destroyed", [](StrikeStance& f) { f.rig.unit(27).set<std::int8_t>(kHitPoints, 0); }, true},
        {"no target", [](StrikeStance& f) { f.rig.unit(3).set<std::int16_t>(kCheckedTarget, -1); }, true},
        {"target past the units", [](StrikeStance& f) { f.rig.unit(3).set<std::int16_t>(kCheckedTarget, 30); }, true},
        {"mission mode 4", [](StrikeStance& f) { f.rig.sim->mission_mode = 4; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrikeStance f;
        c.change(f);
        f.stance();
        EXPECT_EQ(f.state(), c.ends ? 67 : 66);
        EXPECT_EQ(f.rig.unit(3).s32(kBobPhase), c.ends ? 10 : 8);
        // end_melee_items mode 1: the action target dropped, the helpless flag's word written.
        EXPECT_EQ(f.support_word(), c.ends ? 4u : 0u);
    }
}

TEST(StanceStates, StrikeWaitsWhileAnEventSequenceRuns) {
    StrikeStance f;
    f.rig.unit(3).set<std::int32_t>(kBobPhase, 2);
    f.rig.sim->memory().write16(0x3A87B4, 5);
    f.stance();
    f.stance();
    EXPECT_EQ(f.state(), 66);
    EXPECT_EQ(f.rig.unit(3).s32(kBobPhase), 2);
    f.rig.sim->memory().write16(0x3A87B4, 0xFFFF);
    f.stance();
    EXPECT_EQ(f.state(), 67);
    EXPECT_EQ(f.rig.unit(3).s32(kBobPhase), 0);
    EXPECT_EQ(f.support_word(), 2u);
}

TEST(StanceStates, StanceTakesOrdersByKindAndFocus) {
    struct Case {
        std::int16_t kind;
        bool focused;
        std::int16_t state_after;
        std::int16_t order_after;
    };
    const Case cases[] = {{3, false, 20, -1}, {8, false, 20, -1}, {5, true, 5, -1}, {8, true, 8, -1},
                          {21, false, 21, -1}, {9, true, 20, -1}, {2, true, 20, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.focused ? " focused" : ""));
        ActionRig f(30, [&](MissionImageBuilder& b) { b.focused_unit(c.focused ? 3 : 0); });
        f.rig.place(3, 20, 100.0f, 100.0f);
        f.rig.unit(3).set<std::int16_t>(kSubState, 3);
        f.rig.command(3).set<std::int16_t>(command_field::kOrderKind, c.kind);
        f.stance();
        EXPECT_EQ(f.state(), c.state_after);
        EXPECT_EQ(f.order(), c.order_after);
    }
}

TEST(StanceStates, StanceFacesItsGoalThenTakesTheStance) {
    ActionRig f;
    f.rig.place(3, 20, 100.0f, 100.0f);
    f.rig.unit(3).set<float>(kGoalHeading, 1.0f);
    f.stance();
    EXPECT_EQ(f.sub(), 1);
    EXPECT_EQ(f.rig.unit(3).f32(kBodyTarget), 1.0f);
    f.stance();
    EXPECT_EQ(f.sub(), 2);
    f.rig.unit(3).set<float>(kYaw, 0.95f);  // within the threshold
    f.stance();
    EXPECT_EQ(f.sub(), 3);
    EXPECT_EQ(f.rig.motions.back(), (std::pair<std::int32_t, std::int32_t>{3, 17}));
    EXPECT_EQ(f.rig.unit(3).s32(kNextMotion), 18);  // the stance is held once taken
}

// Standing up plays motion 19 (then 2) with motion sound 7, and stands once the motion has run.
TEST(StandUp, MotionThenStandingAndTheSquadItems) {
    constexpr std::uint32_t kStandSounds = 0x280000;
    ActionRig f(30, [](MissionImageBuilder& b) { test::motion_sound_rows(b, kStandSounds); });
    f.rig.place(3, 67, 100.0f, 100.0f);
    f.rig.unit(3).set<float>(kGoalHeading, 0.5f);
    test::put_support_items(*f.rig.sim, 0);
    UnitSystems u(*f.rig.sim);
    state_stand_up(u, 3);
    EXPECT_EQ(f.rig.motions, (Motions{{3, 19}}));
    EXPECT_EQ(f.rig.unit(3).s32(kNextMotion), 2);  // standing once up
    EXPECT_EQ(f.sub(), 1);
    EXPECT_EQ(f.rig.unit(3).f32(kBodyTarget), 0.5f);
    EXPECT_EQ(test::started_unit_sounds(f.rig, kStandSounds), std::vector<std::int32_t>{107});
    f.rig.run_motion(3, true);
    state_stand_up(u, 3);
    EXPECT_EQ(f.state(), 67);
    f.rig.run_motion(3, false);
    state_stand_up(u, 3);
    EXPECT_EQ(f.state(), 3);
    // The squad's support rounds are ready again; the other squads' stay as they were.
    EXPECT_EQ(test::support_item_states(*f.rig.sim, 1), (std::vector<std::uint8_t>{1, 1}));
    EXPECT_EQ(test::support_item_states(*f.rig.sim, 0), (std::vector<std::uint8_t>{0, 0}));
}

// State 73 draws an enemy unit (24 and up) each tick until a live one without movement class 6 is
// found; the pick is kept in +0x6C.
TEST(WreckStates, WreckPickWaitsForALiveEnemyOutsideClassSix) {
    ActionRig f;
    f.rig.place(3, 73, 100.0f, 100.0f);
    for (int i = 0; i < 20; ++i) f.wreck(3, 73);
    EXPECT_EQ(f.sub(), 0);  // no enemy is live (aux status 0)
    f.rig.aux(28).set<std::int16_t>(aux_field::kStatus, 1);
    int ticks = 0;
    while (f.sub() == 0 && ticks < 200) {
        f.wreck(3, 73);
        ++ticks;
    }
    EXPECT_EQ(f.sub(), 1);
    EXPECT_EQ(f.rig.unit(3).s32(kBobPhase), 28);
    EXPECT_EQ(f.rig.unit(3).s32(kPose), 0);
    EXPECT_EQ(f.rig.unit(3).s16(kMotionFlag), 1);

    ActionRig g(30, [](MissionImageBuilder& b) { test::set_type_word(b, 0, type_param::kMoveClass, 6); });
    g.rig.place(3, 73, 100.0f, 100.0f);
    g.rig.aux(28).set<std::int16_t>(aux_field::kStatus, 1);  // unit 28 is of type 0: class 6
    for (int i = 0; i < 60; ++i) g.wreck(3, 73);
    EXPECT_EQ(g.sub(), 0);
}

TEST(WreckStates, SmallMissionNeverReadsAUnitOutsideTheVector) {
    for (const std::int16_t units : {20, 24, 25}) {
        SCOPED_TRACE(units);
        ActionRig f(units);
        f.rig.place(3, 73, 100.0f, 100.0f);
        for (int i = 0; i < 30; ++i) EXPECT_NO_THROW(f.wreck(3, 73));
        EXPECT_EQ(f.sub(), 0);
        EXPECT_GE(f.rig.unit(3).s32(kBobPhase), 24);
    }
}

TEST(WreckStates, WreckPosesByStateThenCountsDownAndFades) {
    for (const auto& [state, code] : {std::pair{68, 0}, std::pair{69, 0}, std::pair{70, 3}, std::pair{71, 1}, std::pair{72, 2}}) {
        SCOPED_TRACE(state);
        ActionRig f(30, [](MissionImageBuilder& b) { b.put32(0x3A800C, 0x105).put_float(0x3A798C, 0.25f); });
        f.rig.place(22, static_cast<std::int16_t>(state), 100.0f, 300.0f);
        const std::uint32_t instance = f.rig.give_model(22);
        f.rig.unit(22).set<std::int16_t>(kPartner, 4);
        f.rig.command(22).set<std::int16_t>(command_field::kOrderKind, 7);
        f.wreck(22, static_cast<std::int16_t>(state));
        EXPECT_EQ(f.rig.unit(22).s32(kPose), code);
        EXPECT_EQ(f.sub(22), 1);
        EXPECT_EQ(f.rig.unit(22).s16(kPartner), -1);
        EXPECT_EQ(f.order(22), -1);
        EXPECT_TRUE(bit64(f.rig.unit(22), kFlagsB, 9));
        EXPECT_EQ(f.rig.world.groups.at(7).u16(0), 3);
        f.wreck(22, static_cast<std::int16_t>(state));
        EXPECT_EQ(f.rig.command(22).s8(command_field::kWreckCountdown), 30);  // 5 x 2 x 3
        EXPECT_EQ(f.rig.sim->memory().read_float(instance + 0x50), 1.0f);
        f.wreck(22, static_cast<std::int16_t>(state));
        EXPECT_EQ(f.rig.command(22).s8(command_field::kWreckCountdown), 28);
        EXPECT_EQ(f.rig.sim->memory().read_float(instance + 0x50), 0.5f);
    }
}

}  // namespace
}  // namespace mr
