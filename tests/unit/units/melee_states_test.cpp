// Melee states: the attacker's rush, strike, pounce and recovery, and the victim's struck, held and
// knockout states, played out on a pair of units bound by their partner fields.
#include "game/machine/simulation.hpp"
#include "game/mission/units/melee_states.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mr {
namespace {
using namespace unit_field;
using test::flag_bit;
using test::MissionImageBuilder;
using test::StageMap;
using test::UnitRig;

constexpr int kAtk = 12;  // the attacker (type 0)
constexpr int kVic = 13;  // its partner (type 1)
constexpr std::uint32_t kRushSpeedParam = 0x88;
constexpr float kMeleeReach = 10.0f;
constexpr std::uint32_t kMeleeSounds = 0x280000;  // the unit sounds started, 16 entries

// 30 units, mode 5, frame step 2, focus on unit 0, every reach float 10, rush speed 4, back-jump
// rise -0.5 (its magnitude counts). The attacker stands at (100, 100) and its partner 200 further
// along +z, bound to each other. Effect parameters, unit effect starts and stops and the unit
// sounds started are recorded.
struct MeleeStateRig {
    explicit MeleeStateRig(const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              b.focused_unit(0).group_count(10);
              test::unit_sound_table(b, kMeleeSounds, 16);
              b.put16(0x3A87B4, 0xFFFF);
              b.put_float(melee_reach_ee::kStrike, kMeleeReach);
              b.put_float(melee_reach_ee::kPounce, kMeleeReach);
              b.put_float(melee_reach_ee::kRush, kMeleeReach);
              for (int t = 0; t < MissionImageBuilder::kUnitTypes; ++t) {
                  test::set_type_float(b, t, kRushSpeedParam, 4.0f);
                  test::set_type_float(b, t, type_param::kRiseSpeed, -0.5f);
                  test::set_type_float(b, t, type_param::kTurnRate, 0.1f);
              }
              if (more) more(b);
          }) {
        rig.sim->mission_mode = 5;
        rig.sim->routines.set_effect_params = [this](Simulation&, std::int32_t unit, std::int32_t n,
                                                     std::int32_t w, std::int32_t byte) {
            params.push_back({unit, n, w, byte});
        };
        rig.sim->routines.start_unit_effect = [this](Simulation&, std::int32_t, std::int32_t code,
                                                     std::int32_t, std::int32_t, std::int32_t) {
            effects.push_back(code);
            return -1;
        };
        rig.sim->routines.effect_alive = [](Simulation&, std::int32_t, std::int32_t) { return false; };
        rig.sim->routines.stop_effect = [this](Simulation&, std::int32_t unit, std::int32_t n) {
            stops.emplace_back(unit, n);
        };
        rig.place(kAtk, 58, 100.0f, 100.0f);
        rig.place(kVic, 54, 100.0f, 300.0f);
        bind();
    }
    void bind() {
        rig.unit(kAtk).set<std::int16_t>(kPartner, kVic);
        rig.unit(kVic).set<std::int16_t>(kPartner, kAtk);
    }
    void at(int unit, std::int16_t state, std::int16_t sub) {
        rig.unit(unit).set<std::int16_t>(kState, state);
        rig.unit(unit).set<std::int16_t>(kSubState, sub);
    }
    // One tick of the unit's handler, as the unit loop dispatches it.
    void tick(int unit) {
        UnitSystems u(*rig.sim);
        const std::int16_t s = rig.unit(unit).s16(kState);
        switch (s) {
            case 65:
                state_melee_rush(u, unit);
                break;
            case 58:
            case 61:
            case 62:
                state_melee_strike(u, unit, s);
                break;
            case 64:
                state_melee_pounce(u, unit);
                break;
            case 59:
                state_melee_recover(u, unit);
                break;
            case 54:
                state_melee_struck(u, unit);
                break;
            case 60:
                state_melee_held(u, unit);
                break;
            case 35:
            case 36:
                state_melee_knockout(u, unit, s);
                break;
            default:
                FAIL() << "state " << s;
        }
    }
    std::int16_t state(int i) { return rig.unit(i).s16(kState); }
    bool started(std::int32_t sound) {
        const std::vector<std::int32_t> s = test::started_unit_sounds(rig, kMeleeSounds, 16);
        return std::find(s.begin(), s.end(), sound) != s.end();
    }
    std::int16_t sub(int i) { return rig.unit(i).s16(kSubState); }
    struct Params {
        std::int32_t unit, n, word, byte;
    };
    UnitRig rig;
    std::vector<Params> params;
    std::vector<std::int32_t> effects;
    std::vector<std::pair<std::int32_t, std::int32_t>> stops;  // (unit, channel)
};

TEST(MeleeRush, BrokenLinkBeforeTheBlowEndsTheRushFromTheBlowOnItCompletes) {
    for (std::int16_t sub = 0; sub <= 5; ++sub) {
        SCOPED_TRACE(sub);
        MeleeStateRig f;
        f.at(kAtk, 65, sub);
        f.rig.unit(kAtk).set<std::int32_t>(kBobPhase, 6);
        f.rig.unit(kVic).set<std::int16_t>(kPartner, 20);  // the partner is bound elsewhere now
        f.tick(kAtk);
        if (sub < 5) {
            EXPECT_EQ(f.state(kAtk), 3);
            EXPECT_EQ(f.sub(kAtk), 0);
            EXPECT_EQ(f.rig.unit(kAtk).s16(kPartner), -1);
            continue;
        }
        EXPECT_EQ(f.sub(kAtk), 6);
        f.tick(kAtk);
        EXPECT_EQ(f.state(kAtk), 59);
        EXPECT_EQ(f.sub(kAtk), 0);
        EXPECT_EQ(f.rig.unit(kAtk).s32(kBobPhase), 40);  // the recovery motion
        EXPECT_EQ(f.rig.unit(kAtk).s16(kPartner), kVic);
    }
}

// The rush reaches its partner: the partner is grabbed (state 54) with its hit points pending.
TEST(MeleeRush, ReachingThePartnerGrabsIt) {
    MeleeStateRig f;
    f.at(kAtk, 65, 3);
    f.rig.place(kVic, 3, 100.0f, 105.0f);
    f.rig.unit(kVic).set<std::int8_t>(kHitPoints, 77);
    f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 4);
    EXPECT_EQ(f.rig.unit(kAtk).s32(kBobPhase), 6);
    EXPECT_EQ(f.state(kVic), 54);
    EXPECT_EQ(f.sub(kVic), 0);
    EXPECT_EQ(f.rig.unit(kVic).s8(kPendingHitPoints), 77);
}

// On the goal point means the same whole-unit coordinates, whatever the distance to the partner.
TEST(MeleeStrike, GoalPointByTruncatedCoordinatesOrReachOfThePartner) {
    struct Case {
        const char* name;
        float goal_x, goal_z;
        float partner_z;
        bool strikes;
    };
    const Case cases[] = {
        {"same whole units, partner 200 away", 100.9f, 100.2f, 300.0f, true},
        {"next whole unit, partner 200 away", 101.1f, 100.2f, 300.0f, false},
        {"off the goal, partner within reach", 150.0f, 150.0f, 109.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeStateRig f;
        f.at(kAtk, 58, 2);
        f.rig.unit(kAtk).set<float>(kX, 100.3f);
        f.rig.unit(kAtk).set<float>(kZ, 100.7f);
        f.rig.unit(kAtk).set<float>(kGoalX, c.goal_x);
        f.rig.unit(kAtk).set<float>(kGoalZ, c.goal_z);
        f.rig.unit(kAtk).set<float>(kTargetSpeed, 4.0f);
        f.rig.unit(kVic).set<float>(kZ, c.partner_z);
        f.tick(kAtk);
        EXPECT_EQ(f.sub(kAtk), c.strikes ? 3 : 2);
        EXPECT_EQ(f.rig.unit(kAtk).f32(kTargetSpeed), c.strikes ? 0.0f : 4.0f);
    }
}

TEST(MeleeStrike, ParriedBlowWaitsInSubState3UntilTheOutcomeChanges) {
    MeleeStateRig f;
    f.at(kAtk, 61, 3);
    f.rig.unit(kAtk).set<std::uint8_t>(kBlowOutcome, 2);
    for (int i = 0; i < 5; ++i) f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 3);
    EXPECT_TRUE(f.rig.motions.empty());
    f.rig.unit(kAtk).set<std::uint8_t>(kBlowOutcome, 0);
    f.at(kVic, 54, 0);
    f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 5);
    EXPECT_EQ(f.rig.unit(kAtk).s32(kBobPhase), 50);
    EXPECT_EQ(f.sub(kVic), 3);  // state 61 lands blow 3
}

// The blow's timer runs out into the recovery, which starts the blow's own recovery motion.
TEST(MeleeStrike, RecoveryStartsWithTheBlowsRecoveryMotion) {
    const std::pair<std::int16_t, std::int32_t> blows[] = {{58, 40}, {61, 77}, {62, 82}};
    for (const auto& [state, motion] : blows) {
        SCOPED_TRACE(state);
        MeleeStateRig f;
        f.rig.give_model(kAtk);
        f.at(kAtk, state, 6);
        f.rig.unit(kAtk).set<std::int32_t>(kBobPhase, 0);
        f.tick(kAtk);
        EXPECT_EQ(f.state(kAtk), 59);
        EXPECT_EQ(f.rig.hits("FUN_00183b28 effect control"), 1u);
        f.rig.motions.clear();
        f.tick(kAtk);
        ASSERT_FALSE(f.rig.motions.empty());
        EXPECT_EQ(f.rig.motions.front(), std::make_pair(kAtk, motion));
        EXPECT_EQ(f.sub(kAtk), 1);
    }
}

// The recovery's back-jump aims 70 units back against the attacker's facing (heading 0 is +z).
TEST(MeleeRecover, TheBackJumpAimsSeventyBackAgainstTheFacing) {
    struct Case {
        float yaw;
        float dx, dz;
    };
    const Case cases[] = {{0.5f, -33.5598f, -61.4308f}, {-2.0f, 63.6508f, 29.1303f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        MeleeStateRig f;
        f.at(kAtk, 59, 0);
        f.rig.unit(kAtk).set<std::int32_t>(kBobPhase, 40);  // the recovery motion
        f.rig.unit(kAtk).set<float>(kYaw, c.yaw);
        f.tick(kAtk);
        ASSERT_EQ(f.sub(kAtk), 1);
        const UnitRecord& r = f.rig.unit(kAtk);
        EXPECT_NEAR(r.f32(kGoalX), 100.0f + c.dx, 2e-3f);
        EXPECT_NEAR(r.f32(kGoalZ), 100.0f + c.dz, 2e-3f);
        EXPECT_NEAR(r.f32(kWaypointX), 100.0f + c.dx, 2e-3f);
        EXPECT_NEAR(r.f32(kWaypointZ), 100.0f + c.dz, 2e-3f);
    }
}

TEST(MeleeRecover, StillInVerticalMotionGainsTheRiseEachTickAndDoesNotLand) {
    MeleeStateRig f;
    f.rig.give_model(kAtk);
    f.at(kAtk, 59, 2);
    UnitRecord& r = f.rig.unit(kAtk);
    r.set<std::uint64_t>(kFlagsB, flag_bit(41));
    r.set<float>(kWaypointX, 100.0f);
    r.set<float>(kWaypointZ, 100.0f);  // on the waypoint: only the vertical motion keeps it up
    r.set<float>(kVerticalSpeed, 1.0f);
    for (int i = 1; i <= 3; ++i) {
        f.tick(kAtk);
        EXPECT_EQ(f.rig.unit(kAtk).f32(kVerticalSpeed), 1.0f + 0.5f * static_cast<float>(i));
        EXPECT_EQ(f.sub(kAtk), 2);
    }
    EXPECT_TRUE(f.rig.motions.empty());
    // Once the movement step has ended the vertical motion, the unit lands.
    set_bit64(f.rig.unit(kAtk), kFlagsB, 41, false);
    f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 3);
    ASSERT_FALSE(f.rig.motions.empty());
    EXPECT_EQ(f.rig.motions.back().second, 42);
}

TEST(MeleeEffect, EffectAndStrikeParametersByMeleeWeapon) {
    struct Case {
        std::int16_t weapon;
        std::int32_t started;      // -1 none
        std::int32_t strike_byte;  // -1 none
    };
    const Case cases[] = {{0, 42, 1},   {1, 43, 1},  {2, 44, 1}, {3, 46, 1},
                          {4, 45, 129}, {5, -1, -1}, {9, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        MeleeStateRig f;
        f.rig.give_model(kAtk);  // unit effects start only at a model
        f.rig.unit(kAtk).set<std::int16_t>(kSecondWeapon, c.weapon);
        f.rig.unit(kAtk).set<std::int32_t>(0x4C, -1);
        UnitSystems u(*f.rig.sim);
        start_melee_effect(u, kAtk);
        EXPECT_EQ(f.effects,
                  c.started < 0 ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{c.started});
        EXPECT_TRUE(f.params.empty());
        melee_effect_strike(u, kAtk);
        if (c.strike_byte < 0) {
            EXPECT_TRUE(f.params.empty());
        } else {
            ASSERT_EQ(f.params.size(), 1u);
            EXPECT_EQ(f.params[0].n, 1);
            EXPECT_EQ(f.params[0].word, 0);
            EXPECT_EQ(f.params[0].byte, c.strike_byte);
        }
    }
}

// A melee weapon 3 whose effect still runs only gets its parameters reset.
TEST(MeleeEffect, RunningWeapon3EffectIsNotStartedAgain) {
    MeleeStateRig f;
    f.rig.unit(kAtk).set<std::int16_t>(kSecondWeapon, 3);
    f.rig.unit(kAtk).set<std::int32_t>(0x4C, -1);
    f.rig.sim->routines.effect_alive = [](Simulation&, std::int32_t, std::int32_t n) { return n == 1; };
    UnitSystems u(*f.rig.sim);
    start_melee_effect(u, kAtk);
    EXPECT_TRUE(f.effects.empty());
    ASSERT_EQ(f.params.size(), 1u);
    EXPECT_EQ(f.params[0].byte, 0);
}

// Through the unit loop: a melee state without a valid partner reports and keeps none of its turn.
TEST(MeleeStates, InvalidPartnerReportsAndTheTurnRollsBack) {
    const std::int16_t states[] = {65, 58, 61, 62, 64, 54, 60};
    for (const std::int16_t state : states) {
        for (const std::int16_t partner : {std::int16_t{-1}, std::int16_t{30}}) {
            SCOPED_TRACE(std::to_string(state) + " partner " + std::to_string(partner));
            MeleeStateRig f;
            f.at(kAtk, state, state == 54 ? 0 : 1);
            f.rig.unit(kAtk).set<std::int16_t>(kPartner, partner);
            f.rig.unit(kAtk).set<std::uint64_t>(kFlagsB, flag_bit(36) | flag_bit(44) | 7);
            const UnitRecord before = f.rig.unit(kAtk);
            f.rig.run_loop();
            EXPECT_EQ(f.rig.sim->not_ported_by_text().count(kMeleeWithoutPartner), 1u);
            EXPECT_EQ(f.rig.unit(kAtk).bytes, before.bytes);
        }
    }
}

// The pounce's jump aims 10 above the partner's top (its aim height without a model) from the
// ground under the attacker, and lands its strike only once at the vertical target.
TEST(MeleePounce, JumpAimsAboveThePartnerAndStrikesAtTheVerticalTarget) {
    MeleeStateRig f([](MissionImageBuilder& b) {
        test::set_type_float(b, 0, type_param::kFallSpeed, -3.0f);
        test::set_type_float(b, 1, type_param::kLowHeight, 15.0f);
    });
    f.at(kAtk, 64, 3);
    f.rig.place(kVic, 54, 100.0f, 105.0f);
    f.rig.unit(kVic).set<float>(kY, -30.0f);
    UnitSystems u(*f.rig.sim);
    const float ground = map_height(u, 100.0f, 100.0f);
    f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 3);  // not yet at the vertical target
    EXPECT_EQ(f.rig.unit(kAtk).f32(kVerticalSpeed), 3.0f);
    EXPECT_EQ(f.rig.unit(kAtk).f32(kVerticalOffset), 15.0f - 30.0f + 10.0f - ground);
    EXPECT_NE(f.rig.unit(kAtk).get<std::uint64_t>(kFlagsB) & flag_bit(41), 0u);
    EXPECT_EQ(f.rig.unit(kAtk).s16(kReaction), -120);
    set_bit64(f.rig.unit(kAtk), kFlagsB, 48, true);
    f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 5);
    EXPECT_EQ(f.rig.unit(kAtk).s32(kBobPhase), 4);
    EXPECT_EQ(f.rig.unit(kAtk).f32(kVerticalSpeed), 0.0f);
    EXPECT_EQ(f.rig.unit(kAtk).f32(kTargetSpeed), 0.0f);
}

// A pounce in sub-state 4, or 8 and above, gives up: no partner, recovery motion 40.
TEST(MeleePounce, StraySubStatesGiveUpIntoTheRecovery) {
    for (const std::int16_t sub : {4, 8, 12}) {
        SCOPED_TRACE(sub);
        MeleeStateRig f;
        f.at(kAtk, 64, sub);
        f.tick(kAtk);
        EXPECT_EQ(f.state(kAtk), 59);
        EXPECT_EQ(f.sub(kAtk), 0);
        EXPECT_EQ(f.rig.unit(kAtk).s16(kPartner), -1);
        EXPECT_EQ(f.rig.unit(kAtk).s32(kBobPhase), 40);
    }
}

// The rush from its wind-up to its blow: it turns twice as fast toward the partner, aims its route
// at it, grabs it with sound 54, holds the grab 6 frames with reactions held off, then blows.
TEST(MeleeRush, FromTheWindUpThroughTheGrabToTheBlow) {
    MeleeStateRig f;
    f.rig.give_model(kAtk);
    f.at(kAtk, 65, 0);
    f.rig.place(kVic, 54, 150.0f, 150.0f);
    f.tick(kAtk);
    const UnitRecord& r = f.rig.unit(kAtk);
    EXPECT_EQ(f.sub(kAtk), 1);
    EXPECT_EQ(f.rig.motions, (std::vector<std::pair<std::int32_t, std::int32_t>>{{kAtk, 24}}));
    EXPECT_EQ(r.f32(kTurnRate), 0.2f);
    EXPECT_EQ(r.f32(kGoalX), 150.0f);
    EXPECT_EQ(r.f32(kGoalZ), 150.0f);
    EXPECT_NEAR(r.f32(kBodyTarget), 0.78539816f, 1e-6f);
    // At the partner: the grab.
    f.rig.place(kVic, 54, 100.0f, 105.0f);
    f.at(kAtk, 65, 3);
    f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 4);
    EXPECT_TRUE(f.started(54));
    // Timer 6 at frame step 2: the third tick ends the hold.
    for (int i = 1; i <= 3; ++i) {
        f.rig.unit(kAtk).set<std::int16_t>(kReaction, 0);
        f.tick(kAtk);
        EXPECT_EQ(f.sub(kAtk), i < 3 ? 4 : 5) << i;
        EXPECT_EQ(f.rig.unit(kAtk).s16(kReaction), -4) << i;
    }
    f.rig.motions.clear();
    f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 6);
    EXPECT_EQ(f.rig.motions, (std::vector<std::pair<std::int32_t, std::int32_t>>{{kAtk, 25}}));
}

// A rush or strike stuck on its way (flag A bit 40) gives up; so does a strike whose partner was
// lost on the approach, but only after its swing near the goal point (sub-states 8..11).
TEST(MeleeStrike, StuckOrLostPartnerOnTheWay) {
    struct Case {
        const char* name;
        std::int16_t state, sub;
        bool stuck, linked;
        float goal_z;  // the attacker stands at (100, 100)
        std::int16_t sub_after;
    };
    const Case cases[] = {
        {"rush stuck", 65, 3, true, true, 300.0f, 7},
        {"rush on its way", 65, 3, false, true, 300.0f, 3},
        {"strike stuck", 58, 2, true, true, 300.0f, 7},
        {"strike on its way", 58, 2, false, true, 300.0f, 2},
        {"partner lost on the approach", 58, 2, false, false, 300.0f, 8},
        {"partner lost, 29 from the goal", 58, 8, false, false, 129.0f, 9},
        {"partner lost, 40 from the goal", 58, 8, false, false, 140.0f, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeStateRig f;
        f.at(kAtk, c.state, c.sub);
        UnitRecord& r = f.rig.unit(kAtk);
        r.set<float>(kGoalX, 100.0f);
        r.set<float>(kGoalZ, c.goal_z);
        if (c.stuck) r.set<std::uint64_t>(kFlagsA, flag_bit(40));
        if (!c.linked) f.rig.unit(kVic).set<std::int16_t>(kPartner, 20);
        f.tick(kAtk);
        EXPECT_EQ(f.sub(kAtk), c.sub_after);
    }
}

// The strike's run-up: facing its partner it starts the blow's approach motion, runs at the rush
// speed, lights its melee weapon and plays sound 68; on the way it keeps turning to the partner.
TEST(MeleeStrike, TheRunUpPlaysTheApproachAndFollowsThePartner) {
    const std::pair<std::int16_t, std::int32_t> blows[] = {{58, 37}, {61, 74}, {62, 79}};
    for (const auto& [state, approach] : blows) {
        SCOPED_TRACE(state);
        MeleeStateRig f;
        f.rig.give_model(kAtk);
        f.at(kAtk, state, 1);
        f.rig.unit(kAtk).set<std::int32_t>(0x4C, -1);
        f.tick(kAtk);
        EXPECT_EQ(f.sub(kAtk), 2);
        ASSERT_FALSE(f.rig.motions.empty());
        EXPECT_EQ(f.rig.motions.back(), std::make_pair(kAtk, approach));
        EXPECT_EQ(f.rig.unit(kAtk).f32(kTargetSpeed), 4.0f);
        EXPECT_NE(std::find(f.effects.begin(), f.effects.end(), 42), f.effects.end());
        EXPECT_TRUE(f.started(68));
        // The partner steps aside: the attacker turns after it.
        f.rig.place(kVic, 54, 200.0f, 200.0f);
        f.tick(kAtk);
        EXPECT_NEAR(f.rig.unit(kAtk).f32(kBodyTarget), 0.78539816f, 1e-6f);
    }
}

// The blow by its outcome: 1 plays the blow on a clinched partner and releases it into its blow;
// another plays the ordinary blow with the blow's event sound (melee weapon 3: 70, 71, 69), flares
// the weapon's effect and puts the struck partner into the blow, releasing the partner's slots.
TEST(MeleeStrike, TheBlowByItsOutcome) {
    struct Case {
        std::int16_t state;
        std::uint8_t outcome;
        std::int32_t motion;
        std::int32_t sound;  // -1 none
    };
    const Case cases[] = {{58, 1, 43, -1}, {61, 1, 78, -1}, {62, 1, 83, -1},
                          {58, 0, 38, 70}, {61, 3, 75, 71}, {62, 0, 80, 69}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " outcome " + std::to_string(c.outcome));
        MeleeStateRig f;
        f.rig.give_model(kAtk);
        f.rig.give_model(kVic);
        f.at(kAtk, c.state, 3);
        f.at(kVic, c.outcome == 1 ? 60 : 54, 0);
        f.rig.unit(kAtk).set<std::uint8_t>(kBlowOutcome, c.outcome);
        f.rig.unit(kAtk).set<std::int16_t>(kSecondWeapon, 3);
        f.tick(kAtk);
        EXPECT_EQ(f.sub(kAtk), 5);
        ASSERT_FALSE(f.rig.motions.empty());
        EXPECT_EQ(f.rig.motions.back(), std::make_pair(kAtk, c.motion));
        if (c.outcome == 1) {
            EXPECT_EQ(f.sub(kVic), 1);
            EXPECT_EQ(f.rig.unit(kAtk).s32(kBobPhase), 40);
            EXPECT_TRUE(f.params.empty());
            EXPECT_TRUE(f.stops.empty());
            continue;
        }
        EXPECT_TRUE(f.started(c.sound));
        EXPECT_EQ(f.rig.unit(kAtk).s32(kBobPhase), 50);
        ASSERT_EQ(f.params.size(), 1u);
        EXPECT_EQ(f.params[0].byte, 1);
        // The partner's slots 2..7, not the attacker's.
        EXPECT_EQ(f.stops, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                               {kVic, 2}, {kVic, 3}, {kVic, 4}, {kVic, 5}, {kVic, 6}, {kVic, 7}}));
    }
}

// The strike's end: its timer must fall below 0; blow 62 alone finishes a knocked-out partner.
TEST(MeleeStrike, TheEndWaitsBelowZeroAndBlow62FinishesAKnockout) {
    struct Case {
        std::int16_t state;
        std::int16_t partner_state;
        std::int32_t timer;
        bool recovers;
        std::int16_t partner_sub;
    };
    const Case cases[] = {{62, 35, 0, true, 2}, {62, 36, 0, true, 2}, {61, 35, 0, true, 0},
                          {58, 36, 0, true, 0}, {62, 54, 0, true, 0}, {62, 35, 2, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " partner in " + std::to_string(c.partner_state) +
                     " timer " + std::to_string(c.timer));
        MeleeStateRig f;
        f.at(kAtk, c.state, 6);
        f.at(kVic, c.partner_state, 0);
        f.rig.unit(kAtk).set<std::int32_t>(kBobPhase, c.timer);
        f.tick(kAtk);
        EXPECT_EQ(f.state(kAtk), c.recovers ? 59 : c.state);
        EXPECT_EQ(f.sub(kVic), c.partner_sub);
    }
    // A stray sub-state above 11 ends the strike at once.
    MeleeStateRig f;
    f.at(kAtk, 58, 12);
    f.tick(kAtk);
    EXPECT_EQ(f.state(kAtk), 3);
    EXPECT_EQ(f.rig.unit(kAtk).s16(kPartner), -1);
}

// A strike whose partner was lost still swings its own blow, then recovers with the blow's own
// recovery motion, leaving the partner alone.
TEST(MeleeStrike, LostPartnerSwingsTheBlowAndRecovers) {
    struct Case {
        std::int16_t state;
        std::int32_t blow, recovery;
    };
    const Case cases[] = {{58, 38, 40}, {61, 75, 77}, {62, 80, 82}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        MeleeStateRig f;
        f.rig.give_model(kAtk);
        f.rig.unit(kVic).set<std::int16_t>(kPartner, 20);
        f.at(kAtk, c.state, 9);
        f.tick(kAtk);
        EXPECT_EQ(f.sub(kAtk), 10);
        ASSERT_EQ(f.rig.motions.size(), 1u);
        EXPECT_EQ(f.rig.motions[0].second, c.blow);
        f.at(kAtk, c.state, 11);
        f.rig.unit(kAtk).set<std::int32_t>(kBobPhase, 0);
        f.tick(kAtk);
        EXPECT_EQ(f.state(kAtk), 59);
        EXPECT_EQ(f.rig.unit(kAtk).s32(kBobPhase), c.recovery);
        EXPECT_EQ(f.state(kVic), 54);
    }
}

// The pounce crouches (motion 84) facing its partner, then leaps (motion 86).
TEST(MeleePounce, CrouchThenLeap) {
    MeleeStateRig f;
    f.rig.give_model(kAtk);
    f.at(kAtk, 64, 0);
    f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 1);
    f.at(kAtk, 64, 2);
    f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 3);
    EXPECT_EQ(f.rig.motions, (std::vector<std::pair<std::int32_t, std::int32_t>>{{kAtk, 84}, {kAtk, 86}}));
}

// The pounce turns after its partner and aims 10 above the top of the partner's body (its aim
// bone) when it has one, and lands with its vertical target at its own height, flaring the melee
// weapon's effect.
TEST(MeleePounce, JumpAimsAboveThePartnersBodyAndLandsAtItsOwnHeight) {
    MeleeStateRig f([](MissionImageBuilder& b) {
        test::set_type_float(b, 0, type_param::kFallSpeed, -3.0f);
        test::set_type_float(b, 1, type_param::kLowHeight, 15.0f);
        b.put32(b.unit_point_table(1) + 0x08, 2);  // the partner's aim bone
    });
    f.at(kAtk, 64, 3);
    f.rig.place(kVic, 54, 105.0f, 105.0f);  // ahead to the right: heading pi/4
    f.rig.unit(kVic).set<float>(kY, -30.0f);
    const std::uint32_t body = f.rig.give_model(kVic);
    f.rig.sim->memory().write32(body + 0x28, body + 0x400);
    f.rig.sim->memory().write_float(body + 0x400 + 16 * 2 + 4, -42.0f);
    f.rig.unit(kAtk).set<float>(kY, -7.0f);
    UnitSystems u(*f.rig.sim);
    const float ground = map_height(u, 100.0f, 100.0f);
    f.tick(kAtk);
    EXPECT_EQ(f.rig.unit(kAtk).f32(kVerticalOffset), -42.0f + 10.0f - ground);
    EXPECT_NEAR(f.rig.unit(kAtk).f32(kBodyTarget), 0.78539816f, 1e-6f);
    EXPECT_TRUE(f.params.empty());
    set_bit64(f.rig.unit(kAtk), kFlagsB, 48, true);
    f.tick(kAtk);
    EXPECT_EQ(f.sub(kAtk), 5);
    EXPECT_EQ(f.rig.unit(kAtk).f32(kVerticalOffset), f.rig.unit(kAtk).f32(kY));
    EXPECT_NE(f.rig.unit(kAtk).f32(kY), 0.0f);
    ASSERT_EQ(f.params.size(), 1u);
    EXPECT_EQ(f.params[0].byte, 1);
}

// The pounce's blow: the event sound 3 when its short timer runs out, and the struck partner reels.
TEST(MeleePounce, TheBlowSoundsAndThePartnerReels) {
    for (const std::int16_t partner_state : {54, 60}) {
        SCOPED_TRACE(partner_state);
        MeleeStateRig f;
        f.rig.give_model(kAtk);
        f.at(kAtk, 64, 5);
        f.at(kVic, partner_state, 0);
        f.rig.unit(kAtk).set<std::int16_t>(kSecondWeapon, 3);
        f.rig.unit(kAtk).set<std::int32_t>(kBobPhase, 2);
        f.tick(kAtk);
        EXPECT_TRUE(f.started(70));  // event sound 3 of melee weapon 3
        EXPECT_EQ(f.sub(kAtk), 6);
        EXPECT_EQ(f.rig.unit(kAtk).s32(kBobPhase), 50);
        EXPECT_EQ(f.sub(kVic), partner_state == 54 ? 1 : 0);
    }
}

// The recovery holds reactions off for 30, dims the melee weapon's effect (weapon 4: byte 128),
// lands from the back-jump at a twentieth of the rush speed and ends with the order dropped.
TEST(MeleeRecover, HoldsReactionsDimsTheWeaponLandsSlowlyAndDropsTheOrder) {
    struct Case {
        std::int16_t weapon;
        std::int32_t byte;  // -1: no effect parameters
    };
    const Case cases[] = {{0, 0}, {3, 0}, {4, 128}, {5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        MeleeStateRig f;
        f.rig.give_model(kAtk);
        f.at(kAtk, 59, 0);
        f.rig.unit(kAtk).set<std::int32_t>(kBobPhase, 40);
        f.rig.unit(kAtk).set<std::int16_t>(kSecondWeapon, c.weapon);
        f.tick(kAtk);
        EXPECT_EQ(f.sub(kAtk), 1);
        EXPECT_EQ(f.rig.unit(kAtk).s16(kReaction), -30);
        if (c.byte < 0) {
            EXPECT_TRUE(f.params.empty());
        } else {
            ASSERT_EQ(f.params.size(), 1u);
            EXPECT_EQ(f.params[0].n, 1);
            EXPECT_EQ(f.params[0].byte, c.byte);
        }
        // On the back-jump's point, out of the vertical motion: the landing.
        UnitRecord& r = f.rig.unit(kAtk);
        for (const std::size_t o : {kGoalX, kWaypointX}) r.set<float>(o, r.f32(kX));
        for (const std::size_t o : {kGoalZ, kWaypointZ}) r.set<float>(o, r.f32(kZ));
        f.at(kAtk, 59, 2);
        f.tick(kAtk);
        EXPECT_EQ(f.sub(kAtk), 3);
        EXPECT_EQ(r.f32(kTargetSpeed), 0.2f);
        f.rig.command(kAtk).set<std::int16_t>(command_field::kOrderKind, 5);
        f.tick(kAtk);
        EXPECT_EQ(f.state(kAtk), 3);
        EXPECT_EQ(f.rig.command(kAtk).s16(command_field::kOrderKind), -1);
        EXPECT_EQ(r.s16(kPartner), -1);
    }
}

// --- The victim ---

// The partner strikes with blow 1; the victim's pending hit points are 60.
struct StruckDamageCase {
    const char* name;
    int unit;
    std::uint8_t cheat;
    std::uint16_t image_focus, page_focus;
    std::uint32_t image_flags;
    int hit_points;
};

TEST(MeleeStruck, WhenTheBlowsDamageIsApplied) {
    const StruckDamageCase cases[] = {
        {"player unit", 3, 0, 0xFFFF, 0xFFFF, 0, 60},
        {"player unit, infinite HP", 3, 1, 0xFFFF, 0xFFFF, 0, 100},
        {"enemy unit, infinite HP", kVic, 1, 0xFFFF, 0xFFFF, 0, 60},
        {"saved focus in the image", kVic, 0, 4, 0xFFFF, 0, 100},
        {"focus saved into the pages during play", kVic, 0, 0xFFFF, 4, 0, 60},
        {"player unit, image flags bit 2", 3, 0, 0xFFFF, 0xFFFF, 4, 100},
        {"player unit, image flags bit 3", 8, 0, 0xFFFF, 0xFFFF, 8, 100},
        {"unit 9, image flags bits 2 and 3", 9, 0, 0xFFFF, 0xFFFF, 12, 60},
        {"player unit, other image flags", 3, 0, 0xFFFF, 0xFFFF, 0x13, 60},
    };
    for (const StruckDamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeStateRig f(
            [&](MissionImageBuilder& b) { b.put16(0x3A87B4, c.image_focus).put32(0x3A8868, c.image_flags); });
        f.rig.sim->memory().write16(0x3A87B4, c.page_focus);
        f.rig.sim->cheat_infinite_hp = c.cheat;
        f.rig.place(c.unit, 54, 100.0f, 300.0f);
        f.at(c.unit, 54, 1);
        f.rig.unit(c.unit).set<std::int16_t>(kPartner, kAtk);
        f.rig.unit(kAtk).set<std::int16_t>(kPartner, static_cast<std::int16_t>(c.unit));
        f.rig.unit(c.unit).set<std::int8_t>(kPendingHitPoints, 60);
        f.tick(c.unit);
        EXPECT_EQ(f.rig.unit(c.unit).s8(kHitPoints), c.hit_points);
        EXPECT_EQ(f.sub(c.unit), 2);
    }
}

// The blow knocks the victim 20 units on along the attacker's facing (heading 0 is +z, pi/2 is +x),
// whichever way the victim itself faces.
TEST(MeleeStruck, BlowKnocksTheVictimBackAlongTheAttackersFacing) {
    struct Case {
        float attacker_yaw;
        float dx, dz;
    };
    const Case cases[] = {{0.0f, 0.0f, 20.0f},
                          {1.5707964f, 20.0f, 0.0f},
                          {-1.5707964f, -20.0f, 0.0f},
                          {2.5f, 11.9694f, -16.0229f},  // 20 sin 2.5, 20 cos 2.5
                          {-0.6f, -11.2928f, 16.5067f}};
    for (const Case& c : cases) {
        for (const std::int16_t blow : {1, 4}) {
            SCOPED_TRACE(std::to_string(c.attacker_yaw) + " blow " + std::to_string(blow));
            MeleeStateRig f;
            f.at(kVic, 54, blow);
            f.rig.unit(kVic).set<float>(kYaw, 1.0f);
            f.rig.unit(kAtk).set<float>(kYaw, c.attacker_yaw);
            f.rig.unit(kVic).set<std::int8_t>(kPendingHitPoints, 60);
            f.tick(kVic);
            const UnitRecord& r = f.rig.unit(kVic);
            EXPECT_NEAR(r.f32(kGoalX), 100.0f + c.dx, 2e-3f);
            EXPECT_NEAR(r.f32(kGoalZ), 300.0f + c.dz, 2e-3f);
            EXPECT_NEAR(r.f32(kWaypointX), 100.0f + c.dx, 2e-3f);
            EXPECT_NEAR(r.f32(kWaypointZ), 300.0f + c.dz, 2e-3f);
        }
    }
}

TEST(MeleeStruck, DestroyingBlowGivesTheReactionOfTheBlow) {
    struct Case {
        std::int16_t blow;
        std::int16_t weapon;
        bool alternate;
        std::int16_t reaction;  // 99: none written
    };
    const Case cases[] = {
        {1, 0, false, 4}, {1, 3, false, 10}, {1, 3, true, 11}, {3, 1, true, 7},   {3, 3, false, 12},
        {4, 2, false, 8}, {4, 3, false, 14}, {4, 3, true, 15}, {5, 3, false, 16}, {5, 0, true, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blow) + " weapon " + std::to_string(c.weapon) +
                     (c.alternate ? " alt" : ""));
        MeleeStateRig f;
        f.at(kVic, 54, c.blow);
        f.rig.unit(kVic).set<std::int8_t>(kPendingHitPoints, -5);
        f.rig.unit(kVic).set<std::int16_t>(kReaction, 99);
        f.rig.unit(kVic).set<std::int16_t>(kOrderEvents, c.alternate ? 2 : 0);
        f.rig.unit(kVic).set<std::int16_t>(kTarget, 7);
        f.rig.unit(kAtk).set<std::int16_t>(kSecondWeapon, c.weapon);
        f.tick(kVic);
        EXPECT_EQ(f.rig.unit(kVic).s8(kHitPoints), 0);
        EXPECT_EQ(f.rig.unit(kVic).s16(kReaction), c.reaction);
        EXPECT_EQ(f.rig.unit(kVic).s16(kPartner), -1);
        EXPECT_EQ(f.rig.unit(kVic).s16(kTarget), -1);
        EXPECT_EQ(f.sub(kVic), 2);
    }
}

// Blow 5 of a unit that dies the other way: no reaction at the blow, reaction 2 at the release.
TEST(MeleeStruck, Blow5DyingTheOtherWayIsReleasedWithReaction2) {
    MeleeStateRig f;
    f.at(kVic, 54, 5);
    f.rig.unit(kVic).set<std::int8_t>(kPendingHitPoints, -5);
    f.rig.unit(kVic).set<std::int16_t>(kOrderEvents, 2);
    f.tick(kVic);
    EXPECT_EQ(f.rig.unit(kVic).s16(kReaction), 0);
    EXPECT_EQ(f.sub(kVic), 2);
    f.tick(kVic);
    EXPECT_EQ(f.state(kVic), 54);
    EXPECT_EQ(f.rig.unit(kVic).s16(kReaction), 2);
    EXPECT_EQ(f.rig.command(kVic).s16(command_field::kOrderKind), -1);
}

// Held in a clinch: the attacker's blow, a wait of 20 frames, then the get-up (state 26 at 2);
// an armed unit with shield points left gets flag B bit 37.
TEST(MeleeHeld, BlowThenGetUp) {
    for (const bool armed : {true, false}) {
        SCOPED_TRACE(armed);
        MeleeStateRig f;
        f.at(kVic, 60, 1);
        f.rig.unit(kVic).set<std::int16_t>(kWeapon, armed ? 0 : -1);
        f.rig.unit(kVic).set<std::int8_t>(kShieldPoints, 5);
        f.tick(kVic);
        EXPECT_EQ(f.sub(kVic), 2);
        EXPECT_EQ(f.rig.unit(kVic).s16(kReaction), -10);
        f.tick(kVic);
        EXPECT_EQ(f.sub(kVic), 4);
        int ticks = 0;
        while (f.state(kVic) == 60 && ticks < 100) {
            f.tick(kVic);
            ++ticks;
        }
        EXPECT_EQ(ticks, 11);  // the timer runs from 20 by the frame step (2) until it is below 0
        EXPECT_EQ(f.state(kVic), 26);
        EXPECT_EQ(f.sub(kVic), 2);
        EXPECT_EQ(f.rig.unit(kVic).s16(kPartner), -1);
        EXPECT_EQ((f.rig.unit(kVic).get<std::uint64_t>(kFlagsB) & flag_bit(37)) != 0, armed);
    }
}

// A knocked-out unit without knockout motions (class 2) does not wait for them; class 1 does.
TEST(MeleeKnockout, ClassWithoutKnockoutMotionsPassesWithoutWaiting) {
    for (const std::int32_t cls : {2, 1}) {
        SCOPED_TRACE(cls);
        MeleeStateRig f(
            [&](MissionImageBuilder& b) { test::set_type_word(b, 1, type_param::kMoveClass, cls); });
        f.rig.give_model(kVic);
        f.rig.motion_answer = 0;  // every motion start is refused
        f.at(kVic, 36, 0);
        f.tick(kVic);
        EXPECT_EQ(f.sub(kVic), cls == 2 ? 1 : 0);
        f.at(kVic, 36, 2);
        f.tick(kVic);
        EXPECT_EQ(f.sub(kVic), cls == 2 ? 3 : 2);
        if (cls == 2) {
            EXPECT_TRUE(f.rig.motions.empty());
            EXPECT_EQ(f.rig.unit(kVic).s32(kBobPhase), 120);
        }
    }
}

TEST(MeleeKnockout, TimerEndsInTheExplosionOrTheWreck) {
    for (const std::int16_t state : {35, 36}) {
        SCOPED_TRACE(state);
        MeleeStateRig f([](MissionImageBuilder& b) { b.frame_delta(2); });
        f.at(kVic, state, 3);
        f.rig.unit(kVic).set<std::int32_t>(kBobPhase, 3);
        f.tick(kVic);
        EXPECT_EQ(f.state(kVic), state);
        f.tick(kVic);
        EXPECT_EQ(f.state(kVic), state == 35 ? 33 : 32);
        EXPECT_EQ(f.sub(kVic), state == 35 ? 2 : 0);
        if (state == 35) {
            EXPECT_EQ(f.rig.unit(kVic).s32(kBobPhase), 15);
        }
    }
}

// Grabbed (state 54 at sub-state 0) the unit stands still until its attacker lets go (sub-state 2)
// or its special outcome starts blow 5; a stray sub-state of 6 or more returns it to state 3.
TEST(MeleeStruck, GrabbedWaitsForTheBlowTheReleaseOrItsSpecialOutcome) {
    struct Case {
        const char* name;
        std::int16_t sub;
        bool linked;
        std::uint8_t outcome;
        std::int16_t state_after, sub_after;
    };
    const Case cases[] = {
        {"held", 0, true, 0, 54, 0},           {"attacker let go", 0, false, 0, 54, 2},
        {"special outcome", 0, true, 2, 54, 5}, {"other outcome", 0, true, 1, 54, 0},
        {"stray 6", 6, true, 0, 3, 0},          {"stray 9", 9, true, 0, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeStateRig f;
        f.at(kVic, 54, c.sub);
        UnitRecord& r = f.rig.unit(kVic);
        r.set<std::uint8_t>(kBlowOutcome, c.outcome);
        r.set<std::int16_t>(kRouteState, 3);
        r.set<float>(kTargetSpeed, 2.0f);
        if (!c.linked) f.rig.unit(kAtk).set<std::int16_t>(kPartner, 20);
        f.tick(kVic);
        EXPECT_EQ(f.state(kVic), c.state_after);
        EXPECT_EQ(f.sub(kVic), c.sub_after);
        if (c.sub == 0) {
            EXPECT_EQ(r.f32(kTargetSpeed), 0.0f);
            EXPECT_EQ(r.s16(kRouteState), c.sub_after == 5 ? 0 : 3);
        }
    }
}

// The release waits for the struck motion; a unit left alive goes back to state 3 with its
// reaction code cleared.
TEST(MeleeStruck, ReleaseWaitsForTheStruckMotion) {
    MeleeStateRig f;
    const std::uint32_t body = f.rig.give_model(kVic);
    f.at(kVic, 54, 2);
    f.rig.unit(kVic).set<std::int16_t>(kReaction, -4);
    f.rig.sim->memory().write16(body + 0x6C, 0x100);  // the motion plays
    f.tick(kVic);
    EXPECT_EQ(f.state(kVic), 54);
    EXPECT_EQ(f.rig.unit(kVic).s16(kPartner), kAtk);
    f.rig.sim->memory().write16(body + 0x6C, 0);
    f.tick(kVic);
    EXPECT_EQ(f.state(kVic), 3);
    EXPECT_EQ(f.rig.unit(kVic).s16(kReaction), 0);
    EXPECT_EQ(f.rig.unit(kVic).s16(kPartner), -1);
}

// The blow's knock-back speed: blow 5 takes the attacker's speed, the others the type's struck
// speed. The player's focused unit shakes the camera when it survives and rumbles the pad.
TEST(MeleeStruck, KnockBackSpeedShakeAndRumble) {
    struct Case {
        std::int16_t blow;
        std::int8_t pending;
        float speed;
        bool shakes;
    };
    const Case cases[] = {{1, 60, 3.0f, true}, {5, 60, 7.0f, true}, {4, -5, 3.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blow);
        MeleeStateRig f([](MissionImageBuilder& b) {
            b.focused_unit(3);
            test::set_type_float(b, 3, 0xAC, 3.0f);  // the struck speed of unit 3's type
            // Vibration on, pattern i at 0x281000 + 0x10 i.
            b.put8(0x3A82D5, 1).put32(0x3A82E8, 0x281000);
            for (std::uint32_t i = 0; i < 5; ++i) b.put32(0x281000 + 8 * i, 0x40 + 0x10 * i);
        });
        f.rig.place(3, 54, 100.0f, 300.0f);
        f.at(3, 54, c.blow);
        f.rig.unit(3).set<std::int16_t>(kPartner, kAtk);
        f.rig.unit(kAtk).set<std::int16_t>(kPartner, 3);
        f.rig.unit(kAtk).set<float>(kTargetSpeed, 7.0f);
        f.rig.unit(3).set<std::int8_t>(kPendingHitPoints, c.pending);
        f.tick(3);
        EXPECT_EQ(f.rig.unit(3).f32(kTargetSpeed), c.speed);
        SimMemory m = f.rig.sim->memory();
        EXPECT_EQ(m.read16(0x3109A6), c.shakes ? 4u : 0u);
        EXPECT_EQ(m.read16(0x3A8800), c.shakes ? 0xFFFFu : 0u);
        EXPECT_EQ(m.read32(0x304800), 0x281000u + 0x40 + 0x10 * 3);  // the hit's rumble, pattern 3
    }
}

// Held in a clinch the unit faces its attacker, turning twice its type's rate; the clinch motion
// starts it, a lost attacker releases it, the blow plays sound 49, the get-up drops its order.
TEST(MeleeHeld, FacesTheAttackerAndFollowsTheClinch) {
    struct Case {
        const char* name;
        std::int16_t sub;
        bool linked;
        std::int16_t sub_after;
        std::int32_t motion;  // -1 none
    };
    const Case cases[] = {
        {"clinch starts", 0, true, 3, 44}, {"held", 3, true, 3, -1},  {"attacker let go", 3, false, 2, -1},
        {"blow", 1, true, 2, 46},          {"stray 5", 5, true, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeStateRig f;
        f.rig.give_model(kVic);
        f.at(kVic, 60, c.sub);
        f.rig.unit(kAtk).set<float>(kX, 150.0f);
        f.rig.unit(kAtk).set<float>(kZ, 350.0f);
        f.rig.unit(kVic).set<std::int32_t>(kBobPhase, 100);
        if (!c.linked) f.rig.unit(kAtk).set<std::int16_t>(kPartner, 20);
        f.tick(kVic);
        EXPECT_EQ(f.sub(kVic), c.sub_after);
        EXPECT_NEAR(f.rig.unit(kVic).f32(kBodyTarget), 0.78539816f, 1e-6f);
        EXPECT_EQ(f.rig.unit(kVic).f32(kTurnRate), c.sub == 5 ? 0.0f : 0.2f);
        if (c.motion < 0) {
            EXPECT_TRUE(f.rig.motions.empty());
        } else {
            ASSERT_EQ(f.rig.motions.size(), 1u);
            EXPECT_EQ(f.rig.motions[0].second, c.motion);
        }
        EXPECT_EQ(f.started(49), c.sub == 1);
    }
    // The get-up drops the unit's order.
    MeleeStateRig f;
    f.at(kVic, 60, 4);
    f.rig.command(kVic).set<std::int16_t>(command_field::kOrderKind, 5);
    f.tick(kVic);
    EXPECT_EQ(f.state(kVic), 26);
    EXPECT_EQ(f.rig.command(kVic).s16(command_field::kOrderKind), -1);
}

// Knocked out: a squad leader of the player's squads hands on the leader word; the fall plays sound
// 11; the unit stops aiming; a lost attacker lets it fall (sub-state 2); state 35 ends in the
// explosion's camera shake.
TEST(MeleeKnockout, LeaderWordSoundFallAndExplosion) {
    {
        MeleeStateRig f;
        f.rig.place(3, 35, 100.0f, 300.0f);
        f.rig.give_model(3);
        f.at(3, 35, 0);
        f.rig.unit(3).set<std::int16_t>(kTarget, 7);
        f.tick(3);
        EXPECT_EQ(f.rig.sim->memory().read16(0x3A8880), 3u);
        EXPECT_TRUE(f.started(11));
        EXPECT_EQ(f.rig.unit(3).s16(kTarget), -1);
    }
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked);
        MeleeStateRig f;
        f.at(kVic, 35, 1);
        if (!linked) f.rig.unit(kAtk).set<std::int16_t>(kPartner, 20);
        f.tick(kVic);
        EXPECT_EQ(f.sub(kVic), linked ? 1 : 2);
    }
    MeleeStateRig f;
    f.at(kVic, 35, 3);
    f.rig.unit(kVic).set<std::int32_t>(kBobPhase, 0);
    f.tick(kVic);
    EXPECT_EQ(f.state(kVic), 33);
    EXPECT_EQ(f.rig.sim->memory().read16(0x3109A6), 2u);
    EXPECT_EQ(f.rig.sim->memory().read16(0x3A8800), static_cast<std::uint32_t>(kVic));
}

}  // namespace
}  // namespace mr
