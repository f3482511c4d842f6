// The steps of the story scenes' screen effects. Not translated
// yet: each reports itself and does nothing else.
#include "game/mission/flow/mission_flow.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

void tint_step(Simulation& sim) { sim.report_not_ported("tint_step", -1); }
void cut_black_step(Simulation& sim) { sim.report_not_ported("cut_black_step", -1); }
void flash_step(Simulation& sim) { sim.report_not_ported("flash_step", -1); }
void glare_step(Simulation& sim) { sim.report_not_ported("glare_step", -1); }

}  // namespace mr
