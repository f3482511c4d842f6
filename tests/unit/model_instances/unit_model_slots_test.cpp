// Unit model slots: creation from the type templates with the parts hung on body bones, and the
// per-tick update that copies the unit in, runs its motion and tracks and poses the instances.

#include "game/audio/ee_sound.hpp"
#include "game/mission/effects/animation.hpp"
#include "game/mission/effects/unit_model_slots.hpp"
#include "tests/support/unit_model_fixture.hpp"
#include "tests/unit/model_instances/animation_rig.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using mr::test::AnimationRig;
using mr::test::TrackSet;
namespace track = mr::test::track;

constexpr std::uint32_t kSlotTextureOffset = 16;
constexpr std::int32_t kSlot = 5;

// The fixture's units and instances (tests/support/unit_model_fixture.hpp).
struct SlotRig : AnimationRig {
    mr::test::UnitModelFixture fixture{image, anim};
    std::uint32_t unit_record(int u) const { return mr::test::UnitModelFixture::unit_record(image, u); }
    SlotRig& unit16(int u, std::uint32_t field, std::uint16_t v) {
        image.put16(unit_record(u) + field, v);
        return *this;
    }
    SlotRig& unit32(int u, std::uint32_t field, std::uint32_t v) {
        image.put32(unit_record(u) + field, v);
        return *this;
    }
    std::uint32_t slot(int k) const { return image.unit_model_table(k) + 328 * kSlot; }
    const mr::UnitRecord& record(int u) const { return world->units.at(static_cast<std::size_t>(u)); }
    std::uint64_t hits(const std::string& text) const {
        const auto it = sim->hit_counters().find(text);
        return it == sim->hit_counters().end() ? 0 : it->second;
    }
    void create(int u) { sim->create_unit_models(u, kSlot); }
    void update() { sim->update_model_slot(kSlot); }
    // Unit u's models made in the started mission and their slot updated once: the body's instance.
    std::uint32_t updated_body(int u) {
        start();
        create(u);
        update();
        return slot(0);
    }
};

TEST(UnitModelSlots, CreationTakesOneGeneratorStepForTheMotionFlags) {
    for (const std::uint32_t seed : {0u, 0x2493u}) {  // the new seeds 5 and 0x10006
        SlotRig rig;
        rig.image.rng_seed(seed);
        rig.start();
        const std::uint32_t draws = rig.sim->draw_count;
        rig.create(1);
        EXPECT_EQ(rig.sim->seed, seed * 7 + 5);
        EXPECT_EQ(rig.sim->draw_count, draws + 1);
        const std::uint32_t body = rig.slot(0);
        EXPECT_EQ(rig.mem->read16(body + 108), ((seed * 7 + 5) & 0x10000u) != 0 ? 16u : 1u) << seed;
        EXPECT_EQ(rig.record(1).u32(24), body);
        EXPECT_EQ(rig.r32(body + 312), 1u);
        EXPECT_EQ(rig.record(1).u16(58), 1u);
        EXPECT_EQ(rig.r32(body + 104), rig.anim.script(1));  // the first motion runs
        // Both draw arrays come from the template; bone 1's parent is the slot's own bone 0.
        EXPECT_EQ(rig.r32(rig.r32(body + 56)), 0xB0000000u);
        EXPECT_EQ(rig.r32(rig.r32(body + 60) + 4), 0xB0000001u);
        EXPECT_EQ(rig.r32(rig.bone(body, 1)), rig.bone(body, 0));
    }
}

TEST(UnitModelSlots, PartsAreSetUpAndHungOnTheirBodyBones) {
    struct Case {
        std::int16_t weapon, part_b, part_c;
        std::uint32_t weapon_class;
        std::int32_t weapon_bone;  // -1: no weapon instance
    };
    const Case cases[] = {
        {0, -1, -1, 2, 0},   // class 2: attachment word 18
        {0, -1, -1, 1, 1},   // other classes: word 4
        {-1, -1, -1, 2, -1}, // no weapon type
        {1, -1, -1, 2, -1},  // a weapon type without a template
        {-1, 0, 0, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weapon << " " << c.part_b << " " << c.part_c << " " << c.weapon_class);
        SlotRig rig;
        rig.unit16(2, 46, static_cast<std::uint16_t>(c.weapon)).unit16(2, 48, static_cast<std::uint16_t>(c.part_b));
        rig.unit16(2, 50, static_cast<std::uint16_t>(c.part_c)).unit16(2, 62, 3);
        rig.image.put32(rig.image.weapon_type_block(0) + 12, 0x10 | c.weapon_class);
        rig.start();
        const std::uint32_t untouched = rig.r32(rig.bone(rig.slot(1), 0));
        rig.create(2);
        const std::uint32_t body = rig.slot(0);
        if (c.weapon_bone < 0) {
            EXPECT_EQ(rig.record(2).u32(28), 0u);
            EXPECT_EQ(rig.r32(rig.bone(rig.slot(1), 0)), untouched);
            EXPECT_EQ(rig.r32(rig.slot(1) + 312), 0u);
        } else {
            const std::uint32_t weapon = rig.slot(1);
            EXPECT_EQ(rig.record(2).u32(28), weapon);
            EXPECT_EQ(rig.r32(weapon + 312), 2u);
            EXPECT_EQ(rig.r32(rig.bone(weapon, 0)), rig.bone(body, c.weapon_bone));
            // Texture words: value 3 << 5 (masked to 14 bits) and palette 3 << 5.
            EXPECT_EQ(rig.r32(rig.r32(weapon + 56) + kSlotTextureOffset + 4), 96u);
            EXPECT_EQ(rig.r32(rig.r32(weapon + 60) + kSlotTextureOffset + 8), 96u);
            EXPECT_EQ(rig.r32(rig.r32(weapon + 60)), 0xA0000000u);
        }
        EXPECT_EQ(rig.record(2).u32(32), c.part_b >= 0 ? rig.slot(2) : 0u);
        EXPECT_EQ(rig.record(2).u32(36), c.part_c >= 0 ? rig.slot(3) : 0u);
        if (c.part_b >= 0) {
            EXPECT_EQ(rig.r32(rig.bone(rig.slot(2), 0)), rig.bone(body, 1));  // attachment index 3
            EXPECT_EQ(rig.r32(rig.slot(2) + 312), 2u) << "part B's slot belongs to the unit";
        }
        if (c.part_c >= 0) {
            EXPECT_EQ(rig.r32(rig.bone(rig.slot(3), 0)), rig.bone(body, 1));  // word 4
            EXPECT_EQ(rig.r32(rig.slot(3) + 312), 2u) << "part C's slot belongs to the unit";
        }
    }
}

TEST(UnitModelSlots, MeleePartCountsItsEffectWhenBothWordsAreSet) {
    for (const bool melee : {false, true}) {
        SlotRig rig;
        rig.unit16(0, 50, 0);
        rig.image.put32(rig.image.melee_type_block(0) + 72, 1);
        rig.image.put32(rig.image.unit_type_block(0) + 204, melee ? 1 : 0);
        rig.start();
        rig.create(0);
        EXPECT_EQ(rig.hits("FUN_00162428 melee weapon effect object"), melee ? 1u : 0u);
    }
}

TEST(UnitModelSlots, AFreeSlotOrAnIdleOwnerChangesNothing) {
    struct Case {
        std::uint32_t owner;
        std::int16_t state;
    };
    for (const Case c : {Case{0xFFFFFFFFu, 1}, Case{0xFFFFFFFEu, 1}, Case{0, 52}, Case{0, 0}, Case{0, -3}, Case{4, 1}}) {
        SCOPED_TRACE(testing::Message() << c.owner << " " << c.state);
        SlotRig rig;
        rig.unit32(0, 0, 0x41200000u);  // x 10
        rig.start();
        rig.create(0);
        rig.mem->write32(rig.slot(0) + 312, c.owner);
        rig.world->units[0].set<std::int16_t>(54, c.state);
        const std::uint32_t seed = rig.sim->seed;
        const std::vector<std::uint8_t> before = [&] {
            std::vector<std::uint8_t> b(328);
            rig.mem->read_bytes(rig.slot(0), b.data(), b.size());
            return b;
        }();
        rig.update();
        std::vector<std::uint8_t> after(328);
        rig.mem->read_bytes(rig.slot(0), after.data(), after.size());
        EXPECT_EQ(after, before);
        EXPECT_EQ(rig.sim->seed, seed);
        EXPECT_EQ(rig.hits("FUN_00193f88 shadow height"), 0u);
        EXPECT_EQ(rig.record(0).u16(58), 1u);
    }
}

TEST(UnitModelSlots, AnOwnerWithoutABodyIsReported) {
    SlotRig rig;
    rig.start();
    rig.create(3);
    rig.world->units[3].set<std::uint32_t>(24, 0);
    rig.update();
    ASSERT_EQ(rig.sim->reports().size(), 1u);
    EXPECT_NE(rig.sim->reports()[0].find("unit 3: pool slot owner without a model pointer"), std::string::npos);
    EXPECT_EQ(rig.hits("FUN_00193f88 shadow height"), 0u);
}

TEST(UnitModelSlots, UpdateCopiesTheUnitInAndPosesWhatTheMotionStarted) {
    SlotRig rig;
    rig.unit32(0, 0, 0x41200000u).unit32(0, 4, 0x40000000u).unit32(0, 8, 0x41A00000u);  // (10, 2, 20)
    rig.unit32(0, 16, 0x3F800000u);                                                     // yaw 1
    rig.image.put_float(0x3108F0, 4.0f).put_float(0x3108F8, 5.0f).put_float(0x3A7990, 1.0f);
    const std::uint32_t body = rig.updated_body(0);
    EXPECT_EQ(rig.rf(body + 0), 6.0f);
    EXPECT_EQ(rig.rf(body + 4), 2.0f);
    EXPECT_EQ(rig.rf(body + 8), 15.0f);
    EXPECT_EQ(rig.rf(body + 16), 0.0f);  // unit yaw minus camera yaw
    // Motion 1 started track set 0, which set bone 1's translation in the same update.
    const std::uint32_t at = rig.r32(rig.bone(body, 1) + 28);
    ASSERT_NE(at, 0u);
    EXPECT_EQ(rig.rf(at), 13.0f);
    EXPECT_EQ(rig.rf(at + 4), 10.0f);
    EXPECT_EQ(rig.rf(at + 8), 24.0f);
    EXPECT_EQ(rig.rf(body + 80), 1.0f);  // speed 16 / 16
    EXPECT_EQ(rig.record(0).u16(58), 0u);  // the masked restart ran once
    EXPECT_EQ(rig.hits("FUN_00193f88 shadow height"), 1u);
    EXPECT_EQ(rig.hits("FUN_00159d28 model drawing (GS packets)"), 1u);
}

// The body takes the unit's pitch and roll as its angles and is posed in order 1: its root bone's
// world rotation is its local matrix turned about x by the pitch, then y, then z by the roll.
TEST(UnitModelSlots, TheBodyTakesPitchAndRollAndIsPosedInOrderOne) {
    SlotRig rig;
    rig.unit32(0, 12, 0x3F000000u).unit32(0, 20, 0x3E800000u);  // pitch 0.5, roll 0.25
    const std::uint32_t body = rig.updated_body(0);
    EXPECT_EQ(rig.rf(body + 12), 0.5f);
    EXPECT_EQ(rig.rf(body + 20), 0.25f);
    float local[16], want[16];
    for (std::uint32_t k = 0; k < 16; ++k) local[k] = rig.rf(rig.bone(body, 0) + 64 + 4 * k);
    mr::matrix_rotate_euler(want, local, 0.5f, rig.rf(body + 16), 0.25f, 1);
    const std::uint32_t m = rig.r32(rig.bone(body, 0) + 24);
    ASSERT_NE(m, 0u);
    for (std::uint32_t k = 0; k < 12; ++k) {
        if (k % 4 == 3) continue;
        EXPECT_EQ(rig.rf(m + 4 * k), want[k]) << k;
    }
}

TEST(UnitModelSlots, HeldTrackSetKeepsTheRestartFlagAndSkipsTheRotationSlots) {
    SlotRig rig;
    rig.unit32(0, 144 + 4, 1u << 3);  // flag bit 35
    rig.start();
    rig.create(0);
    rig.mem->write32(rig.slot(0) + 120, 1);  // rotation slot 0 on bone 1, angle x 7.0
    rig.mem->write_float(rig.slot(0) + 160, 7.0f);
    rig.update();
    EXPECT_EQ(rig.record(0).u16(58), 1u);
    EXPECT_EQ(rig.rf(rig.slot(0) + 160), 7.0f);
}

TEST(UnitModelSlots, ThePartModeBitChoosesWhichPartsArePosed) {
    struct Case {
        bool part_mode;  // flag bit 39
        std::uint32_t weapon_class;
        bool weapon_posed, part_c_posed;
    };
    for (const Case c : {Case{false, 1, true, false}, Case{true, 1, false, true}, Case{true, 2, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.part_mode << " " << c.weapon_class);
        SlotRig rig;
        rig.unit16(0, 46, 0).unit16(0, 48, 0).unit16(0, 50, 0);
        rig.unit32(0, 144 + 4, c.part_mode ? 1u << 7 : 0u);
        rig.image.put32(rig.image.weapon_type_block(0) + 12, c.weapon_class);
        rig.updated_body(0);
        EXPECT_EQ(rig.r32(rig.bone(rig.slot(1), 0) + 28) != 0, c.weapon_posed);
        EXPECT_EQ(rig.r32(rig.bone(rig.slot(3), 0) + 28) != 0, c.part_c_posed);
        EXPECT_NE(rig.r32(rig.bone(rig.slot(2), 0) + 28), 0u);  // part B always
    }
}

// A unit walking (states 4..7) plays its class's motion row 2, one running (state 8) row 3; other
// states none. The rows here are loops of their own effects; the unit is the selected squad's focus,
// so it sounds whatever its group does.
TEST(UnitModelSlots, WalkingAndRunningStatesPlayTheirMotionRows) {
    constexpr std::uint32_t kMotionRows = mr::ee_sound::kMotionSoundRows;  // class 0: 17 rows of {effect, stop after}
    constexpr std::uint32_t kSoundTable = 0x1F80000;
    struct Case {
        std::int16_t state;
        std::int32_t effect;  // -1: none
    };
    for (const Case c : {Case{3, -1}, Case{4, 41}, Case{7, 41}, Case{8, 42}, Case{9, -1}}) {
        SCOPED_TRACE(c.state);
        SlotRig rig;
        rig.start();
        rig.create(0);
        rig.sim->mission_mode = 5;
        rig.world->focused_unit = 0;
        rig.mem->write16(mr::ee_sound::kSelectedSquad, 0);
        rig.mem->write32(mr::ee_sound::kEffectsEnable, 1);
        rig.mem->write32(mr::ee_sound::kEffectTable, 100);
        rig.mem->write32(mr::ee_sound::kUnitSoundTableAddress, kSoundTable);
        rig.mem->write32(mr::ee_sound::kUnitSoundTableCount, 4);
        rig.sim->unit_sounds_reset();
        rig.mem->write32(kMotionRows + 8 * 2, 41);
        rig.mem->write32(kMotionRows + 8 * 2 + 4, 0);
        rig.mem->write32(kMotionRows + 8 * 3, 42);
        rig.mem->write32(kMotionRows + 8 * 3 + 4, 0);
        rig.world->units[0].set<float>(236, 1.0f);  // moving
        rig.world->units[0].set<std::int16_t>(54, c.state);
        rig.world->units[0].set<std::uint32_t>(496, 0);  // no motion loop playing
        rig.sim->sound_requests.clear();
        rig.update();
        std::vector<std::uint32_t> motion;
        for (const mr::SoundRequest& r : rig.sim->sound_requests)
            if (r.kind == 0 && (r.id == 41 || r.id == 42)) motion.push_back(r.id);
        if (c.effect < 0) {
            EXPECT_TRUE(motion.empty());
        } else {
            EXPECT_EQ(motion, std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.effect)});
        }
    }
}

}  // namespace
