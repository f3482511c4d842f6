// A unit's orders and the routines every state handler shares.
#include "game/machine/simulation.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"
#include "tests/support/unit_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace mr {
namespace {

using namespace unit_field;
using test::UnitRig;

TEST(SetUnitCommand, HeadingInWholeDegreesWrappedOnceAndFixedPointGoal) {
    struct Case {
        float heading;
        std::int16_t degrees;
    };
    const Case cases[] = {
        {3.14159265f, -180},  // pi gives 180, stored as -180
        {-3.14159265f, -180}, {1.5707964f, 90}, {-0.0174533f, -1},
        {3.12414f, 179},      {4.0f, -131},  // 229 wraps once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        UnitRig rig;
        rig.sim->set_unit_command(12.5f, -3.25f, c.heading, 4, 8);
        const CommandRecord& cmd = rig.command(4);
        EXPECT_EQ(cmd.s16(command_field::kHeading), c.degrees);
        EXPECT_EQ(cmd.s16(command_field::kOrderKind), 8);
        EXPECT_EQ(cmd.s32(command_field::kGoalX), 200);
        EXPECT_EQ(cmd.s32(command_field::kGoalZ), -52);
    }
}

TEST(SetUnitCommand, APendingPlaceOrderIsNotOverwritten) {
    UnitRig rig;
    rig.command(2).set<std::int16_t>(command_field::kOrderKind, 1);
    const CommandRecord before = rig.command(2);
    rig.sim->set_unit_command(50.0f, 60.0f, 1.0f, 2, 4);
    EXPECT_EQ(rig.command(2).bytes, before.bytes);
}

TEST(UnitOrders, TakeCommandGoalConvertsTheCommandsGoalAndHeading) {
    UnitRig rig;
    CommandRecord& c = rig.command(1);
    c.set<std::int32_t>(command_field::kGoalX, 808);    // 50.5
    c.set<std::int32_t>(command_field::kGoalZ, -24);    // -1.5
    c.set<std::int16_t>(command_field::kHeading, 270);  // wraps to -90 degrees
    c.set<std::int16_t>(command_field::kOrderKind, 8);
    rig.unit(1).set<std::uint64_t>(kFlagsA, test::flag_bit(40) | test::flag_bit(3));
    UnitSystems units(*rig.sim);
    adopt_command(units, 1);
    const UnitRecord& r = rig.unit(1);
    EXPECT_EQ(r.s16(kState), 8);
    EXPECT_EQ(r.s16(kSubState), 0);
    EXPECT_EQ(r.f32(kGoalX), 50.5f);
    EXPECT_EQ(r.f32(kGoalZ), -1.5f);
    EXPECT_NEAR(r.f32(kGoalHeading), -1.5707964f, 1e-6f);
    EXPECT_EQ(c.s16(command_field::kOrderKind), -1);
    EXPECT_EQ(r.get<std::uint64_t>(kFlagsA), test::flag_bit(3));
}

TEST(UnitOrders, CommandBitsFlagsAndTheStageCounter) {
    UnitRig rig;
    rig.place(1, 4, 100.0f, 100.0f);
    CommandRecord& c = rig.command(1);
    // Bits 3 (cleared outside state 3), 4, 5 (resupply, cleared), 9, 13; awareness; rate 0 -> 1.
    c.set<std::uint32_t>(command_field::kBits,
                         (1u << 3) | (1u << 4) | (1u << 5) | (1u << 9) | (1u << 13) | 1u);
    c.set<std::uint8_t>(command_field::kAwareness + 1, 2);
    c.set<std::int16_t>(command_field::kAccuracyRate, 0);
    c.set<std::int16_t>(command_field::kTarget, 7);
    UnitSystems units(*rig.sim);
    unit_orders(units, 1);
    const UnitRecord& r = rig.unit(1);
    const std::uint64_t f = r.get<std::uint64_t>(kFlagsB);
    EXPECT_EQ(f & test::flag_bit(3), 0u);
    EXPECT_NE(f & test::flag_bit(4), 0u);
    EXPECT_NE(f & test::flag_bit(5), 0u);
    EXPECT_NE(f & test::flag_bit(9), 0u);
    EXPECT_NE(f & test::flag_bit(13), 0u);
    EXPECT_NE(f & test::flag_bit(50), 0u);
    EXPECT_EQ((f >> 46) & 3u, 1u);  // command bit 9 newly set: stage 0 -> 1
    EXPECT_EQ(c.u32(command_field::kBits), (1u << 4) | (1u << 9) | (1u << 13) | 1u);
    EXPECT_EQ(r.u8(kAwareness + 1), 2);
    EXPECT_EQ(r.s16(kAccuracyRate), 1);
    EXPECT_EQ(r.s16(kTarget), 7);

    // Stage 1 counts the stage timer by the frame step and becomes 2 at 180.
    rig.unit(1).set<std::int16_t>(kStageTimer, 176);
    unit_orders(units, 1);
    EXPECT_EQ((rig.unit(1).get<std::uint64_t>(kFlagsB) >> 46) & 3u, 1u);
    EXPECT_EQ(rig.unit(1).s16(kStageTimer), 178);
    unit_orders(units, 1);
    EXPECT_EQ(rig.unit(1).s16(kStageTimer), 180);
    EXPECT_EQ((rig.unit(1).get<std::uint64_t>(kFlagsB) >> 46) & 3u, 2u);
}

// A reset pending in both records (order kind 2, aux status -3): flag B bit 13 drops the order;
// any negative aux status then ends the orders before the command is read.
TEST(UnitOrders, AResetPendingAndANegativeAuxStatus) {
    struct Case {
        std::int16_t aux_status;
        std::uint64_t flags_b;
        std::int16_t kind_after;
        bool command_read;
    };
    const Case cases[] = {
        {-3, test::flag_bit(13), -1, false},  // the reset drops the order
        {-3, 0, 2, false},                    // without bit 13 (or 45) the order stays
        {-1, test::flag_bit(13), 2, false},   // no reset pending, but a unit not live takes nothing
        {0, test::flag_bit(13), 2, true},     // a live unit takes its command; kind 2 stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aux_status);
        SCOPED_TRACE(c.flags_b);
        UnitRig rig;
        rig.place(1, 3, 100.0f, 100.0f);
        rig.unit(1).set<std::uint64_t>(kFlagsB, c.flags_b);
        rig.unit(1).set<std::int16_t>(kAccuracyRate, 9);
        rig.aux(1).set<std::int16_t>(aux_field::kStatus, c.aux_status);
        rig.command(1).set<std::int16_t>(command_field::kOrderKind, 2);
        rig.command(1).set<std::int16_t>(command_field::kAccuracyRate, 5);
        UnitSystems units(*rig.sim);
        unit_orders(units, 1);
        EXPECT_EQ(rig.command(1).s16(command_field::kOrderKind), c.kind_after);
        EXPECT_EQ(rig.unit(1).s16(kAccuracyRate), c.command_read ? 5 : 9);
        EXPECT_EQ(rig.sim->report_count(), 0u);
    }
}

TEST(UnitOrders, FireAndMeleeOrderWhileLockedOn) {
    struct Case {
        std::uint32_t command_bits;
        std::uint64_t flags_a;
        std::uint64_t flags_b;
        std::uint32_t command_after;
        std::uint64_t fire_bits_after;  // flag B bits 0..2
    };
    const Case cases[] = {
        {3u, 0, 0, 3u, 1u},                    // a fire order starts as 1
        {3u, 0, 2u, 3u, 2u},                   // one under way stays
        {4u, 0, 0, 4u, 4u},                    // melee newly ordered
        {4u, 0, 4u, 4u, 0u},                   // melee already on: cleared
        {7u, test::flag_bit(46), 3u, 0u, 3u},  // bit 46 clears command bits 0..2
        {7u, test::flag_bit(49), 0u, 0u, 0u},  // as does 49
        {7u, test::flag_bit(47), 0u, 4u, 4u},  // bit 47 clears 0..1 only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command_bits);
        SCOPED_TRACE(c.flags_a);
        UnitRig rig;
        rig.place(1, 4, 100.0f, 100.0f);
        rig.unit(1).set<std::int16_t>(kLockState, 2);
        rig.unit(1).set<std::uint64_t>(kFlagsA, c.flags_a);
        rig.unit(1).set<std::uint64_t>(kFlagsB, c.flags_b);
        rig.command(1).set<std::uint32_t>(command_field::kBits, c.command_bits);
        UnitSystems units(*rig.sim);
        unit_orders(units, 1);
        EXPECT_EQ(rig.command(1).u32(command_field::kBits), c.command_after);
        EXPECT_EQ(rig.unit(1).get<std::uint64_t>(kFlagsB) & 7u, c.fire_bits_after);
    }
}

TEST(UnitOrders, FlagBitThirtySixDropsTheLockAndTarget) {
    UnitRig rig;
    rig.place(1, 3, 100.0f, 100.0f);
    rig.unit(1).set<std::int16_t>(kLockState, 2);
    rig.unit(1).set<std::int16_t>(kTarget, 4);  // the target it had is dropped too
    rig.unit(1).set<std::uint64_t>(kFlagsB, test::flag_bit(36));
    rig.command(1).set<std::int16_t>(command_field::kTarget, 5);
    UnitSystems units(*rig.sim);
    unit_orders(units, 1);
    EXPECT_EQ(rig.unit(1).s16(kLockState), 0);
    EXPECT_EQ(rig.unit(1).s16(kTarget), -1);
}

TEST(UnitOrders, PlaceAndStanceKindsAreTakenByTheOrders) {
    struct Case {
        std::int16_t kind;
        std::int16_t state_after;
        bool a33;
        bool b43;
    };
    const Case cases[] = {
        {1, 1, false, false}, {22, 22, true, true}, {20, 3, true, false}, {21, 3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        UnitRig rig;
        rig.place(1, 3, 100.0f, 100.0f);
        rig.unit(1).set<std::uint64_t>(kFlagsA, c.kind == 21 ? test::flag_bit(33) : 0);
        rig.unit(1).set<std::uint64_t>(kFlagsB, test::flag_bit(43) * (c.kind == 20 || c.kind == 21));
        rig.command(1).set<std::int16_t>(command_field::kOrderKind, c.kind);
        UnitSystems units(*rig.sim);
        unit_orders(units, 1);
        EXPECT_EQ(rig.unit(1).s16(kState), c.state_after);
        EXPECT_EQ(bit64(rig.unit(1), kFlagsA, 33), c.a33);
        EXPECT_EQ(bit64(rig.unit(1), kFlagsB, 43), c.b43);
    }
}

// The enemy hesitation: with s, u, w the three draws and b1, b2, b3 the skill bytes, flag B bit 2
// is cleared when (b3 + b1) / 2 < (s >> 16) mod 22, or (with a squad slot) when (w >> 16) mod 8
// <= b3 / 2 - 3 + (u >> 16) mod 7 + b2.
TEST(UnitOrders, EnemyHesitationDraws) {
    struct Case {
        std::int32_t unit;
        std::uint32_t seed;
        std::uint32_t skill;  // bytes b1..b3 in bits 8..31
        std::int16_t slot;
        bool bit2_after;
        std::uint64_t draws;
    };
    // seed 0x10000: s = 0x70005 (7), u = 0x310028 (49 mod 7 = 0), w = 0x1570119 (343 mod 8 = 7).
    // seed 0x30000: s = 0x150005 (21; 0 modulo 21).
    const Case cases[] = {
        {10, 0x10000, 0x0A000A00, -1, true, 1},   // (10 + 10) / 2 = 10 >= 7: kept; no slot: one draw
        {10, 0x10000, 0x06000600, -1, false, 1},  // 6 < 7: cleared
        {10, 0x30000, 0x0A000A00, -1, false, 1},  // 10 < 21 mod 22: cleared
        {9, 0x10000, 0x06000600, -1, false, 1},   // unit 9 is the first that hesitates
        {10, 0x10000, 0x0A040A00, 0, true, 3},    // 7 <= 5 - 3 + 0 + 4 fails: kept
        {10, 0x10000, 0x0A000A00, 0, true, 3},    // 7 <= 5 - 3 + 0 + 0 fails: kept
        {10, 0x10000, 0x0A050A00, 0, false, 3},   // 7 <= 5 - 3 + 0 + 5: cleared
        {10, 0x10000, 0xF6FFF600, 0, false, 3},   // signed bytes: -10 < 7 clears at once
        {8, 0x10000, 0x06000600, 0, true, 0},     // a player unit does not hesitate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        SCOPED_TRACE(c.unit);
        UnitRig rig(12, [&](test::MissionImageBuilder& b, test::StageMap&) {
            b.put32(b.skill_table() + 4 * static_cast<std::uint32_t>(c.unit), c.skill);
        });
        rig.place(c.unit, 3, 100.0f, 100.0f);
        rig.unit(c.unit).set<std::int16_t>(kLockState, 2);
        rig.unit(c.unit).set<std::uint64_t>(kFlagsB, 0);
        rig.command(c.unit).set<std::uint32_t>(command_field::kBits, 4u);  // melee ordered: bit 2 set
        rig.aux(c.unit).set<std::int16_t>(aux_field::kSquadSlot, c.slot);
        rig.sim->seed = c.seed;
        UnitSystems units(*rig.sim);
        unit_orders(units, c.unit);
        EXPECT_EQ(bit64(rig.unit(c.unit), kFlagsB, 2), c.bit2_after);
        EXPECT_EQ(rig.sim->draw_count, c.draws);
    }
}

// Order event bits 2..5 of a positive word call the order events (leader 12 at an open target:
// bits 4 and 5 each draw for their lobbed round); bits 0..1 alone or a negative word do not.
TEST(UnitOrders, OrderEventBitsTwoToFiveRaiseTheOrderEvents) {
    struct Case {
        std::uint16_t events;
        std::uint64_t draws;
    };
    const Case cases[] = {{0x20, 1}, {0x10, 1}, {0x30, 2}, {0x03, 0}, {0x8020, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        UnitRig rig(15);
        rig.place(12, 3, 100.0f, 100.0f);
        rig.place(3, 3, 200.0f, 100.0f);
        rig.unit(12).set<std::int16_t>(kCheckedTarget, 3);
        rig.unit(12).set<std::uint16_t>(kOrderEvents, c.events);
        UnitSystems units(*rig.sim);
        unit_orders(units, 12);
        EXPECT_EQ(rig.sim->draw_count, c.draws);
    }
}

TEST(UnitRoutines, MotionNumbersThroughTheRemapTableAndTheNextMotion) {
    UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
        test::set_type_word(b, 1, type_param::kFlags, 0x80000000u);  // remapped
        b.put32(b.unit_motion_remap(1) + 4 * 4, 40);
        b.put32(b.unit_motion_remap(1) + 4 * 2, 0xFFFFFFFF);
        b.put32(b.unit_motion_remap(1) + 4 * 3, 33);
    });
    UnitSystems units(*rig.sim);
    EXPECT_EQ(motion_id(units, 1, 4), 40);
    EXPECT_EQ(motion_id(units, 1, -1), -1);
    EXPECT_EQ(motion_id(units, 0, 4), 4);  // type 0 uses its numbers unchanged
    rig.give_model(1);
    EXPECT_TRUE(set_motion(units, 1, 4, 2));  // next maps to -1: the first is kept
    EXPECT_EQ(rig.unit(1).s32(kNextMotion), 40);
    EXPECT_TRUE(set_motion(units, 1, 4, 3));
    EXPECT_EQ(rig.unit(1).s32(kNextMotion), 33);
    EXPECT_EQ(rig.motions, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 40}, {1, 40}}));
    // Only 0 is a refusal; -1 (no motion script) counts as started.
    rig.motion_answer = 0;
    rig.unit(1).set<std::int32_t>(kNextMotion, 5);
    EXPECT_FALSE(set_motion(units, 1, 3, 3));
    EXPECT_EQ(rig.unit(1).s32(kNextMotion), 5);
    rig.motion_answer = -1;
    EXPECT_TRUE(set_motion(units, 1, 3, 3));
}

TEST(UnitRoutines, EaseScaleTowardOneOrTheTypeGoal) {
    struct Case {
        std::uint64_t flags_a;
        float scale;
        float after;
    };
    const Case cases[] = {
        {0, 1.0f, 1.0f},
        {0, 0.0f, 2.0f},
        {0, 0.5f, 0.6f},
        {0, 1.98f, 1.88f},
        {test::flag_bit(48), 1.0f, 0.98f},
        {test::flag_bit(49), 0.5f, 0.5f},  // toward the type's 0.5 at 0.02
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        UnitRig rig(6, [](test::MissionImageBuilder& b, test::StageMap&) {
            test::set_type_float(b, 1, type_param::kScaleGoal, 0.5f);
        });
        rig.unit(1).set<std::uint64_t>(kFlagsA, c.flags_a);
        rig.unit(1).set<float>(kScale, c.scale);
        UnitSystems units(*rig.sim);
        ease_scale(units, 1);
        EXPECT_NEAR(rig.unit(1).f32(kScale), c.after, 1e-6f);
    }
}

TEST(UnitRoutines, DestroyedCheckAndMotionBusy) {
    UnitRig rig;
    UnitSystems units(*rig.sim);
    rig.unit(1).set<std::int8_t>(kHitPoints, 0);
    rig.unit(1).set<std::uint64_t>(kFlagsB, test::flag_bit(32) | test::flag_bit(35) | test::flag_bit(36) |
                                                test::flag_bit(44) | test::flag_bit(2));
    EXPECT_TRUE(check_destroyed_clearing(units, 1));
    EXPECT_EQ(rig.unit(1).s16(kReaction), 2);
    EXPECT_EQ(rig.unit(1).get<std::uint64_t>(kFlagsB), test::flag_bit(2));
    rig.unit(2).set<std::int8_t>(kHitPoints, 1);
    EXPECT_FALSE(check_destroyed(units, 2));
    EXPECT_EQ(rig.unit(2).s16(kReaction), 0);

    EXPECT_FALSE(motion_busy(units, 2));
    const std::uint32_t instance = rig.give_model(2);
    units.mem.write16(instance + 0x6C, 0x00FF);
    EXPECT_FALSE(motion_busy(units, 2));
    units.mem.write16(instance + 0x6C, 0x0100);
    EXPECT_TRUE(motion_busy(units, 2));
}

}  // namespace
}  // namespace mr
