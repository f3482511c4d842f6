// The game program's window, loop system and shutdown on Windows.
// The game's headers come before any Windows header (<windows.h> defines `far` and `near` away).
#include "game/host/app_state.hpp"
#include "game/host/audio_runtime.hpp"
#include "game/host/display_device.hpp"
#include "game/host/display_frame.hpp"
#include "game/host/frame_task.hpp"
#include "game/host/main_loop.hpp"
#include "game/host/movie_player.hpp"
#include "game/host/pad_input.hpp"

#include "game/audio/win/audio_device.hpp"
#include "game/audio/win/mpeg2_decoder.hpp"
#include "game/host/win/d3d11_display_win.hpp"
#include "game/host/win/host_loop_win.hpp"
#include "game/host/win/pad_input_win.hpp"
#include "game/host/win/window_win.hpp"

#include "common/text.hpp"
#include "common/win/handle.hpp"

#include <mmsystem.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace mr {

namespace {

// The client area at 96 dpi.
constexpr int kClientWidth = 960;
constexpr int kClientHeight = 672;
// The display frame's size.

std::string last_error_text() {
    // Read before anything else, since later system calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the buffer
    // argument, hence the cast of `&text`. IGNORE_INSERTS leaves placeholders such as %1 as they
    // are, because no arguments are supplied for them.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const win::LocalMemory<wchar_t*> owned(text);
    std::string message = n != 0 && text != nullptr ? utf16_to_utf8(std::wstring(text, n)) : std::string();
    // System messages end in a line break, which would split the line they are put into. Code 5
    // with "Access is denied.\r\n" becomes "error 5: Access is denied."
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

// Movie pictures go to the renderer's picture path.
class DisplayPictures final : public audio::PictureOutput {
public:
    explicit DisplayPictures(AppState& app) : app_(app) {}
    void present_picture(const std::uint8_t* rgba, int width, int height, int sync_interval) override {
        // The sizes are checked before the casts below, where a negative value would turn into a
        // huge unsigned one. Without a Direct3D device the picture is dropped.
        if (!app_.d3d11 || rgba == nullptr || width <= 0 || height <= 0) return;
        // One element for each four-byte pixel; the vector keeps its storage, so pictures of equal
        // size do not allocate again. A 640 x 448 picture needs 286720 elements and copies 1146880
        // bytes.
        pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        std::memcpy(pixels_.data(), rgba, pixels_.size() * 4);
        app_.d3d11->present_picture(pixels_.data(), static_cast<std::uint32_t>(width),
                                    static_cast<std::uint32_t>(height), sync_interval);
    }

private:
    AppState& app_;
    std::vector<std::uint32_t> pixels_;
};

// Gives the portable main loop its clock, messages, pads, movies and display calls. `movies_`
// points at `pads_`, `movie_clock_` and `pictures_`, so it is declared after them and is destroyed
// first.
class WinLoopSystem final : public LoopSystem {
public:
    WinLoopSystem(AppState& app, std::FILE* out) : app_(app), out_(out), pictures_(app) {
        // These pointers refer to members of this same object, so it must stay where it was
        // constructed; a copy or move would leave them aimed at the old one.
        movies_.pad = &pads_;
        movies_.clock = &movie_clock_;
        movies_.make_decoder = [] { return std::make_unique<audio::Mpeg2Decoder>(); };
        movies_.out = out;
    }

    std::int64_t now_ns() override {
        // The steady clock never runs backwards when the system time is changed. Its zero point is
        // arbitrary, so only differences between two readings mean anything.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void sleep_ms(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

    Message pump_message() override {
        MSG message;
        // Takes one message per call, for any window of this thread; kNone means the queue is
        // empty. WM_QUIT belongs to no window, so it is reported to the loop and not dispatched.
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return Message::kNone;
        if (message.message == WM_QUIT) return Message::kQuit;
        TranslateMessage(&message);
        DispatchMessageW(&message);
        return Message::kDispatched;
    }

    bool monitor_refresh_hz(int& hz) override {
        // The EX form is needed for the device name that the second query takes, and cbSize tells
        // Windows which form it was given. `hz` is left untouched when either query fails.
        MONITORINFOEXW info{};
        info.cbSize = sizeof info;
        HMONITOR monitor = MonitorFromWindow(window(), MONITOR_DEFAULTTONEAREST);
        if (!GetMonitorInfoW(monitor, &info)) return false;
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        if (!EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) return false;
        hz = static_cast<int>(mode.dmDisplayFrequency);
        return true;
    }
    // Each timeBeginPeriod must be matched by a timeEndPeriod with the same value, so the 1 here
    // and the 1 below belong together.
    void begin_timer_resolution() override { timeBeginPeriod(1); }
    void end_timer_resolution() override { timeEndPeriod(1); }

    // The `mr::` prefix is required in these forwarders: without it the name would find the member
    // function itself.
    void push_display_options() override { mr::push_display_options(app_); }
    float fov_scale() override { return mr::fov_scale(app_); }
    void widen_fov() override { mr::widen_fov(app_); }
    void render_display_frame(float factor) override { mr::render_display_frame(app_, factor); }
    void invalidate_window() override { InvalidateRect(window(), nullptr, FALSE); }

    PadDevices& pads() override {
        // The loop system is constructed before the window exists, so the handle is refreshed on
        // each access.
        pads_.set_window(window());
        return pads_;
    }
    audio::MovieSystem& movies() override {
        pads_.set_window(window());
        // Decided at each access because the device is also made after this object. On the
        // software path movies get no picture output.
        movies_.picture = app_.d3d11 ? &pictures_ : nullptr;
        return movies_;
    }
    std::FILE* out() override { return out_; }

private:
    HWND window() const { return static_cast<HWND>(app_.window); }

    AppState& app_;
    std::FILE* out_;
    XInputPadDevices pads_;
    audio::SteadyMovieClock movie_clock_;
    DisplayPictures pictures_;
    audio::MovieSystem movies_;
};

// Registers the window class and opens the window, 960 x 672 client pixels at 96 dpi scaled by
// the system's DPI.
HWND create_game_window(AppState& app) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = L"mr_view";
    // A class left registered by an earlier call in the same process is accepted and used again.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw std::runtime_error("cannot register the window class mr_view (" + last_error_text() + ")");

    // No window exists yet to ask, so the system's DPI sizes it. At 144 dpi the client area
    // becomes 1440 x 1008 pixels.
    app.dpi = static_cast<int>(GetDpiForSystem());
    RECT rect{0, 0, MulDiv(kClientWidth, app.dpi, 96), MulDiv(kClientHeight, app.dpi, 96)};
    // Grows the client rectangle by the border and title bar. Its left and top can become
    // negative, so the outer size is taken from the differences.
    AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, static_cast<UINT>(app.dpi));
    const std::wstring title = utf8_to_utf16(window_title());
    HWND window = CreateWindowExW(0, L"mr_view", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        throw std::runtime_error("cannot create the game window (" + last_error_text() + ")");
    app.window = window;
    // The window may have opened on a monitor whose DPI differs from the system's; from here on
    // its own value counts.
    app.dpi = static_cast<int>(GetDpiForWindow(window));
    return window;
}

}  // namespace

int run_game_window(AppState& app, const LaunchOptions& launch, std::FILE* out, std::FILE* err) {
    if (!launch.no_audio) {
        app.audio_device = std::make_unique<audio::AudioDevice>();
        audio::audio_start(app, app.data_dir, out);
    }

    WinLoopSystem loop(app, out);
    first_tick(app, loop);

    HWND window = create_game_window(app);
    if (!launch.soft) {
        std::string error;
        app.d3d11 = make_d3d11_display(app, window, kFrameWidth, kFrameHeight, error);
        // A renderer failure does not end the program: `app.d3d11` stays null and the run goes on
        // in software.
        if (!app.d3d11) std::fprintf(err, "D3D11 unavailable (%s): software rasterizer\n", error.c_str());
    }
    // Must come after the attempt above, as the null device stands for both cases: software asked
    // for, and Direct3D failed.
    app.mission_scene->software_path = app.d3d11 == nullptr;
    // A mission simulation may already exist at this point, after the first tick; it then gets the
    // display options and field of view before the loop starts.
    if (app.mission_sim != nullptr) {
        push_display_options(app);
        widen_fov(app);
    }
    apply_display_mode(app, out);
    // Lets the menu change the display mode without knowing about Windows. The call just above
    // applies the initial mode.
    app.menu_host.apply_display_mode = [&app, out] { apply_display_mode(app, out); };
    app.menu_host.post_quit = [](int code) { PostQuitMessage(code); };

    main_loop(app, loop);
    // The loop has ended, so the hook is removed before the shutdown steps.
    app.menu_host.apply_display_mode = nullptr;

    // Needs the pads owned by `loop`, so it has to run before that local object is destroyed on
    // return.
    stop_pad_rumble(app, loop.pads());
    drop_frame_task(app);
    return 0;
}

}  // namespace mr
