// Entry point of the updater: waits for the launcher, makes sure no game of the installation runs,
// installs the staged release with backup and rollback, writes its log and update_result.txt and
// restarts the launcher with --update-done.
#include "common/text.hpp"
#include "common/win/handle.hpp"
#include "update/install_journal.hpp"
#include "update/rules.hpp"
#include "update/update_result.hpp"
#include "update/win/file_steps_win.hpp"
#include "update/win/rules_win.hpp"
#include "updater/apply_update.hpp"
#include "updater/updater_request.hpp"
#include "updater/win/updater_job.hpp"

#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace mr::updater;

// The first call returns the length with the terminating null, the second the length without it:
// "C:\Games" gives 9, then 8. A second result that does not fit, possible if the current directory
// changed in between, returns the path unchanged, as other failures do.
std::wstring absolute_path(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    if (got == 0 || got >= n) return path;
    out.resize(got);
    return out;
}

// Up to 20 scans half a second apart, stopping at the first that finds no game, then one more.
bool game_still_running(const std::wstring& install) {
    // The pauses add up to at most ten seconds, which gives a game that is closing time to end.
    for (int scan = 0; scan < 20; ++scan) {
        if (mr::update::find_game_processes(install).empty()) break;
        Sleep(500);
    }
    // This scan alone decides the answer. It catches a game started just after an empty scan, and
    // gives one that ended during the last pause its chance.
    return !mr::update::find_game_processes(install).empty();
}

// Returns -1 when the install may go on. Otherwise it returns the exit code of a `finish` call
// already made, so the caller must not finish the job again; exit codes are never negative, which
// keeps the two apart. The checks that need no waiting come first.
int run(const UpdaterRequest& request, const std::string& version_refusal, UpdaterJob& job) {
    const std::wstring& install = job.install();
    // `from` names the backup folder: a value that is not a version never reaches a path.
    if (!version_refusal.empty()) return job.finish(kExitNotInstalled, "refused", version_refusal);
    // Windows does not let the file of a running program be overwritten, so an updater started
    // from the installation could block its own replacement.
    if (same_folder(own_folder(), install)) {
        return job.finish(kExitNotInstalled, "refused",
                          "the updater must run from a copy outside the installation");
    }
    std::string error;
    if (!mr::update::check_install_folder(install, error))
        return job.finish(kExitNotInstalled, "refused", error);
    // A zero or negative id skips the wait; otherwise the launcher gets one minute to close.
    if (request.wait_pid > 0 && !wait_for_process_end(request.wait_pid, 60000)) {
        return job.finish(kExitNotInstalled, "refused", "the launcher did not close");
    }
    if (game_still_running(install)) {
        return job.finish(kExitNotInstalled, "refused",
                          "the game is still running; close it and install again");
    }
    return -1;  // go on and install
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::vector<std::wstring> args;
    bool split = false;
    {
        int argc = 0;
        // The array belongs to this block and is released at its end, after the arguments have
        // been copied into `args`.
        const mr::win::LocalMemory<LPWSTR*> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
        split = static_cast<bool>(argv);
        // Index 0 is the program itself. `split` is tested first, so a failed split never reads
        // the array.
        for (int i = 1; split && i < argc; ++i) args.emplace_back(argv.get()[i]);
    }
    UpdaterRequest request = parse_updater_args(args);
    // This comes before any folder or log is created, so starting the program by hand leaves
    // nothing behind.
    if (!split || !request_complete(request)) {
        MessageBoxW(nullptr,
                    L"MorvexRidgeUpdater is started by the launcher when an update is installed.\r\n"
                    L"Start MorvexRidgeLauncher.exe instead.",
                    L"Tarvel Morvex Ridge Reworked", MB_OK | MB_ICONINFORMATION);
        return kExitNotInstalled;
    }

    // The values are replaced here, before the first log line, but the refusal is acted on only in
    // `run`, once there is a log and a job to record it.
    const std::string version_refusal = refuse_invalid_versions(request);
    const std::wstring install = absolute_path(request.install);
    std::error_code ec;
    // An error is ignored on purpose: the run goes on even if the log cannot be opened.
    std::filesystem::create_directories(mr::to_fs_path(install) / "logs", ec);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // One stamp names both the log and the backup folder, so the two can be matched afterwards.
    const std::string stamp =
        time_stamp(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    std::ofstream log(mr::to_fs_path(mr::update::update_log_path(install, stamp)),
                      std::ios::binary | std::ios::app);
    UpdaterJob job(request, install, log);
    job.log("MorvexRidgeUpdater: " + request.from + " -> " + request.to + " into " +
            mr::utf16_to_utf8(install) + " from " + mr::utf16_to_utf8(request.stage));

    int code = 0;
    try {
        code = run(request, version_refusal, job);
        if (code < 0) {
            mr::update::Win32FileSteps steps;
            const auto log_line = [&job](const std::string& line) { job.log(line); };
            // An install cut short earlier is repaired (or found complete) before anything else.
            const mr::update::RepairReport repair =
                mr::update::repair_interrupted_install(install, steps, log_line);
            using mr::update::RepairOutcome;
            // Without a readable journal the state of the installation is unknown, so nothing is
            // installed over it; as a refusal this also keeps the stage.
            if (repair.outcome == RepairOutcome::unreadable) {
                code = job.finish(kExitNotInstalled, "refused", repair.text);
            } else if (repair.outcome == RepairOutcome::partial) {
                // Some old files are still only in the earlier backup folder, so the run stops
                // here, names them and that folder in the result, and keeps the stage.
                code = job.finish(kExitRolledBack, mr::update::kResultPartial, repair.text, true,
                                  repair.not_restored, mr::utf16_to_utf8(repair.backup_folder));
            } else {
                // A repair that did something is added to the final message, whether or not the
                // new install succeeds.
                const std::string repaired = repair.outcome == RepairOutcome::none ? "" : "; " + repair.text;
                // This is only the wanted name. The install may change it to one such as "..._2",
                // so the messages below read `backup` after the call.
                std::wstring backup = backup_folder_name(install, request.from, stamp);
                ApplyReport report;
                const bool installed =
                    apply_staged_update(install, request.stage, backup, log_line, report, steps);
                const InstallOutcome outcome =
                    install_outcome(installed, report.rolled_back, report.not_restored.empty());
                // The stage is kept only if the report says so, which it does for a failure before
                // the installation changed.
                code = job.finish(outcome.exit_code, outcome.word,
                                  (installed ? "installed " + request.to + " (the previous files are in " +
                                                   mr::utf16_to_utf8(backup) + ")"
                                             : report.error) +
                                      repaired,
                                  report.stage_kept, report.not_restored, mr::utf16_to_utf8(backup));
            }
        }
    } catch (const std::exception& e) {
        // An exception from the checks, the repair or the install still ends in a recorded result
        // and, if asked for, a restarted launcher. `keep_stage` stays false here, so the stage is
        // cleared if its removal is allowed.
        code = job.finish(kExitNotInstalled, "failed",
                          std::string("the updater stopped unexpectedly (") + e.what() + ")");
    } catch (...) {
        code = job.finish(kExitNotInstalled, "failed", "the updater stopped unexpectedly");
    }
    log.close();
    return code;
}
