// The group jobs and the movement requests of the squad AI. Not translated yet: each reports itself
// and does nothing else.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

namespace mr {

void SquadSystems::group_jobs() { sim->report_not_ported("SquadSystems::group_jobs", -1); }
void SquadSystems::movement_requests() { sim->report_not_ported("SquadSystems::movement_requests", -1); }

}  // namespace mr
