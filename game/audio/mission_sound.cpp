// The mission's sound and pad vibration steps. Not translated yet: each reports itself and does
// nothing else.
#include "game/host/simulation.hpp"

namespace mr {

void Simulation::vibration_frame() { report_not_ported("Simulation::vibration_frame", -1); }
void Simulation::sound_frame() { report_not_ported("Simulation::sound_frame", -1); }

void Simulation::set_stream_slots(const StreamSlotTable& slots) {
    stream_slots = slots;
    stream_slots_imported = 1;
}

}  // namespace mr
