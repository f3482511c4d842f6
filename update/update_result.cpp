#include "update/update_result.hpp"

#include "common/text.hpp"

#include <filesystem>

namespace mr::update {

namespace {

std::string not_restored_line(const std::vector<std::string>& names) {
    if (names.empty()) return "Update failed; some files were not restored.";
    std::string line = "Update failed; not restored: " + names.front();
    if (names.size() > 1) line += " and " + std::to_string(names.size() - 1) + " more";
    return line + ".";
}

// The backup folder's own name; the updater writes the full path.
std::string folder_name(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string old_copies_line(std::string_view backup_folder) {
    return "Old copies: update_backup\\" + folder_name(backup_folder) + ".";
}

std::vector<std::string> split_names(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty()) {
        const std::size_t cut = list.find(", ");
        names.emplace_back(list.substr(0, cut));
        if (cut == std::string_view::npos) break;
        list.remove_prefix(cut + 2);
    }
    return names;
}

}  // namespace

std::string partial_update_text(const std::vector<std::string>& result_lines) {
    std::vector<std::string> names;
    std::string backup;
    for (std::size_t i = 3; i < result_lines.size(); ++i) {
        const std::string_view line = result_lines[i];
        if (line.starts_with("not restored ")) names = split_names(line.substr(13));
        if (line.starts_with("backup ")) backup = std::string(line.substr(7));
    }
    return not_restored_line(names) + "\r\n" + old_copies_line(backup);
}

std::string repair_update_text(const RepairReport& report) {
    const std::string folder = utf16_to_utf8(report.backup_folder);
    switch (report.outcome) {
        case RepairOutcome::none:
            return {};
        case RepairOutcome::cleaned:
            return "An interrupted update had changed nothing; its partial backup was removed.";
        case RepairOutcome::completed:
            return "An interrupted update had installed every file.\r\n" + old_copies_line(folder);
        case RepairOutcome::restored:
            return "An interrupted update was undone; the previous version was restored.";
        case RepairOutcome::partial:
            return not_restored_line(report.not_restored) + "\r\n" + old_copies_line(folder);
        case RepairOutcome::unreadable:
            return "An interrupted update left a damaged journal; nothing was changed.\r\n"
                   "See update_backup\\update_journal.txt.";
    }
    return {};
}

}  // namespace mr::update
