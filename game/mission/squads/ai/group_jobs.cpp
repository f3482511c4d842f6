// The group jobs of the squad AI. Not translated yet: it reports itself and does nothing else.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

namespace mr {

void SquadSystems::group_jobs() { sim->report_not_ported("SquadSystems::group_jobs", -1); }

}  // namespace mr
