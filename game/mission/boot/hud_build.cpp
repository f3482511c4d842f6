#include "game/mission/boot/hud_build.hpp"

#include "game/frontend/game.hpp"

namespace mr {

void hud_build(BootImage& boot) { boot_log_note_once(boot, "not ported: hud_build (FUN_001cd560)"); }

}  // namespace mr
