// Model instances on the front end's EE RAM: binding and relocating models, creating, cloning and
// setting up instances from templates.

#include "game/frontend/game.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/heap_walk.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/model_file_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mr::test::ModelFileBuilder;
using mr::test::PacketList;

constexpr std::uint32_t kBlock = 336;
constexpr std::uint32_t kTextureOffset = 280;

// A BootImage with the draw constants, a recognisable draw-block template and program table.
struct InstanceRig {
    mr::test::FrontEndMachine machine;
    mr::BootLog log;

    InstanceRig() {
        mr::BootImage& b = boot();
        b.log_sink = &log;
        b.write32(mr::stage_ee::kDrawBufferWords, kBlock);
        b.write32(mr::kEeTextureWordOffset, kTextureOffset);
        for (std::uint32_t i = 0; i < kBlock / 4; ++i) b.write32(mr::kEeDrawBlockTemplate + 4 * i, 0xD0000000u + i);
        for (std::uint32_t i = 0; i < 16; ++i) b.write32(mr::SceneRenderer::kProgramTable + 4 * i, 0xAA000000u + i);
    }
    mr::BootImage& boot() const { return *machine.boot; }

    // The model's bytes in the heap.
    std::uint32_t put(const std::vector<std::uint8_t>& bytes) const {
        const std::uint32_t a = boot().alloc(static_cast<std::uint32_t>(bytes.size()), 16, 1);
        for (std::uint32_t i = 0; i < bytes.size(); ++i) boot().write8(a + i, bytes[i]);
        return a;
    }
    std::uint32_t instance() const { return boot().alloc_zeroed(mr::kModelInstanceSize, 16, 1); }
    std::uint32_t r32(std::uint32_t a) const { return boot().read32(a); }
    std::uint32_t bone(std::uint32_t inst, std::uint32_t i) const { return r32(inst + 32) + 288 * i; }
};

// A chain: program p, a cnt tag with one data quadword, an end tag.
PacketList chain(std::uint16_t program) {
    return PacketList().call(program).dma({0x10000001u, 0, 0, 0}, {{1, 2, 3, 4}}).end();
}

// A model with the given parents (-1: root) and a chain on every bone.
std::vector<std::uint8_t> model(std::uint32_t kind, const std::vector<int>& parents) {
    ModelFileBuilder m(static_cast<std::uint32_t>(parents.size()));
    m.version(kind);
    for (std::uint32_t i = 0; i < parents.size(); ++i) m.parent(i, parents[i]).geometry(i, chain(3 + i));
    return m.build();
}

TEST(InstanceBindModel, KindTwoRelocatesOnceAndEachInstanceGetsItsOwnArrays) {
    InstanceRig rig;
    const std::uint32_t m = rig.put(model(2, {-1, 0}));
    const std::uint32_t chain1 = m + rig.r32(m + 16 + 288 + 4);
    const std::uint32_t a = rig.instance();
    const std::uint32_t b = rig.instance();
    mr::instance_bind_model(rig.boot(), a, m, 0);
    EXPECT_EQ(rig.r32(m), 0x80000002u);
    EXPECT_EQ(rig.r32(a + 52), 1u);
    EXPECT_EQ(rig.r32(a + 24), 2u);
    EXPECT_EQ(rig.r32(a + 32), m + 16);
    // Parent and chain words are addresses now; the program word came from the table, the
    // halfword was cleared, the end tag became ret.
    EXPECT_EQ(rig.r32(m + 16 + 288), m + 16);
    EXPECT_EQ(rig.r32(m + 16 + 288 + 4), chain1);
    EXPECT_EQ(rig.boot().read16(chain1), 0u);
    EXPECT_EQ(rig.r32(chain1 + 4), 0xAA000004u);
    EXPECT_EQ(rig.boot().read8(chain1 + 3 * 16 + 3), 0x60u);
    // Each draw block calls its bone's chain; the rest is the template.
    for (const std::uint32_t array : {56u, 60u}) {
        const std::uint32_t block1 = rig.r32(a + array) + kBlock;
        EXPECT_EQ(rig.r32(block1 + kBlock - 32), 0x50000000u);
        EXPECT_EQ(rig.r32(block1 + kBlock - 28), chain1);
        EXPECT_EQ(rig.r32(block1 + 8), 0xD0000002u);
    }

    mr::instance_bind_model(rig.boot(), b, m, 0);
    EXPECT_EQ(rig.r32(m + 16 + 288), m + 16);  // not moved again
    EXPECT_EQ(rig.r32(m + 16 + 288 + 4), chain1);
    EXPECT_EQ(rig.r32(b + 32), m + 16);
    for (const std::uint32_t field : {36u, 40u, 44u, 56u, 60u}) {
        EXPECT_NE(rig.r32(b + field), 0u) << field;
        EXPECT_NE(rig.r32(b + field), rig.r32(a + field)) << field;
    }
    // The second binding wrote no call tags: the blocks stay the template.
    EXPECT_EQ(rig.r32(rig.r32(b + 56) + kBlock - 32), 0xD0000000u + (kBlock - 32) / 4);
}

// A damaged bone count whose draw-word arrays pass 4 GiB: a wrapped size (80 bytes here) would be
// granted and then written with 4 GiB of template copies. A model in the heap is refused by its own
// size, before anything is allocated; one whose end is not known (bytes outside the heap) by the heap.
TEST(InstanceBindModel, ABoneCountWhoseArraysPassFourGigabytesIsRefused) {
    struct Case {
        const char* what;
        bool in_heap;
        const char* refusal;  // how the text begins
    };
    for (const Case c : {Case{"a model in the heap", true, "model bone records at offset 16"},
                         Case{"a model outside the heap", false, "heap exhausted"}}) {
        SCOPED_TRACE(c.what);
        InstanceRig rig;
        const std::vector<std::uint8_t> bytes = model(1, {-1});
        constexpr std::uint32_t kLoose = 0x1F80000;  // above the heap
        const std::uint32_t m = c.in_heap ? rig.put(bytes) : kLoose;
        if (!c.in_heap) rig.boot().ee().write_bytes(kLoose, bytes);
        rig.boot().write32(m + 4, 12782641u);  // x 336 = 2^32 + 80
        const std::uint32_t inst = rig.instance();
        constexpr std::uint32_t kCanary = 0x1F00000;
        rig.boot().write32(kCanary, 0x12345678u);
        const std::uint32_t in_use = mr::test::heap_in_use(rig.boot());
        const std::string what = mr::test::error_text([&] { mr::instance_bind_model(rig.boot(), inst, m, 0); });
        EXPECT_EQ(what.rfind(c.refusal, 0), 0u) << what;
        EXPECT_EQ(rig.r32(inst + 56), 0u);  // no draw-word array
        EXPECT_EQ(rig.r32(kCanary), 0x12345678u);
        if (c.in_heap) {
            EXPECT_EQ(mr::test::heap_in_use(rig.boot()), in_use);
        }
    }
}

TEST(InstanceBindModel, KindWordProgramsAndArraysFollowTheModelKind) {
    struct Case {
        std::uint32_t kind;
        std::uint32_t kind_word;
        bool programs;  // program words written
        bool arrays;
    };
    for (const Case c : {Case{1, 0, false, true}, Case{2, 1, true, true}, Case{3, 2, true, false}}) {
        SCOPED_TRACE(c.kind);
        InstanceRig rig;
        std::uint32_t m = 0;
        std::uint32_t chain_at = 0;
        if (c.kind == 3) {
            // One chain offset per bone at +16, the chain after it.
            std::vector<std::uint8_t> bytes(32, 0);
            bytes[0] = 3;
            bytes[4] = 1;
            bytes[16] = 32;
            const PacketList list = chain(3);
            bytes.insert(bytes.end(), list.bytes().begin(), list.bytes().end());
            m = rig.put(bytes);
            chain_at = m + 32;
        } else {
            std::vector<std::uint8_t> bytes = model(c.kind, {-1});
            m = rig.put(bytes);
            chain_at = m + rig.r32(m + 16 + 4);
            if (c.kind == 1) rig.boot().write32(m + 16 + 4, chain_at);  // kind 1 holds addresses
        }
        const std::uint32_t inst = rig.instance();
        mr::instance_bind_model(rig.boot(), inst, m, 0);
        EXPECT_EQ(rig.r32(inst + 52), c.kind_word);
        if (c.kind == 3) {
            EXPECT_EQ(rig.r32(m + 16), chain_at);
        }
        EXPECT_EQ(rig.r32(chain_at + 4), c.programs ? 0xAA000003u : 0u);
        EXPECT_EQ(rig.boot().read16(chain_at), c.programs ? 0u : 3u);
        EXPECT_EQ(rig.boot().read8(chain_at + 3 * 16 + 3), 0x60u);
        for (const std::uint32_t field : {36u, 40u, 44u, 56u, 60u}) EXPECT_EQ(rig.r32(inst + field) != 0, c.arrays);
    }
}

TEST(InstanceCreate, BoneOrderListsBonesByDepth) {
    struct Case {
        std::vector<int> parents;
        std::vector<std::uint32_t> order;
    };
    for (const Case& c : {Case{{-1, 0, 0}, {0, 1, 2}}, Case{{1, 2, -1}, {2, 1, 0}}, Case{{2, 2, -1}, {2, 0, 1}},
                          Case{{-1, 2, 0, 1}, {0, 2, 1, 3}}}) {
        InstanceRig rig;
        const std::uint32_t m = rig.put(model(2, c.parents));
        const std::uint32_t inst = rig.instance();
        const std::uint32_t free_before = rig.boot().heap.free_bytes();
        mr::instance_create_model(rig.boot(), {inst, m, 0, 0, 0, 0});
        // The two temporary arrays went back: only the instance's own five arrays were taken.
        const std::uint32_t own = 2 * (c.parents.size() * kBlock) + c.parents.size() * (64 + 16 + 4);
        EXPECT_LE(free_before - rig.boot().heap.free_bytes(), own + 5 * 32);
        std::vector<std::uint32_t> order;
        for (std::uint32_t k = 0; k < c.parents.size(); ++k) order.push_back(rig.r32(rig.r32(inst + 44) + 4 * k));
        EXPECT_EQ(order, c.order);
    }
}

TEST(InstanceCreate, CyclicBoneChainThrows) {
    InstanceRig rig;
    const std::uint32_t m = rig.put(model(2, {1, 0, -1}));
    try {
        mr::instance_create_model(rig.boot(), {rig.instance(), m, 0, 0, 0, 0});
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "model bone chain does not terminate");
    }
}

TEST(InstanceCreate, ResetsSlotsAndBindsTracksAttachedModelAndMotions) {
    InstanceRig rig;
    const std::uint32_t m = rig.put(model(2, {-1, 0}));
    // The attached model's bones hang on host bones 1 and 0 (word 0 is the host index).
    ModelFileBuilder sub(2);
    sub.version(2).parent_offset(0, 1).parent_offset(1, 0);
    const std::uint32_t sm = rig.put(sub.build());
    rig.boot().write32(sm + 8, 1);  // the index words stay as they are
    const std::uint32_t tracks = rig.boot().alloc_zeroed(16, 16, 1);
    rig.boot().write32(tracks, 0x1234);
    const std::uint32_t motions = rig.boot().alloc_zeroed(16, 16, 1);
    rig.boot().write32(motions, 4);
    const std::uint32_t inst = rig.instance();
    rig.boot().ee().fill(inst, mr::kModelInstanceSize, 0x77);
    std::vector<float> matrix(16, 0.0f);
    for (std::uint32_t k = 0; k < 16; ++k) matrix[k] = static_cast<float>(k + 1);
    const std::uint32_t mat = rig.boot().alloc(64, 16, 1);
    for (std::uint32_t k = 0; k < 16; ++k) rig.boot().write_float(mat + 4 * k, matrix[k]);
    mr::instance_create_model(rig.boot(), {inst, m, tracks, sm, motions, mat});

    EXPECT_EQ(rig.boot().read_float(inst + 16), 0.0f);
    EXPECT_EQ(rig.r32(inst + 120 + 36), 0xFFFFFFFFu);
    EXPECT_EQ(rig.boot().read_float(inst + 240 + 36), 0.0f);
    EXPECT_EQ(rig.r32(inst + 292), 0xFFFFFFFFu);
    EXPECT_EQ(rig.boot().read_float(inst + 308), 1.0f);
    EXPECT_EQ(rig.r32(inst + 68), tracks);
    EXPECT_EQ(rig.r32(inst + 76), 0x1234u);
    EXPECT_EQ(rig.r32(inst + 72), 0u);
    EXPECT_EQ(rig.r32(inst + 92), 5u);
    EXPECT_EQ(rig.r32(inst + 96), motions);
    EXPECT_EQ(rig.r32(inst + 104), 0u);
    EXPECT_EQ(rig.boot().read16(inst + 108), 0u);
    EXPECT_EQ(rig.boot().read_float(inst + 80), 1.0f);
    // The matrix went into the root bone only.
    EXPECT_EQ(rig.boot().read_float(rig.bone(inst, 0) + 64 + 60), 16.0f);
    EXPECT_NE(rig.boot().read_float(rig.bone(inst, 1) + 64 + 60), 16.0f);
    // Attached: its bone 0 hangs on host bone 1, its bone 1 on host bone 0.
    const std::uint32_t att = rig.r32(inst + 64);
    ASSERT_NE(att, 0u);
    EXPECT_EQ(rig.r32(att + 48), sm);
    EXPECT_EQ(rig.r32(rig.bone(inst, 1) + 16), rig.bone(att, 0));
    EXPECT_EQ(rig.r32(rig.bone(inst, 1) + 20), 0u);
    EXPECT_EQ(rig.r32(rig.bone(inst, 0) + 16), rig.bone(att, 1));
    EXPECT_EQ(rig.r32(rig.bone(inst, 0) + 20), 1u);
}

TEST(InstanceCreate, MatrixWithZeroLastElementCountsAsNone) {
    InstanceRig rig;
    const std::uint32_t m = rig.put(model(2, {-1}));
    const std::uint32_t mat = rig.boot().alloc_zeroed(64, 16, 1);
    rig.boot().write_float(mat, 9.0f);
    const std::uint32_t inst = rig.instance();
    mr::instance_create_model(rig.boot(), {inst, m, 0, 0, 0, mat});
    EXPECT_EQ(rig.boot().read_float(rig.bone(inst, 0) + 64), 0.0f);
    EXPECT_EQ(rig.r32(inst + 64), 0u);
}

// A template made by instance_create: two bones, texture words set apart per block.
struct Template {
    std::uint32_t model = 0;
    std::uint32_t inst = 0;
};
Template make_template(const InstanceRig& rig, std::uint32_t sub_model = 0) {
    Template t;
    t.model = rig.put(model(2, {-1, 0}));
    t.inst = rig.instance();
    mr::instance_create_model(rig.boot(), {t.inst, t.model, 0, sub_model, 0, 0});
    for (std::uint32_t k = 0; k < 2; ++k) rig.boot().write32(rig.r32(t.inst + 56) + k * kBlock + 16, 0xB0 + k);
    rig.boot().write32(t.inst + 284, 0x5151);
    return t;
}

TEST(InstanceClone, CopiesBonesMovingParentsAndRepeatsTheLastBlockAboveTheSourceCount) {
    InstanceRig rig;
    const Template t = make_template(rig);
    const std::uint32_t inst = rig.instance();
    mr::instance_clone_model(rig.boot(), {inst, t.inst, 3, 0, 0x4001, 2});
    EXPECT_EQ(rig.r32(inst + 24), 3u);
    EXPECT_EQ(rig.r32(inst + 28), 3u);
    EXPECT_EQ(rig.r32(inst + 52), 0x40000001u);
    EXPECT_NE(rig.r32(inst + 32), rig.r32(t.inst + 32));
    EXPECT_EQ(rig.r32(rig.bone(inst, 1)), rig.bone(inst, 0));  // parent moved with the records
    EXPECT_EQ(rig.r32(inst + 44), rig.r32(t.inst + 44));       // order shared
    EXPECT_EQ(rig.r32(inst + 284), 0x5151u);
    const std::uint32_t d0 = rig.r32(inst + 56);
    EXPECT_EQ(rig.r32(d0 + 16), 0xB0u);
    EXPECT_EQ(rig.r32(d0 + kBlock + 16), 0xB1u);
    EXPECT_EQ(rig.r32(d0 + 2 * kBlock + 16), 0xB1u);
    EXPECT_EQ(rig.r32(d0 + 2 * kBlock + kBlock - 28), rig.r32(d0 + kBlock + kBlock - 28));
    // Texture words on every block of both arrays.
    for (const std::uint32_t array : {56u, 60u})
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t b = rig.r32(inst + array) + k * kBlock + kTextureOffset;
            EXPECT_EQ(rig.r32(b + 4), 1u);
            EXPECT_EQ(rig.r32(b + 8), 64u);
        }
    EXPECT_EQ(rig.r32(inst + 64), 0u);
}

// A clone with room for more attached bones than the attached model has hangs only the model's own
// bones on the host: the attached model's one bone on host bone 0, nothing on host bone 1.
TEST(InstanceClone, ALargerAttachedCapacityHangsOnlyTheAttachedModelsBones) {
    InstanceRig rig;
    ModelFileBuilder sub(1);
    sub.version(2);
    const Template with = make_template(rig, rig.put(sub.build()));
    const std::uint32_t inst = rig.instance();
    mr::instance_clone_model(rig.boot(), {inst, with.inst, 0, 3});
    const std::uint32_t att = rig.r32(inst + 64);
    ASSERT_NE(att, 0u);
    EXPECT_EQ(rig.r32(att + 24), 3u);
    EXPECT_EQ(rig.r32(rig.bone(inst, 0) + 16), rig.bone(att, 0));
    EXPECT_EQ(rig.r32(rig.bone(inst, 0) + 20), 0u);
    EXPECT_EQ(rig.r32(rig.bone(inst, 1) + 16), 0u);
}

// Attaching first clears what every host bone held, then hangs the attached bones.
TEST(InstanceAttach, ClearsEveryHostBoneFirst) {
    InstanceRig rig;
    ModelFileBuilder sub(1);
    sub.version(2);
    const Template with = make_template(rig, rig.put(sub.build()));
    const std::uint32_t att = rig.r32(with.inst + 64);
    ASSERT_NE(att, 0u);
    rig.boot().write32(rig.bone(with.inst, 1) + 16, 0xDEAD0);
    rig.boot().write32(rig.bone(with.inst, 1) + 20, 7);
    mr::instance_attach(rig.boot(), with.inst, att, 0);
    EXPECT_EQ(rig.r32(rig.bone(with.inst, 1) + 16), 0u);
    EXPECT_EQ(rig.r32(rig.bone(with.inst, 1) + 20), 0u);
    EXPECT_EQ(rig.r32(rig.bone(with.inst, 0) + 16), rig.bone(att, 0));
}

// Binding a track block resets both track channels of every bone, the busy word and the speed.
TEST(InstanceBindTracks, ResetsEveryBonesChannels) {
    InstanceRig rig;
    const Template t = make_template(rig);
    const std::uint32_t tracks = rig.boot().alloc_zeroed(16, 16, 1);
    rig.boot().write32(tracks, 0x1234);
    for (std::uint32_t i = 0; i < 2; ++i) {
        rig.boot().write32(rig.bone(t.inst, i) + 144, 7);
        rig.boot().write32(rig.bone(t.inst, i) + 148, 9);
    }
    rig.boot().write32(t.inst + 72, 1);
    rig.boot().write_float(t.inst + 80, 0.5f);
    mr::instance_bind_tracks(rig.boot(), t.inst, tracks);
    EXPECT_EQ(rig.r32(t.inst + 68), tracks);
    EXPECT_EQ(rig.r32(t.inst + 76), 0x1234u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rig.r32(rig.bone(t.inst, i) + 144), 0u) << i;
        EXPECT_EQ(rig.r32(rig.bone(t.inst, i) + 148), 0u) << i;
    }
    EXPECT_EQ(rig.r32(t.inst + 72), 0u);
    EXPECT_EQ(rig.boot().read_float(t.inst + 80), 1.0f);
}

TEST(InstanceSetup, TemplateWithoutAttachedInstanceLeavesBit31) {
    InstanceRig rig;
    const Template plain = make_template(rig);
    ModelFileBuilder sub(1);
    sub.version(2);
    const std::uint32_t sm = rig.put(sub.build());
    const Template with = make_template(rig, sm);
    const std::uint32_t inst = rig.instance();
    mr::instance_clone_model(rig.boot(), {inst, with.inst, 0, 0});
    const std::uint32_t att = rig.r32(inst + 64);
    ASSERT_NE(att, 0u);

    mr::instance_setup_model(rig.boot(), {inst, plain.inst, 0, 0, 0});
    EXPECT_EQ(rig.r32(inst + 64), att | 0x80000000u);
    EXPECT_EQ(rig.r32(inst + 52) & 0x40000000u, 0x40000000u);
    // A template with one takes the same address again.
    mr::instance_setup_model(rig.boot(), {inst, with.inst, 0, 0, 0});
    EXPECT_EQ(rig.r32(inst + 64), att);
    EXPECT_EQ(rig.r32(att + 52) & 0x40000000u, 0x40000000u);
}

TEST(InstanceSetup, CopiesOnlyTheDrawArrayItsFlagPicks) {
    for (const std::uint16_t flags : {0, 1}) {
        InstanceRig rig;
        const Template t = make_template(rig);
        for (std::uint32_t k = 0; k < 2; ++k) rig.boot().write32(rig.r32(t.inst + 60) + k * kBlock + 16, 0xC0 + k);
        const std::uint32_t inst = rig.instance();
        mr::instance_clone_model(rig.boot(), {inst, t.inst, 0, 0});
        for (const std::uint32_t array : {56u, 60u}) rig.boot().write32(rig.r32(inst + array) + kBlock + 16, 0);
        mr::instance_setup_model(rig.boot(), {inst, t.inst, 0, 0, flags});
        EXPECT_EQ(rig.r32(rig.r32(inst + 56) + kBlock + 16), flags == 0 ? 0xB1u : 0u);
        EXPECT_EQ(rig.r32(rig.r32(inst + 60) + kBlock + 16), flags == 1 ? 0xC1u : 0u);
    }
}

// A pool instance set up from a template starts clean whatever its last owner left: the template's
// bone count, no motion script, flags or track masks, free rotation slots, its bones' track channels
// reset on the template's track block, and the texture words (texture masked to 14 bits, palette
// shifted by 5).
TEST(InstanceSetup, ASetUpClearsWhatThePreviousOwnerLeft) {
    InstanceRig rig;
    const Template t = make_template(rig);
    const std::uint32_t tracks = rig.boot().alloc_zeroed(16, 16, 1);
    rig.boot().write32(tracks, 0x1234);
    rig.boot().write32(t.inst + 68, tracks);
    const std::uint32_t inst = rig.instance();
    mr::instance_clone_model(rig.boot(), {inst, t.inst, 0, 0});
    mr::BootImage& b = rig.boot();
    b.write32(inst + 24, 5);
    b.write32(inst + 100, 0x111);
    b.write32(inst + 104, 0x222);
    b.write16(inst + 108, 0x33);
    b.write16(inst + 110, 1);
    b.write32(inst + 112, 0xF);
    b.write32(inst + 116, 0xF0);
    b.write32(inst + 120, 1);
    b.write_float(inst + 160, 1.0f);
    for (std::uint32_t i = 0; i < 2; ++i) b.write32(rig.bone(inst, i) + 144, 7);

    mr::instance_setup_model(b, {inst, t.inst, 0x4005, 3, 0});
    EXPECT_EQ(rig.r32(inst + 24), 2u);
    for (const std::uint32_t f : {100u, 104u, 112u, 116u}) EXPECT_EQ(rig.r32(f + inst), 0u) << f;
    EXPECT_EQ(b.read16(inst + 108), 0u);
    EXPECT_EQ(b.read16(inst + 110), 0u);
    for (std::uint32_t k = 0; k < 10; ++k) EXPECT_EQ(rig.r32(inst + 120 + 4 * k), 0xFFFFFFFFu) << k;
    EXPECT_EQ(b.read_float(inst + 160), 0.0f);
    EXPECT_EQ(rig.r32(inst + 68), tracks);
    EXPECT_EQ(rig.r32(inst + 76), 0x1234u);
    for (std::uint32_t i = 0; i < 2; ++i) EXPECT_EQ(rig.r32(rig.bone(inst, i) + 144), 0u) << i;
    for (const std::uint32_t array : {56u, 60u})
        for (std::uint32_t k = 0; k < 2; ++k) {
            const std::uint32_t w = rig.r32(inst + array) + k * kBlock + kTextureOffset;
            EXPECT_EQ(rig.r32(w + 4), 5u);
            EXPECT_EQ(rig.r32(w + 8), 96u);
        }
}

TEST(InstanceSetup, FirstTimeCreationFlagOnlyNotes) {
    InstanceRig rig;
    const Template t = make_template(rig);
    const std::uint32_t inst = rig.instance();
    rig.boot().ee().fill(inst, mr::kModelInstanceSize, 0x5A);
    mr::instance_setup_model(rig.boot(), {inst, t.inst, 1, 2, 0x8000});
    for (std::uint32_t o = 0; o < mr::kModelInstanceSize; ++o) ASSERT_EQ(rig.boot().read8(inst + o), 0x5Au) << o;
    ASSERT_EQ(rig.log.notes.size(), 1u);
    EXPECT_EQ(rig.log.notes[0], "FUN_00159070 mode -1 through instance_setup (use instance_create)");
}

// The same template set up on the front end and, over a copy of the image, in a mission.
struct TwinRig {
    InstanceRig rig;
    Template plain;
    Template with;
    std::uint32_t inst = 0;
    std::unique_ptr<mr::EeRam> ram;
    std::unique_ptr<mr::World> world;
    std::unique_ptr<mr::Simulation> sim;

    TwinRig() {
        ModelFileBuilder sub(2);
        sub.version(2).parent_offset(0, 1).parent_offset(1, 0);
        const std::uint32_t sm = rig.put(sub.build());
        rig.boot().write32(sm + 8, 1);
        plain = make_template(rig);
        with = make_template(rig, sm);
        const std::uint32_t tracks = rig.boot().alloc_zeroed(16, 16, 1);
        rig.boot().write32(tracks, 0x99);
        mr::instance_bind_tracks(rig.boot(), with.inst, tracks);
        inst = rig.instance();
        mr::instance_clone_model(rig.boot(), {inst, plain.inst, 0, 0});
        EXPECT_LT(rig.r32(inst + 60), kHeapBytesUsed - 0x10000);
        rig.boot().write32(inst + 64, rig.r32(inst + 64) | 0x80000000u);
        // Room for an attached instance, as a pool slot has it.
        const std::uint32_t att = rig.instance();
        mr::instance_clone_model(rig.boot(), {att, rig.r32(with.inst + 64), 0, 0});
        rig.boot().write32(inst + 64, att | 0x80000000u);
        // A mission image holding the front end's heap bytes that these instances use and the two
        // draw constants.
        mr::test::MissionImageBuilder image;
        for (std::uint32_t a = mr::GameHeap::kBootHeader; a < kHeapBytesUsed; ++a) image.put8(a, rig.boot().read8(a));
        image.put32(mr::stage_ee::kDrawBufferWords, kBlock).put32(mr::kEeTextureWordOffset, kTextureOffset);
        ram = std::make_unique<mr::EeRam>(image.ram());
        world = std::make_unique<mr::World>(mr::import_world(*ram));
        sim = std::make_unique<mr::Simulation>(*world, *ram);
    }
    static constexpr std::uint32_t kHeapBytesUsed = 0x520000;
    // The bytes an instance's set-up may write: the record, its bones, both draw arrays, and the
    // same of its attached instance.
    std::vector<std::uint8_t> front_bytes(std::uint32_t i, int depth = 0) const {
        return bytes([&](std::uint32_t a) { return rig.boot().read8(a); }, i, depth);
    }
    std::vector<std::uint8_t> mission_bytes(std::uint32_t i, int depth = 0) const {
        mr::SimMemory mem = sim->memory();
        return bytes([&](std::uint32_t a) { return mem.read8(a); }, i, depth);
    }
    template <class Read>
    static std::vector<std::uint8_t> bytes(const Read& read, std::uint32_t i, int depth) {
        const auto r32 = [&](std::uint32_t a) {
            return std::uint32_t{read(a)} | std::uint32_t{read(a + 1)} << 8 | std::uint32_t{read(a + 2)} << 16 |
                   std::uint32_t{read(a + 3)} << 24;
        };
        std::vector<std::uint8_t> out;
        const auto take = [&](std::uint32_t a, std::uint32_t n) {
            for (std::uint32_t k = 0; k < n; ++k) out.push_back(read(a + k));
        };
        take(i, mr::kModelInstanceSize);
        const std::uint32_t count = r32(i + 24);
        take(r32(i + 32), count * 288);
        take(r32(i + 56), count * kBlock);
        take(r32(i + 60), count * kBlock);
        const std::uint32_t att = r32(i + 64) & 0x7FFFFFFFu;
        if (att != 0 && depth == 0) {
            const std::vector<std::uint8_t> more = bytes(read, att, 1);
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    }
};

TEST(InstanceSetup, FrontEndAndMissionLeaveTheSameBytes) {
    for (const std::uint16_t flags : {0, 1}) {
        for (const bool attached : {false, true}) {
            SCOPED_TRACE(testing::Message() << flags << " " << attached);
            TwinRig twin;
            const std::uint32_t source = attached ? twin.with.inst : twin.plain.inst;
            const mr::InstanceSetup call{twin.inst, source, 0x4005, 3, flags};
            const std::vector<std::uint8_t> before = twin.front_bytes(twin.inst);
            mr::instance_setup_model(twin.rig.boot(), call);
            mr::UnitSystems u(*twin.sim);
            mr::instance_setup(u, call);
            const std::vector<std::uint8_t> front = twin.front_bytes(twin.inst);
            EXPECT_NE(front, before);
            EXPECT_EQ(twin.mission_bytes(twin.inst), front);
            EXPECT_TRUE(twin.sim->not_ported_by_text().empty());
        }
    }
}

TEST(InstanceSetup, FirstTimeCreationFlagReportsInAMissionAndWritesNothing) {
    TwinRig twin;
    const std::vector<std::uint8_t> before = twin.mission_bytes(twin.inst);
    mr::UnitSystems u(*twin.sim);
    mr::instance_setup(u, {twin.inst, twin.with.inst, 1, 2, 0x8001});
    EXPECT_EQ(twin.mission_bytes(twin.inst), before);
    EXPECT_EQ(twin.world->pages.size(), 0u);
    ASSERT_EQ(twin.sim->reports().size(), 1u);
    EXPECT_EQ(twin.sim->reports()[0], "tick 0 unit -1: FUN_00159070 first-time instance creation (heap)");
}

}  // namespace
