/*
 * Copies the state of a running mission out of an EE memory image into a World and throws when the
 * image does not fit the expected release. Words at fixed addresses give the counts and pointers;
 * these are checked before they are followed to the record arrays, whose lengths come from the
 * unit and group counts. import_world runs its steps in a set order, because the records need the
 * checked counts and the routes need the route indices read with the records. import_world_terrain
 * takes a shorter way with the release check, the terrain and whatever path grids are valid.
 */
#include "game/machine/world_import.hpp"

#include <cstdio>
#include <set>
#include <stdexcept>

namespace mr {
namespace {

using namespace world_ee;

// A route row that claims more points than this is taken as proof that the image is not a mission
// state, which also bounds the memory one route can ask for.
constexpr std::size_t kMaxRoutePoints = 1024;

// Copies a block of EE bytes ("EE read out of range" past the end of the image).
void read_block(const EeRam& ram, std::uint32_t address, std::size_t size, std::uint8_t* out) {
    const auto span = ram.ee_span(address, size);
    // The size test keeps memcpy away from the pointer of an empty span, which may be null; the
    // range check above has run by then for any size.
    if (size != 0) std::memcpy(out, span.data(), size);
}

std::vector<std::uint8_t> read_vector(const EeRam& ram, std::uint32_t address, std::size_t size) {
    const auto span = ram.ee_span(address, size);
    return std::vector<std::uint8_t>(span.begin(), span.end());
}

// One range check covers the whole array, then each record's bytes are copied at a stride of
// Record::kSize, so record 2 starts 2 * kSize bytes after the address.
template <class Record>
std::vector<Record> read_records(const EeRam& ram, std::uint32_t address, std::size_t count) {
    const auto span = ram.ee_span(address, count * Record::kSize);
    std::vector<Record> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(out[i].bytes.data(), span.data() + i * Record::kSize, Record::kSize);
    }
    return out;
}

std::string hex_lower(std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", value);
    return buf;
}

// Fills world.wait_table as well as testing it, so no other import step reads that table. The copy
// comes before the comparison; on a mismatch the throw discards the caller's World with it.
void check_release(const EeRam& ram, World& world) {
    const auto span = ram.ee_span(kWaitTable, kWaitTableCount * 2);
    std::memcpy(world.wait_table.data(), span.data(), kWaitTableCount * 2);
    // The first eight halfwords compare as two 64-bit words, the ninth as a halfword.
    std::uint64_t got[2], want[2];
    // memcpy makes the 64-bit words without asking the span to be aligned for them; 16 bytes are
    // the first eight halfwords.
    std::memcpy(got, span.data(), 16);
    std::memcpy(want, kReleaseWaitTable.data(), 16);
    const bool same = got[0] == want[0] && got[1] == want[1] && world.wait_table[8] == kReleaseWaitTable[8];
    require_snapshot(same, "SLUS-90741 data table at 0x00308870 not found (different game or build)");
}

// Pointers are stored as raw EE addresses and nothing is judged here, so check_counts_and_pointers
// has to run before any of these values is followed or used as a length.
void import_globals(const EeRam& ram, World& w) {
    w.unit_array = ram.read32(kUnitArray);
    // The count is sign-extended: a halfword of 0xFFFF becomes -1 and fails the lower limit in
    // check_counts_and_pointers.
    w.unit_count = static_cast<std::int16_t>(ram.read16(kUnitCount));
    w.focused_unit = ram.read16(kFocusedUnit);
    w.group_count = static_cast<std::int16_t>(ram.read16(kGroupCount));
    w.group_array = ram.read32(kGroupArray);
    w.command_array = ram.read32(kCommandArray);
    w.aux_array = ram.read32(kAuxArray);
    w.frame_delta = ram.read32(kEeFrameStep);
    w.rng_seed = ram.read32(kRngSeed);
    read_block(ram, kAiRngState, w.ai_rng_state.size(), w.ai_rng_state.data());
    w.squad_ai_array = ram.read32(kSquadAiArray);
    w.route_index_table = ram.read32(kRouteIndexTable);
    w.route_table = ram.read32(kRouteTable);
}

// The two limits fit together, as 85 groups of three units make 255. Only the start of each array
// is tested here; an array that runs over the end of EE RAM is caught by the range check of its
// block read.
void check_counts_and_pointers(const World& w) {
    require_snapshot(w.unit_count >= 1 && w.unit_count <= 255, "unit count " + std::to_string(w.unit_count));
    require_snapshot(w.group_count >= 1 && w.group_count <= 85,
                     "group count " + std::to_string(w.group_count));
    for (std::uint32_t p : {w.unit_array, w.group_array, w.command_array, w.aux_array, w.squad_ai_array,
                            w.route_index_table, w.route_table}) {
        require_snapshot(ee_address_inside(p), "record pointer 0x" + hex_lower(p) + " outside EE RAM");
    }
}

// Units, commands and aux records are parallel arrays with one entry per unit, while groups, squad
// AI, route indices and current route points have one entry per group. The counts must have been
// checked, since a negative one would turn into a huge size in these casts.
void import_records(const EeRam& ram, World& w) {
    const auto units = static_cast<std::size_t>(w.unit_count);
    const auto groups = static_cast<std::size_t>(w.group_count);
    w.units = read_records<UnitRecord>(ram, w.unit_array, units);
    w.commands = read_records<CommandRecord>(ram, w.command_array, units);
    w.aux = read_records<AuxRecord>(ram, w.aux_array, units);
    w.groups = read_records<GroupRecord>(ram, w.group_array, groups);
    w.squad_ai.resize(groups);
    for (std::size_t n = 0; n < groups; ++n) {
        SquadAiElement& e = w.squad_ai[n];
        // Each element keeps the EE address it was read from next to its bytes: element n lies n *
        // kSize bytes after the array's start.
        e.address = w.squad_ai_array + static_cast<std::uint32_t>(n * SquadAiRecord::kSize);
        read_block(ram, e.address, SquadAiRecord::kSize, e.record.bytes.data());
    }
    // One byte per group; import_routes reads it as signed, so 0xFF means -1 and stands for a
    // group without a route.
    const auto idx = ram.ee_span(w.route_index_table, groups);
    w.route_index.assign(idx.begin(), idx.end());
    const auto cur = ram.ee_span(kCurrentRoutePoint, groups * 2);
    w.current_route_point.resize(groups);
    std::memcpy(w.current_route_point.data(), cur.data(), groups * 2);
}

// Loads each route that some group uses, once. The set drops duplicates and sorts, so group
// indices 2, -1, 0, 2 give routes 0 and 2 in that order; a route must therefore be found by its id
// and not by its position in w.routes.
void import_routes(const EeRam& ram, World& w) {
    std::set<std::int8_t> ids;
    for (std::int8_t id : w.route_index) {
        if (id >= 0) ids.insert(id);
    }
    for (std::int8_t id : ids) {
        WorldRoute r;
        r.id = id;
        r.address = w.route_table + static_cast<std::uint32_t>(id) * RouteRow::kSize;
        read_block(ram, r.address, RouteRow::kSize, r.row.bytes.data());
        r.points_address = r.row.u32(0);
        const std::int16_t count = r.row.s16(4);
        // As an unsigned value a negative count fails the upper limit too: -1 becomes 65535, above
        // 1024.
        const auto ucount = static_cast<std::uint16_t>(count);
        // A row with no points may hold any pointer value; with points, the pointer has to lie
        // inside EE RAM.
        require_snapshot(ucount <= kMaxRoutePoints && (count == 0 || ee_address_inside(r.points_address)),
                         "route " + std::to_string(id) + " entry");
        r.points = read_records<RoutePoint>(ram, r.points_address, ucount);
        w.routes.push_back(std::move(r));
    }
}

// Entry i of w.ai_regions belongs to entry i of kAiRegions. The block is reached through its
// pointer word, and its length depends on the group count, so the globals must be imported and
// checked first.
void import_ai_regions(const EeRam& ram, World& w) {
    const auto groups = static_cast<std::size_t>(w.group_count);
    for (std::size_t i = 0; i < kAiRegions.size(); ++i) {
        AiRegion& region = w.ai_regions[i];
        const std::uint32_t pointer = ram.read32(kAiRegions[i].pointer_word);
        require_snapshot(ee_address_inside(pointer), "squad-AI sensor block pointer");
        region.pointer_word = kAiRegions[i].pointer_word;
        region.pointer = pointer;
        region.bytes = read_vector(ram, pointer, ai_region_size(kAiRegions[i], groups));
    }
}

}  // namespace

// Callers build the reason text before the call, also when the condition holds, so it should stay
// cheap to make.
void require_snapshot(bool condition, const std::string& reason) {
    if (!condition) throw std::runtime_error("snapshot is not an SLUS-90741 in-mission state: " + reason);
}

// Takes one copy of the map header and reads the sizes, height pointers and layer addresses from
// that copy. A refusal can come midway and leave the terrain partly filled.
void import_terrain(const EeRam& ram, WorldTerrain& t) {
    t.map_header_address = ram.read32(kMap);
    require_snapshot(ee_address_inside(t.map_header_address), "terrain map pointer");
    t.map_header = read_vector(ram, t.map_header_address, kMapHeaderSize);
    // The offset is not compared with the copied header's length, so offsets passed here must lie
    // within kMapHeaderSize.
    auto header_u32 = [&](std::uint32_t off) {
        std::uint32_t v;
        std::memcpy(&v, t.map_header.data() + off, 4);
        return v;
    };
    auto header_s16 = [&](std::uint32_t off) {
        std::int16_t v;
        std::memcpy(&v, t.map_header.data() + off, 2);
        return v;
    };
    t.width = header_s16(kMapWidth);
    t.depth = header_s16(kMapDepth);
    // With at most 100 by 100 tiles the cell count below stays at or under 1,000,000 and cannot
    // overflow 32 bits.
    require_snapshot(t.width >= 1 && t.width <= 100 && t.depth >= 1 && t.depth <= 100, "terrain size");
    // The header holds the addresses of the two heights and not the heights themselves, hence the
    // second read for each.
    t.lowest_height_address = header_u32(kMapLowestHeight);
    t.highest_height_address = header_u32(kMapHighestHeight);
    require_snapshot(
        ee_address_inside(t.lowest_height_address) && ee_address_inside(t.highest_height_address),
        "terrain height range pointers");
    t.lowest_height = static_cast<std::int16_t>(ram.read16(t.lowest_height_address));
    t.highest_height = static_cast<std::int16_t>(ram.read16(t.highest_height_address));

    // A tile is 10 by 10 cells, so a map of 12 by 8 tiles has 9600 cells.
    const std::uint32_t cells =
        static_cast<std::uint32_t>(t.width) * static_cast<std::uint32_t>(t.depth) * 100;
    t.layers.clear();
    for (int i = 0; i < kMapLayerSlots; ++i) {
        const std::uint32_t address = header_u32(kMapLayers + 4 * static_cast<std::uint32_t>(i));
        // Slots without a valid address are skipped, so a layer's position in the vector can
        // differ from its slot; the slot number is stored with the layer.
        if (!ee_address_inside(address)) continue;
        const std::uint32_t s = ram.read32(address + kLayerSizeWord);
        // The layer's own size word counts only from 1 up to the cell count. With 9600 cells, a
        // word of 4800 gives 4800 bytes, while 0 or 20000 fall back to 9600; the layer header is
        // added on top.
        const std::size_t size = (s != 0 && s <= cells ? s : cells) + kLayerHeaderSize;
        t.layers.push_back(TerrainLayer{i, address, read_vector(ram, address, size)});
    }
}

// Works in three stages: read and judge the pointer words and sizes, copy the blocks into locals,
// then store everything. False covers bad pointers and sizes only; a block that runs past EE RAM
// throws on the optional way too.
bool import_path_grids(const EeRam& ram, World& w, bool required) {
    const std::uint32_t grid = ram.read32(kPassGrid);
    const auto stride = static_cast<std::int32_t>(ram.read32(kPassGridStride));
    std::array<std::int32_t, 4> bounds{};
    for (std::uint32_t i = 0; i < 4; ++i)
        bounds[i] = static_cast<std::int32_t>(ram.read32(kGridBounds + 4 * i));
    const auto rows = static_cast<std::int32_t>(ram.read32(kGridRows));
    // bounds[3] is the last usable row, so there must be more rows than that number. The limit of
    // 1000 for stride and rows matches 100 tiles of 10 cells.
    const bool grid_ok = ee_address_inside(grid) && stride >= 1 && stride <= 1000 && bounds[3] >= 1 &&
                         bounds[3] <= 1000 && rows > bounds[3] && rows <= 1000;
    const std::uint32_t jobs = ram.read32(kPathJobs);
    const std::uint32_t out = ram.read32(kPathOut);
    const std::uint32_t work = ram.read32(kPathWork);
    const bool buffers_ok = ee_address_inside(jobs) && ee_address_inside(out) && ee_address_inside(work);
    if (required) {
        require_snapshot(grid_ok, "passability grid");
        require_snapshot(buffers_ok, "path buffers");
    } else if (!grid_ok || !buffers_ok) {
        return false;
    }

    // Read everything before storing anything.
    const std::size_t grid_bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(stride) * 2;
    // Grid and work buffer have the same shape, a halfword for each cell, and so share one size.
    std::vector<std::uint8_t> passability = read_vector(ram, grid, grid_bytes);
    std::vector<std::uint8_t> path_jobs = read_vector(ram, jobs, kPathJobsSize);
    std::vector<std::uint8_t> path_out = read_vector(ram, out, kPathOutSize);
    std::vector<std::uint8_t> path_work = read_vector(ram, work, grid_bytes);
    std::array<std::uint8_t, kPathGlobalsSize> globals{};
    read_block(ram, kPathGlobals, globals.size(), globals.data());

    // No EE read follows from here on, so an exception from one cannot leave the World with a mix
    // of old and new grids.
    w.pass_grid = grid;
    w.pass_grid_stride = stride;
    w.grid_rows = rows;
    w.grid_bounds = bounds;
    w.passability = std::move(passability);
    w.path_jobs_address = jobs;
    w.path_out_address = out;
    w.path_work_address = work;
    w.path_jobs = std::move(path_jobs);
    w.path_out = std::move(path_out);
    w.path_work = std::move(path_work);
    w.path_globals = globals;
    return true;
}

bool try_import_path_grids(const EeRam& ram, World& world) { return import_path_grids(ram, world, false); }

World import_world(const EeRam& ram) {
    World w;
    // Comes first so that an image of another release is refused before any of its other words is
    // followed as a pointer.
    check_release(ram, w);
    import_globals(ram, w);
    check_counts_and_pointers(w);
    import_records(ram, w);
    import_routes(ram, w);
    import_terrain(ram, w.terrain);
    import_path_grids(ram, w, true);
    import_ai_regions(ram, w);
    read_block(ram, kFormationTable, w.formation_table.size(), w.formation_table.data());
    read_block(ram, kPilotArrays, w.pilot_arrays.size(), w.pilot_arrays.data());
    return w;
}

World import_world_terrain(const EeRam& ram) {
    World w;
    check_release(ram, w);
    import_terrain(ram, w.terrain);
    // The result is dropped on purpose: without valid grids the path fields keep the values of a
    // fresh World, and the terrain is returned all the same.
    try_import_path_grids(ram, w);
    return w;
}

}  // namespace mr
