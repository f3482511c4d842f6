#pragma once
// Whole-file reads: a data file, a settings file or a downloaded archive read into memory at once;
// and reads of a part of a file, for readers that keep only a bounded piece of a larger one.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <vector>

namespace mr {

enum class FileRead { ok, cannot_open, cannot_read, too_large };

// Reads the file whole into `bytes` (replacing what it held); on failure `bytes` is left empty.
// A folder in the file's place cannot be opened. A file longer than `limit` bytes is not read
// (too_large), so outside input cannot make the program take all memory.
FileRead read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                         std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// Reads at most `max_bytes` bytes from byte `offset` on into `bytes` (replacing what it held): fewer
// when the file ends first, none when it ends before the offset (still ok). On failure `bytes` is
// left empty; a folder in the file's place cannot be opened.
FileRead read_file_part(const std::filesystem::path& path, std::uint64_t offset, std::size_t max_bytes,
                        std::vector<std::uint8_t>& bytes);

}  // namespace mr
