#pragma once
// Where the launcher keeps its files, launcher.ini, and small helpers the whole launcher uses.
//
// Two kinds of files: the launcher's own data (launcher.ini, the extracted game files in "disc")
// lives in the data folder; what belongs to the installation (mr_view.exe, logs, saves,
// Bug Reports, README.txt) lives beside the launcher executable. All paths are wide (UTF-16).

#include "common/text.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mr {

// Data folder given on the command line (--selftest's fourth argument, --update-cli --data).
// Set once, before any path is asked for and before any thread starts.
void set_data_folder_override(std::wstring folder);
const std::wstring& data_folder_override();

std::wstring exe_folder();  // folder of the running launcher executable
bool is_portable();         // PORTABLE_DATA.txt (file or folder) exists in exe_folder
bool has_portable_marker(std::wstring_view folder);  // the same test for any folder
bool has_readme(std::wstring_view folder);           // README.txt (a file) exists in the folder
std::wstring data_folder();                          // created when missing, on every call
std::wstring game_data_folder();                     // data_folder + "disc" (not created here)
std::wstring launcher_ini_path();                    // data_folder + "launcher.ini"
std::wstring logs_folder();                          // exe_folder + "logs", created when missing
std::wstring bug_reports_folder();                   // exe_folder + "Bug Reports", created when missing

// The data folder rule with its inputs spelled out: the override wins; then LauncherData beside
// the launcher in a portable copy; then MorvexRidgePC in the local application data folder
// (`local_app_data` null when the system could not name it); else userdata beside the launcher.
// The chosen folder is created with its parents (errors ignored).
std::wstring choose_data_folder(std::wstring_view override_folder, std::wstring_view exe_dir, bool portable,
                                const std::wstring* local_app_data);

// launcher.ini: lines of key=value, no sections or trimming; the first line starting with
// key + "=" holds the key. Written with CR LF, read with LF or CR LF.
std::wstring ini_get(std::string_view key);
bool ini_set(std::string_view key, std::wstring_view value);
// The same on a given file; ini_set writes `<file>.tmp` beside it and moves it over the file. It
// returns false, leaving the file as it was, when the write or the move fails or when the file
// exists but cannot be read (a missing file starts empty).
std::wstring ini_get_file(const std::wstring& ini_path, std::string_view key);
bool ini_set_file(const std::wstring& ini_path, std::string_view key, std::wstring_view value);

// The volume rule of launcher.ini: empty gives 100; otherwise the leading decimal number (text
// that is no number reads as 0), clamped to 0..100.
int volume_from_ini(std::wstring_view value);

// Local time as "YYYY-MM-DD_hh-mm-ss", for file names.
std::wstring file_timestamp();

// Creates the folder when missing (errors ignored) and opens it in the shell.
void open_folder(const std::wstring& path);

// Lines of a text file split at LF, one trailing CR dropped from each. False when the file
// cannot be opened (then `lines` is empty).
bool read_text_lines(const std::wstring& path, std::vector<std::string>& lines);

// Joining a folder and a name with one separator.
std::wstring join_path(std::wstring_view folder, std::wstring_view name);

}  // namespace mr
