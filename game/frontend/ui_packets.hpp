#pragma once
// The game's GS packet builders and draw-queue operations, once, over either of the game's
// memories: the front end's flat EE RAM (`EeView` of the BootImage) or a running mission's
// copy-on-write `SimMemory`. The front end's routines (gs_packets.hpp, draw_queue.cpp) and the
// mission's `UiSystems` are thin callers of these; what differs between the two is a parameter:
//
//   point                      front end                   mission
//   screen words (scissor,     read as u16 / u32           read as s32, sign-extended to 64 bits
//     Z format)                                            and combined without masking
//   vertex x, y                offset added, masked to     offset added, sign-extended to 64 bits
//                              16 bits                     and combined without masking
//   draw-queue list pointer    0 means no list: nothing    always there: not tested
//
// Layouts (every byte is read by the 2D layer, so they are exact):
//   DMA tag: u16 QWC +0, byte +2 never written, ID byte +3 (0x10 cnt, 0x30 ref, 0x60 ret), ADDR +4,
//   VIF NOP +8, VIF DIRECT of QWC +12 (0 in a ret tag).
//   GIF tag: NLOOP bits 0..14, EOP bit 15, FLG bits 58..59, NREG bits 60..63, REGS high half.
//   A+D pair: the 64-bit data, then the register number as a u64.

#include "game/frontend/gs_packets.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"

#include <cstdint>

namespace mr::ui_packets {

// Memory policies: how the screen words and vertices are read and combined.
enum class Words : std::uint8_t {
    kMasked,  // the front end: u16 scissor words, u32 Z format, vertex x and y masked to 16 bits
    kSigned,  // a mission: s32 words sign-extended, combined without masking
};

// Register lists of the primitive packets and their PRIM values.
inline constexpr std::uint16_t kLineRegs = 0x4141;  // RGBAQ, XYZF2, RGBAQ, XYZF2
inline constexpr std::uint16_t kRectRegs = 0xF551;  // RGBAQ, XYZ2, XYZ2, NOP
inline constexpr std::uint16_t kTriRegs = 0x4441;   // RGBAQ, XYZF2, XYZF2, XYZF2
inline constexpr std::uint32_t kPrimLine = 0x49;
inline constexpr std::uint32_t kPrimRect = 0x46;
inline constexpr std::uint32_t kPrimTriangle = 0x43;

template <class M>
void put_ad(M& m, std::uint32_t at, std::uint64_t reg, std::uint64_t data) {
    m.write64(at, data);
    m.write64(at + 8, reg);
}

// A DMA tag, written +3, +12, +8, +4, +0: byte +2 keeps what was there.
template <class M>
void dma_tag(M& m, std::uint32_t at, std::uint8_t id, std::uint32_t qwc, std::uint32_t addr, std::uint32_t vif1) {
    m.write8(at + 3, id);
    m.write32(at + 12, vif1);
    m.write32(at + 8, 0);
    m.write32(at + 4, addr);
    m.write16(at, qwc);
}

template <class M>
void gif_tag(M& m, std::uint32_t at, std::uint64_t low, std::uint64_t regs) {
    m.write64(at, low);
    m.write64(at + 8, regs);
}

// Frames the A+D pairs written from start + 32 up to end: cnt tag at start, PACKED A+D GIF tag at
// start + 16, ret tag behind. Returns the address after the ret tag.
template <class M>
std::uint32_t packet_seal(M& m, std::uint32_t start, std::uint32_t end, std::uint32_t eop) {
    const std::uint32_t nloop = ((end - start - 32) >> 4) & 0x7FFF;
    gif_tag(m, start + 16, nloop | ((eop & 1) != 0 ? kGifEop : 0) | gif_nreg(1), kRegsAd);
    const std::uint32_t q = (end - start - 16) >> 4;
    dma_tag(m, start, kDmaCnt, q, 0, kVifDirect + q);
    const std::uint32_t r = start + 16 * (q + 1);
    dma_tag(m, r, kDmaRet, 0, 0, 0);
    return r + 16;
}

// A 64-byte chain that writes TEXFLUSH; returns start + 64.
template <class M>
std::uint32_t texflush_packet(M& m, std::uint32_t start) {
    put_ad(m, start + 32, gsreg::kTexFlush, 1);
    packet_seal(m, start, start + 48, 1);
    return start + 64;
}

// The quadwords that a transfer of rrw x rrh pixels of format dpsm reads from EE memory, as the game
// computes them, in single precision (at most 0x7FFF).
inline std::uint32_t gs_transfer_quadwords(std::uint32_t rrw, std::uint32_t rrh, std::uint32_t dpsm) {
    float bytes = static_cast<float>(static_cast<std::uint16_t>(rrw)) * psm_bytes_per_pixel(dpsm);
    bytes = bytes * static_cast<float>(rrh);
    return static_cast<std::uint32_t>(f2i_sat(bytes * 0.0625f)) & 0x7FFF;
}

// The 128-byte host-to-GS transfer of a rectangle of pixels from EE address `source`; no ret tag
// (the chain goes on behind it). Returns start + 128.
template <class M>
std::uint32_t gs_transfer_packet(M& m, std::uint32_t start, std::uint32_t source, std::uint32_t dbp,
                                 std::uint32_t dbw, std::uint32_t dpsm, std::uint32_t dsax, std::uint32_t dsay,
                                 std::uint32_t rrw, std::uint32_t rrh) {
    const std::uint32_t q = gs_transfer_quadwords(rrw, rrh, dpsm);
    dma_tag(m, start, kDmaCnt, 6, 0, kVifDirect + 6);
    gif_tag(m, start + 16, 4 | gif_nreg(1), kRegsAd);
    put_ad(m, start + 32, gsreg::kBitBltBuf,
           std::uint64_t{dbp & 0x3FFF} << 32 | std::uint64_t{dbw & 0x3F} << 48 | std::uint64_t{dpsm & 0x3F} << 56);
    put_ad(m, start + 48, gsreg::kTrxPos, std::uint64_t{dsax & 0x7FF} << 32 | std::uint64_t{dsay & 0x7FF} << 48);
    put_ad(m, start + 64, gsreg::kTrxReg, std::uint64_t{rrw & 0xFFF} | std::uint64_t{rrh & 0xFFF} << 32);
    put_ad(m, start + 80, gsreg::kTrxDir, 0);
    gif_tag(m, start + 96, q | kGifEop | kGifImage, 0);
    dma_tag(m, start + 112, kDmaRef, q, source, kVifDirect + q);
    return start + 128;
}

template <class M>
std::uint64_t screen_word(M& m, std::uint32_t address, Words words, bool half) {
    if (words == Words::kSigned)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(m.read32(address))));
    return half ? m.read16(address) : m.read32(address);
}

// The drawing environment at start (seven A+D pairs sealed with EOP): ALPHA, CLAMP, FBA, SCISSOR,
// TEST, ZBUF of context 1 (context 2 when `context` is not 0), and PABE. Returns start + 160.
template <class M>
std::uint32_t draw_env_packet(M& m, std::uint32_t start, std::uint8_t context, Words words) {
    const std::uint64_t k = context != 0 ? 1 : 0;
    const std::uint64_t scissor = screen_word(m, kScissorLeft, words, true) |
                                  screen_word(m, kScissorRight, words, true) << 16 |
                                  screen_word(m, kScissorTop, words, true) << 32 |
                                  screen_word(m, kScissorBottom, words, true) << 48;
    put_ad(m, start + 32, gsreg::kAlpha1 + k, 0x44);
    put_ad(m, start + 48, gsreg::kClamp1 + k, 0);
    put_ad(m, start + 64, gsreg::kFba1 + k, 0);
    put_ad(m, start + 80, gsreg::kScissor1 + k, scissor);
    put_ad(m, start + 96, gsreg::kTest1 + k, 0x5000D);
    put_ad(m, start + 112, gsreg::kZBuf1 + k, 0x8C | screen_word(m, kZBufferFormat, words, false) << 24);
    put_ad(m, start + 128, gsreg::kPabe, 0);
    packet_seal(m, start, start + 144, 1);
    return start + 160;
}

// Opens a primitive packet at `position`: with the environment ahead (its ret tag overwritten) or
// with room for the DMA tag; a one-register GIF tag with the PRIM write (context in bit 9). The
// address of the REGLIST GIF tag that prim_packet_end fills goes into the word at `tag_slot`.
// Returns where the first primitive goes.
template <class M>
std::uint32_t prim_packet_begin(M& m, std::uint32_t tag_slot, std::uint32_t position, std::uint8_t context,
                                std::uint32_t prim, bool with_env, Words words) {
    const std::uint32_t g = with_env ? draw_env_packet(m, position, context, words) - 16 : position + 16;
    gif_tag(m, g, 1 | gif_nreg(1), kRegsAd);
    m.write32(tag_slot, g + 32);
    put_ad(m, g + 16, gsreg::kPrim, std::uint64_t{prim} | std::uint64_t{context} << 9);
    return g + 48;
}

// Closes it: the REGLIST tag at `tag` (one loop per 32 bytes up to end, EOP, four registers), the
// cnt tag at start and the ret tag. Returns the address after the ret tag.
template <class M>
std::uint32_t prim_packet_end(M& m, std::uint32_t start, std::uint32_t end, std::uint32_t tag,
                              std::uint16_t registers) {
    gif_tag(m, tag, (((end - tag - 16) >> 5) & 0x7FFF) | kGifEop | kGifReglist | gif_nreg(4), registers);
    const std::uint32_t q = (end - start - 16) >> 4;
    dma_tag(m, start, kDmaCnt, q, 0, kVifDirect + q);
    const std::uint32_t r = start + 16 * (q + 1);
    dma_tag(m, r, kDmaRet, 0, 0, 0);
    return r + 16;
}

inline std::uint64_t colour_word(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | std::uint64_t{a & 0xFF} << 24 | kRgbaqQOne;
}

// XYZ word of a vertex in 1/16 pixel before the screen offsets.
template <class M>
std::uint64_t vertex_word(M& m, std::int32_t x, std::int32_t y, std::uint32_t z, Words words) {
    const std::int32_t vx = x + static_cast<std::int32_t>(m.read32(kPrimOffsetX));
    const std::int32_t vy = y + static_cast<std::int32_t>(m.read32(kPrimOffsetY));
    if (words == Words::kSigned)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(vx)) |
               static_cast<std::uint64_t>(static_cast<std::int64_t>(vy)) << 16 | std::uint64_t{z} << 32;
    return std::uint64_t{static_cast<std::uint16_t>(vx)} | std::uint64_t{static_cast<std::uint16_t>(vy)} << 16 |
           std::uint64_t{z} << 32;
}

// One line (list 0x4141, both ends in one colour) at w; returns w + 32.
template <class M>
std::uint32_t put_line(M& m, std::uint32_t w, std::int32_t x0, std::int32_t y0, std::uint32_t z0, std::int32_t x1,
                       std::int32_t y1, std::uint32_t z1, std::uint64_t colour, Words words) {
    m.write64(w, colour);
    m.write64(w + 8, vertex_word(m, x0, y0, z0, words));
    m.write64(w + 16, colour);
    m.write64(w + 24, vertex_word(m, x1, y1, z1, words));
    return w + 32;
}

// One rectangle (list 0xF551) at w; returns w + 32.
template <class M>
std::uint32_t put_rect(M& m, std::uint32_t w, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                       std::uint32_t z, std::uint64_t colour, Words words) {
    m.write64(w, colour);
    m.write64(w + 8, vertex_word(m, x0, y0, z, words));
    m.write64(w + 16, vertex_word(m, x1, y1, z, words));
    m.write64(w + 24, 0);
    return w + 32;
}

// Appends {address, priority, kind, 0} to layer q unless its count has reached its capacity (or,
// when `list_tested`, the layer has no list).
template <class M>
void draw_queue_add(M& m, std::uint32_t address, std::uint8_t kind, std::uint8_t layer, std::uint16_t priority,
                    bool list_tested) {
    const std::uint32_t q = layer;
    const auto count = static_cast<std::int16_t>(m.read16(kDrawQueueCounts + 2 * q));
    const std::uint32_t list = m.read32(kDrawQueueArrays + 4 * q);
    if (list_tested && list == 0) return;
    if (count >= static_cast<std::int16_t>(m.read16(kDrawQueueCapacities + 2 * q))) return;
    const std::uint32_t e = list + kDrawQueueEntrySize * static_cast<std::uint32_t>(count);
    m.write16(e + 4, priority);
    m.write32(e, address);
    m.write8(e + 6, kind);
    m.write8(e + 7, 0);
    m.write16(kDrawQueueCounts + 2 * q, static_cast<std::uint16_t>(count + 1));
}

// Zeroes the entries of each layer up to its capacity (skipped for a capacity of 0 or below, and,
// when `list_tested`, for a layer without a list), every count becomes 0, then the context byte.
template <class M>
void draw_queue_clear(M& m, bool list_tested) {
    for (std::uint32_t q = 0; q < 3; ++q) {
        const std::uint32_t list = m.read32(kDrawQueueArrays + 4 * q);
        const auto capacity = static_cast<std::int16_t>(m.read16(kDrawQueueCapacities + 2 * q));
        if (capacity > 0 && !(list_tested && list == 0))
            for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(capacity); ++i)
                m.write64(list + kDrawQueueEntrySize * i, 0);
        m.write16(kDrawQueueCounts + 2 * q, 0);
    }
    m.write8(kDrawContextSelector, 0);
}

}  // namespace mr::ui_packets
