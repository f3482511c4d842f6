/*
 * Turns the program's arguments and environment into settings: display options, movies and volume
 * go to AppState, the rest to LaunchOptions and HostEnvironment. prescan_settings_option runs
 * before the settings file is loaded, and parse_options later skips the value it took, so that
 * command-line options can override what the file set. make_game_options finally combines both
 * records into what the Game takes over. Bad input is reported as returned text and nothing is
 * printed here.
 */
#include "game/host/command_line.hpp"

#include "game/host/app_state.hpp"
#include "game/host/tick_hold.hpp"
#include "game/machine/host_paths.hpp"
#include "game/machine/text_int.hpp"
#include "game/pc/display_settings.hpp"
#include "update/version.hpp"

#include <algorithm>
#include <cstdlib>

namespace mr {

std::string version_line() {
    return "mr_view " + std::string(update::kInstalledVersionText) + " (" +
           std::string(update::kInstalledDisplayName.view()) +
           ") - Tarvel Morvex Ridge Reworked (native PC port) - production build (developer tools not "
           "compiled in)\n";
}

std::string usage_text() {
    return "usage: mr_view <retail_dir> --game [--save-dir <dir>] [--load-slot N] [--settings <file>] "
           "[--draw-distance 1|2|4|8]\n"
           "       [--fog original|extended] [--fps 30|60] [--no-interp] [--soft] [--aspect 4:3|16:9] "
           "[--render-scale 1..4] [--fullscreen]\n"
           "       [--no-movies] [--no-audio] [--volume N]      mr_view --version\n";
}

std::string window_title() {
    return "Tarvel Morvex Ridge Reworked " + std::string(update::kInstalledVersionText) + " (" +
           std::string(update::kInstalledDisplayName.c_str()) + ")";
}

bool is_version_request(const ArgList& args) { return !args.empty() && args[0] == "--version"; }

bool has_required_arguments(const ArgList& args) { return args.size() >= 2 && args[1] == "--game"; }

std::string prescan_settings_option(const ArgList& args) {
    std::string path;
    // Comparing i + 1 with the size leaves out a --settings that stands last, and handles an empty
    // list, where size() - 1 would wrap. A later --settings replaces an earlier one.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--settings") path = args[i + 1];
    }
    return path;
}

// Options take effect as they are read, so a returned message leaves the earlier ones already
// stored in app and launch. When an option is repeated, the last one wins.
std::optional<std::string> parse_options(const ArgList& args, AppState& app, LaunchOptions& launch) {
    // The first two arguments are the data folder and --game, which has_required_arguments checks.
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& opt = args[i];
        auto unknown = [&] {
            return "unknown option " + opt +
                   " (the production build has no developer, test or capture options)\n";
        };
        // Options without a value.
        if (opt == "--no-interp") {
            app.interpolation = false;
            // cmdline_display is set beside the display options held in app; --soft, --no-movies
            // and the audio options leave it alone.
            app.cmdline_display = true;
            continue;
        }
        if (opt == "--soft") {
            launch.soft = true;
            continue;
        }
        if (opt == "--fullscreen") {
            app.fullscreen = true;
            app.cmdline_display = true;
            continue;
        }
        if (opt == "--no-movies") {
            app.movies_on = false;
            continue;
        }
        if (opt == "--no-audio") {
            launch.no_audio = true;
            continue;
        }
        // Options with a value.
        static constexpr const char* kWithValue[] = {
            "--save-dir", "--load-slot",    "--settings",  "--draw-distance", "--fog",    "--fps",
            "--aspect",   "--render-scale", "--hud-scale", "--fov",           "--volume", "--volume-file"};
        // This list and the chain of comparisons below must name the same options: a name missing
        // here is refused as unknown, and one missing below would have its value swallowed without
        // effect.
        const bool takes_value = std::any_of(std::begin(kWithValue), std::end(kWithValue),
                                             [&](const char* name) { return opt == name; });
        if (!takes_value || i + 1 >= args.size()) return unknown();
        // The next argument is taken whatever it looks like: "--save-dir --soft" names a folder
        // called "--soft" and does not choose the software path. opt still refers to the option's
        // own element, so later messages name it correctly.
        const std::string& value = args[++i];
        // The numeric options: a number out of range is brought into it below, but text that is no
        // number is refused rather than read as 0 (a volume of "loud" would start the game muted).
        static constexpr const char* kNumeric[] = {"--draw-distance", "--fps", "--render-scale",
                                                   "--hud-scale",     "--fov", "--volume"};
        std::int32_t number = 0;
        if (std::any_of(std::begin(kNumeric), std::end(kNumeric), [&](const char* name) { return opt == name; })) {
            const auto parsed = parse_whole_int32(value);
            if (!parsed) return "bad value " + value + " for " + opt + " (a number)\n";
            number = *parsed;
        }
        if (opt == "--save-dir") {
            launch.save_dir = path_from_utf8(value);
        } else if (opt == "--load-slot") {
            // Text that is no number would quietly choose slot 0.
            const auto slot = parse_whole_int32(value);
            if (!slot) return "bad value " + value + " for --load-slot (a slot number)\n";
            launch.load_slot = *slot;
        } else if (opt == "--settings") {
            // Taken by the pre-scan before the settings file was loaded.
        } else if (opt == "--draw-distance") {
            app.draw_distance = clamp_draw_distance(number, 8);
            app.cmdline_display = true;
        } else if (opt == "--fog") {
            // Text other than "extended" selects the original fog without a message; --aspect
            // treats text other than "16:9" as 4:3 in the same way.
            app.fog_extended = value == "extended";
            app.cmdline_display = true;
        } else if (opt == "--fps") {
            // 30 is kept and other numbers become 60, so 45 gives 60.
            app.target_fps = number == 30 ? 30 : 60;
            app.cmdline_display = true;
        } else if (opt == "--aspect") {
            app.aspect_16_9 = value == "16:9";
            app.cmdline_display = true;
        } else if (opt == "--render-scale") {
            app.render_scale = std::clamp(number, 1, 4);
            app.cmdline_display = true;
        } else if (opt == "--hud-scale") {
            app.hud_scale = snap_hud_scale(number);
            app.cmdline_display = true;
        } else if (opt == "--fov") {
            app.fov = snap_fov(number);
            app.cmdline_display = true;
        } else if (opt == "--volume") {
            // Out-of-range numbers are clamped: 150 becomes 100 and -5 becomes 0.
            app.volume = std::clamp(number, 0, 100);
        } else if (opt == "--volume-file") {
            app.volume_file = path_from_utf8(value);
        }
    }
    return std::nullopt;
}

// The lookup is passed in, so the variables can come from something other than the process
// environment. For the two switches only presence counts: setting one to "0" still turns it on.
HostEnvironment read_host_environment(const EnvLookup& env) {
    HostEnvironment h;
    h.no_movies = env("MR_NO_MOVIES").has_value();
    if (const auto ini = env("MR_RANDOMIZER_INI")) h.randomizer_ini = path_from_utf8(*ini);
    h.movement_log = env("MR_M22I_MOVELOG").has_value();
    if (const auto hold = env("MR_HOLD_MISSION_TICKS")) {
        // A refused list is no error for the caller: hold_mission_ticks stays empty and
        // hold_refused carries the line to print.
        if (auto ticks = parse_hold_ticks(*hold))
            h.hold_mission_ticks = std::move(*ticks);
        else
            h.hold_refused = "MR_HOLD_MISSION_TICKS: " + *hold +
                             " is no list of mission ticks (numbers separated by commas): no holds\n";
    }
    return h;
}

// A failed query's -1 matches neither test and falls through to 1, the month-first order.
int date_order_from_idate(int idate) {
    if (idate == 1) return 2;
    if (idate == 2) return 0;
    return 1;
}

GameOptions make_game_options(const AppState& app, const LaunchOptions& launch,
                              const std::filesystem::path& program_path, int idate) {
    GameOptions o;
    // One switch governs both the movie player and the boot image screen, so --no-movies drops the
    // two together.
    o.movie_player = app.movies_on;
    o.boot_image_screen = app.movies_on;
    o.campaign_screens = true;
    o.message_scenes = true;
    o.save_dir = native_saves_path(launch.save_dir, program_path);
    o.load_slot = launch.load_slot;
    o.date_order = date_order_from_idate(idate);
    return o;
}

}  // namespace mr
