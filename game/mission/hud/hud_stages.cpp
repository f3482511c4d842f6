// The per-call view of the in-mission 2D code. The HUD lists, markers and their stages are in
// hud_lists.cpp, the lock-on display in lock_display.cpp, the HUD frame in hud_frame.cpp.
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

UiSystems::UiSystems(Simulation& s) : sim(&s), world(&s.world()), ram(&s.ram()), mem(s.memory()) {}

}  // namespace mr
