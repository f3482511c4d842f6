// The HUD stages. Not translated yet: each reports itself and does nothing else.
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

UiSystems::UiSystems(Simulation& s) : sim(&s), world(&s.world()), ram(&s.ram()), mem(s.memory()) {}

void hud_packets_begin(Simulation& sim) { sim.report_not_ported("hud_packets_begin", -1); }
void hud_markers(Simulation& sim) { sim.report_not_ported("hud_markers", -1); }
void lock_stage(Simulation& sim) { sim.report_not_ported("lock_stage", -1); }
void hud_packets_end(Simulation& sim) { sim.report_not_ported("hud_packets_end", -1); }
void hud_frame(Simulation& sim) { sim.report_not_ported("hud_frame", -1); }

}  // namespace mr
