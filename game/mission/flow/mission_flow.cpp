// The mission flow's routines and the screen fades and transitions. Not translated yet: each
// reports itself and does nothing else (the mission frame then gives exit code 0).
#include "game/mission/flow/mission_flow.hpp"

#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

std::uint32_t mission_frame(Simulation& sim) {
    sim.report_not_ported("mission_frame", -1);
    return 0;
}

void event_sequence(Simulation& sim) { sim.report_not_ported("event_sequence", -1); }
void tint_step(Simulation& sim) { sim.report_not_ported("tint_step", -1); }
void cut_black_step(Simulation& sim) { sim.report_not_ported("cut_black_step", -1); }
void flash_step(Simulation& sim) { sim.report_not_ported("flash_step", -1); }
void glare_step(Simulation& sim) { sim.report_not_ported("glare_step", -1); }

void UiSystems::fade_step(int) { sim->report_not_ported("UiSystems::fade_step", -1); }
void UiSystems::transition_step(int) { sim->report_not_ported("UiSystems::transition_step", -1); }

}  // namespace mr
