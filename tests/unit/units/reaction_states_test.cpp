// Hit reactions, knock-down and the turn-about jump, seen through the motions they start: which
// motion each hit side plays, when a knocked-down unit gets up and which order it takes, and how a
// jump flies, lands or is cut short.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/units/reaction_states.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
constexpr int kHit = 4;  // type 0, with a model whose motions end at once unless told to run
constexpr std::uint32_t kReactionSounds = 0x280000;

// Frame step 2, unit 0 focused; unit sounds and the motion sounds (row s: effect 100 + s) are heard.
struct ReactionRig {
    explicit ReactionRig(std::int16_t state, const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(12, [&](MissionImageBuilder& b, StageMap&) {
              b.frame_delta(2).focused_unit(0);
              test::set_type_float(b, 0, type_param::kRiseSpeed, -3.0f);
              test::motion_sound_rows(b, kReactionSounds);
              if (more) more(b);
          }) {
        rig.place(kHit, state, 100.0f, 100.0f);
        rig.give_model(kHit);
        // The unit's model has no bones to bind an effect slot to: its effects start nothing.
        rig.sim->routines.start_unit_effect = [this](Simulation&, std::int32_t, std::int32_t code, std::int32_t,
                                                     std::int32_t, std::int32_t) {
            effects.push_back(code);
            return -1;
        };
    }
    // The unit sounds started since the last call (each effect once a tick).
    std::vector<std::int32_t> sounds() {
        std::vector<std::int32_t> s = test::started_unit_sounds(rig, kReactionSounds);
        rig.sim->unit_sounds_reset();
        return s;
    }
    std::vector<std::int32_t> motions() {
        std::vector<std::int32_t> m;
        for (const auto& [unit, motion] : rig.motions) m.push_back(motion);
        return m;
    }
    std::vector<std::int32_t> effects;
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

// The fall stops the unit and its route and plays motion sound 9; the unit lies while the fall
// runs, and stands (state 3) once its get-up motion has run.
TEST(KnockedDown, FallsThenWaitsForTheMotion) {
    ReactionRig f(26);
    UnitRecord& r = f.rig.unit(kHit);
    r.set<std::uint64_t>(kFlagsB, flag_bit(37) | flag_bit(33) | 7);
    r.set<std::int16_t>(kRouteState, 2);
    r.set<float>(kTurnRate, 0.3f);
    r.set<float>(kTargetSpeed, 2.0f);
    f.rig.motion_answer = 0;
    f.knocked_down();  // the fall cannot start yet: no sound
    EXPECT_EQ(f.sub(), 0);
    EXPECT_TRUE(f.sounds().empty());
    f.rig.motion_answer = 1;
    f.rig.motions.clear();
    f.knocked_down();
    EXPECT_EQ(f.rig.motions, (MotionList{{kHit, 30}}));
    EXPECT_EQ(r.s32(kNextMotion), 31);
    EXPECT_EQ(f.sub(), 1);
    EXPECT_EQ(r.get<std::uint64_t>(kFlagsB), 0u);
    EXPECT_EQ(r.s16(kRouteState), 0);
    EXPECT_EQ(r.f32(kTurnRate), 0.0f);
    EXPECT_EQ(r.f32(kTargetSpeed), 0.0f);
    EXPECT_EQ(f.sounds(), std::vector<std::int32_t>{109});
    f.rig.run_motion(kHit, true);
    f.knocked_down();
    EXPECT_EQ(f.sub(), 1);
    f.rig.run_motion(kHit, false);
    f.knocked_down();
    EXPECT_EQ(f.sub(), 2);
    // The get-up (sub-state 3) stands once its motion has run.
    r.set<std::int16_t>(kSubState, 3);
    f.rig.run_motion(kHit, true);
    f.knocked_down();
    EXPECT_EQ(f.state(), 26);
    f.rig.run_motion(kHit, false);
    f.knocked_down();
    EXPECT_EQ(f.state(), 3);
    EXPECT_EQ(f.sub(), 0);
}

// A unit standing where the knocked-down unit lies pushes it aside first: the get-up waits a tick.
TEST(KnockedDown, GetsUpOnlyOnceNoUnitStandsOnIt) {
    ReactionRig f(26);
    f.rig.unit(kHit).set<std::int16_t>(kSubState, 2);
    f.rig.command(kHit).set<std::int16_t>(command_field::kOrderKind, 3);
    f.rig.place(kHit + 1, 3, 103.0f, 100.0f);
    f.rig.give_model(kHit + 1);
    f.knocked_down();
    EXPECT_TRUE(f.rig.motions.empty());
    EXPECT_EQ(f.sub(), 2);
    EXPECT_EQ(f.order(), 3);
    EXPECT_LT(f.rig.unit(kHit).f32(kX), 100.0f);  // pushed away from the other
    f.rig.place(kHit + 1, 3, 200.0f, 100.0f);
    f.knocked_down();
    EXPECT_EQ(f.rig.motions, (MotionList{{kHit, 32}}));
    EXPECT_EQ(f.sub(), 3);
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

// Stagger 27 falls (motion 68, then lying motion 31, sound 76) into the get-up; stagger 28 reels
// (motion 69, then standing motion 2, sound 10), shakes the focused unit's camera and stands.
TEST(HitReactions, StaggerEndsInTheGetUpOrStanding) {
    struct Case {
        std::int16_t state;
        std::int32_t motion, next, sound;
        bool shakes;
        std::int16_t after, sub;
    };
    for (const Case& c : {Case{27, 68, 31, 76, false, 26, 2}, Case{28, 69, 2, 10, true, 3, 0}}) {
        SCOPED_TRACE(c.state);
        ReactionRig f(c.state, [](MissionImageBuilder& b) { b.focused_unit(kHit); });
        f.rig.unit(kHit).set<std::int16_t>(kPartner, 2);
        f.rig.unit(kHit).set<float>(kTurnRate, 0.3f);
        f.run(&state_stagger);
        EXPECT_EQ(f.rig.motions, (MotionList{{kHit, c.motion}}));
        EXPECT_EQ(f.rig.unit(kHit).s32(kNextMotion), c.next);
        EXPECT_EQ(f.sounds(), std::vector<std::int32_t>{c.sound});
        EXPECT_EQ(f.rig.sim->memory().read16(camera_ee::kEffect), c.shakes ? 4 : 0);
        EXPECT_EQ(f.rig.unit(kHit).s16(kPartner), -1);
        EXPECT_EQ(f.rig.unit(kHit).f32(kTurnRate), 0.0f);
        f.run(&state_stagger);
        EXPECT_EQ(f.state(), c.after);
        EXPECT_EQ(f.sub(), c.sub);
    }
}

// The hit reactions stop the unit and end its vertical motion (the stance hits keep it); 40 and 41
// drop the fire orders, 41 also sets flag B bit 36 until it ends; each plays its sound (74, 80, 81)
// and a stance hit returns to the stance pose (motion 18) with its timer counted down by the frame
// step, not below 0.
TEST(HitReactions, FlagsSoundsAndTimerByState) {
    struct Case {
        std::int16_t state;
        std::uint64_t fire_orders;
        bool bit36, bit41;
        std::int32_t sound, next;
    };
    const Case cases[] = {
        {39, 7, false, false, 74, 51}, {40, 0, false, false, 80, 47}, {41, 0, true, false, 81, 26},
        {42, 7, false, true, 74, 18},  {43, 7, false, true, 80, 18},  {44, 7, false, true, 81, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ReactionRig f(c.state);
        UnitRecord& r = f.rig.unit(kHit);
        r.set<std::uint64_t>(kFlagsB, 7 | flag_bit(41) | flag_bit(33));
        r.set<float>(kTurnRate, 0.3f);
        r.set<float>(kTargetSpeed, 2.0f);
        r.set<std::int32_t>(kBobPhase, 3);
        auto handler = c.state <= 41 ? &state_hit_reaction : &state_hit_reaction_stance;
        f.run(handler);
        const std::uint64_t b = r.get<std::uint64_t>(kFlagsB);
        EXPECT_EQ(b & 7, c.fire_orders);
        EXPECT_EQ((b & flag_bit(36)) != 0, c.bit36);
        EXPECT_EQ((b & flag_bit(41)) != 0, c.bit41);
        EXPECT_EQ(b & flag_bit(33), 0u);
        EXPECT_EQ(r.f32(kTurnRate), 0.0f);
        EXPECT_EQ(r.f32(kTargetSpeed), 0.0f);
        EXPECT_EQ(r.s32(kNextMotion), c.next);
        EXPECT_EQ(f.sounds(), std::vector<std::int32_t>{c.sound});
        if (c.state >= 42) {
            EXPECT_EQ(r.s32(kBobPhase), 1);
        }
        f.run(handler);
        EXPECT_FALSE(bit64(r, kFlagsB, 36));
        if (c.state >= 42) {
            EXPECT_EQ(r.s32(kBobPhase), 0);
        }
    }
}

TEST(TurnaboutJump, PendingStandOrderPlaysOnlyTheClosingMotion) {
    ReactionRig f(24);
    f.rig.unit(kHit).set<std::int16_t>(kSubState, 1);
    f.rig.command(kHit).set<std::int16_t>(command_field::kOrderKind, 3);
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.sub(), 4);
    EXPECT_EQ(f.order(), -1);
    EXPECT_EQ(f.rig.unit(kHit).s16(kReaction), -5);  // held off for twice the frame step and one
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.sub(), 5);
    f.rig.command(kHit).set<std::int16_t>(command_field::kOrderKind, 2);  // given while it lands
    f.rig.unit(kHit).set<float>(kTargetSpeed, 2.0f);
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.state(), 3);
    EXPECT_EQ(f.order(), -1);
    EXPECT_EQ(f.rig.unit(kHit).f32(kTargetSpeed), 0.0f);
    EXPECT_EQ(f.rig.motions, (MotionList{{kHit, 67}}));
}

// The jump starts with a crouch (motion 65, then 66, motion sound 6): the unit stops and its route
// state is reset; while the crouch cannot start it stays in sub-state 0, silent.
TEST(TurnaboutJump, CrouchesFirst) {
    ReactionRig f(23);
    f.rig.unit(kHit).set<float>(kTargetSpeed, 2.0f);
    f.rig.unit(kHit).set<std::int16_t>(kRouteState, 3);
    f.rig.motion_answer = 0;
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.sub(), 0);
    EXPECT_TRUE(f.sounds().empty());
    EXPECT_EQ(f.rig.unit(kHit).s16(kRouteState), 3);
    f.rig.motion_answer = 1;
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.sub(), 1);
    EXPECT_EQ(f.rig.unit(kHit).s32(kNextMotion), 66);
    EXPECT_EQ(f.sounds(), std::vector<std::int32_t>{106});
    EXPECT_EQ(f.rig.unit(kHit).s16(kRouteState), 0);
    EXPECT_EQ(f.rig.unit(kHit).f32(kTargetSpeed), 0.0f);
}

// The take-off runs at the jump's ground speed (type +0x88); once its motion has run the flight
// begins from a standing start of the vertical motion.
TEST(TurnaboutJump, TakeOffAtJumpSpeedThenFlight) {
    ReactionRig f(23, [](MissionImageBuilder& b) { test::set_type_float(b, 0, 0x88, 4.0f); });
    UnitRecord& r = f.rig.unit(kHit);
    r.set<std::int16_t>(kSubState, 2);
    r.set<float>(kVerticalSpeed, 6.0f);
    r.set<float>(kVerticalOffset, -25.0f);
    f.rig.run_motion(kHit, true);
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.sub(), 2);
    EXPECT_EQ(r.f32(kTargetSpeed), 4.0f);
    EXPECT_FALSE(bit64(r, kFlagsB, 32));
    f.rig.run_motion(kHit, false);
    f.run(&state_turnabout_jump);
    EXPECT_EQ(f.sub(), 3);
    EXPECT_TRUE(bit64(r, kFlagsB, 41));
    EXPECT_EQ(r.f32(kVerticalSpeed), 0.0f);
    EXPECT_EQ(r.f32(kVerticalOffset), 0.0f);
}

// In flight the unit runs at the jump speed; once the vertical motion has landed it and it is within
// 10 of its landing point (or stuck), it lands with its state's motion (57, 60, 63) at a twentieth of
// the speed, plays motion sound 0 and releases its boost effects.
TEST(TurnaboutJump, LandsNearItsLandingPointOrWhenStuck) {
    struct Case {
        const char* name;
        std::int16_t state;
        float away;
        bool stuck;
        std::vector<std::int32_t> motions;
    };
    const Case cases[] = {
        {"on the point", 23, 0.0f, false, {57}},
        {"8 away", 24, 8.0f, false, {60}},
        {"20 away, stuck", 25, 20.0f, true, {63}},
        {"20 away", 23, 20.0f, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReactionRig f(c.state, [](MissionImageBuilder& b) { test::set_type_float(b, 0, 0x88, 4.0f); });
        UnitRecord& r = f.rig.unit(kHit);
        r.set<std::int16_t>(kSubState, 3);
        r.set<float>(kWaypointX, 100.0f);
        r.set<float>(kWaypointZ, 100.0f + c.away);
        r.set<float>(kGoalZ, 100.0f + c.away);
        r.set<std::uint64_t>(kFlagsA, c.stuck ? flag_bit(40) : 0);
        f.run(&state_turnabout_jump);
        EXPECT_EQ(f.motions(), c.motions);
        const bool lands = !c.motions.empty();
        EXPECT_EQ(f.sub(), lands ? 4 : 3);
        EXPECT_EQ(r.f32(kTargetSpeed), lands ? 0.2f : 4.0f);
        EXPECT_EQ(f.sounds(), lands ? std::vector<std::int32_t>{100} : std::vector<std::int32_t>{});
        EXPECT_EQ(bit64(r, kFlagsB, 41), !lands);
    }
}

TEST(TurnaboutJump, JumpsAwayFromTheGoalPoint) {
    for (const auto& [state, motion] : {std::pair{23, 55}, std::pair{24, 58}, std::pair{25, 61}}) {
        SCOPED_TRACE(state);
        ReactionRig f(static_cast<std::int16_t>(state), [](MissionImageBuilder& b) {
            b.put_float(reaction_ee::kJumpLeft, 0.5f).put_float(reaction_ee::kJumpRight, 0.25f);
            test::set_type_float(b, 0, 0x98, 3.0f);  // a 30-unit jump
            test::set_type_float(b, 0, 0x8C, -6.0f);
            test::set_type_float(b, 0, type_param::kTurnRate, 0.07f);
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
        EXPECT_EQ(f.rig.unit(kHit).f32(kTurnRate), 0.07f);  // turning to the jump's heading
        std::vector<std::int32_t> sounds = f.sounds();
        std::sort(sounds.begin(), sounds.end());
        EXPECT_EQ(sounds, (std::vector<std::int32_t>{108, 115}));
        EXPECT_EQ(f.effects, (std::vector<std::int32_t>{47, 48, 49, 50}));  // the boost flames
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
