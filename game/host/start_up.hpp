#pragma once
// The game program's start-up: from the command line to the running game.

#include "game/host/command_line.hpp"

#include <cstdio>
#include <filesystem>
#include <functional>

namespace mr {

struct AppState;

// What start-up needs from the system, so that it runs the same in tests.
struct StartupSystem {
    EnvLookup env;                      // environment variables
    std::function<int()> locale_idate;  // the locale's date order digit, -1 when unknown
    // The rest of the start-up once the Game and its layer exist (audio, the first tick, the
    // window, the renderer, the display mode), the main loop and the shutdown; returns the exit
    // code. Without it start-up ends there with 0.
    std::function<int(AppState& app, const LaunchOptions& launch)> run_game;
};

// Runs the start-up steps in order on `app`, printing to `out` and `err`, then `run_game`, and
// returns the exit code: 0 after --version, 2 for a usage error or an unknown option, else what
// `run_game` returns.
int run_mr_view(AppState& app, const ArgList& args, const std::filesystem::path& program_path,
                const StartupSystem& system, std::FILE* out, std::FILE* err);

}  // namespace mr
