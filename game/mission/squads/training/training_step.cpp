// The training script's per-tick step is not translated yet: each call counts itself.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/input/input_systems.hpp"

namespace mr {

void InputSystems::training_step() { sim->count_hit("training step not ported"); }

}  // namespace mr
