#pragma once
// UTF-8 / UTF-16 conversions for every program: the game, the launcher, the update client and the
// updater. Written out here rather than taken from the system so that the native tests run the same
// code as the Windows build.
// Wide strings hold UTF-16 code units (wchar_t is 16 bits on Windows; on Linux, where the portable
// code is tested, each wchar_t holds one UTF-16 unit as well).

#include <filesystem>
#include <string>
#include <string_view>

namespace mr {

// UTF-8 bytes to UTF-16. Invalid sequences become U+FFFD, one per maximal invalid subpart, as the
// system conversion does without its strict flag. Empty in, empty out.
std::wstring utf8_to_utf16(std::string_view bytes);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD. Empty in, empty out.
std::string utf16_to_utf8(std::wstring_view text);

// Appends one code point (up to U+10FFFF, surrogates included as they are) as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Wide (UTF-16) path <-> std::filesystem::path on both targets.
std::filesystem::path to_fs_path(std::wstring_view wide);
std::wstring from_fs_path(const std::filesystem::path& path);

}  // namespace mr
