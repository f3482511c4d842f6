#pragma once
// The HUD's records as the mission boot leaves them, for the HUD's tests: the HUD sprite table
// (EE word 0x3A94D4) with a Sprite behind every word, the lock-on packet object (0x3A94D0) and the
// GS state object (0x3A94C8) whose packet words name empty DMA chains, the lock-on TextObject
// (0x3A8C58) with its glyphs, the HUD set (0x310FF8: 100 Sprites and a chain of 80 texture
// banks, bank n's palette entry k at palette(n) + 4k, entry k byte i = n + 16k + i at first), and
// the three HUD draw lists (0x3A87C8, 0x3A87CC, 0x3A87D8) with
// their buffers and counts of 1, so that the next hud_packets_begin opens them. Written through a
// UiPuts, so the same bytes go into a MissionImageBuilder image (or the front end's data).
//
// Everything lies in a block of its own at kBase, above the other UI fixtures' records.

#include "tests/support/ui_layer_fixture.hpp"

#include <cstdint>
#include <string>

namespace mr::test {

struct HudImage {
    static constexpr std::uint32_t kBase = kUiScratch + 0x40000;
    static constexpr std::uint32_t kSpriteTable = kBase;            // 64 words
    static constexpr std::uint32_t kPacketObject = kBase + 0x400;   // 32 words
    static constexpr std::uint32_t kGsObject = kBase + 0x500;
    static constexpr std::uint32_t kTextObject = kBase + 0x600;
    static constexpr std::uint32_t kListRecords = kBase + 0x700;    // three PrimPackets, 16 bytes apart
    static constexpr std::uint32_t kSprites = kBase + 0x1000;       // 64 bytes per table word
    static constexpr std::uint32_t kGlyphs = kBase + 0x3000;        // 56 bytes each
    static constexpr std::uint32_t kPackets = kBase + 0x8000;       // 64 zero bytes per packet word
    static constexpr std::uint32_t kListBuffers = kBase + 0x10000;  // 0x1000 bytes each
    static constexpr std::uint32_t kHudSprites = kBase + 0x30000;     // 56 bytes each
    static constexpr std::uint32_t kHudBanks = kBase + 0x34000;       // 0x80 bytes each
    static constexpr std::int16_t kGlyphCapacity = 64;
    static constexpr std::uint32_t kHudSpriteCount = 100, kHudBankCount = 80;

    // Width and height of every Sprite of the table (the name plate's are set apart).
    std::uint16_t sprite_width = 32;
    std::uint16_t sprite_height = 32;
    std::uint16_t plate_width = 64;
    std::uint16_t plate_height = 16;

    // The Sprite behind the sprite table's word at `offset` (a multiple of 4).
    static constexpr std::uint32_t sprite(std::uint32_t offset) { return kSprites + 16 * offset; }
    // The packet named by word `offset` of the lock-on packet object.
    static constexpr std::uint32_t packet(std::uint32_t offset) { return kPackets + 16 * offset; }
    static constexpr std::uint32_t gs_packet() { return kPackets + 0x1000; }
    // The PrimPacket of list k (0 lines, 1 rectangles, 2 triangles).
    static constexpr std::uint32_t list(std::uint32_t k) { return kListRecords + 16 * k; }

    // Sprite n of the HUD set and the palette of its texture bank n.
    static constexpr std::uint32_t hud_sprite(std::uint32_t n) { return kHudSprites + 56 * n; }
    static constexpr std::uint32_t palette(std::uint32_t n) { return kHudBanks + 0x80 * n + 32; }

    void write(UiPuts& p) const;
    UiPuts puts() const {
        UiPuts p;
        write(p);
        return p;
    }

    // The map window's, overview's and radar's records, written by write_map: the map set (EE
    // 0x311028: kMapSpriteCount Sprites of 8 x 8, four texture banks), the four map picture Sprites
    // (the overview picture 160 x 120 at (400, 300) pixels), the PrimPackets behind the pointer words
    // 0x3A8BCC..0x3A8BDC, 0x310FF0 and 0x3110E0 (buffers of kPacketRoom bytes), the map object
    // (0x310FF4) and the two packet words 0x3A8BF8, 0x3A8BFC naming plain packets, the radar record
    // (0x3A8BB4) with its two sprite sets, its route PrimPacket and an 8 x 6 grid record, the
    // overview frame's one-sprite set (0x3A8BE0, kRadarSets + 0x80), the clock's
    // "%d", ":" and "." formats, the loss messages "lost a", "lost b", "lost c", a stance sound
    // table of -1s and the HUD TextObject (0x3111D0) with kGlyphCapacity glyphs.
    static constexpr std::uint32_t kMapBase = kBase + 0x40000;
    static constexpr std::uint32_t kMapSprites = kMapBase;                  // 56 bytes each
    static constexpr std::uint32_t kMapBanks = kMapBase + 0x8000;           // 0x80 bytes each
    static constexpr std::uint32_t kMapRecords = kMapBase + 0x8400;         // PrimPacket records, 16 apart
    static constexpr std::uint32_t kPlainPackets = kMapBase + 0x8800;       // 0x40 bytes each
    static constexpr std::uint32_t kMapObject = kMapBase + 0x9000;          // + 0x10E0, + 0x10F0
    static constexpr std::uint32_t kHudText = 0x3111D0;                     // the HUD TextObject
    static constexpr std::uint32_t kHudGlyphs = kMapBase + 0xB8000;            // 56 bytes each
    static constexpr std::uint32_t kRadar = kMapBase + 0xA400;
    static constexpr std::uint32_t kGrid = kMapBase + 0xA500;
    static constexpr std::uint32_t kGridAlphas = kMapBase + 0xA600;
    static constexpr std::uint32_t kRadarSets = kMapBase + 0xA800;           // marks set, background set
    static constexpr std::uint32_t kRadarSprites = kMapBase + 0xB0000;       // 56 bytes each
    static constexpr std::uint32_t kTexts = kMapBase + 0x10000;
    static constexpr std::uint32_t kPacketBuffers = kMapBase + 0x20000;      // kPacketRoom each
    static constexpr std::uint32_t kPacketRoom = 0x10000;
    static constexpr std::uint32_t kMapSpriteCount = 400;
    // Record k of the PrimPackets: 0..4 behind 0x3A8BCC + 4k, 5 the circles (0x310FF0), 6 the
    // routes (0x3110E0), 7 the radar's routes, 8 the radar grid.
    static constexpr std::uint32_t map_record(std::uint32_t k) { return kMapRecords + 16 * k; }
    static constexpr std::uint32_t map_buffer(std::uint32_t k) { return kPacketBuffers + kPacketRoom * k; }
    static constexpr std::uint32_t map_sprite(std::uint32_t n) { return kMapSprites + 56 * n; }
    static constexpr std::uint32_t radar_sprite(std::uint32_t n) { return kRadarSprites + 56 * n; }
    static constexpr std::uint32_t plain_packet(std::uint32_t k) { return kPlainPackets + 0x40 * k; }
    static constexpr std::uint32_t loss_text(std::uint32_t k) { return kTexts + 0x40 * k; }
    void write_map(UiPuts& p) const;
};

// Entry k of the class name table (EE 0x3342E0, 14 bytes: the name and at +13 the progress level
// needed to show it).
UiPuts& hud_class_name(UiPuts& p, std::uint32_t k, const std::string& name, std::uint8_t level);

}  // namespace mr::test
