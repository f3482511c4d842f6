// Stand-ins of the stage epilogue's entries: each counts its call.
#include "game/mission/flow/epilogue_services.hpp"

#include "game/machine/simulation.hpp"

namespace mr {

std::int32_t epilogue_start(Simulation& sim, std::int32_t) {
    sim.count_hit("epilogue_start not ported");
    return 0;
}

bool epilogue_script_running(Simulation&) { return false; }

void epilogue_release(Simulation& sim) { sim.count_hit("Simulation::epilogue_release not ported"); }

// No start succeeds yet, so every epilogue frame finds the scene not started.
void Simulation::epilogue_frame() { report_not_ported("FUN_0015ffa0 story scene: the epilogue did not start", -1); }

}  // namespace mr
