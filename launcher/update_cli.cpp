/*
 * Parses the update command line and carries it out as one fixed sequence: repair, query,
 * download, folder check, running games, updater. The effects all go through the UpdateCliServices
 * passed in, so run_update_cli itself holds only the order and the decisions. Progress is told as
 * written lines, and each way out returns a code.
 */
#include "launcher/update_cli.hpp"

#include "launcher/paths.hpp"
#include "common/text.hpp"

namespace mr {

// Each value is a separate read of launcher.ini. A missing key arrives as an empty text, and
// update_settings_from_values decides what that means.
update::UpdateSettings read_update_settings() {
    auto value = [](std::string_view key) { return utf16_to_utf8(ini_get(key)); };
    return update::update_settings_from_values(value("update_check"), value("update_auto_download"),
                                               value("update_notify"), value("update_channel"),
                                               update::installed_version());
}

// The path is joined by hand because logs_folder() would create the folder. The return value is
// not needed: an unreadable file leaves `lines` empty.
std::vector<std::string> read_update_result() {
    std::vector<std::string> lines;
    read_text_lines(join_path(join_path(exe_folder(), L"logs"), L"update_result.txt"), lines);
    return lines;
}

// Unknown arguments and options without their value are skipped silently. A repeated option
// replaces the earlier value, except --relaunch-arg, which collects them in order. A value is
// taken as it stands, even when it looks like an option.
UpdateCliOptions parse_update_cli_args(const std::vector<std::wstring>& args) {
    UpdateCliOptions o;
    const std::size_t n = args.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::wstring& a = args[i];
        if (a == L"--update-cli" && i + 2 < n) {
            o.command = args[i + 1];
            o.output = args[i + 2];
            i += 2;
        } else if (a == L"--data" && i + 1 < n) {
            o.data_folder = args[++i];
        } else if (a == L"--channel" && i + 1 < n) {
            o.channel = args[++i];
        } else if (a == L"--close-game") {
            o.close_game = true;
        } else if (a == L"--relaunch-arg" && i + 1 < n) {
            o.relaunch_args.push_back(args[++i]);
        }
    }
    return o;
}

// Only repair_interrupted_install may be left empty; the other services are called without a test
// when their step is reached.
int run_update_cli(const UpdateCliOptions& options, const UpdateCliServices& s) {
    using namespace update;
    s.write("launcher " + std::string(kInstalledVersionText));
    // An install cut short is repaired first, as at the launcher's start: the report then shows its
    // result, and a check or install sees the installation as it is again.
    if (s.repair_interrupted_install) s.repair_interrupted_install();
    if (options.command == L"report") {
        for (const std::string& line : s.read_update_result()) s.write("update-result " + line);
        return kUpdateCliOk;
    }
    // The setting is the default; --channel overrides it for this run only, and a text other than
    // "preview" or "stable" leaves it as it is.
    std::int32_t channel = s.settings_channel();
    if (options.channel == L"preview") channel = kPreviewChannel;
    if (options.channel == L"stable") channel = kStableChannel;
    s.write(std::string("channel ") + (channel == kPreviewChannel ? "preview" : "stable"));

    const ReleaseQuery q = s.query(channel);
    if (!q.ok) {
        s.write(std::string("result ") +
                (q.offline        ? "offline"
                 : q.rate_limited ? "rate-limited"
                                  : "unavailable") +
                " " + q.error);
        return kUpdateCliQueryFailed;
    }
    // A negative index means no release was chosen, so this test must stay ahead of the indexing
    // below.
    if (q.chosen < 0) {
        s.write("result up-to-date");
        return kUpdateCliOk;
    }
    const ReleaseInfo& release = q.releases[static_cast<std::size_t>(q.chosen)];
    s.write("latest " + release.version.to_string());
    if (!q.newer) {
        s.write("result up-to-date");
        return kUpdateCliOk;
    }
    s.write("result available " + release.version.to_string() + " " + release.version.display_name());
    // Any command but "install" ends here, having only reported what is available.
    if (options.command != L"install") return kUpdateCliOk;

    std::uint64_t last_done = 0;
    std::wstring temp, stage;
    std::string error;
    // Each call overwrites the count, so the "staged" line shows the last figure reported, or 0
    // when there was no progress call.
    const DownloadProgress cli_progress = [&last_done](std::uint64_t done, std::uint64_t) {
        last_done = done;
    };
    if (!s.download_and_stage(release, temp, stage, error, cli_progress)) {
        s.write("install-error " + error);
        return kUpdateCliInstallError;
    }
    s.write("staged " + utf16_to_utf8(stage) + " (" + std::to_string(last_done) + " bytes downloaded)");
    // A refused install ends this run, and the next one downloads afresh: nothing would ever take
    // the stage, so it goes now.
    if (!s.check_install_folder(error)) {
        s.write("install-refused " + error);
        s.remove_stage(temp, stage);
        return kUpdateCliRefused;
    }
    const std::vector<std::uint32_t> games = s.find_games();
    if (!games.empty()) {
        s.write("game-running " + std::to_string(games.size()));
        // The order matters: without --close-game, close_games is not called and the games are
        // left running.
        if (!options.close_game || !s.close_games(games)) {
            s.write("install-waiting the game is running");
            s.remove_stage(temp, stage);
            return kUpdateCliGameRunning;
        }
        s.write("game-closed");
    }
    if (!s.start_updater(release, temp, stage, options.relaunch_args, error)) {
        s.write("install-error " + error);
        return kUpdateCliInstallError;
    }
    s.write("updater-started");
    return kUpdateCliOk;
}

}  // namespace mr
