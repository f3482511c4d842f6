// The PC menus are not in this build: the host's calls reach these, which open nothing.
#include "game/pc/pc_menu.hpp"

namespace mr {

void poll_menu_pad(AppState&) {}
void open_options_menu(AppState&, bool) {}
void options_menu_input(AppState&, std::uint16_t) {}
void quit_prompt_key(AppState&, std::uint16_t) {}
void open_quit_prompt(AppState&) {}
OverlayDrawList build_overlay_draw_list(const AppState&) { return {}; }

}  // namespace mr
