// The story scenes' camera focus services, stand-ins until the story scenes are built: each counts
// its hit and changes nothing.
#include "game/machine/simulation.hpp"

namespace mr {

void Simulation::focus_save() { count_hit("focus_save not ported"); }

bool Simulation::focus_restore(bool) {
    count_hit("focus_restore not ported");
    return false;
}

void Simulation::event_sequence_clear() { count_hit("event_sequence_clear not ported"); }

void Simulation::script_camera_shot(float, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                    std::uint32_t) {
    count_hit("script_camera_shot not ported");
}

}  // namespace mr
