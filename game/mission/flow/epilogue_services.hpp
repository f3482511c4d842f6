#pragma once
// The stage epilogue's entries that the mode machine calls. Until the epilogue lands they count
// their calls: the start answers 0 and no epilogue script runs.

#include <cstdint>

namespace mr {

class Simulation;

// Starts the stage epilogue with its argument; 0 when nothing started.
std::int32_t epilogue_start(Simulation& sim, std::int32_t argument);
// Whether an epilogue has started and its script still runs.
bool epilogue_script_running(Simulation& sim);
// Releases what the epilogue loaded.
void epilogue_release(Simulation& sim);

}  // namespace mr
