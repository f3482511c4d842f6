/*
 * Runs the stages of a tick inside a common wrapper that labels addressing errors. The stages made
 * by the macro just forward the Simulation to its routine table, while the unit loop first builds
 * its working context and the squad AI first tests the mission's state in EE memory.
 */
#include "game/machine/sim_stages.hpp"

#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"

#include <stdexcept>
#include <string>

namespace mr {

namespace {


template <typename Body>
void run_stage(const char* name, Simulation& sim, Body&& body) {
    try {
        body();
    } catch (const std::out_of_range& e) {
        // The tick counter rises only at the end of Simulation::tick, so this names the tick still
        // running.
        throw std::out_of_range(std::string(name) + " (tick " + std::to_string(sim.tick_counter()) +
                                "): " + e.what());
    }
}

}  // namespace

// The argument forms the function name and also selects the routine table's member, so both must
// be spelled alike.
#define MR_STAGE_THUNK(stage)                                                 \
    void run_##stage(Simulation* const*, const char* name, Simulation& sim) { \
        run_stage(name, sim, [&] { sim.routines.stage(sim); });               \
    }

MR_STAGE_THUNK(hud_packets_begin)
MR_STAGE_THUNK(input_stage)
MR_STAGE_THUNK(camera_stage)
MR_STAGE_THUNK(map_update)
MR_STAGE_THUNK(hud_markers)
MR_STAGE_THUNK(effects_slots)
MR_STAGE_THUNK(aux_sync)
MR_STAGE_THUNK(model_stage)
MR_STAGE_THUNK(shot_stage)
MR_STAGE_THUNK(effects_projectiles)
MR_STAGE_THUNK(lock_stage)
MR_STAGE_THUNK(hud_packets_end)
MR_STAGE_THUNK(event_sequence)
MR_STAGE_THUNK(hud_frame)
MR_STAGE_THUNK(effects_stage)
MR_STAGE_THUNK(tint_step)
MR_STAGE_THUNK(cut_black_step)
MR_STAGE_THUNK(flash_step)
MR_STAGE_THUNK(glare_step)

#undef MR_STAGE_THUNK

void run_unit_loop(Simulation* const*, const char* name, Simulation& sim) {
    run_stage(name, sim, [&] {
        // Built anew for each call because its constructor reads the frame delta and the focused
        // unit once.
        UnitSystems units(sim);
        sim.routines.unit_loop(units);
    });
}

void run_squad_ai(Simulation* const*, const char* name, Simulation& sim) {
    run_stage(name, sim, [&] {
        SimMemory mem = sim.memory();
        if (mem.read32(kEventState) != 2 && mem.read16(world_ee::kFocusB) == 0xFFFF)
            sim.routines.squad_ai(sim);
    });
}

}  // namespace mr
