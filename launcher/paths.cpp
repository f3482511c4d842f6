/*
 * Works out where the launcher's files live and reads and writes launcher.ini. Paths are computed
 * afresh on each call: data_folder collects the override, the portable marker and the system's
 * folder, and choose_data_folder picks one and creates it. ini_get and ini_set build on that path
 * and reopen the file each time, so a change on disk is seen at the next call. The only state kept
 * in memory is the override.
 */
#include "launcher/paths.hpp"

#include "common/file_replace.hpp"
#include "common/text.hpp"
#include "launcher/platform.hpp"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace mr {

namespace fs = std::filesystem;

namespace {

// A plain string without a lock, handed out by reference; changing it while another thread asks
// for a path would be a data race.
std::wstring g_data_folder_override;

// The error_code overload reports a failure through `ec` instead of throwing a filesystem error. A
// folder that could not be made shows only when something in it is opened or written.
void create_folders(const std::wstring& folder) {
    std::error_code ec;
    fs::create_directories(to_fs_path(folder), ec);
}

// The line must be longer than the key, so the index of the '=' test exists. For key "volume",
// "volume=70" matches, while "volume2=70", " volume=70" and a bare "volume" do not.
bool starts_with_key(const std::string& line, std::string_view key) {
    return line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=';
}

}  // namespace

// The filesystem's `/` lets an absolute name replace the folder, so `name` has to be relative.
std::wstring join_path(std::wstring_view folder, std::wstring_view name) {
    return from_fs_path(to_fs_path(folder) / to_fs_path(name));
}

void set_data_folder_override(std::wstring folder) { g_data_folder_override = std::move(folder); }
const std::wstring& data_folder_override() { return g_data_folder_override; }

std::wstring exe_folder() { return from_fs_path(to_fs_path(launcher_platform::module_path()).parent_path()); }

// A look-up that fails counts as no marker, so the copy is then treated as not portable.
bool has_portable_marker(std::wstring_view folder) {
    std::error_code ec;
    return fs::exists(to_fs_path(join_path(folder, L"PORTABLE_DATA.txt")), ec);
}

bool is_portable() { return has_portable_marker(exe_folder()); }

bool has_readme(std::wstring_view folder) {
    std::error_code ec;
    return fs::is_regular_file(to_fs_path(join_path(folder, L"README.txt")), ec);
}

std::wstring choose_data_folder(std::wstring_view override_folder, std::wstring_view exe_dir, bool portable,
                                const std::wstring* local_app_data) {
    std::wstring folder;
    if (!override_folder.empty()) {
        folder = std::wstring(override_folder);
    } else if (portable) {
        folder = join_path(exe_dir, L"LauncherData");
    } else if (local_app_data != nullptr) {
        folder = join_path(*local_app_data, L"MorvexRidgePC");
    } else {
        folder = join_path(exe_dir, L"userdata");
    }
    create_folders(folder);
    return folder;
}

// The early returns mean the system is asked for its folder only when neither the override nor the
// marker decides. Inputs the rule will not reach are passed as empty or null.
std::wstring data_folder() {
    const std::wstring& override_folder = data_folder_override();
    if (!override_folder.empty()) return choose_data_folder(override_folder, L"", false, nullptr);
    const std::wstring exe = exe_folder();
    if (is_portable()) return choose_data_folder(L"", exe, true, nullptr);
    std::wstring local;
    const bool have_local = launcher_platform::local_app_data(local);
    return choose_data_folder(L"", exe, false, have_local ? &local : nullptr);
}

std::wstring game_data_folder() { return join_path(data_folder(), L"disc"); }
std::wstring launcher_ini_path() { return join_path(data_folder(), L"launcher.ini"); }

std::wstring logs_folder() {
    std::wstring folder = join_path(exe_folder(), L"logs");
    create_folders(folder);
    return folder;
}

std::wstring bug_reports_folder() {
    std::wstring folder = join_path(exe_folder(), L"Bug Reports");
    create_folders(folder);
    return folder;
}

// The file is read in binary, so the CR is dropped here on each platform. A last line without LF
// is still returned, and an empty file gives true with no lines.
bool read_text_lines(const std::wstring& path, std::vector<std::string>& lines) {
    lines.clear();
    std::ifstream in(to_fs_path(path), std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    // std::getline stops at a read error just as at the end of the file. Without this test
    // ini_set_file could take half a file for the whole and write it back without the rest.
    if (in.bad()) {
        lines.clear();
        return false;
    }
    return true;
}

// A missing file, a missing key and an empty value all give an empty text, so callers cannot tell
// them apart.
std::wstring ini_get_file(const std::wstring& ini_path, std::string_view key) {
    std::ifstream in(to_fs_path(ini_path), std::ios::binary);
    if (!in) return {};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (starts_with_key(line, key)) return utf8_to_utf16(std::string_view(line).substr(key.size() + 1));
    }
    return {};
}

// Drops the key's old lines, duplicates included, and appends the new one at the end. Setting a to
// 4 in "a=1", "b=2", "a=3" leaves "b=2", "a=4".
bool ini_set_file(const std::wstring& ini_path, std::string_view key, std::wstring_view value) {
    std::vector<std::string> lines;
    if (!read_text_lines(ini_path, lines)) {
        // Only a missing file starts empty: one that exists but cannot be read keeps every other
        // key, so it is left alone rather than rewritten with this key alone.
        std::error_code ec;
        // symlink_status looks at a link itself, so a link whose target is gone counts as
        // existing. A failed look-up does not give not_found either, and the file is left alone.
        const fs::file_status status = fs::symlink_status(to_fs_path(ini_path), ec);
        if (status.type() != fs::file_type::not_found) return false;
    }
    std::string out;
    for (const auto& line : lines) {
        if (starts_with_key(line, key)) continue;
        out += line;
        out += "\r\n";
    }
    out.append(key);
    out += '=';
    out += utf16_to_utf8(value);
    out += "\r\n";

    // Through "<file>.tmp" and a replacing move; a failed write or move leaves the file as it was.
    return write_file_replacing(to_fs_path(ini_path), out);
}

std::wstring ini_get(std::string_view key) { return ini_get_file(launcher_ini_path(), key); }

bool ini_set(std::string_view key, std::wstring_view value) {
    return ini_set_file(launcher_ini_path(), key, value);
}

// Reads a prefix, so " 80%" gives 80, "-5" gives 0 and "abc" gives 0.
int volume_from_ini(std::wstring_view value) {
    if (value.empty()) return 100;
    std::size_t i = 0;
    while (i < value.size() && (value[i] == L' ' || (value[i] >= L'\t' && value[i] <= L'\r'))) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == L'+' || value[i] == L'-')) {
        negative = value[i] == L'-';
        ++i;
    }
    long long n = 0;
    for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
        // Digits stop counting once n reaches 1000, so n never exceeds 9999 and a long run of
        // digits cannot overflow.
        if (n < 1000) n = n * 10 + (value[i] - L'0');  // anything above 100 clamps alike
    }
    if (negative) n = -n;
    if (n < 0) return 0;
    if (n > 100) return 100;
    return static_cast<int>(n);
}

// Fields are padded with zeros, so names sort by time, and there is no colon, which Windows does
// not allow in file names. Two calls within one second give the same text.
std::wstring file_timestamp() {
    const auto t = launcher_platform::local_time_now();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d-%02d-%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return utf8_to_utf16(buf);
}

void open_folder(const std::wstring& path) {
    create_folders(path);
    launcher_platform::shell_open(path, L"");
}

}  // namespace mr
