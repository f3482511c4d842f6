#pragma once
// Hands the PC additions' steps to the mission boot: the randomizer's enemy squad rolls and the
// squad edits to the stage tables (both over the StageTable with the save data's team byte), the
// route edits to the squad set-up and the mission dump to the end of the mission load.

#include "game/pc/enemy_rolls.hpp"
#include "game/pc/squad_edits.hpp"

namespace mr {

// The enemy rolls and the squad edits, into the stage tables.
void use_mission_rolls_in_stage_tables();
// The route edits and the mission dump, into the squad set-up and the mission load.
void use_mission_edits_in_mission_boot();

}  // namespace mr
