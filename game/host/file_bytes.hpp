#pragma once
// Whole-file reads of the game's data files.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mr {

enum class FileRead { ok, cannot_open, cannot_read };

// Reads the file whole into `bytes` (replacing what it held); on failure `bytes` is left empty.
FileRead read_whole_file(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

}  // namespace mr
