#include "game/pc/mission_rolls.hpp"

#include "game/frontend/game.hpp"
#include "game/mission/boot/stage_tables.hpp"

namespace mr {

void apply_squad_edits(BootImage& boot, std::uint32_t, std::int32_t) {
    boot_log_note_once(boot, "not ported: apply_squad_edits (the mission edits)");
}

void use_mission_rolls_in_stage_tables() {
    StageTablePcRoutines& routines = stage_table_pc_routines();
    routines.roll_enemy_squads = roll_enemy_squads;
    routines.apply_squad_edits = apply_squad_edits;
}

}  // namespace mr
