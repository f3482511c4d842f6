/*
 * Checks, byte by byte, the DMA and GIF packets that the front end builds in EE memory for the GS.
 * Raw builders write at a caller's address, here kScratch. Buffered ones use a heap block whose
 * 16-byte header holds the data start, the write cursor, the data tag of an open primitive group
 * and the capacity. Register pairs are appended and then sealed; primitives go through begin, line
 * or rect, and end. The last test checks that the buffered calls stop at the capacity.
 */
#include "game/frontend/gs_packets.hpp"

#include "tests/support/error_text.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using mr::BootImage;
using mr::test::ad_pair;
using mr::test::dma_tag;
using mr::test::ee64;
using mr::test::error_text;
using mr::test::FrontEndData;
using mr::test::FrontEndMachine;
using mr::test::gif_tag;

constexpr std::uint32_t kScratch = 0x00600000;  // free EE memory below the heap's use

// The id keeps its place in the tag's top byte, so ret, DMA id 6, reads as 0x60 and cnt, id 1, as
// 0x10. The two VIF words must be zero, which the VIF takes as NOPs.
void expect_ret_tag(const BootImage& b, std::uint32_t at) {
    const auto t = dma_tag(b, at);
    EXPECT_EQ(t.id, 0x60u);
    EXPECT_EQ(t.qwc, 0u);
    EXPECT_EQ(t.addr, 0u);
    EXPECT_EQ(t.vif0, 0u);
    EXPECT_EQ(t.vif1, 0u);
}

TEST(GsPackets, SealMakesACntChainWithAnAdGifTagAndARet) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    // The fill makes stale bytes visible: a field that reads 0 below was written as 0.
    std::vector<std::uint8_t> junk(80, 0xAB);
    mr::test::put_bytes(b, kScratch, junk);

    // The arguments are the packet start, the end of its data and the EOP flag. The 48 bytes leave
    // room for the DMA tag and the GIF tag and hold one data quadword. The ret tag goes at the
    // end, so the result is 48 + 16 = 64 bytes on.
    EXPECT_EQ(mr::packet_seal(b, kScratch, kScratch + 48, 1), kScratch + 64);
    const auto dma = dma_tag(b, kScratch);
    // The DMA count leaves out its own tag: (48 - 16) / 16 = 2. The DIRECT code in vif1 carries
    // the same count.
    EXPECT_EQ(dma.qwc, 2u);
    EXPECT_EQ(dma.id, 0x10u);
    EXPECT_EQ(dma.addr, 0u);
    EXPECT_EQ(dma.vif0, 0u);
    EXPECT_EQ(dma.vif1, 0x50000002u);
    EXPECT_EQ(b.read8(kScratch + 2), 0xAB);  // left as it was
    const auto gif = gif_tag(b, kScratch + 16);
    EXPECT_EQ(gif.nloop, 1u);
    EXPECT_EQ(gif.eop, 1u);
    EXPECT_EQ(gif.flg, 0u);  // PACKED
    EXPECT_EQ(gif.nreg, 1u);
    EXPECT_EQ(gif.regs, 0xEu);
    EXPECT_EQ(gif.other_bits, 0u);
    expect_ret_tag(b, kScratch + 48);
    EXPECT_EQ(b.read32(kScratch + 32), 0xABABABABu);  // the data span stays

    mr::packet_seal(b, kScratch, kScratch + 48, 2);  // only bit 0 of the flag counts
    EXPECT_EQ(gif_tag(b, kScratch + 16).eop, 0u);
}

TEST(GsPackets, BufferRegistersAndTexflush) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    const std::uint32_t buf = mr::packet_alloc(b, 80);
    EXPECT_EQ(mr::test::heap_tag(b, buf), 9);
    EXPECT_EQ(mr::test::heap_size(b, buf), 96u);
    EXPECT_EQ(b.read32(buf), buf + 16);
    EXPECT_EQ(b.read32(buf + 4), buf + 16);
    EXPECT_EQ(b.read32(buf + 8), 0u);
    EXPECT_EQ(b.read32(buf + 12), 80u);

    // The cursor skips 32 bytes by hand because packet_buffer_seal later writes the DMA and GIF
    // tags there. Pairs appended without this gap would be overwritten.
    b.write32(buf + 4, buf + 48);
    mr::packet_add_reg(b, buf, 0x47, 0x3000D);
    mr::packet_add_reg(b, buf, 0x40, 0x1234'5678'9ABC'DEF0ull);
    EXPECT_EQ(b.read32(buf + 4), buf + 80);
    EXPECT_EQ(mr::packet_buffer_seal(b, buf, 1), buf + 96);
    EXPECT_EQ(b.read32(buf + 4), buf + 96);
    EXPECT_EQ(dma_tag(b, buf + 16).qwc, 3u);
    EXPECT_EQ(gif_tag(b, buf + 32).nloop, 2u);
    EXPECT_EQ(ad_pair(b, buf + 48).reg, 0x47u);
    EXPECT_EQ(ad_pair(b, buf + 48).data, 0x3000Du);
    EXPECT_EQ(ad_pair(b, buf + 64).data, 0x1234'5678'9ABC'DEF0ull);
    expect_ret_tag(b, buf + 80);

    EXPECT_EQ(mr::packet_add_texflush(b, kScratch), kScratch + 64);
    EXPECT_EQ(dma_tag(b, kScratch).qwc, 2u);
    EXPECT_EQ(gif_tag(b, kScratch + 16).nloop, 1u);
    EXPECT_EQ(gif_tag(b, kScratch + 16).eop, 1u);
    EXPECT_EQ(ad_pair(b, kScratch + 32).reg, 0x3Fu);
    EXPECT_EQ(ad_pair(b, kScratch + 32).data, 1u);
    expect_ret_tag(b, kScratch + 48);
}

// Covers the 256 byte values so that unlisted codes are checked too; they must give 0. The 4-bit
// formats take half a byte, hence the float result.
TEST(GsPackets, BytesPerPixelOfEveryFormatCode) {
    for (std::uint32_t psm = 0; psm < 256; ++psm) {
        float want = 0.0f;
        switch (psm) {
            case 0x00:
            case 0x30:
                want = 4.0f;
                break;
            case 0x01:
            case 0x31:
                want = 3.0f;
                break;
            case 0x02:
            case 0x0A:
            case 0x32:
            case 0x3A:
                want = 2.0f;
                break;
            case 0x13:
            case 0x1B:
                want = 1.0f;
                break;
            case 0x14:
            case 0x24:
            case 0x2C:
                want = 0.5f;
                break;
            default:
                break;
        }
        EXPECT_EQ(mr::psm_bytes_per_pixel(psm), want) << psm;
    }
}

// The packet is 128 bytes whatever the image size: a cnt tag, a GIF tag with four register pairs,
// an IMAGE tag and a ref tag that points the DMA at the pixels where they lie.
TEST(GsPackets, TransferPacketSizesTheImageInQuadwords) {
    struct Case {
        std::uint32_t psm, width, height, q;
    };
    // The count q is width x height x bytes per pixel / 16, truncated and then cut to 15 bits, the
    // width of NLOOP. For PSMT4, 64 x 64 x 0.5 = 2048 bytes gives 128.
    const Case cases[] = {
        {0x13, 64, 64, 256},  // PSMT8
        {0x14, 64, 64, 128},  // PSMT4
        {0x07, 64, 64, 0},    // not a GS format
        {0x00, 16, 2, 8},     // a CLUT of 16 colours
        {0x01, 10, 4, 7},     // 120 bytes: the last partial quadword is dropped
        {0x00, 512, 256, 0},  // 0x8000 quadwords keep only 15 bits
        {0x14, 3, 2, 0},      // 3 bytes
    };
    FrontEndMachine m;
    BootImage& b = *m.boot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.psm);
        EXPECT_EQ(mr::gs_transfer_packet(b, kScratch, 0x00712340, 0x1180, 4, c.psm, 0, 0, c.width, c.height),
                  kScratch + 128);
        const auto image = gif_tag(b, kScratch + 96);
        EXPECT_EQ(image.nloop, c.q);
        EXPECT_EQ(image.eop, 1u);
        EXPECT_EQ(image.flg, 2u);  // IMAGE
        EXPECT_EQ(image.nreg, 0u);
        EXPECT_EQ(image.regs, 0u);
        const auto ref = dma_tag(b, kScratch + 112);
        EXPECT_EQ(ref.id, 0x30u);
        EXPECT_EQ(ref.qwc, c.q);
        EXPECT_EQ(ref.addr, 0x00712340u);
        // The IMAGE tag's NLOOP, the ref tag's QWC and this DIRECT code must agree, or the GIF and
        // the DMA would differ on where the image ends.
        EXPECT_EQ(ref.vif1, 0x50000000u + c.q);
    }

    // The register half: every field masked to its width.
    mr::gs_transfer_packet(b, kScratch, 0, 0x15180, 0x47, 0x53, 0x812, 0x903, 0x1234, 0x2345);
    // Six quadwords follow the cnt tag: the GIF tag, four pairs and the IMAGE tag. EOP stays 0 on
    // the register tag because the image still belongs to the same GIF packet.
    const auto cnt = dma_tag(b, kScratch);
    EXPECT_EQ(cnt.qwc, 6u);
    EXPECT_EQ(cnt.id, 0x10u);
    EXPECT_EQ(cnt.vif1, 0x50000006u);
    const auto regs = gif_tag(b, kScratch + 16);
    EXPECT_EQ(regs.nloop, 4u);
    EXPECT_EQ(regs.eop, 0u);
    EXPECT_EQ(regs.nreg, 1u);
    EXPECT_EQ(regs.regs, 0xEu);
    // The oversized arguments show the masks: 0x15180 keeps 14 bits as 0x1180, 0x47 and 0x53 keep
    // 6 as 0x07 and 0x13, positions keep 11 (0x812 becomes 0x012) and sizes 12 (0x1234 becomes
    // 0x234). Unmasked bits would spill past their field.
    const struct {
        std::uint32_t at;
        std::uint64_t reg, data;
    } pairs[] = {
        {32, 0x50, 0x1180ull << 32 | 0x07ull << 48 | 0x13ull << 56},
        {48, 0x51, 0x012ull << 32 | 0x103ull << 48},
        {64, 0x52, 0x234ull | 0x345ull << 32},
        {80, 0x53, 0},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(ad_pair(b, kScratch + p.at).reg, p.reg) << p.at;
        EXPECT_EQ(ad_pair(b, kScratch + p.at).data, p.data) << p.at;
    }
}

TEST(GsPackets, RectangleWithoutStateIsOneChainOfFiveQuadwords) {
    FrontEndData data;
    data.primitive_offsets(0x6C00, 0x7200).rect_depth(1234.75f);
    FrontEndMachine m(data);
    BootImage& b = *m.boot;
    const std::uint32_t buf = mr::packet_alloc(b, 240);
    const std::uint32_t s = b.read32(buf);
    mr::prim_packet_begin(b, buf, 0x46, false);
    // While a group is open, this header word holds the address of its data GIF tag, here behind
    // the DMA tag, the GIF tag and the PRIM pair. prim_packet_end resets it to 0.
    EXPECT_EQ(b.read32(buf + 8), s + 48);
    mr::prim_packet_rect(b, buf, 160, 320, 480, 640, 0x11, 0x22, 0x33, 0x80);
    mr::prim_packet_end(b, buf, 0xF551);

    EXPECT_EQ(dma_tag(b, s).qwc, 5u);
    EXPECT_EQ(dma_tag(b, s).id, 0x10u);
    EXPECT_EQ(dma_tag(b, s).vif1, 0x50000005u);
    EXPECT_EQ(gif_tag(b, s + 16).nloop, 1u);
    EXPECT_EQ(gif_tag(b, s + 16).eop, 0u);
    EXPECT_EQ(ad_pair(b, s + 32).reg, 0u);  // PRIM
    EXPECT_EQ(ad_pair(b, s + 32).data, 0x46u);
    const auto data_tag = gif_tag(b, s + 48);
    EXPECT_EQ(data_tag.nloop, 1u);
    EXPECT_EQ(data_tag.eop, 1u);
    EXPECT_EQ(data_tag.flg, 1u);  // REGLIST
    EXPECT_EQ(data_tag.nreg, 4u);
    // Registers are read from the lowest nibble: 1 is RGBAQ, the two 5s are the XYZ2 corners and F
    // is a NOP. The filler brings a rectangle to 4 x 8 = 32 bytes, a whole number of quadwords.
    EXPECT_EQ(data_tag.regs, 0xF551u);
    EXPECT_EQ(ee64(b, s + 64), 0x3F800000'80332211ull);
    EXPECT_EQ(ee64(b, s + 72), 1234ull << 32 | (0x7200 + 320) << 16 | (0x6C00 + 160));
    EXPECT_EQ(ee64(b, s + 80), 1234ull << 32 | (0x7200 + 640) << 16 | (0x6C00 + 480));
    EXPECT_EQ(ee64(b, s + 88), 0u);
    expect_ret_tag(b, s + 96);
    EXPECT_EQ(b.read32(buf + 4), s + 112);
    EXPECT_EQ(b.read32(buf + 8), 0u);
}

TEST(GsPackets, LinesWithStateShareOneCntTag) {
    FrontEndData data;
    data.scissor(5, 6, 600, 400).zbuffer_format(2).primitive_offsets(0, 0);
    FrontEndMachine m(data);
    BootImage& b = *m.boot;
    const std::uint32_t buf = mr::packet_alloc(b, 368);
    const std::uint32_t s = b.read32(buf);
    mr::prim_packet_begin(b, buf, 0x49, true);
    mr::prim_packet_line(b, buf, 16, 32, -1, 48, 64, 7, 0x1280FF80, 0x40);
    mr::prim_packet_line(b, buf, -16, 0, 0, 0, -32, 0, 0x000001, 0xFF);
    mr::prim_packet_end(b, buf, 0x4141);

    // The first 192 bytes are the DMA tag, a GIF tag with seven state pairs, a GIF tag with the
    // PRIM pair, and the data GIF tag. Two lines add 32 bytes each, so d - s is 256 and the count
    // is 15.
    const std::uint32_t d = s + 192 + 64;
    EXPECT_EQ(dma_tag(b, s).qwc, (d - s - 16) / 16);
    EXPECT_EQ(dma_tag(b, s).vif1, 0x50000000u + (d - s - 16) / 16);
    const auto state = gif_tag(b, s + 16);
    EXPECT_EQ(state.nloop, 7u);
    EXPECT_EQ(state.eop, 1u);
    // Register and data in write order. SCISSOR (0x40) groups by axis, so the arguments 5, 6, 600,
    // 400 are packed as 5, 600, 6, 400.
    const std::uint64_t want[7][2] = {{0x42, 0x44},    {0x08, 0},
                                      {0x4A, 0},       {0x40, 5 | 600ull << 16 | 6ull << 32 | 400ull << 48},
                                      {0x47, 0x5000D}, {0x4E, 0x8C | 2ull << 24},
                                      {0x49, 0}};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(ad_pair(b, s + 32 + 16 * i).reg, want[i][0]) << i;
        EXPECT_EQ(ad_pair(b, s + 32 + 16 * i).data, want[i][1]) << i;
    }
    const auto group = gif_tag(b, s + 144);  // in the place of the state's ret tag
    EXPECT_EQ(group.nloop, 1u);
    EXPECT_EQ(group.eop, 0u);
    EXPECT_EQ(ad_pair(b, s + 160).data, 0x49u);
    const auto lines = gif_tag(b, s + 176);
    EXPECT_EQ(lines.nloop, 2u);
    EXPECT_EQ(lines.regs, 0x4141u);
    // The alpha argument 0x40 replaces the colour's top byte, so 0x1280FF80 becomes 0x4080FF80.
    EXPECT_EQ(ee64(b, s + 192), 0x3F800000'4080FF80ull);
    EXPECT_EQ(ee64(b, s + 200), 0xFFFFFFFF'00200010ull);  // z of -1: Z 0xFFFFFF and F 0xFF
    EXPECT_EQ(ee64(b, s + 208), 0x3F800000'4080FF80ull);
    EXPECT_EQ(ee64(b, s + 216), 0x00000007'00400030ull);
    EXPECT_EQ(ee64(b, s + 232), 0x00000000'0000FFF0ull);  // -16 as 16 bits
    EXPECT_EQ(ee64(b, s + 248), 0x00000000'FFE00000ull);
    expect_ret_tag(b, d);
    EXPECT_EQ(b.read32(buf + 4), d + 16);
    EXPECT_EQ(b.read32(buf + 8), 0u);
}

TEST(GsPackets, PrimPacketPoolRecordsOwnTheirBuffers) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    const std::uint32_t pool = mr::prim_packets_alloc(b, 3);
    EXPECT_EQ(mr::test::heap_tag(b, pool), 192);
    EXPECT_EQ(b.read16(pool + 20), 3);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t buf = b.read32(pool + 36 * i);
        EXPECT_EQ(b.read8(pool + 36 * i + 22), 0);
        EXPECT_EQ(mr::test::heap_tag(b, buf), 9);
        EXPECT_EQ(b.read32(buf + 12), 368u);
    }
}

// A 368-byte buffer holds five primitives with the state block and nine without; one more of
// anything is refused before a byte of the next heap block changes.
TEST(GsPackets, WritesPastTheCapacityAreRefused) {
    using Build = std::function<void(BootImage&, std::uint32_t)>;
    // Returns a closure that builds n lines in a given buffer, so the cases can vary count and
    // capacity separately. With state, n lines need 192 + 32n + 16 bytes, 368 for five.
    const auto lines = [](int n) {
        return [n](BootImage& b, std::uint32_t buf) {
            mr::prim_packet_begin(b, buf, 0x49, true);
            for (int i = 0; i < n; ++i) mr::prim_packet_line(b, buf, 0, 0, 0, 16, 16, 0, 0xFFFFFF, 128);
            mr::prim_packet_end(b, buf, 0x4141);
        };
    };
    const auto rects = [](int n) {
        return [n](BootImage& b, std::uint32_t buf) {
            mr::prim_packet_begin(b, buf, 0x46, false);
            for (int i = 0; i < n; ++i) mr::prim_packet_rect(b, buf, 0, 0, 16, 16, 1, 2, 3, 4);
            mr::prim_packet_end(b, buf, 0xF551);
        };
    };
    // These need 32 + 16n + 16 bytes, 112 for four. In 96 bytes the fourth pair ends at the limit,
    // so a fifth fails in packet_add_reg, and with four the failure moves to the seal.
    const auto regs = [](int n) {
        return [n](BootImage& b, std::uint32_t buf) {
            b.write32(buf + 4, b.read32(buf) + 32);
            for (int i = 0; i < n; ++i) mr::packet_add_reg(b, buf, 0x47, i);
            mr::packet_buffer_seal(b, buf, 1);
        };
    };
    struct Case {
        const char* name;
        std::uint32_t capacity;
        Build build;
        std::string error;  // empty: fits
    };
    const std::string past = ": write past the end of packet buffer ";
    // The function named in the message shows where the build stopped. 176 bytes fail in begin
    // because the fixed part takes 192; 352 hold five lines but not the ret tag.
    const Case cases[] = {
        {"five lines with state", 368, lines(5), ""},
        {"six lines with state", 368, lines(6), "prim_packet_line" + past},
        {"nine rectangles", 368, rects(9), ""},
        {"ten rectangles", 368, rects(10), "prim_packet_rect" + past},
        {"state block in a small buffer", 176, lines(0), "prim_packet_begin" + past},
        {"no room for the closing ret tag", 352, lines(5), "prim_packet_end" + past},
        {"four registers in 112 bytes", 112, regs(4), ""},
        {"five registers in 96 bytes", 96, regs(5), "packet_add_reg" + past},
        {"no room for the seal's ret tag", 96, regs(4), "packet_buffer_seal" + past},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrontEndMachine m;
        BootImage& b = *m.boot;
        const std::uint32_t buf = mr::packet_alloc(b, c.capacity);
        // Allocated right behind the packet buffer so that an overrun would change it. The test
        // stops if the two blocks are not adjacent.
        const std::uint32_t next = b.alloc(64, 16, 1);
        ASSERT_EQ(next, buf + 16 + c.capacity + 16);  // the next block's header follows the packet bytes
        const auto before = mr::test::ee_bytes(b, next - 16, 80);
        const std::string text = error_text<std::runtime_error>([&] { c.build(b, buf); });
        if (c.error.empty()) {
            EXPECT_EQ(text, "<no error>");
            EXPECT_EQ(b.read32(buf + 4), buf + 16 + c.capacity);  // filled exactly
        } else {
            EXPECT_EQ(text,
                      c.error + mr::hex32_text(buf) + " (capacity " + std::to_string(c.capacity) + " bytes)");
        }
        EXPECT_EQ(mr::test::ee_bytes(b, next - 16, 80), before);
    }
}

}  // namespace
