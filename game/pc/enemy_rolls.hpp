#pragma once
// The randomizer's enemy squad rolls at mission boot: enemy vantframe squads of the stage get
// suits from the player's team's suit rows and hand weapons from its weapon rows, a melee weapon
// when they had none and, on Normal with enemy weapons, one or two beam-weapon units. The
// player's squads, groups 0..2, story units, the squads the stage's ending depends on and types
// in slots 0..2 are never changed. New names enter the stage's palette only while the files the
// boot then loads stay within the attempt's byte allowance; every decision is a spoiler line.

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr {

// Player's team type rows (404 bytes each; the archive name at +20, the program name at +340).
namespace team_type_rows {
inline constexpr std::uint32_t kSuitBases = 0x337C3C;    // u32 per team t at +4t
inline constexpr std::uint32_t kWeaponBases = 0x337C44;  // u32 per team t at +4t
inline constexpr std::uint32_t kSuitCounts = 0x337C67;   // s8 per team t at +t
inline constexpr std::uint32_t kWeaponCounts = 0x337C69; // s8 per team t at +t
inline constexpr std::uint32_t kRowSize = 404;
inline constexpr std::uint32_t kName = 20;
inline constexpr std::uint32_t kProgram = 340;
}  // namespace team_type_rows

// One group row the roll looked at, with its unit entry as it was before the roll.
struct RollGroup {
    std::int32_t group = 0;
    std::uint32_t entry_address = 0;
    std::int16_t entry_index = 0;
    std::int16_t type_slot = 0;
    std::int16_t weapon_slot = 0;
    bool rolled = false;
    std::vector<std::uint8_t> entry;  // 16 bytes
};

// Rolls the enemy squads of the StageTable at `table` for the player's team `team` (1 or 2).
// Refills the boot's weapon replacements (the beam units) and appends its spoiler lines to the
// boot's randomizer lines.
void roll_enemy_squads(BootImage& boot, std::uint32_t table, std::int32_t team);

}  // namespace mr
