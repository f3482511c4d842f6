#pragma once
// The emulated 4 MiB local memory of the graphics synthesizer, with the console's own swizzled
// layouts of the texture formats the game uses (PSMCT32, PSMCT16, PSMT8, PSMT4). Data written in
// one format and read back in another lands exactly where the console would put it.
//
// Addresses: a block is 256 bytes, a page 32 blocks (8 KiB). A buffer is named by its base block
// (bp, 0..16383) and its width in units of 64 pixels (bw). Every address wraps around the 4 MiB, so
// single-pixel and block accesses never fail.

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace mr {

// GS pixel-format codes (PSM).
inline constexpr std::uint32_t kPsmCt32 = 0;
inline constexpr std::uint32_t kPsmCt24 = 1;
inline constexpr std::uint32_t kPsmCt16 = 2;
inline constexpr std::uint32_t kPsmCt16S = 10;
inline constexpr std::uint32_t kPsmT8 = 19;
inline constexpr std::uint32_t kPsmT4 = 20;

// Position of a pixel inside its block, indexed by the pixel's (x, y) inside the block row after
// row: PSMCT32 8 x 8 words, PSMCT16 16 x 8 halfwords, PSMT8 16 x 16 bytes, PSMT4 32 x 16 nibbles.
inline constexpr std::array<std::uint8_t, 64> kGsPixel32 = [] {
    std::array<std::uint8_t, 64> t{};
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
            t[y * 8 + x] = static_cast<std::uint8_t>((x & 1) + 2 * (y & 1) + 4 * (x >> 1) + 16 * (y >> 1));
    return t;
}();

inline constexpr std::array<std::uint8_t, 128> kGsPixel16 = [] {
    std::array<std::uint8_t, 128> t{};
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 16; ++x)
            t[y * 16 + x] =
                static_cast<std::uint8_t>(((x >> 3) & 1) + 2 * (x & 1) + 4 * (y & 1) + 8 * ((x >> 1) & 1) +
                                          16 * ((x >> 2) & 1) + 32 * (y >> 1));
    return t;
}();

inline constexpr std::array<std::uint8_t, 256> kGsPixel8 = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            const unsigned y1 = (y >> 1) & 1, y2 = (y >> 2) & 1, x2 = (x >> 2) & 1;
            t[y * 16 + x] = static_cast<std::uint8_t>(y1 + 2 * ((x >> 3) & 1) + 4 * (x & 1) + 8 * (y & 1) +
                                                      16 * ((x >> 1) & 1) + 32 * (x2 ^ y1 ^ y2) + 64 * y2 +
                                                      128 * ((y >> 3) & 1));
        }
    return t;
}();

inline constexpr std::array<std::uint16_t, 512> kGsPixel4 = [] {
    std::array<std::uint16_t, 512> t{};
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 32; ++x) {
            const unsigned y1 = (y >> 1) & 1, y2 = (y >> 2) & 1, x2 = (x >> 2) & 1;
            t[y * 32 + x] = static_cast<std::uint16_t>(y1 + 2 * ((x >> 3) & 1) + 4 * ((x >> 4) & 1) +
                                                       8 * (x & 1) + 16 * (y & 1) + 32 * ((x >> 1) & 1) +
                                                       64 * (x2 ^ y1 ^ y2) + 128 * y2 + 256 * ((y >> 3) & 1));
        }
    return t;
}();

// Block inside its page. PSMCT32 and PSMT8 (8 x 4 blocks), indexed by by * 8 + bx; PSMCT16 and
// PSMT4 (4 x 8 blocks), indexed by by * 4 + bx.
inline constexpr std::array<std::uint8_t, 32> kGsBlock32 = [] {
    std::array<std::uint8_t, 32> t{};
    for (unsigned by = 0; by < 4; ++by)
        for (unsigned bx = 0; bx < 8; ++bx)
            t[by * 8 + bx] = static_cast<std::uint8_t>((bx & 1) | (by & 1) << 1 | ((bx >> 1) & 1) << 2 |
                                                       ((by >> 1) & 1) << 3 | ((bx >> 2) & 1) << 4);
    return t;
}();

inline constexpr std::array<std::uint8_t, 32> kGsBlock16 = [] {
    std::array<std::uint8_t, 32> t{};
    for (unsigned by = 0; by < 8; ++by)
        for (unsigned bx = 0; bx < 4; ++bx)
            t[by * 4 + bx] = static_cast<std::uint8_t>((by & 1) | (bx & 1) << 1 | ((by >> 1) & 1) << 2 |
                                                       ((bx >> 1) & 1) << 3 | ((by >> 2) & 1) << 4);
    return t;
}();

// One bit per 256-byte block of GS memory.
using GsBlockSet = std::bitset<16384>;

class GsMemory {
public:
    static constexpr std::size_t kSize = 4u * 1024u * 1024u;
    static constexpr std::uint32_t kBlockCount = 16384;

    // Zero-filled. Copies are independent snapshots.
    GsMemory() : bytes_(kSize, 0) {}

    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* data() { return bytes_.data(); }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), bytes_.size()}; }

    // Block number (not wrapped) of the block that holds pixel (x, y) of the buffer (bp, bw) in the
    // layout of psm: the PSMCT16 family (2, 10, 50, 58), PSMT8 (19), PSMT4 (20), and the PSMCT32
    // layout for every other code.
    static std::uint32_t block_address(std::uint32_t bp, std::uint32_t bw, std::uint32_t psm, std::uint32_t x,
                                       std::uint32_t y) {
        switch (layout_of(psm)) {
            case Layout::ct16:
                return block16(bp, bw, x, y);
            case Layout::t8:
                return block8(bp, bw, x, y);
            case Layout::t4:
                return block4(bp, bw, x, y);
            default:
                return block32(bp, bw, x, y);
        }
    }

    // Pixels of one block in the layout of psm (the families of `block_address`): PSMCT32 8 x 8,
    // PSMCT16 16 x 8, PSMT8 16 x 16, PSMT4 32 x 16.
    static void block_extent(std::uint32_t psm, std::uint32_t& width, std::uint32_t& height) {
        switch (layout_of(psm)) {
            case Layout::ct16:
                width = 16, height = 8;
                break;
            case Layout::t8:
                width = 16, height = 16;
                break;
            case Layout::t4:
                width = 32, height = 16;
                break;
            default:
                width = 8, height = 8;
                break;
        }
    }
    // Marks the blocks (wrapped) that hold the rectangle of width x height pixels at (x, y) of the
    // buffer (bp, bw, psm).
    static void mark_blocks(GsBlockSet& blocks, std::uint32_t bp, std::uint32_t bw, std::uint32_t psm,
                            std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
        if (width == 0 || height == 0) return;
        std::uint32_t bw_px = 0, bh_px = 0;
        block_extent(psm, bw_px, bh_px);
        for (std::uint32_t by = y & ~(bh_px - 1); by < y + height; by += bh_px)
            for (std::uint32_t bx = x & ~(bw_px - 1); bx < x + width; bx += bw_px)
                blocks.set(block_address(bp, bw, psm, bx, by) % kBlockCount);
    }

    // Byte offsets in memory of one pixel of each layout (PSMT4: of the byte holding the nibble;
    // `nibble_index4` gives the nibble's number, even = low four bits).
    static std::uint32_t byte_offset32(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) {
        return ((block32(bp, bw, x, y) * 64u + kGsPixel32[(y & 7) * 8 + (x & 7)]) & 0xFFFFFu) * 4u;
    }
    static std::uint32_t byte_offset16(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) {
        return ((block16(bp, bw, x, y) * 128u + kGsPixel16[(y & 7) * 16 + (x & 15)]) & 0x1FFFFFu) * 2u;
    }
    static std::uint32_t byte_offset8(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) {
        return (block8(bp, bw, x, y) * 256u + kGsPixel8[(y & 15) * 16 + (x & 15)]) & 0x3FFFFFu;
    }
    static std::uint32_t nibble_index4(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) {
        return (block4(bp, bw, x, y) * 512u + kGsPixel4[(y & 15) * 32 + (x & 31)]) & 0x7FFFFFu;
    }

    std::uint32_t read32(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) const {
        std::uint32_t v;
        std::memcpy(&v, bytes_.data() + byte_offset32(bp, bw, x, y), 4);
        return v;
    }
    void write32(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y, std::uint32_t value) {
        std::memcpy(bytes_.data() + byte_offset32(bp, bw, x, y), &value, 4);
    }

    std::uint16_t read16(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) const {
        std::uint16_t v;
        std::memcpy(&v, bytes_.data() + byte_offset16(bp, bw, x, y), 2);
        return v;
    }
    void write16(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y, std::uint32_t value) {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(bytes_.data() + byte_offset16(bp, bw, x, y), &v, 2);
    }

    std::uint8_t read8(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) const {
        return bytes_[byte_offset8(bp, bw, x, y)];
    }
    void write8(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y, std::uint32_t value) {
        bytes_[byte_offset8(bp, bw, x, y)] = static_cast<std::uint8_t>(value);
    }

    std::uint8_t read4(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) const {
        const std::uint32_t n = nibble_index4(bp, bw, x, y);
        return static_cast<std::uint8_t>((bytes_[n >> 1] >> ((n & 1) * 4)) & 0xF);
    }
    void write4(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y, std::uint32_t value) {
        const std::uint32_t n = nibble_index4(bp, bw, x, y);
        std::uint8_t& b = bytes_[n >> 1];
        const unsigned shift = (n & 1) * 4;
        b = static_cast<std::uint8_t>((b & ~(0xFu << shift)) | ((value & 0xFu) << shift));
    }

    // Writes one whole block (number taken modulo 16384) from a linear image in `source`, packed as
    // `upload` takes it: offset is the index of the block's top-left pixel and stride the row length,
    // both in pixels (nibbles for PSMT4). The layout follows the families of `block_address`.
    // Throws std::runtime_error "GS block write: data shorter than the block" when the source does
    // not hold the whole block.
    void write_block(std::uint32_t block, std::uint32_t psm, std::span<const std::uint8_t> source,
                     std::size_t offset, std::size_t stride);

    // Writes the rectangle with top-left pixel (x, y) from `source`, row after row without padding:
    // 4 bytes a pixel for PSMCT32, 2 for PSMCT16, 1 for PSMT8, a nibble for PSMT4 (pixel i in nibble
    // i, low nibble first). Only 0, 2, 19 and 20 are accepted. Throws std::runtime_error
    // "GS upload: unsupported PSM" or "GS upload: data shorter than the rectangle"; the pixels before
    // the one that fails stay written, and an empty rectangle writes and checks nothing.
    void upload(std::uint32_t bp, std::uint32_t bw, std::uint32_t psm, std::uint32_t x, std::uint32_t y,
                std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> source);

private:
    enum class Layout { ct32, ct16, t8, t4 };

    static Layout layout_of(std::uint32_t psm) {
        switch (psm) {
            case 2:
            case 10:
            case 50:
            case 58:
                return Layout::ct16;
            case kPsmT8:
                return Layout::t8;
            case kPsmT4:
                return Layout::t4;
            default:
                return Layout::ct32;
        }
    }

    static std::uint32_t block32(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) {
        const std::uint32_t page = (x >> 6) + (y >> 5) * bw;
        return bp + page * 32u + kGsBlock32[((y >> 3) & 3) * 8 + ((x >> 3) & 7)];
    }
    static std::uint32_t block16(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) {
        const std::uint32_t page = (x >> 6) + (y >> 6) * bw;
        return bp + page * 32u + kGsBlock16[((y >> 3) & 7) * 4 + ((x >> 4) & 3)];
    }
    static std::uint32_t block8(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) {
        const std::uint32_t page = (x >> 7) + (y >> 6) * (bw >> 1);
        return bp + page * 32u + kGsBlock32[((y >> 4) & 3) * 8 + ((x >> 4) & 7)];
    }
    static std::uint32_t block4(std::uint32_t bp, std::uint32_t bw, std::uint32_t x, std::uint32_t y) {
        const std::uint32_t page = (x >> 7) + (y >> 7) * (bw >> 1);
        return bp + page * 32u + kGsBlock16[((y >> 4) & 7) * 4 + ((x >> 5) & 3)];
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace mr
