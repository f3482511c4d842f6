/*
 * Checks how a TextureBank reads a chain of records, each with an optional CLUT transfer and an
 * image transfer, and how it writes them into GS memory. The tests describe records as TibRecord
 * values, turn them into bytes with build_texture_bank, and sometimes cut or patch those bytes
 * before parsing. Parsing tests compare fields, offsets and exact error texts; upload tests read
 * the GS memory back or decode a texture from it. Bounds are checked when the bank is constructed,
 * while an unusable pixel format or too little pixel data shows up only in upload.
 */
#include "game/gfx/texture_bank.hpp"

#include "game/gfx/texture.hpp"
#include "tests/support/texture_bank_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mr::GsMemory;
using mr::TextureBank;
using mr::test::TibRecord;
using mr::test::TibTransfer;

// A PSMT4 picture of w x h with a 16-colour 32-bit CLUT, the CLUT 8 x 2 pixels.
TibRecord t4_record(std::uint16_t image_dbp, std::uint16_t clut_dbp, std::uint16_t w, std::uint16_t h,
                    std::uint8_t first_index) {
    TibRecord r;
    r.psm = 20;
    TibTransfer clut;
    clut.format = 0;
    clut.dbp = clut_dbp;
    clut.rrw = 8;
    clut.rrh = 2;
    for (std::uint32_t i = 0; i < 16; ++i) {
        // Entry i is a grey with alpha 0x80, which the decoder turns into 255. Entry 5 is
        // 0x804B4B4B, since 5 * 0x0F = 0x4B, so a wrong index shows as a wrong grey.
        const std::uint32_t colour = 0x80000000u | (i * 0x000F0F0Fu);
        // The colour goes in low byte first, so red leads and alpha comes last; 16 entries give 64
        // bytes, the size that the offset sums in the tests below count on.
        for (int k = 0; k < 4; ++k) clut.data.push_back(static_cast<std::uint8_t>(colour >> (8 * k)));
    }
    r.clut = clut;
    TibTransfer image;
    image.format = 2;  // DBW
    image.dbp = image_dbp;
    image.rrw = w;
    image.rrh = h;
    std::vector<std::uint8_t> indices;
    // The indices count up from first_index and wrap at 16, row after row: with first_index 5 the
    // first row starts 5, 6, 7 and returns to 0 at pixel 11.
    for (std::uint32_t i = 0; i < std::uint32_t(w) * h; ++i)
        indices.push_back(static_cast<std::uint8_t>((first_index + i) & 15));
    // Two indices share a byte, so an 8 x 8 picture takes 32 bytes and a 16 x 8 picture 64.
    image.data = mr::test::pack_nibbles(indices);
    r.image = image;
    return r;
}

// Passes only if f throws a std::runtime_error with exactly this text. An exception of another
// type is not caught here and fails the test through the framework.
template <class F>
void expect_error(F&& f, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

TEST(TextureBankParse, ReadsTheRecordChainAndItsTransfers) {
    TibRecord first = t4_record(0x4000 | 40, 0x4000 | 7, 16, 8, 0);  // bits above the 14-bit DBP are ignored
    first.psm = 0xFFC0 | 20;                                         // only the low 6 bits are the PSM
    // For a CLUT the low 6 bits of the format are its PSM, here 2, whereas for an image the same
    // field gives the buffer width, here 4. The CLUT data stays at 64 bytes although 8 x 2 16-bit
    // pixels need only 32: parsing reports the stored size and does not derive one from the
    // rectangle.
    first.clut->format = 0xFFC0 | 2;
    first.image->format = 0xFFC0 | 4;
    first.image->rrw = 0x4000 | 16;  // high 4 bits: log2 of the width, not used here
    first.image->rrh = 0x3000 | 8;
    first.clut->dsax = 0;
    first.clut->dsay = 2;
    TibRecord second;
    second.psm = 0;
    TibTransfer image;
    image.format = 1;
    image.dbp = 100;
    image.dsax = 12;
    image.dsay = 34;
    image.rrw = 2;
    image.rrh = 1;
    image.data.assign(8, 0x55);
    second.image = image;
    std::vector<std::uint32_t> offsets;
    // The builder also reports where each record starts, so the checks on the second record need
    // not assume how much padding follows the first.
    const std::vector<std::uint8_t> bytes = mr::test::build_texture_bank({first, second}, &offsets);

    const TextureBank bank(bytes);
    ASSERT_EQ(bank.records().size(), 2u);
    const auto& r0 = bank.records()[0];
    EXPECT_EQ(r0.offset, 0u);
    EXPECT_EQ(r0.image_psm, 20u);
    EXPECT_EQ(r0.clut.psm, 2u);
    // The CLUT's buffer width is not stored in the record: a CLUT that is present gets 16, and an
    // absent one keeps 0, as the second record shows.
    EXPECT_EQ(r0.clut.dbw, 16u);
    EXPECT_EQ(r0.clut.dbp, 7u);
    EXPECT_EQ(r0.clut.dsay, 2u);
    EXPECT_EQ(r0.clut.rrw, 8u);
    EXPECT_EQ(r0.clut.rrh, 2u);
    EXPECT_EQ(r0.clut.data_offset, 32u);  // record header, CLUT header
    EXPECT_EQ(r0.clut.data_size, 64u);
    // The image's PSM comes from the record header, because its own format field is taken up by
    // the buffer width.
    EXPECT_EQ(r0.image.psm, 20u);
    EXPECT_EQ(r0.image.dbw, 4u);
    EXPECT_EQ(r0.image.dbp, 40u);
    EXPECT_EQ(r0.image.rrw, 16u);
    EXPECT_EQ(r0.image.rrh, 8u);
    // The image header follows the CLUT data, so the image data starts at 32 + 64 + 16 = 112.
    EXPECT_EQ(r0.image.data_offset, 32u + 64u + 16u);
    EXPECT_EQ(r0.image.data_size, 64u);

    const auto& r1 = bank.records()[1];
    EXPECT_EQ(r1.offset, offsets[1]);
    EXPECT_EQ(r1.image_psm, 0u);
    EXPECT_EQ(r1.clut.rrw, 0u);  // absent: all zero
    EXPECT_EQ(r1.clut.data_offset, 0u);
    EXPECT_EQ(r1.clut.dbw, 0u);
    EXPECT_EQ(r1.image.dbw, 1u);
    EXPECT_EQ(r1.image.dbp, 100u);
    EXPECT_EQ(r1.image.dsax, 12u);
    EXPECT_EQ(r1.image.dsay, 34u);
    // Without a CLUT the image header comes straight after the record header, so the data starts
    // 16 + 16 bytes into the record.
    EXPECT_EQ(r1.image.data_offset, offsets[1] + 32u);
    EXPECT_EQ(r1.image.data_size, 8u);
}

TEST(TextureBankParse, KeepsItsOwnCopyOfTheBytes) {
    // A bank as it lies in EE memory: other data follows it in the same buffer.
    std::vector<std::uint8_t> memory = mr::test::build_texture_bank({t4_record(0, 32, 8, 8, 0)});
    const std::size_t bank_size = memory.size();
    // The tail is filled with 0xEE so that it cannot pass for a record: reading on into it would
    // fail the magic check instead of giving one record.
    memory.resize(bank_size + 64, 0xEE);
    const TextureBank bank(std::span<const std::uint8_t>(memory.data(), memory.size()));
    ASSERT_EQ(bank.records().size(), 1u);
    std::vector<std::uint8_t> before(memory.begin(), memory.end());
    // Wiping the source after construction is what proves the copy: a bank that only kept the span
    // would now return zeros. The comparison covers the 64 tail bytes too, since the bank was
    // given the whole buffer.
    std::fill(memory.begin(), memory.end(), 0);
    EXPECT_TRUE(std::equal(bank.bytes().begin(), bank.bytes().end(), before.begin(), before.end()));
}

struct BankErrorCase {
    const char* name;
    // Builds the input when the test body runs, so each case can patch or cut its own bytes.
    std::function<std::vector<std::uint8_t>()> make;
    const char* error;  // nullptr: parses
    // Compared only when error is null; refused inputs leave it at 0.
    std::size_t records;
};

// Both records have the same picture size and therefore the same length, which lets a case below
// find the second one at half the total size.
std::vector<std::uint8_t> two_records() {
    return mr::test::build_texture_bank({t4_record(0, 32, 8, 8, 0), t4_record(64, 40, 8, 8, 3)});
}

// Makes the framework print the case name in failure messages instead of a dump of the struct's
// bytes.
void PrintTo(const BankErrorCase& c, std::ostream* os) { *os << c.name; }

class BankErrors : public ::testing::TestWithParam<BankErrorCase> {};

TEST_P(BankErrors, RefusesOrAcceptsAsTheFormatSays) {
    const BankErrorCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = c.make();
    if (c.error) {
        // The constructor does the parsing, so building the object is enough to raise the error.
        expect_error([&] { TextureBank bank(bytes); }, c.error);
    } else {
        const TextureBank bank(bytes);
        EXPECT_EQ(bank.records().size(), c.records);
    }
}

const char* const kMagic = "texture bank: record without the 0xBEC3 magic";
const char* const kTruncated = "texture bank truncated";
const char* const kPastEnd = "texture bank: transfer data past the end";

// Unless a case changes the size, a single 8 x 8 record is laid out as 16 bytes of record header,
// 16 of CLUT header, 64 of CLUT data, 16 of image header and 32 of image data, 144 in all before
// padding. The function at the end turns case names into test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BankErrors,
    ::testing::Values(BankErrorCase{"empty", [] { return std::vector<std::uint8_t>{}; }, kTruncated, 0},
                      BankErrorCase{"three_bytes",
                                    [] {
                                        // The magic occupies bytes 2 and 3, low byte first, so
                                        // three bytes end in the middle of it. This must be
                                        // reported as truncation, not as a wrong magic.
                                        return std::vector<std::uint8_t>{0x14, 0, 0xC3};
                                    },
                                    kTruncated, 0},
                      BankErrorCase{"first_magic_wrong",
                                    [] {
                                        TibRecord r = t4_record(0, 32, 8, 8, 0);
                                        r.magic = 0xBEC4;
                                        return mr::test::build_texture_bank({r});
                                    },
                                    kMagic, 0},
                      BankErrorCase{"second_magic_wrong",
                                    [] {
                                        TibRecord r = t4_record(64, 40, 8, 8, 3);
                                        // The first record is valid, so this shows that the magic
                                        // is checked again at each step of the chain and that one
                                        // bad record refuses the whole bank.
                                        r.magic = 0;
                                        return mr::test::build_texture_bank({t4_record(0, 32, 8, 8, 0), r});
                                    },
                                    kMagic, 0},
                      BankErrorCase{"record_header_cut",
                                    [] { return std::vector<std::uint8_t>{0x14, 0, 0xC3, 0xBE, 0, 0, 0, 0}; },
                                    kTruncated, 0},
                      BankErrorCase{"clut_header_cut",
                                    [] {
                                        auto b = mr::test::build_texture_bank({t4_record(0, 32, 8, 8, 0)});
                                        // Keeps the whole record header and 10 of the 16 bytes of
                                        // the CLUT header.
                                        b.resize(16 + 10);
                                        return b;
                                    },
                                    kTruncated, 0},
                      BankErrorCase{"clut_header_offset_far_outside",
                                    [] {
                                        auto b = mr::test::build_texture_bank({t4_record(0, 32, 8, 8, 0)});
                                        // Bytes 4 to 7 now hold the offset 0xFFFFFFF0. Adding the
                                        // 16-byte header size in 32 bits would wrap to 0 and look
                                        // in range, so the bounds check has to use wider
                                        // arithmetic.
                                        b[4] = 0xF0;
                                        b[5] = 0xFF;
                                        b[6] = 0xFF;
                                        b[7] = 0xFF;
                                        return b;
                                    },
                                    kTruncated, 0},
                      BankErrorCase{"image_data_past_end",
                                    [] {
                                        TibRecord r = t4_record(0, 32, 8, 8, 0);
                                        // The size claims 33 bytes where 32 exist, so the data
                                        // would end at 112 + 33 = 145 in a bank of 144. Without
                                        // the cut below, the extra byte could fall into the
                                        // padding and the case would parse.
                                        r.image->size_field =
                                            static_cast<std::uint32_t>(r.image->data.size() + 1);
                                        auto b = mr::test::build_texture_bank({r});
                                        b.resize(16 + 16 + 64 + 16 +
                                                 r.image->data.size());  // no padding after the data
                                        return b;
                                    },
                                    kPastEnd, 0},
                      BankErrorCase{"clut_size_huge",
                                    [] {
                                        TibRecord r = t4_record(0, 32, 8, 8, 0);
                                        // In 32 bits, the data offset 32 plus this size would wrap
                                        // to 16 and pass as inside the bank.
                                        r.clut->size_field = 0xFFFFFFF0u;
                                        return mr::test::build_texture_bank({r});
                                    },
                                    kPastEnd, 0},
                      BankErrorCase{"data_ending_exactly_at_the_end",
                                    [] {
                                        TibRecord r = t4_record(0, 32, 8, 8, 0);
                                        auto b = mr::test::build_texture_bank({r});
                                        // Cuts the bank to 144 bytes, where the image data also
                                        // ends: an end equal to the size is accepted, and the
                                        // padding after the last record is not required.
                                        b.resize(16 + 16 + 64 + 16 + r.image->data.size());
                                        return b;
                                    },
                                    nullptr, 1},
                      BankErrorCase{"next_leaves_three_bytes",
                                    [] {
                                        auto b = two_records();
                                        const std::size_t second = b.size() / 2;
                                        // The second record starts inside the bank but has only
                                        // three bytes left. That counts as truncation, unlike an
                                        // offset at or past the end, which simply ends the chain
                                        // in the cases below.
                                        b.resize(second + 3);
                                        return b;
                                    },
                                    kTruncated, 0},
                      BankErrorCase{"next_past_the_end",
                                    [] {
                                        TibRecord r = t4_record(0, 32, 8, 8, 0);
                                        r.next_field = 0x7FFFFFFFu;
                                        return mr::test::build_texture_bank({r});
                                    },
                                    nullptr, 1},
                      BankErrorCase{"next_exactly_at_the_end",
                                    [] {
                                        TibRecord r = t4_record(0, 32, 8, 8, 0);
                                        // Builds the record once just to learn its size, then
                                        // again with that size as the next offset; the field has a
                                        // fixed width, so the size stays the same.
                                        const auto size = mr::test::build_texture_bank({r}).size();
                                        r.next_field = static_cast<std::uint32_t>(size);
                                        return mr::test::build_texture_bank({r});
                                    },
                                    nullptr, 1},
                      BankErrorCase{"next_largest_offset",
                                    [] {
                                        TibRecord r = t4_record(0, 32, 8, 8, 0);
                                        r.next_field = 0xFFFFFFFFu;
                                        // A valid second record really follows, but the chain is
                                        // walked by the next field and not by adjacency, so only
                                        // the first is found.
                                        return mr::test::build_texture_bank({r, t4_record(0, 32, 8, 8, 0)});
                                    },
                                    nullptr, 1},
                      BankErrorCase{"two_records", two_records, nullptr, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextureBankParse, ParseTransferChecksItsOwnBounds) {
    const auto bytes = mr::test::build_texture_bank({t4_record(5, 32, 8, 8, 0)});
    // Offset 16 is the CLUT header of the first record, hence DBP 32 and not the image's 5.
    const auto t = TextureBank::parse_transfer(bytes, 16);
    EXPECT_EQ(t.dbp, 32u);
    EXPECT_EQ(t.data_offset, 32u);
    // Leaves 15 bytes for a 16-byte header, one too few.
    expect_error([&] { TextureBank::parse_transfer(bytes, bytes.size() - 15); }, kTruncated);
    // Cut down to 32 bits this offset would become 0 and lie inside the bank, so it must be
    // compared at its full 64-bit width.
    expect_error([&] { TextureBank::parse_transfer(bytes, std::uint64_t(1) << 40); }, kTruncated);
}

// --- upload --------------------------------------------------------------------------------------

TEST(TextureBankUpload, PlacesClutAndImageAtTheirBasesAndDecodes) {
    const std::uint16_t w = 16, h = 8;
    const auto bytes = mr::test::build_texture_bank({t4_record(6, 3, w, h, 5)});
    const TextureBank bank(bytes);
    // The two bases differ and are added to each transfer's own DBP: the image lands at block 1006
    // and the CLUT at block 3003, so swapped bases would be noticed.
    const std::uint32_t image_base = 1000, clut_base = 3000;
    GsMemory gs;
    bank.upload(gs, image_base, clut_base);

    // CLUT: 8 x 2 PSMCT32 pixels in a buffer 16 wide (1024 pixels) at clut_base + 3.
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(gs.read32(clut_base + 3, 16, i % 8, i / 8), 0x80000000u | (i * 0x000F0F0Fu)) << i;
    // Image: PSMT4 indices at image_base + 6 with DBW 2.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            EXPECT_EQ(gs.read4(image_base + 6, 2, x, y), (5 + y * w + x) & 15) << x << "," << y;

    // The TEX0 that names them decodes to the picture.
    const std::uint64_t tex0 = (image_base + 6) | 2ull << 14 | 20ull << 20 | 4ull << 26 | 3ull << 30 |
                               std::uint64_t(clut_base + 3) << 37;
    // The value gives a width of 2^4 = 16 and a height of 2^3 = 8, with the image at block 1006
    // and its 32-bit CLUT at block 3003.
    const mr::DecodedTexture t = mr::decode_tex0(gs, tex0);
    ASSERT_EQ(t.pixels.size(), std::size_t(w) * h);
    for (std::uint32_t i = 0; i < std::uint32_t(w) * h; ++i) {
        const std::uint32_t index = (5 + i) & 15;
        // The stored alpha 0x80 decodes to 255. Pixel 0 has index 5 and so must be 0xFF4B4B4B.
        EXPECT_EQ(t.pixels[i], 0xFF000000u | (index * 0x000F0F0Fu)) << i;
    }
}

TEST(TextureBankUpload, ClutGoesFirstAndRecordsInFileOrder) {
    // The CLUT and the image of the first record write the same PSMCT32 pixel (0, 0) of block 50:
    // the image, written second, wins. The second record then overwrites the image's pixel (1, 0).
    TibRecord first;
    first.psm = 0;
    TibTransfer clut;
    clut.format = 0;
    clut.dbp = 50;
    clut.rrw = 1;
    clut.rrh = 1;
    clut.data = {1, 1, 1, 1};
    first.clut = clut;
    TibTransfer image;
    image.format = 16;  // the same buffer width as the CLUT's
    image.dbp = 50;
    image.rrw = 2;
    image.rrh = 1;
    image.data = {2, 2, 2, 2, 3, 3, 3, 3};
    first.image = image;
    // Copies the first record and drops its CLUT, so only the image can write the second time.
    TibRecord second = first;
    second.clut.reset();
    second.image->dsax = 1;
    second.image->rrw = 1;
    second.image->data = {4, 4, 4, 4};
    const TextureBank bank(mr::test::build_texture_bank({first, second}));
    GsMemory gs;
    bank.upload(gs, 0, 0);
    // A CLUT written after the image would leave 0x01010101 here, and records taken in reverse
    // order would leave 0x03030303 in the next pixel.
    EXPECT_EQ(gs.read32(50, 16, 0, 0), 0x02020202u);
    EXPECT_EQ(gs.read32(50, 16, 1, 0), 0x04040404u);
}

TEST(TextureBankUpload, ZeroHeightImageWritesOnlyTheClut) {
    TibRecord r = t4_record(6, 3, 16, 8, 5);
    // The image keeps its 64 data bytes, so skipping it must follow from the height and not from
    // missing data.
    r.image->rrh = 0x3000;  // the log2 bits only: RRH 0
    const TextureBank bank(mr::test::build_texture_bank({r}));
    GsMemory gs;
    bank.upload(gs, 0, 0);
    GsMemory clut_only;
    clut_only.upload(3, 16, 0, 0, 0, 8, 2, std::span<const std::uint8_t>(r.clut->data));
    // Comparing the whole memory also catches a stray write far from the CLUT. It relies on two
    // new GsMemory objects starting with the same content.
    EXPECT_EQ(std::memcmp(gs.data(), clut_only.data(), GsMemory::kSize), 0);
}

TEST(TextureBankUpload, GsUploadErrorsPassThrough) {
    TibRecord unsupported = t4_record(6, 3, 16, 8, 5);
    unsupported.psm = 1;  // PSMCT24 image
    GsMemory gs;
    expect_error([&] { TextureBank(mr::test::build_texture_bank({unsupported})).upload(gs, 0, 0); },
                 "GS upload: unsupported PSM");

    TibRecord short_data = t4_record(6, 3, 16, 8, 5);
    // A 16 x 8 picture at 4 bits per pixel needs 64 bytes; 63 remain.
    short_data.image->data.resize(short_data.image->data.size() - 1);
    expect_error([&] { TextureBank(mr::test::build_texture_bank({short_data})).upload(gs, 0, 0); },
                 "GS upload: data shorter than the rectangle");
}

}  // namespace
