#pragma once
// The object init of mission boot (FUN_001b7588) on the BootImage: the mission results block, the
// texture record table of the object bank chain and the GS TEX0 word that samples the frame buffer.
// The console game's 0x26 object init callbacks are not part of it; a boot note says so.

#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <string>

namespace mr {

namespace object_ee {
inline constexpr std::uint32_t kResults = 0x3A9580;      // the 21,600-byte results block
inline constexpr std::uint32_t kRecordTable = 0x3A8A00;  // 16 bytes per bank
inline constexpr std::uint32_t kChainName = 0x3A0058;    // EE string
inline constexpr std::uint32_t kFrameTex0 = 0x3A8A08;    // u64
inline constexpr std::uint32_t kFramePsm = 0x3A8014;     // s32
}  // namespace object_ee

inline constexpr std::uint32_t kMissionResultsSize = 21600;

void object_init(BootImage& boot);
// Loads the bank chain, makes one texture record per bank (u64 TEX0, s16 width, s16 height, four
// zero bytes), uploads the chain at base 0 and frees the file; the table's address.
std::uint32_t load_texture_record_table(BootImage& boot, const std::string& name);

}  // namespace mr
