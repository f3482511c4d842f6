/*
 * Computes a CRC-32 eight bytes per step from tables built once on the first call, then takes the
 * last zero to seven bytes one at a time.
 */
#include "common/crc32.hpp"

#include "common/le_bytes.hpp"

#include <array>

namespace mr {

namespace {

// Slicing-by-8 tables; table[0] is the classic byte-at-a-time table.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

const CrcTables& crc_tables() {
    static const CrcTables tables = [] {
        CrcTables t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i) {
            // t[s][i] is the state after byte i and s zero bytes: the table before it, advanced by
            // one zero byte.
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
        }
        return t;
    }();
    return tables;
}

}  // namespace

std::uint32_t crc32(const void* bytes, std::size_t length, std::uint32_t start) {
    const CrcTables& t = crc_tables();
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // Undoes the final inversion of the preceding piece, so its state carries on.
    std::uint32_t c = ~start;
    while (length >= 8) {
        const std::uint32_t lo = c ^ load_le32(p);
        const std::uint32_t hi = load_le32(p + 4);
        // The block's first byte has seven more after it and takes t[7]; the last has none and
        // takes t[0].
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length-- > 0) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace mr
