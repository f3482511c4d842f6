// The path job service. Not translated yet: it reports itself and serves no job.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

namespace mr {

void run_path_jobs(Simulation& sim) { sim.report_not_ported("run_path_jobs", -1); }

}  // namespace mr
