/*
 * Builds GS packets in EE memory, inside buffers whose small header holds the start, the write
 * position, the open tag and the capacity. A drawing packet is begun, filled with lines and
 * rectangles and ended; a buffer's contents can then be sealed. Functions that take a buffer check
 * the room before they write, throw std::runtime_error when it is short, and store the advanced
 * write position afterwards. The byte layouts come from ui_packets, which works on an EeView of
 * the boot image. Functions that take a bare address have no capacity to check, so their caller
 * must provide the room.
 */
#include "game/frontend/gs_packets.hpp"

#include "game/frontend/front_end.hpp"
#include "game/frontend/ui_packets.hpp"
#include "game/machine/ee_float.hpp"

#include <stdexcept>
#include <string>

namespace mr {

namespace {

// Refuses a write of [from, from + bytes) that passes the buffer's end (start + capacity).
void check_room(const BootImage& boot, std::uint32_t buffer, const char* routine, std::uint64_t from,
                std::uint64_t bytes) {
    // Summed in 64 bits so that a large start or capacity cannot wrap to a small limit. A write
    // that ends exactly at the limit is allowed.
    const std::uint64_t limit =
        std::uint64_t{boot.read32(buffer + kPacketStart)} + boot.read32(buffer + kPacketCapacity);
    if (from + bytes <= limit) return;
    throw std::runtime_error(std::string(routine) + ": write past the end of packet buffer " +
                             hex32_text(buffer) + " (capacity " +
                             std::to_string(boot.read32(buffer + kPacketCapacity)) + " bytes)");
}

}  // namespace

void put_ad_pair(BootImage& boot, std::uint32_t address, std::uint64_t reg, std::uint64_t data) {
    EeView m = boot.ee();
    ui_packets::put_ad(m, address, reg, data);
}

std::uint64_t zbuf1_masked(const BootImage& boot) {
    // The format word is widened before the shift, and bit 32 is ZMSK, which stops depth writes. A
    // format word of 1 gives 0x10100008C.
    return 0x8C | std::uint64_t{boot.read32(kZBufferFormat)} << 24 | std::uint64_t{1} << 32;
}

std::uint32_t packet_alloc(BootImage& boot, std::uint32_t n) {
    // The extra 16 bytes hold the four header words, so n counts packet data alone.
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
    EeView m = boot.ee();
    return ui_packets::packet_seal(m, start, end, eop);
}

std::uint32_t packet_buffer_seal(BootImage& boot, std::uint32_t buffer, std::uint32_t eop) {
    const std::uint32_t start = boot.read32(buffer + kPacketStart);
    const std::uint32_t end = boot.read32(buffer + kPacketWrite);
    // The seal writes from start up to 16 bytes past the ret tag it places behind the data.
    const std::uint64_t q = (end - start - 16) >> 4;
    check_room(boot, buffer, "packet_buffer_seal", start, 16 * (q + 2));
    const std::uint32_t r = packet_seal(boot, start, end, eop);
    // Later additions continue behind the sealed data.
    boot.write32(buffer + kPacketWrite, r);
    return r;
}

void packet_add_test_zbuf(BootImage& boot, std::uint32_t buffer) {
    // Takes 32 bytes in two separately checked steps, so with room for one pair the first is
    // already in the buffer when the second throws.
    packet_add_reg(boot, buffer, gsreg::kTest1, gsreg::kAlphaTestOn);
    packet_add_reg(boot, buffer, gsreg::kZBuf1, zbuf1_masked(boot));
}

std::uint32_t packet_add_texflush(BootImage& boot, std::uint32_t address) {
    EeView m = boot.ee();
    return ui_packets::texflush_packet(m, address);
}

// Counts the pixel's own bits, not the word it sits in: PSMT8H gives 1 although it occupies part
// of a 32-bit word. The result is a float because 4-bit formats need 0.5; a 64 x 64 PSMT4 image is
// 2048 bytes. Unknown formats give 0.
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
    EeView m = boot.ee();
    return ui_packets::gs_transfer_packet(m, address, data, dbp, dbw, dpsm, dsax, dsay, rrw, rrh);
}

std::uint32_t prim_packets_alloc(BootImage& boot, std::uint32_t count) {
    const std::uint32_t pool = boot.alloc(count * kPrimPacketSize, 16, 192);
    // The count sits in the first record alone. The loop below touches offsets 0 and 22 of a
    // record, so it leaves the count intact.
    boot.write16(pool + 20, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t record = pool + i * kPrimPacketSize;
        boot.write8(record + 22, 0);
        // Every record gets its own heap block, so a pool of 3 makes 4 allocations.
        boot.write32(record, packet_alloc(boot, kPrimPacketBufferBytes));
    }
    return pool;
}

void prim_packet_begin(BootImage& boot, std::uint32_t buffer, std::uint64_t prim, bool with_state) {
    const std::uint32_t w = boot.read32(buffer + kPacketWrite);
    // State block (144 bytes) or the DMA tag's place, then GIF tag, PRIM and the open tag.
    check_room(boot, buffer, "prim_packet_begin", w, with_state ? 192 : 64);
    EeView m = boot.ee();
    // Receives the address of the header's open tag word, which prim_packet_end reads back to find
    // the tag to complete. Lines and rectangles therefore belong between the two calls.
    const std::uint32_t first = ui_packets::prim_packet_begin(m, buffer + kPacketOpenTag, w, 0,
                                                              static_cast<std::uint32_t>(prim), with_state,
                                                              ui_packets::Words::kMasked);
    boot.write32(buffer + kPacketWrite, first);
}

void prim_packet_line(BootImage& boot, std::uint32_t buffer, std::int32_t x1, std::int32_t y1,
                      std::int32_t z1, std::int32_t x2, std::int32_t y2, std::int32_t z2, std::uint32_t rgb,
                      std::uint8_t alpha) {
    const std::uint32_t w = boot.read32(buffer + kPacketWrite);
    check_room(boot, buffer, "prim_packet_line", w, 32);
    EeView m = boot.ee();
    // Red is in the low byte: 0x332211 means red 0x11, green 0x22, blue 0x33.
    const std::uint64_t colour = ui_packets::colour_word(rgb, rgb >> 8, rgb >> 16, alpha);
    boot.write32(buffer + kPacketWrite,
                 ui_packets::put_line(m, w, x1, y1, static_cast<std::uint32_t>(z1), x2, y2,
                                      static_cast<std::uint32_t>(z2), colour, ui_packets::Words::kMasked));
}

void prim_packet_rect(BootImage& boot, std::uint32_t buffer, std::int32_t x1, std::int32_t y1,
                      std::int32_t x2, std::int32_t y2, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                      std::uint8_t alpha) {
    const std::uint32_t w = boot.read32(buffer + kPacketWrite);
    check_room(boot, buffer, "prim_packet_rect", w, 32);
    EeView m = boot.ee();
    // Depth is no parameter: it is read from EE memory at the time of the call, so a change of
    // that word affects later rectangles, not those already written.
    const auto z = static_cast<std::uint32_t>(f2i_sat(boot.read_float(kRectDepth)));
    boot.write32(buffer + kPacketWrite, ui_packets::put_rect(m, w, x1, y1, x2, y2, z,
                                                             ui_packets::colour_word(r, g, b, alpha),
                                                             ui_packets::Words::kMasked));
}

void prim_packet_end(BootImage& boot, std::uint32_t buffer, std::uint64_t register_list) {
    const std::uint32_t s = boot.read32(buffer + kPacketStart);
    const std::uint32_t d = boot.read32(buffer + kPacketWrite);
    const std::uint32_t f = boot.read32(buffer + kPacketOpenTag);
    check_room(boot, buffer, "prim_packet_end", f, 16);
    // Checks the 16-byte unit at the data's end, rounded down from the start. With s 0x1000 and d
    // 0x1058 that is 0x1050 to 0x1060; when the length is already a multiple of 16 it begins at d,
    // so data that exactly fills the buffer is refused here.
    check_room(boot, buffer, "prim_packet_end", s + ((d - s) & ~0xFu), 16);
    EeView m = boot.ee();
    // The cast passes on the low 16 bits of the register list, room for four 4-bit GIF
    // descriptors.
    boot.write32(buffer + kPacketWrite,
                 ui_packets::prim_packet_end(m, s, d, f, static_cast<std::uint16_t>(register_list)));
    // Zero marks that no packet is open, as packet_alloc left it.
    boot.write32(buffer + kPacketOpenTag, 0);
}

}  // namespace mr
