// Route paths on the ROUTE SETUP map: the waypoint link rule, the 8-direction cell line between two
// waypoints, the per-route cache of path cells (a segment per waypoint, rebuilt only when its
// waypoint changed, dropped when its waypoint left the route, the list kept packed) and its
// drawing as coloured cells lying on the terrain.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/route_view.hpp"
#include "game/frontend/map_view.hpp"
#include "game/machine/ee_float.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace mr {

namespace {

namespace pb = route_ee::path_block;
namespace cq = route_ee::cell_quad;

// List positions run from 0 to 998. Scans for used entries stop at this bound, and in
// route_map_path the fill position t and the space left, room, add up to it after each step.
constexpr std::int32_t kMaxEntries = 999;
// The selected route's colour tables (three 32-byte tables per route index, 12 bytes apart) and
// the other routes' colour bytes with their alpha flag byte.
constexpr std::uint32_t kSelectedColours = 0x371740;
// Four bytes per route index: red, green, blue and the flag byte. Drawing shifts a colour byte
// left by 7, so 1 becomes 128 and 2 becomes 256, which is then clamped to 255.
constexpr std::uint32_t kRouteColours = 0x371770;
constexpr std::uint32_t kRouteAlphaFlag = 0x371773;

// One cell step per direction code, shared with route_line_codes: even codes move along one axis,
// odd ones diagonally, so 6 is one cell towards +x and 7 is one towards both +x and +z. A change
// of order here needs the same change in the codes chosen there.
constexpr std::int8_t kCodeDx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr std::int8_t kCodeDz[8] = {1, 1, 0, -1, -1, -1, 0, 1};

std::uint32_t entry_at(std::uint32_t block, std::int32_t k) {
    return block + pb::kEntries + pb::kEntrySize * static_cast<std::uint32_t>(k);
}

// A route's waypoints and the link rule of its walks: a link below 250 names the next waypoint,
// another goes on to the following one, the last waypoint ends the walk. A link that names no
// waypoint of the route (or none the per-waypoint tables hold) ends it too.
struct RouteWalk {
    EeView ee;
    std::uint32_t points = 0;
    std::int32_t count = 0;
    std::int32_t limit = 0;  // min(count, 200)

    RouteWalk(EeView e, std::uint32_t route)
        : ee(e), points(e.read32(route + 0)), count(static_cast<std::int16_t>(e.read16(route + route_ee::kHeaderCount))) {
        // A negative count becomes 0, and next() then returns -1 for any waypoint. What next()
        // returns otherwise is below this limit, so it can index the per-waypoint tables directly.
        limit = std::clamp(count, 0, static_cast<std::int32_t>(pb::kWaypoints));
    }
    std::uint32_t point(std::int32_t i) const { return points + route_ee::kPointSize * static_cast<std::uint32_t>(i); }
    std::int16_t x(std::int32_t i) const { return static_cast<std::int16_t>(ee.read16(point(i) + route_ee::kPointX)); }
    std::int16_t z(std::int32_t i) const { return static_cast<std::int16_t>(ee.read16(point(i) + route_ee::kPointZ)); }
    // With limit 5, waypoint 2 goes back to 0 on link 0 and on to 3 on link 250; waypoint 4 on
    // link 250 gives 5, which is out of range and becomes -1. Since links may point backwards a
    // walk can loop, so callers mark the waypoints they have visited.
    std::int32_t next(std::int32_t i) const {
        if (i < 0 || i >= limit) return -1;
        const std::uint8_t link = ee.read8(point(i) + route_ee::kPointLink);
        const std::int32_t n = link < route_ee::kLastLink ? link : i + 1;
        return n < limit ? n : -1;
    }
};

// Entries in use from entry k on, up to the first free one, at most n.
std::int32_t used_from(EeView ee, std::uint32_t block, std::int32_t k, std::int32_t n) {
    // Owner -1 marks a free entry. The count takes in all later segments only because the list has
    // no gaps; a free entry in the middle would hide everything behind it.
    std::int32_t c = 0;
    while (c < n && static_cast<std::int16_t>(ee.read16(entry_at(block, k + c) + pb::kEntryOwner)) != -1) ++c;
    return c;
}

// Source and target may overlap in either direction, hence memmove. Entries left behind keep their
// old owner, so the caller has to free or refill them.
void move_entries(EeView ee, std::uint32_t block, std::int32_t from, std::int32_t to, std::int32_t n) {
    if (n <= 0 || from == to) return;
    const std::span<std::uint8_t> all = ee.span(entry_at(block, 0), pb::kEntrySize * pb::kEntryCapacity);
    std::memmove(all.data() + pb::kEntrySize * static_cast<std::size_t>(to),
                 all.data() + pb::kEntrySize * static_cast<std::size_t>(from), pb::kEntrySize * static_cast<std::size_t>(n));
}

// Clearing the owner is enough to free an entry; its quad and cell stay as they were until it is
// filled again.
void free_entries(EeView ee, std::uint32_t block, std::int32_t from, std::int32_t n) {
    for (std::int32_t k = 0; k < n; ++k) ee.write16(entry_at(block, from + k) + pb::kEntryOwner, 0xFFFF);
}

// Removes waypoint w's segment and packs the later segments down over it.
void remove_segment(const FrontEnd& fe, std::uint32_t block, std::int32_t w) {
    EeView ee = fe.ee;
    const std::int32_t used = used_from(ee, block, 0, kMaxEntries);
    std::int32_t first = 0;
    while (first < used && static_cast<std::int16_t>(ee.read16(entry_at(block, first) + pb::kEntryOwner)) != w) ++first;
    // A waypoint without a segment, such as the last one of the route, leaves the list untouched.
    if (first == used) return;
    const std::int32_t run = fe.path_run_length(entry_at(block, first), kMaxEntries - first, static_cast<std::int16_t>(w));
    const std::int32_t after = used_from(ee, block, first + run, kMaxEntries - first - run);
    // With 10 entries in use and the segment at 3 to 5, run is 3 and after is 4: entries 6 to 9
    // move to 3 to 6, then 7 to 9 are freed. The move has to come first, because the freed range
    // overlaps its source.
    move_entries(ee, block, first + run, first, after);
    free_entries(ee, block, first + after, run);
}

}  // namespace

// Unlike RouteWalk::next, a link below the limit is returned as it stands, without a comparison
// with the count, and the walk is not held to the size of the per-waypoint tables.
std::int32_t FrontEnd::route_next_waypoint(std::uint32_t route, std::int32_t i) const {
    const std::int32_t count = static_cast<std::int16_t>(ee.read16(route + route_ee::kHeaderCount));
    if (i < 0 || i >= count) return -1;
    const std::uint8_t link = ee.read8(ee.read32(route) + route_ee::kPointSize * static_cast<std::uint32_t>(i) + route_ee::kPointLink);
    if (link < route_ee::kLastLink) return link;
    return i == count - 1 ? -1 : i + 1;
}

// Writes one direction code per cell, leaving out the start cell and ending on the target cell.
// Returns the address after the last code, or 0 when the buffer fills up first; the codes written
// until then stay valid. Equal end points give no codes and return the buffer address itself.
std::uint32_t FrontEnd::route_line_codes(std::uint32_t buffer, std::int16_t capacity, std::int16_t x0, std::int16_t z0,
                                         std::int16_t x1, std::int16_t z1) const {
    const EeFpuScope fpu;
    const auto dx = static_cast<std::int16_t>(x1 - x0), dz = static_cast<std::int16_t>(z1 - z0);
    // Widened to 32 bits before abs, so that a difference of -32768 also gets a positive length.
    const std::int32_t ax = std::abs(static_cast<std::int32_t>(dx)), az = std::abs(static_cast<std::int32_t>(dz));
    const std::uint32_t limit = buffer + static_cast<std::uint32_t>(static_cast<std::int32_t>(capacity));
    std::uint32_t p = buffer;
    float m = 0.0f;
    const bool x_major = az < ax;
    const std::int32_t steps = x_major ? ax : az;
    // The longer axis advances one cell per step and the slope is the other axis' share of it; a
    // tie goes to z. With x longer, ax is at least 1. With z longer, dz of 0 means both
    // differences are 0, and the test avoids dividing by zero.
    const float slope = x_major ? ee_div(static_cast<float>(dz), static_cast<float>(ax))
                                : (dz == 0 ? 0.0f : ee_div(static_cast<float>(dx), static_cast<float>(az)));
    const bool grows = x_major ? dx > 0 : dz > 0;
    // Codes: ahead and to the positive side, ahead and to the negative side, straight ahead.
    const std::uint8_t plus = x_major ? (grows ? 7 : 1) : (grows ? 7 : 5);
    const std::uint8_t minus = x_major ? (grows ? 5 : 3) : (grows ? 1 : 3);
    const std::uint8_t ahead = x_major ? (grows ? 6 : 2) : (grows ? 0 : 4);
    for (std::int32_t s = 0; s < steps; ++s) {
        m = ee_add(m, slope);
        std::uint8_t code = ahead;
        // From (0,0) to (4,2) the slope is 0.5: m reaches 0.5, which still goes straight, then
        // 1.0, which goes diagonally and drops back to 0. The codes are 6, 7, 6, 7, four cells in
        // x and two in z.
        if (m > 0.5f) {
            code = plus;
            m = ee_sub(m, 1.0f);
        } else if (m < -0.5f) {
            code = minus;
            m = ee_add(m, 1.0f);
        }
        // Tested before the write, so a line of exactly capacity codes still succeeds.
        if (p == limit) return 0;
        ee.write8(p++, code);
    }
    return p;
}

// Measures a segment by its owner alone, which works because the entries of a waypoint stand next
// to each other. A count of zero or less gives 0.
std::int32_t FrontEnd::path_run_length(std::uint32_t entry, std::int32_t n, std::int16_t owner) const {
    std::int32_t c = 0;
    while (c < n && static_cast<std::int16_t>(ee.read16(entry + pb::kEntrySize * static_cast<std::uint32_t>(c) + pb::kEntryOwner)) == owner)
        ++c;
    return c;
}

// Brings the cached list in line with the route and returns the number of entries in use. Two
// passes take out the changed and the departed segments; a third walks the route from waypoint 0
// and inserts what is missing, so the list ends up in walk order.
std::int32_t FrontEnd::route_map_path(std::uint32_t block, std::uint32_t map, std::uint32_t route) const {
    const EeFpuScope fpu;
    const RouteWalk walk(ee, route);
    const std::uint32_t rebuild = block + pb::kRebuild, on_route = block + pb::kOnRoute;
    std::array<std::uint8_t, pb::kWaypoints> visited{};

    // Segments of changed waypoints along the route go.
    if (walk.limit > 0) {
        std::int32_t d = 0;
        // The visited test ends the walk when links lead back to an earlier waypoint; the same
        // marks then tell which waypoints are still on the route.
        for (std::int32_t n = 0; n < walk.limit && d >= 0 && visited[static_cast<std::size_t>(d)] == 0; ++n) {
            visited[static_cast<std::size_t>(d)] = 1;
            // The rebuild flag stays set here, because the insertion walk below needs it to know
            // which segments to build.
            if (ee.read8(rebuild + static_cast<std::uint32_t>(d)) != 0) remove_segment(*this, block, d);
            d = walk.next(d);
        }
    }
    // So do those of waypoints that left the route.
    for (std::uint32_t w = 0; w < pb::kWaypoints; ++w)
        if (visited[w] == 0 && ee.read8(on_route + w) == 1) remove_segment(*this, block, static_cast<std::int32_t>(w));
    // Kept for the next call, which compares its own walk with these marks to find the waypoints
    // that have left. It has to follow the loop above, which still needs the old marks.
    for (std::uint32_t w = 0; w < pb::kWaypoints; ++w) ee.write8(on_route + w, visited[w]);

    if (walk.count > 0) {
        // Without a game there is no simulation, and the quads stay as tile_cell_quad makes them.
        Simulation* sim = game != nullptr ? game->map_view().simulation.get() : nullptr;
        std::int32_t t = 0, room = kMaxEntries, d = 0;
        visited.fill(0);
        visited[0] = 1;
        for (std::int32_t iteration = 0; iteration < walk.count; ++iteration) {
            if (ee.read8(rebuild + static_cast<std::uint32_t>(d)) != 0) {
                // Cleared ahead of the work and set again below if the segment or those after it
                // do not fit, so that a later call tries again.
                ee.write8(rebuild + static_cast<std::uint32_t>(d), 0);
                if (d >= walk.count) break;
                const std::int32_t to = walk.next(d);
                // The end of the walk has no segment of its own, since a segment belongs to the
                // waypoint it starts from.
                if (to < 0) break;
                const std::uint32_t codes = block + pb::kCodes;
                const std::uint32_t end = route_line_codes(codes, static_cast<std::int16_t>(room), walk.x(d), walk.z(d),
                                                           walk.x(to), walk.z(to));
                // When the line does not fit, route_line_codes has still written room codes, so
                // the segment takes all the space that is left.
                std::int32_t n = room;
                if (end != 0) {
                    n = static_cast<std::int32_t>(end - codes);
                    // Cleared only once the line to the final waypoint has fitted.
                    if (walk.next(to) < 0) ee.write8(block + pb::kCutShort, 0);
                } else {
                    ee.write8(block + pb::kCutShort, 1);
                    ee.write8(rebuild + static_cast<std::uint32_t>(d), 1);
                }
                const std::int32_t used = used_from(ee, block, t, room);
                // Later segments shift up by n, and what would pass the end is dropped. With t
                // 100, room 899, n 20 and 890 entries in use, kept is 879: they land on 120 to 998
                // and the last 11 are lost, so the flags below are set.
                const std::int32_t kept = std::min(used, room - n);
                move_entries(ee, block, t, t + n, kept);
                if (kept < used) {
                    ee.write8(block + pb::kCutShort, 1);
                    ee.write8(rebuild + static_cast<std::uint32_t>(d), 1);
                }
                free_entries(ee, block, t, n);
                std::int16_t x = walk.x(d), z = walk.z(d);
                for (std::int32_t k = 0; k < n; ++k) {
                    const std::uint8_t code = ee.read8(codes + static_cast<std::uint32_t>(k)) & 7;
                    // The step is taken before the entry is written, so the start waypoint's own
                    // cell is not part of its segment while the target's cell is.
                    x = static_cast<std::int16_t>(x + kCodeDx[code]);
                    z = static_cast<std::int16_t>(z + kCodeDz[code]);
                    const std::uint32_t e = entry_at(block, t);
                    tile_cell_quad(e, map, x, z);
                    if (sim != nullptr) (void)settle_cell_quad(*sim, ee, e, x, z);
                    ee.write16(e + pb::kEntryX, static_cast<std::uint16_t>(x));
                    ee.write16(e + pb::kEntryZ, static_cast<std::uint16_t>(z));
                    ee.write16(e + pb::kEntryOwner, static_cast<std::uint16_t>(d));
                    --room;
                    ++t;
                }
            } else {
                // An unchanged segment is only stepped over. If it uses up the last of the room it
                // may have been cut earlier, so it is flagged for another attempt.
                const std::int32_t k = path_run_length(entry_at(block, t), room, static_cast<std::int16_t>(d));
                room -= k;
                t += k;
                if (room == 0) ee.write8(rebuild + static_cast<std::uint32_t>(d), 1);
            }
            d = walk.next(d);
            // On a closed route the segment leading back to a visited waypoint has already been
            // stored under its start when the walk stops here.
            if (d < 0 || visited[static_cast<std::size_t>(d)] != 0) break;
            visited[static_cast<std::size_t>(d)] = 1;
        }
    }

    if (static_cast<std::int16_t>(ee.read16(entry_at(block, 0) + pb::kEntryOwner)) == -1) return 0;
    return used_from(ee, block, 0, kMaxEntries);
}

void FrontEnd::route_map_draw_path(std::uint32_t block, std::uint32_t map, std::uint32_t route, std::uint8_t route_index,
                                   std::uint8_t selected, std::uint8_t near, std::uint8_t parity) const {
    if (block == 0) return;
    const EeFpuScope fpu;
    const std::uint32_t packet = ee.read32(block + pb::kPackets + 4u * (parity & 1u));
    // The write pointer goes back to the start before the checks below, so a path that is not
    // shown leaves an empty packet instead of old triangles.
    ee.write32(packet + 4, ee.read32(packet + 0));
    if (map == 0 || ee.read32(route) == 0 || ee.read8(block + pb::kShown) == 0) return;

    const std::int32_t phase0 = static_cast<std::int16_t>(ee.read16(block + pb::kPhase));
    // The cache is refreshed only when the path is shown; until then the rebuild flags simply
    // wait.
    const std::int32_t count = route_map_path(block, map, route);
    ee.write16(block + pb::kCount, static_cast<std::uint32_t>(count));

    prim_packet_begin(*boot, packet, 0x43, true);
    const std::uint32_t start = ee.read32(packet + 0);
    ee.write64(start + 32, 0x48);                                     // ALPHA_1
    ee.write64(start + 96, near != 0 ? 0x7000D : 0x30003);            // TEST_1
    ee.write64(start + 112, std::uint64_t{ee.read32(kZBufferFormat)} << 24 | 0x10000008Cull);  // ZBUF_1

    const float cx = ee.read_float(map + 0x0), cz = ee.read_float(map + 0x4);
    const std::uint32_t k = route_index & 3u;
    const std::uint8_t alpha = (ee.read8(kRouteAlphaFlag + 4 * k) & 1) != 0 ? 128 : 0;
    const std::uint32_t matrices = ee.read32(route_view_ee::kMatrices);
    std::int32_t phase = phase0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t e = entry_at(block, i);
        std::uint32_t r = 0, g = 0, b = 0;
        std::uint8_t a = alpha;
        const auto p = static_cast<std::uint32_t>(phase);
        if (route_index == selected) {
            r = ee.read8(ee.read32(kSelectedColours + 12 * k) + p);
            g = ee.read8(ee.read32(kSelectedColours + 4 + 12 * k) + p);
            b = ee.read8(ee.read32(kSelectedColours + 8 + 12 * k) + p);
        } else if (route_index == 3 && selected == 4) {
            r = 198, g = 96, b = 0, a = 64;
        } else {
            r = std::uint32_t{ee.read8(kRouteColours + 4 * k)} << 7;
            g = std::uint32_t{ee.read8(kRouteColours + 1 + 4 * k)} << 7;
            b = std::uint32_t{ee.read8(kRouteColours + 2 + 4 * k)} << 7;
        }
        // Advanced before the tile test, so cells that are skipped still use up a step and the
        // colour pattern keeps its place along the path.
        phase = (phase + 1) & 31;

        const std::int32_t x = static_cast<std::int16_t>(ee.read16(e + pb::kEntryX));
        const std::int32_t z = static_cast<std::int16_t>(ee.read16(e + pb::kEntryZ));
        if (!map_tile_placed(map, x, z)) continue;
        MapPoint pts[6];
        for (std::uint32_t c = 0; c < 6; ++c) {
            const std::uint32_t corner = e + cq::kCornerSize * ee.read8(e + cq::kTriangles + c);
            pts[c] = {ee_sub(ee.read_float(corner + 0), cx), ee_add(ee.read_float(corner + 4), -1.0f),
                      ee_sub(ee.read_float(corner + 8), cz)};
        }
        // Needed because a shifted colour byte can reach 256, which would become 0 in eight bits.
        const auto clamp = [](std::uint32_t v) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255)); };
        map_triangle(packet, pts[0], pts[1], pts[2], clamp(r), clamp(g), clamp(b), a,
                     matrices);
        map_triangle(packet, pts[3], pts[4], pts[5], clamp(r), clamp(g), clamp(b), a, matrices);
    }
    prim_packet_end(*boot, packet, 0x4441);
    // Starting one step lower next time gives cell i the colour step that cell i - 1 had, so the
    // pattern runs towards the end of the path. From 0 it wraps to 31.
    ee.write16(block + pb::kPhase, static_cast<std::uint32_t>((phase0 - 1) & 31));
}

}  // namespace mr
