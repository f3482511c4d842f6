// Not ported yet: the load sequence notes that it ran without building the mission.
#include "game/mission/boot/mission_load.hpp"

#include "game/frontend/game.hpp"

namespace mr {

void mission_load(BootImage& boot) { boot_log_note_once(boot, "not ported: mission_load"); }

}  // namespace mr
