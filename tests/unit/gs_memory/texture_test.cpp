/*
 * Checks decoding of textures from GS memory into RGBA8 pixels. Most tests write texels and, for
 * indexed formats, a CLUT through the GsMemory accessors or upload, then decode with decode_tex0
 * or decode_texture and compare pixel by pixel. Parameterised suites cover colour conversion, the
 * choice of CLUT entry, whole pictures and block addressing on random memory. The remaining tests
 * cover size and format limits and the texture numbers, which come from one counter shared by the
 * whole process.
 */
#include "game/gfx/texture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using mr::DecodedTexture;
using mr::GsMemory;

std::uint64_t tex0(std::uint64_t tbp, std::uint64_t tbw, std::uint64_t psm, std::uint64_t tw,
                   std::uint64_t th, std::uint64_t cbp = 0, std::uint64_t cpsm = 0, std::uint64_t csa = 0) {
    // The fields are not masked, so a value too large for its field would spill into the next one.
    // As an example, tex0(10, 1, 0, 0, 0) is 10 | 1 << 14 = 0x400A. The defaults select a 32-bit
    // CLUT at block 0 with CSA 0.
    return tbp | tbw << 14 | psm << 20 | tw << 26 | th << 30 | cbp << 37 | cpsm << 51 | csa << 56;
}

// Red is the lowest byte, so rgba(0x11, 0x22, 0x33, 255) is 0xFF332211. Each argument must be at
// most 255, or it runs into the next channel.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

template <class F>
void expect_error(F&& f, const char* text) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (const std::runtime_error& e) {
        // Compares the characters, not the two pointers.
        EXPECT_STREQ(e.what(), text);
    }
}

// --- colour conversion ---------------------------------------------------------------------------

struct ColourCase {
    const char* name;
    std::uint32_t psm;
    // The raw pixel as written to GS memory; for PSM 2 only 16 bits are meaningful.
    std::uint32_t stored;
    std::uint32_t decoded;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class Colour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colour, ConvertsToRgba8) {
    const ColourCase& c = GetParam();
    GsMemory gs;
    if (c.psm == 0)
        gs.write32(10, 1, 0, 0, c.stored);
    else
        gs.write16(10, 1, 0, 0, c.stored);
    // A TW and TH of 0 are powers of two, so this is a 1 x 1 texture that holds just the stored
    // pixel.
    const DecodedTexture t = mr::decode_tex0(gs, tex0(10, 1, c.psm, 0, 0));
    ASSERT_EQ(t.pixels.size(), 1u);
    EXPECT_EQ(t.pixels[0], c.decoded) << std::hex << t.pixels[0];
}

// A 32-bit alpha is doubled and capped: 0x40 gives 0x80, 0x7F gives 0xFE, and from 0x80 on the
// result is 255. A 16-bit colour shifts each 5-bit channel left by 3, so 31 becomes 248 and not
// 255, and its top bit alone chooses alpha 255 or 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Colour,
    ::testing::Values(ColourCase{"ct32_alpha_80", 0, 0x80332211u, rgba(0x11, 0x22, 0x33, 255)},
                      ColourCase{"ct32_alpha_ff", 0, 0xFF332211u, rgba(0x11, 0x22, 0x33, 255)},
                      ColourCase{"ct32_alpha_40", 0, 0x40332211u, rgba(0x11, 0x22, 0x33, 0x80)},
                      ColourCase{"ct32_alpha_7f", 0, 0x7F000000u, rgba(0, 0, 0, 0xFE)},
                      ColourCase{"ct32_alpha_0", 0, 0x00FFFFFFu, rgba(255, 255, 255, 0)},
                      ColourCase{"ct16_white_opaque", 2, 0xFFFF, rgba(248, 248, 248, 255)},
                      ColourCase{"ct16_white_clear", 2, 0x7FFF, rgba(248, 248, 248, 0)},
                      ColourCase{"ct16_red", 2, 0x001F, rgba(248, 0, 0, 0)},
                      ColourCase{"ct16_green", 2, 0x03E0, rgba(0, 248, 0, 0)},
                      ColourCase{"ct16_blue", 2, 0x7C00, rgba(0, 0, 248, 0)},
                      ColourCase{"ct16_low_bits_not_replicated", 2, 0x8421, rgba(8, 8, 8, 255)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- CLUT lookups --------------------------------------------------------------------------------

struct ClutCase {
    const char* name;
    std::uint32_t psm;   // 19 or 20
    std::uint32_t cpsm;  // 0, 2, 10 (or another code read as 32-bit)
    // Moves the start of a 4-bit lookup in steps of 16 entries, which is two rows of a CLUT 8
    // pixels wide; 8-bit lookups ignore it.
    std::uint32_t csa;
    std::uint32_t index;
    std::uint32_t clut_x, clut_y;  // the CLUT pixel that the index must select
};

void PrintTo(const ClutCase& c, std::ostream* os) { *os << c.name; }

class Clut : public ::testing::TestWithParam<ClutCase> {};

// One texel holds the index; the CLUT buffer holds one background colour everywhere except at the
// pixel that the index must select.
TEST_P(Clut, IndexSelectsTheCsm1Entry) {
    const ClutCase& c = GetParam();
    const bool sixteen = c.cpsm == 2 || c.cpsm == 10;
    // The CLUT is placed far from the texture, so filling one cannot disturb the other.
    const std::uint32_t cbp = 300, tbp = 64;
    const std::uint32_t background = sixteen ? 0x801Fu : 0x800000FFu;  // red
    const std::uint32_t selected = sixteen ? 0x83E0u : 0x4000FF00u;    // green (alpha 0x40 in 32-bit)
    GsMemory gs;
    // 64 rows are needed for the largest CSA: at 31, index 15 is in row 31 * 2 + 1 = 63.
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            if (sixteen)
                gs.write16(cbp, 1, x, y, background);
            else
                gs.write32(cbp, 1, x, y, background);
        }
    if (sixteen)
        gs.write16(cbp, 1, c.clut_x, c.clut_y, selected);
    else
        gs.write32(cbp, 1, c.clut_x, c.clut_y, selected);

    // 8 x 4 texture of index `other`, with the index at (5, 2).
    const std::uint32_t other = c.index == 1 ? 2 : 1;
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            const std::uint32_t v = (x == 5 && y == 2) ? c.index : other;
            if (c.psm == 19)
                gs.write8(tbp, 2, x, y, v);
            else
                gs.write4(tbp, 2, x, y, v);
        }
    const DecodedTexture t = mr::decode_tex0(gs, tex0(tbp, 2, c.psm, 3, 2, cbp, c.cpsm, c.csa));
    ASSERT_EQ(t.width, 8);
    ASSERT_EQ(t.height, 4);
    const std::uint32_t want_bg = sixteen ? rgba(248, 0, 0, 255) : rgba(255, 0, 0, 255);
    // The 32-bit green has alpha 0x40, expected as 0x80, which shows that the alpha conversion
    // also applies to colours taken from the CLUT.
    const std::uint32_t want_sel = sixteen ? rgba(0, 248, 0, 255) : rgba(0, 255, 0, 0x80);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(t.pixels[y * 8 + x], (x == 5 && y == 2) ? want_sel : want_bg) << x << "," << y;
}

// For 4-bit textures the entry is at x = index % 8 and y = index / 8 + 2 * CSA: index 9 with CSA 1
// is at (1, 3). For 8-bit textures the CLUT is 16 wide and bits 3 and 4 of the index trade places:
// index 8 becomes 16, at (0, 1), index 40 becomes 48, at (0, 3), and index 200 becomes 208, at (0,
// 13).
INSTANTIATE_TEST_SUITE_P(
    Csm1, Clut,
    ::testing::Values(
        ClutCase{"t4_c32_first_row", 20, 0, 0, 5, 5, 0}, ClutCase{"t4_c32_second_row", 20, 0, 0, 13, 5, 1},
        ClutCase{"t4_c32_csa1_first", 20, 0, 1, 0, 0, 2}, ClutCase{"t4_c32_csa1_row3", 20, 0, 1, 9, 1, 3},
        ClutCase{"t4_c32_csa1_last", 20, 0, 1, 15, 7, 3}, ClutCase{"t4_c32_csa31", 20, 0, 31, 15, 7, 63},
        ClutCase{"t4_c16", 20, 2, 0, 10, 2, 1}, ClutCase{"t4_c16_csa2", 20, 2, 2, 3, 3, 4},
        ClutCase{"t4_c16s", 20, 10, 1, 4, 4, 2}, ClutCase{"t4_cpsm_other_as_32", 20, 1, 0, 6, 6, 0},
        ClutCase{"t8_c32_index8", 19, 0, 0, 8, 0, 1}, ClutCase{"t8_c32_index16", 19, 0, 0, 16, 8, 0},
        ClutCase{"t8_c32_index7", 19, 0, 0, 7, 7, 0}, ClutCase{"t8_c32_index24", 19, 0, 0, 24, 8, 1},
        ClutCase{"t8_c32_index255", 19, 0, 0, 255, 15, 15}, ClutCase{"t8_c32_index40", 19, 0, 0, 40, 0, 3},
        ClutCase{"t8_c32_csa_ignored", 19, 0, 3, 8, 0, 1}, ClutCase{"t8_c16_index8", 19, 2, 0, 8, 0, 1},
        ClutCase{"t8_c16s_index16", 19, 10, 0, 16, 8, 0}, ClutCase{"t8_c16_index200", 19, 2, 0, 200, 0, 13}),
    [](const auto& info) { return std::string(info.param.name); });

// --- whole textures ------------------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    std::uint32_t psm;
    std::uint32_t tbw;
    // Base-2 logarithms of the width and height, as in TEX0.
    std::uint32_t tw, th;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// A linear image uploaded into GS memory decodes back to the same picture, row after row from the top.
TEST_P(RoundTrip, UploadedImageDecodesToTheSamePicture) {
    const RoundTripCase& c = GetParam();
    const std::uint32_t w = 1u << c.tw, h = 1u << c.th, tbp = 512, cbp = 2000;
    GsMemory gs;
    std::array<std::uint32_t, 256> clut{};
    // The mask keeps the product out of the alpha byte, which it would reach from i = 254 on. Each
    // entry has a different low byte, so no two indices share a colour.
    for (std::uint32_t i = 0; i < 256; ++i) clut[i] = 0x80000000u | (i * 0x010305u & 0xFFFFFF);
    if (c.psm == 19 || c.psm == 20) {
        // CSM1 placement of the CLUT, written as 32-bit colours.
        for (std::uint32_t i = 0; i < (c.psm == 19 ? 256u : 16u); ++i) {
            // Swaps bits 3 and 4 for the 256-entry CLUT: 0xE7 keeps the other bits, so 8 goes to
            // 16, 16 to 8, and 24 stays at 24. The 16-entry CLUT is stored in plain order.
            const std::uint32_t j = c.psm == 19 ? ((i & 0xE7) | ((i & 8) << 1) | ((i >> 1) & 8)) : i;
            const std::uint32_t cw = c.psm == 19 ? 16 : 8;
            gs.write32(cbp, 1, j % cw, j / cw, clut[i]);
        }
    }
    std::vector<std::uint8_t> src;
    std::vector<std::uint32_t> want(std::size_t(w) * h);
    for (std::uint32_t i = 0; i < w * h; ++i) {
        // Multiplying by a large odd number, modulo 2^32, scatters the values so that neighbouring
        // pixels differ. Pixel 1 gets 0x9E3779B1: index 0x9E in the 8-bit format and 9 in the
        // 4-bit one, both taken from the top bits.
        const std::uint32_t v = i * 2654435761u;
        switch (c.psm) {
            case 0:
                for (int k = 0; k < 4; ++k) src.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
                // Repeats the alpha rule independently of the decoder: double it, and use 255 from
                // 128 on.
                want[i] = (v & 0xFFFFFF) | ((v >> 24) >= 128 ? 255u : (v >> 24) * 2) << 24;
                break;
            case 2:
                src.push_back(static_cast<std::uint8_t>(v));
                src.push_back(static_cast<std::uint8_t>(v >> 8));
                want[i] =
                    rgba((v & 31) << 3, ((v >> 5) & 31) << 3, ((v >> 10) & 31) << 3, (v & 0x8000) ? 255 : 0);
                break;
            case 19:
                src.push_back(static_cast<std::uint8_t>(v >> 24));
                // The CLUT colours have alpha 0x80, which decodes to 255, so setting the whole
                // alpha byte gives the expected pixel.
                want[i] = clut[v >> 24] | 0xFF000000u;
                break;
            default:
                // An even pixel opens a new byte and fills its low half, and the odd one after it
                // fills the high half. Pixels 0 and 1, with indices 0 and 9, give the byte 0x90.
                if (i % 2 == 0) src.push_back(0);
                src.back() = static_cast<std::uint8_t>(src.back() | ((v >> 28) << ((i % 2) * 4)));
                want[i] = clut[v >> 28] | 0xFF000000u;
                break;
        }
    }
    gs.upload(tbp, c.tbw, c.psm, 0, 0, w, h, src);
    const DecodedTexture t = mr::decode_tex0(gs, tex0(tbp, c.tbw, c.psm, c.tw, c.th, cbp, 0, 0));
    EXPECT_EQ(t.width, static_cast<std::int32_t>(w));
    EXPECT_EQ(t.height, static_cast<std::int32_t>(h));
    ASSERT_EQ(t.pixels.size(), want.size());
    // Stops at the first wrong pixel, since an addressing error would otherwise report thousands.
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(t.pixels[i], want[i]) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         ::testing::Values(RoundTripCase{"ct32_128x64", 0, 2, 7, 6},
                                           RoundTripCase{"ct16_64x128", 2, 1, 6, 7},
                                           RoundTripCase{"t8_256x32", 19, 4, 8, 5},
                                           RoundTripCase{"t4_128x256", 20, 2, 7, 8},
                                           RoundTripCase{"t4_32x16_narrow", 20, 1, 5, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Decoding walks whole blocks; every pixel must still come from the address that the per-pixel
// accessors give, on random memory, for every format, with buffers that wrap around the 4 MiB,
// narrower buffers than the texture, textures smaller than one block and odd buffer widths.
struct AddressCase {
    const char* name;
    // Width and height are in pixels here, not logarithms, because this suite calls decode_texture
    // directly and builds no TEX0.
    std::uint32_t psm, tbp, tbw, w, h;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class BlockWalk : public ::testing::TestWithParam<AddressCase> {};

TEST_P(BlockWalk, EveryPixelComesFromItsOwnAddress) {
    const AddressCase& c = GetParam();
    const std::uint32_t cbp = 9000;
    GsMemory gs;
    // Mixes format and base into the seed, so the cases run on different memory contents that are
    // still the same in every run.
    std::uint32_t seed = 0x9E3779B9u ^ c.psm ^ (c.tbp << 8);
    for (std::size_t i = 0; i < GsMemory::kSize; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates.
        gs.data()[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    // A known CLUT (CSM1 placement, 32-bit colours) for the indexed formats.
    std::array<std::uint32_t, 256> clut{};
    for (std::uint32_t i = 0; i < 256; ++i) clut[i] = 0x80000000u | (i * 0x0A0B0Cu & 0xFFFFFF);
    for (std::uint32_t i = 0; i < (c.psm == 19 ? 256u : 16u); ++i) {
        const std::uint32_t j = c.psm == 19 ? ((i & 0xE7) | ((i & 8) << 1) | ((i >> 1) & 8)) : i;
        const std::uint32_t cw = c.psm == 19 ? 16 : 8;
        // The CLUT must be written after the random fill, which would erase it, and before
        // decoding. Should it overlap the texture, nothing breaks, because the expected values are
        // read from the same finished memory.
        gs.write32(cbp, 1, j % cw, j / cw, clut[i]);
    }
    std::vector<std::uint32_t> got;
    mr::decode_texture(gs, got, c.tbp, c.tbw, c.psm, static_cast<std::int32_t>(c.w),
                       static_cast<std::int32_t>(c.h), cbp, 0, 0);
    ASSERT_EQ(got.size(), std::size_t(c.w) * c.h);
    for (std::uint32_t y = 0; y < c.h; ++y) {
        for (std::uint32_t x = 0; x < c.w; ++x) {
            std::uint32_t want;
            switch (c.psm) {
                case 0: {
                    // The accessor works out the address of this one pixel, so it serves as the
                    // reference for the decoder's walk over blocks.
                    const std::uint32_t v = gs.read32(c.tbp, c.tbw, x, y);
                    want = (v & 0xFFFFFF) | ((v >> 24) >= 128 ? 255u : (v >> 24) * 2) << 24;
                    break;
                }
                case 2: {
                    const std::uint32_t v = gs.read16(c.tbp, c.tbw, x, y);
                    want = rgba((v & 31) << 3, ((v >> 5) & 31) << 3, ((v >> 10) & 31) << 3,
                                (v & 0x8000) ? 255 : 0);
                    break;
                }
                case 19:
                    want = clut[gs.read8(c.tbp, c.tbw, x, y)] | 0xFF000000u;
                    break;
                default:
                    want = clut[gs.read4(c.tbp, c.tbw, x, y)] | 0xFF000000u;
                    break;
            }
            ASSERT_EQ(got[std::size_t(y) * c.w + x], want) << "pixel (" << x << ", " << y << ")";
        }
    }
}

// The wrapping cases start close to block 16384, the end of 4 MiB in 256-byte blocks: from base
// 16380 the fifth block is block 0 again. A buffer width of 0 is included too, where the decoder
// must agree with what read16 does for that width.
INSTANTIATE_TEST_SUITE_P(
    Formats, BlockWalk,
    ::testing::Values(
        AddressCase{"ct32_256x128", 0, 100, 4, 256, 128}, AddressCase{"ct32_wraps", 0, 16380, 3, 128, 64},
        AddressCase{"ct32_4x2", 0, 7, 1, 4, 2}, AddressCase{"ct32_narrow_buffer", 0, 33, 1, 256, 16},
        AddressCase{"ct16_128x256", 2, 64, 2, 128, 256}, AddressCase{"ct16_wraps", 2, 16370, 5, 64, 128},
        AddressCase{"ct16_8x4", 2, 3, 1, 8, 4}, AddressCase{"ct16_bw0", 2, 40, 0, 32, 16},
        AddressCase{"t8_256x256", 19, 200, 4, 256, 256}, AddressCase{"t8_wraps", 19, 16300, 3, 256, 64},
        AddressCase{"t8_odd_width_buffer", 19, 11, 5, 128, 128}, AddressCase{"t8_8x8", 19, 5, 2, 8, 8},
        AddressCase{"t4_512x256", 20, 300, 8, 512, 256}, AddressCase{"t4_wraps", 20, 16383, 3, 128, 256},
        AddressCase{"t4_16x4", 20, 1, 1, 16, 4}, AddressCase{"t4_narrow_buffer", 20, 17, 2, 256, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeTex0, RecordsTex0AndLeavesTheContentKeyZero) {
    GsMemory gs;
    gs.write32(40, 1, 3, 1, 0x80ABCDEFu);
    const std::uint64_t t0 = tex0(40, 1, 0, 2, 1) | (1ull << 34);  // TCC set: not used by decoding
    const DecodedTexture t = mr::decode_tex0(gs, t0);
    EXPECT_EQ(t.tex0, t0);
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.height, 2);
    // Decoding alone does not fill in the content key.
    EXPECT_EQ(t.content_key, 0u);
    ASSERT_EQ(t.pixels.size(), 8u);
    EXPECT_EQ(t.pixels[1 * 4 + 3], rgba(0xEF, 0xCD, 0xAB, 255));
    // This pixel was never written; the expected 0 relies on a new GsMemory being zero-filled.
    EXPECT_EQ(t.pixels[0], 0u);
}

TEST(DecodeTex0, LargestSideIs1024) {
    GsMemory gs;
    // At 32 bits per pixel a 1024 x 1024 texture fills all 4 MiB, and this is its last pixel.
    gs.write32(0, 16, 1023, 1023, 0x80010203u);
    const DecodedTexture t = mr::decode_tex0(gs, tex0(0, 16, 0, 10, 10));
    EXPECT_EQ(t.width, 1024);
    EXPECT_EQ(t.height, 1024);
    ASSERT_EQ(t.pixels.size(), 1024u * 1024u);
    EXPECT_EQ(t.pixels.back(), rgba(3, 2, 1, 255));

    // An exponent of 11 means 2048 pixels, so each side is tested alone beyond the limit, then
    // both at the field's maximum of 15.
    for (std::uint64_t value : {tex0(0, 16, 0, 11, 0), tex0(0, 16, 0, 0, 11), tex0(0, 16, 0, 15, 15)}) {
        DecodedTexture out;
        // A marker value: the size must be checked before anything is stored in the output, so a
        // failed call leaves the old width.
        out.width = 77;
        expect_error([&] { mr::decode_tex0(out, gs, value); }, "decode_tex0: texture larger than 1024");
        EXPECT_EQ(out.width, 77);  // the output is left as it was
    }
}

TEST(DecodeTex0, RefusesFormatsOtherThanTheFourLayouts) {
    GsMemory gs;
    // PSM 10 is refused as a picture format, although the lookups above accept it as a CLUT
    // format.
    for (std::uint64_t psm : {1ull, 10ull, 27ull, 48ull})
        expect_error([&] { mr::decode_tex0(gs, tex0(0, 1, psm, 2, 2)); }, "decode_texture: unsupported PSM");
    std::vector<std::uint32_t> out;
    expect_error([&] { mr::decode_texture(gs, out, 0, 1, 1, 4, 4, 0, 0, 0); },
                 "decode_texture: unsupported PSM");
}

TEST(TextureIds, EveryCallTakesTheNextNumberEvenWhenDecodingFails) {
    GsMemory gs;
    const std::uint64_t a = mr::decode_tex0(gs, tex0(0, 1, 0, 0, 0)).id;
    // This call fails on the size and the next on the format. Each still uses up a number, so the
    // number is taken before either check.
    EXPECT_THROW(mr::decode_tex0(gs, tex0(0, 1, 0, 11, 0)), std::runtime_error);
    EXPECT_THROW(mr::decode_tex0(gs, tex0(0, 1, 1, 0, 0)), std::runtime_error);
    const std::uint64_t b = mr::next_texture_id();
    const std::uint64_t c = mr::decode_tex0(gs, tex0(0, 1, 0, 0, 0)).id;
    EXPECT_GE(a, 1u);
    // Numbers are compared relative to a, because other tests in the same process may have
    // advanced the counter. The two failures took a + 1 and a + 2.
    EXPECT_EQ(b, a + 3);
    EXPECT_EQ(c, a + 4);
}

TEST(TextureIds, AreUniqueAcrossThreads) {
    constexpr int kThreads = 4, kEach = 20000;
    // Sized before the threads start, so each thread appends only to its own inner vector and the
    // outer one never moves.
    std::vector<std::vector<std::uint64_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, t] {
            for (int i = 0; i < kEach; ++i) got[t].push_back(mr::next_texture_id());
        });
    // All threads must finish before their vectors are read below.
    for (auto& th : threads) th.join();
    std::set<std::uint64_t> all;
    for (const auto& v : got) all.insert(v.begin(), v.end());
    // The set drops duplicates, so a number handed out twice would leave fewer than 80000 entries.
    EXPECT_EQ(all.size(), std::size_t(kThreads) * kEach);
}

}  // namespace
