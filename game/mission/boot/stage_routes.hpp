#pragma once
// The stage's route files at mission boot, on the BootImage: each stage names a unit data file of
// routes (point lists the groups walk) and a route descriptor in the stage route file table. The
// squad set-up loads the file twice: once to index every route of the stage into the route table,
// once to copy the player squads' route options into the fixed route areas, from which the player
// squads' routes replace the first three rows of the route table. ROUTE SETUP uses the second
// loader on its own.
//
// The file: an entry table of 8-byte rows {u32 offset, u32 size} at its start; a route entry holds
// size / 16 route points. A route row (16 bytes): u32 address of its first point, s16 count +4,
// u16 +6, s16 capacity +8, u16 +0xA, u32 +0xC (route_ee's header fields).
//
// The fixed areas hold at most 64 routes, 200 points per slot and 3 extra slots; counts past them
// are clamped with a boot note naming the table, and an entry that leaves the loaded file is
// refused with std::runtime_error naming the file.

#include "game/machine/boot_image.hpp"
#include "game/frontend/map_window.hpp"

#include <cstdint>
#include <string>

namespace mr {

struct PremissionServices;

namespace stage_route_ee {
inline constexpr std::uint32_t kFileTable = 0x3752B0;  // per stage: u32 name address, u32 descriptor address
inline constexpr std::uint32_t kFileTableRow = 8;
inline constexpr std::uint32_t kIndexBlockWord = 0x3A9358;  // u32: the route index block
inline constexpr std::uint32_t kIndexBlockSize = 1288;
inline constexpr std::uint8_t kIndexBlockTag = 74;
inline constexpr std::uint32_t kBlockAddresses = 0x004;  // 64 u32 point addresses
inline constexpr std::uint32_t kBlockRows = 0x104;       // 64 route rows
inline constexpr std::uint32_t kBlockFile = 0x504;       // u32 address of the loaded file
inline constexpr std::uint32_t kMaxRoutes = 64;
inline constexpr std::uint32_t kRowSize = 16;

// The route descriptor's fields.
inline constexpr std::uint32_t kDescCount = 0x02;         // s16 routes
inline constexpr std::uint32_t kDescExtraCount = 0x04;    // s16 extra slots
inline constexpr std::uint32_t kDescEntries = 0x08;       // s16 file entry per route
inline constexpr std::uint32_t kDescOptions = 0x88;       // 3 x 3 s8 option choices
inline constexpr std::uint32_t kDescExtraChoices = 0x91;  // s8 per extra slot
inline constexpr std::uint32_t kDescExtraEntry = 0x94;    // s16 file entry of the extra block

// The fixed route areas.
inline constexpr std::uint32_t kOptionSlots = 0x377B80;  // 9 slots, area a slot s at 3 a + s
inline constexpr std::uint32_t kOptionRows = 0x37EC00;
inline constexpr std::uint32_t kSlotBytes = 3200;
inline constexpr std::uint32_t kSlotPoints = 200;
inline constexpr std::uint32_t kExtraSlots = 0x37EC90;
inline constexpr std::uint32_t kExtraRows = map_window_ee::kExtraRows;
inline constexpr std::uint32_t kExtraCount = map_window_ee::kExtraCount;  // u16
inline constexpr std::uint32_t kMaxExtraSlots = 3;
inline constexpr std::uint32_t kExtraBlock = map_window_ee::kContacts;
// The extra block is the map's unit table: 32 units of 8 bytes.
inline constexpr std::uint32_t kExtraBlockBytes = map_window_field::kContacts * map_window_ee::kContactSize;
inline constexpr std::uint32_t kLastStage = 0x3A91E8;  // u8: the stage whose player rows were set up
// The point a group without route, or past its route's end, stands on.
inline constexpr std::uint32_t kDefaultPoint = 0x30BA60;
}  // namespace stage_route_ee

// A loaded route file: its EE address and its name.
struct StageRouteFile {
    std::uint32_t at = 0;
    std::string name;
};

// Loads stage n's route file and indexes its routes into a new route index block (heap tag 74);
// the block's address. Both stay in the heap.
std::uint32_t stage_unit_index_load(BootImage& boot, std::int32_t stage);
// Indexes the current stage's routes into the route table, fills the fixed route areas and sets
// the player squads' rows.
void stage_routes_fill(BootImage& boot);
// Fills the fixed route areas of stage n from a second copy of its file, freed afterwards; the
// player rows only when stage n differs from the stage they were last set up for.
void stage_unit_data_load(BootImage& boot, std::int32_t stage);
// Lets the front end's stage_unit_data_load (ROUTE SETUP and the deployment reload the stage's
// route options on their own) run the loader above on the front end's image.
void serve_stage_unit_data_load(PremissionServices& services);
// Copies the 16 bytes of point n of group g's route to dest, or the default point.
void group_route_point(BootImage& boot, std::uint32_t dest, std::int32_t group, std::int32_t point);
// Copies the route of row src into row dst's points when it fits dst's capacity.
void route_row_copy(BootImage& boot, std::uint32_t dst, std::uint32_t src);
// Copies file entry k to dest, at most `room` bytes of it (a larger entry is cut there, with a note
// once); the bytes copied.
std::uint32_t stage_file_entry_copy(BootImage& boot, const StageRouteFile& file, std::uint32_t dest, std::int32_t k,
                                    std::uint32_t room);

}  // namespace mr
