#pragma once
// Three UI objects built once and drawn by their users.
//
// CellGrid (40 bytes, tag 192): +0 its PacketBuffer (columns x rows x 32 + 208 bytes), +4 s16
// columns, +6 s16 rows, +8 s16 cell width, +10 s16 cell height, +12..+18 and +24..+30 s16 the
// screen rectangle 0, 0, width - 1, height - 1, +20, +22 s16 10, 10, +32 the cell buffer (one
// byte per cell, row after row, each 80 when made).
//
// RadioWindow (60 bytes, tag 217): the mission map picture centred on the 640 x 448 screen and
// scaled to 396 pixels high. +0 and +4 GS state packets (144 bytes: scissor to the picture, and
// to the screen), +8 PacketBuffer of 48,208 bytes, +12 PacketBuffer with the backing rectangle,
// +16 SpriteSet of 89 icons, +20 SpriteSet of the picture, +24 PrimPacket pool of 10, +28 CellGrid,
// +36 48 zeroed bytes, +40 float scale C, +46 s16 left edge, +48 s16 origin x (the left edge),
// +50 s16 origin y (the bottom edge), +52 u8 1, +56 PacketBuffer of 464 bytes with the frame.
//
// WindowPanel (216 bytes, allocated by its owner): +0 PacketBuffer (336), +4 PacketBuffer (368),
// +8..+11 final interior colour, +12..+43 corners (x, y floats: top left, top right, bottom
// right, bottom left), +44..+75 corner offsets, +76..+79 frame colour, +208..+211 current
// interior colour, +212 edge mask, +213 corner update pending, +214 animation state.

#include "game/machine/boot_image.hpp"

#include <cstdint>

namespace mr {

// RadioWindow fields.
namespace radio_window_field {
inline constexpr std::uint32_t kStatePacket = 0, kSecondPacket = 4, kLines = 8, kBacking = 12, kIcons = 16,
                               kPicture = 20, kGrid = 28, kMapWindow = 32, kBlock = 36, kMode = 52, kFrame = 56;
// The sixth value of the state packet (its scissor).
inline constexpr std::uint32_t kStateScissor = 112;
}  // namespace radio_window_field

inline constexpr std::uint32_t kMapPictureChain = 4236;         // in the map record: the picture's bank chain
inline constexpr std::uint32_t kRadioIconChainWord = 0x3A95EC;  // u32: the icon bank chain

std::uint32_t cell_grid_alloc(BootImage& boot, std::int32_t columns, std::int32_t rows,
                              std::int32_t cell_width, std::int32_t cell_height);
// Builds the radio window over the picture of the stage's map (the record named by world_ee::kMap,
// which the stage set-up's map build writes); throws std::runtime_error "radio window: zero cell
// size" when the picture's height is 0 or so tall that a cell would be less than a pixel.
std::uint32_t radio_window_build(BootImage& boot);
void window_panel_init(BootImage& boot, std::uint32_t panel, float left, float top, float right, float bottom,
                       std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
                       std::uint8_t interior_alpha);

}  // namespace mr
