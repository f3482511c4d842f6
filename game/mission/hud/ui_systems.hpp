#pragma once
// The mission's HUD and in-mission 2D code: the per-call view `UiSystems` and the HUD stages of
// the tick.

#include "game/machine/sim_memory.hpp"

namespace mr {

class Simulation;
struct World;
class EeRam;

// The per-call view of the in-mission 2D code, built on the stack from a Simulation.
struct UiSystems {
    explicit UiSystems(Simulation& sim);

    Simulation* sim;
    World* world;
    const EeRam* ram;
    SimMemory mem;

    // Empties the three draw-queue layers.
    void draw_queue_clear();
    // One frame of a screen fade channel (0 or 1).
    void fade_step(int channel);
    // One frame of a screen transition slot (0 or 1).
    void transition_step(int slot);
};

// One step each of opening the three HUD draw lists, the unit markers and the lock candidate list,
// the lock-on display, closing and queuing the HUD lists, and the HUD frame.
void hud_packets_begin(Simulation& sim);
void hud_markers(Simulation& sim);
void lock_stage(Simulation& sim);
void hud_packets_end(Simulation& sim);
void hud_frame(Simulation& sim);

}  // namespace mr
