// Formation cells and route points. A follower's cell around its leader comes from the World's
// formation table: per heading row (heading16 - 8) & 15 and follower slot, eight (dx, dz) byte pairs
// in order of preference, the first open one taken. Groups are placed on a route point (the default
// point of the starting image when the group has no route or the index lies past it): the leader on
// the point, the followers on their formation cells, each with a walk-in order to the cell centre.
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/path/path_grid.hpp"

#include <array>

namespace mr {
namespace sqform {

constexpr std::size_t kFormationRowBytes = 32;
constexpr std::size_t kFormationSlotBytes = 16;
constexpr int kFormationCandidates = 8;
// Order kind of a unit placed on its cell.
constexpr std::int16_t kOrderPlaced = 1;

}  // namespace sqform

SquadSystems::Cell SquadSystems::formation(std::int32_t x, std::int32_t z, std::int32_t heading16, int slot) {
    const std::array<std::uint8_t, world_ee::kFormationTableSize> table = world->formation_table;
    if (!inside_grid_bounds(*sim, x, z)) return {-1, -1};
    const std::size_t row = static_cast<std::size_t>((heading16 - 8) & 15);
    const std::size_t base = row * sqform::kFormationRowBytes + static_cast<std::size_t>(slot) * sqform::kFormationSlotBytes;
    for (int i = 0; i < sqform::kFormationCandidates; ++i) {
        const std::size_t o = base + 2 * static_cast<std::size_t>(i);
        const std::int32_t cx = x + static_cast<std::int8_t>(table.at(o));
        const std::int32_t cz = z + static_cast<std::int8_t>(table.at(o + 1));
        if (formation_passable(cx, cz)) return {static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cz)};
    }
    return {-1, -1};
}

bool SquadSystems::formation_passable(std::int32_t x, std::int32_t z) const {
    // The cell is found by its index alone, so an x past a row's end reaches the next row; an index
    // before the grid's start is blocked.
    const std::int64_t index = static_cast<std::int64_t>(z) * world->pass_grid_stride + x;
    if (index < 0) return false;
    const auto& grid = world->passability;
    if (2 * index + 1 >= static_cast<std::int64_t>(grid.size())) return false;
    return (grid[static_cast<std::size_t>(2 * index)] & kPassBlocked) == 0;
}

RoutePoint SquadSystems::route_point(int g, std::int32_t index) {
    const WorldRoute* route = world->group_route(g);
    if (route != nullptr && index >= 0 && static_cast<std::size_t>(index) < route->points.size())
        return route->points[static_cast<std::size_t>(index)];
    return default_route_point();
}

RoutePoint SquadSystems::default_route_point() const {
    RoutePoint p;
    for (std::size_t i = 0; i < RoutePoint::kSize; ++i)
        p.bytes[i] = ram->read8(stage_route_ee::kDefaultPoint + static_cast<std::uint32_t>(i));
    return p;
}

void SquadSystems::place_members(int g, std::int32_t index) {
    using namespace squad_member;
    world->current_route_point.at(static_cast<std::size_t>(g)) = static_cast<std::int16_t>(index);
    const RoutePoint p = route_point(g, index);
    const std::int16_t px = p.s16(route_point_field::kCellX);
    const std::int16_t pz = p.s16(route_point_field::kCellZ);
    const std::uint8_t heading16 = p.u8(route_point_field::kHeading16);
    for (int k = 0; k < 3; ++k) {
        const int u = 3 * g + k;
        if (u >= unit_count() || aux(u).s16(aux_field::kState) < 0) continue;
        const Cell cell = k == 0 ? Cell{px, pz} : formation(px, pz, heading16, k - 1);
        SquadMember m = member(g, k);
        m.put16(kGoalCellX, cell.x);
        m.put16(kGoalCellZ, cell.z);
        m.put16(kMoveCellX, cell.x);
        m.put16(kMoveCellZ, cell.z);
        const std::int32_t cx = cell.x * 10 + 5;
        const std::int32_t cz = cell.z * 10 + 5;
        m.put32(kPlacedX, cx);
        m.put32(kPlacedZ, cz);
        m.put32(kWaypointX, cx);
        m.put32(kWaypointZ, cz);
        CommandRecord& c = command(u);
        c.set<std::int16_t>(command_field::kOrderKind, sqform::kOrderPlaced);
        c.set<std::int32_t>(command_field::kGoalX, cell.x * kSquadCellSize + kSquadCellSize / 2);
        c.set<std::int32_t>(command_field::kGoalZ, cell.z * kSquadCellSize + kSquadCellSize / 2);
        c.set<std::int16_t>(command_field::kHeading, static_cast<std::int16_t>(heading16 * 180 / 8));
        m.put8(kFacing, heading16);
        m.put8(kFacingCopy, heading16);
    }
}

void place_group_at_route_point(Simulation& sim, std::int32_t group, std::int32_t point) {
    SquadSystems(sim).place_members(group, point);
}

}  // namespace mr
