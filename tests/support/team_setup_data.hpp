#pragma once
// TEAM SETUP's EE objects and tables for tests, written into a FrontEndData (the objects the
// deployment set-up would build, placed as data above the roster): the UI
// work block with its six MenuLists, the main SpriteSet over a chain of 60 texture banks, the card
// block's twelve SpriteSets, the row colour area, the help TextField (128 lines), the main set's
// layout table, the rank bar's PacketBuffer and the clip packets; and the game's tables the screen
// reads (row icons, cycling banks, row cursor places, sub-list places, NEW marker places and
// alphas, rank colours). The roster, items and stage come from roster_data_builder.hpp.

#include "tests/support/front_end_data.hpp"

#include <cstdint>

namespace mr::test {

struct TeamSetupObjects {
    static constexpr std::uint32_t kWorkBlock = 0x1F40000;
    static constexpr std::uint32_t kMainSet = 0x1F40400;
    static constexpr std::uint32_t kCardSets = 0x1F40500;
    static constexpr std::uint32_t kRowColours = 0x1F40800;
    static constexpr std::uint32_t kHelpField = 0x1F40E00;
    static constexpr std::uint32_t kLayout = 0x1F40F00;
    static constexpr std::uint32_t kRankPacket = 0x1F41000;
    static constexpr std::uint32_t kClipPackets = 0x1F41200;
    static constexpr std::uint32_t kMainSprites = 0x1F42000;
    static constexpr std::uint32_t kCardSprites = 0x1F44000;  // 128 sprites per card set
    static constexpr std::uint32_t kCardSpriteStride = 0x1C00;
    static constexpr std::uint32_t kHelpSprites = 0x1F59000;
    static constexpr std::uint32_t kHelpPackets = 0x1F5B000;
    // 96 bytes per bank: its header, its CLUT block's header and the 16 palette entries.
    static constexpr std::uint32_t kBanks = 0x1F65000;
    static constexpr std::uint32_t kBankStride = 96;
    static constexpr std::uint32_t bank(std::uint32_t k) { return kBanks + kBankStride * k; }
    static constexpr std::uint32_t palette(std::uint32_t k) { return bank(k) + 32; }
    static constexpr std::int32_t kBankCount = 60;
    static constexpr std::int32_t kHelpLines = 128;
    static constexpr std::uint32_t kUpload = 0x1F67000;

    // Row icon j is sprite (and bank) 5 + j; the cycling banks are 10..14.
    static constexpr std::int32_t kFirstRowIcon = 5;
    // The row cursors' places: row r's sprite 67 at (100 + r, 200 + r), sprite 66 at (300 + r, 400 + r).

    // The EE address of sprite n of the main set, of card set at `offset`, and of help line n.
    static std::uint32_t main_sprite(std::int32_t n) { return kMainSprites + 56u * static_cast<std::uint32_t>(n); }
    static std::uint32_t card_sprite(std::uint32_t offset, std::int32_t n) {
        return kCardSprites + kCardSpriteStride * (offset / 48) + 56u * static_cast<std::uint32_t>(n);
    }
    static std::uint32_t help_sprite(std::int32_t n) { return kHelpSprites + 56u * static_cast<std::uint32_t>(n); }
    static std::uint32_t list(std::uint32_t offset) { return kWorkBlock + offset; }
};

// Writes the objects, their EE words and the tables.
void put_team_setup(FrontEndData& data);
// Only the game's tables: row icons 5..9, cycling banks 10..14, the row cursors', sub-list's and
// NEW markers' places, the NEW alphas, the rank colours and each pilot's rank index.
void put_team_setup_tables(FrontEndData& data);

}  // namespace mr::test
