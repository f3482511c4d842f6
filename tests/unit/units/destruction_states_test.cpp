// Destruction and wreck states: the timing of the explosion and the removal, the falling spin of a
// floating unit, the model effects of each destruction kind, the squad leader word, and when a wreck
// stays or vanishes.
#include "game/machine/simulation.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/units/destruction_states.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/squad_item_builder.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <tuple>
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

// 30 units in 10 groups, frame step 2, mode 5, camera origin at (0, 0), the unit sound table at
// kDestructionSounds. Model effect spawns (kind, height and yaw; the answer `spawn_answer` for kind 2), unit
// effect starts, map object damage, effect stops and effect parameters are recorded.
constexpr std::uint32_t kDestructionSounds = 0x280000;
struct DestructionRig {
    struct Spawn {
        std::int32_t kind;
        float y, yaw;
    };
    explicit DestructionRig(std::int16_t kind = 0, const std::function<void(MissionImageBuilder&)>& more = {})
        : rig(30, [&](MissionImageBuilder& b, StageMap&) {
              b.frame_delta(2).focused_unit(0).group_count(10);
              b.put16(0x3A8880, 0xEEEE);
              test::unit_sound_table(b, kDestructionSounds);
              test::set_type_word(b, 0, kKindParam, static_cast<std::uint16_t>(kind));
              if (more) more(b);
          }) {
        rig.sim->mission_mode = 5;
        rig.sim->routines.spawn_model_effect = [this](Simulation&, std::int32_t k, std::int32_t, float, float y, float,
                                                      float yaw) {
            spawns.push_back(k);
            placed.push_back({k, y, yaw});
            return k == 2 ? spawn_answer : -1;
        };
        rig.sim->routines.start_unit_effect = [this](Simulation&, std::int32_t, std::int32_t code, std::int32_t,
                                                     std::int32_t, std::int32_t) {
            effects.push_back(code);
            return -1;
        };
        rig.sim->routines.damage_map_object = [this](Simulation&, std::int32_t d) { damage.push_back(d); };
        rig.sim->routines.stop_effect = [this](Simulation&, std::int32_t, std::int32_t n) { stopped.push_back(n); };
        rig.sim->routines.set_effect_params = [this](Simulation&, std::int32_t, std::int32_t n, std::int32_t word,
                                                     std::int32_t byte) { params.push_back({n, word, byte}); };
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
    // The unit sounds started since the last `new_tick` (each effect once a tick).
    std::vector<std::int32_t> sounds() { return test::started_unit_sounds(rig, kDestructionSounds); }
    void new_tick() { rig.sim->unit_sounds_reset(); }
    // The effect objects of a kind made so far.
    std::uint32_t made(int kind) { return rig.sim->effects ? rig.sim->effects->made_by_kind.at(kind) : 0u; }
    UnitRig rig;
    std::vector<std::int32_t> spawns;
    std::vector<Spawn> placed;
    std::int32_t spawn_answer = -1;
    std::vector<std::int32_t> effects;
    std::vector<std::int32_t> damage;
    std::vector<std::int32_t> stopped;
    std::vector<std::array<std::int32_t, 3>> params;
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
    f.rig.unit(kUnit).set<float>(kVerticalSpeed, -7.0f);  // still rising when it was destroyed
    f.rig.unit(kUnit).set<float>(kVerticalOffset, 12.0f);
    f.destroyed();  // the collapse: vertical motion on, from rest
    ASSERT_EQ(f.sub(), 1);
    EXPECT_TRUE(bit64(f.rig.unit(kUnit), kFlagsB, 41));
    EXPECT_EQ(f.rig.unit(kUnit).f32(kVerticalSpeed), 0.0f);
    EXPECT_EQ(f.rig.unit(kUnit).f32(kVerticalOffset), 0.0f);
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
        f.rig.unit(kUnit).set<float>(kYaw, 0.75f);
        // The two tests of the draw disagree on the seed taken, so that each kind shows its own.
        f.rig.sim->seed = seed_for([&](std::uint32_t s) {
            const bool one_in_six = (s >> 16) % 6 == 0;
            const bool bits_clear = ((s >> 16) & 3u) == 0;
            return (c.kind == 1 ? one_in_six : bits_clear) == c.second && one_in_six != bits_clear;
        });
        f.destroyed();
        EXPECT_EQ(f.spawns, c.spawns);
        for (const DestructionRig::Spawn& p : f.placed)  // the debris lies as the unit did; the blast faces 0
            EXPECT_EQ(p.yaw, p.kind == 2 ? 0.0f : 0.75f) << p.kind;
        bool event29 = false;
        for (const std::int32_t code : f.effects) event29 = event29 || code == 29;
        EXPECT_EQ(event29, c.event29);
        EXPECT_EQ(f.sub(), 3);
        EXPECT_EQ(f.rig.unit(kUnit).s32(kBobPhase), c.timer);
    }
}

// Destruction kind 2 spawns the type's own model effect (+0xBC) when it is below 38, at the type's
// height (+0xC0) above the unit.
TEST(DestroyedState, KindTwoSpawnsTheTypesEffectBelowThirtyEight) {
    for (const auto& [effect_word, spawned] :
         {std::pair{37u, true}, std::pair{38u, false}, std::pair{0x10005u, true}}) {
        SCOPED_TRACE(effect_word);
        const std::uint32_t word = effect_word;
        DestructionRig f(2, [&](MissionImageBuilder& b) {
            test::set_type_word(b, 0, 0xBC, word);
            test::set_type_float(b, 0, 0xC0, 12.5f);
        });
        f.rig.give_model(kUnit);
        f.rig.unit(kUnit).set<std::int16_t>(kSubState, 2);
        f.rig.unit(kUnit).set<std::int32_t>(kBobPhase, 0);
        f.destroyed();
        EXPECT_EQ(f.spawns, spawned ? std::vector<std::int32_t>{static_cast<std::int32_t>(word & 0xFFFF)}
                                    : std::vector<std::int32_t>{});
        if (spawned) {
            EXPECT_EQ(f.placed.at(0).y, 12.5f);  // on the ground at 0
        }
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

// The collapse: a squad leader of the player's squads writes its index; every lost member of a
// player squad (units 0..8) makes the squad's items of kinds 22 and 23 ready; every tick of it plays
// the collapse sound, 52 for the focused unit (unit 0) and 74 for any other.
TEST(DestroyedState, CollapseMarksLostPlayerSquadMembersAndPlaysItsSound) {
    for (const int unit : {0, 3, 6, 1, 7, 9, 12}) {
        SCOPED_TRACE(unit);
        DestructionRig f;
        Simulation& m = *f.rig.sim;
        test::clear_squad_items(m);
        test::put_item_kind(m, 138, 22);
        test::put_item_kind(m, 141, 23);
        for (int s = 0; s < 3; ++s) {
            test::put_squad_item(m, s, 0, 138, 2, 0);
            test::put_squad_item(m, s, 1, 141, 2, 0);
        }
        f.rig.place(unit, 32, 1000.0f, 1000.0f);
        f.rig.give_model(unit);
        f.destroyed(unit);
        const bool leader = unit == 0 || unit == 3 || unit == 6;
        EXPECT_EQ(f.rig.sim->memory().read16(0x3A8880), leader ? unit : 0xEEEE);
        EXPECT_EQ(f.sub(unit), 1);
        EXPECT_EQ(f.rig.unit(unit).s32(kBobPhase), 80);
        for (int s = 0; s < 3; ++s) {
            const std::uint8_t ready = s == unit / 3 ? 1 : 0;
            EXPECT_EQ(test::read_squad_entry(m, squad_item_address(s, 0)).state, ready) << s;
            EXPECT_EQ(test::read_squad_entry(m, squad_item_address(s, 1)).state, ready) << s;
        }
        EXPECT_EQ(f.sounds(), std::vector<std::int32_t>{unit == 0 ? 52 : 74});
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

// Movement classes 1 and 7 collapse with a motion, 20 (22 when hit from behind); while it cannot
// start the unit stays in the collapse. Other classes need none.
TEST(DestroyedState, CollapseWaitsForItsMotionOnWalkingTypes) {
    struct Case {
        std::int32_t move_class;
        std::uint64_t side;
        std::vector<std::int32_t> motions;
    };
    const Case cases[] = {{1, 3, {22}}, {7, 0, {20}}, {7, 1, {20}}, {1, 0, {20}}, {2, 3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.move_class << " side " << c.side);
        DestructionRig f(0, [&](MissionImageBuilder& b) {
            test::set_type_word(b, 0, type_param::kMoveClass, static_cast<std::uint32_t>(c.move_class));
        });
        f.rig.give_model(kUnit);
        f.rig.unit(kUnit).set<std::uint64_t>(kFlagsA, c.side << 50);
        f.rig.motion_answer = 0;
        f.destroyed();
        f.destroyed();
        EXPECT_EQ(f.sub(), c.motions.empty() ? 2 : 0);  // without a motion it has burnt out already
        f.rig.motion_answer = 1;
        f.rig.motions.clear();
        f.destroyed();
        EXPECT_EQ(f.sub(), c.motions.empty() ? 2 : 1);
        std::vector<std::int32_t> motions;
        for (const auto& [unit, motion] : f.rig.motions) motions.push_back(motion);
        EXPECT_EQ(motions, c.motions);
    }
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
        {"exactly 400 from the camera", 400.0f, 0, 5, false},
        {"just beyond 400", 401.0f, 0, 5, true},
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

// Every tick of the destroyed states stops the unit where it lies: no speed, no turn, no target and
// no lock; the fire orders and bits 33 and 44 of flag word B go, bits 35 and 36 are set. A ground
// unit's vertical motion ends (bit 41 clear, bit 32 set); a falling floating unit keeps falling.
TEST(DestroyedState, EveryTickStopsTheUnitAndDropsItsTarget) {
    struct Case {
        const char* name;
        std::int16_t state, sub;
        bool floating;
    };
    const Case cases[] = {
        {"collapsing, state 31", 31, 0, false},
        {"lying before the wreck, state 32", 32, 4, false},
        {"waiting for removal, state 33", 33, 3, false},
        {"falling, state 37", 37, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestructionRig f;
        f.rig.place(kUnit, c.state, 1000.0f, 1000.0f);
        UnitRecord& r = f.rig.unit(kUnit);
        r.set<std::int16_t>(kSubState, c.sub);
        r.set<std::int32_t>(kBobPhase, 50);
        r.set<std::uint64_t>(kFlagsB, 7 | flag_bit(33) | flag_bit(41) | flag_bit(44));
        r.set<float>(kTargetSpeed, 3.0f);
        r.set<float>(kTurnRate, 0.2f);
        r.set<std::int16_t>(kTarget, 5);
        r.set<std::int16_t>(kLockState, 2);
        f.destroyed();
        const std::uint64_t b = r.get<std::uint64_t>(kFlagsB);
        EXPECT_EQ(b & (7 | flag_bit(33) | flag_bit(44)), 0u);
        EXPECT_EQ(b & (flag_bit(35) | flag_bit(36)), flag_bit(35) | flag_bit(36));
        EXPECT_EQ(bit64(r, kFlagsB, 41), c.floating);
        EXPECT_EQ(bit64(r, kFlagsB, 32), !c.floating);
        EXPECT_EQ(r.f32(kTargetSpeed), 0.0f);
        EXPECT_EQ(r.f32(kTurnRate), 0.0f);
        EXPECT_EQ(r.s16(kTarget), -1);
        EXPECT_EQ(r.s16(kLockState), 0);
    }
}

// The burning ends once the collapse motion has run: states 31, 33 and 37 start the blast's event
// effect (28 for destruction kinds 0 and 2, 30 for kind 1), damage the map object under a unit whose
// type flag bit 10 says so, and wait 30 / frame step for the explosion; states 32 and 34 lie
// 120 / frame step before they become a wreck.
TEST(DestroyedState, BurningEndsInTheBlastOrTheLyingWreckOnceTheMotionHasRun) {
    struct Case {
        const char* name;
        std::int16_t state, kind;
        std::uint32_t step;
        bool damages;
        std::vector<std::int32_t> effects;
        std::int16_t sub;
        std::int32_t timer;
    };
    const Case cases[] = {
        {"state 31, kind 0", 31, 0, 2, false, {28}, 2, 15},
        {"state 33, kind 1, frame step 1", 33, 1, 1, false, {30}, 2, 30},
        {"state 37 landed, kind 2, on a map object", 37, 2, 2, true, {28}, 2, 15},
        {"state 31, kind 3, on a map object", 31, 3, 2, true, {}, 2, 15},
        {"state 32 lies", 32, 0, 2, false, {}, 4, 60},
        {"state 34 lies, frame step 1, on a map object", 34, 1, 1, false, {}, 4, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestructionRig f(c.kind, [&](MissionImageBuilder& b) {
            b.frame_delta(c.step);
            test::set_type_word(b, 0, type_param::kFlags, c.damages || c.state == 34 ? 1u << 10 : 0u);
        });
        f.rig.place(kUnit, c.state, 1000.0f, 1000.0f);
        f.rig.give_model(kUnit);
        f.rig.unit(kUnit).set<std::int16_t>(kSubState, 1);
        f.rig.run_motion(kUnit, true);
        f.destroyed();  // the collapse motion still runs: it burns on
        EXPECT_EQ(f.sub(), 1);
        EXPECT_TRUE(f.effects.empty());
        f.rig.run_motion(kUnit, false);
        f.destroyed();
        EXPECT_EQ(f.effects, c.effects);
        EXPECT_EQ(f.damage, c.damages ? std::vector<std::int32_t>{255} : std::vector<std::int32_t>{});
        EXPECT_EQ(f.sub(), c.sub);
        EXPECT_EQ(f.rig.unit(kUnit).s32(kBobPhase), c.timer);
        EXPECT_EQ(f.state(), c.state);
    }
}

// While the collapse motion runs the burning timer counts down by the frame step; when it reaches 0
// or below, a unit with a body flares at its aim bone (effect object 18) and plays sound 48, once.
// A floating unit that has landed skips the burning.
TEST(DestroyedState, TheBurningFlaresOnceWhenItsTimerRunsOut) {
    struct Case {
        const char* name;
        std::int16_t state;
        std::uint32_t step;
        std::int32_t timer;
        int flare_tick;  // 0: never
    };
    const Case cases[] = {
        {"frame step 2 reaches 0", 32, 2, 4, 2},
        {"frame step 2 passes 0", 31, 2, 3, 2},
        {"frame step 1", 31, 1, 3, 3},
        {"landed floating unit", 37, 2, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestructionRig f(0, [&](MissionImageBuilder& b) { b.frame_delta(c.step); });
        f.rig.place(kUnit, c.state, 1000.0f, 1000.0f);
        const std::uint32_t body = f.rig.give_model(kUnit);
        // The body's bone matrices and positions lie in its own block.
        f.rig.sim->memory().write32(body + 0x24, body + 0x400);
        f.rig.sim->memory().write32(body + 0x28, body + 0x800);
        f.rig.unit(kUnit).set<std::int16_t>(kSubState, 1);
        f.rig.unit(kUnit).set<std::int32_t>(kBobPhase, c.timer);
        f.rig.run_motion(kUnit, true);
        for (int tick = 1; tick <= 4; ++tick) {
            f.new_tick();
            f.destroyed();
            const bool flared = c.flare_tick != 0 && tick >= c.flare_tick;
            EXPECT_EQ(f.made(18), flared ? 1u : 0u) << tick;
            EXPECT_EQ(f.sounds(), tick == c.flare_tick ? std::vector<std::int32_t>{48} : std::vector<std::int32_t>{})
                << tick;
            EXPECT_EQ(f.sub(), 1);
        }
    }
}

// Kind 0's explosion plays sound 82 when its blast model effect (kind 2) is the one of word 19 with
// time left.
TEST(DestroyedState, TheBlastOfWordNineteenPlaysItsSound) {
    for (const auto& [word, time, heard] : {std::tuple{19, 5, true}, std::tuple{18, 5, false}, std::tuple{19, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "word " << word << " time " << time);
        DestructionRig f;
        f.rig.give_model(kUnit);
        f.rig.unit(kUnit).set<std::int16_t>(kSubState, 2);
        f.rig.unit(kUnit).set<std::int32_t>(kBobPhase, 0);
        fx::ModelEffect& m = f.rig.sim->effects_state().model_effects.at(3);
        m.model_class = 1;
        m.word = word;
        m.timer = static_cast<std::int16_t>(time);
        f.spawn_answer = 3;
        f.destroyed();
        ASSERT_EQ(f.sub(), 3);
        const auto sounds = f.sounds();
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), 82), heard ? 1 : 0);
    }
}

// A wreck's first tick: it lets go of its partner and sets bits 32, 35 and 36 of flag word B; melee
// weapons 0..2 and 4 stop their effect (channel 1), melee weapon 3 dims it (120, 3).
TEST(WreckWait, WreckStartLetsGoOfItsPartnerAndItsMeleeEffect) {
    struct Case {
        std::int16_t melee;
        bool stops;
        bool dims;
    };
    const Case cases[] = {{0, true, false}, {2, true, false}, {3, false, true}, {4, true, false}, {-1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.melee);
        DestructionRig f;
        f.rig.place(kUnit, 38, 1000.0f, 1000.0f);
        f.rig.unit(kUnit).set<std::int16_t>(kPartner, 7);
        f.rig.unit(kUnit).set<std::int16_t>(kSecondWeapon, c.melee);
        f.rig.unit(kUnit).set<std::uint64_t>(kFlagsB, 7 | flag_bit(9) | flag_bit(44));
        f.wreck_wait();
        EXPECT_EQ(f.rig.unit(kUnit).s16(kPartner), -1);
        EXPECT_EQ(f.rig.unit(kUnit).get<std::uint64_t>(kFlagsB), flag_bit(32) | flag_bit(35) | flag_bit(36));
        EXPECT_EQ(std::count(f.stopped.begin(), f.stopped.end(), 1), c.stops ? 1 : 0);
        using Params = std::vector<std::array<std::int32_t, 3>>;
        EXPECT_EQ(f.params, c.dims ? (Params{{1, 120, 3}}) : Params{});
    }
}

// A vanishing wreck spawns effect 6 and, when bits 16..17 of the draw are clear, effect 7, both
// where it lies and facing its way, and releases its models to owner -2.
TEST(WreckWait, AVanishingWreckLeavesItsEffectsAndReleasesItsModels) {
    for (const bool second : {true, false}) {
        SCOPED_TRACE(second);
        DestructionRig f;
        f.rig.place(kUnit, 38, 1000.0f, 0.0f);
        const std::uint32_t body = f.rig.give_model(kUnit);
        f.rig.unit(kUnit).set<float>(kYaw, -1.25f);
        f.rig.unit(kUnit).set<std::int16_t>(kSubState, 1);
        f.rig.unit(kUnit).set<std::int32_t>(kBobPhase, 1);
        f.rig.sim->seed = seed_for([&](std::uint32_t s) { return (((s >> 16) & 3u) == 0) == second; });
        f.wreck_wait();
        ASSERT_EQ(f.state(), 0);
        EXPECT_EQ(f.spawns, second ? (std::vector<std::int32_t>{6, 7}) : std::vector<std::int32_t>{6});
        for (const DestructionRig::Spawn& p : f.placed) EXPECT_EQ(p.yaw, -1.25f);
        EXPECT_EQ(f.rig.unit(kUnit).u32(kBodyInstance), 0u);
        EXPECT_EQ(f.rig.sim->memory().read32(body + 312), 0xFFFFFFFEu);  // the instance's owner word
    }
}

}  // namespace
}  // namespace mr
