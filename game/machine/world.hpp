// The World: the native half of a running mission's memory. It holds, as native records, the parts
// of the mission state that the translated mission code works on as records rather than as EE
// bytes (globals, unit, command, aux, group, squad-AI and route records, terrain, passability grid
// and path buffers, squad-AI regions, three small tables), and the copy-on-write pages that hold
// every other EE byte the mission has written. The EE ranges of those records are its typed
// records; raw EE access to them is refused for the whole mission.
#pragma once

#include "game/machine/frame_words.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr {

// Where the booted game keeps the mission's globals and tables (the supported release's layout).
namespace world_ee {
inline constexpr std::uint32_t kUnitArray = 0x3A89B8;
inline constexpr std::uint32_t kUnitCount = 0x3A89B2;
inline constexpr std::uint32_t kFocusedUnit = 0x3A89B6;
inline constexpr std::uint32_t kGroupCount = 0x3A89BC;
inline constexpr std::uint32_t kGroupArray = 0x3A89C0;
inline constexpr std::uint32_t kCommandArray = 0x3A897C;
inline constexpr std::uint32_t kAuxArray = 0x3A8980;
inline constexpr std::uint32_t kRngSeed = 0x3A7E80;
// The camera focus words (0xFFFF: none); the squad AI runs only while focus B is 0xFFFF.
inline constexpr std::uint32_t kFocusA = 0x3A87BA;     // s16
inline constexpr std::uint32_t kFocusB = 0x3A87B4;     // s16
inline constexpr std::uint32_t kFocusC = 0x3A87B6;     // s16
inline constexpr std::uint32_t kFocusByte = 0x3A87B8;  // u8
inline constexpr std::uint32_t kAiRngState = 0x3A85FA;
inline constexpr std::uint32_t kSquadAiArray = 0x3A84C8;
inline constexpr std::uint32_t kRouteIndexTable = 0x3A8690;
inline constexpr std::uint32_t kRouteTable = 0x3A935C;
inline constexpr std::uint32_t kMap = 0x3A8870;
inline constexpr std::uint32_t kPassGrid = 0x3A8664;
inline constexpr std::uint32_t kPassGridStride = 0x3A86AC;
inline constexpr std::uint32_t kGridRows = 0x3A86B0;
inline constexpr std::uint32_t kGridBounds = 0x3A86BC;
inline constexpr std::uint32_t kPathJobs = 0x3A8658;
inline constexpr std::uint32_t kPathOut = 0x3A865C;
inline constexpr std::uint32_t kPathWork = 0x3A8660;
inline constexpr std::uint32_t kPathGlobals = 0x3A8668;
// The wave search's initial result, read from the mission's starting image.
inline constexpr std::uint32_t kPathSearchResult = 0x3A86A0;
inline constexpr std::uint32_t kCurrentRoutePoint = 0x30BED0;
inline constexpr std::uint32_t kFormationTable = 0x30BAF0;
inline constexpr std::uint32_t kWaitTable = 0x308870;
inline constexpr std::uint32_t kPilotArrays = 0x316CFC;

inline constexpr std::size_t kAiRngStateSize = 22;
inline constexpr std::size_t kPathGlobalsSize = 8;
inline constexpr std::size_t kFormationTableSize = 512;
inline constexpr std::size_t kWaitTableCount = 9;
inline constexpr std::size_t kPilotArraysSize = 480;
inline constexpr std::size_t kPathJobsSize = 1024;
inline constexpr std::size_t kPathOutSize = 1536;
inline constexpr std::size_t kMapHeaderSize = 4296;
inline constexpr std::uint32_t kMapWidth = 12;           // s16, in 100-unit tiles
inline constexpr std::uint32_t kMapDepth = 14;           // s16
inline constexpr std::uint32_t kMapLowestHeight = 4240;  // u32 address of an s16
inline constexpr std::uint32_t kMapHighestHeight = 4244;
inline constexpr std::uint32_t kMapLayers = 4272;  // six u32 layer addresses
inline constexpr int kMapLayerSlots = 6;
inline constexpr std::uint32_t kLayerSizeWord = 12;  // u32 inside a layer
inline constexpr std::size_t kLayerHeaderSize = 16;

// The supported release's wait table; it doubles as the release check.
inline constexpr std::array<std::uint16_t, kWaitTableCount> kReleaseWaitTable = {
    600, 1200, 1800, 3600, 5400, 7200, 10800, 1, 65535};

// The squad-AI working regions: the word that points at each, and its size.
enum class AiRegionSize { PerGroup, EventsPerGroup, Fixed };
struct AiRegionSpec {
    const char* name;
    std::uint32_t pointer_word;
    AiRegionSize size;
    std::size_t fixed_bytes;
};
inline constexpr std::size_t kAiEventsBytesPerGroup = 330;
inline constexpr std::array<AiRegionSpec, 13> kAiRegions = {{
    {"ai.sensor_out", 0x3A8518, AiRegionSize::PerGroup, 0},
    {"ai.leader_aware", 0x3A851C, AiRegionSize::PerGroup, 0},
    {"ai.goal", 0x3A8520, AiRegionSize::PerGroup, 0},
    {"ai.smooth", 0x3A8524, AiRegionSize::PerGroup, 0},
    {"ai.timer", 0x3A8528, AiRegionSize::PerGroup, 0},
    {"ai.map_bonus", 0x3A852C, AiRegionSize::PerGroup, 0},
    {"ai.threshold", 0x3A8530, AiRegionSize::PerGroup, 0},
    {"ai.changed", 0x3A8534, AiRegionSize::PerGroup, 0},
    {"ai.last_mode", 0x3A8538, AiRegionSize::PerGroup, 0},
    {"ai.events", 0x3A8540, AiRegionSize::EventsPerGroup, 0},
    {"ai.reduction", 0x3A8544, AiRegionSize::PerGroup, 0},
    {"ai.stats", 0x3A854C, AiRegionSize::Fixed, 180},
    {"ai.awareness", 0x3A8558, AiRegionSize::Fixed, 160},  // the SensorBlock
}};

// Bytes of a region for a group count.
constexpr std::size_t ai_region_size(const AiRegionSpec& spec, std::size_t group_count) {
    switch (spec.size) {
        case AiRegionSize::PerGroup:
            return group_count;
        case AiRegionSize::EventsPerGroup:
            return group_count * kAiEventsBytesPerGroup;
        case AiRegionSize::Fixed:
            break;
    }
    return spec.fixed_bytes;
}
}  // namespace world_ee

// The image of one EE record, little-endian in the EE layout. Its fields belong to the code that
// reads them; these accessors read and write them by byte offset.
template <std::size_t N>
struct EeRecordImage {
    static constexpr std::size_t kSize = N;
    std::array<std::uint8_t, N> bytes{};

    template <class T>
    T get(std::size_t offset) const {
        check(offset, sizeof(T));
        T v;
        std::memcpy(&v, bytes.data() + offset, sizeof(T));
        return v;
    }
    template <class T>
    void set(std::size_t offset, T value) {
        check(offset, sizeof(T));
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
    }
    std::uint8_t u8(std::size_t o) const { return get<std::uint8_t>(o); }
    std::int8_t s8(std::size_t o) const { return get<std::int8_t>(o); }
    std::uint16_t u16(std::size_t o) const { return get<std::uint16_t>(o); }
    std::int16_t s16(std::size_t o) const { return get<std::int16_t>(o); }
    std::uint32_t u32(std::size_t o) const { return get<std::uint32_t>(o); }
    std::int32_t s32(std::size_t o) const { return get<std::int32_t>(o); }
    float f32(std::size_t o) const { return get<float>(o); }

private:
    static void check(std::size_t offset, std::size_t width) {
        if (offset > N || width > N - offset) throw std::out_of_range("record field outside its record");
    }
};

struct UnitRecord : EeRecordImage<512> {};
struct CommandRecord : EeRecordImage<32> {};

// Fields of a CommandRecord (byte offsets): the orders the squad AI and the player give a unit,
// which the unit code consumes.
namespace command_field {
inline constexpr std::size_t kTarget = 0x00;         // s16 commanded target unit, -1 none
inline constexpr std::size_t kBehaviour = 0x02;      // u8, copied from the squad-AI member
inline constexpr std::size_t kWreckCountdown = 0x03; // s8 (states 68..73); the squad AI's awareness mark
inline constexpr std::size_t kBits = 0x04;           // u32 command bits
inline constexpr std::size_t kAwareness = 0x08;      // u8 x3: awareness of player squads 0..2
inline constexpr std::size_t kAccuracyRate = 0x0C;   // s16
inline constexpr std::size_t kAccuracyDelay = 0x0E;  // s16
inline constexpr std::size_t kOrderKind = 0x12;      // s16, -1 none
inline constexpr std::size_t kHeading = 0x14;        // s16 whole degrees
inline constexpr std::size_t kGoalX = 0x18;          // s32 12.4 fixed point
inline constexpr std::size_t kGoalZ = 0x1C;
}  // namespace command_field
struct AuxRecord : EeRecordImage<60> {};
struct GroupRecord : EeRecordImage<20> {};
// The unit and group record sizes, for EE address arithmetic over their arrays.
inline constexpr std::uint32_t kUnitBytes = UnitRecord::kSize;
inline constexpr std::uint32_t kGroupBytes = GroupRecord::kSize;
// Four 720-byte member blocks at +0x000, +0x2D0, +0x5A0, +0x870, then a 36-byte squad tail.
struct SquadAiRecord : EeRecordImage<2916> {
    static constexpr std::size_t kMemberSize = 720;
    static constexpr std::size_t kMembers = 4;
    static constexpr std::size_t kTail = 0xB40;
    // u8 of each member block: its status (1 destroyed, 2 active) and a byte that, when not 0,
    // marks a member of status 0 as destroyed too.
    static constexpr std::size_t kMemberStatus = 0x2BE;
    static constexpr std::size_t kMemberDown = 0x26E;
};
struct RouteRow : EeRecordImage<16> {};
struct RoutePoint : EeRecordImage<16> {};
// Fields of a RoutePoint (byte offsets).
namespace route_point_field {
inline constexpr std::size_t kCellX = 0;       // s16; negative with z negative: no point
inline constexpr std::size_t kCellZ = 2;       // s16
inline constexpr std::size_t kHeading16 = 4;   // u8
inline constexpr std::size_t kWaitCode = 5;    // u8
inline constexpr std::size_t kMoveStyle = 6;   // u8, 2 keeps the group's
inline constexpr std::size_t kDefensive = 7;   // u8, 2 keeps the group's
inline constexpr std::size_t kMode = 8;        // s8; on the route set-up screen a label 0..3, 5 none
inline constexpr std::size_t kNextPoint = 9;   // u8, 250..255 special
inline constexpr std::size_t kCleared = 10;    // u8 x 4, cleared on new, reset and clamped entries
inline constexpr std::size_t kClearedSize = 4;
inline constexpr std::size_t kFlags = 14;      // u16
inline constexpr std::uint16_t kPathPoint = 0x1;  // flag: a cell the path search put between waypoints
inline constexpr std::uint16_t kFlagKept = 0x2;   // flag: survives inserts
}  // namespace route_point_field
// Fields of a RouteRow (byte offsets).
namespace route_row_field {
inline constexpr std::size_t kTable = 0;      // u32: EE address of the RoutePoint table
inline constexpr std::size_t kCount = 4;      // s16: entries in use
inline constexpr std::size_t kCarried6 = 6;   // s16, carried along by copies
inline constexpr std::size_t kCapacity = 8;   // s16
inline constexpr std::size_t kCarried10 = 10; // s16, carried along by copies
inline constexpr std::size_t kCarried12 = 12; // u32, carried along by copies
}  // namespace route_row_field

// One squad-AI element: the record's EE address, then the record.
struct SquadAiElement {
    std::uint32_t address = 0;
    SquadAiRecord record;
};

struct TerrainLayer {
    std::int32_t id = 0;  // slot in the map header's layer table, 0..5
    std::uint32_t address = 0;
    std::vector<std::uint8_t> image;
};

struct WorldTerrain {
    std::uint32_t map_header_address = 0;
    std::vector<std::uint8_t> map_header;  // the 4,296-byte TerrainMapHeader
    std::int16_t width = 0;                // in 100-unit tiles
    std::int16_t depth = 0;
    std::uint32_t lowest_height_address = 0;
    std::uint32_t highest_height_address = 0;
    std::int16_t lowest_height = 0;
    std::int16_t highest_height = 0;
    std::vector<TerrainLayer> layers;

    // The first layer with this id, or null.
    const TerrainLayer* find_layer(std::int32_t id) const;
    TerrainLayer* find_layer(std::int32_t id);
};

struct WorldRoute {
    std::int32_t id = 0;
    std::uint32_t address = 0;  // of its RouteRow: route table + 16 id
    RouteRow row;
    std::uint32_t points_address = 0;  // the row's first word
    std::vector<RoutePoint> points;    // the row's s16 at +4 of them
};

struct AiRegion {
    std::uint32_t pointer_word = 0;  // EE address of the word that points at the region
    std::uint32_t pointer = 0;       // the region's EE address
    std::vector<std::uint8_t> bytes;
};

// The mission's run-time block in the game heap, set by the mission boot.
struct RunTimeBlock {
    std::int32_t address = 0;         // 0 when there is none
    std::int32_t records_offset = 0;  // 0xF200
    std::int32_t end = 0;             // address + 0xF800
};

inline constexpr std::uint32_t kWorldPageSize = 4096;
inline constexpr std::uint32_t kWorldPageMask = 0x1FFF000;
inline constexpr std::uint32_t kWorldPageCount = 8192;  // 32 MiB of 4 KiB pages

// Copy-on-write pages: page address (low 12 bits clear, masked to 0x1FFF000) to its 4,096 bytes.
// Read like a map ordered by page address; pages are added only through `insert` (SimMemory's
// first write into a page) and never resized, so pointers to a page's bytes stay valid until the
// page is erased or the map is cleared or replaced.
//
// Beside the map a flat table of the 8,192 pages answers a lookup with one load (null: no copy),
// and a generation number changes on every insertion, clearing and replacement, so that a view
// that remembered a page of the image knows when to look again.
class PageMap {
public:
    using Map = std::map<std::uint32_t, std::vector<std::uint8_t>>;
    using key_type = Map::key_type;
    using mapped_type = Map::mapped_type;
    using value_type = Map::value_type;
    using size_type = Map::size_type;
    using const_iterator = Map::const_iterator;
    using iterator = const_iterator;

    PageMap() noexcept = default;
    PageMap(const PageMap& other);
    PageMap(PageMap&& other) noexcept;
    PageMap& operator=(const PageMap& other);
    PageMap& operator=(PageMap&& other) noexcept;
    ~PageMap() = default;

    // The bytes of the page with this index (page address >> 12, taken modulo 8,192), or null when
    // the page has no copy.
    std::uint8_t* page(std::uint32_t index) const noexcept { return table_[index & (kWorldPageCount - 1)]; }
    // The same for an index known to be below 8,192.
    std::uint8_t* page_inside(std::uint32_t index) const noexcept { return table_[index]; }
    std::uint64_t generation() const noexcept { return generation_; }

    // The page at a page address (masked), made from the 4,096 bytes given when it has no copy yet;
    // its bytes.
    std::uint8_t* insert(std::uint32_t page_address, const std::uint8_t* bytes);

    const_iterator begin() const noexcept { return map_.begin(); }
    const_iterator end() const noexcept { return map_.end(); }
    const_iterator find(std::uint32_t page_address) const { return map_.find(page_address); }
    size_type count(std::uint32_t page_address) const { return map_.count(page_address); }
    const std::vector<std::uint8_t>& at(std::uint32_t page_address) const { return map_.at(page_address); }
    size_type size() const noexcept { return map_.size(); }
    bool empty() const noexcept { return map_.empty(); }
    void clear() noexcept;

    friend bool operator==(const PageMap& a, const PageMap& b) { return a.map_ == b.map_; }

private:
    static std::uint8_t* const kNoPages[kWorldPageCount];

    void rebuild_table();

    Map map_;
    std::unique_ptr<std::uint8_t*[]> own_table_;  // made with the first page
    std::uint8_t* const* table_ = kNoPages;
    std::uint64_t generation_ = 0;
};

// A named EE range that the World holds, with the World's current bytes for it.
struct TypedRecord {
    std::string name;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

TypedRecord typed_record_u16(std::string name, std::uint32_t address, std::uint16_t value);
TypedRecord typed_record_u32(std::string name, std::uint32_t address, std::uint32_t value);

struct World {
    std::uint32_t unit_array = 0;
    std::uint32_t group_array = 0;
    std::uint32_t command_array = 0;
    std::uint32_t aux_array = 0;
    std::uint32_t squad_ai_array = 0;
    std::uint32_t route_index_table = 0;
    std::uint32_t route_table = 0;
    std::int16_t unit_count = 0;
    std::int16_t group_count = 0;
    std::uint16_t focused_unit = 0;
    std::uint32_t frame_delta = 0;
    std::uint32_t rng_seed = 0;
    std::array<std::uint8_t, world_ee::kAiRngStateSize> ai_rng_state{};

    std::vector<UnitRecord> units;
    std::vector<CommandRecord> commands;
    std::vector<AuxRecord> aux;
    std::vector<GroupRecord> groups;
    std::vector<SquadAiElement> squad_ai;
    std::vector<std::int8_t> route_index;
    std::vector<std::int16_t> current_route_point;
    std::vector<WorldRoute> routes;  // distinct route ids in ascending order

    WorldTerrain terrain;

    std::uint32_t pass_grid = 0;
    std::int32_t pass_grid_stride = 0;
    std::int32_t grid_rows = 0;
    std::array<std::int32_t, 4> grid_bounds{};
    std::vector<std::uint8_t> passability;  // rows x stride 16-bit cells

    std::uint32_t path_jobs_address = 0;
    std::uint32_t path_out_address = 0;
    std::uint32_t path_work_address = 0;
    std::vector<std::uint8_t> path_jobs;  // 64 PathJob entries of 16 bytes
    std::vector<std::uint8_t> path_out;
    std::vector<std::uint8_t> path_work;
    std::array<std::uint8_t, world_ee::kPathGlobalsSize> path_globals{};

    std::array<AiRegion, world_ee::kAiRegions.size()> ai_regions{};

    RunTimeBlock run_time_block;
    std::map<std::string, std::vector<std::uint32_t>> epilogue_models;

    std::array<std::uint8_t, world_ee::kFormationTableSize> formation_table{};
    std::array<std::uint16_t, world_ee::kWaitTableCount> wait_table{};
    std::array<std::uint8_t, world_ee::kPilotArraysSize> pilot_arrays{};

    PageMap pages;

    World() = default;
    World(World&&) noexcept = default;
    World& operator=(World&&) noexcept = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The typed-record list, in its fixed order, with the World's current bytes for each range.
    std::vector<TypedRecord> record_table() const;

    // Copies count bytes at an (already masked) EE address from a terrain layer image or the map
    // header image when the range lies wholly inside one of them; false, copying nothing, otherwise.
    bool read_record_bytes(std::uint32_t address, std::size_t count, std::uint8_t* destination) const;

    // The route of a group, null when its route byte is negative or no route has that id;
    // std::out_of_range for a group index outside the route index.
    const WorldRoute* group_route(int group) const;
    WorldRoute* group_route(int group);
};

}  // namespace mr
