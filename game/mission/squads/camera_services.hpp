#pragma once
// The camera setters that the mission flow's end sequences call. The player camera's modes are the
// input and camera stage's; until it lands each setter counts its call and leaves the camera as it
// is.

#include <cstdint>

namespace mr {

class Simulation;

// Switches the camera mode for the focused unit (cut or blend from the previously focused one).
void camera_set_mode(Simulation& sim, std::int32_t mode, std::int32_t cut, std::uint32_t previous_unit);
// Camera yaw = the focused unit's heading + the base offset + x.
void camera_set_yaw_from_unit(Simulation& sim, float x);
// Camera height offset from the focused unit (or the height of its part when part >= 0).
void camera_set_height(Simulation& sim, float offset, std::int32_t part);
void camera_set_pitch(Simulation& sim, float pitch, bool flash);
void camera_set_distance(Simulation& sim, float distance);

}  // namespace mr
