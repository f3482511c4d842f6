#pragma once
// Sprites and sprite sets. A Sprite is a 56-byte EE record naming a texture in GS memory and how to
// draw it; the 2D layer draws it from its fields when its address is queued with kind 1:
//   +0 u32 TBP0, +4 u32 CBP, +8 u16 width, +10 u16 height, +12 u16 TBW (64-texel units),
//   +14 u8 PSM, +15 u8 TW, +16 u8 TH, +17 u8 shape (non-zero: strip of two triangles),
//   +18 u16 flags, +20 s16 x, +22 s16 y (1/16 pixel), +24 u32 depth, +28 s16 origin x,
//   +30 s16 origin y, +32 u16 U0, +34 V0, +36 U1, +38 V1 (1/16 texel, U1/V1 exclusive),
//   +40 float x scale, +44 float y scale, +48 float angle, +52 R, G, B, A (128 = full).
// A SpriteSet (48 bytes, allocated by its user) owns a Sprite array over one bank chain and the
// chain's upload chain: +0 upload chain, +24 bank chain (stored by the user first), +28 Sprite
// array, +36 mode (0), +44 s32 sprite count; +4, +16, +20, +32 are 0.
//
// Positions in 608 x 416 layout units become pixels as trunc((width - x margin - 1) x (x / 608))
// and trunc((height - y margin - 1) x (y / 416)), in single precision.

#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/boot_image.hpp"

#include <cstdint>
#include <string>

namespace mr {

inline constexpr std::uint32_t kSpriteSetSize = 48;

// Sprite flags (+18). Bits 0-7 become PRIM bits 3-10.
namespace spriteflag {
inline constexpr std::uint16_t kTexture = 0x0002;
inline constexpr std::uint16_t kAlphaBlend = 0x0008;
inline constexpr std::uint16_t kUv = 0x0020;
inline constexpr std::uint16_t kMirrorX = 0x0100;
inline constexpr std::uint16_t kMirrorY = 0x0200;
inline constexpr std::uint16_t kRotate = 0x0400;
inline constexpr std::uint16_t kGlobalScale = 0x0800;  // times the floats at EE 0x3A8004 / 0x3A8008
inline constexpr std::uint16_t kVisible = 0x1000;
}  // namespace spriteflag

// Initialises a set whose +24 holds a bank chain: its upload chain (base block 0) and `count`
// sprites, sprite j from the bank named by byte j of the index array (an index past the chain
// becomes 0, in the array too), centred, in strip shape, scaled by 0.5 and the global 2D scale.
void sprite_set_init(BootImage& boot, std::uint32_t set, std::int32_t count, std::uint32_t index_bytes);
// A set of one sprite per bank of the chain, each at scale 1.0 without the global 2D scale.
void sprite_set_from_chain(BootImage& boot, std::uint32_t set, std::uint32_t chain);
// Fills a Sprite from a bank at its own GS blocks; nothing for a record without the bank magic.
void sprite_init_from_bank(BootImage& boot, std::uint32_t bank, std::uint32_t sprite);
// A new Sprite (tag 10) whose TBP0 and CBP are the GS blocks holding the bank's image and CLUT
// at their destination x and y in a 1024-pixel-wide buffer.
std::uint32_t sprite_from_bank(BootImage& boot, std::uint32_t bank);
// The GS block holding texel (x, y) of a buffer of the given width in pixels at the base block,
// through the game's block arrangement tables in EE memory; 0 for a format without one.
std::uint32_t gs_block_address(const BootImage& boot, std::uint32_t base, std::uint32_t width,
                               std::uint32_t x, std::uint32_t y, std::uint32_t psm);

// Sprite n of a set: array + 56n.
std::uint32_t sprite_address(const BootImage& boot, std::uint32_t set, std::int32_t n);
// The number of sprites in a set's array (+44).
std::int32_t sprite_set_count(const BootImage& boot, std::uint32_t set);
// Position ((x + m) x 16, (y + m) x 16) with m the x margin (for both axes), depth 0xFFFFFFFF. A
// sprite past its set is left out and noted in the boot log (sprite_left_out).
void sprite_set_pos(BootImage& boot, std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y);
// The boot log's note, once, of sprite n left out of a set of `count` sprites by `screen`.
void sprite_left_out(BootImage& boot, const std::string& screen, std::int32_t n, std::int32_t count);
void sprite_set_pos_layout(BootImage& boot, std::uint32_t set, std::int32_t n, float x, float y);
void sprite_set_scale(BootImage& boot, std::uint32_t set, std::int32_t n, float x_scale, float y_scale);
void sprite_clear_flags(BootImage& boot, std::uint32_t set, std::int32_t n, std::uint16_t bits);
// Layout units to pixels, before truncation.
float layout_x(const BootImage& boot, float x);
float layout_y(const BootImage& boot, float y);

}  // namespace mr
