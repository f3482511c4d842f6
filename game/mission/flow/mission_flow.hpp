#pragma once
// The mission's flow: the mission frame around the tick, the scripted event sequence and the
// screen effects of the story scenes.

#include <cstdint>

namespace mr {

class Simulation;

// One mission frame (mode machine, effects, the tick when the flow allows it, window machine);
// the mission's exit code.
std::uint32_t mission_frame(Simulation& sim);
// One step each of the scripted event and camera sequence, the screen tint, the black cut, the
// full-screen flash and the glare.
void event_sequence(Simulation& sim);
void tint_step(Simulation& sim);
void cut_black_step(Simulation& sim);
void flash_step(Simulation& sim);
void glare_step(Simulation& sim);
// The script camera's shot on a squad member (Simulation::script_camera_shot, through the routines).
void story_camera_shot(Simulation& sim, float distance_factor, std::int32_t group, std::int32_t member,
                       std::int32_t keep_hud, std::int32_t shot_type, std::int32_t pitch_kind, std::int32_t height);

}  // namespace mr
