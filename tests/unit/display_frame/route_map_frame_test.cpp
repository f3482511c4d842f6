// The display frame's route-map branch: after a front-end frame whose ROUTE SETUP map reached its
// focus step, the map scene is collected from the Game's map view through the route-map renderer
// and drawn between the game layer's two slices; without it the front end is one layer.
#include "game/host/display_frame.hpp"
#include "game/mission/boot/map_build.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/map_data_builder.hpp"
#include "tests/support/route_focus_blocks.hpp"
#include "tests/support/vu1_model_batch.hpp"
#include "tests/support/vu1_reference_programs.hpp"
#include "tests/unit/display_frame/display_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mr {
namespace {

// A front end whose data holds a whole stage (20 x 15 tiles, tile (3, 2) raised to 100 and of tile
// model 1) with the map pass's tables over a one-tile window, tile model 1 drawn by the reference of
// the flat-shaded triangle program as two unlit triangles covering its 100 x 100 square, and a
// ROUTE SETUP focus (by default on the raised tile's centre) under a camera looking straight down
// from 500 above the map's origin (a screen distance of 500: 1.25 pixels per unit on the tile),
// drawn by a recording device.
struct RouteMapRig {
    static constexpr float kTileHeight = 100.0f;
    static constexpr std::array<float, 4> kColour = {40, 200, 60, 128};

    test::MapData map;
    std::unique_ptr<test::FrontEndGame> machine;
    std::optional<test::RouteFocusBlocks> blocks;
    test::SceneArchive archive;
    std::vector<std::string> log;
    test::RecordingDevice* device = nullptr;
    AppState app;

    explicit RouteMapRig(float focus_x = 300.0f, float focus_z = 200.0f) {
        test::StageMap stage(20, 15);
        stage.tile_types = {test::StageMapTileType::flat(0), test::StageMapTileType::flat(25)};
        stage.tile(3, 2) = {1, 0, 100, {}};
        map.stage = stage;
        test::MapPassSetup pass;
        pass.columns = 1;
        pass.rows = 1;
        pass.tile_capacity = 4;
        pass.clip_min = {0, 0, -1e9f, 1};
        pass.clip_max = {4096, 4096, 1e9f, 1e9f};
        map.map_pass = pass;
        test::MapTileModel tile;
        tile.number = 1;
        tile.program = test::program00_reference().bytes();
        tile.batch = tile_batch();
        map.tile_model = tile;
        test::FrontEndData data;
        map.put(data);
        machine = std::make_unique<test::FrontEndGame>(data);

        BootImage& b = machine->boot();
        // The other entries of the VU1 program table point at one empty DMA tag (no program).
        const std::uint32_t empty = b.alloc_zeroed(16, 16, 65);
        for (std::uint32_t i = 1; i < 16; ++i) b.write32(SceneRenderer::kProgramTable + 4 * i, empty);
        blocks.emplace(b, focus_x, focus_z);
        blocks->look_down(b, 500.0f, 500.0f);
        b.write_float(blocks->fog + route_view_ee::kFogNear, 10.0f);
        b.write_float(blocks->fog + route_view_ee::kFogFar, 4000.0f);
        // The 640 x 448 screen around the GS centre, and the bounds the model program keeps
        // vertices in: x and y on that screen, w (the depth) 1 .. 60000.
        b.write32(kPrimOffsetX, (2048 - 320) * 16);
        b.write32(kPrimOffsetY, (2048 - 224) * 16);
        b.write32(kScreenWidth, 640);
        b.write32(kScreenLines, 448);
        const float bounds[8] = {2048 - 320, 2048 - 224, 0, 1, 2048 + 320, 2048 + 224, 0, 60000};
        for (std::uint32_t k = 0; k < 8; ++k) b.write_float(map_ee::kClipVolume + 4 * k, bounds[k]);

        app.game = std::move(machine->game);
        app.cda_archive = std::make_unique<CdaArchive>(archive.folder / "SLUS_907.41", archive.folder / "CDA.PAK");
        app.game_layer = std::make_unique<Gs2dLayer>(app.game->gs_memory());
        app.game_layer->prims = test::layer_prims(4);
        app.game_layer->background_count = 1;
        auto owner = std::make_unique<test::RecordingDevice>(log);
        device = owner.get();
        app.d3d11 = std::move(owner);
    }
    FrontEnd fe() const { return FrontEnd::over(app.game->boot(), app.game.get()); }

    // The tile's square (x and z from -50 to 50 about its origin) as two unlit triangles.
    static std::vector<test::GifQword> tile_batch() {
        using test::Vec4;
        const std::vector<std::vector<Vec4>> triangles = {{{-50, 0, -50, 0}, {50, 0, -50, 0}, {-50, 0, 50, 0}},
                                                          {{50, 0, -50, 0}, {50, 0, 50, 0}, {-50, 0, 50, 0}}};
        const test::Vec4 colour{kColour[0], kColour[1], kColour[2], kColour[3]};
        std::vector<test::GifQword> batch = {
            test::untextured_triangle_tag(2, {test::kGifRgbaq, test::kGifXyzf2, test::kGifXyzf2, test::kGifXyzf2}).qword()};
        for (const auto& corners : triangles)
            for (const auto& q : test::flat_lit_record(corners, {0, 1, 0, 0}, colour, 1)) batch.push_back(q.w);
        return batch;
    }
};

// Twice the signed area of (a, b, p): which side of the edge a -> b the point p lies on.
std::int64_t edge(const GsVertex& a, const GsVertex& b, std::int64_t px, std::int64_t py) {
    return (std::int64_t{b.x} - a.x) * (py - a.y) - (std::int64_t{b.y} - a.y) * (px - a.x);
}
bool covers(const GsTriangle& t, std::int64_t px, std::int64_t py) {
    const std::int64_t e0 = edge(t.v[0], t.v[1], px, py), e1 = edge(t.v[1], t.v[2], px, py),
                       e2 = edge(t.v[2], t.v[0], px, py);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

TEST(RouteMapFrame, AFocusedMapIsDrawnBetweenTheLayersTwoSlices) {
    RouteMapRig r(150.0f, 250.0f);
    r.app.aspect_16_9 = true;
    r.fe().route_map_focus(r.blocks->work);
    render_display_frame(r.app, 1.0f);

    ASSERT_TRUE(r.app.route_scene);
    const SceneRenderer& scene = *r.app.route_scene;
    EXPECT_FALSE(scene.software_path);
    EXPECT_TRUE(scene.free_camera);
    EXPECT_TRUE(scene.map_view);
    EXPECT_EQ(scene.origin_x, 150.0f);
    EXPECT_EQ(scene.origin_z, 250.0f);
    EXPECT_EQ(scene.extra_width, 107);
    ASSERT_GE(r.log.size(), 6u);
    EXPECT_EQ(r.log[0], "begin_frame 107 1 in_game");
    EXPECT_EQ(r.log[1], "clear 0 0 0");
    EXPECT_EQ(r.log[2], "draw_layer 1 shifts");
    EXPECT_EQ(r.log[3].rfind("draw_scene ", 0), 0u) << r.log[3];
    EXPECT_EQ(r.log[4], "draw_layer 3 shifts");
    EXPECT_EQ(r.log[5].rfind("overlay", 0), 0u);

    // The same renderer on the next display frame.
    const SceneRenderer* first = r.app.route_scene.get();
    r.log.clear();
    render_display_frame(r.app, 1.0f);
    EXPECT_EQ(r.app.route_scene.get(), first);
    EXPECT_EQ(r.log[2], "draw_layer 1 shifts");
}

TEST(RouteMapFrame, WithoutTheMapTheFrontEndIsOneLayer) {
    RouteMapRig r;
    r.fe().route_map_focus(r.blocks->work);
    r.app.game->map_scene().shown = 0;  // a front-end frame that did not reach the focus step
    render_display_frame(r.app, 1.0f);
    EXPECT_FALSE(r.app.route_scene);
    const std::vector<std::string> expected = {"begin_frame 0 1", "clear 0 0 0", "draw_layer 4 shifts", "overlay 960 672",
                                               "present 0"};
    EXPECT_EQ(r.log, expected);
}

TEST(RouteMapFrame, TheStagesTileIsDrawnAtTheMapCentreBetweenTheLayersSlices) {
    RouteMapRig r;
    r.fe().route_map_focus(r.blocks->work);
    render_display_frame(r.app, 1.0f);

    // The background slice, the scene, then the rest of the layer over it.
    ASSERT_GE(r.log.size(), 5u);
    EXPECT_EQ(r.log[2], "draw_layer 1 shifts");
    EXPECT_EQ(r.log[3], "draw_scene 2");
    EXPECT_EQ(r.log[4], "draw_layer 3 shifts");
    ASSERT_EQ(r.device->scene.size(), 2u);

    // The map centre (the focus, on the raised tile) where the map code projects it.
    ProjectedPoint centre;
    ASSERT_FALSE(r.fe().project_map_point({0.0f, RouteMapRig::kTileHeight, 0.0f}, centre, r.blocks->matrices));
    std::size_t covering = 0;
    for (const GsTriangle& t : r.device->scene) {
        covering += covers(t, centre.x, centre.y);
        for (const GsVertex& v : t.v) {
            const std::array<int, 3> rgb = {v.r, v.g, v.b};
            EXPECT_EQ(rgb, (std::array<int, 3>{40, 200, 60}));
            // The tile's corners lie 50 units from its centre, 400 below the eye: 62.5 pixels.
            EXPECT_EQ(std::abs(static_cast<int>(v.x) - centre.x), 1000) << v.x;
            EXPECT_EQ(std::abs(static_cast<int>(v.y) - centre.y), 1000) << v.y;
        }
    }
    EXPECT_GE(covering, 1u) << "the tile covers the map centre";
}

}  // namespace
}  // namespace mr
