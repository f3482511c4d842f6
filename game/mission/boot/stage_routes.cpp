// The stage's route files. The descriptor lies in the boot executable's data; the file comes from
// the archive. Entry numbers and counts come from data, so each is held to the file (GameFile) and
// to the table or area it fills.
#include "game/mission/boot/stage_routes.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/game_file.hpp"
#include "game/machine/world.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <algorithm>
#include <string>

namespace mr {

namespace {

namespace sre = stage_route_ee;

// The image's reads are unsigned, while descriptor counts, entry numbers and choices are signed.
// Without the widening here and in route_s8, a stored 0xFF would read as 255 and miss the tests
// for -1 and for values below 0.
std::int32_t route_s16(const BootImage& boot, std::uint32_t address) { return static_cast<std::int16_t>(boot.read16(address)); }
std::int32_t route_s8(const BootImage& boot, std::uint32_t address) { return static_cast<std::int8_t>(boot.read8(address)); }

std::uint32_t route_descriptor(const BootImage& boot, std::int32_t stage) {
    return boot.read32(sre::kFileTable + sre::kFileTableRow * static_cast<std::uint32_t>(stage) + 4);
}

// Each call loads the file anew and leaves the block to the caller: stage_unit_index_load keeps
// it, stage_unit_data_load frees it. The name travels along for the log notes.
StageRouteFile load_route_file(BootImage& boot, std::int32_t stage) {
    StageRouteFile f;
    f.name = boot.read_string(boot.read32(sre::kFileTable + sre::kFileTableRow * static_cast<std::uint32_t>(stage)), 256);
    f.at = boot.load_asset(f.name);
    return f;
}

// Address and size of file entry k: its row and its bytes held to the file (GameFile; a negative
// entry number is a row far past the table).
struct RouteEntry {
    std::uint32_t at;
    std::uint32_t size;
};
RouteEntry file_entry(const BootImage& boot, const StageRouteFile& f, std::int32_t k) {
    const GameFile file(boot, f.at);
    const auto n = static_cast<std::uint32_t>(k);
    return {file.sized_member(n), file.member_size(n)};
}

// The descriptor's route count, held to the route table's 64 rows (and to 0 below).
std::int32_t route_count(BootImage& boot, const StageRouteFile& f, std::uint32_t d) {
    const std::int32_t cnt = route_s16(boot, d + sre::kDescCount);
    if (cnt > static_cast<std::int32_t>(sre::kMaxRoutes)) {
        boot_log_note_once(boot, "route file " + f.name + ": " + std::to_string(cnt) +
                                     " routes in its descriptor; the route table holds 64");
        return sre::kMaxRoutes;
    }
    // A negative count has to stop here, because stage_unit_index_load uses the result as an
    // unsigned loop bound.
    return std::max(cnt, 0);
}

// Capacity is set equal to the count, so the row is exactly full and route_row_copy would accept
// no longer route into it. The fields at +6, +0xA and +0xC keep what they held.
void set_route_row(BootImage& boot, std::uint32_t row, std::uint32_t points, std::uint32_t count) {
    boot.write32(row, points);
    boot.write16(row + route_ee::kHeaderCount, count);
    boot.write16(row + route_ee::kHeaderLimit, count);
}

// A fixed slot: the route of choice t (clamped into the routes), at most 200 points of it.
void fill_route_slot(BootImage& boot, const StageRouteFile& f, std::uint32_t d, std::int32_t cnt, std::int32_t t,
               std::uint32_t buffer, std::uint32_t row) {
    // The lower bound is applied last, so a choice of -1 and an empty route list both end at 0.
    // With 5 routes, choice 7 becomes 4.
    t = std::max(std::min(t, cnt - 1), 0);
    const std::int32_t k = route_s16(boot, d + sre::kDescEntries + 2 * static_cast<std::uint32_t>(t));
    RouteEntry e = file_entry(boot, f, k);
    if (e.size > sre::kSlotBytes) {
        boot_log_note_once(boot, "route file " + f.name + ": entry " + std::to_string(k) + " holds " +
                                     std::to_string(e.size / route_ee::kPointSize) +
                                     " points; a route slot holds 200");
        e.size = sre::kSlotBytes;
    }
    boot.ee().copy_bytes(buffer, e.at, e.size);
    // Taken from the size after the cut, so the row cannot claim more points than were copied: a
    // 4000-byte entry is cut to 3200 bytes and counts 200 points, not 250.
    set_route_row(boot, row, buffer, e.size >> 4);
}

std::uint32_t route_table_at(const BootImage& boot) { return boot.read32(world_ee::kRouteTable); }

}  // namespace

std::uint32_t stage_file_entry_copy(BootImage& boot, const StageRouteFile& file, std::uint32_t dest, std::int32_t k,
                                    std::uint32_t room) {
    RouteEntry e = file_entry(boot, file, k);
    if (e.size > room) {
        boot_log_note_once(boot, "route file " + file.name + ": entry " + std::to_string(k) + " holds " +
                                     std::to_string(e.size) + " bytes; its place holds " + std::to_string(room));
        e.size = room;
    }
    boot.ee().copy_bytes(dest, e.at, e.size);
    return e.size;
}

std::uint32_t stage_unit_index_load(BootImage& boot, std::int32_t stage) {
    // Zeroed so that rows past the route count read as address 0 and count 0. The size is the
    // count word, 64 addresses, 64 rows and the file word: 4 + 256 + 1024 + 4 = 1288.
    const std::uint32_t block = boot.alloc_zeroed(sre::kIndexBlockSize, 16, sre::kIndexBlockTag);
    const StageRouteFile f = load_route_file(boot, stage);
    boot.write32(block + sre::kBlockFile, f.at);
    const std::uint32_t d = route_descriptor(boot, stage);
    const std::int32_t cnt = route_count(boot, f, d);
    boot.write16(block, static_cast<std::uint32_t>(cnt));
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(cnt); ++i) {
        const RouteEntry e = file_entry(boot, f, route_s16(boot, d + sre::kDescEntries + 2 * i));
        // The addresses point into the loaded file itself, not at copies, so the file must stay in
        // the heap as long as this block or rows copied from it are used.
        boot.write32(block + sre::kBlockAddresses + 4 * i, e.at);
        set_route_row(boot, block + sre::kBlockRows + sre::kRowSize * i, e.at, e.size >> 4);
    }
    return block;
}

// Points are copied out of the file into fixed areas and the rows refer to those areas, which is
// what allows the file to be freed at the end.
void stage_unit_data_load(BootImage& boot, std::int32_t stage) {
    const StageRouteFile f = load_route_file(boot, stage);
    const std::uint32_t d = route_descriptor(boot, stage);
    const std::int32_t cnt = route_count(boot, f, d);
    for (std::uint32_t a = 0; a < 3; ++a) {
        boot.write8(route_ee::kSquadListBytes + a, 0);
        for (std::uint32_t s = 0; s < 3; ++s) {
            const std::uint32_t slot = 3 * a + s;
            const std::int32_t t = route_s8(boot, d + sre::kDescOptions + slot);
            // Counts the real options of area a. A choice of -1 is not counted, yet its slot is
            // still filled, with route 0 after the clamp in fill_route_slot.
            if (t != -1) boot.write8(route_ee::kSquadListBytes + a, boot.read8(route_ee::kSquadListBytes + a) + 1u);
            fill_route_slot(boot, f, d, cnt, t, sre::kOptionSlots + sre::kSlotBytes * slot, sre::kOptionRows + sre::kRowSize * slot);
        }
    }
    // The stage is remembered as one byte, so the comparison masks to 8 bits as well. A repeated
    // call for the same stage refreshes the option areas but leaves the player rows alone.
    if (boot.read8(sre::kLastStage) != (static_cast<std::uint32_t>(stage) & 0xFF)) {
        boot.write8(sre::kLastStage, static_cast<std::uint32_t>(stage));
        for (std::uint32_t j = 0; j < 3; ++j) {
            const std::uint32_t row = route_ee::kHeaders + route_ee::kHeaderSize * j;
            // Address and capacity must be in place before route_row_copy, which reads both from
            // the destination row.
            boot.write32(row, route_ee::kPoints + route_ee::kArrayStride * j);
            boot.write16(row + route_ee::kHeaderLimit, sre::kSlotPoints);
            // Row 4 * j is area j, slot j, since 3 * j + j = 4 * j: the player rows start from
            // option rows 0, 4 and 8.
            route_row_copy(boot, row, sre::kOptionRows + sre::kRowSize * 4 * j);
        }
    }
    std::int32_t extra = route_s16(boot, d + sre::kDescExtraCount);
    if (extra > static_cast<std::int32_t>(sre::kMaxExtraSlots)) {
        boot_log_note_once(boot, "route file " + f.name + ": " + std::to_string(extra) +
                                     " extra route slots in its descriptor; the extra slots hold 3");
        extra = sre::kMaxExtraSlots;
    }
    boot.write16(sre::kExtraCount, static_cast<std::uint32_t>(extra));
    // Compared as signed, so a negative count runs no pass.
    for (std::uint32_t s = 0; static_cast<std::int32_t>(s) < extra; ++s)
        fill_route_slot(boot, f, d, cnt, route_s8(boot, d + sre::kDescExtraChoices + s), sre::kExtraSlots + sre::kSlotBytes * s,
                  sre::kExtraRows + sre::kRowSize * s);
    stage_file_entry_copy(boot, f, sre::kExtraBlock, route_s16(boot, d + sre::kDescExtraEntry), sre::kExtraBlockBytes);
    // Comes after the last read through f.at; the extra block above still takes its bytes from the
    // file.
    boot.heap.free(f.at);
}

void serve_stage_unit_data_load(PremissionServices& services) {
    // The lambda captures nothing and takes the image from the front end passed to it, so the
    // table can keep it after this function returns.
    services.stage_unit_data_load = [](const FrontEnd& fe, std::int32_t stage) {
        stage_unit_data_load(*fe.boot, stage);
    };
}

// The order is fixed: the index block fills the table with the stage's routes,
// stage_unit_data_load then prepares the player rows, and those replace the first rows of the
// table. Swapping the steps would let the file's routes overwrite the player rows.
void stage_routes_fill(BootImage& boot) {
    const std::uint32_t block = stage_unit_index_load(boot, boot.read8(flow_ee::kStage));
    boot.write32(sre::kIndexBlockWord, block);
    const std::uint32_t table = route_table_at(boot);
    const std::uint32_t count = boot.read16(block);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t row = block + sre::kBlockRows + sre::kRowSize * i;
        // Just the address and count are carried over; the other fields of the table row, its
        // capacity among them, stay as they were.
        boot.write32(table + sre::kRowSize * i, boot.read32(row));
        boot.write16(table + sre::kRowSize * i + route_ee::kHeaderCount, boot.read16(row + route_ee::kHeaderCount));
    }
    stage_unit_data_load(boot, boot.read8(flow_ee::kStage));
    const std::uint32_t index = boot.read32(world_ee::kRouteIndexTable);
    for (std::uint32_t j = 0; j < 3; ++j) {
        // A negative index byte means group j has no route, and row j then keeps the route taken
        // from the file.
        if (route_s8(boot, index + j) < 0) continue;
        const std::uint32_t player = route_ee::kHeaders + route_ee::kHeaderSize * j;
        // Eight bytes cover the address, the count and the field at +6. The capacity at +8 follows
        // separately, leaving +0xA and +0xC untouched.
        boot.ee().copy_bytes(table + sre::kRowSize * j, player, 8);
        boot.write16(table + sre::kRowSize * j + route_ee::kHeaderLimit, boot.read16(player + route_ee::kHeaderLimit));
    }
}

// Goes from the group to its index byte, from there to a route table row, and on to the points.
// With index byte 2 and point 5, the source is 80 bytes past the address in row 2. The point
// number is expected to be 0 or more, as it is compared with the count alone.
void group_route_point(BootImage& boot, std::uint32_t dest, std::int32_t group, std::int32_t point) {
    const std::int32_t r = route_s8(boot, boot.read32(world_ee::kRouteIndexTable) + static_cast<std::uint32_t>(group));
    std::uint32_t from = sre::kDefaultPoint;
    if (r >= 0) {
        const std::uint32_t row = route_table_at(boot) + sre::kRowSize * static_cast<std::uint32_t>(r);
        if (point < route_s16(boot, row + route_ee::kHeaderCount))
            from = boot.read32(row) + route_ee::kPointSize * static_cast<std::uint32_t>(point);
    }
    boot.ee().copy_bytes(dest, from, route_ee::kPointSize);
}

// The destination keeps its own point address and capacity, so the points are duplicated and later
// edits to one route do not reach the other, provided the two rows have separate buffers.
void route_row_copy(BootImage& boot, std::uint32_t dst, std::uint32_t src) {
    const std::int32_t count = route_s16(boot, src + route_ee::kHeaderCount);
    // A route that does not fit is refused whole, leaving the destination's points and header
    // unchanged.
    if (count > route_s16(boot, dst + route_ee::kHeaderLimit)) return;
    // An empty route copies no points, but its count and remaining fields are still taken over
    // below, which empties the destination row.
    if (count > 0) boot.ee().copy_bytes(boot.read32(dst), boot.read32(src), static_cast<std::uint32_t>(count) * route_ee::kPointSize);
    boot.write16(dst + 4, boot.read16(src + 4));
    boot.write32(dst + 0xC, boot.read32(src + 0xC));
    boot.write16(dst + 6, boot.read16(src + 6));
    boot.write16(dst + 0xA, boot.read16(src + 0xA));
}

}  // namespace mr
