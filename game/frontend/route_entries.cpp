// The small table operations on a squad's route (a RouteRow and its RoutePoint table in EE
// memory) that ROUTE SETUP's editing and its paths build on: find, insert, delete, copy, clamp, the
// previous index, and the removal of the path points around an entry.
#include "game/frontend/front_end.hpp"
#include "game/machine/world.hpp"

#include <array>

namespace mr {

namespace {

namespace rp = route_point_field;
namespace rr = route_row_field;

// The stride of the table, and the number of bytes moved when an entry is shifted.
constexpr std::uint32_t kEntrySize = static_cast<std::uint32_t>(RoutePoint::kSize);
constexpr std::uint8_t kInheritOrder = 2;
// Labels 0 to 4 are real ones; route_clamp_waypoints passes over 5 and anything higher.
constexpr std::uint8_t kNoLabel = 5;
constexpr std::uint8_t kFollowing = 250;  // next index: go on with the following entry

// Gives the 16-bit word its sign: 0xFFFF reads as -1.
std::int16_t s16(EeView ee, std::uint32_t address) { return static_cast<std::int16_t>(ee.read16(address)); }

// Does no range check, so callers must keep i inside the table.
std::uint32_t entry(EeView ee, std::uint32_t route, std::int32_t i) {
    return ee.read32(route + rr::kTable) + kEntrySize * static_cast<std::uint32_t>(i);
}

}  // namespace

bool FrontEnd::route_is_path_point(std::uint32_t route, std::int32_t i) const {
    return (ee.read16(entry(ee, route, i) + rp::kFlags) & rp::kPathPoint) != 0;
}

// Returns the lowest matching index, or -1 when nothing matches or the route is empty. A skip of
// -1 leaves no entry out; placed_only passes over path points.
std::int16_t FrontEnd::route_find_waypoint_at(std::uint32_t route, std::int16_t skip, std::int16_t x,
                                              std::int16_t z, bool placed_only) const {
    const std::int16_t count = s16(ee, route + rr::kCount);
    for (std::int16_t i = 0; i < count; ++i) {
        if (i == skip) continue;
        const std::uint32_t p = entry(ee, route, i);
        if (s16(ee, p + rp::kCellX) != x || s16(ee, p + rp::kCellZ) != z) continue;
        if (placed_only && (ee.read16(p + rp::kFlags) & rp::kPathPoint) != 0) continue;
        return i;
    }
    return -1;
}

// The new entry goes behind an existing one, so an empty route, a full one or an `after` out of
// range returns -1 with nothing changed. With 3 entries and after = 0, entries 1 and 2 move to 2
// and 3, and the new one is at 1.
std::int16_t FrontEnd::route_insert_entry(std::uint32_t route, std::int16_t after) const {
    const std::int16_t count = s16(ee, route + rr::kCount);
    if (after < 0 || after >= count || count >= s16(ee, route + rr::kCapacity)) return -1;
    // Runs from the last entry down, so each is copied before its slot is overwritten.
    for (std::int32_t i = count - 1; i > after; --i)
        for (std::uint32_t k = 0; k < kEntrySize; ++k)
            ee.write8(entry(ee, route, i + 1) + k, ee.read8(entry(ee, route, i) + k));
    ee.write16(route + rr::kCount, static_cast<std::uint16_t>(count + 1));
    const std::uint32_t p = entry(ee, route, after + 1);
    // The slot still holds the bytes of its former entry, so the fields are reset one by one.
    ee.write16(p + rp::kCellX, 0);
    ee.write16(p + rp::kCellZ, 0);
    ee.write8(p + rp::kWaitCode, 0);
    ee.write8(p + rp::kMoveStyle, kInheritOrder);
    ee.write8(p + rp::kDefensive, kInheritOrder);
    ee.write8(p + rp::kMode, kNoLabel);
    ee.write8(p + rp::kNextPoint, kFollowing);
    ee.fill(p + rp::kCleared, rp::kClearedSize, 0);
    // The kFlagKept bits stay as the slot had them; the other flags are cleared.
    ee.write16(p + rp::kFlags, ee.read16(p + rp::kFlags) & rp::kFlagKept);
    return static_cast<std::int16_t>(after + 1);
}

// Returns the index of the entry that moved into the gap, or the new last index if the last entry
// went: deleting 3 of 4 entries' indices 0 to 3 returns 2. Deleting the sole entry returns -1, the
// same value as a refused index.
std::int16_t FrontEnd::route_delete_entry(std::uint32_t route, std::int16_t index) const {
    const std::int16_t count = s16(ee, route + rr::kCount);
    if (index < 0 || index >= count || count <= 0) return -1;
    // Runs upwards, the reverse of the insertion, because the entries move down by one.
    for (std::int32_t i = index + 1; i < count; ++i)
        for (std::uint32_t k = 0; k < kEntrySize; ++k)
            ee.write8(entry(ee, route, i - 1) + k, ee.read8(entry(ee, route, i) + k));
    const auto left = static_cast<std::int16_t>(count - 1);
    ee.write16(route + rr::kCount, static_cast<std::uint16_t>(left));
    return index < left ? index : static_cast<std::int16_t>(left - 1);
}

std::int32_t FrontEnd::route_copy(std::uint32_t destination, std::uint32_t source) const {
    const std::int16_t count = s16(ee, source + rr::kCount);
    // Tested before any write, so a destination that is too small keeps its old route. The
    // destination's own table address and capacity are never replaced.
    if (s16(ee, destination + rr::kCapacity) < count) return -1;
    const std::uint32_t to = ee.read32(destination + rr::kTable), from = ee.read32(source + rr::kTable);
    for (std::uint32_t k = 0; k < kEntrySize * static_cast<std::uint32_t>(count > 0 ? count : 0); ++k)
        ee.write8(to + k, ee.read8(from + k));
    ee.write16(destination + rr::kCount, static_cast<std::uint16_t>(count));
    ee.write32(destination + rr::kCarried12, ee.read32(source + rr::kCarried12));
    ee.write16(destination + rr::kCarried6, ee.read16(source + rr::kCarried6));
    ee.write16(destination + rr::kCarried10, ee.read16(source + rr::kCarried10));
    return 0;
}

// Bounds are inclusive. Besides clamping, it resets the cleared fields and flags and leaves each
// label on one entry at most.
void FrontEnd::route_clamp_waypoints(std::uint32_t route, std::int16_t x0, std::int16_t z0, std::int16_t x1,
                                     std::int16_t z1) const {
    std::array<std::int32_t, 6> holder;
    holder.fill(-1);
    const std::int16_t count = s16(ee, route + rr::kCount);
    for (std::int16_t i = 0; i < count; ++i) {
        const std::uint32_t p = entry(ee, route, i);
        const std::int16_t x = s16(ee, p + rp::kCellX), z = s16(ee, p + rp::kCellZ);
        // With x0 = 2 and x1 = 9, 12 becomes 9 and -1 becomes 2.
        ee.write16(p + rp::kCellX, static_cast<std::uint16_t>(x > x1 ? x1 : x < x0 ? x0 : x));
        ee.write16(p + rp::kCellZ, static_cast<std::uint16_t>(z > z1 ? z1 : z < z0 ? z0 : z));
        ee.fill(p + rp::kCleared, rp::kClearedSize, 0);
        ee.write16(p + rp::kFlags, ee.read16(p + rp::kFlags) & (rp::kPathPoint | rp::kFlagKept));
        const std::uint8_t label = ee.read8(p + rp::kMode);
        if (label >= kNoLabel) continue;  // no label, or not one
        // The last entry with a label keeps it: if entries 1 and 4 both have label 2, entry 1 is
        // set to 5.
        if (holder[label] != -1) ee.write8(entry(ee, route, holder[label]) + rp::kMode, kNoLabel);
        holder[label] = i;
    }
}

// Index 0 and an index out of range both give -1.
std::int16_t FrontEnd::route_previous_index(std::uint32_t route, std::int16_t index) const {
    return index >= 0 && index < s16(ee, route + rr::kCount) ? static_cast<std::int16_t>(index - 1) : -1;
}

// Deletes path points on both sides of entry b and returns the index b has afterwards; a negative
// b comes back unchanged.
std::int16_t FrontEnd::route_strip_path_points(std::uint32_t route, std::int16_t b) const {
    const std::int32_t c = route_next_waypoint(route, b);
    if (c != -1) {
        // c does not advance, because each deletion moves the following entry into it. A refused
        // deletion ends the loop.
        while (route_is_path_point(route, c))
            if (route_delete_entry(route, static_cast<std::int16_t>(c)) == -1) break;
    }
    if (b >= 0) {
        // Each deletion moves entry b down one place, and the returned index follows it. With b =
        // 3 and path points at 1 and 2, b becomes 2, then 1, and stops if entry 0 is a waypoint.
        // The test for 0 keeps b - 1 from going negative.
        while (b < s16(ee, route + rr::kCount) && b != 0 && route_is_path_point(route, b - 1)) {
            b = route_delete_entry(route, static_cast<std::int16_t>(b - 1));
            if (b < 0) break;
        }
    }
    return b;
}

}  // namespace mr
