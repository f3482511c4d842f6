/*
 * Assembles, for tests, an EE RAM image holding the state of a booted mission. The constructor
 * writes a usable default mission, and the chained setters then overwrite words in the same image.
 * Blocks come from a cursor that moves upwards in 16-byte steps, and their addresses are stored in
 * the fixed pointer words, which later calls read back to find them. Order therefore matters:
 * terrain_map starts a new map header, so map_pass belongs after it, and map_tile_model needs the
 * tables that map_pass allocates. ram() hands the result over as an EeRam.
 */
#include "tests/support/mission_image_builder.hpp"

#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/boot/terrain_map.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/pc/mission_stats.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/host/display_frame.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "tests/support/scene_draw_builder.hpp"
#include "tests/support/scene_ee_builder.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "game/machine/world.hpp"

namespace mr::test {
namespace {

using namespace world_ee;

constexpr std::uint32_t kHeapStart = 0x01000000;  // where the builder places the mission's blocks
// Arrays are allocated for these limits, not for the current counts, so a test can raise
// unit_count or group_count up to them without moving a block.
constexpr std::size_t kMaxUnits = 255;
constexpr std::size_t kMaxGroups = 85;
constexpr std::size_t kRouteIds = 128;

// What a Simulation reads of the image at its start.
constexpr std::uint32_t kUnitTypeCount = 0x3A89C4;
// Indexed by start_table(): 0 is the unit type table and 1 the weapon table. Entry 3 is also the
// first of three consecutive words that unit_tables() fills.
constexpr std::uint32_t kStartTables[4] = {0x3A89C8, 0x3A89D4, 0x3A868C, 0x3A93AC};
constexpr std::uint32_t kPlaneTable = 0x3A9614;
// Stride of a unit type entry. unit_tables() uses the same stride, and the same parameter pointer
// at +4, for the weapon and melee tables.
constexpr std::uint32_t kUnitTypeSize = 348;
constexpr std::uint32_t kUnitTypeParameters = 4;
constexpr std::uint32_t kUnitType = 44;
constexpr std::uint32_t kUnitState = 54;
constexpr std::size_t kResultsBytes = 64;  // room past the grade at +36

}  // namespace

// The byte depends on the address alone, so fill bytes are the same in every run and differ
// between neighbours. It is the top byte of a wrapping 32-bit product: address 0 gives 0x00, 1
// gives 0x9E, 2 gives 0x3C and 3 gives 0xDA.
std::uint8_t MissionImageBuilder::pattern(std::uint32_t address) {
    return static_cast<std::uint8_t>((address * 0x9E3779B1u) >> 24);
}

// Member order is not free here: the arrays must exist before the setters called further down,
// which compute their targets from the stored array addresses.
MissionImageBuilder::MissionImageBuilder() : image_(new_ee_image()), next_(kHeapStart) {
    for (std::size_t i = 0; i < kReleaseWaitTable.size(); ++i) {
        put16(kWaitTable + 2 * static_cast<std::uint32_t>(i), kReleaseWaitTable[i]);
    }

    // allocate() leaves pattern bytes in these arrays, so a field that a test has not set reads as
    // arbitrary but repeatable data, not as zero.
    unit_array_ = allocate(kMaxUnits * UnitRecord::kSize);
    command_array_ = allocate(kMaxUnits * CommandRecord::kSize);
    aux_array_ = allocate(kMaxUnits * AuxRecord::kSize);
    group_array_ = allocate(kMaxGroups * GroupRecord::kSize);
    squad_ai_array_ = allocate(kMaxGroups * SquadAiRecord::kSize);
    route_index_table_ = allocate(kMaxGroups);
    route_table_ = allocate(kRouteIds * RouteRow::kSize);
    // 0xFF is -1 as a signed byte, the same value group_route(group, -1) stores. Both fills must
    // come before the group_route and route calls below, which they would otherwise wipe.
    std::memset(image_.data() + route_index_table_, 0xFF, kMaxGroups);  // no routes
    std::memset(image_.data() + route_table_, 0, kRouteIds * RouteRow::kSize);
    put32(kUnitArray, unit_array_);
    put32(kCommandArray, command_array_);
    put32(kAuxArray, aux_array_);
    put32(kGroupArray, group_array_);
    put32(kSquadAiArray, squad_ai_array_);
    put32(kRouteIndexTable, route_index_table_);
    put32(kRouteTable, route_table_);

    // Fixed-address tables and state.
    for (std::uint32_t a = kAiRngState; a < kAiRngState + kAiRngStateSize; ++a) put8(a, pattern(a));
    // Two bytes per group at full capacity, 170 bytes in all.
    for (std::uint32_t a = kCurrentRoutePoint; a < kCurrentRoutePoint + 2 * kMaxGroups; ++a)
        put8(a, pattern(a));
    for (std::uint32_t a = kFormationTable; a < kFormationTable + kFormationTableSize; ++a)
        put8(a, pattern(a));
    for (std::uint32_t a = kPilotArrays; a < kPilotArrays + kPilotArraysSize; ++a) put8(a, pattern(a));
    for (std::uint32_t a = kPathGlobals; a < kPathGlobals + kPathGlobalsSize; ++a) put8(a, pattern(a));

    unit_count(6).group_count(4).focused_unit(2).frame_delta(2).rng_seed(0x01234567);
    // Groups 0 and 2 share route 3, group 1 has none and group 3 follows route 1. The next line
    // gives those two routes 5 and 2 points; the other rows stay zero.
    group_route(0, 3).group_route(1, -1).group_route(2, 3).group_route(3, 1);
    route(1, 5).route(3, 2);

    // Terrain: the header, its height words and layers.
    // A whole header: the World copies its first bytes; the map pass's fields beyond them start
    // empty (no window, slots or destruction records), and there is no fixed object list.
    map_header_ = allocate(mr::terrain::kHeaderSize);
    // allocate() filled the whole header with pattern bytes, which would read as pointers and
    // counts in the fields past kMapHeaderSize. The bytes before that keep the pattern until they
    // are set below.
    std::fill_n(image_.begin() + map_header_ + kMapHeaderSize, mr::terrain::kHeaderSize - kMapHeaderSize, 0);
    put32(map_header_ + mr::terrain::kExtraHeader, 0);
    put32(kMap, map_header_);
    // Clears the layer pointers first, so that slots not given a layer below are null instead of
    // holding pattern bytes.
    for (int slot = 0; slot < kMapLayerSlots; ++slot) no_layer(slot);
    const std::uint32_t heights = allocate(16);
    // The header stores the addresses of the two heights, not the heights themselves, so they need
    // a block of their own; -120 is stored as 0xFF88.
    put16(heights, static_cast<std::uint16_t>(-120));
    put16(heights + 2, 850);
    put32(map_header_ + kMapLowestHeight, heights);
    put32(map_header_ + kMapHighestHeight, heights + 2);
    // Has to precede the layer() calls, which read width and depth back from the header to size
    // their blocks: 4 x 3 tiles give 1200 cells.
    terrain_size(4, 3);
    // The three size words cover zero, a value below the map's 1200 cells and one above it.
    layer(0, 0).layer(1, 100).layer(3, 5000);

    // Path search buffers and the grid.
    put32(kPathJobs, allocate(kPathJobsSize));
    put32(kPathOut, allocate(kPathOutSize));
    // 40 x 30 cells of two bytes make 2400 bytes for the grid, and the bounds become 0, 0, 39 and
    // 29.
    grid(40, 30, 29);

    // Sized for the full group capacity, so group_count can change later without a new allocation.
    for (const AiRegionSpec& spec : kAiRegions)
        put32(spec.pointer_word, allocate(ai_region_size(spec, kMaxGroups)));

    // The tables a Simulation checks at its start.
    unit_type_table_ = allocate(kUnitTypes * kUnitTypeSize);
    start_table(0, unit_type_table_);
    // Placeholder blocks of pattern bytes that give the start-up words valid addresses.
    // unit_tables() replaces all three with larger, zeroed ones.
    for (int i = 1; i < 4; ++i) start_table(i, allocate(256));
    plane_table(allocate(256));
    unit_type_count(kUnitTypes);
    // The type entries hold pattern bytes, so the parameter pointer at +4 must be set for each
    // type before anything follows it.
    for (int type = 0; type < kUnitTypes; ++type) unit_type_parameters(type, allocate(64));
    // All 255 records get a type inside the table and state 1, not just the units counted, because
    // pattern bytes in the type field could index past the table.
    for (int i = 0; i < static_cast<int>(kMaxUnits); ++i)
        unit(i, static_cast<std::int16_t>(i % kUnitTypes), 1);
}

// The index must be below kMaxUnits, since the record address is computed straight from it. Other
// fields of the record stay as they were.
MissionImageBuilder& MissionImageBuilder::unit(int index, std::int16_t type, std::int16_t state) {
    const std::uint32_t record = unit_array_ + static_cast<std::uint32_t>(index) * UnitRecord::kSize;
    put16(record + kUnitType, static_cast<std::uint16_t>(type));
    return put16(record + kUnitState, static_cast<std::uint16_t>(state));
}

// Stores the pointer in the type's entry; the parameters themselves stay in the caller's block at
// that address.
MissionImageBuilder& MissionImageBuilder::unit_type_parameters(int type, std::uint32_t address) {
    return put32(unit_type_table_ + static_cast<std::uint32_t>(type) * kUnitTypeSize + kUnitTypeParameters,
                 address);
}

MissionImageBuilder& MissionImageBuilder::unit_type_count(std::uint32_t count) {
    return put32(kUnitTypeCount, count);
}

MissionImageBuilder& MissionImageBuilder::start_table(int index, std::uint32_t address) {
    return put32(kStartTables[index], address);
}

MissionImageBuilder& MissionImageBuilder::plane_table(std::uint32_t address) {
    return put32(kPlaneTable, address);
}

// Builds a new zeroed header and repoints kMap and map_header_ at it. What terrain_size, layer or
// map_pass wrote earlier stays in the old header, so those calls must follow this one to take
// effect.
MissionImageBuilder& MissionImageBuilder::terrain_map(const StageMap& map) {
    namespace t = mr::terrain;
    // Copies the bytes into a block of their own and returns its address, ready to store in the
    // header. The copy overwrites the pattern completely, as the block has exactly the size of the
    // data.
    const auto place = [this](const std::vector<std::uint8_t>& bytes) {
        const std::uint32_t at = allocate(bytes.size());
        std::copy(bytes.begin(), bytes.end(), image_.begin() + at);
        return at;
    };
    map_header_ = allocate(t::kHeaderSize);
    std::fill_n(image_.begin() + map_header_, t::kHeaderSize, 0);
    const std::uint32_t m = map_header_;
    put32(kMap, m);
    // One block serves two header fields: the tile table pointer is 4 bytes past the start of the
    // grid.
    const std::uint32_t grid = place(map.tile_grid());
    put16(m + t::kWidth, static_cast<std::uint16_t>(map.width));
    put16(m + t::kDepth, static_cast<std::uint16_t>(map.depth));
    put16(m + t::kTileCount, static_cast<std::uint16_t>(map.width * map.depth));
    put32(m + t::kTileGrid, grid);
    put32(m + t::kTileTable, grid + 4);
    put16(m + t::kTileTypeCount, static_cast<std::uint16_t>(map.tile_types.size()));
    for (std::size_t i = 0; i < map.tile_types.size(); ++i)
        put32(m + t::kCellBlocks + 4 * static_cast<std::uint32_t>(i), place(map.tile_type_block(i)));
    const std::vector<std::uint8_t> placements = map.placements();
    put32(m + t::kPlacements, place(placements));
    put16(m + t::kPlacementsSize, static_cast<std::uint16_t>(placements.size()));
    put16(m + t::kKindCount, static_cast<std::uint16_t>(map.kinds.size()));
    for (std::size_t k = 0; k < map.kinds.size(); ++k)
        put32(m + t::kKindDescriptors + 4 * static_cast<std::uint32_t>(k),
              place(map.kind_descriptor(map.kinds[k])));
    // The first two halfwords of the layer base block double as the lowest and highest height, so
    // both height pointers lead into it and no separate block is needed.
    const std::uint32_t base = place(map.layer_base());
    put32(m + t::kLayerBase, base);
    put32(m + t::kLowestHeight, base);
    put32(m + t::kHighestHeight, base + 2);
    for (std::uint32_t i = 0; i < t::kLayers; ++i) {
        // Each layer member is one block with three pointers into it: its start, the CLUT at +16
        // and the image at +1056, which leaves 1040 bytes between the last two.
        const std::uint32_t member = place(map.layer_member(static_cast<int>(i), true));
        put32(m + t::kLayerMembers + 4 * i, member);
        put32(m + t::kLayerCluts + 4 * i, member + 16);
        put32(m + t::kLayerImages + 4 * i, member + 1056);
    }
    put8(m + t::kViewMode, 2);
    // These bytes belong at fixed addresses outside the allocated blocks, so they are copied there
    // directly, with the address used as the image offset.
    for (const auto& [address, bytes] : map.constant_bytes())
        std::copy(bytes.begin(), bytes.end(), image_.begin() + address);
    // The new table is sized by this map's tile types and replaces the constructor's 256-byte
    // block. It is zeroed so that entries not computed below do not keep pattern bytes.
    const std::uint32_t planes = allocate(map.tile_types.size() * t::kPlaneTypeSize);
    std::fill_n(image_.begin() + planes, map.tile_types.size() * t::kPlaneTypeSize, 0);
    plane_table(planes);
    // Runs on the image itself through header m, so it must stay after the header and the blocks
    // it points to have been written.
    mr::map_cell_planes(EeView::over(image_.data()), m, planes);
    return *this;
}

// Swaps the constructor's small patterned blocks for zeroed ones, so a test needs to write only
// the fields it cares about. The parameter pointers are replaced too: addresses taken earlier from
// unit_type_block() no longer lead to the block in use, and a second call starts from zeroed
// tables again.
MissionImageBuilder& MissionImageBuilder::unit_tables() {
    constexpr std::uint32_t kWeaponTypes = 4;
    constexpr std::uint32_t kMeleeTypes = 5;
    constexpr std::uint32_t kTypeBlock = 256;
    constexpr std::uint32_t kWeaponBlock = 256;
    constexpr std::uint32_t kMeleeBlock = 128;
    constexpr std::uint32_t kTableWords = 128;
    constexpr std::uint32_t kShotChannelSize = 368;
    for (int type = 0; type < kUnitTypes; ++type) {
        const std::uint32_t entry = unit_type_table_ + static_cast<std::uint32_t>(type) * kUnitTypeSize;
        // The pointers at +4, +8 and +12 are the ones unit_type_block(), unit_point_table() and
        // unit_motion_remap() read back. The latter two lead to 128 words, 512 bytes each.
        put32(entry + kUnitTypeParameters, allocate_zeroed(kTypeBlock));
        put32(entry + 8, allocate_zeroed(4 * kTableWords));
        put32(entry + 12, allocate_zeroed(4 * kTableWords));
    }
    const std::uint32_t weapons = allocate_zeroed(kWeaponTypes * kUnitTypeSize);
    start_table(1, weapons);
    for (std::uint32_t w = 0; w < kWeaponTypes; ++w) {
        put32(weapons + w * kUnitTypeSize + kUnitTypeParameters, allocate_zeroed(kWeaponBlock));
        put32(weapons + w * kUnitTypeSize + 8, allocate_zeroed(4 * kTableWords));
    }
    const std::uint32_t melee = allocate_zeroed(kMeleeTypes * kUnitTypeSize);
    put32(0x3A89E4, melee);
    for (std::uint32_t m = 0; m < kMeleeTypes; ++m)
        put32(melee + m * kUnitTypeSize + kUnitTypeParameters, allocate_zeroed(kMeleeBlock));
    // One word per unit at full capacity, 1020 bytes.
    start_table(2, allocate_zeroed(4 * kMaxUnits));
    // The first of these three words is start table 3, so its placeholder is replaced here. Each
    // block holds 368 bytes for each of 255 units, 93840 bytes.
    for (std::uint32_t t = 0; t < 3; ++t)
        put32(0x3A93AC + 4 * t, allocate_zeroed(kShotChannelSize * kMaxUnits));
    put32(0x3A8970, allocate_zeroed(144 * 208));
    return *this;
}

std::uint32_t MissionImageBuilder::unit_type_block(int type) const {
    return get32(unit_type_table_ + static_cast<std::uint32_t>(type) * kUnitTypeSize + kUnitTypeParameters);
}
// Gives an address only after unit_tables(); until then the word at +8 still holds pattern bytes
// from the type table's allocation. The same goes for the word at +12 in unit_motion_remap().
std::uint32_t MissionImageBuilder::unit_point_table(int type) const {
    return get32(unit_type_table_ + static_cast<std::uint32_t>(type) * kUnitTypeSize + 8);
}
std::uint32_t MissionImageBuilder::unit_motion_remap(int type) const {
    return get32(unit_type_table_ + static_cast<std::uint32_t>(type) * kUnitTypeSize + 12);
}
// Two reads: the fixed word gives the melee table, the entry's word at +4 gives the block. It
// needs unit_tables() first, and melee must be 0 to 4.
std::uint32_t MissionImageBuilder::melee_type_block(int melee) const {
    return get32(get32(0x3A89E4) + static_cast<std::uint32_t>(melee) * kUnitTypeSize + kUnitTypeParameters);
}
// Goes through start table 1 and needs unit_tables() first, as the placeholder there has no valid
// entries. The weapon must be 0 to 3.
std::uint32_t MissionImageBuilder::weapon_type_block(int weapon) const {
    return get32(get32(kStartTables[1]) + static_cast<std::uint32_t>(weapon) * kUnitTypeSize +
                 kUnitTypeParameters);
}

std::uint32_t MissionImageBuilder::weapon_point_table(int weapon) const {
    return get32(get32(kStartTables[1]) + static_cast<std::uint32_t>(weapon) * kUnitTypeSize + 8);
}

// Copies the bits unchanged instead of converting the number: 1.0f is stored as 0x3F800000.
MissionImageBuilder& MissionImageBuilder::put_float(std::uint32_t address, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return put32(address, bits);
}

// The low word goes first, which makes a little-endian 64-bit value. put_double relies on this:
// 1.0 becomes 0 at the address and 0x3FF00000 at +4.
MissionImageBuilder& MissionImageBuilder::put64(std::uint32_t address, std::uint64_t value) {
    put32(address, static_cast<std::uint32_t>(value));
    return put32(address + 4, static_cast<std::uint32_t>(value >> 32));
}

MissionImageBuilder& MissionImageBuilder::put_double(std::uint32_t address, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return put64(address, bits);
}

// Uses the same cursor as allocate() but clears the block. It suits records whose unset pointers
// and counts must read as zero, where pattern bytes would look like real values.
std::uint32_t MissionImageBuilder::allocate_zeroed(std::size_t size) {
    const std::uint32_t address = take(size);
    std::fill_n(image_.begin() + address, size, 0);
    return address;
}

// Returns the fixed-address floats as address and byte pairs instead of writing them, so they can
// be had without a builder; map_pass copies the same list into its image. Each float is split
// lowest byte first, independent of the host's byte order.
std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> map_pass_words(const MapPassSetup& setup) {
    namespace de = mr::draw_ee;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> words;
    const auto put_float = [&words](std::uint32_t address, float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        words.push_back({address, {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                   static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)}});
    };
    put_float(de::kCameraOriginX, setup.camera_x);
    put_float(de::kCameraOriginZ, setup.camera_z);
    for (std::uint32_t k = 0; k < 4; ++k) {
        put_float(de::kMapClipMinimum + 4 * k, setup.clip_min[k]);
        put_float(de::kMapClipMaximum + 4 * k, setup.clip_max[k]);
    }
    // One float every 16 bytes, 12 in all. The 12 bytes between two of them are not in the list
    // and keep what the image holds.
    for (std::uint32_t i = 0; i < 12; ++i) put_float(de::kMapSampleW + 16 * i, setup.sample_w[i]);
    for (std::uint32_t k = 0; k < 16; ++k) put_float(kEeViewProjection + 4 * k, setup.matrix[k]);
    put_float(de::kTileYawStep, setup.tile_yaw_step);
    put_float(de::kObjectYawStep, setup.object_yaw_step);
    put_float(de::kObjectYawPerTurn, setup.object_yaw_per_turn);
    put_float(de::kSampleOffsetE, setup.sample_e);
    put_float(de::kSampleOffsetD, setup.sample_d);
    put_float(de::kSlotHeightStep, setup.slot_height_step);
    put_float(de::kDebrisEffectScale, setup.debris_scale);
    put_float(de::kFixedYawStep, setup.fixed_yaw_step);
    return words;
}

// Fills in the current map header, so it must follow terrain_map if both are used. The model and
// instance tables are allocated here and found again through the header, which is how
// map_tile_model reaches them.
MissionImageBuilder& MissionImageBuilder::map_pass(const MapPassSetup& setup) {
    namespace mh = mr::map_header;
    namespace de = mr::draw_ee;
    const std::uint32_t m = map_header_;
    const auto zeroed = [this](std::size_t size) {
        const std::uint32_t at = allocate(size);
        std::fill_n(image_.begin() + at, size, 0);
        return at;
    };
    const auto put_float = [this](std::uint32_t address, float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        put32(address, bits);
    };
    put8(m + mh::kWindowColumns, setup.columns);
    put8(m + mh::kWindowRows, setup.rows);
    put8(m + mh::kEdgeMode, setup.edge_mode);
    put8(m + mh::kSlotsSwitch, setup.slots_switch);
    put8(m + mh::kTallFilter, setup.tall_filter);
    put8(m + mh::kVariant, setup.variant);
    put_float(m + mh::kBaseHeight, setup.base_height);
    constexpr std::uint32_t kInstance = de::kModelInstanceBytes;
    put32(m + mh::kTileModels, zeroed(kInstance * setup.tile_models));
    // A capacity of 0 still gets room for one instance. A block of size 0 would not move the
    // cursor, and the next block would then share its address.
    put32(m + mh::kTileInstances, zeroed(kInstance * std::max<std::size_t>(setup.tile_capacity, 1)));
    put16(m + mh::kTileCapacity, setup.tile_capacity);
    // Always 256 object models, whatever the setup holds; the loop near the end gives all of them
    // a model record.
    put32(m + mh::kObjectModels, zeroed(kInstance * 256));
    put32(m + mh::kObjectInstances, zeroed(kInstance * std::max<std::size_t>(setup.object_capacity, 1)));
    put16(m + mh::kObjectCapacity, setup.object_capacity);
    const std::uint32_t slots = zeroed(kInstance * std::max<std::size_t>(setup.slot_count, 1));
    put32(m + mh::kSlotInstances, slots);
    put16(m + mh::kSlotCount, setup.slot_count);
    // Every slot gets its own 0x200-byte record, unlike the tile and object models, which share
    // one.
    for (std::uint32_t j = 0; j < setup.slot_count; ++j)
        put32(slots + kInstance * j + de::kInstanceModelRecord, zeroed(0x200));
    if (setup.fixed.empty()) {
        put32(m + mh::kFixedList, 0);
    } else {
        // The list is a count in its first halfword, then 8-byte entries from +4 on: yaw at +1 and
        // x, y, z at +2, +4 and +6. Entry 2 thus starts at +20. An entry's first byte stays zero.
        const std::uint32_t list = zeroed(4 + 8 * setup.fixed.size());
        put16(list, static_cast<std::uint16_t>(setup.fixed.size()));
        put32(m + mh::kFixedInstances, zeroed(kInstance * setup.fixed.size()));
        for (std::uint32_t i = 0; i < setup.fixed.size(); ++i) {
            const MapPassSetup::Fixed& f = setup.fixed[i];
            const std::uint32_t entry = list + 4 + 8 * i;
            put8(entry + 1, f.yaw);
            put16(entry + 2, static_cast<std::uint16_t>(f.x));
            put16(entry + 4, static_cast<std::uint16_t>(f.y));
            put16(entry + 6, static_cast<std::uint16_t>(f.z));
            const std::uint32_t desc = zeroed(16);
            put16(desc, f.flags);
            put32(m + mh::kFixedDescriptors + 4 * i, desc);
        }
        // Stored after the loop has filled the list; an empty setup stores null above, and then no
        // instances or descriptors are allocated.
        put32(m + mh::kFixedList, list);
    }
    // Every tile and object model names a model record (an empty one), so that the instance set-up
    // finds the word it reads there.
    const std::uint32_t record = zeroed(16);
    // The table address is read back from the header. All these models point at the one shared
    // record, so a write to it through one model shows in the others.
    for (std::uint32_t k = 0; k < setup.tile_models; ++k)
        put32(get32(m + mh::kTileModels) + kInstance * k + de::kInstanceModelRecord, record);
    for (std::uint32_t k = 0; k < 256; ++k)
        put32(get32(m + mh::kObjectModels) + kInstance * k + de::kInstanceModelRecord, record);
    for (const auto& [address, bytes] : map_pass_words(setup))
        std::copy(bytes.begin(), bytes.end(), image_.begin() + ee_offset(address));
    return *this;
}

// Address and length of the memory map_tile_model writes at fixed places: 24 bytes from
// kDrawBufferWords and the one program table word of this program index. If that method comes to
// write elsewhere, this list has to follow.
std::vector<std::pair<std::uint32_t, std::uint32_t>> MapTileModel::fixed_ranges() const {
    return {{mr::stage_ee::kDrawBufferWords, 24},
            {SceneRenderer::kProgramTable + 4 * static_cast<std::uint32_t>(program_index), 4}};
}

// Requires map_pass first, since the model table, the instance table and the tile capacity are
// read from the header it fills. model.number must be below the setup's tile_models.
MissionImageBuilder& MissionImageBuilder::map_tile_model(const MapTileModel& model) {
    namespace mh = mr::map_header;
    namespace mi = mr::instance_field;
    constexpr std::uint32_t kInstance = mr::draw_ee::kModelInstanceBytes;
    constexpr std::uint32_t kStride = MapTileModel::kStride;
    const std::uint32_t m = map_header_;
    // The stride comes first, then the offsets of the parts inside one draw block. The blocks
    // allocated below are kStride bytes long to match.
    put32(mr::stage_ee::kDrawBufferWords, kStride);
    put32(mr::stage_ee::kDrawBufferWords + 4, MapTileModel::kLightAt);
    put32(mr::stage_ee::kDrawBufferWords + 8, MapTileModel::kScreenAt);
    put32(mr::stage_ee::kDrawBufferWords + 12, MapTileModel::kColourAt);
    put32(mr::stage_ee::kDrawBufferWords + 16, MapTileModel::kGsAt);
    put32(mr::kEeTextureWordOffset, MapTileModel::kTextureAt);

    // The program and the chain that runs it.
    if (model.program.size() % 8 != 0 || model.program.size() > 256 * 8)
        throw std::runtime_error("map tile model: the program must be whole pairs, 256 at most");
    // A pair is 8 bytes, so the size check above guarantees that this division leaves no remainder
    // and that the copy fills the vector exactly.
    std::vector<std::uint32_t> words(model.program.size() / 4);
    std::memcpy(words.data(), model.program.data(), model.program.size());
    const std::uint32_t program = allocate_zeroed(16 + model.program.size());
    // The count of pairs is an 8-bit field in the VIF code, where 0 stands for 256. Masking with
    // 0xFF therefore encodes a full program correctly: 256 becomes 0, while 255 stays 255.
    put_program(*this, model.program_index, program, mpg_code(static_cast<std::uint32_t>(words.size() / 2) & 0xFF), words);
    // 16 bytes per batch element and three more units of 16 around them: a batch of 5 takes 128
    // bytes.
    const std::uint32_t chain_bytes = 16 * static_cast<std::uint32_t>(model.batch.size() + 3);
    const std::uint32_t chain = allocate_zeroed(chain_bytes);
    {
        // put_batch_chain writes to an EeImageSource, so the chain is built in a temporary one at
        // its final addresses and then copied word by word into the image.
        EeImageSource ee;
        put_batch_chain(ee, chain, program, model.batch);
        for (std::uint32_t k = 0; k < chain_bytes; k += 4) put32(chain + k, ee.read32(chain + k));
    }

    // The source model: one bone at the origin, its draw-word blocks with the colour scale.
    const std::uint32_t source = get32(m + mh::kTileModels) + kInstance * model.number;
    const std::uint32_t bone = allocate_zeroed(mr::kBoneRecordSize);
    put32(bone + mr::bone_field::kChain, chain);
    // Steps of 20 bytes hit the diagonal of a 4 x 4 float matrix, at 0, 20, 40 and 60. With the
    // zeroed rest this is the identity, which puts the bone at the origin.
    for (std::uint32_t k = 0; k < 4; ++k) put_float(bone + mr::bone_field::kLocal + 20 * k, 1.0f);
    put32(source + mr::kInstanceBoneCount, 1);
    put32(source + mr::kInstanceBones, bone);
    put32(source + mi::kOrder, allocate_zeroed(16));
    // Both draw blocks get the same colour scale, so the result does not depend on which of the
    // two is used.
    for (const std::uint32_t array : {mi::kDraw0, mi::kDraw1}) {
        const std::uint32_t block = allocate_zeroed(kStride);
        put_float(block + MapTileModel::kGsAt + 56, model.colour_scale);
        put32(source + array, block);
    }

    // The tile instances' own arrays.
    const std::uint32_t tiles = get32(m + mh::kTileInstances);
    // Instances get separate arrays so that writing one leaves the others and the source model
    // untouched. Their bone records stay zero, without the chain the source bone has. A capacity
    // of 0 allocates nothing here.
    for (std::uint32_t i = 0; i < get16(m + mh::kTileCapacity); ++i) {
        const std::uint32_t inst = tiles + kInstance * i;
        put32(inst + mr::kInstanceBones, allocate_zeroed(mr::kBoneRecordSize));
        put32(inst + mi::kMatrices, allocate_zeroed(64));
        put32(inst + mi::kPositions, allocate_zeroed(16));
        put32(inst + mi::kDraw0, allocate_zeroed(kStride));
        put32(inst + mi::kDraw1, allocate_zeroed(kStride));
    }
    return *this;
}

MissionImageBuilder& MissionImageBuilder::unit_model_tables() {
    constexpr std::uint32_t kInstance = mr::draw_ee::kModelInstanceBytes;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint32_t table = allocate(kInstance * mr::draw_ee::kUnitModelSlots);
        std::fill_n(image_.begin() + table, kInstance * mr::draw_ee::kUnitModelSlots, 0);
        unit_model_tables_[k] = table;
        put32(mr::draw_ee::kUnitModelTables[k], table);
    }
    // Applies to the first of the four tables; in the other three the owner words keep the zero
    // from the fill.
    for (std::uint32_t s = 0; s < mr::draw_ee::kUnitModelSlots; ++s)
        put32(unit_model_tables_[0] + kInstance * s + mr::draw_ee::kInstanceOwner, 0xFFFFFFFFu);
    return *this;
}

// Each call allocates fresh zeroed blocks and repoints the three words, so entries written through
// the old addresses are left behind.
MissionImageBuilder& MissionImageBuilder::chain_tables() {
    constexpr std::uint32_t kInstance = mr::draw_ee::kModelInstanceBytes;
    put32(mr::shot_ee::kChainList, allocate_zeroed(64 * 144));
    put32(mr::shot_ee::kChainSlots, allocate_zeroed(64 * kInstance));
    put32(mr::shot_ee::kChainTemplates, allocate_zeroed(4 * kInstance));
    return *this;
}

// Moves the cursor, forwards or back, to the address rounded up to 16: 0x01200004 becomes
// 0x01200010. Earlier blocks are not tracked, so the caller must pick a range that does not
// overlap them.
MissionImageBuilder& MissionImageBuilder::allocate_from(std::uint32_t address) {
    if (address >= kEeRamSize) throw std::runtime_error("mission image builder: address outside EE RAM");
    next_ = (address + 15u) & ~15u;
    return *this;
}

// The check subtracts from the RAM size instead of adding to the address, so a huge size cannot
// wrap past it. The cursor is then rounded up to 16: 20 bytes at 0x01000000 move it to 0x01000020.
// A failed call leaves it in place.
std::uint32_t MissionImageBuilder::take(std::size_t size) {
    const std::uint32_t address = next_;
    if (size > kEeRamSize - address) throw std::runtime_error("mission image builder: EE RAM full");
    next_ = static_cast<std::uint32_t>((address + size + 15) & ~std::size_t{15});
    return address;
}

// Fills with the address pattern, so code that reads a field nobody set gets conspicuous,
// repeatable values rather than a harmless zero.
std::uint32_t MissionImageBuilder::allocate(std::size_t size) {
    const std::uint32_t address = take(size);
    std::uint8_t* const block = image_.data() + address;
    for (std::size_t i = 0; i < size; ++i) block[i] = pattern(address + static_cast<std::uint32_t>(i));
    return address;
}

MissionImageBuilder& MissionImageBuilder::unit_count(std::int16_t count) {
    return put16(kUnitCount, static_cast<std::uint16_t>(count));
}
MissionImageBuilder& MissionImageBuilder::group_count(std::int16_t count) {
    return put16(kGroupCount, static_cast<std::uint16_t>(count));
}
MissionImageBuilder& MissionImageBuilder::focused_unit(std::uint16_t unit) {
    return put16(kFocusedUnit, unit);
}
MissionImageBuilder& MissionImageBuilder::frame_delta(std::uint32_t delta) {
    return put32(kEeFrameStep, delta);
}
MissionImageBuilder& MissionImageBuilder::rng_seed(std::uint32_t seed) { return put32(kRngSeed, seed); }

MissionImageBuilder& MissionImageBuilder::group_route(int group, std::int8_t route) {
    return put8(route_index_table_ + static_cast<std::uint32_t>(group), static_cast<std::uint8_t>(route));
}

MissionImageBuilder& MissionImageBuilder::route(int id, std::int16_t count) {
    // The count is taken as unsigned and the allocation capped at 4096 points, while the row keeps
    // the raw count. A count of -1 becomes 65535, gets 4096 points and stores 0xFFFF. A count of 5
    // gives end point 4, and 0 gives a null pointer and end point 0.
    const auto points = std::min<std::size_t>(static_cast<std::uint16_t>(count), 4096);
    const std::uint32_t row = route_table_ + static_cast<std::uint32_t>(id) * RouteRow::kSize;
    put32(row, points == 0 ? 0 : allocate(points * mr::RoutePoint::kSize));
    put16(row + 4, static_cast<std::uint16_t>(count));
    put16(row + 12, static_cast<std::uint16_t>(points == 0 ? 0 : points - 1));  // end point
    return *this;
}

// Layers already placed keep their old block size, so set the size before calling layer().
MissionImageBuilder& MissionImageBuilder::terrain_size(std::int16_t width, std::int16_t depth) {
    put16(map_header_ + kMapWidth, static_cast<std::uint16_t>(width));
    return put16(map_header_ + kMapDepth, static_cast<std::uint16_t>(depth));
}

MissionImageBuilder& MissionImageBuilder::layer(int slot, std::uint32_t size_word) {
    const auto width = static_cast<std::int16_t>(get16(map_header_ + kMapWidth));
    const auto depth = static_cast<std::int16_t>(get16(map_header_ + kMapDepth));
    // One byte for each of 100 cells per tile; a negative product counts as no cells, leaving just
    // the layer header. The size word does not affect the allocation, so it may state more cells
    // than the block holds.
    const std::size_t cells = static_cast<std::size_t>(std::max(0, width * depth * 100));
    // The import never takes more than the map's cells.
    const std::uint32_t address = allocate(cells + kLayerHeaderSize);
    put32(address + kLayerSizeWord, size_word);
    return put32(map_header_ + kMapLayers + 4 * static_cast<std::uint32_t>(slot), address);
}

MissionImageBuilder& MissionImageBuilder::no_layer(int slot) {
    return put32(map_header_ + kMapLayers + 4 * static_cast<std::uint32_t>(slot), 0);
}

// Two bytes per cell, and the path work buffer gets the same size as the grid. A negative stride
// or row count allocates nothing but is still stored as given. bound3 is independent of rows, so a
// test can set a last bound that differs from rows - 1.
MissionImageBuilder& MissionImageBuilder::grid(std::int32_t stride, std::int32_t rows, std::int32_t bound3) {
    const std::size_t bytes =
        static_cast<std::size_t>(std::max(0, stride)) * static_cast<std::size_t>(std::max(0, rows)) * 2;
    pass_grid_ = allocate(bytes);
    put32(kPassGrid, pass_grid_);
    put32(kPathWork, allocate(bytes));
    put32(kPassGridStride, static_cast<std::uint32_t>(stride));
    put32(kGridRows, static_cast<std::uint32_t>(rows));
    put32(kGridBounds + 0, 0);
    put32(kGridBounds + 4, 0);
    put32(kGridBounds + 8, static_cast<std::uint32_t>(stride - 1));
    return put32(kGridBounds + 12, static_cast<std::uint32_t>(bound3));
}

MissionImageBuilder& MissionImageBuilder::squad_member(int squad, int member, std::uint8_t status,
                                                       std::uint8_t down) {
    // Member blocks lie inside the squad's own record, kMemberSize apart, so the address is the
    // squad's offset plus the member's.
    const std::uint32_t block = squad_ai_array_ + static_cast<std::uint32_t>(squad) * SquadAiRecord::kSize +
                                static_cast<std::uint32_t>(member) * SquadAiRecord::kMemberSize;
    put8(block + SquadAiRecord::kMemberStatus, status);
    return put8(block + SquadAiRecord::kMemberDown, down);
}

std::uint32_t MissionImageBuilder::ai_stats() const { return ai_region(ai_stats_region()); }

// The region starts with pattern bytes, which would read as random counts. Call this before
// squad_kills, squad_losses and other_kills, because it wipes what they set.
MissionImageBuilder& MissionImageBuilder::clear_ai_stats() {
    std::fill_n(image_.begin() + ai_stats(), ai_region_size(kAiRegions.at(ai_stats_region()), 0), 0);
    return *this;
}

MissionImageBuilder& MissionImageBuilder::squad_kills(int squad, std::int16_t in_combat, std::int16_t alerted,
                                                      std::int16_t unaware) {
    const std::uint32_t at = ai_stats() + static_cast<std::uint32_t>(ai_stats::kSquadStride * squad);
    put16(at + ai_stats::kKillsInCombat, static_cast<std::uint16_t>(in_combat));
    put16(at + ai_stats::kKillsAlerted, static_cast<std::uint16_t>(alerted));
    return put16(at + ai_stats::kKillsUnaware, static_cast<std::uint16_t>(unaware));
}

MissionImageBuilder& MissionImageBuilder::squad_losses(int squad, std::int8_t leader, std::int8_t members) {
    const std::uint32_t at = ai_stats() + static_cast<std::uint32_t>(ai_stats::kSquadStride * squad);
    put8(at + ai_stats::kLeaderLost, static_cast<std::uint8_t>(leader));
    return put8(at + ai_stats::kMembersLost, static_cast<std::uint8_t>(members));
}

// Unlike the per-squad counts, these three sit at fixed offsets from the start of the region, with
// no squad stride.
MissionImageBuilder& MissionImageBuilder::other_kills(std::int16_t first, std::int16_t second,
                                                      std::int16_t third) {
    const std::uint32_t at = ai_stats();
    put16(at + ai_stats::kOtherKills[0], static_cast<std::uint16_t>(first));
    put16(at + ai_stats::kOtherKills[1], static_cast<std::uint16_t>(second));
    return put16(at + ai_stats::kOtherKills[2], static_cast<std::uint16_t>(third));
}

// Each call allocates a new record and repoints the results word. Everything in it besides the
// score and the grade is pattern bytes.
MissionImageBuilder& MissionImageBuilder::mission_results(std::int32_t score, std::int16_t grade) {
    const std::uint32_t record = allocate(kResultsBytes);
    put32(flow_ee::kMissionResults, record);
    put32(record + flow_ee::kResultsScore, static_cast<std::uint32_t>(score));
    return put16(record + flow_ee::kResultsRank, static_cast<std::uint16_t>(grade));
}

MissionImageBuilder& MissionImageBuilder::put8(std::uint32_t address, std::uint8_t value) {
    // at() throws when the offset lies outside the image, so a wrong address fails in the test's
    // set-up.
    image_.at(ee_offset(address)) = value;
    return *this;
}
MissionImageBuilder& MissionImageBuilder::put16(std::uint32_t address, std::uint16_t value) {
    EeView(image_).write16(address, value);
    return *this;
}
MissionImageBuilder& MissionImageBuilder::put32(std::uint32_t address, std::uint32_t value) {
    EeView(image_).write32(address, value);
    return *this;
}
std::uint32_t MissionImageBuilder::get32(std::uint32_t address) const {
    return EeConstView(image_).read32(address);
}
std::uint16_t MissionImageBuilder::get16(std::uint32_t address) const {
    return EeConstView(image_).read16(address);
}

// Returns 0 for a slot cleared by no_layer. It reads the current header, so after terrain_map it
// no longer sees the earlier layers.
std::uint32_t MissionImageBuilder::layer_address(int slot) const {
    return get32(map_header_ + kMapLayers + 4 * static_cast<std::uint32_t>(slot));
}

// The address comes from the region's pointer word, so it follows any change to that word; an
// index past the region list throws.
std::uint32_t MissionImageBuilder::ai_region(std::size_t index) const {
    return get32(kAiRegions.at(index).pointer_word);
}

EeRam MissionImageBuilder::ram() const { return EeRam(image_); }

}  // namespace mr::test
