/*
 * Holds the Windows side of an updater run and the way each run ends: the result is recorded
 * first, then the stage is cleared, then the launcher is restarted. Clearing the stage depends on
 * the running program's own folder and on a comparison of folders by file identity. The job keeps
 * references to the request and the log stream, so both must outlive it, while the installation
 * path is its own copy.
 */
#include "updater/win/updater_job.hpp"

#include "common/text.hpp"
#include "common/win/handle.hpp"
#include "update/rules.hpp"
#include "update/stage_digests.hpp"
#include "update/update_result.hpp"

#include <windows.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace mr::updater {

namespace {

bool folder_identity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. Access 0 is enough to
    // query the identity, and full sharing avoids conflicts with other users of the folder.
    const win::Handle folder(CreateFileW(path.c_str(), 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return folder && GetFileInformationByHandle(folder.get(), &info) != 0;
}

}  // namespace

bool same_folder(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (!folder_identity(a, ia) || !folder_identity(b, ib)) return false;
    // A file index is unique only within its volume, so the serial number has to match as well.
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

std::wstring own_folder() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A return value equal to the buffer size means the path was cut off. The empty result then
    // matches no folder, so remove_stage keeps the stage.
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    return from_fs_path(to_fs_path(path).parent_path());
}

bool wait_for_process_end(std::int64_t pid, std::uint32_t timeout_ms) {
    const win::Handle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (!process) return true;
    return WaitForSingleObject(process.get(), timeout_ms) == WAIT_OBJECT_0;
}

UpdaterJob::UpdaterJob(const UpdaterRequest& request, std::wstring install, std::ofstream& log)
    : request_(request), install_(std::move(install)), log_(log) {}

void UpdaterJob::remove_stage() {
    std::string why;
    if (!stage_removal_allowed(request_.stage, own_folder(), same_folder, why)) {
        log(why);
        return;
    }
    // The names are collected first, so that nothing is deleted from the folder while it is being
    // listed.
    std::vector<std::wstring> files;
    std::error_code ec;
    fs::directory_iterator it(to_fs_path(request_.stage), ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        // A separate error code lets a failed type query skip one entry without ending the
        // listing.
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) files.push_back(from_fs_path(it->path()));
    }
    files.push_back(update::stage_digest_list_path(request_.stage));
    update::delete_files_then_folders(files, {request_.stage});
}

int UpdaterJob::finish(int exit_code, const std::string& word, const std::string& message, bool keep_stage,
                       const std::vector<std::string>& not_restored, const std::string& backup_folder) {
    update::record_update_result(log_, install_, word, message, request_.from, request_.to, not_restored,
                                 backup_folder);
    // A refused run keeps its stage whatever `keep_stage` says; other outcomes keep it only when
    // the caller asks.
    if (word != "refused" && !keep_stage) remove_stage();

    if (request_.relaunch) {
        const std::wstring launcher = from_fs_path(to_fs_path(install_) / "MorvexRidgeLauncher.exe");
        // CreateProcessW may write into its command line, so it gets a modifiable string of its
        // own.
        std::wstring command = relaunch_command_line(launcher, request_.relaunch_args);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(launcher.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           install_.c_str(), &si, &pi)) {
            const win::Handle process(pi.hProcess), thread(pi.hThread);
            log("restarted the launcher");
        } else {
            log("could not restart the launcher");
        }
    }
    // A failed restart is only logged; the exit code still reports the install.
    return exit_code;
}

}  // namespace mr::updater
