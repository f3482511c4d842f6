/*
 * Checks the front-end code that fills HUD and menu records in EE memory: palettes, item and
 * option tables, text records, sprite headers and sprite positions. Where input is needed, a test
 * writes it into a FrontEndData image and builds a FrontEndMachine from it. It then calls FrontEnd
 * methods and reads the results back from memory. Many targets are first filled with a marker such
 * as 0xAB or 0xEE, which tells written bytes from untouched ones.
 */
#include "game/frontend/front_end.hpp"

#include "tests/support/front_end_machine.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using mr::BootImage;
using mr::FrontEnd;
using mr::test::FrontEndData;
using mr::test::FrontEndMachine;
using mr::test::heap_tag;

constexpr std::uint32_t kPalette = 0x342128;
constexpr std::uint32_t kDest = 0x00650000;

// Base palette: entry i = (16i + 1, 2i, 200 - i, 0x80 + i).
FrontEndData palette_data() {
    FrontEndData data;
    for (std::uint32_t i = 0; i < 16; ++i)
        data.put32(kPalette + 4 * i, (16 * i + 1) | (2 * i) << 8 | (200 - i) << 16 | (0x80 + i) << 24);
    return data;
}

TEST(HudElements, PaletteScaling) {
    FrontEndMachine m(palette_data());
    BootImage& b = *m.boot;
    const auto fe = m.fe();
    // The factors apply to red, green and blue; alpha is not scaled. With the last argument false,
    // entries 0 to 4 get alpha 0 and the others keep theirs.
    fe.scale_palette_colours(0.5f, 1.0f, 1.0f, kDest, false);
    for (std::uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.read8(kDest + 4 * i), 8 * i);  // (16i + 1) / 2 truncated
        EXPECT_EQ(b.read8(kDest + 4 * i + 1), 2 * i);
        EXPECT_EQ(b.read8(kDest + 4 * i + 2), 200 - i);
        EXPECT_EQ(b.read8(kDest + 4 * i + 3), i > 4 ? 0x80 + i : 0);
    }
    // The alphas of entries 0 to 4 are back after this call although the first one zeroed them in
    // kDest, so the source is the base palette and not the earlier result.
    fe.scale_palette_colours(1.0f, 0.0f, 1.5f, kDest, true);
    for (std::uint32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.read8(kDest + 4 * i + 1), 0);
        // There is no clamping at 255: entry 0 gives 200 x 1.5 = 300, stored as 300 - 256 = 44.
        EXPECT_EQ(b.read8(kDest + 4 * i + 2), ((200 - i) * 3 / 2) & 0xFF);  // the low 8 bits
        EXPECT_EQ(b.read8(kDest + 4 * i + 3), 0x80 + i);
    }
}

constexpr std::uint32_t kSquadItems = 0x340B80, kSquadFirst = 0x340B70;

TEST(HudElements, SquadItemTablesFromThePilotsItems) {
    FrontEndData data;
    // One byte for each squad selects a pilot, and 255 means none. Pilot n's ten item codes start
    // at 0x316DB0 + 10n, hence the offsets 30 and 70 for pilots 3 and 7.
    data.put_bytes(0x316CDB, {3, 255, 7});
    // Codes 65 to 88 and 129 to 158 are kept, and both ends of both ranges occur here. The codes
    // 0, 255, 90 and 159 are dropped, and the kept ones close up in their order.
    data.put_bytes(0x316DB0 + 30, {66, 0, 140, 255, 90, 129, 158, 88, 65, 159});
    data.put_bytes(0x316DB0 + 70, std::vector<std::uint8_t>(10, 0));
    for (std::uint32_t c = 65; c <= 88; ++c) data.put8(0x340D5B + 6 * c, static_cast<std::uint8_t>(c - 60));
    for (std::uint32_t c = 129; c <= 158; ++c)
        data.put8(0x340C6B + 6 * c, static_cast<std::uint8_t>(c - 100));
    data.put_bytes(kSquadItems, std::vector<std::uint8_t>(120, 0xAB));
    data.put_bytes(kSquadFirst, std::vector<std::uint8_t>(12, 0xCD));
    FrontEndMachine m(data);
    BootImage& b = *m.boot;
    m.fe().reset_squad_item_table();

    const std::vector<std::pair<int, int>> squad0 = {{66, 6},   {140, 40}, {129, 29},
                                                     {158, 58}, {88, 28},  {65, 5}};
    for (std::uint32_t s = 0; s < 3; ++s) {
        for (std::uint32_t e = 0; e < 10; ++e) {
            SCOPED_TRACE(s * 10 + e);
            const std::uint32_t at = kSquadItems + 40 * s + 4 * e;
            if (s == 0 && e < squad0.size()) {
                EXPECT_EQ(static_cast<std::int16_t>(b.read16(at)), squad0[e].first);
                EXPECT_EQ(b.read8(at + 2), squad0[e].second);
                EXPECT_EQ(b.read8(at + 3), 1);
            } else {
                EXPECT_EQ(static_cast<std::int16_t>(b.read16(at)), -1);
                EXPECT_EQ(b.read16(at + 2), 0xABAB);  // only the code of an empty entry is reset
            }
        }
    }
    const std::int16_t first_code[] = {66, -1, -1};
    // Empty squads show 0xAB, the marker of kSquadItems, and not the 0xCD of kSquadFirst: the
    // value is copied from the squad's first table entry even if that entry is empty and its byte
    // is left over.
    const std::uint8_t first_value[] = {6, 0xAB, 0xAB};
    for (std::uint32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(static_cast<std::int16_t>(b.read16(kSquadFirst + 4 * s)), first_code[s]) << s;
        EXPECT_EQ(b.read8(kSquadFirst + 4 * s + 2), first_value[s]) << s;
        EXPECT_EQ(b.read8(kSquadFirst + 4 * s + 3), 1) << s;
    }
}

constexpr std::uint32_t kOptions = 0x00660000;

struct Item {
    std::uint32_t j;
    std::uint16_t value, mode;
};

FrontEndData items_data(const std::vector<Item>& items) {
    FrontEndData data;
    // The option record is reached through this pointer. The 0xFF fill makes rows that were not
    // cleared show up as nonzero pairs in table().
    data.put32(0x3A8CE4, kOptions);
    data.put_bytes(kOptions, std::vector<std::uint8_t>(256, 0xFF));
    for (const Item& it : items) {
        data.put16(0x313DBE + 2 * it.j, it.value);
        data.put16(0x313D26 + 2 * it.j, it.mode);
    }
    return data;
}

using Rows = std::vector<std::pair<int, int>>;

// Reads row table k, from 0 to 2. The tables follow the record's first word, 20 rows x 4 bytes =
// 80 bytes apart, and end at 244, where the three 16-bit counts begin. Rows of two zeros count as
// empty.
Rows table(const BootImage& b, int k) {
    Rows rows;
    const std::uint32_t at = kOptions + 4 + 80 * k;
    for (std::uint32_t n = 0; n < 20; ++n) {
        const int j = b.read16(at + 4 * n), v = b.read16(at + 4 * n + 2);
        if (j != 0 || v != 0) rows.emplace_back(j, v);
    }
    return rows;
}

// The values of items 23 and 24 define the groups of tables 1 and 2; mode 3 matches neither and
// leads to table 0. With mode 0, the values 0x1000, 0x2000 and 0x4000 keep items 5, 3 and 4 out.
// Item 33 also has 0x2000 but is listed, as its mode 1 puts it in a group.
TEST(HudElements, OptionsRowTablesByGroup) {
    FrontEndData data = items_data({{1, 0, 0},
                                    {2, 0x8000, 0},
                                    {3, 0x2000, 0},
                                    {4, 0x4000, 0},
                                    {5, 0x1000, 0},
                                    {6, 0, 0},
                                    {7, 0, 0},
                                    {23, 0x0101, 0},
                                    {24, 0x0202, 0},
                                    {30, 0x0033, 1},
                                    {31, 0x0044, 2},
                                    {32, 0x0055, 3},
                                    {33, 0x2000, 1}});
    // The second source of items 1 to 6: item 1 without a group, item 6 in item 23's group; item 0
    // has no second source.
    data.put16(0x313DB0 + 2, 0x0777).put16(0x313D18 + 2, 0);
    // The second source arrays start 14 bytes, or seven words, before the first ones, so their
    // entries for items 1 to 6 do not overlap those written by items_data.
    data.put16(0x313DB0 + 12, 0x0555).put16(0x313D18 + 12, 0x0101);
    data.put16(0x313DB0, 0x0999).put16(0x313D18, 0);
    FrontEndMachine m(data);
    BootImage& b = *m.boot;
    m.fe().clear_window_rows();
    // Rows come in item order. Item 1 has value 0 in its first source and takes 0x777 from the
    // second; item 7 is 0 too but has no second source, so it gets no row.
    EXPECT_EQ(table(b, 0), (Rows{{1, 0x777}, {2, 0x8000}, {23, 0x101}, {24, 0x202}, {32, 0x55}}));
    EXPECT_EQ(table(b, 1), (Rows{{6, 0x555}, {30, 0x33}, {33, 0x2000}}));
    EXPECT_EQ(table(b, 2), (Rows{{31, 0x44}}));
    EXPECT_EQ(b.read16(kOptions + 244), 5);
    EXPECT_EQ(b.read16(kOptions + 246), 3);
    EXPECT_EQ(b.read16(kOptions + 248), 1);
    EXPECT_EQ(b.read32(kOptions), 0xFFFFFFFFu);  // the record's own first word
}

TEST(HudElements, ARowTableTakesAtMostTwentyEntries) {
    std::vector<Item> items = {{23, 0x0101, 0}, {30, 0x0033, 1}};
    for (std::uint32_t j = 40; j < 67; ++j) items.push_back({j, static_cast<std::uint16_t>(0x100 + j), 0});
    FrontEndMachine m(items_data(items));
    BootImage& b = *m.boot;
    m.fe().clear_window_rows();
    Rows want = {{23, 0x101}};
    // Item 23 and items 40 to 58 make 1 + 19 = 20 rows. Items 59 to 66 find the table full and are
    // left out.
    for (int j = 40; j < 59; ++j) want.emplace_back(j, 0x100 + j);
    EXPECT_EQ(table(b, 0), want);
    EXPECT_EQ(b.read16(kOptions + 244), 20);
    EXPECT_EQ(table(b, 1), (Rows{{30, 0x33}}));  // the 21st row of table A is not written over it
    EXPECT_EQ(table(b, 2), Rows{});              // item 24's value is 0: no group
    EXPECT_EQ(b.read16(kOptions + 246), 1);
    EXPECT_EQ(b.read16(kOptions + 248), 0);
}

TEST(HudElements, TextRecordSetupByFontCode) {
    FrontEndData data = palette_data();
    // Code 22 loads its font from the archive by this path. Code 8 uses one already in memory: the
    // pointer at 0x3A8BB0 leads to a block whose word at 8 is the font's offset, so 0x00670000 +
    // 0x40 = 0x00670040.
    data.put_string(0x3A1168, "usr/ovo/dat/font22.fnt");
    data.put32(0x3A8BB0, 0x00670000).put32(0x00670008, 0x40);
    mr::test::CdaArchiveBuilder archive;
    archive.add("usr/ovo/dat/font22.fnt", "glyphs of 22");
    FrontEndMachine m(data, archive);
    BootImage& b = *m.boot;
    const auto fe = m.fe();
    const std::uint32_t field = 0x00680000;

    // With the code byte put back to 0, the whole of EE memory must match this copy, so an unknown
    // code causes no allocation and no other write.
    const auto image = b.ee_ram;
    fe.text_record_setup(field, 20, 10, 12);  // not a font: only the code is stored
    EXPECT_EQ(b.read8(field + 116), 12);
    b.write8(field + 116, 0);
    EXPECT_TRUE(b.ee_ram == image);

    struct Case {
        std::uint8_t code;
        std::uint32_t glyphs_per_entry;
        std::uint32_t glyph_bytes;
    };
    // The glyph count is cut to 8 bits: 0x114 is 276, used as 20. A glyph takes code / 2 bytes in
    // each of code rows, so code 22 with 10 entries needs 20 x 11 x 10 x 22 = 48400 bytes.
    for (const Case& c : {Case{22, 0x114, 20 * 11 * 10 * 22}, Case{8, 7, 7 * 4 * 10 * 8}}) {
        SCOPED_TRACE(int(c.code));
        fe.text_record_setup(field, c.glyphs_per_entry, 10, c.code);
        EXPECT_EQ(b.read8(field + 116), c.code);
        const std::uint32_t font = b.read32(field + 72);
        if (c.code == 22) {
            EXPECT_EQ(heap_tag(b, font), 3);
            EXPECT_EQ(b.read_string(font, 64), "glyphs of 22");
        } else {
            EXPECT_EQ(font, 0x00670040u);
        }
        const std::uint32_t glyphs = b.read32(field + 64);
        EXPECT_EQ(heap_tag(b, glyphs), 209);
        EXPECT_EQ(glyphs % 64, 0u);
        EXPECT_GE(mr::test::heap_size(b, glyphs), c.glyph_bytes);
        EXPECT_LT(mr::test::heap_size(b, glyphs), c.glyph_bytes + 16);
        EXPECT_EQ(heap_tag(b, b.read32(field + 76)), 210);
        EXPECT_EQ(mr::test::heap_size(b, b.read32(field + 76)), 560u);
        const std::uint32_t flags = b.read32(field + 80);
        EXPECT_EQ(heap_tag(b, flags), 211);
        EXPECT_EQ(mr::test::ee_bytes(b, flags, 10), std::vector<std::uint8_t>(10, 0));
        EXPECT_EQ(b.read16(field + 84), 10);
        const std::uint32_t block = b.read32(field + 96);
        EXPECT_EQ(heap_tag(b, block), 212);
        EXPECT_EQ(mr::test::heap_size(b, block), 3200u);
        EXPECT_EQ(b.read32(field + 100), block);
        EXPECT_EQ(b.read32(field + 104), block);
        EXPECT_EQ(mr::test::ee_bytes(b, field, 64), mr::test::ee_bytes(b, kPalette, 64));  // alphas kept
    }
}

TEST(HudElements, MapSpriteHeaderAndIndexEmitter) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    const std::uint32_t sprite = 0x00650000;
    mr::test::put_bytes(b, sprite, std::vector<std::uint8_t>(64, 0xEE));
    m.fe().init_prim_header(sprite, 300, 200, 9, 8);
    // Offsets and expected words. The header fills 56 bytes, the stride of the HUD sprites below,
    // and the marker behind it must survive. The size appears twice: 300 by 200 at 8, and in
    // sixteenths, 4800 by 3200, at 36.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> words = {{0, 0x1180},
                                                                        {4, 0x1A20},
                                                                        {8, 300 | 200 << 16},
                                                                        {12, 16 | 0x13 << 16 | 9 << 24},
                                                                        {16, 8 | 0x1022 << 16},
                                                                        {20, 0},
                                                                        {24, 0},
                                                                        {28, 0},
                                                                        {32, 0},
                                                                        {36, 4800 | 3200 << 16},
                                                                        {40, 0x3F800000},
                                                                        {44, 0x3F800000},
                                                                        {48, 0},
                                                                        {52, 0x80808080},
                                                                        {56, 0xEEEEEEEE}};
    for (const auto& [at, v] : words) EXPECT_EQ(b.read32(sprite + at), v) << at;

    FrontEnd fe = m.fe();
    const std::uint32_t list = 0x00651000;
    mr::test::put_bytes(b, list, std::vector<std::uint8_t>(40, 0xEE));
    fe.emit_cursor = {list, 28};
    // The arguments are a byte and its repeat count. Counts of 0 and -2 write nothing and leave
    // the cursor alone, so it ends at 28 + 3 + 2 = 33.
    fe.emit_bytes(4, 3);
    fe.emit_bytes(9, 0);
    fe.emit_bytes(7, -2);
    fe.emit_bytes(5, 2);
    EXPECT_EQ(fe.emit_cursor.offset, 33u);
    std::vector<std::uint8_t> want(40, 0xEE);
    for (int i = 28; i < 31; ++i) want[i] = 4;
    want[31] = want[32] = 5;
    EXPECT_EQ(mr::test::ee_bytes(b, list, 40), want);
}

TEST(HudElements, HudSpritesArePlacedOnTheLayoutGrid) {
    FrontEndData data;
    // The two margins differ so that the results show which one was added: the sprites use 16 for
    // both axes, the map frame 16 and 8.
    data.screen(640, 448).margins(16, 8);
    data.put_float(0x3A8BC4, 100.0f).put_float(0x3A8BC8, 50.0f).put_float(0x3A7D6C, 300.0f);
    FrontEndMachine m(data);
    BootImage& b = *m.boot;
    const std::uint32_t set_a = 0x310FF8, set_b = 0x311028;
    const std::uint32_t sprites_a = b.alloc(104 * 56, 16, 194), sprites_b = b.alloc(3 * 56, 16, 194);
    b.write32(set_a + 28, sprites_a);
    b.write32(set_a + 44, 104);  // the sets' sprite counts, as the HUD build makes them
    b.write32(set_b + 28, sprites_b);
    b.write32(set_b + 44, 3);
    mr::test::put_bytes(b, sprites_a, std::vector<std::uint8_t>(104 * 56, 0xEE));
    m.fe().hud_layout_positions();

    // x = trunc(623 x (x / 608)), y = trunc(439 x (y / 416)), stored as ((x, y) + x margin) x 16.
    const auto at = [](std::int32_t x, std::int32_t y) { return std::pair{(x + 16) * 16, (y + 16) * 16}; };
    // For (516, 328), 623 x 516 / 608 = 528.73 and 439 x 328 / 416 = 346.13 are truncated first,
    // then stored as (528 + 16) x 16 = 8704 and (346 + 16) x 16 = 5792.
    const struct {
        std::uint32_t set;
        std::vector<int> sprites;
        std::pair<int, int> pos;
    } placed[] = {
        {sprites_a, {10}, at(528, 346)},   // (516, 328)
        {sprites_a, {0, 1}, at(102, 52)},  // the floats 100, 50
        {sprites_b, {0}, at(528, 346)},
        {sprites_b, {1, 2}, at(102, 52)},
        {sprites_a, {3, 4, 5, 6}, at(40, 247)},    // (40, 235)
        {sprites_a, {94, 99, 103}, at(241, 398)},  // (236, 378)
        {sprites_a, {7}, at(536, 29)},             // (524, 28)
        {sprites_a, {2}, at(26, 316)},             // (26, the float 300)
    };
    for (const auto& p : placed)
        for (int n : p.sprites) {
            SCOPED_TRACE(n);
            const std::uint32_t s = p.set + 56 * n;
            EXPECT_EQ(b.read16(s + 20), p.pos.first);
            EXPECT_EQ(b.read16(s + 22), p.pos.second);
            EXPECT_EQ(b.read32(s + 24), 0xFFFFFFFFu);
        }
    // Samples of sprites that the layout must leave alone, so their marker is still there.
    for (int n : {21, 60, 80, 92}) EXPECT_EQ(b.read32(sprites_a + 56 * n + 20), 0xEEEEEEEEu) << n;

    // The map frame's point, with the y margin for y: trunc((16 + 528.73) x 16), trunc((8 + 346.13) x 16).
    EXPECT_EQ(b.read16(0x3110F8), 8715);
    EXPECT_EQ(b.read16(0x3110FA), 5666);
    EXPECT_EQ(b.read32(0x3110FC), 0xFFFF20u);
}

}  // namespace
