#pragma once
// A ROUTE SETUP fixture: a Game whose deployment scene (ROUTE SETUP's work area) is built by the
// real scene build over the deployment pack builder and a built stage map, with the three squads'
// routes, their preset routes, the route status block, the map cursor on a cell and the map windows
// in place, and the order menus' objects (route_setup_fixture.hpp) beside them. The terrain the placement check asks about is the stage map's own:
// a cell whose tile type flags bit 0 or whose attribute layer 2 has bit 0 refuses a waypoint. The
// path search between waypoints (over an all-open passability grid of the map) is replaced by one
// that walks the cells in between one step at a time, diagonally first, and records its calls, so
// that each path shows as a run of path points. The map view's map update (the tiles' models) only
// counts its runs.

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "tests/support/deployment_pack_builder.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/stage_map.hpp"
#include "tests/support/stage_route_builder.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mr::test {

struct RouteSetupSceneSpec {
    // 20 x 15 tiles (200 x 150 cells), flat.
    StageMap map = StageMap(20, 15);
    // The cells whose layer 2 refuses a waypoint, and those whose ground flags do.
    std::vector<std::array<std::int16_t, 2>> layer_refused;
    std::vector<std::array<std::int16_t, 2>> ground_refused;
    // The squads' routes (kinds 0..2) and each squad's three presets.
    std::array<std::vector<RoutePointSpec>, 3> routes;
    std::array<std::array<std::vector<RoutePointSpec>, 3>, 3> presets;
    // The stage's sortie word (4 bits a squad, 7 = not deployed): squads 0..2 by default.
    std::uint16_t sortie = 0x7000;
    // The map cursor's cell.
    std::array<std::int16_t, 2> cursor{20, 20};
    // Each route table's capacity.
    std::int16_t capacity = 200;
};

// A path search's ends (cells).
struct PathSearchCall {
    std::int32_t from_x, from_z, to_x, to_z;
    bool operator==(const PathSearchCall&) const = default;
};

// A placed waypoint and a path point on cell (x, z), orders inherited, no label, facing f.
RoutePointSpec placed(std::int16_t x, std::int16_t z, std::int8_t facing = 0);
RoutePointSpec path_point(std::int16_t x, std::int16_t z);

class RouteSetupSceneFixture {
public:
    explicit RouteSetupSceneFixture(const RouteSetupSceneSpec& spec = RouteSetupSceneSpec());

    Game& game() const { return *machine_->game; }
    BootImage& boot() const { return machine_->boot(); }
    FrontEnd fe() const { return machine_->fe(); }
    std::uint32_t scene() const;
    std::uint32_t cursor() const;
    // Squad k's RouteRow, and the current squad's.
    static std::uint32_t route(std::uint32_t squad);
    std::uint32_t current_route() const;

    // The map cursor on cell (x, z): its position at the cell's centre and the work area's cursor
    // cell.
    void put_cursor(std::int16_t x, std::int16_t z) const;
    // Selects entry i of the current route as the screen does.
    void select(std::int16_t i) const;

    std::int16_t s16(std::uint32_t address) const;
    std::uint8_t mode() const;
    void set_mode(std::uint8_t mode) const;
    std::uint8_t cursor_state() const;
    // The current route's entries as cells, kinds ('P' placed, 'p' path point), facings, and one
    // entry's two orders and label.
    std::vector<std::array<std::int16_t, 2>> cells() const;
    std::string kinds() const;
    std::int8_t facing(std::int16_t i) const;
    std::array<std::uint8_t, 3> orders_and_label(std::int16_t i) const;

    // The map updates the route map's frames ran on the map view.
    int map_updates = 0;
    // The stepped path search's calls, oldest first.
    std::vector<PathSearchCall> path_searches;

private:
    ScopedInstanceRoutines instances_;
    DeploymentPack pack_;
    std::unique_ptr<FrontEndGame> machine_;
};

}  // namespace mr::test
