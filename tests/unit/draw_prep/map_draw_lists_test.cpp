// The map's draw lists: what the last map_update placed with its keys and flags, and the far map
// draws with their windows, culling, edges, batches and statistics.
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/map_pass.hpp"
#include "tests/unit/draw_prep/map_rig.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

using test::MapPassSetup;
using test::MapRig;
using test::StageMap;
using test::StageMapKind;
namespace mh = map_header;

constexpr std::uint64_t kTilePart = std::uint64_t{13} << 40;

struct Batches {
    std::vector<std::vector<Simulation::DrawItem>> calls;
    Simulation::DrawItemBatch callback() {
        return [this](const std::vector<Simulation::DrawItem>& items) { calls.push_back(items); };
    }
    std::vector<std::uint64_t> keys(std::size_t call) const {
        std::vector<std::uint64_t> k;
        for (const auto& item : calls.at(call)) k.push_back(item.draw_key);
        return k;
    }
};

TEST(MapModelList, ListsTilesObjectsSlotsAndFixedObjectsWithTheirKeys) {
    StageMap map(6, 1);
    StageMapKind plain;
    StageMapKind flagged;
    flagged.flags = mh::kDrawFlagOff;
    StageMapKind slotted;
    slotted.flags = mh::kTakesSlot | mh::kDrawFlagOff;
    map.kinds = {StageMapKind{}, plain, flagged, slotted};
    map.tile(0, 0).placements = {{1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0}};
    MapPassSetup setup;
    setup.columns = 6;
    setup.rows = 1;
    setup.camera_x = 300.0f;  // c0 = 3 - 3 = 0
    setup.fixed = {{0, 0, 0, 0, 0}, {mh::kNeverPlaced, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    MapRig rig(map, setup);
    rig.map_update();
    const std::vector<Simulation::DrawItem> items = rig.sim->map_model_list();

    ASSERT_EQ(items.size(), 6u + 3u + 1u + 3u);
    EXPECT_EQ(items[5].draw_key, 0xD0000000005u);
    EXPECT_EQ(items[5].instance, rig.tile_instance(5));
    EXPECT_EQ(items[5].draw_class, 13);
    const std::uint32_t entry = rig.placement(map, 0);
    const std::uint8_t flags[3] = {1, 0, 0};
    for (std::uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Simulation::DrawItem& object = items[6 + k];
        EXPECT_EQ(object.instance, rig.object_instance(k));
        EXPECT_EQ(object.draw_class, 10);
        EXPECT_EQ(object.flag, flags[k]) << "flag 1 only without 0x1000";
        EXPECT_EQ(object.draw_key, (std::uint64_t{10} << 40) + entry + 6 * k);
    }
    EXPECT_EQ(items[9].draw_class, 11);
    EXPECT_EQ(items[9].draw_key, (std::uint64_t{11} << 40) + entry + 12);
    EXPECT_EQ(items[12].draw_class, 12);
    EXPECT_EQ(items[12].draw_key, 0xC0000000003u) << "fixed object 3; number 1 is never placed";
    EXPECT_EQ(items[12].instance, rig.h32(mh::kFixedInstances) + 3 * 328);
    for (const auto& item : items) {
        EXPECT_EQ(item.table_kind, 0u);
        EXPECT_EQ(item.table_word, 0u);
        EXPECT_EQ(item.type_entry, 0u);
    }

    rig.mem().write8(rig.world.terrain.map_header_address + mh::kSlotsSwitch, 0);
    const std::vector<Simulation::DrawItem> without = rig.sim->map_model_list();
    ASSERT_EQ(without.size(), 12u) << "slots switched off list no slot, in-use bytes or not";
    EXPECT_EQ(without[9].draw_class, 12);
}

// Fixed objects hidden in one variant of the stage are listed in the other.
TEST(MapModelList, FixedObjectsHiddenInOneVariantShowInTheOther) {
    for (const std::uint8_t variant : {0, 1, 2}) {
        SCOPED_TRACE(int(variant));
        MapPassSetup setup;
        setup.columns = 6;
        setup.rows = 1;
        setup.camera_x = 300.0f;
        setup.variant = variant;
        setup.fixed = {{mh::kHiddenVariant1, 0, 0, 0, 0}, {mh::kHiddenVariant2, 0, 0, 0, 0}};
        MapRig rig(StageMap(6, 1), setup);
        rig.map_update();
        std::vector<std::uint64_t> fixed;
        for (const auto& item : rig.sim->map_model_list())
            if (item.draw_class == 12) fixed.push_back(item.draw_key & 0xFF);
        const std::vector<std::uint64_t> want = variant == 1 ? std::vector<std::uint64_t>{1}
                                                : variant == 2 ? std::vector<std::uint64_t>{0}
                                                               : std::vector<std::uint64_t>{0, 1};
        EXPECT_EQ(fixed, want);
    }
}

// A 30 x 3 map with a 4 x 1 window; the clip volume takes in everything.
MapPassSetup far_setup(float camera_x) {
    MapPassSetup s;
    s.columns = 4;
    s.rows = 1;
    s.edge_mode = 1;
    s.camera_x = camera_x;
    s.camera_z = 100.0f;  // Z 150: near row 1, far rows 0 and 1 at factor 2
    s.clip_min = {-10000, -10000, -10000, 0};
    s.clip_max = {10000, 10000, 10000, 2};
    return s;
}

TEST(FarMapDraws, NothingBelowFactorTwoWithoutWideningOrOutsideABracket) {
    MapRig rig(StageMap(30, 3), far_setup(1000.0f));
    Batches b;
    rig.sim->save_for_draw();
    EXPECT_EQ(rig.sim->far_map_draws(1, 1000.0f, b.callback(), 0).counters, (std::array<std::uint32_t, 7>{}));
    rig.sim->restore_after_draw();
    EXPECT_EQ(rig.sim->far_map_draws(2, 1000.0f, b.callback(), 0).counters, (std::array<std::uint32_t, 7>{}));
    EXPECT_TRUE(b.calls.empty());
    EXPECT_TRUE(rig.setups.empty());
    EXPECT_TRUE(rig.world.pages.empty());
}

TEST(FarMapDraws, FactorTwoStartsAWholeWindowWidthLeftOfTheCamera) {
    MapRig rig(StageMap(30, 3), far_setup(1000.0f));  // X 1050: near columns 8..11, far 6..13
    Batches b;
    rig.sim->save_for_draw();
    const Simulation::FarMapStats stats = rig.sim->far_map_draws(2, 1000.0f, b.callback(), 0);
    EXPECT_EQ(stats.counters, (std::array<std::uint32_t, 7>{12, 0, 0, 1, 12, 0, 0}));
    ASSERT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(b.keys(0).front(), kTilePart + 6);
    EXPECT_EQ(b.keys(0)[7], kTilePart + 13);
    EXPECT_EQ(b.keys(0)[8], kTilePart + 30 + 6);
    EXPECT_EQ(b.keys(0)[10], kTilePart + 30 + 12) << "the near window's four tiles are left to the tick";
    EXPECT_EQ(rig.f(rig.tile_instance(0)), -350.0f);
    rig.sim->restore_after_draw();
}

// The far draws take the view's depth limit out to the radius they are given when it lies further:
// with every sample at w 5 the tick's limit 2 culls them all, a radius of 1000 takes them in and one
// of 4 does not.
TEST(FarMapDraws, TheRadiusPushesTheDepthLimitOut) {
    struct Case {
        float radius;
        std::array<std::uint32_t, 7> counters;
    };
    for (const Case& c : {Case{1000.0f, {12, 0, 0, 1, 12, 0, 0}}, Case{4.0f, {12, 12, 0, 0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.radius);
        MapPassSetup setup = far_setup(1000.0f);
        setup.sample_w.fill(5.0f);
        MapRig rig(StageMap(30, 3), setup);
        Batches b;
        rig.sim->save_for_draw();
        EXPECT_EQ(rig.sim->far_map_draws(2, c.radius, b.callback(), 0).counters, c.counters);
        rig.sim->restore_after_draw();
    }
}

TEST(FarMapDraws, TilesPastTheEdgeAreCountedNeverWrapped) {
    MapRig rig(StageMap(30, 3), far_setup(0.0f));  // X 50: far columns -4..3, near -2..1 in row 1
    Batches b;
    rig.sim->save_for_draw();
    const Simulation::FarMapStats stats = rig.sim->far_map_draws(2, 1000.0f, b.callback(), 0);
    EXPECT_EQ(stats.counters, (std::array<std::uint32_t, 7>{12, 0, 6, 1, 6, 0, 0}));
    ASSERT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(b.keys(0), (std::vector<std::uint64_t>{kTilePart + 0, kTilePart + 1, kTilePart + 2, kTilePart + 3,
                                                     kTilePart + 32, kTilePart + 33}));
    rig.sim->restore_after_draw();
}

TEST(FarMapDraws, WideningHandsOverWhatTheTickCulledAndNotWhatItPlaced) {
    // Window columns at x -150, -50, 50, 150 (tiles 0..3); the tick's view ends at x 60, so the
    // tick culls tile 3 (samples from x 100 on) and places 0..2; widened by 107 it ends at 167.
    MapPassSetup setup;
    setup.columns = 4;
    setup.rows = 1;
    setup.camera_x = 200.0f;
    setup.clip_min = {-1000, -1000, -1000, 0};
    setup.clip_max = {60, 1000, 1000, 2};
    MapRig rig(StageMap(4, 1), setup);
    rig.map_update();
    ASSERT_EQ(rig.h16(mh::kTilesPlaced), 3u);
    const PageMap pages = rig.world.pages;
    const std::vector<std::uint8_t> header = rig.world.terrain.map_header;

    Batches b;
    rig.sim->save_for_draw();
    const Simulation::FarMapStats stats = rig.sim->far_map_draws(1, 1000.0f, b.callback(), 107);
    EXPECT_EQ(stats.counters, (std::array<std::uint32_t, 7>{4, 0, 0, 1, 1, 0, 0}));
    ASSERT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(b.keys(0), (std::vector<std::uint64_t>{kTilePart + 3}));
    rig.sim->restore_after_draw();
    EXPECT_EQ(rig.world.pages, pages) << "the tick's map state is back";
    EXPECT_EQ(rig.world.terrain.map_header, header);

    // Narrowed so that nothing is visible: every tile culled, and no empty batch is counted.
    rig.mem().write_float(draw_ee::kMapClipMaximum, -500.0f);
    rig.sim->save_for_draw();
    const Simulation::FarMapStats none = rig.sim->far_map_draws(1, 1000.0f, b.callback(), 107);
    EXPECT_EQ(none.counters, (std::array<std::uint32_t, 7>{4, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(b.calls.size(), 1u);
    rig.sim->restore_after_draw();
}

// The same on the left: the tick's view starts at x -60, so it culls tile 0 (x -200..-100); widened
// by 107 the view starts at -167 and takes tile 0 in.
TEST(FarMapDraws, WideningReachesLeftAsFarAsRight) {
    MapPassSetup setup;
    setup.columns = 4;
    setup.rows = 1;
    setup.camera_x = 200.0f;
    setup.clip_min = {-60, -1000, -1000, 0};
    setup.clip_max = {1000, 1000, 1000, 2};
    MapRig rig(StageMap(4, 1), setup);
    rig.map_update();
    ASSERT_EQ(rig.h16(mh::kTilesPlaced), 3u);
    EXPECT_EQ(rig.h16(mh::kTileIndices), 1u);
    Batches b;
    rig.sim->save_for_draw();
    const Simulation::FarMapStats stats = rig.sim->far_map_draws(1, 1000.0f, b.callback(), 107);
    EXPECT_EQ(stats.counters, (std::array<std::uint32_t, 7>{4, 0, 0, 1, 1, 0, 0}));
    ASSERT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(b.keys(0), (std::vector<std::uint64_t>{kTilePart + 0}));
    rig.sim->restore_after_draw();
}

// A batch holds no more tiles than the header's tile table: 12 tiles with room for 5 go over in
// batches of 5, 5 and 2.
TEST(FarMapDraws, ABatchHoldsNoMoreTilesThanTheTileTable) {
    MapPassSetup setup = far_setup(1000.0f);
    setup.tile_capacity = 5;
    MapRig rig(StageMap(30, 3), setup);
    Batches b;
    rig.sim->save_for_draw();
    const Simulation::FarMapStats stats = rig.sim->far_map_draws(2, 1000.0f, b.callback(), 0);
    EXPECT_EQ(stats.counters[3], 3u);
    EXPECT_EQ(stats.counters[4], 12u);
    ASSERT_EQ(b.calls.size(), 3u);
    EXPECT_EQ(b.calls[0].size(), 5u);
    EXPECT_EQ(b.calls[1].size(), 5u);
    EXPECT_EQ(b.calls[2].size(), 2u);
    rig.sim->restore_after_draw();
}

// A tile whose objects no longer fit the batch's object table starts a new batch with all of them.
TEST(FarMapDraws, ATileWhoseObjectsDoNotFitStartsANewBatch) {
    StageMap map(30, 3);
    map.kinds = {StageMapKind{}, StageMapKind{}};
    map.tile(6, 0).placements = {{1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
    map.tile(7, 0).placements = {{1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};
    MapPassSetup setup = far_setup(1000.0f);
    setup.object_capacity = 3;
    MapRig rig(map, setup);
    Batches b;
    rig.sim->save_for_draw();
    const Simulation::FarMapStats stats = rig.sim->far_map_draws(2, 1000.0f, b.callback(), 0);
    EXPECT_EQ(stats.counters[3], 2u);
    EXPECT_EQ(stats.counters[5], 4u);
    ASSERT_EQ(b.calls.size(), 2u);
    EXPECT_EQ(b.calls[0].size(), 1u + 2u);  // tile 6 and its two objects
    rig.sim->restore_after_draw();
}

// With the view widened (16:9), the near window's tiles are tested against the game's own view
// matrix, saved before the field of view was scaled: tiles it culls are handed over. A saved matrix
// that puts every point behind the eye culls all four; without one the view placed them all.
TEST(FarMapDraws, NearTilesAreTestedAgainstTheGamesOwnView) {
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        MapRig rig(StageMap(30, 3), far_setup(1000.0f));
        if (saved) {
            rig.sim->saved_projection.matrix = {};
            rig.sim->saved_projection.matrix[15] = -1.0f;
            rig.sim->saved_projection.flag = 1;
        }
        Batches b;
        rig.sim->save_for_draw();
        const Simulation::FarMapStats stats = rig.sim->far_map_draws(1, 1000.0f, b.callback(), 107);
        EXPECT_EQ(stats.counters[4], saved ? 4u : 0u);
        rig.sim->restore_after_draw();
    }
}

TEST(FarMapDraws, ObjectsAndSlotsGoIntoTheBatch) {
    StageMap map(30, 3);
    StageMapKind slotted;
    slotted.flags = mh::kTakesSlot;
    map.kinds = {StageMapKind{}, slotted};
    map.tile(6, 0).placements = {{1, 0, 0, 0, 0, 0}};
    MapRig rig(map, far_setup(1000.0f));
    Batches b;
    rig.sim->save_for_draw();
    const Simulation::FarMapStats stats = rig.sim->far_map_draws(2, 1000.0f, b.callback(), 0);
    EXPECT_EQ(stats.counters, (std::array<std::uint32_t, 7>{12, 0, 0, 1, 12, 1, 1}));
    ASSERT_EQ(b.calls.size(), 1u);
    const auto& items = b.calls[0];
    ASSERT_EQ(items.size(), 14u);
    const std::uint32_t entry = rig.placement(map, 0);
    EXPECT_EQ(items[12].draw_class, 10);
    EXPECT_EQ(items[12].flag, 1u);
    EXPECT_EQ(items[12].draw_key, (std::uint64_t{10} << 40) + entry);
    EXPECT_EQ(items[13].draw_class, 11);
    EXPECT_EQ(items[13].draw_key, (std::uint64_t{11} << 40) + entry);
    EXPECT_EQ(rig.h32(mh::kSlotClaims), 0u) << "the hand-over clears the slots";
    rig.sim->restore_after_draw();
}

TEST(FarMapDraws, ASlotsOnlyBatchIsHandedOverAndAnEmptyOneIsNot) {
    MapRig rig(StageMap(4, 1), far_setup(0.0f));
    UnitSystems u(*rig.sim);
    MapHeaderView h(rig.world, u.mem);
    MapPass pass(*rig.sim, u, h);
    Simulation::FarMapStats stats;
    Batches b;
    const Simulation::DrawItemBatch callback = b.callback();
    FarBatch batch{stats, callback, h, pass, 8, 0, 0, 0, {}, {}, {}, {}};
    h.write8(mh::kSlotInUse + 2, 1);
    h.write32(mh::kSlotClaims + 8, 0x1234560);
    batch.slots = 1;
    batch.flush();
    ASSERT_EQ(b.calls.size(), 1u);
    ASSERT_EQ(b.calls[0].size(), 1u);
    EXPECT_EQ(b.calls[0][0].instance, pass.slot_instances + 2 * 328);
    EXPECT_EQ(b.calls[0][0].draw_key, (std::uint64_t{11} << 40) + 0x1234560);
    EXPECT_EQ(h.read8(mh::kSlotInUse + 2), 0u);
    EXPECT_EQ(h.read32(mh::kSlotClaims + 8), 0u);
    batch.flush();
    EXPECT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(stats.counters, (std::array<std::uint32_t, 7>{0, 0, 0, 1, 0, 0, 1}));
}

}  // namespace
}  // namespace mr
