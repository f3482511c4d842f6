// The effect stages (map_update is in map_update.cpp). Not translated yet: each reports itself and does nothing else; there is no
// effect state, so there are no effect packets.
#include "game/mission/effects/effect_stages.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

void effects_slots(Simulation& sim) { sim.report_not_ported("effects_slots", -1); }
void model_stage(Simulation& sim) { sim.report_not_ported("model_stage", -1); }
void effects_projectiles(Simulation& sim) { sim.report_not_ported("effects_projectiles", -1); }
void effects_stage(Simulation& sim) { sim.report_not_ported("effects_stage", -1); }

std::int32_t spawn_effect_at_matrix(Simulation& sim, const EffectAtMatrix&) {
    sim.count_hit("not ported: Simulation::spawn_effect_at_matrix (effect start)");
    return -1;
}

std::vector<std::array<std::uint64_t, 2>> Simulation::effect_packets() const { return {}; }

}  // namespace mr
