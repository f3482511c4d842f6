// The ROUTE SETUP map's terrain cells: one 10 x 10-unit cell of the tiled terrain as a quad record
// with its corner heights and the two triangles split along the terrain's own diagonal.
#include "game/frontend/front_end.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/machine/world.hpp"

#include <algorithm>
#include <array>

namespace mr {

namespace {

using namespace route_ee::cell_quad;

// The terrain map header's tile table and the height patch of each tile shape.
constexpr std::uint32_t kTileTable = 0x18;
constexpr std::uint32_t kShapePatches = 0x20;
// A height patch: 11 x 11 s16 samples in rows of 22 bytes, then the cells' s16 flag words in rows
// of 20 bytes; bit 8 of a flag turns the cell's diagonal.
constexpr std::uint32_t kPatchFlags = 0xF2;
constexpr std::uint16_t kFlagOtherDiagonal = 0x100;

constexpr char kRotationNote[] = "FUN_001faad0: tile rotation > 3 (the original reads stale registers)";

struct Sample {
    std::int32_t row, column;
};

// The sample indices of the four corners of cell (h, m) of a tile turned by `rotation`.
std::array<Sample, 4> corner_samples(std::uint8_t rotation, std::int32_t h, std::int32_t m) {
    switch (rotation) {
        case 1:
            return {{{10 - m, h}, {10 - m, h + 1}, {9 - m, h + 1}, {9 - m, h}}};
        case 2:
            return {{{10 - h, 10 - m}, {9 - h, 10 - m}, {9 - h, 9 - m}, {10 - h, 9 - m}}};
        case 3:
            return {{{m, 10 - h}, {m, 9 - h}, {m + 1, 9 - h}, {m + 1, 10 - h}}};
        default:
            return {{{h, m}, {h + 1, m}, {h + 1, m + 1}, {h, m + 1}}};
    }
}

}  // namespace

void FrontEnd::tile_cell_quad(std::uint32_t out, std::uint32_t map, std::int16_t cx, std::int16_t cz) const {
    const std::int32_t width = static_cast<std::int16_t>(ee.read16(map + world_ee::kMapWidth));
    const std::int32_t depth = static_cast<std::int16_t>(ee.read16(map + world_ee::kMapDepth));
    const std::int32_t tx = std::clamp(cx / 10, 0, std::max(width - 1, 0));
    const std::int32_t tz = std::clamp(cz / 10, 0, std::max(depth - 1, 0));
    const std::uint32_t tile = ee.read32(map + kTileTable) + static_cast<std::uint32_t>(tx + width * tz) * 4;
    const std::uint8_t shape = ee.read8(tile + 0);
    std::uint8_t rotation = ee.read8(tile + 1);
    const float base = static_cast<float>(static_cast<std::int16_t>(ee.read16(tile + 2)));
    if (rotation > 3) {
        note_once(kRotationNote);
        rotation = 0;
    }

    std::int32_t h = cx % 10, m = cz % 10;
    if (h < 0) h += 10;
    if (m < 0) m += 10;
    const std::uint32_t patch = ee.read32(map + kShapePatches + 4u * shape);
    const std::array<Sample, 4> s = corner_samples(rotation, h, m);

    const float x = static_cast<float>(10 * cx + 5), z = static_cast<float>(10 * cz + 5);
    const float xs[4] = {x - 5, x + 5, x + 5, x - 5};
    const float zs[4] = {z - 5, z - 5, z + 5, z + 5};
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t at = patch + static_cast<std::uint32_t>(11 * s[k].row + s[k].column) * 2;
        const float sample = static_cast<float>(static_cast<std::int16_t>(ee.read16(at)));
        ee.write_float(out + kCornerSize * k + 0, xs[k]);
        ee.write_float(out + kCornerSize * k + 4, sample + base);
        ee.write_float(out + kCornerSize * k + 8, zs[k]);
    }

    const std::uint32_t flag_at = patch + kPatchFlags + static_cast<std::uint32_t>(20 * s[0].row + 2 * s[0].column);
    const bool flag = (ee.read16(flag_at) & kFlagOtherDiagonal) != 0;
    const bool odd = rotation == 1 || rotation == 3;
    static constexpr std::uint8_t kSplitA[6] = {0, 1, 3, 1, 2, 3};
    static constexpr std::uint8_t kSplitB[6] = {0, 1, 2, 0, 2, 3};
    const std::uint8_t* corners = flag != odd ? kSplitA : kSplitB;
    for (std::uint32_t i = 0; i < 6; ++i) ee.write8(out + kTriangles + i, corners[i]);
}

}  // namespace mr
