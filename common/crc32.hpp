#pragma once
// CRC-32 as ZIP, zlib and PNG use it (reflected polynomial 0xEDB88320, inverted before and after):
// the release archive's members and the native save files are checked with this one routine.

#include <cstddef>
#include <cstdint>

namespace mr {

// `start` is the CRC of the bytes before these (0 for none), so a CRC can be computed in pieces.
std::uint32_t crc32(const void* bytes, std::size_t length, std::uint32_t start = 0);

}  // namespace mr
