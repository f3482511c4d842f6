/*
 * Turns the game's one-byte codes for suits, hand weapons and melee weapons into display names by
 * indexing one fixed table per kind, with "?" for a code past the table's end.
 */
#include "game/pc/loadout_names.hpp"

#include <array>

namespace mr {

namespace {

// Indexed by the game's code.
constexpr std::array<std::string_view, kSuitCodes> kSuitNames = {
    "SUIT 00", "SUIT 01", "SUIT 02", "SUIT 03", "SUIT 04", "SUIT 05", "SUIT 06", "SUIT 07",
    "SUIT 08", "SUIT 09", "SUIT 10", "SUIT 11", "SUIT 12", "SUIT 13", "SUIT 14", "SUIT 15",
    "SUIT 16", "SUIT 17", "SUIT 18", "SUIT 19", "SUIT 20", "SUIT 21", "SUIT 22", "SUIT 23",
    "SUIT 24", "SUIT 25", "SUIT 26", "SUIT 27", "SUIT 28", "SUIT 29",
};
// The size comes from the constant and not from the list, so a list that is too short still
// compiles and leaves empty names at the end.
constexpr std::array<std::string_view, kHandWeaponCodes> kWeaponNames = {
    "WEAPON 00", "WEAPON 01", "WEAPON 02", "WEAPON 03", "WEAPON 04", "WEAPON 05", "WEAPON 06",
    "WEAPON 07", "WEAPON 08", "WEAPON 09", "WEAPON 10", "WEAPON 11", "WEAPON 12", "WEAPON 13",
    "WEAPON 14", "WEAPON 15", "WEAPON 16", "WEAPON 17", "WEAPON 18", "WEAPON 19", "WEAPON 20",
    "WEAPON 21", "WEAPON 22", "WEAPON 23", "WEAPON 24", "WEAPON 25", "WEAPON 26",
};
constexpr std::array<std::string_view, kMeleeWeaponCodes> kMeleeNames = {
    "MELEE 00", "MELEE 01", "MELEE 02", "MELEE 03", "MELEE 04",
};

}  // namespace

std::string_view suit_name(std::uint8_t code) { return code < kSuitNames.size() ? kSuitNames[code] : "?"; }

// The code is unsigned, so the upper bound is the only check needed; code 26 gives "WEAPON 26".
std::string_view weapon_name(std::uint8_t code) {
    return code < kWeaponNames.size() ? kWeaponNames[code] : "?";
}

std::string_view melee_name(std::uint8_t code) { return code < kMeleeNames.size() ? kMeleeNames[code] : "?"; }

}  // namespace mr
