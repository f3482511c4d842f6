// ROUTE SETUP's route tables and selection: the route lists and header table in the work area, the
// squads the stage routes, a squad's route with its path block and display state, the selected
// waypoint with an edit copy whose inherited bytes are resolved, and which paths are shown.
#include "game/frontend/route_tables.hpp"

#include "game/frontend/front_end.hpp"

namespace mr {

using namespace route_ee;

namespace {

// Stores the shown byte of each route path block (m), the selected one's (1) and the map window's.
void show_paths(EeView ee, std::uint32_t w, std::uint32_t selected_block, std::uint8_t m) {
    // The loop takes path block addresses from consecutive slots 0 up to the route count, so those
    // slots must hold valid blocks before this runs.
    const std::uint32_t routes = ee.read8(w + kWorkPathRoutes);
    for (std::uint32_t i = 0; i < routes; ++i)
        ee.write8(ee.read32(w + kWorkPathBlocks + 4 * i) + kPathShown, m);
    // Written after the loop so that the selected block stays shown even when m is 0 has just
    // hidden it along with the others.
    ee.write8(selected_block + kPathShown, 1);
    ee.write8(ee.read32(w + kWorkMapWindow) + kMapWindowRoutesShown, m);
}

// Waypoint i of the array of the route whose header address is at the selection word.
std::uint32_t selected_route_point(EeView ee, std::int32_t i) {
    // Two loads: the selection word gives the header, and the header's first word gives the array.
    // The index must not be negative, since -1 would address the 16 bytes before the array.
    const std::uint32_t header = ee.read32(kSelectedHeader);
    return ee.read32(header) + kPointSize * static_cast<std::uint32_t>(i);
}

}  // namespace

// Each squad k owns nibble k of the sortie word, and a value of 7 in its low three bits leaves it
// out; the nibble's top bit is ignored. For 0x7170, nibbles 0 and 2 hold 0 and 1, so the bytes 0
// and 2 are written and 2 is returned. Bytes past the count keep their old contents.
std::int32_t FrontEnd::list_player_squads(std::uint32_t out) const {
    const std::uint16_t word = stage_sortie_word();
    std::int32_t count = 0;
    for (std::uint32_t k = 0; k < 4; ++k)
        if (((word >> (4 * k)) & 7) != 7) ee.write8(out + static_cast<std::uint32_t>(count++), k);
    return count;
}

void FrontEnd::route_tables_init(std::uint32_t w) const {
    for (std::uint32_t k = 0; k < 3; ++k) ee.write32(w + kWorkRouteLists + 4 * k, kRouteLists[k]);
    ee.write32(w + kWorkHeaders, kHeaders);
    const std::int32_t count = list_player_squads(w + kWorkSquads);
    ee.write16(w + kWorkSquadCount, static_cast<std::uint32_t>(count));
    // Runs after the squad list is filled, because a nonzero variant starts on the list's first
    // squad; variant 0 starts on squad 0.
    ee.write8(w + kWorkSquad, ee.read8(w + kWorkVariant) != 0 ? ee.read8(w + kWorkSquads) : 0);
    map_window_show_routes(ee.read32(w + kWorkMapWindow), -1);
}

void FrontEnd::route_select(std::uint32_t w) const {
    // Only the array words are rewritten; counts and limits stay. Kind 1, for instance, gets
    // 0x3755D0 + 0xC80 = 0x376250.
    for (std::uint32_t k = 0; k < kRouteKinds; ++k)
        ee.write32(kHeaders + kHeaderSize * k, kPoints + kArrayStride * k);
    const std::uint32_t u = ee.read8(w + kWorkSquad);
    tint_bank_chain(ee.read32(w + kWorkFocus), static_cast<std::uint8_t>(u));
    const std::uint32_t header = ee.read32(w + kWorkHeaders) + kHeaderSize * u;
    ee.write32(w + kWorkHeader, header);
    ee.write32(w + kWorkArray, ee.read32(header));
    if (ee.read8(w + kWorkVariant) == 0) {
        ee.write32(w + kWorkListEntry, ee.read32(w + kWorkSecondTable) + 16 * u);
    } else {
        // There are only three route lists, so a squad of 3 or more leaves the list entry word as
        // it was.
        if (u < 3)
            ee.write32(w + kWorkListEntry,
                       ee.read32(w + kWorkRouteLists + 4 * u) + 16 * ee.read8(w + kWorkListIndex + u));
        map_window_show_routes(ee.read32(w + kWorkSquadWindow), ee.read8(kSquadListBytes + u));
    }
    const std::uint32_t block = ee.read32(w + kWorkPathBlocks + 4 * u);
    ee.write32(w + kWorkPathBlock, block);
    show_paths(ee, w, block, ee.read8(w + kWorkDisplayMode) != kModeSelectedOnly ? 1 : 0);

    // The cleared range also covers the header word and the edit copy, so this has to come before
    // the writes below.
    ee.fill(kSelectedSquad, kSelectionSize, 0);
    ee.write16(kSelectedSquad, u);
    ee.write16(kFreeWaypoints,
               static_cast<std::uint32_t>(static_cast<std::int16_t>(ee.read16(header + kHeaderLimit)) -
                                          static_cast<std::int16_t>(ee.read16(header + kHeaderCount))));
    ee.write32(kSelectedHeader, header);
    ee.write16(kFreePathCells,
               static_cast<std::uint32_t>(static_cast<std::int32_t>(kPathCells) -
                                          static_cast<std::int16_t>(ee.read16(block + kPathEntries))));
    // Comes last because it reads the header and array words stored above; it also turns the
    // cleared waypoint index 0 into -1.
    select_waypoint(w, -1);
}

void FrontEnd::select_waypoint(std::uint32_t w, std::int16_t i) const {
    const std::uint32_t u = ee.read8(w + kWorkSquad);
    ee.write16(w + kWorkWaypoint, static_cast<std::uint16_t>(i));
    ee.write16(w + kWorkRouteWaypoint + 2 * u, static_cast<std::uint16_t>(i));
    const auto plain = [&](std::uint32_t point) { return (ee.read16(point + kPointFlags) & 1) == 0; };
    const std::uint32_t array = ee.read32(w + kWorkArray);
    // Choosing no waypoint or a flagged one keeps the squad's earlier remembered index.
    if (i != -1 && plain(array + kPointSize * static_cast<std::uint32_t>(i)))
        ee.write16(w + kWorkLastPlain + 2 * u, static_cast<std::uint16_t>(i));
    const std::int32_t count =
        static_cast<std::int16_t>(ee.read16(ee.read32(w + kWorkHeader) + kHeaderCount));
    const std::int32_t last = static_cast<std::int16_t>(ee.read16(w + kWorkLastPlain + 2 * u));
    // The remembered index is clamped on every call, even for -1, as the count may have shrunk:
    // with 5 waypoints, a remembered 7 becomes 4.
    if (last > count - 1)
        ee.write16(w + kWorkLastPlain + 2 * u, static_cast<std::uint32_t>(count - 1));
    else if (last < 0)
        ee.write16(w + kWorkLastPlain + 2 * u, 0);

    // Starts at -1, so it stays that way when nothing or a flagged waypoint is selected.
    ee.write16(kSelectedPlain, 0xFFFF);
    if (i != -1) {
        const std::uint32_t point = selected_route_point(ee, i);
        if (plain(point)) ee.write16(kSelectedPlain, static_cast<std::uint16_t>(i));
        for (std::uint32_t k = 0; k < kPointSize; ++k) ee.write8(kEditCopy + k, ee.read8(point + k));
        // An inherited byte takes the nearest earlier waypoint's that is not inherited.
        for (const std::uint32_t field : {kPointByte6, kPointByte7}) {
            if (ee.read8(kEditCopy + field) != kInherited) continue;
            // With bytes 1, 2, 2 and i = 2, waypoint 1 is skipped and waypoint 0 supplies 1. If no
            // earlier waypoint has its own value, the copy keeps 2. The route's own bytes are not
            // changed.
            for (std::int32_t j = i - 1; j >= 0; --j) {
                const std::uint8_t v = ee.read8(selected_route_point(ee, j) + field);
                if (v == kInherited) continue;
                ee.write8(kEditCopy + field, v);
                break;
            }
        }
    }
    // Must precede the settings copy, which finds its waypoint through this word.
    ee.write16(kSelectedWaypoint, static_cast<std::uint16_t>(i));
    copy_waypoint_settings(w);
}

void FrontEnd::copy_waypoint_settings(std::uint32_t w) const {
    // With no waypoint selected, the settings bytes keep their previous values.
    if (static_cast<std::int16_t>(ee.read16(w + kWorkWaypoint)) == -1) return;
    const std::uint32_t r = selected_route_point(ee, static_cast<std::int16_t>(ee.read16(kSelectedWaypoint)));
    const std::uint32_t from[] = {kPointByte5,  kPointByte6,     kPointByte7,
                                  kPointMarker, kPointDirection, kPointLink};
    // Read from the route itself and not from the edit copy, so an inherited byte arrives here
    // still as 2.
    for (std::uint32_t k = 0; k < 6; ++k) ee.write8(kWaypointSettings + k, ee.read8(r + from[k]));
    // The seventh byte is flag bit 1 alone: flags of 3 give 1, flags of 1 give 0.
    ee.write8(kWaypointSettings + 6, (ee.read16(r + kPointFlags) >> 1) & 1);
}

void FrontEnd::set_route_display_mode(std::uint32_t w, std::uint8_t mode) const {
    ee.write8(w + kWorkDisplayMode, mode);
    // Uses the path block stored by route_select, so a route must have been selected first.
    show_paths(ee, w, ee.read32(w + kWorkPathBlock), mode != kModeSelectedOnly ? 1 : 0);
}

}  // namespace mr
