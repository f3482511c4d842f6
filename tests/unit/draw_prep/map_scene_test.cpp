// The scene renderer's collection over a running mission's map: the map's items and the far map
// draws are collected, and the mission's pages, header bytes and instance tables are as they were;
// a free camera places the map's window again around its own origin.
#include "game/gfx/scene_renderer.hpp"
#include "game/machine/gs_memory.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "tests/support/scene_ee_builder.hpp"
#include "tests/unit/draw_prep/map_rig.hpp"
#include "tests/unit/scene_renderer/scene_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace mr {
namespace {

using test::MapPassSetup;
using test::MapRig;
using test::StageMap;
using test::StageMapKind;
namespace mh = map_header;

constexpr std::uint32_t kBones = 0x1E00000;  // one bone record with a packet, and its draw data
constexpr std::uint32_t kBoneData = 0x1E01000;

// The tick's window covers columns 8 to 11 of row 1, so it holds the object on tile (9, 1). At
// draw distance 2 the window is 8 by 2 tiles, columns 6 to 13 of rows 0 and 1, and also takes in
// the object on tile (6, 0). One object is thus near and one far. The map member stands before the
// rig because the rig is built from it.
struct MapScene {
    StageMap map = [] {
        StageMap m(30, 3);
        StageMapKind slotted;
        slotted.flags = mh::kTakesSlot;
        m.kinds = {StageMapKind{}, slotted};
        m.tile(9, 1).placements = {{1, 0, 0, 0, 0, 0}};
        m.tile(6, 0).placements = {{1, 0, 0, 0, 0, 0}};
        return m;
    }();
    MapRig rig{map, setup(), [](test::MissionImageBuilder& b) {
                   for (int i = 0; i < 16; ++i)
                       test::put_program(b, i, 0x600000 + 0x100 * static_cast<std::uint32_t>(i), 0, {});
                   b.put32(kBones + 4, 0x1E02000);
                   b.unit_model_tables();
               }};
    test::SceneArchive archive;
    GsMemory gs;
    SceneRenderer scene{archive.archive};
    std::vector<std::pair<std::uint32_t, float>> drawn;  // instance and its x when its bones were asked

    MapScene() {
        // No units: only the map is drawn.
        rig.world.unit_count = 0;
        for (UnitRecord& u : rig.world.units) u.set<std::uint32_t>(draw_ee::kUnitBody, 0);
        // Slot instances get no set-up from the map pass: their bones are the fixture's.
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint32_t slot = rig.h32(mh::kSlotInstances) + draw_ee::kModelInstanceBytes * j;
            rig.mem().write32(slot + draw_ee::kInstanceBoneCountWord, 1);
            rig.mem().write32(slot + draw_ee::kInstanceBoneArray, kBones);
        }
        rig.sim->routines.instance_setup = [](UnitSystems& u, const InstanceSetup& call) {
            u.mem.write32(call.instance + draw_ee::kInstanceBoneCountWord, 1);
            u.mem.write32(call.instance + draw_ee::kInstanceBoneArray, kBones);
        };
        // The instance's first float, its x, is read at the moment the bones are asked for.
        // Afterwards it would be too late for a window placed during the collection, as the tables
        // then hold the tick's bytes again.
        rig.sim->draw_queries.draw_bones = [this](Simulation& sim, std::uint32_t instance, std::uint32_t) {
            drawn.emplace_back(instance, sim.read_float(instance));
            BoneDrawRecord r;
            r.address = kBoneData;
            return std::vector<BoneDrawRecord>{r};
        };
        scene.set_world(&rig.ram, &gs);
    }
    // Camera x 1000 gives X 1050: column 10 less half of 4 columns starts the window at column 8,
    // with its first tile at -200 - 50 + 100 = -150. Camera z 100 gives Z 150, row 1. The clip
    // volume is wide enough that no tile of either window is culled.
    static MapPassSetup setup() {
        MapPassSetup s;
        s.columns = 4;
        s.rows = 1;
        s.camera_x = 1000.0f;
        s.camera_z = 100.0f;
        s.clip_min = {-10000, -10000, -10000, 0};
        s.clip_max = {10000, 10000, 10000, 2};
        return s;
    }
    // The instance tables and slot words as EE bytes.
    std::vector<std::uint8_t> tables() {
        std::vector<std::uint8_t> all, part;
        for (const std::uint32_t table : {mh::kTileInstances, mh::kObjectInstances, mh::kSlotInstances}) {
            rig.sim->read_ee_bytes(rig.h32(table), 20 * draw_ee::kModelInstanceBytes, part);
            all.insert(all.end(), part.begin(), part.end());
        }
        rig.sim->read_ee_bytes(rig.world.terrain.map_header_address + mh::kSlotClaims, 64, part);
        all.insert(all.end(), part.begin(), part.end());
        rig.sim->read_ee_bytes(rig.world.terrain.map_header_address + mh::kSlotInUse, 16, part);
        all.insert(all.end(), part.begin(), part.end());
        return all;
    }
};

TEST(MapScene, CollectionAtFactorTwoDrawsTheMapAndLeavesTheMissionAsItWas) {
    MapScene s;
    // The tick's own pass has to run before the snapshots, since they must hold the placed window
    // that the collection is to leave in place.
    s.rig.map_update();
    ASSERT_EQ(s.rig.h16(mh::kTilesPlaced), 4u);
    const PageMap pages = s.rig.world.pages;
    const std::vector<std::uint8_t> header = s.rig.world.terrain.map_header;
    const std::vector<std::uint8_t> tables = s.tables();

    s.scene.draw_distance = 2;
    const auto frame = s.scene.collect(*s.rig.sim, s.rig.world, {});
    // The tick's 4 tiles, 1 object and its slot; then the far window's 12 further tiles, 1 object
    // and 1 slot.
    EXPECT_EQ(frame->list_draw_count, 6u + 14u);
    // The doubled window has 8 x 2 = 16 tiles, less the 4 the tick has already placed.
    EXPECT_EQ(frame->stats.far_map_tiles_examined, 12u);
    EXPECT_EQ(frame->stats.far_map_batches, 1u);
    EXPECT_EQ(frame->stats.far_map_draws_kept, 14u);
    std::size_t far = 0;
    for (const ModelDraw& d : frame->draws) far += d.far;
    EXPECT_EQ(far, 14u);
    // The low part of the key is the tile's index in the map, row 1 times the width of 30 plus
    // column 8, so the tick's first tile leads the draws.
    EXPECT_EQ(frame->draws[0].key, (std::uint64_t{13} << 40) + 30 + 8);

    EXPECT_EQ(s.rig.world.pages, pages);
    EXPECT_EQ(s.rig.world.terrain.map_header, header);
    EXPECT_EQ(s.tables(), tables);
    EXPECT_EQ(s.rig.sim->draw_save.saved, 0u);
}

TEST(MapScene, AFailedFarBatchClosesTheBracket) {
    MapScene s;
    s.rig.map_update();
    const PageMap pages = s.rig.world.pages;
    const std::vector<std::uint8_t> header = s.rig.world.terrain.map_header;
    const std::vector<std::uint8_t> tables = s.tables();
    // Throws only while draw_save.saved is set, so bones asked for outside the bracket return
    // nothing and the failure falls inside it. The exception must still reach the caller, with the
    // saved state put back on the way out.
    s.rig.sim->draw_queries.draw_bones = [](Simulation& sim, std::uint32_t, std::uint32_t) -> std::vector<BoneDrawRecord> {
        if (sim.draw_save.saved) throw std::out_of_range("EE read out of range");
        return {};
    };
    s.scene.draw_distance = 2;
    EXPECT_THROW(s.scene.collect(*s.rig.sim, s.rig.world, {}), std::out_of_range);
    EXPECT_EQ(s.rig.sim->draw_save.saved, 0u);
    EXPECT_EQ(s.rig.world.pages, pages);
    EXPECT_EQ(s.rig.world.terrain.map_header, header);
    EXPECT_EQ(s.tables(), tables);
}

TEST(MapScene, AFreeCameraPlacesTheWindowAroundItsOrigin) {
    MapScene s;
    s.rig.map_update();
    const PageMap pages = s.rig.world.pages;
    const std::vector<std::uint8_t> header = s.rig.world.terrain.map_header;
    const std::vector<std::uint8_t> tables = s.tables();
    // Returning no bone records still leaves the order of the requests and the x of each instance
    // to check.
    s.rig.sim->draw_queries.draw_bones = [&](Simulation& sim, std::uint32_t instance, std::uint32_t) {
        s.drawn.emplace_back(instance, sim.read_float(instance));
        return std::vector<BoneDrawRecord>{};
    };

    s.scene.free_camera = true;
    s.scene.origin_x = 530.0f;  // X 580: columns 3..6 from x -180
    s.scene.origin_z = 100.0f;
    SceneStats stats;
    s.scene.collect_and_render(stats, *s.rig.sim, s.rig.world, nullptr, {});
    ASSERT_FALSE(s.drawn.empty());
    EXPECT_EQ(s.drawn[0].first, s.rig.tile_instance(0));
    EXPECT_EQ(s.drawn[0].second, -180.0f) << "the window placed again at the override";
    EXPECT_EQ(s.rig.world.pages, pages);
    EXPECT_EQ(s.rig.world.terrain.map_header, header);
    EXPECT_EQ(s.tables(), tables);

    // Without the clear, drawn[0] would still be the first call's entry at -180.
    s.drawn.clear();
    s.scene.map_view = true;  // the route map's own scene: no new pass
    s.scene.collect_and_render(stats, *s.rig.sim, s.rig.world, nullptr, {});
    ASSERT_FALSE(s.drawn.empty());
    // The free camera is still on, yet the first tile stands where the tick's map_update put it
    // for camera x 1000.
    EXPECT_EQ(s.drawn[0].second, -150.0f);
}

}  // namespace
}  // namespace mr
