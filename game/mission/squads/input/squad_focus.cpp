// The player's squad focus for the story scenes: not translated yet, it counts its calls.
#include "game/mission/squads/input/squad_focus.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

bool focus_next_group(Simulation& sim, std::int32_t, std::int32_t, std::int32_t, bool) {
    sim.count_hit("focus_next_group not ported");
    return false;
}

}  // namespace mr
