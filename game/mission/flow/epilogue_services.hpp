#pragma once
// The stage epilogue's entries that the mode machine calls (epilogue.cpp); its release is
// Simulation::epilogue_release.

#include <cstdint>

namespace mr {

class Simulation;

// Starts the stage epilogue in a variant (clamped to 0..2); 1 when it started, 0 when it is taken
// as finished (no archive or block, no script on the disc).
std::int32_t epilogue_start(Simulation& sim, std::int32_t variant);
// Whether an epilogue has started and its script still runs.
bool epilogue_script_running(Simulation& sim);

}  // namespace mr
