// The game window under Wine: the display modes and window sizes on the virtual display, the
// software frame's painting, the window procedure's messages (keys, Alt+Enter after a start with
// display options, the mouse, paint, a change of scale, quit), and the display frame drawn through
// the Direct3D 11 display device.
// The game's headers come before any Windows header (<windows.h> defines `far` and `near` away).
#include "game/host/app_state.hpp"
#include "game/host/command_line.hpp"
#include "game/host/display_frame.hpp"
#include "game/host/display_options.hpp"
#include "game/host/window.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/layer_prim_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/unit/game_host/game_fixture.hpp"

#include "game/gfx/win/d3d11_impl.hpp"
#include "game/gfx/win/d3d11_renderer.hpp"
#include "game/host/win/d3d11_display_win.hpp"
#include "game/host/win/window_win.hpp"
#include "tests/support/win/d3d11_readback.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mr {
namespace {

using test::pixel_at;
using test::rgba;

int channel_distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d,
                     std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
}

RECT window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

MONITORINFO monitor_of(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info;
}

TEST(DisplayMode, AppliesAWindowSizeOnceAndReducesOneLargerThanTheMonitor) {
    test::TestWindow window(640, 480);
    ASSERT_NE(window.get(), nullptr);
    AppState app;
    app.window = window.get();
    test::CapturedOutput out;

    app.window_size = 1;
    apply_display_mode(app, out.file());
    RECT client{};
    GetClientRect(window.get(), &client);
    const MONITORINFO monitor = monitor_of(window.get());
    const RECT& work = monitor.rcWork;
    RECT frame{0, 0, 1024, 768};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, 96);
    const bool fits = frame.right - frame.left <= work.right - work.left &&
                      frame.bottom - frame.top <= work.bottom - work.top;
    if (fits) {
        EXPECT_EQ(client.right, 1024);
        EXPECT_EQ(client.bottom, 768);
    }
    EXPECT_EQ(app.applied_window_size, 1);

    app.window_size = 5;
    apply_display_mode(app, out.file());
    apply_display_mode(app, out.file());  // already applied: nothing more
    const RECT placed = window_rect(window.get());
    EXPECT_GE(placed.left, work.left);
    EXPECT_GE(placed.top, work.top);
    EXPECT_LE(placed.right, work.right);
    EXPECT_LE(placed.bottom, work.bottom);
    EXPECT_LE(std::abs((placed.left - work.left) - (work.right - placed.right)), 1) << "centred across";
    EXPECT_LE(std::abs((placed.top - work.top) - (work.bottom - placed.bottom)), 1) << "centred down";
    std::string expected = fits ? "display: window 1024 x 768\n"
                                : "display: window 1024 x 768 (larger than the monitor: reduced to fit)\n";
    expected += "display: window 3840 x 2160 (larger than the monitor: reduced to fit)\n";
    EXPECT_EQ(out.text(), expected);
}

TEST(DisplayMode, FullScreenCoversTheMonitorAndTheWindowComesBack) {
    test::TestWindow window(640, 480);
    AppState app;
    app.window = window.get();
    app.applied_window_size = 3;
    SetWindowPos(window.get(), nullptr, 40, 30, 700, 520, SWP_NOZORDER);
    const RECT before = window_rect(window.get());
    test::CapturedOutput out;

    app.fullscreen = true;
    apply_display_mode(app, out.file());
    const RECT& screen = monitor_of(window.get()).rcMonitor;
    const RECT full = window_rect(window.get());
    EXPECT_EQ(full.left, screen.left);
    EXPECT_EQ(full.top, screen.top);
    EXPECT_EQ(full.right, screen.right);
    EXPECT_EQ(full.bottom, screen.bottom);
    EXPECT_EQ(GetWindowLongPtrW(window.get(), GWL_STYLE) & (WS_POPUP | WS_CAPTION), WS_POPUP);
    EXPECT_EQ(app.applied_window_size, -1);

    app.fullscreen = false;
    apply_display_mode(app, out.file());
    const RECT after = window_rect(window.get());
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(GetWindowLongPtrW(window.get(), GWL_STYLE) & WS_CAPTION, WS_CAPTION);

    char line[96];
    std::snprintf(line, sizeof line, "display: borderless full screen %ld x %ld\ndisplay: window\n",
                  static_cast<long>(screen.right - screen.left),
                  static_cast<long>(screen.bottom - screen.top));
    EXPECT_EQ(out.text(), line);
}

// A 32-bit top-down DIB section of w x h as a memory DC.
struct PaintTarget {
    PaintTarget(int w, int h) : width(w) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
        for (int i = 0; i < w * h; ++i) bits[i] = 0x00FFFFFF;  // white, so the black fill shows
    }
    ~PaintTarget() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The pixel as red in the lowest byte.
    std::uint32_t at(int x, int y) const {
        const std::uint32_t p = bits[y * width + x];
        return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    }
    int width;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::uint32_t* bits = nullptr;
};

TEST(SoftwareFrame, IsPaintedLetterboxedOnBlack) {
    AppState app;
    make_rgba_image(app.frame_image, 640, 448, rgba(200, 100, 50, 0));
    {
        PaintTarget wide(800, 300);  // pillarboxed: 400 x 300 from x 200
        paint_software_frame(app, wide.dc, 800, 300);
        EXPECT_EQ(wide.at(100, 150) & 0xFFFFFF, 0u);
        EXPECT_EQ(wide.at(700, 150) & 0xFFFFFF, 0u);
        EXPECT_LE(channel_distance(wide.at(400, 150), rgba(200, 100, 50)), 2);
        EXPECT_LE(channel_distance(wide.at(205, 5), rgba(200, 100, 50)), 2);
    }
    {
        PaintTarget tall(200, 600);  // letterboxed: 200 x 150 from y 225
        paint_software_frame(app, tall.dc, 200, 600);
        EXPECT_EQ(tall.at(100, 100) & 0xFFFFFF, 0u);
        EXPECT_EQ(tall.at(100, 500) & 0xFFFFFF, 0u);
        EXPECT_LE(channel_distance(tall.at(100, 300), rgba(200, 100, 50)), 2);
    }
}

// A window of the class "mr_view" with the game's window procedure, on the program's record:
// `client_width` x `client_height` client pixels, not shown.
struct GameWindow {
    explicit GameWindow(int client_width = 400, int client_height = 300) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"mr_view";
        RegisterClassW(&wc);
        RECT frame{0, 0, client_width, client_height};
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        handle = CreateWindowW(L"mr_view", L"mr_view test", WS_OVERLAPPEDWINDOW, 0, 0, frame.right - frame.left,
                               frame.bottom - frame.top, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~GameWindow() {
        if (handle) DestroyWindow(handle);
    }
    HWND handle = nullptr;
};

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowProc, HotKeysChangeTheOptionsAndDestroyingTheWindowQuits) {
    test::TempDir dir("window_proc");
    g_settings_option = dir / "settings.ini";
    g_app.draw_distance = 1;
    g_app.cmdline_display = false;
    GameWindow window;
    ASSERT_NE(window.handle, nullptr);

    SendMessageW(window.handle, WM_KEYDOWN, VK_F7, 1);
    EXPECT_EQ(g_app.draw_distance, 2);
    EXPECT_NE(read_text(g_settings_option).find("draw_distance=2\n"), std::string::npos);
    // F10 is the game's, not the window menu's: the procedure answers it itself, opening the
    // OPTIONS page, and a second F10 closes it.
    EXPECT_EQ(SendMessageW(window.handle, WM_SYSKEYDOWN, VK_F10, 1), 0);
    EXPECT_EQ(SendMessageW(window.handle, WM_SYSKEYUP, VK_F10, 1), 0);
    EXPECT_TRUE(g_app.pc_menu.open);
    EXPECT_TRUE(g_app.paused);
    SendMessageW(window.handle, WM_SYSKEYDOWN, VK_F10, 1);
    EXPECT_FALSE(g_app.pc_menu.open);
    EXPECT_FALSE(g_app.paused);

    DestroyWindow(window.handle);
    window.handle = nullptr;
    MSG message{};
    bool quit = false;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message == WM_QUIT) quit = true;
    EXPECT_TRUE(quit);
    g_settings_option.clear();
}

// ---- The window's messages on the program's record ----

bool same_rect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string rect_text(const RECT& r) {
    return std::to_string(r.left) + ", " + std::to_string(r.top) + " - " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom);
}

RECT client_rect(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

// The display options and bookkeeping of the program's record back as a fresh start has them.
void reset_display(AppState& app) {
    app.d3d11.reset();
    app.window = nullptr;
    app.fullscreen = app.applied_fullscreen = false;
    app.window_size = app.applied_window_size = 0;
    app.cmdline_display = false;
    app.dpi = 96;
    g_settings_option.clear();
}

// A settings file that chooses window size 1 (1024 x 768) and --fullscreen on the command line, as
// a start reads them; the window is Direct3D 11's, whose swap chain follows the window's size.
// Alt+Enter then leaves full screen for the chosen size, returns to full screen over the whole
// monitor (the window size is for a window only), and saves each choice: the player made one.
TEST(WindowProc, AltEnterAfterAStartWithAWindowSizeAndFullScreenFromTheCommandLine) {
    test::TempDir dir("alt_enter");
    test::CapturedOutput out;
    g_settings_option = dir.write("settings.ini", "window_size=1\n");
    load_display_settings(g_app, g_settings_option, out.file());
    LaunchOptions launch;
    ASSERT_EQ(parse_options({"data", "--game", "--fullscreen"}, g_app, launch), std::nullopt);
    ASSERT_TRUE(g_app.cmdline_display);
    ASSERT_EQ(g_app.window_size, 1);
    GameWindow window;
    ASSERT_NE(window.handle, nullptr);
    g_app.window = window.handle;
    std::string error;
    g_app.d3d11 = make_d3d11_display(g_app, window.handle, 640, 448, error);
    ASSERT_NE(g_app.d3d11, nullptr) << error;
    const D3d11Renderer::Impl& swap = d3d11_renderer_of(*g_app.d3d11).impl();
    const MONITORINFO monitor = monitor_of(window.handle);
    const RECT& screen = monitor.rcMonitor;
    const RECT& work = monitor.rcWork;
    auto expect_full_screen = [&](const char* when) {
        EXPECT_TRUE(same_rect(window_rect(window.handle), screen))
            << when << ": " << rect_text(window_rect(window.handle)) << " on a monitor of " << rect_text(screen);
        EXPECT_EQ(swap.client_width, static_cast<std::uint32_t>(screen.right - screen.left)) << when;
        EXPECT_EQ(swap.client_height, static_cast<std::uint32_t>(screen.bottom - screen.top)) << when;
    };

    apply_display_mode(g_app, out.file());  // as the start-up applies it
    expect_full_screen("after the start");

    const LPARAM alt = 1 | (1 << 29);
    EXPECT_EQ(SendMessageW(window.handle, WM_SYSKEYDOWN, VK_RETURN, alt), 0);
    EXPECT_FALSE(g_app.fullscreen);
    EXPECT_FALSE(g_app.cmdline_display);
    const RECT placed = window_rect(window.handle);
    const RECT client = client_rect(window.handle);
    if (placed.right - placed.left < work.right - work.left && placed.bottom - placed.top < work.bottom - work.top) {
        EXPECT_EQ(client.right, 1024);
        EXPECT_EQ(client.bottom, 768);
    }
    EXPECT_LE(std::abs((placed.left - work.left) - (work.right - placed.right)), 1) << "centred across";
    EXPECT_EQ(swap.client_width, static_cast<std::uint32_t>(client.right));
    EXPECT_EQ(swap.client_height, static_cast<std::uint32_t>(client.bottom));
    std::string saved = test::read_text_file(g_settings_option);
    EXPECT_NE(saved.find("\nfullscreen=0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nwindow_size=1\n"), std::string::npos) << saved;

    // The keys held down repeat: nothing flips at the repeat rate.
    SendMessageW(window.handle, WM_SYSKEYDOWN, VK_RETURN, alt | (1 << 30));
    EXPECT_FALSE(g_app.fullscreen);

    SendMessageW(window.handle, WM_SYSKEYDOWN, VK_RETURN, alt);
    expect_full_screen("after the second Alt+Enter");
    saved = test::read_text_file(g_settings_option);
    EXPECT_NE(saved.find("\nfullscreen=1\n"), std::string::npos) << saved;

    // Enter without Alt is left to the default procedure.
    SendMessageW(window.handle, WM_SYSKEYDOWN, VK_RETURN, 1);
    EXPECT_TRUE(g_app.fullscreen);
    reset_display(g_app);
}

// A window of 640 x 480 client pixels on the software path: the picture fills it, so client pixel
// (x, y) is game pixel (x, y x 448 / 480).
TEST(WindowProc, ClicksMovesAndTheWheelReachTheGamesMouse) {
    test::GameFixture fixture;
    g_app.game = std::move(fixture.game);
    GameMouse& mouse = g_app.game->mouse();
    GameWindow window(640, 480);
    ASSERT_EQ(client_rect(window.handle).right, 640);
    ASSERT_EQ(client_rect(window.handle).bottom, 480);
    const HWND h = window.handle;

    // A press places the pointer itself, so a click with no move before it picks where it lands.
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(320, 240));
    EXPECT_EQ(mouse.x, 320);
    EXPECT_EQ(mouse.y, 224);
    EXPECT_EQ(mouse.moved, 1);
    EXPECT_EQ(mouse.clicks, 1);
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(320, 240));
    EXPECT_EQ(mouse.clicks, 1) << "a press counts, not its release";

    mouse.moved = 0;
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(639, 479));
    EXPECT_EQ(mouse.x, 639);
    EXPECT_EQ(mouse.y, 447);
    EXPECT_EQ(mouse.moved, 1);
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(639, 479));
    EXPECT_EQ(mouse.clicks, 2);

    // One step per wheel message whatever its size, by the sign of its delta.
    struct WheelCase {
        short delta;
        int step;
    } const wheel[] = {{120, 1}, {-120, -1}, {30, 1}, {-360, -1}, {240, 1}};
    for (const WheelCase& c : wheel) {
        const int before = mouse.wheel;
        SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(c.delta)), MAKELPARAM(320, 240));
        EXPECT_EQ(mouse.wheel - before, c.step) << "delta " << c.delta;
    }
    EXPECT_EQ(mouse.clicks, 2);
    g_app.game.reset();
}

// Holding Escape opens the quit prompt once: its repeats do not answer the prompt, nor does a held
// Down step its rows.
TEST(WindowProc, HoldingEscapeOpensTheQuitPromptOnce) {
    GameWindow window;
    const HWND h = window.handle;
    const LPARAM repeat = 1 | (1 << 30);
    SendMessageW(h, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_TRUE(g_app.quit_prompt.open);
    EXPECT_TRUE(g_app.paused);
    SendMessageW(h, WM_KEYDOWN, VK_ESCAPE, repeat);
    SendMessageW(h, WM_KEYDOWN, VK_ESCAPE, repeat);
    EXPECT_TRUE(g_app.quit_prompt.open);
    SendMessageW(h, WM_KEYDOWN, VK_DOWN, 1);
    SendMessageW(h, WM_KEYDOWN, VK_DOWN, repeat);
    EXPECT_EQ(g_app.quit_prompt.row, QuitPrompt::kQuitToDesktop);
    // A new press of Escape answers it: back to the game.
    SendMessageW(h, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(g_app.quit_prompt.open);
    EXPECT_FALSE(g_app.paused);
}

// On the software path a paint shows the frame in the window, letterboxed on black.
TEST(WindowProc, PaintShowsTheSoftwareFrame) {
    make_rgba_image(g_app.frame_image, 640, 448, rgba(200, 100, 50, 0));
    GameWindow window(800, 480);  // the picture 640 x 480 from x 80
    const HWND h = window.handle;
    ShowWindow(h, SW_SHOWNOACTIVATE);
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    const HDC dc = GetDC(h);
    const COLORREF inside = GetPixel(dc, 400, 240);
    const COLORREF bar = GetPixel(dc, 40, 240);
    ReleaseDC(h, dc);
    EXPECT_LE(channel_distance(rgba(GetRValue(inside), GetGValue(inside), GetBValue(inside)), rgba(200, 100, 50)), 2);
    EXPECT_EQ(bar, RGB(0, 0, 0));
    g_app.frame_image = {};
}

// Moved to a monitor of another scale: the new DPI (the overlay's text and the window sizes
// follow it) and the rectangle the system suggests.
TEST(WindowProc, ADpiChangeTakesTheNewScaleAndTheSuggestedRectangle) {
    GameWindow window;
    RECT suggested{40, 30, 940, 730};
    EXPECT_EQ(SendMessageW(window.handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)), 0);
    EXPECT_EQ(g_app.dpi, 144);
    EXPECT_TRUE(same_rect(window_rect(window.handle), suggested)) << rect_text(window_rect(window.handle));
    g_app.dpi = 96;
}

TEST(D3d11Display, DrawsTheFrontEndsLayerIntoTheRenderersTarget) {
    test::TestWindow window(960, 672);
    AppState app;
    std::string error;
    app.d3d11 = make_d3d11_display(app, window.get(), 640, 448, error);
    ASSERT_NE(app.d3d11, nullptr) << error;
    const ClientSize client = app.d3d11->client_size();
    EXPECT_EQ(client.width, 960);
    EXPECT_EQ(client.height, 672);

    GsMemory gs;
    app.game_layer = std::make_unique<Gs2dLayer>(gs);
    test::LayerLook look;
    look.rgba = rgba(200, 100, 50, 128);
    test::add_layer_rect(app.game_layer->prims, GsContext{}, 100, 100, 200, 150, look);
    render_display_frame(app, 1.0f);

    D3d11Renderer::Impl& impl = d3d11_renderer_of(*app.d3d11).impl();
    const RgbaImage target =
        test::read_texture(impl.device.get(), impl.context.get(), impl.color_target.get());
    ASSERT_EQ(target.width, 640u);
    EXPECT_LE(channel_distance(pixel_at(target, 150, 120), rgba(200, 100, 50)), 2);
    EXPECT_EQ(pixel_at(target, 50, 50) & 0xFFFFFF, 0u);
}

}  // namespace
}  // namespace mr
