// The update command-line mode's options, lines and exit codes, with stand-in
// steps.
#include "launcher/update_cli.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace mr;
using namespace mr::update;

TEST(UpdateCliArgs, ScanLastWinsAndMissingValues) {
    const UpdateCliOptions a =
        parse_update_cli_args({L"--update-done", L"--update-cli", L"install", L"out.txt", L"--channel",
                               L"stable", L"--channel", L"preview", L"--data", L"D", L"--relaunch-arg",
                               L"x y", L"--close-game", L"--relaunch-arg", L"--z", L"--data"});
    EXPECT_EQ(a.command, L"install");
    EXPECT_EQ(a.output, L"out.txt");
    EXPECT_EQ(a.channel, L"preview");
    EXPECT_EQ(a.data_folder, L"D");
    EXPECT_TRUE(a.close_game);
    EXPECT_EQ(a.relaunch_args, (std::vector<std::wstring>{L"x y", L"--z"}));

    for (const auto& args :
         {std::vector<std::wstring>{L"--update-cli"}, std::vector<std::wstring>{L"--update-cli", L"x"}}) {
        const UpdateCliOptions o = parse_update_cli_args(args);
        EXPECT_EQ(o.command, L"");
        EXPECT_EQ(o.output, L"");
    }
    // A value that looks like an option is still the value.
    EXPECT_EQ(parse_update_cli_args({L"--update-cli", L"--data", L"o", L"--data"}).command, L"--data");
}

ReleaseQuery query_with(const char* version) {
    ReleaseQuery q;
    q.ok = true;
    ReleaseInfo r;
    r.version = parse_version(version);
    q.releases.push_back(r);
    q.chosen = 0;
    q.newer = r.version.compare(installed_version()) > 0;
    return q;
}

struct Fake {
    std::vector<std::string> lines;
    std::int32_t settings_channel = kPreviewChannel;
    std::int32_t asked_channel = -1;
    ReleaseQuery query = query_with("1.0.1-rc7.2");
    bool stage_ok = true;
    bool install_ok = true;
    std::vector<std::uint32_t> games;
    bool close_ok = true;
    bool updater_ok = true;
    int downloads = 0, closes = 0;
    // What start_updater was given.
    std::wstring updater_temp, updater_stage;
    std::string updater_version;
    std::vector<std::wstring> updater_args;
    // What remove_stage was given, one entry per call.
    std::vector<std::wstring> removed;

    UpdateCliServices services() {
        UpdateCliServices s;
        s.write = [this](const std::string& line) { lines.push_back(line); };
        s.read_update_result = [] { return std::vector<std::string>{"ok", "Installed.", "from 1 to 2"}; };
        s.settings_channel = [this] { return settings_channel; };
        s.query = [this](std::int32_t channel) {
            asked_channel = channel;
            return query;
        };
        s.download_and_stage = [this](const ReleaseInfo&, std::wstring& temp, std::wstring& stage,
                                      std::string& error, const DownloadProgress& progress) {
            ++downloads;
            progress(100, 300);
            progress(300, 300);
            if (!stage_ok) {
                error = "SHA256SUMS.txt is too large";
                return false;
            }
            temp = L"C:\\T";
            stage = L"C:\\T\\stage";
            return true;
        };
        s.check_install_folder = [this](std::string& error) {
            if (!install_ok) error = "the installation is inside a development workspace";
            return install_ok;
        };
        s.find_games = [this] { return games; };
        s.close_games = [this](const std::vector<std::uint32_t>&) {
            ++closes;
            return close_ok;
        };
        s.start_updater = [this](const ReleaseInfo& release, const std::wstring& temp,
                                 const std::wstring& stage, const std::vector<std::wstring>& relaunch_args,
                                 std::string& error) {
            updater_temp = temp;
            updater_stage = stage;
            updater_version = release.version.to_string();
            updater_args = relaunch_args;
            if (!updater_ok) error = "the updater could not be started";
            return updater_ok;
        };
        s.remove_stage = [this](const std::wstring& temp, const std::wstring& stage) {
            removed.push_back(temp + L"|" + stage);
        };
        return s;
    }
};

using Lines = std::vector<std::string>;

TEST(UpdateCli, ProtocolAndExitCodes) {
    struct Row {
        const char* name;
        std::vector<std::wstring> args;
        void (*setup)(Fake&);
        int code;
        Lines lines;
    } rows[] = {
        {"report",
         {L"--update-cli", L"report", L"o"},
         [](Fake&) {},
         0,
         {"launcher 1.0.1-rc6.11", "update-result ok", "update-result Installed.",
          "update-result from 1 to 2"}},
        {"check",
         {L"--update-cli", L"check", L"o"},
         [](Fake&) {},
         0,
         {"launcher 1.0.1-rc6.11", "channel preview", "latest 1.0.1-rc7.2",
          "result available 1.0.1-rc7.2 RC7 Build 2"}},
        {"no output file still checks",
         {L"--update-cli"},
         [](Fake&) {},
         0,
         {"launcher 1.0.1-rc6.11", "channel preview", "latest 1.0.1-rc7.2",
          "result available 1.0.1-rc7.2 RC7 Build 2"}},
        {"Preview falls back to the settings",
         {L"--update-cli", L"check", L"o", L"--channel", L"Preview"},
         [](Fake& f) { f.settings_channel = kStableChannel; },
         0,
         {"launcher 1.0.1-rc6.11", "channel stable", "latest 1.0.1-rc7.2",
          "result available 1.0.1-rc7.2 RC7 Build 2"}},
        {"up to date",
         {L"--update-cli", L"check", L"o"},
         [](Fake& f) { f.query = query_with("1.0.1-rc6.11"); },
         0,
         {"launcher 1.0.1-rc6.11", "channel preview", "latest 1.0.1-rc6.11", "result up-to-date"}},
        {"nothing chosen",
         {L"--update-cli", L"install", L"o"},
         [](Fake& f) {
             f.query = ReleaseQuery{};
             f.query.ok = true;
         },
         0,
         {"launcher 1.0.1-rc6.11", "channel preview", "result up-to-date"}},
        {"offline",
         {L"--update-cli", L"check", L"o"},
         [](Fake& f) {
             f.query = ReleaseQuery{};
             f.query.offline = true;
             f.query.error = "no connection to 127.0.0.1";
         },
         1,
         {"launcher 1.0.1-rc6.11", "channel preview", "result offline no connection to 127.0.0.1"}},
        {"rate-limited",
         {L"--update-cli", L"check", L"o"},
         [](Fake& f) {
             f.query = ReleaseQuery{};
             f.query.rate_limited = true;
             f.query.error = "GitHub's request limit was reached; try again later";
         },
         1,
         {"launcher 1.0.1-rc6.11", "channel preview",
          "result rate-limited GitHub's request limit was reached; try again "
          "later"}},
        {"unavailable",
         {L"--update-cli", L"check", L"o"},
         [](Fake& f) {
             f.query = ReleaseQuery{};
             f.query.error = "the server answered 404";
         },
         1,
         {"launcher 1.0.1-rc6.11", "channel preview", "result unavailable the server answered 404"}},
        {"staging fails",
         {L"--update-cli", L"install", L"o"},
         [](Fake& f) { f.stage_ok = false; },
         2,
         {"launcher 1.0.1-rc6.11", "channel preview", "latest 1.0.1-rc7.2",
          "result available 1.0.1-rc7.2 RC7 Build 2", "install-error SHA256SUMS.txt is too large"}},
        {"refused folder",
         {L"--update-cli", L"install", L"o"},
         [](Fake& f) { f.install_ok = false; },
         5,
         {"launcher 1.0.1-rc6.11", "channel preview", "latest 1.0.1-rc7.2",
          "result available 1.0.1-rc7.2 RC7 Build 2", "staged C:\\T\\stage (300 bytes downloaded)",
          "install-refused the installation is inside a development workspace"}},
        {"game running",
         {L"--update-cli", L"install", L"o"},
         [](Fake& f) {
             f.games = {7, 9};
         },
         4,
         {"launcher 1.0.1-rc6.11", "channel preview", "latest 1.0.1-rc7.2",
          "result available 1.0.1-rc7.2 RC7 Build 2", "staged C:\\T\\stage (300 bytes downloaded)",
          "game-running 2", "install-waiting the game is running"}},
        {"game not closed",
         {L"--update-cli", L"install", L"o", L"--close-game"},
         [](Fake& f) {
             f.games = {7};
             f.close_ok = false;
         },
         4,
         {"launcher 1.0.1-rc6.11", "channel preview", "latest 1.0.1-rc7.2",
          "result available 1.0.1-rc7.2 RC7 Build 2", "staged C:\\T\\stage (300 bytes downloaded)",
          "game-running 1", "install-waiting the game is running"}},
        {"game closed, then the updater starts",
         {L"--update-cli", L"install", L"o", L"--close-game"},
         [](Fake& f) { f.games = {7}; },
         0,
         {"launcher 1.0.1-rc6.11", "channel preview", "latest 1.0.1-rc7.2",
          "result available 1.0.1-rc7.2 RC7 Build 2", "staged C:\\T\\stage (300 bytes downloaded)",
          "game-running 1", "game-closed", "updater-started"}},
        {"updater starts",
         {L"--update-cli", L"install", L"o"},
         [](Fake&) {},
         0,
         {"launcher 1.0.1-rc6.11", "channel preview", "latest 1.0.1-rc7.2",
          "result available 1.0.1-rc7.2 RC7 Build 2", "staged C:\\T\\stage (300 bytes downloaded)",
          "updater-started"}},
        {"updater does not start",
         {L"--update-cli", L"install", L"o"},
         [](Fake& f) { f.updater_ok = false; },
         2,
         {"launcher 1.0.1-rc6.11", "channel preview", "latest 1.0.1-rc7.2",
          "result available 1.0.1-rc7.2 RC7 Build 2", "staged C:\\T\\stage (300 bytes downloaded)",
          "install-error the updater could not be started"}},
    };
    for (const Row& r : rows) {
        Fake f;
        r.setup(f);
        EXPECT_EQ(run_update_cli(parse_update_cli_args(r.args), f.services()), r.code) << r.name;
        EXPECT_EQ(f.lines, r.lines) << r.name;
    }
}

// An install cut short is repaired before anything else: "report" then prints the repair's result,
// and a check or an install begins on the repaired installation.
TEST(UpdateCli, TheRepairOfAnInstallCutShortRunsFirst) {
    for (const wchar_t* command : {L"report", L"check", L"install"}) {
        Fake f;
        std::vector<std::string> events;
        std::vector<std::string> result = {"ok", "Installed.", "from 1 to 2"};
        UpdateCliServices s = f.services();
        s.repair_interrupted_install = [&] {
            events.push_back("repair");
            result = {"rolledback", "an interrupted update was undone", "from ? to ?"};
        };
        s.read_update_result = [&] {
            events.push_back("read");
            return result;
        };
        const auto query = s.query;
        s.query = [&](std::int32_t channel) {
            events.push_back("query");
            return query(channel);
        };
        run_update_cli(parse_update_cli_args({L"--update-cli", command, L"o"}), s);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), "repair");
        EXPECT_EQ(std::count(events.begin(), events.end(), "repair"), 1);
        if (std::wstring(command) == L"report") {
            EXPECT_EQ(f.lines,
                      (Lines{"launcher 1.0.1-rc6.11", "update-result rolledback",
                             "update-result an interrupted update was undone", "update-result from ? to ?"}));
        }
    }
}

// A refused install leaves no stage that nothing would take; a stage the updater was given, or
// could still be given, stays.
TEST(UpdateCli, ARefusedInstallRemovesItsStage) {
    struct Row {
        const char* name;
        std::vector<std::wstring> args;
        void (*setup)(Fake&);
        int code;
        bool removed;
    } rows[] = {
        {"refused folder", {L"--update-cli", L"install", L"o"}, [](Fake& f) { f.install_ok = false; },
         kUpdateCliRefused, true},
        {"game running", {L"--update-cli", L"install", L"o"}, [](Fake& f) { f.games = {7}; },
         kUpdateCliGameRunning, true},
        {"game not closed", {L"--update-cli", L"install", L"o", L"--close-game"},
         [](Fake& f) {
             f.games = {7};
             f.close_ok = false;
         },
         kUpdateCliGameRunning, true},
        {"updater started", {L"--update-cli", L"install", L"o"}, [](Fake&) {}, kUpdateCliOk, false},
        {"game closed, updater started", {L"--update-cli", L"install", L"o", L"--close-game"},
         [](Fake& f) { f.games = {7}; }, kUpdateCliOk, false},
        {"staging failed", {L"--update-cli", L"install", L"o"}, [](Fake& f) { f.stage_ok = false; },
         kUpdateCliInstallError, false},
    };
    for (const Row& r : rows) {
        Fake f;
        r.setup(f);
        EXPECT_EQ(run_update_cli(parse_update_cli_args(r.args), f.services()), r.code) << r.name;
        EXPECT_EQ(f.removed, r.removed ? std::vector<std::wstring>{L"C:\\T|C:\\T\\stage"}
                                       : std::vector<std::wstring>{})
            << r.name;
    }
}

TEST(UpdateCli, ChannelOptionAndCheckInstallsNothing) {
    Fake f;
    f.settings_channel = kStableChannel;
    run_update_cli(parse_update_cli_args({L"--update-cli", L"check", L"o", L"--channel", L"preview"}),
                   f.services());
    EXPECT_EQ(f.asked_channel, kPreviewChannel);
    EXPECT_EQ(f.downloads, 0);
    Fake g;
    run_update_cli(parse_update_cli_args({L"--update-cli", L"x", L"o", L"--channel", L"stable"}),
                   g.services());
    EXPECT_EQ(g.asked_channel, kStableChannel);
    EXPECT_EQ(g.downloads, 0);
    Fake h;
    h.games = {1};
    run_update_cli(parse_update_cli_args({L"--update-cli", L"install", L"o"}), h.services());
    EXPECT_EQ(h.closes, 0) << "games are closed only with --close-game";
    EXPECT_TRUE(h.updater_stage.empty()) << "no updater while a game runs";
}

TEST(UpdateCli, UpdaterGetsTheStagedFoldersReleaseAndRelaunchArguments) {
    Fake f;
    EXPECT_EQ(run_update_cli(parse_update_cli_args({L"--relaunch-arg", L"a b", L"--update-cli", L"install",
                                                    L"o", L"--relaunch-arg", L"c\\"}),
                             f.services()),
              kUpdateCliOk);
    EXPECT_EQ(f.updater_temp, L"C:\\T");
    EXPECT_EQ(f.updater_stage, L"C:\\T\\stage");
    EXPECT_EQ(f.updater_version, "1.0.1-rc7.2");
    EXPECT_EQ(f.updater_args, (std::vector<std::wstring>{L"a b", L"c\\"}));
}

}  // namespace
