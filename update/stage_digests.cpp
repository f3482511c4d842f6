/*
 * Records the SHA-256 of each staged file in a text list and reads such a list back.
 * write_stage_digest_list hashes the files through FileSteps and saves the formatted entries
 * beside the stage folder. parse_stage_digests is strict about line ends, digest form, names and
 * their order, and gives either the complete list or an empty one with an error.
 */
#include "update/stage_digests.hpp"

#include "common/text.hpp"
#include "update/file_steps.hpp"
#include "update/rules.hpp"

#include <filesystem>
#include <system_error>

namespace mr::update {

std::wstring stage_digest_list_path(const std::wstring& stage_folder) {
    std::filesystem::path stage = to_fs_path(stage_folder);
    while (!stage.empty() && !stage.has_filename() && stage.has_relative_path()) stage = stage.parent_path();
    return from_fs_path(stage.parent_path() / "stage_sha256.txt");
}

// Upper-case digits are refused, so equal digests are also equal as text.
bool is_sha256_text(std::string_view digest) {
    if (digest.size() != 64) return false;
    for (const char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string format_stage_digests(const StageDigests& digests) {
    std::string out;
    for (const auto& [name, digest] : digests) out += digest + "  " + name + "\r\n";
    return out;
}

bool write_stage_digest_list(const std::wstring& stage_folder, FileSteps& steps, std::string& error) {
    StageDigests digests;
    std::error_code ec;
    std::filesystem::directory_iterator it(to_fs_path(stage_folder), ec);
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        const std::string name = utf16_to_utf8(from_fs_path(it->path().filename()));
        const std::string digest = steps.digest(from_fs_path(it->path()));
        if (digest.empty()) {
            error = "cannot read the staged file " + name;
            return false;
        }
        digests[name] = digest;
    }
    // A failed increment also turns the iterator into the end, so ec is what tells a broken
    // listing from a finished one. An empty list is refused here as it is by the parser.
    if (ec || digests.empty()) {
        error = "cannot list the staged files";
        return false;
    }
    if (!steps.write_text(stage_digest_list_path(stage_folder), format_stage_digests(digests))) {
        error = "cannot write the list of staged files (disk full?)";
        return false;
    }
    error.clear();
    return true;
}

bool parse_stage_digests(std::string_view text, StageDigests& digests, std::string& error) {
    digests.clear();
    const auto refuse = [&](std::string why) {
        digests.clear();
        error = std::move(why);
        return false;
    };
    if (text.size() > kMaxStageDigestBytes) return refuse("the list of staged files is too large");
    std::size_t line_number = 0;
    std::string previous;
    while (!text.empty()) {
        ++line_number;
        const std::string where = "line " + std::to_string(line_number) + " of the list of staged files ";
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos) return refuse(where + "does not end in CR LF");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 2);
        // 67 is 64 digits, two blanks and at least one character of name. The length test comes
        // first because substr throws when its start lies beyond the end.
        if (line.size() < 67 || !is_sha256_text(line.substr(0, 64)) || line.substr(64, 2) != "  ") {
            return refuse(where + "is not a digest and a name");
        }
        const std::string name(line.substr(66));
        std::string rule_error;
        if (!check_archive_entry_name(name, rule_error)) {
            return refuse(where + "names no release file");
        }
        if (!previous.empty() && !(previous < name)) return refuse(where + "is out of order or repeated");
        previous = name;
        digests.emplace(name, std::string(line.substr(0, 64)));
    }
    if (digests.empty()) return refuse("the list of staged files is empty");
    error.clear();
    return true;
}

}  // namespace mr::update
