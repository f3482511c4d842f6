// The map code's view of the front end's EE RAM (see ee_ram_view.hpp).
#include "game/frontend/ee_ram_view.hpp"

#include "game/frontend/game.hpp"
#include "game/frontend/route_view.hpp"
#include "game/machine/world_import.hpp"

namespace mr {

void follow_route_view(Simulation& simulation, const EeRam& ram) {
    simulation.view_records = {ram.read32(route_view_ee::kMatrices) + route_view_ee::kMatWorldToScreen,
                               ram.read32(route_view_ee::kList), ram.read32(route_view_ee::kFog)};
    simulation.fog_colour_address = 0;
}

EeRamView EeRam::view(const Game& game) {
    const BootImage& boot = game.boot();
    EeRamView v;  // what is built so far is freed if a step throws
    v.ee_ram = std::make_unique<EeRam>(EeRam::view(boot.ee_ram));  // refuses any size but 32 MiB
    v.gs_memory = std::make_unique<GsMemory>(boot.gs_memory);
    v.world = std::make_unique<World>(import_world_terrain(*v.ee_ram));
    v.simulation = Simulation::Simulation_lenient(*v.world, *v.ee_ram);
    if (v.ee_ram->read32(route_view_ee::kMatrices) != 0) follow_route_view(*v.simulation, *v.ee_ram);
    return v;
}

}  // namespace mr
