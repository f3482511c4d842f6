// The training unit reset.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/training/training_reset.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace mr {
namespace {

using test::SquadRig;

// Address of the float that image() sets to 0.2; with a frame delta of 1, one reset then moves the
// float at +268 by 0.2.
constexpr std::uint32_t kStepRate = 0x3A7AD0;
// Hit counters are looked up by exact text and a missing text counts as 0, so this must match the
// wording the simulation counts under.
constexpr const char* kEffectStop = "FUN_00180098 effect stop (training unit reset)";

std::uint32_t float_bits(float f) {
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules; 0.5f becomes
    // 0x3F000000, ready for the builder's put32.
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Unit 4 (group 1, type 0) of a four-group mission.
struct ResetRig {
    // The edit changes the image before SquadRig imports the world from it; the tests change
    // single unit and group records afterwards, through r.
    explicit ResetRig(const std::function<void(test::MissionImageBuilder&, const test::SquadAiLayout&)>& edit = {})
        : r(image(edit)) {}
    // Static because it runs in the initializer of r, before that member exists. The edit comes
    // last, so it can override the step rate and frame delta set here.
    static test::MissionImageBuilder image(
        const std::function<void(test::MissionImageBuilder&, const test::SquadAiLayout&)>& edit) {
        test::SquadAiLayout l;
        test::MissionImageBuilder b = test::squad_image(4, &l);
        b.put32(kStepRate, float_bits(0.2f)).frame_delta(1);
        if (edit) edit(b, l);
        return b;
    }
    void reset() {
        // Each call works on the same simulation, so records and hit counts carry over from one
        // reset to the next.
        UnitSystems us(r.sim);
        reset_training_unit(us, 4);
    }
    SquadRig r;
};

// The low two bits of the group's halfword at +14 pick the factor: 0 is x1, 1 is x1.5, 2 is x2 and
// 3 is x3. The fraction is dropped (61 x 1.5 = 91.5 gives 91) and the result is held within
// 1..127, so 43 x 3 = 129 gives 127 and a type with 0 HP gives 1.
TEST(TrainingReset, HpFromTheTypeScaledByTheGroup) {
    const struct {
        std::uint8_t hp;
        std::uint16_t scale;
        std::uint8_t want;
    } cases[] = {{90, 1, 127}, {0, 1, 1}, {0, 0, 1}, {90, 0, 90}, {61, 1, 91}, {50, 2, 100}, {40, 3, 120}, {43, 3, 127}, {64, 2, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.hp) << " scale " << c.scale);
        ResetRig rig([&](test::MissionImageBuilder& b, const test::SquadAiLayout& l) {
            b.put8(l.unit_parameters + 80, c.hp);
        });
        // With the upper 14 bits all set, scale 1 is stored as 0xFFFD and must still act as 1.
        rig.r.world.groups[1].set<std::uint16_t>(14, static_cast<std::uint16_t>(0xFFFC | c.scale));
        UnitSystems us(rig.r.sim);
        refill_unit_hp(us, 4);
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(rig.r.unit(4).u8(132 + i), c.want) << i;
    }
}

// Bit 0 of the bonus adds a round to the first magazine and bit 1 adds one to the second, so 3
// turns 6 and 2 into 7 and 3. The higher bits add nothing: 0xFC leaves 6 and 2.
TEST(TrainingReset, MagazinesFromTheWeaponPlusTheGroupBonus) {
    const struct {
        std::uint8_t bonus;
        std::uint8_t m1, m2;
    } cases[] = {{3, 7, 3}, {0, 6, 2}, {1, 7, 2}, {2, 6, 3}, {0xFC, 6, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.bonus));
        ResetRig rig([](test::MissionImageBuilder& b, const test::SquadAiLayout& l) {
            const std::uint32_t p = l.weapon_parameters + 1 * test::kSquadTypeBlockSize;
            // The non-zero upper bytes must not reach the magazines, which take 0x06 and 0x02; the
            // word at +44 goes whole to the unit's +68.
            b.put32(p + 20, 0x1206).put32(p + 32, 0x3402).put32(p + 44, 0xABCD);
        });
        UnitRecord& u = rig.r.unit(4);
        u.set<std::int16_t>(46, 1);
        u.set<std::uint32_t>(154, 0x09090909);
        rig.r.world.groups[1].set<std::uint8_t>(15, c.bonus);
        UnitSystems us(rig.r.sim);
        refill_unit_magazines(us, 4);
        EXPECT_EQ(u.u8(152), c.m1);
        EXPECT_EQ(u.u8(153), c.m2);
        EXPECT_EQ(u.u32(154), 0u);
        EXPECT_EQ(u.u32(68), 0xABCDu);
    }
    // No weapon: the magazines and +68 keep their values.
    ResetRig rig;
    UnitRecord& u = rig.r.unit(4);
    u.set<std::uint16_t>(152, 0x0505);
    u.set<std::uint32_t>(68, 77);
    UnitSystems us(rig.r.sim);
    refill_unit_magazines(us, 4);
    EXPECT_EQ(u.u16(152), 0x0505);
    EXPECT_EQ(u.u32(68), 77u);
}

// A step never passes 1: 0.9 + 0.2 and 1.1 - 0.2 both stop there. Zero and negative values are
// replaced by 2.0 instead of being eased.
TEST(TrainingReset, EasesTheFloatAt268TowardOne) {
    const struct {
        float value, want;
    } cases[] = {{0.5f, 0.7f}, {0.9f, 1.0f}, {1.3f, 1.1f}, {-1.0f, 2.0f}, {0.0f, 2.0f}, {1.0f, 1.0f}, {1.1f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ResetRig rig;
        rig.r.unit(4).set<float>(268, c.value);
        rig.reset();
        EXPECT_FLOAT_EQ(rig.r.unit(4).f32(268), c.want);
    }
}

// The count goes up by one and is then held within 0..3, so -7 becomes 0 rather than -6.
TEST(TrainingReset, GroupCountRisesClampedToThree) {
    const struct {
        std::int16_t count, want;
    } cases[] = {{3, 3}, {-1, 0}, {1, 2}, {-7, 0}};
    for (const auto& c : cases) {
        ResetRig rig;
        rig.r.world.groups[1].set<std::int16_t>(0, c.count);
        rig.reset();
        EXPECT_EQ(rig.r.world.groups[1].s16(0), c.want) << c.count;
    }
}

// Handles sit in eight words from +72. Only one that names a live pool record counts as a stop,
// yet all eight end as 0xFFFFFFFF.
TEST(TrainingReset, LiveEffectIsCountedAndEveryHandleDropped) {
    ResetRig rig([](test::MissionImageBuilder& b, const test::SquadAiLayout& l) {
        b.put32(l.effect_pool + 5 * 208 + 180, 0);                     // record 5: live by its timer
        b.put32(l.effect_pool + 9 * 208 + 152, float_bits(0.5f));      // record 9: live by its fade
    });
    UnitRecord& u = rig.r.unit(4);
    u.set<std::uint32_t>(72, 5);
    u.set<std::uint32_t>(76, 144);  // not a pool record
    u.set<std::uint32_t>(80, 6);    // a dead record
    rig.reset();
    EXPECT_EQ(rig.r.hits(kEffectStop), 1u);
    for (std::size_t n = 0; n < 8; ++n) EXPECT_EQ(u.u32(72 + 4 * n), 0xFFFFFFFFu) << n;
    u.set<std::uint32_t>(88, 9);
    rig.reset();
    // The counter is cumulative: one stop from record 5 and now one from record 9.
    EXPECT_EQ(rig.r.hits(kEffectStop), 2u);
}

TEST(TrainingReset, ClearsLinksAndLeavesTheUnitStanding) {
    ResetRig rig([](test::MissionImageBuilder& b, const test::SquadAiLayout& l) {
        b.put32(l.unit_parameters + 100, 1);  // type 0: set bits 34 and 42
        b.put8(l.third_parameters + 2 * test::kSquadTypeBlockSize, 0x5A);
        b.put16(l.third_parameters + 2 * test::kSquadTypeBlockSize + 8, 0x1357);
    });
    UnitRecord& u = rig.r.unit(4);
    // A fill that is neither 0 nor all ones makes each cleared, set or kept field stand out. The
    // fields the reset reads inside this range are given usable values below.
    for (std::size_t i = 100; i < 512; ++i) u.bytes[i] = 0xEE;
    u.set<std::int16_t>(44, 0);
    u.set<std::int16_t>(46, -1);
    u.set<std::int16_t>(48, 2);
    u.set<std::int16_t>(468, 1);
    // Three different patterns show which source word, +0, +8 or +16, each copied field came from.
    u.set<std::uint32_t>(0, 0x11111111);
    u.set<std::uint32_t>(8, 0x22222222);
    u.set<std::uint32_t>(16, 0x33333333);
    // The fill would read as a negative float here and be turned into 2.0; 1.0 leaves the easing
    // nothing to do.
    u.set<float>(268, 1.0f);
    // The fill starts at +100, which is the last of the eight handles, so the handles are emptied
    // after it.
    for (std::size_t n = 0; n < 8; ++n) u.set<std::uint32_t>(72 + 4 * n, 0xFFFFFFFF);
    rig.r.world.groups[1].set<std::int16_t>(0, 2);
    rig.r.command(4).set<std::uint32_t>(4, 0xFFFFFFFF);
    rig.reset();
    EXPECT_EQ(u.u8(167), 0);
    EXPECT_EQ(u.u16(158), 0xFFFF);
    EXPECT_EQ(u.u32(116), 0u);
    EXPECT_EQ(u.u16(120), 0xFFFF);
    EXPECT_EQ(u.u32(178), 0xFFFFFFFFu);
    EXPECT_EQ(u.u16(176), 0xFFFF);
    EXPECT_EQ(u.get<std::uint64_t>(104), 0u);
    for (std::size_t f : {128, 232, 236, 240, 244, 248, 272}) EXPECT_EQ(u.f32(f), 0.0f) << f;
    for (std::size_t f : {114, 174, 304, 474}) EXPECT_EQ(u.u16(f), 0) << f;
    EXPECT_EQ(u.u32(122), 0u);
    for (std::size_t f : {184, 196, 200, 204, 208}) EXPECT_EQ(u.u32(f), 0x11111111u) << f;
    for (std::size_t f : {188, 212, 216, 220, 224}) EXPECT_EQ(u.u32(f), 0x22222222u) << f;
    EXPECT_EQ(u.u32(228), 0x33333333u);
    // Of the filled word only bit 3 survives.
    EXPECT_EQ(u.u32(140), 8u & 0xEEEEEEEEu);
    // +148 keeps bit 13, +144 is cleared, then the type sets bits 34 and 42 of the u64 at +144
    // (bits 2 and 10 of the word at +148).
    EXPECT_EQ(u.u32(144), 0u);
    EXPECT_EQ(u.u32(148), 0x2000u | 0x4u | 0x400u);
    for (std::size_t i = 348; i < 468; ++i) EXPECT_EQ(u.bytes[i], 0) << i;
    EXPECT_EQ(u.u8(160), 0x5A);
    EXPECT_EQ(u.u16(162), 0x1357);
    EXPECT_EQ(u.s16(54), 3);
    EXPECT_EQ(rig.r.aux(4).s16(0), 3);
    EXPECT_EQ(rig.r.aux(4).u32(50), 0xFFFFFFFFu);
    EXPECT_EQ(rig.r.command(4).u32(4), 0u);
    EXPECT_EQ(rig.r.command(4).s16(18), 1);
    EXPECT_EQ(rig.r.world.groups[1].s16(0), 3);
    EXPECT_TRUE(rig.r.world.pages.empty());
}

}  // namespace
}  // namespace mr
