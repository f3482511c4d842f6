// Aux sync: a unit record into its aux record.
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace mr {
namespace {

using test::SquadRig;

// Drives aux_sync over a rig-built mission and checks what lands in each unit's aux record. A test
// pokes raw fields of a unit record by byte offset, often seeds the aux record with stale values,
// runs one pass and reads the result back through aux_field offsets. The seeds matter because some
// fields are kept under certain inputs, and only a recognisable old value tells "kept" from
// "written". Parameter tables are patched in the image before the rig is built from it, while
// unit, group and aux records are changed on the rig afterwards.
constexpr std::size_t kUnitStateWord = 0x36, kUnitSubWord = 0x38, kUnitFlags64 = 0x90, kUnitYaw = 0x10, kUnitWeapon = 0x2E;
constexpr const char* kShield = "FUN_00190098 shield percentage (aux +0x26)";

// State 0 gives -3 with bit 45 set and -1 without it, while state 1 ignores the bit. State 38
// becomes -2. State 3 with sub-state 1 leaves the old code alone, but sub-states 2 and 3 write 3.
// The old code 77 matches no written result, so it can only appear when the field was kept.
TEST(AuxSync, StatusCodes) {
    const struct {
        std::int16_t state;
        std::uint16_t sub;
        bool bit45;
        std::int16_t old_code;
        std::int16_t want;
    } cases[] = {
        {0, 0, true, 77, -3}, {0, 0, false, 77, -1}, {38, 0, false, 77, -2}, {3, 1, false, 77, 77},
        {3, 2, false, 77, 3}, {3, 3, false, 77, 3},  {12, 0, false, 77, 12}, {1, 0, true, 77, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " sub " << c.sub << " bit45 " << c.bit45);
        SquadRig r(test::squad_image(4));
        // 0xFFFF matches no unit the test looks at, which keeps the focused unit's separate
        // heading rule out of play.
        r.world.focused_unit = 0xFFFF;
        r.unit(4).set<std::int16_t>(kUnitStateWord, c.state);
        r.unit(4).set<std::uint16_t>(kUnitSubWord, c.sub);
        // The one must be 64 bits wide before the shift, since shifting a plain int by 45 is
        // undefined.
        r.unit(4).set<std::uint64_t>(kUnitFlags64, c.bit45 ? (std::uint64_t{1} << 45) : 0);
        r.aux(4).set<std::int16_t>(aux_field::kState, c.old_code);
        aux_sync(r.sim);
        EXPECT_EQ(r.aux(4).s16(aux_field::kState), c.want);
    }
}

TEST(AuxSync, NegativeStateWritesOnlyTheStatus) {
    SquadRig r(test::squad_image(4));
    r.unit(5).set<std::int16_t>(kUnitStateWord, -5);
    // A copied position would store 100 * 16 = 1600 over the byte pattern, so the comparison below
    // would catch it.
    r.unit(5).set<float>(0, 100.0f);
    // A pattern that changes from byte to byte exposes a stray write anywhere in the record, and
    // the copy taken before the pass is patched only at the status word.
    for (std::size_t i = 0; i < AuxRecord::kSize; ++i) r.aux(5).bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    AuxRecord want = r.aux(5);
    want.set<std::int16_t>(aux_field::kState, -1);
    aux_sync(r.sim);
    EXPECT_EQ(r.aux(5).bytes, want.bytes);
    // Every other unit (state 1) counts the shield text once per tick.
    EXPECT_EQ(r.hits(kShield), 11u);
    // The hit count accumulates across passes, so a second total of 22 means unit 5 was skipped
    // again.
    aux_sync(r.sim);
    EXPECT_EQ(r.hits(kShield), 22u);
}

// Positions and the group's range are stored in sixteenths: 10.5 gives 168, -2 gives -32 and 40
// gives 640.
TEST(AuxSync, PositionHeadingRangeAndCopies) {
    test::SquadAiLayout l;
    test::MissionImageBuilder b = test::squad_image(4, &l);
    // Unit 7 has type 3: its parameters give +100 = 1 and class 28.
    b.put8(l.unit_parameters + 3 * test::kSquadTypeBlockSize + 100, 1);
    b.put8(l.unit_parameters + 3 * test::kSquadTypeBlockSize + 108, 28);
    // Block 2 is the one picked by the unit's weapon word, set to 2 below; its byte 12 must arrive
    // as the weapon kind.
    b.put8(l.weapon_parameters + 2 * test::kSquadTypeBlockSize + 12, 9);
    SquadRig r(b);
    r.world.focused_unit = 0xFFFF;
    UnitRecord& u = r.unit(7);
    u.set<float>(0, 10.5f);
    u.set<float>(4, -2.0f);
    u.set<float>(8, 1e12f);  // saturates
    u.set<float>(kUnitYaw, 1.0f);
    u.set<float>(0x100, 3.14159265f);  // second heading: 1 + pi wraps to -2.14 radians
    u.set<std::int16_t>(kUnitStateWord, 70);
    u.set<std::int16_t>(kUnitWeapon, 2);
    u.set<std::int16_t>(0x9A, 1);
    u.set<std::int16_t>(0xB2, -1);
    u.set<std::int16_t>(0xB4, -1);
    u.set<std::uint32_t>(0x84, 0x1234);
    // This word is carried into the aux flags and bit 2 is added to it, so 0x100 becomes 0x104.
    u.set<std::uint32_t>(0x8C, 0x100);
    r.world.groups[2].set<float>(8, 40.0f);
    r.aux(7).set<std::int16_t>(aux_field::kLastAttacker, 11);
    r.aux(7).set<std::int16_t>(aux_field::kLastAttackKind, 4);
    // The expectation on the unit number also fails if the routine is called for any unit other
    // than 7.
    r.sim.routines.weapon_status = [](Simulation&, std::int32_t unit, std::int16_t* fill, std::int16_t* progress,
                                      std::int32_t flag) {
        EXPECT_EQ(unit, 7);
        EXPECT_EQ(flag, 0);
        *fill = 80;
        *progress = 12;
        return 0;
    };
    aux_sync(r.sim);
    const AuxRecord& a = r.aux(7);
    EXPECT_EQ(a.s32(aux_field::kX), 168);
    EXPECT_EQ(a.s32(aux_field::kY), -32);
    EXPECT_EQ(a.s32(aux_field::kZ), 0x7FFFFFFF);
    EXPECT_EQ(a.s32(aux_field::kRange), 640);
    EXPECT_EQ(a.s16(aux_field::kHeading), 57);  // 57.3 truncated
    EXPECT_EQ(a.s16(aux_field::kHeadingB), -122);  // -122.7 truncated
    EXPECT_EQ(a.s16(aux_field::kState), 70);
    EXPECT_EQ(a.u8(aux_field::kTypeByte), 1);
    // The result is 34 + (70 - 69) = 35.
    EXPECT_EQ(a.s16(aux_field::kClass), 35);  // class 28 in state 70
    EXPECT_EQ(a.u8(aux_field::kWeaponKind), 9);
    EXPECT_EQ(a.s16(aux_field::kMagazineFill), 80);
    EXPECT_EQ(a.s16(aux_field::kReloadCount), 12);
    EXPECT_EQ(a.u32(aux_field::kFlags), 0x104u);  // bit 2: ammunition word above 0
    EXPECT_EQ(a.u32(aux_field::kHpWord), 0x1234u);
    EXPECT_EQ(a.s16(aux_field::kAttacker), -1);
    // Both attacker words negative: the last pair keeps its values.
    EXPECT_EQ(a.s16(aux_field::kLastAttacker), 11);
    EXPECT_EQ(a.s16(aux_field::kLastAttackKind), 4);
}

// The attack words, the rounds and a transforming unit's class, by case: either attack word not
// negative records both as the last attack; flag bit 2 says rounds are left; class 28 becomes 34 to
// 37 in states 69 to 72. The aimed unit and byte +0xA7 are copied as they stand.
TEST(AuxSync, AttackWordsRoundsAndTheTransformingClass) {
    struct Case {
        const char* what;
        std::int16_t state, rounds, attacker, kind;
        std::int16_t want_class;
        std::uint32_t want_bit2;
        std::int16_t want_last_attacker, want_last_kind;
    };
    // In the first case the kind word 2 alone triggers the update, so the last attacker turns from
    // 11 into -1: the pair is written together, negative half included. The second case mirrors
    // this with attacker 5 and kind -1.
    const Case cases[] = {
        {"only the kind word, no rounds, last state", 72, 0, -1, 2, 37, 0, -1, 2},
        {"only the attacker, rounds left, first state", 69, 3, 5, -1, 34, 4, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SquadAiLayout l;
        test::MissionImageBuilder b = test::squad_image(4, &l);
        b.put8(l.unit_parameters + 3 * test::kSquadTypeBlockSize + 108, 28);
        SquadRig r(b);
        r.world.focused_unit = 0xFFFF;
        UnitRecord& u = r.unit(7);
        u.set<std::int16_t>(kUnitStateWord, c.state);
        u.set<std::int16_t>(kUnitWeapon, 2);
        u.set<std::int16_t>(0x9A, c.rounds);
        u.set<std::int16_t>(0xB2, c.attacker);
        u.set<std::int16_t>(0xB4, c.kind);
        u.set<std::int16_t>(0x9E, 6);  // aimed unit
        // The neighbouring byte holds a different value, so a read one byte too low would give
        // 0x11 instead of 0x5A.
        u.set<std::uint8_t>(0xA6, 0x11);
        u.set<std::uint8_t>(0xA7, 0x5A);
        r.aux(7).set<std::int16_t>(aux_field::kLastAttacker, 11);
        r.aux(7).set<std::int16_t>(aux_field::kLastAttackKind, 4);
        // The fill is zero in both cases, yet bit 2 is expected in the second, so the flag must
        // follow the unit's rounds word and not the reported magazine fill.
        r.sim.routines.weapon_status = [](Simulation&, std::int32_t, std::int16_t* fill, std::int16_t* progress,
                                          std::int32_t) {
            *fill = 0;
            *progress = 0;
            return 0;
        };
        aux_sync(r.sim);
        const AuxRecord& a = r.aux(7);
        EXPECT_EQ(a.s16(aux_field::kClass), c.want_class);
        // Only bit 2 is compared, which leaves the other flag bits outside this test.
        EXPECT_EQ(a.u32(aux_field::kFlags) & 4u, c.want_bit2);
        EXPECT_EQ(a.s16(aux_field::kLastAttacker), c.want_last_attacker);
        EXPECT_EQ(a.s16(aux_field::kLastAttackKind), c.want_last_kind);
        EXPECT_EQ(a.s16(aux_field::kAimed), 6);
        EXPECT_EQ(a.u8(aux_field::kByte38), 0x5A);
    }
}

// Without a weapon, bit 2 is set all the same, and the stale reload count and weapon kind are
// cleared rather than kept.
TEST(AuxSync, NoWeaponSetsFlagBit2) {
    SquadRig r(test::squad_image(4));
    r.aux(1).set<std::int16_t>(aux_field::kReloadCount, 9);
    r.aux(1).set<std::uint8_t>(aux_field::kWeaponKind, 9);
    aux_sync(r.sim);
    EXPECT_EQ(r.aux(1).u32(aux_field::kFlags) & 4u, 4u);
    EXPECT_EQ(r.aux(1).s16(aux_field::kReloadCount), 0);
    EXPECT_EQ(r.aux(1).u8(aux_field::kWeaponKind), 0);
    // No weapon_status routine is installed here, and the zero count shows that the pass did not
    // ask for one.
    EXPECT_EQ(r.not_ported("Simulation::weapon_status"), 0u);
}

TEST(AuxSync, FocusedUnitTakesTheIconHeadingOrItsRadians) {
    SquadRig r(test::squad_image(4));
    r.world.focused_unit = 2;
    // At 3.0 the two units of angle cannot be confused: truncated radians give 3, degrees would
    // give 171.
    r.unit(2).set<float>(kUnitYaw, 3.0f);
    r.world.groups.at(0).set<std::int16_t>(0, 0);
    aux_sync(r.sim);
    EXPECT_EQ(r.aux(2).s16(aux_field::kHeadingB), 3);  // the group has no active member: radians, truncated
    // With an active group the icon shows: the camera yaw (EE 0x310924) in degrees, truncated.
    r.world.groups.at(0).set<std::int16_t>(0, 3);
    // 0.5 radians is about 28.6 degrees, hence 28. The unit's own yaw is still 3.0, so this result
    // can come only from the camera word, which must be written before the second pass.
    r.sim.memory().write_float(0x310924, 0.5f);
    aux_sync(r.sim);
    EXPECT_EQ(r.aux(2).s16(aux_field::kHeadingB), 28);
}

}  // namespace
}  // namespace mr
