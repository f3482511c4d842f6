/*
 * Copies linear pixel data into the emulated memory, rearranging it into the swizzled layout of
 * the chosen format. One path writes a single whole block through the in-block position tables
 * alone, after checking the source once. The other writes any rectangle of a buffer, working out
 * the full address of each pixel, and stores what a short source holds before it throws. Both
 * change the same byte array, so data written in one format can be read back in another.
 */
#include "game/machine/gs_memory.hpp"

#include <algorithm>
#include <stdexcept>

namespace mr {

void GsMemory::write_block(std::uint32_t block, std::uint32_t psm, std::span<const std::uint8_t> source,
                           std::size_t offset, std::size_t stride) {
    // Wrapping first keeps the write inside the 4 MiB: the highest block, 16383, ends at byte
    // 16383 * 256 + 255 = 4194303.
    block %= kBlockCount;
    const Layout layout = layout_of(psm);
    // Block size in pixels, and bytes of source per pixel (PSMT4 counts nibbles).
    unsigned w = 8, h = 8;
    // These sizes feed only the bounds check; the copy loops below repeat them as literals, so the
    // two must agree.
    switch (layout) {
        case Layout::ct32:
            w = 8;
            h = 8;
            break;
        case Layout::ct16:
            w = 16;
            h = 8;
            break;
        case Layout::t8:
            w = 16;
            h = 16;
            break;
        case Layout::t4:
            w = 32;
            h = 16;
            break;
    }
    // One check for the whole block: its last pixel must lie in the source.
    const std::uint64_t last = std::uint64_t(offset) + std::uint64_t(h - 1) * stride + (w - 1);
    // Turns the last pixel's index into a byte count. With offset 0 and stride 64, a PSMCT32 block
    // ends at pixel 7 * 64 + 7 = 455 and needs 1824 bytes.
    std::uint64_t needed = 0;
    switch (layout) {
        case Layout::ct32:
            needed = (last + 1) * 4;
            break;
        case Layout::ct16:
            needed = (last + 1) * 2;
            break;
        case Layout::t8:
            needed = last + 1;
            break;
        case Layout::t4:
            needed = last / 2 + 1;
            break;
    }
    // Thrown before the first store, so a refused block leaves memory unchanged.
    if (needed > source.size()) throw std::runtime_error("GS block write: data shorter than the block");

    const std::uint8_t* src = source.data();
    std::uint8_t* base = bytes_.data() + std::size_t(block) * 256;
    switch (layout) {
        case Layout::ct32:
            for (unsigned y = 0; y < 8; ++y) {
                const std::uint8_t* row = src + (offset + y * stride) * 4;
                for (unsigned x = 0; x < 8; ++x)
                    std::memcpy(base + kGsPixel32[y * 8 + x] * 4u, row + x * 4, 4);
            }
            break;
        case Layout::ct16:
            for (unsigned y = 0; y < 8; ++y) {
                const std::uint8_t* row = src + (offset + y * stride) * 2;
                for (unsigned x = 0; x < 16; ++x)
                    std::memcpy(base + kGsPixel16[y * 16 + x] * 2u, row + x * 2, 2);
            }
            break;
        case Layout::t8:
            for (unsigned y = 0; y < 16; ++y) {
                const std::uint8_t* row = src + offset + y * stride;
                for (unsigned x = 0; x < 16; ++x) base[kGsPixel8[y * 16 + x]] = row[x];
            }
            break;
        case Layout::t4:
            for (unsigned y = 0; y < 16; ++y) {
                const std::size_t row = offset + y * stride;
                for (unsigned x = 0; x < 32; ++x) {
                    const std::size_t n = row + x;
                    // Even pixels sit in the low nibble: pixel 5 is the high nibble of byte 2.
                    const unsigned v = (src[n >> 1] >> ((n & 1) * 4)) & 0xFu;
                    const unsigned p = kGsPixel4[y * 32 + x];
                    std::uint8_t& b = base[p >> 1];
                    const unsigned shift = (p & 1) * 4;
                    // Two pixels share the byte, so the other nibble is masked and kept.
                    b = static_cast<std::uint8_t>((b & ~(0xFu << shift)) | (v << shift));
                }
            }
            break;
    }
}

void GsMemory::upload(std::uint32_t bp, std::uint32_t bw, std::uint32_t psm, std::uint32_t x, std::uint32_t y,
                      std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> source) {
    if (width == 0 || height == 0) return;
    // Division drops a trailing partial pixel: 7 bytes hold one PSMCT32 pixel.
    std::uint64_t available = 0;  // whole pixels the span holds
    switch (psm) {
        case kPsmCt32:
            available = source.size() / 4;
            break;
        case kPsmCt16:
            available = source.size() / 2;
            break;
        case kPsmT8:
            available = source.size();
            break;
        case kPsmT4:
            available = std::uint64_t(source.size()) * 2;
            break;
        default:
            // Stricter than write_block, which accepts any code: 10 is refused here.
            throw std::runtime_error("GS upload: unsupported PSM");
    }
    // Widened before multiplying, since a 65536 x 65536 product would wrap to 0 in 32 bits.
    const std::uint64_t total = std::uint64_t(width) * height;
    // Capping at the total means surplus source data is ignored.
    const std::uint64_t count = std::min(available, total);
    const std::uint8_t* src = source.data();

    // Pixels are written in rectangle order, so a short span leaves every pixel before the missing
    // one written, as the rectangle's row-after-row transfer would.
    std::uint64_t i = 0;
    // The source index runs on across rows. For an 8 x 4 rectangle with 20 pixels available, the
    // rows write 8, 8 and 4, then the loop stops.
    for (std::uint32_t row = 0; row < height && i < count; ++row) {
        const std::uint32_t py = y + row;
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(width, count - i));
        switch (psm) {
            case kPsmCt32:
                for (std::uint32_t c = 0; c < n; ++c, ++i)
                    std::memcpy(bytes_.data() + byte_offset32(bp, bw, x + c, py), src + i * 4, 4);
                break;
            case kPsmCt16:
                for (std::uint32_t c = 0; c < n; ++c, ++i)
                    std::memcpy(bytes_.data() + byte_offset16(bp, bw, x + c, py), src + i * 2, 2);
                break;
            case kPsmT8:
                for (std::uint32_t c = 0; c < n; ++c, ++i) bytes_[byte_offset8(bp, bw, x + c, py)] = src[i];
                break;
            // Only PSMT4 can arrive here, as the first switch has thrown for other codes.
            default:  // kPsmT4
                for (std::uint32_t c = 0; c < n; ++c, ++i)
                    write4(bp, bw, x + c, py, (src[i >> 1] >> ((i & 1) * 4)) & 0xFu);
                break;
        }
    }
    if (count < total) throw std::runtime_error("GS upload: data shorter than the rectangle");
}

}  // namespace mr
