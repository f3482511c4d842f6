#pragma once
// The console game's mission load sequence, run once per boot attempt on the BootImage after the
// stage set-up: stage textures and map, objects, stage tables, squad AI, camera, HUD and UI state.
// Nothing is caught: heap exhaustion and missing archive entries reach the boot driver.

#include "game/machine/boot_image.hpp"

namespace mr {

void mission_load(BootImage& boot);

}  // namespace mr
