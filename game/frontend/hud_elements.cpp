// Steps of the mission HUD build kept in the UI library: the map-texture sprite, the index emitter,
// the OPTIONS objects' row tables, the HUD sprite placement, the squads' item tables, the text
// record set-up by font code and the palette scaler.

#include "game/frontend/front_end.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/save_data.hpp"
#include "game/frontend/sprites.hpp"
#include "game/frontend/text_field_layout.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/game_file.hpp"

#include <array>

namespace mr {

namespace {

// The HUD bundle's font of code 8 (its offset word at +8): glyphs of 8 x 8 pixels at 4 bits.
constexpr std::uint32_t kHudFontGlyphBytes = 32;

// Row tables of the OPTIONS objects: three tables of 20 entries {u16 item, u16 value} at +4, +84
// and +164 of the record (its address at kOptionsObjectsWord), their s16 counts at +244, +246, +248.
constexpr std::uint32_t kRowTableEntries = 20;
constexpr std::uint32_t kRowTables[3] = {4, 84, 164};
constexpr std::uint32_t kRowCounts[3] = {244, 246, 248};
// The campaign's item arrays (67 halfwords each), and the second source of items 1 to 6.
constexpr std::uint32_t kItemCount = kActionEntries;
constexpr std::uint32_t kItemValues = kEeActionButtons;
constexpr std::uint32_t kItemModes = kEeActionModes;
constexpr std::uint32_t kItemValuesAlt = kEeDirectButtons;
constexpr std::uint32_t kItemGroupsAlt = kEeDirectModes;
constexpr std::uint32_t kGroupItems[2] = {23, 24};  // items whose values name the groups of tables B and C

// Squad item tables.
constexpr std::uint32_t kItemValueLow = 0x340D5B;    // + 6c for codes 65..88
constexpr std::uint32_t kItemValueHigh = 0x340C6B;   // + 6c for codes 129..158


// HUD sprite sets and the map frame point.
constexpr std::uint32_t kMapFramePoint = 0x3110F8;  // u16 x, u16 y (1/16 pixel), then u32 at +4

// A HUD point coordinate: layout units, or the float at an EE address when the address is not 0.
struct Coord {
    float units;
    std::uint32_t address;
};
constexpr Coord L(float units) { return {units, 0}; }
constexpr Coord F(std::uint32_t address) { return {0.0f, address}; }

struct HudRow {
    std::uint32_t set;
    std::int32_t first, last;  // sprites first..last
    Coord x, y;
};

constexpr std::uint32_t A = kHudSetA, B = kHudSetB;
constexpr std::array kHudRows = {
    HudRow{A, 10, 10, L(516), L(328)},
    HudRow{A, 0, 0, F(0x3A8BC4), F(0x3A8BC8)},
    HudRow{A, 3, 6, L(40), L(235)},
    HudRow{A, 2, 2, L(26), F(0x3A7D6C)},
    HudRow{A, 11, 11, F(0x3A7D70), F(0x3A7D60)},
    HudRow{A, 12, 12, F(0x3A7D74), F(0x3A7D60)},
    HudRow{A, 16, 16, L(255), L(334)},
    HudRow{A, 17, 17, L(330), L(334)},
    HudRow{A, 68, 68, L(180), L(334)},
    HudRow{A, 13, 15, L(252), F(0x3A7D64)},
    HudRow{A, 20, 20, L(390), F(0x3A7D68)},
    HudRow{A, 71, 71, L(390), F(0x3A7D78)},
    HudRow{A, 72, 72, L(390), F(0x3A7D7C)},
    HudRow{A, 18, 18, L(225), F(0x3A7D68)},
    HudRow{A, 69, 69, L(286), F(0x3A7D68)},
    HudRow{A, 19, 19, L(330), F(0x3A7D68)},
    HudRow{A, 70, 70, L(180), F(0x3A7D68)},
    HudRow{A, 36, 36, L(256), F(0x3A7D80)},
    HudRow{A, 93, 93, L(239), F(0x3A7D84)},
    HudRow{A, 37, 37, L(280), F(0x3A7D88)},
    HudRow{A, 32, 33, L(304), L(366)},
    HudRow{A, 35, 35, F(0x3A7D8C), F(0x3A7D90)},
    HudRow{A, 34, 34, F(0x3A7D94), F(0x3A7D98)},
    HudRow{A, 7, 7, L(524), L(28)},
    HudRow{B, 1, 2, F(0x3A8BC4), F(0x3A8BC8)},
    HudRow{B, 0, 0, L(516), L(328)},
    HudRow{A, 1, 1, F(0x3A8BC4), F(0x3A8BC8)},
    HudRow{A, 8, 9, L(524), L(54)},
    HudRow{A, 38, 40, L(239), L(376)},
    HudRow{A, 41, 41, L(223), L(378)},
    HudRow{A, 94, 103, L(236), L(378)},
    HudRow{A, 42, 51, L(250), L(378)},
};

// Archive names of the fonts by code, as EE strings.
struct FontName {
    std::uint8_t code;
    std::uint32_t name;
};
constexpr FontName kFontNames[] = {
    {10, 0x3A1150}, {16, 0x3A11A0}, {22, 0x3A1168}, {26, 0x3A1130}, {32, 0x3A1188}};

}  // namespace

void FrontEnd::init_prim_header(std::uint32_t sprite, std::uint16_t width, std::uint16_t height,
                                std::uint8_t log2_width, std::uint8_t log2_height) const {
    ee.fill(sprite, kSpriteSize, 0);
    ee.write32(sprite + 0, 0x1180);
    ee.write32(sprite + 4, 0x1A20);
    ee.write8(sprite + 14, kPsmT8);
    ee.write8(sprite + 15, log2_width);
    ee.write8(sprite + 16, log2_height);
    ee.write16(sprite + 8, width);
    ee.write16(sprite + 10, height);
    ee.write16(sprite + 12, 16);
    ee.write16(sprite + 18, spriteflag::kVisible | spriteflag::kUv | spriteflag::kTexture);
    ee.write16(sprite + 36, 16u * width);
    ee.write16(sprite + 38, 16u * height);
    ee.write_float(sprite + 40, 1.0f);
    ee.write_float(sprite + 44, 1.0f);
    ee.write32(sprite + 52, 0x80808080);
}

void FrontEnd::emit_bytes(std::uint8_t value, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) ee.write8(emit_cursor.base + emit_cursor.offset++, value);
}

void FrontEnd::clear_window_rows() const {
    const std::uint32_t t = ee.read32(kOptionsObjectsWord);
    for (std::uint32_t table : kRowTables) ee.fill(t + table, 4 * kRowTableEntries, 0);

    std::array<std::uint16_t, kItemCount> value{};
    std::array<std::uint16_t, kItemCount> group{};
    for (std::uint32_t j = 0; j < kItemCount; ++j) {
        value[j] = ee.read16(kItemValues + 2 * j);
        if (value[j] != 0) {
            const std::uint16_t mode = ee.read16(kItemModes + 2 * j);
            group[j] = mode == 1   ? ee.read16(kItemValues + 2 * kGroupItems[0])
                       : mode == 2 ? ee.read16(kItemValues + 2 * kGroupItems[1])
                                   : 0;
        } else if (j >= 1 && j <= 6) {
            value[j] = ee.read16(kItemValuesAlt + 2 * j);
            group[j] = ee.read16(kItemGroupsAlt + 2 * j);
        }
    }

    // Each table takes at most its 20 entries; further qualifying items are left out.
    const auto fill = [&](int k, auto&& qualifies) {
        std::uint32_t n = 0;
        for (std::uint32_t j = 0; j < kItemCount && n < kRowTableEntries; ++j) {
            if (!qualifies(j)) continue;
            ee.write16(t + kRowTables[k] + 4 * n, j);
            ee.write16(t + kRowTables[k] + 4 * n + 2, value[j]);
            ++n;
        }
        ee.write16(t + kRowCounts[k], n);
    };
    fill(0, [&](std::uint32_t j) {
        const std::uint16_t b = value[j];
        return group[j] == 0 && b != 0 && b != 0x1000 && b != 0x2000 && b != 0x4000;
    });
    for (int k = 1; k <= 2; ++k) {
        const std::uint16_t g = value[kGroupItems[k - 1]];
        fill(k, [&](std::uint32_t j) { return g != 0 && group[j] == g && value[j] != 0; });
    }
}

void FrontEnd::hud_layout_positions() const {
    const auto coord = [&](const Coord& c) { return c.address != 0 ? ee.read_float(c.address) : c.units; };
    for (const HudRow& row : kHudRows) {
        const std::int32_t x = f2i_sat(layout_x(*boot, coord(row.x)));
        const std::int32_t y = f2i_sat(layout_y(*boot, coord(row.y)));
        for (std::int32_t n = row.first; n <= row.last; ++n) sprite_set_pos(*boot, row.set, n, x, y);
    }
    // The map frame's point: layout (516, 328) with the margins of both axes, in 1/16 pixel.
    const auto margin_x = static_cast<float>(static_cast<std::int32_t>(ee.read32(kScreenMarginX)));
    const auto margin_y = static_cast<float>(static_cast<std::int32_t>(ee.read32(kScreenMarginY)));
    ee.write32(kMapFramePoint + 4, 0xFFFF20);
    ee.write16(kMapFramePoint,
               static_cast<std::uint32_t>(f2i_sat((margin_x + layout_x(*boot, 516.0f)) * 16.0f)));
    ee.write16(kMapFramePoint + 2,
               static_cast<std::uint32_t>(f2i_sat((margin_y + layout_y(*boot, 328.0f)) * 16.0f)));
}

void FrontEnd::reset_squad_item_table() const {
    for (std::uint32_t e = 0; e < 30; ++e) ee.write16(item_ee::kSquadItems + 4 * e, 0xFFFF);
    for (std::uint32_t s = 0; s < 3; ++s) {
        const std::uint8_t pilot = ee.read8(msgee::kSortiePilot + s);
        if (pilot == 255) continue;
        std::uint32_t entry = item_ee::kSquadItems + 40 * s;
        for (std::uint32_t j = 0; j < 10; ++j) {
            const std::uint32_t c =
                ee.read8(roster_ee::kSupplyLists + roster_ee::kSupplyListSize * pilot + j);
            std::uint32_t value_at = 0;
            if (c >= 65 && c <= 88)
                value_at = kItemValueLow + 6 * c;
            else if (c >= 129 && c <= 158)
                value_at = kItemValueHigh + 6 * c;
            else
                continue;
            ee.write16(entry, c);
            ee.write8(entry + 2, ee.read8(value_at));
            ee.write8(entry + 3, 1);
            entry += 4;
        }
    }
    for (std::uint32_t s = 0; s < 3; ++s) {
        ee.write16(item_ee::kSquadCurrentItem + 4 * s, ee.read16(item_ee::kSquadItems + 40 * s));
        ee.write8(item_ee::kSquadCurrentItem + 4 * s + 2, ee.read8(item_ee::kSquadItems + 40 * s + 2));
        ee.write8(item_ee::kSquadCurrentItem + 4 * s + 3, 1);
    }
}

void FrontEnd::text_record_setup(std::uint32_t field, std::uint32_t glyphs_per_entry,
                                 std::uint32_t entry_count, std::uint8_t font_code) const {
    ee.write8(field + 116, font_code);
    std::uint32_t font = 0;
    if (font_code == 8) {
        font = GameFile(*boot, ee.read32(kHudBundleWord)).located(8, kHudFontGlyphBytes, "HUD font");
    } else {
        std::uint32_t name = 0;
        for (const FontName& f : kFontNames)
            if (f.code == font_code) name = f.name;
        if (name == 0) return;
        font = boot->load_asset(boot->read_string(name, 256));
    }
    const std::uint32_t n = entry_count;
    ee.write32(field + 72, font);
    // k x n glyphs of t x t pixels at 4 bits per pixel.
    ee.write32(field + 64,
               boot->alloc((glyphs_per_entry & 0xFF) * (font_code / 2u) * n * font_code, 64, 209));
    ee.write32(field + 76, boot->alloc(n * kSpriteSize, 16, 210));
    ee.write32(field + 80, boot->alloc_zeroed(n, 16, 211));
    ee.write16(field + 84, n);
    const std::uint32_t block = boot->alloc(n * 320, 16, 212);
    for (std::uint32_t at : {96u, 100u, 104u}) ee.write32(field + at, block);
    scale_palette_colours(1.0f, 1.0f, 1.0f, field, true);
}

void FrontEnd::scale_palette_colours(float red, float green, float blue, std::uint32_t destination,
                                     bool keep_alpha) const {
    EeView m = ee;
    text_field_layout::scale_palette_colours(m, red, green, blue, destination, keep_alpha);
}

}  // namespace mr
