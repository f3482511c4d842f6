#pragma once
// The camera setters of the scripts: the event sequences, mission scripts, story shots and the
// training script place the camera only through these. Each writes fields of the camera record in
// EE; the change shows at the next camera stage. Angles are radians.

#include <cstdint>

namespace mr {

class Simulation;

void camera_set_distance(Simulation& sim, float distance);
// Height offset from the focused unit's y (part < 0) or from the height of its point `part`, plus
// `offset`.
void camera_set_height(Simulation& sim, float offset, std::int32_t part);
void camera_raise(Simulation& sim, float x);
// Switches the camera mode for the focused unit: a cut when `cut` is set, else a cut or a blend
// from unit `previous_unit` by distance; camera_set_mode_weighted scales the blend rate.
void camera_set_mode(Simulation& sim, std::int32_t mode, std::int32_t cut, std::uint32_t previous_unit);
void camera_set_mode_weighted(Simulation& sim, float factor, std::int32_t mode, std::int32_t cut,
                              std::uint32_t previous_unit);
// Writes the mode and effect words directly (no cut/blend decision, no defaults); false, doing
// nothing, when the mode word already holds the mode.
bool camera_enter_mode(Simulation& sim, std::int32_t mode, std::int32_t effect, bool flash);
void camera_set_pitch(Simulation& sim, float pitch, bool flash);
void camera_turn_pitch(Simulation& sim, float x);
// Camera yaw = the focused unit's yaw + the yaw block's base offset + x.
void camera_set_yaw_from_unit(Simulation& sim, float x);
void camera_set_yaw(Simulation& sim, float x);

}  // namespace mr
