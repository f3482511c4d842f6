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
// The initial save header and save data, as the game's data holds them (bit 0 of the header's first
// byte: the copy is valid; bit 0 of the save header's first byte is the in-use bit of the slot row
// that a SAVE writes): each title build copies them over the save header and the save data.
inline constexpr std::uint32_t kEeInitialSaveHeader = 0x313CEC;
inline constexpr std::uint32_t kEeInitialSaveData = 0x31BA44;
inline constexpr std::uint32_t kSaveHeaderSize = 12;
// A training program's mission is played on the training template (a save header and save data as
// the game's data holds them) in place of the campaign's, which waits aside meanwhile.
inline constexpr std::uint32_t kEeTrainingAsideHeader = 0x313CF8;
inline constexpr std::uint32_t kEeTrainingAsideData = 0x323778;
inline constexpr std::uint32_t kEeTrainingTemplateHeader = 0x313D04;
inline constexpr std::uint32_t kEeTrainingTemplateData = 0x32B4AC;

// The button configuration inside the save data: 67 action entries, each an s16 modifier mode at
// kEeActionModes + 2j and its s16 button mask 152 bytes on, at kEeActionButtons + 2j; entries 1..6
// have a second mode and mask at kEeDirectModes + 2j and kEeDirectButtons + 2j. The front end's
// HUD elements read the same halfwords as item values and item modes (a mode of 1 or 2 takes the
// group from the values of items 23 and 24); a mission reads them as the action bindings that its
// pad handling tests (entry 0 the decide action, the first direct mode the cancel action).
inline constexpr std::uint32_t kEeDirectModes = 0x313D18;
inline constexpr std::uint32_t kEeActionModes = 0x313D26;
inline constexpr std::uint32_t kEeDirectButtons = 0x313DB0;
inline constexpr std::uint32_t kEeActionButtons = 0x313DBE;
inline constexpr std::uint32_t kActionEntries = 67;

}  // namespace mr
