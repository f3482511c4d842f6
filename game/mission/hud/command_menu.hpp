#pragma once
// The player's squad command interface on the HUD: the squad command menu (a window of pages whose
// rows the mission's HUD set-up wrote into EE tables), its direct shortcuts, the help panel that
// slides in beside the open menu, and the command help window of pad buttons.
//
// The command code is a u16: bits 8..13 the command, bits 0..7 its argument, bits 14..15 the
// selected squad. The menu returns 256 (without the squad) while it is open and nothing was chosen.

#include "game/frontend/msg_player.hpp"
#include "game/frontend/ui_boot.hpp"
#include "game/mission/boot/hud_build.hpp"

#include <cstdint>

namespace mr {

struct UiSystems;

namespace command_menu_ee {
inline constexpr std::uint32_t kState = msgee::kHudFlags;   // u64: bit 16 open, 17 flash, 18/19 panel slide
inline constexpr std::uint32_t kPage = 0x313606;            // s16 current page 0..8
inline constexpr std::uint32_t kFlashCountdown = 0x3A8DD0;  // s8
inline constexpr std::uint32_t kMenuSquad = 0x3A8DD1;       // u8 the squad of the last menu frame
inline constexpr std::uint32_t kOrderBits = hud_build_ee::kNumberFlags;       // u64 squad order bits
inline constexpr std::uint32_t kOneShotAvailable = hud_build_ee::kKindShown;  // s16 per one-shot order
// The action bindings of the one-shot orders 0..3 (+ 2n): each releases the squads holding at a
// route point of its kind (command 0x200 + n).
inline constexpr std::uint32_t kOneShotBindings = 0x313D5E;
inline constexpr std::uint32_t kSpriteSet = hud_build_ee::kNumberSet;         // u32 the menu's SpriteSet
inline constexpr std::uint32_t kLists = hud_build_ee::kNumberLists;           // u32 nine MenuLists
inline constexpr std::uint32_t kBackground = hud_build_ee::kStatePacket2;     // u32 word holding the packet
inline constexpr std::uint32_t kListStride = 148;
inline constexpr std::uint32_t kPageRows = 0x342DDA;  // CommandPageRow p at + 28 p
inline constexpr std::uint32_t kPageRowSize = 28;
inline constexpr std::uint32_t kRows = 0x342EDA;  // CommandRow n at + 16 n
inline constexpr std::uint32_t kRowSize = 16;
// CommandPageRow fields.
inline constexpr std::uint32_t kPageCount = 0;   // s16 0..10
inline constexpr std::uint32_t kPageParent = 2;  // s16, -1 on the top page
inline constexpr std::uint32_t kPageItems = 6;   // s16 row index of item i at + 2 i
// CommandRow fields.
inline constexpr std::uint32_t kRowType = 0;       // s16: 1 a command, else opens a page
inline constexpr std::uint32_t kRowOpens = 2;      // s16 page
inline constexpr std::uint32_t kRowCode = 4;       // u16
inline constexpr std::uint32_t kRowLabel = 6;      // s16 label sprite
inline constexpr std::uint32_t kRowHelp = 8;       // s16 help text line
inline constexpr std::uint32_t kRowDisabled = 10;  // u32
// State bits.
inline constexpr std::uint64_t kOpen = 0x10000;
inline constexpr std::uint64_t kFlash = 0x20000;
inline constexpr std::uint64_t kOpenOrFlash = kOpen | kFlash;
inline constexpr std::uint64_t kPanelSlide = 0x40000;
inline constexpr std::uint64_t kPanelCleared = 0x80000;
// The help panel.
inline constexpr std::uint32_t kPanelEnable = hud_build_ee::kNumberShown;   // u8, 1: may slide in
inline constexpr std::uint32_t kPanelOffset = hud_build_ee::kNumberOffset;  // s16, -128 hidden
inline constexpr std::uint32_t kHelpTexts = hud_build_ee::kTextField;       // TextField of the help texts
inline constexpr std::int32_t kPanelSprite = 77;
}  // namespace command_menu_ee

// The command help window's words (set after boot; the OPTIONS screens use the same window).
namespace command_help_ee {
// u32 MenuList array (the list at +148 is used); u32 CommandHelpSet; u32 base, the TextField of the
// row texts at +256; u32 word holding the background packet.
inline constexpr std::uint32_t kLists = kOptionsMenuListsWord;
inline constexpr std::uint32_t kHelpSet = kOptionsObjectsWord;
inline constexpr std::uint32_t kBase = kOptionsTextFieldsWord;
inline constexpr std::uint32_t kBackground = kOptionsBackdropWord;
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

// One frame of the squad command menu (from the HUD in mission mode 5): 0, 256 while open without a
// choice, or a command code with the selected squad in bits 14..15.
std::uint16_t squad_command_menu(UiSystems& ui);
// The menu's parts, in the order a frame uses them.
std::uint16_t squad_command_shortcuts(UiSystems& ui);
std::uint16_t command_menu_open_actions(UiSystems& ui);
void open_command_menu(UiSystems& ui);
void open_command_page(UiSystems& ui, std::int32_t page, std::int32_t cursor);
void refresh_command_pages(UiSystems& ui);
void build_command_page_list(UiSystems& ui, std::int32_t page, std::int32_t cursor_sprite, std::int32_t cx,
                             std::int32_t cy, std::int32_t x, std::int32_t y);
void command_submenu_cursors(UiSystems& ui);
std::uint16_t cycle_squad_item(UiSystems& ui, bool previous);
std::uint16_t use_one_shot_order(UiSystems& ui, std::int32_t n, std::uint16_t code);
std::uint16_t toggle_squad_order_bit(UiSystems& ui, std::uint16_t set_code, std::uint16_t clear_code,
                                     int bit0, int bit1, int bit2);
void clear_squad_order_bits(UiSystems& ui, std::int32_t n);
// 0 for camera modes 2, 3 and 9, 1 for 4, 5 and 10, else -1.
std::int32_t camera_mode_class(UiSystems& ui);
// Writes `bits` into the state's bits 16..17: the menu is never open and flashing at once.
void set_command_menu_state(UiSystems& ui, std::uint64_t bits);
void command_list_input(UiSystems& ui, std::uint32_t list, std::int32_t type);
void place_command_cursor(UiSystems& ui, std::uint32_t list, std::int32_t sprite, std::int32_t dx,
                          std::int32_t dy);
std::int32_t draw_command_subpage(UiSystems& ui, std::int32_t p, std::int32_t open_type,
                                  std::int32_t closing_type, std::int32_t page, std::int32_t cursor_sprite);
std::int32_t draw_command_list_flash(UiSystems& ui, std::uint32_t list, std::uint8_t r, std::uint8_t g,
                                     std::uint8_t b, std::uint8_t a, std::int32_t mode);
void command_label_palettes(UiSystems& ui, std::int32_t page);
// The label and help sprites of an item id's row (-1, -1 for none).
struct ItemSprites {
    std::int32_t label = -1, help = -1;
};
ItemSprites squad_item_sprites(std::int16_t id);

// The command help window while its pad actions are held (page 1, then page 2), from the HUD.
void command_page_input(UiSystems& ui);
// Help page t in placement p (0 during play, 1 on the OPTIONS page).
void draw_command_page(UiSystems& ui, std::int32_t page, std::int32_t placement);
// One step of the help panel beside the squad command menu, and its draw.
void slide_command_panel(UiSystems& ui);

}  // namespace mr
