#include "tests/support/route_setup_fixture.hpp"

#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/route_setup_screen.hpp"
#include "game/frontend/ui_lists.hpp"
#include "game/frontend/ui_sprites.hpp"
#include "game/frontend/ui_text.hpp"
#include "game/frontend/ui_text_field.hpp"
#include "game/gfx/ee_draw_state.hpp"

namespace mr::test {

namespace {

using O = RouteSetupMenus;

// A SpriteSet record {+0 upload, +28 sprites, +44 count} over `count` sprites of the given sizes.
void put_set(FrontEndData& d, std::uint32_t set, std::uint32_t upload, std::uint32_t sprites,
             std::int32_t count) {
    d.put32(set + ui_sprites::kSetUpload, upload).put32(set + ui_sprites::kSetArray, sprites);
    d.put32(set + ui_sprites::kSetCount, static_cast<std::uint32_t>(count));
    for (std::int32_t n = 0; n < count; ++n) {
        const std::uint32_t s = sprites + kSpriteSize * static_cast<std::uint32_t>(n);
        d.put16(s + kSpriteWidth, static_cast<std::uint16_t>(16 + n))
            .put16(s + kSpriteHeight, static_cast<std::uint16_t>(8 + n % 8));
        d.put_bytes(s + kSpriteColour, {128, 128, 128, 128});
    }
}

}  // namespace

void put_route_setup_menus(FrontEndData& d, const char* format) {
    namespace rs = route_setup_ee;
    // Seven lists: every slot and the cursor sprite -1, the rest 0, the block's list count 7.
    for (std::uint32_t k = 0; k < rs::kListCount; ++k) {
        for (std::uint32_t i = 0; i < 128; ++i) d.put8(O::list(k) + i, 0xFF);
        d.put16(O::list(k) + ui_lists::kCursorSprite, 0xFFFF);
        d.put8(O::list(k) + 147, static_cast<std::uint8_t>(rs::kListCount));
    }
    d.put32(deploy_ee::kRouteLists, O::kLists);

    // The six menu sets; only A and B are the screen's. Layout tables {u16 rows, u16 units, u32 rows}.
    for (std::uint32_t j = 0; j < 6; ++j) d.put32(O::kSets + 48 * j + ui_sprites::kSetArray, 0);
    put_set(d, O::set_a(), O::kFrameUpload, O::kFrameSprites, O::kFrameSpriteCount);
    put_set(d, O::set_b(), O::kMenuUpload, O::kMenuSprites, O::kMenuSpriteCount);
    d.put32(deploy_ee::kMenuSets, O::kSets);
    d.put16(O::kFrameLayout, 0).put16(O::kFrameLayout + 2, 0).put32(O::kFrameLayout + 4, O::kFrameLayout + 8);
    const std::uint32_t rows = O::kMenuLayout + 16;
    d.put16(O::kMenuLayout, O::kMenuSpriteCount).put16(O::kMenuLayout + 2, 0).put32(O::kMenuLayout + 4, rows);
    for (std::int32_t n = 0; n < O::kMenuSpriteCount; ++n) {
        const std::uint32_t row = rows + 20u * static_cast<std::uint32_t>(n);
        const auto [x, y] = O::menu_point(n);
        d.put16(row, static_cast<std::uint16_t>(x)).put16(row + 2, static_cast<std::uint16_t>(y));
        d.put16(row + 4, 3);  // placed only
        d.put_float(row + 8, 1.0f).put_float(row + 12, 1.0f);
    }
    d.put32(deploy_ee::kMenuLayouts + 4 * rs::kFrameSetIndex, O::kFrameLayout);
    d.put32(deploy_ee::kMenuLayouts + 4 * rs::kMenuSetIndex, O::kMenuLayout);

    // The background packet's record.
    d.put32(O::kBackground, O::kBackgroundPacket);
    d.put32(deploy_ee::kBasePacket, O::kBackground);

    // The help TextField (the menu's, at the fields' +0) and its line table.
    d.put32(O::kHelpField + ui_text_field::kSprites, O::kHelpSprites);
    d.put32(O::kHelpField + ui_text_field::kPackets, O::kHelpPackets);
    d.put16(O::kHelpField + ui_text_field::kLineCount, O::kHelpLines);
    d.put32(deploy_ee::kFields, O::kHelpField);
    for (std::uint32_t p = 0; p < rs::kPageCount; ++p)
        d.put16(rs::kHelpLines + 2 * p,
                static_cast<std::uint16_t>(O::help_first_line(static_cast<std::int32_t>(p))));

    // The system TextObject: its glyph set over kGlyphs sprites, nothing used, its slot bytes.
    const std::uint32_t text = deploy_ee::kSystemText;
    d.put32(text + ui_text::kGlyphSet + ui_sprites::kSetArray, O::kGlyphSprites);
    d.put32(text + ui_text::kGlyphSet + ui_sprites::kSetCount, O::kGlyphs);
    d.put16(text + ui_text::kCapacity, O::kGlyphs).put16(text + ui_text::kUsed, 0);
    d.put32(text + ui_text::kReveal, O::kTextSlots).put32(text + ui_text::kLevel, O::kTextSlots + 16);
    d.put_bytes(O::kTextSlots, std::vector<std::uint8_t>(32, 0));

    d.put_string(rs::kNumberFormat, format);
    d.put_float(rs::kFreeEntriesX, O::kFreeEntriesX).put_float(rs::kFreeEntriesSize, O::kFreeEntriesSize);
    d.put_float(rs::kBudgetX, O::kBudgetX).put_float(rs::kBudgetSize, O::kBudgetSize);
    d.put_float(rs::kHelpLineY, O::kHelpY);
}

}  // namespace mr::test
