#include <gtest/gtest.h>

#include "common/text.hpp"
#include "launcher/handover.hpp"
#include "tests/support/temp_dir.hpp"

#include <filesystem>

namespace mr {
namespace {

namespace fs = std::filesystem;

TEST(Handover, UpdaterCommandLine) {
    EXPECT_EQ(
        updater_command_line(L"C:\\Temp\\U 1\\MorvexRidgeUpdater.exe", L"C:\\My Games\\Morvex",
                             L"C:\\Temp\\U 1\\stage", "1.0.1-rc6.11", "1.0.2", 4242,
                             {L"--x y", L"plain", L"C:\\a b\\"}),
        L"\"C:\\Temp\\U 1\\MorvexRidgeUpdater.exe\" --apply --install \"C:\\My Games\\Morvex\" --stage "
        L"\"C:\\Temp\\U 1\\stage\" --from 1.0.1-rc6.11 --to 1.0.2 --wait-pid 4242 --relaunch --relaunch-arg "
        L"\"--x y\" --relaunch-arg plain --relaunch-arg \"C:\\a b\\\\\" --relaunch-arg --update-stage "
        L"--relaunch-arg \"C:\\Temp\\U 1\\stage\"");
    EXPECT_EQ(updater_command_line(L"U.exe", L"I", L"S", "1", "2", 1, {}),
              L"U.exe --apply --install I --stage S --from 1 --to 2 --wait-pid 1 --relaunch "
              L"--relaunch-arg --update-stage --relaunch-arg S");
}

TEST(Handover, TheStagedUpdaterWinsWhenTheReleaseBringsOne) {
    test::TempDir dir("handover");
    const std::wstring install = from_fs_path(dir / "install");
    const std::wstring stage = from_fs_path(dir / "stage");
    fs::create_directories(dir / "install");
    fs::create_directories(dir / "stage" / "MorvexRidgeUpdater.exe");  // a folder is no program
    EXPECT_EQ(updater_to_run(stage, install), L"");
    dir.write("install/MorvexRidgeUpdater.exe", "MZ installed");
    EXPECT_EQ(to_fs_path(updater_to_run(stage, install)), dir / "install" / "MorvexRidgeUpdater.exe");
    fs::remove(dir / "stage" / "MorvexRidgeUpdater.exe");
    dir.write("stage/MorvexRidgeUpdater.exe", "MZ staged");
    EXPECT_EQ(to_fs_path(updater_to_run(stage, install)), dir / "stage" / "MorvexRidgeUpdater.exe");
}

}  // namespace
}  // namespace mr
