#pragma once
// The mission-side services the front end's map code needs, over the BootImage's live EE RAM
// without copying it: a view-form EeRam, the World holding the terrain imported from it, a lenient
// Simulation over both whose camera follows the route view, and a copy of the GS memory as it was
// when the view was made. Built by EeRam::view(const Game&).

#include "game/machine/ee_ram.hpp"
#include "game/machine/gs_memory.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace mr {

struct EeRamView {
    std::unique_ptr<EeRam> ee_ram;
    std::unique_ptr<World> world;
    std::unique_ptr<Simulation> simulation;
    std::unique_ptr<GsMemory> gs_memory;  // the scene renderer draws the map with it

    EeRamView() = default;
    EeRamView(EeRamView&&) noexcept = default;
    // Assigning would free the old EeRam before the old Simulation.
    EeRamView& operator=(EeRamView&&) = delete;
    // The GS copy first, then the Simulation before the World and the EeRam it reads.
    ~EeRamView() {
        gs_memory.reset();
        simulation.reset();
        world.reset();
        ee_ram.reset();
    }
};

// Points the Simulation's view records at the route view's blocks: the world-to-screen matrix of
// the matrix block, the scene parameter block and the fog block, with no separate fog colour.
// The map scene repeats this each frame so that a route view set up later is followed.
void follow_route_view(Simulation& simulation, const EeRam& ram);

}  // namespace mr
