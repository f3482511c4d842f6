#pragma once
// ROUTE SETUP's 2D objects for tests, written into a FrontEndData next to the deployment scene's
// (the scene record, routes, cursor and windows come from the scene's own builders): the seven
// MenuLists at EE [0x3A8B00] (cleared as the deployment assets leave them), the deployment menu's
// six sprite sets with the frame set (A) and the menus' set (B, 64 sprites) filled in and their
// layout tables, the background packet's record, the help TextField, the system TextObject the
// numbers print into, the help line table, the numbers' format and the text places.
//
// Everything lies in EE 0x1FF0000..0x1FFF800, clear of the other screens' fixtures.
//
// Set B's sprite n is told apart by its size, (16 + n) x (8 + n % 8) texels, and its layout row
// places it at menu_point(n); set A's layout table is empty. Help line of page p starts at 8p.

#include "tests/support/front_end_data.hpp"

#include <cstdint>
#include <utility>

namespace mr::test {

struct RouteSetupMenus {
    static constexpr std::uint32_t kLists = 0x1FF0000;         // 7 x 148 bytes
    static constexpr std::uint32_t kSets = 0x1FF0500;          // 6 x 48 bytes
    static constexpr std::uint32_t kFrameSprites = 0x1FF0700;  // set A, 8 sprites
    static constexpr std::uint32_t kMenuSprites = 0x1FF0900;   // set B, 64 sprites
    static constexpr std::uint32_t kFrameLayout = 0x1FF1700;
    static constexpr std::uint32_t kMenuLayout = 0x1FF1710;  // 64 rows of 20 bytes behind it
    static constexpr std::uint32_t kBackground = 0x1FF1C40;  // record: its first word the packet
    static constexpr std::uint32_t kBackgroundPacket = 0x1FF1C50;
    static constexpr std::uint32_t kFrameUpload = 0x1FF1C80;
    static constexpr std::uint32_t kMenuUpload = 0x1FF1CC0;
    static constexpr std::uint32_t kHelpField = 0x1FF1D00;
    static constexpr std::uint32_t kHelpSprites = 0x1FF2000;   // one sprite per line
    static constexpr std::uint32_t kHelpPackets = 0x1FF4000;   // 320 bytes per line
    static constexpr std::uint32_t kGlyphSprites = 0x1FFF400;  // the system TextObject's glyphs
    static constexpr std::uint32_t kTextSlots = 0x1FFF800;     // its reveal (+0) and level (+16) bytes

    static constexpr std::int32_t kFrameSpriteCount = 8;
    static constexpr std::int32_t kMenuSpriteCount = 64;
    static constexpr std::int32_t kHelpLines = 144;
    static constexpr std::int32_t kGlyphs = 16;
    static constexpr std::int32_t kHelpLinesPerPage = 8;

    // The text places: each number's x and size, the help line's y.
    static constexpr float kFreeEntriesX = 500.0f, kFreeEntriesSize = 0.5f;
    static constexpr float kBudgetX = 520.0f, kBudgetSize = 0.75f;
    static constexpr float kHelpY = 410.0f;

    static std::uint32_t list(std::uint32_t k) { return kLists + 148 * k; }
    static std::uint32_t set_a() { return kSets; }
    static std::uint32_t set_b() { return kSets + 48 * 5; }
    static std::uint32_t frame_sprite(std::int32_t n) {
        return kFrameSprites + 56u * static_cast<std::uint32_t>(n);
    }
    static std::uint32_t menu_sprite(std::int32_t n) {
        return kMenuSprites + 56u * static_cast<std::uint32_t>(n);
    }
    static std::uint32_t help_sprite(std::int32_t n) {
        return kHelpSprites + 56u * static_cast<std::uint32_t>(n);
    }
    static std::uint32_t glyph_sprite(std::int32_t n) {
        return kGlyphSprites + 56u * static_cast<std::uint32_t>(n);
    }
    // Where set B's layout table puts sprite n, in pixels.
    static std::pair<std::int32_t, std::int32_t> menu_point(std::int32_t n) {
        return {40 + 64 * (n % 8), 30 + 40 * (n / 8)};
    }
    static std::int32_t help_first_line(std::int32_t page) { return kHelpLinesPerPage * page; }
};

// Writes the objects, their EE words and the game's tables; `format` is the numbers' format.
void put_route_setup_menus(FrontEndData& data, const char* format = "%d");

}  // namespace mr::test
