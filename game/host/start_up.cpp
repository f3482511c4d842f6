/*
 * Turns the command line into a filled `AppState` and passes it to the caller's `run_game`.
 * Version and usage requests return before any state is touched. After that the order matters:
 * settings come before options, the archive before the renderer, and the options and randomizer
 * before the `Game` that takes them over. Several objects keep pointers or references into `app`,
 * so it must stay in place for as long as they are used.
 */
#include "game/host/start_up.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/game_options.hpp"
#include "game/frontend/premission_services.hpp"
#include "game/frontend/randomizer_settings.hpp"
#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/vu1_programs/vu1_binder.hpp"
#include "game/host/app_state.hpp"
#include "game/host/display_options.hpp"
#include "game/host/main_loop.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/machine/host_paths.hpp"
#include "game/mission/boot/stage_routes.hpp"
#include "game/pc/mission_rolls.hpp"
#include "game/pc/team_rolls.hpp"

#include <string>

namespace mr {

int run_mr_view(AppState& app, const ArgList& args, const std::filesystem::path& program_path,
                const StartupSystem& system, std::FILE* out, std::FILE* err) {
    if (is_version_request(args)) {
        std::fputs(version_line().c_str(), out);
        return 0;
    }
    // Also guards the read of `args[0]` below, which is taken as the data directory.
    if (!has_required_arguments(args)) {
        std::fputs(usage_text().c_str(), out);
        return 2;
    }

    // The settings file first, so that display options on the command line override it.
    g_program_path = program_path;
    // The settings option is picked out ahead of the full parse, because the file it names has to
    // be loaded before `parse_options` runs.
    g_settings_option = path_from_utf8(prescan_settings_option(args));
    const std::filesystem::path settings_path = display_settings_path(g_settings_option, program_path);
    load_display_settings(app, settings_path, out);
    app.menu_host.out = out;
    app.menu_host.settings_path = settings_path;

    // The application's archive; missing or damaged game data is an exception (exit 1 in main).
    const std::filesystem::path data_dir = path_from_utf8(args[0]);
    app.cda_archive = std::make_unique<CdaArchive>(boot_executable_path(data_dir), archive_path(data_dir));
    app.mission_scene = std::make_unique<SceneRenderer>(*app.cda_archive);
    // The translations bind as the player's programs are learnt; the digests learnt are kept
    // beside the settings for the next start.
    app.mission_scene->vu1_binder = std::make_shared<Vu1Binder>(
        translated_vu1_programs(),
        Vu1Binder::Options{.file = vu1_digests_path(settings_path),
                           .learning_calls = 8,
                           .log = [out](const std::string& line) { std::fprintf(out, "%s\n", line.c_str()); }});

    LaunchOptions launch;
    // Parsed after the archive is opened, so when the game data is missing and an option is also
    // unknown, the exception comes first and exit code 2 is not reached.
    if (const auto refused = parse_options(args, app, launch)) {
        std::fputs(refused->c_str(), err);
        return 2;
    }
    const HostEnvironment environment = read_host_environment(system.env);
    // The environment can only turn movies off; without it the setting made by the file or the
    // options stands.
    if (environment.no_movies) app.movies_on = false;
    std::fputs(environment.hold_refused.c_str(), err);
    app.tick_hold.ticks = environment.hold_mission_ticks;

    GameOptions options =
        make_game_options(app, launch, program_path, system.locale_idate ? system.locale_idate() : -1);

    std::string randomizer_message;
    RandomizerSettings randomizer = load_randomizer_settings(
        randomizer_settings_path(environment.randomizer_ini, program_path), randomizer_message);
    // The spoiler log's path depends on the seed, so it can only be set once the settings are
    // loaded.
    randomizer.spoiler_path = spoiler_log_path(program_path, randomizer.seed);
    randomizer.stats_path = mission_stats_path(program_path);
    randomizer.edits_path = mission_edits_path(program_path);
    std::fprintf(out, "%s\n", randomizer_message.c_str());
    // `app` gets its own copy for the menu to point at; the local one is moved into the options
    // afterwards.
    app.randomizer = randomizer;
    app.pc_menu.randomizer = &app.randomizer;
    app.pc_menu.last_mission = &app.last_mission_lines;
    options.randomizer = std::move(randomizer);

    // Printed here because `options` is moved into the `Game` just below.
    std::fprintf(out, "native saves: %s\n", path_text(options.save_dir).c_str());
    app.data_dir = data_dir;
    app.game = std::make_unique<Game>(data_dir, std::move(options));
    app.game->texture_bank_uploaded = [&app](const TextureBank& bank) {
        // The callback looks up the scene at each call, so a bank uploaded while there is no scene
        // is skipped.
        if (app.mission_scene) app.mission_scene->apply_texture_bank(bank);
    };
    // The layer is built on the game's GS memory, so the `Game` has to exist first.
    app.game_layer = std::make_unique<Gs2dLayer>(app.game->gs_memory());
    app.services.append_spoiler_block = [](const RandomizerSettings& settings, const std::string& title,
                                           const std::vector<std::string>& lines) {
        settings.append_spoiler_block(title, lines);
    };
    app.services.roll_team_loadouts = roll_team_loadouts;
    serve_stage_unit_data_load(app.services);
    // The game gets a pointer to the table, not a copy, so services set in `app` later are seen
    // too.
    app.game->services = &app.services;
    use_mission_rolls_in_stage_tables();
    use_mission_edits_in_mission_boot();

    set_movement_log(environment.movement_log);

    return system.run_game ? system.run_game(app, launch) : 0;
}

}  // namespace mr
