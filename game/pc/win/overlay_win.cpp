// The overlay painters. The PC menus are not in this build, so there is never anything to paint.
#include "game/pc/win/overlay_win.hpp"

namespace mr {

void paint_overlay(HDC, int, int, int, const OverlayDrawList&) {}
void render_overlay_texture(AppState&, int, int) {}

}  // namespace mr
