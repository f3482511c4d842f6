/*
 * Moves ten display options between the application record and a DisplaySettings value, and that
 * value to and from the settings file. Loading applies the file to the record before it prints;
 * saving collects the record's options first. The overloads without arguments work on g_app and
 * the path built from g_settings_option and g_program_path.
 */
#include "game/host/display_options.hpp"

#include "game/host/app_state.hpp"
#include "game/machine/host_paths.hpp"

namespace mr {

// Mirror of apply_display_settings: an option missing from either list would be lost on a save or
// have no effect after a load.
DisplaySettings display_settings_of(const AppState& app) {
    DisplaySettings s;
    s.draw_distance = app.draw_distance;
    s.fog_extended = app.fog_extended;
    s.target_fps = app.target_fps;
    s.interpolation = app.interpolation;
    s.aspect = app.aspect_16_9;
    s.render_scale = app.render_scale;
    s.fullscreen = app.fullscreen;
    s.window_size = app.window_size;
    s.hud_scale = app.hud_scale;
    s.fov = app.fov;
    return s;
}

void apply_display_settings(AppState& app, const DisplaySettings& s) {
    app.draw_distance = s.draw_distance;
    app.fog_extended = s.fog_extended;
    app.target_fps = s.target_fps;
    app.interpolation = s.interpolation;
    app.aspect_16_9 = s.aspect;
    app.render_scale = s.render_scale;
    app.fullscreen = s.fullscreen;
    app.window_size = s.window_size;
    app.hud_scale = s.hud_scale;
    app.fov = s.fov;
}

void load_display_settings(AppState& app, const std::filesystem::path& path, std::FILE* out) {
    std::string notes;
    apply_display_settings(app, read_display_settings_file(path, 8, &notes));
    const std::string shown = path_text(path);
    if (!notes.empty()) std::fprintf(out, "settings %s: %s", shown.c_str(), notes.c_str());
    // Printed from app rather than from the file, so the line shows the values now in force.
    std::fprintf(out, "settings loaded: draw distance %s, fog %s, %d FPS, interpolation %s (%s)\n",
                 draw_distance_name(app.draw_distance), app.fog_extended ? "extended" : "original",
                 app.target_fps, app.interpolation ? "on" : "off", shown.c_str());
}

bool save_display_settings(const AppState& app, const std::filesystem::path& path, std::FILE* out) {
    // Refused without a message: options from the command line must not replace the stored ones,
    // so false does not always mean a failed write.
    if (app.cmdline_display) return false;
    if (!display_settings_of(app).save(path)) {
        std::fprintf(out, "settings: cannot write %s\n", path_text(path).c_str());
        return false;
    }
    return true;
}

void load_display_settings() {
    load_display_settings(g_app, display_settings_path(g_settings_option, g_program_path), stdout);
}

bool save_display_settings() {
    return save_display_settings(g_app, display_settings_path(g_settings_option, g_program_path), stdout);
}

}  // namespace mr
