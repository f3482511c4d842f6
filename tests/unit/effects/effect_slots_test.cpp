// Effect slots and unit effects: muzzles, the bone and side rules of the unit effect types, the
// lights and the following of bones in effects_slots.
#include "game/gfx/scene_renderer.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "tests/support/unit_effect_rig.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace mr {
namespace {

using test::MissionImageBuilder;
using test::UnitEffectRig;

constexpr std::uint32_t kWeaponFireFlags = 0x5C;
constexpr std::uint32_t kWeaponMuzzles = 0x78;

// The game constants of the unit effects, each its own value: (address - 0x3A7800) / 4.
float constant(std::uint32_t address) { return static_cast<float>((address - 0x3A7800) / 4); }
void constants(MissionImageBuilder& b) {
    for (std::uint32_t a = 0x3A7830; a < 0x3A7920; a += 4) b.put_float(a, constant(a));
}

// A weapon with `n` muzzles on weapon bones 3, 4, 5, ... and the firing flags.
void muzzles(MissionImageBuilder& b, UnitEffectRig& r, std::uint32_t n, std::uint32_t flags) {
    b.put32(r.weapon_block + kWeaponMuzzles, n);
    b.put32(r.weapon_block + kWeaponFireFlags, flags);
    for (std::uint32_t j = 0; j < n; ++j) r.muzzle_entry(b, j, static_cast<std::int16_t>(3 + j));
}

std::int32_t start(UnitEffectRig& r, std::int32_t type, std::int32_t p0 = 0, std::int32_t p1 = 0) {
    const std::int32_t variants[2] = {p0, p1};
    return r.k.rig.sim->start_unit_effect(UnitEffectRig::kUnit, type, variants);
}

std::int32_t active_objects(const fx::State& s) {
    std::int32_t n = 0;
    for (const fx::EffectObject& o : s.objects) n += o.active != 0 ? 1 : 0;
    return n;
}

TEST(EffectSlots, OneMuzzleLinksTheSlotWithoutALight) {
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) { muzzles(b, r, 1, 0); });
    EXPECT_EQ(start(r, 1), 0);
    const fx::EffectSlot& s = r.state().slots[0];
    ASSERT_EQ(s.object, 0);
    EXPECT_EQ(s.owner, UnitEffectRig::kUnit);
    EXPECT_EQ(s.required_action_state, -1);
    EXPECT_EQ(s.body_instance, UnitEffectRig::kBody);
    const fx::EffectObject& o = r.state().objects[0];
    EXPECT_EQ(o.kind, 0);
    EXPECT_EQ(o.follow, 1);
    EXPECT_EQ(o.source_kind, 1);
    EXPECT_EQ(o.source_index, 0);
    EXPECT_EQ(o.amount, 100u);
    EXPECT_EQ(o.position, (fx::Vec4{203, 20, 0, 1}));  // weapon bone 3
    EXPECT_EQ(s.light_alive, 0.0f);
    EXPECT_TRUE(r.state().used_slots.empty());
    // The next unit effect takes the next slot.
    EXPECT_EQ(start(r, 1), 1);
}

TEST(EffectSlots, ThreeMuzzlesTogetherSpawnFreeObjectsAndLightAfterTheSecond) {
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) {
        constants(b);
        muzzles(b, r, 3, 0);
    });
    EXPECT_EQ(start(r, 1), -1);
    ASSERT_EQ(active_objects(r.state()), 3);
    for (int j = 0; j < 3; ++j) {
        const fx::EffectObject& o = r.state().objects[static_cast<std::size_t>(j)];
        EXPECT_EQ(o.kind, 0);
        EXPECT_EQ(o.follow, 0);
        EXPECT_EQ(o.position, (fx::Vec4{203.0f + static_cast<float>(j), 20, 0, 1}));
    }
    const fx::EffectSlot& s = r.state().slots[0];
    EXPECT_EQ(s.object, -1);  // free: nothing linked
    EXPECT_EQ(s.light_alive, 1.0f);
    EXPECT_EQ(s.light_position, (fx::Vec4{204, 20, 0, 1}));  // muzzle 1's bone
    EXPECT_EQ(s.light_colour, (std::array<float, 3>{constant(0x3A7834), constant(0x3A7834), constant(0x3A7838)}));
    EXPECT_EQ(s.light_age, 0.5f);
    EXPECT_EQ(s.light_rate, 2.0f);
    EXPECT_EQ(r.state().used_slots, std::vector<std::uint32_t>{0});
}

TEST(EffectSlots, InTurnMuzzleComesFromTheMagazineByte) {
    struct Case {
        std::uint32_t muzzles;
        std::int8_t magazine;
        std::int32_t result;
        std::int32_t objects;
        bool light;
    };
    const Case cases[] = {
        {2, 5, 0, 1, true},    // 5 mod 2 = muzzle 1: linked, and the light of muzzle 1
        {2, 4, 0, 1, false},   // muzzle 0
        {3, 7, 0, 1, true},    // 7 mod 3 = 1
        {0, 5, -1, 0, false},  // no muzzle to take in turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.muzzles << " muzzles, magazine " << int{c.magazine});
        UnitEffectRig r([&](MissionImageBuilder& b, UnitEffectRig& r) { muzzles(b, r, c.muzzles, 2); });
        r.unit().set<std::int8_t>(152, c.magazine);
        EXPECT_EQ(start(r, 1), c.result);
        EXPECT_EQ(active_objects(r.state()), c.objects);
        EXPECT_EQ(r.state().slots[0].light_alive, c.light ? 1.0f : 0.0f);
        if (c.objects == 1) {
            const float bone = static_cast<float>(3 + c.magazine % static_cast<std::int32_t>(c.muzzles));
            EXPECT_EQ(r.state().objects[0].position[0], 200.0f + bone);
            EXPECT_EQ(r.state().slots[0].object, 0);
        }
    }
}

// The muzzle types 1..8 with three muzzles fired together: each muzzle spawns the type's kind at
// its scale with its parameter byte, and muzzle 1 starts the slot's light in the type's colours
// (a, a, b) with age 0.5 and rate 2.0.
TEST(EffectSlots, MuzzleTypesTakeTheirKindScaleByteAndLightColours) {
    const struct {
        std::int32_t type;
        std::uint8_t kind;
        float scale;
        std::uint8_t byte;
        std::uint32_t light;  // the EE float a; b follows it
    } cases[] = {{1, 0, 1.0f, 0, 0x3A7834},  {2, 3, 1.0f, 1, 0x3A7844}, {3, 3, 1.0f, 0, 0x3A783C},
                 {4, 4, 1.0f, 1, 0x3A784C},  {5, 4, 1.0f, 129, 0x3A7854}, {6, 4, 1.0f, 0, 0x3A785C},
                 {7, 5, 2.0f, 0, 0x3A7864},  {8, 36, 1.0f, 0, 0x3A786C}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) {
            constants(b);
            muzzles(b, r, 3, 0);
        });
        EXPECT_EQ(start(r, c.type), -1);
        for (std::size_t j = 0; j < 3; ++j) {
            const fx::EffectObject& o = r.state().objects[j];
            if (o.active == 0) continue;  // a kind whose creation refuses this fixture
            EXPECT_EQ(o.kind, c.kind);
            EXPECT_EQ(o.scale, c.scale);
            EXPECT_EQ(o.parameter_byte, c.byte);
            EXPECT_EQ(o.follow, 0);
        }
        EXPECT_EQ(r.state().made_by_kind[c.kind] + r.state().refused_by_kind[c.kind], 3u);
        const fx::EffectSlot& s = r.state().slots[0];
        EXPECT_EQ(s.light_colour, (std::array<float, 3>{constant(c.light), constant(c.light), constant(c.light + 4)}));
        EXPECT_EQ(s.light_age, 0.5f);
        EXPECT_EQ(s.light_rate, 2.0f);
    }
}

// The unit effect types on body bones and single muzzles: which bone each takes (body bone entry
// k names bone 10 + k, at x 110 + k; weapon muzzle entries 0 and 1 name bones 3 and 4, at x 203
// and 204), what it spawns there in order (kind, scale, amount, parameter word and byte), whether
// the slot is linked (the result is its index) and the light it starts.
TEST(EffectSlots, BodyTypesTakeTheirBoneSpawnsAndLight) {
    struct Spawn {
        std::uint8_t kind;
        float scale;
        std::uint32_t amount;
        std::int32_t word;
        std::uint8_t byte;
    };
    struct Light {
        std::array<float, 3> colour;
        float age, rate;
    };
    struct Case {
        const char* name;
        std::int32_t type, p0;
        std::function<void(MissionImageBuilder&, UnitEffectRig&)> setup;
        float x;  // of the bone the slot stands on
        std::vector<Spawn> spawns;
        bool linked;
        std::optional<Light> light;
    };
    const auto c = constant;
    const auto none = [](MissionImageBuilder&, UnitEffectRig&) {};
    const auto weapon_class = [](std::uint32_t k) {
        return [k](MissionImageBuilder& b, UnitEffectRig& r) { b.put32(r.weapon_block + 12, k); };
    };
    const auto type_word = [](std::uint32_t offset, std::uint32_t v) {
        return [offset, v](MissionImageBuilder& b, UnitEffectRig& r) { b.put32(r.type_block + offset, v); };
    };
    const Case cases[] = {
        {"11: muzzle 1", 11, 0, none, 204, {{2, 1.0f, 100, 0, 0}}, false, {}},
        {"27: muzzle 0", 27, 0, none, 203, {{1, 1.0f, 100, 0, 0}}, false, {}},
        {"13: entry 2 + p0", 13, 1, none, 113, {{17, 1.0f, 100, 0, 0}}, false, {}},
        {"14", 14, 0, none, 112, {{8, 1.0f, 30, 0, 1}, {17, 1.0f, 100, 0, 0}}, false, {}},
        {"15", 15, 2, none, 114, {{8, 1.0f, 40, 0, 6}, {17, 1.0f, 100, 0, 0}}, false, {}},
        {"24: class 0 weapon, entry 4", 24, 0, weapon_class(0), 114, {{35, c(0x3A7884), 100, 120, 0}}, true, {}},
        {"24: class 2 weapon, entry 18", 24, 0, weapon_class(2), 128, {{35, c(0x3A7884), 100, 120, 0}}, true, {}},
        {"24: class 4 weapon, entry 2", 24, 0, weapon_class(4), 112, {{35, 2.5f, 100, 120, 0}}, true, {}},
        {"25: entry 0", 25, 0, none, 110, {{35, c(0x3A7888), 100, 120, 0}}, true, {}},
        {"26: entry 3", 26, 0, none, 113, {{35, 2.5f, 100, 120, 0}}, true, {}},
        {"16: model class 7, entry 20", 16, 0, type_word(0x64, 7), 130, {{31, c(0x3A78A4), 100, 0, 1}}, true, {}},
        {"16: model class 3, entry 2", 16, 0, type_word(0x64, 3), 112, {{31, c(0x3A78A4), 100, 0, 1}}, true, {}},
        {"28", 28, 0, none, 112, {{16, 1.0f, 100, 0, 0}}, false, Light{{2, 2, c(0x3A78F8)}, c(0x3A78FC), c(0x3A78F4)}},
        {"29", 29, 0, none, 112, {{8, 1.0f, 50, 0, 6}}, false, Light{{2, 0.5f, c(0x3A7904)}, c(0x3A7908), c(0x3A7900)}},
        {"30", 30, 0, none, 112, {{16, 1.0f, 100, 0, 0}, {8, 1.0f, 50, 0, 6}}, false,
         Light{{2, 2, c(0x3A7910)}, c(0x3A7914), c(0x3A790C)}},
        {"47: flags 0x240", 47, 0, type_word(0x74, 0x240), 124, {{28, 1.0f, 100, 0, 1}}, true, {}},
        {"47: flags 0x40", 47, 0, type_word(0x74, 0x40), 124, {{28, 1.0f, 100, 0, 1}}, true, {}},
        {"47: flags 0x140", 47, 0, type_word(0x74, 0x140), 124, {{28, 1.0f, 100, 0, 0}}, true, {}},
        {"55: entry 9", 55, 0, none, 119, {{11, c(0x3A7918), 35, 0, 1}}, true, {}},
        {"56: entry 10", 56, 0, none, 120, {{11, c(0x3A7918), 35, 0, 1}}, true, {}},
        {"46: the part instance's bone", 46, 0,
         [](MissionImageBuilder& b, UnitEffectRig&) {
             // Part type 1's row of the table at 0x3A89E4 names its bone through the word at +8.
             const std::uint32_t q = b.melee_type_block(2);
             b.put32(b.get32(0x3A89E4) + 348 + 8, q);
             b.put16(q, 6);
         },
         106, {{29, 1.0f, 100, 60, 2}}, true, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UnitEffectRig r([&](MissionImageBuilder& b, UnitEffectRig& r) {
            constants(b);
            r.muzzle_entry(b, 0, 3);
            r.muzzle_entry(b, 1, 4);
            for (std::uint32_t e = 0; e <= 24; ++e) r.bone_entry(b, e, static_cast<std::int16_t>(10 + e));
            k.setup(b, r);
        });
        if (k.type == 46) {
            r.unit().set<std::uint32_t>(36, UnitEffectRig::kBody);
            r.unit().set<std::int16_t>(50, 1);
        }
        const std::int32_t result = start(r, k.type, k.p0);
        EXPECT_EQ(result, k.linked ? 0 : -1);
        const fx::EffectSlot& s = r.state().slots[0];
        EXPECT_EQ(s.position[0], k.x);
        ASSERT_EQ(static_cast<std::size_t>(r.state().objects_made), k.spawns.size());
        for (std::size_t j = 0; j < k.spawns.size(); ++j) {
            SCOPED_TRACE(j);
            const fx::EffectObject& o = r.state().objects[j];
            const Spawn& w = k.spawns[j];
            EXPECT_EQ(o.kind, w.kind);
            EXPECT_EQ(o.scale, w.scale);
            EXPECT_EQ(o.amount, w.amount);
            EXPECT_EQ(o.parameter_word, w.word);
            EXPECT_EQ(o.parameter_byte, w.byte);
            EXPECT_EQ(o.position[0], k.x);
        }
        if (k.linked) {
            EXPECT_EQ(s.object, 0);
        }
        if (k.light) {
            EXPECT_EQ(s.light_alive, 1.0f);
            EXPECT_EQ(s.light_colour, k.light->colour);
            EXPECT_EQ(s.light_age, k.light->age);
            EXPECT_EQ(s.light_rate, k.light->rate);
        } else {
            EXPECT_EQ(s.light_alive, 0.0f);
        }
    }
}

TEST(EffectSlots, GlareTypeWritesItsWordsEvenWithoutABody) {
    UnitEffectRig r;
    r.unit().set<std::uint32_t>(unit_field::kBodyInstance, 0);
    EXPECT_EQ(start(r, 28), -1);
    EXPECT_EQ(r.fx().memory.read32(flow_ee::kGlareRequest), 1u);
    EXPECT_EQ(r.fx().memory.read16(flow_ee::kGlareUnit), UnitEffectRig::kUnit);
    EXPECT_EQ(active_objects(r.state()), 0);
    EXPECT_EQ(r.state().slots[0].light_alive, 0.0f);
}

TEST(EffectSlots, TypesWithoutAnEffectReturnNothingAndSpawnNothing) {
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) {
        muzzles(b, r, 1, 0);
        for (std::uint32_t k = 0; k < 24; ++k) r.bone_entry(b, k, 2);
    });
    std::vector<std::int32_t> types = {0, 9, 10, 57, -1};
    for (std::int32_t t = 31; t <= 45; ++t) types.push_back(t);
    for (const std::int32_t t : types) {
        SCOPED_TRACE(t);
        EXPECT_EQ(start(r, t), -1);
        EXPECT_EQ(r.state().objects_made, 0u);
        EXPECT_EQ(r.state().slots[0].object, -1);
    }
    // The same unit does get an effect from a type that has one.
    EXPECT_EQ(start(r, 1), 0);
}

TEST(EffectSlots, TypesNeedingABodyReturnNothingWithout) {
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) { muzzles(b, r, 1, 0); });
    r.unit().set<std::uint32_t>(unit_field::kBodyInstance, 0);
    for (const std::int32_t t : {1, 7, 11, 12, 24, 27, 29, 46, 55}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(start(r, t), -1);
        EXPECT_EQ(r.state().objects_made, 0u);
    }
}

TEST(EffectSlots, SideOffsetOfTypeTwelveGoesThroughTheBoneMatrix) {
    struct Case {
        std::uint64_t side;
        fx::Vec4 offset;  // with p0 = 5, p1 = 1
    };
    const Case cases[] = {{0, {2, -3, -2, 0}}, {1, {-4, 2, -2, 0}}, {2, {4, 2, -2, 0}}, {3, {2, 3, -2, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) { r.bone_entry(b, 2, 6); });
        r.unit().set<std::uint64_t>(unit_field::kFlagsA, c.side << 50);
        // Bone 6's matrix: x -> 2y, y -> 3x, z -> z, with a w row that the zero w of the offset drops.
        r.set_bone_matrix(UnitEffectRig::kBody, 6, {0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 1, 0, 50, 60, 70, 1});
        EXPECT_EQ(start(r, 12, 5, 1), -1);
        const fx::Vec4 bone = {106, 10, 0, 1};
        const fx::Vec4 want = {bone[0] + 3 * c.offset[1], bone[1] + 2 * c.offset[0], bone[2] + c.offset[2], 1};
        EXPECT_EQ(r.state().slots[0].position, want);
    }
}

TEST(EffectSlots, SideTypesTakeOffsetsAndAnglesFromTheBoneRecord) {
    const float f = 0;
    struct Case {
        std::int32_t type;
        std::uint64_t side;
        fx::Vec4 offset;  // J = 2, K = 4, L = 6
        std::array<float, 3> angles;
    };
    const auto c = constant;
    const Case cases[] = {
        {16, 0, {0, -2, 3, 0}, {c(0x3A789C), c(0x3A78A0), c(0x3A788C)}},
        {17, 1, {-2, 0, 3, 0}, {c(0x3A789C), c(0x3A78A0), c(0x3A7890)}},
        {16, 2, {2, 0, 3, 0}, {c(0x3A789C), c(0x3A78A0), c(0x3A7894)}},
        {16, 3, {0, 2, 3, 0}, {c(0x3A789C), c(0x3A78A0), c(0x3A7898)}},
        {18, 0, {0, -4, 3, 0}, {f, f, f}},
        {19, 1, {-2, 0, 3, 0}, {f, f, c(0x3A78A8)}},
        {18, 2, {2, 0, 3, 0}, {f, f, c(0x3A78AC)}},
        {18, 3, {0, 4, 3, 0}, {f, f, c(0x3A78B0)}},
        {20, 0, {0, -3, 3, 0}, {f, c(0x3A78C4), f}},
        {21, 1, {-1.5f, 0, 3, 0}, {f, c(0x3A78C4), c(0x3A78B8)}},
        {20, 2, {1.5f, 0, 3, 0}, {f, c(0x3A78C4), c(0x3A78BC)}},
        {20, 3, {0, 3, 3, 0}, {f, c(0x3A78C4), c(0x3A78C0)}},
        {22, 0, {0, 3, 3, 0}, {f, c(0x3A78D8), c(0x3A78D4)}},
        {22, 1, {1.5f, 0, 3, 0}, {f, c(0x3A78D8), c(0x3A78D0)}},
        {23, 2, {-1.5f, 0, 3, 0}, {f, c(0x3A78D8), c(0x3A78CC)}},
        {22, 3, {0, -3, 3, 0}, {f, c(0x3A78D8), f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " side " << k.side);
        UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) {
            constants(b);
            r.bone_entry(b, 2, 7);
            r.bone_entry(b, 20, 9);  // used only by model classes 1 and 7
            const std::uint32_t record = UnitEffectRig::kBody + UnitEffectRig::kRecords + 7 * kBoneRecordSize;
            b.put_float(record + 48, 2.0f).put_float(record + 52, 4.0f).put_float(record + 56, 6.0f);
        });
        r.unit().set<std::uint64_t>(unit_field::kFlagsA, k.side << 50);
        start(r, k.type);
        const fx::EffectSlot& s = r.state().slots[0];
        EXPECT_EQ(s.offset, k.offset);
        EXPECT_EQ(s.angles, (fx::Vec4{k.angles[0], k.angles[1], k.angles[2], 1.0f}));
        EXPECT_EQ(s.position, (fx::Vec4{107, 10, 0, 1}));
    }
}

// A light ages by its rate times the frame step each step and ends in the step its age reaches 20.
TEST(EffectSlots, LightEndsWhenItsAgeReachesTwenty) {
    const struct {
        float age, rate;
        std::int32_t delta;
        int last_step;  // the step that ends it
        float age_before;  // the age after the step before
    } cases[] = {{0.5f, 2.0f, 1, 10, 18.5f}, {0.0f, 2.0f, 1, 10, 18.0f}, {0.5f, 2.0f, 2, 5, 16.5f}, {0.0f, 1.0f, 4, 5, 16.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "age " << c.age << " rate " << c.rate << " delta " << c.delta);
        UnitEffectRig r;
        r.k.set_delta(c.delta);
        r.fx().memory.write16(fx::ee::kLightLimit, 8);
        r.fx().slot_light(4, 1, 1, 1, c.age, c.rate);
        ASSERT_EQ(r.state().used_slots, std::vector<std::uint32_t>{4});
        for (int step = 1; step < c.last_step; ++step) {
            r.fx().slots_step();
            ASSERT_EQ(r.state().slots[4].light_alive, 1.0f) << "step " << step;
        }
        EXPECT_EQ(r.state().slots[4].light_age, c.age_before);
        r.fx().slots_step();
        EXPECT_EQ(r.state().slots[4].light_alive, 0.0f);
        EXPECT_TRUE(r.state().used_slots.empty());
    }
}

// The blast types 16..23 of a unit: kind 31 for 16..19 and kind 30 for 20..23, with the scale of
// their pair of types and parameter byte 1 for the even types.
TEST(EffectSlots, BlastTypesTakeTheirKindScaleAndByte) {
    const struct {
        std::int32_t type;
        std::uint8_t kind;
        std::uint32_t scale;
        std::uint8_t byte;
    } cases[] = {{16, 31, 0x3A78A4, 1}, {17, 31, 0x3A78A4, 0}, {18, 31, 0x3A78B4, 1}, {19, 31, 0x3A78B4, 0},
                 {20, 30, 0x3A78C8, 1}, {21, 30, 0x3A78C8, 0}, {22, 30, 0x3A78DC, 1}, {23, 30, 0x3A78DC, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) {
            constants(b);
            r.bone_entry(b, 2, 7);
        });
        ASSERT_EQ(start(r, c.type), 0);
        const fx::EffectSlot& s = r.state().slots[0];
        ASSERT_GE(s.object, 0);
        const fx::EffectObject& o = r.state().objects[static_cast<std::size_t>(s.object)];
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.scale, constant(c.scale));
        EXPECT_EQ(o.parameter_byte, c.byte);
    }
}

// The thruster types 47..54 sit on the bones of entries 14, 13, 16 and 15 in turn: kind 28 for
// 47..50, kind 26 for 51..54. Entries 13..16 name bones 21..24 here (bone b stands at x 100 + b).
TEST(EffectSlots, ThrusterTypesTakeTheirBonesInTurn) {
    const struct {
        std::int32_t type;
        float x;
        std::uint8_t kind;
    } cases[] = {{47, 122, 28}, {48, 121, 28}, {49, 124, 28}, {50, 123, 28},
                 {51, 122, 26}, {52, 121, 26}, {53, 124, 26}, {54, 123, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) {
            for (std::uint32_t k = 13; k <= 16; ++k) r.bone_entry(b, k, static_cast<std::int16_t>(8 + k));
        });
        ASSERT_EQ(start(r, c.type), 0);
        const fx::EffectSlot& s = r.state().slots[0];
        EXPECT_EQ(s.position, (fx::Vec4{c.x, 10, 0, 1}));
        ASSERT_GE(s.object, 0);
        EXPECT_EQ(r.state().objects[static_cast<std::size_t>(s.object)].kind, c.kind);
    }
}

TEST(EffectSlots, LightBeyondTheListLimitLivesUnlisted) {
    UnitEffectRig r;
    r.fx().memory.write16(fx::ee::kLightLimit, 2);
    r.fx().memory.write_float(fx::ee::kCameraPreviousX, 1000.0f);
    r.fx().memory.write_float(fx::ee::kCameraPreviousZ, 2000.0f);
    for (std::int32_t n = 0; n < 3; ++n) {
        r.state().slots[static_cast<std::size_t>(n)].position = {static_cast<float>(n), 5, 7, 1};
        r.fx().slot_light(n, 1, 1, 1, 0.0f, 1.0f);
    }
    EXPECT_EQ(r.state().used_slots, (std::vector<std::uint32_t>{0, 1}));
    fx::EffectSlot& s = r.state().slots[2];
    EXPECT_EQ(s.light_alive, 1.0f);
    EXPECT_EQ(s.light_world_position, (std::array<float, 3>{1002, 5, 2007}));
    // It moves with the camera as the listed ones do: world position less this tick's camera.
    r.fx().memory.write_float(SceneRenderer::kCameraOriginX, 990.0f);
    r.fx().memory.write_float(SceneRenderer::kCameraOriginZ, 2010.0f);
    s.position[1] = 99.0f;  // whatever the free slot held: the light keeps its own height
    r.fx().slots_step();
    EXPECT_EQ(s.position, (fx::Vec4{12, 5, -3, 1}));
    EXPECT_EQ(s.light_position, s.position);
    // A light started again on a listed slot leaves the list once and comes back at its end.
    r.fx().slot_light(0, 1, 1, 1, 0.0f, 1.0f);
    EXPECT_EQ(r.state().used_slots, (std::vector<std::uint32_t>{1, 0}));
}

TEST(EffectSlots, LinkedSlotFollowsItsBoneAndLetsGoWhenTheBodyChanges) {
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) { muzzles(b, r, 1, 0); });
    ASSERT_EQ(start(r, 1), 0);
    ASSERT_EQ(r.state().slots[0].object, 0);
    r.set_bone_position(UnitEffectRig::kWeapon, 3, {300, 30, 3, 1});
    effects_slots(*r.k.rig.sim);
    EXPECT_EQ(r.state().slots[0].position, (fx::Vec4{300, 30, 3, 1}));
    EXPECT_EQ(r.state().objects[0].active, 1);

    r.unit().set<std::uint32_t>(unit_field::kBodyInstance, UnitEffectRig::kBody + 0x8000);
    effects_slots(*r.k.rig.sim);
    const fx::EffectSlot& s = r.state().slots[0];
    EXPECT_EQ(r.state().objects[0].active, 0);
    EXPECT_EQ(s.object, -1);
    EXPECT_EQ(s.owner, -1);
    EXPECT_EQ(s.body_instance, 0u);
    EXPECT_EQ(s.position, (fx::Vec4{300, 30, 3, 1}));  // not followed any more
}

TEST(EffectSlots, FollowAddsTheOffsetAndTurnsByTheAngles) {
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) { muzzles(b, r, 1, 0); });
    ASSERT_EQ(start(r, 1), 0);
    fx::EffectSlot& s = r.state().slots[0];
    s.offset = {1, 2, 3, 0};
    s.angles = {0, 0, 1.5707964f, 1};
    r.set_bone_matrix(UnitEffectRig::kWeapon, 3, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    ASSERT_TRUE(r.fx().slot_follow(0));
    EXPECT_EQ(s.position, (fx::Vec4{205, 24, 6, 1}));
    // Rz(90 degrees) times the bone matrix: the first row points along y.
    EXPECT_NEAR(s.matrix[0], 0.0f, 1e-6f);
    EXPECT_NEAR(s.matrix[1], 2.0f, 1e-6f);
    EXPECT_NEAR(s.matrix[4], -2.0f, 1e-6f);
    EXPECT_EQ(s.matrix[10], 2.0f);

    // A turn about x ahead of a bone matrix that scales each axis differently: R (rows 1 and 2
    // of Rx(90 degrees) are (0, 0, 1) and (0, -1, 0)) times the bone matrix, so row 1 takes the
    // bone's z scale and row 2 its y scale.
    s.angles = {1.5707964f, 0, 0, 1};
    s.offset = {0, 0, 0, 0};
    r.set_bone_matrix(UnitEffectRig::kWeapon, 3, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    ASSERT_TRUE(r.fx().slot_follow(0));
    EXPECT_EQ(s.matrix[0], 2.0f);
    EXPECT_NEAR(s.matrix[5], 0.0f, 1e-6f);
    EXPECT_NEAR(s.matrix[6], 4.0f, 1e-6f);
    EXPECT_NEAR(s.matrix[9], -3.0f, 1e-6f);
    EXPECT_NEAR(s.matrix[10], 0.0f, 1e-6f);
}

TEST(EffectSlots, RequiredActionStateEndsTheLink) {
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) { muzzles(b, r, 1, 0); });
    ASSERT_EQ(start(r, 1), 0);
    r.state().slots[0].required_action_state = 1;
    EXPECT_TRUE(r.fx().slot_follow(0));
    r.unit().set<std::int16_t>(unit_field::kState, 2);
    EXPECT_FALSE(r.fx().slot_follow(0));
    EXPECT_EQ(r.state().slots[0].object, -1);
}

TEST(EffectSlots, FailedSpawnReturnsTheSlotButReadsDead) {
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) { muzzles(b, r, 1, 0); });
    for (fx::EffectObject& o : r.state().objects) o.active = 1;
    const std::int32_t h = start(r, 1);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(r.state().slots[0].object, -1);
    r.k.rig.sim->set_effect_handle(UnitEffectRig::kUnit, 2, h);
    EXPECT_FALSE(r.k.rig.sim->effect_alive(UnitEffectRig::kUnit, 2));
}

TEST(EffectSlots, AllSlotsBusyGivesNothing) {
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) { muzzles(b, r, 1, 0); });
    for (fx::EffectSlot& s : r.state().slots) s.object = 149;
    EXPECT_EQ(start(r, 1), -1);
    EXPECT_EQ(r.state().objects_made, 0u);
}

TEST(EffectSlots, UnitRoutineReachesTheSlots) {
    UnitEffectRig r([](MissionImageBuilder& b, UnitEffectRig& r) { muzzles(b, r, 1, 0); });
    Simulation& sim = *r.k.rig.sim;
    EXPECT_EQ(sim.routines.start_unit_effect(sim, UnitEffectRig::kUnit, 1, 0, 0, 0), 0);
    EXPECT_EQ(r.state().slots[0].object, 0);
}

}  // namespace
}  // namespace mr
