// The ROUTE SETUP map over a whole stage written into the boot executable's data: the map view
// imports the stage's terrain from the data alone, and a focus frame hands the route-map scene over
// it.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/map_data_builder.hpp"
#include "tests/support/route_focus_blocks.hpp"
#include "tests/support/stage_map.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace mr {
namespace {

namespace rv = route_view_ee;

// A front-end Game whose data holds the map window's tables over the test map (20 x 15 tiles,
// tile (3, 2) raised) as a whole stage.
struct StageGame {
    test::MapData map;
    std::unique_ptr<test::FrontEndGame> machine;

    explicit StageGame(std::optional<test::MapPassSetup> pass = std::nullopt) {
        test::StageMap stage(20, 15);
        stage.tile_types = {test::StageMapTileType::flat(0), test::StageMapTileType::flat(25)};
        stage.tile(3, 2) = {1, 0, 100, {}};
        map.stage = stage;
        map.map_pass = pass;
        test::FrontEndData data;
        map.put(data);
        machine = std::make_unique<test::FrontEndGame>(data);
    }
    Game& game() const { return *machine->game; }
    BootImage& boot() const { return machine->boot(); }
    FrontEnd fe() const { return machine->fe(); }
    std::uint32_t header() const { return boot().read32(route_ee::kMapHeaderWord); }
};

TEST(RouteMapStage, TheMapViewImportsTheStageFromTheDataAlone) {
    StageGame s;
    const std::uint32_t h = s.header();
    ASSERT_GE(h, s.map.stage_at);
    EXPECT_LT(h, s.map.names);
    EXPECT_EQ(s.boot().read32(world_ee::kMap), h) << "the mission's map word names the same header";
    // The picture's upload words sit in the header's last layer, over the stage's own picture member.
    const auto last = static_cast<std::uint32_t>(terrain::kLayers - 1);
    EXPECT_EQ(s.boot().read32(h + terrain::kLayerClutUploads + 4 * last), s.map.picture_uploads[0]);
    EXPECT_EQ(s.boot().read32(h + terrain::kLayerImageUploads + 4 * last), s.map.picture_uploads[1]);
    EXPECT_NE(s.boot().read32(h + terrain::kLayerMembers + 4 * last), s.map.picture);

    const WorldTerrain& t = s.game().map_view().world->terrain;
    EXPECT_EQ(t.map_header_address, h);
    EXPECT_EQ(t.width, 20);
    EXPECT_EQ(t.depth, 15);
    // Tile (0, 0) is flat at 0; tile (3, 2) is its raised type on a base of 100.
    EXPECT_EQ(s.fe().map_ground_height(50.0f, 50.0f), 0.0f);
    EXPECT_GT(s.fe().map_ground_height(350.0f, 250.0f), 50.0f);
    EXPECT_EQ(s.fe().map_ground_height(250.0f, 250.0f), 0.0f);
}

TEST(RouteMapStage, AFocusFrameHandsTheSceneOverTheStage) {
    StageGame s;
    BootImage& b = s.boot();
    const test::RouteFocusBlocks k(b, 350.0f, 250.0f);

    EXPECT_EQ(s.game().route_map_scene(), nullptr) << "no focus frame yet";
    s.fe().route_map_focus(k.work);
    s.fe().map_draw_item(0x1C0000);
    EeRamView* v = s.game().route_map_scene();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->world->terrain.map_header_address, s.header());
    EXPECT_EQ(v->world->terrain.width, 20);
    EXPECT_EQ(v->simulation->view_records, (std::array<std::uint32_t, 3>{k.matrices + rv::kMatWorldToScreen, k.list, k.fog}));
    ASSERT_EQ(v->simulation->view_record_draws.size(), 1u);
    EXPECT_EQ(v->simulation->view_record_draws[0].instance, 0x1C0000u);
    EXPECT_EQ(s.game().map_scene().origin_x, 350.0f);
    EXPECT_EQ(s.game().map_scene().origin_z, 250.0f);
}

// A focus frame over a stage with the map pass's tables places the map window's tiles around the
// focus, camera-relative, in the front end's own EE; the camera origin words keep their values.
TEST(RouteMapStage, AFocusFramePlacesTheWindowsTilesInFrontEndEe) {
    test::MapPassSetup pass;
    pass.columns = 3;
    pass.rows = 1;
    pass.clip_min = {0, 0, -1e9f, 1};
    pass.clip_max = {4096, 4096, 1e9f, 1e9f};
    StageGame s(pass);
    BootImage& b = s.boot();
    const test::RouteFocusBlocks k(b, 300.0f, 200.0f);  // the raised tile (3, 2) is centred on it
    k.look_down(b, 500.0f, 500.0f);
    b.write_float(SceneRenderer::kCameraOriginX, -7.0f);
    b.write_float(SceneRenderer::kCameraOriginZ, 9.0f);

    s.fe().route_map_focus(k.work);
    namespace mh = map_header;
    const std::uint32_t h = s.header();
    ASSERT_EQ(b.read16(h + mh::kTilesPlaced), 3u);
    const std::uint32_t tiles = b.read32(h + mh::kTileInstances);
    struct Placed {
        std::uint16_t index;
        float x, y;
    };
    // Columns 2, 3 and 4 of row 2, 100 apart around the focus; the raised tile stands on its base 100.
    const Placed want[3] = {{42, -100.0f, 0.0f}, {43, 0.0f, 100.0f}, {44, 100.0f, 0.0f}};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t inst = tiles + draw_ee::kModelInstanceBytes * i;
        EXPECT_EQ(b.read16(h + mh::kTileIndices + 2 * i), want[i].index) << i;
        EXPECT_EQ(b.read_float(inst + 0), want[i].x) << i;
        EXPECT_EQ(b.read_float(inst + 4), want[i].y) << i;
        EXPECT_EQ(b.read_float(inst + 8), 0.0f) << i;
    }
    EXPECT_EQ(b.read_float(h + 0), 300.0f) << "the map's origin is the focus";
    EXPECT_EQ(b.read_float(h + 4), 200.0f);
    EXPECT_EQ(b.read_float(SceneRenderer::kCameraOriginX), -7.0f);
    EXPECT_EQ(b.read_float(SceneRenderer::kCameraOriginZ), 9.0f);
}

}  // namespace
}  // namespace mr
