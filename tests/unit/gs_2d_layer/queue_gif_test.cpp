// Draw queues, DMA chains, GIF tags and the register file of the 2D layer.

#include "game/gfx/gs_2d_layer.hpp"
#include "tests/unit/gs_2d_layer/layer_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace mr {
namespace {

using namespace mr::test;

// Each test first lays chains and a queue into the EE image, then calls build_frame once or more.
// The layer starts with empty GS memory, and the 640 x 448 screen is in place before any test body
// runs.
struct Fixture {
    EeImageSource ee;
    Gs2dLayer layer{GsMemory{}};
    Fixture() { ee.put_screen(640, 448); }
};

TEST(Gs2dLayerQueues, PackedSpriteFromQueueZeroMakesTwoBackgroundPrims) {
    Fixture f;
    put_chain(f.ee, 0x200000, sprite_packet(10, 20, 110, 70, 0x10, 0x40));
    // Queue 0 is the one whose primitives count as background. The same kind of entry in queue 1
    // leaves background_count at 0, as the next test checks.
    f.ee.put_queue(0, 0x300000, {{0x200000, 0x8000, 2}});
    f.layer.build_frame(f.ee);

    ASSERT_EQ(f.layer.prims.size(), 2u);
    EXPECT_EQ(f.layer.background_count, 2u);
    EXPECT_EQ(f.layer.stats.chains, 1u);
    for (const LayerPrim& p : f.layer.prims) {
        EXPECT_EQ(p.test, 0x5000Du);
        EXPECT_EQ(p.alpha, 0x44u);
        EXPECT_EQ(p.scissor, Gs2dLayer::kDefaultScissor);
        // A sprite is split into two triangles, but both halves keep the sprite's own PRIM value,
        // 6.
        EXPECT_EQ(p.prim, 6u);
        EXPECT_EQ(p.texture, -1);
        EXPECT_EQ(p.raster, -1);
        for (const GsVertex& v : p.v) {
            EXPECT_EQ(v.r, 0x40);
            EXPECT_EQ(v.g, 0x41);
            EXPECT_EQ(v.b, 0x42);
            EXPECT_EQ(v.a, 0x43);
        }
    }
    // (A, C, D) and (C, B, D) of the rectangle.
    const auto& a = f.layer.prims[0].v;
    // Vertex positions are in sixteenths of a pixel on top of the screen offset: the corner (10,
    // 20) becomes 160 and 320, and (110, 70) becomes 1760 and 1120.
    EXPECT_EQ(a[0].x, kOx + 160);
    EXPECT_EQ(a[0].y, kOy + 320);
    EXPECT_EQ(a[1].x, kOx + 1760);
    EXPECT_EQ(a[1].y, kOy + 320);
    EXPECT_EQ(a[2].x, kOx + 160);
    EXPECT_EQ(a[2].y, kOy + 1120);
    EXPECT_EQ(f.layer.prims[1].v[1].x, kOx + 1760);
    EXPECT_EQ(f.layer.prims[1].v[1].y, kOy + 1120);
}

TEST(Gs2dLayerQueues, StablePriorityOrderSkipsAddressZero) {
    Fixture f;
    put_chain(f.ee, 0x200000, sprite_packet(0, 0, 8, 8, 0, 0x11));
    put_chain(f.ee, 0x201000, sprite_packet(0, 0, 8, 8, 0, 0x22));
    put_chain(f.ee, 0x202000, sprite_packet(0, 0, 8, 8, 0, 0x33));
    // Drawing order follows the second value, lowest first, and equal values keep their queue
    // order: 1 (0x33), then 5 (0x11), then 5 (0x22). The entry with address 0 and the last one,
    // whose third value is 3, add neither primitives nor a chain to the statistics.
    f.ee.put_queue(1, 0x300000,
                   {{0x200000, 5, 2}, {0, 1, 2}, {0x201000, 5, 2}, {0x202000, 1, 2}, {0x200000, 9, 3}});
    f.layer.build_frame(f.ee);

    ASSERT_EQ(f.layer.prims.size(), 6u);
    EXPECT_EQ(f.layer.background_count, 0u);
    EXPECT_EQ(f.layer.prims[0].v[0].r, 0x33);
    EXPECT_EQ(f.layer.prims[2].v[0].r, 0x11);
    EXPECT_EQ(f.layer.prims[4].v[0].r, 0x22);
    EXPECT_EQ(f.layer.stats.chains, 3u);
}

TEST(Gs2dLayerQueues, NonPositiveCountDrawsNothingAndLeavesRegisters) {
    // The count is read as a signed 16-bit value, so 0xFFFF is -1.
    for (std::uint32_t count : {0u, 0xFFFFu}) {
        Fixture f;
        put_chain(f.ee, 0x200000, sprite_packet(0, 0, 8, 8));
        f.ee.put_queue(1, 0x300000, {{0x200000, 5, 2}});
        // This has to follow put_queue: the entry is in place and only the count word keeps it
        // from being drawn.
        f.ee.view().write16(0x3A80FA, count);
        // Values that differ from the defaults, so that a reset at the start of the queue would
        // show.
        f.layer.regs.alpha[0] = 0x99;
        f.layer.regs.test[0] = 0x7;
        f.layer.build_frame(f.ee);
        EXPECT_TRUE(f.layer.prims.empty()) << count;
        EXPECT_EQ(f.layer.regs.alpha[0], 0x99u) << count;
        EXPECT_EQ(f.layer.regs.test[0], 0x7u) << count;
    }
}

TEST(Gs2dLayerQueues, ContextSelectorResetsContextTwo) {
    Fixture f;
    put_chain(f.ee, 0x200000, sprite_packet(0, 0, 8, 8));
    f.ee.put_queue(1, 0x300000, {{0x200000, 5, 2}});
    // With this byte at 1 the start of the queue sets the defaults 0x44 and 0x5000D at index 1 and
    // leaves index 0 as it was.
    f.ee.view().write8(0x3A9264, 1);
    f.layer.regs.alpha = {0x11, 0x22};
    f.layer.build_frame(f.ee);
    EXPECT_EQ(f.layer.regs.alpha[0], 0x11u);
    EXPECT_EQ(f.layer.regs.alpha[1], 0x44u);
    EXPECT_EQ(f.layer.regs.test[1], 0x5000Du);
}

TEST(Gs2dLayerQueues, SmallDisplayWordKeepsPreviousSize) {
    Fixture f;
    // The width of 512 would be accepted, but the height of 63 is too small and the whole screen
    // setting is refused, offsets included. No frame has been built yet, so the values kept are
    // the layer's initial ones; 1728 is (4096 - 640) / 2.
    f.ee.put_screen(512, 63, 100 * 16, 200 * 16);
    f.ee.put_queue(1, 0x300000, {});
    f.layer.build_frame(f.ee);
    EXPECT_EQ(f.layer.display_width, 640.0f);
    EXPECT_EQ(f.layer.display_height, 448.0f);
    EXPECT_EQ(f.layer.offset_x, 1728.0f);
    // Only the low half of the word is the width: 0x7FFF0200 gives 0x200 = 512. The offsets are
    // stored in sixteenths, so 100 * 16 reads back as 100.
    f.ee.put_screen(0x7FFF0200, 0x1C0, 100 * 16, 200 * 16);
    f.layer.build_frame(f.ee);
    EXPECT_EQ(f.layer.display_width, 512.0f);
    EXPECT_EQ(f.layer.display_height, 448.0f);
    EXPECT_EQ(f.layer.offset_x, 100.0f);
    EXPECT_EQ(f.layer.offset_y, 200.0f);
}

// A CNT piece drawing one sprite of colour c, then a tag of the given id.
std::uint32_t put_piece(EeImageSource& ee, std::uint32_t address, std::uint32_t c, std::uint32_t id,
                        std::uint32_t target = 0) {
    // CNT takes the quadword after its data as the next tag, so the closing tag must lie exactly
    // at the address put_direct returns.
    const std::uint32_t next = ee.put_direct(address, kDmaCnt, sprite_packet(0, 0, 8, 8, 0, c));
    return ee.put_qwords(next, {dma_tag(id, 0, target)});
}

TEST(Gs2dLayerDma, ThirdCallIsNotRemembered) {
    Fixture f;
    constexpr std::uint32_t m = 0x200000, s1 = 0x210000, s2 = 0x220000, s3 = 0x230000;
    // The return stack holds two addresses. The calls in m and s1 store m + 16 and s1 + 16; the
    // call in s2 finds the stack full and stores nothing. The RET in s3 therefore goes to s1 + 16
    // (0xB0), whose own RET goes to m + 16 (0xA0), and the piece at s2 + 16 (0xC0) is never drawn.
    f.ee.put_qwords(m, {dma_tag(kDmaCall, 0, s1)});
    put_piece(f.ee, m + 16, 0xA0, kDmaEnd);
    f.ee.put_qwords(s1, {dma_tag(kDmaCall, 0, s2)});
    put_piece(f.ee, s1 + 16, 0xB0, kDmaRet);
    f.ee.put_qwords(s2, {dma_tag(kDmaCall, 0, s3)});
    put_piece(f.ee, s2 + 16, 0xC0, kDmaRet);
    f.ee.put_qwords(s3, {dma_tag(kDmaRet, 0, 0)});
    f.ee.put_queue(1, 0x300000, {{m, 5, 2}});
    f.layer.build_frame(f.ee);

    ASSERT_EQ(f.layer.prims.size(), 4u);
    EXPECT_EQ(f.layer.prims[0].v[0].r, 0xB0);
    EXPECT_EQ(f.layer.prims[2].v[0].r, 0xA0);
}

TEST(Gs2dLayerDma, RetWithEmptyStackEndsAndAddressesOutsideRamStop) {
    Fixture f;
    put_piece(f.ee, 0x200000, 0x55, kDmaRet);
    put_piece(f.ee, 0x210000, 0x66, kDmaNext, 0x80000);  // next tag below EE RAM
    // Each of these endings stops just its own chain: the entry after it is still walked. The
    // third entry starts at an address outside RAM and adds no primitive.
    f.ee.put_queue(1, 0x300000, {{0x200000, 5, 2}, {0x210000, 6, 2}, {0x90000, 7, 2}});
    f.layer.build_frame(f.ee);
    ASSERT_EQ(f.layer.prims.size(), 4u);
    EXPECT_EQ(f.layer.prims[0].v[0].r, 0x55);
    EXPECT_EQ(f.layer.prims[2].v[0].r, 0x66);
}

TEST(Gs2dLayerDma, DirectNeverPassesMoreThanQwcAndNotesTheRest) {
    Fixture f;
    const GsPacket p = sprite_packet(0, 0, 8, 8);
    // IMM 0 means 65,536 quadwords; the tag's QWC (5) bounds it. A second tag carries data that no
    // DIRECT passes, and an unknown VIF code.
    std::uint32_t at =
        f.ee.put_qwords(0x200000, {dma_tag(kDmaCnt, p.size(), 0, vif_code(0x01), vif_direct(0))});
    at = f.ee.put_qwords(at, p.qwords());
    at = f.ee.put_qwords(at, {dma_tag(kDmaCnt, 2, 0, vif_code(0x00), vif_code(0x11))});
    at = f.ee.put_qwords(at, {GifQword{}, GifQword{}});
    f.ee.put_qwords(at, {dma_tag(kDmaEnd, 0, 0)});
    f.ee.put_queue(1, 0x300000, {{0x200000, 5, 2}});
    f.layer.build_frame(f.ee);
    EXPECT_EQ(f.layer.prims.size(), 2u);
    // Codes 0x01 and 0x00 pass without a note, so the single one comes from 0x11. The two
    // quadwords left over count as one note, not one per quadword.
    EXPECT_EQ(f.layer.notes[kNoteVifCode], 1u);
    EXPECT_EQ(f.layer.notes[kNoteVifData], 1u);
}

TEST(Gs2dLayerDma, ADirectLongerThanItsTagLeavesTheNextTagToTheChain) {
    // DIRECT asks for 8 quadwords where the tag holds 5 (one sprite): the next tag is not GIF data,
    // and its own DIRECT draws the second sprite.
    Fixture f;
    const GsPacket first = sprite_packet(0, 0, 8, 8, 0, 0x11);
    const GsPacket second = sprite_packet(16, 16, 24, 24, 0, 0x22);
    // Reading all 8 quadwords would swallow the END tag and the first two quadwords of the second
    // sprite as GIF data.
    std::uint32_t at = f.ee.put_qwords(0x200000, {dma_tag(kDmaCnt, first.size(), 0, 0, vif_direct(8))});
    at = f.ee.put_qwords(at, first.qwords());
    at = f.ee.put_qwords(at, {dma_tag(kDmaEnd, second.size(), 0, 0, vif_direct(second.size()))});
    f.ee.put_qwords(at, second.qwords());
    f.ee.put_queue(1, 0x300000, {{0x200000, 5, 2}});
    f.layer.build_frame(f.ee);
    ASSERT_EQ(f.layer.prims.size(), 4u);
    EXPECT_EQ(f.layer.prims[0].v[0].r, 0x11);
    EXPECT_EQ(f.layer.prims[2].v[0].r, 0x22);
    // Asking for more than the tag holds is not noted; the note is for data that no DIRECT passes.
    EXPECT_EQ(f.layer.notes.count(kNoteVifData), 0u);
}

TEST(Gs2dLayerDma, LoopingChainOfLargeTagsEndsAfterBoundedData) {
    Fixture f;
    // A NEXT tag that points at itself, passing 65,535 quadwords per round: one sprite, then GIF
    // tags of NLOOP 0.
    const GsPacket p = sprite_packet(0, 0, 8, 8);
    f.ee.put_qwords(0x200000, {dma_tag(kDmaNext, 0xFFFF, 0x200000, 0, vif_direct(0xFFFF))});
    f.ee.put_qwords(0x200010, p.qwords());
    f.ee.put_queue(1, 0x300000, {{0x200000, 5, 2}});
    // A round passes 65,535 * 16 bytes, 16 short of 1 MiB, so 32 rounds stay 512 bytes below 32
    // MiB and a 33rd is still walked. Every round draws the sprite again, since the untouched zero
    // memory behind it reads as empty GIF tags and leaves no packet half read.
    f.layer.build_frame(f.ee);
    // 33 rounds pass 32 MiB; without the bound, 4,096 rounds (4 GiB) would be walked.
    EXPECT_EQ(f.layer.prims.size(), 2u * 33u);
}

TEST(Gs2dLayerDma, GifStateCarriesAcrossDirectBlocksAndEntries) {
    Fixture f;
    const GsPacket p = sprite_packet(0, 0, 8, 8, 0, 0x77);
    // The cut falls inside the packet, so the second chain begins with data that belongs to the
    // first chain's GIF tag. If the GIF state were reset per DIRECT or per entry, that data would
    // be taken for a tag and no sprite would appear.
    std::vector<GifQword> head(p.qwords().begin(), p.qwords().begin() + 2);
    std::vector<GifQword> tail(p.qwords().begin() + 2, p.qwords().end());
    std::uint32_t at = f.ee.put_qwords(0x200000, {dma_tag(kDmaEnd, 2, 0, 0, vif_direct(2))});
    f.ee.put_qwords(at, head);
    at = f.ee.put_qwords(0x210000, {dma_tag(kDmaEnd, 3, 0, 0, vif_direct(3))});
    f.ee.put_qwords(at, tail);
    f.ee.put_queue(1, 0x300000, {{0x200000, 5, 2}, {0x210000, 6, 2}});
    f.layer.build_frame(f.ee);
    ASSERT_EQ(f.layer.prims.size(), 2u);
    EXPECT_EQ(f.layer.prims[0].v[0].r, 0x77);
}

// ---- GIF modes and registers, through build_from_list ----

float q_of(const LayerPrim& p, int k) { return p.v[static_cast<std::size_t>(k)].q; }

TEST(Gs2dLayerGif, PackedRgbaqTakesQFromTheLastSt) {
    Gs2dLayer layer{GsMemory{}};
    const std::uint32_t two_and_half = std::bit_cast<std::uint32_t>(2.5f);
    const std::uint32_t quarter = std::bit_cast<std::uint32_t>(0.25f);
    GsPacket p;
    p.tag(GifTag{
              .nloop = 1, .pre = true, .prim = 3, .regs = {kGifSt, kGifRgbaq, kGifXyz2, kGifXyz2, kGifXyz2}})
        .push({0, 0, two_and_half, 0})
        .push(gif_rgbaq(1, 2, 3, 4))
        .push(gif_xyz(0, 0, 0))
        .push(gif_xyz(16, 0, 0))
        .push(gif_xyz(0, 16, 0));
    // A new tag with NLOOP 1: Q is 1.0 again for PACKED RGBAQ; an A+D RGBAQ keeps its own Q.
    p.tag(GifTag{.nloop = 1, .regs = {kGifRgbaq, kGifXyz2, kGifXyz2, kGifXyz2}})
        .push(gif_rgbaq(1, 2, 3, 4))
        .push(gif_xyz(0, 0, 0))
        .push(gif_xyz(16, 0, 0))
        .push(gif_xyz(0, 16, 0));
    p.ad({{kGsRgbaq, std::uint64_t{quarter} << 32 | 0x01020304}});
    // No RGBAQ descriptor here, so the vertices use the register as the A+D write left it. The Q
    // of 1.0 that a new tag brings reaches a vertex only through a PACKED RGBAQ. PRIM is still the
    // triangle set by the first tag.
    p.tag(GifTag{.nloop = 1, .regs = {kGifXyz2, kGifXyz2, kGifXyz2}})
        .push(gif_xyz(0, 0, 0))
        .push(gif_xyz(16, 0, 0))
        .push(gif_xyz(0, 16, 0));
    layer.build_from_list(gif_quads(p.qwords()));
    ASSERT_EQ(layer.prims.size(), 3u);
    EXPECT_EQ(q_of(layer.prims[0], 0), 2.5f);
    EXPECT_EQ(q_of(layer.prims[1], 0), 1.0f);
    EXPECT_EQ(q_of(layer.prims[2], 2), 0.25f);
}

TEST(Gs2dLayerGif, ReglistWritesPairsAndSkipsNopDescriptors) {
    Gs2dLayer layer{GsMemory{}};
    // A REGLIST quadword carries two 64-bit values, low half first. The NOP descriptor still uses
    // up its value (0xDEAD), and as five writes are odd, the high half of the third quadword is
    // padding.
    GsPacket p;
    // NLOOP 1 x NREG 5 = 5 writes in 3 quadwords: PRIM, RGBAQ, (NOP), XYZ2, XYZ2 of a line... as a sprite.
    p.tag(GifTag{.nloop = 1, .flg = 1, .regs = {kGifPrim, kGifRgbaq, kGifNop, kGifXyz2, kGifXyz2}})
        .push(gif_pair(6, 0x3F80000055443322ull))
        .push(gif_pair(0xDEAD, std::uint64_t{kOy} << 16 | kOx))
        .push(gif_pair(std::uint64_t{kOy + 16} << 16 | (kOx + 16), 0));
    layer.build_from_list(gif_quads(p.qwords()));
    ASSERT_EQ(layer.prims.size(), 2u);
    EXPECT_EQ(layer.prims[0].v[0].r, 0x22);
    EXPECT_EQ(layer.prims[1].v[1].x, kOx + 16);
}

TEST(Gs2dLayerGif, NloopZeroWithPreWritesPrimAndNextQuadwordIsATag) {
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    // The descriptor list is not run with NLOOP 0, yet PRIM is set. The second tag has no PRE and
    // depends on that 6 to make its two vertices a sprite.
    p.tag(GifTag{.nloop = 0, .pre = true, .prim = 6, .regs = {kGifXyz2}});
    p.tag(GifTag{.nloop = 2, .regs = {kGifXyz2}}).push(gif_xyz(0, 0, 0)).push(gif_xyz(32, 32, 0));
    layer.build_from_list(gif_quads(p.qwords()));
    EXPECT_EQ(layer.prims.size(), 2u);
    EXPECT_EQ(layer.regs.prim, 6u);
}

TEST(Gs2dLayerGif, LocalTransfersAreNotedOncePerWrite) {
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    // Directions 1 and 2 read from GS memory instead of taking data from the host, so neither may
    // leave the layer waiting for image data.
    p.ad({{kGsTrxdir, 1}, {kGsTrxdir, 2}});
    layer.build_from_list(gif_quads(p.qwords()));
    EXPECT_EQ(layer.notes[kNoteLocalTransfer], 2u);
    EXPECT_EQ(layer.image_expected, 0u);
}

TEST(Gs2dLayerGif, ImageDataWithoutOpenTransferIsDropped) {
    Gs2dLayer layer{GsMemory{}};
    GsPacket p;
    p.tag(gif_image_tag(64));
    for (int k = 0; k < 64; ++k) p.push({1, 2, 3, 4});
    layer.build_from_list(gif_quads(p.qwords()));
    EXPECT_TRUE(layer.image_data.empty());
    EXPECT_EQ(layer.stats.uploads, 0u);
}

TEST(Gs2dLayerGif, OpenTransferKeepsOnlyItsOwnSize) {
    Gs2dLayer layer{GsMemory{}};
    // TRXDIR comes last because writing it opens the transfer with the destination, position and
    // size set before it.
    GsPacket p;
    // 2 x 2 PSMCT32 = 16 bytes, followed by 4 more image quadwords in the same tag.
    p.ad({{kGsBitbltbuf, std::uint64_t{8000} << 32 | std::uint64_t{1} << 48},
          {kGsTrxpos, 0},
          {kGsTrxreg, 2 | std::uint64_t{2} << 32},
          {kGsTrxdir, 0}});
    // One GIF tag plus four A+D writes.
    EXPECT_EQ(p.size(), 5u);
    p.tag(gif_image_tag(5));
    for (std::uint32_t k = 0; k < 5; ++k) p.push({k + 1, k + 1, k + 1, k + 1});
    layer.build_from_list(gif_quads(p.qwords()));
    EXPECT_EQ(layer.stats.uploads, 1u);
    EXPECT_TRUE(layer.image_data.empty());
    // The first image quadword, all ones, fills the four pixels and completes the upload. A 2 or
    // more here would mean that the surplus quadwords had been written over it.
    EXPECT_EQ(layer.gs.read32(8000, 1, 0, 0), 1u);
    EXPECT_EQ(layer.gs.read32(8000, 1, 1, 1), 1u);
}

}  // namespace
}  // namespace mr
