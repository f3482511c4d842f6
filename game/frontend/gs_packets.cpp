#include "game/frontend/gs_packets.hpp"

#include "game/frontend/front_end.hpp"
#include "game/machine/ee_float.hpp"

#include <stdexcept>
#include <string>

namespace mr {

namespace {

void write64(BootImage& boot, std::uint32_t address, std::uint64_t value) {
    boot.ee().write<std::uint64_t>(address, value);
}

void write_gif_tag(BootImage& boot, std::uint32_t at, std::uint64_t low, std::uint64_t regs) {
    write64(boot, at, low);
    write64(boot, at + 8, regs);
}

// A DMA tag; byte +2 stays as it was.
void write_dma_tag(BootImage& boot, std::uint32_t at, std::uint8_t id, std::uint32_t qwc, std::uint32_t addr,
                   std::uint32_t vif1) {
    boot.write8(at + 3, id);
    boot.write32(at + 12, vif1);
    boot.write32(at + 8, 0);
    boot.write32(at + 4, addr);
    boot.write16(at, qwc);
}

void write_ret_tag(BootImage& boot, std::uint32_t at) { write_dma_tag(boot, at, kDmaRet, 0, 0, 0); }

// Refuses a write of [from, from + bytes) that passes the buffer's end (start + capacity).
void check_room(const BootImage& boot, std::uint32_t buffer, const char* routine, std::uint64_t from,
                std::uint64_t bytes) {
    const std::uint64_t limit =
        std::uint64_t{boot.read32(buffer + kPacketStart)} + boot.read32(buffer + kPacketCapacity);
    if (from + bytes <= limit) return;
    throw std::runtime_error(std::string(routine) + ": write past the end of packet buffer " +
                             hex32_text(buffer) + " (capacity " +
                             std::to_string(boot.read32(buffer + kPacketCapacity)) + " bytes)");
}

std::uint64_t xy_word(const BootImage& boot, std::int32_t x, std::int32_t y) {
    const auto ox = static_cast<std::int32_t>(boot.read32(kPrimOffsetX));
    const auto oy = static_cast<std::int32_t>(boot.read32(kPrimOffsetY));
    return std::uint64_t{static_cast<std::uint16_t>(x + ox)} |
           std::uint64_t{static_cast<std::uint16_t>(y + oy)} << 16;
}

}  // namespace

void put_ad_pair(BootImage& boot, std::uint32_t address, std::uint64_t reg, std::uint64_t data) {
    write64(boot, address, data);
    write64(boot, address + 8, reg);
}

std::uint64_t zbuf1_masked(const BootImage& boot) {
    return 0x8C | std::uint64_t{boot.read32(kZBufferFormat)} << 24 | std::uint64_t{1} << 32;
}

std::uint32_t packet_alloc(BootImage& boot, std::uint32_t n) {
    const std::uint32_t block = boot.alloc(n + 16, 16, 9);
    boot.write32(block + kPacketStart, block + 16);
    boot.write32(block + kPacketWrite, block + 16);
    boot.write32(block + kPacketOpenTag, 0);
    boot.write32(block + kPacketCapacity, n);
    return block;
}

void packet_add_reg(BootImage& boot, std::uint32_t buffer, std::uint64_t reg, std::uint64_t data) {
    const std::uint32_t w = boot.read32(buffer + kPacketWrite);
    check_room(boot, buffer, "packet_add_reg", w, 16);
    put_ad_pair(boot, w, reg, data);
    boot.write32(buffer + kPacketWrite, w + 16);
}

std::uint32_t packet_seal(BootImage& boot, std::uint32_t start, std::uint32_t end, std::uint32_t eop) {
    const std::uint32_t nloop = ((end - start - 32) >> 4) & 0x7FFF;
    write_gif_tag(boot, start + 16, nloop | (eop & 1 ? kGifEop : 0) | kGifPacked | gif_nreg(1), kRegsAd);
    const std::uint32_t q = (end - start - 16) >> 4;
    write_dma_tag(boot, start, kDmaCnt, q, 0, kVifDirect + q);
    const std::uint32_t r = start + 16 * (q + 1);
    write_ret_tag(boot, r);
    return r + 16;
}

std::uint32_t packet_buffer_seal(BootImage& boot, std::uint32_t buffer, std::uint32_t eop) {
    const std::uint32_t start = boot.read32(buffer + kPacketStart);
    const std::uint32_t end = boot.read32(buffer + kPacketWrite);
    // The seal writes from start up to 16 bytes past the ret tag it places behind the data.
    const std::uint64_t q = (end - start - 16) >> 4;
    check_room(boot, buffer, "packet_buffer_seal", start, 16 * (q + 2));
    const std::uint32_t r = packet_seal(boot, start, end, eop);
    boot.write32(buffer + kPacketWrite, r);
    return r;
}

std::uint32_t packet_add_texflush(BootImage& boot, std::uint32_t address) {
    put_ad_pair(boot, address + 32, gsreg::kTexFlush, 1);
    packet_seal(boot, address, address + 48, 1);
    return address + 64;
}

float psm_bytes_per_pixel(std::uint32_t psm) {
    switch (psm) {
        case 0x00:
        case 0x30:
            return 4.0f;  // PSMCT32, PSMZ32
        case 0x01:
        case 0x31:
            return 3.0f;  // PSMCT24, PSMZ24
        case 0x02:
        case 0x0A:
        case 0x32:
        case 0x3A:
            return 2.0f;  // PSMCT16, PSMCT16S, PSMZ16, PSMZ16S
        case 0x13:
        case 0x1B:
            return 1.0f;  // PSMT8, PSMT8H
        case 0x14:
        case 0x24:
        case 0x2C:
            return 0.5f;  // PSMT4, PSMT4HL, PSMT4HH
        default:
            return 0.0f;
    }
}

std::uint32_t gs_transfer_packet(BootImage& boot, std::uint32_t address, std::uint32_t data,
                                 std::uint32_t dbp, std::uint32_t dbw, std::uint32_t dpsm, std::uint32_t dsax,
                                 std::uint32_t dsay, std::uint32_t rrw, std::uint32_t rrh) {
    // The image in quadwords, as the game computes it in single precision.
    float bytes = psm_bytes_per_pixel(dpsm) * static_cast<float>(rrw);
    bytes = bytes * static_cast<float>(rrh);
    const std::uint32_t q = static_cast<std::uint32_t>(f2i_sat(bytes * 0.0625f)) & 0x7FFF;

    write_dma_tag(boot, address, kDmaCnt, 6, 0, kVifDirect + 6);
    write_gif_tag(boot, address + 16, 4 | kGifPacked | gif_nreg(1), kRegsAd);
    put_ad_pair(boot, address + 32, gsreg::kBitBltBuf,
                std::uint64_t{dbp & 0x3FFF} << 32 | std::uint64_t{dbw & 0x3F} << 48 |
                    std::uint64_t{dpsm & 0x3F} << 56);
    put_ad_pair(boot, address + 48, gsreg::kTrxPos,
                std::uint64_t{dsax & 0x7FF} << 32 | std::uint64_t{dsay & 0x7FF} << 48);
    put_ad_pair(boot, address + 64, gsreg::kTrxReg,
                std::uint64_t{rrw & 0xFFF} | std::uint64_t{rrh & 0xFFF} << 32);
    put_ad_pair(boot, address + 80, gsreg::kTrxDir, 0);
    write_gif_tag(boot, address + 96, q | kGifEop | kGifImage | gif_nreg(0), 0);
    write_dma_tag(boot, address + 112, kDmaRef, q, data, kVifDirect + q);
    return address + 128;
}

std::uint32_t prim_packets_alloc(BootImage& boot, std::uint32_t count) {
    const std::uint32_t pool = boot.alloc(count * kPrimPacketSize, 16, 192);
    boot.write16(pool + 20, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t record = pool + i * kPrimPacketSize;
        boot.write8(record + 22, 0);
        boot.write32(record, packet_alloc(boot, kPrimPacketBufferBytes));
    }
    return pool;
}

void prim_packet_begin(BootImage& boot, std::uint32_t buffer, std::uint64_t prim, bool with_state) {
    const std::uint32_t w = boot.read32(buffer + kPacketWrite);
    // State block (144 bytes) or the DMA tag's place, then GIF tag, PRIM and the open tag.
    check_room(boot, buffer, "prim_packet_begin", w, with_state ? 192 : 64);
    std::uint32_t g = w + 16;
    if (with_state) {
        const std::uint64_t scissor =
            std::uint64_t{boot.read16(kScissorLeft)} | std::uint64_t{boot.read16(kScissorRight)} << 16 |
            std::uint64_t{boot.read16(kScissorTop)} << 32 | std::uint64_t{boot.read16(kScissorBottom)} << 48;
        put_ad_pair(boot, w + 32, gsreg::kAlpha1, 0x44);
        put_ad_pair(boot, w + 48, gsreg::kClamp1, 0);
        put_ad_pair(boot, w + 64, gsreg::kFba1, 0);
        put_ad_pair(boot, w + 80, gsreg::kScissor1, scissor);
        put_ad_pair(boot, w + 96, gsreg::kTest1, 0x5000D);
        put_ad_pair(boot, w + 112, gsreg::kZBuf1, 0x8C | std::uint64_t{boot.read32(kZBufferFormat)} << 24);
        put_ad_pair(boot, w + 128, gsreg::kPabe, 0);
        packet_seal(boot, w, w + 144, 1);
        g = w + 144;  // the primitives' group takes the place of the seal's ret tag
    }
    write_gif_tag(boot, g, 1 | kGifPacked | gif_nreg(1), kRegsAd);
    put_ad_pair(boot, g + 16, gsreg::kPrim, prim);
    boot.write32(buffer + kPacketOpenTag, g + 32);
    boot.write32(buffer + kPacketWrite, g + 48);
}

void prim_packet_line(BootImage& boot, std::uint32_t buffer, std::int32_t x1, std::int32_t y1,
                      std::int32_t z1, std::int32_t x2, std::int32_t y2, std::int32_t z2, std::uint32_t rgb,
                      std::uint8_t alpha) {
    const std::uint32_t w = boot.read32(buffer + kPacketWrite);
    check_room(boot, buffer, "prim_packet_line", w, 32);
    const std::uint64_t rgbaq = (rgb & 0xFFFFFF) | std::uint64_t{alpha} << 24 | kRgbaqQOne;
    write64(boot, w, rgbaq);
    write64(boot, w + 8, xy_word(boot, x1, y1) | std::uint64_t{static_cast<std::uint32_t>(z1)} << 32);
    write64(boot, w + 16, rgbaq);
    write64(boot, w + 24, xy_word(boot, x2, y2) | std::uint64_t{static_cast<std::uint32_t>(z2)} << 32);
    boot.write32(buffer + kPacketWrite, w + 32);
}

void prim_packet_rect(BootImage& boot, std::uint32_t buffer, std::int32_t x1, std::int32_t y1,
                      std::int32_t x2, std::int32_t y2, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                      std::uint8_t alpha) {
    const std::uint32_t w = boot.read32(buffer + kPacketWrite);
    check_room(boot, buffer, "prim_packet_rect", w, 32);
    const std::uint64_t z = static_cast<std::uint32_t>(f2i_sat(boot.read_float(kRectDepth)));
    write64(boot, w,
            std::uint64_t{r} | std::uint64_t{g} << 8 | std::uint64_t{b} << 16 | std::uint64_t{alpha} << 24 |
                kRgbaqQOne);
    write64(boot, w + 8, xy_word(boot, x1, y1) | z << 32);
    write64(boot, w + 16, xy_word(boot, x2, y2) | z << 32);
    write64(boot, w + 24, 0);
    boot.write32(buffer + kPacketWrite, w + 32);
}

void prim_packet_end(BootImage& boot, std::uint32_t buffer, std::uint64_t register_list) {
    const std::uint32_t s = boot.read32(buffer + kPacketStart);
    const std::uint32_t d = boot.read32(buffer + kPacketWrite);
    const std::uint32_t f = boot.read32(buffer + kPacketOpenTag);
    const std::uint32_t r = s + ((d - s) & ~0xFu);
    check_room(boot, buffer, "prim_packet_end", f, 16);
    check_room(boot, buffer, "prim_packet_end", r, 16);
    const std::uint32_t nloop = ((d - f - 16) >> 5) & 0x7FFF;
    write_gif_tag(boot, f, nloop | kGifEop | kGifReglist | gif_nreg(4), register_list);
    const std::uint32_t q = (d - s - 16) >> 4;
    write_dma_tag(boot, s, kDmaCnt, q, 0, kVifDirect + q);
    write_ret_tag(boot, r);
    boot.write32(buffer + kPacketWrite, r + 16);
    boot.write32(buffer + kPacketOpenTag, 0);
}

}  // namespace mr
