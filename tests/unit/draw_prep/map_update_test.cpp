// map_update: the window's columns and rows around the camera, the edge modes, the full tile table,
// the slots and their claims, the fixed objects, the tile visibility test and the capacities kept
// within the header's arrays.
#include "game/machine/frame_words.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "tests/unit/draw_prep/map_rig.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace mr {
namespace {

using test::MapPassSetup;
using test::MapRig;
using test::StageMap;
namespace mh = map_header;

constexpr std::uint32_t kInstance = draw_ee::kModelInstanceBytes;

TEST(MapUpdate, WindowColumnsStartAroundTheCamera) {
    EXPECT_EQ(map_window_start(1284.0f, 10), -484.0f);
    MapPassSetup setup;
    setup.columns = 10;
    setup.rows = 1;
    setup.edge_mode = 2;
    setup.camera_x = 1234.0f;
    setup.camera_z = 150.0f;  // Z 200: row 2
    setup.clip_min = {-10000, -10000, -10000, 0};
    setup.clip_max = {10000, 10000, 10000, 2};
    MapRig rig(StageMap(20, 3), setup);
    rig.map_update();

    ASSERT_EQ(rig.h16(mh::kTilesPlaced), 10u);
    const float expected_x[] = {-484.0f, -384.0f, -284.0f};
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.h16(mh::kTileIndices + 2 * i), 2u * 20u + 7u + i) << "c0 is 7";
        EXPECT_EQ(rig.f(rig.tile_instance(i)), expected_x[i]);
    }
    EXPECT_EQ(rig.hf(mh::kOriginX), 1234.0f);
    EXPECT_EQ(rig.hf(mh::kOriginZ), 150.0f);
    EXPECT_EQ(rig.setups.size(), 10u);
    EXPECT_EQ(rig.setups[0].instance, rig.tile_instance(0));
    EXPECT_EQ(rig.setups[0].flags, 0u) << "the frame parity";

    // The Simulation's origin override (the epilogue's camera) in place of the camera words.
    rig.sim->origin_override = 1;
    rig.sim->origin_override_x = 534.0f;  // X 584: c0 = 5 - 5 = 0, x0 = -500 - 84 + 100
    rig.sim->origin_override_z = 150.0f;
    rig.mem().write32(kEeFrameParity, 3);
    rig.map_update();
    EXPECT_EQ(rig.h16(mh::kTileIndices), 2u * 20u);
    EXPECT_EQ(rig.f(rig.tile_instance(0)), -484.0f);
    EXPECT_EQ(rig.hf(mh::kOriginX), 534.0f);
    EXPECT_EQ(rig.setups.back().flags, 1u);
}

TEST(MapUpdate, EdgeModesAtTheWestEdge) {
    // Camera x 0: X 50, c0 = 0 - 2 = -2; the window's columns sit at -150, -50, 50, 150.
    struct Case {
        std::uint8_t mode;
        std::vector<std::uint32_t> tiles;
        std::vector<float> x;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 1}, {-150, -50, 50, 150}},
        {1, {2, 3, 0, 1}, {-150, -50, 50, 150}},
        {2, {0, 1}, {50, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.mode});
        MapPassSetup setup;
        setup.columns = 4;
        setup.rows = 1;
        setup.edge_mode = c.mode;
        MapRig rig(StageMap(4, 1), setup);
        rig.map_update();
        ASSERT_EQ(rig.h16(mh::kTilesPlaced), c.tiles.size());
        for (std::uint32_t i = 0; i < c.tiles.size(); ++i) {
            EXPECT_EQ(rig.h16(mh::kTileIndices + 2 * i), c.tiles[i]);
            EXPECT_EQ(rig.f(rig.tile_instance(i)), c.x[i]);
        }
    }
}

TEST(MapUpdate, EdgeModesAtTheEastEdge) {
    // Camera x 360: X 410, c0 = 4 - 2 = 2; the window's columns 2..5 of a map 4 wide.
    struct Case {
        std::uint8_t mode;
        std::vector<std::uint32_t> tiles;
    };
    const Case cases[] = {
        {0, {2, 3, 3, 3}},
        {1, {2, 3, 0, 1}},
        {2, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.mode});
        MapPassSetup setup;
        setup.columns = 4;
        setup.rows = 1;
        setup.edge_mode = c.mode;
        setup.camera_x = 360.0f;
        MapRig rig(StageMap(4, 1), setup);
        rig.map_update();
        ASSERT_EQ(rig.h16(mh::kTilesPlaced), c.tiles.size());
        for (std::uint32_t i = 0; i < c.tiles.size(); ++i) EXPECT_EQ(rig.h16(mh::kTileIndices + 2 * i), c.tiles[i]) << i;
    }
}

// An object's offset on its tile turns with the tile's quarter turns (x, z) -> (z, -x), and its yaw
// adds the per-turn step to its own byte's.
TEST(MapUpdate, ObjectOffsetsTurnWithTheirTile) {
    struct Case {
        std::uint8_t turns;
        float x, z;
    };
    const Case cases[] = {{0, 3, 7}, {1, 7, -3}, {2, -3, -7}, {3, -7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.turns});
        StageMap map(1, 1);
        map.kinds = {test::StageMapKind{}, test::StageMapKind{}};
        map.tile(0, 0).rotation = c.turns;
        map.tile(0, 0).placements = {{1, 3, 0, 7, 4, 0}};
        MapPassSetup setup;
        setup.columns = 1;
        setup.rows = 1;
        MapRig rig(map, setup);
        rig.map_update();
        ASSERT_EQ(rig.h16(mh::kObjectsPlaced), 1u);
        const std::uint32_t tile = rig.tile_instance(0), object = rig.object_instance(0);
        EXPECT_EQ(rig.f(object) - rig.f(tile), c.x);
        EXPECT_EQ(rig.f(object + 8) - rig.f(tile + 8), c.z);
        EXPECT_EQ(rig.f(object + 16), 4 * 0.25f + c.turns * 0.5f);
    }
}

// With the tall-object filter on, kinds whose height byte is -10 or more are left out.
TEST(MapUpdate, TheTallFilterKeepsKindsBelowMinusTen) {
    for (const std::int8_t height : {-9, -10, -11, -50}) {
        SCOPED_TRACE(int{height});
        StageMap map(1, 1);
        test::StageMapKind kind;
        kind.height = height;
        map.kinds = {test::StageMapKind{}, kind};
        map.tile(0, 0).placements = {{1, 0, 0, 0, 0, 0}};
        MapPassSetup setup;
        setup.columns = 1;
        setup.rows = 1;
        setup.tall_filter = 1;
        MapRig rig(map, setup);
        rig.map_update();
        EXPECT_EQ(rig.h16(mh::kObjectsPlaced), height < -10 ? 1u : 0u);
    }
}

TEST(MapUpdate, AFullTileTableEndsEachLaterRowAtItsFirstTile) {
    MapPassSetup setup;
    setup.columns = 4;
    setup.rows = 3;
    setup.tile_capacity = 5;
    setup.camera_x = 150.0f;  // X 200: c0 = 2 - 2 = 0
    setup.camera_z = 50.0f;   // Z 100: r0 = 1 - 1 = 0
    MapRig rig(StageMap(4, 3), setup);
    rig.map_update();
    ASSERT_EQ(rig.h16(mh::kTilesPlaced), 5u);
    EXPECT_EQ(rig.h16(mh::kTileIndices + 2 * 4), 4u) << "the second row's first tile";
    EXPECT_EQ(rig.f(rig.tile_instance(4) + 8), rig.f(rig.tile_instance(0) + 8) + 100.0f) << "rows advance";
}

// One object kind that takes a slot, on tiles 0 and 1 of a 2 x 1 map; slot 1's claim is held by an
// entry elsewhere.
struct SlotRig {
    StageMap map = [] {
        StageMap m(2, 1);
        test::StageMapKind kind;
        kind.flags = mh::kTakesSlot;
        kind.height = -20;
        kind.x_min = -3, kind.x_max = 4, kind.z_min = -5, kind.z_max = 6;
        m.kinds = {test::StageMapKind{}, kind};
        m.tile(0, 0).placements = {{1, 0, 0, 0, 0x40, 0}};
        m.tile(1, 0).placements = {{1, 0, 0, 0, 0, 0}};
        return m;
    }();
    MapPassSetup setup = [] {
        MapPassSetup s;
        s.columns = 2;
        s.rows = 1;
        s.slot_count = 2;
        s.camera_x = 50.0f;  // X 100: c0 = 1 - 1 = 0
        return s;
    }();
    MapRig rig{map, setup, [](test::MissionImageBuilder& b) { b.put32(b.map_header() + mh::kSlotClaims + 4, 0xDEAD0); }};
};

TEST(MapUpdate, AHeldClaimGivesTheSameSlotBackAndANewObjectFindsNone) {
    SlotRig s;
    MapRig& rig = s.rig;
    rig.map_update();
    const std::uint32_t a = rig.placement(s.map, 0);
    EXPECT_EQ(rig.h16(mh::kObjectsPlaced), 2u);
    EXPECT_EQ(rig.h32(mh::kSlotClaims), a);
    EXPECT_EQ(rig.h32(mh::kSlotClaims + 4), 0xDEAD0u) << "claims are never released";
    EXPECT_EQ(rig.h16(mh::kSlotsInUse), 1u) << "the second object finds no free claim";
    EXPECT_EQ(rig.h8(mh::kSlotInUse), 1u);
    EXPECT_EQ(rig.h8(mh::kSlotInUse + 1), 0u);
    // The shape: one quarter turn from the yaw byte turns the footprint (-3..4, -5..6) into
    // x -5..6, z -4..3, less the height step 0.5 * -20 where primed.
    const std::uint32_t shape = rig.mem().read32(rig.h32(mh::kSlotInstances) + draw_ee::kInstanceModelRecord);
    EXPECT_EQ(rig.f(shape + 0x198), -5.0f);
    EXPECT_EQ(rig.f(shape + 0x1A8), 3.0f);
    EXPECT_EQ(rig.f(shape + 0x1BC), 16.0f);
    EXPECT_EQ(rig.f(shape + 0x1C0), 6.0f);
    EXPECT_EQ(rig.f(shape + 0x1FC), 13.0f);
    // The slot instance stands where its object does.
    EXPECT_EQ(rig.f(rig.h32(mh::kSlotInstances)), rig.f(rig.object_instance(0)));

    rig.mem().write_float(shape + 0x198, 77.0f);
    rig.map_update();
    EXPECT_EQ(rig.h32(mh::kSlotClaims), a);
    EXPECT_EQ(rig.h8(mh::kSlotInUse), 1u);
    EXPECT_EQ(rig.h16(mh::kSlotsInUse), 1u);
    EXPECT_EQ(rig.f(shape + 0x198), 77.0f) << "a held claim keeps its shape";
}

TEST(MapUpdate, FixedObjectsIgnoreTheTallObjectFilter) {
    StageMap map(1, 1);
    test::StageMapKind low;  // height 0: filtered out as not tall
    test::StageMapKind exempt;
    exempt.flags = mh::kHiddenVariant2;
    map.kinds = {test::StageMapKind{}, low, exempt};
    map.tile(0, 0).placements = {{1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}};
    MapPassSetup setup;
    setup.columns = 1;
    setup.rows = 1;
    setup.tall_filter = 1;
    setup.camera_x = 100.0f;
    setup.fixed = {{0, 8, 300, 20, -40}};
    MapRig rig(map, setup);
    rig.map_update();
    ASSERT_EQ(rig.h16(mh::kObjectsPlaced), 1u);
    EXPECT_EQ(rig.h32(mh::kObjectEntries), rig.placement(map, 1)) << "only the 0x8000 kind passes";
    const std::uint32_t fixed = rig.h32(mh::kFixedInstances);
    EXPECT_EQ(rig.f(fixed), 200.0f);
    EXPECT_EQ(rig.f(fixed + 4), 20.0f);
    EXPECT_EQ(rig.f(fixed + 8), -40.0f);
    EXPECT_EQ(rig.f(fixed + 16), 1.0f);
}

TEST(MapUpdate, ATileIsCulledOnlyWhenAllTwelveSamplesFailStrictly) {
    // The tile spans x -50..50; the samples lie at x -50, -25, 25 and 50 (e -25, d 25), w 1.
    struct Case {
        float x_min, x_max, w_min;
        bool culled;
    };
    const Case cases[] = {
        {26, 49, 0, true},       // the view lies between two sample points
        {24, 49, 0, false},      // sample x 25 is inside
        {50, 1000, 0, true},     // x 50 on the edge is not inside
        {-1000, 1000, 1, true},  // w 1 on the w minimum is not inside
        {-1000, 1000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x_min);
        MapPassSetup setup;
        setup.columns = 1;
        setup.rows = 1;
        setup.camera_x = 0.0f;  // the tile's centre at x 0
        setup.clip_min = {c.x_min, -1000, -1000, c.w_min};
        setup.clip_max = {c.x_max, 1000, 1000, 2};
        MapRig rig(StageMap(1, 1), setup);
        EXPECT_EQ(map_tile_culled(rig.ram, rig.mem(), rig.sim->view_records[0], 0, 0, 0), c.culled);
        rig.map_update();
        EXPECT_EQ(rig.h16(mh::kTilesPlaced), c.culled ? 0u : 1u);
    }
}

// A tile stands at its base plus the map's base height, an object on it its own height byte
// higher.
TEST(MapUpdate, TilesAndObjectsStandAtTheirHeights) {
    StageMap map(1, 1);
    map.kinds = {test::StageMapKind{}, test::StageMapKind{}};
    map.tile(0, 0).base = 20;
    map.tile(0, 0).placements = {{1, 0, 5, 0, 0, 0}};
    MapPassSetup setup;
    setup.columns = 1;
    setup.rows = 1;
    setup.base_height = 100.0f;
    MapRig rig(map, setup);
    rig.map_update();
    ASSERT_EQ(rig.h16(mh::kObjectsPlaced), 1u);
    EXPECT_EQ(rig.f(rig.tile_instance(0) + 4), 120.0f);
    EXPECT_EQ(rig.f(rig.object_instance(0) + 4), 125.0f);
}

// Kinds hidden in map variant 1 or 2 are left out in that variant only; with the slots switched
// off no object takes one.
TEST(MapUpdate, VariantsHideTheirKindsAndTheSwitchKeepsSlotsFree) {
    const struct {
        std::uint16_t flags;
        std::uint8_t variant, slots_switch;
        std::uint32_t placed, slots;
    } cases[] = {{mh::kHiddenVariant1, 1, 1, 0, 0}, {mh::kHiddenVariant1, 2, 1, 1, 0},
                 {mh::kHiddenVariant2, 2, 1, 0, 0}, {mh::kTakesSlot, 0, 1, 1, 1},
                 {mh::kTakesSlot, 0, 0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " variant " << int{c.variant} << " switch " << int{c.slots_switch});
        StageMap map(1, 1);
        test::StageMapKind kind;
        kind.flags = c.flags;
        map.kinds = {test::StageMapKind{}, kind};
        map.tile(0, 0).placements = {{1, 0, 0, 0, 0, 0}};
        MapPassSetup setup;
        setup.columns = 1;
        setup.rows = 1;
        setup.variant = c.variant;
        setup.slots_switch = c.slots_switch;
        MapRig rig(map, setup);
        rig.map_update();
        EXPECT_EQ(rig.h16(mh::kObjectsPlaced), c.placed);
        EXPECT_EQ(rig.h16(mh::kSlotsInUse), c.slots);
    }
}

// A fixed object whose kind is never placed is skipped; the next one is placed, at the position
// entry the skipped one left unread (the cursor moves on only with an object placed).
TEST(MapUpdate, AFixedObjectNeverPlacedIsSkipped) {
    MapPassSetup setup;
    setup.columns = 1;
    setup.rows = 1;
    setup.fixed = {{mh::kNeverPlaced, 0, 300, 20, -40}, {0, 0, 500, 30, 60}};
    MapRig rig(StageMap(1, 1), setup);
    const std::uint32_t fixed = rig.h32(mh::kFixedInstances);
    rig.mem().write_float(fixed, 7.0f);
    rig.map_update();
    EXPECT_EQ(rig.f(fixed), 7.0f);
    EXPECT_EQ(rig.f(fixed + kInstance), 300.0f);
    EXPECT_EQ(rig.f(fixed + kInstance + 8), -40.0f);
}

// Edge mode 2 leaves out the rows past the map's depth as it does the columns past its width.
TEST(MapUpdate, EdgeModeTwoLeavesOutRowsPastTheDepth) {
    MapPassSetup setup;
    setup.columns = 1;
    setup.rows = 4;
    setup.edge_mode = 2;
    setup.camera_z = 150.0f;  // Z 200: r0 = 2 - 2 = 0, rows 0..3 of a map 3 deep
    MapRig rig(StageMap(1, 3), setup);
    rig.map_update();
    ASSERT_EQ(rig.h16(mh::kTilesPlaced), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rig.h16(mh::kTileIndices + 2 * i), i);
}

// A slot's footprint turns by its placement's rotation bits plus its tile's turns, four turns
// making none: three turns (x_min, x_max, z_min, z_max) = (-3, 4, -5, 6) give p -6, q 5, r -3, w 4.
TEST(MapUpdate, TheSlotShapeTurnsByThePlacementAndTheTile) {
    for (const std::uint8_t tile_turns : {1, 3}) {
        SCOPED_TRACE(int{tile_turns});
        StageMap map(1, 1);
        test::StageMapKind kind;
        kind.flags = mh::kTakesSlot;
        kind.x_min = -3, kind.x_max = 4, kind.z_min = -5, kind.z_max = 6;
        map.kinds = {test::StageMapKind{}, kind};
        map.tile(0, 0).rotation = tile_turns;
        // Two turns from the bits: 1 + 2 = 3, or 3 + 2 = 5, which wraps to 1.
        map.tile(0, 0).placements = {{1, 0, 0, 0, 0x80, 0}};
        MapPassSetup setup;
        setup.columns = 1;
        setup.rows = 1;
        MapRig rig(map, setup);
        rig.map_update();
        const std::uint32_t shape = rig.mem().read32(rig.h32(mh::kSlotInstances) + draw_ee::kInstanceModelRecord);
        const bool three = tile_turns == 1;
        // One turn: p = c, q = d, r = -b, w = -a.
        EXPECT_EQ(rig.f(shape + 0x198), three ? -6.0f : -5.0f);
        EXPECT_EQ(rig.f(shape + 0x1B0), three ? 5.0f : 6.0f);
        EXPECT_EQ(rig.f(shape + 0x19C), three ? -3.0f : -4.0f);
        EXPECT_EQ(rig.f(shape + 0x1A8), three ? 4.0f : 3.0f);
    }
}

// The tile test's eighth sample stands at (x + d, z + 50): with a view that takes x plus twice z,
// a window around 125 sees that sample alone.
TEST(MapUpdate, TheEighthSampleAloneKeepsATile) {
    MapPassSetup setup;
    setup.columns = 1;
    setup.rows = 1;
    setup.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1};
    setup.clip_min = {120, -1000, -1000, 0};
    setup.clip_max = {130, 1000, 1000, 2};
    MapRig rig(StageMap(1, 1), setup);
    rig.map_update();
    EXPECT_EQ(rig.h16(mh::kTilesPlaced), 1u);
}

TEST(MapUpdate, CapacitiesBeyondTheArraysWriteNothingPastThem) {
    // 15 x 10 visible tiles with 16 slot-taking objects each: more tiles, objects and slots than the
    // header has room for.
    StageMap map(15, 10);
    test::StageMapKind kind;
    kind.flags = mh::kTakesSlot;
    map.kinds = {test::StageMapKind{}, kind};
    for (auto& tile : map.tiles) tile.placements.assign(16, {1, 0, 0, 0, 0, 0});
    MapPassSetup setup;
    setup.columns = 15;
    setup.rows = 10;
    setup.tile_capacity = 200;
    setup.object_capacity = 2000;
    setup.slot_count = 2000;
    setup.camera_x = 700.0f;
    setup.camera_z = 450.0f;
    setup.clip_min = {-10000, -10000, -10000, 0};
    setup.clip_max = {10000, 10000, 10000, 2};
    MapRig rig(map, setup, [](test::MissionImageBuilder& b) {
        for (std::uint32_t o = mh::kDestruction; o < mh::kDestruction + 30 * 48; ++o)
            b.put8(b.map_header() + o, 0);
    });
    rig.map_update();
    EXPECT_EQ(rig.h16(mh::kTilesPlaced), 100u);
    EXPECT_EQ(rig.h16(mh::kObjectsPlaced), 1501u);
    EXPECT_EQ(rig.h16(mh::kSlotsInUse), 1500u);
    EXPECT_EQ(rig.h32(mh::kObjectEntries), rig.placement(map, 0)) << "no tile index past the 100th";
    EXPECT_EQ(rig.h8(mh::kSlotInUse), 1u) << "no claim past the 1,500th";
    for (std::uint32_t o = mh::kDestruction; o < mh::kDestruction + 30 * 48; ++o)
        ASSERT_EQ(rig.h8(o), 0u) << "destruction record byte " << o - mh::kDestruction;
}

}  // namespace
}  // namespace mr
