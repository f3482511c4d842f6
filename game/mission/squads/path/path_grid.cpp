/*
 * Routes over the world's cell grid are found here by spreading step costs out from the goal and
 * then walking back down them from the start. Two byte stores of 16-bit cells are shared:
 * passability is only read, while path_work is scratch that holds walls, probe marks and costs in
 * turn. A caller therefore prepares path_work with the fill and mark functions before
 * path_wave_search, which overwrites it. The search turns the traced cells into waypoints, passes
 * them through smooth_route and stores the outcome in the fixed slots of path_out. Cells are
 * addressed as z * stride + x throughout.
 */
#include "game/mission/squads/path/path_grid.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace mr {
namespace {

// The stride, not the width of grid_bounds, sets the row length, so this can count cells that
// inside_grid_bounds rejects.
std::int32_t grid_cells(const World& w) { return w.grid_rows * w.pass_grid_stride; }

// A 16-bit cell of a byte store; false when the index lies outside the grid or the store.
bool cell_in(const World& w, const std::vector<std::uint8_t>& store, std::int32_t index) {
    // The store may be shorter than the grid, so both bytes of the cell are checked against its
    // size: index 5 needs 12 bytes.
    return index >= 0 && index < grid_cells(w) && static_cast<std::size_t>(index) * 2 + 2 <= store.size();
}
// Does no range check; callers establish the index with cell_in first. The memcpy avoids reading a
// byte buffer through a 16-bit pointer.
std::uint16_t cell_get(const std::vector<std::uint8_t>& store, std::int32_t index) {
    std::uint16_t v;
    std::memcpy(&v, store.data() + static_cast<std::size_t>(index) * 2, 2);
    return v;
}
void cell_put(std::vector<std::uint8_t>& store, std::int32_t index, std::uint16_t v) {
    std::memcpy(store.data() + static_cast<std::size_t>(index) * 2, &v, 2);
}

bool blocked(std::uint16_t pass) { return (pass & kPassBlocked) != 0; }

struct Cell {
    std::int32_t x;
    std::int32_t z;
};

// A straight walk over the grid from a to b: the last cell reached, or b itself when the major
// coordinate gets there (b is never tested). The walk tests each cell from a on with `open` and
// ends before the first one that is not; a closed first cell ends it at a.
template <class Open>
Cell straight_walk(const Simulation& sim, Cell a, Cell b, Open open) {
    // With an end out of bounds nothing is tested and a comes back, so a caller sees the same
    // result as for a closed first cell.
    if (!inside_grid_bounds(sim, a.x, a.z) || !inside_grid_bounds(sim, b.x, b.z)) return a;
    const std::int32_t dx = b.x - a.x;
    const std::int32_t dz = b.z - a.z;
    // The longer axis advances one cell per step, which keeps the slope within -1 to 1 and leaves
    // no gaps. A tie goes to z.
    const bool x_major = std::abs(dz) < std::abs(dx);
    const std::int32_t major_end = x_major ? b.x : b.z;
    const std::int32_t major_step = (x_major ? dx : dz) > 0 ? 1 : -1;
    // Minor cells per major step. On the z branch dz is 0 only when dx is 0 too, so the guard
    // prevents 0/0 for a walk that starts at its end.
    const float slope = x_major ? ee_div(static_cast<float>(dz), static_cast<float>(std::abs(dx)))
                                : (dz == 0 ? 0.0f : ee_div(static_cast<float>(dx), static_cast<float>(std::abs(dz))));
    std::int32_t major = x_major ? a.x : a.z;
    // Starting half a cell in makes the truncation below round to the nearest cell. From (0,0) to
    // (4,2) the slope is 0.5 and minor runs 0.5, 1.0, 1.5, 2.0, so the cells tested are (0,0),
    // (1,1), (2,1) and (3,2).
    float minor = ee_add(static_cast<float>(x_major ? a.z : a.x), 0.5f);
    Cell prev = a;
    for (;;) {
        if (major == major_end) return b;
        const auto m = static_cast<std::int32_t>(minor);
        const Cell c = x_major ? Cell{major, m} : Cell{m, major};
        if (!open(c)) return prev;
        prev = c;
        major += major_step;
        minor = ee_add(minor, slope);
    }
}

// One entry more than the longest wave, because each list ends with a -1 marker.
constexpr std::int32_t kWaveCapacity = 4096;
constexpr std::int32_t kWaveMaxCells = 4095;
constexpr std::int32_t kWaveLimit = 32760;
// The trace continues while the turn count is at most this, so it can record 512 turns.
constexpr int kTurnLimit = 511;

}  // namespace

bool inside_grid_bounds(const Simulation& sim, std::int32_t x, std::int32_t z) {
    const auto& b = sim.world().grid_bounds;
    // Bounds are ordered low x, high x, low z, high z, with both high values exclusive.
    return x >= b[0] && x < b[1] && z >= b[2] && z < b[3];
}

namespace {
// One cell of a store, or `outside` with a report when the index lies outside the grid.
std::uint16_t read_cell(Simulation& sim, const std::vector<std::uint8_t>& store, std::int32_t index, const char* report,
                        std::uint16_t outside) {
    if (!cell_in(sim.world(), store, index)) {
        sim.report_not_ported(report, -1);
        return outside;
    }
    return cell_get(store, index);
}

// The byte offset of route slot i; out of range throws.
std::size_t route_offset(const std::vector<std::uint8_t>& out, int i) {
    const std::size_t o = static_cast<std::size_t>(i) * kWaypointBytes;
    // The size test matters as well as the slot count, since path_out may hold fewer bytes than
    // all the slots need.
    if (i < 0 || i >= kRouteSlots || o + kWaypointBytes > out.size()) throw std::out_of_range("route slot");
    return o;
}
}  // namespace

std::uint16_t passability_at(Simulation& sim, std::int32_t index) {
    // Reads outside the grid count as blocked, so line walks stop there instead of running on.
    return read_cell(sim, sim.world().passability, index, "passability read outside the grid", kPassBlocked);
}

void path_grid_write(Simulation& sim, std::int32_t index, std::uint16_t value) {
    World& w = sim.world();
    if (!cell_in(w, w.path_work, index)) {
        sim.report_not_ported("path grid write outside the grid", -1);
        return;
    }
    cell_put(w.path_work, index, value);
}

std::uint16_t path_grid_read(Simulation& sim, std::int32_t index) {
    // Outside cells read as walls.
    return read_cell(sim, sim.world().path_work, index, "path grid read outside the grid", kPathWall);
}

void fill_path_grid(Simulation& sim, std::uint16_t value) {
    World& w = sim.world();
    const std::int32_t n = grid_cells(w);
    if (n <= 0) return;
    // If the last cell fits, every lower index does too, so one check replaces n of them.
    // Otherwise the checked writer stores what fits and reports each cell that does not.
    if (!cell_in(w, w.path_work, n - 1)) {
        for (std::int32_t i = 0; i < n; ++i) path_grid_write(sim, i, value);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) cell_put(w.path_work, i, value);
}

// Cells that are not blocked keep their value, so this has to follow fill_path_grid; the other
// order would erase the walls.
void mark_path_walls(Simulation& sim, std::uint16_t value) {
    World& w = sim.world();
    const std::int32_t n = grid_cells(w);
    if (n <= 0) return;
    if (!cell_in(w, w.path_work, n - 1) || !cell_in(w, w.passability, n - 1)) {
        for (std::int32_t i = 0; i < n; ++i)
            if (blocked(passability_at(sim, i))) path_grid_write(sim, i, value);
        return;
    }
    for (std::int32_t i = 0; i < n; ++i)
        if (blocked(cell_get(w.passability, i))) cell_put(w.path_work, i, value);
}

void mark_member_cells(Simulation& sim, std::uint16_t value) {
    World& w = sim.world();
    const std::int32_t stride = w.pass_grid_stride;
    for (int g = 0; g < w.group_count; ++g) {
        SquadAiRecord& rec = w.squad_ai.at(static_cast<std::size_t>(g)).record;
        for (int k = 0; k < 3; ++k) {
            const SquadMember m{&rec, static_cast<std::size_t>(k) * SquadAiRecord::kMemberSize};
            if (!m.active()) continue;
            const std::int16_t state = m.s16(squad_member::kUnitState);
            // Members in other states leave no mark on the grid.
            if (state != 3 && state != 11 && state != 20) continue;
            const std::int32_t cx = m.s16(squad_member::kCellX);
            const std::int32_t cz = m.s16(squad_member::kCellZ);
            if (!inside_grid_bounds(sim, cx, cz)) continue;
            const std::int32_t n = cz * stride + cx;
            path_grid_write(sim, n, value);
            // The remainder tells how far into a ten-unit span the member stands. Near an edge (0
            // to 3 or 7 to 9) the neighbour on that side is marked as well; 4 to 6 marks nothing
            // more.
            const std::int32_t tx = m.s32(squad_member::kX) % 10;
            const std::int32_t tz = m.s32(squad_member::kZ) % 10;
            std::int32_t c = n;
            if (tx >= 7) {
                c = n + 1;
                path_grid_write(sim, c, value);
            } else if (tx <= 3) {
                c = n - 1;
                path_grid_write(sim, c, value);
            }
            // The z neighbour is taken from c, which may already have moved sideways. With
            // remainders 8 in x and 2 in z the marked cells are n, n + 1 and n + 1 - stride, so
            // the third is a diagonal neighbour of n.
            if (tz >= 7)
                path_grid_write(sim, c + stride, value);
            else if (tz <= 3)
                path_grid_write(sim, c - stride, value);
        }
    }
}

void fill_path_rect(Simulation& sim, std::uint16_t blocked_value, std::uint16_t open_value, std::int32_t x1,
                    std::int32_t z1, std::int32_t x2, std::int32_t z2) {
    const World& w = sim.world();
    const auto& b = w.grid_bounds;
    // The corners may come in any order. Clamping to the bounds, with 1 taken off the exclusive
    // high ends, leaves an empty loop when the rectangle lies wholly outside.
    const std::int32_t xl = std::max(std::min(x1, x2), b[0]);
    const std::int32_t xh = std::min(std::max(x1, x2), b[1] - 1);
    const std::int32_t zl = std::max(std::min(z1, z2), b[2]);
    const std::int32_t zh = std::min(std::max(z1, z2), b[3] - 1);
    const std::int32_t stride = w.pass_grid_stride;
    for (std::int32_t z = zl; z <= zh; ++z)
        for (std::int32_t x = xl; x <= xh; ++x) {
            const std::int32_t i = z * stride + x;
            path_grid_write(sim, i, blocked(passability_at(sim, i)) ? blocked_value : open_value);
        }
}

PathWaypoint route_slot(const Simulation& sim, int i) {
    const auto& out = sim.world().path_out;
    const std::size_t o = route_offset(out, i);
    PathWaypoint w;
    // Fields are copied one by one at offsets 0, 2 and 4, so the stored layout does not depend on
    // how the compiler lays out PathWaypoint.
    std::memcpy(&w.x, out.data() + o, 2);
    std::memcpy(&w.z, out.data() + o + 2, 2);
    std::memcpy(&w.heading, out.data() + o + 4, 2);
    return w;
}

void set_route_slot(Simulation& sim, int i, const PathWaypoint& w) {
    auto& out = sim.world().path_out;
    const std::size_t o = route_offset(out, i);
    std::memcpy(out.data() + o, &w.x, 2);
    std::memcpy(out.data() + o + 2, &w.z, 2);
    std::memcpy(out.data() + o + 4, &w.heading, 2);
}

std::uint32_t probe_line(Simulation& sim, std::int32_t from_x, std::int32_t from_z, std::int32_t to_x,
                         std::int32_t to_z) {
    const std::int32_t stride = sim.world().pass_grid_stride;
    // The test also marks: every open cell passed is written as probed before the walk moves on.
    // The destination stays unmarked when reached, because straight_walk returns it untested.
    const Cell end = straight_walk(sim, Cell{from_x, from_z}, Cell{to_x, to_z}, [&](Cell c) {
        const std::int32_t i = c.z * stride + c.x;
        if (blocked(passability_at(sim, i))) return false;
        path_grid_write(sim, i, kPathProbed);
        return true;
    });
    return pack_cell(end.x, end.z);
}

// Takes the same walk as probe_line but leaves path_work untouched.
std::uint32_t walk_open_line(Simulation& sim, std::int32_t from_x, std::int32_t from_z, std::int32_t to_x,
                             std::int32_t to_z) {
    const std::int32_t stride = sim.world().pass_grid_stride;
    const Cell end = straight_walk(sim, Cell{from_x, from_z}, Cell{to_x, to_z},
                                   [&](Cell c) { return !blocked(passability_at(sim, c.z * stride + c.x)); });
    return pack_cell(end.x, end.z);
}

// Drops waypoints that can be skipped in a straight line. Sight is tested on path_work, not
// passability, so walls marked there by callers count too. The list is replaced in place and its
// new length returned.
int smooth_route(Simulation& sim, std::vector<PathWaypoint>& waypoints, std::int32_t anchor_x, std::int32_t anchor_z) {
    const std::size_t n = waypoints.size();
    if (n == 0) return 0;
    std::vector<PathWaypoint> out;
    out.reserve(n);
    out.push_back(waypoints[0]);
    Cell anchor{anchor_x, anchor_z};
    for (std::size_t j = 1; j < n; ++j) {
        const Cell target{waypoints[j].x, waypoints[j].z};
        const Cell end = straight_walk(sim, anchor, target, [&](Cell c) {
            return path_grid_read(sim, c.z * sim.world().pass_grid_stride + c.x) != kPathWall;
        });
        if (end.x == target.x && end.z == target.z) {
            // The target is visible from the anchor, so it replaces the waypoint before it,
            // heading included.
            out.back() = waypoints[j];
        } else {
            out.push_back(waypoints[j]);
            // The previous waypoint was the last one visible, so it stays and becomes the new
            // anchor. With S seeing B but not C, the output becomes B, C and sight is next tested
            // from B.
            anchor = Cell{waypoints[j - 1].x, waypoints[j - 1].z};
        }
    }
    waypoints = std::move(out);
    return static_cast<int>(waypoints.size());
}

std::uint32_t path_wave_search(Simulation& sim, std::int32_t from_x, std::int32_t from_z, std::int32_t to_x,
                               std::int32_t to_z) {
    // This stored value is what a failed search returns, unless the trace has already passed a
    // turn.
    std::uint32_t result = sim.ram().read32(world_ee::kPathSearchResult);
    if (!inside_grid_bounds(sim, from_x, from_z) || !inside_grid_bounds(sim, to_x, to_z)) return result;
    const std::int32_t stride = sim.world().pass_grid_stride;

    PathWaypoint first = route_slot(sim, 0);
    // Slot 0 is set to (-1, -1) before searching and keeps that if the search gives up. An
    // endpoint out of bounds returns earlier and leaves the old route as it was.
    first.x = -1;
    first.z = -1;
    set_route_slot(sim, 0, first);
    const std::int32_t goal = to_z * stride + to_x;
    const std::int32_t start = from_z * stride + from_x;
    path_grid_write(sim, goal, kPathGoal);

    std::vector<std::int32_t> current(kWaveCapacity, -1);
    std::vector<std::int32_t> next(kWaveCapacity, -1);
    current[0] = goal;
    std::int32_t limit = 9999;
    bool more = true;
    std::int32_t waves = 0;
    // Neighbour offsets with the wall bit each orthogonal one sets, and the bits a diagonal needs clear.
    const std::int32_t ortho[4] = {-1, 1, -stride, stride};
    const std::uint32_t ortho_bit[4] = {1, 2, 4, 8};
    const std::int32_t diag[4] = {-stride - 1, -stride + 1, stride - 1, stride + 1};
    const std::uint32_t diag_bits[4] = {1 | 4, 2 | 4, 1 | 8, 2 | 8};
    while (more) {
        const std::uint16_t v = path_grid_read(sim, start);
        if (v != kPathOpen) {
            // The start has a cost, but a cheaper way may still be spreading. Only a cell below v
            // - 2 can improve it: if the start reads 12, a cell at 9 could offer 11, while one at
            // 10 only ties. The loop goes on while a wave holds such a cell.
            limit = static_cast<std::int16_t>(v - 2);
            more = false;
        }
        std::int32_t count = 0;
        const auto relax = [&](std::int32_t cell, std::int32_t value) {
            // The last entry is kept for the end marker. A cell refused here gets no cost either,
            // so a later neighbour can still reach it.
            if (count >= kWaveMaxCells) {
                sim.report_not_ported("FUN_00145cb8 wave longer than 4095 cells", -1);
                return;
            }
            path_grid_write(sim, cell, static_cast<std::uint16_t>(value));
            next[static_cast<std::size_t>(count++)] = cell;
        };
        for (std::size_t i = 0; i < current.size() && current[i] != -1; ++i) {
            const std::int32_t k = current[i];
            // The cost is read now rather than stored in the list, so a cell queued twice spreads
            // its latest, lowest value.
            const std::int32_t j = path_grid_read(sim, k);
            if (j < limit) more = true;
            std::uint32_t walls = 0;
            for (int d = 0; d < 4; ++d) {
                const std::int32_t nb = k + ortho[d];
                const std::int32_t n = path_grid_read(sim, nb);
                // Straight steps cost 2 and diagonal ones 3, approximating the ratio of 1 to 1.41
                // in integers. A cell reading 0 never passes the test and is recorded as a wall.
                if (j + 2 < n)
                    relax(nb, j + 2);
                else if (n == 0)
                    walls |= ortho_bit[d];
            }
            for (int d = 0; d < 4; ++d) {
                const std::int32_t nb = k + diag[d];
                const std::int32_t n = path_grid_read(sim, nb);
                // A diagonal is refused if either straight neighbour beside it is a wall, so the
                // wave does not cut corners.
                if (j + 3 < n && (walls & diag_bits[d]) == 0) relax(nb, j + 3);
            }
        }
        // The lists are reused after each swap, so the marker also hides leftovers from an
        // earlier, longer wave.
        next[static_cast<std::size_t>(count)] = -1;
        // An unreachable start never gets a cost, so the loop keeps running with empty waves until
        // this limit ends it.
        if (++waves > kWaveLimit) return result;
        std::swap(current, next);
    }

    // Trace downhill from the start.
    struct Step {
        std::int32_t offset;
        std::int16_t heading;
        bool diagonal;
    };
    // Headings count 2 per eighth of a turn, with 0 towards +z, 4 towards +x and 8 towards -z.
    // Straight steps come first and so win when a diagonal would fit as well.
    const Step steps[8] = {{-1, -4, false},          {1, 4, false},          {-stride, 8, false},
                           {stride, 0, false},       {-stride - 1, -6, true}, {-stride + 1, 6, true},
                           {stride - 1, -2, true},   {stride + 1, 2, true}};
    std::int32_t v = static_cast<std::int16_t>(path_grid_read(sim, start));
    path_grid_write(sim, start, kPathTraced);
    // No step has the heading -1, so it can stand for "not moved yet".
    std::int32_t heading = -1;
    int turns = 0;
    std::int32_t first_turn = 0;
    std::int32_t p = start;
    std::vector<PathWaypoint> route;
    route.reserve(kTurnLimit + 2);
    const auto waypoint = [&](std::int32_t cell, std::int16_t code) {
        return PathWaypoint{static_cast<std::int16_t>(cell % stride), static_cast<std::int16_t>(cell / stride), code};
    };
    if (v > 2) {
        do {
            const std::int32_t ortho_target = v - 2;
            // At cost 3 the diagonal target would be 0, which is how walls read, so it is
            // disabled. At cost 7 the targets are 5 straight and 4 diagonal.
            const std::int32_t diag_target = v == 3 ? -1 : v - 3;
            const Step* taken = nullptr;
            for (const Step& s : steps) {
                const std::int32_t target = s.diagonal ? diag_target : ortho_target;
                if (target >= 0 && path_grid_read(sim, p + s.offset) == target) {
                    taken = &s;
                    break;
                }
            }
            if (taken == nullptr) return result;
            if (heading == -1) {
                heading = taken->heading;
            } else if (taken->heading != heading) {
                // The turn is recorded at the cell where the direction changes, with the heading
                // taken on leaving it.
                route.push_back(waypoint(p, taken->heading));
                if (turns == 0) first_turn = p;
                result = pack_cell(p % stride, p / stride);
                ++turns;
                heading = taken->heading;
            }
            p += taken->offset;
            path_grid_write(sim, p, kPathTraced);
            v = taken->diagonal ? diag_target : ortho_target;
        } while (v >= 3 && turns <= kTurnLimit);
    }
    // The cell where the trace stopped closes the route, so the list is never empty when it is
    // smoothed.
    route.push_back(waypoint(p, 0));
    const int count = smooth_route(sim, route, from_x, from_z);
    if (count < kRouteSlots) {
        // All slots are written, so nothing of a longer earlier route remains behind this one.
        for (int i = 0; i < kRouteSlots; ++i)
            set_route_slot(sim, i, i < count ? route[static_cast<std::size_t>(i)] : PathWaypoint{});
        return pack_cell(p % stride, p / stride);
    }
    // The route fills or exceeds the slots: the leading waypoints are kept and the last slot gets
    // the trace's end cell, dropping those between. The return value is then the first turn before
    // smoothing, not the end cell.
    for (int i = 0; i < kRouteSlots - 1; ++i) set_route_slot(sim, i, route[static_cast<std::size_t>(i)]);
    set_route_slot(sim, kRouteSlots - 1, waypoint(p, 0));
    return pack_cell(first_turn % stride, first_turn / stride);
}

}  // namespace mr
