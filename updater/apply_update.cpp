/*
 * Replaces the files of an installation with those of a staged update, or puts the old ones back.
 * The stage is first compared with its digest list; then a journal is written, the installed files
 * are copied to a new backup folder, and the new files are swapped in one by one. `names` and
 * `journal.files` share the same indexes throughout, and the journal on disk is rewritten as the
 * work advances. Failures before the install pass undo the backup and the journal; later ones run
 * the rollback, which relies on the digests and the `existed` map gathered during the backup pass.
 * File changes during the passes go mostly through `steps`, whose last error supplies the system's
 * reason.
 */
#include "updater/apply_update.hpp"

#include "common/file_bytes.hpp"
#include "common/text.hpp"
#include "update/install_journal.hpp"
#include "update/rules.hpp"
#include "update/stage_digests.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace mr::updater {

namespace {

using update::windows_error_text;

std::wstring join(const std::wstring& folder, const std::wstring& name) {
    return from_fs_path(to_fs_path(folder) / to_fs_path(name));
}

// Compared in lower case, so the launcher is recognised however the archive spelled it.
bool is_launcher_name(const std::wstring& name) {
    return update::ascii_lower(utf16_to_utf8(name)) == "morvexridgelauncher.exe";
}

// The regular files directly in the stage folder; false when the listing fails.
bool list_stage(const std::wstring& stage_folder, std::vector<std::wstring>& names) {
    std::error_code ec;
    fs::directory_iterator it(to_fs_path(stage_folder), ec);
    if (ec) return false;
    // When `increment` fails, the iterator becomes the end iterator and the loop simply stops; the
    // final `return !ec` is what tells a broken listing from a complete one.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        // The type query has its own error code so that it does not count as a failed listing. An
        // entry skipped here although the digest list names it is reported as missing later.
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        names.push_back(from_fs_path(it->path().filename()));
    }
    return !ec;
}

// The list of the staged files' digests written at staging; false with `error` when it is missing
// or malformed.
bool read_stage_digests(const std::wstring& stage_folder, update::StageDigests& digests, std::string& error) {
    std::vector<std::uint8_t> bytes;
    std::string why;
    const FileRead read = read_whole_file(to_fs_path(update::stage_digest_list_path(stage_folder)), bytes,
                                          update::kMaxStageDigestBytes);
    if (read == FileRead::ok) {
        update::parse_stage_digests(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), digests, why);
    } else {
        why = read == FileRead::too_large ? "the list of staged files is too large"
                                          : "there is no list of the staged files";
    }
    // Both branches above report through `why`: an empty text means that the list was read and
    // parsed.
    if (why.empty()) return true;
    error = "the staged update cannot be checked: " + why;
    return false;
}

const char* what_of(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unexpected error";
    }
}

}  // namespace

// The stable form keeps the sorted order of the other names: {"MorvexRidgeLauncher.exe", "a.dll",
// "mr_view.exe"} becomes {"a.dll", "mr_view.exe", "MorvexRidgeLauncher.exe"}. The old launcher
// thus stays in place until all other files have been replaced.
void partition_launcher_last(std::vector<std::wstring>& names) {
    std::stable_partition(names.begin(), names.end(),
                          [](const std::wstring& n) { return !is_launcher_name(n); });
}

// Creates and returns a folder that did not exist before, trying "backup", "backup_2", "backup_3"
// and so on up to "_999" for a base of "backup". An empty result means that none could be created.
std::wstring create_backup_folder(const std::wstring& base) {
    const fs::path wanted = to_fs_path(base);
    std::error_code ec;
    // The error code is not examined: if the parent cannot be made, the first `create_directory`
    // fails and the function returns empty.
    if (wanted.has_parent_path()) fs::create_directories(wanted.parent_path(), ec);
    for (int n = 1; n < 1000; ++n) {
        fs::path candidate = wanted;
        if (n > 1) candidate += "_" + std::to_string(n);
        // create_directory is false for a folder that exists: two runs never share one.
        std::error_code create_ec;
        if (fs::create_directory(candidate, create_ec) && !create_ec) return from_fs_path(candidate);
        if (!fs::exists(fs::symlink_status(candidate, create_ec))) return {};  // not taken, just impossible
    }
    return {};
}

// `backup_folder` is the wanted path on entry and the folder really used on return, which may
// carry a number. False always comes with a text in `report.error`; `stage_kept` marks failures
// that left the installation untouched and the stage reusable, and `rolled_back` marks failures
// after the install pass had begun.
bool apply_staged_update(const std::wstring& install_folder, const std::wstring& stage_folder,
                         std::wstring& backup_folder, const LogLine& log, ApplyReport& report,
                         FileSteps& steps) {
    report = {};
    std::string& error = report.error;
    if (!update::check_install_folder(install_folder, error)) return false;

    std::vector<std::wstring> names;
    if (!list_stage(stage_folder, names) || names.empty()) {
        error = "the staged update is empty or unreadable";
        return false;
    }
    // The names are checked before any of them is joined to the installation path.
    for (const auto& name : names) {
        std::string rule_error;
        if (!update::check_archive_entry_name(utf16_to_utf8(name), rule_error)) {
            error = "the staged update holds an unexpected file: " + utf16_to_utf8(name);
            return false;
        }
    }
    // A directory listing has no guaranteed order. Sorting fixes it, and the order must not change
    // afterwards, because the journal and the rollback refer to files by index.
    std::sort(names.begin(), names.end());
    partition_launcher_last(names);

    // The stage must be what the launcher unpacked from the verified archive, file for file.
    update::StageDigests expected;
    if (!read_stage_digests(stage_folder, expected, error)) return false;
    for (const auto& name : names) {
        const std::string name_text = utf16_to_utf8(name);
        const auto listed = expected.find(name_text);
        std::string staged;
        try {
            // A file that is not listed is not read at all: `staged` stays empty and the check
            // below refuses it. That check tests for `end()` first, as `listed` may not be
            // dereferenced otherwise.
            if (listed != expected.end()) staged = steps.digest(join(stage_folder, name));
        } catch (...) {
            error =
                "cannot read the staged file " + name_text + " (" + what_of(std::current_exception()) + ")";
            return false;
        }
        if (listed == expected.end() || staged != listed->second) {
            error = "the staged update differs from what was verified: " + name_text;
            return false;
        }
    }
    // Every staged name is known to be in the list by now, so equal counts mean equal sets. With 5
    // names listed and 4 staged, the loop finds the one to report.
    if (expected.size() != names.size()) {
        for (const auto& [name_text, digest] : expected) {
            if (std::find(names.begin(), names.end(), utf8_to_utf16(name_text)) == names.end()) {
                error = "the staged update differs from what was verified: " + name_text + " is missing";
                return false;
            }
        }
    }

    const std::wstring journal_path = update::install_journal_path(install_folder);
    {
        std::error_code ec;
        // A journal left here describes another run, with its own backup folder and digests.
        // Writing a new one over it would lose what is needed to repair that run.
        if (fs::exists(fs::symlink_status(to_fs_path(journal_path), ec))) {
            error = "an earlier update is not finished (" + utf16_to_utf8(journal_path) + ")";
            return false;
        }
    }

    const std::wstring wanted_backup = backup_folder;
    backup_folder = create_backup_folder(wanted_backup);
    if (backup_folder.empty()) {
        error = "cannot create the backup folder " + utf16_to_utf8(wanted_backup);
        // The caller gets its wanted path back instead of an empty string.
        backup_folder = wanted_backup;
        report.stage_kept = true;
        return false;
    }
    const std::string backup_text = utf16_to_utf8(backup_folder);

    update::InstallJournal journal;
    // Only the last part of the path is stored, so the journal names the backup folder without its
    // location.
    journal.backup = utf16_to_utf8(from_fs_path(to_fs_path(backup_folder).filename()));
    // The old digest stays empty until the backup pass fills it in, and remains so for a file that
    // the installation does not have yet. The new digest comes from the verified list.
    for (const auto& name : names)
        journal.files.push_back({utf16_to_utf8(name), {}, expected[utf16_to_utf8(name)]});

    // A failure before the install pass: the installation is untouched; the partial backup and
    // the journal go, and the stage is worth keeping.
    std::vector<std::wstring> copies;
    // Callers set `error` first. Exceptions from the cleanup are swallowed, so that the original
    // reason is what gets reported.
    const auto untouched_failure = [&] {
        try {
            update::delete_files_then_folders(copies, {backup_folder});
            steps.remove(journal_path);
        } catch (...) {}
        report.stage_kept = true;
        return false;
    };
    const auto write_journal = [&] {
        return steps.write_text(journal_path, update::format_install_journal(journal));
    };

    // Backup pass: nothing in the installation changes.
    std::map<std::wstring, bool> existed;
    try {
        // The journal reaches the disk before the first backup copy, so an interruption during
        // this pass already leaves a record that names the backup folder.
        if (!write_journal()) {
            error = "cannot write the update journal " + utf16_to_utf8(journal_path) + " (" +
                    windows_error_text(steps.last_error()) + ")";
            return untouched_failure();
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::wstring& name = names[i];
            const std::string name_text = utf16_to_utf8(name);
            const std::wstring target = join(install_folder, name);
            std::error_code ec;
            const bool regular = fs::is_regular_file(to_fs_path(target), ec);
            // Remembered for the rollback: a file that existed is restored from the backup, while
            // one that the update added is deleted. Added files need no backup copy.
            existed[name] = regular && !ec;
            if (!existed[name]) continue;
            const std::wstring copy = join(backup_folder, name);
            if (!steps.copy(target, copy, true)) {
                error = "cannot back up " + name_text + " (" + windows_error_text(steps.last_error()) + ")";
                copies.push_back(copy);  // a partial copy may be left
                return untouched_failure();
            }
            copies.push_back(copy);
            const std::string installed = steps.digest(target);
            // The empty test matters: if both digests came back empty they would compare equal and
            // pass for a verified backup.
            if (installed.empty() || steps.digest(copy) != installed) {
                error = "the backup of " + name_text + " could not be verified";
                return untouched_failure();
            }
            journal.files[i].old_digest = installed;
        }
        // This write separates the two phases. It must succeed before the first file is replaced,
        // and it also stores all the old digests that a restore needs to check the backup.
        journal.installing = true;
        if (!write_journal()) {
            error = "cannot write the update journal " + utf16_to_utf8(journal_path) + " (" +
                    windows_error_text(steps.last_error()) + ")";
            return untouched_failure();
        }
    } catch (...) {
        if (error.empty())
            error =
                "cannot back up the installation (" + std::string(what_of(std::current_exception())) + ")";
        return untouched_failure();
    }
    log("backed up " + std::to_string(copies.size()) + " files to " + backup_text);

    // Install pass: each target is the old file or the complete, verified new one. Whatever goes
    // wrong once it has begun, an exception too, ends in the rollback below.
    std::vector<std::size_t> installed;
    installed.reserve(names.size());  // adding an index after its rename cannot fail
    std::string failure;
    // Names the file being worked on, for the message in the catch block and for the cleanup of
    // its temporary copy. It points into `names`, which no longer changes.
    const std::wstring* current = nullptr;
    try {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::wstring& name = names[i];
            current = &name;
            const std::string name_text = utf16_to_utf8(name);
            const std::wstring target = join(install_folder, name);
            // The temporary copy sits beside its target and so on the same volume, where it can
            // take the target's place by a rename.
            const std::wstring fresh = target + L".update-new";
            const std::wstring staged = join(stage_folder, name);
            // The copy is compared with the digest from the list, not with a fresh reading of the
            // stage, so a staged file that changed after the first check is caught here as well.
            const std::string& staged_digest = journal.files[i].new_digest;
            steps.remove(fresh);  // left by an interrupted earlier run
            if (!steps.copy(staged, fresh, false)) {
                failure = "cannot copy " + name_text + " into the installation (" +
                          windows_error_text(steps.last_error()) + ")";
            } else if (steps.digest(fresh) != staged_digest) {
                failure = "cannot copy " + name_text +
                          " into the installation (the copy does not match the staged file)";
            } else if (!steps.replace(fresh, target)) {
                failure = "cannot replace " + name_text + " (" + windows_error_text(steps.last_error()) +
                          "; is it open in another program?)";
            }
            if (!failure.empty()) break;
            // Recorded right after the replacement and before the journal and the log, either of
            // which may throw; the rollback then still includes this file.
            installed.push_back(i);
            journal.installed = installed.size();
            write_journal();  // the repair goes by digests: a journal one file behind is no harm
            log("installed " + name_text);
        }
    } catch (...) {
        if (failure.empty()) {
            failure = "cannot copy " + (current != nullptr ? utf16_to_utf8(*current) : std::string()) +
                      " into the installation (" + what_of(std::current_exception()) + ")";
        }
    }
    if (failure.empty()) {
        try {
            // All files are new at this point, so an exception while removing the journal does not
            // turn the finished update into a failure.
            steps.remove(journal_path);
        } catch (...) {}
        return true;
    }
    if (current != nullptr) {
        try {
            // A copy that failed, did not match or could not be moved may still lie beside the
            // target. The target itself was not replaced in those cases, which is why this file is
            // not in `installed`.
            steps.remove(join(install_folder, *current) + L".update-new");
        } catch (...) {}
    }

    // Rollback, from the last installed file back to the first.
    // A log that fails must not stop the restore.
    const auto say = [&log](const std::string& line) {
        try {
            log(line);
        } catch (...) {}
    };
    say("FAILED: " + failure + "; restoring the previous installation");
    // Set as soon as the rollback starts, even if some files then cannot be restored;
    // `not_restored` tells the two outcomes apart.
    report.rolled_back = true;
    for (auto it = installed.rbegin(); it != installed.rend(); ++it) {
        const std::wstring& name = names[*it];
        const std::string name_text = utf16_to_utf8(name);
        if (existed[name]) {
            if (update::restore_from_backup(install_folder, backup_folder, name,
                                            journal.files[*it].old_digest, steps)) {
                say("restored " + name_text);
            } else {
                // The loop runs backwards, so inserting at the front brings the list into install
                // order: failures at index 4 and then 1 are reported as 1, 4. One file that fails
                // does not stop the others.
                report.not_restored.insert(report.not_restored.begin(), name_text);
                say("could not restore " + name_text + " (the backup is in " + backup_text + ")");
            }
        } else {
            bool removed = false;
            try {
                // An exception counts as a failed removal, so the file is reported and the loop
                // goes on.
                removed = steps.remove(join(install_folder, name));
            } catch (...) {
                removed = false;
            }
            if (!removed) {
                report.not_restored.insert(report.not_restored.begin(), name_text);
                say("could not remove the added file " + name_text);
            }
        }
    }
    if (report.not_restored.empty()) {
        // Every file is old again: nothing is left to repair. Otherwise the journal stays for the
        // next start.
        try {
            steps.remove(journal_path);
        } catch (...) {}
    }
    // The backup folder is kept in both cases; its path is added to the message when some files
    // still have to be recovered from it.
    error = failure + (report.not_restored.empty() ? "; the previous version was restored"
                                                   : "; the previous files are in " + backup_text);
    return false;
}

}  // namespace mr::updater
