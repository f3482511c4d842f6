#pragma once
// The stage epilogue's script names beside the stage's index file, as the mission boot reads them
// (Game::epilogue_models_setup, game/frontend/game.hpp, sets up their models).

#include "game/machine/boot_image.hpp"

#include <array>
#include <string>

namespace mr {

// The three names at R = the index file (EE word 0x3A8808) + the s32 at its +4: name j at
// R + j (L + 1), L the length of the first, each up to its NUL or 64 bytes; all empty when there is
// no index file or the byte at R is 0. Every byte read is held to the index file: R, and each
// name's bytes up to its NUL (or its 64th byte), outside it are refused with a GameFileError naming
// the file. The mission reads the same bytes through its copy of EE RAM, where the heap's files
// are not known, so the mission boot holds them here.
std::array<std::string, 3> stage_epilogue_names(const BootImage& boot);

}  // namespace mr
