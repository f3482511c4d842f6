// The effect stages. Not translated yet: each reports itself and does nothing else; there is no
// effect state, so there are no effect packets.
#include "game/mission/effects/effect_stages.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

void map_update(Simulation& sim) { sim.report_not_ported("map_update", -1); }
void effects_slots(Simulation& sim) { sim.report_not_ported("effects_slots", -1); }
void model_stage(Simulation& sim) { sim.report_not_ported("model_stage", -1); }
void effects_projectiles(Simulation& sim) { sim.report_not_ported("effects_projectiles", -1); }
void effects_stage(Simulation& sim) { sim.report_not_ported("effects_stage", -1); }

std::vector<std::array<std::uint64_t, 2>> Simulation::effect_packets() const { return {}; }

}  // namespace mr
