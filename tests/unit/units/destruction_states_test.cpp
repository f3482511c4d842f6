// Destruction and wreck states: the timing of the explosion and the removal, the falling spin of a
// floating unit, the model effects of each destruction kind, the squad leader word, and when a wreck
// stays or vanishes.
#include "game/machine/simulation.hpp"
#include "game/mission/units/destruction_states.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

constexpr int kUnit = 12;  // type 0
constexpr std::uint32_t kKindParam = 0x68;

// 30 units in 10 groups, frame step 2, mode 5, camera origin at (0, 0). Model effect spawns and
// unit effect starts are recorded.
struct DestructionRig {
    explicit DestructionRig(std::int16_t kind = 0, const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              b.frame_delta(2).focused_unit(0).group_count(10);
              b.put16(0x3A8880, 0xEEEE);
              test::set_type_word(b, 0, kKindParam, static_cast<std::uint16_t>(kind));
              if (more) more(b);
          }) {
        rig.sim->mission_mode = 5;
        rig.sim->routines.spawn_model_effect = [this](Simulation&, std::int32_t k, std::int32_t, float, float, float,
                                                      float) {
            spawns.push_back(k);
            return -1;
        };
        rig.sim->routines.start_unit_effect = [this](Simulation&, std::int32_t, std::int32_t code, std::int32_t,
                                                     std::int32_t, std::int32_t) {
            effects.push_back(code);
            return -1;
        };
        rig.place(kUnit, 31, 1000.0f, 1000.0f);
    }
    void destroyed(int unit = kUnit) {
        UnitSystems u(*rig.sim);
        state_destroyed(u, unit, rig.unit(unit).s16(kState) == 37);
    }
    void wreck_wait(int unit = kUnit) {
        UnitSystems u(*rig.sim);
        state_wreck_wait(u, unit);
    }
    std::int16_t state(int i = kUnit) { return rig.unit(i).s16(kState); }
    std::int16_t sub(int i = kUnit) { return rig.unit(i).s16(kSubState); }
    UnitRig rig;
    std::vector<std::int32_t> spawns;
    std::vector<std::int32_t> effects;
};

std::uint32_t seed_for(std::function<bool(std::uint32_t)> want) {
    for (std::uint32_t s = 0;; ++s)
        if (want(s * 7 + 5)) return s;
}

TEST(DestroyedState, ExplosionOnTheSixteenthTickAndRemovalOnTheThirtyFirst) {
    DestructionRig f;
    f.rig.unit(kUnit).set<std::int16_t>(kSubState, 1);
    f.destroyed();  // no motion running: the burning ends
    ASSERT_EQ(f.sub(), 2);
    EXPECT_EQ(f.rig.unit(kUnit).s32(kBobPhase), 15);
    EXPECT_EQ(f.rig.hits("FUN_001b7bf0 effect stop"), 1u);
    int ticks = 0;
    while (f.spawns.empty() && ticks < 100) {
        f.destroyed();
        ++ticks;
    }
    EXPECT_EQ(ticks, 16);
    EXPECT_EQ(f.spawns.front(), 6);
    ASSERT_EQ(f.sub(), 3);
    EXPECT_EQ(f.rig.unit(kUnit).s32(kBobPhase), 30);
    ticks = 0;
    while (f.state() == 31 && ticks < 100) {
        f.destroyed();
        ++ticks;
    }
    EXPECT_EQ(ticks, 31);
    EXPECT_EQ(f.state(), 52);
}

TEST(DestroyedState, FloatingUnitSpinsUntilItLandsThenBurnsAndExplodes) {
    DestructionRig f(0, [](MissionImageBuilder& b) { test::set_type_float(b, 0, type_param::kRiseSpeed, -4.0f); });
    f.rig.place(kUnit, 37, 1000.0f, 1000.0f);
    f.destroyed();  // the collapse: vertical motion on
    ASSERT_EQ(f.sub(), 1);
    EXPECT_TRUE(bit64(f.rig.unit(kUnit), kFlagsB, 41));
    for (int i = 1; i <= 5; ++i) {
        f.destroyed();
        EXPECT_NEAR(f.rig.unit(kUnit).f32(kYaw), 0.13962634f * static_cast<float>(i), 1e-5);
        EXPECT_EQ(f.rig.unit(kUnit).f32(kBodyTarget), f.rig.unit(kUnit).f32(kYaw));
        EXPECT_FLOAT_EQ(f.rig.unit(kUnit).f32(kVerticalSpeed), 1.0f * static_cast<float>(i));
        EXPECT_EQ(f.sub(), 1);
    }
    EXPECT_EQ(f.rig.hits("FUN_001b7bf0 effect stop"), 0u);
    set_bit64(f.rig.unit(kUnit), kFlagsB, 41, false);  // the vertical motion landed it
    const float yaw = f.rig.unit(kUnit).f32(kYaw);
    f.destroyed();
    EXPECT_EQ(f.rig.unit(kUnit).f32(kYaw), yaw);
    EXPECT_EQ(f.sub(), 2);
    EXPECT_EQ(f.rig.hits("FUN_001b7bf0 effect stop"), 1u);
}

// A falling floating unit tips toward the pitch at EE 0x3A7988 by pi/600 per frame step each tick,
// and no further; every tick of the destroyed states holds the unit's reaction code off at minus
// twice the frame step, so that no hit reaction interrupts the destruction.
TEST(DestroyedState, AFallingUnitTipsByTheFrameStepAndItsReactionIsHeldOff) {
    for (const std::uint32_t step : {1u, 2u}) {
        SCOPED_TRACE(step);
        DestructionRig f(0, [step](MissionImageBuilder& b) {
            b.frame_delta(step);
            b.put_float(destruction_ee::kFallPitch, 0.02f);
            test::set_type_float(b, 0, type_param::kRiseSpeed, -4.0f);
        });
        const auto held_off = static_cast<std::int16_t>(-2 * static_cast<std::int32_t>(step));
        f.rig.place(kUnit, 37, 1000.0f, 1000.0f);
        f.rig.unit(kUnit).set<std::int16_t>(kReaction, 18);  // a hit in the same tick
        f.destroyed();  // the collapse
        EXPECT_EQ(f.rig.unit(kUnit).s16(kReaction), held_off);
        EXPECT_EQ(f.rig.unit(kUnit).f32(kPitch), 0.0f);
        const float per_tick = static_cast<float>(step) * 0.0052359879f;
        for (int i = 1; i <= 5; ++i) {
            f.destroyed();
            EXPECT_NEAR(f.rig.unit(kUnit).f32(kPitch), std::min(static_cast<float>(i) * per_tick, 0.02f), 1e-6) << i;
            EXPECT_EQ(f.rig.unit(kUnit).s16(kReaction), held_off) << i;
        }
        // A unit of the other destroyed states is held off alike.
        f.rig.place(kUnit + 1, 32, 1200.0f, 1000.0f);
        f.rig.unit(kUnit + 1).set<std::int16_t>(kSubState, 4);
        f.rig.unit(kUnit + 1).set<std::int32_t>(kBobPhase, 50);
        f.destroyed(kUnit + 1);
        EXPECT_EQ(f.rig.unit(kUnit + 1).s16(kReaction), held_off);
    }
}

TEST(DestroyedState, ExplosionEffectsByDestructionKind) {
    struct Case {
        const char* name;
        std::int16_t kind;
        bool second;  // the draw that adds effect 7
        std::vector<std::int32_t> spawns;
        bool event29;
        std::int32_t timer;
    };
    const Case cases[] = {
        {"kind 0, bits 16..17 clear", 0, true, {6, 7, 2}, true, 30},
        {"kind 0, bits set", 0, false, {6, 2}, true, 30},
        {"kind 1, one in six", 1, true, {6, 7}, false, 0},
        {"kind 1, other draws", 1, false, {6}, false, 0},
        {"kind 3: nothing", 3, false, {}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestructionRig f(c.kind);
        f.rig.give_model(kUnit);
        f.rig.unit(kUnit).set<std::int16_t>(kSubState, 2);
        f.rig.unit(kUnit).set<std::int32_t>(kBobPhase, 0);
        // The two tests of the draw disagree on the seed taken, so that each kind shows its own.
        f.rig.sim->seed = seed_for([&](std::uint32_t s) {
            const bool one_in_six = (s >> 16) % 6 == 0;
            const bool bits_clear = ((s >> 16) & 3u) == 0;
            return (c.kind == 1 ? one_in_six : bits_clear) == c.second && one_in_six != bits_clear;
        });
        f.destroyed();
        EXPECT_EQ(f.spawns, c.spawns);
        bool event29 = false;
        for (const std::int32_t code : f.effects) event29 = event29 || code == 29;
        EXPECT_EQ(event29, c.event29);
        EXPECT_EQ(f.sub(), 3);
        EXPECT_EQ(f.rig.unit(kUnit).s32(kBobPhase), c.timer);
    }
}

// Destruction kind 2 spawns the type's own model effect (+0xBC) when it is below 38, at the type's
// height above the unit.
TEST(DestroyedState, KindTwoSpawnsTheTypesEffectBelowThirtyEight) {
    for (const auto& [effect_word, spawned] :
         {std::pair{37u, true}, std::pair{38u, false}, std::pair{0x10005u, true}}) {
        SCOPED_TRACE(effect_word);
        const std::uint32_t word = effect_word;
        DestructionRig f(2, [&](MissionImageBuilder& b) { test::set_type_word(b, 0, 0xBC, word); });
        f.rig.give_model(kUnit);
        f.rig.unit(kUnit).set<std::int16_t>(kSubState, 2);
        f.rig.unit(kUnit).set<std::int32_t>(kBobPhase, 0);
        f.destroyed();
        EXPECT_EQ(f.spawns, spawned ? std::vector<std::int32_t>{static_cast<std::int32_t>(word & 0xFFFF)}
                                    : std::vector<std::int32_t>{});
        EXPECT_EQ(f.sub(), 3);
        EXPECT_EQ(f.rig.unit(kUnit).s32(kBobPhase), 30);
    }
}

// A lying wreck (sub-state 4) counts its timer down and becomes state 38 once it falls below 0.
TEST(DestroyedState, AWreckCountsDownToTheWreckState) {
    DestructionRig f;
    f.rig.place(kUnit, 32, 1000.0f, 1000.0f);
    f.rig.unit(kUnit).set<std::int16_t>(kSubState, 4);
    f.rig.unit(kUnit).set<std::int32_t>(kBobPhase, 1);
    f.destroyed();
    EXPECT_EQ(f.state(), 32);
    EXPECT_EQ(f.sub(), 4);
    EXPECT_EQ(f.rig.unit(kUnit).s32(kBobPhase), 0);
    EXPECT_TRUE(f.spawns.empty());
    f.destroyed();
    EXPECT_EQ(f.state(), 38);
    EXPECT_EQ(f.sub(), 0);
    EXPECT_EQ(f.rig.hits("FUN_00183b28 effect control"), 1u);
}

TEST(DestroyedState, OnlyPlayerSquadLeadersWriteTheirIndex) {
    for (const int unit : {0, 3, 6, 1, 7, 9, 12}) {
        SCOPED_TRACE(unit);
        DestructionRig f;
        f.rig.place(unit, 32, 1000.0f, 1000.0f);
        f.destroyed(unit);
        const bool leader = unit == 0 || unit == 3 || unit == 6;
        EXPECT_EQ(f.rig.sim->memory().read16(0x3A8880), leader ? unit : 0xEEEE);
        EXPECT_EQ(f.sub(unit), 1);
        EXPECT_EQ(f.rig.unit(unit).s32(kBobPhase), 80);
    }
}

// The collapse's death cry: one draw, (seed >> 16) mod 3 picks 38, 39 or 40; hit from behind, bit
// 16 of the seed picks 40 over 39. States 33 and 34 and destruction kinds other than 0 cry nothing.
TEST(DestroyedState, DeathCryByTheDraw) {
    struct Case {
        const char* name;
        std::int16_t state, kind;
        std::uint64_t side;  // flag A bits 50..51: 3 from behind
        std::uint32_t pick;  // (seed >> 16) mod 3, or bit 16 when hit from behind
        std::vector<std::int32_t> cry;
    };
    const Case cases[] = {
        {"0 of 3", 31, 0, 0, 0, {38}},
        {"1 of 3", 31, 0, 0, 1, {39}},
        {"2 of 3", 32, 0, 0, 2, {40}},
        {"from behind, bit 16 clear", 31, 0, 3, 0, {39}},
        {"from behind, bit 16 set", 31, 0, 3, 1, {40}},
        {"from the side: as from the front", 31, 0, 1, 2, {40}},
        {"from the other side", 31, 0, 2, 0, {38}},
        {"state 33", 33, 0, 0, 1, {}},
        {"kind 1", 31, 1, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestructionRig f(c.kind);
        f.rig.place(kUnit, c.state, 1000.0f, 1000.0f);
        f.rig.give_model(kUnit);
        f.rig.unit(kUnit).set<std::uint64_t>(kFlagsA, c.side << 50);
        const bool behind = c.side == 3;
        // Seeds where the two picks disagree, so that each way of picking shows its own cry.
        f.rig.sim->seed = seed_for([&](std::uint32_t s) {
            const std::uint32_t of3 = (s >> 16) % 3, bit = (s >> 16) & 1u;
            return (behind ? bit : of3) == c.pick && (behind ? of3 : bit) != c.pick;
        });
        const std::uint32_t draws = f.rig.sim->draw_count;
        f.destroyed();
        EXPECT_EQ(f.effects, c.cry);
        EXPECT_EQ(f.rig.sim->draw_count - draws, c.cry.empty() ? 0u : 1u);
        EXPECT_EQ(f.sub(), 1);
    }
}

TEST(DestroyedState, CollapseWaitsForItsMotionOnWalkingTypes) {
    DestructionRig f(0, [](MissionImageBuilder& b) { test::set_type_word(b, 0, type_param::kMoveClass, 1); });
    f.rig.give_model(kUnit);
    f.rig.motion_answer = 0;
    f.destroyed();
    f.destroyed();
    EXPECT_EQ(f.sub(), 0);
    f.rig.motion_answer = 1;
    f.rig.unit(kUnit).set<std::uint64_t>(kFlagsA, flag_bit(50) | flag_bit(51));  // hit from behind
    f.destroyed();
    EXPECT_EQ(f.sub(), 1);
    EXPECT_EQ(f.rig.motions.back().second, 22);
}

TEST(WreckWait, WreckStaysNearTheCameraOrWhenHeldElseVanishes) {
    struct Case {
        const char* name;
        float x;
        std::uint16_t events;
        std::uint8_t mode;
        bool vanishes;
    };
    const Case cases[] = {
        {"far away", 1000.0f, 0, 5, true},
        {"within 400 of the camera", 300.0f, 0, 5, false},
        {"held by order bit 1", 1000.0f, 2, 5, false},
        {"negative order word does not hold", 1000.0f, 0x8002, 5, true},
        {"mode 4", 1000.0f, 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestructionRig f;
        f.rig.place(kUnit, 38, c.x, 0.0f);
        f.rig.unit(kUnit).set<std::int16_t>(kSubState, 1);
        f.rig.unit(kUnit).set<std::int32_t>(kBobPhase, 2);
        f.rig.unit(kUnit).set<std::uint16_t>(kOrderEvents, c.events);
        f.rig.sim->mission_mode = c.mode;
        f.wreck_wait();
        EXPECT_EQ(f.state(), c.vanishes ? 0 : 38);
        EXPECT_EQ(bit64(f.rig.unit(kUnit), kFlagsB, 45), c.vanishes);
        EXPECT_EQ(f.rig.unit(kUnit).s32(kBobPhase), c.vanishes ? 0 : 2);
        EXPECT_EQ(f.spawns.empty(), !c.vanishes);
    }
}

TEST(WreckWait, WreckStartCountsTheGroupDownWithinZeroToThree) {
    for (const auto& [before, after] : {std::pair{0, 0}, std::pair{2, 1}, std::pair{5, 3}}) {
        SCOPED_TRACE(before);
        DestructionRig f;
        f.rig.place(kUnit, 38, 1000.0f, 1000.0f);
        f.rig.unit(kUnit).set<std::int16_t>(kGroup, 4);
        f.rig.world.groups.at(4).set<std::uint16_t>(0, static_cast<std::uint16_t>(before));
        f.wreck_wait();
        EXPECT_EQ(f.rig.world.groups.at(4).u16(0), after);
        EXPECT_EQ(f.sub(), 1);
        EXPECT_EQ(f.rig.unit(kUnit).s32(kBobPhase), 3600);
    }
}

TEST(RemovedState, RemovesTheUnitAndCountsItsGroupDown) {
    DestructionRig f;
    f.rig.place(kUnit, 52, 1000.0f, 1000.0f);
    f.rig.unit(kUnit).set<std::int16_t>(kGroup, 4);
    f.rig.unit(kUnit).set<std::int16_t>(kPartner, 3);
    f.rig.unit(kUnit).set<std::uint64_t>(kFlagsB, flag_bit(9) | flag_bit(44) | 1);
    f.rig.world.groups.at(4).set<std::uint16_t>(0, 3);
    UnitSystems u(*f.rig.sim);
    state_removed(u, kUnit);
    EXPECT_EQ(f.state(), 0);
    EXPECT_EQ(f.rig.unit(kUnit).s16(kPartner), -1);
    EXPECT_EQ(f.rig.world.groups.at(4).u16(0), 2);
    EXPECT_EQ(f.rig.unit(kUnit).get<std::uint64_t>(kFlagsB), 1 | flag_bit(32) | flag_bit(36) | flag_bit(45));
}

}  // namespace
}  // namespace mr
