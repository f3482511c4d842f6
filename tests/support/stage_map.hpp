#pragma once
// A stage map for tests, described once and laid out two ways: as the stage's archive files and
// EE data that the mission boot's map build reads (StageFixture, stage_fixture.hpp), and as the
// map that the build leaves in a mission's EE image (MissionImageBuilder::terrain_map), so that
// the terrain queries can be run over either and compared.
//
// Tiles are row-major by z then x; a tile type's corner heights are h(i, j) at i * 11 + j (i the x
// corner), its cell flags and words at cx * 10 + cz; an attribute layer holds one byte per
// 10-unit cell, 10W cells a row.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace mr::test {

struct StageMapPlacement {
    std::uint8_t kind = 0;  // 0: none
    std::int8_t x = 0;
    std::int8_t height = 0;
    std::int8_t z = 0;
    std::uint8_t rotation_bits = 0;  // the placement's rotation in bits 6..7
    std::uint8_t extra = 0;
};

struct StageMapKind {
    std::uint16_t flags = 0;
    std::uint16_t word = 0;
    std::int8_t height = 0;
    std::int8_t x_min = 0, x_max = 0, z_min = 0, z_max = 0;
    std::array<std::uint8_t, 4> bone_links{};  // descriptor bytes +11.. (+14.. for extra objects)
    std::uint8_t hit_points = 0;      // +9: the hit points of an entry that turns into this kind
    std::uint8_t destroyed_kind = 0;  // +10: the kind this one turns into when destroyed
};

struct StageMapTile {
    std::uint8_t type = 0;
    std::uint8_t rotation = 0;
    std::int16_t base = 0;
    std::vector<StageMapPlacement> placements;
};

struct StageMapTileType {
    std::array<std::int16_t, 121> heights{};
    std::array<std::uint16_t, 100> flags{};
    std::array<std::int16_t, 100> words{};
    // All corners at one height.
    static StageMapTileType flat(std::int16_t height);
};

// Constants of the game's data that the map code reads (values chosen for tests).
struct StageMapConstants {
    double edge_minimum = 1e-6;      // EE 0x384BB0
    double parallel_minimum = 1e-6;  // EE 0x384BC8
    // EE 0x371120: the plane of a cell's quarter (index 0..3), four per tile rotation.
    std::array<std::uint8_t, 16> triangle_choice = {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1};
    float kind_margin = 2.0f;  // EE 0x3A7708
};

struct StageMap {
    StageMap(std::int16_t width, std::int16_t depth);

    std::int16_t width;
    std::int16_t depth;
    std::vector<StageMapTile> tiles;  // width * depth
    std::vector<StageMapTileType> tile_types = {StageMapTileType::flat(0)};
    std::vector<StageMapKind> kinds;
    std::vector<StageMapKind> extras;
    std::array<std::vector<std::uint8_t>, 6> layers;  // 10W x 10D cells each
    // A layer's CLUT as its transfer carries it (1,024 bytes); empty: a byte pattern of the layer.
    std::array<std::vector<std::uint8_t>, 6> layer_cluts;
    std::int16_t lowest = -50;
    std::int16_t highest = 400;
    StageMapConstants constants;

    StageMapTile& tile(int x, int z) { return tiles.at(static_cast<std::size_t>(z * width + x)); }
    std::uint32_t layer_cells() const { return 100u * static_cast<std::uint32_t>(width * depth); }
    void set_layer(int n, int cx, int cz, std::uint8_t value);

    // The data file's members, as the disc holds them.
    std::vector<std::uint8_t> tile_grid() const;   // s16 W, s16 D, the tiles
    std::vector<std::uint8_t> placements() const;  // per tile {count, first}, then the placements
    std::vector<std::uint8_t> tile_type_block(std::size_t t) const;
    std::vector<std::uint8_t> kind_descriptor(const StageMapKind& kind) const;
    std::vector<std::uint8_t> layer_base() const;  // s16 lowest, s16 highest
    // A layer as a texture bank of one PSMT8 image (CLUT at +16, image head at +1056, the cells
    // after it). `sized`: the image head holds the layer's size and cell counts; without, they are
    // 0 and the map build fills them in.
    std::vector<std::uint8_t> layer_member(int n, bool sized) const;

    // The constants' bytes by EE address.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> constant_bytes() const;
};

// The image head's dimension word of a layer of w x d cells: widths rounded down to even, and
// ceil(log2) of each in the top four bits of each half.
std::uint32_t layer_dimension_word(std::uint32_t w, std::uint32_t d);

// A 20 x 15 map of uneven tiles in all four rotations, four objects on every tile (the benchmarks'
// terrain).
StageMap rough_stage_map();

}  // namespace mr::test
