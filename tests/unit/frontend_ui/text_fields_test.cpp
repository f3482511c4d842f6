/*
 * Checks how a text field is built from a source of 16-bit units, then drawn and released. The
 * builder gives each entry a 4-bit image, a GS upload packet and a sprite. The tests write source
 * and font into the EE memory of a front-end machine, build the field there and read the results
 * back at raw offsets from its address. The memory is the only link between these steps, so a
 * fresh machine is made for each field.
 */
#include "game/frontend/front_end.hpp"
#include "game/frontend/text.hpp"

#include "tests/support/front_end_machine.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using mr::BootImage;
using mr::test::FontBank22;
using mr::test::FrontEndData;
using mr::test::FrontEndMachine;
using mr::test::sjis_of;
using mr::test::TextSourceWriter;

constexpr std::uint32_t kFont = 0x01000000;  // inside the heap's span, far above what these tests allocate
constexpr std::uint32_t kSource = 0x00600000;
constexpr std::uint32_t kField = 0x00610000;

// Sprites are 56 bytes each behind the pointer at +76, upload packets 320 bytes each behind +96.
// These offsets are written out by hand, so a change to the field's layout has to be followed
// here.
struct Field {
    FrontEndMachine m;
    bool built = false;
    Field(const TextSourceWriter& source, const FontBank22& font, const FrontEndData& base = FrontEndData())
        : m(with(base, source, font)) {
        // By now m has been constructed from the finished data, so source and font are in EE RAM.
        // The result is kept and not checked here, as one test expects false.
        built = mr::text_field_build(*m.boot, kField, 22, kSource, 255, 255, 255, false);
    }
    static FrontEndData with(FrontEndData data, const TextSourceWriter& source, const FontBank22& font) {
        data.put_bytes(kSource, source.data());
        font.add_to(data, kFont);
        return data;
    }
    BootImage& b() const { return *m.boot; }
    std::int16_t count() const { return static_cast<std::int16_t>(b().read16(kField + 84)); }
    std::uint32_t sprite(std::uint32_t e) const { return b().read32(kField + 76) + 56 * e; }
    std::uint32_t width(std::uint32_t e) const { return b().read16(sprite(e) + 8); }
    std::uint32_t height(std::uint32_t e) const { return b().read16(sprite(e) + 10); }
    // +116 is the address word of the DMA tag at +112 in the entry's first transfer: the place the
    // pixels are read from.
    std::uint32_t image(std::uint32_t e) const { return b().read32(b().read32(kField + 96) + 320 * e + 116); }
};

struct Dimensions {
    const char* what;
    TextSourceWriter source;
    // W is 22 pixels for each unit of the widest row, rounded up to a multiple of 16; H is 22 for
    // each row. Two units are 44, so 48; 50 units are 1,100, so 1,104. An entry without rows still
    // has width 32.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // W, H of each entry
};

// Cases are named by their text, not by their bytes, so test names stay the same from run to run.
void PrintTo(const Dimensions& c, std::ostream* os) { *os << c.what; }

class TextFieldDimensions : public ::testing::TestWithParam<Dimensions> {};

TEST_P(TextFieldDimensions, EntryImages) {
    const Dimensions& c = GetParam();
    SCOPED_TRACE(c.what);
    Field f(c.source, FontBank22().glyph(0).glyph(220));
    ASSERT_TRUE(f.built);
    ASSERT_EQ(f.count(), static_cast<std::int16_t>(c.entries.size()));
    EXPECT_EQ(f.b().read16(kField + 114), c.entries.size());
    for (std::uint32_t e = 0; e < c.entries.size(); ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(f.width(e), c.entries[e].first);
        EXPECT_EQ(f.height(e), c.entries[e].second);
        EXPECT_EQ(f.b().read16(f.b().read32(kField + 108) + 2 * e), c.entries[e].first);
        EXPECT_EQ(f.b().read8(f.b().read32(kField + 80) + e), 1);
    }
}

// More than the 50 units a row can hold. As a comment it would widen its entry to 1,104 if it were
// measured, so a width of 32 or 48 shows it was skipped.
const std::vector<std::uint16_t> kSixty(60, 0x8260);

INSTANTIATE_TEST_SUITE_P(
    Sources, TextFieldDimensions,
    ::testing::Values(
        Dimensions{
            "one unit, three breaks", TextSourceWriter().row({0x8260}).end_entry().end_text(), {{32, 22}}},
        Dimensions{"a row of 60 units is a row of 50 and one of 10",
                   TextSourceWriter().row(kSixty).end_entry().end_text(),
                   {{1104, 44}}},
        Dimensions{"a leading comment row is no row and does not widen",
                   TextSourceWriter().comment("//", kSixty).row({0x8260, 0x8260}).end_entry().end_text(),
                   {{48, 22}}},
        Dimensions{
            "a comment row inside an entry is skipped",
            TextSourceWriter().row({0x8260}).comment(";;", kSixty).row({0x8260}).end_entry().end_text(),
            {{32, 44}}},
        Dimensions{
            "an entry of comments only is empty, and the next entry follows",
            TextSourceWriter().comment().comment(";;").end_entry().row({0x8260}).end_entry().end_text(),
            {{32, 0}, {32, 22}}},
        Dimensions{"a zero unit right after an entry takes one off the count",
                   TextSourceWriter().row({0x8260}).end_entry().row({0x8260}).end_entry().bytes({0, 0}),
                   {{32, 22}}}));

// The grid has 188 cells for each lead byte from 0x81 on, and trail bytes skip 0x7F. 0x889F is 7
// lead bytes on (1,316) and 95 - 1 trail places in, so 1,410. The index runs on from lead byte
// 0x9F to 0xE0, which makes 0x9FFC and 0xE040 neighbours.
TEST(TextFieldGlyphs, ShiftJisCodesGiveTheGridIndex) {
    const struct {
        std::uint16_t sjis;
        std::uint32_t index;
    } cases[] = {{0x8140, 0},    {0x8180, 63},   {0x824F, 203},  {0x8260, 220},
                 {0x8281, 252},  {0x889F, 1410}, {0x8754, 1178}, {0x8755, 1179},
                 {0x9FFC, 5827}, {0xE040, 5828}, {0x2020, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(mr::text_glyph_index(static_cast<std::uint8_t>(c.sjis >> 8), c.sjis & 0xFF), c.index)
            << std::hex << c.sjis;
    // Every code of the grid (but the two that the font keeps elsewhere) finds its own glyph.
    for (std::uint32_t i = 0; i < 94 * 94; ++i) {
        if (i == 1148 || i == 1149) continue;  // 0x8754 and 0x8755
        const std::uint16_t s = sjis_of(i);
        ASSERT_EQ(mr::text_glyph_index(static_cast<std::uint8_t>(s >> 8), s & 0xFF), i) << std::hex << s;
    }
}

// At 4 bits a pixel a 22-pixel font row is 11 bytes, and first_column counts those bytes. Glyph 5
// starts at column 4, so columns 4 to 10 are left: 7 bytes, 14 pixels. Index 78 takes its pixels
// from glyph 4, so the font holds that one too.
TEST(TextFieldGlyphs, ProportionalColumns) {
    const struct {
        std::uint32_t index;
        std::uint32_t pixels;
        std::uint32_t source_glyph, first_column;  // where the image's first byte comes from
    } cases[] = {{0, 12, 0, 0},     {5, 14, 5, 4},     {9, 10, 9, 2},     {38, 6, 38, 1},
                 {78, 12, 4, 0},    {205, 16, 205, 2}, {228, 8, 228, 4},  {232, 20, 232, 1},
                 {234, 18, 234, 1}, {240, 16, 240, 2}, {255, 14, 255, 2}, {260, 8, 260, 4},
                 {269, 12, 269, 2}, {279, 22, 279, 0}, {100, 22, 100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Field f(TextSourceWriter().row({sjis_of(c.index)}).end_entry().end_text(),
                FontBank22().glyph(c.index).glyph(4));
        ASSERT_TRUE(f.built);
        const std::vector<std::uint8_t> row = mr::test::ee_bytes(f.b(), f.image(0), 16);
        // The image row is zero after the glyph, so the first zero byte marks its width. This
        // works only with font patterns that have no zero byte there.
        std::uint32_t bytes = 0;
        while (bytes < row.size() && row[bytes] != 0) ++bytes;
        EXPECT_EQ(2 * bytes, c.pixels);
        EXPECT_EQ(row[0], FontBank22::pattern(c.source_glyph, 0, c.first_column));
    }
    // From 280 on a glyph is a solid block of pixel value 15, whatever the font holds.
    Field solid(TextSourceWriter().row({0x889F}).end_entry().end_text(), FontBank22().glyph(1410));
    for (std::uint32_t y = 0; y < 22; ++y) {
        const std::vector<std::uint8_t> row = mr::test::ee_bytes(solid.b(), solid.image(0) + 16 * y, 16);
        EXPECT_EQ(row, std::vector<std::uint8_t>(
                           {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}))
            << y;
    }
}

TEST(TextFieldGlyphs, RowsOfGlyphsSideBySide) {
    // Full-width space (columns 0 to 5) then M (1 to 10), in an image 48 pixels wide.
    Field f(TextSourceWriter().row({0x8140, 0x826C}).end_entry().end_text(),
            FontBank22().glyph(0).glyph(232));
    // The image is sized at 22 pixels a unit (44, so 48), although these two glyphs fill only 6 +
    // 10 bytes, or 32 pixels. The rest of each 24-byte row stays zero.
    ASSERT_EQ(f.width(0), 48u);
    for (std::uint32_t y = 0; y < 22; ++y) {
        std::vector<std::uint8_t> expected;
        for (std::uint32_t c = 0; c <= 5; ++c) expected.push_back(FontBank22::pattern(0, y, c));
        for (std::uint32_t c = 1; c <= 10; ++c) expected.push_back(FontBank22::pattern(232, y, c));
        expected.resize(24, 0);
        ASSERT_EQ(mr::test::ee_bytes(f.b(), f.image(0) + 24 * y, 24), expected) << y;
    }
}

TEST(TextFieldGlyphs, SingleByteLettersFollowTheByteCursor) {
    // A text that begins with a letter: the byte cursor reads 'a', 'b' and then the 0x0D of the
    // first unit's row break, where it stays.
    Field f(TextSourceWriter().bytes({'a', 'b'}).end_entry().end_entry().end_text(),
            FontBank22().glyph(8430));
    ASSERT_TRUE(f.built);
    EXPECT_EQ(f.width(0), 32u);
    EXPECT_EQ(mr::test::ee_bytes(f.b(), f.image(0), 1)[0], FontBank22::pattern(8430, 0, 0));
    EXPECT_EQ(mr::test::ee_bytes(f.b(), f.image(0), 8)[7], 0);  // columns 0 to 6 only
}

// A packet holds the image transfer at 0, the palette transfer at 128 and the flush at 256. The
// flush comes last, so that the GS drops old texels from its cache once the new ones are in.
TEST(TextFieldPackets, UploadImageAndPaletteThenFlush) {
    Field f(TextSourceWriter().row({0x8260, 0x8260, 0x8260}).end_entry().row({0x8260}).end_entry().end_text(),
            FontBank22().glyph(220));
    BootImage& b = f.b();
    const std::uint32_t packet = b.read32(kField + 96) + 320;  // entry 1
    // Register 0x50 is BITBLTBUF: destination block from bit 32, buffer width in units of 64
    // pixels from bit 48, pixel format from bit 56. Format 20 is PSMT4.
    const auto blit = mr::test::ad_pair(b, packet + 32);
    EXPECT_EQ(blit.reg, 0x50u);
    EXPECT_EQ(blit.data >> 32 & 0x3FFF, 4480u);
    EXPECT_EQ(blit.data >> 48 & 0x3F, 16u);
    EXPECT_EQ(blit.data >> 56 & 0x3F, 20u);
    const auto size = mr::test::ad_pair(b, packet + 64);
    EXPECT_EQ(size.data, 32u | 22ull << 32);
    EXPECT_EQ(b.read32(packet + 116), f.image(1));
    EXPECT_EQ(f.image(1), b.read32(kField + 64) + 80 / 2 * 22);  // after entry 0's image (3 units: 80 wide)

    const auto palette = mr::test::ad_pair(b, packet + 128 + 32);
    EXPECT_EQ(palette.data >> 32 & 0x3FFF, 6688u);
    EXPECT_EQ(palette.data >> 56 & 0x3F, 0u);
    // The palette is 8 x 2 colours of 32 bits. Its 64 bytes are the start of the field itself, and
    // the pointers follow at +64.
    EXPECT_EQ(mr::test::ad_pair(b, packet + 128 + 64).data, 8u | 2ull << 32);
    EXPECT_EQ(b.read32(packet + 128 + 116), kField);
    EXPECT_EQ(mr::test::ad_pair(b, packet + 256 + 32).reg, 0x3Fu);  // TEXFLUSH

    const std::uint32_t s = f.sprite(1);
    EXPECT_EQ(b.read32(s), 4480u);
    EXPECT_EQ(b.read32(s + 4), 6688u);
    EXPECT_EQ(b.read16(s + 12), 16);
    EXPECT_EQ(b.read8(s + 14), 20);
    // These two bytes are base-2 logarithms of the texture size, which the GS takes in powers of
    // two.
    EXPECT_EQ(b.read8(s + 15), 5);  // 32
    EXPECT_EQ(b.read8(s + 16), 5);  // 22 -> 32
    EXPECT_EQ(b.read16(s + 18), 0x102A);
    EXPECT_EQ(b.read16(s + 36), 32 * 16);
    EXPECT_EQ(b.read16(s + 38), 22 * 16);
    EXPECT_EQ(b.read_float(s + 40), 1.0f);
    EXPECT_EQ(b.read32(s + 52), 0x80808080u);
    EXPECT_EQ(b.read8(f.sprite(0) + 15), 7);  // 80 -> 128
    EXPECT_EQ(b.read8(kField + 116), 22);
    EXPECT_EQ(b.read32(kField + 72), kFont);
    EXPECT_EQ(b.read32(0x3A8D38), 0u);
}

TEST(TextFieldDraw, EntriesOutOfRangeQueueNothingAndReleaseBlanksTheQueue) {
    Field f(TextSourceWriter().row({0x8260}).end_entry().row({0x8260}).end_entry().end_text(),
            FontBank22().glyph(220));
    BootImage& b = f.b();
    const auto fe = f.m.fe();
    const std::uint32_t heap_before = mr::test::heap_in_use(b);
    // With two entries only 0 and 1 can be drawn. A negative number, the count itself and a field
    // address of 0 leave the queue untouched.
    for (const std::int16_t n : {-1, 2, 3}) fe.text_field_draw_line(10, 20, kField, n, 0x8000);
    fe.text_field_draw_line(10, 20, 0, 0, 0x8000);
    EXPECT_TRUE(mr::DrawQueue::read_layer(b, 1).empty());

    fe.text_field_draw_line(10.5f, 20.25f, kField, 1, 0x8123);
    fe.text_field_draw_line(3, 4, kField, 0, 0x8000);
    auto queued = mr::DrawQueue::read_layer(b, 1);
    // Each draw adds the upload packet (kind 2) and then the sprite (kind 1), so the image stands
    // ahead of the sprite that samples it. Positions are kept in 1/16 pixel: 10.5 is 168.
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[0].address, b.read32(kField + 96) + 320);
    EXPECT_EQ(queued[0].kind, 2);
    EXPECT_EQ(queued[0].priority, 0x8123);
    EXPECT_EQ(queued[1].address, f.sprite(1));
    EXPECT_EQ(queued[1].kind, 1);
    EXPECT_EQ(b.read16(f.sprite(1) + 20), 168);
    EXPECT_EQ(b.read16(f.sprite(1) + 22), 324);
    EXPECT_EQ(b.read32(f.sprite(1) + 24), 0xFFFFFFFFu);

    // Queued sprites are blanked in place, so the queue keeps its 4 entries but no longer points
    // at their freed memory.
    fe.text_field_release(kField);
    queued = mr::DrawQueue::read_layer(b, 1);
    EXPECT_EQ(queued[1].address, 0u);
    EXPECT_EQ(queued[1].kind, 0);
    EXPECT_EQ(queued[3].address, 0u);
    for (const std::uint32_t at : {64u, 68u, 76u, 80u, 96u, 108u}) EXPECT_EQ(b.read32(kField + at), 0u) << at;
    EXPECT_LT(mr::test::heap_in_use(b), heap_before);
    EXPECT_EQ(mr::test::heap_in_use(b), heap_before - 6);  // every block of the field
    fe.text_field_draw_line(3, 4, kField, 0, 0x8000);      // released: nothing
    EXPECT_EQ(mr::DrawQueue::read_layer(b, 1).size(), 4u);
}

TEST(TextFieldMend, AnEntryTooLongForItsShareIsCutThere) {
    // 3,000 units in one row: 60 rows of 50 would need 3,061 units of the 2,500 an entry has.
    const std::vector<std::uint16_t> long_row(3000, 0x8260);
    Field f(TextSourceWriter().row({0x8260}).end_entry().row(long_row).end_entry().end_text(),
            FontBank22().glyph(220));
    ASSERT_TRUE(f.built);
    ASSERT_EQ(f.count(), 2);
    EXPECT_EQ(f.height(0), 22u);
    EXPECT_EQ(f.width(1), 1104u);
    // A full row costs 51 units with its break, and the closing break one more: 49 * 51 + 1 =
    // 2,500, exactly the share. A 50th row would not fit.
    EXPECT_EQ(f.height(1), 49u * 22);  // 49 rows of 50 fit with their breaks and the closing one
}

TEST(TextFieldMend, ASourceStartingWithZeroBuildsNothing) {
    FontBank22 font;
    FrontEndData data;
    // Junk in the pointer words shows that a failed build clears them; otherwise the release at
    // the end would find these addresses in a field that owns nothing.
    for (std::uint32_t at : {64u, 76u, 96u}) data.put32(kField + at, 0xDEAD0000u);
    Field f(TextSourceWriter().bytes({0, 0}).row({0x8260}).end_entry().end_text(), font, data);
    EXPECT_FALSE(f.built);
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(f.b().read16(kField + 114), 0);
    for (std::uint32_t at : {64u, 76u, 96u}) EXPECT_EQ(f.b().read32(kField + at), 0u);
    EXPECT_EQ(mr::test::heap_in_use(f.b()), 0u);
    f.m.fe().text_field_release(kField);  // a field that was not built releases nothing
}

}  // namespace
