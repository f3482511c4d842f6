/*
 * Turns window input and sizes into game terms without calling Windows. Mouse positions are mapped
 * from client pixels to the game's picture and stored in the game's mouse state. A key press goes
 * to the first taker in a fixed order: an open quit prompt, an open PC menu, then the game's tick
 * hold, Escape and the display hot keys. The remaining functions do the arithmetic for fitting
 * windows, letterboxing the picture and reordering pixel bytes, and keep no state of their own.
 */
#include "game/host/window.hpp"

#include "game/frontend/game.hpp"
#include "game/gfx/software_rasterizer.hpp"
#include "game/host/app_state.hpp"
#include "game/host/display_frame.hpp"
#include "game/host/display_options.hpp"
#include "game/host/menu_routing.hpp"
#include "game/host/pad_input.hpp"

#include <algorithm>
#include <cmath>

namespace mr {

namespace {

constexpr float kGameWidth = 640.0f;
constexpr float kGameHeight = 448.0f;

}  // namespace

std::optional<GamePoint> client_to_game(ClientSize client, std::int32_t side, std::int32_t x,
                                        std::int32_t y) {
    // The picture is the game width (with its side columns) at 4:3 of the base width, fitted into
    // the client area as present shows it.
    const float game_width = kGameWidth + 2.0f * static_cast<float>(side);
    // Widens 4:3 in proportion to the side columns: side 0 gives 1.333, and side 107 makes the
    // picture 854 wide with an aspect of about 1.779.
    const float aspect = game_width * 4.0f / 3.0f / kGameWidth;
    const float client_width = static_cast<float>(client.width);
    const float client_height = static_cast<float>(client.height);
    float picture_width = client_width;
    float picture_height = client_width / aspect;
    // The full client width is tried first, and the height takes over when that is too tall. A
    // 1920 x 1080 client with side 0 would need 1440 lines, so the picture becomes 1440 x 1080.
    if (picture_height > client_height) {
        picture_height = client_height;
        picture_width = client_height * aspect;
    }
    // An empty client area, as when minimised, has no mapping; this also keeps the divisions below
    // from dividing by zero.
    if (picture_width <= 0.0f || picture_height <= 0.0f) return std::nullopt;

    const float left = std::floor((client_width - picture_width) / 2.0f);
    const float top = std::floor((client_height - picture_height) / 2.0f);
    // Subtracting `side` puts 0 at the left edge of the base picture, so the left side columns
    // come out negative. With 1920 x 1080 and side 0, left is 240 and the client point (960, 540)
    // maps to (320, 224).
    const float gx = (static_cast<float>(x) - left) / picture_width * game_width - static_cast<float>(side);
    const float gy = (static_cast<float>(y) - top) / picture_height * kGameHeight;
    if (gx >= 0.0f && gx < kGameWidth && gy >= 0.0f && gy < kGameHeight)
        return GamePoint{static_cast<std::int32_t>(gx), static_cast<std::int32_t>(gy)};
    // Points in the bars or side columns give a default point, not nullopt, so mouse_to_game still
    // stores a position for them.
    return GamePoint{};
}

void mouse_to_game(AppState& app, ClientSize client, std::int32_t x, std::int32_t y) {
    if (!app.game) return;
    const std::optional<GamePoint> point = client_to_game(client, wide_side(app), x, y);
    if (!point) return;
    GameMouse& mouse = app.game->mouse();
    // Set only when the game position changes, so a move within one game pixel does not count. It
    // is not cleared here.
    if (point->x != mouse.x || point->y != mouse.y) mouse.moved = 1;
    mouse.x = point->x;
    mouse.y = point->y;
}

// Escape acts as Triangle here, whereas pc_menu_button makes it Start. Keys without a role give 0.
std::uint16_t quit_prompt_button(std::uint32_t key) {
    switch (key) {
        case kKeyBackspace:
        case kKeyEscape:
        case kKeyV:
            return kButtonTriangle;
        case kKeyEnter:
        case kKeySpace:
        case kKeyZ:
            return kButtonCross;
        case kKeyUp:
            return kButtonUp;
        case kKeyDown:
            return kButtonDown;
        default:
            return 0;
    }
}

std::uint16_t pc_menu_button(std::uint32_t key) {
    switch (key) {
        case kKeyBackspace:
        case kKeyV:
            return kButtonTriangle;
        case kKeyEnter:
        case kKeySpace:
        case kKeyZ:
            return kButtonCross;
        case kKeyEscape:
            return kButtonStart;
        case kKeyLeft:
            return kButtonLeft;
        case kKeyUp:
            return kButtonUp;
        case kKeyRight:
            return kButtonRight;
        case kKeyDown:
            return kButtonDown;
        default:
            return 0;
    }
}

std::int32_t next_draw_distance(std::int32_t distance) {
    const std::int32_t doubled = clamp_draw_distance(distance * 2, 8);
    // When the clamp returns the distance it was given, doubling has reached its limit and the
    // cycle starts again at 1. If 16 is held to 8, for instance, then 8 is followed by 1.
    return doubled == distance ? 1 : doubled;
}

bool apply_display_hot_key(AppState& app, std::uint32_t key, const std::filesystem::path& settings_path,
                           std::FILE* out) {
    switch (key) {
        case kKeyI:
            app.interpolation = !app.interpolation;
            break;
        case kKeyF6:
            // Any value other than 60 becomes 60, so the first press always lands on one of the
            // two rates.
            app.target_fps = app.target_fps == 60 ? 30 : 60;
            break;
        case kKeyF7:
            app.draw_distance = next_draw_distance(app.draw_distance);
            break;
        case kKeyF8:
            app.fog_extended = !app.fog_extended;
            break;
        default:
            // Leaves before the save, so a key that is no hot key does not write the settings.
            return false;
    }
    save_display_settings(app, settings_path, out);
    if (key == kKeyF7) std::fprintf(out, "draw distance: %s\n", draw_distance_name(app.draw_distance));
    if (key == kKeyF8) std::fprintf(out, "fog: %s\n", app.fog_extended ? "extended" : "original");
    return true;
}

void window_key_down(AppState& app, std::uint32_t key, bool repeat,
                     const std::filesystem::path& settings_path, std::FILE* out) {
    if (app.quit_prompt.open) {
        // Holding a key must not answer the prompt and act again on what lies behind it.
        if (!repeat) quit_prompt_key(app, quit_prompt_button(key));
        return;
    }
    if (app.pc_menu.open) {
        // Repeats are let through, so a held arrow key keeps sending its button to the menu.
        options_menu_input(app, pc_menu_button(key));
        return;
    }
    // A key for the game ends a hold at a mission tick (MR_HOLD_MISSION_TICKS).
    if (!repeat) app.tick_hold.key_down(key_pad_button(static_cast<int>(key)));
    if (key == kKeyEscape) {
        if (!repeat) open_quit_prompt(app);
        return;
    }
    apply_display_hot_key(app, key, settings_path, out);
}

SysKeyAction sys_key_action(std::uint32_t key, bool alt_held, bool repeat) {
    // Holding Alt+Enter switches once. The repeats are swallowed so that neither the toggle nor
    // the default procedure sees them.
    if (key == kKeyEnter && alt_held) return repeat ? SysKeyAction::swallow : SysKeyAction::toggle_fullscreen;
    if (key == kKeyF10) return SysKeyAction::f10;
    return SysKeyAction::default_procedure;
}

void window_f10(AppState& app) {
    // In an open menu F10 sends Start, the same button Escape gives there.
    if (app.pc_menu.open)
        options_menu_input(app, kButtonStart);
    else
        open_options_menu(app);
}

std::optional<ClientSize> window_size_client(std::int32_t window_size) {
    const std::optional<WindowSizePixels> size = window_size_pixels(window_size);
    if (!size) return std::nullopt;
    return ClientSize{size->width, size->height};
}

WindowFit fit_window(std::int32_t width, std::int32_t height, const ScreenRect& work_area) {
    WindowFit fit;
    const std::int32_t work_width = work_area.width();
    const std::int32_t work_height = work_area.height();
    // The smaller ratio is used for both sides, which keeps the shape and makes both fit. A 3840 x
    // 1000 window in a 1920 x 1040 area has ratios 0.5 and 1.04, so it becomes 1920 x 500.
    if (width > work_width || height > work_height) {
        const double scale =
            std::min(static_cast<double>(work_height) / height, static_cast<double>(work_width) / width);
        width = static_cast<std::int32_t>(width * scale);
        height = static_cast<std::int32_t>(height * scale);
        fit.reduced = true;
    }
    // Centres the window, adding the area's own origin because a second monitor or a taskbar can
    // move it away from 0. In the case above the top is 270 below the area's top.
    fit.rect.left = work_area.left + (work_width - width) / 2;
    fit.rect.top = work_area.top + (work_height - height) / 2;
    fit.rect.right = fit.rect.left + width;
    fit.rect.bottom = fit.rect.top + height;
    return fit;
}

std::string window_size_line(ClientSize size, bool reduced) {
    char line[128];
    std::snprintf(line, sizeof line, "display: window %d x %d%s\n", size.width, size.height,
                  reduced ? " (larger than the monitor: reduced to fit)" : "");
    return line;
}

// Integer version of the fit in client_to_game, with no side columns. A 1920 x 1080 client gives a
// 1440 x 1080 picture at left 240; 1000 x 1000 gives 1000 x 750 at top 125.
ScreenRect letterbox_4_3(ClientSize client) {
    std::int32_t width = client.width;
    std::int32_t height = client.width * 3 / 4;
    if (height > client.height) {
        height = client.height;
        width = client.height * 4 / 3;
    }
    const std::int32_t left = (client.width - width) / 2;
    const std::int32_t top = (client.height - height) / 2;
    return {left, top, left + width, top + height};
}

std::vector<std::uint32_t> bitmap_pixels(const RgbaImage& image) {
    std::vector<std::uint32_t> pixels(image.pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        // Swaps the lowest and third bytes, red and blue, keeps green, and forces the top byte to
        // 255: 0x80332211 becomes 0xFF112233.
        pixels[i] = (p & 0x0000FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu) | 0xFF000000u;
    }
    return pixels;
}

}  // namespace mr
