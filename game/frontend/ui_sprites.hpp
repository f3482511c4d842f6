#pragma once
// Sprites, sprite sets and texture-bank palettes, once, over either of the game's memories (the
// front end's `EeView` or a mission's `SimMemory`); the front end's routines (sprites.cpp,
// texture_banks.cpp) and the mission's `UiSystems` call these. What differs between the two is a
// parameter: whether the draw queue tests a layer's list pointer (ui_packets.hpp).
//
// SpriteSet fields used here: +0 upload chain, +4 base of the per-frame packet buffer (0: none),
// +8 the packet most recently added to it, +12 its write position, +20 base of the colour slots
// (256 bytes per sprite, the first 64 its 16 palette colours), +24 bank chain, +28 Sprite array (56 bytes each; 0:
// none), +32 frame stamp of the last restart, +36 mode (1: per-frame palette packets), +44 count.

#include "game/frontend/ui_packets.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/texture_bank.hpp"
#include "game/machine/frame_words.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mr::ui_sprites {

inline constexpr std::uint32_t kSetUpload = 0;
inline constexpr std::uint32_t kSetFrameBuffer = 4;
inline constexpr std::uint32_t kSetLastPacket = 8;
inline constexpr std::uint32_t kSetWrite = 12;
inline constexpr std::uint32_t kSetColours = 20;
inline constexpr std::uint32_t kSetChain = 24;  // first texture bank of the set's chain
inline constexpr std::uint32_t kSetArray = 28;
inline constexpr std::uint32_t kSetStamp = 32;
inline constexpr std::uint32_t kSetMode = 36;
inline constexpr std::uint32_t kSetCount = 44;
inline constexpr std::uint32_t kColourSlotSize = 256;
inline constexpr std::uint32_t kSpriteClut = 4;    // u16: GS block of the sprite's palette
inline constexpr std::uint32_t kSpriteDepth = 24;  // u32
inline constexpr std::uint32_t kCursorAlphas = 0x345420;  // alpha bytes of the cursor pulse

// Sprite n of a set: the array + 56n (0 when the set has no array and n is 0).
template <class M>
std::uint32_t sprite_at(M& m, std::uint32_t set, std::int32_t n) {
    return m.read32(set + kSetArray) + kSpriteSize * static_cast<std::uint32_t>(n);
}

// Whether sprite n lies in the set's sprite array (0 .. its count - 1). Sprite numbers that come
// from the game's data (menu lists, message scripts, layout tables) are tested before a sprite is
// written: one past the set lies in whatever the heap holds behind the set's array.
template <class M>
bool sprite_in_set(M& m, std::uint32_t set, std::int32_t n) {
    return n >= 0 && n < static_cast<std::int32_t>(m.read32(set + kSetCount));
}

// The note of a sprite left out because it lies past its set, made once per text. The shared
// routines' notes name the sprite's source kSpriteSource; sprite_move's name the screen
// kPlacementNote.
inline constexpr const char* kSpriteSource = "the UI data";
inline constexpr const char* kPlacementNote = "sprite placement";
inline std::string sprite_left_out(std::string_view screen, std::int32_t n, std::string_view data, std::int32_t count) {
    return std::string(screen) + ": sprite " + std::to_string(n) + " left out: " + std::string(data) + " has " +
           std::to_string(count) + " sprites in its set";
}

template <class M>
void sprite_rgba(M& m, std::uint32_t sprite, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    m.write8(sprite + kSpriteColour, r);
    m.write8(sprite + kSpriteColour + 1, g);
    m.write8(sprite + kSpriteColour + 2, b);
    m.write8(sprite + kSpriteColour + 3, a);
}

template <class M>
void sprite_origin_center(M& m, std::uint32_t sprite) {
    m.write16(sprite + kSpriteOriginX, ((m.read16(sprite + kSpriteWidth) >> 1) & 0xFFFu) * 16);
    m.write16(sprite + kSpriteOriginY, ((m.read16(sprite + kSpriteHeight) >> 1) & 0xFFFu) * 16);
}

template <class M>
void sprite_scale(M& m, std::uint32_t sprite, float x, float y) {
    m.write_float(sprite + kSpriteScaleX, x);
    m.write_float(sprite + kSpriteScaleY, y);
}

// Sprite n's colour; nothing when its address is 0.
template <class M>
void set_sprite_rgba(M& m, std::uint32_t set, std::int32_t n, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                     std::uint32_t a) {
    if (const std::uint32_t s = sprite_at(m, set, n); s != 0) sprite_rgba(m, s, r, g, b, a);
}

// Queues the set's upload chain when asked; a per-frame buffer restarts at its base on the first
// call of each frame (by the frame stamp). Nothing for a set without sprites.
template <class M>
void sprite_set_queue(M& m, std::uint32_t set, std::uint16_t priority, bool upload, bool list_tested) {
    if (m.read32(set + kSetArray) == 0) return;
    if (upload) ui_packets::draw_queue_add(m, m.read32(set + kSetUpload), 2, 1, priority, list_tested);
    const std::uint32_t base = m.read32(set + kSetFrameBuffer);
    if (m.read32(set + kSetMode) != 1 || base == 0) return;
    const std::uint32_t stamp = m.read32(kEeFrameCounter);
    if (m.read32(set + kSetStamp) == stamp) return;
    m.write32(set + kSetLastPacket, base);
    m.write32(set + kSetStamp, stamp);
    m.write32(set + kSetWrite, base);
}

// Sprite n's 16 palette colours from `source` into its colour slot (mode 1 only).
template <class M>
void sprite_colours_copy(M& m, std::uint32_t set, std::int32_t n, std::uint32_t source) {
    if (sprite_at(m, set, n) == 0 || n < 0 || n >= static_cast<std::int32_t>(m.read32(set + kSetCount)) ||
        m.read32(set + kSetMode) != 1)
        return;
    const std::uint32_t slot = m.read32(set + kSetColours) + kColourSlotSize * static_cast<std::uint32_t>(n);
    for (std::uint32_t i = 0; i < 64; i += 8) m.write64(slot + i, m.read64(source + i));
}

// Queues sprite n; in mode 1 its palette packet (transfer of its colour slot, TEXFLUSH) goes into
// the per-frame buffer and is queued just before it at the same priority.
template <class M>
void sprite_queue(M& m, std::uint32_t set, std::int32_t n, std::uint16_t priority, bool list_tested) {
    const std::uint32_t sprite = sprite_at(m, set, n);
    if (sprite == 0) return;
    if (m.read32(set + kSetMode) == 1) {
        const std::uint32_t w = m.read32(set + kSetWrite);
        m.write32(set + kSetLastPacket, w);
        const std::uint32_t colours =
            m.read32(set + kSetColours) + kColourSlotSize * static_cast<std::uint32_t>(n);
        const std::uint32_t g =
            ui_packets::gs_transfer_packet(m, w, colours, m.read16(sprite + kSpriteClut), 16, 0x00, 0, 0, 8, 2);
        ui_packets::put_ad(m, g + 32, gsreg::kTexFlush, 1);
        m.write32(set + kSetWrite, ui_packets::packet_seal(m, g, g + 48, 1));
        ui_packets::draw_queue_add(m, m.read32(set + kSetLastPacket), 2, 1, priority, list_tested);
    }
    ui_packets::draw_queue_add(m, sprite, 1, 1, priority, list_tested);
}

// Places sprite n at (x, y) pixels plus the margin word (both axes), depth -1. A sprite past its
// set is left out and handed to `left_out` (n, the set's count), which notes it.
template <class M, class LeftOut>
void sprite_move(M& m, std::uint32_t set, std::int32_t n, std::int32_t x, std::int32_t y, LeftOut&& left_out) {
    const std::uint32_t sprite = sprite_at(m, set, n);
    if (sprite == 0) return;
    if (!sprite_in_set(m, set, n)) {
        left_out(n, static_cast<std::int32_t>(m.read32(set + kSetCount)));
        return;
    }
    const auto margin = static_cast<std::int32_t>(m.read32(kScreenMarginX));
    m.write32(sprite + kSpriteDepth, 0xFFFFFFFF);
    m.write16(sprite + kSpriteX, static_cast<std::uint32_t>((x + margin) << 4));
    m.write16(sprite + kSpriteY, static_cast<std::uint32_t>((y + margin) << 4));
}

// One frame of the cursor pulse (direction byte and counter), `step` frames long; returns the
// alpha of the new counter from the pulse table.
template <class M>
std::uint8_t cursor_pulse(M& m, std::uint32_t direction, std::uint32_t counter, std::int32_t step) {
    const std::uint8_t d = m.read8(direction);
    auto c = static_cast<std::int16_t>(m.read16(counter));
    if (d == 0) c = static_cast<std::int16_t>(c + step);
    else if (d == 1) c = static_cast<std::int16_t>(c - step);
    m.write16(counter, static_cast<std::uint16_t>(c));
    if (35 - step < c) m.write8(direction, 1);
    else if (c < step) m.write8(direction, 0);
    return m.read8(kCursorAlphas + static_cast<std::uint32_t>(static_cast<std::int32_t>(c)));
}

// The address of a bank's 16 palette entries.
template <class M>
std::uint32_t bank_clut(M& m, std::uint32_t bank) {
    return bank + 16 + m.read32(bank + 4);
}

// Whether a bank has a palette for the routines below to read and turn: its magic and a CLUT block.
// Only a damaged file has the game cycle a bank without them, whose bytes at the CLUT offset are
// then the bank's image header or whatever the offset points at (the banks' file holds only the
// palettes of its banks with a CLUT block): the routines leave such a bank, and what they would have
// written, as they are.
template <class M>
bool bank_has_clut(M& m, std::uint32_t bank) {
    return m.read16(bank + 2) == kBankMagic && m.read32(bank + 4) != 0;
}

// A coordinate of the 608 x 416 layout on the screen: (width - margin - 1) * (x / 608.0), and the
// same down the lines with 416.
template <class M>
float layout_x(M& m, float x) {
    const auto span = static_cast<std::int32_t>(m.read32(kScreenWidth)) - static_cast<std::int32_t>(m.read32(kScreenMarginX)) - 1;
    return static_cast<float>(span) * (x / 608.0f);
}
template <class M>
float layout_y(M& m, float y) {
    const auto span = static_cast<std::int32_t>(m.read32(kScreenLines)) - static_cast<std::int32_t>(m.read32(kScreenMarginY)) - 1;
    return static_cast<float>(span) * (y / 416.0f);
}

// Copies the bank's sixteen palette words to `destination`.
template <class M>
void bank_clut_copy(M& m, std::uint32_t bank, std::uint32_t destination) {
    if (!bank_has_clut(m, bank)) return;
    const std::uint32_t at = bank_clut(m, bank);
    for (std::uint32_t i = 0; i < 16; ++i) m.write32(destination + 4 * i, m.read32(at + 4 * i));
}

// Moves palette entry `from` to `to` (both clamped to 0..15): with from above to, the entries
// between move up by one; otherwise entry `to` only takes entry `from`'s value.
template <class M>
void bank_clut_move(M& m, std::uint32_t bank, std::int32_t to, std::int32_t from) {
    if (!bank_has_clut(m, bank)) return;
    const std::uint32_t at = bank_clut(m, bank);
    std::array<std::uint32_t, 16> clut;
    for (std::uint32_t i = 0; i < 16; ++i) clut[i] = m.read32(at + 4 * i);
    const auto f = static_cast<std::size_t>(std::clamp(from, 0, 15));
    const auto t = static_cast<std::size_t>(std::clamp(to, 0, 15));
    const std::uint32_t value = clut[f];
    if (f > t) std::copy_backward(clut.begin() + static_cast<std::ptrdiff_t>(t),
                                  clut.begin() + static_cast<std::ptrdiff_t>(f),
                                  clut.begin() + static_cast<std::ptrdiff_t>(f) + 1);
    clut[t] = value;
    for (std::uint32_t k = 0; k < 16; ++k) m.write32(at + 4 * k, clut[k]);
}

// The bank's palette from the 16 words at `source`.
template <class M>
void bank_clut_set(M& m, std::uint32_t bank, std::uint32_t source) {
    if (!bank_has_clut(m, bank)) return;
    const std::uint32_t at = bank_clut(m, bank);
    for (std::uint32_t k = 0; k < 16; ++k) m.write32(at + 4 * k, m.read32(source + 4 * k));
}

}  // namespace mr::ui_sprites
