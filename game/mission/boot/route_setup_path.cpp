// ROUTE SETUP's path between two neighbouring waypoints: the mission's one-shot grid search run on
// the front end's map view, its cells inserted into the route as path points, and what the search
// changed in the view's path state written back into the front end's EE RAM.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/map_view.hpp"
#include "game/frontend/route_setup_work.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/machine/world.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/squads/path/path_jobs.hpp"

#include <algorithm>
#include <vector>

namespace mr {

namespace {

namespace rp = route_point_field;
namespace rr = route_row_field;

constexpr std::int32_t kMaxPathCells = 256;

// Reads with sign, so that a stored 0xFFFF compares equal to -1.
std::int16_t s16(EeView ee, std::uint32_t address) { return static_cast<std::int16_t>(ee.read16(address)); }

// Stops at the shorter of count and the vector, so a short result leaves the bytes behind it
// untouched.
void copy_out(EeView ee, std::uint32_t to, const std::vector<std::uint8_t>& bytes, std::size_t count) {
    for (std::size_t k = 0; k < count && k < bytes.size(); ++k) ee.write8(to + static_cast<std::uint32_t>(k), bytes[k]);
}

}  // namespace

// Searches from one table entry to another, then inserts the cells found one after the other
// behind the first. Without a path the route stays as it is and the no-path word is set.
void FrontEnd::route_setup_path(std::uint32_t work, std::int16_t from, std::int16_t to, bool follow) const {
    Game& g = require_game("route_setup_path");
    const std::uint32_t route = ee.read32(work + route_ee::kWorkHeader);
    const std::uint32_t changes = ee.read32(work + route_ee::kWorkPathBlock) + route_ee::path_block::kRebuild;
    const std::uint32_t table = ee.read32(route + rr::kTable);
    const auto cell = [&](std::int32_t i, std::size_t field) {
        return s16(ee, table + static_cast<std::uint32_t>(RoutePoint::kSize) * static_cast<std::uint32_t>(i) +
                           static_cast<std::uint32_t>(field));
    };
    // Marks the entry and all slots after it for rebuilding, whatever the search gives; the inner
    // test keeps a negative start from writing below the array.
    for (std::int32_t i = from; i < static_cast<std::int32_t>(route_ee::path_block::kWaypoints); ++i)
        if (i >= 0) ee.write8(changes + static_cast<std::uint32_t>(i), 1);
    // Removes the cells of an earlier search, since the copy below writes only as many bytes as
    // the new one returned.
    ee.fill(route_ee::kPathBuffer, route_ee::kPathBufferSize, 0);

    EeRamView& view = g.map_view();
    bool found = false;
    if (!try_import_path_grids(*view.ee_ram, *view.world)) {
        note_once("FUN_00209750: the front end has no passability grid; no path between the waypoints");
    } else {
        Simulation& sim = *view.simulation;
        World& w = *view.world;
        const std::int16_t fx = cell(from, rp::kCellX), fz = cell(from, rp::kCellZ);
        const std::int16_t tx = cell(to, rp::kCellX), tz = cell(to, rp::kCellZ);
        // The job is queued before the search runs, and the job, work and global bytes are copied
        // back afterwards even when no path was found.
        queue_path_job(sim, static_cast<std::uint16_t>(fx), static_cast<std::uint16_t>(fz),
                       static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(tz), 0, 0);
        std::vector<std::uint8_t> cells;
        const auto& search = g.map_view_cache().path_search;
        // A search routine held in the map view cache takes the place of find_path, with the same
        // arguments and result.
        found = search ? search(sim, fx, fz, tx, tz, cells) : find_path(sim, fx, fz, tx, tz, cells);

        copy_out(ee, route_ee::kPathBuffer, cells, route_ee::kPathBufferSize);
        copy_out(ee, w.path_jobs_address, w.path_jobs, w.path_jobs.size());
        copy_out(ee, w.path_work_address, w.path_work, w.path_work.size());
        copy_out(ee, world_ee::kPathGlobals, std::vector<std::uint8_t>(w.path_globals.begin(), w.path_globals.end()),
                 w.path_globals.size());

        if (found) {
            std::int16_t cur = from;
            for (std::int32_t k = 0; k < kMaxPathCells; ++k) {
                ee.write8(changes + static_cast<std::uint32_t>(cur), 1);
                const std::uint32_t p = route_ee::kPathBuffer + route_ee::kPathBufferCell * static_cast<std::uint32_t>(k);
                const std::int16_t x = s16(ee, p), z = s16(ee, p + 2);
                // Ends at the -1 marker or at the target, which already has its own entry: cells
                // (3,2), (4,2), (5,2) with target (5,2) insert two points.
                if (x == -1 || (x == tx && z == tz)) break;
                // Insertion can fail with -1; the points added so far then stay, the free count
                // becomes 0xFFFF, and the call still counts as a found path.
                const std::int16_t n = route_insert_entry(route, cur);
                if (n == -1) {
                    ee.write16(route_ee::kFreeWaypoints, 0xFFFF);
                    break;
                }
                // The free count is taken anew after each insertion, as capacity less the entries
                // in use.
                ee.write16(route_ee::kFreeWaypoints,
                           static_cast<std::uint16_t>(s16(ee, route + rr::kCapacity) - s16(ee, route + rr::kCount)));
                const std::uint32_t e = table + static_cast<std::uint32_t>(RoutePoint::kSize) * static_cast<std::uint32_t>(n);
                ee.write16(e + rp::kCellX, static_cast<std::uint16_t>(x));
                ee.write16(e + rp::kCellZ, static_cast<std::uint16_t>(z));
                // The path-point bit is added to whatever flags the new entry already has.
                ee.write16(e + rp::kFlags, ee.read16(e + rp::kFlags) | rp::kPathPoint);
                if (follow) {
                    // Selects the waypoint that comes after the new point; -1 means there is none
                    // and the selection stays.
                    const std::int32_t m = route_next_waypoint(route, n);
                    if (m != -1) select_waypoint(work, static_cast<std::int16_t>(m));
                }
                // The next cell goes in behind this one, which keeps the points in the order of
                // the search.
                cur = n;
            }
            return;
        }
    }
    // Reached both without a passability grid and after a search that found nothing.
    ee.write16(route_ee::kNoPath, 1);
    if (from >= 0) ee.write8(changes + static_cast<std::uint32_t>(from), 1);
}

}  // namespace mr
