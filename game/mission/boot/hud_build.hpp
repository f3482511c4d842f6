#pragma once
// The mission HUD's objects in the BootImage's EE RAM (the counterpart of FUN_001cd560). Not
// ported yet: the stand-in notes so in the boot log and builds nothing.

#include "game/machine/boot_image.hpp"

namespace mr {

void hud_build(BootImage& boot);

}  // namespace mr
