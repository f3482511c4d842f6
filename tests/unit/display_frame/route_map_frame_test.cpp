// The display frame's route-map branch: after a front-end frame whose ROUTE SETUP map reached its
// focus step, the map scene is collected from the Game's map view through the route-map renderer
// and drawn between the game layer's two slices; without it the front end is one layer.
#include "game/host/display_frame.hpp"
#include "tests/unit/display_frame/display_fixture.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mr {
namespace {

// The Game of a focused ROUTE SETUP map under the application record, drawn by a recording device.
struct RouteMapRig {
    test::FocusRig focus;
    test::SceneArchive archive;
    std::vector<std::string> log;
    AppState app;

    RouteMapRig() {
        // The VU1 program table points at one empty DMA tag (no programs).
        BootImage& b = focus.view.boot();
        const std::uint32_t tag = b.alloc_zeroed(16, 16, 65);
        for (std::uint32_t i = 0; i < 16; ++i) b.write32(SceneRenderer::kProgramTable + 4 * i, tag);
        app.game = std::move(focus.view.stage.game->game);
        app.cda_archive = std::make_unique<CdaArchive>(archive.folder / "SLUS_907.41", archive.folder / "CDA.PAK");
        app.game_layer = std::make_unique<Gs2dLayer>(app.game->gs_memory());
        app.game_layer->prims = test::layer_prims(4);
        app.game_layer->background_count = 1;
        app.d3d11 = std::make_unique<test::RecordingDevice>(log);
    }
    FrontEnd fe() const { return FrontEnd::over(app.game->boot(), app.game.get()); }
};

TEST(RouteMapFrame, AFocusedMapIsDrawnBetweenTheLayersTwoSlices) {
    RouteMapRig r;
    r.app.aspect_16_9 = true;
    r.fe().route_map_focus(r.focus.work);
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
    r.fe().route_map_focus(r.focus.work);
    r.app.game->map_scene().shown = 0;  // a front-end frame that did not reach the focus step
    render_display_frame(r.app, 1.0f);
    EXPECT_FALSE(r.app.route_scene);
    const std::vector<std::string> expected = {"begin_frame 0 1", "clear 0 0 0", "draw_layer 4 shifts", "overlay 960 672",
                                               "present 0"};
    EXPECT_EQ(r.log, expected);
}

}  // namespace
}  // namespace mr
