// Stopping a unit's effect by its handle. No effect object exists before the effect core runs
// them, so there is nothing to ask to end yet.
#include "game/machine/simulation.hpp"

namespace mr {

void Simulation::stop_effect(std::int32_t, std::int32_t) {}

}  // namespace mr
