#pragma once
// Little-endian writers shared by the fixture builders (boot executable, archive, texture banks,
// ZIP and ISO images), so every builder lays out numbers the same way, with the stores that the
// readers' loads mirror.

#include "common/le_bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mr::test {

using mr::store_le16;
using mr::store_le32;

// Writes at `offset`, growing the buffer with zeros when it is too short.
inline void put_le16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    if (bytes.size() < offset + 2) bytes.resize(offset + 2, 0);
    store_le16(bytes.data() + offset, value);
}

inline void put_le32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4, 0);
    store_le32(bytes.data() + offset, value);
}

// Appends at the end.
inline void append_le16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    put_le16(bytes, bytes.size(), value);
}
inline void append_le32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    put_le32(bytes, bytes.size(), value);
}

// Reads back what the writers wrote (tests that edit a built file at an offset found in it).
inline std::uint32_t get_le32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return load_le32(&bytes.at(offset + 3) - 3);
}

}  // namespace mr::test
