#pragma once
// Bug reports on Windows (launcher/win/bug_report_win.cpp): the system facts, the game's version
// line, writing the report and opening it.

#include "launcher/bug_report.hpp"

#include <cstdint>
#include <string>

namespace mr {

// Descriptions of the display devices, each once; "(unknown)" when none.
std::string display_adapters_text();

// The first line that a program started with `command_line` prints on standard output and error,
// without its line end and cut at kGameBuildTextMax bytes. The whole query, reading included, is
// bounded by `limit_ms`; a program still running then is ended. Empty when it cannot be started.
inline constexpr std::size_t kGameBuildTextMax = 256;
std::string game_build_text(const std::wstring& command_line, const std::wstring& working_folder,
                            std::uint32_t limit_ms = 5000);
// The same with the launcher's folder as the working folder.
std::string game_build_text(const std::wstring& command_line);

struct BugReportPlaces {
    std::wstring exe_folder;   // mr_view.exe, its crash log and settings file
    std::wstring logs_folder;  // the session logs
    std::wstring reports_folder;
};

struct BugReportOutcome {
    bool written = false;
    std::wstring path;         // the report's full path
    std::wstring status_text;  // for the status line: kind 0 when written, 2 when not
};

// Gathers the facts, writes the report into `places.reports_folder` and checks every write. When
// written and `open_in_notepad`, opens it in Notepad; when not, opens nothing.
BugReportOutcome write_bug_report(const std::string& reason, const BugReportPlaces& places,
                                  bool disc_is_verified, const std::wstring& remembered_image,
                                  bool open_in_notepad);

// The launcher's report: this installation's folders, the current disc state, opened in Notepad.
BugReportOutcome write_bug_report(const std::string& reason, const std::wstring& remembered_image);

}  // namespace mr
