#pragma once
// The squad rig over an ASCII passability map with an empty formation table, no routes, and the
// default route point at cell (3, 2) with heading16 4; routes and formation candidates are added
// per test.

#include "game/mission/boot/stage_routes.hpp"
#include "tests/support/path_grid_builder.hpp"
#include "tests/unit/squad_ai/squad_rig.hpp"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {

// Default point: cell (3, 2), heading16 4.
inline MissionImageBuilder formation_image(int groups, const std::function<void(MissionImageBuilder&)>& edit = {}) {
    MissionImageBuilder b = squad_image(groups);
    if (edit) edit(b);
    b.put16(mr::stage_route_ee::kDefaultPoint, 3).put16(mr::stage_route_ee::kDefaultPoint + 2, 2).put8(mr::stage_route_ee::kDefaultPoint + 4, 4);
    return b;
}

// An active member standing at the centre of cell (x, z).
inline void stand(SquadMember m, std::int16_t x, std::int16_t z) {
    using namespace squad_member;
    m.put8(kStatus, kStatusActive);
    m.put16(kCellX, x);
    m.put16(kCellZ, z);
    m.put32(kX, x * 10 + 5);
    m.put32(kZ, z * 10 + 5);
}

struct FormationRig : SquadRig {
    // `edit` writes the image's tables before the World is imported.
    explicit FormationRig(const std::vector<std::string>& rows, int groups = 3,
                          const std::function<void(MissionImageBuilder&)>& edit = {})
        : SquadRig(formation_image(groups, edit)) {
        build_path_grid(world, rows);
        world.formation_table.fill(0);
        for (auto& id : world.route_index) id = -1;
    }
    // The candidates of a heading row and slot, in order.
    void candidates(int heading16, int slot, const std::vector<std::pair<int, int>>& offsets) {
        const std::size_t base = static_cast<std::size_t>((heading16 - 8) & 15) * 32 + static_cast<std::size_t>(slot) * 16;
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            world.formation_table[base + 2 * i] = static_cast<std::uint8_t>(offsets[i].first);
            world.formation_table[base + 2 * i + 1] = static_cast<std::uint8_t>(offsets[i].second);
        }
    }
    void route(int g, std::int8_t id, const std::vector<std::array<int, 3>>& points) {
        WorldRoute r;
        r.id = id;
        for (const auto& p : points) {
            RoutePoint rp;
            rp.set<std::int16_t>(route_point_field::kCellX, static_cast<std::int16_t>(p[0]));
            rp.set<std::int16_t>(route_point_field::kCellZ, static_cast<std::int16_t>(p[1]));
            rp.set<std::uint8_t>(route_point_field::kHeading16, static_cast<std::uint8_t>(p[2]));
            r.points.push_back(rp);
        }
        world.routes.push_back(r);
        world.route_index.at(static_cast<std::size_t>(g)) = id;
        world.current_route_point.at(static_cast<std::size_t>(g)) = 0;
    }
    // Point i of the route that group g follows (after `route`).
    RoutePoint& point(int g, int i) { return world.group_route(g)->points.at(static_cast<std::size_t>(i)); }
};

}  // namespace mr::test
