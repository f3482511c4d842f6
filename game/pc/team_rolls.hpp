#pragma once
// The randomizer's roll of the player's side for one mission: each of the 30 pilots' suit, hand
// weapon, melee weapon and shield (switch `players`), the supplies it may choose from and its
// supply space (switch `supplies`), the combat gear of a suit with built-in cannons, and on Easy
// ARMOR 02 in the pilot's supply slots. The codes go into the pilots' EE tables, the choices and
// spaces into the Game's SupplyAllowance, and every decision becomes one spoiler line.
//
// The campaign calls it through the `roll_team_loadouts` entry of the pre-mission services.

#include <cstdint>
#include <string>
#include <vector>

namespace mr {

struct FrontEnd;
struct RandomizerSettings;
struct SupplyAllowance;

// The ids of the combat gear: the ids of one gear kind in ascending order are its levels; 153 and
// 156 are the level-1 ids of the two kinds.
inline constexpr std::int32_t kFirstGearId = 153;
inline constexpr std::int32_t kLastGearId = 158;
inline constexpr std::int32_t kSecondGearKindId = 156;
// The Easy rule's armour ids: 1 the plain armour a slot may hold, 2 ARMOR 02, 3 stronger still.
inline constexpr std::int32_t kArmour01 = 1;
inline constexpr std::int32_t kArmour02 = 2;
inline constexpr std::int32_t kArmour03 = 3;

// `settings.seed` is this mission's seed; round and mission feed the streams only (0 and 0 when one
// seed serves the whole campaign). Reads `players`, `supplies`, `supply_types` and `difficulty`;
// overwrites `allowance` and appends the spoiler lines to `lines`.
void roll_team_loadouts(const FrontEnd& fe, const RandomizerSettings& settings, std::uint32_t round,
                        std::uint32_t mission, SupplyAllowance& allowance, std::vector<std::string>& lines);

}  // namespace mr
