// Text objects: short ASCII strings printed frame by frame into the next free glyph sprites of an
// object, with fixed advance widths and an optional typewriter reveal. See text.hpp.
#include "game/frontend/front_end.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/machine/ee_float.hpp"

namespace mr {

namespace {

// TextObject fields.
constexpr std::uint32_t kGlyphSet = 64, kGlyphArray = 92, kColour = 112, kUsed = 116, kCapacity = 118,
                        kReveal = 120, kPhase = 124;

constexpr std::uint16_t kPriorityEffect8 = 0x801E;
constexpr std::int32_t kEffectTypewriter = 7;
constexpr std::int32_t kEffectFront = 8;

// Atlas cell of a string byte (cells 0..25 a..z, 26..35 digits, 36 '.', 37 ':', 38 '-', 39 '/',
// 40 '"' and every byte without a cell of its own, 41 '[', 42 ']', 43 space).
std::uint32_t glyph_cell(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '0' && c <= '9') return 26u + (c - '0');
    switch (c) {
        case '.':
            return 36;
        case ':':
            return 37;
        case '-':
            return 38;
        case '/':
            return 39;
        case '[':
            return 41;
        case ']':
            return 42;
        case ' ':
            return 43;
        default:
            return 40;
    }
}

// Advance width of a cell in texels.
float cell_advance(std::uint32_t cell) {
    switch (cell) {
        case 12:
            return 26.0f;  // m
        case 8:
            return 12.0f;  // i
        case 18:
            return 19.0f;  // s
        default:
            return 20.0f;
    }
}

std::int16_t s16(std::int32_t v) { return static_cast<std::int16_t>(v); }

}  // namespace

void text_object_init(BootImage& boot, std::uint32_t object, std::int32_t capacity,
                      std::uint32_t state_slots) {
    const auto n = static_cast<std::uint32_t>(capacity);
    const std::uint32_t banks = boot.alloc_top_zeroed(n, 16, 198);  // every glyph from bank 0
    boot.write16(object + kCapacity, n);
    sprite_set_init(boot, object + kGlyphSet, capacity, banks);
    const std::uint32_t array = boot.read32(object + kGlyphArray);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t sprite = array + kSpriteSize * i;
        boot.write16(sprite + 8, 32);
        boot.write16(sprite + 10, 32);
        boot.write16(sprite + 28, 256);  // the origin at the cell's centre, in 1/16 texel
        boot.write16(sprite + 30, 256);
        boot.write16(sprite + 32, 0);
        boot.write16(sprite + 34, 0);
        boot.write16(sprite + 36, 512);
        boot.write16(sprite + 38, 512);
    }
    const std::uint32_t reveal = boot.alloc_zeroed(state_slots, 16, 199);
    const std::uint32_t phase = boot.alloc_zeroed(state_slots, 16, 200);
    boot.write32(object + kReveal, reveal);
    boot.write32(object + kPhase, phase);
    boot.heap.free(banks);
    boot.write32(object + kColour, 0x8090FE01u);  // (1, 254, 144, 128)
}

void FrontEnd::text_colour(std::uint32_t object, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) const {
    ee.write32(object + kColour, red | green << 8 | blue << 16 | 128u << 24);
    for (std::uint32_t i = 0; i < 15; ++i) ee.write32(object + 4 * i, 0);
    ee.write32(object + 60,
               red | green << 8 | blue << 16 | std::uint32_t{ee.read8(kTextAlphaTable + 15)} << 24);
}

void FrontEnd::text_colour_ramp(std::uint32_t object, std::uint8_t red, std::uint8_t green,
                                std::uint8_t blue) const {
    ee.write32(object + kColour, red | green << 8 | blue << 16 | 128u << 24);
    for (std::uint32_t i = 0; i < 16; ++i)
        ee.write32(object + 4 * i,
                   red | green << 8 | blue << 16 | std::uint32_t{ee.read8(kTextAlphaTable + i)} << 24);
}

std::uint32_t FrontEnd::ee_strlen(std::uint32_t address) const {
    std::uint32_t n = 0;
    while (n < kEeRamSize && ee.read8(address + n) != 0) ++n;
    return n;
}

void FrontEnd::text_print(float x, float y, float scale, std::uint32_t object, std::uint32_t string,
                          std::int32_t slot, std::int32_t effect) const {
    const auto used = static_cast<std::int16_t>(ee.read16(object + kUsed));
    const auto capacity = static_cast<std::int16_t>(ee.read16(object + kCapacity));
    if (used >= capacity) return;
    const std::uint8_t r = ee.read8(object + kColour), g = ee.read8(object + kColour + 1),
                       b = ee.read8(object + kColour + 2), a = ee.read8(object + kColour + 3);
    const std::uint32_t reveal_at = ee.read32(object + kReveal) + static_cast<std::uint32_t>(slot);
    const std::uint32_t phase_at = ee.read32(object + kPhase) + static_cast<std::uint32_t>(slot);
    const std::uint32_t array = ee.read32(object + kGlyphArray);
    const std::uint32_t n = ee_strlen(string);
    // Glyph u + i exists only below the capacity.
    const auto colour = [&](std::uint32_t i, std::uint8_t cr, std::uint8_t cg, std::uint8_t cb,
                            std::uint8_t ca) {
        if (static_cast<std::int64_t>(used) + i < capacity)
            sprite_rgba_at(array + kSpriteSize * (static_cast<std::uint32_t>(used) + i), cr, cg, cb, ca);
    };

    if (effect == 0 || effect == kEffectFront) {
        for (std::uint32_t i = 0; i < n; ++i) colour(i, r, g, b, a);
    } else if (effect == kEffectTypewriter) {
        std::uint32_t shown = ee.read8(reveal_at);
        if (shown < n) ee.write8(reveal_at, ++shown);
        std::uint8_t phase = ee.read8(phase_at);
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i > shown) {
                colour(i, r, g, b, 0);
                continue;
            }
            colour(i, r, g, b, 128);
            if (shown == n) {
                phase = phase <= 128 ? 128 : static_cast<std::uint8_t>(phase - 1);
                colour(i, r, g, b, phase);
            }
        }
        ee.write8(phase_at, phase);
        if (shown < n) colour(shown, 255, 255, 255, 255);  // the next letter to come
    }
    text_layout_glyphs(x, y, scale, object, string,
                       effect == kEffectFront ? kPriorityEffect8 : kDrawPriorityNormal);
}

void FrontEnd::text_layout_glyphs(float x, float y, float scale, std::uint32_t object, std::uint32_t string,
                                  std::uint16_t priority) const {
    const std::uint32_t n = ee_strlen(string) & 0xFF;
    const std::uint32_t array = ee.read32(object + kGlyphArray);
    const auto capacity = static_cast<std::int16_t>(ee.read16(object + kCapacity));
    EeFpuScope fpu;
    std::int16_t pen = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto used = static_cast<std::int16_t>(ee.read16(object + kUsed));
        if (used >= capacity) break;
        const std::uint32_t cell = glyph_cell(ee.read8(string + i));
        const float advance = eefp::mulss(cell_advance(cell), scale);

        const std::uint32_t sprite = array + kSpriteSize * static_cast<std::uint32_t>(used);
        const std::uint32_t u0 = 16 * ((cell % 4) * 32), v0 = 16 * ((cell / 4) * 32);
        ee.write16(sprite + 32, u0);
        ee.write16(sprite + 34, v0);
        ee.write16(sprite + 36, u0 + 512);
        ee.write16(sprite + 38, v0 + 512);
        ee.write_float(sprite + 40, scale);
        ee.write_float(sprite + 44, scale);
        ee.write32(sprite + 24, 0xFFFFFFFFu);

        const std::int16_t q = s16(f2i_sat(ee_add(eefp::cvtsi2ss(pen), advance)));
        ee.write16(sprite + 20, static_cast<std::uint16_t>(f2i_fixed4(ee_add(eefp::cvtsi2ss(q), x))));
        ee.write16(sprite + 22, static_cast<std::uint16_t>(f2i_fixed4(y)));
        pen = s16(f2i_sat(ee_add(eefp::cvtsi2ss(q), advance)));

        sprite_queue(object + kGlyphSet, used, priority);
        ee.write16(object + kUsed, static_cast<std::uint16_t>(used + 1));
    }
}

void FrontEnd::text_object_release(std::uint32_t object) const {
    for (const std::uint32_t at : {kPhase, kReveal}) {
        boot->heap.free(ee.read32(object + at));
        ee.write32(object + at, 0);
    }
    const std::uint32_t array = ee.read32(object + kGlyphArray);
    if (array != 0) {
        const auto capacity = static_cast<std::int16_t>(ee.read16(object + kCapacity));
        for (std::int32_t i = 0; i < capacity; ++i)
            draw_queue_remove(array + kSpriteSize * static_cast<std::uint32_t>(i));
    }
    const std::uint32_t upload = ee.read32(object + kGlyphSet);
    if (upload != 0) {
        draw_queue_remove(upload);
        boot->heap.free(upload);
    }
    ee.write32(object + kGlyphSet, 0);
    boot->heap.free(array);
    ee.write32(object + kGlyphArray, 0);
}

}  // namespace mr
