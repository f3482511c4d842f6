#pragma once
// The launcher window (window thread only). Features plugged in through launcher_hooks.hpp use
// these to change the window from their window-thread hooks.

#include "launcher/launcher_layout.hpp"

#include <windows.h>

#include <string>

namespace mr {

// Caption, system menu and minimise box: no resizing, no maximise box.
inline constexpr DWORD kLauncherWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

LRESULT CALLBACK launcher_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Handle of one of the twenty controls (null before the window exists).
HWND launcher_control(LauncherControl control);
// The launcher's main window (null before it exists and after it closed).
HWND main_hwnd();

// Sets the status line's text and colour kind (0 normal, 1 ok, 2 error) and repaints it.
void set_status_text(const std::wstring& text, int kind);
// Browse enabled when not busy; PLAY enabled when not busy and the disc is verified.
void update_buttons();
void update_volume_label();
// Shows or hides the disc progress bar (sets disc_progress_visible; showing resets it to 0).
void show_disc_progress(bool visible);
// The disc image path of the `iso` key, as shown in the disc row.
const std::wstring& remembered_image();

// Sizes and places the window and every control for a DPI (centred in the monitor's work area,
// or with its top-left corner at x, y), and rebuilds the fonts and the banner bitmap.
void layout_window(HWND window, int dpi, bool centre, int x, int y);

// The launcher's fonts for a DPI: "Segoe UI" 10 pt normal, or 16 pt semibold for titles.
HFONT create_launcher_font(int dpi, bool title);
// Extra width and height of the launcher window's frame at a DPI.
SIZE launcher_frame_extra(int dpi);

// First of launcher_banner.jpg/.jpeg/.png/.bmp beside the launcher (regular files only).
std::wstring find_banner_file();
// Reads the banner's size; with a target width of at least 1 also makes the banner bitmap.
bool load_banner(int& picture_w, int& picture_h, int target_w, int target_h);

}  // namespace mr
