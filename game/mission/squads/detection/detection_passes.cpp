// Detection, sensor values, target choice, loss statistics and radio voices of the squad AI. Not
// translated yet: each reports itself and does nothing else.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

namespace mr {

void squad_update_stats(SquadSystems& sq) { sq.sim->report_not_ported("squad_update_stats", -1); }
void squad_update_sensor_values(SquadSystems& sq) { sq.sim->report_not_ported("squad_update_sensor_values", -1); }
void squad_detection_pass_player(SquadSystems& sq) { sq.sim->report_not_ported("squad_detection_pass_player", -1); }
void squad_detection_pass_enemy(SquadSystems& sq) { sq.sim->report_not_ported("squad_detection_pass_enemy", -1); }
void squad_target_coordination(SquadSystems& sq) { sq.sim->report_not_ported("squad_target_coordination", -1); }
void squad_radio_voices(SquadSystems& sq) { sq.sim->report_not_ported("squad_radio_voices", -1); }
void squad_event_distances(SquadSystems& sq) { sq.sim->report_not_ported("squad_event_distances", -1); }
void squad_apply_sensor_profile(SquadSystems& sq, int group) {
    sq.sim->report_not_ported("squad_apply_sensor_profile", 3 * group);
}

std::int32_t squad_detection_range(Simulation& sim, std::int32_t) {
    sim.count_hit("squad_detection_range");
    return 0;
}

}  // namespace mr
