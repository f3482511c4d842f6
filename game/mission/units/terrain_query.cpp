// The terrain queries (FUN_001fa260 plane probe, FUN_001fb538 tile patch).
#include "game/mission/units/terrain_query.hpp"

#include "game/machine/ee_float.hpp"
#include "game/mission/boot/terrain_map.hpp"

#include <cmath>
#include <cstring>

namespace mr {

namespace {

namespace r = terrain_result;
using eefp::cvtsi2ss;
using eefp::mulss;

constexpr std::uint32_t kMapTiles = 0x18;        // u32 tile table
constexpr std::uint32_t kMapCellBlocks = 0x20;   // u32 per tile type
constexpr std::uint32_t kMapPlacements = 0x820;  // u32
constexpr std::uint32_t kMapDescriptors = 0x82C;
constexpr std::uint32_t kMapLayers = 0x10B0;
constexpr std::uint32_t kMapViewMode = 0x4C68;  // u8

// Just under 2^63, so a value that passes fits the 64-bit cast. NaN fails the comparison and is
// refused as well.
constexpr float kCoordinateLimit = 9e18f;
// Up to 2^24 in magnitude each integer has an exact 32-bit float.
constexpr std::int64_t kExactLimit = std::int64_t{1} << 24;

constexpr const char* kNotFinite = "terrain query coordinate not finite";
constexpr const char* kInexact = "terrain __floatdisf outside the exact range";
constexpr const char* kPatchRotation = "FUN_001fb538 tile rotation > 3";
constexpr const char* kProbeRotation = "FUN_001fa260 tile rotation > 3";
constexpr const char* kParallel = "FUN_001040f8 plane parallel to the probe ray";

std::int16_t s16(const EeRam& ram, std::uint32_t a) { return static_cast<std::int16_t>(ram.read16(a)); }
std::int8_t s8(const EeRam& ram, std::uint32_t a) { return static_cast<std::int8_t>(ram.read8(a)); }

// Joins two 32-bit reads, low word first, and copies the bits instead of casting the pointer.
double read_double(const EeRam& ram, std::uint32_t a) {
    const std::uint64_t bits = ram.read32(a) | static_cast<std::uint64_t>(ram.read32(a + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The box of a placed object by its rotation: (x0, x1, z0, z1) from x min P, x max Q, z min R,
// z max S.
struct Box {
    // The hit tests treat the lower edges as inside and the upper edges as outside, so boxes that
    // touch do not both claim the shared edge.
    std::int32_t x0, x1, z0, z1;
};
// A quarter turn swaps the axes, and a negated range also swaps its ends so that x0 stays the
// lower one. With P = -5, Q = 10, R = -2, S = 3, turn 1 gives x -2 to 3 and z -10 to 5.
Box rotated_box(std::int32_t o, std::int32_t p, std::int32_t q, std::int32_t rr, std::int32_t s) {
    switch (o) {
        case 0:
            return {p, q, rr, s};
        case 1:
            return {rr, s, -q, -p};
        case 2:
            return {-q, -p, -s, -rr};
        default:
            return {-s, -rr, p, q};
    }
}

}  // namespace

// Keeps a pointer into the Simulation's result record, so the object must not outlive it. Map
// sizes are read only when a map address is set; query tests for that itself, while layer_value
// and probe_planes need a map in place.
TerrainQuery::TerrainQuery(Simulation& sim)
    : sim_(sim),
      ram_(sim.ram()),
      record_(sim.terrain_result.data()),
      map_(sim.world().terrain.map_header_address),
      mem_(sim.memory()) {
    if (map_ != 0) {
        width_ = s16(ram_, map_ + world_ee::kMapWidth);
        depth_ = s16(ram_, map_ + world_ee::kMapDepth);
    }
}

// Copies bytes, since the record is raw storage with no float objects at these offsets.
void TerrainQuery::put_float(std::uint32_t offset, float v) { std::memcpy(record_ + offset, &v, 4); }
float TerrainQuery::get_float(std::uint32_t offset) const {
    float v;
    std::memcpy(&v, record_ + offset, 4);
    return v;
}
void TerrainQuery::put16(std::uint32_t offset, std::uint16_t v) { std::memcpy(record_ + offset, &v, 2); }
void TerrainQuery::put32(std::uint32_t offset, std::uint32_t v) { std::memcpy(record_ + offset, &v, 4); }

// Truncates toward zero, so -0.5 becomes 0. A value out of range or NaN is reported and then
// counts as 0.
std::int64_t TerrainQuery::to_int(float v) {
    if (std::fabs(v) < kCoordinateLimit) return static_cast<std::int64_t>(v);  // truncation: exact
    sim_.report_not_ported(kNotFinite, -1);
    return 0;
}

// An integer beyond the exact range is reported but still converted.
float TerrainQuery::to_float(std::int64_t i) {
    if (i < -kExactLimit || i > kExactLimit) sim_.report_not_ported(kInexact, -1);
    return eefp::cvtsi2ss64(i);
}

// Tiles are 100 units wide: a width of 20 allows 0 to 1999, and a point off the map uses the edge
// tile.
std::int64_t TerrainQuery::clamp_x(float x) {
    const std::int64_t v = to_int(x);
    return v < 0 ? 0 : std::min<std::int64_t>(v, std::int64_t{width_} * 100 - 1);
}
std::int64_t TerrainQuery::clamp_z(float z) {
    const std::int64_t v = to_int(z);
    return v < 0 ? 0 : std::min<std::int64_t>(v, std::int64_t{depth_} * 100 - 1);
}

// One byte per 10-unit cell after a 16-byte header, rows of width * 10 cells. For x = 250, z = 37
// and width 20 the cell is (25, 3), at offset 16 + 25 + 600 = 641.
std::uint8_t TerrainQuery::layer_value(float x, float z, std::uint32_t n) {
    const auto cx = static_cast<std::uint32_t>(clamp_x(x) / 10);
    const auto cz = static_cast<std::uint32_t>(clamp_z(z) / 10);
    const std::uint32_t layer = ram_.read32(map_ + kMapLayers + 4 * n);
    return ram_.read8(layer + 16 + cx + static_cast<std::uint32_t>(width_) * cz * 10);
}

// Tries the placed objects of the tile first and the ground planes only if none is hit. True means
// an object was hit or the point is at or below the ground; y grows downward.
bool TerrainQuery::query(float x, float y, float z, float margin, bool store, bool skip) {
    if (map_ == 0) return false;
    // Must come before the object search, which reads the stored point back to compute an object's
    // centre.
    if (store) {
        put_float(r::kPoint, x);
        put_float(r::kPoint + 4, y);
        put_float(r::kPoint + 8, z);
    }
    const std::int64_t tile = std::int64_t{width_} * (clamp_z(z) / 100) + clamp_x(x) / 100;
    // The offset from the tile's centre in whole units, -50 to 49 on the map: x = 275 gives 25. It
    // uses the unclamped x, so a negative x falls at -50 or lower.
    const std::int64_t lx = to_int(x) % 100 - 50;
    const std::int64_t lz = to_int(z) % 100 - 50;
    std::array<std::uint16_t, 3>& words = sim_.terrain_squad_state;
    // These words are shared through the Simulation. Layer 2 has to be in place before the object
    // search, which tests its bit 0.
    words[kTerrainLayer4] = layer_value(x, z, 4);
    words[kTerrainLayer2] = layer_value(x, z, 2);
    if (tile_patch_height(to_float(lx), y, to_float(lz), margin, store, static_cast<std::int32_t>(tile),
                          skip) != 0)
        return true;
    const float h = probe_planes(x, z, store);
    // With ground at -12, a point at -5 is on or under it and one at -20 is above it.
    const bool on_ground = y >= h;
    if (store) {
        put_float(r::kHeight, h);
        // Holds the cell flags by now, because probe_planes replaced the layer 2 value; reading it
        // earlier would store the layer byte. kPlacement is already 0 from the failed object
        // search.
        put16(r::kFlags, words[kTerrainLayer2]);
        put16(r::kWord, words[kTerrainCellWord]);
        record_[r::kKind] = on_ground ? 1 : 0;
        record_[r::kLayer4] = static_cast<std::uint8_t>(words[kTerrainLayer4]);
    }
    return on_ground;
}

// Returns 0 for no object, 1 for a hit, 2 for a hit in the margin band around an edge. The first
// matching placement wins, so their order in the table matters. With store set it also writes the
// result record, blank when nothing is hit.
std::int32_t TerrainQuery::tile_patch_height(float ax, float y, float az, float m, bool store, std::int32_t t,
                                             bool skip) {
    const std::uint32_t tile = ram_.read32(map_ + kMapTiles) + 4 * static_cast<std::uint32_t>(t);
    const std::int32_t rotation = ram_.read8(tile + 1);
    const std::int32_t base = s16(ram_, tile + 2);
    const std::uint32_t table = ram_.read32(map_ + kMapPlacements);
    const std::uint32_t count = ram_.read16(table + 4 * static_cast<std::uint32_t>(t));
    const std::uint32_t first = ram_.read16(table + 4 * static_cast<std::uint32_t>(t) + 2);
    const auto tiles =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(s16(ram_, map_ + terrain::kTileCount)));
    // The 6-byte placements follow the 4-byte entries of all tiles. With 400 tiles and first = 3
    // the list starts 1600 + 18 bytes into the table.
    const std::uint32_t placements = table + 4 * tiles + 6 * first;
    const std::uint8_t mode = ram_.read8(map_ + kMapViewMode);

    std::int32_t c = 0, d = 0;
    std::int32_t result = 0;
    std::uint32_t hit = 0, descriptor = 0;
    std::uint16_t flags = 0;
    for (std::uint32_t i = 0; i < count && result == 0; ++i) {
        const std::uint32_t p = placements + 6 * i;
        // Read through mem_, unlike the placement's other bytes, so the kind follows that view's
        // state. Zero marks an empty slot.
        const std::uint32_t kind = mem_.read8(p);
        if (kind == 0) continue;
        const std::uint32_t b = ram_.read32(map_ + kMapDescriptors + 4 * kind);
        flags = ram_.read16(b);
        const std::int32_t lift = s8(ram_, p + 2) + base;
        // The last test drops objects whose top is below the point. With height -20 and lift -5, y
        // = -30 gives -25 and is passed over, while y = -22 gives -17 and goes on to the box test.
        if ((skip && (flags & 0x100) != 0) || ((flags & 0x4000) != 0 && mode == 1) ||
            ((flags & 0x8000) != 0 && mode == 2) || cvtsi2ss(s8(ram_, b + 4)) > ee_sub(y, cvtsi2ss(lift)))
            continue;
        const std::int32_t k = s8(ram_, p + 1), l = s8(ram_, p + 3);
        // Turns the placement's offset with its tile: rotation 1 takes (20, -30) to (-30, -20).
        switch (rotation) {
            case 0:
                c = k, d = l;
                break;
            case 1:
                c = l, d = -k;
                break;
            case 2:
                c = -k, d = -l;
                break;
            case 3:
                c = -l, d = k;
                break;
            default:
                sim_.report_not_ported(kPatchRotation, -1);
                break;
        }
        // The object's own quarter turns sit in the top two bits and add to the tile's, wrapping
        // at four: 3 + 2 becomes 1.
        std::int32_t o = rotation + (ram_.read8(p + 4) >> 6);
        if (o > 3) o -= 4;
        Box box = rotated_box(o, s8(ram_, b + 5), s8(ram_, b + 6), s8(ram_, b + 7), s8(ram_, b + 8));
        box.x0 += c, box.x1 += c, box.z0 += d, box.z1 += d;
        const float x0 = cvtsi2ss(box.x0), x1 = cvtsi2ss(box.x1), z0 = cvtsi2ss(box.z0),
                    z1 = cvtsi2ss(box.z1);
        // For flagged objects the margin makes two boxes, one grown and one shrunk by m. With a
        // box of 0 to 40 and m = 5, x = 2 lies in the band and gives 2, and x = 20 gives 1 if z is
        // inside too. A box narrower than 2 * m has no inner part.
        if ((flags & 1) != 0 && m != 0) {
            if (ee_sub(x0, m) <= ax && ax < ee_add(x1, m) && ee_sub(z0, m) <= az && az < ee_add(z1, m)) {
                const bool inside =
                    ee_add(x0, m) <= ax && ax < ee_sub(x1, m) && ee_add(z0, m) <= az && az < ee_sub(z1, m);
                result = inside ? 1 : 2;
            }
        } else if (x0 <= ax && ax < x1 && z0 <= az && az < z1) {
            result = 1;
        }
        // The loop ends after this pass, so c, d and flags still belong to the hit when the record
        // is written.
        if (result != 0) {
            hit = p;
            descriptor = b;
        }
    }
    if (!store) return result;

    const std::uint8_t layer4 = static_cast<std::uint8_t>(sim_.terrain_squad_state[kTerrainLayer4]);
    if (result != 0) {
        const std::int32_t lift = s8(ram_, hit + 2) + base;
        const std::int32_t height = s8(ram_, descriptor + 4);
        // Finds the tile's centre from the stored point and adds the turned offset: x = 275 and c
        // = -30 give 250 - 30 = 220.
        const auto centre = [&](float v, std::int32_t offset) {
            return ee_add(to_float(to_int(ee_div(v, 100.0f)) * 100 + 50), cvtsi2ss(offset));
        };
        put_float(r::kCentre, centre(get_float(r::kPoint), c));
        put_float(r::kCentre + 4, cvtsi2ss(lift + height / 2));
        put_float(r::kCentre + 8, centre(get_float(r::kPoint + 8), d));
        // Here the hit is withdrawn: the record is blanked below and the 0 returned sends query on
        // to the ground planes. Calls without store have returned before this test.
        if ((flags & 0x2000) != 0 && (sim_.terrain_squad_state[kTerrainLayer2] & 1) != 0) {
            result = 0;
        } else {
            // Objects with bit 0x2000 report their base as the surface, others their top: with
            // lift -5 and height -20 that is -5 or -25.
            put_float(r::kHeight, to_float((flags & 0x2000) != 0 ? lift : lift + height));
            put16(r::kFlags, static_cast<std::uint16_t>(flags | (result == 2 ? 1 : 0)));
            put16(r::kWord, ram_.read16(descriptor + 2));
            record_[r::kLayer4] = layer4;
            record_[r::kKind] = 2;
            put32(r::kPlacement, hit);
            put_float(r::kNormal, 0.0f);
            put_float(r::kNormal + 4, -1.0f);
            put_float(r::kNormal + 8, 0.0f);
            // 1 for an object and for the blank record; probe_planes writes 0 for a ground plane.
            put_float(r::kNormalW, 1.0f);
            return result;
        }
    }
    put_float(r::kHeight, 0.0f);
    put16(r::kFlags, 0);
    put16(r::kWord, 0);
    record_[r::kKind] = 0;
    record_[r::kLayer4] = layer4;
    put32(r::kPlacement, 0);
    put_float(r::kNormal + 4, -1.0f);
    put_float(r::kNormalW, 1.0f);
    put_float(r::kNormal, 0.0f);
    put_float(r::kNormal + 8, 0.0f);
    return 0;
}

// Finds the triangle of the 10-unit cell under the point and intersects a vertical ray with its
// plane. Placed objects are ignored. The cell's flags and word go into the shared state even
// without store; only the normal depends on store.
float TerrainQuery::probe_planes(float x, float z, bool store) {
    const std::int64_t ex = clamp_x(x), ez = clamp_z(z);
    const std::uint32_t tile = ram_.read32(map_ + kMapTiles) +
                               4 * static_cast<std::uint32_t>(std::int64_t{width_} * (ez / 100) + ex / 100);
    const std::uint32_t type = ram_.read8(tile);
    const std::uint32_t o = ram_.read8(tile + 1);
    const std::int32_t base = s16(ram_, tile + 2);
    const auto tx = static_cast<std::uint32_t>((ex % 100) / 10),
               tz = static_cast<std::uint32_t>((ez % 100) / 10);
    std::uint32_t cx, cz;
    // Turns the map cell back into the tile's unrotated layout, in which the block is stored: with
    // o = 1, cell (2, 6) reads (3, 2).
    switch (o) {
        case 0:
            cx = tx, cz = tz;
            break;
        case 1:
            cx = 9 - tz, cz = tx;
            break;
        case 2:
            cx = 9 - tx, cz = 9 - tz;
            break;
        case 3:
            cx = tz, cz = 9 - tx;
            break;
        default:
            sim_.report_not_ported(kProbeRotation, -1);
            return cvtsi2ss(base);
    }
    // Position inside the cell with its fraction kept: x = 253.5 gives 3.5.
    const float a = std::fmod(x, 10.0f), c = std::fmod(z, 10.0f);

    const std::uint32_t block = ram_.read32(map_ + kMapCellBlocks + 4 * type);
    // Two bytes per cell and 20 per step of cx, so cz runs fastest.
    const std::uint16_t cell_flags = ram_.read16(block + terrain::kCellFlags + cx * 20 + cz * 2);
    sim_.terrain_squad_state[kTerrainLayer2] = cell_flags;
    sim_.terrain_squad_state[kTerrainCellWord] = ram_.read16(block + terrain::kCellWords + cx * 20 + cz * 2);

    bool split = (cell_flags & terrain::kCellSplit) != 0;
    // An odd number of quarter turns flips the cell's diagonal to the other one.
    if (o == 1 || o == 3) split = !split;
    // Picks the side of the diagonal. At a = 7, c = 5 a split cell compares 7 > 5 and gives 2, an
    // unsplit one gives 0; at a = 3, c = 5 they give 3 and 1.
    const std::uint32_t quarter = split ? (a > ee_sub(10.0f, c) ? 2 : 3) : (a > c ? 0 : 1);
    const std::uint32_t triangle = ram_.read8(terrain::kTriangleChoice + o * 4 + quarter);
    const std::uint32_t plane = ram_.read32(terrain::kPlaneTable) + type * terrain::kPlaneTypeSize +
                                cx * terrain::kPlaneRowSize + cz * terrain::kPlaneCellSize +
                                triangle * terrain::kPlaneSize;
    // A plane is a point on it followed by its normal, both in the unrotated cell.
    const float px = ram_.read_float(plane), py = ram_.read_float(plane + 4), pz = ram_.read_float(plane + 8);
    const float nx = ram_.read_float(plane + 12), ny = ram_.read_float(plane + 16),
                nz = ram_.read_float(plane + 20);

    float e, dd, cc, bb;
    // Turns the point and normal into map directions; heights are unaffected. For o = 1 a point at
    // (2, 3) moves to (3, 8).
    switch (o) {
        case 0:
            e = px, dd = pz, cc = nx, bb = nz;
            break;
        case 1:
            e = pz, dd = ee_sub(10.0f, px), cc = nz, bb = -nx;
            break;
        case 2:
            e = ee_sub(10.0f, px), dd = ee_sub(10.0f, pz), cc = -nx, bb = -nz;
            break;
        default:
            e = ee_sub(10.0f, pz), dd = px, cc = -nz, bb = nx;
            break;
    }
    const float f = ny;
    // The normal's dot product with the ray direction (0, -1, 0).
    const float g = ee_add(ee_add(mulss(cc, 0.0f), mulss(f, -1.0f)), mulss(bb, 0.0f));
    float h;
    // Near zero the plane is vertical and the ray never meets it, so the division is avoided and
    // the height is 0 after a report.
    if (std::fabs(eefp::cvtss2sd(g)) >= read_double(ram_, terrain::kProbeParallel)) {
        // n / g is the distance along the ray from height 0. For a flat plane at py = -3 with
        // normal (0, -1, 0), n = 3 and g = 1, so h = -3.
        const float n =
            ee_sub(ee_sub(mulss(ee_sub(a, e), -cc), mulss(ee_sub(0.0f, py), f)), mulss(ee_sub(c, dd), bb));
        h = ee_sub(0.0f, ee_div(n, g));
    } else {
        sim_.report_not_ported(kParallel, -1);
        h = 0.0f;
    }
    if (store) {
        // The table's normal need not have unit length, so it is scaled before it is stored.
        const float scale =
            ee_div(1.0f, eefp::sqrtss(ee_add(ee_add(mulss(cc, cc), mulss(f, f)), mulss(bb, bb))));
        put_float(r::kNormal, mulss(cc, scale));
        put_float(r::kNormal + 4, mulss(f, scale));
        put_float(r::kNormal + 8, mulss(bb, scale));
        put_float(r::kNormalW, 0.0f);
    }
    // Plane heights are relative to the tile, so its base comes last.
    return ee_add(h, cvtsi2ss(base));
}

// The Simulation's entries.

bool Simulation::terrain_query(float x, float y, float z, float margin, bool store, bool skip) {
    EeFpuScope scope;
    return TerrainQuery(*this).query(x, y, z, margin, store, skip);
}

// Probes from y = 200, under any surface with a smaller y, so object tops do not rule objects out.
// Objects with flag 0x100 are skipped. The height is taken from the record, as query returns only
// a bool; without a map the record keeps its former contents.
float Simulation::ground_height(float x, float z) {
    EeFpuScope scope;
    TerrainQuery(*this).query(x, 200.0f, z, 0.0f, true, true);
    float h;
    std::memcpy(&h, terrain_result.data() + r::kHeight, 4);
    return h;
}

// Here the caller's y decides which objects count: those whose top lies below the point are passed
// over.
float Simulation::ground_height_below(float x, float y, float z) {
    EeFpuScope scope;
    TerrainQuery(*this).query(x, y, z, 0.0f, true, true);
    float h;
    std::memcpy(&h, terrain_result.data() + r::kHeight, 4);
    return h;
}

// The margin lets flagged objects answer slightly outside their box. The value is the object's
// flags on a hit, otherwise the ground cell's.
std::uint16_t Simulation::ground_kind(float x, float z) {
    EeFpuScope scope;
    TerrainQuery(*this).query(x, 200.0f, z, ram().read_float(terrain::kKindMargin), true, true);
    std::uint16_t kind;
    std::memcpy(&kind, terrain_result.data() + r::kFlags, 2);
    return kind;
}

std::uint8_t Simulation::terrain_layer_value(float x, float z, std::uint8_t layer) {
    EeFpuScope scope;
    return TerrainQuery(*this).layer_value(x, z, layer);
}

// Leaves the result record alone, but still replaces the shared cell flags and word, so a caller
// that needs those must read them first.
float Simulation::probe_ground_height(float x, float z) {
    EeFpuScope scope;
    return TerrainQuery(*this).probe_planes(x, z, false);
}

}  // namespace mr
