#pragma once
// Display names of the player's loadout codes, as the spoiler log and the mission statistics show
// them: the game's suit codes 0..29, hand-weapon codes 0..26 and melee-weapon codes 0..4. A code
// past its table shows "?".

#include <cstdint>
#include <string_view>

namespace mr {

inline constexpr std::uint32_t kSuitCodes = 30;
inline constexpr std::uint32_t kHandWeaponCodes = 27;
inline constexpr std::uint32_t kMeleeWeaponCodes = 5;

std::string_view suit_name(std::uint8_t code);
std::string_view weapon_name(std::uint8_t code);
std::string_view melee_name(std::uint8_t code);

}  // namespace mr
