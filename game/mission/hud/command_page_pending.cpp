// The command window's pages belong to the player control; until it lands the controller
// sub-screen of the OPTIONS screen draws no command page.
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

void UiSystems::draw_command_page(std::int32_t, std::int32_t) {
    sim->count_hit("UiSystems::draw_command_page not ported (no command page)");
}

}  // namespace mr
