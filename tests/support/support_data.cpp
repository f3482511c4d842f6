/*
 * Adds the SUPPORT screen's objects to a FrontEndData that put_team_setup has already filled,
 * sharing its upload address, bank chain and empty layout table. It must run second, because it
 * rewrites one of the card sets that put_team_setup lays out.
 */
#include "tests/support/support_data.hpp"

#include "game/frontend/support_ee.hpp"
#include "tests/support/team_setup_data.hpp"

namespace mr::test {

void put_support(FrontEndData& d) {
    using O = TeamSetupObjects;
    using S = SupportObjects;
    // Sets: {+0 upload, +24 chain, +28 sprites, +44 count}.
    const auto set = [&](std::uint32_t at, std::uint32_t sprites, std::uint32_t count, std::uint32_t chain) {
        // Only the sprite array's address and count go into the set; the sprites themselves are
        // not written here.
        d.put32(at + 0, O::kUpload).put32(at + 24, chain).put32(at + 28, sprites).put32(at + 44, count);
    };
    set(O::kMainSet + support_ee::kSupportSetOffset, S::kSupportSprites, 180, O::kBanks);
    d.put32(support_ee::kSupportLayoutWord, O::kLayout);
    set(O::kCardSets + support_ee::kIconSetOffset, S::kIconSprites, 400, 0);
    set(S::kArrangeSet, S::kArrangeSprites, 300, 0);
    d.put32(support_ee::kArrangeSetWord, S::kArrangeSet);

    // The info field after the help field: sprites +76, packets +96, line count +114.
    const std::uint32_t info = O::kHelpField + support_ee::kInfoField;
    d.put32(info + 76, S::kInfoSprites).put32(info + 96, S::kInfoPackets);
    d.put16(info + 114, S::kInfoLines);
    d.put_float(support_ee::kHelpLineY, S::kHelpLineY).put_float(support_ee::kInfoLineX, S::kInfoLineX);

    // The lines' PacketBuffer: start, write, open tag, capacity.
    d.put32(S::kLinesPacket, S::kLinesPacket + 16).put32(S::kLinesPacket + 4, S::kLinesPacket + 16);
    // Start and write both point just past the 16-byte record, so the buffer begins empty, with
    // 528 bytes to fill.
    d.put32(S::kLinesPacket + 12, 528);
    d.put32(support_ee::kLinesPacketWord, S::kLinesPacket);
}

}  // namespace mr::test
