#pragma once
// The live display options of the program's application record (AppState) and the display settings
// file (game/pc/display_settings.hpp) they are loaded from and saved to.

#include "game/pc/display_settings.hpp"

#include <cstdio>
#include <filesystem>

namespace mr {

struct AppState;

// The live display options of the application record as settings, and back.
DisplaySettings display_settings_of(const AppState& app);
void apply_display_settings(AppState& app, const DisplaySettings& settings);

// Start-up load: reads `path` into the live display options of `app` and prints the notes and the
// "settings loaded" line to `out`.
void load_display_settings(AppState& app, const std::filesystem::path& path, std::FILE* out);
// Saves the live display options to `path` unless display options from the command line are in
// force; a failed write prints "settings: cannot write" and the path to `out`. True only when the
// file was written.
bool save_display_settings(const AppState& app, const std::filesystem::path& path, std::FILE* out);

// The same two on the program's application record, its settings path and standard output.
void load_display_settings();
bool save_display_settings();

}  // namespace mr
