// The game frame's layer reading the image drawn so far, under Wine: a primitive textured from the
// frame buffer draws the pixels it samples as they were when it was drawn, and a line-shift marker
// redraws its region with each line taken from its source line, moved sideways, at 4:3 and in the
// 16:9 view's game area.
#include "game/gfx/win/d3d11_impl.hpp"
#include "game/gfx/win/d3d11_renderer.hpp"
#include "tests/support/layer_prim_builder.hpp"
#include "tests/support/win/d3d11_readback.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::add_layer_rect;
using test::LayerLook;
using test::pixel_at;
using test::rgba;

// The picture under the copies: cells of 16 x 32 pixels over the game frame's top 416 lines, each
// of its own colour (not a full-screen grid, so the wide view does not continue it sideways).
constexpr std::uint32_t kCellWidth = 16, kCellHeight = 32, kPictureLines = 416;

std::uint32_t cell_colour(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t cx = x / kCellWidth, cy = y / kCellHeight;
    return rgba(static_cast<std::uint8_t>(cx * 6), static_cast<std::uint8_t>(20 + cy * 18),
                static_cast<std::uint8_t>(250 - cx * 5), 128);
}

void add_picture(std::vector<LayerPrim>& prims, const GsContext& context) {
    for (std::uint32_t y = 0; y < kPictureLines; y += kCellHeight)
        for (std::uint32_t x = 0; x < 640; x += kCellWidth) {
            LayerLook look;
            look.rgba = cell_colour(x, y);
            add_layer_rect(prims, context, static_cast<float>(x), static_cast<float>(y),
                           static_cast<float>(x + kCellWidth), static_cast<float>(y + kCellHeight), look);
        }
}

struct FrameCopy : ::testing::Test {
    D3d11Renderer renderer;
    GsContext context;
    void SetUp() override { ASSERT_TRUE(renderer.init(nullptr, 640, 448)) << renderer.error(); }

    RgbaImage draw(std::uint32_t side, const std::vector<LayerPrim>& prims,
                   const std::vector<LineShiftRecord>* records) {
        EXPECT_TRUE(renderer.begin_frame(side, 1, false));
        renderer.clear(0, 0, 0);
        renderer.draw_layer(prims, {}, context, false, records, false);
        D3d11Renderer::Impl& m = renderer.impl();
        return test::read_texture(m.device.get(), m.context.get(), m.color_target.get());
    }
};

// A rectangle at x 300..340, y 100..120 textured from the frame buffer at x 100..140 of the same
// lines (ST of the game frame, DECAL): it shows the two colours drawn there just before it, in each
// frame anew, at 4:3 and in the game area of the wide view.
TEST_F(FrameCopy, AFrameBufferTextureShowsThePixelsDrawnBeforeIt) {
    struct Row {
        std::uint32_t side;
        std::uint32_t left, right;  // the colours drawn at x 100..120 and 120..140
    };
    const Row rows[] = {
        {0, rgba(200, 30, 30, 128), rgba(30, 200, 30, 128)},
        {0, rgba(30, 30, 200, 128), rgba(200, 200, 30, 128)},  // the next frame: the new picture
        {107, rgba(30, 200, 200, 128), rgba(200, 30, 200, 128)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("side " + std::to_string(r.side) + ", colour " + std::to_string(r.left));
        std::vector<LayerPrim> prims;
        LayerLook source;
        source.rgba = r.left;
        add_layer_rect(prims, context, 100, 100, 120, 120, source);
        source.rgba = r.right;
        add_layer_rect(prims, context, 120, 100, 140, 120, source);
        LayerLook copy;
        copy.prim = 3 | test::kPrimTmeBit;
        copy.tex0 = std::uint64_t{1} << 35;  // DECAL
        copy.texture = kFrameBufferTexture;
        copy.u0 = 100.0f / 640.0f;
        copy.u1 = 140.0f / 640.0f;
        copy.v0 = 100.0f / 448.0f;
        copy.v1 = 120.0f / 448.0f;
        add_layer_rect(prims, context, 300, 100, 340, 120, copy);
        const RgbaImage image = draw(r.side, prims, nullptr);
        ASSERT_EQ(image.width, 640 + 2 * r.side);
        for (const std::uint32_t y : {100u, 110u, 119u}) {
            for (const std::uint32_t x : {0u, 10u, 19u}) {
                EXPECT_EQ(pixel_at(image, r.side + 300 + x, y) & 0xFFFFFF, r.left & 0xFFFFFF)
                    << x << "," << y;
                EXPECT_EQ(pixel_at(image, r.side + 320 + x, y) & 0xFFFFFF, r.right & 0xFFFFFF)
                    << x << "," << y;
            }
        }
        // Around the copy, and the source itself, nothing else changed.
        EXPECT_EQ(pixel_at(image, r.side + 299, 110) & 0xFFFFFF, 0u);
        EXPECT_EQ(pixel_at(image, r.side + 340, 110) & 0xFFFFFF, 0u);
        EXPECT_EQ(pixel_at(image, r.side + 320, 99) & 0xFFFFFF, 0u);
        EXPECT_EQ(pixel_at(image, r.side + 110, 110) & 0xFFFFFF, r.left & 0xFFFFFF);
    }
}

// One line-shift marker over the whole game frame after the picture, and a rectangle drawn after
// the marker: lines 64..95 are moved 16 pixels left, lines 128..159 16 pixels right, lines
// 200..209 show lines 264..273, the others stay; the rectangle lies over the result.
TEST_F(FrameCopy, ALineShiftMarkerRedrawsEachLineFromItsSourceLine) {
    LineShiftRecord record;
    record.width = 640;
    record.height = 448;
    for (std::int16_t j = 0; j < 448; ++j) {
        std::int16_t from = 0, to = 0, width = 640, line = j;
        if (j >= 64 && j < 96) {
            from = 16;
            width = 624;
        } else if (j >= 128 && j < 160) {
            to = 16;
            width = 624;
        } else if (j >= 200 && j < 210) {
            line = static_cast<std::int16_t>(j + 64);
        }
        record.source_x.push_back(from);
        record.destination_x.push_back(to);
        record.line_width.push_back(width);
        record.source_line.push_back(line);
    }
    const std::vector<LineShiftRecord> records = {record};

    for (const std::uint32_t side : {0u, 107u}) {
        SCOPED_TRACE("side " + std::to_string(side));
        std::vector<LayerPrim> prims;
        add_picture(prims, context);
        LayerPrim marker;
        marker.raster = 0;
        marker.scissor = Gs2dLayer::kDefaultScissor;
        prims.push_back(marker);
        LayerLook over;
        over.rgba = rgba(255, 255, 255, 128);
        add_layer_rect(prims, context, 500, 70, 540, 90, over);
        const RgbaImage image = draw(side, prims, &records);
        ASSERT_EQ(image.width, 640 + 2 * side);
        const auto at = [&](std::uint32_t x, std::uint32_t y) {
            return pixel_at(image, side + x, y) & 0xFFFFFF;
        };
        // Cell centres, and pixels two from each cell's edge, along lines of each kind.
        for (std::uint32_t x = 2; x < 624; x += 7) {
            if (x % kCellWidth < 2 || x % kCellWidth > kCellWidth - 3) continue;
            EXPECT_EQ(at(x, 40), cell_colour(x, 40) & 0xFFFFFF) << x;
            if (x < 500 || x >= 540) {
                EXPECT_EQ(at(x, 80), cell_colour(x + 16, 80) & 0xFFFFFF) << x;
            }
            if (x >= 16) {
                EXPECT_EQ(at(x, 140), cell_colour(x - 16, 140) & 0xFFFFFF) << x;
            }
            EXPECT_EQ(at(x, 205), cell_colour(x, 269) & 0xFFFFFF) << x;
            EXPECT_EQ(at(x, 300), cell_colour(x, 300) & 0xFFFFFF) << x;
        }
        EXPECT_EQ(at(520, 80), 0xFFFFFFu) << "drawn after the marker";
    }
}

}  // namespace
}  // namespace mr
