#pragma once
// Loader of the console game's boot executable, a little-endian 32-bit ELF file, into a zeroed
// 32 MiB EE RAM image.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mr {

// File name of the boot executable in the data folder.
inline constexpr const char* kBootExecutableName = "SLUS_907.41";

// The 32 MiB image with every PT_LOAD segment of the executable applied in table order (file bytes
// copied, the rest of the segment's memory size zeroed). Throws GameFileError naming the file:
//   "cannot open " + path, "not an ELF: " + path (shorter than 52 bytes or no ELF magic),
//   "ELF segment out of range" (a PT_LOAD whose bytes lie outside the file, whose address lies
//   outside 0x100000..0x1FFFFFF, whose memory reaches past 32 MiB, or whose file size exceeds its
//   memory size), "ELF has no PT_LOAD segment: " + path.
// A program header table cut short ends the walk; the headers before the cut are used.
std::vector<std::uint8_t> load_boot_elf(const std::filesystem::path& path);

}  // namespace mr
