/*
 * Writes small logs and settings files to a temporary folder and compares the text taken from them
 * with exact strings. The first tests cover the helpers for log tails, the last game position and
 * the adapter names. The report tests fill BugReportFacts through facts_in, change some fields and
 * search the finished report, whose own lines end in CR LF while text taken from files ends in LF.
 */
#include "launcher/bug_report.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using mr::test::TempDir;

// Each line, the last included, ends with eol, so a count of 80 gives exactly 80 complete lines.
std::string numbered_lines(int count, const char* eol) {
    std::string s;
    for (int i = 1; i <= count; ++i) s += "line " + std::to_string(i) + eol;
    return s;
}

TEST(TailLines, HundredLineCrashLogKeepsTheLastEightyWithLf) {
    TempDir dir("tail");
    for (const char* eol : {"\n", "\r\n"}) {
        const auto p = dir.write("mr_view_crash.log", numbered_lines(100, eol));
        std::string expected = "(... 20 earlier lines left out)\n";
        for (int i = 21; i <= 100; ++i) expected += "line " + std::to_string(i) + "\n";
        EXPECT_EQ(mr::tail_lines(p, 80), expected) << (eol[0] == '\r' ? "CR LF" : "LF");
    }
}

TEST(TailLines, ShortMissingAndEmptyFiles) {
    TempDir dir("tail2");
    // A last line without a line end gains one.
    EXPECT_EQ(mr::tail_lines(dir.write("a.log", "one\r\ntwo"), 80), "one\ntwo\n");
    // Exactly 80 lines fit the limit, so no note about earlier lines comes first.
    EXPECT_EQ(mr::tail_lines(dir.write("b.log", numbered_lines(80, "\n")), 80), numbered_lines(80, "\n"));
    EXPECT_EQ(mr::tail_lines(dir / "missing.log", 80), "(none)\n");
    EXPECT_EQ(mr::tail_lines(dir.write("empty.log", ""), 80), "(empty)\n");
}

TEST(LastSessionLine, TakesTheLastPositionLine) {
    TempDir dir("session");
    const auto log =
        dir.write("session_x.log",
                  "game: title: NEW GAME\r\nsession 10:00:01: title\r\nsession\r\n"
                  "session 10:05:00: round 1 mission 2 (stage 3), in mission\r\naudio: off (x)\r\n");
    // The search passes over the later audio line, and the CR is not part of the result.
    EXPECT_EQ(mr::last_session_line(log), "session 10:05:00: round 1 mission 2 (stage 3), in mission");
    EXPECT_EQ(mr::last_session_line(dir.write("none.log", "game: boot\n")), "(not reached)");
    EXPECT_EQ(mr::last_session_line(dir / "missing.log"), "(not reached)");
}

TEST(DisplayAdapters, EachNameOnce) {
    // Blank names are dropped and the others keep the order in which they first appear.
    EXPECT_EQ(mr::join_adapter_names({"GPU A", "", "GPU A", "GPU B"}), "GPU A; GPU B");
    EXPECT_EQ(mr::join_adapter_names({"", ""}), "(unknown)");
    EXPECT_EQ(mr::join_adapter_names({}), "(unknown)");
}

// Leaves the disc state, image and session log unset, so a report from these facts alone shows the
// texts for an unverified disc and no session. The crash log and settings file are looked up in
// exe_folder, here the test's own folder.
mr::BugReportFacts facts_in(const TempDir& dir) {
    mr::BugReportFacts f;
    f.reason = "the game closed unexpectedly (exit code 0xC0000005)";
    f.game_build = "mr_view 1.0.1-rc6.11 (RC6 Build 11) - Tarvel Morvex Ridge Reworked (native PC port) - x";
    f.windows_major = 10;
    f.windows_build = 19045;
    f.logical_cpus = 8;
    f.memory_mb = 16384;
    f.display_adapters = "GPU A";
    f.exe_folder = dir.path();
    return f;
}

TEST(BugReportText, WithoutSessionLogEndsWithTheSessionHeading) {
    TempDir dir("report");
    auto f = facts_in(dir);
    dir.write("mr_view_settings.ini", "fps=60\r\n");
    const std::string t = mr::bug_report_text(f);
    const std::string header = "TARVEL MORVEX RIDGE REWORKED RC6 Build 11 - BUG REPORT\r\n";
    EXPECT_EQ(t.substr(0, header.size()), header);
    EXPECT_NE(t.find("\r\n" + std::string(54, '=') + "\r\n\r\nPlease fill in"), std::string::npos);
    EXPECT_NE(t.find("1. What happened?\r\n   \r\n\r\n2. What"), std::string::npos);
    EXPECT_NE(t.find("Report reason: the game closed unexpectedly (exit code 0xC0000005)\r\n"
                     "Launcher: 1.0.1-rc6.11\r\nGame build: mr_view 1.0.1"),
              std::string::npos);
    EXPECT_NE(t.find("System: Windows 10.0 build 19045, 8 logical CPUs, 16384 MB RAM\r\n"
                     "Display adapter(s): GPU A\r\nDisc: not verified, image file name: \r\n"
                     "Last game session: (none)\r\nLast known game position: (none)\r\n\r\n"
                     "--- crash log (mr_view_crash.log, last 80 lines) ---\r\n(none)\n"
                     "\r\n--- display settings (mr_view_settings.ini) ---\r\nfps=60\n"),
              std::string::npos);
    // Without a session log nothing follows this heading, whereas the missing crash log above
    // still prints (none).
    const std::string tail = "\r\n--- last session log (last 200 lines) ---\r\n";
    ASSERT_GE(t.size(), tail.size());
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
}

TEST(BugReportText, NamesTheNewestSessionLogAndItsPosition) {
    TempDir dir("report2");
    auto f = facts_in(dir);
    f.reason.clear();
    f.disc_verified = true;
    // The test writes no such file; the report shows the name from the path and leaves out the
    // folder.
    f.image = dir / "images" / "Morvex Ridge.iso";
    f.newest_session_log =
        dir.write("logs/session_2026-10-21_17-00-00.log", "session 17:00:05: title\ngame: bye\n");
    const std::string t = mr::bug_report_text(f);
    EXPECT_EQ(t.find("Report reason:"), std::string::npos);
    // The position is the title line, because the later "game: bye" is not a session line.
    EXPECT_NE(t.find("Disc: verified US retail disc (SLUS-90741), image file name: Morvex Ridge.iso\r\n"
                     "Last game session: session_2026-10-21_17-00-00.log\r\n"
                     "Last known game position: session 17:00:05: title\r\n\r\n"),
              std::string::npos);
    const std::string tail =
        "--- last session log (last 200 lines) ---\r\nsession 17:00:05: title\ngame: bye\n";
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
}

TEST(BugReportText, StatusTexts) {
    EXPECT_EQ(mr::bug_report_file_name(L"2026-10-21_17-00-00"), L"BugReport_2026-10-21_17-00-00.txt");
    EXPECT_EQ(
        mr::bug_report_written_text(L"BugReport_x.txt"),
        L"Bug report written: BugReport_x.txt\r\n(in the \"Bug Reports\" folder). Fill in the questions at "
        L"the top and attach it to a GitHub issue.");
    // The Windows error goes into the text as a plain decimal number.
    EXPECT_EQ(mr::bug_report_failed_text(L"BugReport_x.txt", 5),
              L"The bug report could not be written (BugReport_x.txt, Windows error 5).");
}

}  // namespace
