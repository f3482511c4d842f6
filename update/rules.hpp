#pragma once
// Update rules shared by the launcher and the updater, so both reach the same verdict on the same
// input: the installation check, the file-name rule for release files, path keys, the scan for
// running games and file digests (update/win/rules_win.hpp), deletion lists, Windows error texts
// and argument quoting.
// Failures are reported as false plus an English (UTF-8) text; nothing here throws for bad input.

#include <cstdint>
#include "common/text.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mr::update {

// A to Z mapped to a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// "Windows error <code>".
std::string windows_error_text(std::uint32_t code);

// One argument in the form that CommandLineToArgvW and the C runtime split back into the same
// single argument. Non-empty arguments without blank, tab or double quote are returned unchanged.
std::wstring quote_argument(std::wstring_view argument);

// A path without its trailing separators, unless it is a root.
std::filesystem::path without_trailing_separator(std::filesystem::path path);

// Comparison key of a path: weakly canonical, without a trailing separator, UTF-8, ASCII lower
// case. Empty when the path cannot be made canonical.
std::string path_key(std::wstring_view path);

// Every file (DeleteFile semantics: folders are skipped), then every folder that is empty, each in
// list order. Failures are ignored.
void delete_files_then_folders(const std::vector<std::wstring>& files,
                               const std::vector<std::wstring>& folders);

// "con", "prn", "aux", "nul", "com1".."com9", "lpt1".."lpt9" before the first '.', any case.
bool is_reserved_device_name(std::string_view name);

// The file-name rule for a release file (a bare UTF-8 name, no folders).
bool check_archive_entry_name(std::string_view name, std::string& error);

// Whether a folder is a game installation that may be updated.
bool check_install_folder(std::wstring_view folder, std::string& error);

}  // namespace mr::update
