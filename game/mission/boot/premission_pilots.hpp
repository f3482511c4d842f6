#pragma once
// The pre-mission pilots and suits (the console game's FUN_001cb5c8): when a sortie is accepted,
// the three sortie slots of the campaign data become the three pilot bytes and three suit bytes
// that the mission boot and the mission read, and each sortie pilot's record byte in state 2 moves
// to state 3. The front end's sortie fix-up calls it once, before the mission boot.

#include "game/machine/boot_image.hpp"
#include "game/frontend/pilot_roster.hpp"

#include <cstdint>

namespace mr {

namespace pilot_ee {
inline constexpr std::int32_t kRecordCount = 30;
inline constexpr std::uint32_t kSortiePilots = roster_ee::kSortiePilots;   // u8 per sortie slot (written)
inline constexpr std::uint32_t kSortieSuits = 0x3A8510;    // u8 per sortie slot (written)
inline constexpr std::uint8_t kEmptySlot = 0xFF;
}  // namespace pilot_ee

// Fills the six sortie bytes, moves the record bytes and logs "pre-mission: pilots ..., suits ...".
// A pilot number outside 0..29 changes no record byte.
void premission_pilot_suits(BootImage& boot);

}  // namespace mr
