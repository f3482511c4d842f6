#pragma once
// One run of the updater once its log is open (updater/win/updater_job.cpp): the request it
// carries out and `UpdaterJob::finish`, which ends every run.

#include "updater/updater_request.hpp"

#include <fstream>
#include <string>

namespace mr::updater {

// Writes the line and CR LF to the log and flushes; a log that cannot be written is skipped.
void write_log_line(std::ofstream& log, const std::string& line);

// Whether two paths name the same folder, by file identity (volume and file index); paths that
// cannot be opened are different.
bool same_folder(const std::wstring& a, const std::wstring& b);

// The folder of the running program.
std::wstring own_folder();

class UpdaterJob {
public:
    // `install` is the absolute installation folder; the log is open (or failed to open) already.
    UpdaterJob(const UpdaterRequest& request, std::wstring install, std::ofstream& log);

    void log(const std::string& line) { write_log_line(log_, line); }
    const std::wstring& install() const { return install_; }

    // Logs the outcome; unless refused, empties and removes the stage folder (only the updater's
    // own "stage" folder, see stage_removal_allowed); writes update_result.txt; restarts the
    // launcher when asked. Returns `exit_code`.
    int finish(int exit_code, const std::string& word, const std::string& message);

private:
    void remove_stage();

    const UpdaterRequest& request_;
    std::wstring install_;
    std::ofstream& log_;
};

}  // namespace mr::updater
