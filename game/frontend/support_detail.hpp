#pragma once
// What SUPPORT's files (support_screen.cpp, support_lists.cpp) share: the objects they draw with,
// the selected pilot and its slots, the tab and the supply list's result that leads to the menu.

#include "game/frontend/front_end.hpp"
#include "game/frontend/support_ee.hpp"

#include <cstdint>
#include <vector>

namespace mr::support {

// The capacity gauge's first sprite in the support set (segment k is sprite 45 + k).
inline constexpr std::int32_t kGaugeSprite = 45;
// The supply list's result for a move down past its last row: the menu's first entry.
inline constexpr std::int32_t kToMenuTop = -20;

std::uint32_t support_set(const FrontEnd& fe);
std::uint32_t icon_set(const FrontEnd& fe);
std::uint32_t menu_list(const FrontEnd& fe);
std::uint32_t supply_list(const FrontEnd& fe);
// The selected pilot (byte 0 of the shared word) and the EE address of its ten supply slots.
std::int32_t pilot(const FrontEnd& fe);
std::uint32_t pilot_slots(const FrontEnd& fe);
// Bit 9 of the shared word: the class-1/2 tab is shown.
bool class12_tab(const FrontEnd& fe);
// The pilot's slots that hold neither 255 nor 0, in order.
std::vector<std::int32_t> used_supplies(const FrontEnd& fe);

}  // namespace mr::support
