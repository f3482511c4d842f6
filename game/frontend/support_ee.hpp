#pragma once
// EE words of the SUPPORT screen (support_screen.cpp) and its supply lists (support_lists.cpp): the
// screen's state bytes, the objects of the deployment set-up it draws with and the game's tables it
// reads. The selected pilot, the tab and the closed bit share TEAM SETUP's word at EE 0x313E70; the
// pilots' supply slots and NEW states are the roster's (pilot_roster.hpp).
//
// The UI work block holds SUPPORT's lists: the menu at +296 (the arrangement reuses it), the supply
// list at +444 and a third record at +592 that the transitions zero with the others.

#include "game/frontend/deployment_ee.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/frontend/team_setup_ee.hpp"

#include <cstdint>

namespace mr::support_ee {

// Screen state.
inline constexpr std::uint32_t kState = 0x3A8A7E;      // u8: 0 opening, 1 running, 2 closing
inline constexpr std::uint32_t kStartFlag = 0x3A8A7F;  // u8: the transition starts its fade when set
inline constexpr std::uint32_t kMode = 0x3A8A80;       // u8: 0 menu, 1 supplies, 3 replace, 4 add, 5 arrange
inline constexpr std::uint32_t kTaken = 0x3A8A81;      // u8: an arrangement row is taken for a swap
inline constexpr std::uint32_t kTakenRow = 0x3A8A82;   // u8: the taken row
inline constexpr std::uint32_t kChoiceScroll = 0x3A8A7A;  // s16: first shown choice
inline constexpr std::uint32_t kChoiceCursor = 0x3A8A7C;  // s16: the choice under the cursor
inline constexpr std::uint32_t kClosed = deploy_ee::kMenuClosed;  // u8: 1 once SUPPORT has closed

// The word shared with TEAM SETUP: byte 0 the pilot, bit 8 closed, bit 9 the class-1/2 tab.
inline constexpr std::uint32_t kWord = roster_ee::kTeamSetupWord;
inline constexpr std::uint32_t kClosedBit = 0x100;
inline constexpr std::uint32_t kTabBit = 0x200;

// Lists of the work block.
inline constexpr std::uint32_t kMenuOffset = 296;
inline constexpr std::uint32_t kSupplyOffset = 444;
inline constexpr std::uint32_t kSpareOffset = 592;

// Objects: the support set 192 bytes after the main set, with its layout table; the icon set and
// the three info sets of the card block; the arrangement set; the lines' PacketBuffer.
inline constexpr std::uint32_t kSupportSetOffset = 192;
inline constexpr std::uint32_t kSupportLayoutWord = deploy_ee::kMenuLayouts + 4 * 4;  // 0x33DA40
inline constexpr std::uint32_t kIconSetOffset = team_ee::kSupplyIconSet;
inline constexpr std::uint32_t kArrangeSetWord = deploy_ee::kCommandSet;  // 0x3A8DC0
inline constexpr std::uint32_t kLinesPacketWord = deploy_ee::kTeamPacket;  // 0x3A8B08
inline constexpr std::uint32_t kInfoField = 128;  // the info TextField, after the help field

// Text places: the help line's y and the info line's x.
inline constexpr std::uint32_t kHelpLineY = 0x3A7CE0;  // f32
inline constexpr std::uint32_t kInfoLineX = 0x3A7CDC;  // f32

// The icons' sub-index of an item id (byte at table + 6 id) by the type's range.
inline constexpr std::uint32_t kIconIndexLow = 0x33D3DD;   // types 0..10
inline constexpr std::uint32_t kIconIndexMid = 0x33D325;   // types 11..18
inline constexpr std::uint32_t kIconIndexHigh = 0x33D235;  // types 19..28

}  // namespace mr::support_ee
