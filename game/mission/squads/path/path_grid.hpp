#pragma once
// The squad path grid: the passability grid imported with the mission (read only), the path grid
// every search rewrites, the breadth-first wave search from the goal with its trace back into
// waypoints, the route buffer it writes and the smoothing that drops waypoints a straight walk can
// skip. All of it works on the World of one Simulation; accesses outside the grid are reported and
// go on with a wall in their place. Callers hold the EE floating-point mode.

#include <cstdint>
#include <vector>

namespace mr {

class Simulation;

// Path-grid cell values.
inline constexpr std::uint16_t kPathWall = 0;
inline constexpr std::uint16_t kPathGoal = 1;
inline constexpr std::uint16_t kPathOpen = 32764;   // open, not reached yet
inline constexpr std::uint16_t kPathTraced = 32760;  // walked by the trace
inline constexpr std::uint16_t kPathProbed = 32767;  // crossed by a straight-line probe
// Passability bits that block a cell.
inline constexpr std::uint16_t kPassBlocked = 0x21;

// One waypoint of a route: the cell and the heading code of the travel that begins there, in
// sixteenths of a turn (0 +z, 4 +x, 8 -z, -4 -x, odd multiples of 2 the diagonals); 0 on the last.
struct PathWaypoint {
    std::int16_t x = -1;
    std::int16_t z = -1;
    std::int16_t heading = -1;
    bool operator==(const PathWaypoint&) const = default;
};

inline constexpr int kRouteSlots = 256;
inline constexpr std::size_t kWaypointBytes = 6;

// A cell packed as (z << 16) | (x & 0xFFFF).
inline constexpr std::uint32_t pack_cell(std::int32_t x, std::int32_t z) {
    return (static_cast<std::uint32_t>(z) << 16) | (static_cast<std::uint32_t>(x) & 0xFFFFu);
}

void fill_path_grid(Simulation& sim, std::uint16_t value);
void mark_path_walls(Simulation& sim, std::uint16_t value);
// The cells covered by moving squad members (unit states 3, 11, 20): the own cell and, by the
// member's place within it, the horizontal, vertical and diagonal neighbours near its edges.
void mark_member_cells(Simulation& sim, std::uint16_t value);
void fill_path_rect(Simulation& sim, std::uint16_t blocked_value, std::uint16_t open_value, std::int32_t x1,
                    std::int32_t z1, std::int32_t x2, std::int32_t z2);
// The passability cell; 0x21 (blocked) outside the grid.
std::uint16_t passability_at(Simulation& sim, std::int32_t index);
void path_grid_write(Simulation& sim, std::int32_t index, std::uint16_t value);
// The path-grid cell; 0 (wall) outside the grid.
std::uint16_t path_grid_read(Simulation& sim, std::int32_t index);

// Whether a point lies inside the World's grid bounds.
bool inside_grid_bounds(const Simulation& sim, std::int32_t x, std::int32_t z);

// Runs the search on a prepared path grid, writes the route buffer and returns the packed cell where
// the route ends.
std::uint32_t path_wave_search(Simulation& sim, std::int32_t from_x, std::int32_t from_z, std::int32_t to_x,
                               std::int32_t to_z);
// Drops every waypoint a straight walk from the anchor reaches; returns the new count.
int smooth_route(Simulation& sim, std::vector<PathWaypoint>& waypoints, std::int32_t anchor_x, std::int32_t anchor_z);

// The straight-line probe: walks from the start toward the goal as the smoothing does, but stops
// before the first blocked passability cell; marks each open cell crossed 32767 and returns the
// packed cell reached (the start when a point lies outside the bounds).
std::uint32_t probe_line(Simulation& sim, std::int32_t from_x, std::int32_t from_z, std::int32_t to_x,
                         std::int32_t to_z);
// The same walk without marks (the engagement's flank walk).
std::uint32_t walk_open_line(Simulation& sim, std::int32_t from_x, std::int32_t from_z, std::int32_t to_x,
                             std::int32_t to_z);

// The route buffer's slot i (0..255).
PathWaypoint route_slot(const Simulation& sim, int i);
void set_route_slot(Simulation& sim, int i, const PathWaypoint& w);

}  // namespace mr
