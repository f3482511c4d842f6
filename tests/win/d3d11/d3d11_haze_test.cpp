// One link of an effect's haze trail drawn by the Direct3D 11 renderer's mission view: its mask
// strip writes only the red channel, and its displacement strip redraws the picture sampled where
// the next piece lies, only where the frame's alpha passes the destination alpha test.
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/mission/boot/object_init.hpp"
#include "game/mission/hud/lock_display.hpp"
#include "tests/support/effect_kind_rig.hpp"

#include "game/gfx/win/d3d11_impl.hpp"
#include "game/gfx/win/d3d11_renderer.hpp"
#include "tests/support/win/d3d11_readback.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mr {
namespace {

using test::EffectKindRig;
using test::MissionImageBuilder;

// The frame buffer as a texture (TBP0 0, TBW 10), drawn as DECAL so that a texel comes out as it is.
constexpr std::uint64_t kHazeFrameTex0 = (10ULL << 14) | (10ULL << 26) | (9ULL << 30) | (1ULL << 35);
constexpr std::int32_t kGameWidth = 640, kGameHeight = 448;
// The first piece's quad (game pixels) and how far left of it the next piece lies.
constexpr std::int32_t kLeft = 280, kTop = 100, kRight = 360, kBottom = 140, kShift = 200;

void haze_frame_words(MissionImageBuilder& b) {
    b.put32(kScreenWidth, kGameWidth);
    b.put32(kScreenLines, kGameHeight);
    b.put32(object_ee::kFramePsm, 0);
    b.put32(lock_display_ee::kFrameCounter, 0);
    b.put32(object_ee::kFrameTex0, static_cast<std::uint32_t>(kHazeFrameTex0));
    b.put32(object_ee::kFrameTex0 + 4, static_cast<std::uint32_t>(kHazeFrameTex0 >> 32));
}

// The picture under the link, by game column: vertical stripes (red 200, green and blue the
// column), the left half at GS alpha 128 and the right half at alpha 0.
std::uint32_t stripe(std::int32_t gx) {
    const auto g = static_cast<std::uint32_t>(gx & 0xFF);
    const auto b = static_cast<std::uint32_t>(60 + (gx >> 8) * 70);
    const std::uint32_t a = gx < kGameWidth / 2 ? 255u : 0u;
    return 200u | g << 8 | b << 16 | a << 24;
}

// A projected corner at game pixel (x, y) (12.4 with the GS offsets), depth halfway.
Projected corner(std::int32_t x, std::int32_t y, std::int32_t fraction = 0) {
    return {(1728 + x) * 16 + fraction, (1824 + y) * 16 + fraction, 32768, 16};
}

RgbaImage draw_link(std::uint32_t side) {
    EffectKindRig k(haze_frame_words);
    fx::HazePiece piece;
    piece.texture = 7;
    piece.life = 128;  // the displacement replaces what lies under it
    const std::array<Projected, 4> first = {corner(kLeft, kTop), corner(kRight, kTop), corner(kLeft, kBottom),
                                            corner(kRight, kBottom)};
    // Texel centres of the columns kShift to the left.
    const std::array<Projected, 4> next = {corner(kLeft - kShift, kTop, 8), corner(kRight - kShift, kTop, 8),
                                           corner(kLeft - kShift, kBottom, 8), corner(kRight - kShift, kBottom, 8)};
    k.fx.haze_link(piece, first, next);
    Gs2dLayer layer{GsMemory{}};
    layer.build_from_list(k.rig.sim->effect_packets());

    D3d11Renderer renderer;
    EXPECT_TRUE(renderer.init(nullptr, 640, 448)) << renderer.error();
    EXPECT_TRUE(renderer.begin_frame(side, 1, true));
    renderer.clear(0, 0, 0);
    D3d11Renderer::Impl& m = renderer.impl();
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(m.target_width) * m.target_height, 0);
    for (std::uint32_t y = 0; y < m.target_height; ++y)
        for (std::int32_t gx = 0; gx < kGameWidth; ++gx)
            picture[y * m.target_width + side + static_cast<std::uint32_t>(gx)] = stripe(gx);
    m.context->UpdateSubresource(m.color_target.get(), 0, nullptr, picture.data(), m.target_width * 4, 0);
    renderer.draw_layer(layer.prims, layer.textures, GsContext{}, true, nullptr, false);
    return test::read_texture(m.device.get(), m.context.get(), m.color_target.get());
}

void expect_link(const RgbaImage& image, std::uint32_t side) {
    ASSERT_EQ(image.width, kGameWidth + 2 * side);
    const auto at = [&](std::int32_t gx, std::int32_t y) { return test::pixel_at(image, side + gx, y); };
    // Inside the quad, away from its edges.
    for (std::int32_t y = kTop + 2; y < kBottom - 2; y += 5) {
        for (std::int32_t gx = kLeft + 2; gx < kRight - 2; ++gx) {
            const std::uint32_t under = stripe(gx);
            if (gx < kGameWidth / 2) {
                // Redrawn from the columns the next piece covers; the frame's alpha stays.
                EXPECT_EQ(at(gx, y), (stripe(gx - kShift) & 0xFFFFFF) | (under & 0xFF000000u)) << gx << "," << y;
            } else {
                // The destination alpha test fails: only the mask strip's red (its black texel) is left.
                EXPECT_EQ(at(gx, y), under & 0xFFFFFF00u) << gx << "," << y;
            }
        }
    }
    // Outside the quad nothing changes.
    for (const auto& [gx, y] : {std::pair{kLeft - 3, kTop + 10}, std::pair{kRight + 2, kTop + 10},
                                std::pair{kLeft + 10, kTop - 3}, std::pair{kLeft + 50, kBottom + 2},
                                std::pair{kLeft - kShift + 10, kTop + 10}})
        EXPECT_EQ(at(gx, y), stripe(gx)) << gx << "," << y;
}

TEST(HazeLinkDraw, MaskWritesRedOnlyAndTheDisplacementRedrawsWhereTheFrameAlphaPasses) {
    expect_link(draw_link(0), 0);
}

TEST(HazeLinkDraw, AtWideViewTheLinkSamplesTheSameGameFramePixels) {
    expect_link(draw_link(107), 107);
}

}  // namespace
}  // namespace mr
