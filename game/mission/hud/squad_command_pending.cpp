// The squad command that the squad panel's item use carries out belongs to the player's squad
// commands, which are not translated yet: it counts itself and does nothing else.
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"

namespace mr {

void use_squad_command(UiSystems& ui) { ui.sim->count_hit("use_squad_command not ported"); }

}  // namespace mr
