// Model effects: the classes' lives near and away from the camera, the records the system does not
// have, the instance table that may be missing, the bone-following classes and the part models of
// machines.
#include "game/gfx/scene_renderer.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "tests/support/unit_effect_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace mr {
namespace {

using test::MissionImageBuilder;
using test::UnitEffectRig;

constexpr std::uint32_t kTemplates = 0x1D00000;  // 38 instances
constexpr std::uint32_t kInstances = 0x1D10000;  // 32 instances

// Kinds of the fixture's table: 1 a model on the ground (timer 3), 2 a timed emitter of object kind
// 0 (timer 2), 5 a class the system does not have, 8 and 9 the bone-following classes (object kind
// 0), 6 a model on bone 21; the part kinds 18..25 and 30..37 are classes 6 and 7. Every kind's word
// is 0x100 * kind (its low byte 0: object kind 0) and its template has a model, but kind 4's.
struct KindRow {
    std::uint32_t kind;
    std::int16_t model_class;
    std::int16_t timer;
};
constexpr KindRow kKinds[] = {{1, 2, 3}, {2, 3, 2}, {5, 5, 0}, {6, 6, 0}, {8, 8, 7}, {9, 9, 7}, {10, 2, 0}};

void tables(MissionImageBuilder& b, bool instance_table) {
    for (std::uint32_t k = 0; k <= 37; ++k) {
        b.put32(0x30FD10 + 4 * k, 0x100 * k);
        b.put32(0x30FDA8 + 4 * k, 10 + k);
        b.put_float(0x30FE40 + 4 * k, 1.5f);
        b.put8(0x30FED8 + k, static_cast<std::uint8_t>(k));
        if (k != 4) b.put32(kTemplates + kModelInstanceSize * k + instance_field::kModel, 0x1D20000);
        const bool part = (k >= 18 && k <= 25) || (k >= 30 && k <= 37);
        if (part) b.put16(model_effect_ee::kClass + 2 * k, (k & 4) == 0 ? 6 : 7);
    }
    for (const KindRow& r : kKinds) {
        b.put16(model_effect_ee::kClass + 2 * r.kind, static_cast<std::uint16_t>(r.model_class));
        b.put16(0x30FF00 + 4 * r.kind, static_cast<std::uint16_t>(r.timer));
    }
    b.put32(shot_ee::kEffectKinds, kTemplates);
    b.put32(shot_ee::kEffectSlots, instance_table ? kInstances : 0);
}

struct ModelFixture {
    UnitEffectRig r;
    std::vector<InstanceSetup> setups;

    explicit ModelFixture(bool instance_table = true,
                          const std::function<void(MissionImageBuilder&, UnitEffectRig&)>& extra = {})
        : r([&](MissionImageBuilder& b, UnitEffectRig& rig) {
              tables(b, instance_table);
              rig.bone_entry(b, 0, 5);
              rig.bone_entry(b, 4, 4);
              if (extra) extra(b, rig);
          }) {
        r.k.set_delta(1);
        sim().routines.instance_setup = [this](UnitSystems&, const InstanceSetup& s) { setups.push_back(s); };
        camera(0, 0);
    }
    Simulation& sim() { return *r.k.rig.sim; }
    fx::ModelEffect& record(int n) { return r.state().model_effects[static_cast<std::size_t>(n)]; }
    void camera(float x, float z) {
        r.fx().memory.write_float(SceneRenderer::kCameraOriginX, x);
        r.fx().memory.write_float(SceneRenderer::kCameraOriginZ, z);
    }
    // The unit, keeping flag A bit `bit` with 5 hit points, asks for bone-class effect `kind`: the
    // record it got (0 for the first).
    std::int32_t spawn_while_flagged(std::uint32_t kind, int bit) {
        UnitRecord& u = r.unit();
        u.set<std::uint64_t>(unit_field::kFlagsA, std::uint64_t{1} << bit);
        u.set<std::int8_t>(unit_field::kHitPoints, 5);
        return sim().spawn_model_effect(kind, UnitEffectRig::kUnit, 0, 0, 0, 0);
    }
    // One stage; the class-20 items it drew.
    std::size_t stage() {
        effects_projectiles(sim());
        std::size_t n = 0;
        for (const Simulation::DrawItem& d : sim().effect_projectiles) n += d.draw_class == 20 ? 1 : 0;
        return n;
    }
};

TEST(ModelEffects, GroundModelByTheCameraCountsDownOnlyInItsFirstStep) {
    ModelFixture f;
    ASSERT_EQ(f.sim().spawn_model_effect(1, 3, 100, 50, 100, 0.25f), 0);
    EXPECT_EQ(f.record(0).owner, -1);  // classes 1..3 have no owner
    EXPECT_EQ(f.record(0).angle_y, 0.25f);
    EXPECT_EQ(f.stage(), 1u);
    EXPECT_EQ(f.record(0).timer, 2);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(f.stage(), 1u);
    EXPECT_EQ(f.record(0).timer, 2);
    EXPECT_EQ(f.record(0).state, 1);
    // Away from it the count goes on, and the record leaves when it runs out.
    f.camera(600, 0);
    const std::int16_t classes[] = {2, 2, 2, 2, 12, 13, 0};  // timer 2, 1, 0, -1 (ending), then out
    for (const std::int16_t c : classes) {
        EXPECT_EQ(f.stage(), 0u);
        EXPECT_EQ(f.record(0).model_class, c);
    }
}

// A ground model stands on the ground under it whatever height it was started with, and its model
// turns by its yaw less the game's base angle (0x3A74D4).
TEST(ModelEffects, AGroundModelStandsOnTheGroundTurnedByItsYawLessTheBase) {
    ModelFixture f(true, [](MissionImageBuilder& b, UnitEffectRig&) { b.put_float(model_effect_ee::kYawBase, 0.5f); });
    ASSERT_EQ(f.sim().spawn_model_effect(1, -1, 100, 50, 100, 0.25f), 0);
    EXPECT_EQ(f.stage(), 1u);
    const float ground = f.sim().probe_ground_height(100, 100);
    ASSERT_NE(ground, 50.0f);
    EXPECT_EQ(f.record(0).y, ground);
    EXPECT_EQ(f.r.fx().memory.read_float(kInstances + instance_field::kPosition + 4), ground);
    EXPECT_EQ(f.r.fx().memory.read_float(kInstances + instance_field::kAngles + 4), -0.25f);
}

TEST(ModelEffects, GroundModelRunOutInViewLeavesOnlyWhenTheCameraMovedAway) {
    ModelFixture f;
    ASSERT_EQ(f.sim().spawn_model_effect(10, -1, 100, 0, -100, 0), 0);  // timer 0
    EXPECT_EQ(f.stage(), 1u);
    EXPECT_EQ(f.record(0).state, 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.stage(), 1u);
    // Exactly 400 away still counts as near.
    f.camera(500, -500);
    EXPECT_EQ(f.stage(), 1u);
    EXPECT_EQ(f.record(0).model_class, 2);
    f.camera(500.5f, 0);
    EXPECT_EQ(f.stage(), 0u);
    EXPECT_EQ(f.record(0).model_class, 2);  // the near flag of the last step still held it
    EXPECT_EQ(f.stage(), 0u);
    EXPECT_EQ(f.record(0).model_class, 12);
}

TEST(ModelEffects, ClassTheSystemDoesNotHaveIsUsedUntilTheNextStage) {
    ModelFixture f;
    EXPECT_EQ(f.sim().spawn_model_effect(5, -1, 0, 0, 0, 0), 0);
    EXPECT_EQ(f.r.hits("FUN_00161620 model effect object kind other than 2 / 3 / 6..9 (not translated)"), 1u);
    EXPECT_NE(f.sim().model_effect_word(0), -1);
    EXPECT_EQ(f.sim().spawn_model_effect(5, -1, 0, 0, 0, 0), 1);  // record 0 is taken
    f.stage();
    EXPECT_EQ(f.record(0).model_class, 0);
    EXPECT_EQ(f.sim().model_effect_word(0), -1);
    EXPECT_EQ(f.sim().spawn_model_effect(2, -1, 0, 0, 0, 0), 0);
}

TEST(ModelEffects, RefusedKindsAndAFullTable) {
    ModelFixture f;
    EXPECT_EQ(f.sim().spawn_model_effect(38, -1, 0, 0, 0, 0), -1);
    EXPECT_EQ(f.sim().spawn_model_effect(-1, -1, 0, 0, 0, 0), -1);
    for (int n = 0; n < fx::kModelEffectCount; ++n) ASSERT_EQ(f.sim().spawn_model_effect(1, -1, 0, 0, 0, 0), n);
    EXPECT_EQ(f.sim().spawn_model_effect(1, -1, 0, 0, 0, 0), -1);
}

TEST(ModelEffects, WithoutAnInstanceTableRecordsRunButNothingIsDrawn) {
    for (const bool table : {false, true}) {
        SCOPED_TRACE(table);
        ModelFixture f(table);
        Simulation::DrawItem base;
        base.instance = 0x1234;
        f.sim().effect_projectile_source = {base};
        ASSERT_EQ(f.sim().spawn_model_effect(1, -1, 10, 0, 10, 0), 0);
        ASSERT_EQ(f.sim().spawn_model_effect(2, -1, 20, 5, 30, 0), 1);
        EXPECT_EQ(f.setups.size(), table ? 4u : 0u);  // two set-ups per record, both draw arrays
        EXPECT_EQ(f.stage(), table ? 1u : 0u);         // the emitter itself draws no model
        ASSERT_EQ(f.record(1).word, 0);                // the emitter's object
        const fx::EffectObject& o = f.r.state().objects[0];
        EXPECT_EQ(o.active, 1);
        EXPECT_EQ(o.position, (fx::Vec4{20, 5, 30, 1}));
        EXPECT_EQ(o.parameter_word, 2);  // the timer
        EXPECT_EQ(o.amount, 12u);
        EXPECT_EQ(o.parameter_byte, 2);
        ASSERT_FALSE(f.sim().effect_projectiles.empty());
        EXPECT_EQ(f.sim().effect_projectiles.front().instance, 0x1234u);  // the base list first
        if (table) {
            const Simulation::DrawItem& d = f.sim().effect_projectiles.back();
            EXPECT_EQ(d.instance, kInstances);
            EXPECT_EQ(d.table_kind, 0u);
            EXPECT_EQ(f.r.fx().memory.read_float(kInstances + instance_field::kPosition), 10.0f);
            EXPECT_EQ(f.setups[0].instance, kInstances);
            EXPECT_EQ(f.setups[0].source, kTemplates + kModelInstanceSize);
            EXPECT_EQ(f.setups[1].flags, 1u);
        }
    }
}

TEST(ModelEffects, TimedEmitterStopsAfterItsTimer) {
    ModelFixture f;
    ASSERT_EQ(f.sim().spawn_model_effect(2, -1, 0, 0, 0, 0), 0);
    const std::int16_t classes[] = {3, 3, 3, 3, 12, 13, 0};  // timer 2: 1, 0, -1 (ending), then out
    for (const std::int16_t c : classes) {
        f.stage();
        EXPECT_EQ(f.record(0).model_class, c);
    }
}

TEST(ModelEffects, BoneClassesFollowTheOwnerWhileItKeepsItsBit) {
    struct Case {
        std::uint32_t kind;
        int bit;
        float bone_x;  // the body bone followed
    };
    // Class 8: weapon class 0 smokes from bone entry 4; class 9: bone entry 0.
    const Case cases[] = {{8, 47, 104}, {9, 48, 105}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ModelFixture f;
        UnitRecord& u = f.r.unit();
        ASSERT_EQ(f.spawn_while_flagged(c.kind, c.bit), 0);
        f.stage();
        fx::ModelEffect& m = f.record(0);
        EXPECT_EQ(m.position, (fx::Vec4{c.bone_x, 10, 0, 1}));
        ASSERT_EQ(m.word, 0);
        const fx::EffectObject& o = f.r.state().objects[0];
        EXPECT_EQ(o.source_kind, 3);
        EXPECT_EQ(o.source_index, 0);
        EXPECT_EQ(o.follow, 1);
        f.stage();
        EXPECT_EQ(m.model_class, c.kind);
        u.set<std::uint64_t>(unit_field::kFlagsA, 0);
        f.stage();
        EXPECT_EQ(m.model_class, 12);
    }
}

// The bone classes' fallbacks: class 8 without a weapon bone (weapon class 4) smokes from bone
// entry 2 at scale 5; class 9 without a head (bone entry 0 negative) from bone entry 2 too. A unit
// whose hit points are gone ends them though it keeps its bit.
TEST(ModelEffects, BoneClassesFallBackToEntryTwoAndEndWithTheUnitsHitPoints) {
    struct Case {
        std::uint32_t kind;
        int bit;
        float scale;
    };
    for (const Case c : {Case{8, 47, 5.0f}, Case{9, 48, 1.5f}}) {
        SCOPED_TRACE(c.kind);
        // Entry 2 names bone 7; no weapon bone, no head.
        ModelFixture f(true, [](MissionImageBuilder& b, UnitEffectRig& rig) {
            b.put32(rig.weapon_block + 12, 4);
            rig.bone_entry(b, 2, 7);
            rig.bone_entry(b, 0, -1);
        });
        UnitRecord& u = f.r.unit();
        ASSERT_EQ(f.spawn_while_flagged(c.kind, c.bit), 0);
        f.stage();
        fx::ModelEffect& m = f.record(0);
        EXPECT_EQ(m.position, (fx::Vec4{107, 10, 0, 1}));
        ASSERT_EQ(m.word, 0);
        EXPECT_EQ(f.r.state().objects[0].scale, c.scale);
        u.set<std::int8_t>(unit_field::kHitPoints, 0);
        f.stage();
        EXPECT_EQ(m.model_class, 12);
    }
}

TEST(ModelEffects, PartModelsOfMachinesByAuxCode) {
    struct Case {
        std::int16_t code;
        std::uint16_t variant;  // unit halfword +112
        std::int16_t state;
        std::int32_t first;     // kind of the first record, -1 none
    };
    const Case cases[] = {
        {58, 6, 1, 33},  // bits 1..2 = 3, code 58: 30 + 3 and 37
        {50, 2, 1, 19},  {80, 0, 1, 18}, {81, 0x1FF9, 1, 18},
        {12, 6, 1, -1},  {58, 6, 38, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " variant " << c.variant);
        ModelFixture f;
        f.sim().world().aux.at(UnitEffectRig::kUnit).set<std::int16_t>(40, c.code);
        f.r.unit().set<std::uint16_t>(112, c.variant);
        f.r.unit().set<std::int16_t>(unit_field::kState, c.state);
        f.sim().unit_part_models(UnitEffectRig::kUnit);
        if (c.first < 0) {
            EXPECT_EQ(f.record(0).model_class, 0);
            continue;
        }
        EXPECT_EQ(f.record(0).word, 0x100 * c.first);
        EXPECT_EQ(f.record(1).word, 0x100 * (c.first + 4));
        EXPECT_EQ(f.record(0).owner, UnitEffectRig::kUnit);
        // Every tick the records of classes 6 and 7 are replaced.
        f.sim().unit_part_models(UnitEffectRig::kUnit);
        EXPECT_EQ(f.record(0).model_class, 12);
        EXPECT_EQ(f.record(1).model_class, 12);
        EXPECT_EQ(f.record(2).word, 0x100 * c.first);
        EXPECT_EQ(f.record(3).word, 0x100 * (c.first + 4));
    }
}

// Classes 1..3 (kinds 1 and 2 here) keep no owner; the unit classes keep the one they were given.
TEST(ModelEffects, OnlyUnitClassesKeepTheirOwner) {
    const struct {
        std::uint32_t kind;
        std::int16_t owner;
    } cases[] = {{1, -1}, {2, -1}, {6, UnitEffectRig::kUnit}, {8, UnitEffectRig::kUnit}, {22, UnitEffectRig::kUnit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ModelFixture f;
        ASSERT_EQ(f.sim().spawn_model_effect(static_cast<std::int32_t>(c.kind), UnitEffectRig::kUnit, 0, 0, 0, 0), 0);
        EXPECT_EQ(f.record(0).owner, c.owner);
    }
}

// A part model hangs its root bones on the owner's body: class 6 (kind 6) on bone 21, class 7
// (kind 22) on bone 22, with their matrices reset to the identity.
TEST(ModelEffects, PartModelsHangOnBoneTwentyOneOrTwentyTwo) {
    constexpr std::uint32_t kRecords = 0x1D30000;
    const struct {
        std::uint32_t kind;
        std::uint32_t bone;
    } cases[] = {{6, 21}, {22, 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ModelFixture f;
        SimMemory& m = f.r.fx().memory;
        m.write32(kInstances + kInstanceBoneCount, 2);
        m.write32(kInstances + kInstanceBones, kRecords);
        m.write32(kRecords, 0);                      // a root bone
        m.write32(kRecords + kBoneRecordSize, 0x1D40000);  // a child keeps its parent
        m.write_float(kRecords + 64, 9.0f);
        ASSERT_EQ(f.sim().spawn_model_effect(static_cast<std::int32_t>(c.kind), UnitEffectRig::kUnit, 0, 0, 0, 0), 0);
        f.stage();
        EXPECT_EQ(m.read32(kRecords), UnitEffectRig::kBody + UnitEffectRig::kRecords + kBoneRecordSize * c.bone);
        EXPECT_EQ(m.read32(kRecords + kBoneRecordSize), 0x1D40000u);
        EXPECT_EQ(m.read_float(kRecords + 64), 1.0f);
    }
}

TEST(ModelEffects, ModelOnABoneFollowsItsOwnerUntilTheBodyGoes) {
    ModelFixture f;
    f.r.unit().set<float>(unit_field::kX, 30.0f);
    f.r.unit().set<float>(unit_field::kZ, 40.0f);
    ASSERT_EQ(f.sim().spawn_model_effect(6, UnitEffectRig::kUnit, 0, 0, 0, 1.0f), 0);
    EXPECT_EQ(f.stage(), 1u);
    EXPECT_EQ(f.record(0).x, 30.0f);
    EXPECT_EQ(f.record(0).angle_y, 0.0f);
    f.r.unit().set<std::uint32_t>(unit_field::kBodyInstance, 0);
    EXPECT_EQ(f.stage(), 0u);
    EXPECT_EQ(f.record(0).model_class, 12);
}

}  // namespace
}  // namespace mr
