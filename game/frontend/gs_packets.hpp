#pragma once
// GS packets in EE memory, in the console's own format: DMA source chains whose tags carry VIF
// DIRECT codes, which carry GIF tags and GS register writes. The 2D layer walks such a chain when
// its start is queued with kind 2.
//
// A PacketBuffer is a game-heap block (tag 9) of a 16-byte header and n bytes of packet:
//   +0 u32 start (header + 16; the address that is queued), +4 u32 write pointer,
//   +8 u32 open GIF tag that prim_packet_end completes (0 = none), +12 u32 capacity n.
// The builders that write through a PacketBuffer refuse, with std::runtime_error naming the buffer,
// a write that would pass start + capacity: the block after it belongs to someone else.
//
// A PrimPacket is a 36-byte record of a pool: +0 its PacketBuffer (368 bytes), +20 u16 the pool's
// record count (first record only), +22 u8 in-use flag. Its users keep their own fields in the rest.

#include "game/machine/boot_image.hpp"

#include <cstdint>

namespace mr {

// Screen words the builders read.
inline constexpr std::uint32_t kScissorLeft = 0x3A7FEC;  // u16
inline constexpr std::uint32_t kScissorTop = 0x3A7FF0;
inline constexpr std::uint32_t kScissorRight = 0x3A7FF4;
inline constexpr std::uint32_t kScissorBottom = 0x3A7FF8;
inline constexpr std::uint32_t kRectDepth = 0x3A8000;      // float: depth of 2D rectangles
inline constexpr std::uint32_t kZBufferFormat = 0x3A8018;  // s32

// GS registers written by the builders.
namespace gsreg {
inline constexpr std::uint64_t kPrim = 0x00;
inline constexpr std::uint64_t kClamp1 = 0x08;
inline constexpr std::uint64_t kTex1_1 = 0x14;
inline constexpr std::uint64_t kTexFlush = 0x3F;
inline constexpr std::uint64_t kScissor1 = 0x40;
inline constexpr std::uint64_t kAlpha1 = 0x42;
inline constexpr std::uint64_t kTest1 = 0x47;
inline constexpr std::uint64_t kPabe = 0x49;
inline constexpr std::uint64_t kFba1 = 0x4A;
inline constexpr std::uint64_t kFrame1 = 0x4C;
inline constexpr std::uint64_t kZBuf1 = 0x4E;
inline constexpr std::uint64_t kBitBltBuf = 0x50;
inline constexpr std::uint64_t kTrxPos = 0x51;
inline constexpr std::uint64_t kTrxReg = 0x52;
inline constexpr std::uint64_t kTrxDir = 0x53;
// A TEST value: alpha test GEQUAL 0, depth test ALWAYS.
inline constexpr std::uint64_t kAlphaTestOn = 0x3000D;
}  // namespace gsreg

// DMA source tag IDs (byte +3 of a tag) and the VIF DIRECT code.
inline constexpr std::uint8_t kDmaCnt = 0x10;
inline constexpr std::uint8_t kDmaRef = 0x30;
inline constexpr std::uint8_t kDmaRet = 0x60;
inline constexpr std::uint32_t kVifDirect = 0x50000000;

// GIF tag fields.
inline constexpr std::uint64_t kGifEop = 1ull << 15;
inline constexpr std::uint64_t kGifPacked = 0ull << 58;
inline constexpr std::uint64_t kGifReglist = 1ull << 58;
inline constexpr std::uint64_t kGifImage = 2ull << 58;
constexpr std::uint64_t gif_nreg(std::uint64_t n) { return n << 60; }
inline constexpr std::uint64_t kRegsAd = 0xE;  // one A+D register descriptor

inline constexpr std::uint64_t kRgbaqQOne = 0x3F800000ull << 32;  // Q = 1.0

// PacketBuffer header fields.
inline constexpr std::uint32_t kPacketStart = 0;
inline constexpr std::uint32_t kPacketWrite = 4;
inline constexpr std::uint32_t kPacketOpenTag = 8;
inline constexpr std::uint32_t kPacketCapacity = 12;

inline constexpr std::uint32_t kPrimPacketSize = 36;
inline constexpr std::uint32_t kPrimPacketBufferBytes = 368;

// ZBUF_1 of the 2D state packets: ZBP 140, the Z format from EE 0x3A8018 and ZMSK set (no Z writes).
std::uint64_t zbuf1_masked(const BootImage& boot);

// One A+D pair at the address: the data, then the register number.
void put_ad_pair(BootImage& boot, std::uint32_t address, std::uint64_t reg, std::uint64_t data);

// A new PacketBuffer of n packet bytes (heap bottom, alignment 16, tag 9); start and write pointer
// at the block + 16, no open tag. The packet bytes are not cleared.
std::uint32_t packet_alloc(BootImage& boot, std::uint32_t n);
// One A+D pair at the write pointer, which moves on by 16.
void packet_add_reg(BootImage& boot, std::uint32_t buffer, std::uint64_t reg, std::uint64_t data);
// Seals [start, end), whose A+D pairs begin at start + 32, into one chain: cnt tag at start, GIF
// tag (PACKED, A+D) at start + 16, ret tag after the data. Returns the address after the ret tag.
std::uint32_t packet_seal(BootImage& boot, std::uint32_t start, std::uint32_t end, std::uint32_t eop);
// packet_seal of [start, write pointer) of a buffer; the result becomes the write pointer.
std::uint32_t packet_buffer_seal(BootImage& boot, std::uint32_t buffer, std::uint32_t eop);
// The pairs TEST_1 (alpha above 0 passes, depth test always) and ZBUF_1 (zbuf1_masked) at the
// write pointer.
void packet_add_test_zbuf(BootImage& boot, std::uint32_t buffer);
// A 64-byte chain at the address that writes TEXFLUSH; returns address + 64.
std::uint32_t packet_add_texflush(BootImage& boot, std::uint32_t address);
// The 128-byte host-to-GS transfer of an image at `data` (no ret tag: the chain goes on behind
// it); returns address + 128.
std::uint32_t gs_transfer_packet(BootImage& boot, std::uint32_t address, std::uint32_t data,
                                 std::uint32_t dbp, std::uint32_t dbw, std::uint32_t dpsm, std::uint32_t dsax,
                                 std::uint32_t dsay, std::uint32_t rrw, std::uint32_t rrh);
// Bytes per pixel of a GS pixel format: 4, 3, 2, 1, 0.5, or 0 for a format outside the table.
float psm_bytes_per_pixel(std::uint32_t psm);

// A pool of `count` PrimPacket records, each with its own 368-byte PacketBuffer.
std::uint32_t prim_packets_alloc(BootImage& boot, std::uint32_t count);
// One chain of lines or rectangles in a buffer: set the write pointer to the start, begin, add
// primitives of one kind, end, then queue the start with kind 2. Coordinates are in 1/16 pixel
// before the primitive offsets are added.
void prim_packet_begin(BootImage& boot, std::uint32_t buffer, std::uint64_t prim, bool with_state);
void prim_packet_line(BootImage& boot, std::uint32_t buffer, std::int32_t x1, std::int32_t y1,
                      std::int32_t z1, std::int32_t x2, std::int32_t y2, std::int32_t z2, std::uint32_t rgb,
                      std::uint8_t alpha);
void prim_packet_rect(BootImage& boot, std::uint32_t buffer, std::int32_t x1, std::int32_t y1,
                      std::int32_t x2, std::int32_t y2, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                      std::uint8_t alpha);
void prim_packet_end(BootImage& boot, std::uint32_t buffer, std::uint64_t register_list);

}  // namespace mr
