/*
 * Keeps a mission's written memory pages reachable through a flat pointer table, and lists the
 * World's native records as named address ranges with their bytes. The map owns the page bytes and
 * the table only borrows pointers into it, so each operation that changes the map must also mend
 * the table; insertion, clearing and assignment step the generation as well. The record list is
 * built from copies on each call, so editing it leaves the World unchanged.
 */
#include "game/machine/world.hpp"

#include <algorithm>

namespace mr {
namespace {

// Copies the value in host byte order, so the little-endian record layout relies on a
// little-endian host.
template <class T>
void append_le(std::vector<std::uint8_t>& out, T value) {
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));
    out.insert(out.end(), b, b + sizeof(T));
}

template <class Range>
TypedRecord byte_record(std::string name, std::uint32_t address, const Range& bytes) {
    return TypedRecord{std::move(name), address, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

// Records of one kind laid end to end, as they lie in EE.
template <class Record>
TypedRecord array_record(std::string name, std::uint32_t address, const std::vector<Record>& records) {
    TypedRecord r{std::move(name), address, {}};
    // Three 20-byte group records, for example, become 60 contiguous bytes.
    r.bytes.reserve(records.size() * Record::kSize);
    for (const Record& rec : records) r.bytes.insert(r.bytes.end(), rec.bytes.begin(), rec.bytes.end());
    return r;
}

// The sums are made in 64 bits so that a range near the top of the address space cannot wrap:
// 0xFFFFFFFC plus 8 stays above the image's end instead of becoming 4. A zero count is accepted
// anywhere from the base to the end inclusive, and skips the memcpy because an empty image may
// have a null data pointer.
bool copy_if_inside(std::uint32_t address, std::size_t count, std::uint32_t image_address,
                    const std::vector<std::uint8_t>& image, std::uint8_t* destination) {
    const std::uint64_t a = address, base = image_address;
    if (a < base || a + count > base + image.size()) return false;
    if (count != 0) std::memcpy(destination, image.data() + (a - base), count);
    return true;
}

}  // namespace

TypedRecord typed_record_u16(std::string name, std::uint32_t address, std::uint16_t value) {
    TypedRecord r{std::move(name), address, {}};
    append_le(r.bytes, value);
    return r;
}

TypedRecord typed_record_u32(std::string name, std::uint32_t address, std::uint32_t value) {
    TypedRecord r{std::move(name), address, {}};
    append_le(r.bytes, value);
    return r;
}

// One all-null table shared by maps that have not made their own, so a lookup can index the table
// without first testing whether it exists.
std::uint8_t* const PageMap::kNoPages[kWorldPageCount] = {};

// The copied vectors have new buffers, so the table is rebuilt from them; copying the other table
// would leave pointers into the source's pages.
PageMap::PageMap(const PageMap& other) : map_(other.map_) { rebuild_table(); }

// Moving the map hands over its nodes, so the page buffers stay where they are and the moved table
// remains correct. The initialisers run in member declaration order, which is why table_ can
// already test the new own_table_.
PageMap::PageMap(PageMap&& other) noexcept
    : map_(std::move(other.map_)),
      own_table_(std::move(other.own_table_)),
      table_(own_table_ ? own_table_.get() : kNoPages),
      generation_(other.generation_) {
    other.map_.clear();
    // The source has given up its table, so it must go back to the shared null one to remain
    // usable as an empty map.
    other.table_ = kNoPages;
    ++other.generation_;
}

PageMap& PageMap::operator=(const PageMap& other) {
    if (this != &other) {
        map_ = other.map_;
        rebuild_table();
        // One above both numbers, so a view that remembered either map sees a change: 5 and 9 give
        // 10.
        generation_ = std::max(generation_, other.generation_) + 1;
    }
    return *this;
}

PageMap& PageMap::operator=(PageMap&& other) noexcept {
    if (this != &other) {
        map_ = std::move(other.map_);
        // This frees the table held before, so table_ has to be set again straight after.
        own_table_ = std::move(other.own_table_);
        table_ = own_table_ ? own_table_.get() : kNoPages;
        generation_ = std::max(generation_, other.generation_) + 1;
        other.map_.clear();
        other.table_ = kNoPages;
        ++other.generation_;
    }
    return *this;
}

// The mask folds the address into 32 MiB before the index is taken: 0x2001234 becomes page 0x1000,
// index 1.
std::uint8_t* PageMap::insert(std::uint32_t page_address, const std::uint8_t* bytes) {
    const std::uint32_t page = page_address & kWorldPageMask;
    // An existing copy wins: the given bytes are ignored and the generation stays the same, so
    // earlier writes to the page are not lost.
    if (std::uint8_t* existing = table_[page >> 12]) return existing;
    if (!own_table_) {
        own_table_ = std::make_unique<std::uint8_t*[]>(kWorldPageCount);
        table_ = own_table_.get();
    }
    // Map nodes do not move when others are added, and the vector is never resized, so this
    // pointer can be kept in the table.
    std::uint8_t* data = map_.emplace(page, std::vector<std::uint8_t>(bytes, bytes + kWorldPageSize))
                             .first->second.data();
    own_table_[page >> 12] = data;
    ++generation_;
    return data;
}

// The table stays allocated for the next insertion, but its entries are nulled because the buffers
// they pointed to are gone.
void PageMap::clear() noexcept {
    map_.clear();
    if (own_table_) std::fill_n(own_table_.get(), kWorldPageCount, nullptr);
    ++generation_;
}

// Refills the table from map_ alone, nulling old entries first so that pages absent from the new
// map read as missing. With no pages and no table of its own, the map stays on the shared null
// table and allocates nothing.
void PageMap::rebuild_table() {
    if (map_.empty()) {
        if (own_table_) std::fill_n(own_table_.get(), kWorldPageCount, nullptr);
        return;
    }
    if (own_table_)
        std::fill_n(own_table_.get(), kWorldPageCount, nullptr);
    else
        own_table_ = std::make_unique<std::uint8_t*[]>(kWorldPageCount);
    table_ = own_table_.get();
    for (auto& [page, bytes] : map_) own_table_[(page >> 12) & (kWorldPageCount - 1)] = bytes.data();
}

const TerrainLayer* WorldTerrain::find_layer(std::int32_t id) const {
    for (const TerrainLayer& l : layers) {
        if (l.id == id) return &l;
    }
    return nullptr;
}

// Casting const away is valid because this overload is called on a non-const object; the search
// itself is written once.
TerrainLayer* WorldTerrain::find_layer(std::int32_t id) {
    return const_cast<TerrainLayer*>(static_cast<const WorldTerrain&>(*this).find_layer(id));
}

std::vector<TypedRecord> World::record_table() const {
    using namespace world_ee;
    std::vector<TypedRecord> t;
    // The fixed entries number exactly 64, counting two for each of the 13 AI regions; the rest is
    // one per squad-AI record and layer and two per route. Adding a record should raise the 64 to
    // keep the list from reallocating.
    t.reserve(64 + squad_ai.size() + 2 * routes.size() + terrain.layers.size());

    // 1. Named globals.
    t.push_back(typed_record_u32("global.unit_array", kUnitArray, unit_array));
    // The cast keeps the bit pattern, so a signed count of -1 would be stored as 0xFFFF.
    t.push_back(typed_record_u16("global.unit_count", kUnitCount, static_cast<std::uint16_t>(unit_count)));
    t.push_back(typed_record_u16("global.focused_unit", kFocusedUnit, focused_unit));
    t.push_back(typed_record_u16("global.group_count", kGroupCount, static_cast<std::uint16_t>(group_count)));
    t.push_back(typed_record_u32("global.group_array", kGroupArray, group_array));
    t.push_back(typed_record_u32("global.command_array", kCommandArray, command_array));
    t.push_back(typed_record_u32("global.aux_array", kAuxArray, aux_array));
    t.push_back(typed_record_u32("global.frame_delta", kEeFrameStep, frame_delta));
    t.push_back(typed_record_u32("global.rng_seed", kRngSeed, rng_seed));
    t.push_back(byte_record("global.ai_rng_state", kAiRngState, ai_rng_state));
    t.push_back(typed_record_u32("global.squad_ai_array", kSquadAiArray, squad_ai_array));
    t.push_back(typed_record_u32("global.route_index_table", kRouteIndexTable, route_index_table));
    t.push_back(typed_record_u32("global.route_table", kRouteTable, route_table));
    t.push_back(typed_record_u32("global.map", kMap, terrain.map_header_address));
    t.push_back(typed_record_u32("global.pass_grid", kPassGrid, pass_grid));
    t.push_back(typed_record_u32("global.pass_grid_stride", kPassGridStride,
                                 static_cast<std::uint32_t>(pass_grid_stride)));
    {
        TypedRecord bounds{"global.grid_bounds", kGridBounds, {}};
        for (std::int32_t b : grid_bounds) append_le(bounds.bytes, b);
        t.push_back(std::move(bounds));
    }
    t.push_back(typed_record_u32("global.grid_rows", kGridRows, static_cast<std::uint32_t>(grid_rows)));
    t.push_back(typed_record_u32("global.path_jobs", kPathJobs, path_jobs_address));
    t.push_back(typed_record_u32("global.path_out", kPathOut, path_out_address));
    t.push_back(typed_record_u32("global.path_work", kPathWork, path_work_address));
    t.push_back(byte_record("path.globals", kPathGlobals, path_globals));

    // 2. Path buffers.
    t.push_back(byte_record("path.jobs", path_jobs_address, path_jobs));
    t.push_back(byte_record("path.out", path_out_address, path_out));
    t.push_back(byte_record("path.work", path_work_address, path_work));

    // 3. Squad-AI regions: the pointer word, then the region.
    for (std::size_t i = 0; i < ai_regions.size(); ++i) {
        // The name comes from kAiRegions and the addresses from the World, paired by index, so
        // both arrays must keep the same order.
        const AiRegion& region = ai_regions[i];
        t.push_back(typed_record_u32(std::string("global.") + kAiRegions[i].name, region.pointer_word,
                                     region.pointer));
        t.push_back(byte_record(kAiRegions[i].name, region.pointer, region.bytes));
    }

    // 4. Record arrays.
    t.push_back(array_record("units", unit_array, units));
    t.push_back(array_record("commands", command_array, commands));
    t.push_back(array_record("aux", aux_array, aux));
    t.push_back(array_record("groups", group_array, groups));

    // 5. Squad-AI records.
    for (std::size_t n = 0; n < squad_ai.size(); ++n) {
        // Each element carries its own address, so these get a record apiece instead of one joined
        // array.
        t.push_back(byte_record("squad_ai[" + std::to_string(n) + "]", squad_ai[n].address,
                                squad_ai[n].record.bytes));
    }

    // 6. Per-group route state.
    {
        TypedRecord idx{"route_index", route_index_table, {}};
        // A negative route byte keeps its bits: -1 is listed as 0xFF.
        for (std::int8_t b : route_index) idx.bytes.push_back(static_cast<std::uint8_t>(b));
        t.push_back(std::move(idx));
        TypedRecord cur{"current_route_point", kCurrentRoutePoint, {}};
        for (std::int16_t p : current_route_point) append_le(cur.bytes, p);
        t.push_back(std::move(cur));
    }

    // 7. Routes.
    for (const WorldRoute& r : routes) {
        const std::string prefix = "route[" + std::to_string(r.id) + "]";
        t.push_back(byte_record(prefix + ".entry", r.address, r.row.bytes));
        t.push_back(array_record(prefix + ".points", r.points_address, r.points));
    }

    // 8. Terrain.
    t.push_back(byte_record("terrain.map_header", terrain.map_header_address, terrain.map_header));
    // The two heights are listed at their own addresses, apart from the header's bytes.
    t.push_back(typed_record_u16("terrain.hmin", terrain.lowest_height_address,
                                 static_cast<std::uint16_t>(terrain.lowest_height)));
    t.push_back(typed_record_u16("terrain.hmax", terrain.highest_height_address,
                                 static_cast<std::uint16_t>(terrain.highest_height)));
    for (const TerrainLayer& layer : terrain.layers) {
        t.push_back(byte_record("terrain.layer" + std::to_string(layer.id), layer.address, layer.image));
    }

    // 9. Grid and tables.
    t.push_back(byte_record("passability", pass_grid, passability));
    t.push_back(byte_record("formation_table", kFormationTable, formation_table));
    {
        TypedRecord wait{"wait_table", kWaitTable, {}};
        for (std::uint16_t w : wait_table) append_le(wait.bytes, w);
        t.push_back(std::move(wait));
    }
    t.push_back(byte_record("pilot_arrays", kPilotArrays, pilot_arrays));
    return t;
}

// Each image is tested on its own, so a range that runs from one into the next is refused even if
// they adjoin. Layers are tried before the header, in list order.
bool World::read_record_bytes(std::uint32_t address, std::size_t count, std::uint8_t* destination) const {
    for (const TerrainLayer& layer : terrain.layers) {
        if (copy_if_inside(address, count, layer.address, layer.image, destination)) return true;
    }
    return copy_if_inside(address, count, terrain.map_header_address, terrain.map_header, destination);
}

const WorldRoute* World::group_route(int group) const {
    if (group < 0 || static_cast<std::size_t>(group) >= route_index.size()) {
        throw std::out_of_range("group_route: group " + std::to_string(group) + " outside the route index (" +
                                std::to_string(route_index.size()) + " groups)");
    }
    // The route byte is an id, not a position in routes, hence the search below.
    const std::int8_t id = route_index[static_cast<std::size_t>(group)];
    if (id < 0) return nullptr;
    const auto it =
        std::find_if(routes.begin(), routes.end(), [id](const WorldRoute& r) { return r.id == id; });
    // The pointer leads into the routes vector, so it lasts only until that vector reallocates or
    // the route is removed.
    return it == routes.end() ? nullptr : &*it;
}

WorldRoute* World::group_route(int group) {
    return const_cast<WorldRoute*>(static_cast<const World&>(*this).group_route(group));
}

}  // namespace mr
