#pragma once
// The game program's run on Windows once the Game exists: audio, the first tick, the window of class
// "mr_view", the Direct3D 11 renderer (or the software path), the display mode, the main loop under a
// 1 ms timer resolution, and the shutdown.

#include "game/host/command_line.hpp"

#include <cstdio>

namespace mr {

struct AppState;

// Start-up's steps from audio on, the loop and the shutdown; returns the exit code (0 after
// WM_QUIT). Works on the program's application record, which the window procedure reads.
int run_game_window(AppState& app, const LaunchOptions& launch, std::FILE* out, std::FILE* err);

}  // namespace mr
