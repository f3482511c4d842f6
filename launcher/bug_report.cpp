/*
 * Builds the text of a bug report from facts the caller has gathered, and reads the log and
 * settings files to quote from them. The report opens with questions for the user, goes on with a
 * block of system facts and ends with excerpts of the crash log, the settings and the newest
 * session log. Input that is absent turns into a short placeholder instead of an error, so a
 * report can still be put together after a crash that left few files behind. Nothing here keeps
 * state between calls.
 */
#include "launcher/bug_report.hpp"

#include "common/text.hpp"
#include "launcher/paths.hpp"
#include "update/version.hpp"

#include <cstdio>

namespace mr {

namespace fs = std::filesystem;

std::string tail_lines(const fs::path& path, std::size_t count) {
    std::vector<std::string> lines;
    if (!read_text_lines(from_fs_path(path), lines)) return "(none)\n";
    std::string text;
    std::size_t first = 0;
    if (lines.size() > count) {
        first = lines.size() - count;
        text = "(... " + std::to_string(first) + " earlier lines left out)\n";
    }
    for (std::size_t i = first; i < lines.size(); ++i) text += lines[i] + "\n";
    // Each copied line adds at least its LF, so a file holding one blank line does not count as
    // empty here.
    if (text.empty()) text = "(empty)\n";
    return text;
}

std::string last_session_line(const fs::path& path) {
    std::string result = "(not reached)";
    std::vector<std::string> lines;
    read_text_lines(from_fs_path(path), lines);
    // Later matches overwrite earlier ones, which leaves the last one. The whole line is returned,
    // prefix included, and can be moved out because `lines` is local.
    for (auto& line : lines) {
        if (line.size() >= 8 && line.compare(0, 8, "session ") == 0) result = std::move(line);
    }
    return result;
}

std::string join_adapter_names(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        // The search covers the joined text, so order matters: "Adapter 10" followed by "Adapter
        // 1" yields just the first, while the reverse order keeps both.
        if (name.empty() || text.find(name) != std::string::npos) continue;
        if (!text.empty()) text += "; ";
        text += name;
    }
    return text.empty() ? "(unknown)" : text;
}

std::wstring bug_report_file_name(std::wstring_view timestamp) {
    return L"BugReport_" + std::wstring(timestamp) + L".txt";
}

std::string bug_report_text(const BugReportFacts& f) {
    const std::string header =
        "TARVEL MORVEX RIDGE REWORKED " + std::string(update::kInstalledDisplayName.view()) + " - BUG REPORT";
    // The underline takes its length from the header, so it still fits when the display name
    // changes.
    std::string t = header + "\r\n" + std::string(header.size(), '=') + "\r\n\r\n";
    if (kIssueTrackerUrl.empty()) {
        t += "Please fill in the questions below, then send this file (and a screenshot if you have one) to "
             "the "
             "developers.\r\n";
    } else {
        t += "Please fill in the questions below, then attach this file (and a screenshot if you have one) "
             "to a new "
             "issue at\r\n";
        t += std::string(kIssueTrackerUrl) + "\r\n";
    }
    t += "Nothing in this report contains game data from your disc.\r\n\r\n";
    for (const char* q :
         {"1. What happened?",
          "2. What were you doing just before (mission / simulator program, menu, button presses)?",
          "3. What did you expect instead (if you remember the PS2 original, how did it behave)?",
          "4. Can you make it happen again? (always / sometimes / once)",
          "5. Controller or keyboard? Which controller?"}) {
        // The line of three spaces leaves the user room for an answer below the question.
        t += std::string(q) + "\r\n   \r\n\r\n";
    }
    const std::string rule(64, '-');
    t += rule + "\r\nAUTOMATIC INFORMATION\r\n" + rule + "\r\n";
    if (!f.reason.empty()) t += "Report reason: " + f.reason + "\r\n";
    t += "Launcher: " + std::string(update::kInstalledVersionText) + "\r\n";
    t += "Game build: " + f.game_build + "\r\n";
    char system[160];
    // The fixed text takes 16 characters and three 32-bit numbers at most 30 more, well within the
    // buffer.
    std::snprintf(system, sizeof system, "Windows %lu.%lu build %lu", f.windows_major, f.windows_minor,
                  f.windows_build);
    t += "System: " + std::string(system) + ", " + std::to_string(f.logical_cpus) + " logical CPUs, " +
         std::to_string(f.memory_mb) + " MB RAM\r\n";
    t += "Display adapter(s): " + f.display_adapters + "\r\n";
    // Taking the file name alone keeps the user's folder names out of the report; the session log
    // below is treated the same way.
    t += std::string("Disc: ") + (f.disc_verified ? "verified US retail disc (SLUS-90741)" : "not verified") +
         ", image file name: " + utf16_to_utf8(from_fs_path(f.image.filename())) + "\r\n";
    if (f.newest_session_log) {
        t += "Last game session: " + utf16_to_utf8(from_fs_path(f.newest_session_log->filename())) + "\r\n";
        t += "Last known game position: " + last_session_line(*f.newest_session_log) + "\r\n\r\n";
    } else {
        t += "Last game session: (none)\r\nLast known game position: (none)\r\n\r\n";
    }
    t += "--- crash log (mr_view_crash.log, last 80 lines) ---\r\n" +
         tail_lines(f.exe_folder / "mr_view_crash.log", 80);
    t += "\r\n--- display settings (mr_view_settings.ini) ---\r\n" +
         tail_lines(f.exe_folder / "mr_view_settings.ini", 40);
    t += "\r\n--- last session log (last 200 lines) ---\r\n";
    // Without a session log the heading above stays with nothing under it; the facts block has
    // already said "(none)".
    if (f.newest_session_log) t += tail_lines(*f.newest_session_log, 200);
    return t;
}

std::wstring bug_report_written_text(std::wstring_view file_name) {
    return L"Bug report written: " + std::wstring(file_name) +
           L"\r\n(in the \"Bug Reports\" folder). Fill in the questions at the top and attach it to a GitHub "
           L"issue.";
}

std::wstring bug_report_failed_text(std::wstring_view file_name, std::uint32_t windows_error) {
    return L"The bug report could not be written (" + std::wstring(file_name) + L", Windows error " +
           std::to_wstring(windows_error) + L").";
}

}  // namespace mr
