// The mission HUD build of the boot. Every EE access goes through the BootImage's range-checked EE
// RAM; nothing is caught (heap exhaustion or a missing archive entry leave the boot attempt).
#include "game/mission/boot/hud_build.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/menu_lists.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace mr {

namespace {
namespace hud_local {

namespace hb = hud_build_ee;

// The tag given to most heap blocks made here; the short-lived route point records and the block
// of number lists carry their own two tags below.
constexpr std::uint8_t kTag = 192;
constexpr std::uint8_t kRouteTag = 1;
constexpr std::uint8_t kNumberListTag = 216;

// MenuList fields.
constexpr std::uint32_t kListCursorSprite = 0x82;  // u16
// Items and rows are separate signed counts: the two lists laid out below get the same value in
// both, and cursor_to_top tests the rows.
constexpr std::uint32_t kListItems = 0x90;         // s8
constexpr std::uint32_t kListRows = 0x91;          // s8
constexpr std::uint32_t kListCursor = 0x92;        // s8
constexpr std::uint32_t kListsTogether = 0x93;     // u8

// Unit and route record fields.
constexpr std::uint32_t kUnitHp = 0x84;     // s8
constexpr std::uint32_t kUnitMaxHp = 0x87;  // s8
constexpr std::uint32_t kRouteRowSize = 16;
// Read unsigned, unlike the row number that leads to it, where a negative value means no row.
constexpr std::uint32_t kRoutePointCount = 4;  // u16 of a route row
// Offsets into the 16-byte scratch record that group_route_point fills: x and z are s16 tile
// coordinates, the kind is a u8.
constexpr std::uint32_t kPointX = 0, kPointZ = 2, kPointKind = 8;

// Map record fields.
constexpr std::uint32_t kMapTilesX = 0xC;  // s16 / u16
constexpr std::uint32_t kMapTilesZ = 0xE;
// frame_sprite takes this word as a bank chain address as it stands, not as an offset to be
// located in a file.
constexpr std::uint32_t kMapFrameChain = 0x108C;  // u32: the map frame's bank chain

// Sprite fields.
constexpr std::uint32_t kSpriteShape = 17;
constexpr std::uint32_t kSpriteFlags = 18;
constexpr std::uint32_t kSpriteWidth = 8;
constexpr std::uint32_t kSpriteHeight = 10;
constexpr std::uint32_t kSpriteOriginX = 28;
constexpr std::uint32_t kSpriteOriginY = 30;
constexpr std::uint32_t kSpriteScaleX = 40;
constexpr std::uint32_t kSpriteScaleY = 44;
constexpr std::uint32_t kSpritePosX = 20;  // s16, 1/16 pixel
constexpr std::uint32_t kSpritePosY = 22;
constexpr std::uint32_t kSpriteDepthWord = 24;  // u32

// TextObject: 128 bytes, its glyph bank chain at +88.
constexpr std::uint32_t kTextObjectSize = 128;
// Every text object here gets its chain at this offset before text_object_init runs on it.
constexpr std::uint32_t kTextObjectChain = 0x58;

// The map frame's point of the 608 x 416 layout (516/608 and 328/416 in single precision) and the
// map scissor's corner (450/608 and 270/416).
constexpr std::uint32_t kFrameXBits = 0x3F59435E;
constexpr std::uint32_t kFrameYBits = 0x3F49D89E;
constexpr std::uint32_t kScissorXBits = 0x3F3D7943;
constexpr std::uint32_t kScissorYBits = 0x3F262762;

// read32, read16 and read8 give unsigned values, so these three restore the sign. A route row byte
// of 0xFF must arrive as -1 for route_markers to see that the group has no row; read plainly it
// would index row 255.
std::int32_t s32(const BootImage& b, std::uint32_t a) { return static_cast<std::int32_t>(b.read32(a)); }
std::int32_t s16(const BootImage& b, std::uint32_t a) { return static_cast<std::int16_t>(b.read16(a)); }
std::int32_t s8(const BootImage& b, std::uint32_t a) { return static_cast<std::int8_t>(b.read8(a)); }

// The HUD bundle's bank chain or text located by the offset word at +n, held to the bundle.
std::uint32_t bundle_chain(const BootImage& b, std::uint32_t bundle, std::uint32_t n) {
    // located turns the bundle's offset word at n into an EE address and holds 16 bytes there to
    // the bundle; bank_chain_in_file then gets the same file. Callers can therefore store the
    // result as a plain address.
    const GameFile file(b, bundle);
    return bank_chain_in_file(b, file, file.located(n, 16, "HUD bundle bank chain"));
}
std::uint32_t bundle_text(const BootImage& b, std::uint32_t bundle, std::uint32_t n) {
    return GameFile(b, bundle).located(n, 2, "HUD bundle text");
}

// The GS ZBUF value shared by the state packets: the depth format goes in from bit 24, the low
// bits hold the buffer's base, and bit 32 masks depth writes, so what is drawn under this state
// leaves the depth buffer unchanged.
std::uint64_t zbuf(const BootImage& b) {
    return static_cast<std::uint64_t>(b.read32(kZBufferFormat)) << 24 | 0x10000008Cull;
}

// The 144-byte GS state of the number sprites and of the HUD's blended draws.
std::uint32_t blended_state_packet(BootImage& b) {
    // Each call makes a new packet, so kStatePacket2 and kStatePacket3 hold separate copies of the
    // same state. The ALPHA value 0x44 selects (source - destination) * source alpha +
    // destination, the usual translucent blend.
    return boot_state_packet(b, 144,
                             {{gsreg::kZBuf1, zbuf(b)},
                              {gsreg::kTex1_1, 0},
                              {gsreg::kFba1, 0},
                              {gsreg::kClamp1, 0},
                              {gsreg::kTest1, gsreg::kAlphaTestOn},
                              {gsreg::kAlpha1, 0x44}},
                             1);
}

// Scratch bytes for a sprite set's index list, one byte per sprite, taken from the top of the heap
// or by the ordinary allocation. The contents are not cleared when they come from here, so callers
// fill every entry, and they free the list once sprite_set_init has run.
std::uint32_t index_list(BootImage& b, std::uint32_t size, bool top) {
    return top ? b.alloc_top(size, 16, kTag) : b.alloc(size, 16, kTag);
}

// Writes the slots as consecutive halfwords from the start of the list, with -1 stored as 0xFFFF.
// Callers pass seven, of which the first ones name sprites of the set and the rest stay -1.
void set_slots(BootImage& b, std::uint32_t list, std::initializer_list<std::int16_t> slots) {
    std::uint32_t at = list;
    for (const std::int16_t s : slots) {
        b.write16(at, static_cast<std::uint16_t>(s));
        at += 2;
    }
}

// A list whose row count is zero or negative keeps the cursor it has, since it has no row 0 to
// point at.
void cursor_to_top(BootImage& b, std::uint32_t list) {
    if (s8(b, list + kListRows) > 0) b.write8(list + kListCursor, 0);
}

// The smallest power of two that holds v: 256 gives 8, 320 gives 9. Zero is answered apart because
// its logarithm is minus infinity, which cannot be converted to a byte.
std::uint8_t ceil_log2(std::uint16_t v) {
    return v == 0 ? 0 : static_cast<std::uint8_t>(std::ceil(std::log2(static_cast<double>(v))));
}

// (span * factor) in single precision, span being the screen size less the margin and one.
float screen_span(const BootImage& b, std::uint32_t size_word, std::uint32_t margin_word) {
    // The subtraction is done on integers and the result converted once: 640 with a margin of 16
    // gives 623. The margin is not added back here; map_frame does that itself, while frame_sprite
    // and the map scissor use the span without it.
    return eefp::cvtsi2ss(s32(b, size_word) - s32(b, margin_word) - 1);
}

// Makes the set that menu_list_one places its sprites in, so it has to run first. The index list
// is the identity, sprite i using entry i of the bundle's chain at +0x18.
void nine_sprite_set(BootImage& b, std::uint32_t bundle) {
    const std::uint32_t list = index_list(b, 9, false);
    for (std::uint32_t i = 0; i < 9; ++i) b.write8(list + i, i);
    const std::uint32_t set = b.alloc(kSpriteSetSize, 16, kTag);
    b.write32(hb::kNineSet, set);
    b.write32(set + ui_sprites::kSetChain, bundle_chain(b, bundle, 0x18));
    sprite_set_init(b, set, 9, list);
    b.heap.free(list);
    for (std::int32_t j = 0; j < 9; ++j) {
        // The flag is changed directly in the sprite's record, so this needs the set to have a
        // sprite array; the scale goes through sprite_set_scale and is set in either case.
        if (b.read32(set + ui_sprites::kSetArray) != 0) {
            const std::uint32_t sprite = sprite_address(b, set, j);
            b.write16(sprite + kSpriteFlags, b.read16(sprite + kSpriteFlags) & ~0x800u);
        }
        sprite_set_scale(b, set, j, 1.0f, 1.0f);
    }
}

// Builds the four-row list over the nine-sprite set: sprites 2, 3, 5 and 4 are its rows in that
// order and sprite 1 is its cursor. The slots and counts are written before layout_rows, which
// works from the list. The address is returned so that build can reset the cursor later.
std::uint32_t menu_list_one(BootImage& b) {
    const std::uint32_t set = b.read32(hb::kNineSet);
    const std::uint32_t list = menu_lists_alloc(b, 1);
    b.write32(hb::kMenuList, list);
    b.write8(list + kListRows, 4);
    b.write8(list + kListItems, 4);
    set_slots(b, list, {2, 3, 5, 4, -1, -1, -1});
    b.write16(list + kListCursorSprite, 1);
    sprite_set_pos(b, set, 1, 304, 164);
    MenuList::layout_rows(b, list, set, 304, 133, 22);
    b.write8(list + kListCursor, 0);
    sprite_set_pos(b, set, 0, 300, 164);
    return list;
}

// Fills nine gauge bytes, three units to a group, with a percentage from 0 to 100, or 255 where
// the group does not exist. With two groups, units 0 to 5 are read and 6 to 8 get 255 without
// their records being touched.
void gauges(BootImage& b) {
    const std::uint32_t units = b.read32(world_ee::kUnitArray);
    const std::int32_t groups = s16(b, world_ee::kGroupCount);
    for (std::uint32_t u = 0; u < 9; ++u) {
        std::uint32_t value = 255;
        if (static_cast<std::int32_t>(u / 3) < groups) {
            const std::uint32_t unit = units + kUnitBytes * u;
            const std::int32_t max = s8(b, unit + kUnitMaxHp);
            // A maximum below 1 would divide by zero or turn the sign, so it gives 0. Otherwise
            // the integer division rounds down, 45 of 60 giving 75 and 1 of 120 giving 0, and the
            // clamp holds negative or excess hit points to the range.
            value = max < 1
                        ? 0
                        : static_cast<std::uint32_t>(std::clamp(s8(b, unit + kUnitHp) * 100 / max, 0, 100));
        }
        b.write8(hb::kGaugePercent + u, value);
        b.write8(msgee::kSortiePresent + u, value);
        b.write16(hb::kGaugeWords + 2 * u, 0);
    }
}

// Turns the routes of the three groups into marker records: x and z at +0 and +4, and a kind value
// at +8. It adds to kRouteKinds and sets entries of kKindShown, so build must clear both
// beforehand.
void route_markers(BootImage& b) {
    for (std::uint32_t v = 0; v < 3; ++v) {
        const std::int32_t row = s8(b, b.read32(world_ee::kRouteIndexTable) + v);
        // A group without a route row counts as having one point, which group_route_point is still
        // asked for below.
        const std::uint32_t count =
            row < 0 ? 1
                    : b.read16(b.read32(world_ee::kRouteTable) +
                               kRouteRowSize * static_cast<std::uint32_t>(row) + kRoutePointCount);
        b.write16(hb::kMarkerCounts + 2 * v, count);
        const std::uint32_t records = hb::kMarkers + hb::kMarkerGroupStride * v;
        // Runs to count inclusive, because the kind of point c is stored in record c + 1; a route
        // of 4 points therefore uses the +8 field of 5 records.
        for (std::uint32_t k = 0; k <= count; ++k) b.write_float(records + hb::kMarkerSize * k + 8, 0.0f);

        const std::uint8_t pilot = b.read8(msgee::kSortiePilot + v);
        // The count and the cleared fields above are already written when a group is skipped here.
        // The test for 255 comes first so that an empty pilot slot is not used as an index into
        // the roster.
        if (pilot == 255 || s16(b, roster_ee::kPilotCampaignIndex + 2u * pilot) == -1 || count == 0) continue;
        for (std::uint32_t c = 0; c < count; ++c) {
            // Scratch for a single point, taken from the top of the heap and freed as soon as its
            // three values are read, so that at most one is held at a time.
            const std::uint32_t t = b.alloc_top(16, 16, kRouteTag);
            group_route_point(b, t, static_cast<std::int32_t>(v), static_cast<std::int32_t>(c));
            const std::int32_t x = s16(b, t + kPointX);
            const std::int32_t z = s16(b, t + kPointZ);
            const std::uint8_t kind = b.read8(t + kPointKind);
            b.heap.free(t);
            // Ten map units to a tile, plus 5 to reach the tile's middle: tile 12 becomes 125.
            b.write_float(records + hb::kMarkerSize * c, eefp::cvtsi2ss(x * 10 + 5));
            b.write_float(records + hb::kMarkerSize * c + 4, eefp::cvtsi2ss(z * 10 + 5));
            // Kinds above 3 leave a plain marker. The stored value is kind + 1 so that 0 can mean
            // no kind: point 0 with kind 2 puts 3.0 in record 1, sets bit 2 of kRouteKinds and
            // marks entry 2 of kKindShown. Record 0 keeps 0.
            if (kind <= 3) {
                b.write_float(records + hb::kMarkerSize * (c + 1) + 8, eefp::cvtsi2ss(kind + 1));
                b.write8(hb::kRouteKinds, b.read8(hb::kRouteKinds) | 1u << kind);
                b.write16(hb::kKindShown + 2u * kind, 1);
            }
        }
    }
}

// Sets up a list and a sprite set whose addresses are already in RAM; neither is allocated here,
// so both words must be filled before the HUD build gets this far.
void menu_list_two(BootImage& b) {
    const std::uint32_t list = b.read32(msgee::kMarkerList);
    const std::uint32_t set = b.read32(msgee::kMarkerSet);
    menu_list_init(b, list);
    b.write8(list + kListRows, 2);
    b.write8(list + kListItems, 2);
    set_slots(b, list, {2, 3, -1, -1, -1, -1, -1});
    b.write16(list + kListCursorSprite, 1);
    sprite_set_pos(b, set, 1, 0, 0);
    MenuList::layout_rows(b, list, set, 0, 0, 0);
    // Starts on the second of the two rows, where menu_list_one starts on the first.
    if (s8(b, list + kListRows) > 1) b.write8(list + kListCursor, 1);
}

// Both text objects share one glyph chain, the bundle's first; the first object sits at a fixed
// address and the second is a heap block whose address is kept in kTextObject2. The text record is
// set up before its palette colours are scaled by the three floats at kPaletteScale.
void texts(BootImage& b, FrontEnd& fe, std::uint32_t bundle) {
    text_field_build(b, hb::kTextField, 22, bundle_text(b, bundle, 0x10), 168, 168, 168, false);
    const std::uint32_t glyphs = bundle_chain(b, bundle, 0x0);
    b.write32(hb::kTextObject + kTextObjectChain, glyphs);
    text_object_init(b, hb::kTextObject, 64, 5);
    const std::uint32_t second = b.alloc(kTextObjectSize, 16, kTag);
    b.write32(hb::kTextObject2, second);
    b.write32(second + kTextObjectChain, glyphs);
    text_object_init(b, second, 64, 10);
    fe.text_record_setup(hb::kTextRecord, 20, 10, 8);
    fe.scale_palette_colours(b.read_float(hb::kPaletteScale), b.read_float(hb::kPaletteScale + 4),
                             b.read_float(hb::kPaletteScale + 8), hb::kTextRecord, true);
}

// Fills four words at kChains: the two chains at +0 and +4, then their upload packets at +8 and
// +12.
void bank_chains(BootImage& b, std::uint32_t bundle) {
    b.write32(hb::kChains, bundle_chain(b, bundle, 0x20));
    b.write32(hb::kChains + 4, bundle_chain(b, bundle, 0x38));
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t chain = b.read32(hb::kChains + 4 * i);
        // The chain is measured first and the same size is used for the block and for the build,
        // so the packet is written into a block made to fit it.
        const std::uint32_t size = bank_upload_size(b, chain);
        const std::uint32_t upload = b.alloc(size, 64, kTag);
        b.write32(hb::kChains + 8 + 4 * i, upload);
        bank_build_upload(b, upload, chain, 0, size);
    }
}

// Prepares the four frame sprites and works out where the map lies on the screen. It also leaves
// kMapDepth and kMapWidth for frame_sprite, which must therefore run later.
void map_frame(BootImage& b, FrontEnd& fe) {
    const std::uint32_t map = b.read32(world_ee::kMap);
    b.write32(hb::kMapRecordCopy, map);
    // The map's size in units, ten to a tile, cut to 16 bits: 32 tiles give 320, whose texture
    // exponent below is 9.
    const auto x = static_cast<std::uint16_t>(b.read16(map + kMapTilesX) * 10);
    const auto y = static_cast<std::uint16_t>(b.read16(map + kMapTilesZ) * 10);
    for (std::uint32_t i = 0; i < 3; ++i)
        fe.init_prim_header(hb::kFrameSprites[i], x, y, ceil_log2(x), ceil_log2(y));
    fe.init_prim_header(hb::kFrameSprites[3], 1, 1, 0, 0);
    const std::uint32_t first = hb::kFrameSprites[0];
    // Shifting by 3 is half the size in 1/16 pixel: 320 becomes 2560, which is 160 pixels. The
    // origin is thus the sprite's centre, which corner relies on when it takes half the scaled
    // size off the position.
    b.write16(first + kSpriteOriginX, static_cast<std::uint16_t>(x << 3));
    b.write16(first + kSpriteOriginY, static_cast<std::uint16_t>(y << 3));
    b.write8(first + kSpriteShape, 1);
    b.write16(first + kSpriteFlags, b.read16(first + kSpriteFlags) | 0x608);
    for (std::uint32_t i = 1; i < 3; ++i) {
        b.write8(hb::kFrameSprites[i] + kSpriteShape, 1);
        // The second and third sprites get the first one's flags and 0x800 as well; the OR keeps
        // whatever init_prim_header left there.
        b.write16(hb::kFrameSprites[i] + kSpriteFlags, b.read16(hb::kFrameSprites[i] + kSpriteFlags) | 0xE08);
    }

    // The frame's position in 1/16 pixel and the map's scale on it.
    const float mx = eefp::cvtsi2ss(s32(b, kScreenMarginX));
    const float my = eefp::cvtsi2ss(s32(b, kScreenMarginY));
    const float fx = eefp::from_bits(kFrameXBits), fy = eefp::from_bits(kFrameYBits);
    b.write32(first + kSpriteDepthWord, 0xFFFF20);
    // Span times fraction, plus the margin, times 16. With a width of 640 and a margin of 16 this
    // is 623 * 0.8487 + 16, about 544.7 pixels, stored as about 8715. The order of the
    // single-precision steps matters, since regrouping them can change the last bit.
    b.write16(first + kSpritePosX,
              static_cast<std::uint16_t>(f2i_sat(eefp::mulss(
                  ee_add(eefp::mulss(screen_span(b, kScreenWidth, kScreenMarginX), fx), mx), 16.0f))));
    b.write16(first + kSpritePosY,
              static_cast<std::uint16_t>(f2i_sat(eefp::mulss(
                  ee_add(eefp::mulss(screen_span(b, kScreenLines, kScreenMarginY), fy), my), 16.0f))));
    const std::int32_t tiles_x = s16(b, map + kMapTilesX), tiles_z = s16(b, map + kMapTilesZ);
    b.write_float(hb::kMapDepth, eefp::cvtsi2ss(tiles_z * 10));
    b.write_float(hb::kMapWidth, eefp::cvtsi2ss(tiles_x * 10));
    // The scale makes the longer side 160 pixels: for 32 tiles, 160 / 32 * 10 / 100 is 0.5, and
    // 320 units at 0.5 are 160. Using the longer side keeps the whole map inside that square.
    const std::int32_t n = tiles_x * 10 > tiles_z * 10 ? tiles_x : tiles_z;
    const float scale = ee_div(eefp::mulss(ee_div(160.0f, eefp::cvtsi2ss(n)), 10.0f), 100.0f);
    b.write_float(hb::kFrameScale, scale);
    // Works from the position just stored, so it must follow those writes, and the division by 16
    // drops the fraction of a pixel. A position of 8715 gives 544; with a size of 320 and a scale
    // of 0.5, the corner lies 80 pixels before it, at 464.
    const auto corner = [&](std::uint32_t pos, std::uint32_t size) {
        const float centre = eefp::cvtsi2ss(s16(b, first + pos) / 16);
        return ee_sub(centre, eefp::mulss(eefp::mulss(eefp::cvtsi2ss(b.read16(first + size)), scale), 0.5f));
    };
    b.write_float(hb::kFrameLeft, corner(kSpritePosX, kSpriteWidth));
    b.write_float(hb::kFrameTop, corner(kSpritePosY, kSpriteHeight));
}

// An identity set of 104 sprites. The set record itself sits at a fixed address, so only the
// scratch list is allocated and freed here.
void set_a(BootImage& b, std::uint32_t bundle) {
    const std::uint32_t list = index_list(b, 104, true);
    for (std::uint32_t i = 0; i < 104; ++i) b.write8(list + i, i);
    b.write32(hb::kSetA + ui_sprites::kSetChain, bundle_chain(b, bundle, 0x28));
    sprite_set_init(b, hb::kSetA, 104, list);
    b.heap.free(list);
}

// The list holds n + 814 entries below 25 units, 3n + 766 from there on; the block takes whichever
// is larger, the set takes 3n + 766 sprites.
void set_b(BootImage& b, FrontEnd& fe, std::uint32_t bundle) {
    // With 30 units the list and the set both come to 856. With 20 units the list has 834 entries
    // and the set 826, so the last 8 entries, all of value 5, go unused.
    const std::int32_t n = s16(b, world_ee::kUnitCount);
    const std::int32_t sprites = 3 * n + 766;
    const std::int32_t extra = std::max(n - 24, 0);
    const std::uint32_t list =
        b.alloc_top_zeroed(static_cast<std::uint32_t>(std::max(sprites, n + 814)), 16, kTag);
    // The emit calls append at this cursor, so their order is the sprite order of the set, and the
    // offset after a call is the index of the next sprite.
    fe.emit_cursor = {list, 0};
    const auto emit = [&](std::uint8_t value, std::int32_t count) { fe.emit_bytes(value, count); };
    for (const std::uint8_t v : {0, 1, 2, 10}) emit(v, 1);
    emit(3, 9);
    emit(3, 12);
    emit(13, 3);
    // The three run words record where the variable parts begin. For 30 units extra is 6 and they
    // are 28, 34 and 58; up to 24 units extra is 0 and they are 28, 28 and 52. Changing a count
    // above one of them moves it and every sprite after it.
    b.write16(hb::kSetBRuns, fe.emit_cursor.offset);
    emit(4, extra);
    b.write16(hb::kSetBRuns + 2, fe.emit_cursor.offset);
    emit(7, 9);
    emit(7, 12);
    emit(13, 3);
    b.write16(hb::kSetBRuns + 4, fe.emit_cursor.offset);
    emit(8, extra);
    emit(9, n);
    emit(6, 12);
    emit(5, 750);
    b.write32(hb::kSetB + ui_sprites::kSetChain, bundle_chain(b, bundle, 0x30));
    sprite_set_init(b, hb::kSetB, sprites, list);
    b.heap.free(list);
}

// Builds a one-sprite set for the map's own frame, using the chain in the map record. Its position
// is in whole pixels and without the margin, unlike the 1/16 pixel position that map_frame writes.
void frame_sprite(BootImage& b) {
    const std::uint32_t list = index_list(b, 1, true);
    b.write8(list, 0);
    const std::uint32_t set = b.alloc(kSpriteSetSize, 16, kTag);
    b.write32(hb::kFrameSet, set);
    b.write32(set + ui_sprites::kSetChain, b.read32(b.read32(world_ee::kMap) + kMapFrameChain));
    sprite_set_init(b, set, 1, list);
    b.heap.free(list);
    sprite_set_pos(
        b, set, 0,
        f2i_sat(eefp::mulss(screen_span(b, kScreenWidth, kScreenMarginX), eefp::from_bits(kFrameXBits))),
        f2i_sat(eefp::mulss(screen_span(b, kScreenLines, kScreenMarginY), eefp::from_bits(kFrameYBits))));
    if (b.read32(set + ui_sprites::kSetArray) != 0) {
        const std::uint32_t sprite = sprite_address(b, set, 0);
        b.write16(sprite + kSpriteFlags, b.read16(sprite + kSpriteFlags) | 0x200);
    }
    // Half of 160 over the longer side in units: a side of 320 gives 0.25, half of what map_frame
    // stores in kFrameScale. Both sizes come from map_frame.
    const float s =
        eefp::mulss(ee_div(160.0f, std::max(b.read_float(hb::kMapDepth), b.read_float(hb::kMapWidth))), 0.5f);
    sprite_set_scale(b, set, 0, s, s);
}

// Builds the 288 number sprites and their nine lists. It reads kRouteKinds for the icons at its
// end, so route_markers must have run.
void number_sprites(BootImage& b) {
    const std::uint32_t list = index_list(b, 288, true);
    // The list is filled in three passes and the later ones overwrite the first: entries 0 to 77
    // keep their own index, 78 to 87 become 0 to 9, and 88 to 287 repeat the ten bytes of
    // kDigitMap twenty times. The mask affects only entries the last pass replaces.
    for (std::uint32_t i = 0; i < 288; ++i) b.write8(list + i, i & 0xFF);
    for (std::uint32_t i = 0; i < 10; ++i) b.write8(list + 78 + i, i);
    for (std::uint32_t i = 0; i < 200; ++i) b.write8(list + 88 + i, b.read8(hb::kDigitMap + i % 10));
    const std::uint32_t set = b.alloc(kSpriteSetSize, 16, kTag);
    b.write32(hb::kNumberSet, set);
    b.write32(set + ui_sprites::kSetChain, b.read32(hb::kNumberChain));
    sprite_set_init(b, set, 288, list);
    if (b.read32(set + ui_sprites::kSetArray) != 0) {
        for (std::int32_t j = 0; j < 288; ++j) {
            const std::uint32_t sprite = sprite_address(b, set, j);
            b.write_float(sprite + kSpriteScaleX, 1.0f);
            b.write_float(sprite + kSpriteScaleY, 1.0f);
        }
    }
    b.heap.free(list);

    // Nine lists side by side in one block, each told that nine stand together. That byte is
    // written after menu_list_init so that the initialisation cannot undo it.
    const std::uint32_t lists = b.alloc(9 * kMenuListSize, 16, kNumberListTag);
    for (std::uint32_t i = 0; i < 9; ++i) {
        menu_list_init(b, lists + kMenuListSize * i);
        b.write8(lists + kMenuListSize * i + kListsTogether, 9);
    }
    b.write32(hb::kNumberLists, lists);

    b.write32(hb::kStatePacket2, blended_state_packet(b));

    // Clears bits 56 to 62 and keeps the top bit, together with everything below.
    b.ee().write64(hb::kNumberFlags, b.ee().read64(hb::kNumberFlags) & ~(0x7Full << 56));
    b.write8(hb::kNumberShown, 1);
    // Clears bits 16, 17, 20 and 21 and leaves the other HUD flags alone.
    b.ee().write64(msgee::kHudFlags, b.ee().read64(msgee::kHudFlags) & ~0x330000ull);
    // Read as a signed halfword this is -128.
    b.write16(hb::kNumberOffset, 0xFF80);
    for (const std::uint32_t a : hb::kNumberCleared) b.write16(a, 0);

    // Packs the icons of the kinds present without gaps: with kinds 0 and 2, the first two entries
    // become 11 and 13 and the stored count is 2 + 3 = 5. Entries past the last kind found are not
    // written here.
    std::uint32_t k = 0;
    for (std::uint32_t bit = 0; bit < 4; ++bit) {
        if ((b.read8(hb::kRouteKinds) >> bit & 1) == 0) continue;
        b.write16(hb::kKindIcons + 2 * k, 11 + bit);
        ++k;
    }
    b.write16(hb::kKindIconCount, k + 3);
    for (std::uint32_t i = 0; i < 9; ++i) cursor_to_top(b, lists + kMenuListSize * i);
}

// Allocates the drawing packets and the two scissor states, one for the full screen and one for
// the map.
void packets(BootImage& b) {
    b.write32(msgee::kHudPrimPool, prim_packets_alloc(b, 10));
    b.write32(hb::kMainPacket, packet_alloc(b, 48208));
    b.write32(hb::kSmallPacket, packet_alloc(b, 1488));
    b.write32(hb::kStatePacket3, blended_state_packet(b));
    b.write32(hb::kStatePacket3 + 4, packet_alloc(b, 96));

    // The GS scissor holds x0, x1, y0 and y1 at bits 0, 16, 32 and 48, with inclusive ends. A 640
    // x 448 screen gives 0 to 639 and 0 to 447, the zero corners being left out of the expression.
    const std::uint64_t w = b.read32(kScreenWidth), h = b.read32(kScreenLines);
    b.write32(
        hb::kScissorPacket,
        boot_state_packet(b, 80,
                          {{gsreg::kScissor1, ((w - 1) & 0xFFFFFFFF) << 16 | ((h - 1) & 0xFFFFFFFF) << 48},
                           {gsreg::kTest1, gsreg::kAlphaTestOn}},
                          1));

    const float a = screen_span(b, kScreenWidth, kScreenMarginX);
    const float c = screen_span(b, kScreenLines, kScreenMarginY);
    // Goes through 32 bits unsigned, so that a negative result is not sign-extended across the
    // whole 64-bit register value.
    const auto field = [](float v) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(f2i_sat(v)));
    };
    const std::uint64_t x0 = field(eefp::mulss(a, eefp::from_bits(kScissorXBits)));
    // The right and bottom edges come from RAM in units of the 608 x 416 layout and are divided
    // down to a fraction before the span is applied; the left and top fractions are constants.
    const std::uint64_t x1 = field(eefp::mulss(ee_div(b.read_float(hb::kMapScissorRight), 608.0f), a));
    const std::uint64_t y0 = field(eefp::mulss(c, eefp::from_bits(kScissorYBits)));
    const std::uint64_t y1 = field(eefp::mulss(ee_div(b.read_float(hb::kMapScissorBottom), 416.0f), c));
    b.write32(hb::kMapScissorPacket,
              boot_state_packet(b, 64, {{gsreg::kScissor1, x0 | x1 << 16 | y0 << 32 | y1 << 48}}, 1));
    b.write32(hb::kMapScissorPacket + 4, packet_alloc(b, 96));
}

// Builds the text, state and primitives of the results. The 52-byte block at kMissionResults holds
// the state packet at +0 and the line at +4, while the panel's address goes into a word of its
// own.
void results_objects(BootImage& b) {
    const std::uint32_t text = b.alloc(kTextObjectSize, 16, kTag);
    b.write32(hb::kResultsText, text);
    b.write32(text + kTextObjectChain, b.read32(kGlyphChainWord));
    text_object_init(b, text, 255, 3);
    const std::uint32_t y = b.alloc_zeroed(52, 16, kTag);
    b.write32(flow_ee::kMissionResults, y);
    b.write32(y, boot_state_packet(b, 80, {{gsreg::kTex1_1, 0}, {gsreg::kZBuf1, zbuf(b)}}, 1));
    const std::uint32_t line = packet_alloc(b, 240);
    prim_packet_begin(b, line, 73, false);
    // Coordinates are in 1/16 pixel: a horizontal line at y 240 from x 60 to 580. The panel below
    // covers 640 x 448 from the corner.
    prim_packet_line(b, line, 960, 3840, -1, 9280, 3840, -1, 46080, 128);
    prim_packet_end(b, line, 0x4141);
    b.write32(y + 4, line);
    b.write16(y + 0x20, 0);
    const std::uint32_t panel = packet_alloc(b, 240);
    prim_packet_begin(b, panel, 70, false);
    prim_packet_rect(b, panel, 0, 0, 10240, 7168, 0, 0, 0, 80);
    prim_packet_end(b, panel, 0xF551);
    b.write32(hb::kResultsPanel, panel);
}

// Runs the steps in an order they depend on: the bundle first, the nine-sprite set before its
// list, the route kinds cleared before route_markers, and map_frame before frame_sprite. Addresses
// pass between steps mostly through words in EE RAM.
void build(BootImage& b) {
    FrontEnd fe = FrontEnd::over(b);

    const std::uint32_t bundle = b.load_asset(b.read_string(hb::kBundleName, 256));
    b.write32(hb::kBundle, bundle);

    // Durations of 1/30 and 1/15 of the unit, each with its matching tick count.
    const float unit = b.read_float(hb::kTimeUnit);
    b.write_float(hb::kTimeStep30, ee_div(unit, 30.0f));
    b.write_float(hb::kTimeStep15, ee_div(unit, 15.0f));
    b.write16(hb::kTicks30, 30);
    b.write16(hb::kTicks15, 15);
    b.write_float(hb::kTimeStepCopy, b.read_float(hb::kTimeStep30));

    nine_sprite_set(b, bundle);
    const std::uint32_t list = menu_list_one(b);
    b.write32(hb::kStatePacket1, boot_state_packet(b, 128,
                                                   {{gsreg::kZBuf1, zbuf(b)},
                                                    {gsreg::kTex1_1, 0},
                                                    {gsreg::kFba1, 0},
                                                    {gsreg::kTest1, gsreg::kAlphaTestOn}},
                                                   1));
    gauges(b);

    b.write8(hb::kHudByte, 0);
    b.ee().write64(msgee::kHudFlags, b.ee().read64(msgee::kHudFlags) & ~(3ull << 18));
    cursor_to_top(b, list);
    // route_markers only adds bits and sets entries, so kinds from an earlier build would remain
    // without this.
    b.write8(hb::kRouteKinds, 0);
    for (std::uint32_t i = 0; i < 4; ++i) b.write16(hb::kKindShown + 2 * i, 0);
    for (std::uint32_t i = 0; i < 3; ++i) b.write8(hb::kMarkerBytes + i, 0);

    route_markers(b);
    menu_list_two(b);
    b.write16(hb::kSelection, 0);
    b.write8(hb::kSelectionByte, 255);
    texts(b, fe, bundle);
    // The number of different route kinds, not of markers: kinds 0 and 2 set the bits 1 and 4,
    // which count as 2 however many points have them.
    b.write8(hb::kRouteKindCount,
             static_cast<std::uint32_t>(std::popcount(b.read8(hb::kRouteKinds) & 0x3Fu)));
    bank_chains(b, bundle);
    map_frame(b, fe);
    set_a(b, bundle);
    set_b(b, fe, bundle);
    frame_sprite(b);
    // Built just when no set is recorded yet. A nonzero word skips the whole step, including the
    // flags and the kind icons set in it; kResultsText guards the results objects below in the
    // same way.
    if (b.read32(hb::kNumberSet) == 0) number_sprites(b);

    fe.clear_window_rows();
    fe.reset_squad_item_table();

    b.write32(msgee::kRadioWindow, radio_window_build(b));
    const std::uint32_t stage = b.read16(kEeStageNumber);
    b.write32(msgee::kRadioScene, msg_scene_load(b, 0, stage, 0));
    b.write32(hb::kOrderScene, msg_scene_load(b, 4, stage, 0));

    packets(b);
    if (b.read32(hb::kResultsText) == 0) results_objects(b);
    fe.hud_layout_positions();
    // Repeats the reset made before the texts, so these two hold their starting values whatever
    // the calls in between did.
    b.write16(hb::kSelection, 0);
    b.write8(hb::kSelectionByte, 255);

    boot_log_line(b, "HUD: " + b.read_string(hb::kBundleName, 256) + " " + hex32_text(bundle) +
                         ", sets A/B " + std::to_string(b.read32(hb::kSetA + ui_sprites::kSetCount)) + "/" +
                         std::to_string(b.read32(hb::kSetB + ui_sprites::kSetCount)) +
                         " sprites, radio window " + hex32_text(b.read32(msgee::kRadioWindow)) +
                         ", message databases " + hex32_text(b.read32(msgee::kRadioScene)) + " / " +
                         hex32_text(b.read32(hb::kOrderScene)) + " (FUN_001cd560)");
}

}  // namespace hud_local
}  // namespace

void hud_build(BootImage& boot) { hud_local::build(boot); }

}  // namespace mr
