#include "tests/support/hud_image.hpp"

#include "game/frontend/ui_boot.hpp"
#include "game/gfx/ee_draw_state.hpp"

namespace mr::test {

void HudImage::write(UiPuts& p) const {
    p.put32(kEeHudSpriteTable, kSpriteTable).put32(kEeHudUploadTable, kPacketObject).put32(kEeHudGsState, kGsObject);
    for (std::uint32_t o = 0; o < 256; o += 4) {
        const std::uint32_t s = sprite(o);
        p.put32(kSpriteTable + o, s);
        p.put16(s + kSpriteWidth, o == 76 ? plate_width : sprite_width);
        p.put16(s + kSpriteHeight, o == 76 ? plate_height : sprite_height);
        p.put32(s + kSpriteColour, 0x80808080u);
        p.put_float(s + kSpriteScaleX, 1.0f).put_float(s + kSpriteScaleY, 1.0f);
    }
    for (std::uint32_t o = 0; o < 128; o += 4) p.put32(kPacketObject + o, packet(o));
    p.put32(kGsObject, gs_packet());
    // The TextObject: a glyph set of kGlyphCapacity glyphs, colour (128, 128, 128, 128).
    p.sprite_set(kTextObject + 64, kBase + 0x2000, 0, 0, kGlyphs, 0, static_cast<std::uint32_t>(kGlyphCapacity))
        .put16(kTextObject + 116, 0).put16(kTextObject + 118, static_cast<std::uint16_t>(kGlyphCapacity))
        .put32(kTextObject + 120, kBase + 0x800).put32(kTextObject + 124, kBase + 0x880)
        .put32(kTextObject + 112, 0x80808080u);
    p.put32(kWorldSpriteOwner, kTextObject);
    // The HUD set: per-frame mode off, its Sprites and its bank chain (each bank's palette 16 bytes
    // behind its header, the next bank 0x80 bytes on).
    p.sprite_set(kHudSetA, kBase + 0x2800, 0, 0, kHudSprites, 0, kHudSpriteCount).put32(kHudSetA + 24, kHudBanks);
    for (std::uint32_t n = 0; n < kHudSpriteCount; ++n) p.put16(hud_sprite(n) + kSpriteWidth, 16).put16(hud_sprite(n) + kSpriteHeight, 16);
    for (std::uint32_t n = 0; n < kHudBankCount; ++n) {
        const std::uint32_t bank = kHudBanks + 0x80 * n;
        p.put32(bank + 4, 16).put32(bank + 12, 0x80);
        for (std::uint32_t k = 0; k < 16; ++k) {
            const std::uint32_t b = (n + 16 * k) & 0xFF;
            std::uint32_t word = 0;
            for (std::uint32_t i = 0; i < 4; ++i) word |= ((b + i) & 0xFF) << (8 * i);
            p.put32(palette(n) + 4 * k, word);
        }
    }
    const std::uint32_t pointers[3] = {0x3A87C8, 0x3A87CC, 0x3A87D8};
    const std::uint32_t counts[3] = {0x3A87DC, 0x3A87E0, 0x3A87EC};
    for (std::uint32_t k = 0; k < 3; ++k)
        p.prim_packet(list(k), kListBuffers + 0x1000 * k).put32(pointers[k], list(k)).put32(counts[k], 1);
}

UiPuts& hud_class_name(UiPuts& p, std::uint32_t k, const std::string& name, std::uint8_t level) {
    const std::uint32_t entry = 0x3342E0 + 14 * k;
    p.put_string(entry, name);
    return p.put8(entry + 13, level);
}

}  // namespace mr::test
