// Widescreen placement, HUD scale and field-of-view scaling of the 2D layer.

#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/texture.hpp"
#include "tests/support/layer_prim_builder.hpp"
#include "tests/unit/gs_2d_layer/layer_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace mr {
namespace {

using namespace mr::test;

struct Panel {
    std::uint32_t x0, y0, x1, y1;
    std::uint32_t address = 0;  // 0: the scene's own place for it
};

struct Scene {
    EeImageSource ee;
    Gs2dLayer layer{GsMemory{}};
    std::vector<std::size_t> first_prim;

    // Each panel a chain of its own in queue 1, at `base` + 0x1000 per panel.
    void build(const std::vector<Panel>& panels, std::uint32_t base = 0x200000) {
        ee.put_screen(640, 448);
        std::vector<QueueEntry> entries;
        for (std::size_t k = 0; k < panels.size(); ++k) {
            const Panel& p = panels[k];
            const auto at = p.address != 0 ? p.address : base + 0x1000 * static_cast<std::uint32_t>(k);
            put_chain(ee, at, sprite_packet(p.x0, p.y0, p.x1, p.y1));
            entries.push_back({at, 5, 2});
            first_prim.push_back(2 * k);
        }
        ee.put_queue(1, 0x300000, entries);
        layer.build_frame(ee);
        ASSERT_EQ(layer.prims.size(), 2 * panels.size());
    }
    const LayerPrim& prim_of(std::size_t panel) const { return layer.prims[first_prim[panel]]; }
};

TEST(Gs2dLayerPlacement, EdgePanelsMoveOutwardWithTheMargin) {
    struct Row {
        const char* what;
        std::vector<Panel> panels;
        std::vector<std::int16_t> shift;
        bool frontend_wide = false;
    };
    const Row rows[] = {
        {"left panel", {{4, 10, 200, 60}}, {-107}},
        {"full-width bar", {{0, 10, 640, 40}}, {0}},
        {"lower-half panel", {{4, 300, 100, 340}}, {0}},
        {"lower-half panel in the wide front end", {{4, 300, 100, 340}}, {-107}, true},
        {"right panel from x 200", {{200, 10, 640, 60}}, {0}},
        {"right panel from x 300", {{300, 10, 640, 60}}, {107}},
        {"text overlapping the left panel", {{4, 10, 200, 60}, {190, 20, 400, 50}}, {0, 0}},
        // An entry with no side of its own joins the group that covers enough of it (a share of
        // 0.35, in the wide front end 0.75); one that overlaps a group it does not join takes the
        // group's side away, except in the wide front end.
        {"text inside the left panel joins it", {{4, 10, 200, 60}, {50, 20, 150, 40}}, {-107, -107}},
        {"text 40% inside the left panel joins it", {{4, 10, 200, 60}, {160, 20, 260, 40}}, {-107, -107}},
        {"text a third inside the left panel", {{4, 10, 200, 60}, {150, 20, 300, 40}}, {0, 0}},
        {"text 40% inside a left panel of the wide front end",
         {{4, 10, 200, 60}, {160, 20, 260, 40}},
         {-107, 0},
         true},
        {"text 80% inside a left panel of the wide front end",
         {{4, 10, 200, 60}, {40, 20, 240, 40}},
         {-107, -107},
         true},
        // Left and right groups that overlap by 4 pixels or more in both directions both lose their
        // sides, in the wide front end too.
        {"left and right panels 20 pixels over each other", {{4, 10, 300, 60}, {280, 20, 640, 50}}, {0, 0}},
        {"left and right panels 4 pixels over each other", {{4, 10, 300, 60}, {296, 20, 640, 50}}, {0, 0}},
        {"left and right panels 3 pixels over each other",
         {{4, 10, 300, 60}, {297, 20, 640, 50}},
         {-107, 107}},
        {"left and right panels over each other in the wide front end",
         {{4, 10, 300, 60}, {280, 20, 640, 50}},
         {0, 0},
         true},
        {"left and right panels only 3 rows over each other",
         {{4, 10, 300, 60}, {280, 57, 640, 100}},
         {-107, 107}},
    };
    for (const Row& r : rows) {
        Scene s;
        s.layer.wide_margin = 107;
        s.layer.frontend_wide = r.frontend_wide;
        s.build(r.panels);
        for (std::size_t k = 0; k < r.panels.size(); ++k) {
            const LayerPrim& p = s.prim_of(k);
            EXPECT_EQ(p.shift_x, r.shift[k]) << r.what << " " << k;
            EXPECT_EQ(p.placed, r.shift[k] != 0 ? 1 : 0) << r.what << " " << k;
            EXPECT_EQ(p.v[0].x, static_cast<std::uint16_t>(kOx + r.panels[k].x0 * 16 + r.shift[k] * 16))
                << r.what << " " << k;
        }
    }
}

TEST(Gs2dLayerPlacement, NearbyLeftPanelsScaleAsOneGroup) {
    struct Row {
        std::uint32_t second_top;
        float expected_top;  // display pixels after scaling
    };
    // Joined: anchored at the group's top (10); apart: at its own top.
    for (const Row r : {Row{43, 10 + 33 * 1.25f}, Row{45, 45}}) {
        Scene s;
        s.layer.wide_margin = 107;
        s.layer.hud_scale = 1.25f;
        s.build({{4, 10, 100, 40}, {4, r.second_top, 100, 60}});
        const LayerPrim& p = s.prim_of(1);
        EXPECT_EQ(p.v[0].y, static_cast<std::uint16_t>(std::lround((1824 + r.expected_top) * 16)))
            << r.second_top;
        EXPECT_EQ(p.shift_x, -107);
    }
}

// A right-hand group scales about its outer top corner: its right edge after the shift and its top,
// by the HUD scale, but no further than the screen's bottom allows.
TEST(Gs2dLayerPlacement, RightPanelsScaleAboutTheirOuterTopCorner) {
    struct Row {
        const char* what;
        Panel panel;
        std::int32_t margin;
        float hud_scale;
        float left, right, bottom;  // display pixels after placement
    };
    const Row rows[] = {
        {"moved out by the margin",
         {400, 10, 640, 60},
         107,
         1.25f,
         (507 - 747) * 1.25f + 747,
         747,
         10 + 50 * 1.25f},
        {"without a margin", {400, 10, 640, 60}, 0, 1.25f, (400 - 640) * 1.25f + 640, 640, 10 + 50 * 1.25f},
        {"scaled down", {400, 10, 640, 60}, 107, 0.8f, (507 - 747) * 0.8f + 747, 747, 10 + 50 * 0.8f},
        // (448 - 2 - 200) / 240 = 1.025: the panel then ends at line 446.
        {"a tall panel as far as the screen allows",
         {400, 200, 640, 440},
         107,
         1.25f,
         (507 - 747) * 1.025f + 747,
         747,
         446},
    };
    for (const Row& r : rows) {
        Scene s;
        s.layer.wide_margin = r.margin;
        s.layer.hud_scale = r.hud_scale;
        s.build({r.panel});
        // The sprite's first triangle: its top left, top right and bottom left corners.
        const LayerPrim& p = s.prim_of(0);
        EXPECT_NEAR(p.v[0].x, (1728 + r.left) * 16, 1.0) << r.what;
        EXPECT_NEAR(p.v[1].x, (1728 + r.right) * 16, 1.0) << r.what;
        EXPECT_NEAR(p.v[0].y, (1824 + r.panel.y0) * 16, 1.0) << r.what;
        EXPECT_NEAR(p.v[2].y, (1824 + r.bottom) * 16, 1.0) << r.what;
        EXPECT_EQ(p.shift_x, r.margin) << r.what;
    }
}

// A sprite's box is cut to the opaque texels of its texture, but only for a textured, FST sprite
// with TCC whose leftmost vertex lies at least a pixel above and left of its rightmost one: a left
// panel whose left half is transparent then starts past the edge and stays where it is.
TEST(Gs2dLayerPlacement, TransparentTexelsOfASpriteLeaveItsBox) {
    enum class Alpha { opaque, left_half_clear, clear };
    // skewed: the texture's diagonal from the top left corner to the bottom right one; level: the
    // same texels with that corner on the top edge, level with the leftmost; rectangle: a sprite
    // rectangle's two triangles.
    enum class Shape { skewed, level, rectangle };
    struct Row {
        const char* what;
        Alpha alpha;
        Shape shape;
        std::uint32_t kind;  // 1 sprite, 2 DMA chain
        bool tcc;
        std::int16_t shift;
    };
    const Row rows[] = {
        {"an opaque sprite", Alpha::opaque, Shape::skewed, 1, true, -107},
        {"a sprite whose left half is clear", Alpha::left_half_clear, Shape::skewed, 1, true, 0},
        {"a clear sprite", Alpha::clear, Shape::skewed, 1, true, 0},
        {"a rectangle whose left half is clear", Alpha::left_half_clear, Shape::rectangle, 1, true, -107},
        {"a level sprite whose left half is clear", Alpha::left_half_clear, Shape::level, 1, true, -107},
        {"a chain whose left half is clear", Alpha::left_half_clear, Shape::skewed, 2, true, -107},
        {"a sprite whose left half is clear, without TCC", Alpha::left_half_clear, Shape::skewed, 1, false,
         -107},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EeImageSource ee;
        ee.put_screen(640, 448);
        Gs2dLayer layer{GsMemory{}};
        layer.source = &ee;
        layer.wide_margin = 107;
        DecodedTexture& t = layer.textures.emplace_back();
        t.width = t.height = 64;
        t.id = next_texture_id();
        for (std::int32_t v = 0; v < 64; ++v)
            for (std::int32_t u = 0; u < 64; ++u)
                t.pixels.push_back(r.alpha == Alpha::opaque || (r.alpha == Alpha::left_half_clear && u >= 32)
                                       ? 0xFF808080u
                                       : 0x00808080u);
        LayerLook look;
        look.prim = 3 | kPrimTmeBit | kPrimFstBit;
        look.tex0 = r.tcc ? std::uint64_t{1} << 34 : 0;
        look.texture = 0;
        const GsContext context;
        // The panel covers x 4..200 and y 10..60 with the whole texture.
        if (r.shape == Shape::skewed) {
            layer.prims.push_back(layer_triangle(context, look, 4, 10, 0, 0, 200, 60, 64, 64, 4, 60, 0, 64));
        } else if (r.shape == Shape::level) {
            layer.prims.push_back(layer_triangle(context, look, 4, 10, 0, 0, 200, 10, 64, 64, 4, 60, 0, 64));
        } else {
            look.u1 = look.v1 = 64;
            add_layer_rect(layer.prims, context, 4, 10, 200, 60, look);
        }
        const PassEntry entry{0x200000, r.kind, 0, layer.prims.size()};
        layer.place_hud(std::span<const PassEntry>(&entry, 1), 1);
        for (const LayerPrim& p : layer.prims) {
            EXPECT_EQ(p.shift_x, r.shift);
        }
        EXPECT_EQ(layer.prims[0].v[0].x, (1728 + 4 + r.shift) * 16);
    }
}

TEST(Gs2dLayerPlacement, HudScaleIsLimitedByTheWidenedScreen) {
    struct Row {
        std::int32_t margin;
        double scale;
    };
    for (const Row r : {Row{107, 854.0 / 624.0}, Row{0, 640.0 / 624.0}}) {
        Scene s;
        s.layer.wide_margin = r.margin;
        s.layer.hud_scale = 1.5f;
        // An address inside the game's HUD data area puts the entry in the HUD group.
        s.build({{20, 400, 620, 440}}, 0x312000);
        const LayerPrim& p = s.prim_of(0);
        const auto h = static_cast<float>(r.scale);
        const float x = (20.0f - 320.0f) * h + 320.0f + 1728.0f;
        const float y = (400.0f - 448.0f) * h + 448.0f + 1824.0f;
        EXPECT_NEAR(p.v[0].x, x * 16, 1.0) << r.margin;
        EXPECT_NEAR(p.v[0].y, y * 16, 1.0) << r.margin;
        EXPECT_EQ(p.placed, r.margin > 0 ? 1 : 0);
        EXPECT_EQ(p.shift_x, 0);
    }
}

TEST(Gs2dLayerPlacement, WithoutMarginOrScalesNothingMoves) {
    Scene s;
    s.build({{4, 10, 200, 60}});
    EXPECT_EQ(s.prim_of(0).v[0].x, kOx + 4 * 16);
    EXPECT_EQ(s.prim_of(0).box_valid, 0);
}

// 2D tied to the 3D world (an entry whose address is one of the world list's words) scales with the
// field of view about the screen centre, without being marked as placed; HUD data and plain panels
// keep their place.
TEST(Gs2dLayerFov, TheWorldsEntriesScaleAboutTheCentre) {
    constexpr std::uint32_t kSpriteTable = 0x240000, kOwner = 0x241000;
    struct Row {
        const char* what;
        std::uint32_t address;
        bool world;
    };
    const Row rows[] = {
        {"the HUD's GS state word", 0x200000, true},
        {"a word of the HUD's sprite table", 0x201000, true},
        {"a word of the HUD's upload table", 0x202000, true},
        {"the world sprite owner's packet", 0x203000, true},
        {"HUD data that is also in the world list", 0x312000, false},
        {"a panel", 0x205000, false},
    };
    Scene s;
    const EeView& ee = s.ee.view();
    ee.write32(kEeHudGsState, 0x200000);
    ee.write32(kEeHudSpriteTable, kSpriteTable);
    ee.write32(kSpriteTable + 4 * 5, 0x201000);
    ee.write32(kSpriteTable + 4 * 9, 0x312000);
    ee.write32(kEeHudUploadTable, kSpriteTable + 0x400);
    ee.write32(kSpriteTable + 0x400 + 4 * 31, 0x202000);
    ee.write32(kWorldSpriteOwner, kOwner);
    ee.write32(kOwner + 64, 0x203000);
    s.layer.fov_scale = 0.5f;
    std::vector<Panel> panels;
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const auto y = 20 + 60 * static_cast<std::uint32_t>(k);
        panels.push_back({100, y, 200, y + 30, rows[k].address});
    }
    s.build(panels);
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const Row& r = rows[k];
        const LayerPrim& p = s.prim_of(k);
        const float x = 100, y = static_cast<float>(panels[k].y0);
        const float scaled_x = r.world ? (x - 320) * 0.5f + 320 : x,
                    scaled_y = r.world ? (y - 224) * 0.5f + 224 : y;
        EXPECT_NEAR(p.v[0].x, (1728 + scaled_x) * 16, 1.0) << r.what;
        EXPECT_NEAR(p.v[0].y, (1824 + scaled_y) * 16, 1.0) << r.what;
        EXPECT_EQ(p.placed, 0) << r.what;
    }
}

// A wide hint item, placed from the start, still follows the field of view, and its mark is used up.
TEST(Gs2dLayerFov, AWideHintFollowsTheFieldOfView) {
    Scene s;
    s.ee.put_screen(640, 448);
    SpriteRecord r{.width = 32, .height = 16, .tw = 5, .th = 4, .visible = false, .u1 = 512, .v1 = 256};
    s.ee.put_sprite(0x250000, r);
    s.ee.put_qwords(0x200000, {dma_tag(kDmaEnd, 0, 0)});
    s.ee.put_qwords(0x201000, {dma_tag(kDmaEnd, 0, 0)});
    s.ee.put_queue(1, 0x300000, {{0x200000, 1, 2}, {0x201000, 2, 2}});
    // Centred on (100, 50) pixels at half of 32 x 16: from (92, 46).
    s.layer.set_wide_hints({}, {WideHintItem{0x250000, 1600, 800, 0x80FF0000}}, 0x200000, 0x201000);
    s.layer.fov_scale = 0.5f;
    s.layer.build_frame(s.ee);
    ASSERT_EQ(s.layer.prims.size(), 2u);
    const LayerPrim& p = s.layer.prims[0];
    EXPECT_EQ(p.v[0].x, (1728 + (92 - 320) / 2 + 320) * 16);
    EXPECT_EQ(p.v[0].y, (1824 + (46 - 224) / 2 + 224) * 16);
    EXPECT_EQ(p.placed, 1);
    EXPECT_EQ(p.hint, 0);
}

TEST(Gs2dLayerFov, MissionViewScalesEverythingButRasterMarkers) {
    Gs2dLayer layer{GsMemory{}};
    GsPacket p = sprite_packet(100, 100, 200, 200);
    layer.build_from_list(gif_quads(p.qwords()));
    ASSERT_EQ(layer.prims.size(), 2u);
    LayerPrim marker;
    marker.raster = 0;
    marker.scissor = Gs2dLayer::kDefaultScissor;
    layer.prims.push_back(marker);

    layer.apply_fov_scale(1.0f);
    EXPECT_EQ(layer.prims[0].v[0].x, kOx + 1600);
    EXPECT_EQ(layer.prims[0].box_valid, 0);

    layer.apply_fov_scale(2.0f);
    // About the centre (320, 224): 100 -> -120.
    EXPECT_EQ(layer.prims[0].v[0].x, (1728 - 120) * 16);
    EXPECT_EQ(layer.prims[0].v[0].y, (1824 - 24) * 16);
    EXPECT_EQ(layer.prims[0].placed, 0);
    const LayerPrim& m = layer.prims[2];
    EXPECT_EQ(m.v[0].x, 0);
    EXPECT_EQ(m.box_valid, 0);
}

TEST(Gs2dLayerFov, ScalePrimClipsByTheScaledScissor) {
    Gs2dLayer layer{GsMemory{}};
    LayerPrim p;
    p.scissor = 10 | std::uint64_t{109} << 16 | std::uint64_t{20} << 32 | std::uint64_t{59} << 48;
    p.shift_x = 5;
    layer.scale_prim(p, 0, 0, 2.0f, 0.5f, true);
    EXPECT_EQ(p.box_valid, 1);
    EXPECT_EQ(p.box[0], 30);   // (10 + 5) x 2
    EXPECT_EQ(p.box[2], 230);  // (110 + 5) x 2
    EXPECT_EQ(p.box[1], 10);
    EXPECT_EQ(p.box[3], 30);
    EXPECT_EQ(p.placed, 1);
}

TEST(Gs2dLayerFov, BackgroundScalesVerticallyOnly) {
    EeImageSource ee;
    ee.put_screen(640, 448);
    put_chain(ee, 0x200000, sprite_packet(100, 100, 200, 200));
    ee.put_queue(0, 0x300000, {{0x200000, 5, 2}});
    Gs2dLayer layer{GsMemory{}};
    layer.fov_scale = 2.0f;
    layer.build_frame(ee);
    ASSERT_EQ(layer.background_count, 2u);
    EXPECT_EQ(layer.prims[0].v[0].x, kOx + 1600);
    EXPECT_EQ(layer.prims[0].v[0].y, (1824 - 24) * 16);
    EXPECT_EQ(layer.prims[0].placed, 0);
}

}  // namespace
}  // namespace mr
