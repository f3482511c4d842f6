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
// The four file steps (copy, replacing move, delete, digest) go through `FileSteps`, so a test can
// fail any single call; `Win32FileSteps` (updater/win/file_steps_win.hpp) is the one that ships.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mr::updater {

class FileSteps {
public:
    virtual ~FileSteps() = default;
    // Copies `from` to `to`; with `fail_if_exists` an existing `to` makes the copy fail, otherwise
    // it is overwritten. CopyFileW.
    virtual bool copy(const std::wstring& from, const std::wstring& to, bool fail_if_exists) = 0;
    // Renames `from` over `to` in one step, written through. MoveFileExW with
    // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
    virtual bool replace(const std::wstring& from, const std::wstring& to) = 0;
    // DeleteFileW.
    virtual bool remove(const std::wstring& path) = 0;
    // SHA-256 of the file as 64 lower-case hexadecimal digits; empty when it cannot be read.
    virtual std::string digest(const std::wstring& path) = 0;
    // The system's error code of the last failed call (GetLastError).
    virtual std::uint32_t last_error() = 0;
};

using LogLine = std::function<void(const std::string& line)>;

// Moves "MorvexRidgeLauncher.exe" (any letter case) behind every other name, keeping the order of
// the rest.
void partition_launcher_last(std::vector<std::wstring>& names);

// The folder a backup goes to: the first of `base`, `base` + "_2", `base` + "_3", ... that did not
// exist and could be created here (with its missing parents). Empty when none could be, after
// 999 names.
std::wstring create_backup_folder(const std::wstring& base);

// Installs every file of `stage_folder` into `install_folder`. `backup_folder` names the backup
// wanted; on return it holds the folder actually used (see create_backup_folder). True when every
// staged file is installed. On failure `error` says why, and `rolled_back` tells whether installing
// had begun (a rollback was attempted, whatever its outcome).
bool apply_staged_update(const std::wstring& install_folder, const std::wstring& stage_folder,
                         std::wstring& backup_folder, const LogLine& log, std::string& error,
                         bool& rolled_back, FileSteps& steps);

}  // namespace mr::updater
