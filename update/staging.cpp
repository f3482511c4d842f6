/*
 * Finds a download's expected digest in a checksum list, and names, recognises and removes the
 * temporary folder that a release is staged in. The name is built with a fixed prefix, and that
 * prefix later helps to tell a folder of this layout from another. The two functions that are
 * given a stage folder compare paths before they delete or answer, so a stage lying elsewhere is
 * left alone.
 */
#include "update/staging.hpp"

#include "update/rules.hpp"
#include "update/stage_digests.hpp"
#include "common/text.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace mr::update {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string find_sha256sums_entry(std::string_view sums, std::string_view asset) {
    std::size_t start = 0;
    while (start < sums.size()) {
        std::size_t end = sums.find('\n', start);
        if (end == std::string_view::npos) end = sums.size();
        std::string_view line = sums.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || is_blank(line.back()))) line.remove_suffix(1);
        // 66 is the shortest useful line: 64 digits, one blank and a name of one character. A
        // digest without a name has lost its trailing blanks by now, so it is 64 long and is
        // skipped.
        if (line.size() < 66) continue;
        bool hex = true;
        for (std::size_t i = 0; i < 64 && hex; ++i) hex = is_hex(line[i]);
        if (!hex || !is_blank(line[64])) continue;
        std::size_t pos = 65;
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        if (pos < line.size() && line[pos] == '*') ++pos;
        if (line.substr(pos) == asset) return ascii_lower(line.substr(0, 64));
    }
    return {};
}

void remove_update_temp_folder(const std::wstring& sums_path, const std::wstring& archive_path,
                               std::wstring& temp_folder) {
    delete_files_then_folders({sums_path, archive_path}, {temp_folder});
    temp_folder.clear();
}

void remove_staged_release(const std::wstring& temp_folder, const std::wstring& stage_folder) {
    namespace fs = std::filesystem;
    const fs::path stage = without_trailing_separator(to_fs_path(stage_folder));
    // An empty temp_folder is refused by itself: the joined path would be just "stage", which a
    // relative stage folder of that name would equal.
    if (temp_folder.empty() || stage != to_fs_path(temp_folder) / "stage") return;
    std::vector<std::wstring> files;
    std::error_code ec;
    for (fs::directory_iterator it(to_fs_path(stage_folder), ec), end; !ec && it != end; it.increment(ec)) {
        files.push_back(from_fs_path(it->path()));
    }
    // The digest list the download wrote beside the stage goes with it.
    files.push_back(stage_digest_list_path(stage_folder));
    // The stage comes first, since the folder around it cannot be empty before the stage is gone.
    delete_files_then_folders(files, {stage_folder, temp_folder});
}

std::wstring update_folder_of_stage(const std::wstring& stage_folder, const std::wstring& temp_root) {
    namespace fs = std::filesystem;
    const fs::path stage = without_trailing_separator(to_fs_path(stage_folder));
    const fs::path folder = stage.parent_path();
    if (stage.filename() != "stage" || from_fs_path(folder.filename()).rfind(L"MorvexRidgeUpdate_", 0) != 0) {
        return {};
    }
    const std::string root_key = path_key(temp_root);
    if (root_key.empty() || path_key(from_fs_path(folder.parent_path())) != root_key) return {};
    return from_fs_path(folder);
}

std::wstring update_temp_folder_name(std::string_view version, std::uint32_t tick_count,
                                     const std::uint8_t (&random)[6]) {
    char name[96];
    // The fixed parts take 40 of the 95 characters that fit, so a version of up to 55 keeps the
    // random digits whole; a longer one cuts into them.
    std::snprintf(name, sizeof name, "MorvexRidgeUpdate_%s_%08lX_%02X%02X%02X%02X%02X%02X",
                  std::string(version).c_str(), static_cast<unsigned long>(tick_count), random[0], random[1],
                  random[2], random[3], random[4], random[5]);
    return utf8_to_utf16(name);
}

}  // namespace mr::update
