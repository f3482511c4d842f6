#pragma once
// The updater's install step: the flat stage folder of verified release files replaces the
// installation's files. Every file that will be replaced is first copied into a backup folder and
// verified there; every new file is copied beside its target as "<name>.update-new", verified, and
// moved over the target in one replacing rename; the launcher's own program goes last; the first
// failure restores, in reverse order, what was replaced and removes what was added.
//
// The one fact not to miss: before the install pass nothing in the installation changes, and
// during it each target is either the complete old file or the complete, verified new one.
//
// The file steps go through `update::FileSteps`, so a test can fail any single call. Before the
// backup the stage is checked against the digests the launcher listed when it staged the verified
// archive; from the backup on, an install journal in update_backup (update/install_journal.hpp)
// says what is where, so that a run cut short is repaired at the next start.

#include "update/file_steps.hpp"

#include <functional>
#include <string>
#include <vector>

namespace mr::updater {

using update::FileSteps;

using LogLine = std::function<void(const std::string& line)>;

// Moves "MorvexRidgeLauncher.exe" (any letter case) behind every other name, keeping the order of
// the rest.
void partition_launcher_last(std::vector<std::wstring>& names);

// The folder a backup goes to: the first of `base`, `base` + "_2", `base` + "_3", ... that did not
// exist and could be created here (with its missing parents). Empty when none could be, after
// 999 names.
std::wstring create_backup_folder(const std::wstring& base);

struct ApplyReport {
    std::string error;                      // why it failed
    bool rolled_back = false;               // installing had begun and a rollback was attempted
    bool stage_kept = false;                // failed before the installation changed, with a stage that
                                            // matches its list: worth keeping for another attempt
    std::vector<std::string> not_restored;  // after a rollback: UTF-8 names whose old file is only in
                                            // the backup folder
};

// Installs every file of `stage_folder` into `install_folder`. `backup_folder` names the backup
// wanted; on return it holds the folder actually used (see create_backup_folder). True when every
// staged file is installed; otherwise `report` says why and how far it got.
bool apply_staged_update(const std::wstring& install_folder, const std::wstring& stage_folder,
                         std::wstring& backup_folder, const LogLine& log, ApplyReport& report,
                         FileSteps& steps);

}  // namespace mr::updater
