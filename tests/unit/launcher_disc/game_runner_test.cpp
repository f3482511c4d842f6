/*
 * Checks the launcher's handling of game runs: which session logs it lists and keeps, when a
 * finished run counts as a crash, the texts shown for one, and the command line that starts the
 * game. The file tests build their own temporary folder, call the launcher's function on its path
 * and compare what is left or returned. The crash rule takes plain numbers, so its table needs
 * neither a process nor a file.
 */
#include "launcher/game_runner.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using mr::test::TempDir;

// The month grows with i, so the names sort in the order of i: 0 gives 2026-01-01_17-00-00 and 14
// gives 2026-15-06_17-00-04. Months past 12 are no real dates; only the text order matters. Day
// and seconds are kept to one digit by the remainders, which keeps the width fixed.
std::string stamp(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2026-%02d-0%d_17-00-0%d", 1 + i, 1 + i % 9, i % 10);
    return buf;
}

TEST(SessionLogs, ListsOnlySessionLogsInCreationOrder) {
    TempDir dir("logs");
    // Written newest first, so the expected order can only come from the timestamp in the name,
    // not from the order of writing.
    dir.write("session_2026-02-01_00-00-00.log", "b");
    dir.write("session_2026-01-01_00-00-00.log", "a");
    dir.write("session_2026-03-01_00-00-00.txt", "not a log");
    dir.write("Session_2026-03-01_00-00-00.log", "other case");
    dir.write("update_2026-03-01_00-00-00.log", "other log");
    dir.write("session_2026-03-01_00-00-00.LOG", "other case");
    const auto logs = mr::session_logs(dir.path());
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].filename(), "session_2026-01-01_00-00-00.log");
    EXPECT_EQ(logs[1].filename(), "session_2026-02-01_00-00-00.log");
    EXPECT_TRUE(mr::session_logs(dir / "missing").empty());
}

struct RotationCase {
    int present;
    int remaining;  // before the new log is made
};

class Rotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(Rotation, KeepsTheNewestTen) {
    TempDir dir("rotate");
    for (int i = 0; i < GetParam().present; ++i) dir.write("session_" + stamp(i) + ".log", "x");
    dir.write("keep.txt", "other files stay");
    mr::rotate_session_logs(dir.path());
    const auto logs = mr::session_logs(dir.path());
    // Must stop the test on a mismatch, because the loop below indexes logs up to this count.
    ASSERT_EQ(static_cast<int>(logs.size()), GetParam().remaining);
    // The oldest went: the survivors are the newest ones.
    for (int k = 0; k < GetParam().remaining; ++k) {
        // Skips the deleted oldest logs: with 12 present and 10 remaining, k = 0 expects stamp(2).
        const int i = GetParam().present - GetParam().remaining + k;
        EXPECT_EQ(logs[k].filename(), "session_" + stamp(i) + ".log");
    }
    EXPECT_TRUE(fs::exists(dir / "keep.txt"));
}

INSTANTIATE_TEST_SUITE_P(Counts, Rotation,
                         ::testing::Values(RotationCase{0, 0}, RotationCase{9, 9}, RotationCase{10, 10},
                                           RotationCase{11, 10}, RotationCase{12, 10}, RotationCase{15, 10}));

TEST(SessionLogs, NameUsesTheTimestamp) {
    EXPECT_EQ(mr::session_log_name(L"2026-10-21_17-00-00"), L"session_2026-10-21_17-00-00.log");
}

struct CrashCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::uint32_t exit_code;
    std::uint64_t size_at_start;
    std::uint64_t size_at_end;
    bool crashed;
};

class CrashRule : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashRule, ExitCodeOrChangedCrashLog) {
    const auto& c = GetParam();
    // Either sign is enough: a nonzero exit code, or a log size that differs in either direction,
    // so 120 to 0 counts too.
    EXPECT_EQ(mr::game_run_crashed(c.exit_code, c.size_at_start, c.size_at_end), c.crashed);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashRule,
                         ::testing::Values(CrashCase{"clean", 0, 120, 120, false},
                                           CrashCase{"no_log_before_or_after", 0, 0, 0, false},
                                           CrashCase{"grown_log_exit_0", 0, 120, 500, true},
                                           CrashCase{"deleted_log", 0, 120, 0, true},
                                           CrashCase{"exit_code_1", 1, 0, 0, true},
                                           CrashCase{"access_violation", 0xC0000005u, 5, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrashRule, CrashLogSizeOfTheExeFolder) {
    TempDir dir("crash");
    // A missing log reads as size 0, not as an error.
    EXPECT_EQ(mr::crash_log_size(dir.path()), 0u);
    dir.write("mr_view_crash.log", "crash: exception 0xC0000005\n");
    // 27 characters and one newline byte.
    EXPECT_EQ(mr::crash_log_size(dir.path()), 28u);
}

TEST(CrashRule, TextsShowEightUpperCaseDigits) {
    EXPECT_EQ(mr::crash_status_text(0xC0000005u), L"The game closed unexpectedly (exit code 0xC0000005).");
    EXPECT_EQ(mr::crash_status_text(0), L"The game closed unexpectedly (exit code 0x00000000).");
    EXPECT_EQ(mr::crash_report_reason(0x1Au), "the game closed unexpectedly (exit code 0x0000001A)");
}

TEST(GameCommandLine, QuotesThePathsAndPassesTheVolume) {
    EXPECT_EQ(mr::game_command_line(fs::path("C:/My Games/mr_view.exe"), fs::path("C:/Data/disc"), 75,
                                    fs::path("C:/Data/launcher.ini")),
              L"\"C:/My Games/mr_view.exe\" \"C:/Data/disc\" --game --volume 75 --volume-file "
              L"\"C:/Data/launcher.ini\"");
}

}  // namespace
