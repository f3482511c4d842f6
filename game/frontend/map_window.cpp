// The map window record: its build from a pack's texture entries (or the textures' files), its
// release with every packet, texture handle and sprite it owns, and the choice of the routes it
// shows.
#include "game/frontend/file_members.hpp"
#include "game/frontend/map_window.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/route_tables.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/gfx/ee_draw_state.hpp"

#include <algorithm>

namespace mr {

using namespace map_window_field;
namespace mw = map_window_ee;

namespace {

// Builds the map window as one zeroed heap record holding the address of each packet, texture
// handle and sprite made for it; the release finds them through those fields alone. Textures come
// from a pack's entries when a pack is given, otherwise from named files, and each handle must
// exist before the sprites made from its bank. The release takes sprites and drawing packets out
// of the draw queue before freeing them, and frees the record last. The choice of routes only
// rewrites the slot list and the shown count, so it needs nothing rebuilt.
constexpr std::int16_t kWindowSize = 270;
constexpr std::int32_t kDockedInset = 140;  // from the screen's right margin to the docked centre
constexpr std::int32_t kCentreYOffset = 14;
constexpr std::uint32_t kBaseSlots = 3;
constexpr std::uint32_t kPacketFraming = 32;  // left free ahead of a state packet's pairs
constexpr std::uint32_t kOwnsBank = 8;        // BankHandle byte: the handle owns its bank
constexpr std::uint16_t kWindowPriority = 60;

// GS blocks of the map picture's texture and CLUT, and its sprite's flags and alpha.
constexpr std::uint32_t kMapTextureBlock = 4480;
constexpr std::uint32_t kMapClutBlock = 6688;
constexpr std::uint16_t kMapSpriteFlags = 0x208;
constexpr std::uint8_t kMapSpriteAlpha = 96;
// Ordinary blending on the GS: (source - destination) * source alpha + destination.
constexpr std::uint8_t kAlphaNormal = 0x44;    // ALPHA_1 of the state packet
// Source * source alpha + destination, so drawing with it can only brighten what is there.
constexpr std::uint8_t kAlphaAdditive = 0x48;  // ALPHA_1 of the additive packet

void add_flags(EeView ee, std::uint32_t sprite, std::uint16_t bits) {
    // The bits are ORed in, so flags the sprite already has are kept.
    ee.write16(sprite + kSpriteFlags, ee.read16(sprite + kSpriteFlags) | bits);
}

// A sprite of the handle's bank with its origin at the centre of its picture.
std::uint32_t centred_sprite(BootImage& boot, std::uint32_t bank) {
    const std::uint32_t sprite = sprite_from_bank(boot, bank);
    EeView ee = boot.ee();
    // Origins are in sixteenths of a pixel, so half the width is width * 8, and the mask drops the
    // fraction: a width of 33 gives 264, cut to 256, which is 16 pixels.
    ee.write16(sprite + kSpriteOriginX, (ee.read16(sprite + kSpriteWidth) * 8u) & 0xFFF0u);
    ee.write16(sprite + kSpriteOriginY, (ee.read16(sprite + kSpriteHeight) * 8u) & 0xFFF0u);
    return sprite;
}

// A texture's handle: the pack's entry (the handle owning the copy) or the file whose name lies at
// the EE address.
std::uint32_t texture_handle(BootImage& boot, std::uint32_t pack, std::uint32_t entry, std::uint32_t name) {
    // A pack address of 0 selects the file; only then is the name read.
    if (pack != 0) {
        const std::uint32_t handle = bank_handle_new(boot, pack_bank_chain_copy(boot, pack, entry), 0);
        boot.write8(handle + kOwnsBank, 1);
        return handle;
    }
    return bank_handle_load(boot, boot.read_string(name, BootImage::kNameLimit), 0);
}

std::uint32_t state_packet(BootImage& boot, std::uint32_t size) {
    const std::uint32_t packet = packet_alloc(boot, size);
    // The size passed in must cover these 32 bytes as well as the register pairs: a 64-byte packet
    // has 32 left after them.
    boot.write32(packet + kPacketWrite, boot.read32(packet + kPacketWrite) + kPacketFraming);
    return packet;
}

}  // namespace

std::uint32_t FrontEnd::build_map_window(std::uint32_t pack) const {
    BootImage& b = *boot;
    // Zeroed memory matters: fields not written below, such as the window's own map texture
    // handle, must read as 0 at release.
    const std::uint32_t w = b.alloc_zeroed(kSize, 16, kTag);

    ee.write16(w + kWidth, static_cast<std::uint16_t>(kWindowSize));
    ee.write16(w + kHeight, static_cast<std::uint16_t>(kWindowSize));
    const auto screen_width = static_cast<std::int32_t>(ee.read32(kScreenWidth));
    const auto margin = static_cast<std::int32_t>(ee.read32(kScreenMarginX));
    // Each step is cut to 16 bits. With a screen width of 640 and a margin of 20, the docked
    // centre is 640 - 20 - 140 = 480.
    const auto docked = static_cast<std::int16_t>(static_cast<std::int16_t>(screen_width - margin) - kDockedInset);
    const auto lines = static_cast<std::int32_t>(ee.read32(kScreenLines));
    // With 448 lines the centre is 224 + 14 = 238.
    const auto centre_y = static_cast<std::int16_t>(static_cast<std::int16_t>(lines / 2) + kCentreYOffset);
    ee.write16(w + kDockedX, static_cast<std::uint16_t>(docked));
    ee.write16(w + kCentreY, static_cast<std::uint16_t>(centre_y));
    // The record's arrays hold 64 route slots; a larger count byte builds no more.
    const std::uint32_t count = std::min<std::uint32_t>(ee.read8(mw::kSlotCountByte) + kBaseSlots, kMaxSlots);
    // A count byte of 2 gives 5 slots; 80 gives 83, cut to 64. The release walks its sprites by
    // this stored count.
    ee.write16(w + kSlotCount, count);
    ee.write8(w + kMarkerShown, 1);

    ee.write32(w + kBackground, packet_alloc(b, 240));
    ee.write32(w + kFrame, packet_alloc(b, 336));
    const std::uint32_t state = state_packet(b, 128);
    ee.write32(w + kGsState, state);
    // The order of these pairs is fixed by kStateScissor: 32 bytes of framing, then ALPHA, the
    // TEST and ZBUF pairs and TEX1 at 16 bytes each put the SCISSOR value at 96. A pair added or
    // moved ahead of it would make that offset point at another register.
    packet_add_reg(b, state, gsreg::kAlpha1, kAlphaNormal);
    packet_add_test_zbuf(b, state);
    packet_add_reg(b, state, gsreg::kTex1_1, 0);
    packet_add_reg(b, state, gsreg::kScissor1, map_window_scissor(docked, centre_y, kWindowSize, kWindowSize));
    packet_buffer_seal(b, state, 1);

    const std::uint32_t header = ee.read32(route_ee::kMapHeaderWord);
    // The picture's bank belongs to the stage's map header, not to this record, so the release
    // frees the sprite but no handle for it.
    const std::uint32_t map = centred_sprite(b, ee.read32(header + kMapPictureChain));
    // The sprite's first two words are its texture and CLUT blocks; they are replaced so that it
    // samples the fixed places in GS memory.
    ee.write32(map, kMapTextureBlock);
    ee.write32(map + 4, kMapClutBlock);
    add_flags(ee, map, kMapSpriteFlags);
    ee.write8(map + kSpriteAlpha, kMapSpriteAlpha);
    ee.write32(w + kMapSprite, map);

    // Three slots give 3 * 6400 + 208 = 19408 bytes for the other routes; the selected route has
    // room for one slot, 6608 bytes.
    const std::uint32_t others = count * kRoutePacketPerSlot + kRoutePacketExtra;
    const std::uint32_t selected = kRoutePacketPerSlot + kRoutePacketExtra;
    ee.write32(w + kLines, packet_alloc(b, others));
    ee.write32(w + kLinesSelected, packet_alloc(b, selected));
    ee.write32(w + kSquares, packet_alloc(b, others));
    ee.write32(w + kSquaresSelected, packet_alloc(b, selected));

    // The entry and name tables run in parallel, so kind k must mean the same picture in both.
    for (std::uint32_t k = 0; k < kMarkerKinds; ++k)
        ee.write32(w + kMarkerHandles + 4 * k,
                   texture_handle(b, pack, ee.read16(mw::kMarkerEntries + 2 * k), ee.read32(mw::kMarkerNames + 4 * k)));
    // Slots share the seven handles but have their own sprites, so each can be placed alone. Slot
    // 2, kind 5 is stored at 64 + 56 + 20 = 140.
    for (std::uint32_t n = 0; n < count; ++n)
        for (std::uint32_t k = 0; k < kMarkerKinds; ++k) {
            const std::uint32_t sprite = centred_sprite(b, ee.read32(ee.read32(w + kMarkerHandles + 4 * k)));
            add_flags(ee, sprite, spriteflag::kAlphaBlend);
            ee.write32(w + kMarkerSprites + 28 * n + 4 * k, sprite);
        }

    for (std::uint32_t k = 0; k < kContactKinds; ++k)
        ee.write32(w + kContactHandles + 4 * k, texture_handle(b, pack, ee.read16(mw::kContactEntries + 2 * k),
                                                               ee.read32(mw::kContactNames + 4 * k)));
    // All 32 sprites start with the picture of contact kind 0, though handles for all five kinds
    // are loaded.
    for (std::uint32_t i = 0; i < kContacts; ++i) {
        const std::uint32_t sprite = centred_sprite(b, ee.read32(ee.read32(w + kContactHandles)));
        add_flags(ee, sprite, spriteflag::kRotate | spriteflag::kAlphaBlend);
        ee.write8(sprite + kSpriteShape, 1);
        ee.write32(w + kContactSprites + 4 * i, sprite);
    }

    const std::uint32_t additive = state_packet(b, 64);
    ee.write32(w + kAdditive, additive);
    packet_add_reg(b, additive, gsreg::kAlpha1, kAlphaAdditive);
    packet_buffer_seal(b, additive, 1);

    const std::uint32_t position = texture_handle(b, pack, mw::kPositionEntry, mw::kPositionName);
    ee.write32(w + kPositionHandle, position);
    const std::uint32_t marker = centred_sprite(b, ee.read32(position));
    ee.write8(marker + kSpriteShape, 1);
    add_flags(ee, marker, spriteflag::kRotate | spriteflag::kAlphaBlend);
    ee.write32(w + kPositionSprite, marker);

    ee.write_float(w + kPulseSpeedSelected, 0.25f);
    // The speeds are f32 values copied as raw words, which keeps their bits exact; an integer
    // conversion here would corrupt them.
    ee.write32(w + kPulseSpeedNone, ee.read32(mw::kPulseStartNone));
    ee.write32(w + kMarkerPulseSpeed, ee.read32(mw::kPulseStartMarker));
    ee.write_float(w + kContactFade, 1.0f);
    ee.write32(w + kContactFadeSpeed, ee.read32(mw::kPulseStartContacts));
    ee.write_float(w + kPulseLevel, 1.0f);
    ee.write_float(w + kMarkerPulse, 1.0f);
    ee.write_float(w + kContactAngle, 0.0f);
    ee.write_float(w + kSpare, 0.0f);
    ee.write16(w + kPriority, kWindowPriority);
    ee.write8(w + kSingleColour, 0);
    ee.write8(w + kSlotMode, 1);

    // The window starts shown with its current x at the docked centre, so it appears in place
    // without a slide.
    ee.write8(w + kState, kShown);
    ee.write_float(w + kCurrentX, static_cast<float>(docked));
    map_window_show_routes(w, 3);
    return w;
}

void FrontEnd::release_map_window(std::uint32_t w) const {
    if (w == 0) return;
    BootImage& b = *boot;
    const auto drop_sprite = [&](std::uint32_t sprite) {
        if (sprite == 0) return;
        // The queue refers to the sprite by address, so it must be taken out while that memory is
        // still the sprite's.
        draw_queue_remove(sprite);
        b.heap.free(sprite);
    };
    const auto drop_packet = [&](std::uint32_t field) {
        const std::uint32_t packet = ee.read32(w + field);
        if (packet == 0) return;
        // Packets are queued by the start of their data, not by the buffer's own address, so that
        // word is read before the buffer is freed.
        draw_queue_remove(ee.read32(packet + kPacketStart));
        b.heap.free(packet);
    };

    drop_packet(kBackground);
    drop_packet(kFrame);
    b.heap.free(ee.read32(w + kGsState));
    bank_handle_free(b, ee.read32(w + kOwnMapTexture));
    drop_sprite(ee.read32(w + kMapSprite));
    for (const std::uint32_t field : {kLines, kLinesSelected, kSquares, kSquaresSelected}) drop_packet(field);
    for (std::uint32_t k = 0; k < kMarkerKinds; ++k) bank_handle_free(b, ee.read32(w + kMarkerHandles + 4 * k));
    // The count is signed: a negative one is taken as 0, and the cap of 64 keeps the loop inside
    // the sprite array.
    const auto count = static_cast<std::int16_t>(ee.read16(w + kSlotCount));
    const std::uint32_t slots = std::min<std::uint32_t>(count > 0 ? static_cast<std::uint32_t>(count) : 0, kMaxSlots);
    for (std::uint32_t n = 0; n < slots; ++n)
        for (std::uint32_t k = 0; k < kMarkerKinds; ++k) drop_sprite(ee.read32(w + kMarkerSprites + 28 * n + 4 * k));
    for (std::uint32_t k = 0; k < kContactKinds; ++k) bank_handle_free(b, ee.read32(w + kContactHandles + 4 * k));
    for (std::uint32_t i = 0; i < kContacts; ++i) drop_sprite(ee.read32(w + kContactSprites + 4 * i));
    b.heap.free(ee.read32(w + kAdditive));
    bank_handle_free(b, ee.read32(w + kPositionHandle));
    drop_sprite(ee.read32(w + kPositionSprite));
    // Last, since every address above is read out of the record.
    b.heap.free(w);
}

void FrontEnd::map_window_show_routes(std::uint32_t w, std::int16_t number) const {
    // For -1 the player's squads fill the slot list, and the number listed becomes the shown
    // count.
    if (number == -1) {
        ee.write16(w + kRouteCount, static_cast<std::uint32_t>(list_player_squads(w + kSlotList)));
        return;
    }
    // Only entries 0 to 2 are set, to 0, 1 and 2; a number above 3 shows whatever entries 3 to 5
    // already hold. The count is held to 0..6: 9 becomes 6 and -5 becomes 0.
    for (std::uint32_t i = 0; i < kBaseSlots; ++i) ee.write8(w + kSlotList + i, static_cast<std::uint8_t>(i));
    // The slot list has six entries: any other number would draw past it.
    const auto shown = std::clamp<std::int16_t>(number, 0, static_cast<std::int16_t>(kSlotListSize));
    ee.write16(w + kRouteCount, static_cast<std::uint16_t>(shown));
}

}  // namespace mr
