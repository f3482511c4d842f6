#pragma once
// The stage's music cue block numbers as the mission boot reads them (the cues themselves run in
// mission_music_cues, mission_systems.hpp).

#include "game/machine/boot_image.hpp"

#include <array>
#include <cstdint>

namespace mr {

// The two s16 cue block numbers B0 and B1 located by the u32 at the stage's index file (EE word
// 0x3A8808) + 8: the pair held to the index file, and each number to its cue set's table in the
// game's image (set 0: 27 blocks of 256 bytes at EE 0x30C8C8; set 1: 23 at EE 0x30E3C8), refused
// with a GameFileError naming the index file. {0, 0} without an index file. The mission reads the
// same words through its copy of EE RAM, where the heap's files are not known, so the mission boot
// holds them here.
std::array<std::int16_t, 2> stage_music_cue_blocks(const BootImage& boot);

}  // namespace mr
