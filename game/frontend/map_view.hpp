#pragma once
// The Game's cache of the front end's map view: the EeRamView over the BootImage's EE RAM, the
// data address of that buffer when the view was built, and the model instances the ROUTE SETUP
// map draws this frame (map_view.cpp).

#include "game/frontend/ee_ram_view.hpp"
#include "game/machine/simulation.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mr {

struct MapViewCache {
    std::unique_ptr<EeRamView> view;
    const std::uint8_t* stamp = nullptr;
    std::vector<Simulation::DrawItem> draw_items;
    // The search of ROUTE SETUP's paths between waypoints on the view (from x, z, to x, z, the
    // route bytes; true when it reached the goal): empty (as made), find_path. Tests put a fake
    // search here.
    std::function<bool(Simulation&, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::vector<std::uint8_t>&)>
        path_search;
};

// The view's copy of the terrain map header read again from the front end's EE RAM, so that what
// front-end code changed since the view was built is seen.
void refresh_map_header(EeRamView& view);

// Lays a cell quad on the ground: queries the terrain at the centre of cell (x, z) through the
// view's Simulation and, where it finds the ground, puts all four corners at its height. The
// query's terrain kind (bit 0: a map object).
std::uint16_t settle_cell_quad(Simulation& sim, EeView ee, std::uint32_t quad, std::int32_t x, std::int32_t z);

}  // namespace mr
