// The game program's Windows start-up services and the settings file's replacement on Windows.
#include "game/host/command_line.hpp"
#include "common/file_replace.hpp"
#include "game/host/win/host_platform_win.hpp"
#include "game/pc/display_settings.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

namespace fs = std::filesystem;

TEST(HostPlatform, ArgumentsBecomeUtf8) {
    wchar_t program[] = L"mr_view.exe";
    wchar_t folder[] = L"C:\\Donn\u00E9es_\u65E5\u672C";
    wchar_t emoji[] = {L'-', 0xD83D, 0xDE00, 0};
    wchar_t* argv[] = {program, folder, emoji};
    const mr::ArgList args = mr::program_arguments(3, argv);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0],
              "C:\\Donn\xC3\xA9"
              "es_\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(args[1], "-\xF0\x9F\x98\x80");
}

TEST(HostPlatform, EnvironmentValuesAsUtf8AndSetToAnything) {
    const mr::EnvLookup env = mr::process_environment();
    ASSERT_TRUE(SetEnvironmentVariableW(L"MR_TEST_HOST_VALUE", L"r\u00E9glages_\u65E5.ini"));
    EXPECT_EQ(env("MR_TEST_HOST_VALUE"), std::optional<std::string>("r\xC3\xA9glages_\xE6\x97\xA5.ini"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"MR_TEST_HOST_VALUE", nullptr));
    EXPECT_EQ(env("MR_TEST_HOST_VALUE"), std::nullopt);

    ASSERT_TRUE(SetEnvironmentVariableW(L"MR_NO_MOVIES", L""));
    EXPECT_TRUE(mr::read_host_environment(env).no_movies);
    ASSERT_TRUE(SetEnvironmentVariableW(L"MR_NO_MOVIES", nullptr));
    EXPECT_FALSE(mr::read_host_environment(env).no_movies);
}

TEST(HostPlatform, ModulePathNamesThisProgram) {
    const fs::path program = mr::program_module_path();
    EXPECT_EQ(program.filename(), "mr_win_host_platform.exe");
    EXPECT_TRUE(program.is_absolute());
    EXPECT_TRUE(fs::exists(program));
}

TEST(HostPlatform, LocaleGivesADateOrderDigit) {
    const int idate = mr::locale_idate();
    EXPECT_GE(idate, 0);
    EXPECT_LE(idate, 2);
}

TEST(SettingsReplace, SaveReplacesAnExistingFile) {
    mr::test::TempDir dir("replace");
    const fs::path path = dir.write("mr_view_settings.ini", "target_fps=30\n");
    mr::DisplaySettings s;
    s.fov = 90;
    ASSERT_TRUE(s.save(path));
    EXPECT_EQ(mr::read_display_settings_file(path, 8, nullptr), s);
    EXPECT_FALSE(fs::exists(mr::replacing_temp_path(path)));
}

TEST(SettingsReplace, FileHeldOpenKeepsItsContent) {
    mr::test::TempDir dir("replace");
    const std::string old_text = "target_fps=30\n";
    const fs::path path = dir.write("mr_view_settings.ini", old_text);
    const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    mr::DisplaySettings s;
    s.fov = 90;
    EXPECT_FALSE(s.save(path));
    CloseHandle(held);
    EXPECT_EQ(mr::test::read_file_bytes(path), old_text);
    EXPECT_FALSE(fs::exists(mr::replacing_temp_path(path)));
}

}  // namespace
