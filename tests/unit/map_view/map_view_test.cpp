// The Game's map view: the cache over the BootImage's EE RAM and its drop, map_update over the
// view with its writes brought back, the ROUTE SETUP map's focus step and the route-map scene of a
// display frame.
#include "game/frontend/front_end.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "tests/unit/map_view/view_rig.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <tuple>
#include <vector>

namespace mr {
namespace {

using test::ViewRig;
namespace cc = route_ee::camera_control;
namespace rv = route_view_ee;

using test::FocusRig;
using test::UpdateLog;
using test::kWrittenWord;
constexpr std::uint32_t kOriginX = SceneRenderer::kCameraOriginX;
constexpr std::uint32_t kOriginZ = SceneRenderer::kCameraOriginZ;

TEST(MapView, NoViewIsBuiltWithoutAMapFrame) {
    ViewRig r;
    r.game().map_scene() = {};
    EXPECT_EQ(r.game().route_map_scene(), nullptr);
    EXPECT_FALSE(r.game().map_view_cache().view);
}

TEST(MapView, OneViewPerBufferAndANewOneAfterTheBufferMovesOrTheDrop) {
    ViewRig r;
    Game& g = r.game();
    EeRamView& first = g.map_view();
    first.simulation->map_value = 77;  // marks this view
    EXPECT_EQ(&g.map_view(), &first);
    EXPECT_EQ(g.map_view().simulation->map_value, 77u);
    EXPECT_EQ(first.ee_ram->data(), r.boot().ee_ram.data());

    // The buffer moves: a new view over the new buffer.
    std::vector<std::uint8_t> moved(r.boot().ee_ram);
    r.boot().ee_ram.swap(moved);
    EeRamView& second = g.map_view();
    EXPECT_EQ(second.ee_ram->data(), r.boot().ee_ram.data());
    EXPECT_EQ(second.simulation->map_value, 0u);
    second.simulation->map_value = 88;
    EXPECT_EQ(g.map_view().simulation->map_value, 88u);

    // The drop frees it; the next use builds a new one.
    g.drop_map_view();
    EXPECT_FALSE(g.map_view_cache().view);
    EXPECT_EQ(g.map_view().simulation->map_value, 0u);
    EXPECT_EQ(g.map_view().ee_ram->data(), r.boot().ee_ram.data());
}

TEST(MapView, AFailedBuildLeavesTheCacheAsItWas) {
    ViewRig r;
    Game& g = r.game();
    g.map_view().simulation->map_value = 5;
    std::vector<std::uint8_t> smaller(std::size_t{31} << 20);
    r.boot().ee_ram.swap(smaller);
    EXPECT_THROW(g.map_view(), std::runtime_error);
    ASSERT_TRUE(g.map_view_cache().view);
    EXPECT_EQ(g.map_view_cache().view->simulation->map_value, 5u);
    r.boot().ee_ram.swap(smaller);
    EXPECT_EQ(g.map_view().simulation->map_value, 5u) << "the old buffer is back: the same view";
}

TEST(MapView, UpdateAtKeepsTheCameraOriginAndBringsItsWritesBack) {
    ViewRig r;
    Game& g = r.game();
    UpdateLog log;
    test::record_map_update(g, log, 0x40);
    BootImage& b = r.boot();
    b.write_float(kOriginX, 1.5f);
    b.write_float(kOriginZ, 2.5f);
    const std::uint32_t header = g.map_view().world->terrain.map_header_address;
    b.write8(header + 0x40, 0x5C);  // changed by front-end code after the view was built

    g.map_update_at(300.0f, -40.0f);
    EXPECT_EQ(log.runs, 1);
    EXPECT_EQ(log.x, 300.0f);
    EXPECT_EQ(log.z, -40.0f);
    EXPECT_EQ(log.header_byte, 0x5C);
    EXPECT_EQ(b.read32(kWrittenWord), 0xCAFEF00Du);
    EXPECT_EQ(b.read8(header + 0x41), 0x77);
    EXPECT_EQ(b.read_float(kOriginX), 1.5f);
    EXPECT_EQ(b.read_float(kOriginZ), 2.5f);
    EXPECT_TRUE(g.map_view().world->pages.empty());
}

// map_update over the view draws with the route view's camera as it is now: blocks that moved
// since the view was built (or since the last scene) are the ones it sees.
TEST(MapView, UpdateAtFollowsTheRouteViewsCurrentBlocks) {
    FocusRig r;
    Game& g = r.view.game();
    BootImage& b = r.view.boot();
    ASSERT_EQ(g.map_view().simulation->view_records[0], r.matrices + 256);
    b.write32(rv::kMatrices, 0x1D0000);
    b.write32(rv::kList, 0x1D1000);
    b.write32(rv::kFog, 0x1D2000);
    g.map_update_at(10.0f, 20.0f);
    EXPECT_EQ(r.log.runs, 1);
    EXPECT_EQ(r.log.view_records, (std::array<std::uint32_t, 3>{0x1D0100, 0x1D1000, 0x1D2000}));
}

TEST(MapView, FocusStoresTheMapValueByZoomLevelAndShowsTheMap) {
    struct Case {
        std::uint8_t zoom;
        std::uint32_t value;
    };
    for (const Case c : {Case{0, 0x12345670}, Case{2, 16}, Case{1, 16}}) {
        SCOPED_TRACE(static_cast<int>(c.zoom));
        FocusRig r;
        Game& g = r.view.game();
        r.view.boot().write8(r.control + cc::kZoom, c.zoom);
        EXPECT_EQ(r.fe().route_map_focus(r.work), c.value);
        const Simulation& sim = *g.map_view().simulation;
        EXPECT_EQ(sim.map_value, c.value);
        EXPECT_EQ(sim.map_value_flag, 1);
        EXPECT_EQ(g.map_scene().shown, 1);
        EXPECT_EQ(g.map_scene().origin_x, 150.0f);
        EXPECT_EQ(g.map_scene().origin_z, 250.0f);
        EXPECT_EQ(r.log.x, 150.0f);
        EXPECT_EQ(r.log.z, 250.0f);
        // The route camera's matrices were built: the world-to-view matrix has its 1.0 diagonal.
        EXPECT_NE(r.view.boot().read32(r.matrices + rv::kMatWorldToView), 0u);
    }
}

TEST(MapView, RouteMapSceneHandsTheViewWithTheMapCameraAndDrawItems) {
    FocusRig r;
    Game& g = r.view.game();
    r.fe().route_map_focus(r.work);
    Simulation::DrawItem item;
    item.instance = 0x1C0000;
    item.draw_class = 14;
    g.map_view_cache().draw_items = {item};
    // The route view's blocks moved after the view was built: the scene follows them.
    r.view.boot().write32(rv::kMatrices, 0x1D0000);
    EeRamView* v = g.route_map_scene();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, &g.map_view());
    EXPECT_EQ(v->simulation->view_records, (std::array<std::uint32_t, 3>{0x1D0100, r.list, r.fog}));
    EXPECT_EQ(v->simulation->fog_colour_address, 0u);
    ASSERT_EQ(v->simulation->view_record_draws.size(), 1u);
    EXPECT_EQ(v->simulation->view_record_draws[0].instance, 0x1C0000u);
    EXPECT_EQ(v->simulation->view_record_draws[0].draw_class, 14);

    // A header change by front-end code is in the view's copy.
    const std::uint32_t header = v->world->terrain.map_header_address;
    r.view.boot().write8(header + 0x30, 0xA5);
    ASSERT_EQ(g.route_map_scene(), v);
    EXPECT_EQ(v->world->terrain.map_header[0x30], 0xA5);

    // A front-end frame clears the shown flag: no scene.
    g.map_scene().shown = 0;
    EXPECT_EQ(g.route_map_scene(), nullptr);
}

TEST(MapView, GroundHeightThroughTheView) {
    ViewRig r;
    const FrontEnd fe = FrontEnd::over(r.boot(), &r.game());
    // Tile (0, 0) is flat at 0; tile (3, 2) is its raised type on a base of 100.
    EXPECT_EQ(fe.map_ground_height(50.0f, 50.0f), 0.0f);
    const float raised = fe.map_ground_height(350.0f, 250.0f);
    EXPECT_GT(raised, 50.0f);
    EXPECT_TRUE(r.game().map_view_cache().view);
}

// A map object 110 high over tile (5, 5)'s centre and one 90 high over tile (6, 5)'s: the route map
// probes from 100, so its ground stands on the second only, and a cell quad over it takes its
// height at all four corners and its kind's flags; over the first the quad keeps its corners and
// takes the ground cell's flags.
TEST(MapView, MapObjectsUnderTheRouteMapProbe) {
    test::StageMap map = ViewRig::small_map();
    map.kinds = {test::StageMapKind{}, {0x0400, 1, 110, 0, 10, 0, 10, {}}, {0x0200, 2, 90, 0, 10, 0, 10, {}}};
    map.tile(5, 5).placements = {{1, 0, 0, 0, 0, 0}};
    map.tile(6, 5).placements = {{2, 0, 0, 0, 0, 0}};
    map.tile_types[0].flags[5 * 10 + 5] = 0x0020;
    ViewRig r(map);
    const FrontEnd fe = FrontEnd::over(r.boot(), &r.game());
    EXPECT_EQ(fe.map_ground_height(555.0f, 555.0f), 0.0f);
    EXPECT_EQ(fe.map_ground_height(655.0f, 555.0f), 90.0f);

    Simulation& sim = *r.game().map_view().simulation;
    EeView ee = r.boot().ee();
    for (const auto& [x, kind, height] : {std::tuple{65, 0x0200, 90.0f}, std::tuple{55, 0x0020, -3.0f}}) {
        SCOPED_TRACE(x);
        const std::uint32_t quad = r.boot().alloc_zeroed(64, 16, 9);
        for (std::uint32_t c = 0; c < 4; ++c) ee.write_float(quad + 16 * c + 4, -3.0f);
        EXPECT_EQ(settle_cell_quad(sim, ee, quad, x, 55), kind);
        for (std::uint32_t c = 0; c < 4; ++c) EXPECT_EQ(ee.read_float(quad + 16 * c + 4), height) << c;
    }
}

}  // namespace
}  // namespace mr
