#pragma once
// The HUD sprite set-up of the mission boot, on the BootImage's EE RAM: three 64-slot tables (bank,
// upload block and Sprite of each slot) filled from the stage bundle's texture banks or copied from
// another slot, a fixed GS state packet, five HUD packet buffers, the lock-on layout words and a
// set of cleared HUD words, which the mission's HUD and screen effects read later.

#include "game/machine/boot_image.hpp"

#include <cstdint>

namespace mr {

namespace hud_ee {
inline constexpr std::uint32_t kBlocks = 0x3A94D8;         // five 208-byte blocks (top of heap)
inline constexpr std::uint32_t kPacketBuffers = 0x3A87C8;  // five HUD PacketBuffers
inline constexpr std::uint32_t kPacketMarks = 0x3A87DC;    // five words of -1, one per buffer
inline constexpr std::uint32_t kPacketSizes[5] = {528, 336, 1232, 3568, 336};
inline constexpr std::uint32_t kLayoutRowStep = 0x3A94A4;   // s32 (S - 2U) / 12
inline constexpr std::uint32_t kLayoutCentreX = 0x3A9498;   // s32 R / 2
inline constexpr std::uint32_t kLayoutConstant = 0x3A94A0;  // s32 24
inline constexpr std::uint32_t kLayoutTop = 0x3A949C;       // s32 S / 2 - (S - 2U) / 5
}  // namespace hud_ee

inline constexpr std::uint32_t kHudSlots = 64;

void hud_sprites_setup(BootImage& boot);

}  // namespace mr
