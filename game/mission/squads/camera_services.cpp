// Stand-ins of the camera setters: each counts its call.
#include "game/mission/squads/camera_services.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

void camera_set_mode(Simulation& sim, std::int32_t, std::int32_t, std::uint32_t) {
    sim.count_hit("camera_set_mode not ported");
}
void camera_set_yaw_from_unit(Simulation& sim, float) { sim.count_hit("camera_set_yaw_from_unit not ported"); }
void camera_set_height(Simulation& sim, float, std::int32_t) { sim.count_hit("camera_set_height not ported"); }
void camera_set_pitch(Simulation& sim, float, bool) { sim.count_hit("camera_set_pitch not ported"); }
void camera_set_distance(Simulation& sim, float) { sim.count_hit("camera_set_distance not ported"); }

}  // namespace mr
