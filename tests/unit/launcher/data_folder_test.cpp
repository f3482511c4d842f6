#include "launcher/paths.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct DataFolderCase {
    const char* name;
    bool with_override;
    bool portable;
    bool with_local_app_data;
    const wchar_t* expected_under;  // "override", "exe" or "local"
    const wchar_t* expected_name;
};

class DataFolderPrecedence : public ::testing::TestWithParam<DataFolderCase> {};

TEST_P(DataFolderPrecedence, ChoosesAndCreates) {
    const auto& c = GetParam();
    mr::test::TempDir dir{"launcher_data"};
    const std::wstring root = mr::from_fs_path(dir.path());
    const std::wstring exe = mr::join_path(root, L"exe");
    const std::wstring local = mr::join_path(root, L"local");
    const std::wstring over = mr::join_path(mr::join_path(root, L"override"), L"nested");
    fs::create_directories(mr::to_fs_path(exe));

    const std::wstring got = mr::choose_data_folder(c.with_override ? over : L"", exe, c.portable,
                                                    c.with_local_app_data ? &local : nullptr);
    const std::wstring under = std::wstring(c.expected_under) == L"override" ? root
                               : std::wstring(c.expected_under) == L"exe"    ? exe
                                                                             : local;
    const std::wstring expected =
        std::wstring(c.expected_under) == L"override" ? over : mr::join_path(under, c.expected_name);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(fs::is_directory(mr::to_fs_path(got)));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DataFolderPrecedence,
    ::testing::Values(DataFolderCase{"override_wins_over_all", true, true, true, L"override", L""},
                      DataFolderCase{"portable_wins_over_local", false, true, true, L"exe", L"LauncherData"},
                      DataFolderCase{"local_app_data", false, false, true, L"local", L"MorvexRidgePC"},
                      DataFolderCase{"userdata_without_local", false, false, false, L"exe", L"userdata"}),
    [](const auto& info) { return std::string(info.param.name); });

// PORTABLE_DATA.txt makes a copy portable, as a file or as a folder, and its data then lies in
// LauncherData beside it; an override wins over it. Checked in a folder of the test's own: a
// marker beside the test program would turn every launcher test of the build folder that runs
// at the same time into a portable copy.
TEST(DataFolderOfProgram, PortableMarkerAndOverride) {
    mr::test::TempDir copy{"portable_copy"};
    const std::wstring folder = mr::from_fs_path(copy.path());
    const fs::path marker = copy / "PORTABLE_DATA.txt";
    EXPECT_FALSE(mr::has_portable_marker(folder));
    for (const bool as_folder : {false, true}) {
        if (as_folder) {
            fs::create_directory(marker);
        } else {
            copy.write("PORTABLE_DATA.txt", "x");
        }
        ASSERT_TRUE(mr::has_portable_marker(folder));
        EXPECT_EQ(
            mr::to_fs_path(mr::choose_data_folder(L"", folder, mr::has_portable_marker(folder), nullptr)),
            copy / "LauncherData");
        fs::remove_all(marker);
        EXPECT_FALSE(mr::has_portable_marker(folder));
    }

    // The program itself: not portable, so the override decides; logs lie beside it.
    const fs::path exe = mr::to_fs_path(mr::exe_folder());
    ASSERT_TRUE(fs::is_directory(exe));
    EXPECT_EQ(mr::is_portable(), mr::has_portable_marker(mr::exe_folder()));
    EXPECT_FALSE(mr::is_portable()) << "a marker beside the test program";
    mr::test::TempDir over{"override"};
    mr::set_data_folder_override(mr::from_fs_path(over.path() / "data"));
    EXPECT_EQ(mr::to_fs_path(mr::data_folder()), over.path() / "data");
    EXPECT_EQ(mr::to_fs_path(mr::game_data_folder()), over.path() / "data" / "disc");
    EXPECT_EQ(mr::to_fs_path(mr::launcher_ini_path()), over.path() / "data" / "launcher.ini");
    EXPECT_TRUE(fs::is_directory(over.path() / "data"));
    mr::set_data_folder_override(L"");
    EXPECT_EQ(mr::to_fs_path(mr::logs_folder()), exe / "logs");
    EXPECT_TRUE(fs::is_directory(exe / "logs"));
}

// Read me opens README.txt only when it is a file: a folder of that name, or none, is a missing
// read-me, which the window says instead of opening nothing.
TEST(ReadmeBesideLauncher, OnlyAFileCounts) {
    mr::test::TempDir copy{"readme_copy"};
    const std::wstring folder = mr::from_fs_path(copy.path());
    EXPECT_FALSE(mr::has_readme(folder));
    fs::create_directory(copy / "README.txt");
    EXPECT_FALSE(mr::has_readme(folder));
    fs::remove(copy / "README.txt");
    copy.write("README.txt", "");
    EXPECT_TRUE(mr::has_readme(folder));
    copy.write("readme_elsewhere/README.txt", "x");
    fs::remove(copy / "README.txt");
    EXPECT_FALSE(mr::has_readme(folder));
}

}  // namespace
