// The crash log's Windows code in a real process. Run with "--crash <case>", the program installs
// the game program's crash filter and fails in the way the case names, through the same handler
// that mr_view's main uses; the script beside this file checks the entries, the exit codes and
// dismisses the message box. Without arguments it runs the GoogleTest cases below.
#include "game/host/crash_log.hpp"
#include "game/host/win/host_platform_win.hpp"
#include "game/host/win/crash_log_win.hpp"
#include "game/machine/game_file_error.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/win/message_box_watcher.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

volatile int g_sink = 0;

__attribute__((noinline)) int crash_deep(int depth) {
    if (depth == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 0;
    }
    const int below = crash_deep(depth - 1);
    g_sink = g_sink + below;
    return below + depth;
}

mr::SessionPosition campaign(int round, int mission) {
    mr::SessionPosition p;
    p.phase = 3;
    p.round = round;
    p.mission = mission;
    return p;
}

mr::SessionPosition in_mission(int round, int mission, int stage) {
    mr::SessionPosition p = campaign(round, mission);
    p.phase = 4;
    p.mission_running = true;
    p.stage = stage;
    return p;
}

void set_session(const mr::SessionPosition& p) { mr::update_session_line(&p, stdout); }

int crash_case(const std::string& which) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    mr::install_crash_filter(mr::program_module_path());
    if (which == "cpp-exception") {
        set_session(campaign(1, 5));
        return mr::run_guarded([]() -> int { throw std::runtime_error("disc archive unreadable: CDA.PAK"); });
    }
    if (which == "access-violation") {
        set_session(campaign(0, 2));
        set_session(in_mission(0, 2, 12));
        return mr::run_guarded([] { return crash_deep(60); });
    }
    if (which == "no-session") {
        return mr::run_guarded([] { return crash_deep(0); });
    }
    if (which == "thread-violation") {
        set_session(in_mission(2, 7, 30));
        return mr::run_guarded([] {
            std::thread worker([] { crash_deep(3); });
            // The main thread keeps changing the session text while the worker crashes.
            for (int i = 0; i < 100000; ++i) set_session(i % 2 ? in_mission(2, 7, 30) : in_mission(2, 7, 31));
            worker.join();
            return 0;
        });
    }
    std::fprintf(stderr, "unknown crash case %s\n", which.c_str());
    return 3;
}

// ---- in-process cases ----

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CrashStackWalk, WritesNumberedFramesToTheFile) {
    mr::test::TempDir dir("stackwalk");
    const auto path = dir / "walk.log";
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CONTEXT context{};
    RtlCaptureContext(&context);
    mr::crash_stack_walk(file, context);
    CloseHandle(file);
    const std::string text = read_all(path);
    static const std::regex frame(R"(  #(\d+) [0-9A-Fa-f]+ \S.*\+0x[0-9a-f]+ .*:\d+\n)");
    int count = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), frame), end; it != end; ++it) {
        EXPECT_EQ(std::stoi((*it)[1]), count);
        ++count;
    }
    EXPECT_GE(count, 2);
    EXPECT_LE(count, 40);
    // Nothing but frame lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), count);
}

TEST(CrashFilter, ProgramPathGivesTheLogBesideIt) {
    const auto program = mr::program_module_path();
    EXPECT_EQ(program.filename(), "mr_win_crashlog.exe");
    EXPECT_EQ(mr::crash_log_path(program), program.parent_path() / "mr_win_crashlog_crash.log");
}

// The box of an error in the game's data names the file and what the player can do; that of any
// other error does not.
TEST(CrashBox, NamesTheGameFileOfADataError) {
    struct Case {
        std::function<int()> body;
        std::wstring text;
    } cases[] = {
        {[]() -> int {
             throw mr::GameFileError("VCINFO00.IK missing from the retail directory", "VCINFO00.IK");
         },
         L"mr_view stopped: VCINFO00.IK missing from the retail directory\n\nThe game file VCINFO00.IK could "
         L"not be "
         L"read as the game expects it. The disc image, or the game files the launcher copied from it, may "
         L"be "
         L"damaged: run the launcher's disc check again.\n\nDetails were written to mr_view_crash.log beside "
         L"the "
         L"executable."},
        {[]() -> int { throw std::logic_error("a fault of the program"); },
         L"mr_view stopped: a fault of the program\n\nDetails were written to mr_view_crash.log beside the "
         L"executable."},
    };
    for (const Case& c : cases) {
        mr::test::MessageBoxWatcher watcher(L"Morvex Ridge");
        EXPECT_EQ(mr::run_guarded(c.body), 1);
        // run_guarded returns once its box was answered.
        EXPECT_EQ(watcher.finish(), c.text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--crash") == 0) return crash_case(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
