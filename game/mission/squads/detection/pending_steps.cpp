// Target choice of the squad AI. Not translated
// yet: each reports itself and does nothing else.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

namespace mr {

void squad_target_coordination(SquadSystems& sq) { sq.sim->report_not_ported("squad_target_coordination", -1); }

}  // namespace mr
