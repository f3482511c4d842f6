// The game's GS packets and draw queue over both memories (the front end's EE RAM and a mission's
// copy-on-write view), and the mission's UI view: packets it builds, the draw queue it clears, and
// the frame that the 2D layer draws from them.
#include "game/frontend/ui_packets.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "tests/unit/mission_hud/ui_rigs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mr {
namespace {

using test::kUiQueueLists;
using test::kUiScratch;
using test::UiPuts;

// How each memory's callers use the one builder.
template <class Rig>
struct Policy;
// Front-end words are masked before they are packed, and a layer whose list pointer is zero takes
// no entry. The mission's specialisation below turns both around.
template <>
struct Policy<test::FrontUiRig> {
    static constexpr auto kWords = ui_packets::Words::kMasked;
    static constexpr bool kListTested = true;
};
template <>
struct Policy<test::MissionUiRig> {
    static constexpr auto kWords = ui_packets::Words::kSigned;
    static constexpr bool kListTested = false;
};

// Each test body runs once per rig. The policy is repeated as members here so that a body can
// reach it as TestFixture::kWords and TestFixture::kListTested.
template <class Rig>
struct BothMemories : ::testing::Test {
    static constexpr auto kWords = Policy<Rig>::kWords;
    static constexpr bool kListTested = Policy<Rig>::kListTested;
};
TYPED_TEST_SUITE(BothMemories, test::UiRigs, test::UiRigName);

// Packets are built at S, and the word that remembers the open REGLIST tag lies at S + 0x800, well
// beyond the longest packet built here.
constexpr std::uint32_t S = kUiScratch;

TYPED_TEST(BothMemories, SealFramesTheSpanAndKeepsTagByteTwo) {
    // The two seeds expose what sealing must not touch: byte 2 of the first tag, and the data word
    // at +32, which follows the DMA tag and the GIF tag.
    TypeParam r(UiPuts().put32(S, 0xABABABAB).put32(S + 32, 0x12345678));
    auto m = r.mem();
    // The data ends at S + 48, so the ret tag goes there and the packet ends one quadword later,
    // at S + 64. The cnt tag doesn't count itself: (48 - 16) / 16 = 2 quadwords, the GIF tag and
    // one A+D pair.
    EXPECT_EQ(ui_packets::packet_seal(m, S, S + 48, 1), S + 64);
    EXPECT_EQ(m.read16(S), 2u) << "QWC";
    EXPECT_EQ(m.read8(S + 2), 0xABu) << "byte +2 is never written";
    EXPECT_EQ(m.read8(S + 3), 0x10u) << "cnt";
    EXPECT_EQ(m.read32(S + 4), 0u);
    EXPECT_EQ(m.read32(S + 8), 0u);
    EXPECT_EQ(m.read32(S + 12), 0x50000002u) << "DIRECT 2";
    EXPECT_EQ(m.read64(S + 16), 1u | 1ull << 15 | 1ull << 60) << "NLOOP 1, EOP, PACKED, NREG 1";
    EXPECT_EQ(m.read64(S + 24), 0xEu) << "A+D";
    EXPECT_EQ(m.read32(S + 32), 0x12345678u) << "the data stays";
    EXPECT_EQ(m.read8(S + 48 + 3), 0x60u) << "ret";
    EXPECT_EQ(m.read16(S + 48), 0u);
    EXPECT_EQ(m.read32(S + 48 + 12), 0u);
}

TYPED_TEST(BothMemories, AnEmptyLinePacketHasNoLoopsAndThreeQuadwords) {
    TypeParam r{UiPuts()};
    auto m = r.mem();
    const std::uint32_t slot = S + 0x800;
    // The fixed head is four quadwords: cnt tag, GIF tag, PRIM pair and REGLIST tag at S + 48. The
    // tag's address is kept in the slot because its loop count is only known once the vertices are
    // written.
    const std::uint32_t first =
        ui_packets::prim_packet_begin(m, slot, S, 0, ui_packets::kPrimLine, false, TestFixture::kWords);
    EXPECT_EQ(first, S + 64);
    EXPECT_EQ(m.read32(slot), S + 48);
    // The end equals the first vertex address, so no data lies between them. The tag gets NLOOP 0,
    // the ret tag lands at S + 64 and the packet ends at S + 80.
    EXPECT_EQ(ui_packets::prim_packet_end(m, S, first, m.read32(slot), ui_packets::kLineRegs), S + 80);
    EXPECT_EQ(m.read64(S + 48), 1ull << 15 | 1ull << 58 | 4ull << 60) << "NLOOP 0, EOP, REGLIST, NREG 4";
    // Descriptors are read from the low nibble up: colour (1), position (4), colour, position. A
    // line therefore takes four 8-byte registers, 32 bytes.
    EXPECT_EQ(m.read64(S + 56), 0x4141u);
    EXPECT_EQ(m.read16(S), 3u) << "PRIM tag, PRIM write, REGLIST tag";
    EXPECT_EQ(m.read64(S + 32), 0x49u);
    EXPECT_EQ(m.read64(S + 40), 0u) << "register PRIM";
}

TYPED_TEST(BothMemories, TheEnvironmentGoesAheadOfThePrimitives) {
    // Every seed has its own value, so a swapped field would show. The first four lie in memory as
    // x0, y0, x1, y1, while the scissor register wants x0, x1, y0, y1.
    TypeParam r(UiPuts().put32(0x3A7FEC, 3).put32(0x3A7FF0, 5).put32(0x3A7FF4, 600).put32(0x3A7FF8, 400)
                    .put32(0x3A8018, 2));
    auto m = r.mem();
    const std::uint32_t slot = S + 0x800;
    // The environment takes 16 bytes of cnt tag, 16 of GIF tag and 7 x 16 of pairs, so its ret tag
    // would lie at +144. Overwriting that tag keeps the DMA chain from returning before the
    // primitives. The PRIM pair, the REGLIST tag and the first vertex follow at +160, +176 and
    // +192.
    const std::uint32_t first =
        ui_packets::prim_packet_begin(m, slot, S, 0, ui_packets::kPrimRect, true, TestFixture::kWords);
    EXPECT_EQ(first, S + 192);
    EXPECT_EQ(m.read64(S + 144), 1u | 1ull << 60) << "PRIM GIF tag over the environment's ret tag";
    EXPECT_EQ(m.read64(S + 160), 0x46u);
    EXPECT_EQ(m.read32(slot), S + 176) << "the REGLIST tag";
    EXPECT_EQ(m.read64(S + 16), 7u | 1ull << 15 | 1ull << 60) << "the environment: seven pairs, EOP";
    struct Pair {
        std::uint32_t at;
        std::uint64_t reg;
        std::uint64_t data;
    };
    // An A+D quadword holds the data in its low eight bytes and the register number in the next
    // eight. The seven pairs start after the two tags, at +32, and end with the one at +128.
    for (const Pair p : {Pair{32, 0x42, 0x44}, Pair{48, 0x08, 0}, Pair{64, 0x4A, 0},
                         Pair{80, 0x40, 3 | 600ull << 16 | 5ull << 32 | 400ull << 48}, Pair{96, 0x47, 0x5000D},
                         Pair{112, 0x4E, 0x8C | 2ull << 24}, Pair{128, 0x49, 0}}) {
        EXPECT_EQ(m.read64(S + p.at), p.data) << "data at +" << p.at;
        EXPECT_EQ(m.read64(S + p.at + 8), p.reg) << "register at +" << p.at;
    }
    const std::uint32_t end = ui_packets::put_rect(m, first, 0, 0, 16, 16, 0, 0, TestFixture::kWords);
    EXPECT_EQ(ui_packets::prim_packet_end(m, S, end, S + 176, ui_packets::kRectRegs), end + 16);
    // The count written for the environment alone has to grow to cover the rectangle too,
    // otherwise the DMA would stop short of the primitives.
    EXPECT_EQ(m.read16(S), (end - S - 16) >> 4) << "one cnt tag carries both GIF packets";
    EXPECT_EQ(m.read64(S + 176) & 0x7FFF, 1u);
}

TYPED_TEST(BothMemories, TransferSizeByPixelFormat) {
    TypeParam r{UiPuts()};
    auto m = r.mem();
    struct Case {
        std::uint32_t w, h, psm, qwc;
    };
    // The expected count is width x height x bits per pixel / 128. For example, 8 x 2 at 32 bits
    // is 64 bytes or 4 quadwords, and 4 x 4 at 24 bits is 48 bytes or 3. The last case has a
    // format that gives a count of 0.
    for (const Case c : {Case{8, 2, 0x00, 4}, Case{16, 16, 0x14, 8}, Case{16, 16, 0x13, 16}, Case{4, 4, 0x01, 3},
                         Case{8, 8, 0x02, 8}, Case{16, 16, 0x05, 0}}) {
        SCOPED_TRACE(c.psm);
        // The packet is eight quadwords long whatever the image size, because the ref tag at +112
        // points at the texels where they lie instead of copying them in.
        EXPECT_EQ(ui_packets::gs_transfer_packet(m, S, 0x1D00000, 0x1234, 16, c.psm, 3, 4, c.w, c.h), S + 128);
        EXPECT_EQ(m.read64(S + 96), c.qwc | 1ull << 15 | 2ull << 58) << "IMAGE tag";
        // The same count stands in the IMAGE tag, the ref tag and the DIRECT code. They must
        // agree, or the GIF would expect a different amount of data than the DMA delivers.
        EXPECT_EQ(m.read16(S + 112), c.qwc);
        EXPECT_EQ(m.read8(S + 112 + 3), 0x30u) << "ref";
        EXPECT_EQ(m.read32(S + 112 + 4), 0x1D00000u);
        EXPECT_EQ(m.read32(S + 112 + 12), 0x50000000u + c.qwc);
    }
    // From here on the packet of the last case is read. Its six quadwords after the cnt tag are a
    // GIF tag, four register pairs and the IMAGE tag.
    EXPECT_EQ(m.read16(S), 6u);
    EXPECT_EQ(m.read64(S + 32), 0x1234ull << 32 | 16ull << 48 | 0x05ull << 56) << "BITBLTBUF";
    EXPECT_EQ(m.read64(S + 48), 3ull << 32 | 4ull << 48) << "TRXPOS";
    EXPECT_EQ(m.read64(S + 64), 16u | 16ull << 32) << "TRXREG";
    // TRXDIR comes last of the four registers because writing it starts the transfer, which needs
    // the other three in place.
    EXPECT_EQ(m.read64(S + 88), 0x53u) << "TRXDIR";
}

TYPED_TEST(BothMemories, VerticesTakeTheScreenOffsets) {
    TypeParam r{UiPuts()};
    auto m = r.mem();
    // Each component keeps its low byte, so 300 becomes 44 (0x2C) in the alpha byte.
    const std::uint64_t colour = ui_packets::colour_word(200, 100, 50, 300);
    EXPECT_EQ(colour, 0x3F800000'2C3264C8ull) << "low bytes, Q 1.0";
    EXPECT_EQ(ui_packets::put_line(m, S, 160, 320, 7, 1760, 1120, 9, colour, TestFixture::kWords), S + 32);
    EXPECT_EQ(m.read64(S), colour);
    // Positions are in sixteenths of a pixel. The offsets are 27648 (1728 x 16) for x and 29184
    // (1824 x 16) for y, so 160 gives 27808 and 320 gives 29504. The depth starts at bit 32.
    EXPECT_EQ(m.read64(S + 8), 27808u | 29504ull << 16 | 7ull << 32);
    EXPECT_EQ(m.read64(S + 16), colour);
    EXPECT_EQ(m.read64(S + 24), 29408u | 30304ull << 16 | 9ull << 32);
    // Left of the offset: the front end masks x to 16 bits, a mission's word takes its sign.
    ui_packets::put_rect(m, S, -27664, 0, 0, 0, 0, colour, TestFixture::kWords);
    // -27664 + 27648 is -16. Masked, that is 0xFFF0 and y keeps its own bits; sign-extended, its
    // ones fill every bit from 4 up and cover y and depth once the fields are combined.
    const std::uint64_t left = TestFixture::kWords == ui_packets::Words::kSigned
                                   ? ~std::uint64_t{0} << 4
                                   : 0xFFF0u | 29184ull << 16;
    EXPECT_EQ(m.read64(S + 8), left);
    EXPECT_EQ(m.read64(S + 24), 0u) << "the NOP slot";
}

TYPED_TEST(BothMemories, DrawQueueKeepsItsCapacity) {
    // Capacities are halfwords, one per layer: layer 0 has room for two entries and layer 2 for
    // none.
    TypeParam r(UiPuts().put16(kDrawQueueCapacities, 2).put16(kDrawQueueCapacities + 4, 0)
                    .put32(kUiQueueLists, 0xDEAD));
    auto m = r.mem();
    // Priorities fall from 10 to 8 while the addresses rise, so the checks below also show that
    // entries stay in call order and aren't sorted when added.
    for (std::uint32_t i = 0; i < 3; ++i)
        ui_packets::draw_queue_add(m, 0x1D00000 + i, 2, 0, static_cast<std::uint16_t>(10 - i),
                                   TestFixture::kListTested);
    EXPECT_EQ(m.read16(kDrawQueueCounts), 2u) << "the third entry finds the layer full";
    // An entry is eight bytes: address at +0, priority at +4, kind at +6 and a zero byte at +7.
    // The second entry therefore starts at +8.
    EXPECT_EQ(m.read32(kUiQueueLists + 8), 0x1D00001u);
    EXPECT_EQ(m.read16(kUiQueueLists + 12), 9u);
    EXPECT_EQ(m.read8(kUiQueueLists + 14), 2u);
    EXPECT_EQ(m.read8(kUiQueueLists + 15), 0u);
    EXPECT_EQ(m.read32(kUiQueueLists + 16), 0u) << "nothing past the capacity";
    ui_packets::draw_queue_add(m, 0x1D00000, 1, 2, 1, TestFixture::kListTested);
    EXPECT_EQ(m.read16(kDrawQueueCounts + 4), 0u) << "capacity 0 takes nothing";

    // The selector and a stale count for the layer without capacity are set so that the clear has
    // something to reset in both.
    m.write8(kDrawContextSelector, 1);
    m.write16(kDrawQueueCounts + 4, 5);
    ui_packets::draw_queue_clear(m, TestFixture::kListTested);
    for (std::uint32_t q = 0; q < 3; ++q) EXPECT_EQ(m.read16(kDrawQueueCounts + 2 * q), 0u) << q;
    // Clearing wipes the stored entries as well as the counts.
    EXPECT_EQ(m.read64(kUiQueueLists), 0u);
    EXPECT_EQ(m.read64(kUiQueueLists + 8), 0u);
    EXPECT_EQ(m.read32(kUiQueueLists + 16), 0u);
    EXPECT_EQ(m.read8(kDrawContextSelector), 0u);
}

TEST(FrontEndQueue, ALayerWithoutAListTakesNothingButAMissionNeverTests) {
    // The list pointers are words, so +4 is layer 1's. At zero, the front end drops the entry and
    // leaves the count alone. The mission gets a usable pointer and writes its entry there.
    const UiPuts puts = UiPuts().put32(kDrawQueueArrays + 4, 0);
    test::FrontUiRig f(puts);
    f.fe().draw_queue_add(0x1D00000, 1, 1, 5);
    EXPECT_EQ(f.mem().read16(kDrawQueueCounts + 2), 0u);
    test::MissionUiRig r(UiPuts().put32(kDrawQueueArrays + 4, kUiScratch));
    r.ui().draw_queue_add(0x1D00000, 1, 1, 5);
    EXPECT_EQ(r.mem().read16(kDrawQueueCounts + 2), 1u);
    EXPECT_EQ(r.mem().read32(kUiScratch), 0x1D00000u);
}

// The mission's PrimPacket operations and its UI view's words.
TEST(MissionPackets, LinePacketOpensAtItsBufferAndClosesWithItsLines) {
    constexpr std::uint32_t K = kUiScratch + 0x1000;
    // The write position at K + 4 starts at a wrong address on purpose, since opening must set it
    // from the buffer start at K. The depth of 3.9 shows that the float is truncated to 3, not
    // rounded.
    test::MissionUiRig r(UiPuts().prim_packet(K, kUiScratch).put32(K + 4, kUiScratch + 0x400).put_float(0x3A8000, 3.9f));
    UiSystems ui = r.ui();
    ui.line_packet_open(K);
    EXPECT_EQ(r.mem().read32(K + 4), kUiScratch + 64);
    EXPECT_EQ(r.mem().read32(K + 8), kUiScratch + 48);
    ui.prim_packet_line(K, 16, 32, 48, 64, 1, 2, 3, 4);
    EXPECT_EQ(r.mem().read64(kUiScratch + 72) >> 32, 3u) << "the UI depth";
    ui.prim_packet_line(K, 16, 32, 48, 64, 1, 2, 3, 4);
    ui.line_packet_close(K);
    EXPECT_EQ(r.mem().read32(K + 8), 0u);
    // Two lines of 32 bytes after the 64-byte head end at +128, and the ret tag brings the write
    // position to +144. Closing also zeroes the tag address in K + 8.
    EXPECT_EQ(r.mem().read32(K + 4), kUiScratch + 144);
    EXPECT_EQ(r.mem().read64(kUiScratch + 48) & 0x7FFF, 2u);
    EXPECT_EQ(ui.texflush_packet(kUiScratch + 0x200), kUiScratch + 0x240);
    EXPECT_EQ(r.mem().read64(kUiScratch + 0x220), 1u);
    EXPECT_EQ(r.mem().read64(kUiScratch + 0x228), 0x3Fu);
    EXPECT_EQ(r.mem().read16(kUiScratch + 0x200), 2u);
}

TEST(MissionPackets, FrameQueuesARectangleThatTheLayerDrawsAsOneSprite) {
    constexpr std::uint32_t K = kUiScratch + 0x1000;
    // Layer 1 starts with a stale count and a stale entry, so the final count of 1 proves that the
    // queue was emptied before the hook ran.
    test::MissionUiRig r(UiPuts().prim_packet(K, kUiScratch).put16(kDrawQueueCounts + 2, 9)
                             .put32(kUiQueueLists + 0x1000, 0x1234560));
    // The hook stands in for the mission's frame routine and keeps the order a packet needs:
    // begin, vertices, end, then queue. K + 4 carries the write position from step to step and K +
    // 8 the tag to be completed.
    r.sim.routines.mission_frame = [&](Simulation& sim) {
        UiSystems ui(sim);
        const std::uint32_t start = sim.memory().read32(K);
        sim.memory().write32(K + 4, ui.prim_packet_begin(K + 8, start, 0, 0x46, 1));
        ui.prim_packet_rect(K, 160, 320, 1760, 1120, 0, 200, 100, 50, 128);
        // 0xF551 describes one rectangle, read from the low nibble: colour, two corner positions
        // and a NOP that fills the second quadword.
        sim.memory().write32(K + 4, ui.prim_packet_end(start, sim.memory().read32(K + 4),
                                                       sim.memory().read32(K + 8), 0xF551));
        ui.draw_queue_add(start, 2, 1, 0x8000);
        return 0u;
    };
    r.sim.frame();
    EXPECT_EQ(r.mem().read16(kDrawQueueCounts + 2), 1u) << "the frame emptied the queue first";
    Gs2dLayer layer{GsMemory{}};
    layer.build_frame(r.sim);
    ASSERT_EQ(layer.prims.size(), 2u) << "one sprite, two triangles";
    const LayerPrim& p = layer.prims[0];
    // The corners carry the same offsets as a line's ends: 160 + 27648 = 27808 and 1120 + 29184 =
    // 30304. The second corner is found in the second triangle.
    EXPECT_EQ(p.v[0].x, 27808);
    EXPECT_EQ(p.v[0].y, 29504);
    EXPECT_EQ(layer.prims[1].v[1].x, 29408);
    EXPECT_EQ(layer.prims[1].v[1].y, 30304);
    EXPECT_EQ((std::array<int, 4>{p.v[0].r, p.v[0].g, p.v[0].b, p.v[0].a}), (std::array<int, 4>{200, 100, 50, 128}));
    // Blend and test are the values of the environment's registers 0x42 and 0x47, which this
    // packet carries because its last begin argument was 1.
    EXPECT_EQ(p.alpha, 0x44u);
    EXPECT_EQ(p.test, 0x5000Du);
}

}  // namespace
}  // namespace mr
