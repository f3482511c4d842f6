// The in-mission OPTIONS screen that item 4 of the pause menu opens.
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

std::int32_t UiSystems::options_screen_main(std::int32_t) {
    sim->count_hit("UiSystems::options_screen_main not ported (closes at once)");
    return 1;
}

}  // namespace mr
