#pragma once
// The ten display options as a plain record, their file mr_view_settings.ini, and the value rules
// shared by the file's reader, the command line and the DISPLAY page.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mr {

struct DisplaySettings {
    int32_t draw_distance = 1;  // 1, 2, 4, 8
    bool fog_extended = false;
    int32_t target_fps = 60;  // 30, 60
    bool interpolation = true;
    bool aspect = false;       // set = 16:9, clear = 4:3
    int32_t render_scale = 1;  // 1..4
    bool fullscreen = false;   // borderless
    int32_t window_size = 0;   // 0 = as left, 1..5
    int32_t hud_scale = 100;   // 75, 100, 125, 150
    int32_t fov = 64;          // 55..100 in steps of the field-of-view list

    // The file text, every line ending with a line feed.
    std::string to_text() const;
    // Writes the file text to `path` through a temporary file renamed over it, so a failed or
    // interrupted write keeps the old file. Returns whether the new file is in place.
    bool save(const std::filesystem::path& path) const;

    bool operator==(const DisplaySettings&) const = default;
};

// The HUD scales and the fields of view the options take, in order.
inline constexpr int32_t kHudScales[] = {75, 100, 125, 150};
inline constexpr int32_t kFovs[] = {55, 60, 64, 70, 75, 80, 85, 90, 95, 100};

// `requested` snapped down to 8, 4, 2 or 1; when that is above `max`, `max` snapped the same way.
int32_t clamp_draw_distance(int32_t requested, int32_t max);
// The nearest of 75, 100, 125, 150 (100 wins ties with the entries before it).
int32_t snap_hud_scale(int32_t value);
// The nearest of 55, 60, 64, 70, 75, 80, 85, 90, 95, 100 (64 wins ties with the entries before it).
int32_t snap_fov(int32_t value);
// The client size of a `window_size` option: 1 = 1024 x 768, 2 = 1280 x 720, 3 = 1920 x 1080,
// 4 = 2560 x 1440, 5 = 3840 x 2160; none for 0 (as the user left it) and anything else.
struct WindowSizePixels {
    int32_t width;
    int32_t height;
};
std::optional<WindowSizePixels> window_size_pixels(int32_t window_size);

// "Original 1x", "Extended 2x", "Enhanced 4x" or "Experimental 8x".
const char* draw_distance_name(int32_t n);

// The file's text read into settings, starting from the defaults. Each note (a line or value that
// was ignored or folded) is appended to `notes`, when given, followed by a line feed.
DisplaySettings parse_display_settings(std::string_view text, int32_t max_draw_distance, std::string* notes);
// The file read and parsed; a file that cannot be opened gives the defaults and no note.
DisplaySettings read_display_settings_file(const std::filesystem::path& path, int32_t max_draw_distance,
                                           std::string* notes);

// The `--settings` file when one was given (non-empty), else mr_view_settings.ini beside the program.
std::filesystem::path display_settings_path(const std::filesystem::path& settings_option,
                                            const std::filesystem::path& program_path);

}  // namespace mr
