#pragma once
// The release archive reader: a ZIP file restricted to what a release needs (one disk, no ZIP64,
// no encryption, members stored or deflated), checked whole in memory and written flat into a new
// stage folder. A refusal leaves no stage folder behind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "update/version.hpp"

namespace mr::update {

inline constexpr std::uint64_t kMaxArchiveBytes = 1ull << 30;
inline constexpr std::uint64_t kMaxMemberBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;

struct ZipEntry {
    std::string name;  // as stored, backslashes replaced by '/'
    bool directory = false;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint32_t local_header_offset = 0;
};

// Checks the archive, every member and its VERSION.txt against `expected`, then writes the
// release's files into the new folder `stage`. On failure `error` says why and no stage folder is
// left (unless it existed before).
bool extract_release_archive(const std::wstring& archive, const std::wstring& stage,
                             const ReleaseVersion& expected, std::string& error);

}  // namespace mr::update
