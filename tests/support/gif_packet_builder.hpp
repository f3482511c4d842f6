#pragma once
// GIF tags and PACKED register data as the GS interface reads them, laid out as four 32-bit words
// per quadword (x, y, z, w), for fixtures that place packets in VU1 data memory.

#include <array>
#include <cstdint>
#include <vector>

namespace mr::test {

using GifQword = std::array<std::uint32_t, 4>;

// PACKED register descriptors.
enum GifReg : std::uint32_t {
    kGifPrim = 0x0, kGifRgbaq = 0x1, kGifSt = 0x2, kGifUv = 0x3, kGifXyzf2 = 0x4, kGifXyz2 = 0x5,
    kGifTex0_1 = 0x6, kGifTex0_2 = 0x7, kGifFog = 0xA, kGifXyzf3 = 0xC, kGifXyz3 = 0xD, kGifAd = 0xE,
    kGifNop = 0xF,
};

struct GifTag {
    std::uint32_t nloop = 0;
    bool eop = true;
    bool pre = false;
    std::uint32_t prim = 0;  // 11 bits
    std::uint32_t flg = 0;   // 0 PACKED, 1 REGLIST, 2 IMAGE
    std::vector<std::uint32_t> regs;  // NREG = its size (16 written as 0)

    GifQword qword() const {
        const std::uint64_t low = (nloop & 0x7FFF) | std::uint64_t{eop} << 15 | std::uint64_t{pre} << 46 |
                                  std::uint64_t{prim & 0x7FF} << 47 | std::uint64_t{flg & 3} << 58 |
                                  std::uint64_t{regs.size() & 0xF} << 60;
        std::uint64_t high = 0;
        for (std::size_t k = 0; k < regs.size() && k < 16; ++k) high |= std::uint64_t{regs[k] & 0xF} << (4 * k);
        return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
                static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32)};
    }
};

inline GifQword gif_rgbaq(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) { return {r, g, b, a}; }
// XYZF2 / XYZF3 data: z in bits 4..27 of word 2, fog in bits 4..11 of word 3, adc in bit 15.
inline GifQword gif_xyzf(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t f, bool adc = false) {
    return {x, y, z << 4, f << 4 | (adc ? 0x8000u : 0u)};
}
inline GifQword gif_xyz(std::uint32_t x, std::uint32_t y, std::uint32_t z, bool adc = false) {
    return {x, y, z, adc ? 0x8000u : 0u};
}
// A+D: a 64-bit value for the GS register at `address`.
inline GifQword gif_ad(std::uint64_t value, std::uint32_t address) {
    return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32), address, 0};
}

}  // namespace mr::test
