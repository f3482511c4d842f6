#pragma once
// Little-endian fields of the sound files, read the way those readers need them: a field that
// lies beyond the end of its buffer, wholly or in part, reads as 0 (the common loads, bounds-checked). Offsets are 64-bit so that an
// offset taken from the data plus a field's place never wraps.

#include "common/le_bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace mr::audio {

inline std::uint8_t field_u8(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    return at < bytes.size() ? bytes[static_cast<std::size_t>(at)] : 0;
}

inline std::uint16_t field_u16(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) return 0;
    return load_le16(bytes.data() + at);
}

inline std::uint32_t field_u32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) return 0;
    return load_le32(bytes.data() + at);
}

}  // namespace mr::audio
