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
    const std::wstring expected = std::wstring(c.expected_under) == L"override" ? over : mr::join_path(under, c.expected_name);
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

// The real folders of this test program: PORTABLE_DATA.txt beside it, as a file or as a folder,
// makes the copy portable; the override set on the command line wins over it.
TEST(DataFolderOfProgram, PortableMarkerAndOverride) {
    const fs::path exe = mr::to_fs_path(mr::exe_folder());
    ASSERT_TRUE(fs::is_directory(exe));
    const fs::path marker = exe / "PORTABLE_DATA.txt";
    ASSERT_FALSE(fs::exists(marker)) << "leftover marker beside the test program";

    EXPECT_FALSE(mr::is_portable());
    for (const bool as_folder : {false, true}) {
        if (as_folder) {
            fs::create_directory(marker);
        } else {
            mr::test::TempDir tmp{"marker"};
            fs::copy_file(tmp.write("m", "x"), marker);
        }
        EXPECT_TRUE(mr::is_portable());
        EXPECT_EQ(mr::to_fs_path(mr::data_folder()), exe / "LauncherData");
        EXPECT_EQ(mr::to_fs_path(mr::game_data_folder()), exe / "LauncherData" / "disc");
        EXPECT_EQ(mr::to_fs_path(mr::launcher_ini_path()), exe / "LauncherData" / "launcher.ini");

        mr::test::TempDir over{"override"};
        mr::set_data_folder_override(mr::from_fs_path(over.path() / "data"));
        EXPECT_EQ(mr::to_fs_path(mr::data_folder()), over.path() / "data");
        EXPECT_TRUE(fs::is_directory(over.path() / "data"));
        mr::set_data_folder_override(L"");

        fs::remove_all(marker);
        fs::remove_all(exe / "LauncherData");
    }
    EXPECT_FALSE(mr::is_portable());
    EXPECT_EQ(mr::to_fs_path(mr::logs_folder()), exe / "logs");
    EXPECT_TRUE(fs::is_directory(exe / "logs"));
}

}  // namespace
