/*
 * Turns a GS TEX0 value into RGBA8 pixels, and tells whether such a decode would read a given set
 * of GS blocks. A decode unpacks the register's bit fields, loads the palette when the format is
 * indexed, then copies texels block by block, with a small per-format function turning each stored
 * texel into a pixel. The block test unpacks the same fields and places palette entries through
 * the same position function, so the two paths must stay in step. The id counter is the only state
 * kept between calls.
 */
#include "game/gfx/texture.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace mr {

namespace {

std::atomic<std::uint64_t> g_texture_ids{0};

// The console's alpha runs 0..128 (128 = opaque); RGBA8 runs 0..255.
inline std::uint32_t rgba_from_32(std::uint32_t v) {
    const std::uint32_t a = v >> 24;
    // Doubling maps 64 to 128 and 127 to 254; 128 and above saturate, since 128 * 2 would spill
    // out of the byte.
    const std::uint32_t a8 = a >= 128 ? 255u : a * 2;
    return (v & 0x00FFFFFFu) | (a8 << 24);
}

// Five bits a channel, shifted up with the low bits left zero; bit 15 is all-or-nothing alpha.
inline std::uint32_t rgba_from_16(std::uint32_t v) {
    // Full intensity 31 becomes 248, not 255, so 0xFFFF decodes to 0xFFF8F8F8.
    const std::uint32_t r = (v & 31u) << 3;
    const std::uint32_t g = ((v >> 5) & 31u) << 3;
    const std::uint32_t b = ((v >> 10) & 31u) << 3;
    const std::uint32_t a = (v & 0x8000u) ? 255u : 0u;
    return r | (g << 8) | (b << 16) | (a << 24);
}

// The CLUT as the GS's CSM1 mode arranges it, in a buffer one page (64 pixels) wide.
void read_clut(const GsMemory& gs, std::array<std::uint32_t, 256>& clut, unsigned entries, std::uint32_t cbp,
               std::uint32_t cpsm, std::uint32_t csa) {
    const bool sixteen = cpsm == kPsmCt16 || cpsm == kPsmCt16S;
    for (unsigned i = 0; i < entries; ++i) {
        std::uint32_t x, y;
        clut_entry_position(i, entries, csa, x, y);
        clut[i] = sixteen ? rgba_from_16(gs.read16(cbp, 1, x, y)) : rgba_from_32(gs.read32(cbp, 1, x, y));
    }
}

// Decodes the w x h texture block by block: the GS address of each block is computed once, and the
// pixels inside it are found through the format's pixel table (`block_w` x `block_h` entries, row
// after row). Blocks start at multiples of their size, so a pixel's place in its block is its
// offset from the block's corner. `texel` (block number wrapped to the 4 MiB, pixel-table entry)
// gives the RGBA8 pixel.
template <std::uint32_t block_w, std::uint32_t block_h, class Table, class Texel>
inline void walk_blocks(std::uint32_t* dst, std::uint32_t w, std::uint32_t h, std::uint32_t tbp,
                        std::uint32_t tbw, std::uint32_t psm, const Table& table, Texel texel) {
    for (std::uint32_t y0 = 0; y0 < h; y0 += block_h) {
        // Blocks on the right and bottom edges are cut to the texture: with 16 x 16 blocks, an 8 x
        // 8 texture takes 8 rows of 8 from its one block.
        const std::uint32_t rows = std::min(block_h, h - y0);
        for (std::uint32_t x0 = 0; x0 < w; x0 += block_w) {
            const std::uint32_t cols = std::min(block_w, w - x0);
            // The mask works as a wrap because the block count is a power of two (4 MiB / 256
            // bytes = 16384).
            const std::uint32_t block =
                GsMemory::block_address(tbp, tbw, psm, x0, y0) & (GsMemory::kBlockCount - 1);
            for (std::uint32_t r = 0; r < rows; ++r) {
                std::uint32_t* out = dst + std::size_t(y0 + r) * w + x0;
                const auto* line = table.data() + r * block_w;
                for (std::uint32_t c = 0; c < cols; ++c) out[c] = texel(block, line[c]);
            }
        }
    }
}

}  // namespace

// fetch_add returns the value before the addition, hence the + 1. Relaxed order is enough: ids
// need only be distinct, and no other data is published through the counter.
std::uint64_t next_texture_id() { return g_texture_ids.fetch_add(1, std::memory_order_relaxed) + 1; }

std::vector<std::uint32_t>& decode_texture(const GsMemory& gs, std::vector<std::uint32_t>& out,
                                           std::uint32_t tbp, std::uint32_t tbw, std::uint32_t psm,
                                           std::int32_t width, std::int32_t height, std::uint32_t cbp,
                                           std::uint32_t cpsm, std::uint32_t csa) {
    std::array<std::uint32_t, 256> clut{};
    if (psm == kPsmT8)
        read_clut(gs, clut, 256, cbp, cpsm, csa);
    else if (psm == kPsmT4)
        read_clut(gs, clut, 16, cbp, cpsm, csa);

    const std::uint32_t w = width > 0 ? static_cast<std::uint32_t>(width) : 0;
    const std::uint32_t h = height > 0 ? static_cast<std::uint32_t>(height) : 0;
    // Tested before the format, so an empty size gives an empty result even for a format that
    // would otherwise throw.
    if (w == 0 || h == 0) {
        out.clear();
        return out;
    }
    // Rejected before the resize, so `out` keeps its old contents on a throw, and the switch's
    // default can only mean PSMT4.
    if (psm != kPsmCt32 && psm != kPsmCt16 && psm != kPsmT8 && psm != kPsmT4)
        throw std::runtime_error("decode_texture: unsupported PSM");

    out.resize(std::size_t(w) * h);
    std::uint32_t* dst = out.data();
    const std::uint8_t* mem = gs.data();
    switch (psm) {
        case kPsmCt32:
            walk_blocks<8, 8>(dst, w, h, tbp, tbw, psm, kGsPixel32,
                              [mem](std::uint32_t block, std::uint32_t p) {
                                  std::uint32_t v;
                                  // A block is 256 bytes in each format: here 64 pixels of 4
                                  // bytes. memcpy reads the word without alignment or aliasing
                                  // trouble.
                                  std::memcpy(&v, mem + block * 256u + p * 4u, 4);
                                  return rgba_from_32(v);
                              });
            break;
        case kPsmCt16:
            walk_blocks<16, 8>(dst, w, h, tbp, tbw, psm, kGsPixel16,
                               [mem](std::uint32_t block, std::uint32_t p) {
                                   std::uint16_t v;
                                   std::memcpy(&v, mem + block * 256u + p * 2u, 2);
                                   return rgba_from_16(v);
                               });
            break;
        case kPsmT8:
            walk_blocks<16, 16>(
                dst, w, h, tbp, tbw, psm, kGsPixel8,
                [mem, &clut](std::uint32_t block, std::uint32_t p) { return clut[mem[block * 256u + p]]; });
            break;
        default:  // kPsmT4
            walk_blocks<32, 16>(dst, w, h, tbp, tbw, psm, kGsPixel4,
                                [mem, &clut](std::uint32_t block, std::uint32_t p) {
                                    // Counts in nibbles, 512 to a block, low nibble first: block
                                    // 1, entry 3 gives n = 515, so byte 257 and its high four
                                    // bits.
                                    const std::uint32_t n = block * 512u + p;
                                    return clut[(mem[n >> 1] >> ((n & 1u) * 4u)) & 0xFu];
                                });
            break;
    }
    return out;
}

void decode_tex0(DecodedTexture& out, const GsMemory& gs, std::uint64_t tex0) {
    DecodedTexture t;
    t.tex0 = tex0;
    t.id = next_texture_id();
    const auto tw = static_cast<std::uint32_t>((tex0 >> 26) & 0xF);
    // TH straddles the two 32-bit halves of the register (bits 30 to 33), so the shift must be
    // done on the 64-bit value.
    const auto th = static_cast<std::uint32_t>((tex0 >> 30) & 0xF);
    if (tw > 10 || th > 10) throw std::runtime_error("decode_tex0: texture larger than 1024");
    t.width = 1 << tw;
    t.height = 1 << th;
    const auto tbp = static_cast<std::uint32_t>(tex0 & 0x3FFF);
    const auto tbw = static_cast<std::uint32_t>((tex0 >> 14) & 0x3F);
    const auto psm = static_cast<std::uint32_t>((tex0 >> 20) & 0x3F);
    const auto cbp = static_cast<std::uint32_t>((tex0 >> 37) & 0x3FFF);
    const auto cpsm = static_cast<std::uint32_t>((tex0 >> 51) & 0xF);
    const auto csa = static_cast<std::uint32_t>((tex0 >> 56) & 0x1F);
    std::vector<std::uint32_t> pixels;
    decode_texture(gs, pixels, tbp, tbw, psm, t.width, t.height, cbp, cpsm, csa);
    t.pixels = std::move(pixels);
    // Assigned last, after everything that can throw, which is what leaves `out` alone on failure.
    out = std::move(t);
}

DecodedTexture decode_tex0(const GsMemory& gs, std::uint64_t tex0) {
    DecodedTexture t;
    decode_tex0(t, gs, tex0);
    return t;
}

bool tex0_reads_blocks(std::uint64_t tex0, const GsBlockSet& blocks) {
    // Clamps where decode_tex0 throws, so an oversized TEX0 is tested as if that side were 1024.
    const auto tw = std::min<std::uint32_t>(static_cast<std::uint32_t>((tex0 >> 26) & 0xF), 10);
    const auto th = std::min<std::uint32_t>(static_cast<std::uint32_t>((tex0 >> 30) & 0xF), 10);
    const auto tbp = static_cast<std::uint32_t>(tex0 & 0x3FFF);
    const auto tbw = static_cast<std::uint32_t>((tex0 >> 14) & 0x3F);
    const auto psm = static_cast<std::uint32_t>((tex0 >> 20) & 0x3F);
    GsBlockSet read;
    GsMemory::mark_blocks(read, tbp, tbw, psm, 0, 0, 1u << tw, 1u << th);
    if (psm == kPsmT8 || psm == kPsmT4) {
        const auto cbp = static_cast<std::uint32_t>((tex0 >> 37) & 0x3FFF);
        const auto cpsm = static_cast<std::uint32_t>((tex0 >> 51) & 0xF);
        const auto csa = static_cast<std::uint32_t>((tex0 >> 56) & 0x1F);
        const unsigned entries = psm == kPsmT8 ? 256 : 16;
        // Must match read_clut's choice of format, or the wrong palette blocks would be tested.
        const std::uint32_t clut_psm = (cpsm == 2 || cpsm == 10) ? cpsm : kPsmCt32;
        for (unsigned i = 0; i < entries; ++i) {
            std::uint32_t x = 0, y = 0;
            clut_entry_position(i, entries, csa, x, y);
            // Many entries fall in one block and just set the same bit again: 256 entries of 32
            // bits fill a 16 x 16 square, which is four 8 x 8 blocks.
            read.set(GsMemory::block_address(cbp, 1, clut_psm, x, y) % GsMemory::kBlockCount);
        }
    }
    return (read & blocks).any();
}

}  // namespace mr
