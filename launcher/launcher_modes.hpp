#pragma once
// The launcher's command line (arguments after the program name) and the single-instance names.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

enum class LauncherMode { window, selftest, layoutcheck, update_cli };

struct LauncherRequest {
    LauncherMode mode = LauncherMode::window;
    std::wstring image;              // --selftest
    std::wstring result_file;        // --selftest
    std::wstring data_folder;        // --selftest's optional fourth argument
    std::wstring layout_output;      // --layoutcheck
    bool update_done = false;        // --update-done anywhere
    std::wstring update_stage;       // --update-stage and the folder after it, anywhere (the last)
    std::vector<std::wstring> args;  // all arguments after the program name (for --update-cli)
};

// Exact, case-sensitive matching of whole arguments: --selftest and --layoutcheck only as the
// first argument and only with their files after them; --update-done and --update-cli anywhere.
LauncherRequest parse_launcher_args(const std::vector<std::wstring>& args);

// Content of the self-test's result file: "OK" or "REJECTED", the status text, and
// "data folder: " with the game data folder, in UTF-8. Every line feed is stored as CR LF; a line
// feed that already follows a CR (the status text has CR LF of its own) is not given a second CR.
std::string selftest_result_text(bool verified, std::wstring_view status, std::wstring_view game_data_folder);

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitSelftestRejected = 2;
inline constexpr int kExitLayoutClipped = 3;
// A mode that this build does not include: none of the mode's own codes, so no script mistakes
// it for a verified disc or a finished update.
inline constexpr int kExitModeUnavailable = 1;

// 64-bit FNV-1a over the UTF-16 little-endian bytes of a text (no terminator).
std::uint64_t fnv1a_utf16le(std::wstring_view text);

struct InstanceNames {
    std::wstring mutex_name;
    std::wstring class_name;
};

// The single-instance mutex and window class names. A portable copy adds a suffix made from the
// hash of its folder, lower-cased first (`exe_folder_lower`), so copies in other folders run
// side by side.
InstanceNames instance_names(bool portable, std::wstring_view exe_folder_lower);

}  // namespace mr
