// The install step over a file-step double that can fail (or throw at) any single call: whatever
// call fails, the installation ends byte-identical to before (or the text names the backup folder,
// whose copies are), no temporary file remains, and word, text and exit code match the pass.
#include <gtest/gtest.h>

#include "common/file_replace.hpp"
#include "common/text.hpp"
#include "tests/support/release_site_builder.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/install_journal.hpp"
#include "update/stage_digests.hpp"
#include "update/update_result.hpp"
#include "updater/apply_update.hpp"
#include "updater/updater_request.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string_view>

namespace mr::updater {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Tests apply_staged_update and the repair of an install cut short, both run in temporary folders
// through FaultySteps, which numbers the file calls. Many tests first record a run, look up a
// call's number in the recorded list, then run a fresh Fixture in which that call fails, throws or
// starts a simulated kill. This works only while equal inputs lead to the same calls up to the
// injected one. Afterwards folder contents, backup, journal, log lines and report are compared
// with the maps of old and new files. The step kinds here label the recorded calls and make them
// searchable.
enum class Step { copy, replace, remove, digest, write };
const char* step_name(Step s) {
    switch (s) {
        case Step::copy:
            return "copy";
        case Step::replace:
            return "replace";
        case Step::remove:
            return "remove";
        case Step::digest:
            return "digest";
        case Step::write:
            return "write";
    }
    return "?";
}

// One recorded call. Its position in FaultySteps::calls is its number, the same number that `fail`
// and `kill_at` take. For a copy or a replace the path is the source, so a move into place is
// found by its ".update-new" name, not by the final one.
struct Call {
    Step step;
    std::string path;  // the (first) path, UTF-8
};

// The real steps over std::filesystem, with a reference SHA-256; calls listed by number, and the
// calls in `fail` fail (error 5; a digest gives a wrong one) or, with `throw_instead`, throw. From
// call `kill_at` on, nothing happens any more, as if the process had been killed there: every
// call fails without an effect.
class FaultySteps final : public FileSteps {
public:
    std::vector<Call> calls;
    // Numbers count from 0 across the kinds of step, not per kind: {3} is the fourth call,
    // whatever it does. A number the run does not reach has no effect.
    std::vector<std::size_t> fail;
    bool throw_instead = false;
    // SIZE_MAX means no kill. Call kill_at itself is the first without an effect, so a test that
    // wants call n done and nothing after it sets n + 1.
    std::size_t kill_at = SIZE_MAX;
    // What last_error() gives after an injected failure. A real file operation that fails gives 2
    // instead, and a call after the kill leaves the earlier value as it was.
    std::uint32_t fail_error = 5;
    bool failed_digest_empty = false;      // a failing digest gives none instead of a wrong one
    bool failed_copy_writes_half = false;  // a failing copy leaves half the file, as a full disk does

    bool copy(const std::wstring& from, const std::wstring& to, bool fail_if_exists) override {
        if (inject(Step::copy, from)) {
            // inject() has already recorded this call, so calls.size() is its number plus one, and
            // the condition holds just for calls before the kill. With kill_at 5, call 4 still
            // writes (5 <= 5) and call 5 does not (6 <= 5 is false).
            if (failed_copy_writes_half && calls.size() <= kill_at) {
                const std::string bytes = test::read_file_bytes(to_fs_path(from));
                // Integer division rounds down: of the 11 bytes "MZ old game" the first 5, "MZ
                // ol", are written. The step still returns false, so the caller faces a failed
                // copy and a file at the target.
                std::ofstream(to_fs_path(to), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
            }
            return false;
        }
        std::error_code ec;
        const bool ok =
            fs::copy_file(to_fs_path(from), to_fs_path(to),
                          fail_if_exists ? fs::copy_options::none : fs::copy_options::overwrite_existing, ec);
        return done(ok && !ec);
    }
    bool replace(const std::wstring& from, const std::wstring& to) override {
        if (inject(Step::replace, from)) return false;
        return done(replace_file(to_fs_path(from), to_fs_path(to)));
    }
    bool remove(const std::wstring& path) override {
        if (inject(Step::remove, path)) return false;
        std::error_code ec;
        // fs::remove returns false for a path that does not exist, without an error in ec.
        // Deleting a file that is not there therefore counts as a failure here and sets error 2.
        return done(fs::remove(to_fs_path(path), ec));
    }
    std::string digest(const std::wstring& path) override {
        if (inject(Step::digest, path)) {
            // A killed call gives no digest at all. An injected failure gives by default a value
            // as long as a SHA-256 in hex, which sends the code under test down its mismatch path;
            // failed_digest_empty sends it down the path for a file that cannot be read.
            return calls.size() > kill_at || failed_digest_empty ? std::string() : std::string(64, '0');
        }
        std::ifstream in(to_fs_path(path), std::ios::binary);
        if (!in) {
            error_ = 2;
            return {};
        }
        return test::reference_sha256(test::read_file_bytes(to_fs_path(path)));
    }
    bool write_text(const std::wstring& path, std::string_view bytes) override {
        if (inject(Step::write, path)) return false;
        return done(write_file_replacing(to_fs_path(path), bytes));
    }
    // A success does not clear it: it keeps the error of the latest failure that set one, so it
    // has a meaning only right after a step has failed.
    std::uint32_t last_error() override { return error_; }

private:
    // Records the call and says whether it must fail. Each step calls it before touching the disk,
    // so an injected failure or throw changes no file, the half-written copy excepted. The kill is
    // tested before `fail`, so after it nothing throws.
    bool inject(Step step, const std::wstring& path) {
        const std::size_t n = calls.size();
        // Recorded before kill, failure or throw are decided, so a call that throws keeps its
        // place in the list and the numbers stay in step with the run they were taken from.
        calls.push_back({step, utf16_to_utf8(path)});
        if (n >= kill_at) return true;
        if (std::find(fail.begin(), fail.end(), n) == fail.end()) return false;
        if (throw_instead) throw std::bad_alloc();
        error_ = fail_error;
        return true;
    }
    bool done(bool ok) {
        if (!ok) error_ = 2;
        return ok;
    }
    std::uint32_t error_ = 0;
};

// MorvexRidgeUpdater.exe and keep.dll are not staged, so they must come through unchanged and must
// not appear in a backup. In byte order capitals come first and the launcher's name leads, so its
// last place in the install log cannot come from sorting.
const Files kInstalled = {
    {"MorvexRidgeLauncher.exe", "MZ old launcher"},
    {"MorvexRidgeUpdater.exe", "MZ old updater"},
    {"mr_view.exe", "MZ old game"},
    {"README.txt", "old read me\r\n"},
    {"keep.dll", "MZ kept library"},
};
// Replaces three (the launcher among them) and adds two, one sorting after the launcher.
const Files kStaged = {
    {"MorvexRidgeLauncher.exe", "MZ new launcher"},
    {"mr_view.exe", "MZ new game, longer than before"},
    {"README.txt", "new read me\r\n"},
    {"new.dll", "MZ added library"},
    {"zz_notes.txt", "added notes"},
};

// The list written at staging: every staged file's digest, and no list at all when one of the files
// cannot be read.
TEST(StageDigestListWrite, ListsEveryStagedFileOrNoneWhenOneCannotBeRead) {
    test::TempDir dir("stage_list");
    const fs::path stage = dir / "MorvexRidgeUpdate_1" / "stage";
    fs::create_directories(stage);
    for (const auto& [name, bytes] : kStaged) dir.write(stage / name, bytes);
    const fs::path list = to_fs_path(update::stage_digest_list_path(from_fs_path(stage)));
    {
        FaultySteps steps;
        std::string error;
        ASSERT_TRUE(update::write_stage_digest_list(from_fs_path(stage), steps, error)) << error;
        update::StageDigests expected;
        for (const auto& [name, bytes] : kStaged) expected[name] = test::reference_sha256(bytes);
        EXPECT_EQ(test::read_file_bytes(list), update::format_stage_digests(expected));
    }
    // The good list from above has to go, or the check that a failing run leaves no list would
    // find it.
    fs::remove(list);
    // The writer takes one digest per staged file, so calls 0 to 4 belong to the five files. Each
    // round has its own FaultySteps and counts from 0 again.
    for (std::size_t k = 0; k < kStaged.size(); ++k) {
        SCOPED_TRACE(k);
        FaultySteps steps;
        steps.fail = {k};
        // A wrong digest would simply be listed, as the writer has nothing to compare it with.
        // Only an empty one tells it that the file was not read.
        steps.failed_digest_empty = true;
        std::string error;
        EXPECT_FALSE(update::write_stage_digest_list(from_fs_path(stage), steps, error));
        EXPECT_EQ(error.rfind("cannot read the staged file ", 0), 0u) << error;
        EXPECT_FALSE(fs::exists(list));
    }
}

// One installation and one staged update in their own temporary folder, with the inputs and
// results of apply(). A test that needs another clean run builds another Fixture, because a run
// changes the folders and adds to `log`.
struct Fixture {
    test::TempDir dir{"apply"};
    fs::path install = dir / "Morvex Ridge";
    fs::path stage = dir / "tmp" / "stage";
    // Handed to apply_staged_update, which changes it when the name is already taken. Read it
    // after apply() to get the folder really used.
    std::wstring backup = from_fs_path(install / "update_backup" / "1.0.1-rc6.11_2026-01-02_03-04-05");
    std::vector<std::string> log;
    std::string throw_at;                      // a log line whose writing throws
    std::function<void()> apply_after_backup;  // runs when the backup pass is logged
    std::string error;
    // Starts as true, so a test that expects false also proves that apply() has taken the value
    // over from the report.
    bool rolled_back = true;
    ApplyReport report;

    Fixture(const Files& installed = kInstalled, const Files& staged = kStaged) {
        for (const auto& [name, bytes] : installed) dir.write(install / name, bytes);
        for (const auto& [name, bytes] : staged) dir.write(stage / name, bytes);
        list_stage(staged);
    }
    // The list of the staged files' digests, as the launcher writes it at staging.
    void list_stage(const Files& staged) {
        update::StageDigests digests;
        for (const auto& [name, bytes] : staged) digests[name] = test::reference_sha256(bytes);
        dir.write(to_fs_path(update::stage_digest_list_path(from_fs_path(stage))),
                  update::format_stage_digests(digests));
    }
    bool apply(FileSteps& steps) {
        const bool ok = apply_staged_update(
            from_fs_path(install), from_fs_path(stage), backup,
            [this](const std::string& line) {
                // Thrown before the line is stored, so `log` does not contain the line whose
                // writing failed.
                if (line == throw_at) throw std::bad_alloc();
                log.push_back(line);
                // Runs inside the log call, between the backup pass and the install pass, so a
                // test can change the backup folder after it was verified and before a rollback
                // needs it.
                if (apply_after_backup && line.rfind("backed up ", 0) == 0) apply_after_backup();
            },
            report, steps);
        error = report.error;
        rolled_back = report.rolled_back;
        return ok;
    }
    fs::path journal() const { return to_fs_path(update::install_journal_path(from_fs_path(install))); }
    // Lists the folder's own files and skips subfolders, which keeps update_backup and logs out of
    // the comparisons with kInstalled.
    Files contents(const fs::path& folder) const {
        Files out;
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.is_regular_file()) out[e.path().filename().string()] = test::read_file_bytes(e.path());
        }
        return out;
    }
    std::string backup_text() const { return utf16_to_utf8(backup); }
};

// The files expected after an update: everything in `b`, plus what only `a` has. `a` is a copy, so
// the caller's map stays as it is. For the two maps above the result has 7 files: 2 untouched, 3
// replaced, 2 added.
Files merged(Files a, const Files& b) {
    for (const auto& [k, v] : b) a[k] = v;
    return a;
}

TEST(ApplyStagedUpdate, InstallsEverythingLauncherLastWithVerifiedBackup) {
    Fixture f;
    FaultySteps steps;
    ASSERT_TRUE(f.apply(steps)) << f.error;
    EXPECT_FALSE(f.rolled_back);
    EXPECT_FALSE(fs::exists(f.journal())) << "a finished update closes its journal";
    EXPECT_EQ(f.contents(f.install), merged(kInstalled, kStaged));
    // Three of the five staged names exist in the installation, so three files are saved, with
    // their old bytes. new.dll and zz_notes.txt have no old version to save.
    EXPECT_EQ(f.contents(to_fs_path(f.backup)), (Files{{"MorvexRidgeLauncher.exe", "MZ old launcher"},
                                                       {"mr_view.exe", "MZ old game"},
                                                       {"README.txt", "old read me\r\n"}}));
    EXPECT_EQ(f.log,
              (std::vector<std::string>{"backed up 3 files to " + f.backup_text(), "installed README.txt",
                                        "installed mr_view.exe", "installed new.dll",
                                        "installed zz_notes.txt", "installed MorvexRidgeLauncher.exe"}));
    const InstallOutcome o = install_outcome(true, false);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_STREQ(o.word, "ok");
}

// Runs the update with the calls `fail` failing and checks what must hold whatever failed.
void check_failure(const std::vector<std::size_t>& fail, bool throw_instead, const std::string& trace) {
    // The numbers in `fail` come from a run the caller recorded. Three endings are possible, each
    // with its own checks below: the update succeeded all the same, it stopped before the install
    // pass, or it was rolled back, completely or in part.
    SCOPED_TRACE(trace);
    Fixture f;
    FaultySteps steps;
    steps.fail = fail;
    steps.throw_instead = throw_instead;
    const bool ok = f.apply(steps);
    // The third argument separates a complete rollback ("rolledback") from an incomplete one
    // ("partial"); the exit code is 2 for both.
    const InstallOutcome o = install_outcome(ok, f.rolled_back, f.report.not_restored.empty());

    const Files now = f.contents(f.install);
    for (const auto& [name, bytes] : now) {
        EXPECT_EQ(name.find(".update-new"), std::string::npos) << name;
        EXPECT_EQ(name.find(".update-rollback"), std::string::npos) << name;
    }
    // True when the line that closes the backup pass is not in the log: the run stopped while
    // checking the stage, writing the journal or saving old files. No installed file may have been
    // replaced by then.
    const bool backup_pass =
        std::find(f.log.begin(), f.log.end(), "backed up 3 files to " + f.backup_text()) == f.log.end();
    if (ok) {
        // Only a failing deletion of a leftover temporary file or of the finished journal, or a
        // failing update of the journal's count, is allowed to go unnoticed.
        for (const std::size_t i : fail) {
            EXPECT_TRUE(steps.calls[i].step == Step::remove || steps.calls[i].step == Step::write)
                << step_name(steps.calls[i].step);
        }
        EXPECT_EQ(now, merged(kInstalled, kStaged));
        if (fs::exists(f.journal())) {
            // The next start finds every file new and only closes the journal.
            FaultySteps clean;
            EXPECT_EQ(update::repair_interrupted_install(from_fs_path(f.install), clean, nullptr).outcome,
                      update::RepairOutcome::completed);
            EXPECT_FALSE(fs::exists(f.journal()));
        }
        return;
    }
    if (backup_pass) {
        EXPECT_FALSE(f.rolled_back);
        EXPECT_EQ(o.exit_code, 3);
        EXPECT_STREQ(o.word, "failed");
        // Decides what stage_kept must be. A stage that does not match its list, or cannot be
        // read, is not kept for another try; after the other failures of this phase it is.
        const bool stage_differs =
            f.error.rfind("the staged update differs from what was verified: ", 0) == 0 ||
            f.error.rfind("cannot read the staged file ", 0) == 0;
        EXPECT_TRUE(stage_differs || f.error.rfind("cannot back up ", 0) == 0 ||
                    f.error.rfind("cannot write the update journal ", 0) == 0 ||
                    f.error.find(" could not be verified") != std::string::npos)
            << f.error;
        EXPECT_EQ(now, kInstalled);
        // Nothing is left that nobody uses; a stage that matched its list is kept for another try.
        EXPECT_FALSE(fs::exists(to_fs_path(f.backup))) << f.backup_text();
        EXPECT_FALSE(fs::exists(f.journal()));
        EXPECT_EQ(f.report.stage_kept, !stage_differs);
        return;
    }
    EXPECT_TRUE(f.rolled_back);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_TRUE(f.error.rfind("cannot copy ", 0) == 0 || f.error.rfind("cannot replace ", 0) == 0) << f.error;
    const std::string restored = "; the previous version was restored";
    const std::string kept = "; the previous files are in " + f.backup_text();
    // Tests for an ending. The size check comes first because the subtraction would wrap around
    // for a text shorter than the ending, and compare() would then throw.
    if (f.error.size() >= restored.size() &&
        f.error.compare(f.error.size() - restored.size(), restored.size(), restored) == 0) {
        EXPECT_STREQ(o.word, "rolledback");
        EXPECT_TRUE(f.report.not_restored.empty());
        EXPECT_EQ(now, kInstalled);
        if (fs::exists(f.journal())) {
            // Its removal failed: the next start finds every file old and only closes it.
            FaultySteps clean;
            EXPECT_EQ(update::repair_interrupted_install(from_fs_path(f.install), clean, nullptr).outcome,
                      update::RepairOutcome::restored);
            EXPECT_EQ(f.contents(f.install), kInstalled);
            EXPECT_FALSE(fs::exists(f.journal()));
        }
    } else {
        // A rollback's text has to end in one of the two sentences, so one that does not claim a
        // full restore must name the backup folder.
        ASSERT_TRUE(f.error.size() >= kept.size() &&
                    f.error.compare(f.error.size() - kept.size(), kept.size(), kept) == 0)
            << f.error;
        EXPECT_STREQ(o.word, "partial");
        EXPECT_FALSE(f.report.not_restored.empty());
        // Every old file is in the installation or, byte-identical, in the backup folder.
        const Files saved = f.contents(to_fs_path(f.backup));
        for (const auto& [name, bytes] : kInstalled) {
            // count() comes first because at() throws for a name that is not in the map. Either
            // place is enough, but the bytes must be the old ones.
            const bool here = now.count(name) && now.at(name) == bytes;
            const bool backed = saved.count(name) && saved.at(name) == bytes;
            EXPECT_TRUE(here || backed) << name;
        }
        // The journal stays, and the next start puts the old files back.
        ASSERT_TRUE(fs::exists(f.journal()));
        FaultySteps clean;
        EXPECT_EQ(update::repair_interrupted_install(from_fs_path(f.install), clean, nullptr).outcome,
                  update::RepairOutcome::restored);
        EXPECT_EQ(f.contents(f.install), kInstalled);
        EXPECT_FALSE(fs::exists(f.journal()));
    }
}

// Replays the update twice for each recorded call, once with that call failing and once with it
// throwing, each time on fresh folders.
TEST(ApplyStagedUpdate, EachSingleFailingCallLeavesTheOldInstallation) {
    Fixture clean;
    FaultySteps record;
    ASSERT_TRUE(clean.apply(record));
    ASSERT_GT(record.calls.size(), 20u);
    for (std::size_t i = 0; i < record.calls.size(); ++i) {
        const std::string trace =
            "call " + std::to_string(i) + ": " + step_name(record.calls[i].step) + " " + record.calls[i].path;
        check_failure({i}, false, trace + " fails");
        check_failure({i}, true, trace + " throws");
    }
}

TEST(ApplyStagedUpdate, EachFailingRollbackCallKeepsTheBackupNamed) {
    // The launcher's replacing move fails last: four files were installed and are rolled back.
    Fixture first;
    FaultySteps record;
    ASSERT_TRUE(first.apply(record));
    // Number of the move that puts the launcher's ".update-new" file in place. 0 stands for "not
    // found", which works because copies and digests come before that move, so it cannot be call
    // 0.
    std::size_t launcher_move = 0;
    for (std::size_t i = 0; i < record.calls.size(); ++i) {
        if (record.calls[i].step == Step::replace &&
            record.calls[i].path.find("MorvexRidgeLauncher.exe.update-new") != std::string::npos) {
            launcher_move = i;
        }
    }
    ASSERT_GT(launcher_move, 0u);
    Fixture second;
    FaultySteps rollback;
    rollback.fail = {launcher_move};
    ASSERT_FALSE(second.apply(rollback));
    EXPECT_EQ(second.error,
              "cannot replace MorvexRidgeLauncher.exe (Windows error 5; is it open in another program?); the "
              "previous "
              "version was restored");
    EXPECT_EQ(second.contents(second.install), kInstalled);
    // Added files are removed without a log line; replaced ones are restored in reverse order.
    EXPECT_EQ(std::vector<std::string>(second.log.end() - 3, second.log.end()),
              (std::vector<std::string>{
                  "FAILED: cannot replace MorvexRidgeLauncher.exe (Windows error 5; is it open "
                  "in another program?); restoring the previous installation",
                  "restored mr_view.exe", "restored README.txt"}));
    // The numbers from here on come from a run in which the launcher's move has failed. A clean
    // run goes on differently after that move, so its list would not serve for the rollback.
    ASSERT_GT(rollback.calls.size(), launcher_move + 1);
    for (std::size_t i = launcher_move + 1; i < rollback.calls.size(); ++i) {
        // The deletion of the ".update-new" file that just failed to move still belongs to the
        // install pass; failing both is not one failing call.
        const std::string& path = rollback.calls[i].path;
        if (rollback.calls[i].step == Step::remove && path.size() > 11 && path.ends_with(".update-new"))
            continue;
        const std::string trace = "rollback call " + std::to_string(i) + ": " +
                                  step_name(rollback.calls[i].step) + " " + rollback.calls[i].path;
        check_failure({launcher_move, i}, false, trace + " fails");
        check_failure({launcher_move, i}, true, trace + " throws");
    }
}

TEST(ApplyStagedUpdate, FailedRestoreNamesTheBackupFolder) {
    Fixture first;
    FaultySteps record;
    ASSERT_TRUE(first.apply(record));
    // A clean run has no restoring copy, so the two numbers come from two runs: launcher_move from
    // a clean one, restore_copy from one in which that move fails.
    std::size_t launcher_move = 0, restore_copy = 0;
    for (std::size_t i = 0; i < record.calls.size(); ++i) {
        if (record.calls[i].step == Step::replace &&
            record.calls[i].path.find("MorvexRidgeLauncher.exe.update-new") != std::string::npos) {
            launcher_move = i;
        }
    }
    Fixture probe;
    FaultySteps rollback;
    rollback.fail = {launcher_move};
    probe.apply(rollback);
    for (std::size_t i = launcher_move + 1; i < rollback.calls.size(); ++i) {
        // Searched only after launcher_move, since mr_view.exe is copied twice before it: into the
        // backup and into the installation.
        if (rollback.calls[i].step == Step::copy &&
            rollback.calls[i].path.find("mr_view.exe") != std::string::npos) {
            restore_copy = i;
        }
    }
    ASSERT_GT(restore_copy, 0u);
    Fixture f;
    FaultySteps steps;
    steps.fail = {launcher_move, restore_copy};
    ASSERT_FALSE(f.apply(steps));
    EXPECT_TRUE(f.rolled_back);
    EXPECT_EQ(f.error,
              "cannot replace MorvexRidgeLauncher.exe (Windows error 5; is it open in another program?); the "
              "previous files are in " +
                  f.backup_text());
    EXPECT_NE(std::find(f.log.begin(), f.log.end(),
                        "could not restore mr_view.exe (the backup is in " + f.backup_text() + ")"),
              f.log.end());
    // The file that could not be restored keeps its new bytes, and its old ones are in the backup.
    // README.txt is restored after mr_view.exe, so its old content shows that one failed restore
    // does not stop the ones that follow.
    EXPECT_EQ(f.contents(f.install).at("mr_view.exe"), kStaged.at("mr_view.exe"));
    EXPECT_EQ(f.contents(to_fs_path(f.backup)).at("mr_view.exe"), kInstalled.at("mr_view.exe"));
    EXPECT_EQ(f.contents(f.install).at("README.txt"), kInstalled.at("README.txt"));
}

TEST(ApplyStagedUpdate, CopyThatDoesNotMatchIsSaidSo) {
    Fixture first;
    FaultySteps record;
    ASSERT_TRUE(first.apply(record));
    // The digest of README.txt's ".update-new" copy.
    std::size_t copy_digest = 0;
    for (std::size_t i = 0; i < record.calls.size(); ++i) {
        if (record.calls[i].step == Step::digest &&
            record.calls[i].path.find("README.txt.update-new") != std::string::npos) {
            copy_digest = i;
        }
    }
    ASSERT_GT(copy_digest, 0u);
    Fixture f;
    FaultySteps steps;
    // By default the injected digest is a wrong one, not an empty one, hence a text about a copy
    // that does not match, with no Windows error in it.
    steps.fail = {copy_digest};
    ASSERT_FALSE(f.apply(steps));
    EXPECT_EQ(f.error,
              "cannot copy README.txt into the installation (the copy does not match the staged file); the "
              "previous "
              "version was restored");
    EXPECT_TRUE(f.rolled_back);
}

TEST(ApplyStagedUpdate, ThrowingAllocationInTheInstallPassRollsBack) {
    Fixture first;
    FaultySteps record;
    ASSERT_TRUE(first.apply(record));
    std::size_t game_copy = 0;
    for (std::size_t i = 0; i < record.calls.size(); ++i) {
        // A clean run copies mr_view.exe twice, from the installation into the backup and later
        // from the stage. "stage" in the source path picks the second, which belongs to the
        // install pass.
        if (record.calls[i].step == Step::copy && record.calls[i].path.find("stage") != std::string::npos &&
            record.calls[i].path.find("mr_view.exe") != std::string::npos) {
            game_copy = i;
        }
    }
    Fixture f;
    FaultySteps steps;
    steps.fail = {game_copy};
    steps.throw_instead = true;
    ASSERT_FALSE(f.apply(steps));
    EXPECT_TRUE(f.rolled_back);
    EXPECT_EQ(
        f.error,
        "cannot copy mr_view.exe into the installation (std::bad_alloc); the previous version was restored");
    EXPECT_EQ(f.contents(f.install), kInstalled);
}

TEST(ApplyStagedUpdate, ThrowingLogAfterAReplacementRollsItBack) {
    Fixture f;
    // This line is logged after the file was moved into place, so the rollback must treat
    // mr_view.exe as replaced although its step did not finish. The text still says "cannot copy",
    // as the throw is reported under the file being installed.
    f.throw_at = "installed mr_view.exe";
    FaultySteps steps;
    ASSERT_FALSE(f.apply(steps));
    EXPECT_TRUE(f.rolled_back);
    EXPECT_EQ(f.error,
              "cannot copy mr_view.exe into the installation (std::bad_alloc); the previous version was "
              "restored");
    EXPECT_EQ(f.contents(f.install), kInstalled);
}

TEST(ApplyStagedUpdate, AddOnlyReleaseBacksUpNothingAndRemovesAddedOnFailure) {
    const Files added = {{"extra.dll", "MZ extra"}, {"more.txt", "more"}};
    Fixture ok_run(kInstalled, added);
    FaultySteps steps;
    ASSERT_TRUE(ok_run.apply(steps));
    EXPECT_EQ(ok_run.log.front(), "backed up 0 files to " + ok_run.backup_text());
    EXPECT_EQ(ok_run.contents(ok_run.install), merged(kInstalled, added));

    Fixture failing(kInstalled, added);
    FaultySteps record;
    Fixture probe(kInstalled, added);
    probe.apply(record);
    std::size_t last_replace = 0;
    // Keeps the last match, the move of more.txt. extra.dll is in place by then, so the rollback
    // has to delete it, and with nothing backed up there is no old file to put back.
    for (std::size_t i = 0; i < record.calls.size(); ++i) {
        if (record.calls[i].step == Step::replace) last_replace = i;
    }
    FaultySteps fail_last;
    fail_last.fail = {last_replace};
    ASSERT_FALSE(failing.apply(fail_last));
    EXPECT_EQ(failing.error,
              "cannot replace more.txt (Windows error 5; is it open in another program?); the previous "
              "version was restored");
    EXPECT_EQ(failing.contents(failing.install), kInstalled);
}

TEST(ApplyStagedUpdate, RefusalsBeforeTheInstallationIsTouched) {
    struct Row {
        const char* name;
        Files staged;
        bool with_subfolder;
        std::string error;
    } rows[] = {
        {"a file the updater does not install",
         {{"mr_view.exe", "x"}, {"data.bin", "y"}},
         false,
         "the staged update holds an unexpected file: data.bin"},
        {"an empty stage", {}, false, "the staged update is empty or unreadable"},
        {"only a subfolder", {}, true, "the staged update is empty or unreadable"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixture f(kInstalled, r.staged);
        // With no staged files the fixture does not create the stage folder. These rows are about
        // an empty stage, not about one that does not exist.
        fs::create_directories(f.stage);
        if (r.with_subfolder) f.dir.write(f.stage / "sub" / "x.txt", "x");
        FaultySteps steps;
        EXPECT_FALSE(f.apply(steps));
        EXPECT_FALSE(f.rolled_back);
        EXPECT_EQ(f.error, r.error);
        EXPECT_EQ(f.contents(f.install), kInstalled);
        // The refusal comes before the first file step, so not even a digest was taken.
        EXPECT_TRUE(steps.calls.empty());
    }
    // A missing installation is refused with the folder check's text.
    Fixture f;
    fs::remove(f.install / "MorvexRidgeLauncher.exe");
    FaultySteps steps;
    EXPECT_FALSE(f.apply(steps));
    EXPECT_EQ(f.error, "the folder is not a game installation (no MorvexRidgeLauncher.exe)");
}

TEST(ApplyStagedUpdate, SubfolderIsSkippedAndLeftoverUpdateNewIsReplaced) {
    Fixture f;
    // This file is not in the list of digests and the update still goes through: the comparison
    // with the list covers the files directly in the stage, not those in subfolders.
    f.dir.write(f.stage / "docs" / "x.txt", "x");
    f.dir.write(f.install / "mr_view.exe.update-new", "half a game from an interrupted run");
    FaultySteps steps;
    ASSERT_TRUE(f.apply(steps)) << f.error;
    EXPECT_EQ(f.contents(f.install), merged(kInstalled, kStaged));
    EXPECT_FALSE(fs::exists(f.install / "docs"));
}

TEST(ApplyStagedUpdate, TakenBackupNameMovesToTheNextFreeOne) {
    Fixture f;
    const std::wstring wanted = f.backup;
    fs::create_directories(to_fs_path(wanted));
    fs::create_directories(to_fs_path(wanted + L"_2"));
    FaultySteps steps;
    ASSERT_TRUE(f.apply(steps)) << f.error;
    EXPECT_EQ(f.backup, wanted + L"_3");
    EXPECT_EQ(f.contents(to_fs_path(f.backup)).size(), 3u);
    EXPECT_TRUE(fs::is_empty(to_fs_path(wanted)));
}

// The first call at or after `from` of `step` whose path ends with `suffix`; SIZE_MAX when none.
std::size_t call_index(const std::vector<Call>& calls, Step step, std::string_view suffix,
                       std::size_t from = 0) {
    for (std::size_t i = from; i < calls.size(); ++i) {
        // Comparing the end tells "mr_view.exe", the source of a copy, from
        // "mr_view.exe.update-new", the source of a move.
        if (calls[i].step == step && calls[i].path.ends_with(suffix)) return i;
    }
    return SIZE_MAX;
}

std::vector<Call> clean_run_calls() {
    Fixture f;
    FaultySteps record;
    // EXPECT and not ASSERT, because ASSERT leaves the function with a plain return and so does
    // not compile where a value is returned.
    EXPECT_TRUE(f.apply(record)) << f.error;
    return record.calls;
}

TEST(ApplyStagedUpdate, KillAtEachCallIsRepairedAtTheNextStart) {
    const std::vector<Call> calls = clean_run_calls();
    ASSERT_GT(calls.size(), 20u);
    const Files all_new = merged(kInstalled, kStaged);
    for (std::size_t k = 0; k < calls.size(); ++k) {
        SCOPED_TRACE("killed at call " + std::to_string(k) + ": " + step_name(calls[k].step) + " " +
                     calls[k].path);
        Fixture f;
        FaultySteps dying;
        dying.kill_at = k;
        // The code under test runs on after the kill, but its calls have no effect, so whatever it
        // tries in the way of rollback or cleaning up leaves the disk as it was at call k. Its
        // return value is of no interest here.
        f.apply(dying);
        if (fs::exists(f.journal())) {
            // The journal counts the files installed before the kill, at most one behind the log.
            update::InstallJournal journal;
            std::string why;
            ASSERT_TRUE(update::parse_install_journal(test::read_file_bytes(f.journal()), journal, why)) << why;
            const auto logged = static_cast<std::size_t>(std::count_if(
                f.log.begin(), f.log.end(), [](const std::string& l) { return l.rfind("installed ", 0) == 0; }));
            // Together the two checks allow a count equal to the number of "installed" lines or
            // one less. With two lines logged, 2 and 1 pass; 3 would claim a file that was not
            // finished, and 0 would mean that two updates of the count were lost.
            EXPECT_LE(journal.installed, logged);
            EXPECT_GE(journal.installed + 1, logged);
        }
        // The next start (updater or launcher) repairs from the journal, if there is one.
        FaultySteps clean;
        std::vector<std::string> said;
        const update::RepairReport repair = update::repair_interrupted_install(
            from_fs_path(f.install), clean, [&](const std::string& line) { said.push_back(line); });
        const Files now = f.contents(f.install);
        // The rule this test exists for: after the repair the installation is wholly old or wholly
        // new, wherever the kill fell.
        EXPECT_TRUE(now == kInstalled || now == all_new);
        EXPECT_FALSE(fs::exists(f.journal()));
        // An empty backup folder is tolerated when there was no journal. One with files in it is
        // not, as nothing would point the next start to it.
        const bool backup_left = fs::exists(to_fs_path(f.backup)) && !fs::is_empty(to_fs_path(f.backup));
        switch (repair.outcome) {
            case update::RepairOutcome::none:
                // Killed before the journal was written: nothing was copied yet.
                EXPECT_EQ(now, kInstalled);
                EXPECT_FALSE(backup_left);
                break;
            case update::RepairOutcome::cleaned:
                EXPECT_EQ(now, kInstalled);
                EXPECT_FALSE(fs::exists(to_fs_path(f.backup)));
                break;
            case update::RepairOutcome::restored:
                EXPECT_EQ(now, kInstalled);
                break;
            case update::RepairOutcome::completed:
                EXPECT_EQ(now, all_new);
                break;
            default:
                ADD_FAILURE() << repair.text;
        }
        if (repair.outcome == update::RepairOutcome::restored ||
            repair.outcome == update::RepairOutcome::completed) {
            // The backup it names holds the true old files.
            EXPECT_EQ(f.contents(to_fs_path(f.backup)), (Files{{"MorvexRidgeLauncher.exe", "MZ old launcher"},
                                                               {"mr_view.exe", "MZ old game"},
                                                               {"README.txt", "old read me\r\n"}}));
            EXPECT_EQ(repair.backup_folder, f.backup);
        }
        if (repair.outcome != update::RepairOutcome::none) {
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said.back(), repair.text);
        }
        for (const auto& [name, bytes] : now) {
            EXPECT_FALSE(name.ends_with(".update-new") || name.ends_with(".update-rollback")) << name;
        }
    }
}

TEST(ApplyStagedUpdate, KilledRunThenRetryOnTheKeptStageBacksUpTheTrueOldFiles) {
    const std::vector<Call> calls = clean_run_calls();
    // Killed right after mr_view.exe was replaced: README.txt and mr_view.exe are new, the rest old.
    const std::size_t k = call_index(calls, Step::replace, "mr_view.exe.update-new") + 1;
    Fixture f;
    FaultySteps dying;
    dying.kill_at = k;
    f.apply(dying);
    ASSERT_EQ(f.contents(f.install).at("mr_view.exe"), kStaged.at("mr_view.exe"));
    ASSERT_EQ(f.contents(f.install).at("MorvexRidgeLauncher.exe"), kInstalled.at("MorvexRidgeLauncher.exe"));
    // A second run refuses to install over an unfinished journal ...
    FaultySteps steps;
    std::wstring second = f.backup + L"_retry";
    ApplyReport report;
    EXPECT_FALSE(
        apply_staged_update(from_fs_path(f.install), from_fs_path(f.stage), second, nullptr, report, steps));
    EXPECT_EQ(report.error,
              "an earlier update is not finished (" + utf16_to_utf8(from_fs_path(f.journal())) + ")");
    EXPECT_FALSE(fs::exists(to_fs_path(second)));
    // ... and after the repair it backs up the old files, not the mixed ones.
    EXPECT_EQ(update::repair_interrupted_install(from_fs_path(f.install), steps, nullptr).outcome,
              update::RepairOutcome::restored);
    ASSERT_TRUE(apply_staged_update(
        from_fs_path(f.install), from_fs_path(f.stage), second, [](const std::string&) {}, report, steps))
        << report.error;
    EXPECT_EQ(f.contents(to_fs_path(second)).at("mr_view.exe"), kInstalled.at("mr_view.exe"));
    EXPECT_EQ(f.contents(f.install), merged(kInstalled, kStaged));
}

// The repair at the launcher's start (and in --update-cli) leaves what the updater leaves: a log of
// its steps and update_result.txt with a word the launcher reads, the repair's text and, when files
// stay only in the backup, their names and the backup folder. Without a journal nothing is written.
TEST(ApplyStagedUpdate, TheRepairOfAnInstallCutShortIsRecordedAsTheUpdaterRecordsItsRuns) {
    const std::vector<Call> calls = clean_run_calls();
    // Marks where the search for the backup's copies starts. The first copy of mr_view.exe from
    // here on is the one into the backup; the one from the stage comes later.
    const std::size_t first_write = call_index(calls, Step::write, ".txt");
    struct Row {
        const char* name;
        std::size_t kill_at;                 // SIZE_MAX: no update ran
        std::function<void(Fixture&)> then;  // what else happened before the next start
        const char* word;                    // nullptr: nothing is recorded
        std::vector<std::string> logged;     // lines the log holds, in order, after its first
        std::string result_tail;             // the result's lines after the third
    } rows[] = {
        {"no journal", SIZE_MAX, nullptr, nullptr, {}, ""},
        {"killed in the backup pass",
         call_index(calls, Step::copy, "mr_view.exe", first_write),
         nullptr,
         "failed",
         {},
         ""},
        {"killed in the install pass",
         call_index(calls, Step::replace, "mr_view.exe.update-new") + 1,
         nullptr,
         "rolledback",
         {"restored mr_view.exe", "restored README.txt"},
         ""},
        {"killed after the last file",
         call_index(calls, Step::replace, "MorvexRidgeLauncher.exe.update-new") + 1,
         nullptr,
         "ok",
         {},
         ""},
        {"killed in the install pass, a backup copy lost",
         call_index(calls, Step::replace, "mr_view.exe.update-new") + 1,
         [](Fixture& f) { fs::remove(to_fs_path(f.backup) / "mr_view.exe"); },
         "partial",
         {"could not restore mr_view.exe (the backup is in BACKUP)", "restored README.txt"},
         "not restored mr_view.exe\r\nbackup BACKUP\r\n"},
        {"a damaged journal",
         SIZE_MAX,
         [](Fixture& f) { f.dir.write(f.journal(), "MorvexRidge install journal 1\r\n"); },
         "failed",
         {},
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        if (row.kill_at != SIZE_MAX) {
            // With a kill number past the last call the update would simply finish, and the row
            // would not test an interrupted run.
            ASSERT_LT(row.kill_at, calls.size());
            FaultySteps dying;
            dying.kill_at = row.kill_at;
            f.apply(dying);
        }
        if (row.then) row.then(f);
        FaultySteps clean;
        const update::RepairReport repair = update::repair_and_record(
            from_fs_path(f.install), clean, "2026-02-03_04-05-06", "MorvexRidgeLauncher");
        const fs::path logs = f.install / "logs";
        if (row.word == nullptr) {
            EXPECT_EQ(repair.outcome, update::RepairOutcome::none);
            EXPECT_FALSE(fs::exists(logs));
            continue;
        }
        // The rows say BACKUP because the folder's path is known only once the fixture exists. The
        // search is case-sensitive and starts from the front after each replacement, so the path
        // itself must not contain BACKUP in capitals, or the loop would not end.
        const auto with_backup = [&](std::string text) {
            for (std::size_t at; (at = text.find("BACKUP")) != std::string::npos;)
                text.replace(at, 6, f.backup_text());
            return text;
        };
        EXPECT_EQ(test::read_file_bytes(logs / "update_result.txt"), std::string(row.word) + "\r\n" +
                                                                         repair.text + "\r\nfrom ? to ?\r\n" +
                                                                         with_backup(row.result_tail));
        const std::string log = test::read_file_bytes(logs / "update_2026-02-03_04-05-06.log");
        EXPECT_EQ(log.rfind("MorvexRidgeLauncher: repairing an interrupted update in " +
                                utf16_to_utf8(from_fs_path(f.install)) + "\r\n",
                            0),
                  0u)
            << log;
        // Each line is searched with the line breaks around it, so part of a longer line does not
        // match. `at` stays on the break in front of the match, so the next line can share the
        // break between the two, and searching onward from there also checks the order.
        std::size_t at = 0;
        for (const std::string& line : row.logged) {
            at = log.find("\r\n" + with_backup(line) + "\r\n", at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << log;
        }
        const std::string last = std::string(row.word) + ": " + repair.text + "\r\n";
        // min() keeps the start from wrapping around when the log is shorter than the expected
        // last line; the whole log is then compared and shown.
        EXPECT_EQ(log.substr(log.size() - std::min(log.size(), last.size())), last);
        // Leaves out the damaged journal, the row that is "failed" without a killed run. Its
        // journal consists of a first line alone and so names no folder.
        if (std::string(row.word) != "failed" || row.kill_at != SIZE_MAX) {
            // Whatever the word, the text names the backup the journal pointed to.
            EXPECT_NE(repair.text.find(f.backup_text()), std::string::npos) << repair.text;
        }
    }
}

// Each change is made after the fixture has written the list, so the stage no longer agrees with
// the list, or the list itself is gone or cannot be parsed.
TEST(ApplyStagedUpdate, StageThatDiffersFromItsListIsRefusedBeforeTheBackup) {
    struct Row {
        const char* name;
        std::function<void(Fixture&)> change;
        std::string error;
    } rows[] = {
        {"a file replaced after staging",
         [](Fixture& f) { f.dir.write(f.stage / "mr_view.exe", "MZ something else"); },
         "the staged update differs from what was verified: mr_view.exe"},
        {"a file added after staging", [](Fixture& f) { f.dir.write(f.stage / "extra.dll", "MZ"); },
         "the staged update differs from what was verified: extra.dll"},
        {"a listed file removed", [](Fixture& f) { fs::remove(f.stage / "new.dll"); },
         "the staged update differs from what was verified: new.dll is missing"},
        {"no list",
         [](Fixture& f) { fs::remove(to_fs_path(update::stage_digest_list_path(from_fs_path(f.stage)))); },
         "the staged update cannot be checked: there is no list of the staged files"},
        {"a damaged list",
         [](Fixture& f) {
             f.dir.write(to_fs_path(update::stage_digest_list_path(from_fs_path(f.stage))), "not a list\r\n");
         },
         "the staged update cannot be checked: line 1 of the list of staged files is not a digest and a "
         "name"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixture f;
        r.change(f);
        FaultySteps steps;
        EXPECT_FALSE(f.apply(steps));
        EXPECT_EQ(f.error, r.error);
        EXPECT_FALSE(f.rolled_back);
        EXPECT_FALSE(f.report.stage_kept);
        EXPECT_EQ(install_outcome(false, f.rolled_back).exit_code, 3);
        EXPECT_EQ(f.contents(f.install), kInstalled);
        EXPECT_FALSE(fs::exists(to_fs_path(f.backup)));
        EXPECT_FALSE(fs::exists(f.journal()));
        // Before the refusal the files are only read. A copy, write or deletion at this point
        // would mean that the update had begun on a stage it then rejects.
        for (const Call& c : steps.calls) EXPECT_EQ(c.step, Step::digest) << c.path;
    }
}

TEST(ApplyStagedUpdate, DiskFullDuringTheBackupRemovesThePartialBackupAndKeepsTheStage) {
    const std::vector<Call> calls = clean_run_calls();
    // The copy of the second file to back up (mr_view.exe) fills the disk half way.
    const std::size_t full =
        call_index(calls, Step::copy, "mr_view.exe", call_index(calls, Step::write, ".txt"));
    // SIZE_MAX in `fail` would match no call, and the update would succeed.
    ASSERT_NE(full, SIZE_MAX);
    Fixture f;
    FaultySteps steps;
    steps.fail = {full};
    steps.fail_error = 112;  // ERROR_DISK_FULL
    // Leaves half of mr_view.exe in the backup beside the complete README.txt, so the folder that
    // has to be removed is not empty.
    steps.failed_copy_writes_half = true;
    EXPECT_FALSE(f.apply(steps));
    EXPECT_EQ(f.error, "cannot back up mr_view.exe (Windows error 112)");
    EXPECT_FALSE(f.rolled_back);
    EXPECT_TRUE(f.report.stage_kept);
    EXPECT_EQ(f.contents(f.install), kInstalled);
    EXPECT_FALSE(fs::exists(to_fs_path(f.backup)));
    EXPECT_FALSE(fs::exists(f.journal()));
    EXPECT_EQ(f.contents(f.stage), kStaged);
}

TEST(ApplyStagedUpdate, BackupWhoseDigestCannotBeTakenIsRefused) {
    // Neither the installed file nor its copy can be read back: two empty digests are no proof.
    const std::vector<Call> calls = clean_run_calls();
    const std::size_t backup_copy =
        call_index(calls, Step::copy, "README.txt", call_index(calls, Step::write, ".txt"));
    ASSERT_NE(backup_copy, SIZE_MAX);
    // The copy is followed by two digests, one of the installed file and one of its copy. These
    // checks keep the numbers used below from hitting other steps if the order of calls ever
    // changes.
    ASSERT_EQ(calls[backup_copy + 1].step, Step::digest);
    ASSERT_EQ(calls[backup_copy + 2].step, Step::digest);
    Fixture f;
    FaultySteps steps;
    steps.fail = {backup_copy + 1, backup_copy + 2};
    // Both digests come back empty and are therefore equal, so comparing them alone would accept
    // the backup.
    steps.failed_digest_empty = true;
    EXPECT_FALSE(f.apply(steps));
    EXPECT_EQ(f.error, "the backup of README.txt could not be verified");
    EXPECT_EQ(f.contents(f.install), kInstalled);
}

TEST(ApplyStagedUpdate, RestoreThatDoesNotMatchTheBackupIsAPartialRollback) {
    const std::vector<Call> calls = clean_run_calls();
    const std::size_t launcher_move = call_index(calls, Step::replace, "MorvexRidgeLauncher.exe.update-new");
    ASSERT_NE(launcher_move, SIZE_MAX);
    // The rollback's calls, once the launcher's move fails.
    Fixture probe;
    FaultySteps record;
    record.fail = {launcher_move};
    ASSERT_FALSE(probe.apply(record));
    // A restore works like an install: a ".update-rollback" file is moved over the installed one,
    // then read back. Such files appear only once the launcher's move has failed, which is why the
    // list comes from the probe's run.
    const std::size_t restore_move =
        call_index(record.calls, Step::replace, "mr_view.exe.update-rollback", launcher_move);
    ASSERT_NE(restore_move, SIZE_MAX);
    ASSERT_EQ(record.calls[restore_move + 1].step, Step::digest);
    struct Row {
        const char* name;
        std::vector<std::size_t> fail;
        bool damage_backup;
        // What mr_view.exe holds at the end. In the first row the move took place and only the
        // reading back went wrong, so it has the old bytes; in the second nothing was moved in, so
        // the new ones stay.
        std::string game_after;
    } rows[] = {
        // The restored file reads back other than the backup: it is not called restored.
        {"the restored file does not match",
         {launcher_move, restore_move + 1},
         false,
         kInstalled.at("mr_view.exe")},
        // The backup copy was damaged after it was verified: it is not put in.
        {"the backup copy is damaged", {launcher_move}, true, kStaged.at("mr_view.exe")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixture f;
        FaultySteps steps;
        steps.fail = r.fail;
        if (r.damage_backup) {
            // f.backup is read when the hook runs, not when it is set, so it names the folder that
            // apply_staged_update has settled on.
            f.apply_after_backup = [&f] { f.dir.write(to_fs_path(f.backup) / "mr_view.exe", "MZ damaged"); };
        }
        ASSERT_FALSE(f.apply(steps));
        EXPECT_EQ(f.report.not_restored, std::vector<std::string>{"mr_view.exe"});
        const InstallOutcome o = install_outcome(false, f.rolled_back, f.report.not_restored.empty());
        EXPECT_STREQ(o.word, "partial");
        EXPECT_EQ(o.exit_code, 2);
        EXPECT_EQ(
            f.error,
            "cannot replace MorvexRidgeLauncher.exe (Windows error 5; is it open in another program?); the "
            "previous files are in " +
                f.backup_text());
        EXPECT_EQ(f.contents(f.install).at("mr_view.exe"), r.game_after);
        EXPECT_EQ(f.contents(f.install).at("README.txt"), kInstalled.at("README.txt"));
        // Stays after an incomplete rollback, so that the next start can try the restore again.
        EXPECT_TRUE(fs::exists(f.journal()));
    }
}

TEST(PartitionLauncherLast, StableAndIgnoringCase) {
    // The second name matches in spite of its case and goes to the end.
    // "MorvexRidgeLauncher.exe.txt" only begins like the launcher, so it keeps its place, and the
    // names that are not moved stay in their order.
    std::vector<std::wstring> names = {L"a.txt", L"morvexridgelauncher.EXE", L"b.dll",
                                       L"MorvexRidgeLauncher.exe.txt", L"z.txt"};
    partition_launcher_last(names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.txt", L"b.dll", L"MorvexRidgeLauncher.exe.txt", L"z.txt",
                                                L"morvexridgelauncher.EXE"}));
}

}  // namespace
}  // namespace mr::updater
