/*
 * Checks the updater's pure helpers, from its command line to the texts it leaves behind. The
 * arguments are parsed into a request, which is then tested for completeness and has its version
 * texts checked before they may name a backup folder. Further tests pin the folder name, the
 * result text, the exit codes and the command line that starts the launcher again. The last one
 * uses real folders in a temporary directory to check which stage folder may be removed.
 */
#include <gtest/gtest.h>

#include "common/text.hpp"
#include "tests/support/temp_dir.hpp"
#include "updater/updater_request.hpp"

#include <filesystem>

namespace mr::updater {
namespace {

namespace fs = std::filesystem;

TEST(UpdaterArgs, ExactOptionsLaterWinsRelaunchArgsAdd) {
    // The upper-case --APPLY and the lone word stray match no option and are passed over without
    // an error. The second --stage replaces S1, while each --relaunch-arg adds to the list in
    // order.
    const UpdaterRequest r =
        parse_updater_args({L"--install", L"C:\\A",  L"--APPLY",        L"--apply", L"--stage",
                            L"S1",        L"--from", L"1.0.1-rc6.11",   L"--to",    L"1.0.2",
                            L"--stage",   L"S2",     L"--relaunch-arg", L"a b",     L"--wait-pid",
                            L"1234",      L"stray",  L"--relaunch-arg", L"c\\",     L"--relaunch",
                            L"--install"});
    EXPECT_TRUE(r.apply);
    EXPECT_EQ(r.install, L"C:\\A");  // a last option without its value is ignored
    EXPECT_EQ(r.stage, L"S2");
    EXPECT_EQ(r.from, "1.0.1-rc6.11");
    EXPECT_EQ(r.to, "1.0.2");
    EXPECT_EQ(r.wait_pid, 1234);
    EXPECT_TRUE(r.relaunch);
    EXPECT_EQ(r.relaunch_args, (std::vector<std::wstring>{L"a b", L"c\\"}));
    EXPECT_TRUE(request_complete(r));
}

TEST(UpdaterArgs, WhatIsRequired) {
    EXPECT_FALSE(request_complete(parse_updater_args({})));
    EXPECT_FALSE(request_complete(parse_updater_args({L"--install", L"A", L"--stage", L"S"})));
    EXPECT_FALSE(request_complete(parse_updater_args({L"--apply", L"--stage", L"S"})));
    // The last --stage has no value, so the stage stays empty and the request is incomplete
    // although the option is there.
    EXPECT_FALSE(request_complete(parse_updater_args({L"--apply", L"--install", L"A", L"--stage"})));
    EXPECT_TRUE(request_complete(parse_updater_args({L"--apply", L"--install", L"A", L"--stage", L"S"})));
}

// --from names the backup folder (update_backup\<from>_<stamp>): only a version as the launcher
// hands it over passes, whatever else a command line may carry.
TEST(UpdaterArgs, OnlyCanonicalVersionsAreAccepted) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"1.0.2", true},
        {"1.0.1-rc6.11", true},
        {"0.0.0", true},
        {"12.345.6.7", true},
        {"1.2.3-rc0", true},
        {"999999.0.0", true},
        {"", false},
        {"..\\..\\evil", false},
        {"../../evil", false},
        {"1.0.2\\..\\..\\evil", false},
        {"C:\\Windows", false},
        {"1.0", false},
        {"v1.0.2", false},  // a tag, not the version text
        {"1.0.2 ", false},  // blanks the parser would trim
        {"\t1.0.2", false},
        {"1.0.2-RC3", false},  // another spelling of 1.0.2-rc3
        {"1.0.02", false},
        {"1.0.2.0", false},
        {"1.0.2_x", false},
        {"1.0.2\r\nok", false},
        {"1234567.0.0", false},  // more digits than a component holds
        {"1.0.2-rc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(version_argument_valid(c.text), c.accepted) << "[" << c.text << "]";
        UpdaterRequest r;
        r.from = c.text;
        r.to = "1.0.2";
        // An empty refusal means that both versions are valid. The call also changes the request:
        // a bad version becomes "?", so the raw text cannot get into a path or a message later.
        const std::string refusal = refuse_invalid_versions(r);
        EXPECT_EQ(refusal.empty(), c.accepted) << "[" << c.text << "]";
        EXPECT_EQ(r.from, c.accepted ? c.text : "?") << "[" << c.text << "]";
        EXPECT_EQ(r.to, "1.0.2");
    }
}

TEST(UpdaterArgs, TheRefusalNamesWhichVersionIsInvalid) {
    UpdaterRequest r;
    r.from = "1.0.1-rc6.11";
    r.to = "..\\x";
    EXPECT_EQ(refuse_invalid_versions(r),
              "the update names no valid version to update to (--from and --to take versions such as 1.0.2)");
    EXPECT_EQ(r.from, "1.0.1-rc6.11");
    EXPECT_EQ(r.to, "?");
    // The request is used again, so both fields are set anew; to still holds the "?" of the call
    // before. An empty version is refused like a malformed one.
    r.from = "..";
    r.to = "";
    EXPECT_EQ(refuse_invalid_versions(r),
              "the update names no valid version to update from or to (--from and "
              "--to take versions such as 1.0.2)");
    r.from = "x";
    r.to = "1.0.2";
    EXPECT_EQ(
        refuse_invalid_versions(r),
        "the update names no valid version to update from (--from and --to take versions such as 1.0.2)");
}

// Leading blanks are skipped and reading stops at the first character that is no digit. Text
// without a number gives 0, and so does a number too large for the type, instead of a clamped
// value that could be taken for a process id.
TEST(UpdaterArgs, WaitPidIsReadAsTheRuntimeReadsIt) {
    EXPECT_EQ(read_decimal(L"42"), 42);
    EXPECT_EQ(read_decimal(L"  7x"), 7);
    EXPECT_EQ(read_decimal(L"-3"), -3);
    EXPECT_EQ(read_decimal(L"abc"), 0);
    EXPECT_EQ(read_decimal(L""), 0);
    EXPECT_EQ(read_decimal(L"99999999999999999999999"), 0);
}

TEST(UpdaterTexts, StampBackupResultAndOutcome) {
    EXPECT_EQ(time_stamp(2026, 1, 2, 3, 4, 5), "2026-01-02_03-04-05");
    // Compared as paths and not as text, so the kind of separator does not matter.
    const fs::path backup = to_fs_path(backup_folder_name(L"/inst", "1.0.1-rc6.11", "2026-01-02_03-04-05"));
    EXPECT_EQ(backup, fs::path("/inst") / "update_backup" / "1.0.1-rc6.11_2026-01-02_03-04-05");
    EXPECT_EQ(update_result_text("rolledback", "it failed", "1.0.1-rc6.11", "1.0.2"),
              "rolledback\r\nit failed\r\nfrom 1.0.1-rc6.11 to 1.0.2\r\n");
    // The first argument is success and the second a completed rollback: 0 for installed, 2 for
    // rolled back, 3 when neither worked.
    EXPECT_EQ(install_outcome(true, false).exit_code, 0);
    EXPECT_EQ(install_outcome(false, true).exit_code, 2);
    EXPECT_STREQ(install_outcome(false, true).word, "rolledback");
    EXPECT_EQ(install_outcome(false, false).exit_code, 3);
    EXPECT_STREQ(install_outcome(false, false).word, "failed");
}

TEST(UpdaterTexts, RelaunchCommandLineQuotesEachArgument) {
    EXPECT_EQ(
        relaunch_command_line(L"C:\\My Games\\MorvexRidgeLauncher.exe", {L"a b", L"C:\\x y\\", L"plain"}),
        L"\"C:\\My Games\\MorvexRidgeLauncher.exe\" --update-done \"a b\" \"C:\\x y\\\\\" plain");
    EXPECT_EQ(relaunch_command_line(L"C:\\G\\MorvexRidgeLauncher.exe", {}),
              L"C:\\G\\MorvexRidgeLauncher.exe --update-done");
}

// Asks the file system whether both name the same folder, so different spellings match. A path
// that does not exist sets the error code and gives false instead of throwing.
bool same_path(const std::wstring& a, const std::wstring& b) {
    std::error_code ec;
    return fs::equivalent(to_fs_path(a), to_fs_path(b), ec);
}

TEST(StageRemoval, OnlyTheStageFolderBesideTheUpdater) {
    test::TempDir dir("stage_rule");
    fs::create_directories(dir / "tmp" / "stage");
    fs::create_directories(dir / "tmp" / "Documents");
    // This folder has the right name but the wrong parent, while Documents has the right parent
    // but the wrong name. Both conditions must hold before anything may be deleted.
    fs::create_directories(dir / "elsewhere" / "stage");
    const std::wstring updater = from_fs_path(dir / "tmp");
    std::string why;
    EXPECT_TRUE(stage_removal_allowed(from_fs_path(dir / "tmp" / "stage"), updater, same_path, why));
    // Neither the letter case of the name nor a slash at the end matters.
    EXPECT_TRUE(stage_removal_allowed(from_fs_path(dir / "tmp" / "Stage") + L"/", updater, same_path, why));
    EXPECT_FALSE(stage_removal_allowed(from_fs_path(dir / "tmp" / "Documents"), updater, same_path, why));
    EXPECT_NE(why.find("is not named stage; its files are kept"), std::string::npos) << why;
    EXPECT_FALSE(stage_removal_allowed(from_fs_path(dir / "elsewhere" / "stage"), updater, same_path, why));
    EXPECT_NE(why.find("does not lie in the updater's own folder; its files are kept"), std::string::npos)
        << why;
    // A bare name is refused even though it is the right one, as it does not say which folder it
    // lies in.
    EXPECT_FALSE(stage_removal_allowed(L"stage", updater, same_path, why));
}

}  // namespace
}  // namespace mr::updater
