// Event effects and sounds, the effect sets of the event channels, the weapon pose step and the
// release of event channels.
#include "game/machine/simulation.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace mr {
namespace {

using namespace unit_field;
using test::UnitRig;

constexpr std::size_t kHandles = 0x48;
constexpr std::size_t kIdleCountdown = 0x7A;
constexpr std::size_t kCycleTimer = 0x9C;
constexpr const char* kPoolNotSimulated =
    "FUN_00180110 effect pool not simulated (free slot assumed, handle -1)";
constexpr const char* kPoolSlotRead = "effect pool slot state read from the snapshot (pool not simulated)";

// The effect services as recording stand-ins: unit effects get handle 40 + code.
struct EffectRecorder {
    struct Start {
        std::int32_t unit, code, v1, v2, v3;
    };
    std::vector<Start> starts;
    std::vector<std::array<std::int32_t, 3>> handles;  // unit, channel, handle
    std::vector<std::array<std::int32_t, 2>> stops;
    std::vector<std::array<std::int32_t, 4>> params;
    bool alive = false;

    explicit EffectRecorder(Simulation& sim) {
        sim.routines.start_unit_effect = [this](Simulation&, std::int32_t u, std::int32_t code,
                                                std::int32_t a, std::int32_t b, std::int32_t c) {
            starts.push_back({u, code, a, b, c});
            return 40 + code;
        };
        sim.routines.set_effect_handle = [this](Simulation&, std::int32_t u, std::int32_t n, std::int32_t h) {
            handles.push_back({u, n, h});
        };
        sim.routines.stop_effect = [this](Simulation&, std::int32_t u, std::int32_t n) {
            stops.push_back({u, n});
        };
        sim.routines.effect_alive = [this](Simulation&, std::int32_t, std::int32_t) { return alive; };
        sim.routines.set_effect_params = [this](Simulation&, std::int32_t u, std::int32_t n, std::int32_t p,
                                                std::int32_t q) {
            params.push_back({u, n, p, q});
        };
    }
};

// The per-tick sound effect table the unit sounds fill (EE 0x3A957C, count at 0x3A9578).
constexpr std::uint32_t kSoundTable = 0x280000;
void sound_table(test::MissionImageBuilder& b) { test::unit_sound_table(b, kSoundTable); }

TEST(EventEffect, SoundsScreenWordsAndEffectsByCode) {
    struct Case {
        std::int32_t code;
        std::int32_t sound;  // -1 none
        std::uint16_t camera;
        std::uint32_t hit_flag;
    };
    const Case cases[] = {
        {12, 100, 0, 0}, {32, 100, 0, 0}, {28, 75, 2, 1}, {30, 73, 2, 0},
        {34, 10, 0, 0},  {37, 104, 0, 0}, {20, -1, 0, 0}, {1, -1, 0, 0},
    };
    for (const bool model : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(model);
            SCOPED_TRACE(c.code);
            UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) { sound_table(b); });
            EffectRecorder fx(*rig.sim);
            if (model) rig.give_model(4);
            UnitSystems units(*rig.sim);
            EXPECT_EQ(event_effect(units, 4, c.code), -1);
            SimMemory mem = rig.sim->memory();
            EXPECT_EQ(mem.read16(0x3109A6), c.camera);
            EXPECT_EQ(mem.read32(0x3A888C), c.hit_flag);
            if (c.camera != 0) {
                EXPECT_EQ(mem.read16(0x3A8800), 4);
            }
            if (c.hit_flag != 0) {
                EXPECT_EQ(mem.read16(0x3A8890), 4);
            }
            // Unit sounds need a model; then the code's sound is the tick's one effect.
            EXPECT_EQ(static_cast<std::int32_t>(mem.read32(kSoundTable + 12)), model ? c.sound : -1);
            // The effect, its count and its draws only with a model.
            EXPECT_EQ(fx.starts.size(), model ? 1u : 0u);
            EXPECT_EQ(rig.hits(kPoolNotSimulated), model ? 1u : 0u);
            EXPECT_EQ(rig.sim->last_effect_handle, model ? 40 + c.code : -1);
            if (!model) {
                EXPECT_EQ(rig.sim->draw_count, 0u);
            }
        }
    }
}

TEST(EventEffect, VariantDraws) {
    struct Case {
        std::int32_t code;
        std::uint64_t draws;
        std::array<std::int32_t, 3> variants;
        std::uint32_t seed = 0x10000;
    };
    // From seed 0x10000 the draws' high halves are 7, 49, 343, 2401; from 46811 the first is 5.
    const Case cases[] = {
        {12, 2, {0, 0, 0}},                                                 // 7 mod 7, 49 mod 7
        {13, 1, {1, 0, 0}},                                                 // 7 mod 2
        {15, 1, {1, 0, 0}}, {33, 3, {0, 0, 0}}, {37, 3, {0, 0, 0}},         // 7, 49, 343 mod 7
        {20, 0, {0, 0, 0}}, {16, 0, {0, 0, 0}}, {14, 1, {1, 0, 0}, 46811},  // 5 mod 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        UnitRig rig;
        EffectRecorder fx(*rig.sim);
        rig.give_model(1);
        rig.sim->seed = c.seed;
        UnitSystems units(*rig.sim);
        event_effect(units, 1, c.code);
        EXPECT_EQ(rig.sim->draw_count, c.draws);
        ASSERT_EQ(fx.starts.size(), 1u);
        EXPECT_EQ(fx.starts[0].code, c.code);
        EXPECT_EQ((std::array<std::int32_t, 3>{fx.starts[0].v1, fx.starts[0].v2, fx.starts[0].v3}),
                  c.variants);
    }
    // Seed 0x12345678: the draws' high halves are 32622, 31748, 25631 (2, 3, 4 mod 7).
    for (const std::int32_t code : {12, 35}) {
        UnitRig rig;
        EffectRecorder fx(*rig.sim);
        rig.give_model(1);
        rig.sim->seed = 0x12345678;
        UnitSystems units(*rig.sim);
        event_effect(units, 1, code);
        ASSERT_EQ(fx.starts.size(), 1u);
        EXPECT_EQ(fx.starts[0].v1, 2);
        EXPECT_EQ(fx.starts[0].v2, 3);
        EXPECT_EQ(fx.starts[0].v3, code == 12 ? 0 : 4);
    }
}

TEST(EffectSets, ChannelHandleWordsHoldMinusOneAndTheEffectSystemsGetTheHandles) {
    struct Case {
        void (*set)(UnitSystems&, std::int32_t);
        std::array<std::int32_t, 6> codes;  // channels 2..7, -1 none
    };
    const Case cases[] = {
        {start_boost_effects, {47, 48, 49, 50, -1, -1}},
        {start_dash_effects, {47, 48, 49, 50, 56, 55}},
        {start_step_effects, {51, 52, 53, 54, 56, 55}},
    };
    for (const Case& c : cases) {
        UnitRig rig;
        EffectRecorder fx(*rig.sim);
        rig.give_model(2);
        for (std::size_t n = 0; n < 8; ++n) rig.unit(2).set<std::int32_t>(kHandles + 4 * n, 500);
        UnitSystems units(*rig.sim);
        c.set(units, 2);
        std::vector<std::array<std::int32_t, 3>> expected;
        for (std::size_t i = 0; i < 6; ++i) {
            const std::int32_t n = static_cast<std::int32_t>(i) + 2;
            if (c.codes[i] >= 0) {
                expected.push_back({2, n, 40 + c.codes[i]});
                EXPECT_EQ(rig.unit(2).s32(kHandles + 4 * static_cast<std::size_t>(n)), -1);
            } else {
                EXPECT_EQ(rig.unit(2).s32(kHandles + 4 * static_cast<std::size_t>(n)), 500);
            }
        }
        EXPECT_EQ(fx.handles, expected);
        // Channels 2..7 were released first.
        EXPECT_EQ(fx.stops.size(), 6u);
        EXPECT_EQ(rig.unit(2).s32(kHandles), 500);
    }
}

TEST(ReleaseEffectPoolSlots, HandlesOfPoolSlotsAndNone) {
    UnitRig rig;
    EffectRecorder fx(*rig.sim);
    const std::uint32_t pool = rig.builder.get32(0x3A8970);
    rig.sim->memory().write32(pool + 208 * 6 + 0xB4, 0xFFFFFFFF);  // slot 6 still in use
    rig.unit(1).set<std::int32_t>(kHandles + 4 * 1, -1);
    rig.unit(1).set<std::int32_t>(kHandles + 4 * 2, 5);
    rig.unit(1).set<std::int32_t>(kHandles + 4 * 3, 6);
    rig.unit(1).set<std::int32_t>(kHandles + 4 * 4, 144);
    UnitSystems units(*rig.sim);

    release_effect_pool_slots(units, 1, 1, 1);  // -1: stopped, nothing counted
    EXPECT_EQ(fx.stops, (std::vector<std::array<std::int32_t, 2>>{{1, 1}}));
    EXPECT_EQ(rig.hits(kPoolSlotRead), 0u);
    EXPECT_EQ(rig.unit(1).s32(kHandles + 4), -1);

    release_effect_pool_slots(units, 1, 2, 4);
    EXPECT_EQ(rig.hits(kPoolSlotRead), 2u);
    EXPECT_EQ(rig.unit(1).s32(kHandles + 8), -1);    // slot 5's state 0: freed
    EXPECT_EQ(rig.unit(1).s32(kHandles + 12), 6);    // slot 6 in use: kept
    EXPECT_EQ(rig.unit(1).s32(kHandles + 16), 144);  // no slot: kept
    EXPECT_EQ(fx.stops.size(), 4u);

    release_effect_pool_slots(units, 1, 3, 2);
    EXPECT_EQ(fx.stops.size(), 4u);
}

TEST(HitShake, OnlyTheFocusedUnit) {
    UnitRig rig;
    UnitSystems units(*rig.sim);
    hit_shake(units, 1);
    EXPECT_EQ(rig.sim->memory().read16(0x3109A6), 0);
    hit_shake(units, 2);
    EXPECT_EQ(rig.sim->memory().read16(0x3109A6), 4);
    EXPECT_EQ(rig.sim->memory().read16(0x3A8800), 0xFFFF);
}

// Weapon 0's pose words: +0x00 0xA0, +0x04 0xA4, +0x08 0xA8, +0x28 0xC8, +0x2C 0xCC, +0x50 0xF0,
// +0x54 0xF4; melee weapons 2..4 share theirs: +0x04 0xB4, +0x08 0xB8, +0x28 0xD8, +0x2C 0xDC.
void pose_words(test::MissionImageBuilder& b) {
    for (std::uint32_t o : {0x00u, 0x04u, 0x08u, 0x28u, 0x2Cu, 0x50u, 0x54u}) test::set_weapon_word(b, 0, o, 0xA0 + o);
    for (int m = 2; m <= 4; ++m)
        for (std::uint32_t o : {0x04u, 0x08u, 0x28u, 0x2Cu}) b.put32(b.melee_type_block(m) + o, 0xB0 + o);
}

// Unit 1 (type 1) has a weapon pose (point table word +0x1C non-zero); type 1 moves in `move_class`.
// `more` adds to the image.
UnitRig pose_rig(std::uint32_t frame_step = 2, std::uint32_t move_class = 0,
                 const std::function<void(test::MissionImageBuilder&)>& more = {}) {
    return UnitRig(6, [&](test::MissionImageBuilder& b, test::StageMap&) {
        b.frame_delta(frame_step);
        pose_words(b);
        b.put32(b.unit_point_table(1) + 0x1C, 3);
        test::set_type_word(b, 1, type_param::kMoveClass, move_class);
        if (more) more(b);
    });
}

// Unit 1 carrying weapon 0 and melee weapon `melee` (-1: none), in a lock state and a pose.
UnitRecord& posed_unit(UnitRig& rig, std::int16_t melee, std::int16_t lock, std::uint64_t flags_b, std::uint32_t pose) {
    UnitRecord& r = rig.unit(1);
    r.set<std::int16_t>(kWeapon, 0);
    r.set<std::int16_t>(0x32, melee);
    r.set<std::int16_t>(kLockState, lock);
    r.set<std::uint64_t>(kFlagsB, flags_b);
    r.set<std::uint32_t>(kPose, pose);
    return r;
}

TEST(WeaponPoseStep, AttackSetsTheIdleCountdownByTheFrameStep) {
    for (const auto& [step, countdown] : {std::pair{2u, 90}, std::pair{3u, 60}, std::pair{1u, 180}}) {
        SCOPED_TRACE(step);
        UnitRig rig = pose_rig(step);
        rig.unit(1).set<std::int16_t>(kWeapon, 0);
        rig.unit(1).set<std::int16_t>(kLockState, 2);
        rig.unit(1).set<std::uint32_t>(kPose, 0xC8);  // ready: kept
        UnitSystems units(*rig.sim);
        weapon_pose_step(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kIdleCountdown), countdown);
        EXPECT_EQ(rig.unit(1).u32(kPose), 0xC8u);
        EXPECT_EQ(rig.unit(1).s16(kMotionFlag), 0);
    }
}

TEST(WeaponPoseStep, WeaponPoses) {
    struct Case {
        std::int16_t lock;
        std::uint64_t flags_a;
        std::uint64_t flags_b;
        std::uint32_t pose;
        std::int16_t countdown;
        std::uint32_t pose_after;
        std::int16_t motion_flag;
        std::int16_t cycle_after;
    };
    const Case cases[] = {
        {2, 0, 0, 0xA8, 5, 0xA4, 1, 40},  // lowered: raised first
        {2, 0, 0, 0xCC, 5, 0xA4, 1, 40},  // at rest: raised first
        {1, 0, 0, 0xA4, 5, 0xC8, 0, 0},   // raised: ready
        {2, 0, 0, 0xF4, 5, 0xC8, 0, 0},
        {2, 0, 0, 0xA0, 5, 0xA0, 0, 0},                   // firing: kept
        {2, 0, 0, 0x11, 5, 0x11, 0, 0},                   // no fire order: kept
        {2, 0, 1, 0x11, 5, 0xF4, 1, 40},                  // a fire order from another pose
        {2, 0, test::flag_bit(43), 0xA8, 5, 0xC8, 0, 0},  // ready without a transition
        {3, 0, 0, 0x11, 5, 0x11, 0, 0},                   // idle: counting down
        {0, 0, 0, 0x11, 1, 0xA8, 1, 0},                   // idle: lowered at 0
        {3, 0, 0, 0xA8, 5, 0xCC, 0, 0},                   // lowered: at rest next
        {3, 0, 0, 0xCC, 5, 0xCC, 0, 0},
        {2, test::flag_bit(47), 0, 0x11, 1, 0xA8, 1, 0},   // no attack: idle although locked
        {3, test::flag_bit(33), 0, 0xA8, 5, 0xA4, 1, 40},  // attack although lock state 3
        {4, 0, 0, 0x11, 1, 0x11, 0, 0},                    // other lock states: nothing
        {2, test::flag_bit(49), 0, 0x11, 1, 0xA8, 1, 0},   // special without a melee weapon: idle
        {2, test::flag_bit(49), 0, 0xA8, 5, 0xCC, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        SCOPED_TRACE(c.pose);
        SCOPED_TRACE(c.flags_b);
        UnitRig rig = pose_rig();
        EffectRecorder fx(*rig.sim);
        UnitRecord& r = posed_unit(rig, -1, c.lock, c.flags_b, c.pose);  // no melee weapon
        r.set<std::uint64_t>(kFlagsA, c.flags_a);
        r.set<std::int16_t>(kIdleCountdown, c.countdown);
        UnitSystems units(*rig.sim);
        weapon_pose_step(units, 1);
        EXPECT_EQ(rig.unit(1).u32(kPose), c.pose_after);
        EXPECT_EQ(rig.unit(1).s16(kMotionFlag), c.motion_flag);
        EXPECT_EQ(rig.unit(1).s16(kCycleTimer), c.cycle_after);
        // From the raised or the firing-ready pose the weapon's channel 1 is released.
        const bool released = c.pose_after == 0xC8 && (c.pose == 0xA4 || c.pose == 0xF4);
        EXPECT_EQ(fx.stops.size(), released ? 1u : 0u);
    }
}

// Melee weapon 3 in hand (flag B bit 39) beside weapon 0, unless a case says otherwise.
TEST(WeaponPoseStep, MeleePosesAndTheContinuousEffectOfMeleeWeaponThree) {
    constexpr std::uint64_t kInHand = test::flag_bit(39);
    struct Case {
        std::int16_t lock;
        std::uint64_t flags_a;
        std::uint32_t pose;
        bool alive;
        std::uint32_t pose_after;
        std::int16_t motion_flag;
        bool effect_46;   // started in channel 1
        bool params_set;  // channel 1's parameters written instead
        bool released = false;  // channel 1 released
        std::int16_t melee = 3;
        std::uint64_t flags_b = kInHand;
        std::int8_t hit_points = 100;
        std::int32_t handle = -1;  // channel 1's
    };
    const Case cases[] = {
        {2, 0, 0xB8, false, 0xB4, 1, true, false},                   // raised
        {2, 0, 0xDC, true, 0xB4, 1, false, true},                    // raised, effect running
        {2, 0, 0x11, false, 0xF0, 1, true, false},                   // raised with W+0x50
        {2, 0, 0xB4, false, 0xD8, 0, false, false},                  // ready
        {2, 0, 0xD8, false, 0xD8, 0, true, false},                   // upkeep: restarted
        {2, 0, 0xD8, true, 0xD8, 0, false, false},                   // upkeep: still running
        {0, 0, 0x11, false, 0xD8, 1, true, false},                   // idle: ready pose
        {0, 0, 0xF0, false, 0xD8, 0, false, false},                  // from W+0x50 without a motion
        {0, test::flag_bit(49), 0xB8, false, 0xDC, 1, false, true},  // special: toggles
        {0, test::flag_bit(49), 0x11, false, 0xB8, 1, false, true},
        {0, test::flag_bit(49), 0xDC, false, 0xDC, 0, false, true},
        {0, 0, 0xB4, false, 0xD8, 0, false, false},                     // idle just raised: no motion
        {2, 0, 0xB8, false, 0xD8, 0, true, false, false, 3, kInHand | test::flag_bit(43)},  // ready at once
        {2, 0, 0xD8, false, 0xD8, 0, false, false, false, 3, kInHand, 0},      // destroyed: no restart
        {2, 0, 0xD8, false, 0xD8, 0, false, false, false, 3, kInHand, 100, 5},  // a handle held
        {2, 0, 0xB8, false, 0xB4, 1, false, false, false, 2},   // melee weapon 2: no effect of its own
        {0, test::flag_bit(49), 0xB8, false, 0xDC, 1, false, false, true, 4},  // special: channel released
        {0, test::flag_bit(49), 0xB8, false, 0xDC, 1, false, false, true, 2},
        // Not in hand: the gun's poses, although a melee weapon is carried.
        {2, 0, 0xA8, false, 0xA4, 1, false, false, false, 3, 0},
        // Attacking while in hand goes by the lock state: idle.
        {0, test::flag_bit(33), 0x11, false, 0xD8, 1, true, false},
        // Not attacking in the special state: the melee special pose although not in hand.
        {2, test::flag_bit(47) | test::flag_bit(49), 0xB8, false, 0xDC, 1, false, true, false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        SCOPED_TRACE(c.pose);
        SCOPED_TRACE(c.alive);
        SCOPED_TRACE(c.melee);
        SCOPED_TRACE(c.flags_b);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            pose_words(b);
            b.put32(b.unit_point_table(1) + 0x20, 3);
        });
        EffectRecorder fx(*rig.sim);
        fx.alive = c.alive;
        rig.give_model(1);
        UnitRecord& r = posed_unit(rig, c.melee, c.lock, c.flags_b, c.pose);
        r.set<std::uint64_t>(kFlagsA, c.flags_a);
        r.set<std::int8_t>(kHitPoints, c.hit_points);
        r.set<std::int32_t>(kHandles + 4, c.handle);
        UnitSystems units(*rig.sim);
        weapon_pose_step(units, 1);
        EXPECT_EQ(rig.unit(1).u32(kPose), c.pose_after);
        EXPECT_EQ(rig.unit(1).s16(kMotionFlag), c.motion_flag);
        const bool started = !fx.starts.empty();
        EXPECT_EQ(started, c.effect_46);
        if (started) {
            EXPECT_EQ(fx.starts[0].code, 46);
            EXPECT_EQ(rig.unit(1).s32(kHandles + 4), -1);
        }
        using Stops = std::vector<std::array<std::int32_t, 2>>;
        EXPECT_EQ(fx.stops, (c.released ? Stops{{1, 1}} : Stops{}));
        EXPECT_EQ(!fx.params.empty(), c.params_set);
        if (c.params_set) {
            // The special pose dims the running effect; raising the weapon brings it back.
            const bool special = (c.flags_a & test::flag_bit(49)) != 0;
            EXPECT_EQ(fx.params.at(0), (std::array<std::int32_t, 4>{1, 1, special ? 120 : 0, special ? 3 : 0}));
        }
    }
}

// Type 0 has no pose points; a type of movement class 6 has no weapon pose either.
TEST(WeaponPoseStep, UnitsWithoutAWeaponPoseAreSkipped) {
    for (const std::uint32_t move_class : {0u, 5u, 6u, 7u}) {
        SCOPED_TRACE(move_class);
        UnitRig rig = pose_rig(2, move_class);
        for (int unit : {0, 1}) {
            rig.unit(unit).set<std::int16_t>(kWeapon, 0);
            rig.unit(unit).set<std::int16_t>(kLockState, 2);
            rig.unit(unit).set<std::uint32_t>(kPose, 0xA8);
        }
        UnitSystems units(*rig.sim);
        weapon_pose_step(units, 0);
        weapon_pose_step(units, 1);
        EXPECT_EQ(rig.unit(0).u32(kPose), 0xA8u);
        EXPECT_EQ(rig.unit(1).u32(kPose), move_class == 6 ? 0xA8u : 0xA4u);
    }
}

// The pose sounds (unit 1 with a model): the weapon lowered after idling plays motion sound 12,
// raised or taking the firing pose motion sound 11 (effects 112 and 111 here); a melee weapon raised
// plays the event sound of kind 1 for its class (melee weapon 3: effect 14).
TEST(WeaponPoseStep, PoseSounds) {
    constexpr std::uint32_t kSounds = 0x280000;
    struct Case {
        std::int16_t melee;
        std::uint64_t flags_b;
        std::int16_t lock;
        std::uint32_t pose;
        std::int16_t countdown;
        std::vector<std::int32_t> sounds;
    };
    const Case cases[] = {
        {-1, 0, 0, 0x11, 1, {112}},                    // lowered after idling
        {-1, 0, 3, 0x11, 2, {}},                       // still counting down
        {-1, 0, 3, 0xA8, 5, {}},                       // lowered: at rest without a sound
        {-1, 0, 2, 0xCC, 5, {111}},                    // raised from rest
        {-1, 1, 2, 0x11, 5, {111}},                    // a fire order from another pose
        {-1, 0, 2, 0xC8, 5, {}},                       // ready: kept
        {3, test::flag_bit(39), 2, 0xB8, 5, {14}},     // melee weapon raised
        {3, test::flag_bit(39), 2, 0xB4, 5, {}},       // melee weapon ready
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.melee);
        SCOPED_TRACE(c.pose);
        SCOPED_TRACE(c.lock);
        UnitRig rig =
            pose_rig(2, 0, [](test::MissionImageBuilder& b) { test::motion_sound_rows(b, kSounds); });
        EffectRecorder fx(*rig.sim);
        rig.give_model(1);
        posed_unit(rig, c.melee, c.lock, c.flags_b, c.pose).set<std::int16_t>(kIdleCountdown, c.countdown);
        UnitSystems units(*rig.sim);
        weapon_pose_step(units, 1);
        EXPECT_EQ(test::started_unit_sounds(rig, kSounds), c.sounds);
    }
}

}  // namespace
}  // namespace mr
