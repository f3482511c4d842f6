#pragma once
// One run of the updater once its log is open (updater/win/updater_job.cpp): the request it
// carries out and `UpdaterJob::finish`, which ends every run.

#include "update/update_result.hpp"
#include "updater/updater_request.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace mr::updater {

using update::write_log_line;

// Whether two paths name the same folder, by file identity (volume and file index); paths that
// cannot be opened are different.
bool same_folder(const std::wstring& a, const std::wstring& b);

// The folder of the running program.
std::wstring own_folder();

// Waits up to `timeout_ms` for the process `pid` to end. True when it ended within the wait or
// cannot be opened (counts as ended); false when the wait timed out or failed.
bool wait_for_process_end(std::int64_t pid, std::uint32_t timeout_ms);

class UpdaterJob {
public:
    // `install` is the absolute installation folder; the log is open (or failed to open) already.
    UpdaterJob(const UpdaterRequest& request, std::wstring install, std::ofstream& log);

    void log(const std::string& line) { write_log_line(log_, line); }
    const std::wstring& install() const { return install_; }

    // Logs the outcome and writes update_result.txt (update::record_update_result, before anything
    // else, so that a kill after it loses nothing); unless refused or `keep_stage`, empties and removes
    // the stage folder and the list of its digests (only the updater's own "stage" folder, see
    // stage_removal_allowed); restarts the launcher when asked. Returns `exit_code`.
    // `not_restored` and `backup_folder` are written for a partial rollback.
    int finish(int exit_code, const std::string& word, const std::string& message, bool keep_stage = false,
               const std::vector<std::string>& not_restored = {}, const std::string& backup_folder = {});

private:
    void remove_stage();

    const UpdaterRequest& request_;
    std::wstring install_;
    std::ofstream& log_;
};

}  // namespace mr::updater
