#pragma once
// The stage tables (the console game's FUN_00184480): the stage's `StageTable` and the player's
// saved loadout become the mission's unit world in the BootImage's EE RAM: the effect pool, the
// group and unit arrays with every member's starting fields, the four type tables, the command and
// aux records, the projectile tables and model pools, the HUD sprite tables and a few cleared words.
//
// Before the table is read, the PC additions roll the enemy squads and apply the mission edits
// (both may rewrite the table's lists and entries); they are handed down through
// `stage_table_pc_routines()`, which the game program fills at start-up. Without them (a test's own
// table) each is noted once as not installed and the table is read as the stage has it.
//
// The player's saved suit and weapon names replace the list names of the three player squads: in
// place when the lengths are equal, else by writing the list anew, so that the names after them stay
// whole. A team byte other than 1 or 2 is refused.

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <functional>

namespace mr {

// The StageTable: header words (s32 offsets from the table's start) and its entries.
namespace StageTable {
inline constexpr std::uint32_t kTextures = 0x0C;
inline constexpr std::uint32_t kTypeNames = 0x10;       // names 0..2: the player squads' suits
inline constexpr std::uint32_t kEquipmentNames = 0x14;  // names 0..2: the player squads' weapons
inline constexpr std::uint32_t kShieldNames = 0x18;
inline constexpr std::uint32_t kMeleeNames = 0x1C;
inline constexpr std::uint32_t kUnitEntries = 0x24;     // 16 bytes each
inline constexpr std::uint32_t kGroupEntries = 0x28;    // 6 bytes each, ended by a negative key
inline constexpr std::uint32_t kSlotFlags = 0x2C;       // the s16 slot flag word
inline constexpr std::uint32_t kUnitEntrySize = 16;
inline constexpr std::uint32_t kGroupEntrySize = 6;
// StageUnitEntry fields (s16).
inline constexpr std::uint32_t kUnitType = 0x0;
inline constexpr std::uint32_t kUnitSide = 0x2;
inline constexpr std::uint32_t kUnitWord4 = 0x4;
inline constexpr std::uint32_t kUnitWeapon = 0x6;
inline constexpr std::uint32_t kUnitWord8 = 0x8;
inline constexpr std::uint32_t kUnitShield = 0xA;
inline constexpr std::uint32_t kUnitMelee = 0xC;
inline constexpr std::uint32_t kUnitWordE = 0xE;
// StageGroupEntry fields (s16).
inline constexpr std::uint32_t kGroupKey = 0x0;
inline constexpr std::uint32_t kGroupUnitEntry = 0x2;
inline constexpr std::uint32_t kGroupMembers = 0x4;
}  // namespace StageTable

namespace stage_tables_ee {
inline constexpr std::uint32_t kTeam = 0x313E56;          // u8 of the save data: 1 or 2
inline constexpr std::uint32_t kEffectPool = 0x3A8970;    // 144 EffectPoolSlots of 208 bytes
inline constexpr std::uint32_t kBundleName = 0x39C930;    // the equipment bundle's name
inline constexpr std::uint32_t kHeadingScale = 0x3A791C;  // f32
inline constexpr std::uint32_t kHudWord = 0x3A88E2;       // s16
}  // namespace stage_tables_ee

// EffectPoolSlot fields.
namespace effect_pool {
inline constexpr std::uint32_t kSlots = 144;
inline constexpr std::uint32_t kSlotSize = 208;
inline constexpr std::uint32_t kLevel = 0x98;   // f32, active while above 0
inline constexpr std::uint32_t kOwner = 0xB4;   // s32, -1 none
inline constexpr std::uint32_t kOwner2 = 0xB8;  // s32, -1 none
inline constexpr std::uint32_t kWordBC = 0xBC;
inline constexpr std::uint32_t kWordC0 = 0xC0;
}  // namespace effect_pool

// The PC additions' steps in the stage tables (t, team byte).
struct StageTablePcRoutines {
    std::function<void(BootImage&, std::uint32_t, std::int32_t)> roll_enemy_squads;
    std::function<void(BootImage&, std::uint32_t, std::int32_t)> apply_squad_edits;
};
StageTablePcRoutines& stage_table_pc_routines();

// The whole build on the StageTable at `table` (the word in EE 0x3A8810).
void stage_tables(BootImage& boot, std::uint32_t table);

// The player groups' skill levels from their sortie pilots' ten skill bytes.
void apply_pilot_skills(BootImage& boot);
// The magazine size of weapon slot 0 or 1 of unit u, from its weapon and its group's magazine level.
std::uint8_t stage_magazine_size(BootImage& boot, std::uint32_t unit, std::uint32_t slot);
// Sets the unit's eight effect handles to -1, clearing a pool slot that one still names.
void release_effect_slots_at_boot(BootImage& boot, std::uint32_t unit);

}  // namespace mr
