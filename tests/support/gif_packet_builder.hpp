#pragma once
// GIF tags and PACKED register data as the GS interface reads them, laid out as four 32-bit words
// per quadword (x, y, z, w), for fixtures that place packets in VU1 data memory; and the packets the
// game builds in EE memory around them: DMA source tags with VIF DIRECT codes, A+D register lists,
// image transfers, `Sprite` records and draw-queue entries, written into a 32 MiB EE image.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "game/machine/ee_ram.hpp"
#include "game/machine/mem_source.hpp"

namespace mr::test {

using GifQword = std::array<std::uint32_t, 4>;

// PACKED register descriptors.
enum GifReg : std::uint32_t {
    kGifPrim = 0x0,
    kGifRgbaq = 0x1,
    kGifSt = 0x2,
    kGifUv = 0x3,
    kGifXyzf2 = 0x4,
    kGifXyz2 = 0x5,
    kGifTex0_1 = 0x6,
    kGifTex0_2 = 0x7,
    kGifFog = 0xA,
    kGifXyzf3 = 0xC,
    kGifXyz3 = 0xD,
    kGifAd = 0xE,
    kGifNop = 0xF,
};

struct GifTag {
    std::uint32_t nloop = 0;
    bool eop = true;
    bool pre = false;
    std::uint32_t prim = 0;           // 11 bits
    std::uint32_t flg = 0;            // 0 PACKED, 1 REGLIST, 2 IMAGE
    std::vector<std::uint32_t> regs;  // NREG = its size (16 written as 0)

    GifQword qword() const {
        const std::uint64_t low = (nloop & 0x7FFF) | std::uint64_t{eop} << 15 | std::uint64_t{pre} << 46 |
                                  std::uint64_t{prim & 0x7FF} << 47 | std::uint64_t{flg & 3} << 58 |
                                  std::uint64_t{regs.size() & 0xF} << 60;
        std::uint64_t high = 0;
        for (std::size_t k = 0; k < regs.size() && k < 16; ++k)
            high |= std::uint64_t{regs[k] & 0xF} << (4 * k);
        return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
                static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32)};
    }
};

inline GifQword gif_rgbaq(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return {r, g, b, a};
}
// XYZF2 / XYZF3 data: z in bits 4..27 of word 2, fog in bits 4..11 of word 3, adc in bit 15.
inline GifQword gif_xyzf(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t f,
                         bool adc = false) {
    return {x, y, z << 4, f << 4 | (adc ? 0x8000u : 0u)};
}
inline GifQword gif_xyz(std::uint32_t x, std::uint32_t y, std::uint32_t z, bool adc = false) {
    return {x, y, z, adc ? 0x8000u : 0u};
}
// A+D: a 64-bit value for the GS register at `address`.
inline GifQword gif_ad(std::uint64_t value, std::uint32_t address) {
    return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32), address, 0};
}

// An IMAGE tag of n quadwords.
inline GifTag gif_image_tag(std::uint32_t n) { return GifTag{.nloop = n, .flg = 2, .regs = {}}; }

// Two 64-bit register values of a REGLIST quadword (low, then high).
inline GifQword gif_pair(std::uint64_t low, std::uint64_t high) {
    return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
            static_cast<std::uint32_t>(high), static_cast<std::uint32_t>(high >> 32)};
}
// A quadword as (low 64 bits, high 64 bits).
inline std::array<std::uint64_t, 2> gif_quad(const GifQword& q) {
    return {q[0] | std::uint64_t{q[1]} << 32, q[2] | std::uint64_t{q[3]} << 32};
}
inline std::vector<std::array<std::uint64_t, 2>> gif_quads(const std::vector<GifQword>& qs) {
    std::vector<std::array<std::uint64_t, 2>> out;
    for (const GifQword& q : qs) out.push_back(gif_quad(q));
    return out;
}

// DMA source tag ids.
enum DmaId : std::uint32_t {
    kDmaRefe = 0,
    kDmaCnt = 1,
    kDmaNext = 2,
    kDmaRef = 3,
    kDmaRefs = 4,
    kDmaCall = 5,
    kDmaRet = 6,
    kDmaEnd = 7,
};
// VIF codes carried in a DMA tag's upper words.
inline std::uint32_t vif_direct(std::uint32_t quadwords) { return 0x50000000u | (quadwords & 0xFFFF); }
inline std::uint32_t vif_code(std::uint32_t command, std::uint32_t immediate = 0) {
    return (command & 0x7F) << 24 | (immediate & 0xFFFF);
}
inline GifQword dma_tag(std::uint32_t id, std::uint32_t qwc, std::uint32_t address, std::uint32_t vif0 = 0,
                        std::uint32_t vif1 = 0) {
    return {(qwc & 0xFFFF) | (id & 7) << 28, address, vif0, vif1};
}

// GS register addresses used by A+D writes.
enum GsRegAddress : std::uint32_t {
    kGsPrim = 0x00,
    kGsRgbaq = 0x01,
    kGsSt = 0x02,
    kGsUv = 0x03,
    kGsXyz2 = 0x05,
    kGsTex0_1 = 0x06,
    kGsTex0_2 = 0x07,
    kGsPrmodecont = 0x1A,
    kGsPrmode = 0x1B,
    kGsScissor1 = 0x40,
    kGsAlpha1 = 0x42,
    kGsTest1 = 0x47,
    kGsBitbltbuf = 0x50,
    kGsTrxpos = 0x51,
    kGsTrxreg = 0x52,
    kGsTrxdir = 0x53,
};

// A list of GIF quadwords built in drawing order.
class GsPacket {
public:
    GsPacket& tag(const GifTag& t) { return push(t.qword()); }
    GsPacket& push(const GifQword& q) {
        qwords_.push_back(q);
        return *this;
    }
    // One PACKED A+D tag carrying the writes.
    GsPacket& ad(std::initializer_list<std::pair<std::uint32_t, std::uint64_t>> writes) {
        tag(GifTag{.nloop = static_cast<std::uint32_t>(writes.size()), .regs = {kGifAd}});
        for (const auto& [reg, value] : writes) push(gif_ad(value, reg));
        return *this;
    }
    // A host-to-local transfer of a width x height rectangle at (x, y) of buffer (dbp, dbw, dpsm):
    // the four register writes, then IMAGE quadwords with the bytes (padded to whole quadwords).
    GsPacket& image(std::uint32_t dbp, std::uint32_t dbw, std::uint32_t dpsm, std::uint32_t x,
                    std::uint32_t y, std::uint32_t width, std::uint32_t height,
                    std::span<const std::uint8_t> bytes) {
        ad({{kGsBitbltbuf, std::uint64_t{dbp} << 32 | std::uint64_t{dbw} << 48 | std::uint64_t{dpsm} << 56},
            {kGsTrxpos, std::uint64_t{x} << 32 | std::uint64_t{y} << 48},
            {kGsTrxreg, width | std::uint64_t{height} << 32},
            {kGsTrxdir, 0}});
        const std::size_t n = (bytes.size() + 15) / 16;
        tag(gif_image_tag(static_cast<std::uint32_t>(n)));
        for (std::size_t k = 0; k < n; ++k) {
            GifQword q{};
            const std::size_t take = std::min<std::size_t>(16, bytes.size() - 16 * k);
            std::memcpy(q.data(), bytes.data() + 16 * k, take);
            push(q);
        }
        return *this;
    }
    const std::vector<GifQword>& qwords() const { return qwords_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(qwords_.size()); }

private:
    std::vector<GifQword> qwords_;
};

// The game's 56-byte `Sprite` record.
struct SpriteRecord {
    std::uint32_t tbp0 = 0, cbp = 0;
    std::uint16_t width = 0, height = 0, tbw = 1;
    std::uint8_t psm = 0, tw = 0, th = 0, strip = 0, attributes = 0;
    bool mirror_u = false, mirror_v = false, rotate = false, global_scale = false, visible = true;
    std::int16_t x = 0, y = 0;  // 1/16 pixel
    std::uint32_t depth = 0;
    std::int16_t pivot_x = 0, pivot_y = 0;
    std::uint16_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // 1/16 texel, right and bottom exclusive
    float scale_x = 1.0f, scale_y = 1.0f, angle = 0.0f;
    std::uint32_t rgba = 0x80808080u;

    std::array<std::uint8_t, 56> bytes() const {
        std::array<std::uint8_t, 56> b{};
        auto put = [&](std::size_t at, auto v) { std::memcpy(b.data() + at, &v, sizeof v); };
        put(0, tbp0);
        put(4, cbp);
        put(8, width);
        put(10, height);
        put(12, tbw);
        put(14, psm);
        put(15, tw);
        put(16, th);
        put(17, strip);
        put(18, attributes);
        put(19, static_cast<std::uint8_t>(mirror_u | mirror_v << 1 | rotate << 2 | global_scale << 3 |
                                          visible << 4));
        put(20, x);
        put(22, y);
        put(24, depth);
        put(28, pivot_x);
        put(30, pivot_y);
        put(32, u0);
        put(34, v0);
        put(36, u1);
        put(38, v1);
        put(40, scale_x);
        put(44, scale_y);
        put(48, angle);
        put(52, rgba);
        return b;
    }
};

// One draw-queue entry: the item's EE address, its priority and kind (1 Sprite, 2 DMA chain).
struct QueueEntry {
    std::uint32_t address = 0;
    std::uint16_t priority = 0x8000;
    std::uint8_t kind = 2;
};

// A 32 MiB EE image readable as a MemSource, with writers for the game's 2D structures.
class EeImageSource : public MemSource {
public:
    EeImageSource() : image_(new_ee_image()), view_(image_) {}

    std::uint32_t read32(std::uint32_t address) const override { return view_.read32(address); }
    void read_words(std::uint32_t address, std::uint32_t* destination, std::size_t count) const override {
        const std::uint32_t off = ee_offset(address);
        if (count * 4 > kEeRamSize - off) throw std::out_of_range("EE read out of range");
        std::memcpy(destination, image_.data() + off, count * 4);
    }

    const EeView& view() const { return view_; }

    void put_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
        for (std::size_t k = 0; k < bytes.size(); ++k)
            view_.write8(address + static_cast<std::uint32_t>(k), bytes[k]);
    }
    // Quadwords from the address on; returns the address after them.
    std::uint32_t put_qwords(std::uint32_t address, const std::vector<GifQword>& qs) {
        for (const GifQword& q : qs)
            for (std::uint32_t w : q) {
                view_.write32(address, w);
                address += 4;
            }
        return address;
    }
    // A CNT tag passing the packet through DIRECT, followed by its data; returns the next address.
    std::uint32_t put_direct(std::uint32_t address, std::uint32_t id, const GsPacket& packet,
                             std::uint32_t next = 0) {
        address = put_qwords(address, {dma_tag(id, packet.size(), next, 0, vif_direct(packet.size()))});
        return put_qwords(address, packet.qwords());
    }
    void put_sprite(std::uint32_t address, const SpriteRecord& s) { put_bytes(address, s.bytes()); }
    // Queue q's entry array at `array` with the entries and its count.
    void put_queue(int q, std::uint32_t array, const std::vector<QueueEntry>& entries) {
        const auto qq = static_cast<std::uint32_t>(q);
        view_.write32(0x267D38 + 4 * qq, array);
        view_.write16(0x3A80F8 + 2 * qq, static_cast<std::uint32_t>(entries.size()));
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::uint32_t at = array + 8 * static_cast<std::uint32_t>(k);
            view_.write32(at, entries[k].address);
            view_.write16(at + 4, entries[k].priority);
            view_.write8(at + 6, entries[k].kind);
            view_.write8(at + 7, 0);
        }
    }
    // The display size and screen offsets (1/16 pixel) the 2D layer reads at each build.
    void put_screen(std::uint32_t width, std::uint32_t height, std::uint32_t offset_x = 1728 * 16,
                    std::uint32_t offset_y = 1824 * 16) {
        view_.write32(0x3A7FC8, width);
        view_.write32(0x3A7FCC, height);
        view_.write32(0x3A7FD8, offset_x);
        view_.write32(0x3A7FDC, offset_y);
    }

private:
    std::vector<std::uint8_t> image_;
    EeView view_;
};

}  // namespace mr::test
