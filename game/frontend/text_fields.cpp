// Text fields: a prepared text rendered once into one 4-bit image per entry, with the GS packet
// and the Sprite that draw it. See text.hpp for the record and the font.
#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/text_field_layout.hpp"
#include "game/frontend/ui_text_field.hpp"
#include "game/machine/ee_float.hpp"

#include <optional>

namespace mr {

namespace {

namespace tfl = text_field_layout;

constexpr tfl::TextFieldRules kFrontEndRules{50, false, tfl::front_end_narrow, false};

// A size for the heap: one that no 32-bit size holds asks for more than any heap has, so that the
// allocation fails as exhausted instead of wrapping to a small block.
std::uint32_t heap_size(std::uint64_t bytes) {
    return bytes > 0xFFFFFF00u ? 0xFFFFFF00u : static_cast<std::uint32_t>(bytes);
}

// The front end's text field memory: the game heap (the working copy from its top, the rest from
// its bottom, each with its tag); exhaustion throws.
struct HeapBlocks {
    BootImage& b;
    std::optional<std::uint32_t> font_word(std::uint8_t) const { return kFontBankWord; }
    std::uint32_t alloc(tfl::Block block, std::uint64_t bytes) {
        const std::uint32_t size = heap_size(bytes);
        switch (block) {
            case tfl::Block::kWork: {
                const std::uint32_t work = b.alloc_top_zeroed(size, 16, 208);
                b.write32(kTextWorkWord, work);
                return work;
            }
            case tfl::Block::kWidths: return b.alloc(size, 16, 201);
            case tfl::Block::kImages: return b.alloc_zeroed(size, 16, 202);
            case tfl::Block::kEntryBlocks: return b.alloc(size, 16, 203);
            case tfl::Block::kSprites: return b.alloc(size, 16, 204);
            case tfl::Block::kFlags: return b.alloc_zeroed(size, 16, 206);
            case tfl::Block::kPackets: return b.alloc(size, 16, 207);
        }
        return 0;
    }
    void work_done(std::uint32_t work) {
        b.heap.free(work);
        b.write32(kTextWorkWord, 0);
    }
};

void clear_field(BootImage& b, std::uint32_t field) {
    for (const std::uint32_t at : {tfl::kImages, tfl::kEntryBlocks, tfl::kSprites, tfl::kFlags, tfl::kPackets, tfl::kWidths})
        b.write32(field + at, 0);
    b.write16(field + tfl::kCount, 0);
    b.write16(field + tfl::kDrawCount, 0);
    b.write16(field + tfl::kZero, 0);
}

}  // namespace

std::uint32_t text_glyph_index(std::uint8_t s1, std::uint8_t s2) { return tfl::glyph_index(s1, s2); }

std::uint32_t text_field_blit_row(BootImage& boot, std::uint32_t destination, std::uint32_t font,
                                  std::uint32_t glyph_size, std::uint32_t count, const std::uint32_t* offsets,
                                  std::uint32_t width) {
    EeView m = boot.ee();
    return tfl::blit_row(m, destination, font, glyph_size, count, offsets, width, tfl::front_end_narrow);
}

bool text_field_build(BootImage& boot, std::uint32_t field, std::uint8_t font_code, std::uint32_t source,
                      std::uint32_t red, std::uint32_t green, std::uint32_t blue, bool keep_alpha) {
    EeView m = boot.ee();
    HeapBlocks heap{boot};
    if (tfl::layout(m, heap, kFrontEndRules, field, font_code, source, red, green, blue, keep_alpha)) return true;
    clear_field(boot, field);
    return false;
}

void FrontEnd::text_field_draw_line(float x, float y, std::uint32_t field, std::int16_t entry,
                                    std::uint16_t priority) const {
    std::int32_t x16 = 0;
    std::int32_t y16 = 0;
    {
        EeFpuScope fpu;
        x16 = static_cast<std::int16_t>(f2i_fixed4(x));
        y16 = static_cast<std::int16_t>(f2i_fixed4(y));
    }
    EeView m = ee;
    ui_text_field::draw_line(*this, m, x16, y16, field, entry, priority);
}

void FrontEnd::text_field_release(std::uint32_t field) const {
    if (field == 0) return;
    for (const std::uint32_t at : {tfl::kImages, tfl::kWidths, tfl::kEntryBlocks}) {
        boot->heap.free(ee.read32(field + at));
        ee.write32(field + at, 0);
    }
    const std::uint32_t sprites = ee.read32(field + tfl::kSprites);
    const std::uint32_t flags = ee.read32(field + tfl::kFlags);
    const auto count = static_cast<std::int16_t>(ee.read16(field + tfl::kCount));
    if (flags != 0) {
        for (std::int32_t i = 0; i < count; ++i)
            if (ee.read8(flags + static_cast<std::uint32_t>(i)) != 0)
                draw_queue_remove(sprites + kSpriteSize * static_cast<std::uint32_t>(i));
    }
    draw_queue_remove(sprites);
    boot->heap.free(sprites);
    boot->heap.free(flags);
    boot->heap.free(ee.read32(field + tfl::kPackets));
    for (const std::uint32_t at : {tfl::kSprites, tfl::kFlags, tfl::kPackets}) ee.write32(field + at, 0);
}

}  // namespace mr
