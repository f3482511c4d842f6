// The ROUTE SETUP map's terrain cells: corner positions and heights by tile rotation, the diagonal
// chosen by the cell's flag, the clamped tile beyond the map's edge and the note of a bad rotation.
#include "tests/unit/pilot_roster/roster_rig.hpp"

#include "game/frontend/route_setup_work.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mr {
namespace {

namespace cq = route_ee::cell_quad;

// notes() compares whole strings, so this has to match the note character for character.
constexpr char kRotationNote[] = "FUN_001faad0: tile rotation > 3 (the original reads stale registers)";

struct Corner {
    float x, y, z;
    bool operator==(const Corner&) const = default;
};
// One cell as read back: four corners, then two triangles as six indices into them.
struct Quad {
    std::array<Corner, 4> corners;
    std::array<int, 6> triangles;
};

// A map 2 tiles wide and 2 deep: shape 0 has the samples (i, j) = 10 i + j, shape 1 the samples
// 1000 + 10 i + j; tile 0 is of shape 0 on base 100, tile 1 of shape 1 on base -20, and in the
// second row tile 2 of shape 1 on base 50 and tile 3 of shape 0 on base -7.
struct CellRig {
    test::RosterRig rig;
    std::uint32_t map = 0, tiles = 0, out = 0;
    std::array<std::uint32_t, 2> patches{};

    CellRig() {
        BootImage& b = rig.boot();
        map = b.alloc_zeroed(0x1100, 16, 67);
        tiles = b.alloc_zeroed(16, 16, 65);
        out = b.alloc_zeroed(80, 16, 65);
        b.write16(map + 0xC, 2);
        b.write16(map + 0xE, 2);
        b.write32(map + 0x18, tiles);
        for (std::uint32_t s = 0; s < 2; ++s) {
            // 0xF2 is 242 bytes, the 11 x 11 samples of 2 bytes each. The flag words follow, 20
            // bytes for each i; 220 bytes leave room for i = 10, which the rotation 1 case writes
            // at offset 200.
            patches[s] = b.alloc_zeroed(0xF2 + 220, 16, 65);
            b.write32(map + 0x20 + 4 * s, patches[s]);
            // A tile is 10 cells wide but has 11 samples a side, since the last cell needs its far
            // corners too.
            for (std::uint32_t i = 0; i <= 10; ++i)
                for (std::uint32_t j = 0; j <= 10; ++j) b.write16(patches[s] + (11 * i + j) * 2, 1000 * s + 10 * i + j);
        }
        // Tiles are numbered row by row, so tile 2 lies behind tile 0. All start with rotation 0.
        tile(0, 0, 0, 100);
        tile(1, 1, 0, -20);
        tile(2, 1, 0, 50);
        tile(3, 0, 0, -7);
    }
    // A tile entry takes 4 bytes: shape, rotation, then the base height, whose sign survives the
    // cast as a bit pattern.
    void tile(std::uint32_t t, std::uint8_t shape, std::uint8_t rotation, std::int16_t base) const {
        rig.boot().write8(tiles + 4 * t, shape);
        rig.boot().write8(tiles + 4 * t + 1, rotation);
        rig.boot().write16(tiles + 4 * t + 2, static_cast<std::uint16_t>(base));
    }
    void flag(std::uint32_t shape, std::uint32_t i, std::uint32_t j, std::uint16_t value) const {
        rig.boot().write16(patches[shape] + 0xF2 + 20 * i + 2 * j, value);
    }
    // The output block is reused by every call, so the result is copied into a Quad before the
    // next one overwrites it.
    Quad cell(std::int16_t cx, std::int16_t cz) const {
        rig.fe().tile_cell_quad(out, map, cx, cz);
        Quad q;
        for (std::uint32_t k = 0; k < 4; ++k)
            q.corners[k] = {rig.boot().read_float(out + cq::kCornerSize * k), rig.boot().read_float(out + cq::kCornerSize * k + 4),
                            rig.boot().read_float(out + cq::kCornerSize * k + 8)};
        for (std::uint32_t i = 0; i < 6; ++i) q.triangles[i] = rig.boot().read8(out + cq::kTriangles + i);
        return q;
    }
    std::size_t notes(const std::string& text) const {
        const auto& n = rig.game().notes();
        return static_cast<std::size_t>(std::count(n.begin(), n.end(), text));
    }
};

// The first split cuts along the diagonal from corner 0 to corner 2, the second along the one from
// 1 to 3.
constexpr std::array<int, 6> kSplitA = {0, 1, 2, 0, 2, 3};
constexpr std::array<int, 6> kSplitB = {0, 1, 3, 1, 2, 3};

// A corner's height is the tile's base plus one sample, and the rotation decides which. For
// offsets i and j in the tile it is (i, j) at rotation 0, (10 - j, i) at 1, (10 - i, 10 - j) at 2
// and (j, 10 - i) at 3. Cell (3, 4) at rotation 2 thus starts at sample (7, 6), or 100 + 76 = 176.
TEST(TileCellQuad, CornersHeightsAndDiagonals) {
    struct Case {
        const char* name;
        std::uint8_t rotation;
        // {9, 9} is the first corner's sample in none of the cells tested, so it stands for no
        // flag. Where the flag counts, it sits on that corner's sample after rotation: (10, 0) for
        // cell (0, 0) at rotation 1.
        std::array<std::uint32_t, 2> flag_at;  // sample (i, j) whose flag word gets bit 8
        std::int16_t cx, cz;
        std::array<Corner, 4> corners;
        std::array<int, 6> triangles;
    };
    // Odd rotations swap the meaning of the flag, as a quarter turn swaps the diagonals. Past the
    // edge only the tile is clamped: cell (25, 2) uses tile 1 at offset (5, 2), height -20 + 1052
    // = 1032, but keeps x = 250. Cell -3 counts as offset 7 in tile 0, height 170, at x = -30.
    const std::vector<Case> cases = {
        {"cell (0, 0), rotation 0", 0, {9, 9}, 0, 0,
         {{{0, 100, 0}, {10, 110, 0}, {10, 111, 10}, {0, 101, 10}}}, kSplitA},
        {"the flag of corner 0 set: the other diagonal", 0, {0, 0}, 0, 0,
         {{{0, 100, 0}, {10, 110, 0}, {10, 111, 10}, {0, 101, 10}}}, kSplitB},
        {"rotation 1 with the flag set: the first diagonal", 1, {10, 0}, 0, 0,
         {{{0, 200, 0}, {10, 201, 0}, {10, 191, 10}, {0, 190, 10}}}, kSplitA},
        {"rotation 1 without the flag: the other diagonal", 1, {9, 9}, 0, 0,
         {{{0, 200, 0}, {10, 201, 0}, {10, 191, 10}, {0, 190, 10}}}, kSplitB},
        {"rotation 2, cell (3, 4)", 2, {9, 9}, 3, 4,
         {{{30, 176, 40}, {40, 166, 40}, {40, 165, 50}, {30, 175, 50}}}, kSplitA},
        {"rotation 3, cell (3, 4)", 3, {9, 9}, 3, 4,
         {{{30, 147, 40}, {40, 146, 40}, {40, 156, 50}, {30, 157, 50}}}, kSplitB},
        {"a negative cell counts from the tile's far side", 0, {9, 9}, -3, 0,
         {{{-30, 170, 0}, {-20, 180, 0}, {-20, 181, 10}, {-30, 171, 10}}}, kSplitA},
        {"beyond the east edge: the last tile column, its own x", 0, {9, 9}, 25, 2,
         {{{250, 1032, 20}, {260, 1042, 20}, {260, 1043, 30}, {250, 1033, 30}}}, kSplitA},
        {"the second tile row", 0, {9, 9}, 3, 14,
         {{{30, 1084, 140}, {40, 1094, 140}, {40, 1095, 150}, {30, 1085, 150}}}, kSplitA},
        {"beyond the south edge: the last tile row, its own z", 0, {9, 9}, 13, 25,
         {{{130, 28, 250}, {140, 38, 250}, {140, 39, 260}, {130, 29, 260}}}, kSplitA},
        {"a cell north of the map counts from the tile's far side", 0, {9, 9}, 2, -3,
         {{{20, 127, -30}, {30, 137, -30}, {30, 138, -20}, {20, 128, -20}}}, kSplitA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellRig r;
        // Only tile 0 is turned, and the flag goes to shape 0 alone; cases that land on another
        // tile run at rotation 0.
        r.tile(0, 0, c.rotation, 100);
        r.flag(0, c.flag_at[0], c.flag_at[1], 0x0100);
        const Quad q = r.cell(c.cx, c.cz);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(q.corners[k].x, c.corners[k].x) << k;
            EXPECT_EQ(q.corners[k].y, c.corners[k].y) << k;
            EXPECT_EQ(q.corners[k].z, c.corners[k].z) << k;
        }
        EXPECT_EQ(q.triangles, c.triangles);
        EXPECT_EQ(r.notes(kRotationNote), 0u);
    }
}

TEST(TileCellQuad, ARotationAbove3IsNotedOnceAndTakenAs0) {
    CellRig r;
    // Taken before the tile is changed, as the rotation 0 result to compare with.
    const Quad plain = r.cell(2, 3);
    r.tile(0, 0, 5, 100);
    // (2, 3) is the first corner's sample of this cell at rotation 0. Getting the second split
    // shows that the flag, too, is looked up as for rotation 0.
    r.flag(0, 2, 3, 0x0100);
    const Quad turned = r.cell(2, 3);
    EXPECT_EQ(turned.corners, plain.corners);
    EXPECT_EQ(turned.triangles, kSplitB);
    EXPECT_EQ(r.notes(kRotationNote), 1u);
    (void)r.cell(4, 4);
    // Another cell of the same tile meets the bad rotation again, and the count must stay at 1.
    EXPECT_EQ(r.notes(kRotationNote), 1u);
}

}  // namespace
}  // namespace mr
