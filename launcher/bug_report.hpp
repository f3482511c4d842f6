#pragma once
// Bug reports: a text file in "Bug Reports" beside the launcher that asks the user five questions
// and collects what a developer needs about a crash (crash log, display settings, the newest
// session log and its last position line, the game's version line, the system), never game
// data. The text is assembled here; gathering system facts, writing the file and opening it are
// in launcher/win/bug_report_win.cpp.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// kIssueTrackerUrl: the release repository's issue tracker, empty in a build without one.
#include "update/release_repository.hpp"

namespace mr {

// The last `count` lines of a file for the report, each ended by LF (one trailing CR dropped),
// after "(... N earlier lines left out)" when lines were left out; "(none)" when the file cannot
// be read, "(empty)" when it has no lines.
std::string tail_lines(const std::filesystem::path& path, std::size_t count);

// The last "session " position line of a session log; "(not reached)" when there is none or the
// file cannot be read.
std::string last_session_line(const std::filesystem::path& path);

// Display adapter names joined with "; ", each once (a name already contained in the text is
// skipped, as are empty names); "(unknown)" when none.
std::string join_adapter_names(const std::vector<std::string>& names);

struct BugReportFacts {
    std::string reason;      // UTF-8; the line is left out when empty
    std::string game_build;  // what mr_view.exe printed for --version
    unsigned long windows_major = 0, windows_minor = 0, windows_build = 0;
    unsigned long logical_cpus = 0;
    std::uint64_t memory_mb = 0;
    std::string display_adapters;
    bool disc_verified = false;
    std::filesystem::path image;       // the remembered disc image (only its file name is shown)
    std::filesystem::path exe_folder;  // holds mr_view_crash.log and mr_view_settings.ini
    std::optional<std::filesystem::path> newest_session_log;
};

// "BugReport_" + time stamp + ".txt".
std::wstring bug_report_file_name(std::wstring_view timestamp);

// The whole report as bytes: the launcher's own lines end with CR LF, copied lines with LF.
std::string bug_report_text(const BugReportFacts& facts);

// Status texts after writing a report.
std::wstring bug_report_written_text(std::wstring_view file_name);
std::wstring bug_report_failed_text(std::wstring_view file_name, std::uint32_t windows_error);

}  // namespace mr
