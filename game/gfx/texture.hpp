#pragma once
// Texture decoding: a GS TEX0 register value turned into RGBA8 pixels by reading texels and palette
// (CLUT) out of a GsMemory exactly as the GS addresses them.

#include "game/machine/gs_memory.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mr {

// A texture decoded from GS memory: the record that every texture consumer stores.
struct DecodedTexture {
    std::uint64_t tex0 = 0;   // the TEX0 value it was decoded from
    std::int32_t width = 0;   // 1 << TW
    std::int32_t height = 0;  // 1 << TH
    // width x height pixels, row after row from the top; R in bits 0-7, G 8-15, B 16-23, A 24-31,
    // so that each pixel's bytes in memory are R, G, B, A.
    std::vector<std::uint32_t> pixels;
    std::uint64_t content_key = 0;  // 0 from decoding; filled by the consumers with a pixel hash
    std::uint64_t id = 0;           // from next_texture_id
};

// FNV-1a 64 over bytes, from `start` (the offset basis for a plain digest).
inline constexpr std::uint64_t kFnv1aBasis = 0xCBF29CE484222325ull;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001B3ull;
inline std::uint64_t fnv1a_64(const std::uint8_t* p, std::size_t n, std::uint64_t start) {
    for (std::size_t i = 0; i < n; ++i) start = (start ^ p[i]) * kFnv1aPrime;
    return start;
}

// A texture's content key: FNV-1a 64 of its pixel bytes, started from the offset basis XOR
// (width << 32 | height), so equal pixels of another shape differ.
inline std::uint64_t texture_content_key(const DecodedTexture& t) {
    return fnv1a_64(reinterpret_cast<const std::uint8_t*>(t.pixels.data()), t.pixels.size() * 4,
                    ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(t.width)) << 32) |
                     static_cast<std::uint32_t>(t.height)) ^
                        kFnv1aBasis);
}

// The next number of the one process-wide texture id counter (atomic; the first id is 1).
std::uint64_t next_texture_id();

// Fills `out` with width x height RGBA8 pixels of the buffer (tbp, tbw) in format psm (PSMCT32,
// PSMCT16, PSMT8 or PSMT4), the indexed formats looked up in the CLUT at cbp (read as 16-bit
// pixels when cpsm is 2 or 10, else 32-bit; csa selects the 16-colour row pair of a PSMT4 CLUT).
// Throws std::runtime_error "decode_texture: unsupported PSM" for any other format. Returns out.
std::vector<std::uint32_t>& decode_texture(const GsMemory& gs, std::vector<std::uint32_t>& out,
                                           std::uint32_t tbp, std::uint32_t tbw, std::uint32_t psm,
                                           std::int32_t width, std::int32_t height, std::uint32_t cbp,
                                           std::uint32_t cpsm, std::uint32_t csa);

// Position (x, y) of CLUT entry i in the one-page-wide CLUT buffer, as the GS's CSM1 mode arranges
// 16 entries (csa selects the row pair) or 256 entries (bits 3 and 4 of the index exchanged).
inline void clut_entry_position(unsigned i, unsigned entries, std::uint32_t csa, std::uint32_t& x,
                                std::uint32_t& y) {
    if (entries == 16) {
        x = i % 8;
        y = i / 8 + 2 * csa;
    } else {
        const unsigned j = (i & 0xE7u) | ((i & 8u) << 1) | ((i >> 1) & 8u);
        x = j % 16;
        y = j / 16;
    }
}

// Decodes the texture a TEX0 value names into `out` (left untouched when it throws). A fresh id is
// taken first, so a failed decode consumes one. Throws std::runtime_error
// "decode_tex0: texture larger than 1024" when TW or TH is above 10, and the errors of
// decode_texture.
void decode_tex0(DecodedTexture& out, const GsMemory& gs, std::uint64_t tex0);

// Whether decoding the TEX0 value reads any of the blocks: its texels, and for PSMT8 and PSMT4 its
// CLUT entries.
bool tex0_reads_blocks(std::uint64_t tex0, const GsBlockSet& blocks);
DecodedTexture decode_tex0(const GsMemory& gs, std::uint64_t tex0);

}  // namespace mr
