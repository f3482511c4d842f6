#pragma once
// Verification and staging of a chosen release: the reader of the release's checksum list
// SHA256SUMS.txt and the clean-up of the temporary update folder. The download itself is in
// update/win/update_net.hpp.

#include <cstdint>
#include <string>
#include <string_view>

namespace mr::update {

// A checksum list larger than this is refused, announced or not.
inline constexpr std::uint64_t kMaxSha256SumsBytes = 65536;

// The digest (lower case) of the first line of `sums` that names `asset` exactly; empty when none.
// A line: 64 hexadecimal digits, a blank or tab, more blanks or tabs, an optional '*', the name;
// LF ends it, and a CR, blanks and tabs at its end are ignored.
std::string find_sha256sums_entry(std::string_view sums, std::string_view asset);

// Deletes the two downloaded files, then the temporary folder when it is empty, and clears
// `temp_folder`.
void remove_update_temp_folder(const std::wstring& sums_path, const std::wstring& archive_path,
                               std::wstring& temp_folder);

// Deletes the files of a stage that no updater will take, then the stage and the temporary folder
// when they are empty. Only the layout that the download makes is touched: `stage_folder` must be
// `temp_folder`'s "stage"; otherwise nothing is deleted.
void remove_staged_release(const std::wstring& temp_folder, const std::wstring& stage_folder);

// The temporary update folder that holds `stage_folder` when the stage lies as the download lays
// it out: a folder named "stage" in a folder whose name begins with "MorvexRidgeUpdate_", which lies
// directly in `temp_root` (the user's temporary folder). Empty otherwise: a stage named from
// outside is removed only when it is one of ours.
std::wstring update_folder_of_stage(const std::wstring& stage_folder, const std::wstring& temp_root);

// "MorvexRidgeUpdate_" + version + "_" + tick count (8 upper-case hex digits) + "_" + 6 random
// bytes (2 upper-case hex digits each).
std::wstring update_temp_folder_name(std::string_view version, std::uint32_t tick_count,
                                     const std::uint8_t (&random)[6]);

}  // namespace mr::update
