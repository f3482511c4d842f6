// Terrain queries over a map laid out by the mission image builder.
#include "game/machine/ee_float.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "game/mission/units/terrain_query.hpp"
#include "tests/unit/terrain/terrain_rig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mr::test::StageMap;
using mr::test::StageMapKind;
using mr::test::StageMapTileType;
using mr::test::TerrainRig;
namespace r = mr::terrain_result;

std::uint32_t bits(float f) { return mr::eefp::bits(f); }

// Tile types: 0 flat at 0, 1 flat at 25, 2 rising along x by 10 a corner (ground = local x).
StageMap terrain_map() {
    StageMap map(20, 15);
    StageMapTileType slope;
    for (std::size_t i = 0; i < 11; ++i)
        for (std::size_t j = 0; j < 11; ++j) slope.heights[i * 11 + j] = static_cast<std::int16_t>(10 * i);
    map.tile_types = {StageMapTileType::flat(0), StageMapTileType::flat(25), slope};
    map.kinds = {StageMapKind{},
                 {0x0001, 0x77, 30, 0, 10, 0, 10, {}},
                 {0x0000, 0x78, 30, 0, 10, 0, 10, {}},
                 {0x0000, 0x79, 30, -60, -50, -60, 60, {}}};
    return map;
}

std::uint64_t reports_of(const mr::Simulation& sim, const std::string& text) {
    const auto it = sim.not_ported_by_text().find(text);
    return it == sim.not_ported_by_text().end() ? 0 : it->second;
}

TEST(TerrainQuery, EvenCellsGiveTheirHeightPlusTheBaseInEitherSplitAndRotation) {
    for (const std::uint16_t split : {0, 0x100}) {
        for (const std::uint8_t rotation : {0, 1, 2, 3}) {
            StageMap map = terrain_map();
            map.tile_types[1].flags.fill(split);
            map.tile(3, 2) = {1, rotation, 100, {}};
            TerrainRig rig(map);
            for (const auto& [x, z] :
                 {std::pair{350.0f, 250.0f}, std::pair{301.5f, 298.25f}, std::pair{399.9f, 200.0f}}) {
                SCOPED_TRACE(testing::Message() << "split " << split << " rotation " << int(rotation)
                                                << " at " << x << ", " << z);
                EXPECT_EQ(bits(rig.sim->ground_height(x, z)), bits(125.0f));
                EXPECT_EQ(rig.record_float(r::kNormal), 0.0f);
                // (0, -100, 0) times 1 / 100 (rounded to nearest), the product rounded toward zero:
                // one unit in the last place short of -1.
                EXPECT_EQ(bits(rig.record_float(r::kNormal + 4)), 0xBF7FFFFFu);
                EXPECT_EQ(rig.record_float(r::kNormal + 8), 0.0f);
                EXPECT_EQ(rig.record_float(r::kNormalW), 0.0f);
                EXPECT_EQ(rig.sim->terrain_result[r::kKind], 1);
                EXPECT_EQ(bits(rig.sim->probe_ground_height(x, z)), bits(125.0f));
            }
            EXPECT_TRUE(rig.sim->reports().empty());
        }
    }
}

// A cell whose corner D (local x 0, z 10) stands 20 high and the rest at 0 has two different
// triangles: across the diagonal (0, 0)-(10, 10) the ground is 2 (z - x) on D's side and 0 on the
// other; split along (10, 0)-(0, 10) it is 2 z on A's side and 2 (10 - x) on C's. A tile turned
// twice (180 degrees) shows the cell mirrored through its centre, without changing the diagonal.
TEST(TerrainQuery, ASlopedCellKeepsItsDiagonalWhenTheTileIsTurnedTwice) {
    struct Case {
        std::uint8_t rotation;
        std::uint16_t split;
        float x, z;    // the world point in tile (3, 2)
        float height;  // the tile's base 100 plus the cell's ground at the local point
    };
    // Unturned, world (302, 206) is the cell's local (2, 6) and (304, 202) its local (4, 2); turned
    // twice, the cell is (9, 9) and world (308, 204) and (306, 208) are those local points.
    const Case cases[] = {
        {0, 0, 302.0f, 206.0f, 108.0f}, {0, 0x100, 302.0f, 206.0f, 112.0f},
        {0, 0, 304.0f, 202.0f, 100.0f}, {0, 0x100, 304.0f, 202.0f, 104.0f},
        {2, 0, 308.0f, 204.0f, 108.0f}, {2, 0x100, 308.0f, 204.0f, 112.0f},
        {2, 0, 306.0f, 208.0f, 100.0f}, {2, 0x100, 306.0f, 208.0f, 104.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << int(c.rotation) << " split " << c.split << " at "
                                        << c.x << ", " << c.z);
        StageMap map = terrain_map();
        StageMapTileType t = StageMapTileType::flat(0);
        const std::size_t cx = c.rotation == 0 ? 0 : 9, cz = cx;
        t.heights[cx * 11 + cz + 1] = 20;  // corner D = h(cx, cz + 1)
        t.flags[cx * 10 + cz] = c.split;
        map.tile_types.push_back(t);
        map.tile(3, 2) = {static_cast<std::uint8_t>(map.tile_types.size() - 1), c.rotation, 100, {}};
        TerrainRig rig(map);
        EXPECT_NEAR(rig.sim->ground_height(c.x, c.z), c.height, 1e-3f);
        EXPECT_TRUE(rig.sim->reports().empty());
    }
}

// The same cell on a tile turned once: the tile's local (x, z) is the cell's (10 - z, x), so its
// cell (0, 0) lies at the tile's local x 0..10, z 90..100, and world (306, 298) and (302, 294) are
// the cell's local (2, 6) and (6, 2). The triangle choice's row for a turn of one names the
// triangles on either side of the cell's diagonals as they lie on the turned tile.
TEST(TerrainQuery, ASlopedCellOnATileTurnedOnce) {
    struct Case {
        std::uint16_t split;
        float x, z;
        float height;
    };
    const Case cases[] = {
        {0, 306.0f, 298.0f, 108.0f}, {0x100, 306.0f, 298.0f, 112.0f},
        {0, 302.0f, 294.0f, 100.0f}, {0x100, 302.0f, 294.0f, 104.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "split " << c.split << " at " << c.x << ", " << c.z);
        StageMap map = terrain_map();
        StageMapTileType t = StageMapTileType::flat(0);
        t.heights[1] = 20;  // corner D of cell (0, 0)
        t.flags[0] = c.split;
        map.tile_types.push_back(t);
        map.tile(3, 2) = {static_cast<std::uint8_t>(map.tile_types.size() - 1), 1, 100, {}};
        map.constants.triangle_choice[6] = 1;
        map.constants.triangle_choice[7] = 0;
        TerrainRig rig(map);
        EXPECT_NEAR(rig.sim->ground_height(c.x, c.z), c.height, 1e-3f);
        EXPECT_TRUE(rig.sim->reports().empty());
    }
}

TEST(TerrainQuery, APointAtThePlaneHeightIsOnTheGround) {
    StageMap map = terrain_map();
    map.tile(3, 2) = {1, 0, 100, {}};
    map.tile_types[1].words[5 * 10 + 5] = 0x1234;  // the cell word of the tile's cell (5, 5)
    TerrainRig rig(map);
    EXPECT_TRUE(rig.sim->terrain_query(350, 125.0f, 250, 0, true, false));
    EXPECT_EQ(rig.sim->terrain_result[r::kKind], 1);
    EXPECT_EQ(rig.record16(r::kWord), 0x1234u);
    EXPECT_EQ(bits(rig.record_float(r::kHeight)), bits(125.0f));
    EXPECT_EQ(bits(rig.record_float(r::kPoint + 4)), bits(125.0f));
    EXPECT_FALSE(rig.sim->terrain_query(350, std::nextafter(125.0f, 0.0f), 250, 0, true, false));
    EXPECT_EQ(rig.sim->terrain_result[r::kKind], 0);
}

TEST(TerrainQuery, LayersAreReadAtTheClampedCell) {
    StageMap map = terrain_map();
    map.set_layer(2, 199, 3, 66);
    map.set_layer(2, 0, 3, 11);
    map.set_layer(4, 199, 3, 9);
    map.set_layer(4, 12, 14, 5);
    TerrainRig rig(map);
    EXPECT_EQ(rig.sim->terrain_layer_value(9999, 35, 2), 66);
    EXPECT_EQ(rig.sim->terrain_layer_value(-5, 35, 2), 11);
    EXPECT_EQ(rig.sim->terrain_layer_value(125, 145, 4), 5);
    EXPECT_EQ(rig.sim->terrain_layer_value(125, 99999, 4), 0);
    rig.sim->ground_height(9999, 35);
    EXPECT_EQ(rig.sim->terrain_result[r::kLayer4], 9);
}

TEST(TerrainQuery, NegativeXTakesTileColumnZeroButItsOwnLocalPosition) {
    StageMap map = terrain_map();
    map.tile(0, 0) = {2, 0, 40, {}};
    TerrainRig rig(map);
    // fmodf (-5, 10) = -5: the sloped plane gives local x - 5 below the cell.
    EXPECT_EQ(bits(rig.sim->ground_height(-5, 55)), bits(35.0f));
    EXPECT_EQ(bits(rig.sim->ground_height(5, 55)), bits(45.0f));
    // Rising 1 along x: the stored normal is of unit length, half way between x and y.
    EXPECT_NEAR(std::fabs(rig.record_float(r::kNormal)), 0.70710677f, 1e-6f);
    EXPECT_NEAR(rig.record_float(r::kNormal + 4), -0.70710677f, 1e-6f);
    EXPECT_EQ(rig.record_float(r::kNormal + 8), 0.0f);
    EXPECT_EQ(bits(rig.sim->ground_height(7, 52)), bits(47.0f));

    // An object at local x -60..-50 of tile 0 is met from x = -5 (local -55), not from x = 5.
    map.tile(0, 0).placements = {{3, 0, 0, 0, 0, 0}};
    TerrainRig with_object(map);
    EXPECT_EQ(bits(with_object.sim->ground_height(-5, 55)), bits(70.0f));
    EXPECT_EQ(with_object.sim->terrain_result[r::kKind], 2);
    EXPECT_EQ(bits(with_object.sim->ground_height(5, 55)), bits(45.0f));
}

TEST(TerrainQuery, ObjectBoxesWithAndWithoutAMargin) {
    StageMap map = terrain_map();
    map.tile(5, 5).placements = {{1, 0, 0, 0, 0, 0}};  // flag bit 0: the margin applies
    map.tile(6, 5).placements = {{2, 0, 0, 0, 0, 0}};  // no margin test
    TerrainRig rig(map);
    struct Case {
        std::int32_t tile;
        float ax, margin;
        std::int32_t result;
    };
    const Case cases[] = {
        {105, 1, 2, 2},    {105, 5, 2, 1},     {105, 11, 2, 2}, {105, 12, 2, 0},
        {105, -2, 2, 2},   {105, -2.5f, 2, 0}, {106, 0, 2, 1},  {106, 10, 2, 0},
        {106, 9.5f, 0, 1}, {106, -0.5f, 0, 0}, {105, 10, 0, 0}, {105, 0, 0, 1},
    };
    for (const Case& c : cases) {
        mr::EeFpuScope scope;
        mr::TerrainQuery q(*rig.sim);
        EXPECT_EQ(q.tile_patch_height(c.ax, 200, 5, c.margin, false, c.tile, false), c.result)
            << "tile " << c.tile << " ax " << c.ax << " margin " << c.margin;
    }
}

// Kind 2's box (x 0..10, z 0..10) placed at offset (k, l) on tile (5, 5): the tile's turn J moves
// the offset to (l, -k), (-k, -l) or (-l, k), and J plus the placement's turn (bits 6..7), taken
// below 4, turns the box.
TEST(TerrainQuery, ObjectsOnTurnedTilesAndTurnedPlacements) {
    struct Case {
        std::uint8_t tile_turn, placement_bits;
        std::int8_t k, l;
        float ax, az;  // inside the moved and turned box
    };
    const Case cases[] = {
        {1, 0x00, 20, 0, 5, -25},  // offset (0, -20), box turned once: x 0..10, z -10..0
        {3, 0x00, 20, 0, -5, 25},  // offset (0, 20), box turned three times: x -10..0, z 0..10
        {0, 0x80, 0, 0, -5, -5},   // box turned twice: x -10..0, z -10..0
        {1, 0xC0, 0, 0, 5, 5},     // turned four times: as placed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tile turn " << int(c.tile_turn) << " bits " << int(c.placement_bits));
        StageMap map = terrain_map();
        map.tile(5, 5) = {0, c.tile_turn, 0, {{2, c.k, 0, c.l, c.placement_bits, 0}}};
        TerrainRig rig(map);
        mr::EeFpuScope scope;
        mr::TerrainQuery q(*rig.sim);
        EXPECT_EQ(q.tile_patch_height(c.ax, 200, c.az, 0, false, 105, false), 1);
        EXPECT_EQ(q.tile_patch_height(-c.ax, 200, -c.az, 0, false, 105, false), 0);
    }
}

// Objects of kinds flagged 0x4000 are not there in map view mode 1, those flagged 0x8000 not in
// view mode 2.
TEST(TerrainQuery, ObjectsHiddenInAViewModeAreNotMet) {
    struct Case {
        std::uint16_t flags;
        std::uint8_t mode;
        std::int32_t result;
    };
    const Case cases[] = {{0x4000, 1, 0}, {0x4000, 2, 1}, {0x8000, 2, 0}, {0x8000, 1, 1}, {0x0000, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " mode " << int(c.mode));
        StageMap map = terrain_map();
        map.kinds.push_back({c.flags, 0x7A, 30, 0, 10, 0, 10, {}});
        map.tile(5, 5).placements = {{static_cast<std::uint8_t>(map.kinds.size() - 1), 0, 0, 0, 0, 0}};
        TerrainRig rig(map, [&](mr::test::MissionImageBuilder& b) {
            b.put8(b.get32(mr::world_ee::kMap) + mr::terrain::kViewMode, c.mode);
        });
        mr::EeFpuScope scope;
        mr::TerrainQuery q(*rig.sim);
        EXPECT_EQ(q.tile_patch_height(5, 200, 5, 0, false, 105, false), c.result);
    }
}

TEST(TerrainQuery, AnObjectCountsOnlyFromAboveItsTop) {
    StageMap map = terrain_map();
    map.tile(5, 5).placements = {{2, 0, 0, 0, 0, 0}};
    TerrainRig rig(map);
    // Height byte 30 on base 0: the object is skipped from y = 20 and met from y = 200.
    EXPECT_TRUE(rig.sim->terrain_query(555, 20, 555, 0, true, false));
    EXPECT_EQ(rig.sim->terrain_result[r::kKind], 1);
    EXPECT_EQ(bits(rig.record_float(r::kHeight)), bits(0.0f));
    EXPECT_TRUE(rig.sim->terrain_query(555, 200, 555, 0, true, false));
    EXPECT_EQ(rig.sim->terrain_result[r::kKind], 2);
    EXPECT_EQ(bits(rig.record_float(r::kHeight)), bits(30.0f));

    // Placed 5 above a base of 20: its top is at 55, so it is skipped from y = 54 and met from 55.
    map.tile(5, 5) = {0, 0, 20, {{2, 0, 5, 0, 0, 0}}};
    TerrainRig lifted(map);
    EXPECT_TRUE(lifted.sim->terrain_query(555, 54, 555, 0, true, false));
    EXPECT_EQ(lifted.sim->terrain_result[r::kKind], 1);
    EXPECT_TRUE(lifted.sim->terrain_query(555, 55, 555, 0, true, false));
    EXPECT_EQ(lifted.sim->terrain_result[r::kKind], 2);
}

// The ground height and kind look from y = 200, so a map object 120 high is met; the ground height
// passes through objects flagged 0x100.
TEST(TerrainQuery, GroundHeightAndKindMeetTallObjectsAndPassFlaggedOnes) {
    StageMap map = terrain_map();
    map.kinds.push_back({0x0400, 0x7A, 120, 0, 10, 0, 10, {}});  // kind 4: tall
    map.kinds.push_back({0x0100, 0x7B, 30, 0, 10, 0, 10, {}});   // kind 5: passed through
    map.tile(5, 5).placements = {{4, 0, 0, 0, 0, 0}};
    map.tile(6, 5).placements = {{5, 0, 0, 0, 0, 0}};
    TerrainRig rig(map);
    EXPECT_EQ(bits(rig.sim->ground_height(555, 555)), bits(120.0f));
    EXPECT_EQ(rig.sim->ground_kind(555, 555), 0x0400);
    EXPECT_EQ(bits(rig.sim->ground_height(655, 555)), bits(0.0f));
    EXPECT_EQ(rig.sim->terrain_result[r::kKind], 1);
}

TEST(TerrainQuery, GroundKindAndHeightBelowUseTheirOwnMarginAndHeight) {
    for (const float margin : {2.0f, 0.0f}) {
        StageMap map = terrain_map();
        map.kinds[1].flags = 0x0401;
        map.tile(5, 5).placements = {{1, 0, 0, 0, 0, 0}};
        map.tile_types[0].flags[6 * 10 + 5] = 0x0120;  // cell (6, 5): local (11, 5) of tile (5, 5)
        map.constants.kind_margin = margin;
        TerrainRig rig(map);
        // Local (11, 5) lies in the object's band with the margin of EE 0x3A7708, else on the ground.
        EXPECT_EQ(rig.sim->ground_kind(561, 555), margin != 0 ? 0x0401 : 0x0120) << margin;
        EXPECT_EQ(rig.sim->ground_kind(555, 555), 0x0401) << margin;
    }
    StageMap map = terrain_map();
    map.tile(5, 5).placements = {{2, 0, 0, 0, 0, 0}};
    TerrainRig rig(map);
    EXPECT_EQ(bits(rig.sim->ground_height_below(555, 20, 555)), bits(0.0f));
    EXPECT_EQ(bits(rig.sim->ground_height_below(555, 31, 555)), bits(30.0f));
}

TEST(TerrainQuery, AnObjectTheMissionRemovedNoLongerCounts) {
    StageMap map = terrain_map();
    map.tile(5, 5).placements = {{2, 0, 0, 0, 0, 0}};
    TerrainRig rig(map);
    EXPECT_EQ(bits(rig.sim->ground_height(555, 555)), bits(30.0f));
    rig.sim->memory().write8(rig.placement(map, 0), 0);
    EXPECT_EQ(bits(rig.sim->ground_height(555, 555)), bits(0.0f));
    EXPECT_EQ(rig.sim->terrain_result[r::kKind], 1);
}

TEST(TerrainQuery, AnObjectHitFillsTheResultRecord) {
    StageMap map = terrain_map();
    // Kind 1 (margin test) rotated by the placement's bits to box (0, 10, -10, 0), offset (3, -4).
    map.tile(5, 5) = {0, 0, 20, {{1, 3, 5, -4, 0x40, 0}}};
    map.set_layer(4, 55, 54, 7);
    TerrainRig rig(map);
    // Local (4, -6) lies in the margin band of the shifted box x 3..13, z -14..-4.
    EXPECT_TRUE(rig.sim->terrain_query(554.25f, 300, 544, 2, true, false));
    EXPECT_EQ(rig.sim->terrain_result[r::kKind], 2);
    EXPECT_EQ(rig.record16(r::kFlags), 0x0001u);  // descriptor flags OR 1 for the band
    EXPECT_EQ(rig.record16(r::kWord), 0x77u);
    EXPECT_EQ(bits(rig.record_float(r::kHeight)), bits(55.0f));  // 5 + 20 + 30
    EXPECT_EQ(rig.record32(r::kPlacement), rig.placement(map, 0));
    EXPECT_EQ(bits(rig.record_float(r::kCentre)), bits(553.0f));
    EXPECT_EQ(bits(rig.record_float(r::kCentre + 4)), bits(40.0f));  // 25 + 30 / 2
    EXPECT_EQ(bits(rig.record_float(r::kCentre + 8)), bits(546.0f));
    EXPECT_EQ(bits(rig.record_float(r::kNormal + 4)), bits(-1.0f));
    EXPECT_EQ(bits(rig.record_float(r::kNormalW)), bits(1.0f));
    EXPECT_EQ(bits(rig.record_float(r::kPoint)), bits(554.25f));
    EXPECT_EQ(rig.sim->terrain_result[r::kLayer4], 7);
}

TEST(TerrainQuery, GroundFlagObjectsStandOnTheirPlacementOrGiveWay) {
    StageMap map = terrain_map();
    map.kinds.push_back({0x2000, 0x7A, 30, 0, 10, 0, 10, {}});
    map.tile(5, 5) = {0, 0, 20, {{4, 0, 5, 0, 0, 0}}};
    map.tile(6, 5) = {0, 0, 20, {{4, 0, 5, 0, 0, 0}}};
    map.set_layer(2, 55, 55, 0x02);
    map.set_layer(2, 65, 55, 0x01);
    TerrainRig rig(map);
    // Flag 0x2000: the height is the placement's alone; layer-2 bit 0 lets the ground answer.
    EXPECT_EQ(bits(rig.sim->ground_height(555, 555)), bits(25.0f));
    EXPECT_EQ(rig.sim->terrain_result[r::kKind], 2);
    EXPECT_EQ(bits(rig.sim->ground_height(655, 555)), bits(20.0f));
    EXPECT_EQ(rig.sim->terrain_result[r::kKind], 1);
}

TEST(TerrainQuery, UntranslatedCasesAreReportedAndGoOn) {
    StageMap map = terrain_map();
    map.tile(2, 1) = {1, 4, 70, {{2, 0, 0, 0, 0, 0}}};
    TerrainRig rig(map);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rig.sim->ground_height(nan, 5);
    EXPECT_GE(reports_of(*rig.sim, "terrain query coordinate not finite"), 1u);
    const std::uint64_t before = reports_of(*rig.sim, "terrain query coordinate not finite");
    rig.sim->terrain_layer_value(5, std::numeric_limits<float>::infinity(), 2);
    EXPECT_EQ(reports_of(*rig.sim, "terrain query coordinate not finite"), before + 1);

    // Rotation 4: the probe gives the base height, the object step keeps its offsets.
    EXPECT_EQ(bits(rig.sim->probe_ground_height(250, 150)), bits(70.0f));
    EXPECT_EQ(reports_of(*rig.sim, "FUN_001fa260 tile rotation > 3"), 1u);
    rig.sim->ground_height(250, 150);
    EXPECT_GE(reports_of(*rig.sim, "FUN_001fb538 tile rotation > 3"), 1u);
    EXPECT_EQ(rig.sim->reports().front().rfind("tick 0 unit -1: ", 0), 0u);
}

TEST(TerrainQuery, AnUnwrittenPlaneIsReportedAsParallel) {
    StageMap map = terrain_map();
    auto& h = map.tile_types[0].heights;
    h[0] = -32768;
    h[11] = 32767;
    h[12] = -32768;
    map.tile(0, 0).base = 10;
    TerrainRig rig(map);
    // Cell (0, 0), quarter a > c: plane 0, whose edges are parallel in single precision.
    EXPECT_EQ(bits(rig.sim->probe_ground_height(7, 2)), bits(10.0f));
    EXPECT_EQ(reports_of(*rig.sim, "FUN_001040f8 plane parallel to the probe ray"), 1u);
}

TEST(TerrainQuery, WithoutAMapNothingIsStored) {
    TerrainRig rig(terrain_map());
    rig.sim->ground_height(350, 250);
    const auto record = rig.sim->terrain_result;
    rig.sim->world().terrain.map_header_address = 0;
    EXPECT_FALSE(rig.sim->terrain_query(10, 10, 10, 0, true, false));
    EXPECT_EQ(rig.sim->terrain_result, record);
}

}  // namespace
