/*
 * Builds front-end objects in a fake console memory image and checks the bytes they leave there: a
 * cell grid, the radio window with its map picture, icons, backing and frame, and a window panel.
 * A test first sets screen and scale data, starts a machine, places any records the builder will
 * follow, calls the builder, and then walks the returned address through its stored pointers.
 * Block tags, buffer sizes and packet words are compared exactly, so a change of layout, rounding
 * or allocation size in a builder shows up here. The grid check is shared by the standalone grid
 * and the one inside the radio window.
 */
#include "game/frontend/ui_objects.hpp"

#include "game/frontend/sprites.hpp"
#include "game/frontend/ui_options.hpp"
#include "game/machine/world.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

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
using mr::test::heap_size;
using mr::test::heap_tag;
using mr::test::TibRecord;

// The regions start 0x10000 bytes apart, so a bank that grows past that length would overwrite the
// one after it.
constexpr std::uint32_t kMapRecord = 0x00620000;
constexpr std::uint32_t kPicture = 0x00630000;
constexpr std::uint32_t kIcons = 0x00640000;

// Follows the two pointers a grid owns, its packet buffer at offset 0 and its cell bytes at offset
// 32. The buffer size grows by 32 bytes per cell over a fixed 208, and there is one state byte per
// cell, which starts at 80.
void expect_cell_grid(const BootImage& b, std::uint32_t grid, std::int32_t columns, std::int32_t rows,
                      std::int32_t cell) {
    EXPECT_EQ(heap_tag(b, grid), 192);
    EXPECT_EQ(b.read16(grid + 4), columns);
    EXPECT_EQ(b.read16(grid + 6), rows);
    EXPECT_EQ(b.read16(grid + 8), cell);
    EXPECT_EQ(b.read16(grid + 10), cell);
    const std::uint32_t packets = b.read32(grid);
    EXPECT_EQ(heap_tag(b, packets), 9);
    EXPECT_EQ(b.read32(packets + 12), static_cast<std::uint32_t>(columns * rows * 32 + 208));
    const std::uint32_t cells = b.read32(grid + 32);
    EXPECT_EQ(heap_tag(b, cells), 192);
    const auto n = static_cast<std::uint32_t>(columns * rows);
    EXPECT_EQ(mr::test::ee_bytes(b, cells, n), std::vector<std::uint8_t>(n, 80));
}

TEST(UiObjects, CellGridOverTheScreen) {
    FrontEndData data;
    data.screen(640, 448);
    FrontEndMachine m(data);
    BootImage& b = *m.boot;
    // The columns and rows are passed in here, while the radio window works out its own. With 16 x
    // 15 cells the packet buffer is 240 * 32 + 208 = 7888 bytes.
    const std::uint32_t grid = mr::cell_grid_alloc(b, 16, 15, 40, 40);
    expect_cell_grid(b, grid, 16, 15, 40);
    EXPECT_EQ(b.read32(b.read32(grid) + 12), 7888u);
    EXPECT_EQ(heap_size(b, b.read32(grid + 32)), 240u);
    // Corners are inclusive, so a 640 x 448 screen ends at 639, 447. The same rectangle is stored
    // at offsets 12 and 24, with the two values of 10 between them.
    const std::uint16_t rect[] = {0, 0, 639, 447};
    for (std::uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(b.read16(grid + 12 + 2 * i), rect[i]) << i;
        EXPECT_EQ(b.read16(grid + 24 + 2 * i), rect[i]) << i;
    }
    EXPECT_EQ(b.read16(grid + 20), 10);
    EXPECT_EQ(b.read16(grid + 22), 10);
}

// The mission's map record, its picture (one PSMT8 bank of w x h with a CLUT) and the six-bank
// icon chain, each icon bank with its own image block.
void put_map(BootImage& b, std::uint16_t w, std::uint16_t h) {
    // The window reaches the picture through this pointer in the map record, so it has to be
    // written before the window is built.
    b.write32(kMapRecord + 4236, kPicture);
    TibRecord picture;
    picture.psm = 0x13;
    // 16 x 16 palette entries of four bytes make the 1024 bytes; the image block's offset in the
    // refusal test depends on this size.
    picture.clut = mr::test::tib_transfer(0, 0x3000, 16, 16, 1024);
    picture.image = mr::test::tib_transfer(4, 0x2000, w, h, 0);
    picture.image->size_field = std::uint32_t(w) * h;  // only the header is read here
    mr::test::put_bytes(b, kPicture, mr::test::build_texture_bank({picture}));
    std::vector<TibRecord> icons(6);
    // The image bases run from 0x100 to 0x105, one per bank, which lets the icon check tell from a
    // sprite's first word which bank it draws from.
    for (std::uint16_t i = 0; i < 6; ++i) {
        icons[i].psm = 0x13;
        icons[i].image = mr::test::tib_transfer(4, 0x100 + i, 16, 16, 256);
    }
    mr::test::put_bytes(b, kIcons, mr::test::build_texture_bank(icons));
}

FrontEndData radio_data() {
    FrontEndData data;
    // The values for x and y differ (margins 16 and 8, scales 2.0 and 0.5), so swapped axes make
    // the picture checks fail. The fractional depth 77.9 shows truncation: vertices must carry 77.
    data.screen(640, 448).margins(16, 8).global_scale(2.0f, 0.5f).zbuffer_format(2).rect_depth(77.9f);
    // Zero offsets let the expected vertices below be plain screen coordinates times 16.
    data.primitive_offsets(0, 0);
    data.put32(mr::world_ee::kMap, kMapRecord).put32(mr::kRadioIconChainWord, kIcons);
    // The OPTIONS game settings page's bytes lie 0x400 past the map word: its start-afresh flag as
    // the game's data sets it, a cursor and an open question as a visit of the page leaves them.
    // The radio window reads the map word alone.
    data.put8(mr::ui_options::kSettingsAfresh, 1).put8(mr::ui_options::kSettingsCursor, 10);
    data.put8(mr::ui_options::kSettingsQuestion, 1);
    return data;
}

TEST(UiObjects, RadioWindowFitsTheMapPictureTo396Pixels) {
    struct Case {
        std::uint16_t width, height;
        float c;
        std::int32_t left, right, top, bottom, cell, columns, rows;
    };
    // The scale is 396 / height: 396 / 256 = 1.546875, and 396 / 396 = 1. A 256-wide picture
    // becomes 396 wide around x = 320, giving 122 to 518. The expected cell is ten times the
    // scale, truncated (15 and 10). The counts are the screen size over the cell, truncated, plus
    // one: 640 / 15 gives 43 columns, and 640 / 10 gives 65, one more than an exact fit needs.
    const Case cases[] = {
        {256, 256, 1.546875f, 122, 518, 26, 422, 15, 43, 30},
        {128, 396, 1.0f, 256, 384, 26, 422, 10, 65, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // A fresh machine per case keeps the heap and the records of one picture size out of the
        // next.
        FrontEndMachine m(radio_data());
        BootImage& b = *m.boot;
        put_map(b, c.width, c.height);
        const std::uint32_t w = mr::radio_window_build(b);
        EXPECT_EQ(heap_tag(b, w), 217);
        EXPECT_EQ(b.read_float(w + 40), c.c);
        EXPECT_EQ(b.read16(w + 46), c.left);
        EXPECT_EQ(b.read16(w + 48), c.left);
        EXPECT_EQ(b.read16(w + 50), c.bottom);
        EXPECT_EQ(b.read8(w + 52), 1);

        // The picture: centred, mirrored vertically, drawn at scale C through the global 2D scale.
        const std::uint32_t picture = b.read32(w + 20);
        EXPECT_EQ(heap_tag(b, picture), 217);
        EXPECT_EQ(b.read32(picture + 24), kPicture);
        EXPECT_EQ(b.read32(picture + 44), 1u);
        const std::uint32_t s = mr::sprite_address(b, picture, 0);
        EXPECT_EQ(b.read16(s + 18), 0x1C2A | 0x0200);
        // Positions are in sixteenths of a pixel: the screen centre less the margin, plus 16. That
        // makes 320 * 16 = 5120 across and 232 * 16 = 3712 down.
        EXPECT_EQ(b.read16(s + 20), (320 - 16 + 16) * 16);
        EXPECT_EQ(b.read16(s + 22), (224 - 8 + 16) * 16);
        // The global scale is divided out of the stored one, so 1.546875 becomes 0.7734375 across
        // and 3.09375 down.
        EXPECT_EQ(b.read_float(s + 40), c.c / 2.0f);
        EXPECT_EQ(b.read_float(s + 44), c.c / 0.5f);
        EXPECT_EQ(b.read32(s + 52), 0x80808080u);
        EXPECT_EQ(b.read32(s), 0x2000u);

        expect_cell_grid(b, b.read32(w + 28), c.columns, c.rows, c.cell);

        // State packets: scissor to the picture with 10 pixels to spare, and to the screen.
        const std::uint64_t scissors[] = {std::uint64_t(c.left - 10) | std::uint64_t(c.right + 10) << 16 |
                                              std::uint64_t(c.top - 10) << 32 |
                                              std::uint64_t(c.bottom + 10) << 48,
                                          639ull << 16 | 447ull << 48};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const std::uint32_t p = b.read32(w + 4 * k);
            EXPECT_EQ(heap_tag(b, p), 217);
            EXPECT_EQ(heap_size(b, p), 144u);
            // Seven quadwords are the GIF tag plus six register pairs. They end at byte 16 + 7 *
            // 16 = 128, where the closing DMA tag sits, and that tag brings the block to 144
            // bytes.
            EXPECT_EQ(dma_tag(b, p).qwc, 7u);
            EXPECT_EQ(gif_tag(b, p + 16).nloop, 6u);
            EXPECT_EQ(gif_tag(b, p + 16).eop, 1u);
            // Register number and value, in the order they are sent. The two packets differ in the
            // last pair alone, the scissor; the 2 in the depth buffer entry is the format set in
            // radio_data.
            const std::uint64_t regs[6][2] = {{0x4E, 0x8C | 2ull << 24 | 1ull << 32},
                                              {0x14, 0},
                                              {0x4A, 0},
                                              {0x08, 0},
                                              {0x47, 0x3000D},
                                              {0x40, scissors[k]}};
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(ad_pair(b, p + 32 + 16 * i).reg, regs[i][0]) << i;
                EXPECT_EQ(ad_pair(b, p + 32 + 16 * i).data, regs[i][1]) << i;
            }
            // A return tag, so the packet can be called from a DMA chain and hand control back to
            // it.
            EXPECT_EQ(dma_tag(b, p + 128).id, 0x60u);
        }
        const std::uint32_t spare = b.read32(w + 36);
        EXPECT_EQ(heap_tag(b, spare), 217);
        EXPECT_EQ(mr::test::ee_bytes(b, spare, 48), std::vector<std::uint8_t>(48, 0));
        EXPECT_EQ(b.read32(b.read32(w + 8) + 12), 48208u);

        // The backing rectangle, black at alpha 128, 10 pixels beyond the picture.
        const std::uint32_t backing = b.read32(w + 12);
        EXPECT_EQ(b.read32(backing + 12), 240u);
        const std::uint32_t bs = b.read32(backing);
        EXPECT_EQ(dma_tag(b, bs).qwc, 5u);
        EXPECT_EQ(ad_pair(b, bs + 32).data, 0x46u);
        // The register list reads from the low digit: colour, two vertices, then a filler that
        // pads the data to whole quadwords. Hence colour at 64 and corners at 72 and 80.
        EXPECT_EQ(gif_tag(b, bs + 48).regs, 0xF551u);
        EXPECT_EQ(ee64(b, bs + 64), 0x3F800000'80000000ull);
        // Packs a vertex: x and y in sixteenths of a pixel in the low two halfwords, and depth 77
        // above them. The 16-bit cast keeps a negative coordinate from spilling into the next
        // field.
        const auto xy = [](std::int32_t x, std::int32_t y) {
            return 77ull << 32 | std::uint64_t(static_cast<std::uint16_t>(y * 16)) << 16 |
                   static_cast<std::uint16_t>(x * 16);
        };
        EXPECT_EQ(ee64(b, bs + 72), xy(c.left - 10, c.top - 10));
        EXPECT_EQ(ee64(b, bs + 80), xy(c.right + 10, c.bottom + 10));

        // 89 icons: bank 2 for 0-11, bank 1 for 12-35, bank 0 for 36-85, banks 3, 4, 5 last.
        const std::uint32_t icons = b.read32(w + 16);
        EXPECT_EQ(heap_tag(b, icons), 217);
        EXPECT_EQ(b.read32(icons + 24), kIcons);
        // The bank runs add up to 12 + 24 + 50 + 3 = 89. The table below samples both ends of the
        // long runs, where an off-by-one would show.
        EXPECT_EQ(b.read32(icons + 44), 89u);
        const struct {
            int sprite;
            std::uint32_t bank;
        } icon_banks[] = {{0, 2}, {11, 2}, {12, 1}, {35, 1}, {36, 0}, {85, 0}, {86, 3}, {87, 4}, {88, 5}};
        for (const auto& ib : icon_banks)
            EXPECT_EQ(b.read32(mr::sprite_address(b, icons, ib.sprite)), 0x100 + ib.bank) << ib.sprite;

        EXPECT_EQ(b.read16(b.read32(w + 24) + 20), 10);  // marker pool

        // The frame: two outlines of four lines, 8 and 7 pixels outside the picture, filling its
        // 464-byte buffer.
        const std::uint32_t frame = b.read32(w + 56);
        const std::uint32_t fs = b.read32(frame);
        EXPECT_EQ(b.read32(frame + 12), 464u);
        // The second word points just past the written data, so the buffer is exactly full and one
        // more line would overrun it. Eight lines of 32 bytes from offset 192 reach 448, leaving
        // 16 bytes.
        EXPECT_EQ(b.read32(frame + 4), fs + 464);
        EXPECT_EQ(ad_pair(b, fs + 160).data, 0x49u);
        EXPECT_EQ(gif_tag(b, fs + 176).nloop, 8u);
        EXPECT_EQ(gif_tag(b, fs + 176).regs, 0x4141u);
        for (int inset = 0; inset < 2; ++inset) {
            // The right and bottom edges are exclusive, which is why they move out by 7 where left
            // and top move by 8. With edges 122 and 518 the outer outline runs from x = 114 to
            // 525, the inner from 115 to 524.
            const std::int32_t l = c.left - 8 + inset, t = c.top - 8 + inset;
            const std::int32_t r = c.right + 7 - inset, bo = c.bottom + 7 - inset;
            // Left, right, top, bottom: the order in the buffer is part of the check.
            const std::int32_t ends[4][4] = {{l, t, l, bo}, {r, t, r, bo}, {l, t, r, t}, {l, bo, r, bo}};
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(inset * 4 + k);
                const std::uint32_t line = fs + 192 + 32 * (inset * 4 + k);
                // Colour and texture Q of 1.0 share the word; the colour bytes from the low end
                // are 128, 255, 128 and alpha 128, a light green. The line's second vertex starts
                // 16 bytes on, with its position at 24.
                EXPECT_EQ(ee64(b, line), 0x3F800000'8080FF80ull);
                EXPECT_EQ(ee64(b, line + 8), xy(ends[k][0], ends[k][1]));
                EXPECT_EQ(ee64(b, line + 24), xy(ends[k][2], ends[k][3]));
            }
        }
    }
}

TEST(UiObjects, RadioWindowRefusesPicturesThatGiveNoCell) {
    // At height 4000 the scale is 396 / 4000 = 0.099, and ten times that truncates to a cell of 0.
    // Height 0 leaves no usable scale and must end in the same error.
    for (std::uint16_t height : {4000, 0}) {
        SCOPED_TRACE(height);
        FrontEndMachine m(radio_data());
        BootImage& b = *m.boot;
        // A valid 16 x 16 bank is laid down first and its header then patched in place. The offset
        // below skips the bank header, the palette header and the 1024 palette bytes.
        put_map(b, 16, 16);
        const std::uint32_t block = kPicture + 16 + 16 + 1024;  // the picture's image block
        b.write16(block + 10, height);
        b.write32(block + 12, 0);  // no data, so that the upload chain of the picture can be made
        EXPECT_EQ(error_text<std::runtime_error>([&] { mr::radio_window_build(b); }),
                  "radio window: zero cell size");
    }
}

TEST(UiObjects, WindowPanelStartsFromAWhiteInterior) {
    FrontEndMachine m;
    BootImage& b = *m.boot;
    const std::uint32_t panel = 0x00650000;
    // Filling the panel with 0xFF beforehand separates fields the initialiser clears from those it
    // leaves alone; on zeroed memory the two would look the same.
    std::vector<std::uint8_t> junk(216, 0xFF);
    mr::test::put_bytes(b, panel, junk);
    mr::window_panel_init(b, panel, 36, 100, 225, 200, 200, 32, 32, 128, 64);
    // The x, y pairs go round the rectangle from the top left: top right, bottom right, bottom
    // left.
    const float corners[] = {36, 100, 225, 100, 225, 200, 36, 200};
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(b.read_float(panel + 12 + 4 * i), corners[i]) << i;
        EXPECT_EQ(b.read32(panel + 44 + 4 * i), 0u) << i;
    }
    // The given colour 200, 32, 32, 128 is kept at 76, while the last argument, 64, becomes the
    // alpha of both the black entry at 8 and the white one at 208.
    EXPECT_EQ(mr::test::ee_bytes(b, panel + 76, 4), (std::vector<std::uint8_t>{200, 32, 32, 128}));
    EXPECT_EQ(mr::test::ee_bytes(b, panel + 8, 4), (std::vector<std::uint8_t>{0, 0, 0, 64}));
    EXPECT_EQ(mr::test::ee_bytes(b, panel + 208, 4), (std::vector<std::uint8_t>{255, 255, 255, 64}));
    // Three bytes are set here and the fourth keeps its 0xFF, so the initialiser must not write
    // this word as a whole.
    EXPECT_EQ(mr::test::ee_bytes(b, panel + 212, 4), (std::vector<std::uint8_t>{0, 1, 0, 0xFF}));
    EXPECT_EQ(b.read32(b.read32(panel) + 12), 336u);
    EXPECT_EQ(b.read32(b.read32(panel + 4) + 12), 368u);
    EXPECT_EQ(mr::test::ee_bytes(b, panel + 80, 128), std::vector<std::uint8_t>(128, 0xFF));  // not its part
}

}  // namespace
