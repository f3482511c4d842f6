// The lock target window and the side indicators (see lock_display.hpp).
#include "game/machine/simulation.hpp"
#include "game/mission/hud/lock_display.hpp"

namespace mr {

void lock_target_window(UiSystems& ui, std::int32_t, bool) { ui.sim->count_hit("lock target window not ported"); }
void side_indicators(UiSystems& ui) { ui.sim->count_hit("side indicators not ported"); }

}  // namespace mr
