/*
 * Builds a linked set of HUD records by queueing writes in a UiPuts: fixed EE words receive the
 * addresses of records in the fixture's own block, and those records name sprites, banks, packets
 * and buffers in turn. write covers the basic HUD and write_map the map, overview and radar;
 * neither reads what the other put. Addresses come from the constexpr helpers of HudImage, so a
 * test can compute where a record lies without searching. hud_class_name adds a single table entry
 * on its own.
 */
#include "tests/support/hud_image.hpp"

#include "game/frontend/ui_boot.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/texture_bank.hpp"

namespace mr::test {

void HudImage::write(UiPuts& p) const {
    p.put32(kEeHudSpriteTable, kSpriteTable).put32(kEeHudUploadTable, kPacketObject).put32(kEeHudGsState, kGsObject);
    for (std::uint32_t o = 0; o < 256; o += 4) {
        // o is a byte offset, so the 64 words run from 0 to 252 and the Sprites lie 16 * 4 = 64
        // bytes apart; word 76 leads to kSprites + 0x4C0.
        const std::uint32_t s = sprite(o);
        p.put32(kSpriteTable + o, s);
        // The word at 76 is the name plate's and takes the plate's own size.
        p.put16(s + kSpriteWidth, o == 76 ? plate_width : sprite_width);
        p.put16(s + kSpriteHeight, o == 76 ? plate_height : sprite_height);
        p.put32(s + kSpriteColour, 0x80808080u);
        p.put_float(s + kSpriteScaleX, 1.0f).put_float(s + kSpriteScaleY, 1.0f);
    }
    // Only the pointers are put. The packets themselves get no bytes here, so they count on that
    // memory being zero.
    for (std::uint32_t o = 0; o < 128; o += 4) p.put32(kPacketObject + o, packet(o));
    p.put32(kGsObject, gs_packet());
    // The TextObject: a glyph set of kGlyphCapacity glyphs, colour (128, 128, 128, 128).
    p.text_object(kTextObject, kBase + 0x2000, kGlyphs, kGlyphCapacity, kBase + 0x800, kBase + 0x880);
    p.put32(kWorldSpriteOwner, kTextObject);
    // The HUD set: per-frame mode off, its Sprites and its bank chain (each bank's palette 16 bytes
    // behind its header, the next bank 0x80 bytes on).
    p.sprite_set(kHudSetA, kBase + 0x2800, 0, 0, kHudSprites, 0, kHudSpriteCount).put32(kHudSetA + 24, kHudBanks);
    // Hud sprites get a size but no colour or scale here, unlike the table's Sprites above.
    for (std::uint32_t n = 0; n < kHudSpriteCount; ++n) p.put16(hud_sprite(n) + kSpriteWidth, 16).put16(hud_sprite(n) + kSpriteHeight, 16);
    for (std::uint32_t n = 0; n < kHudBankCount; ++n) {
        const std::uint32_t bank = kHudBanks + 0x80 * n;
        p.put16(bank + 2, kBankMagic).put32(bank + 4, 16).put32(bank + 12, 0x80);
        for (std::uint32_t k = 0; k < 16; ++k) {
            // Bank 2, entry 3 starts at 2 + 48 = 50, so its bytes are 0x32 to 0x35 and the word is
            // 0x35343332. The mask wraps large sums: bank 79, entry 15 gives 319, stored as 63.
            // Values repeat between banks, as bank 16's entry 0 equals bank 0's entry 1.
            const std::uint32_t b = (n + 16 * k) & 0xFF;
            std::uint32_t word = 0;
            for (std::uint32_t i = 0; i < 4; ++i) word |= ((b + i) & 0xFF) << (8 * i);
            p.put32(palette(n) + 4 * k, word);
        }
    }
    // pointers and counts run in step: index k in both belongs to list(k).
    const std::uint32_t pointers[3] = {0x3A87C8, 0x3A87CC, 0x3A87D8};
    const std::uint32_t counts[3] = {0x3A87DC, 0x3A87E0, 0x3A87EC};
    for (std::uint32_t k = 0; k < 3; ++k)
        p.prim_packet(list(k), kListBuffers + 0x1000 * k).put32(pointers[k], list(k)).put32(counts[k], 1);
}

void HudImage::write_map(UiPuts& p) const {
    p.sprite_set(kHudSetB, kMapBase + 0x7000, 0, 0, kMapSprites, 0, kMapSpriteCount).put32(kHudSetB + 24, kMapBanks);
    for (std::uint32_t n = 0; n < kMapSpriteCount; ++n)
        p.put16(map_sprite(n) + kSpriteWidth, 8).put16(map_sprite(n) + kSpriteHeight, 8)
            .put32(map_sprite(n) + kSpriteColour, 0x80808080u);
    for (std::uint32_t n = 0; n < 4; ++n) {
        const std::uint32_t bank = kMapBanks + 0x80 * n;
        p.put16(bank + 2, kBankMagic).put32(bank + 4, 16).put32(bank + 12, 0x80);
        // The four bytes of an entry are equal: bank 2, entry 3 is 35, giving 0x23232323. The
        // largest value is 63, so no byte carries into the next and all 64 entries differ.
        for (std::uint32_t k = 0; k < 16; ++k) p.put32(bank + 32 + 4 * k, 0x01010101u * (16 * n + k));
    }
    // The map pictures: the overview first.
    const std::uint32_t pictures[4] = {0x3110E4, 0x31111C, 0x311154, 0x31118C};
    for (const std::uint32_t s : pictures)
        p.put16(s + kSpriteWidth, 160).put16(s + kSpriteHeight, 120).put32(s + kSpriteColour, 0x80808080u);
    // Positions are in sixteenths of a pixel, so 400 is stored as 6400.
    p.put16(pictures[0] + kSpriteX, 400 * 16).put16(pictures[0] + kSpriteY, 300 * 16);
    // The order has to match the numbering of map_record: five map words, then circles, then
    // routes. Records 7 and 8 have no word here, because the radar record and the grid record name
    // them below.
    const std::uint32_t words[7] = {0x3A8BCC, 0x3A8BD0, 0x3A8BD4, 0x3A8BD8, 0x3A8BDC, 0x310FF0, 0x3110E0};
    for (std::uint32_t k = 0; k < 9; ++k) p.prim_packet(map_record(k), map_buffer(k));
    for (std::uint32_t k = 0; k < 7; ++k) p.put32(words[k], map_record(k));
    p.put32(0x310FF4, kMapObject).put32(kMapObject + 0x10E0, plain_packet(0)).put32(kMapObject + 0x10F0, plain_packet(1));
    p.put32(0x3A8BF8, plain_packet(2)).put32(0x3A8BFC, plain_packet(3));
    // The radar: packets +0, +4 and the packets behind the records at +12 and +56, its marks set
    // (+16) and background set (+20), its route PrimPacket (+8) and its grid (+28).
    const std::uint32_t marks = kRadarSets, background = kRadarSets + 0x40;
    // Plain packets 0 to 3 are taken by the map, so the radar uses 4 to 7. Packets 6 and 7 sit one
    // step deeper, behind the small records at kRadar + 0x80 and + 0x90.
    p.put32(0x3A8BB4, kRadar).put32(kRadar + 0, plain_packet(4)).put32(kRadar + 4, plain_packet(5))
        .put32(kRadar + 8, map_record(7)).put32(kRadar + 12, kRadar + 0x80).put32(kRadar + 0x80, plain_packet(6))
        .put32(kRadar + 16, marks).put32(kRadar + 20, background).put32(kRadar + 28, kGrid)
        .put32(kRadar + 56, kRadar + 0x90).put32(kRadar + 0x90, plain_packet(7))
        .put_float(kRadar + 40, 0.5f).put16(kRadar + 48, 320).put16(kRadar + 50, 224);
    // The radar's sets share one sprite array: marks take sprites 0 to 399, the background 400 and
    // the overview frame 401.
    p.sprite_set(marks, kMapBase + 0x7400, 0, 0, kRadarSprites, 0, kMapSpriteCount);
    p.sprite_set(background, kMapBase + 0x7800, 0, 0, radar_sprite(kMapSpriteCount), 0, 1);
    // The overview frame's one-sprite set (EE word 0x3A8BE0).
    p.sprite_set(kRadarSets + 0x80, kMapBase + 0x7A00, 0, 0, radar_sprite(kMapSpriteCount + 1), 0, 1)
        .put32(0x3A8BE0, kRadarSets + 0x80);
    // The bound is inclusive so that sprites 400 and 401, outside the marks set, get a size too.
    for (std::uint32_t n = 0; n <= kMapSpriteCount + 1; ++n)
        p.put16(radar_sprite(n) + kSpriteWidth, 8).put16(radar_sprite(n) + kSpriteHeight, 8);
    p.put32(kGrid, map_record(8)).put16(kGrid + 4, 8).put16(kGrid + 6, 6).put16(kGrid + 8, 80).put16(kGrid + 10, 75)
        .put32(kGrid + 32, kGridAlphas);
    // The clock's formats, the loss messages, no stance sounds.
    p.put_string(0x3A8C08, "%d").put_string(0x3A8C10, ":").put_string(0x3A8C18, ".");
    const char* const losses[3] = {"lost a", "lost b", "lost c"};
    // Each message is put together with the table word that points to it; the texts lie 0x40 bytes
    // apart.
    for (std::uint32_t k = 0; k < 3; ++k) p.put_string(loss_text(k), losses[k]).put32(0x340B60 + 4 * k, loss_text(k));
    for (std::uint32_t m = 0; m < 8; ++m) p.put16(0x340B50 + 2 * m, 0xFFFF);
    // The HUD TextObject: kGlyphCapacity glyphs, colour (128, 128, 128, 128).
    p.text_object(kHudText, kMapBase + 0x7C00, kHudGlyphs, kGlyphCapacity, kMapBase + 0x9F00, kMapBase + 0x9F80);
}

// Entry 2 lies at 0x3342E0 + 28 = 0x3342FC. The name has to stay within the 13 bytes before the
// level, which is put after it. Returns p so that calls can be chained.
UiPuts& hud_class_name(UiPuts& p, std::uint32_t k, const std::string& name, std::uint8_t level) {
    const std::uint32_t entry = 0x3342E0 + 14 * k;
    p.put_string(entry, name);
    return p.put8(entry + 13, level);
}

}  // namespace mr::test
