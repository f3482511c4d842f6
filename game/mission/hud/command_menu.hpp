#pragma once
// The player's squad command interface on the HUD: the squad command menu (a window of pages whose
// rows the mission's HUD set-up wrote into EE tables), its direct shortcuts, the help panel that
// slides in beside the open menu, and the command help window of pad buttons.
//
// The command code is a u16: bits 8..13 the command, bits 0..7 its argument, bits 14..15 the
// selected squad. The menu returns 256 (without the squad) while it is open and nothing was chosen.

#include "game/frontend/msg_player.hpp"
#include "game/mission/boot/hud_build.hpp"

#include <cstdint>

namespace mr {

struct UiSystems;

namespace command_menu_ee {
inline constexpr std::uint32_t kState = msgee::kHudFlags;     // u64: bit 16 open, 17 flash, 18/19 panel slide
inline constexpr std::uint32_t kPage = 0x313606;              // s16 current page 0..8
inline constexpr std::uint32_t kFlashCountdown = 0x3A8DD0;    // s8
inline constexpr std::uint32_t kMenuSquad = 0x3A8DD1;         // u8 the squad of the last menu frame
inline constexpr std::uint32_t kOrderBits = hud_build_ee::kNumberFlags;  // u64 squad order bits
inline constexpr std::uint32_t kOneShotAvailable = hud_build_ee::kKindShown;  // s16 per one-shot order
inline constexpr std::uint32_t kSpriteSet = hud_build_ee::kNumberSet;      // u32 the menu's SpriteSet
inline constexpr std::uint32_t kLists = hud_build_ee::kNumberLists;        // u32 nine MenuLists
inline constexpr std::uint32_t kBackground = hud_build_ee::kStatePacket2;  // u32 word holding the packet
inline constexpr std::uint32_t kListStride = 148;
inline constexpr std::uint32_t kPageRows = 0x342DDA;  // CommandPageRow p at + 28 p
inline constexpr std::uint32_t kPageRowSize = 28;
inline constexpr std::uint32_t kRows = 0x342EDA;      // CommandRow n at + 16 n
inline constexpr std::uint32_t kRowSize = 16;
// CommandPageRow fields.
inline constexpr std::uint32_t kPageCount = 0;    // s16 0..10
inline constexpr std::uint32_t kPageParent = 2;   // s16, -1 on the top page
inline constexpr std::uint32_t kPageItems = 6;    // s16 row index of item i at + 2 i
// CommandRow fields.
inline constexpr std::uint32_t kRowType = 0;      // s16: 1 a command, else opens a page
inline constexpr std::uint32_t kRowOpens = 2;     // s16 page
inline constexpr std::uint32_t kRowCode = 4;      // u16
inline constexpr std::uint32_t kRowLabel = 6;     // s16 label sprite
inline constexpr std::uint32_t kRowHelp = 8;      // s16 help text line
inline constexpr std::uint32_t kRowDisabled = 10;  // u32
// State bits.
inline constexpr std::uint64_t kOpen = 0x10000;
inline constexpr std::uint64_t kFlash = 0x20000;
inline constexpr std::uint64_t kOpenOrFlash = kOpen | kFlash;
inline constexpr std::uint64_t kPanelSlide = 0x40000;
inline constexpr std::uint64_t kPanelCleared = 0x80000;
// The help panel.
inline constexpr std::uint32_t kPanelEnable = hud_build_ee::kNumberShown;  // u8, 1: may slide in
inline constexpr std::uint32_t kPanelOffset = hud_build_ee::kNumberOffset;  // s16, -128 hidden
inline constexpr std::uint32_t kHelpTexts = hud_build_ee::kTextField;       // TextField of the help texts
inline constexpr std::int32_t kPanelSprite = 77;
}  // namespace command_menu_ee

// The command help window's words (set after boot; the OPTIONS screens use the same window).
namespace command_help_ee {
inline constexpr std::uint32_t kLists = 0x3A8CE0;       // u32 MenuList array; the list at +148 is used
inline constexpr std::uint32_t kHelpSet = 0x3A8CE4;     // u32 CommandHelpSet
inline constexpr std::uint32_t kBase = 0x3A8CE8;        // u32; the TextField of the row texts at +256
inline constexpr std::uint32_t kBackground = 0x3A8CEC;  // u32 word holding the background packet
inline constexpr std::uint32_t kTextFieldOffset = 256;
}  // namespace command_help_ee

// CommandHelpSet: the window's SpriteSet (+0), three help pages of 20 rows {u16 text line, u16
// button bits} at +4, +84, +164, their u16 row counts at +244 + 2 t, the window's PrimPacket (+256).
struct CommandHelpSet {
    static constexpr std::uint32_t kSpriteSet = 0;
    static constexpr std::uint32_t kPages[3] = {4, 84, 164};
    static constexpr std::uint32_t kRowCounts = 244;
    static constexpr std::uint32_t kPacket = 256;
    static constexpr std::uint32_t kRowSize = 4;
};

// The command help window while its pad actions are held (page 1, then page 2), from the HUD.
void command_page_input(UiSystems& ui);
// Help page t in placement p (0 during play, 1 on the OPTIONS page).
void draw_command_page(UiSystems& ui, std::int32_t page, std::int32_t placement);
// One step of the help panel beside the squad command menu, and its draw.
void slide_command_panel(UiSystems& ui);

}  // namespace mr
