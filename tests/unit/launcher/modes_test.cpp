/*
 * Feeds argument lists, messages and folder names to the launcher's mode functions and compares
 * what they return with exact values. A table drives the choice of mode, and two more tests look
 * at the values that follow a switch. The instance name tests build on the hash test, because a
 * portable copy's names end in the hash of its folder.
 */
#include "launcher/launcher_modes.hpp"
#include "launcher/platform.hpp"

#include <gtest/gtest.h>

namespace {

using mr::LauncherMode;

struct ArgsCase {
    const char* name;
    std::vector<std::wstring> args;
    LauncherMode mode;
    bool update_done;
};

class LauncherArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(LauncherArgs, SelectsMode) {
    const auto r = mr::parse_launcher_args(GetParam().args);
    EXPECT_EQ(r.mode, GetParam().mode);
    EXPECT_EQ(r.update_done, GetParam().update_done);
    EXPECT_EQ(r.args, GetParam().args);
}

// The selftest switch counts only in first place with two values after it, and layoutcheck needs
// one value; otherwise the mode stays window. The update switches are also found at later
// positions. The case names become test names, which gtest requires to be unique.
INSTANTIATE_TEST_SUITE_P(
    Table, LauncherArgs,
    ::testing::Values(
        ArgsCase{"none", {}, LauncherMode::window, false},
        ArgsCase{"selftest_without_result_file", {L"--selftest", L"a.iso"}, LauncherMode::window, false},
        ArgsCase{"selftest", {L"--selftest", L"a.iso", L"r.txt"}, LauncherMode::selftest, false},
        ArgsCase{
            "selftest_not_first", {L"x", L"--selftest", L"a.iso", L"r.txt"}, LauncherMode::window, false},
        ArgsCase{"selftest_other_case", {L"--SelfTest", L"a.iso", L"r.txt"}, LauncherMode::window, false},
        ArgsCase{"layoutcheck", {L"--layoutcheck", L"out.txt"}, LauncherMode::layoutcheck, false},
        ArgsCase{"layoutcheck_without_file", {L"--layoutcheck"}, LauncherMode::window, false},
        ArgsCase{"update_done_among_others", {L"a", L"--update-done", L"b"}, LauncherMode::window, true},
        ArgsCase{
            "update_cli_third", {L"report", L"out.txt", L"--update-cli"}, LauncherMode::update_cli, false},
        ArgsCase{"update_cli_with_done", {L"--update-done", L"--update-cli"}, LauncherMode::update_cli, true},
        ArgsCase{"prefix_is_not_a_match", {L"--update-done2"}, LauncherMode::window, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LauncherArgs, SelftestTakesFilesAndOptionalDataFolder) {
    auto r = mr::parse_launcher_args({L"--selftest", L"img.iso", L"res.txt", L"D:\\data"});
    EXPECT_EQ(r.image, L"img.iso");
    EXPECT_EQ(r.result_file, L"res.txt");
    EXPECT_EQ(r.data_folder, L"D:\\data");
    r = mr::parse_launcher_args({L"--selftest", L"img.iso", L"res.txt"});
    EXPECT_EQ(r.data_folder, L"");
}

// The restart that the updater makes: the launcher's own relaunch arguments come back after
// --update-done, the stage among them.
TEST(LauncherArgs, UpdateStageIsTheFolderAfterIt) {
    // The last occurrence wins, the next argument is taken as it stands even if it looks like a
    // switch, and a switch at the end of the list gives no stage.
    struct Row {
        std::vector<std::wstring> args;
        const wchar_t* stage;
    } rows[] = {
        {{L"--update-done", L"--update-stage", L"C:\\T\\U_1\\stage"}, L"C:\\T\\U_1\\stage"},
        {{L"--update-done", L"--x y", L"--update-stage", L"A", L"--update-stage", L"B"}, L"B"},
        {{L"--update-done", L"--update-stage"}, L""},
        {{L"--update-stage", L"--update-done"}, L"--update-done"},
        {{L"--update-done", L"--Update-Stage", L"S"}, L""},
    };
    for (const Row& r : rows) EXPECT_EQ(mr::parse_launcher_args(r.args).update_stage, r.stage);
}

TEST(SelftestResult, LinesEndWithOneCrLf) {
    EXPECT_EQ(mr::selftest_result_text(true, L"Disc verified.\r\nReady to play.", L"C:\\data\\disc"),
              "OK\r\nDisc verified.\r\nReady to play.\r\ndata folder: C:\\data\\disc\r\n");
    // The accented letters are made from their code points, so the test does not depend on the
    // source file's encoding. C9 becomes the UTF-8 bytes C3 89, and E9 becomes C3 A9.
    const std::wstring accented = std::wstring(L"D:\\") + wchar_t(0xC9) + L"t" + wchar_t(0xE9) + L"\\disc";
    EXPECT_EQ(mr::selftest_result_text(false, L"Bad\nimage", accented),
              "REJECTED\r\nBad\r\nimage\r\ndata folder: D:\\\xC3\x89t\xC3\xA9\\disc\r\n");
}

// The values are fixed numbers because the portable name test computes its expected suffix with
// this same function and would not notice a changed hash.
TEST(Fnv1a, KnownValues) {
    EXPECT_EQ(mr::fnv1a_utf16le(L""), 0xcbf29ce484222325ull);
    // "a" as UTF-16LE is the two bytes 61 00.
    EXPECT_EQ(mr::fnv1a_utf16le(L"a"), 0x089be207b544f1e4ull);
}

TEST(InstanceNames, InstalledCopyHasNoSuffix) {
    const auto n = mr::instance_names(false, L"c:\\games\\morvex");
    EXPECT_EQ(n.mutex_name, L"MorvexRidgePC_RC1_Launcher");
    EXPECT_EQ(n.class_name, L"MorvexRidgeLauncher");
}

TEST(InstanceNames, PortableSuffixFollowsFolderNotItsLetterCase) {
    const std::wstring a = mr::launcher_platform::to_lower(L"C:\\Games\\Morvex Ridge PC");
    const std::wstring b = mr::launcher_platform::to_lower(L"c:\\GAMES\\morvex ridge pc");
    const std::wstring other = mr::launcher_platform::to_lower(L"C:\\Games\\Morvex Ridge PC 2");
    const auto na = mr::instance_names(true, a);
    EXPECT_EQ(na.mutex_name, mr::instance_names(true, b).mutex_name);
    EXPECT_EQ(na.class_name, mr::instance_names(true, b).class_name);
    EXPECT_NE(na.mutex_name, mr::instance_names(true, other).mutex_name);

    // Sixteen hex digits and the terminating zero fit in 20 bytes. The suffix takes the digits
    // alone, and the 016 format keeps leading zeros.
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(mr::fnv1a_utf16le(a)));
    const std::wstring suffix(hex, hex + 16);
    EXPECT_EQ(na.mutex_name, L"MorvexRidgePC_RC1_Launcher_Portable_" + suffix);
    EXPECT_EQ(na.class_name, L"MorvexRidgeLauncherPortable_" + suffix);
}

}  // namespace
