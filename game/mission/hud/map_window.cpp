// The map window (see map_window.hpp). Not translated yet: each routine reports itself.
#include "game/mission/hud/map_window.hpp"

#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"

namespace mr {

std::int32_t UiSystems::unit_icon(float*, float*, float*, std::int32_t g, std::int32_t m, std::int32_t) {
    sim->report_not_ported("UiSystems::unit_icon", 3 * g + m);
    return 0;
}

std::int32_t UiSystems::focused_unit_icon(float* x, float* z, float* heading, std::int32_t source) {
    const std::int32_t f = world->focused_unit & 0x7FFF;
    return unit_icon(x, z, heading, f / 3, f % 3, source);
}

void UiSystems::map_window() { sim->report_not_ported("UiSystems::map_window", -1); }

}  // namespace mr
