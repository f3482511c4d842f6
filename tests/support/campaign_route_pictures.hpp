#pragma once
// ROUTE SETUP as the campaign fixture shows it: its menu set (the deployment file's menu set 5,
// the screen's set B) with every order, answer, icon and warning in letters, laid out in the
// deployment menu's panel (the orders), the map's left part (the sub-lists and messages) and a
// status box under the panel (the chosen waypoint's squad, label and orders); the help line of
// each page and the two numbers (free waypoints, route budget) at the top right.
//
// What a reader must not miss: sprites 59..62 of the set show banks 25..28, the orders items of
// list 4, as the waypoint's orders icon (the screen moves them to (70, 323) itself); and the
// screen applies the layout every frame, so every item stands where its layout row puts it.

#include "tests/support/campaign_screen_files.hpp"
#include "tests/support/fixture_pictures.hpp"
#include "tests/support/front_end_data.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace mr::test {

// Banks of the set: sprites 0..58 show their own, 59..62 banks 25..28.
inline constexpr std::uint32_t kRouteSetupBanks = 59;

// What sprite n of the set says ("RESET ROUTE" for 13, "YES" for 34, ...); empty for a frame or a
// sprite the screen never draws.
std::string route_setup_item(std::uint32_t sprite);
IndexPicture route_setup_picture(std::uint32_t bank);
std::vector<SpriteLayoutRow> route_setup_layout();

// The help lines of ROUTE SETUP's pages, from the menu text's line kRouteHelpFirst on (the page
// table names each page's first line; pages 0, 5 and 6 add their list's cursor).
inline constexpr std::uint32_t kRouteHelpFirst = 140;
std::vector<std::string> route_setup_help_lines();

// The executable's words of the screen: the page table of the help lines, the help line's height,
// the numbers' format, places and size.
void add_route_setup_words(FrontEndData& data);

}  // namespace mr::test
