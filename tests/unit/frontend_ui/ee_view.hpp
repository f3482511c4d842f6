#pragma once
// Reading the front end's EE structures back in tests: DMA and GIF tags, A+D pairs, heap blocks.

#include "game/machine/boot_image.hpp"
#include "tests/support/heap_walk.hpp"  // heap_in_use

#include <cstdint>
#include <span>
#include <vector>

namespace mr::test {

inline std::uint64_t ee64(const BootImage& b, std::uint32_t a) { return b.ee().read<std::uint64_t>(a); }

struct DmaTag {
    std::uint32_t qwc, id, addr, vif0, vif1;
};
inline DmaTag dma_tag(const BootImage& b, std::uint32_t a) {
    return {b.read16(a), b.read8(a + 3), b.read32(a + 4), b.read32(a + 8), b.read32(a + 12)};
}

struct GifTagRead {
    std::uint64_t nloop, eop, flg, nreg, regs, other_bits;  // other_bits: the low word's unused bits
};
inline GifTagRead gif_tag(const BootImage& b, std::uint32_t a) {
    const std::uint64_t lo = ee64(b, a);
    return {lo & 0x7FFF, lo >> 15 & 1, lo >> 58 & 3, lo >> 60, ee64(b, a + 8), lo & 0x03FFFFFFFFFF0000ull};
}

struct AdPair {
    std::uint64_t reg, data;
};
inline AdPair ad_pair(const BootImage& b, std::uint32_t a) { return {ee64(b, a + 8), ee64(b, a)}; }

// The tag byte of the heap block whose data starts at the address.
inline std::uint8_t heap_tag(const BootImage& b, std::uint32_t data) { return b.read8(data - 16 + 14); }
// Data bytes of the heap block whose data starts at the address.
inline std::uint32_t heap_size(const BootImage& b, std::uint32_t data) {
    return b.read32(data - 16 + 4) - data;
}

inline void put_bytes(BootImage& b, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    b.ee().write_bytes(address, bytes);
}

inline std::vector<std::uint8_t> ee_bytes(const BootImage& b, std::uint32_t address, std::uint32_t n) {
    const auto at = b.ee_ram.begin() + ee_offset(address);
    return {at, at + n};
}

}  // namespace mr::test
