#pragma once
// The list of the staged files' SHA-256 digests that the launcher writes beside the stage folder
// when it has unpacked the verified archive, and that the updater checks the stage against before
// it backs anything up: a stage changed after staging is refused.
//
// Format: per staged file one line, 64 lower-case hexadecimal digits, two blanks, the file name
// (UTF-8), CR LF; names in byte order, each once. The updater reads it as outside input: any other
// byte, order or name refuses the whole list.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace mr::update {

// File name -> digest.
using StageDigests = std::map<std::string, std::string>;

// A list longer than this is refused unread.
inline constexpr std::size_t kMaxStageDigestBytes = 1u << 20;

// "stage_sha256.txt" in the folder that holds the stage folder (the temporary update folder).
std::wstring stage_digest_list_path(const std::wstring& stage_folder);

// The list's text; `digests` must hold valid names and digests.
std::string format_stage_digests(const StageDigests& digests);

// Reads the list strictly. False, with `error` saying why, for anything but a well-formed list of
// at least one file.
bool parse_stage_digests(std::string_view text, StageDigests& digests, std::string& error);

class FileSteps;

// Lists the regular files directly in `stage_folder`, digests each and writes the list through
// `steps` (a temporary file renamed over it). False, with `error`, when a file cannot be listed or
// read or the list cannot be written.
bool write_stage_digest_list(const std::wstring& stage_folder, FileSteps& steps, std::string& error);

// Whether `digest` is 64 lower-case hexadecimal digits.
bool is_sha256_text(std::string_view digest);

}  // namespace mr::update
