// The maps' unit icons. Not translated yet: the query reports itself, answers "hidden" and writes
// nothing.
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

std::int32_t UiSystems::unit_icon(float*, float*, float*, std::int32_t g, std::int32_t m, std::int32_t) {
    sim->report_not_ported("UiSystems::unit_icon", 3 * g + m);
    return 0;
}

}  // namespace mr
