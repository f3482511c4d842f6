#pragma once
// Text of the front end, drawn as sprites of the 2D layer.
//
// A TextField (128 bytes) renders a whole prepared text once: the source, 2-byte Shift-JIS units
// in rows ended by CR LF, is split into entries (an empty row ends an entry), and each entry
// becomes one 4-bit image composed from the 22-pixel font with its proportional columns, a
// 320-byte GS packet that uploads the image to block 4480 and the field's palette to block 6688,
// and one Sprite. Fields: +0 palette (16 RGBA), +64 image buffer, +68 16 bytes per entry,
// +72 font bank, +76 Sprite array, +80 built flags (a byte per entry), +84 s16 entry count,
// +96 packets (320 bytes per entry), +108 u16 width per entry, +112 s16 0, +114 s16 entry count
// (the bound of drawing), +116 u8 font code.
//
// A TextObject prints short ASCII strings frame by frame from an atlas of 44 glyph cells of
// 32 x 32 texels (four a row): +0 palette, +64 SpriteSet of the glyph sprites (its bank chain at
// +88, the sprite array at +92), +112 current colour RGBA, +116 s16 glyphs used this frame,
// +118 s16 capacity, +120 reveal counters and +124 phase bytes (a byte per state slot).
//
// The font bank (its address the u32 at EE 0x3A8D34): glyph i at i x 242, 22 rows of 11 bytes,
// two 4-bit pixels a byte, low nibble first; glyph i shows the JIS X 0208 code of grid index
// i = (row - 0x21) x 94 + (cell - 0x21).

#include "game/machine/boot_image.hpp"

#include <cstdint>

namespace mr {

inline constexpr std::uint32_t kTextFieldSize = 128;
inline constexpr std::uint32_t kTextFieldPacketBytes = 320;
inline constexpr std::uint32_t kFontBankWord = 0x3A8D34;
inline constexpr std::uint32_t kTextWorkWord = 0x3A8D38;  // the working copy while a field is built
inline constexpr std::uint32_t kTextFieldImageBlock = 4480;
inline constexpr std::uint32_t kTextFieldPaletteBlock = 6688;
inline constexpr std::uint32_t kTextAlphaTable = 0x3436A8;  // 16 alpha bytes of the colour ramp

// Builds the field from the source at `source` with the 22-pixel font; the palette is the UI's
// base palette scaled by red, green and blue / 255, entries 0 to 4 transparent unless
// keep_alpha. False, with nothing allocated, for a source whose first unit is 0 (no entries).
// Each entry's cleaned copy is kept inside its 5,000 bytes of working copy: a longer entry is cut
// there. Heap exhaustion throws.
bool text_field_build(BootImage& boot, std::uint32_t field, std::uint8_t font_code, std::uint32_t source,
                      std::uint32_t red, std::uint32_t green, std::uint32_t blue, bool keep_alpha);

// Composes one text row (glyph_size pixel rows) of an entry image `width` pixels wide at
// `destination` from `count` glyphs (at most 50) given by their byte offsets in the font; returns
// the address after the row. Each glyph gives the font's columns for its index; indices from 280
// on (but the fixed-width letters) are a solid block of pixel value 15.
std::uint32_t text_field_blit_row(BootImage& boot, std::uint32_t destination, std::uint32_t font,
                                  std::uint32_t glyph_size, std::uint32_t count, const std::uint32_t* offsets,
                                  std::uint32_t width);

// The grid index of the font for one 2-byte unit (first byte s1, second byte s2): Shift-JIS to
// JIS X 0208; the unit of two spaces is glyph 0.
std::uint32_t text_glyph_index(std::uint8_t s1, std::uint8_t s2);

// Prepares a TextObject whose glyph atlas bank chain the caller stored at +88: `capacity` glyph
// sprites over bank 0 of the chain and `state_slots` reveal counters and phase bytes.
void text_object_init(BootImage& boot, std::uint32_t object, std::int32_t capacity,
                      std::uint32_t state_slots);

}  // namespace mr
