/*
 * Holds the checks and text forms that an update relies on: which file names may be installed,
 * which folder may be updated, and how paths and arguments are written for comparison or for a
 * command line. The functions share no state. Filesystem queries take an error_code, so a missing
 * or unreadable path becomes a result, and the two check functions explain a refusal in their
 * error text.
 */
#include "update/rules.hpp"

#include <array>
#include <cstdio>
#include <system_error>

#include "common/text.hpp"

namespace fs = std::filesystem;

namespace mr::update {

// A path ending in a separator has an empty file name, and its parent_path drops just that
// separator: "C:\game\" becomes "C:\game". The has_relative_path test ends the loop at a root such
// as "C:\", whose parent is itself.
fs::path without_trailing_separator(fs::path p) {
    while (!p.empty() && !p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string windows_error_text(std::uint32_t code) {
    char buffer[64];
    // The longest text, "Windows error 4294967295", takes 24 characters and the terminator, so the
    // buffer cannot truncate it.
    std::snprintf(buffer, sizeof buffer, "Windows error %lu", static_cast<unsigned long>(code));
    return buffer;
}

std::wstring quote_argument(std::wstring_view argument) {
    // An empty argument needs the quotes too; without them it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring out;
    out.reserve(argument.size() + 8);
    out.push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them; before a quote each one is doubled
        // and the quote itself escaped.
        if (c == L'"') {
            // One pending backslash before a quote gives 1 * 2 + 1 = 3 backslashes and then the
            // quote, which are split back into one backslash and a literal quote.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // A run at the end stands before the closing quote: doubled, so the quote still closes.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

std::string path_key(std::wstring_view path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(to_fs_path(path), ec);
    // An empty key stands for failure, so two empty keys do not mean the same path.
    if (ec) return {};
    // Resolves the part of the path that exists and normalises the rest as text, so a file not yet
    // created still gets a key.
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec) return {};
    return ascii_lower(utf16_to_utf8(from_fs_path(without_trailing_separator(canonical))));
}

void delete_files_then_folders(const std::vector<std::wstring>& files,
                               const std::vector<std::wstring>& folders) {
    std::error_code ec;
    for (const auto& file : files) {
        const fs::path p = to_fs_path(file);
        // symlink_status looks at the entry itself, so a symbolic link to a folder is removed as a
        // link and its target is left alone.
        if (fs::is_directory(fs::symlink_status(p, ec))) continue;
        fs::remove(p, ec);
    }
    // Folders come after the files because only an empty one can be removed. For the same reason a
    // nested folder has to stand in the list before its parent.
    for (const auto& folder : folders) {
        const fs::path p = to_fs_path(folder);
        if (!fs::is_directory(fs::symlink_status(p, ec))) continue;
        fs::remove(p, ec);  // only an empty folder goes
    }
}

bool is_reserved_device_name(std::string_view name) {
    // Without a dot, find gives npos and the whole name is the stem; "con.tar.txt" gives "con".
    const std::string stem = ascii_lower(name.substr(0, name.find('.')));
    static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    for (const auto word : kPlain) {
        if (stem == word) return true;
    }
    if (stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0)) {
        return stem[3] >= '1' && stem[3] <= '9';
    }
    return false;
}

bool check_archive_entry_name(std::string_view name, std::string& error) {
    if (name.empty() || name.size() > 120) {
        error = "a file name is too long";
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Refusing separators and the colon keeps a name from reaching another folder, drive or
        // stream. The unsigned cast matters where char is signed: UTF-8 bytes above 0x7F would be
        // negative and count as control characters.
        if (u < 0x20 || std::string_view("<>:\"|?*\\/").find(c) != std::string_view::npos) {
            error = "a file name has an invalid character: " + std::string(name);
            return false;
        }
    }
    // Windows drops trailing dots and blanks when it opens a file, so such a name would reach a
    // different file.
    if (name.back() == '.' || name.back() == ' ' || is_reserved_device_name(name)) {
        error = "an invalid file name: " + std::string(name);
        return false;
    }
    const std::string lower = ascii_lower(name);
    // Must stand before the extension list, which accepts ".txt".
    if (lower == "portable_data.txt") {
        error = "the archive would change where the player's data is kept (PORTABLE_DATA.txt)";
        return false;
    }
    static constexpr std::array<std::string_view, 6> kInstalled = {".exe", ".dll", ".pdb",
                                                                   ".txt", ".md",  ".pdf"};
    for (const auto ext : kInstalled) {
        if (lower.ends_with(ext)) return true;
    }
    error = "the archive holds a file the updater does not install: " + std::string(name);
    return false;
}

bool check_install_folder(std::wstring_view folder, std::string& error) {
    std::error_code ec;
    const fs::path path = to_fs_path(folder);
    if (!fs::is_directory(path, ec)) {
        error = "the installation folder does not exist";
        return false;
    }
    if (!fs::is_regular_file(path / "MorvexRidgeLauncher.exe", ec)) {
        error = "the folder is not a game installation (no MorvexRidgeLauncher.exe)";
        return false;
    }
    fs::path current = without_trailing_separator(fs::absolute(path, ec));
    if (ec) current = without_trailing_separator(path);
    static constexpr std::array<const char*, 3> kWorkspaceMarks = {"CMakeLists.txt", "CMakeCache.txt",
                                                                   ".git"};
    // Level 0 is the installation folder itself, so at most four folders above it are examined.
    for (int level = 0; level < 5 && !current.empty(); ++level) {
        for (const char* mark : kWorkspaceMarks) {
            const fs::path entry = current / mark;
            std::error_code status_ec;
            // An entry of any type counts, even a link whose target is gone, because the link is
            // not followed.
            const fs::file_status st = fs::symlink_status(entry, status_ec);
            if (!status_ec && fs::exists(st)) {
                error = "the installation is inside a development workspace (" +
                        utf16_to_utf8(from_fs_path(entry)) + "); the updater does not install there";
                return false;
            }
        }
        const fs::path parent = current.parent_path();
        if (parent.empty() || parent == current) break;
        current = parent;
    }
    error.clear();
    return true;
}

}  // namespace mr::update
