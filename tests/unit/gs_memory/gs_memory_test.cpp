/*
 * Checks where a model of the GS's memory puts pixels of four storage layouts, and how its block
 * writes and rectangle uploads treat their source data. The tests look at memory by two routes:
 * the unit helper decodes raw bytes without the model's addressing, while read and write go
 * through its pixel accessors. The early suites hold those accessors to tables of literal
 * positions. The later ones use them as the reference for write_block and upload, so a layout
 * failure should be settled before one further down. Memory objects are created inside the test
 * bodies, so cases share no state and run in any order.
 */
#include "game/machine/gs_memory.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mr::GsMemory;

// The layouts differ in unit size: 32, 16, 8 and 4 bits a pixel. Several helpers below treat t4 as
// their default branch, so a new enumerator would silently be handled as nibbles there until it
// gets its own case.
enum class Fmt { ct32, ct16, t8, t4 };

// The raw memory unit (word, halfword, byte or nibble) with number n.
std::uint32_t unit(const GsMemory& gs, Fmt f, std::uint32_t n) {
    // Multi-byte units are assembled low byte first. This indexing is linear and must stay
    // independent of GsMemory's address functions, or the layout tests would compare the model
    // with itself.
    const std::uint8_t* m = gs.data();
    switch (f) {
        case Fmt::ct32:
            // The top byte is widened before its shift because a promoted int would overflow into
            // the sign bit for values from 0x80 up; the shifts by 8 and 16 fit in an int.
            return std::uint32_t(m[n * 4]) | m[n * 4 + 1] << 8 | m[n * 4 + 2] << 16 |
                   std::uint32_t(m[n * 4 + 3]) << 24;
        case Fmt::ct16:
            return std::uint32_t(m[n * 2]) | m[n * 2 + 1] << 8;
        case Fmt::t8:
            return m[n];
        default:
            // Even nibbles are the low half of a byte and odd ones the high half: n = 9 gives byte
            // 4 shifted by 4.
            return (m[n / 2] >> ((n & 1) * 4)) & 0xF;
    }
}

// Passes v on unmasked, so a caller that compares the result must give a value that fits the
// format. Unlike read, this switch has no default: a format without a case would write nothing.
void write(GsMemory& gs, Fmt f, std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y,
           std::uint32_t v) {
    switch (f) {
        case Fmt::ct32:
            gs.write32(bp, bw, x, y, v);
            break;
        case Fmt::ct16:
            gs.write16(bp, bw, x, y, v);
            break;
        case Fmt::t8:
            gs.write8(bp, bw, x, y, v);
            break;
        case Fmt::t4:
            gs.write4(bp, bw, x, y, v);
            break;
    }
}

// Widens the result of the narrower accessors to 32 bits, so that one expectation can serve the
// four formats.
std::uint32_t read(const GsMemory& gs, Fmt f, std::uint32_t bp, std::uint32_t bw, std::uint32_t x,
                   std::uint32_t y) {
    switch (f) {
        case Fmt::ct32:
            return gs.read32(bp, bw, x, y);
        case Fmt::ct16:
            return gs.read16(bp, bw, x, y);
        case Fmt::t8:
            return gs.read8(bp, bw, x, y);
        default:
            return gs.read4(bp, bw, x, y);
    }
}

// A value that is not zero, so it stands out in fresh memory, and that fits the format's width, so
// it reads back unchanged. The bytes of the two wider markers differ from each other, which makes
// a swapped byte order visible.
std::uint32_t marker(Fmt f) {
    switch (f) {
        case Fmt::ct32:
            return 0xA1B2C3D4u;
        case Fmt::ct16:
            return 0xBEEFu;
        case Fmt::t8:
            return 0x5Au;
        default:
            return 0xDu;
    }
}

// One row of pixels inside the first block and the units the console puts them in.
struct RowCase {
    const char* name;
    Fmt fmt;
    // Buffer width in steps of 64 pixels. The 8-bit and 4-bit rows use 2 because a page of those
    // formats is 128 pixels wide.
    std::uint32_t bw;
    std::uint32_t y;
    std::vector<std::uint32_t> units;  // for x = 0, 1, 2, ...
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of a dump of the struct's bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class BlockRow : public ::testing::TestWithParam<RowCase> {};

// Takes one pixel at a time through write, finds it in raw memory with unit, and then reads it
// back. The raw check is what pins the layout: a write and a read that shared the same wrong
// address would still agree with each other.
TEST_P(BlockRow, PixelsLandInTheConsoleUnits) {
    const RowCase& c = GetParam();
    GsMemory gs;
    for (std::uint32_t x = 0; x < c.units.size(); ++x) {
        write(gs, c.fmt, 0, c.bw, x, c.y, marker(c.fmt));
        EXPECT_EQ(unit(gs, c.fmt, c.units[x]), marker(c.fmt)) << "x " << x;
        // Nothing else in the block was touched.
        const std::uint32_t units_per_block = c.fmt == Fmt::ct32   ? 64
                                              : c.fmt == Fmt::ct16 ? 128
                                              : c.fmt == Fmt::t8   ? 256
                                                                   : 512;
        // A block is 256 bytes, hence 64 words, 128 halfwords, 256 bytes or 512 nibbles. The scan
        // covers this first block only; a stray write further away is left to the tests that
        // compare the whole memory.
        for (std::uint32_t n = 0; n < units_per_block; ++n) {
            if (n != c.units[x]) {
                // Fatal on purpose: the first stray unit ends the test, where a non-fatal check
                // could report hundreds.
                ASSERT_EQ(unit(gs, c.fmt, n), 0u) << "x " << x << " unit " << n;
            }
        }
        EXPECT_EQ(read(gs, c.fmt, 0, c.bw, x, c.y), marker(c.fmt));
        // Clears the pixel again so that the next x starts from an empty block; without this the
        // scan would trip over the previous marker.
        write(gs, c.fmt, 0, c.bw, x, c.y, 0);
    }
}

// The position in a list is x and the entry is the unit number. In ct32_row1, x = 2 is word 6, so
// bytes 24 to 27. In ct16_row0, x = 1 is halfword 2 while x = 8 is halfword 1, since the two
// halves of a row interleave. Case names become part of the test names, so they must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BlockRow,
    ::testing::Values(
        RowCase{"ct32_row0", Fmt::ct32, 1, 0, {0, 1, 4, 5, 8, 9, 12, 13}},
        RowCase{"ct32_row1", Fmt::ct32, 1, 1, {2, 3, 6, 7, 10, 11, 14, 15}},
        RowCase{"ct32_row2", Fmt::ct32, 1, 2, {16, 17, 20, 21, 24, 25, 28, 29}},
        RowCase{"ct16_row0", Fmt::ct16, 1, 0, {0, 2, 8, 10, 16, 18, 24, 26, 1, 3, 9, 11, 17, 19, 25, 27}},
        RowCase{"t8_row0", Fmt::t8, 2, 0, {0, 4, 16, 20, 32, 36, 48, 52, 2, 6, 18, 22, 34, 38, 50, 54}},
        RowCase{"t8_row2", Fmt::t8, 2, 2, {33, 37, 49, 53, 1, 5, 17, 21, 35, 39, 51, 55, 3, 7, 19, 23}},
        RowCase{"t4_row0", Fmt::t4, 2, 0, {0, 8,  32, 40, 64, 72, 96,  104, 2, 10, 34, 42, 66, 74, 98,  106,
                                           4, 12, 36, 44, 68, 76, 100, 108, 6, 14, 38, 46, 70, 78, 102, 110}},
        // Further rows of the GS's column layouts.
        RowCase{"ct32_row7", Fmt::ct32, 1, 7, {50, 51, 54, 55, 58, 59, 62, 63}},
        RowCase{"ct16_row1", Fmt::ct16, 1, 1, {4, 6, 12, 14, 20, 22, 28, 30, 5, 7, 13, 15, 21, 23, 29, 31}},
        RowCase{"ct16_row7",
                Fmt::ct16,
                1,
                7,
                {100, 102, 108, 110, 116, 118, 124, 126, 101, 103, 109, 111, 117, 119, 125, 127}},
        RowCase{
            "t8_row4", Fmt::t8, 2, 4, {96, 100, 112, 116, 64, 68, 80, 84, 98, 102, 114, 118, 66, 70, 82, 86}},
        RowCase{"t8_row11",
                Fmt::t8,
                2,
                11,
                {169, 173, 185, 189, 137, 141, 153, 157, 171, 175, 187, 191, 139, 143, 155, 159}},
        RowCase{"t8_row14",
                Fmt::t8,
                2,
                14,
                {193, 197, 209, 213, 225, 229, 241, 245, 195, 199, 211, 215, 227, 231, 243, 247}},
        RowCase{"t4_row2", Fmt::t4, 2, 2, {65, 73, 97,  105, 1, 9,  33, 41, 67, 75, 99,  107, 3, 11, 35, 43,
                                           69, 77, 101, 109, 5, 13, 37, 45, 71, 79, 103, 111, 7, 15, 39, 47}},
        RowCase{"t4_row6", Fmt::t4, 2, 6, {129, 137, 161, 169, 193, 201, 225, 233, 131, 139, 163,
                                           171, 195, 203, 227, 235, 133, 141, 165, 173, 197, 205,
                                           229, 237, 135, 143, 167, 175, 199, 207, 231, 239}},
        RowCase{"t4_row15", Fmt::t4, 2, 15, {401, 409, 433, 441, 465, 473, 497, 505, 403, 411, 435,
                                             443, 467, 475, 499, 507, 405, 413, 437, 445, 469, 477,
                                             501, 509, 407, 415, 439, 447, 471, 479, 503, 511}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BlockCase {
    const char* name;
    std::uint32_t psm, bp, bw, x, y;
    // The expected absolute block number: the base bp is included and nothing is reduced to the
    // memory's size.
    std::uint32_t block;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class BlockAddress : public ::testing::TestWithParam<BlockCase> {};

// block_address is called on the class, so these cases need no memory object and test the page and
// block arithmetic alone, without the order of pixels inside a block.
TEST_P(BlockAddress, MatchesThePageAndBlockLayout) {
    const BlockCase& c = GetParam();
    EXPECT_EQ(GsMemory::block_address(c.bp, c.bw, c.psm, c.x, c.y), c.block);
}

// A page is 32 blocks. ct32_base shows the whole sum: with 64 x 32 pages, (72, 40) is page column
// 1 of page row 1, which at bw 3 is page 1 * 3 + 1 = 4, or 128 blocks. The remainder (8, 8) is
// block 3 of the page, and base 100 makes 231. For 8-bit and 4-bit formats a page row holds bw / 2
// pages: bw 4 gives 2, so t8_page_below_bw4 is 64, and bw 1 gives 0, so lower page rows collapse
// onto the first.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BlockAddress,
    ::testing::Values(
        BlockCase{"ct32_origin", 0, 0, 1, 0, 0, 0}, BlockCase{"ct32_right", 0, 0, 1, 8, 0, 1},
        BlockCase{"ct32_down", 0, 0, 1, 0, 8, 2}, BlockCase{"ct32_right2", 0, 0, 1, 16, 0, 4},
        BlockCase{"ct32_down2", 0, 0, 1, 0, 16, 8}, BlockCase{"ct32_right4", 0, 0, 1, 32, 0, 16},
        BlockCase{"ct32_last", 0, 0, 1, 63, 31, 31}, BlockCase{"ct32_page_below_bw1", 0, 0, 1, 0, 32, 32},
        BlockCase{"ct32_page_right_bw2", 0, 0, 2, 64, 0, 32},
        BlockCase{"ct32_page_below_bw2", 0, 0, 2, 0, 32, 64},
        BlockCase{"ct32_base", 0, 100, 3, 72, 40, 100 + 32 * 4 + 3},
        BlockCase{"ct16_right", 2, 0, 1, 16, 0, 2}, BlockCase{"ct16_down", 2, 0, 1, 0, 8, 1},
        BlockCase{"ct16_right2", 2, 0, 1, 32, 0, 8}, BlockCase{"ct16_down2", 2, 0, 1, 0, 16, 4},
        BlockCase{"ct16_down4", 2, 0, 1, 0, 32, 16}, BlockCase{"ct16_last", 2, 0, 1, 63, 63, 31},
        BlockCase{"ct16_page_below_bw3", 2, 0, 3, 0, 64, 96},
        BlockCase{"ct16_page_right", 2, 0, 3, 64, 0, 32}, BlockCase{"t8_right", 19, 0, 2, 16, 0, 1},
        BlockCase{"t8_down", 19, 0, 2, 0, 16, 2}, BlockCase{"t8_last", 19, 0, 2, 127, 63, 31},
        BlockCase{"t8_page_right", 19, 0, 4, 128, 0, 32}, BlockCase{"t8_page_below_bw2", 19, 0, 2, 0, 64, 32},
        BlockCase{"t8_page_below_bw4", 19, 0, 4, 0, 64, 64},
        BlockCase{"t8_bw1_rows_collapse", 19, 0, 1, 0, 64, 0}, BlockCase{"t4_right", 20, 0, 2, 32, 0, 2},
        BlockCase{"t4_down", 20, 0, 2, 0, 16, 1}, BlockCase{"t4_last", 20, 0, 2, 127, 127, 31},
        BlockCase{"t4_page_below_bw2", 20, 0, 2, 0, 128, 32},
        BlockCase{"t4_bw1_rows_collapse", 20, 0, 1, 5, 128, 0},
        // Other codes take the layout of their family.
        BlockCase{"ct24_as_ct32", 1, 0, 1, 8, 0, 1}, BlockCase{"t8h_as_ct32", 27, 0, 1, 0, 8, 2},
        BlockCase{"t4hl_as_ct32", 36, 0, 1, 16, 0, 4}, BlockCase{"t4hh_as_ct32", 44, 0, 1, 0, 16, 8},
        BlockCase{"z32_as_ct32", 48, 0, 1, 0, 32, 32}, BlockCase{"ct16s_as_ct16", 10, 0, 1, 16, 0, 2},
        BlockCase{"z16_as_ct16", 50, 0, 1, 0, 8, 1}, BlockCase{"z16s_as_ct16", 58, 0, 1, 32, 0, 8},
        // Block numbers are not wrapped here.
        BlockCase{"unwrapped", 0, 16383, 1, 8, 0, 16384}),
    [](const auto& info) { return std::string(info.param.name); });

// Every pixel of one page hits its own unit, and together they fill the page's 8 KiB.
TEST(GsMemoryLayout, EachPageIsAPermutationOfItsUnits) {
    // Here bw is chosen so that a page row holds exactly one page, and units is 8192 bytes divided
    // by the unit size, with two nibbles to a byte for t4.
    struct Page {
        Fmt fmt;
        std::uint32_t w, h, bw, units;
    } pages[] = {{Fmt::ct32, 64, 32, 1, 2048},
                 {Fmt::ct16, 64, 64, 1, 4096},
                 {Fmt::t8, 128, 64, 2, 8192},
                 {Fmt::t4, 128, 128, 2, 16384}};
    for (const Page& p : pages) {
        // One counter per unit. The page has as many pixels as units, for example 64 * 32 = 2048
        // words, so a count of one everywhere means no two pixels collide and no unit is left out.
        std::vector<int> hits(p.units, 0);
        for (std::uint32_t y = 0; y < p.h; ++y)
            for (std::uint32_t x = 0; x < p.w; ++x) {
                std::uint32_t n = 0;
                // The byte offsets are divided by the unit size to get a unit number;
                // nibble_index4 already counts in nibbles.
                switch (p.fmt) {
                    case Fmt::ct32:
                        n = GsMemory::byte_offset32(0, p.bw, x, y) / 4;
                        break;
                    case Fmt::ct16:
                        n = GsMemory::byte_offset16(0, p.bw, x, y) / 2;
                        break;
                    case Fmt::t8:
                        n = GsMemory::byte_offset8(0, p.bw, x, y);
                        break;
                    case Fmt::t4:
                        n = GsMemory::nibble_index4(0, p.bw, x, y);
                        break;
                }
                // This has to stop the test, because n indexes hits on the next line.
                ASSERT_LT(n, p.units) << "format " << int(p.fmt) << " (" << x << ", " << y << ")";
                ++hits[n];
            }
        for (std::uint32_t n = 0; n < p.units; ++n)
            ASSERT_EQ(hits[n], 1) << "format " << int(p.fmt) << " unit " << n;
    }
}

// Checks byte order together with position: the lowest byte of the value comes first. The last two
// cases step into other blocks, 8 pixels right to block 1 at byte 256 and 8 pixels down to block 2
// at byte 512.
TEST(GsMemoryLayout, Ct32PixelsLandInTheirBytes) {
    struct {
        std::uint32_t x, y, byte;
    } cases[] = {{0, 0, 0}, {1, 0, 4}, {0, 1, 8}, {8, 0, 256}, {0, 8, 512}};
    for (const auto& c : cases) {
        // Fresh memory for each case, so a byte left by an earlier one cannot satisfy a check.
        GsMemory gs;
        gs.write32(0, 1, c.x, c.y, 0x44332211u);
        const std::uint8_t* m = gs.data();
        EXPECT_EQ(m[c.byte], 0x11) << c.x << "," << c.y;
        EXPECT_EQ(m[c.byte + 1], 0x22);
        EXPECT_EQ(m[c.byte + 2], 0x33);
        EXPECT_EQ(m[c.byte + 3], 0x44);
    }
}

// Bytes written in one format are the console's reinterpretation when read in another.
TEST(GsMemoryLayout, FormatsReinterpretTheSameBytes) {
    GsMemory gs;
    // Each byte holds its own address, so a value read back names the bytes it came from:
    // 0x07060504 is word 1, bytes 4 to 7.
    for (unsigned k = 0; k < 256; ++k) gs.data()[k] = static_cast<std::uint8_t>(k);
    EXPECT_EQ(gs.read8(0, 2, 0, 0), 0);
    EXPECT_EQ(gs.read8(0, 2, 1, 0), 4);
    EXPECT_EQ(gs.read8(0, 2, 8, 0), 2);
    EXPECT_EQ(gs.read32(0, 1, 1, 0), 0x07060504u);
    EXPECT_EQ(gs.read16(0, 1, 8, 0), 0x0302u);  // halfword 1
    EXPECT_EQ(gs.read16(0, 1, 1, 0), 0x0504u);  // halfword 2
    EXPECT_EQ(gs.read4(0, 2, 1, 0), 0x4);       // nibble 8: low half of byte 4
    EXPECT_EQ(gs.read4(0, 2, 8, 0), 0x1);       // nibble 2: low half of byte 1

    // The opposite direction: two whole words are written and then picked apart. Pixel 8 of an
    // 8-bit row is byte 2, so it shows 0xCC from the first word, while pixel 1 is byte 4, the
    // lowest byte of the second.
    GsMemory w;
    w.write32(0, 1, 0, 0, 0xDDCCBBAAu);
    w.write32(0, 1, 1, 0, 0x44332211u);
    EXPECT_EQ(w.read8(0, 2, 0, 0), 0xAA);
    EXPECT_EQ(w.read8(0, 2, 8, 0), 0xCC);
    EXPECT_EQ(w.read8(0, 2, 1, 0), 0x11);
    EXPECT_EQ(w.read16(0, 1, 0, 0), 0xBBAAu);
    EXPECT_EQ(w.read16(0, 1, 8, 0), 0xDDCCu);

    // Halfwords 0 and 1 belong to pixels 0 and 8 of the 16-bit row and together make up word 0,
    // with the later halfword on top.
    GsMemory h;
    h.write16(0, 1, 0, 0, 0x1234);
    h.write16(0, 1, 8, 0, 0x5678);
    EXPECT_EQ(h.read32(0, 1, 0, 0), 0x56781234u);

    // Both halves of byte 0 are pixels of the 4-bit layout, but far apart: the low half is (0, 0)
    // and the high half (4, 2), as in the t4_row2 table.
    GsMemory b;
    b.write8(0, 2, 0, 0, 0xAB);
    EXPECT_EQ(b.read4(0, 2, 0, 0), 0xB);  // nibble 0
    EXPECT_EQ(b.read4(0, 2, 4, 2), 0xA);  // nibble 1
}

TEST(GsMemoryLayout, NibbleWriteKeepsTheOtherNibble) {
    GsMemory gs;
    // Both halves start out nonzero and different, so a write that cleared or swapped the
    // neighbour would show.
    gs.data()[0] = 0xAB;
    gs.write4(0, 2, 4, 2, 0x5);  // nibble 1: the high half of byte 0
    EXPECT_EQ(gs.data()[0], 0x5B);
    gs.write4(0, 2, 0, 0, 0x1F);  // only the low four bits of the value are stored
    EXPECT_EQ(gs.data()[0], 0x5F);
}

TEST(GsMemoryLayout, Write16StoresTheLowHalfOfTheValue) {
    GsMemory gs;
    // Pixel 1 is halfword 2, so the value belongs in bytes 4 and 5. The check of byte 6 shows that
    // the 0xFFFF above the low half does not spill into the next halfword.
    gs.write16(0, 1, 1, 0, 0xFFFF1234u);
    EXPECT_EQ(gs.read16(0, 1, 1, 0), 0x1234);
    EXPECT_EQ(gs.data()[4], 0x34);
    EXPECT_EQ(gs.data()[5], 0x12);
    EXPECT_EQ(gs.data()[6], 0);
}

TEST(GsMemoryLayout, AddressesWrapAroundTheMemory) {
    // Block 16384 is block 0, 16385 block 1, for every layout.
    for (Fmt f : {Fmt::ct32, Fmt::ct16, Fmt::t8, Fmt::t4}) {
        const std::uint32_t bw = (f == Fmt::t8 || f == Fmt::t4) ? 2 : 1;
        GsMemory wrapped, direct;
        write(wrapped, f, 16384 + 1, bw, 3, 5, marker(f));
        write(direct, f, 1, bw, 3, 5, marker(f));
        // Comparing the entire memory proves more than reading the pixel back: the wrapped write
        // must hit the same bytes and leave the others alone.
        EXPECT_EQ(std::memcmp(wrapped.data(), direct.data(), GsMemory::kSize), 0) << int(f);
        EXPECT_EQ(read(wrapped, f, 1, bw, 3, 5), marker(f));
    }
    // A pixel of the last block's right neighbour lands at the start.
    GsMemory gs;
    // Here the base is in range and the pixel's own offset carries it out: x = 8 is one block to
    // the right, and 16383 + 1 wraps to block 0.
    gs.write32(16383, 1, 8, 0, 0x01020304u);
    EXPECT_EQ(gs.data()[0], 0x04);
    EXPECT_EQ(gs.data()[3], 0x01);
    // Far rows of a wide buffer wrap as well.
    GsMemory far;
    // The block number lies beyond twice the memory's size, so subtracting the size once would not
    // be enough to wrap it.
    far.write8(0, 63, 5, 64 * 40, 0x77);  // page 31 x 40 = 1240 pages, block 39680 = 16384 * 2 + 6912
    EXPECT_EQ(far.read8(6912, 63, 5, 0), 0x77);
}

// With bw 1 the page row contributes 1 / 2 = 0 pages, so only the row within the page counts: row
// 64 of an 8-bit buffer is row 0, and row 137 of a 4-bit one is row 9.
TEST(GsMemoryLayout, NarrowIndexedBuffersFoldRowsOfPagesOntoTheFirst) {
    GsMemory gs;
    gs.write8(0, 1, 3, 64, 0x42);
    EXPECT_EQ(gs.read8(0, 1, 3, 0), 0x42);
    gs.write4(0, 1, 7, 128 + 9, 0xC);
    EXPECT_EQ(gs.read4(0, 1, 7, 9), 0xC);
}

TEST(GsMemory, CopiesAreIndependentSnapshots) {
    GsMemory a;
    a.write32(5, 1, 0, 0, 1);
    // The copy must own its bytes. If the two objects shared storage, the write to b would show up
    // in a.
    GsMemory b = a;
    b.write32(5, 1, 0, 0, 2);
    EXPECT_EQ(a.read32(5, 1, 0, 0), 1u);
    EXPECT_EQ(b.read32(5, 1, 0, 0), 2u);
    EXPECT_EQ(GsMemory().bytes().size(), GsMemory::kSize);
}

// --- whole-block writes --------------------------------------------------------------------------

struct BlockWriteCase {
    const char* name;
    std::uint32_t psm;
    // Selects the single-pixel writer that serves as reference, which need not match the name:
    // ct24 is compared with 32-bit writes, so a block write with that code stores the fourth byte
    // too.
    Fmt fmt;
    std::uint32_t w, h, bw;  // block size, and a buffer width that puts the block at the buffer's origin
};

void PrintTo(const BlockWriteCase& c, std::ostream* os) { *os << c.name; }

class WriteBlock : public ::testing::TestWithParam<BlockWriteCase> {};

// A whole-block write puts every pixel where single-pixel writes of the same image put them.
TEST_P(WriteBlock, MatchesSinglePixelWrites) {
    const BlockWriteCase& c = GetParam();
    // Offset and stride count pixels, not bytes. The gap of 5 after each row exposes code that
    // assumes packed rows. For t4 the stride is 37 and the offset 77, both odd, so source rows
    // start alternately in the high and the low nibble.
    const std::size_t stride = c.w + 5, offset = 2 * stride + 3;
    const std::size_t pixels = offset + c.h * stride;
    const std::size_t bytes_per_pixel = c.fmt == Fmt::ct32 ? 4 : c.fmt == Fmt::ct16 ? 2 : 1;
    // Two 4-bit pixels share a byte, so an odd count is rounded up.
    std::vector<std::uint8_t> src(c.fmt == Fmt::t4 ? (pixels + 1) / 2 : pixels * bytes_per_pixel);
    // The odd multiplier keeps the byte pattern from repeating within 256 bytes, so displaced
    // source data gives different pixels.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 131 + 7);

    const std::uint32_t block = 777;
    GsMemory by_block, by_pixel;
    // The reference below is written at the plain block number, so equality also shows that
    // write_block reduces its block number.
    by_block.write_block(block + 16384, c.psm, src, offset, stride);  // the number wraps
    for (std::uint32_t y = 0; y < c.h; ++y)
        for (std::uint32_t x = 0; x < c.w; ++x) {
            const std::size_t i = offset + y * stride + x;
            std::uint32_t v = 0;
            switch (c.fmt) {
                case Fmt::ct32:
                    std::memcpy(&v, &src[i * 4], 4);
                    break;
                case Fmt::ct16:
                    v = src[i * 2] | src[i * 2 + 1] << 8;
                    break;
                case Fmt::t8:
                    v = src[i];
                    break;
                case Fmt::t4:
                    v = (src[i / 2] >> ((i & 1) * 4)) & 0xF;
                    break;
            }
            write(by_pixel, c.fmt, block, c.bw, x, y, v);
        }
    EXPECT_EQ(std::memcmp(by_block.data(), by_pixel.data(), GsMemory::kSize), 0);

    // A source one byte too short for the block is refused before anything is written.
    GsMemory untouched;
    // The last pixel needed ends at offset + (h - 1) * stride + w; the gap after the final row is
    // not required. For ct32 that is 29 + 7 * 13 + 8 = 128 pixels, or 512 bytes; for t4 it is 664
    // nibbles, or 332 bytes.
    const std::size_t needed = c.fmt == Fmt::t4 ? (offset + (c.h - 1) * stride + c.w + 1) / 2
                                                : (offset + (c.h - 1) * stride + c.w) * bytes_per_pixel;
    const std::span<const std::uint8_t> short_src(src.data(), needed - 1);
    try {
        untouched.write_block(block, c.psm, short_src, offset, stride);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "GS block write: data shorter than the block");
    }
    // Compared with fresh memory, this shows that the length check comes before the first store.
    // In this write_block differs from upload, which stores pixels until its data runs out.
    EXPECT_EQ(std::memcmp(untouched.data(), GsMemory().data(), GsMemory::kSize), 0);
    // The exact length must be accepted, which fixes the limit from both sides. There is no
    // expectation because an exception escaping the test would fail it.
    GsMemory exact;
    exact.write_block(block, c.psm, std::span<const std::uint8_t>(src.data(), needed), offset, stride);
}

INSTANTIATE_TEST_SUITE_P(Families, WriteBlock,
                         ::testing::Values(BlockWriteCase{"ct32", 0, Fmt::ct32, 8, 8, 1},
                                           BlockWriteCase{"ct24", 1, Fmt::ct32, 8, 8, 1},
                                           BlockWriteCase{"ct16", 2, Fmt::ct16, 16, 8, 1},
                                           BlockWriteCase{"ct16s", 10, Fmt::ct16, 16, 8, 1},
                                           BlockWriteCase{"t8", 19, Fmt::t8, 16, 16, 2},
                                           BlockWriteCase{"t4", 20, Fmt::t4, 32, 16, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- rectangle uploads ---------------------------------------------------------------------------

struct UploadCase {
    const char* name;
    std::uint32_t psm;
    Fmt fmt;
    // Must span the rectangle used below, which reaches x = 97. At bw 1 a 32-bit pixel at x = 64
    // would share its address with x = 0 one page row down, and the read-back would find
    // overwritten pixels.
    std::uint32_t bw;
};

void PrintTo(const UploadCase& c, std::ostream* os) { *os << c.name; }

class Upload : public ::testing::TestWithParam<UploadCase> {};

// Extracts pixel i from a tightly packed source in which pixels follow one another in reading
// order. It gives the value upload is expected to store, without any GS addressing.
std::uint32_t source_pixel(const std::vector<std::uint8_t>& src, Fmt f, std::size_t i) {
    switch (f) {
        case Fmt::ct32:
            return std::uint32_t(src[i * 4]) | src[i * 4 + 1] << 8 | src[i * 4 + 2] << 16 |
                   std::uint32_t(src[i * 4 + 3]) << 24;
        case Fmt::ct16:
            return std::uint32_t(src[i * 2]) | src[i * 2 + 1] << 8;
        case Fmt::t8:
            return src[i];
        default:
            return (src[i / 2] >> ((i & 1) * 4)) & 0xF;
    }
}

// The size of a packed source. Only the total is rounded up for t4, as rows are not padded: 37 *
// 41 = 1517 pixels take 759 bytes.
std::size_t source_bytes(Fmt f, std::size_t pixels) {
    switch (f) {
        case Fmt::ct32:
            return pixels * 4;
        case Fmt::ct16:
            return pixels * 2;
        case Fmt::t8:
            return pixels;
        default:
            return (pixels + 1) / 2;
    }
}

// An odd-sized rectangle away from the origin, crossing block and page edges, reads back pixel for
// pixel (for PSMT4 with rows that start in the high nibble).
TEST_P(Upload, RectangleReadsBackAtItsPosition) {
    const UploadCase& c = GetParam();
    // The rectangle covers x 61 to 97 and y 29 to 69. That crosses page edges at x = 64 and y = 32
    // for ct32 and at y = 64 for t8; t4 pages are 128 pixels each way, so there it crosses block
    // edges only.
    const std::uint32_t x0 = 61, y0 = 29, w = 37, h = 41, bp = 96;
    std::vector<std::uint8_t> src(source_bytes(c.fmt, std::size_t(w) * h));
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 73 + 19);
    GsMemory gs;
    gs.upload(bp, c.bw, c.psm, x0, y0, w, h, src);
    // Reading starts only after the whole upload, so a pixel overwritten by a later one would be
    // noticed.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(read(gs, c.fmt, bp, c.bw, x0 + x, y0 + y),
                      source_pixel(src, c.fmt, std::size_t(y) * w + x))
                << x << "," << y;
    // Nothing outside the rectangle changed: clearing it through single writes leaves zero memory.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) write(gs, c.fmt, bp, c.bw, x0 + x, y0 + y, 0);
    EXPECT_EQ(std::memcmp(gs.data(), GsMemory().data(), GsMemory::kSize), 0);
}

// A span one byte short writes every pixel but the last, then fails.
TEST_P(Upload, ShortDataWritesThePixelsBeforeTheMissingOne) {
    const UploadCase& c = GetParam();
    // The odd pixel count matters for t4: 9 pixels take 5 bytes, so dropping one byte loses
    // exactly pixel 8. With an even count two pixels would go missing and the loop below would
    // fail.
    const std::uint32_t w = 3, h = 3;
    std::vector<std::uint8_t> src(source_bytes(c.fmt, w * h));
    // The bytes run from 0x11 to 0xFF with both nibbles nonzero, so a pixel that was written can
    // never be mistaken for untouched memory.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(0x11 * (i % 15 + 1));
    src.pop_back();
    GsMemory gs;
    try {
        gs.upload(0, c.bw, c.psm, 0, 0, w, h, src);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "GS upload: data shorter than the rectangle");
    }
    for (std::uint32_t i = 0; i + 1 < w * h; ++i)
        EXPECT_EQ(read(gs, c.fmt, 0, c.bw, i % w, i / w), source_pixel(src, c.fmt, i)) << i;
    // For ct32 three of the last pixel's four bytes are present, yet it stays zero: an incomplete
    // pixel is not stored in part.
    EXPECT_EQ(read(gs, c.fmt, 0, c.bw, w - 1, h - 1), 0u);
}

INSTANTIATE_TEST_SUITE_P(Formats, Upload,
                         ::testing::Values(UploadCase{"ct32", 0, Fmt::ct32, 2},
                                           UploadCase{"ct16", 2, Fmt::ct16, 2},
                                           UploadCase{"t8", 19, Fmt::t8, 2},
                                           UploadCase{"t4", 20, Fmt::t4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GsUpload, RefusesOtherFormatsUnlessTheRectangleIsEmpty) {
    const std::vector<std::uint8_t> src(64, 0xFF);
    // upload takes fewer formats than write_block, which accepts codes 1 and 10 in the suite
    // above.
    for (std::uint32_t psm : {1u, 10u, 27u, 48u}) {
        GsMemory gs;
        try {
            gs.upload(0, 1, psm, 0, 0, 2, 2, src);
            FAIL() << "psm " << psm;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "GS upload: unsupported PSM");
        }
        // An empty rectangle is accepted before the format is looked at, whether the width or the
        // height is zero, and with height zero even without any source data.
        EXPECT_NO_THROW(gs.upload(0, 1, psm, 0, 0, 0, 2, src));
        EXPECT_NO_THROW(gs.upload(0, 1, psm, 0, 0, 2, 0, {}));
        // Holds for the refused call as well as the empty ones, since they used the same memory.
        EXPECT_EQ(std::memcmp(gs.data(), GsMemory().data(), GsMemory::kSize), 0);
    }
}

TEST(GsUpload, OddWidthNibbleRowsStartInTheHighNibble) {
    // 3 x 2 pixels: nibbles 0..5 of bytes 0x21, 0x43, 0x65.
    const std::vector<std::uint8_t> src{0x21, 0x43, 0x65};
    GsMemory gs;
    // The second row continues right after the first, without padding to a byte: pixel (0, 1) is
    // nibble 3, the high half of 0x43, and pixel (2, 1) is nibble 5, the high half of 0x65.
    gs.upload(0, 2, 20, 0, 0, 3, 2, src);
    EXPECT_EQ(gs.read4(0, 2, 0, 0), 1);
    EXPECT_EQ(gs.read4(0, 2, 2, 0), 3);
    EXPECT_EQ(gs.read4(0, 2, 0, 1), 4);
    EXPECT_EQ(gs.read4(0, 2, 2, 1), 6);
}

}  // namespace
