/*
 * Lays out the TEAM SETUP screen's memory by hand: each object is written at its fixed address
 * from TeamSetupObjects, then that address is stored in the EE word through which the screen finds
 * it. The game's tables come last, from a function that tests can also call alone. Table and
 * palette values are formulas of their index, so a test can work out the expected number and tell
 * which entry was read.
 */
#include "tests/support/team_setup_data.hpp"

#include "game/frontend/team_setup_ee.hpp"
#include "game/gfx/texture_bank.hpp"

namespace mr::test {

void put_team_setup(FrontEndData& d) {
    using O = TeamSetupObjects;
    // Six MenuLists: every slot and the cursor sprite -1.
    for (std::uint32_t k = 0; k < 6; ++k) {
        // Lists lie 148 bytes apart, but only the first 130 bytes of each are filled. A byte of
        // 0xFF reads as -1 in a signed field of any width.
        const std::uint32_t list = O::kWorkBlock + 148 * k;
        for (std::uint32_t i = 0; i < 130; ++i) d.put8(list + i, 0xFF);
    }
    d.put32(team_ee::kWorkBlock, O::kWorkBlock);

    // Sets: {+0 upload, +24 chain, +28 sprites, +44 count}.
    const auto set = [&](std::uint32_t at, std::uint32_t sprites, std::uint32_t count, std::uint32_t chain) {
        d.put32(at + 0, O::kUpload).put32(at + 24, chain).put32(at + 28, sprites).put32(at + 44, count);
    };
    set(O::kMainSet, O::kMainSprites, 130, O::kBanks);
    d.put32(team_ee::kMainSet, O::kMainSet);
    // Set k's sprites start at stride x k, and the stride 0x1C00 is exactly 128 sprites of 56
    // bytes. The twelfth array therefore ends at 0x1F59000, where the help sprites begin: a larger
    // count or stride would overlap them.
    for (std::uint32_t k = 0; k < 12; ++k)
        set(O::kCardSets + 48 * k, O::kCardSprites + O::kCardSpriteStride * k, 128, 0);
    d.put32(team_ee::kCardSets, O::kCardSets);
    d.put32(team_ee::kRowColours, O::kRowColours);

    // The bank chain: each bank's CLUT block right after its header; bank k's palette entry i is
    // 0x100 k + i.
    for (std::int32_t k = 0; k < O::kBankCount; ++k) {
        const auto n = static_cast<std::uint32_t>(k);
        // The links are relative to the bank's own start: the CLUT block is at +16 and the next
        // bank at +96. Bank 59 gets 0, which ends the chain.
        d.put16(O::bank(n) + 2, kBankMagic).put32(O::bank(n) + 4, 16)
            .put32(O::bank(n) + 12, k + 1 < O::kBankCount ? O::kBankStride : 0);
        // The entries start at +32, after two 16-byte headers. Entry 5 of bank 3 is 0x305, so a
        // colour names both its bank and its index.
        for (std::uint32_t i = 0; i < 16; ++i) d.put32(O::palette(n) + 4 * i, 0x100u * n + i);
    }

    // The help field: sprites +76, packets +96, line count +114.
    d.put32(O::kHelpField + 76, O::kHelpSprites).put32(O::kHelpField + 96, O::kHelpPackets);
    d.put16(O::kHelpField + 114, O::kHelpLines);
    d.put32(team_ee::kHelpField, O::kHelpField);
    d.put_float(team_ee::kHelpLineY, 400.0f);

    // An empty layout table; the rank bar's PacketBuffer (256 bytes) and the two clip packets.
    d.put16(O::kLayout, 0).put16(O::kLayout + 2, 0).put32(O::kLayout + 4, O::kLayout + 16);
    d.put32(team_ee::kLayoutWord, O::kLayout);
    // Start and write are equal, so the rank bar's buffer begins empty.
    d.put32(O::kRankPacket, O::kRankPacket + 16).put32(O::kRankPacket + 4, O::kRankPacket + 16);
    d.put32(O::kRankPacket + 12, 256);
    d.put32(team_ee::kRankPacket, O::kRankPacket);
    // Two records 32 bytes apart, each pointing at its own space 64 bytes further on.
    d.put32(O::kClipPackets, O::kClipPackets + 64).put32(O::kClipPackets + 32, O::kClipPackets + 96);
    d.put32(deploy_ee::kClipPacket, O::kClipPackets).put32(deploy_ee::kUnclipPacket, O::kClipPackets + 32);

    put_team_setup_tables(d);
}

void put_team_setup_tables(FrontEndData& d) {
    using O = TeamSetupObjects;
    for (std::uint32_t j = 0; j < 5; ++j) {
        d.put16(team_ee::kRowIcons + 2 * j, static_cast<std::uint16_t>(O::kFirstRowIcon + static_cast<std::int32_t>(j)));
        d.put16(team_ee::kCycleBanks + 2 * j, static_cast<std::uint16_t>(10 + j));
        // The hundreds tell the four coordinates apart and the units give the row: row 2 holds
        // 102, 202, 302 and 402.
        d.put16(team_ee::kRowCursors + 8 * j + 0, static_cast<std::uint16_t>(100 + j));
        d.put16(team_ee::kRowCursors + 8 * j + 2, static_cast<std::uint16_t>(200 + j));
        d.put16(team_ee::kRowCursors + 8 * j + 4, static_cast<std::uint16_t>(300 + j));
        d.put16(team_ee::kRowCursors + 8 * j + 6, static_cast<std::uint16_t>(400 + j));
        d.put16(team_ee::kNewMarkerPoints + 4 * j, static_cast<std::uint16_t>(500 + j));
        d.put16(team_ee::kNewMarkerPoints + 4 * j + 2, static_cast<std::uint16_t>(50 + j));
    }
    for (std::uint32_t k = 0; k < 6; ++k) {
        d.put16(team_ee::kSubListPoints + 4 * k, static_cast<std::uint16_t>(10 * k));
        d.put16(team_ee::kSubListPoints + 4 * k + 2, static_cast<std::uint16_t>(20 * k));
    }
    for (std::uint32_t i = 0; i < 30; ++i) d.put8(team_ee::kNewAlphas + i, static_cast<std::uint8_t>(4 * i));
    for (std::uint32_t r = 0; r < 8; ++r)
        for (std::uint32_t c = 0; c < 3; ++c) d.put8(team_ee::kRankColours + 3 * r + c, static_cast<std::uint8_t>(16 * r + c));
    // The identity map: pilot p has rank index p, so the index can be checked directly.
    for (std::uint32_t p = 0; p < 30; ++p) d.put16(team_ee::kRankIndex + 2 * p, static_cast<std::uint16_t>(p));
}

}  // namespace mr::test
