// Hit reactions, knock-down and the turn-about jump, seen through the motions they start: which
// motion each hit side plays, when a knocked-down unit gets up and which order it takes, and how a
// jump flies, lands or is cut short.
#include "game/machine/simulation.hpp"
#include "game/mission/units/reaction_states.hpp"
#include "game/mission/units/unit_fields.hpp"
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

using MotionList = std::vector<std::pair<std::int32_t, std::int32_t>>;
constexpr int kHit = 4;  // type 0, with a model whose motions end at once

struct ReactionRig {
    explicit ReactionRig(std::int16_t state, const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(12, [&](MissionImageBuilder& b, StageMap&) {
              b.frame_delta(2).focused_unit(0);
              test::set_type_float(b, 0, type_param::kRiseSpeed, -3.0f);
              if (more) more(b);
          }) {
        rig.place(kHit, state, 100.0f, 100.0f);
        rig.give_model(kHit);
        // The unit's model has no bones to bind an effect slot to: its effects start nothing.
        rig.sim->routines.start_unit_effect = [](Simulation&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t) { return -1; };
    }
    void run(void (*handler)(UnitSystems&, std::int32_t, std::int32_t)) {
        UnitSystems u(*rig.sim);
        handler(u, kHit, rig.unit(kHit).s16(kState));
    }
    void knocked_down() {
        UnitSystems u(*rig.sim);
        state_knocked_down(u, kHit);
    }
    void side(int s) { rig.unit(kHit).set<std::uint64_t>(kFlagsA, static_cast<std::uint64_t>(s) << 50); }
    std::int16_t state() { return rig.unit(kHit).s16(kState); }
    std::int16_t sub() { return rig.unit(kHit).s16(kSubState); }
    std::int16_t order() { return rig.command(kHit).s16(command_field::kOrderKind); }
    UnitRig rig;
};

TEST(KnockedDown, WithoutHitPointsItNeverGetsUpAndRewritesItsReaction) {
    ReactionRig f(26);
    f.rig.unit(kHit).set<std::int16_t>(kSubState, 2);
    f.rig.unit(kHit).set<std::int8_t>(kHitPoints, 0);
    f.rig.command(kHit).set<std::int16_t>(command_field::kOrderKind, 8);
    for (int tick = 0; tick < 3; ++tick) {
        f.rig.unit(kHit).set<std::int16_t>(kReaction, -1);
        f.knocked_down();
        EXPECT_EQ(f.rig.unit(kHit).s16(kReaction), 2);
    }
    EXPECT_TRUE(f.rig.motions.empty());
    EXPECT_EQ(f.state(), 26);
    EXPECT_EQ(f.sub(), 2);
    EXPECT_EQ(f.order(), 8);
}

TEST(KnockedDown, GetUpMotionAndTheOrderHandedOver) {
    struct Case {
        const char* name;
        std::int16_t lock;
        std::uint32_t bits;
        std::int16_t kind;
        bool get_up;
        std::int16_t state, sub, order;
    };
    const Case cases[] = {
        {"attacking, move order adopted after the get-up started", 2, 1, 8, true, 8, 0, -1},
        {"kind 3: get up, order dropped", 0, 0, 3, true, 26, 3, -1},
        {"not attacking, kind 2 dropped", 0, 1, 2, false, 26, 2, -1},
        {"not attacking, kind 66 adopted", 1, 1, 66, false, 66, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReactionRig f(26);
        f.rig.unit(kHit).set<std::int16_t>(kSubState, 2);
        f.rig.unit(kHit).set<std::int16_t>(kLockState, c.lock);
        f.rig.command(kHit).set<std::uint32_t>(command_field::kBits, c.bits);
        f.rig.command(kHit).set<std::int16_t>(command_field::kOrderKind, c.kind);
        f.knocked_down();
        EXPECT_EQ(f.rig.motions, c.get_up ? (MotionList{{kHit, 32}}) : MotionList{});
        EXPECT_EQ(f.state(), c.state);
        EXPECT_EQ(f.sub(), c.sub);
        EXPECT_EQ(f.order(), c.order);
    }
}

TEST(KnockedDown, FallsThenWaitsForTheMotion) {
    ReactionRig f(26);
    f.rig.unit(kHit).set<std::uint64_t>(kFlagsB, flag_bit(37) | flag_bit(33) | 7);
    f.knocked_down();
    EXPECT_EQ(f.rig.motions, (MotionList{{kHit, 30}}));
    EXPECT_EQ(f.sub(), 1);
    EXPECT_EQ(f.rig.unit(kHit).get<std::uint64_t>(kFlagsB), 0u);
    f.knocked_down();
    EXPECT_EQ(f.sub(), 2);
}

TEST(HitReactions, MotionByStateAndHitSide) {
    struct Case {
        std::int16_t state;
        int side;
        std::int32_t motion;
        std::int16_t state_after;
    };
    const Case cases[] = {
        {41, 2, 28, 3}, {39, 0, 51, 3}, {40, 1, 50, 3}, {41, 3, 27, 3},
        {42, 3, 95, 66}, {43, 0, 91, 66}, {44, 1, 90, 66}, {44, 3, 91, 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " side " << c.side);
        ReactionRig f(c.state);
        f.side(c.side);
        auto handler = c.state <= 41 ? &state_hit_reaction : &state_hit_reaction_stance;
        f.run(handler);
        EXPECT_EQ(f.rig.motions, (MotionList{{kHit, c.motion}}));
        EXPECT_EQ(f.sub(), 1);
        EXPECT_LT(f.rig.unit(kHit).s16(kReaction), 0);
        f.run(handler);
        EXPECT_EQ(f.state(), c.state_after);
        EXPECT_EQ(f.sub(), c.state_after == 66 ? 3 : 0);
        EXPECT_EQ(f.rig.unit(kHit).s16(kReaction), -120);
    }
}

TEST(HitReactions, StaggerEndsInTheGetUpOrStanding) {
    for (const auto& [state, motion, after, sub] : {std::tuple{27, 68, 26, 2}, std::tuple{28, 69, 3, 0}}) {
        SCOPED_TRACE(state);
        ReactionRig f(static_cast<std::int16_t>(state));
        f.rig.unit(kHit).set<std::int16_t>(kPartner, 2);
        f.run(&state_stagger);
        EXPECT_EQ(f.rig.motions, (MotionList{{kHit, motion}}));
        EXPECT_EQ(f.rig.unit(kHit).s16(kPartner), -1);
        f.run(&state_stagger);
        EXPECT_EQ(f.state(), after);
        EXPECT_EQ(f.sub(), sub);
    }
}

TEST(TurnaboutJump, PendingStandOrderPlaysOnlyTheClosingMotion) {
    ReactionRig f(24);
    f.rig.unit(kHit).set<std::int16_t>(kSubState, 1);
    f.rig.command(kHit).set<std::int16_t>(command_field::kOrderKind, 3);
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.sub(), 4);
    EXPECT_EQ(f.order(), -1);
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.sub(), 5);
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.state(), 3);
    EXPECT_EQ(f.rig.motions, (MotionList{{kHit, 67}}));
}

TEST(TurnaboutJump, JumpsAwayFromTheGoalPoint) {
    for (const auto& [state, motion] : {std::pair{23, 55}, std::pair{24, 58}, std::pair{25, 61}}) {
        SCOPED_TRACE(state);
        ReactionRig f(static_cast<std::int16_t>(state), [](MissionImageBuilder& b) {
            b.put_float(reaction_ee::kJumpLeft, 0.5f).put_float(reaction_ee::kJumpRight, 0.25f);
            test::set_type_float(b, 0, 0x98, 3.0f);  // a 30-unit jump
            test::set_type_float(b, 0, 0x8C, -6.0f);
        });
        f.rig.unit(kHit).set<std::int16_t>(kSubState, 1);
        f.rig.unit(kHit).set<float>(kGoalX, 100.0f);
        f.rig.unit(kHit).set<float>(kGoalZ, 50.0f);  // behind: the heading from it to the unit is 0
        f.run(&state_turnabout_jump);
        EXPECT_EQ(f.rig.motions, (MotionList{{kHit, motion}}));
        EXPECT_EQ(f.sub(), 2);
        const float expected = state == 23 ? 0.0f : state == 24 ? -0.5f : 0.25f;
        EXPECT_FLOAT_EQ(f.rig.unit(kHit).f32(kBodyTarget), expected);
        EXPECT_NEAR(f.rig.unit(kHit).f32(kGoalZ), 70.0f, 1e-3);  // 30 back along heading 0
        EXPECT_NEAR(f.rig.unit(kHit).f32(kWaypointX), 100.0f, 1e-3);
        EXPECT_EQ(f.rig.unit(kHit).f32(kVerticalSpeed), 6.0f);
        EXPECT_TRUE(bit64(f.rig.unit(kHit), kFlagsB, 41));
    }
}

// The jump lands the type's length x 10 from the unit along the heading from the goal point to the
// unit, subtracted (x - s, z - c), and aims its vertical target the height factor x 10 above the
// ground (heights grow downward).
TEST(TurnaboutJump, TheLandingPointAndTheHeightOfTheJump) {
    ReactionRig f(23, [](MissionImageBuilder& b) {
        test::set_type_float(b, 0, 0x98, 3.0f);  // 30 units
        test::set_type_float(b, 0, 0x90, 2.5f);
    });
    f.rig.unit(kHit).set<std::int16_t>(kSubState, 1);
    // The goal point 18 across and 24 back: the heading from it to the unit is atan2(18, 24).
    f.rig.unit(kHit).set<float>(kGoalX, 82.0f);
    f.rig.unit(kHit).set<float>(kGoalZ, 76.0f);
    f.run(&state_turnabout_jump);
    ASSERT_EQ(f.sub(), 2);
    const UnitRecord& r = f.rig.unit(kHit);
    EXPECT_NEAR(r.f32(kGoalX), 100.0f - 18.0f, 1e-3f);
    EXPECT_NEAR(r.f32(kGoalZ), 100.0f - 24.0f, 1e-3f);
    EXPECT_NEAR(r.f32(kWaypointX), 82.0f, 1e-3f);
    EXPECT_NEAR(r.f32(kWaypointZ), 76.0f, 1e-3f);
    EXPECT_EQ(r.f32(kVerticalOffset), -25.0f);
}

TEST(TurnaboutJump, StillInVerticalMotionItKeepsFlying) {
    ReactionRig f(23);
    f.rig.unit(kHit).set<std::int16_t>(kSubState, 3);
    f.rig.unit(kHit).set<float>(kWaypointX, 100.0f);
    f.rig.unit(kHit).set<float>(kWaypointZ, 100.0f);  // on its landing point
    f.rig.unit(kHit).set<std::uint64_t>(kFlagsB, flag_bit(41));
    for (int tick = 1; tick <= 3; ++tick) {
        f.run(&state_turnabout_jump);
        EXPECT_EQ(f.sub(), 3);
        EXPECT_EQ(f.rig.unit(kHit).f32(kVerticalSpeed), 3.0f * static_cast<float>(tick));
    }
    EXPECT_TRUE(f.rig.motions.empty());
    set_bit64(f.rig.unit(kHit), kFlagsB, 41, false);  // the movement step landed it
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.rig.motions, (MotionList{{kHit, 57}}));
    EXPECT_EQ(f.sub(), 4);
}

TEST(TurnaboutJump, AdoptableOrderIsTakenBeforeTheJump) {
    ReactionRig f(25);
    f.rig.unit(kHit).set<std::int16_t>(kSubState, 1);
    f.rig.command(kHit).set<std::int16_t>(command_field::kOrderKind, 8);
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.state(), 8);
    EXPECT_TRUE(f.rig.motions.empty());
}

}  // namespace
}  // namespace mr
