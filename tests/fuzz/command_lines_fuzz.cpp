// The programs' command lines: the game's (the pre-scan of --settings and the options), the launcher's (its modes and the update command-line
// mode's options) and the updater's, with the command lines the launcher and the updater write for
// each other (the updater's hand-over line and the launcher's restart line).
//
// Input: the arguments after the program name, each ended by a NUL byte (the last one by the
// input's end); UTF-8 for the game, UTF-16 made from it for the launcher and the updater.
//
// What must hold: the game's options leave every display value in its range and refuse only with
// the unknown-option or bad-value message naming an argument, ending with a line feed; the
// pre-scan gives nothing or an argument; the launcher keeps every argument for --update-cli and
// picks a mode whose files are arguments; the updater's request holds arguments; and a command line
// written by quoting arguments, split again as the Windows start-up code splits it, gives those
// arguments back: the hand-over line parsed by the updater gives the installation, the stage, the
// versions and the relaunch arguments it was written with, the restart line the arguments after
// --update-done.
//
// Reached (mr::fuzz::reached, the corpus test's probe): the game's options take an option after the
// two required arguments, the launcher picks a mode or the update flag, the updater's request is
// complete, or a hand-over line goes to the updater and back.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "game/host/app_state.hpp"
#include "game/host/command_line.hpp"
#include "launcher/handover.hpp"
#include "launcher/launcher_modes.hpp"
#include "launcher/update_cli.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "update/version.hpp"
#include "updater/updater_request.hpp"

namespace {

bool one_of(int v, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

template <class S>
bool is_argument(const std::vector<S>& args, const S& value) {
    return std::find(args.begin(), args.end(), value) != args.end();
}

// The arguments of a command line as the Microsoft C runtime's start-up code (and
// CommandLineToArgvW) splits it: the program name up to the first blank, or inside quotes without
// escapes; then arguments between blanks and tabs, where 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part, 2n + 1 give n and a literal quote, and
// other backslashes stand as they are.
std::vector<std::wstring> split_command_line(std::wstring_view line) {
    std::vector<std::wstring> args;
    std::size_t i = 0;
    std::wstring program;
    if (i < line.size() && line[i] == L'"') {
        for (++i; i < line.size() && line[i] != L'"'; ++i) program.push_back(line[i]);
        if (i < line.size()) ++i;
    } else {
        for (; i < line.size() && line[i] != L' ' && line[i] != L'\t'; ++i) program.push_back(line[i]);
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
        if (i >= line.size()) return args;
        std::wstring arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
            if (i < line.size() && line[i] == L'"') {
                arg.append(backslashes / 2, L'\\');
                if (backslashes % 2 == 1) {
                    arg.push_back(L'"');
                } else if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    arg.push_back(L'"');  // "" inside quotes: a literal quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, L'\\');
                if (i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t'))) arg.push_back(line[i++]);
            }
        }
        args.push_back(arg);
    }
}

void check_game(const std::vector<std::string>& args) {
    const std::string settings = mr::prescan_settings_option(args);
    FUZZ_CHECK(settings.empty() || is_argument(args, settings), settings);
    mr::AppState app;
    mr::LaunchOptions launch;
    const std::optional<std::string> refused = mr::parse_options(args, app, launch);
    if (refused) {
        FUZZ_CHECK(!refused->empty() && refused->back() == '\n', *refused);
        const bool unknown = mr::fuzz::starts_with(*refused, "unknown option ");
        FUZZ_CHECK(unknown || mr::fuzz::starts_with(*refused, "bad value "), *refused);
        const std::string named = refused->substr(unknown ? 15 : 10);
        FUZZ_CHECK(std::any_of(args.begin() + 2, args.end(), [&](const std::string& a) { return named.starts_with(a + " "); }),
                   *refused);
    }
    FUZZ_CHECK(one_of(app.draw_distance, {1, 2, 4, 8}), std::to_string(app.draw_distance));
    FUZZ_CHECK(one_of(app.target_fps, {30, 60}));
    FUZZ_CHECK(app.render_scale >= 1 && app.render_scale <= 4);
    FUZZ_CHECK(app.volume >= 0 && app.volume <= 100);
    FUZZ_CHECK(one_of(app.hud_scale, {75, 100, 125, 150}), std::to_string(app.hud_scale));
    FUZZ_CHECK(one_of(app.fov, {55, 60, 64, 70, 75, 80, 85, 90, 95, 100}), std::to_string(app.fov));
    if (!refused && args.size() > 3) mr::fuzz::reached();
}

void check_launcher(const std::vector<std::wstring>& args) {
    const mr::LauncherRequest r = mr::parse_launcher_args(args);
    FUZZ_CHECK(r.args == args);
    for (const std::wstring* named : {&r.image, &r.result_file, &r.data_folder, &r.layout_output, &r.update_stage})
        FUZZ_CHECK(named->empty() || is_argument(args, *named));
    if (r.mode == mr::LauncherMode::selftest) FUZZ_CHECK(args[0] == L"--selftest");
    if (r.mode == mr::LauncherMode::layoutcheck) FUZZ_CHECK(args[0] == L"--layoutcheck");
    if (r.mode == mr::LauncherMode::update_cli) {
        const mr::UpdateCliOptions o = mr::parse_update_cli_args(args);
        for (const std::wstring* named : {&o.command, &o.output, &o.data_folder, &o.channel})
            FUZZ_CHECK(named->empty() || is_argument(args, *named));
        for (const std::wstring& a : o.relaunch_args) FUZZ_CHECK(is_argument(args, a));
        if (!o.command.empty()) mr::fuzz::reached();
    }
    if (r.mode != mr::LauncherMode::window || r.update_done) mr::fuzz::reached();
}

void check_updater(const std::vector<std::wstring>& args) {
    const mr::updater::UpdaterRequest r = mr::updater::parse_updater_args(args);
    for (const std::wstring* named : {&r.install, &r.stage}) FUZZ_CHECK(named->empty() || is_argument(args, *named));
    for (const std::wstring& a : r.relaunch_args) FUZZ_CHECK(is_argument(args, a));
    if (mr::updater::request_complete(r)) mr::fuzz::reached();

    // The restart line: the program, --update-done, then the arguments.
    const std::vector<std::wstring> restart =
        split_command_line(mr::updater::relaunch_command_line(L"C:\\Morvex Ridge\\MorvexRidgeLauncher.exe", args));
    FUZZ_CHECK(restart.size() == args.size() + 2 && restart[1] == L"--update-done" &&
                   std::equal(args.begin(), args.end(), restart.begin() + 2),
               "the restart line splits differently");
}

// The hand-over line of the launcher, with the installation and the stage taken from the first
// two arguments, the target version from the third (as the release list gives it) and the others
// as relaunch arguments, parsed by the updater.
void check_handover(const std::vector<std::wstring>& args, const std::vector<std::string>& utf8) {
    if (args.size() < 3) return;
    const mr::update::ReleaseVersion to = mr::update::parse_version(utf8[2]);
    if (!to.valid) return;
    const std::vector<std::wstring> relaunch(args.begin() + 3, args.end());
    const std::wstring line = mr::updater_command_line(L"C:\\Temp\\MorvexRidgeUpdater.exe", args[0], args[1],
                                                       mr::update::kInstalledVersionText, to.to_string(), 4242,
                                                       relaunch);
    const std::vector<std::wstring> split = split_command_line(line);
    const mr::updater::UpdaterRequest r =
        mr::updater::parse_updater_args(std::vector<std::wstring>(split.begin() + 1, split.end()));
    FUZZ_CHECK(r.apply && r.relaunch && r.wait_pid == 4242);
    FUZZ_CHECK(r.install == args[0] && r.stage == args[1], "the folders came back otherwise");
    FUZZ_CHECK(r.from == mr::update::kInstalledVersionText && r.to == to.to_string(), r.to);
    std::vector<std::wstring> expected = relaunch;
    expected.push_back(L"--update-stage");
    expected.push_back(args[1]);
    FUZZ_CHECK(r.relaunch_args == expected, "the relaunch arguments came back otherwise");
    mr::fuzz::reached();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0) continue;
        if (i < size || i > from) args.emplace_back(reinterpret_cast<const char*>(data) + from, i - from);
        from = i + 1;
    }
    std::vector<std::wstring> wide;
    for (const std::string& a : args) wide.push_back(mr::utf8_to_utf16(a));

    check_game(args);
    check_launcher(wide);
    check_updater(wide);
    check_handover(wide, args);
    return 0;
}
