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
};

// Runs the start-up steps in order on `app`, printing to `out` and `err`, and returns the exit
// code: 0 after --version, 2 for a usage error or an unknown option, and 1 while the game itself
// cannot be started by this build.
int run_mr_view(AppState& app, const ArgList& args, const std::filesystem::path& program_path,
                const StartupSystem& system, std::FILE* out, std::FILE* err);

}  // namespace mr
