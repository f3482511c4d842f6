/*
 * Stores the enemy rolls, the squad and route edits and the mission dump in the routine tables of
 * the boot steps that they belong to; nothing is run here, so both functions only register.
 */
#include "game/pc/mission_rolls.hpp"

#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/boot/mission_load.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/pc/mission_dump.hpp"
#include "game/pc/route_edits.hpp"

namespace mr {

void use_mission_rolls_in_stage_tables() {
    StageTablePcRoutines& routines = stage_table_pc_routines();
    routines.roll_enemy_squads = roll_enemy_squads;
    routines.apply_squad_edits = apply_squad_edits;
}

void use_mission_edits_in_mission_boot() {
    squad_setup_pc_routines().apply_route_edits = apply_route_edits;
    mission_load_pc_routines().write_mission_dump = write_mission_dump;
}

}  // namespace mr
