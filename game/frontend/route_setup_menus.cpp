// ROUTE SETUP's order menus and its 2D drawing: not ported yet. Each routine notes that once and
// answers as menus that give no command and block nothing, so the editing step and the screen run
// without them.
#include "game/frontend/front_end.hpp"

namespace mr {

void FrontEnd::route_setup_menus() const { note_once("FUN_001f59c0: ROUTE SETUP's order menus (not ported)"); }

std::uint16_t FrontEnd::route_menu_step(std::uint32_t) const {
    note_once("ROUTE SETUP order menu step (not ported)");
    return 0;
}

void FrontEnd::route_menu_enable(std::uint32_t, bool) const {
    note_once("ROUTE SETUP order menu input (not ported)");
}

void FrontEnd::route_menu_input(bool) const { note_once("ROUTE SETUP order menu input (not ported)"); }

bool FrontEnd::route_menu_blocked(std::uint32_t) const {
    note_once("ROUTE SETUP order menu block on R3 (not ported)");
    return false;
}

std::uint16_t FrontEnd::draw_route_setup(std::uint32_t) const {
    note_once("ROUTE SETUP screen drawing (not ported)");
    return 0;
}

}  // namespace mr
