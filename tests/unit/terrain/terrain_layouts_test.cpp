// The map that the mission boot builds and the one the mission image builder lays out answer the
// same queries, bit for bit.
#include "game/machine/boot_image.hpp"
#include "game/machine/ee_float.hpp"
#include "game/mission/boot/map_build.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"
#include "tests/unit/terrain/terrain_rig.hpp"

#include <gtest/gtest.h>

namespace {

using mr::test::StageMap;
using mr::test::StageMapTileType;

// Turns one StageMap into two simulations, one by running map_build and importing a copy of the
// resulting memory, the other through TerrainRig. Both are asked the same points in the same
// order, and their answers and reports must match. A separate test checks absolute values on a
// simpler map, because agreement alone would not show that a height is right.
StageMap layout_map() {
    StageMap map(20, 15);
    StageMapTileType rough;
    // The subtraction wraps in std::size_t for remainders below 30; narrowing brings it back, so
    // heights run from -30 to 60 (i = 0 gives -30).
    for (std::size_t i = 0; i < 121; ++i) rough.heights[i] = static_cast<std::int16_t>((i * 37) % 91 - 30);
    for (std::size_t c = 0; c < 100; c += 3) rough.flags[c] = 0x100;
    for (std::size_t c = 0; c < 100; ++c) rough.words[c] = static_cast<std::int16_t>(c * 5);
    map.tile_types = {StageMapTileType::flat(0), rough, StageMapTileType::flat(25)};
    map.kinds = {{}, {0x0001, 0x11, 30, -10, 10, -20, 5, {}}, {0x2100, 0x12, 12, 0, 30, 0, 30, {}}};
    for (int z = 0; z < 15; ++z)
        for (int x = 0; x < 20; ++x) {
            auto& t = map.tile(x, z);
            t.type = static_cast<std::uint8_t>((x + 2 * z) % 3);
            t.rotation = static_cast<std::uint8_t>((x * 7 + z) % 4);
            t.base = static_cast<std::int16_t>((x - z) * 3);
        }
    // Tile (4, 4) works out as type 0, rotation 0 and base 0, so only the placement bits turn its
    // boxes. The first, turned twice by 0x80, covers x 450..470, z 440..465.
    map.tile(4, 4).placements = {{1, 10, 2, -5, 0x80, 0}, {2, -20, 0, 20, 0, 0}};
    map.tile(9, 9).placements = {{2, 0, 3, 0, 0x40, 0}};
    for (int c = 0; c < 200; ++c) map.set_layer(2, c, c % 150, static_cast<std::uint8_t>(c));
    for (int c = 0; c < 200; ++c) map.set_layer(4, c, (c * 3) % 150, static_cast<std::uint8_t>(c + 1));
    return map;
}

struct Answer {
    // Heights are kept as bit patterns so that the defaulted comparison is exact, telling even 0.0
    // from -0.0.
    std::uint32_t height, probe;
    std::array<std::uint8_t, 0x24> record;  // up to the placement address, which differs
    std::array<std::uint16_t, 3> words;
    std::uint8_t layer2;
    bool operator==(const Answer&) const = default;
};

std::vector<Answer> answers(mr::Simulation& sim) {
    std::vector<std::pair<float, float>> points;
    // The odd steps avoid sampling the same spot in each tile. Rows run from z = -7.5 to 1503.75,
    // past both edges of the 1500-deep map; columns start at x = -3.25 and end at 1997.
    for (float z = -7.5f; z < 1520; z += 23.25f)
        for (float x = -3.25f; x < 2020; x += 31.75f) points.emplace_back(x, z);
    // Around the placed objects of tiles (4, 4) and (9, 9).
    for (float d = -24; d < 25; d += 3.5f) {
        points.emplace_back(460 + d, 452 - d / 2);
        points.emplace_back(950 + d, 950 + d);
    }
    std::vector<Answer> out;
    for (const auto& [x, z] : points) {
        {
            Answer a{};
            a.height = mr::eefp::bits(sim.ground_height(x, z));
            // The record and words are state the simulation overwrites, so they are taken before
            // the next query.
            std::copy_n(sim.terrain_result.begin(), a.record.size(), a.record.begin());
            a.words = sim.terrain_squad_state;
            a.probe = mr::eefp::bits(sim.probe_ground_height(x, z));
            a.layer2 = sim.terrain_layer_value(x, z, 2);
            out.push_back(a);
        }
    }
    return out;
}

TEST(TerrainLayouts, TheBuiltMapAndTheLaidOutMapAnswerAlike) {
    mr::test::StageFixture stage(layout_map());
    mr::test::StageRig rig(stage);
    mr::map_build(rig.boot());
    // The copy must follow map_build, or it would lack the map.
    const mr::EeRam booted = mr::copy_ee_ram(rig.boot());
    mr::World world = mr::import_world_terrain(booted);
    const auto built = mr::Simulation::Simulation_lenient(world, booted);

    mr::test::TerrainRig laid(layout_map());
    const std::vector<Answer> from_boot = answers(*built);
    const std::vector<Answer> from_builder = answers(*laid.sim);
    // Stops here on a mismatch, since the loop indexes both vectors by one count.
    ASSERT_EQ(from_boot.size(), from_builder.size());
    std::size_t objects = 0;
    for (std::size_t i = 0; i < from_boot.size(); ++i) {
        EXPECT_EQ(from_boot[i], from_builder[i]) << "point " << i;
        // Byte 0x20 is 2 when an object was hit; without a hit the comparison would cover bare
        // ground only.
        objects += from_boot[i].record[0x20] == 2;
    }
    EXPECT_GT(objects, 0u);  // some points meet the placed objects
    EXPECT_EQ(built->reports(), laid.sim->reports());
}

TEST(TerrainLayouts, TheBootImagesMapAnswersThroughTheLenientSimulation) {
    StageMap map(20, 15);
    map.tile_types = {StageMapTileType::flat(0), StageMapTileType::flat(25)};
    map.tile_types[1].flags.fill(0x100);
    map.tile(3, 2) = {1, 0, 100, {}};
    // Two turns leave an even tile unchanged, so this one also gives 25 + 100 = 125.
    map.tile(4, 2) = {1, 2, 100, {}};
    map.set_layer(2, 199, 3, 66);
    mr::test::StageRig rig{mr::test::StageFixture(map)};
    mr::map_build(rig.boot());
    const mr::EeRam booted = mr::copy_ee_ram(rig.boot());
    mr::World world = mr::import_world_terrain(booted);
    const auto sim = mr::Simulation::Simulation_lenient(world, booted);
    EXPECT_EQ(mr::eefp::bits(sim->ground_height(350, 250)), mr::eefp::bits(125.0f));
    EXPECT_EQ(mr::eefp::bits(sim->ground_height(450, 250)), mr::eefp::bits(125.0f));
    EXPECT_TRUE(sim->terrain_query(350, 125, 250, 0, true, false));
    // x = 9999 is clamped to the last cell, 199, and z = 35 falls in cell 3.
    EXPECT_EQ(sim->terrain_layer_value(9999, 35, 2), 66);
    // A negative x takes tile column 0, here flat at 0 with base 0.
    EXPECT_EQ(mr::eefp::bits(sim->ground_height(-5, 55)), mr::eefp::bits(0.0f));
    EXPECT_TRUE(sim->reports().empty());
}

}  // namespace
