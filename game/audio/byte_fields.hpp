#pragma once
// Little-endian fields of the sound files, read the way those readers need them: a field that
// lies beyond the end of its buffer, wholly or in part, reads as 0. Offsets are 64-bit so that an
// offset taken from the data plus a field's place never wraps.

#include <cstddef>
#include <cstdint>
#include <span>

namespace mr::audio {

inline std::uint8_t field_u8(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    return at < bytes.size() ? bytes[static_cast<std::size_t>(at)] : 0;
}

inline std::uint16_t field_u16(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) return 0;
    const std::uint8_t* p = bytes.data() + at;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t field_u32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) return 0;
    const std::uint8_t* p = bytes.data() + at;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace mr::audio
