// The result message window over a mission's memory: the layout into the result TextField from
// an arena in the run-time block (blocks, forced breaks, widths, kept glyph columns), a layout
// that fails, and the window as the 2D layer reads it.
#include "game/gfx/gs_2d_layer.hpp"
#include "tests/support/text_fixtures.hpp"
#include "tests/support/ui_layer_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace mr::result_message_test {
namespace {

using test::FontBank22;
using test::sjis_of;
using test::kUiScratch;
using test::TextSourceWriter;
using test::UiPuts;

// Lays message text out into a field in simulated mission memory, then checks the field, the
// rasterized pixels and what the window draws from them. message_data supplies text, font glyphs
// and palette, and MessageRig adds the run-time block whose space the layout takes. Layout has to
// come before drawing, because the window draws from the pointers and block count that layout
// stores in the field; a failed or cleared layout leaves it nothing. Some tests go through
// result_message_text, while others call the layout or the rasterizer directly to choose the font
// size, arena or glyph.
constexpr std::uint32_t kField = 0x1ED2D50;
// The field begins 256 bytes higher, so a longer test text would run into it.
constexpr std::uint32_t kText = 0x1ED2C50;
constexpr std::uint32_t kFont = kUiScratch + 0x20000;  // glyphs up to 8456 stay below the text
constexpr std::uint32_t kBlock = 0x1800000;  // the run-time block
constexpr std::uint32_t kBlockEnd = kBlock + 0xF800;

// The font's chosen glyphs (FontBank22's bytes) and the text, put into a mission image.
UiPuts message_data(const TextSourceWriter& text, const std::vector<std::uint32_t>& glyphs) {
    UiPuts p;
    // Both font words point at one font here; the 26-pixel test moves the second to tell them
    // apart. A glyph is 22 rows of 11 bytes, two pixels to a byte.
    p.put32(0x3A8D34, kFont).put32(0x3A8D30, kFont);
    for (const std::uint32_t g : glyphs)
        for (std::uint32_t y = 0; y < 22; ++y)
            for (std::uint32_t c = 0; c < 11; ++c)
                p.put8(kFont + g * FontBank22::kGlyphBytes + 11 * y + c, FontBank22::pattern(g, y, c));
    const std::vector<std::uint8_t>& bytes = text.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) p.put8(kText + static_cast<std::uint32_t>(i), bytes[i]);
    // Sixteen colours with red in the lowest byte and alpha 0x80 in the highest. Adding i changes
    // red alone, from 0x10 to 0x1F.
    for (std::uint32_t i = 0; i < 16; ++i) p.put32(0x342128 + 4 * i, 0x80402010u + i);
    return p;
}

struct MessageRig {
    test::MissionUiRig rig;
    explicit MessageRig(const UiPuts& puts, std::int32_t block = static_cast<std::int32_t>(kBlock),
                        std::int32_t end = static_cast<std::int32_t>(kBlockEnd))
        : rig(puts) {
        // The layout's arena lies inside this block, so a test can starve it by lowering the end.
        // A block of 0 stands for having none.
        rig.world.run_time_block = {block, 0xF200, end};
    }
    std::uint32_t u32(std::uint32_t at) { return rig.mem().read32(at); }
    std::uint32_t u16(std::uint32_t at) { return rig.mem().read16(at); }
    // Follows the field's sprite pointer at each call, so it is meaningful after a successful
    // layout; a failed one sets that pointer to 0.
    std::uint32_t sprite(std::uint32_t e) { return u32(kField + 76) + 56 * e; }
    std::uint32_t width(std::uint32_t e) { return u16(sprite(e) + 8); }
    std::uint32_t height(std::uint32_t e) { return u16(sprite(e) + 10); }
    std::uint32_t image() { return u32(kField + 64); }
};

// A block is as wide as its longest line at 22 pixels a unit, rounded up to 16: 2 letters give 44,
// so 48; 10 give 220, so 224; 51 give 1122, so 1136. A line takes at most 51 units, so sixty
// letters need two lines, 44 pixels high. The single bytes A and B share one unit, which gives 32.
TEST(ResultMessage, LayoutEdges) {
    struct Case {
        const char* name;
        TextSourceWriter text;
        std::uint32_t blocks, width, height;
    };
    TextSourceWriter sixty;
    sixty.row(std::vector<std::uint16_t>(60, sjis_of(232))).end_entry().end_text();
    TextSourceWriter ten_and_seven;
    ten_and_seven.row(std::vector<std::uint16_t>(10, sjis_of(232)))
        .row(std::vector<std::uint16_t>(7, sjis_of(232))).end_entry().end_text();
    TextSourceWriter commented;
    commented.comment(";;").row({sjis_of(232), sjis_of(232)}).comment("//").end_entry()
        .row({sjis_of(232)}).end_entry().end_text();
    const Case cases[] = {
        {"AB and three breaks: one unit, width 32", TextSourceWriter().bytes({'A', 'B', 13, 10, 13, 10, 13, 10}), 1, 32, 22},
        {"60 letters split after 51", sixty, 1, (51 * 22 + 15) & ~15u, 44},
        {"lines of 10 and 7 letters", ten_and_seven, 1, 224, 44},
        {"comment rows dropped; two blocks", commented, 2, 48, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRig r(message_data(c.text, {232, 8398}));
        EXPECT_EQ(r.rig.ui().result_message_text(), 1);
        EXPECT_EQ(r.u16(kField + 114), c.blocks);
        EXPECT_EQ(r.u16(kField + 84), c.blocks);
        EXPECT_EQ(r.width(0), c.width);
        EXPECT_EQ(r.height(0), c.height);
        EXPECT_EQ(r.u16(r.u32(kField + 108)), c.width) << "the widths table";
        EXPECT_EQ(r.rig.mem().read8(r.u32(kField + 80)), 1) << "block 0 ready";
        // Offset 96 holds the packets' address: 320 bytes a block, on a 16-byte boundary, and the
        // last of them must still end inside the run-time block.
        EXPECT_EQ(r.u32(kField + 96) % 16, 0u);
        EXPECT_GE(r.u32(kField + 64), kBlock + 1024) << "the arena starts above the window's packets";
        EXPECT_LE(r.u32(kField + 96) + 320 * c.blocks, kBlockEnd);
        EXPECT_EQ(r.rig.mem().read8(kField + 116), 22);
        // Palette: red scaled by 224/255; with the keep-alpha flag entry 0 keeps its alpha.
        EXPECT_EQ(r.rig.mem().read8(kField + 0), static_cast<std::uint8_t>(0x10 * 224 / 255));
        EXPECT_EQ(r.rig.mem().read8(kField + 3), 0x80);
    }
}

// Two single-byte letters are taken as one unit, and the first one's glyph is what gets drawn, 7
// bytes wide. The font holds B's glyph too, so a stray B would show up as non-zero bytes in the
// padding.
TEST(ResultMessage, AbDrawsOnlyTheGlyphOfA) {
    MessageRig r(message_data(TextSourceWriter().bytes({'A', 'B', 13, 10, 13, 10, 13, 10}), {8398, 8399}));
    ASSERT_EQ(r.rig.ui().result_message_text(), 1);
    auto m = r.rig.mem();
    // Row y of the 32-pixel picture: columns 0..6 of "A", then zeros to 16 bytes.
    for (std::uint32_t y : {0u, 21u}) {
        for (std::uint32_t c = 0; c < 7; ++c) EXPECT_EQ(m.read8(r.image() + 16 * y + c), FontBank22::pattern(8398, y, c));
        for (std::uint32_t c = 7; c < 16; ++c) EXPECT_EQ(m.read8(r.image() + 16 * y + c), 0) << c;
    }
}

// The rasterizer copies a span of byte columns that depends on the glyph: 260 keeps 4 columns from
// column 4 on, 232 keeps 10 from column 1. Glyph 78 is drawn with the bytes of glyph 4, and 1000
// and 8456 come out as solid blocks although the font has a pattern for them. Trimmed glyphs start
// at the left edge of the output, with zeros behind.
TEST(ResultMessage, KeptColumnsByGlyph) {
    struct Case {
        std::uint32_t glyph, source, first, count;
        bool solid;
    };
    const Case cases[] = {
        {260, 260, 4, 4, false}, {232, 232, 1, 10, false}, {78, 4, 0, 6, false}, {8455, 8455, 0, 7, false},
        {8456, 8456, 0, 11, true}, {8426, 8426, 0, 7, false}, {1000, 1000, 0, 11, true}, {5, 5, 4, 7, false},
        {279, 279, 0, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyph);
        MessageRig r(message_data(TextSourceWriter(), {c.source}));
        UiSystems ui = r.rig.ui();
        constexpr std::uint32_t kOut = kUiScratch + 0x100;
        // Glyphs are passed as byte offsets into the font, 242 bytes apiece; the returned address
        // is the end of the picture, 22 rows of 16 bytes.
        const std::uint32_t offset = c.glyph * 242;
        const std::uint32_t end = result_message_rasterize(ui, kOut, kFont, 22, 1, &offset, 32);
        EXPECT_EQ(end, kOut + 16 * 22);
        for (std::uint32_t y : {0u, 7u}) {
            for (std::uint32_t k = 0; k < c.count; ++k)
                EXPECT_EQ(ui.mem.read8(kOut + 16 * y + k), c.solid ? 0xFF : FontBank22::pattern(c.source, y, c.first + k)) << k;
            EXPECT_EQ(ui.mem.read8(kOut + 16 * y + c.count), 0) << "padding";
        }
    }
}

// The line limit is 51 units but there are fifty places to draw in, so unit 51 lands on unit 50.
// The first 49 glyphs keep 10 bytes each, which puts the shared place at byte 490. Glyph 5 is 7
// bytes wide and covers the 4 bytes of glyph 260.
TEST(ResultMessage, GlyphsPastTheFiftiethOverwriteIt) {
    TextSourceWriter text;
    std::vector<std::uint16_t> row(49, sjis_of(232));
    row.push_back(sjis_of(260));
    row.push_back(sjis_of(5));  // the 51st unit: drawn in the fiftieth place
    text.row(row).end_entry().end_text();
    MessageRig r(message_data(text, {232, 260, 5}));
    ASSERT_EQ(r.rig.ui().result_message_text(), 1);
    EXPECT_EQ(r.height(0), 22u) << "51 units stay one line";
    auto m = r.rig.mem();
    const std::uint32_t tail = r.image() + 49 * 10;
    for (std::uint32_t k = 0; k < 7; ++k) EXPECT_EQ(m.read8(tail + k), FontBank22::pattern(5, 0, 4 + k)) << k;
}

TEST(ResultMessage, FailedLayoutsLeaveNothingToDraw) {
    TextSourceWriter ok;
    ok.row({sjis_of(232)}).end_entry().end_text();
    struct Case {
        const char* name;
        TextSourceWriter text;
        std::int32_t block, end;
        std::uint8_t size;
    };
    // The arena begins 1024 bytes into the block, so the first two cases leave it 5600 and 4000
    // bytes. The last two have the full arena and fail on the text and on the font size.
    const Case cases[] = {
        {"arena too small for the packets", ok, static_cast<std::int32_t>(kBlock), static_cast<std::int32_t>(kBlock + 1024 + 5000 + 600), 22},
        {"arena too small for the text area", ok, static_cast<std::int32_t>(kBlock), static_cast<std::int32_t>(kBlock + 1024 + 4000), 22},
        {"text starts with its end", TextSourceWriter().end_text(), static_cast<std::int32_t>(kBlock), static_cast<std::int32_t>(kBlockEnd), 22},
        {"no font of size 24", ok, static_cast<std::int32_t>(kBlock), static_cast<std::int32_t>(kBlockEnd), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiPuts p = message_data(c.text, {232});
        // A field that an earlier message left behind.
        p.put32(kField + 96, kUiScratch).put32(kField + 76, kUiScratch + 0x400).put16(kField + 114, 1);
        // The window is switched on and the field looks valid, so the old message would be drawn
        // if the failed layout did not reset the pointers and the count.
        p.result_window(1, 0);
        MessageRig r(p, c.block, c.end);
        UiSystems ui = r.rig.ui();
        ResultArena arena{static_cast<std::uint32_t>(c.block) + 1024, static_cast<std::uint32_t>(c.end)};
        EXPECT_EQ(result_message_layout(ui, arena, kField, c.size, kText, 224, 255, 255, 1), 0);
        EXPECT_EQ(r.u32(kField + 96), 0u);
        EXPECT_EQ(r.u32(kField + 76), 0u);
        EXPECT_EQ(r.u16(kField + 114), 0u);
        const std::uint32_t queued = r.u16(kDrawQueueCounts + 2);
        result_message_window_draw(ui);
        EXPECT_EQ(r.u16(kDrawQueueCounts + 2), queued) << "the window draws nothing";
    }
}

// Size 26 takes its font from 0x3A8D30. One letter is 26 pixels wide, rounded up to 32. No glyphs
// are supplied, since sizes, font pointer and palette are what is compared. The last argument is
// the keep-alpha flag: at 0, palette entry 0 loses its alpha and the others keep theirs.
TEST(ResultMessage, TheTwentySixPixelFontIsTheOtherWord) {
    TextSourceWriter text;
    text.row({sjis_of(232)}).end_entry().end_text();
    UiPuts p = message_data(text, {});
    p.put32(0x3A8D30, kFont + 0x100000);
    MessageRig r(p);
    UiSystems ui = r.rig.ui();
    ResultArena arena{kBlock + 1024, kBlockEnd};
    EXPECT_EQ(result_message_layout(ui, arena, kField, 26, kText, 255, 255, 255, 0), 1);
    EXPECT_EQ(r.u32(kField + 72), kFont + 0x100000);
    EXPECT_EQ(r.width(0), 32u);
    EXPECT_EQ(r.height(0), 26u);
    EXPECT_EQ(ui.mem.read8(kField + 3), 0) << "entry 0 without its alpha";
    EXPECT_EQ(ui.mem.read8(kField + 4 * 5 + 3), 0x80) << "entry 5 keeps it";
}

// With no block the call returns 0 and counts the event under this exact text, which the lookup
// has to match.
TEST(ResultMessage, NoRunTimeBlockCountsAndLaysNothingOut) {
    MessageRig r(message_data(TextSourceWriter(), {}), 0, 0);
    EXPECT_EQ(r.rig.ui().result_message_text(), 0);
    EXPECT_EQ(r.rig.sim.hit_counters().count("FUN_001d8240 result message text (no run-time block: bare boot)"), 1u);
}

// The window as the 2D layer draws it: the box, the frame lines and the first block.
struct WindowCase {
    std::uint8_t show, index;
    bool drawn;
};

// Index 13 is the last that draws. A drawn window adds four entries to the queue. No frame runs in
// between to empty it, so after the clear an unchanged 4 means the second call added nothing.
TEST(ResultMessage, WindowDrawsOnlyWhenShownBelowIndexFourteen) {
    TextSourceWriter text;
    text.row({sjis_of(232)}).end_entry().end_text();
    for (const WindowCase c : {WindowCase{1, 0, true}, WindowCase{1, 13, true}, WindowCase{1, 14, false},
                               WindowCase{0, 0, false}}) {
        SCOPED_TRACE(static_cast<int>(c.index));
        UiPuts p = message_data(text, {232});
        p.result_window(c.show, c.index);
        MessageRig r(p);
        ASSERT_EQ(r.rig.ui().result_message_text(), 1);
        UiSystems ui = r.rig.ui();
        result_message_window_draw(ui);
        EXPECT_EQ(r.u16(kDrawQueueCounts + 2), c.drawn ? 4u : 0u);
        ui.result_message_clear();
        result_message_window_draw(ui);
        EXPECT_EQ(r.u16(kDrawQueueCounts + 2), c.drawn ? 4u : 0u) << "a cleared window draws nothing more";
    }
}

TEST(ResultMessage, TheLayerSeesTheBoxTheFrameAndTheFirstBlock) {
    TextSourceWriter text;
    text.row({sjis_of(232)}).end_entry().end_text();
    UiPuts p = message_data(text, {232});
    p.result_window(1, 3);
    MessageRig r(p);
    // Layout and drawing run inside the mission frame, so the queue is filled when the layer reads
    // the simulation after frame().
    r.rig.sim.routines.mission_frame = [](Simulation& sim) {
        UiSystems ui(sim);
        ui.result_message_text();
        result_message_window_draw(ui);
        return 0u;
    };
    r.rig.sim.frame();
    Gs2dLayer layer{GsMemory{}};
    layer.build_frame(r.rig.sim);
    // Each item arrives as two triangles; their box in 1/16 pixel less the screen offsets.
    ASSERT_EQ(layer.prims.size(), 12u);
    struct Box {
        std::int32_t x0, y0, x1, y1;
        std::array<int, 4> rgba;
        std::int32_t texture;
    };
    std::vector<Box> boxes;
    for (std::size_t k = 0; k < layer.prims.size(); k += 2) {
        // The corners start at opposite extremes so that the first vertex replaces them. The
        // offsets 27648 and 29184 are 1728 and 1824 pixels in sixteenths.
        Box b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30), {}, layer.prims[k].texture};
        for (std::size_t t = k; t < k + 2; ++t)
            for (const GsVertex& v : layer.prims[t].v) {
                b.x0 = std::min<std::int32_t>(b.x0, v.x - 27648);
                b.y0 = std::min<std::int32_t>(b.y0, v.y - 29184);
                b.x1 = std::max<std::int32_t>(b.x1, v.x - 27648);
                b.y1 = std::max<std::int32_t>(b.y1, v.y - 29184);
            }
        const GsVertex& v = layer.prims[k].v[0];
        b.rgba = {v.r, v.g, v.b, v.a};
        boxes.push_back(b);
    }
    // In pixels the box runs from (93, 193) to (407, 247). The frame lines start at 92 and 192 and
    // at 408 and 248, so they surround the box without covering it.
    EXPECT_EQ((std::array<std::int32_t, 4>{boxes[0].x0, boxes[0].y0, boxes[0].x1, boxes[0].y1}),
              (std::array<std::int32_t, 4>{1488, 3088, 6512, 3952}));
    EXPECT_EQ(boxes[0].rgba, (std::array<int, 4>{0, 0, 32, 104}));
    // The frame: top, left, right, bottom, each one pixel wide.
    EXPECT_EQ(boxes[1].y0, 192 * 16);
    EXPECT_EQ(boxes[2].x0, 92 * 16);
    EXPECT_EQ(boxes[3].x0, 408 * 16);
    EXPECT_EQ(boxes[4].y0, 248 * 16);
    // The side lines run between the top and bottom lines, not over their ends.
    for (std::size_t k = 2; k <= 3; ++k)
        EXPECT_EQ((std::array<std::int32_t, 2>{boxes[k].y0, boxes[k].y1}), (std::array<std::int32_t, 2>{3096, 3960})) << k;
    for (std::size_t k = 1; k <= 4; ++k) EXPECT_EQ(boxes[k].rgba, (std::array<int, 4>{0, 255, 255, 128})) << k;
    EXPECT_EQ((std::array<std::int32_t, 4>{boxes[5].x0, boxes[5].y0, boxes[5].x1, boxes[5].y1}),
              (std::array<std::int32_t, 4>{1600, 3200, 1600 + 32 * 16, 3200 + 22 * 16}))
        << "the first block's 32 x 22 sprite at (100, 200)";
    EXPECT_EQ(boxes[5].texture, 0);
    // On the GS a colour of 128 leaves a texture's own colour unchanged.
    EXPECT_EQ(boxes[5].rgba, (std::array<int, 4>{128, 128, 128, 128}));
}

}  // namespace
}  // namespace mr::result_message_test
