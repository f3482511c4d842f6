// The map's view modes, instance pools, instance freeing and the clip volume.
#include "game/machine/world.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/frontend/sprites.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <gtest/gtest.h>

namespace {

using mr::test::StageFixture;
using mr::test::StageRig;
namespace t = mr::terrain;

// Builds the map once on a 20x15 stage whose three view modes have pool sizes 2, 3, 4 and 5, 6, 7,
// so a test can tell from a pool's count which mode filled it. The map address m is read after
// map_build has run, and the tests pass it to every map_set_view_mode call.
struct ViewRig {
    StageRig rig;
    std::uint32_t m = 0;
    ViewRig() : rig(StageFixture(mr::test::stage_map_20x15()).pool_sizes({2, 3, 4}, {5, 6, 7})) {
        mr::map_build(rig.boot());
        m = rig.boot().read32(mr::world_ee::kMap);
    }
    mr::BootImage& b() { return rig.boot(); }
};

TEST(MapViewMode, ModesAreClampedAndRebuildBothPools) {
    struct Case {
        std::int32_t asked;
        std::uint8_t mode;
        std::uint8_t view_state;  // with 7 written before the call
    };
    // Requests outside 0 to 2 are clamped: 7 ends as mode 2 and -1 as mode 0. The seeded view
    // state of 7 survives mode 0, while mode 1 replaces it with 2 and mode 2 with 0.
    for (const Case c : {Case{7, 2, 0}, Case{-1, 0, 7}, Case{1, 1, 2}, Case{2, 2, 0}, Case{0, 0, 7}}) {
        ViewRig v;
        mr::BootImage& b = v.b();
        b.write8(v.m + t::kViewState, 7);
        b.write8(v.m + t::kByte19540, 9);
        // Clones already logged before the call are skipped by indexing from this count.
        const std::size_t clones = v.rig.log.cloned.size();
        mr::map_set_view_mode(b, v.m, c.asked);
        EXPECT_EQ(b.read8(v.m + t::kViewMode), c.mode) << c.asked;
        EXPECT_EQ(b.read8(v.m + t::kViewState), c.view_state) << c.asked;
        EXPECT_EQ(b.read8(v.m + t::kByte19537), 1);
        EXPECT_EQ(b.read8(v.m + t::kByte19540), 0);
        // These sums follow the pool sizes given to the rig. Asking for 7 gives mode 2, hence 4
        // and 7 instances and 11 new clones.
        const std::uint16_t a = 2 + c.mode, bb = 5 + c.mode;
        EXPECT_EQ(b.read16(v.m + t::kPoolACount), a) << c.asked;
        EXPECT_EQ(b.read16(v.m + t::kPoolBCount), bb) << c.asked;
        // This has to be an ASSERT, because the checks below index the log up to clones + a and
        // would read past its end if clones were missing.
        ASSERT_EQ(v.rig.log.cloned.size(), clones + a + bb) << c.asked;
        const std::uint32_t pool_a = b.read32(v.m + t::kPoolA), pool_b = b.read32(v.m + t::kPoolB);
        EXPECT_EQ(mr::test::heap_tag(b, pool_a), 70);
        EXPECT_EQ(mr::test::heap_tag(b, pool_b), 71);
        // Pool A is cloned first, into consecutive 328-byte instances, so its calls take the first
        // a new log entries.
        for (std::uint32_t i = 0; i < a; ++i) {
            const mr::InstanceClone& call = v.rig.log.cloned[clones + i];
            EXPECT_EQ(call.destination, pool_a + 328 * i);
            EXPECT_EQ(call.source, b.read32(v.m + t::kTileInstances));
            EXPECT_EQ(call.bone_capacity, 3);
        }
        // The entry right after pool A's is the first clone of pool B, which copies from the kind
        // instances instead of the tile instances.
        EXPECT_EQ(v.rig.log.cloned[clones + a].source, b.read32(v.m + t::kKindInstances));
    }
}

TEST(MapViewMode, SwitchingTwiceFreesTheOldPools) {
    ViewRig v;
    mr::BootImage& b = v.b();
    mr::map_set_view_mode(b, v.m, 0);
    // The baseline is taken after one switch, so both measurements follow a call with the same
    // mode and equal pool sizes. A pool left allocated by the second call would lower the free
    // byte count.
    const std::uint32_t free_after_first = b.heap.free_bytes();
    mr::map_set_view_mode(b, v.m, 0);
    EXPECT_EQ(b.heap.free_bytes(), free_after_first);
}

TEST(MapViewMode, PlacementsAreRestoredFromTheSavedCopy) {
    ViewRig v;
    mr::BootImage& b = v.b();
    const std::uint32_t table = b.read32(v.m + t::kPlacements);
    // The map has 20 x 15 = 300 tiles with one 4-byte word each, which puts this record 1200 bytes
    // into the table.
    const std::uint32_t first = table + 300 * 4;  // the first placement after the per-tile words
    ASSERT_EQ(b.read8(first), 1);
    // Damages the live table, so the 1 read after the switch must have been written back by the
    // call.
    b.write8(first, 0);
    mr::map_set_view_mode(b, v.m, 1);
    EXPECT_EQ(b.read8(first), 1);
}

TEST(MapViewMode, ClipValuesOfModesOneAndTwo) {
    ViewRig v;
    mr::BootImage& b = v.b();
    const auto clip = [&](std::uint32_t o) { return b.read_float(0x371040 + o); };
    mr::map_set_view_mode(b, v.m, 2);
    EXPECT_EQ(clip(0), 1648.0f);
    EXPECT_EQ(clip(4), 1248.0f);
    EXPECT_EQ(clip(12), 0.0f);
    EXPECT_EQ(clip(16), 2448.0f);
    EXPECT_EQ(clip(20), 3648.0f);
    EXPECT_EQ(clip(28), 1000.0f);
    // Overwrites the far plane first, so that the 10000 checked below can't be a leftover from the
    // mode 2 call.
    b.write_float(0x23BAB8 + 0x1C, 1.0f);
    mr::map_set_view_mode(b, v.m, 1);
    EXPECT_EQ(clip(20), 2848.0f);
    EXPECT_EQ(clip(28), 2000.0f);
    EXPECT_EQ(b.read_float(0x23BAB8 + 0x1C), 10000.0f);  // the clip volume's far plane
}

TEST(MapBackground, SpritesScaledToTheScreenAndMovedToTheBackgroundBlocks) {
    StageRig rig{StageFixture(mr::test::stage_map_20x15())};
    mr::BootImage& b = rig.boot();
    const std::vector<std::uint8_t> chain = StageFixture(mr::test::stage_map_20x15()).background_chain(0);
    const std::uint32_t at = b.alloc(static_cast<std::uint32_t>(chain.size()), 16, 1);
    mr::test::put_bytes(b, at, chain);
    b.write16(at + b.read32(at + 8) + 2, 0x1100);  // the first image at block 0x1100: offset 0x80
    // The word at +12 counts from the start of its own bank, so the third bank is found from the
    // second and not from the head of the chain.
    const std::uint32_t second = at + b.read32(at + 12);
    const std::uint32_t third = second + b.read32(second + 12);
    const std::uint32_t r = mr::map_background_build(b, at);
    EXPECT_EQ(mr::test::heap_tag(b, r), 66);
    const std::uint32_t record = b.read32(r);
    EXPECT_EQ(b.read32(record), at);
    EXPECT_EQ(b.read8(record + 8), 1);
    EXPECT_EQ(mr::test::heap_tag(b, b.read32(record + 4)), 11);

    struct Want {
        std::uint32_t field, bank;
        std::uint16_t origin_y;
        float scale_y;
    };
    // The three sprite pointers at +12, +16 and +20 of the result follow the order of the banks in
    // the chain.
    for (const Want w : {Want{12, at, 256, 1.0f}, Want{16, second, 0, 28.0f}, Want{20, third, 256, 2.0f}}) {
        const std::uint32_t s = b.read32(r + w.field);
        // A sprite built straight from the same bank is the baseline: the background's first two
        // words must differ from it by exactly the block offset 0x80.
        const std::uint32_t plain = mr::sprite_from_bank(b, w.bank);
        EXPECT_EQ(b.read32(s), b.read32(plain) + 0x80) << w.field;
        EXPECT_EQ(b.read32(s + 4), b.read32(plain + 4) + 0x80) << w.field;
        EXPECT_EQ(b.read16(s + 28), 128) << w.field;  // a 16-texel width, times 8
        EXPECT_EQ(b.read16(s + 30), w.origin_y) << w.field;
        EXPECT_EQ(b.read_float(s + 40), 40.0f) << w.field;  // 640 / 16
        EXPECT_EQ(b.read_float(s + 44), w.scale_y) << w.field;
        // Positions are in sixteenths: 320, half of the 640 width, is stored as 5120, and 224 as
        // 3584.
        EXPECT_EQ(b.read16(s + 20), 320 << 4) << w.field;
        EXPECT_EQ(b.read16(s + 22), 224 << 4) << w.field;
    }
    const std::uint32_t screen = b.read32(r + 24);
    EXPECT_EQ(b.read32(screen), 6720u);
    EXPECT_EQ(b.read32(screen + 4), 15360u);
    EXPECT_EQ(b.read_float(screen + 40), 40.0f);
    EXPECT_EQ(b.read_float(screen + 44), 28.0f);
    EXPECT_EQ(mr::test::ad_pair(b, b.read32(b.read32(r + 4)) + 32).data, 0x60u);     // TEX1_1
    EXPECT_EQ(mr::test::ad_pair(b, b.read32(b.read32(r + 8)) + 32).data, 0x32001u);  // TEST_1
}

TEST(ClipVolume, LimitsAndTheYMinimumAfterAWideX) {
    StageRig rig{StageFixture(mr::test::stage_map_20x15())};
    mr::BootImage& b = rig.boot();
    // The two offsets are stored in sixteenths too, so ox is 100 and oy is -50.
    b.write32(0x3A7FD8, 100 << 4);
    b.write32(0x3A7FDC, static_cast<std::uint32_t>(-(50 << 4)));
    // These are the limits L0 to L3 used in the notes below: 1000, 4000, 600 and 3000.
    for (std::uint32_t i = 0; i < 4; ++i)
        b.write_float(0x3A73D8 + 4 * i, std::array<float, 4>{1000, 4000, 600, 3000}[i]);
    const auto rec = [&](std::uint32_t o) { return b.read_float(0x23BAB8 + o); };

    // x0 + ox = -100 gives 0; x1 + ox = 900 stays; y0 + oy = 750 is limited by L2 (600).
    mr::set_clip_volume(b, -200, 800, 800, 2000, 5, 77);
    EXPECT_EQ(rec(0x0), 0.0f);
    EXPECT_EQ(rec(0x10), 900.0f);
    EXPECT_EQ(rec(0x4), 600.0f);
    // 2000 - 50 = 1950 lies under L3 (3000), so it is kept.
    EXPECT_EQ(rec(0x14), 1950.0f);
    EXPECT_EQ(rec(0xC), 5.0f);
    EXPECT_EQ(rec(0x1C), 77.0f);
    // x1 + ox above L1: x maximum L1, and y minimum limited by L1 (4000) instead.
    mr::set_clip_volume(b, 2000, 5000, 1000, 9000, 0, 1);
    // 2000 + 100 = 2100 is cut to L0.
    EXPECT_EQ(rec(0x0), 1000.0f);
    EXPECT_EQ(rec(0x10), 4000.0f);
    // 1000 - 50 = 950 would have been cut to 600 by L2, but passes under the L1 limit used here.
    EXPECT_EQ(rec(0x4), 950.0f);
    // 9000 - 50 = 8950 is cut to L3.
    EXPECT_EQ(rec(0x14), 3000.0f);
}

TEST(MapObjectFree, KindBit30FreesOnlyTheBoneArrayBesidesTheChainAndArrays) {
    StageRig rig{StageFixture(mr::test::stage_map_20x15())};
    mr::BootImage& b = rig.boot();
    const std::uint32_t instance = b.alloc_zeroed(328, 16, 1);
    const std::uint32_t attached = b.alloc_zeroed(328, 16, 1);
    // Keeps the block addresses outside the instance, whose own words are cleared by the free.
    std::map<std::uint32_t, std::uint32_t> blocks;
    for (const std::uint32_t word : {32u, 36u, 40u, 44u, 48u, 56u, 60u, 68u, 96u}) {
        blocks[word] = b.alloc(16, 16, 2);
        b.write32(instance + word, blocks[word]);
    }
    // The attached pointer carries its top bit as a flag; the count below includes this instance,
    // so the free has to find it despite that bit.
    b.write32(instance + 64, attached | 0x80000000u);
    // Bit 30 is set together with kind 1. The blocks at +44, +48, +68 and +96 then stay allocated
    // although the flag argument is true.
    b.write32(instance + 52, 0x40000001);
    const std::uint32_t in_use = mr::test::heap_in_use(b);
    mr::map_object_free(b, instance, true);
    // Freed: the attached instance, +56, +60, +36, +40 (kind below 2) and +32.
    EXPECT_EQ(mr::test::heap_in_use(b), in_use - 6);
    // The instance itself is zeroed but not released: the six blocks counted above don't include
    // it.
    EXPECT_EQ(mr::test::ee_bytes(b, instance, 328), std::vector<std::uint8_t>(328, 0));
    EXPECT_EQ(mr::test::heap_tag(b, blocks[44]), 2);  // still in use
}

TEST(MapObjectFree, WithoutTheFlagModelBlocksStay) {
    StageRig rig{StageFixture(mr::test::stage_map_20x15())};
    mr::BootImage& b = rig.boot();
    const std::uint32_t instance = b.alloc_zeroed(328, 16, 1);
    for (const std::uint32_t word : {44u, 48u, 68u, 96u}) b.write32(instance + word, b.alloc(16, 16, 2));
    b.write32(instance + 52, 1);
    const std::uint32_t in_use = mr::test::heap_in_use(b);
    mr::map_object_free(b, instance, false);
    EXPECT_EQ(mr::test::heap_in_use(b), in_use - 1);  // only +44 (kind below 2)
    // The second half reuses the instance with kind 2 and gives it no new +44 block, so the three
    // blocks freed below are those at +48, +68 and +96.
    b.write32(instance + 52, 0x10002);
    for (const std::uint32_t word : {48u, 68u, 96u}) b.write32(instance + word, b.alloc(16, 16, 2));
    // Counted again after the new allocations, so the blocks the first call left in use don't
    // affect the difference.
    const std::uint32_t before = mr::test::heap_in_use(b);
    mr::map_object_free(b, instance, true);
    EXPECT_EQ(mr::test::heap_in_use(b), before - 3);
}

}  // namespace
