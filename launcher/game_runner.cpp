/*
 * Builds the game's command line and crash texts and looks after its session logs. Logs are named
 * from a time stamp, found again by prefix and extension, and thinned from the front of the sorted
 * list. The crash log's size feeds game_run_crashed, which compares two readings, so a missing
 * file simply counts as size 0.
 */
#include "launcher/game_runner.hpp"

#include "launcher/paths.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace mr {

namespace fs = std::filesystem;

std::wstring session_log_name(std::wstring_view timestamp) {
    return L"session_" + std::wstring(timestamp) + L".log";
}

std::vector<fs::path> session_logs(const fs::path& logs_folder) {
    std::vector<fs::path> logs;
    std::error_code ec;
    fs::directory_iterator it(logs_folder, ec);
    if (ec) return logs;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        const auto name = p.filename().u8string();
        if (p.extension() == ".log" && name.rfind(u8"session_", 0) == 0) logs.push_back(p);
    }
    // Directory iteration has no defined order, and rotate_session_logs deletes from index 0, so
    // it relies on this sort.
    std::sort(logs.begin(), logs.end());
    return logs;
}

void rotate_session_logs(const fs::path& logs_folder) {
    auto logs = session_logs(logs_folder);
    std::size_t first = 0;
    // `first` advances even when a deletion fails, so the loop always ends. With 13 logs, indexes
    // 0, 1 and 2 go and ten remain.
    while (logs.size() - first >= kKeptSessionLogs) {
        std::error_code ec;
        fs::remove(logs[first], ec);
        ++first;
    }
}

std::uint64_t crash_log_size(const fs::path& exe_folder) {
    std::error_code ec;
    const auto size = fs::file_size(exe_folder / "mr_view_crash.log", ec);
    // On failure file_size returns the largest possible value, not 0, hence the test of ec.
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

std::wstring crash_status_text(std::uint32_t exit_code) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "The game closed unexpectedly (exit code 0x%08lX).",
                  static_cast<unsigned long>(exit_code));
    return utf8_to_utf16(buf);
}

std::string crash_report_reason(std::uint32_t exit_code) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "the game closed unexpectedly (exit code 0x%08lX)",
                  static_cast<unsigned long>(exit_code));
    return buf;
}

std::wstring game_command_line(const fs::path& game_exe, const fs::path& game_data_folder, int volume,
                               const fs::path& launcher_ini) {
    return L"\"" + from_fs_path(game_exe) + L"\" \"" + from_fs_path(game_data_folder) +
           L"\" --game --volume " + std::to_wstring(volume) + L" --volume-file \"" +
           from_fs_path(launcher_ini) + L"\"";
}

}  // namespace mr
