#pragma once
// The PC additions' steps inside the stage tables: the randomizer's enemy squad rolls and the
// mission edits, both over the StageTable at `table` with the save data's team byte. They may
// rewrite the table's lists and entries; the rolls also refill the BootImage's member weapon
// replacements.
//
// The mission edits are not built yet: they note once in the boot log that they are not ported
// and change nothing.

#include "game/machine/boot_image.hpp"
#include "game/pc/enemy_rolls.hpp"

#include <cstdint>

namespace mr {

void apply_squad_edits(BootImage& boot, std::uint32_t table, std::int32_t team);

// Hands both to the mission boot's stage tables.
void use_mission_rolls_in_stage_tables();

}  // namespace mr
