// The records pages of the in-mission OPTIONS screen.
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

std::uint8_t UiSystems::records_buffer(std::uint8_t) {
    sim->count_hit("UiSystems::records_buffer not ported (leaves at once)");
    return 1;
}

}  // namespace mr
