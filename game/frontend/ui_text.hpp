#pragma once
// Text objects and the game's printf into EE memory, once, over either of the game's memories (the
// front end's `EeView` or a mission's `SimMemory`); the front end's routines (text_objects.cpp,
// ee_sprintf.cpp) and the mission's `UiSystems` call these. What differs is a parameter: the frame
// step (the front end's word at EE 0x3A8048, a mission's copy in the World) and whether the draw
// queue tests a layer's list pointer.
//
// TextObject fields: +0..+63 16 colour entries (R, G, B, A), +64 the glyph SpriteSet (its Sprite
// array at +92), +112..+115 current R, G, B, A, +116 s16 glyphs used this frame, +118 s16 capacity,
// +120 u32 the reveal counters and +124 u32 the effect levels, one byte per text slot.
//
// A string is one glyph per byte from a font of 32 x 32 glyphs, four per row: a..z 0..25, digits
// 26..35, "." 36, ":" 37, "-" 38, "/" 39, "[" 41, "]" 42, space 43, any other byte 40.

#include "game/frontend/text.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_format.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace mr::ui_text {

// 256 bytes of EE scratch that the menus copy a string into before printing it.
inline constexpr std::uint32_t kStringScratch = 0x1EE4C00;

inline constexpr std::uint32_t kGlyphSet = 64;
inline constexpr std::uint32_t kGlyphArray = 92;
inline constexpr std::uint32_t kColour = 112;
inline constexpr std::uint32_t kUsed = 116;
inline constexpr std::uint32_t kCapacity = 118;
inline constexpr std::uint32_t kReveal = 120;
inline constexpr std::uint32_t kLevel = 124;
inline constexpr std::uint16_t kPriorityFront = 0x801E;  // effect 8
inline constexpr std::uint16_t kPriorityText = 0x8000;

constexpr std::uint32_t glyph_number(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '0' && c <= '9') return 26u + (c - '0');
    switch (c) {
        case '.': return 36;
        case ':': return 37;
        case '-': return 38;
        case '/': return 39;
        case '[': return 41;
        case ']': return 42;
        case ' ': return 43;
        default: return 40;
    }
}

// Half the width a glyph takes, in font units.
constexpr float glyph_advance(std::uint32_t g) { return g == 12 ? 26.0f : g == 8 ? 12.0f : g == 18 ? 19.0f : 20.0f; }

// The length of the zero-terminated string at an address (at most the size of EE RAM).
template <class M>
std::uint32_t ee_strlen(M& m, std::uint32_t address) {
    std::uint32_t n = 0;
    while (n < kEeRamSize && m.read8(address + n) != 0) ++n;
    return n;
}

// The layout step of text_print: the first (length mod 256) bytes as glyph sprites from the
// object's used count on, while it is below the capacity, each queued at the priority.
template <class M>
void text_glyph_layout(M& m, float x, float y, float scale, std::uint32_t object, std::uint32_t string,
                       std::uint16_t priority, bool list_tested) {
    const std::uint32_t n = ee_strlen(m, string) & 0xFF;
    const auto capacity = static_cast<std::int16_t>(m.read16(object + kCapacity));
    const EeFpuScope fpu;
    std::int16_t pen = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto used = static_cast<std::int16_t>(m.read16(object + kUsed));
        if (used >= capacity) break;
        const std::uint32_t g = glyph_number(m.read8(string + i));
        const std::uint32_t sprite = m.read32(object + kGlyphArray) + kSpriteSize * static_cast<std::uint32_t>(used);
        const std::uint32_t u0 = (g % 4) * 32 * 16, v0 = (g / 4) * 32 * 16;
        m.write16(sprite + kSpriteU0, u0);
        m.write16(sprite + kSpriteV0, v0);
        m.write16(sprite + kSpriteU1, u0 + 512);
        m.write16(sprite + kSpriteV1, v0 + 512);
        ui_sprites::sprite_scale(m, sprite, scale, scale);
        m.write32(sprite + ui_sprites::kSpriteDepth, 0xFFFFFFFFu);
        const float r = eefp::mulss(glyph_advance(g), scale);
        const auto t = static_cast<std::int16_t>(f2i_sat(ee_add(eefp::cvtsi2ss(pen), r)));
        m.write16(sprite + kSpriteX, static_cast<std::uint16_t>(f2i_fixed4(ee_add(eefp::cvtsi2ss(t), x))));
        m.write16(sprite + kSpriteY, static_cast<std::uint16_t>(f2i_fixed4(y)));
        pen = static_cast<std::int16_t>(f2i_sat(ee_add(eefp::cvtsi2ss(t), r)));
        ui_sprites::sprite_queue(m, object + kGlyphSet, used, priority, list_tested);
        m.write16(object + kUsed, static_cast<std::uint16_t>(used + 1));
    }
}

// Prints a string at (x, y) pixels: the glyphs' colours by the effect type (0 plain, 1 blink, 2
// typewriter, 3 typewriter fading, 4 typewriter then fade, 5 typewriter with cursor, 6 flash, 7
// letter by letter, 8 plain in front), with the slot's reveal counter and effect level stepped by
// the frame step, then the layout. Nothing when the object is full.
template <class M>
void text_print(M& m, float x, float y, float scale, std::uint32_t object, std::uint32_t string, std::uint8_t slot,
                std::uint8_t type, std::int32_t step, bool list_tested) {
    const auto used = static_cast<std::int16_t>(m.read16(object + kUsed));
    const auto capacity = static_cast<std::int16_t>(m.read16(object + kCapacity));
    if (used >= capacity) return;
    const std::int32_t i = used;
    const std::int32_t n = static_cast<std::int16_t>(ee_strlen(m, string));
    const std::uint8_t r = m.read8(object + kColour), g = m.read8(object + kColour + 1),
                       b = m.read8(object + kColour + 2), a = m.read8(object + kColour + 3);
    const std::uint32_t c_at = m.read32(object + kReveal) + slot;
    const std::uint32_t l_at = m.read32(object + kLevel) + slot;
    std::int32_t c = m.read8(c_at);
    std::int32_t l = m.read8(l_at);
    const auto colour = [&](std::int32_t k, std::uint32_t cr, std::uint32_t cg, std::uint32_t cb, std::uint32_t ca) {
        if (k >= capacity) return;
        if (const std::uint32_t s = ui_sprites::sprite_at(m, object + kGlyphSet, k); s != 0)
            ui_sprites::sprite_rgba(m, s, cr, cg, cb, ca);
    };
    const auto reveal = [&] {
        if (c < n) c = (c + step) & 0xFF;
    };
    // Glyphs up to i + C shown at 128, the rest hidden; once all are revealed, the level steps once
    // per shown glyph and gives that glyph its alpha.
    const auto shown_then_fading = [&](auto next_level) {
        for (std::int32_t k = i; k < i + n; ++k) {
            if (k > i + c) {
                colour(k, r, g, b, 0);
                continue;
            }
            colour(k, r, g, b, 128);
            if (c == n) {
                l = next_level();
                colour(k, r, g, b, static_cast<std::uint32_t>(l));
            }
        }
    };
    switch (type) {
        case 0:
        case 8:
            for (std::int32_t k = i; k < i + n; ++k) colour(k, r, g, b, a);
            break;
        case 1:
            if (c == 0) {
                if (l >= 254) c = 1;
                else l = (l + 2 * step) & 0xFF;
            } else if (c == 1) {
                if (l < 2) c = 0;
                else l = (l - step - 2) & 0xFF;
            }
            for (std::int32_t k = i; k < i + n; ++k) colour(k, r, g, b, static_cast<std::uint32_t>(l));
            break;
        case 2:
            reveal();
            for (std::int32_t k = i; k < i + n; ++k) colour(k, r, g, b, k < i + c ? 128 : 0);
            break;
        case 3:
            reveal();
            l = (l == 0 || l > 128) ? (l - 3 * step) & 0xFF : 128;
            for (std::int32_t k = i; k < i + n; ++k) colour(k, r, g, b, k < i + c ? static_cast<std::uint32_t>(l) : 0);
            break;
        case 4:
            reveal();
            shown_then_fading([&] { return l != 128 ? (l - step) & 0xFF : l; });
            break;
        case 5:
            reveal();
            for (std::int32_t k = i; k < i + n; ++k) colour(k, r, g, b, k <= i + c ? 128 : 0);
            if (c < n) colour(i + c, r, g, b, 255);
            break;
        case 6:
            if (c == 0) {
                if (l + 10 * step >= 245) c = 1;
                else l = (l + 10 * step) & 0xFF;
            } else {
                l = l - 10 * step > 128 ? l - 10 * step : 128;
            }
            for (std::int32_t k = i; k < i + n; ++k) colour(k, r, g, b, static_cast<std::uint32_t>(l));
            break;
        case 7:
            if (c < n) c = (c + 1) & 0xFF;
            shown_then_fading([&] { return l > 128 ? l - 1 : 128; });
            if (c < n) colour(i + c, 255, 255, 255, 255);
            break;
        default:
            for (std::int32_t k = i; k < i + n; ++k)
                colour(i + m.read8(m.read32(object + kReveal) + static_cast<std::uint32_t>(k)), r, g, b, a);
            break;
    }
    m.write8(c_at, static_cast<std::uint32_t>(c));
    m.write8(l_at, static_cast<std::uint32_t>(l));
    text_glyph_layout(m, x, y, scale, object, string, type == 8 ? kPriorityFront : kPriorityText, list_tested);
}

// Queues the glyph set (with its upload chain); with reset, the used count restarts at 0.
template <class M>
void text_object_queue(M& m, std::uint32_t object, std::uint8_t reset, bool list_tested) {
    ui_sprites::sprite_set_queue(m, object + kGlyphSet, kPriorityText, true, list_tested);
    if (reset != 0) m.write16(object + kUsed, 0);
}

// The current colour (alpha 128) and the colour table: a ramp of the 16 alphas of the table at EE
// 0x3436A8, or only entry 15 (the table's last alpha) with the others 0.
template <class M>
void text_colour(M& m, std::uint32_t object, std::uint8_t red, std::uint8_t green, std::uint8_t blue, bool ramp) {
    m.write8(object + kColour + 3, 128);
    m.write8(object + kColour, red);
    m.write8(object + kColour + 1, green);
    m.write8(object + kColour + 2, blue);
    const std::uint32_t rgb = red | green << 8 | blue << 16;
    for (std::uint32_t k = 0; k < 16; ++k) {
        const bool on = ramp || k == 15;
        m.write32(object + 4 * k, on ? rgb | std::uint32_t{m.read8(kTextAlphaTable + k)} << 24 : 0);
    }
}

// The slot's reveal counter and effect level back to 0.
template <class M>
void text_slot_reset(M& m, std::uint32_t object, std::uint8_t slot) {
    m.write8(m.read32(object + kReveal) + slot, 0);
    m.write8(m.read32(object + kLevel) + slot, 0);
}

// The game's printf: the format and string arguments read from EE memory, the result and its NUL
// written at the destination (ee_format.hpp: never the C library's formatter).
template <class M>
void ee_sprintf(M& m, std::uint32_t destination, std::uint32_t format, std::span<const std::uint32_t> arguments) {
    const auto read = [&m](std::uint32_t address, std::size_t limit) {
        std::string s;
        for (std::uint32_t k = 0; k < limit; ++k) {
            const std::uint8_t c = m.read8(address + k);
            if (c == 0) break;
            s.push_back(static_cast<char>(c));
        }
        return s;
    };
    const std::string out = format_ee_printf(read(format, kEeRamSize), arguments, [&read](std::uint32_t address) {
        return read(address, kEePrintfStringMax);
    });
    for (std::uint32_t k = 0; k < out.size(); ++k) m.write8(destination + k, static_cast<std::uint8_t>(out[k]));
    m.write8(destination + static_cast<std::uint32_t>(out.size()), 0);
}

}  // namespace mr::ui_text
