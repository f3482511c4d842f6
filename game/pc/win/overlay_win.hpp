#pragma once
// The PC overlay's two painters: GDI over the software frame, and the Direct3D 11 overlay texture.

#include "game/pc/pc_menu.hpp"

#include <windows.h>

namespace mr {

// Paints the draw list with GDI over what `dc` shows (client size and DPI of the window).
void paint_overlay(HDC dc, int client_width, int client_height, int dpi, const OverlayDrawList& list);
// The Direct3D 11 path: hands the overlay of what is open to the renderer (sizes at least 1).
void render_overlay_texture(AppState& app, int client_width, int client_height);

}  // namespace mr
