#pragma once
// The game window (game/host/win/window_win.cpp): its procedure, the switch between a window and
// borderless full screen with the window sizes of the display options, and the software frame's
// painting. Portable rules in game/host/window.hpp.

#include <windows.h>

#include <cstdio>

namespace mr {

struct AppState;

// The procedure of the window class "mr_view"; it works on the program's application record.
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Applies `fullscreen` and `window_size` of `app` to its window, printing the "display: " lines to
// `out`. Nothing without a window.
void apply_display_mode(AppState& app, std::FILE* out);

// Paints the software frame: `frame_image` letterboxed at 4:3 on black, then the PC overlay.
void paint_software_frame(AppState& app, HDC dc, int client_width, int client_height);

}  // namespace mr
