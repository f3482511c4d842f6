// The squads' stages and the pad work areas. Not translated yet: each reports itself and does
// nothing else.
#include "game/mission/squads/squad_stages.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

void update_pad_work_areas(Simulation& sim) { sim.report_not_ported("update_pad_work_areas", -1); }
void input_stage(Simulation& sim) { sim.report_not_ported("input_stage", -1); }
void camera_stage(Simulation& sim) { sim.report_not_ported("camera_stage", -1); }
void aux_sync(Simulation& sim) { sim.report_not_ported("aux_sync", -1); }
void squad_ai(Simulation& sim) { sim.report_not_ported("squad_ai", -1); }

}  // namespace mr
