/*
 * Turns a map described by fields into the byte blocks a map build reads, all little-endian. Each
 * serialiser is const and builds a new vector from the current fields, so a map can be edited at
 * any time before it is laid out. Tiles go out as two blocks in the same tile order, one for the
 * ground and one for the objects on it. Attribute layers are wrapped as texture banks, whose image
 * head packs the layer's size into one word.
 */
#include "tests/support/stage_map.hpp"

#include "game/mission/boot/terrain_map.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/texture_bank_builder.hpp"

#include <cstring>
#include <stdexcept>

namespace mr::test {

namespace {

// Smallest k with 2^k >= v, so 200 gives 8, 256 also gives 8, and both 0 and 1 give 0.
std::uint32_t log2_ceiling(std::uint32_t v) {
    std::uint32_t k = 0;
    while ((1u << k) < v) ++k;
    return k;
}

// Copies the value in the host's byte order, which matches the EE's only on a little-endian host.
// T must be trivially copyable.
template <typename T>
std::vector<std::uint8_t> bytes_of(T value) {
    std::vector<std::uint8_t> b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}

}  // namespace

StageMapTileType StageMapTileType::flat(std::int16_t height) {
    StageMapTileType t;
    t.heights.fill(height);
    return t;
}

StageMap::StageMap(std::int16_t w, std::int16_t d)
    : width(w), depth(d), tiles(static_cast<std::size_t>(w * d)) {
    for (auto& layer : layers) layer.assign(layer_cells(), 0);
}

// With width 20 a row is 200 cells, so cell (3, 2) is byte 403. at() checks only the whole layer:
// cx must stay below 10 * width, or the write lands in a later row.
void StageMap::set_layer(int n, int cx, int cz, std::uint8_t value) {
    layers.at(static_cast<std::size_t>(n)).at(static_cast<std::size_t>(cz * 10 * width + cx)) = value;
}

std::vector<std::uint8_t> StageMap::tile_grid() const {
    std::vector<std::uint8_t> b;
    append_le16(b, static_cast<std::uint16_t>(width));
    append_le16(b, static_cast<std::uint16_t>(depth));
    for (const StageMapTile& t : tiles) {
        b.push_back(t.type);
        b.push_back(t.rotation);
        append_le16(b, static_cast<std::uint16_t>(t.base));
    }
    return b;
}

std::vector<std::uint8_t> StageMap::placements() const {
    std::vector<std::uint8_t> head, body;
    // Counts placements over all tiles, not bytes: with four objects on every tile, the second
    // tile's row is {4, 4}. The 6-byte placements start after the last 4-byte row.
    std::uint16_t first = 0;
    for (const StageMapTile& t : tiles) {
        append_le16(head, static_cast<std::uint16_t>(t.placements.size()));
        append_le16(head, first);
        for (const StageMapPlacement& p : t.placements) {
            body.insert(body.end(),
                        {p.kind, static_cast<std::uint8_t>(p.x), static_cast<std::uint8_t>(p.height),
                         static_cast<std::uint8_t>(p.z), p.rotation_bits, p.extra});
            ++first;
        }
    }
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

std::vector<std::uint8_t> StageMap::tile_type_block(std::size_t t) const {
    const StageMapTileType& type = tile_types.at(t);
    std::vector<std::uint8_t> b;
    for (const std::int16_t h : type.heights) append_le16(b, static_cast<std::uint16_t>(h));
    for (const std::uint16_t f : type.flags) append_le16(b, f);
    for (const std::int16_t w : type.words) append_le16(b, static_cast<std::uint16_t>(w));
    return b;
}

std::vector<std::uint8_t> StageMap::kind_descriptor(const StageMapKind& k) const {
    std::vector<std::uint8_t> b;
    append_le16(b, k.flags);
    append_le16(b, k.word);
    b.insert(b.end(), {static_cast<std::uint8_t>(k.height), static_cast<std::uint8_t>(k.x_min),
                       static_cast<std::uint8_t>(k.x_max), static_cast<std::uint8_t>(k.z_min),
                       static_cast<std::uint8_t>(k.z_max), k.hit_points, k.destroyed_kind});
    // Bone links of object kinds at +11, of extra objects at +14: both written, so either reader
    // finds them.
    b.insert(b.end(), k.bone_links.begin(), k.bone_links.end());
    // The fields take 11 bytes and the first copy of the links ends at 15. Cutting back to 14 puts
    // the second copy at +14, for 18 bytes in all.
    b.resize(14);
    b.insert(b.end(), k.bone_links.begin(), k.bone_links.end());
    return b;
}

std::vector<std::uint8_t> StageMap::layer_base() const {
    std::vector<std::uint8_t> b;
    append_le16(b, static_cast<std::uint16_t>(lowest));
    append_le16(b, static_cast<std::uint16_t>(highest));
    return b;
}

std::vector<std::uint8_t> StageMap::layer_member(int n, bool sized) const {
    const std::uint32_t w = 10u * static_cast<std::uint32_t>(width),
                        d = 10u * static_cast<std::uint32_t>(depth);
    TibRecord r;
    r.psm = 0x13;
    r.clut = tib_transfer(0, 0x1A20, 16, 16, 1024, static_cast<std::uint8_t>(n * 16));
    if (const auto& clut = layer_cluts.at(static_cast<std::size_t>(n)); !clut.empty()) {
        if (clut.size() != 1024) throw std::invalid_argument("layer_member: a CLUT is 1,024 bytes");
        r.clut->data = clut;
    }
    TibTransfer image;
    image.format = 16;
    image.dbp = 0x1180;
    // The word's low half describes the width and its high half the depth, hence the split into
    // rrw and rrh below.
    const std::uint32_t dims = sized ? layer_dimension_word(w, d) : 0;
    image.rrw = static_cast<std::uint16_t>(dims);
    image.rrh = static_cast<std::uint16_t>(dims >> 16);
    image.data = layers.at(static_cast<std::size_t>(n));
    if (!sized) image.size_field = 0;
    r.image = image;
    std::vector<std::uint8_t> b = build_texture_bank({r});
    // Holds the bank to the fixed offsets of the CLUT and image head. The 1,024-byte CLUT check
    // above serves the same layout, since another length would move the image head.
    if (get_le32(b, 4) != 16 || get_le32(b, 8) != 1056) throw std::logic_error("layer member layout");
    return b;
}

std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> StageMap::constant_bytes() const {
    return {{mr::terrain::kPlaneEdgeMinimum, bytes_of(constants.edge_minimum)},
            {mr::terrain::kProbeParallel, bytes_of(constants.parallel_minimum)},
            {mr::terrain::kTriangleChoice,
             std::vector<std::uint8_t>(constants.triangle_choice.begin(), constants.triangle_choice.end())},
            {mr::terrain::kKindMargin, bytes_of(constants.kind_margin)}};
}

// The logarithms use the sizes before rounding. For 200 x 150 cells both are 8, giving 0x809680C8.
// Each size has 12 bits, so 4,096 or more loses its high bits.
std::uint32_t layer_dimension_word(std::uint32_t w, std::uint32_t d) {
    return (w & 0xFFE) | log2_ceiling(w) << 12 | (d & 0xFFE) << 16 | log2_ceiling(d) << 28;
}

StageMap rough_stage_map() {
    StageMap map(20, 15);
    StageMapTileType rough;
    // Heights run from -30 to 60. The subtraction wraps in size_t for small remainders, and the
    // cast brings the negative value back.
    for (std::size_t i = 0; i < 121; ++i) rough.heights[i] = static_cast<std::int16_t>((i * 37) % 91 - 30);
    for (std::size_t c = 0; c < 100; c += 3) rough.flags[c] = 0x100;
    map.tile_types = {StageMapTileType::flat(0), rough};
    // Kind 0 is an empty entry because a placement of kind 0 means none; the placements below use
    // 1 and 2.
    map.kinds = {{}, {0x0001, 1, 30, -10, 10, -10, 10, {}}, {0x0100, 2, 60, -5, 5, -20, 20, {}}};
    for (int z = 0; z < 15; ++z)
        for (int x = 0; x < 20; ++x) {
            auto& t = map.tile(x, z);
            t.type = static_cast<std::uint8_t>((x + z) % 2);
            t.rotation = static_cast<std::uint8_t>((x * 3 + z) % 4);
            t.base = static_cast<std::int16_t>(x * 4 - z * 2);
            t.placements = {{1, -30, 0, -30, 0, 0},
                            {2, 30, 0, -30, 0x40, 0},
                            {1, -30, 4, 30, 0x80, 0},
                            {2, 30, 0, 30, 0xC0, 0}};
        }
    return map;
}

}  // namespace mr::test
