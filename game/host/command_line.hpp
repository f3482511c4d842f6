#pragma once
// The game program's command line and environment: version line, usage text, the pre-scan of
// --settings, the options parsed into the live display options and the launch options, and the
// environment variables.

#include "game/frontend/game_options.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

struct AppState;

// Program arguments after the program name, as UTF-8 text.
using ArgList = std::vector<std::string>;

// Reads one environment variable: nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The version line printed for --version, with its final line feed.
std::string version_line();
// The three-line usage text, with its final line feed.
std::string usage_text();

// --version as the first argument.
// The game window's title: "Tarvel Morvex Ridge Reworked", the version and its display name.
std::string window_title();
bool is_version_request(const ArgList& args);
// At least the data folder and --game.
bool has_required_arguments(const ArgList& args);
// The value of the last --settings that has a following argument, scanning every argument; empty
// when none.
std::string prescan_settings_option(const ArgList& args);

// What the options set outside the application record.
struct LaunchOptions {
    std::filesystem::path save_dir;  // --save-dir; empty when not given
    int load_slot = -1;              // --load-slot
    bool soft = false;               // --soft: no Direct3D 11 renderer
    bool no_audio = false;           // --no-audio
};

// Parses the options from the third argument on into `app` (display options, cmdline_display,
// movies, volume, volume file) and `launch`. Returns the unknown-option message (with its line
// feed) for an option that is not known or that needs a value but stands last, or the bad-value
// message for a `--load-slot` that is no whole number; nothing when all were taken.
std::optional<std::string> parse_options(const ArgList& args, AppState& app, LaunchOptions& launch);

// The environment variables the game program reads.
struct HostEnvironment {
    bool no_movies = false;                // MR_NO_MOVIES set (to anything)
    std::filesystem::path randomizer_ini;  // MR_RANDOMIZER_INI; empty when not set
    bool movement_log = false;             // MR_M22I_MOVELOG set: one movement line per tick
    // MR_HOLD_MISSION_TICKS: the mission ticks the main loop holds at (game/host/tick_hold.hpp);
    // empty when not set or refused.
    std::vector<std::uint32_t> hold_mission_ticks;
    // The line saying why the variable's text was refused (with its line feed); empty otherwise.
    std::string hold_refused;
};
HostEnvironment read_host_environment(const EnvLookup& env);

// The date order of the save-slot dates from the locale's IDATE digit (-1 when the query failed):
// 1 (day first) gives 2, 2 (year first) gives 0, anything else gives 1 (month first).
int date_order_from_idate(int idate);

// The options the Game takes over.
GameOptions make_game_options(const AppState& app, const LaunchOptions& launch,
                              const std::filesystem::path& program_path, int idate);

}  // namespace mr
