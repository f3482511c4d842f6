#pragma once
// The install journal: a small file in the installation's update_backup folder that the updater
// writes (replacing it whole each time) while it backs up and installs, and removes when the
// install ended with every file new, or every file old again. A journal found at start means that
// an install was cut short (the updater was killed, the machine lost power) or could not be undone
// completely: the updater, before it installs anything, and the launcher, when it starts, repair
// the installation from the backup it names.
//
// Text, CR LF lines:
//   MorvexRidge install journal 1
//   backup <the backup folder's name inside update_backup>
//   phase backup | phase install
//   installed <files installed so far, decimal>
//   file <old digest, or "-" when the installation did not hold the file> <new digest> <name>
//   ... one file line per staged file, in install order
//   end
// In the backup phase nothing in the installation has changed yet and the old digests are "-".
//
// The one fact not to miss: the repair trusts digests, not the counter. A file whose content is
// the new digest was replaced; one with the old digest (or absent when it was added) was not;
// anything else is left alone and reported.

#include "update/file_steps.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mr::update {

struct JournalFile {
    std::string name;        // UTF-8, a release file name
    std::string old_digest;  // empty: the installation did not hold the file (or not known yet)
    std::string new_digest;
};

struct InstallJournal {
    std::string backup;       // folder name inside update_backup (UTF-8)
    bool installing = false;  // false: the backup pass; true: the install pass has begun
    std::size_t installed = 0;
    std::vector<JournalFile> files;
};

// A journal longer than this is refused unread.
inline constexpr std::size_t kMaxJournalBytes = 1u << 20;

// <install>\update_backup\update_journal.txt
std::wstring install_journal_path(const std::wstring& install_folder);
// <install>\update_backup\<journal.backup>
std::wstring journal_backup_folder(const std::wstring& install_folder, const InstallJournal& journal);

std::string format_install_journal(const InstallJournal& journal);
// Reads a journal strictly: false, with `error` saying why, for any damaged, foreign or truncated
// text.
bool parse_install_journal(std::string_view text, InstallJournal& journal, std::string& error);

// Puts the backup copy of `name` back into the installation: copies it beside the target as
// "<name>.update-rollback", checks the copy against `old_digest`, renames it over the target and
// checks the target. False (with the temporary copy removed) when any step fails.
bool restore_from_backup(const std::wstring& install_folder, const std::wstring& backup_folder,
                         const std::wstring& name, const std::string& old_digest, FileSteps& steps);

enum class RepairOutcome {
    none,        // no journal
    cleaned,     // cut short in the backup pass: the installation was untouched; the partial backup is gone
    completed,   // every file was already the new one
    restored,    // every file is the old one again
    partial,     // some files could not be restored; the journal stays for the next start
    unreadable,  // the journal is damaged; nothing was changed
};

struct RepairReport {
    RepairOutcome outcome = RepairOutcome::none;
    std::vector<std::string> not_restored;  // UTF-8 names
    std::wstring backup_folder;             // the journal's backup folder (empty for none/unreadable)
    std::string text;                       // one sentence for the log and the result file
};

// Repairs the installation from an unfinished journal, as described above, and logs each step.
RepairReport repair_interrupted_install(const std::wstring& install_folder, FileSteps& steps,
                                        const std::function<void(const std::string&)>& log);

}  // namespace mr::update
