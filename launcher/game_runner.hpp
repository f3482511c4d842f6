#pragma once
// Starting and watching the game program: session logs and their rotation, the game's command
// line, and the rule that tells a crash from a normal end. The process and window work is in
// launcher/win/game_runner_win.cpp.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

// At most this many session logs remain after a start: the ten newest older ones and the new one.
inline constexpr std::size_t kKeptSessionLogs = 11;

inline constexpr std::wstring_view kGameRunningText =
    L"The game is running. Close the game window to return here.";
inline constexpr std::wstring_view kGameClosedText = L"Game closed normally. Ready to play.";
inline constexpr std::wstring_view kGameNotStartedText =
    L"The game could not be started (mr_view.exe). Please extract the whole release folder again.";
inline constexpr std::wstring_view kGameMissingText =
    L"mr_view.exe is missing from the launcher's folder.\r\nPlease extract the whole release folder again.";

// "session_" + time stamp + ".log".
std::wstring session_log_name(std::wstring_view timestamp);

// The session logs of a folder ("session_*.log", exact case), full paths sorted ascending, which
// is the order of creation. A folder that cannot be read gives an empty list.
std::vector<std::filesystem::path> session_logs(const std::filesystem::path& logs_folder);

// Deletes the oldest session logs while eleven or more remain, so that the log about to be made
// is the eleventh. Failed deletions are ignored.
void rotate_session_logs(const std::filesystem::path& logs_folder);

// Size of mr_view_crash.log in the folder, following links; 0 when missing or unreadable.
std::uint64_t crash_log_size(const std::filesystem::path& exe_folder);

// A run crashed when the game's exit code is not 0 or the crash log's size changed meanwhile.
inline bool game_run_crashed(std::uint32_t exit_code, std::uint64_t crash_log_size_at_start,
                             std::uint64_t crash_log_size_at_end) {
    return exit_code != 0 || crash_log_size_at_end != crash_log_size_at_start;
}

// "The game closed unexpectedly (exit code 0x%08lX)." and the bug report's reason
// "the game closed unexpectedly (exit code 0x%08lX)".
std::wstring crash_status_text(std::uint32_t exit_code);
std::string crash_report_reason(std::uint32_t exit_code);

// The game's command line: "exe" "data folder" --game --volume N --volume-file "ini".
std::wstring game_command_line(const std::filesystem::path& game_exe,
                               const std::filesystem::path& game_data_folder, int volume,
                               const std::filesystem::path& launcher_ini);

}  // namespace mr
