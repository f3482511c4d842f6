// Text objects: short ASCII strings printed frame by frame into the next free glyph sprites of an
// object, with fixed advance widths and the display effects of ui_text.hpp. See text.hpp.
#include "game/frontend/front_end.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/ui_text.hpp"
#include "game/machine/ee_float.hpp"

namespace mr {

namespace {

using ui_text::kCapacity;
using ui_text::kColour;
using ui_text::kGlyphArray;
using ui_text::kGlyphSet;
using ui_text::kReveal;
// The phase bytes are the field ui_text.hpp calls kLevel; the alias keeps init and release on that
// one offset.
constexpr std::uint32_t kPhase = ui_text::kLevel;

}  // namespace

void text_object_init(BootImage& boot, std::uint32_t object, std::int32_t capacity,
                      std::uint32_t state_slots) {
    const auto n = static_cast<std::uint32_t>(capacity);
    const std::uint32_t banks = boot.alloc_top_zeroed(n, 16, 198);  // every glyph from bank 0
    // Release reads this back as a signed 16-bit count to unqueue the sprites, so capacity has to
    // lie between 0 and 32767.
    boot.write16(object + kCapacity, n);
    sprite_set_init(boot, object + kGlyphSet, capacity, banks);
    // Read only after sprite_set_init, because the array belongs to the set being initialised
    // there.
    const std::uint32_t array = boot.read32(object + kGlyphArray);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t sprite = array + kSpriteSize * i;
        boot.write16(sprite + 8, 32);
        boot.write16(sprite + 10, 32);
        boot.write16(sprite + 28, 256);  // the origin at the cell's centre, in 1/16 texel
        boot.write16(sprite + 30, 256);
        boot.write16(sprite + 32, 0);
        boot.write16(sprite + 34, 0);
        // The extent in 1/16 texel: a 32-texel cell gives 32 x 16 = 512, twice the 256 of the
        // centre origin.
        boot.write16(sprite + 36, 512);
        boot.write16(sprite + 38, 512);
    }
    // One byte per state slot in both blocks, so a slot number indexes them directly and must be
    // below state_slots.
    const std::uint32_t reveal = boot.alloc_zeroed(state_slots, 16, 199);
    const std::uint32_t phase = boot.alloc_zeroed(state_slots, 16, 200);
    boot.write32(object + kReveal, reveal);
    boot.write32(object + kPhase, phase);
    // The bank list, one byte per glyph, is needed only while the set is initialised; the reveal
    // and phase blocks are the ones that last until release.
    boot.heap.free(banks);
    // The word is little-endian, so its lowest byte, 0x01, lands at +112 as red and 0x80 at +115
    // as alpha.
    boot.write32(object + kColour, 0x8090FE01u);  // (1, 254, 144, 128)
}

void FrontEnd::text_colour(std::uint32_t object, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) const {
    EeView m = ee;
    ui_text::text_colour(m, object, red, green, blue, false);
}

void FrontEnd::text_colour_ramp(std::uint32_t object, std::uint8_t red, std::uint8_t green,
                                std::uint8_t blue) const {
    EeView m = ee;
    ui_text::text_colour(m, object, red, green, blue, true);
}

std::uint32_t FrontEnd::ee_strlen(std::uint32_t address) const {
    EeView m = ee;
    return ui_text::ee_strlen(m, address);
}

void FrontEnd::text_print(float x, float y, float scale, std::uint32_t object, std::uint32_t string,
                          std::int32_t slot, std::int32_t effect) const {
    EeView m = ee;
    // Slot and effect are cut to a byte, so a slot of 256 would act as slot 0. The frame step is
    // read afresh on each call.
    ui_text::text_print(m, x, y, scale, object, string, static_cast<std::uint8_t>(slot),
                        static_cast<std::uint8_t>(effect), static_cast<std::int32_t>(ee.read32(kEeFrameStep)), true);
}

void FrontEnd::text_layout_glyphs(float x, float y, float scale, std::uint32_t object, std::uint32_t string,
                                  std::uint16_t priority) const {
    EeView m = ee;
    ui_text::text_glyph_layout(m, x, y, scale, object, string, priority, true);
}

// Frees what the object owns and zeroes each pointer word; the object's own record and the bank
// chain supplied by the caller are not freed.
void FrontEnd::text_object_release(std::uint32_t object) const {
    for (const std::uint32_t at : {kPhase, kReveal}) {
        boot->heap.free(ee.read32(object + at));
        ee.write32(object + at, 0);
    }
    const std::uint32_t array = ee.read32(object + kGlyphArray);
    if (array != 0) {
        const auto capacity = static_cast<std::int16_t>(ee.read16(object + kCapacity));
        // Every glyph sprite leaves the draw queue before its array is freed further down;
        // otherwise the queue could still refer to freed memory.
        for (std::int32_t i = 0; i < capacity; ++i)
            draw_queue_remove(array + kSpriteSize * static_cast<std::uint32_t>(i));
    }
    const std::uint32_t upload = ee.read32(object + kGlyphSet);
    if (upload != 0) {
        // The same order holds for the set's upload block: out of the queue first, then back to
        // the heap.
        draw_queue_remove(upload);
        boot->heap.free(upload);
    }
    ee.write32(object + kGlyphSet, 0);
    boot->heap.free(array);
    ee.write32(object + kGlyphArray, 0);
}

}  // namespace mr
