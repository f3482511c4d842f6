// The projectile tables and model pools: the ShotChannel records per unit, the projectile models
// and their slots, the effect kind models' template and the chain templates.
#include "game/machine/world.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/boot/type_tables.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kPoolBundle = 0x480000;  // below the heap
// The fixture tables are spaced so that none reaches the next: the units take 3 * 512 bytes and
// the weapon rows 2 * 348.
constexpr std::uint32_t kUnits = 0x488000;
constexpr std::uint32_t kWeapons = 0x48A000;  // weapon type table
constexpr std::uint32_t kWeaponParameters = 0x48B000;

// Member order matters: scoped takes its routines from instances, so instances must be built
// first. Destruction runs the other way, so the machine is gone before the routines and the
// recorder behind them. Tests read the recorded created and cloned lists afterwards.
struct PoolRig {
    mr::test::ModelByteInstances instances;
    mr::ScopedInstanceRoutines scoped{instances.routines()};
    std::unique_ptr<mr::test::FrontEndMachine> machine;
    PoolRig(const mr::test::FrontEndData& data, const mr::test::CdaArchiveBuilder& archive)
        : machine(std::make_unique<mr::test::FrontEndMachine>(data, archive)) {}
    mr::BootImage& boot() { return *machine->boot; }
};

// Three units: 0 and 2 with weapons 1 and 0, unit 1 without; bundle members of 2, 6, 6, 3, 1 bones,
// then one-bone members up to 126, the last member a list byte can name.
mr::test::FrontEndData unit_data() {
    mr::test::FrontEndData data;
    std::vector<std::vector<std::uint8_t>> members = {mr::test::bone_model(2), mr::test::bone_model(6),
                                                      mr::test::bone_model(6), mr::test::bone_model(3),
                                                      mr::test::bone_model(1)};
    // The five members grow to 127, so the valid indices are 0 to 126 and the byte 127 stays free
    // to mean none.
    members.resize(127, mr::test::bone_model(1));
    data.put_bytes(kPoolBundle, mr::test::build_member_file(members));
    data.put32(mr::shot_ee::kStageBundle, kPoolBundle);
    data.put16(mr::world_ee::kUnitCount, 3);
    data.put32(mr::world_ee::kUnitArray, kUnits);
    const std::int16_t weapons[] = {1, -1, 0};
    // The weapon row is the halfword at +0x2E of each 512-byte unit; -1 is stored as 0xFFFF, the
    // mark of a unit without a weapon.
    for (std::uint32_t u = 0; u < 3; ++u) data.put16(kUnits + 512 * u + 0x2E, static_cast<std::uint16_t>(weapons[u]));
    data.put32(mr::kTypeTables[1].table_word, kWeapons);
    // Each 348-byte weapon row points at its own parameter block through the word at +4. The
    // values differ by row (100 and 200 for row 0, 101 and 201 for row 1), so a record filled from
    // the wrong row shows up.
    for (std::uint32_t w = 0; w < 2; ++w) {
        const std::uint32_t p = kWeaponParameters + 0x100 * w;
        data.put32(kWeapons + 348 * w + 4, p);
        data.put16(p + 0xC, static_cast<std::uint16_t>(100 + w));
        data.put16(p + 0x64, static_cast<std::uint16_t>(200 + w));
    }
    return data;
}

TEST(ShotTables, RecordsPerUnitWithTablesOneAndTwoOnlyForWeapons) {
    mr::test::FrontEndData data = unit_data();
    data.put_bytes(mr::shot_ee::kModelList, {0, 1, 2, 3, 0x80});  // M = 4
    data.put_bytes(mr::shot_ee::kAnimationList, {127, 4, 127, 127});
    // These bytes cover the edges: 126 is the last member, 127 is none, 3 is an ordinary member
    // and 200 lies past the bundle.
    data.put_bytes(mr::shot_ee::kSubModelList, {126, 127, 3, 200});
    PoolRig rig(data, mr::test::CdaArchiveBuilder().add("x", "-"));
    mr::BootImage& b = rig.boot();
    mr::shot_tables_alloc(b);

    std::uint32_t tables[3];
    for (std::uint32_t t = 0; t < 3; ++t) {
        tables[t] = b.read32(mr::shot_ee::kTables[t]);
        EXPECT_EQ(mr::test::heap_tag(b, tables[t]), 134);
        // The size is a lower bound, 3 * 368 = 1104 bytes, so a block that the heap rounds up
        // passes too.
        EXPECT_GE(mr::test::heap_size(b, tables[t]), 3 * 368u);
    }
    const auto s16 = [&b](std::uint32_t a) { return static_cast<std::int16_t>(b.read16(a)); };
    for (std::uint32_t u = 0; u < 3; ++u) {
        SCOPED_TRACE("unit " + std::to_string(u));
        const std::uint32_t r0 = tables[0] + 368 * u;
        EXPECT_EQ(s16(r0 + 0x10), 0);
        EXPECT_EQ(s16(r0 + 0x14), static_cast<std::int16_t>(u));
        for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(b.read32(r0 + 4 + 4 * k), 0xFFFFFFFFu);
        const bool weapon = u != 1;
        // Unit 0 carries weapon 1 and unit 2 weapon 0, so table 0 must hold 101 and 201 for unit 0
        // but 100 and 200 for unit 2. The row worked out for unit 1 goes unused, as both its
        // values are expected to be 0.
        const std::int16_t row = u == 0 ? 1 : 0;
        EXPECT_EQ(s16(r0 + 0x18), weapon ? 100 + row : 0);
        EXPECT_EQ(s16(r0 + 0x1C), weapon ? 200 + row : 0);
        // Tables 1 and 2 leave the weaponless unit's record at zero, while table 0 still fills its
        // index and -1 words. For unit 0 the index is 0 either way, so the -1 words are what tell
        // a filled record from a skipped one.
        for (std::uint32_t t = 1; t < 3; ++t) {
            const std::uint32_t r = tables[t] + 368 * u;
            EXPECT_EQ(s16(r + 0x14), weapon ? static_cast<std::int16_t>(u) : 0) << t;
            for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(b.read32(r + 4 + 4 * k), weapon ? 0xFFFFFFFFu : 0u) << t;
        }
    }

    // Four projectile models, from the list bytes (127: none).
    EXPECT_EQ(b.read32(mr::shot_ee::kModelCount), 4u);
    const std::uint32_t models = b.read32(mr::shot_ee::kModels);
    ASSERT_EQ(rig.instances.created.size(), 4u);
    // The bundle keeps member offsets, counted from its own start, in words 8 bytes apart, so an
    // address is the base plus the offset.
    const auto member = [&b](std::uint32_t k) { return kPoolBundle + b.read32(kPoolBundle + 8 * k); };
    EXPECT_EQ(rig.instances.created[1].model, member(1));
    EXPECT_EQ(rig.instances.created[1].animation, member(4));
    EXPECT_EQ(rig.instances.created[0].animation, 0u);
    EXPECT_EQ(rig.instances.created[0].sub_model, member(126));  // 126: the last member, 127 none
    EXPECT_EQ(rig.instances.created[2].sub_model, member(3));
    EXPECT_EQ(rig.instances.created[3].sub_model, 0u);  // 200 is no member
    EXPECT_EQ(rig.instances.created[3].instance, models + 3 * 328);
    // The template is the first of the two six-bone models; 12 + 5 + 8 slots.
    ASSERT_EQ(rig.instances.cloned.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i) {
        const mr::InstanceClone& c = rig.instances.cloned[i];
        // Models 1 and 2 tie at six bones; a search that let a later equal model win would give
        // models + 2 * 328 here.
        EXPECT_EQ(c.source, models + 328) << i;
        EXPECT_EQ(c.bone_capacity, i < 12 ? 4 : 0) << i;
        EXPECT_EQ(c.attached_capacity, 0) << i;
        EXPECT_EQ(b.read32(c.destination + 312), 0xFFFFFFFFu) << i;
        EXPECT_EQ(b.read32(c.destination + 316), 0u) << i;
    }
    // The clones are made pool by pool: 0 to 11, then 12 to 16, then 17 to 24. Clones 12 and 17
    // must therefore land on the start of the second and third pools.
    EXPECT_EQ(rig.instances.cloned[12].destination, b.read32(mr::shot_ee::kSlots[1]));
    EXPECT_EQ(rig.instances.cloned[17].destination, b.read32(mr::shot_ee::kSlots[2]));
}

// The template and the capacities are chosen separately. In the second case kind 20 is the last
// with a sub-model and so is the source, yet the bone capacity 7 comes from kind 9 and the
// attached capacity 4 from kind 3. With no sub-model at all, as in the first case, the source is
// kind 0 even though no model was made for it.
TEST(ModelPools, EffectSlotsCloneTheLastKindWithAnAttachedInstanceElseKindZero) {
    struct Kind {
        std::uint32_t k;
        const char* model;
        const char* sub_model;       // "" none
        const char* animation = "";  // "" none
    };
    struct Case {
        std::vector<Kind> kinds;
        std::uint32_t template_kind;
        std::int32_t e, a;
    };
    const Case cases[] = {
        {{{3, "m5", ""}, {9, "m7", ""}}, 0, 7, 0},
        {{{3, "m5", "s4", "an"}, {9, "m7", ""}, {20, "m2", "s1"}}, 20, 7, 4},
    };
    for (const Case& c : cases) {
        mr::test::FrontEndData data;
        mr::test::CdaArchiveBuilder archive;
        const std::uint32_t names = 0x480000;
        // The first byte of a bone model is its bone count, so giving each file a count of its own
        // lets the later checks identify it by that byte alone.
        for (const auto& [n, bones] : {std::pair{"m5", 5}, {"m7", 7}, {"m2", 2}, {"s4", 4}, {"s1", 1}}) {
            archive.add(n, mr::test::bone_model(static_cast<std::uint8_t>(bones)));
        }
        archive.add("an", std::vector<std::uint8_t>(32, 0x66));
        std::uint32_t at = names;
        for (const Kind& k : c.kinds) {
            data.put_string(at, k.model);
            data.put32(mr::shot_ee::kEffectModelNames + 4 * k.k, at);
            at += 16;
            // An empty string leaves the name word unwritten, so that kind gets no sub-model.
            if (*k.sub_model != 0) {
                data.put_string(at, k.sub_model);
                data.put32(mr::shot_ee::kEffectSubModelNames + 4 * k.k, at);
                at += 16;
            }
            if (*k.animation != 0) {
                data.put_string(at, k.animation);
                data.put32(mr::shot_ee::kEffectAnimationNames + 4 * k.k, at);
                at += 16;
            }
        }
        PoolRig rig(data, archive);
        mr::BootImage& b = rig.boot();
        mr::effect_models_setup(b);
        const std::uint32_t kinds = b.read32(mr::shot_ee::kEffectKinds);
        // Only kinds with a model name are created, in rising kind order, so created[i] pairs with
        // c.kinds[i].
        ASSERT_EQ(rig.instances.created.size(), c.kinds.size());
        // Each kind's model, animation and sub-model are the files its three name words name.
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            const auto& made = rig.instances.created[i];
            const Kind& k = c.kinds[i];
            EXPECT_EQ(b.read8(made.model), std::string(k.model) == "m5" ? 5 : std::string(k.model) == "m7" ? 7 : 2) << i;
            EXPECT_EQ(made.animation != 0, *k.animation != 0) << i;
            if (made.animation != 0) {
                EXPECT_EQ(b.read8(made.animation), 0x66) << i;
            }
            EXPECT_EQ(made.sub_model != 0, *k.sub_model != 0) << i;
            if (made.sub_model != 0) {
                EXPECT_EQ(b.read8(made.sub_model), std::string(k.sub_model) == "s4" ? 4 : 1) << i;
            }
        }
        ASSERT_EQ(rig.instances.cloned.size(), 32u);
        const std::uint32_t slots = b.read32(mr::shot_ee::kEffectSlots);
        for (std::uint32_t s = 0; s < 32; ++s) {
            EXPECT_EQ(rig.instances.cloned[s].destination, slots + 328 * s);
            EXPECT_EQ(rig.instances.cloned[s].source, kinds + 328 * c.template_kind);
            EXPECT_EQ(rig.instances.cloned[s].bone_capacity, c.e);
            EXPECT_EQ(rig.instances.cloned[s].attached_capacity, c.a);
        }
        const std::uint32_t work = b.read32(mr::shot_ee::kEffectWork);
        EXPECT_EQ(mr::test::heap_tag(b, work), 133);
        // The block is compared whole, so clearing only part of its 4608 bytes fails.
        EXPECT_EQ(mr::test::ee_bytes(b, work, 4608), std::vector<std::uint8_t>(4608, 0));
    }
}

TEST(ModelPools, ChainSlotsCloneTheLastTemplateWithAModel) {
    mr::test::FrontEndData data;
    mr::test::CdaArchiveBuilder archive;
    archive.add("head", mr::test::bone_model(9)).add("link", mr::test::bone_model(3)).add("sub", mr::test::bone_model(2));
    data.put_string(0x480000, "head").put_string(0x480010, "link").put_string(0x480020, "sub");
    data.put32(mr::shot_ee::kChainModelNames + 0, 0x480000);
    // Offset 8 is name word 2. Word 1 gets no name, so the set-up must pass over the gap and still
    // reach the last template.
    data.put32(mr::shot_ee::kChainModelNames + 8, 0x480010);
    data.put32(mr::shot_ee::kChainSubModelNames + 8, 0x480020);
    PoolRig rig(data, archive);
    mr::BootImage& b = rig.boot();
    mr::chain_models_setup(b);
    const std::uint32_t templates = b.read32(mr::shot_ee::kChainTemplates);
    ASSERT_EQ(rig.instances.created.size(), 2u);
    EXPECT_EQ(rig.instances.created[1].instance, templates + 2 * 328);
    EXPECT_EQ(rig.instances.created[1].animation, 0u);
    ASSERT_NE(rig.instances.created[1].sub_model, 0u);
    EXPECT_EQ(b.read8(rig.instances.created[1].model), 3) << "the link's model";
    EXPECT_EQ(b.read8(rig.instances.created[1].sub_model), 2) << "its own sub-model";
    ASSERT_EQ(rig.instances.cloned.size(), 64u);
    EXPECT_EQ(rig.instances.cloned[63].source, templates + 2 * 328);
    // The capacity is the head's 9 bones although the source is the three-bone link, so a slot has
    // room for the larger model. The attached capacity stays 0 even though the link has a two-bone
    // sub-model, unlike the effect slots.
    EXPECT_EQ(rig.instances.cloned[63].bone_capacity, 9);
    EXPECT_EQ(rig.instances.cloned[63].attached_capacity, 0);
    const std::uint32_t list = b.read32(mr::shot_ee::kChainList);
    EXPECT_EQ(mr::test::heap_tag(b, list), 135);
    EXPECT_EQ(mr::test::ee_bytes(b, list, 9216), std::vector<std::uint8_t>(9216, 0));
}

}  // namespace
