// The HUD's parts not translated yet: each reports itself and does nothing else. The HUD lists,
// markers and their stages are in hud_lists.cpp, the lock-on display in lock_display.cpp.
#include "game/machine/simulation.hpp"
#include "game/mission/hud/hud_lists.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

UiSystems::UiSystems(Simulation& s) : sim(&s), world(&s.world()), ram(&s.ram()), mem(s.memory()) {}

void hud_frame(Simulation& sim) { sim.report_not_ported("hud_frame", -1); }

}  // namespace mr
