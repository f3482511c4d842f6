// Widescreen placement, HUD scale and field-of-view scaling of the 2D layer.

#include "game/gfx/gs_2d_layer.hpp"
#include "tests/unit/gs_2d_layer/layer_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace mr {
namespace {

using namespace mr::test;

struct Panel {
    std::uint32_t x0, y0, x1, y1;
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
            const auto at = base + 0x1000 * static_cast<std::uint32_t>(k);
            const Panel& p = panels[k];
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
