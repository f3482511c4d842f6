#pragma once
// Whole-file reads: a data file, a settings file or a downloaded archive read into memory at once.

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

}  // namespace mr
