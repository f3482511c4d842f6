#pragma once
// The SUPPORT screen's EE objects and tables for tests, on top of TEAM SETUP's (team_setup_data.hpp,
// written first): the support set 192 bytes after the main set (180 sprites over the main set's
// bank chain) with an empty layout table, the card block's icon set re-pointed at 400 sprites, the
// info TextField after the help field, the arrangement set (300 sprites), the lines' PacketBuffer,
// and the help and info text places. The items, the icons' sub-index tables and the NEW tables are
// left to each test.

#include "tests/support/front_end_data.hpp"

#include <cstdint>

namespace mr::test {

struct SupportObjects {
    static constexpr std::uint32_t kSupportSprites = 0x1FD0000;  // 180 sprites
    static constexpr std::uint32_t kIconSprites = 0x1FD3000;     // 400 sprites
    static constexpr std::uint32_t kArrangeSet = 0x1FD9000;
    static constexpr std::uint32_t kArrangeSprites = 0x1FD9100;  // 300 sprites
    static constexpr std::uint32_t kInfoSprites = 0x1FDE000;     // 100 lines
    static constexpr std::uint32_t kInfoPackets = 0x1FE0000;
    static constexpr std::uint32_t kLinesPacket = 0x1FE8000;     // PacketBuffer record, 528 bytes behind it
    static constexpr std::int32_t kInfoLines = 100;
    static constexpr float kHelpLineY = 380.0f;
    static constexpr float kInfoLineX = 300.0f;

    static std::uint32_t support_sprite(std::int32_t n) { return kSupportSprites + 56u * static_cast<std::uint32_t>(n); }
    static std::uint32_t icon_sprite(std::int32_t n) { return kIconSprites + 56u * static_cast<std::uint32_t>(n); }
    static std::uint32_t arrange_sprite(std::int32_t n) { return kArrangeSprites + 56u * static_cast<std::uint32_t>(n); }
    static std::uint32_t info_sprite(std::int32_t n) { return kInfoSprites + 56u * static_cast<std::uint32_t>(n); }
};

// Writes the objects and their EE words.
void put_support(FrontEndData& data);

}  // namespace mr::test
