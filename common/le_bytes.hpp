#pragma once
// Little-endian numbers in byte buffers: the file formats (ELF headers, the archive's rows, texture
// banks, ISO 9660 records, ZIP headers, DEFLATE's stored blocks) are read with these, the test
// fixture builders write with them. The caller checks the bounds; `p` need not be aligned.

#include <bit>
#include <cstdint>
#include <cstring>

namespace mr {

static_assert(std::endian::native == std::endian::little, "both targets are little-endian");

// Each is one unaligned load or store once compiled.
inline std::uint16_t load_le16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint32_t load_le32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store_le16(std::uint8_t* p, std::uint16_t value) { std::memcpy(p, &value, sizeof value); }
inline void store_le32(std::uint8_t* p, std::uint32_t value) { std::memcpy(p, &value, sizeof value); }

}  // namespace mr
