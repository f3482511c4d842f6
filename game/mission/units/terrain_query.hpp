#pragma once
// The terrain queries of a running mission: how high the ground is under a point, what ground or
// map object is there, and what an attribute layer holds at a point, over the map that the mission
// boot built (game/mission/boot/terrain_map.hpp).
//
// A TerrainQuery lives on the caller's stack for one call. Terrain data (header, tiles, cell
// blocks, placements, descriptors, layers, planes) is read from the mission's read-only EeRam: the
// map header and layers are typed records that SimMemory refuses, and the mission never writes
// them. Only a placement's kind byte is read through the copy-on-write view, so that a map object
// the mission removed (its kind byte cleared in a written page) no longer counts.
//
// The float arithmetic follows the console's (the Simulation entries hold an EeFpuScope): sums and
// differences through ee_add / ee_sub, products and roots as single SSE operations, quotients
// through ee_div. A stored result goes into the Simulation's terrain result record (64 bytes) and
// its three words (layer-2 value or cell flags, cell word, layer-4 value).

#include "game/machine/sim_memory.hpp"
#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

// Fields of the terrain result record.
namespace terrain_result {
inline constexpr std::uint32_t kHeight = 0x00;     // f32
inline constexpr std::uint32_t kFlags = 0x04;      // u16
inline constexpr std::uint32_t kWord = 0x06;       // u16
inline constexpr std::uint32_t kLayer4 = 0x08;     // u8
inline constexpr std::uint32_t kNormal = 0x10;     // f32 x3
inline constexpr std::uint32_t kNormalW = 0x1C;    // f32
inline constexpr std::uint32_t kKind = 0x20;       // u8: 0 above ground, 1 on or below, 2 object
inline constexpr std::uint32_t kPlacement = 0x24;  // u32
inline constexpr std::uint32_t kCentre = 0x28;     // f32 x3
inline constexpr std::uint32_t kPoint = 0x34;      // f32 x3
}  // namespace terrain_result

// The Simulation's three terrain words.
enum TerrainWord : int { kTerrainLayer2 = 0, kTerrainCellWord = 1, kTerrainLayer4 = 2 };

class TerrainQuery {
public:
    explicit TerrainQuery(Simulation& sim);

    // True when the point is on or below the ground or inside a map object.
    bool query(float x, float y, float z, float margin, bool store, bool skip);
    std::uint8_t layer_value(float x, float z, std::uint32_t n);
    // 0 no object, 1 inside an object's box, 2 inside its margin band; ax, az relative to the tile's
    // centre.
    std::int32_t tile_patch_height(float ax, float y, float az, float margin, bool store, std::int32_t tile,
                                   bool skip);
    float probe_planes(float x, float z, bool store);
    std::int64_t to_int(float v);
    float to_float(std::int64_t i);

private:
    std::int64_t clamp_x(float x);
    std::int64_t clamp_z(float z);
    void put_float(std::uint32_t offset, float v);
    float get_float(std::uint32_t offset) const;
    void put16(std::uint32_t offset, std::uint16_t v);
    void put32(std::uint32_t offset, std::uint32_t v);

    Simulation& sim_;
    const EeRam& ram_;
    std::uint8_t* record_;
    std::uint32_t map_;
    SimMemory mem_;
    std::int32_t width_ = 0;
    std::int32_t depth_ = 0;
};

}  // namespace mr
