// The player's camera modes 2 to 5 are not translated yet: each call counts itself and leaves the
// camera as it is.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/input/input_systems.hpp"

namespace mr {

void InputSystems::stick_camera(float, float) { sim->count_hit("stick_camera not ported"); }
void InputSystems::leader_camera(std::int32_t, float, float) { sim->count_hit("leader_camera not ported"); }
void InputSystems::tactical_camera() { sim->count_hit("tactical_camera not ported"); }

}  // namespace mr
