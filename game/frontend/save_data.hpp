#pragma once
// The game's save data in EE memory: the region a save file holds and the campaign block beside
// it. The front end's campaign machine, its program missions and the native saves all work on it.

#include <cstddef>
#include <cstdint>

namespace mr {

// The save header: 12 bytes at EE 0x313CE0 (mission number at 0x313CE8, campaign cycle at
// 0x313CEA); the save-data region: 32,052 bytes at EE 0x313D10..0x31BA43; the campaign block:
// 2,432 bytes (608 words) at EE 0x333330..0x333CAF, bit 0 of its first byte = valid.
inline constexpr std::uint32_t kEeSaveHeader = 0x313CE0;
inline constexpr std::uint32_t kEeSaveData = 0x313D10;
inline constexpr std::uint32_t kEeCampaignBlock = 0x333330;
inline constexpr std::size_t kCampaignBlockSize = 2432;

}  // namespace mr
