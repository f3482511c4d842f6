// The squads' stages that are not translated yet: each reports itself and does nothing else. The
// squad AI and aux sync live in ai/.
#include "game/mission/squads/squad_stages.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

void update_pad_work_areas(Simulation& sim) { sim.report_not_ported("update_pad_work_areas", -1); }
void input_stage(Simulation& sim) { sim.report_not_ported("input_stage", -1); }
void camera_stage(Simulation& sim) { sim.report_not_ported("camera_stage", -1); }

bool pad_action_test(Simulation& sim, std::uint32_t, std::uint32_t) {
    sim.count_hit("pad_action_test not ported");
    return false;
}

}  // namespace mr
