// The mission flow's hooks that the squad AI runs each tick. Not translated yet: each reports
// itself and does nothing else (the squad AI runs outside any unit's turn, so nothing rolls back).
#include "game/machine/simulation.hpp"

namespace mr {

void Simulation::run_mission_script() { report_not_ported("Simulation::run_mission_script", -1); }
void Simulation::run_group_handlers() { report_not_ported("Simulation::run_group_handlers", -1); }
void Simulation::player_squads_check() { report_not_ported("Simulation::player_squads_check", -1); }

}  // namespace mr
