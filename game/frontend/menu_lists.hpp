#pragma once
// MenuList: the console game's list widget, a 148-byte EE record over the sprites of a SpriteSet.
//   +0 64 x s16 item slots (sprite index of item i, -1 none), +128 u16 last input (0x40 decide,
//   0x10 cancel, 0x800 start, 0x1000 up or left, 0x4000 down or right), +130 s16 cursor sprite
//   (-1 none), +132 s16 x, +134 s16 y of the first visible row, +136 s16 row step (pixels),
//   +138 unused, +140 s16 scroll (item in the first visible row), +142 s16 cleared on reset,
//   +144 s8 item count, +145 s8 visible rows, +146 s8 cursor (over all items), +147 u8 number of
//   lists allocated together.
// Visible row r shows item scroll + r. Each frame a screen runs one input step and then
// FrontEnd::list_draw, whose result is cursor + 1 after a decide, -1 after cancel, -2 after START.

#include "game/machine/boot_image.hpp"

#include <cstdint>

namespace mr {

inline constexpr std::uint32_t kMenuListSize = 148;
inline constexpr std::uint32_t kMenuListCursor = 146;  // s8, the cursor over all items
inline constexpr std::int32_t kMenuListSlots = 64;

// Input step results: the cursor tried to leave at the top (-10) or the bottom (-11), by the
// auto-repeat at the top (-13) or the bottom (-14).
inline constexpr std::int32_t kListEdgeTop = -10;
inline constexpr std::int32_t kListEdgeBottom = -11;
inline constexpr std::int32_t kListRepeatTop = -13;
inline constexpr std::int32_t kListRepeatBottom = -14;

// `count` lists in one heap block (tag 216), each cleared and knowing the count.
std::uint32_t menu_lists_alloc(BootImage& boot, std::int32_t count);
// Every slot -1, cursor 0, cursor sprite -1, everything else 0; +138 and +147 stay.
void menu_list_init(BootImage& boot, std::uint32_t list);

struct MenuList {
    // Stores x, y and the row step and moves the sprite of each visible row's item to
    // (x, y + r x step); nothing (not even the stores) for a list without visible rows. Rows past
    // the list's 64 slots and sprites past the set are left out (the latter noted in the boot log).
    static void layout_rows(BootImage& boot, std::uint32_t list, std::uint32_t set, std::int32_t x,
                            std::int32_t y, std::int32_t step);
};

}  // namespace mr
