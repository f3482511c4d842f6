// The install step with the Windows file steps on temporary folders: a target held open without
// sharing, the launcher last, an add-only release, a leftover ".update-new"; and the folder
// identity that decides whether the updater runs from the installation or may remove a stage.
#include "common/text.hpp"
#include "common/win/handle.hpp"
#include "tests/support/release_site_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/install_journal.hpp"
#include "update/stage_digests.hpp"
#include "update/win/file_steps_win.hpp"
#include "update/update_result.hpp"
#include "update/update_state.hpp"
#include "update/win/rules_win.hpp"
#include "updater/apply_update.hpp"
#include "updater/updater_request.hpp"
#include "updater/win/updater_job.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <functional>
#include <map>

namespace mr::updater {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// One installation and one stage on a temporary folder, with whatever the install step reports. A
// test fills both folders through the constructor, calls apply or apply_with, then compares
// contents(), log, error and report.
struct Install {
    // Declared first because install, stage and backup are built from it; for the same reason it
    // is destroyed last.
    test::TempDir dir{"apply_win"};
    fs::path install = dir / "Morvex Ridge";
    fs::path stage = dir / "U" / "stage";
    // Lies inside the installation, in a subfolder, so contents() does not pick the backed-up
    // files up. The killed helper builds the same path by hand and has to stay in step with it.
    std::wstring backup = from_fs_path(install / "update_backup" / "1.0.1-rc6.11_2026-01-02_03-04-05");
    std::vector<std::string> log;
    std::string error;
    bool rolled_back = false;
    ApplyReport report;
    std::function<void(const std::string&)> on_line;  // runs as each line is logged

    Install(const Files& installed, const Files& staged) {
        for (const auto& [name, bytes] : installed) dir.write(install / name, bytes);
        // Made apart from the files so that the stage exists even when `staged` is empty.
        fs::create_directories(stage);
        for (const auto& [name, bytes] : staged) dir.write(stage / name, bytes);
        // The launcher's list of the staged files, written as at staging.
        update::Win32FileSteps steps;
        std::string list_error;
        // The list is taken from the files as they lie in the stage now, so whatever a test writes
        // there afterwards no longer matches it. EXPECT rather than ASSERT, since ASSERT returns
        // from the function and a constructor cannot hold that.
        EXPECT_TRUE(update::write_stage_digest_list(from_fs_path(stage), steps, list_error)) << list_error;
    }
    // `after_backup` runs once the backup pass is logged, before the installation is touched.
    bool apply(const std::function<void()>& after_backup = {}) {
        update::Win32FileSteps steps;
        return apply_with(steps, after_backup);
    }
    // Runs the install with the caller's file steps, which is how TestSteps gets its faults in.
    // Both hooks run inside the log callback, so the install stands still at that line while a
    // hook opens or locks files.
    bool apply_with(FileSteps& steps, const std::function<void()>& after_backup = {}) {
        const bool ok = apply_staged_update(
            from_fs_path(install), from_fs_path(stage), backup,
            [&](const std::string& line) {
                log.push_back(line);
                // rfind with position 0 matches at the start only, so this tests for a prefix:
                // "backed up 3 files to ..." runs the hook, "installed README.txt" does not.
                if (after_backup && line.rfind("backed up ", 0) == 0) after_backup();
                if (on_line) on_line(line);
            },
            report, steps);
        error = report.error;
        rolled_back = report.rolled_back;
        return ok;
    }
    // The regular files directly in the installation, by name. The update_backup folder is skipped
    // as a directory, while a leftover ".update-new" or ".update-rollback" file would show up and
    // break a comparison with kOld or kNew.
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
// Replaces all three files of kOld and adds zz.txt, which therefore has no old version: a backup
// counts 3 files, not 4, and a rollback has to delete it instead of restoring it. Its name sorts
// after the launcher's, so installing in plain name order would not put the launcher last.
const Files kNew = {{"MorvexRidgeLauncher.exe", "MZ new launcher"},
                    {"mr_view.exe", "MZ new game"},
                    {"README.txt", "new"},
                    {"zz.txt", "added after the launcher's name"}};

TEST(ApplyWin, TargetHeldOpenWithoutSharingRollsBack) {
    Install f(kOld, kNew);
    // README.txt is installed first, then mr_view.exe, which another program opens without sharing
    // once it has been backed up.
    win::Handle held;
    // The lock is taken after the backup because the backup has to read mr_view.exe. README.txt
    // has been replaced by the time the lock is met, which leaves the rollback exactly one file to
    // restore.
    ASSERT_FALSE(f.apply([&] {
        held.reset(CreateFileW(from_fs_path(f.install / "mr_view.exe").c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }));
    // Shows that the lock was really taken; otherwise the install could have failed for some other
    // reason.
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
    // Must come before contents(), which reads mr_view.exe and could not open it while the handle
    // shares nothing.
    held.reset();
    EXPECT_EQ(f.contents(), kOld);  // no ".update-new" or ".update-rollback" either
}

TEST(ApplyWin, AnAddedFileHeldOpenThroughTheRollbackIsReportedNotRemoved) {
    Install f(kOld, kNew);
    // zz.txt, which the release adds, is opened without sharing once installed; the launcher, installed
    // last, is held the same way, so the install fails and the rollback cannot delete zz.txt.
    win::Handle launcher, added;
    // Share mode 0 keeps others from opening the file to read, write or delete it. The raw handle
    // goes to a win::Handle through reset, which owns it from then on.
    const auto hold = [](const fs::path& p) {
        return CreateFileW(from_fs_path(p).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    };
    // The launcher is locked after its backup copy and zz.txt right after its own install.
    // README.txt and mr_view.exe stay free, so they can be restored and zz.txt alone is left over.
    f.on_line = [&](const std::string& line) {
        if (line.rfind("backed up ", 0) == 0) launcher.reset(hold(f.install / "MorvexRidgeLauncher.exe"));
        if (line == "installed zz.txt") added.reset(hold(f.install / "zz.txt"));
    };
    ASSERT_FALSE(f.apply());
    ASSERT_TRUE(launcher);
    ASSERT_TRUE(added);
    // True for a partial rollback as well; report.not_restored is what tells the two apart.
    EXPECT_TRUE(f.rolled_back);
    EXPECT_EQ(f.report.not_restored, std::vector<std::string>{"zz.txt"});
    EXPECT_NE(std::find(f.log.begin(), f.log.end(), "could not remove the added file zz.txt"), f.log.end());
    EXPECT_TRUE(f.error.ends_with("; the previous files are in " + utf16_to_utf8(f.backup))) << f.error;
    EXPECT_TRUE(fs::exists(f.install / "update_backup" / "update_journal.txt")) << "kept for the next start";
    launcher.reset();
    added.reset();
    // The old files plus the one added file that could not be deleted.
    Files expected = kOld;
    expected["zz.txt"] = kNew.at("zz.txt");
    EXPECT_EQ(f.contents(), expected);
}

TEST(ApplyWin, LauncherLastAndLeftoverUpdateNewReplaced) {
    Install f(kOld, kNew);
    // Stands for an install that broke off while writing the launcher. The comparison with kNew
    // below shows that the half file is neither installed nor left lying about.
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

// The Windows file steps with faults and a kill: the calls in `fail` fail with `error` (a failing copy
// leaves half the file behind, as a disk that fills does); at call `kill_at` the process is ended
// on the spot. Every call is listed as "<step> <path>".
class TestSteps final : public FileSteps {
public:
    // A call's position in this list is its number, counted from 0 over all kinds of step
    // together. `fail` and `kill_at` use these numbers, so a run's list can be searched to aim a
    // fault in the next run.
    std::vector<std::string> calls;
    std::vector<std::size_t> fail;
    // SIZE_MAX is a number no call reaches, so by default nothing is killed.
    std::size_t kill_at = SIZE_MAX;
    DWORD error = ERROR_ACCESS_DENIED;

    // A faulted copy writes the first half of the source: "MZ old game" has 11 bytes, so 5 of
    // them, "MZ ol", arrive. The error code is set after this file work, which could otherwise
    // overwrite it.
    bool copy(const std::wstring& from, const std::wstring& to, bool fail_if_exists) override {
        if (hit("copy", from)) {
            const std::string bytes = test::read_file_bytes(to_fs_path(from));
            std::ofstream(to_fs_path(to), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
            return failed();
        }
        return real_.copy(from, to, fail_if_exists);
    }
    // Listed under the source path, which is why the tests look for names ending in ".update-new"
    // (install) or ".update-rollback" (restore).
    bool replace(const std::wstring& from, const std::wstring& to) override {
        return hit("replace", from) ? failed() : real_.replace(from, to);
    }
    bool remove(const std::wstring& path) override {
        return hit("remove", path) ? failed() : real_.remove(path);
    }
    // A fault here is an empty digest, the same answer file_sha256 gives for a file it cannot
    // open; no error code is set.
    std::string digest(const std::wstring& path) override {
        return hit("digest", path) ? std::string() : real_.digest(path);
    }
    bool write_text(const std::wstring& path, std::string_view bytes) override {
        return hit("write", path) ? failed() : real_.write_text(path, bytes);
    }
    // Not entered in `calls`, so asking for the error does not shift the numbers of later steps.
    std::uint32_t last_error() override { return real_.last_error(); }
    // The first call at or after `from` that begins with `step` and ends with `suffix`.
    std::size_t find(std::string_view step, std::string_view suffix, std::size_t from = 0) const {
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (calls[i].starts_with(step) && calls[i].ends_with(suffix)) return i;
        }
        // The same value means "no fault" in `fail` and `kill_at`, so callers assert on the
        // result: a step that was not found would otherwise give a run without its fault.
        return SIZE_MAX;
    }

private:
    // Lists the call and tells whether it is to fail. The number is taken before the call is
    // added, so the first call is 0 and fail = {3} hits the fourth.
    bool hit(const char* step, const std::wstring& path) {
        const std::size_t n = calls.size();
        calls.push_back(std::string(step) + " " + utf16_to_utf8(path));
        // Ends the process before the real step is carried out and without running destructors, so
        // the files stay as the previous call left them. The parent test looks for exit code 9.
        if (n == kill_at) TerminateProcess(GetCurrentProcess(), 9);
        return std::find(fail.begin(), fail.end(), n) != fail.end();
    }
    // Sets the code last thing before returning, so that the install step reads this one as the
    // cause.
    bool failed() {
        SetLastError(error);
        return false;
    }
    update::Win32FileSteps real_;
};

// The installation's files by SHA-256, as the updater sees them.
std::map<std::string, std::string> digests_of(const Files& files) {
    // Uses reference_sha256 where installed_digests uses update::file_sha256, so expected and
    // found digests come from two different functions.
    std::map<std::string, std::string> out;
    for (const auto& [name, bytes] : files) out[name] = test::reference_sha256(bytes);
    return out;
}
// Looks at the files directly in the folder, like Install::contents. A file that cannot be read
// gets an empty digest and so fails the comparison.
std::map<std::string, std::string> installed_digests(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.is_regular_file())
            out[e.path().filename().string()] = update::file_sha256(from_fs_path(e.path()));
    }
    return out;
}
// `a` with the files of `b` laid over it: names in both take the bytes of `b`, the rest of `a`
// stays, as after an install.
Files merged(Files a, const Files& b) {
    for (const auto& [k, v] : b) a[k] = v;
    return a;
}

// Run in a copy of this program by ApplyWin.KillAtEachPassIsRepaired: installs the fixture in
// MR_TEST_APPLY_DIR with the fault of MR_TEST_FAIL_AT and ends itself at call MR_TEST_KILL_AT.
TEST(Helper, DISABLED_ApplyUntilKilled) {
    wchar_t dir[1040] = {}, fail_at[32] = {}, kill_at[32] = {};
    // Without the folder there is nothing to do, so running the disabled tests by hand ends here.
    if (GetEnvironmentVariableW(L"MR_TEST_APPLY_DIR", dir, 1040) == 0) return;
    GetEnvironmentVariableW(L"MR_TEST_FAIL_AT", fail_at, 32);
    GetEnvironmentVariableW(L"MR_TEST_KILL_AT", kill_at, 32);
    TestSteps steps;
    // The parent passes an empty text for "no fault"; the zeroed buffer makes an unset variable
    // read the same way.
    if (fail_at[0] != 0) steps.fail = {std::stoul(fail_at)};
    steps.kill_at = std::stoul(kill_at);
    std::wstring backup =
        from_fs_path(fs::path(dir) / "Morvex Ridge" / "update_backup" / "1.0.1-rc6.11_2026-01-02_03-04-05");
    ApplyReport report;
    // The outcome is not looked at: the process is meant to end inside this call, and the parent
    // judges by the exit code and the files.
    apply_staged_update(
        from_fs_path(fs::path(dir) / "Morvex Ridge"), from_fs_path(fs::path(dir) / "U" / "stage"), backup,
        [](const std::string&) {}, report, steps);
}

// The calls of an undisturbed install of kNew over kOld.
std::vector<std::string> clean_calls() {
    // Its numbers are used on other fixtures, which works because the same kOld and kNew lead to
    // the same calls up to the first fault. The paths are full ones, so they are searched by their
    // endings.
    Install f(kOld, kNew);
    TestSteps steps;
    EXPECT_TRUE(f.apply_with(steps)) << f.error;
    return steps.calls;
}

// The calls of an install whose launcher replace (call `launcher_replace`) fails: its rollback.
std::vector<std::string> rollback_calls(std::size_t launcher_replace) {
    // Up to `launcher_replace` the list equals that of clean_calls; the rollback's own calls come
    // after it, so searches start at launcher_replace + 1.
    Install f(kOld, kNew);
    TestSteps steps;
    steps.fail = {launcher_replace};
    EXPECT_FALSE(f.apply_with(steps));
    return steps.calls;
}

// What must hold after every fault: the installation is all old or all new by SHA-256, or (a
// partial rollback) the journal names the backup and the next start makes it all old; the word and
// the launcher's text say which; a backup folder is left only with the old files in it.
void check_outcome(Install& f, bool installed, const std::string& trace) {
    SCOPED_TRACE(trace);
    const auto now = installed_digests(f.install);
    const auto old_digests = digests_of(kOld), new_digests = digests_of(merged(kOld, kNew));
    const InstallOutcome o = install_outcome(installed, f.rolled_back, f.report.not_restored.empty());
    // The result goes the whole way from the updater's text to the launcher's row, so the message
    // checked below is the one the launcher would hold.
    const std::string result = update_result_text(o.word, f.error, "1.0.1-rc6.11", "1.0.2",
                                                  f.report.not_restored, utf16_to_utf8(f.backup));
    update::UpdateState row;
    std::vector<std::string> lines;
    // Splits at "\r\n" and steps over both characters: "a\r\nb\r\n" gives "a" at 0, then "b" at 3,
    // and stops at 6.
    for (std::size_t at = 0; at < result.size();) {
        const std::size_t end = result.find("\r\n", at);
        lines.push_back(result.substr(at, end - at));
        at = end + 2;
    }
    update::apply_update_result(row, lines);
    if (installed) {
        EXPECT_EQ(now, new_digests);
        EXPECT_EQ(o.exit_code, 0);
    } else if (!f.rolled_back) {
        // Failed before any installed file was changed, so there was nothing to roll back.
        EXPECT_EQ(now, old_digests);
        EXPECT_STREQ(o.word, "failed");
        EXPECT_EQ(row.message, "The update was not installed. " + f.error);
    } else if (f.report.not_restored.empty()) {
        EXPECT_EQ(now, old_digests);
        EXPECT_STREQ(o.word, "rolledback");
        EXPECT_EQ(row.message, "The update failed; the previous version was restored. " + f.error);
    } else {
        EXPECT_STREQ(o.word, "partial");
        EXPECT_EQ(o.exit_code, 2);
        EXPECT_EQ(row.message.rfind("Update failed; not restored: " + f.report.not_restored.front(), 0), 0u)
            << row.message;
        EXPECT_NE(row.message.find(to_fs_path(f.backup).filename().string()), std::string::npos)
            << row.message;
        // Does what the next start does. The journal left by the partial rollback names the
        // backup, from which the rest is restored; that is also why the journal check below holds
        // for this case.
        update::Win32FileSteps steps;
        EXPECT_EQ(update::repair_interrupted_install(from_fs_path(f.install), steps, nullptr).outcome,
                  update::RepairOutcome::restored);
        EXPECT_EQ(installed_digests(f.install), old_digests);
    }
    EXPECT_FALSE(fs::exists(to_fs_path(update::install_journal_path(from_fs_path(f.install)))));
    // A failed backup pass leaves no backup folder. One that does exist has to hold all three old
    // files, since half a backup would be no use for a restore.
    if (fs::exists(to_fs_path(f.backup))) {
        EXPECT_EQ(installed_digests(to_fs_path(f.backup)), digests_of(kOld));
    }
}

TEST(ApplyWin, FaultAtEachStepLeavesAWholeInstallation) {
    const std::vector<std::string> calls = clean_calls();
    ASSERT_FALSE(calls.empty());
    // Used for its find() alone; no install runs on it.
    TestSteps probe;
    probe.calls = calls;
    const std::size_t launcher_replace = probe.find("replace", "MorvexRidgeLauncher.exe.update-new");
    ASSERT_NE(launcher_replace, SIZE_MAX);
    struct Row {
        std::string name;
        std::size_t fail_at;
        DWORD error;
        std::size_t second_fail = SIZE_MAX;  // a restore that fails after the launcher's replace did
    };
    std::vector<Row> rows;
    for (const char* name : {"README.txt", "mr_view.exe", "MorvexRidgeLauncher.exe"}) {
        // The folder name in the suffix picks the copy out of the installation and not one out of
        // the stage, whose paths end in "stage\" and the name.
        const std::size_t backup_copy = probe.find("copy", std::string("Morvex Ridge\\") + name);
        ASSERT_NE(backup_copy, SIZE_MAX) << name;
        rows.push_back(
            {std::string("the backup of ") + name + " fills the disk", backup_copy, ERROR_DISK_FULL});
    }
    for (const auto& [name, bytes] : kNew) {
        rows.push_back({"the replace of " + name + " fails", probe.find("replace", name + ".update-new"),
                        ERROR_SHARING_VIOLATION});
    }
    // The rollback's restores, each failing once behind a failed launcher replace.
    TestSteps rollback;
    rollback.calls = rollback_calls(launcher_replace);
    for (const char* name : {"README.txt.update-rollback", "mr_view.exe.update-rollback", "zz.txt"}) {
        // The rollback moves the old version back over a replaced file, but zz.txt had none, so
        // its undoing is a remove.
        const std::size_t restore = rollback.find(
            std::string(name).ends_with("zz.txt") ? "remove" : "replace", name, launcher_replace + 1);
        ASSERT_NE(restore, SIZE_MAX) << name;
        rows.push_back({std::string("the restore of ") + name + " fails", launcher_replace,
                        ERROR_SHARING_VIOLATION, restore});
    }
    for (const Row& r : rows) {
        ASSERT_NE(r.fail_at, SIZE_MAX) << r.name;
        Install f(kOld, kNew);
        TestSteps steps;
        // Without a second fault the entry is SIZE_MAX, which matches no call.
        steps.fail = {r.fail_at, r.second_fail};
        steps.error = r.error;
        const bool ok = f.apply_with(steps);
        EXPECT_FALSE(ok) << r.name;
        check_outcome(f, ok, r.name + ": " + f.error);
        // Only the backup rows use this code. The installation is untouched then, so the
        // incomplete backup goes and the stage is kept.
        if (r.error == ERROR_DISK_FULL) {
            EXPECT_FALSE(fs::exists(to_fs_path(f.backup))) << r.name;
            EXPECT_TRUE(f.report.stage_kept) << r.name;
            // "(Windows error 112)" is 19 characters long, so this asks that the message end with
            // it; 112 is ERROR_DISK_FULL.
            EXPECT_EQ(f.error.find("(Windows error 112)"), f.error.size() - 19) << f.error;
        }
    }
}

TEST(ApplyWin, KillAtEachPassIsRepairedAtTheNextStart) {
    const std::vector<std::string> calls = clean_calls();
    TestSteps probe;
    probe.calls = calls;
    wchar_t self[1040];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, 1040), 0u);
    const std::size_t launcher_replace = probe.find("replace", "MorvexRidgeLauncher.exe.update-new");
    // The restore of mr_view.exe in the rollback that a failed launcher replace starts.
    TestSteps rollback;
    rollback.calls = rollback_calls(launcher_replace);
    const std::size_t restore_game =
        rollback.find("replace", "mr_view.exe.update-rollback", launcher_replace + 1);
    // The kill comes before the numbered call is carried out. In the backup pass nothing is
    // installed yet, so the repair just cleans up; at zz.txt some files are already new and go
    // back to old; one call after the launcher's replace everything is new, so the install counts
    // as completed. The last row needs a fault as well, to start the rollback it is killed in.
    struct Row {
        const char* name;
        std::size_t fail_at;
        std::size_t kill_at;
        update::RepairOutcome repaired;
    } rows[] = {
        {"in the backup pass", SIZE_MAX, probe.find("copy", "Morvex Ridge\\mr_view.exe"),
         update::RepairOutcome::cleaned},
        {"in the install pass", SIZE_MAX, probe.find("replace", "zz.txt.update-new"),
         update::RepairOutcome::restored},
        {"before the journal is closed", SIZE_MAX, launcher_replace + 1, update::RepairOutcome::completed},
        {"in the rollback", launcher_replace, restore_game, update::RepairOutcome::restored},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.kill_at, SIZE_MAX);
        Install f(kOld, kNew);
        // The helper inherits these variables, because CreateProcessW below gets no environment
        // block of its own. They have to be set anew before each start.
        SetEnvironmentVariableW(L"MR_TEST_APPLY_DIR", f.dir.path().wstring().c_str());
        SetEnvironmentVariableW(L"MR_TEST_FAIL_AT",
                                r.fail_at == SIZE_MAX ? L"" : std::to_wstring(r.fail_at).c_str());
        SetEnvironmentVariableW(L"MR_TEST_KILL_AT", std::to_wstring(r.kill_at).c_str());
        // Not const: CreateProcessW may write into the command line buffer it is given.
        std::wstring line =
            update::quote_argument(self) +
            L" --gtest_also_run_disabled_tests --gtest_filter=Helper.DISABLED_ApplyUntilKilled";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &si, &pi));
        const win::Handle process(pi.hProcess), thread(pi.hThread);
        ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(process.get(), &code);
        // Tells the planned kill from a helper that ran to its end or failed early, after which
        // the repair would prove nothing.
        EXPECT_EQ(code, 9u) << "the helper was not killed";
        update::Win32FileSteps steps;
        const update::RepairReport repair =
            update::repair_interrupted_install(from_fs_path(f.install), steps, nullptr);
        EXPECT_EQ(repair.outcome, r.repaired) << repair.text;
        const auto now = installed_digests(f.install);
        EXPECT_EQ(now, repair.outcome == update::RepairOutcome::completed ? digests_of(merged(kOld, kNew))
                                                                          : digests_of(kOld));
        EXPECT_FALSE(fs::exists(to_fs_path(update::install_journal_path(from_fs_path(f.install)))));
        if (repair.outcome == update::RepairOutcome::cleaned) {
            EXPECT_FALSE(fs::exists(to_fs_path(f.backup)));
        }
        // The backup outlives both a restore and a completed install; only the cleaned case,
        // checked above, drops it.
        if (repair.outcome == update::RepairOutcome::restored ||
            repair.outcome == update::RepairOutcome::completed) {
            EXPECT_EQ(installed_digests(to_fs_path(f.backup)), digests_of(kOld));
        }
        // The launcher's row says what was found.
        EXPECT_FALSE(update::repair_update_text(repair).empty());
    }
    // With the folder unset, the helper returns at once if it is started again from this process.
    SetEnvironmentVariableW(L"MR_TEST_APPLY_DIR", nullptr);
}

TEST(ApplyWin, StageChangedAfterStagingIsRefusedBeforeTheBackup) {
    Install f(kOld, kNew);
    // The constructor has already written the digest list, so this file no longer agrees with it.
    f.dir.write(f.stage / "mr_view.exe", "MZ planted game");
    EXPECT_FALSE(f.apply());
    EXPECT_EQ(f.error, "the staged update differs from what was verified: mr_view.exe");
    EXPECT_EQ(f.contents(), kOld);
    // The backup folder is not even created, so the refusal comes before the first write to the
    // installation.
    EXPECT_FALSE(fs::exists(f.install / "update_backup"));
}

TEST(WaitForProcessEnd, TimesOutOnAProcessThatRunsAndNotOnOneThatEnds) {
    // This process does not end within the wait.
    const DWORD started = GetTickCount();
    EXPECT_FALSE(wait_for_process_end(GetCurrentProcessId(), 300));
    // The tick count moves in steps of some 10 to 16 ms, hence 250 and not 300. Unsigned
    // subtraction stays right when the counter wraps.
    EXPECT_GE(GetTickCount() - started, 250u);
    // A process that ends within it, and one that is gone already.
    wchar_t self[1040];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, 1040), 0u);
    // The filter matches no test, so the copy ends by itself shortly after its start.
    std::wstring line = update::quote_argument(self) + L" --gtest_filter=NoSuchTest.Here";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &si, &pi));
    // While this handle is open, Windows does not give the process id to another process, so the
    // wait below cannot meet a stranger.
    const win::Handle process(pi.hProcess), thread(pi.hThread);
    EXPECT_TRUE(wait_for_process_end(pi.dwProcessId, 60000));
    // A wait of 0 just asks for the state: the process has really ended, and the call above did
    // not merely return true.
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0);
    // An id that no running process is expected to have; a process that cannot be found counts as
    // ended.
    EXPECT_TRUE(wait_for_process_end(0x7FFFFFF0, 300));
}

TEST(ApplyWin, FolderIdentity) {
    test::TempDir dir("identity");
    fs::create_directories(dir / "a" / "b");
    const std::wstring a = from_fs_path(dir / "a");
    EXPECT_TRUE(same_folder(a, from_fs_path(dir / "a" / "b" / "..")));
    EXPECT_TRUE(same_folder(a, from_fs_path(dir / "A")));  // names ignore letter case on Windows
    EXPECT_FALSE(same_folder(a, from_fs_path(dir / "a" / "b")));
    // Equal spelling is not enough: a folder that does not exist is not the same even as itself.
    EXPECT_FALSE(same_folder(from_fs_path(dir / "missing"), from_fs_path(dir / "missing")));
}

}  // namespace
}  // namespace mr::updater
