#pragma once
// The game window's rules that need no window: the mapping of the mouse into the console's
// 640 x 448 screen, the keys of the window procedure (the PC menu's and quit prompt's buttons, and
// the display hot keys), the window sizes of the display options and their fit to the monitor, and
// the software frame's letterbox. game/host/win/window_win.cpp is the window around them.
//
// What a reader must not miss: the mouse maps through the picture as `present` shows it, so at
// 16:9 with Direct3D 11 the side columns (107 base pixels each) lie outside the game area.

#include "game/host/display_device.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mr {

struct AppState;
struct RgbaImage;

// ---- Mouse ----

// A position in game pixels; (-1, -1) is outside the game area.
struct GamePoint {
    std::int32_t x = -1;
    std::int32_t y = -1;
    bool operator==(const GamePoint&) const = default;
};

// The game pixel under client pixel (x, y) of a client area showing the game picture with `side`
// columns on each side; (-1, -1) outside it; none when the picture has no area.
std::optional<GamePoint> client_to_game(ClientSize client, std::int32_t side, std::int32_t x, std::int32_t y);

// The Game's mouse position from client pixel (x, y); sets the moved flag when it changed. Nothing
// without a Game.
void mouse_to_game(AppState& app, ClientSize client, std::int32_t x, std::int32_t y);

// ---- Keys ----

// Virtual-key codes the window procedure handles.
enum : std::uint32_t {
    kKeyBackspace = 0x08,
    kKeyEnter = 0x0D,
    kKeyEscape = 0x1B,
    kKeySpace = 0x20,
    kKeyLeft = 0x25,
    kKeyUp = 0x26,
    kKeyRight = 0x27,
    kKeyDown = 0x28,
    kKeyI = 0x49,
    kKeyV = 0x56,
    kKeyZ = 0x5A,
    kKeyF6 = 0x75,
    kKeyF7 = 0x76,
    kKeyF8 = 0x77,
    kKeyF10 = 0x79,
};

// PS2 button bits the keys stand for.
inline constexpr std::uint16_t kButtonTriangle = 0x10;
inline constexpr std::uint16_t kButtonCross = 0x40;
inline constexpr std::uint16_t kButtonStart = 0x800;
inline constexpr std::uint16_t kButtonUp = 0x1000;
inline constexpr std::uint16_t kButtonRight = 0x2000;
inline constexpr std::uint16_t kButtonDown = 0x4000;
inline constexpr std::uint16_t kButtonLeft = 0x8000;

// The button a key gives the open quit prompt, and the open PC menu; 0 for none.
std::uint16_t quit_prompt_button(std::uint32_t key);
std::uint16_t pc_menu_button(std::uint32_t key);

// The draw distance after `distance`: 1, 2, 4, 8, then 1 again.
std::int32_t next_draw_distance(std::int32_t distance);

// The display hot keys when neither the quit prompt nor a PC menu is open: I (interpolation), F6
// (30 / 60 FPS), F7 (draw distance) and F8 (fog). Each saves the display settings to
// `settings_path` (unless display options from the command line are in force) and F7 and F8
// print their line to `out`. False, changing nothing, for any other key.
bool apply_display_hot_key(AppState& app, std::uint32_t key, const std::filesystem::path& settings_path,
                           std::FILE* out);

// A key press (WM_KEYDOWN; `repeat`: an auto-repeat) as the window routes it: to the open quit
// prompt (repeats ignored), else to the open PC menu, else it ends a hold at a mission tick (not a
// repeat; game/host/tick_hold.hpp), Escape opens the quit prompt (not a repeat) and the display hot
// keys act.
void window_key_down(AppState& app, std::uint32_t key, bool repeat,
                     const std::filesystem::path& settings_path, std::FILE* out);

// F10 (a system key): Start for the open PC menu, else the OPTIONS main page opens.
void window_f10(AppState& app);

// What a system key press (WM_SYSKEYDOWN) does. Alt+Enter toggles full screen once per press: its
// auto-repeats are swallowed, as Escape's are, or holding it would flip the display mode (and
// write the settings file) at the key-repeat rate. F10 acts for the PC menu; everything else,
// Enter without Alt included, goes to the default window procedure.
enum class SysKeyAction { default_procedure, swallow, toggle_fullscreen, f10 };
SysKeyAction sys_key_action(std::uint32_t key, bool alt_held, bool repeat);

// ---- Window sizes and the software frame ----

// A rectangle of screen pixels (right and bottom exclusive).
struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// The client size of a `window_size` option 1..5; none for 0 (keep) and anything else.
std::optional<ClientSize> window_size_client(std::int32_t window_size);

// A window of `width` x `height` (its frame included) in the work area: scaled down to fit when it
// is wider or taller, and centred.
struct WindowFit {
    ScreenRect rect;
    bool reduced = false;
};
WindowFit fit_window(std::int32_t width, std::int32_t height, const ScreenRect& work_area);

// The line apply_display_mode prints for a window size: "display: window W x H" with the table's
// size, and " (larger than the monitor: reduced to fit)" when it was reduced.
std::string window_size_line(ClientSize size, bool reduced);

// Where the software frame's 4:3 picture lies in a client area: as wide as the client area, or,
// when that is too tall, as high, centred.
ScreenRect letterbox_4_3(ClientSize client);

// The frame image as 32-bit pixels for a device-independent bitmap: red and blue exchanged, alpha
// 255.
std::vector<std::uint32_t> bitmap_pixels(const RgbaImage& image);

}  // namespace mr
