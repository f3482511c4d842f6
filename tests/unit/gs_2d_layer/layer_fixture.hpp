#pragma once
// Small 2D-layer scenes shared by the layer's tests: PACKED sprites placed as DMA chains.

#include "tests/support/gif_packet_builder.hpp"

namespace mr::test {

inline constexpr std::uint32_t kOx = 1728 * 16, kOy = 1824 * 16;

// A PACKED sprite from (x0, y0) to (x1, y1) display pixels, first vertex in colour c0, second in c1.
inline GsPacket sprite_packet(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                              std::uint32_t c0 = 0x10, std::uint32_t c1 = 0x20) {
    GsPacket p;
    p.tag(GifTag{.nloop = 1, .pre = true, .prim = 6, .regs = {kGifRgbaq, kGifXyz2, kGifRgbaq, kGifXyz2}})
        .push(gif_rgbaq(c0, c0 + 1, c0 + 2, c0 + 3))
        .push(gif_xyz(kOx + x0 * 16, kOy + y0 * 16, 0))
        .push(gif_rgbaq(c1, c1 + 1, c1 + 2, c1 + 3))
        .push(gif_xyz(kOx + x1 * 16, kOy + y1 * 16, 0));
    return p;
}

// A CNT tag with the packet, then an END tag.
inline void put_chain(EeImageSource& ee, std::uint32_t address, const GsPacket& p) {
    const std::uint32_t next = ee.put_direct(address, kDmaCnt, p);
    ee.put_qwords(next, {dma_tag(kDmaEnd, 0, 0)});
}

}  // namespace mr::test
