// GS texture decoding: a TEX0 value (from a model's draw data or a sprite's packet) turned into
// RGBA8 pixels out of GS memory that texture banks from the disc were uploaded into, and the set of
// GS blocks the decoding reads (what tells the texture caches that an upload changed a texture).
//
// Input: u64 TEX0, u16 a GS block, u16 x and u16 y of a pixel, then the GS memory's bytes from
// address 0 (at most 4 MiB; the rest zero).
//
// What must hold: the decoding refuses only a texture wider or higher than 1,024 ("decode_tex0:
// texture larger than 1024") and a pixel format it does not know ("decode_texture: unsupported
// PSM"); a texture decoded has 2^TW x 2^TH pixels, and a PSMCT32 pixel carries the colour bits of
// the GS pixel at its place; a block that tex0_reads_blocks says the decoding does not read can
// change without changing a pixel.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a texture decoded.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/gfx/texture.hpp"
#include "game/machine/gs_memory.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

// The memory, and how many of its bytes the last input wrote.
mr::GsMemory& memory() {
    static mr::GsMemory gs;
    return gs;
}
std::size_t g_written = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::uint64_t tex0 = in.u32() | std::uint64_t{in.u32()} << 32;
    const std::uint32_t probe = in.u16() % mr::GsMemory::kBlockCount;
    const std::uint32_t sx = in.u16(), sy = in.u16();
    const std::vector<std::uint8_t> bytes = in.bytes(mr::GsMemory::kSize);
    mr::GsMemory& gs = memory();
    std::fill_n(gs.data(), g_written, 0);
    std::copy(bytes.begin(), bytes.end(), gs.data());
    g_written = bytes.size();

    const std::uint32_t tw = (tex0 >> 26) & 0xF, th = (tex0 >> 30) & 0xF, psm = (tex0 >> 20) & 0x3F;
    mr::DecodedTexture t;
    try {
        mr::decode_tex0(t, gs, tex0);
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        if (tw > 10 || th > 10)
            FUZZ_CHECK(what == "decode_tex0: texture larger than 1024", what);
        else
            FUZZ_CHECK(what == "decode_texture: unsupported PSM" && psm != mr::kPsmCt32 && psm != mr::kPsmCt16 &&
                           psm != mr::kPsmT8 && psm != mr::kPsmT4,
                       what);
        return 0;
    }
    FUZZ_CHECK(tw <= 10 && th <= 10);
    FUZZ_CHECK(t.tex0 == tex0 && t.width == 1 << tw && t.height == 1 << th);
    FUZZ_CHECK(t.pixels.size() == std::size_t(t.width) * std::size_t(t.height));

    const std::uint32_t x = sx % static_cast<std::uint32_t>(t.width), y = sy % static_cast<std::uint32_t>(t.height);
    if (psm == mr::kPsmCt32) {
        const std::uint32_t tbp = tex0 & 0x3FFF, tbw = (tex0 >> 14) & 0x3F;
        FUZZ_CHECK((t.pixels[y * static_cast<std::uint32_t>(t.width) + x] & 0xFFFFFF) ==
                       (gs.read32(tbp, tbw, x, y) & 0xFFFFFF),
                   "pixel " + std::to_string(x) + ", " + std::to_string(y));
    }

    mr::GsBlockSet one;
    one.set(probe);
    if (!mr::tex0_reads_blocks(tex0, one)) {
        std::uint8_t* block = gs.data() + 256 * std::size_t{probe};
        for (std::size_t i = 0; i < 256; ++i) block[i] = static_cast<std::uint8_t>(~block[i]);
        g_written = std::max<std::size_t>(g_written, 256 * (std::size_t{probe} + 1));
        const mr::DecodedTexture again = mr::decode_tex0(gs, tex0);
        FUZZ_CHECK(again.pixels == t.pixels, "block " + std::to_string(probe) + " is read but not marked");
    }
    mr::fuzz::reached();
    return 0;
}
