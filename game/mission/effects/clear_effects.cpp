// Stand-in of the release of all effect objects: counts its call until the effect state lands.
#include "game/machine/simulation.hpp"

namespace mr {

void Simulation::clear_effects() { count_hit("Simulation::clear_effects not ported"); }

}  // namespace mr
