// The install step with the Windows file steps on temporary folders: a target held open without
// sharing, the launcher last, an add-only release, a leftover ".update-new"; and the folder
// identity that decides whether the updater runs from the installation or may remove a stage.
#include "common/text.hpp"
#include "common/win/handle.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/install_journal.hpp"
#include "update/stage_digests.hpp"
#include "update/win/file_steps_win.hpp"
#include "updater/apply_update.hpp"
#include "updater/updater_request.hpp"
#include "updater/win/updater_job.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>

namespace mr::updater {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

struct Install {
    test::TempDir dir{"apply_win"};
    fs::path install = dir / "Morvex Ridge";
    fs::path stage = dir / "U" / "stage";
    std::wstring backup = from_fs_path(install / "update_backup" / "1.0.1-rc6.11_2026-01-02_03-04-05");
    std::vector<std::string> log;
    std::string error;
    bool rolled_back = false;
    ApplyReport report;

    Install(const Files& installed, const Files& staged) {
        for (const auto& [name, bytes] : installed) dir.write(install / name, bytes);
        fs::create_directories(stage);
        for (const auto& [name, bytes] : staged) dir.write(stage / name, bytes);
        // The launcher's list of the staged files, written as at staging.
        update::Win32FileSteps steps;
        std::string list_error;
        EXPECT_TRUE(update::write_stage_digest_list(from_fs_path(stage), steps, list_error)) << list_error;
    }
    // `after_backup` runs once the backup pass is logged, before the installation is touched.
    bool apply(const std::function<void()>& after_backup = {}) {
        update::Win32FileSteps steps;
        const bool ok = apply_staged_update(
            from_fs_path(install), from_fs_path(stage), backup,
            [&](const std::string& line) {
                log.push_back(line);
                if (after_backup && line.rfind("backed up ", 0) == 0) after_backup();
            },
            report, steps);
        error = report.error;
        rolled_back = report.rolled_back;
        return ok;
    }
    Files contents() const {
        Files out;
        for (const auto& e : fs::directory_iterator(install)) {
            if (e.is_regular_file()) out[e.path().filename().string()] = test::read_file_bytes(e.path());
        }
        return out;
    }
};

const Files kOld = {
    {"MorvexRidgeLauncher.exe", "MZ old launcher"}, {"mr_view.exe", "MZ old game"}, {"README.txt", "old"}};
const Files kNew = {{"MorvexRidgeLauncher.exe", "MZ new launcher"},
                    {"mr_view.exe", "MZ new game"},
                    {"README.txt", "new"},
                    {"zz.txt", "added after the launcher's name"}};

TEST(ApplyWin, TargetHeldOpenWithoutSharingRollsBack) {
    Install f(kOld, kNew);
    // README.txt is installed first, then mr_view.exe, which another program opens without sharing
    // once it has been backed up.
    win::Handle held;
    ASSERT_FALSE(f.apply([&] {
        held.reset(CreateFileW(from_fs_path(f.install / "mr_view.exe").c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }));
    ASSERT_TRUE(held);
    EXPECT_EQ(f.error,
              "cannot replace mr_view.exe (Windows error 5; is it open in another program?); the previous "
              "version was "
              "restored");
    const InstallOutcome o = install_outcome(false, f.rolled_back);
    EXPECT_STREQ(o.word, "rolledback");
    EXPECT_EQ(o.exit_code, 2);
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log.back(), "restored README.txt");
    held.reset();
    EXPECT_EQ(f.contents(), kOld);  // no ".update-new" or ".update-rollback" either
}

TEST(ApplyWin, LauncherLastAndLeftoverUpdateNewReplaced) {
    Install f(kOld, kNew);
    f.dir.write(f.install / "MorvexRidgeLauncher.exe.update-new", "half a launcher");
    ASSERT_TRUE(f.apply()) << f.error;
    EXPECT_EQ(f.log, (std::vector<std::string>{"backed up 3 files to " + utf16_to_utf8(f.backup),
                                               "installed README.txt", "installed mr_view.exe",
                                               "installed zz.txt", "installed MorvexRidgeLauncher.exe"}));
    EXPECT_EQ(f.contents(), kNew);
}

TEST(ApplyWin, AddOnlyReleaseBacksUpNothing) {
    Install f(kOld, {{"extra.txt", "extra"}});
    ASSERT_TRUE(f.apply()) << f.error;
    EXPECT_EQ(f.log.front(), "backed up 0 files to " + utf16_to_utf8(f.backup));
    EXPECT_EQ(f.contents().at("extra.txt"), "extra");
}

TEST(ApplyWin, FolderIdentity) {
    test::TempDir dir("identity");
    fs::create_directories(dir / "a" / "b");
    const std::wstring a = from_fs_path(dir / "a");
    EXPECT_TRUE(same_folder(a, from_fs_path(dir / "a" / "b" / "..")));
    EXPECT_TRUE(same_folder(a, from_fs_path(dir / "A")));  // names ignore letter case on Windows
    EXPECT_FALSE(same_folder(a, from_fs_path(dir / "a" / "b")));
    EXPECT_FALSE(same_folder(from_fs_path(dir / "missing"), from_fs_path(dir / "missing")));
}

}  // namespace
}  // namespace mr::updater
