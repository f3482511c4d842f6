// The game window: its procedure, display modes and the software frame's painting.
// The game's headers come before any Windows header (<windows.h> defines `far` and `near` away).
#include "game/host/app_state.hpp"
#include "game/host/display_options.hpp"
#include "game/host/window.hpp"
#include "game/pc/pc_menu.hpp"

#include "game/host/win/window_win.hpp"
#include "game/pc/win/overlay_win.hpp"

#include <windowsx.h>

#include <vector>

namespace mr {

namespace {

ClientSize client_size_of(HWND window) {
    RECT rect{};
    if (!GetClientRect(window, &rect)) return {};
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// Worked out anew at each use from the settings option and the program's path.
std::filesystem::path settings_path() { return display_settings_path(g_settings_option, g_program_path); }

ScreenRect screen_rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The monitor nearest to the window; false when it cannot be read.
bool nearest_monitor(HWND window, MONITORINFO& info) {
    info = MONITORINFO{};
    // Windows requires the structure's size before the call.
    info.cbSize = sizeof info;
    return GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info) != 0;
}

void enter_full_screen(AppState& app, HWND window, std::FILE* out) {
    RECT rect{};
    GetWindowRect(window, &rect);
    // The outer rectangle is saved before the style changes, because leave_full_screen puts the
    // window back from it.
    app.saved_window_rect = {rect.left, rect.top, rect.right, rect.bottom};
    MONITORINFO monitor;
    nearest_monitor(window, monitor);
    const RECT& area = monitor.rcMonitor;
    // A style without borders lets the window cover the whole monitor area, taskbar included. The
    // new style takes effect on the frame only with SWP_FRAMECHANGED in the next call.
    SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    std::fprintf(out, "display: borderless full screen %ld x %ld\n",
                 static_cast<long>(area.right - area.left), static_cast<long>(area.bottom - area.top));
}

void leave_full_screen(AppState& app, HWND window, std::FILE* out) {
    const WindowRect& saved = app.saved_window_rect;
    SetWindowLongPtrW(window, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetWindowPos(window, nullptr, saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top,
                 SWP_FRAMECHANGED | SWP_NOZORDER);
    std::fputs("display: window\n", out);
}

void apply_window_size(AppState& app, HWND window, std::FILE* out) {
    const std::optional<ClientSize> size = window_size_client(app.window_size);
    // Nothing happens for a setting with no pixel size or one already applied, so a window the
    // user has resized by hand keeps its size when this runs again.
    if (!size || app.window_size == app.applied_window_size) return;
    RECT frame{0, 0, size->width, size->height};
    // The setting names a client size while SetWindowPos takes an outer one, so the frame is added
    // at the window's current DPI.
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, static_cast<UINT>(app.dpi));
    MONITORINFO monitor;
    nearest_monitor(window, monitor);
    // Fitted to the work area, which leaves out the taskbar, unlike the full-screen case.
    const WindowFit fit =
        fit_window(frame.right - frame.left, frame.bottom - frame.top, screen_rect(monitor.rcWork));
    SetWindowPos(window, nullptr, fit.rect.left, fit.rect.top, fit.rect.width(), fit.rect.height(),
                 SWP_NOZORDER);
    std::fputs(window_size_line(*size, fit.reduced).c_str(), out);
    // Recorded even when the size was reduced, so the same setting is not applied again on the
    // next call.
    app.applied_window_size = app.window_size;
}

}  // namespace

// Compares the wanted state with the applied one, so it can be called at any time and acts only on
// a difference. Start-up, the menu and Alt+Enter all come through here.
void apply_display_mode(AppState& app, std::FILE* out) {
    const HWND window = static_cast<HWND>(app.window);
    if (!window) return;
    if (app.fullscreen != app.applied_fullscreen) {
        if (app.fullscreen)
            enter_full_screen(app, window, out);
        else
            leave_full_screen(app, window, out);
        app.applied_fullscreen = app.fullscreen;
        app.applied_window_size = -1;  // leaving full screen makes the window size due again
    }
    // A size chosen during full screen waits; the -1 set on the way out makes it due.
    if (app.fullscreen) return;
    apply_window_size(app, window, out);
}

void paint_software_frame(AppState& app, HDC dc, int client_width, int client_height) {
    const RgbaImage& image = app.frame_image;
    // GDI expects blue in the lowest byte, so the image is converted before it is drawn.
    const std::vector<std::uint32_t> pixels = bitmap_pixels(image);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(image.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(image.height);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    const RECT client{0, 0, client_width, client_height};
    // Clears the entire client area first, which leaves black bars wherever the picture does not
    // reach.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const ScreenRect picture = letterbox_4_3({client_width, client_height});
    // HALFTONE averages pixels when scaling, and Windows asks for the brush origin to be set again
    // after choosing it.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, picture.left, picture.top, picture.width(), picture.height(), 0, 0,
                  static_cast<int>(image.width), static_cast<int>(image.height), pixels.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
    // Drawn last so that it lies over both the picture and the bars.
    paint_overlay(dc, client_width, client_height, app.dpi, build_overlay_draw_list(app));
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Messages already arrive while CreateWindowExW is running, before the renderer is made, which
    // is why the cases below test for it.
    AppState& app = g_app;
    switch (message) {
        case WM_DESTROY:
            // Posts the WM_QUIT that pump_message reports to the loop as kQuit.
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            // Minimising reports a client area of 0 x 0, which is kept from the renderer.
            if (app.d3d11 && wparam != SIZE_MINIMIZED) app.d3d11->resize(LOWORD(lparam), HIWORD(lparam));
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // BeginPaint and EndPaint run even when Direct3D draws the frame: they mark the area
            // as painted, and without them Windows would keep sending WM_PAINT.
            const HDC dc = BeginPaint(window, &paint);
            if (!app.d3d11 && !app.frame_image.pixels.empty()) {
                const ClientSize client = client_size_of(window);
                paint_software_frame(app, dc, client.width, client.height);
            }
            EndPaint(window, &paint);
            return 0;
        }
        case WM_KEYDOWN:
            // Bit 30 of lparam is set when the key was already down, which marks an automatic
            // repeat.
            window_key_down(app, static_cast<std::uint32_t>(wparam), (lparam & (1 << 30)) != 0,
                            settings_path(), stdout);
            return 0;
        case WM_SYSKEYDOWN:
            // Bit 29 tells whether Alt is held. F10 arrives as a system key without it, so the two
            // must be told apart.
            switch (sys_key_action(static_cast<std::uint32_t>(wparam), (lparam & (1 << 29)) != 0,
                                   (lparam & (1 << 30)) != 0)) {
                case SysKeyAction::toggle_fullscreen:
                    app.fullscreen = !app.fullscreen;
                    apply_display_mode(app, stdout);
                    // Cleared before the save, so the save sees the flag already off.
                    app.cmdline_display = false;
                    save_display_settings(app, settings_path(), stdout);
                    return 0;
                case SysKeyAction::swallow:
                    return 0;
                case SysKeyAction::f10:  // kept from the default procedure, which would open the window menu
                    window_f10(app);
                    return 0;
                case SysKeyAction::default_procedure:
                    break;
            }
            // Other system keys, such as Alt+F4, go on to the default procedure.
            break;
        case WM_SYSKEYUP:
            // The release is kept back as well, since the default procedure also acts on it for
            // the menu.
            if (wparam == VK_F10) return 0;
            break;
        case WM_MOUSEMOVE:
            // These macros keep the sign of the coordinates, which LOWORD and HIWORD would lose.
            mouse_to_game(app, client_size_of(window), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
            return 0;
        case WM_LBUTTONDOWN:
            // The position is brought up to date before the click is counted, so the click belongs
            // to the place where it happened.
            mouse_to_game(app, client_size_of(window), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
            if (app.game) ++app.game->mouse().clicks;
            return 0;
        case WM_MOUSEWHEEL:
            // Each message counts as one step whatever its size: a delta of 120 or 240 adds 1, and
            // -120 takes 1 away.
            if (app.game) app.game->mouse().wheel += GET_WHEEL_DELTA_WPARAM(wparam) > 0 ? 1 : -1;
            return 0;
        case WM_DPICHANGED: {
            // Stored before the window is resized, so messages sent during SetWindowPos already
            // find the new DPI. The rectangle is the one Windows suggests for that DPI.
            app.dpi = HIWORD(wparam);
            const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                         suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace mr
