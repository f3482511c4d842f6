/*
 * Turns the draw queues in EE memory, or a ready list of GIF packets, into a flat list of
 * triangles that each carry the GS state they were drawn with. In build_frame a queue entry is
 * either a sprite record, drawn through register writes, or a DMA chain, whose packets run_gif
 * decodes into the same writes. Vertex writes gather in vertex_queue until a primitive is
 * complete, and emit_triangle then copies the registers of the active context into prims. The
 * position in prims is the drawing order, so the order of the steps matters. Registers that
 * start_build leaves alone carry over from build to build.
 */
#include "game/gfx/gs_2d_layer.hpp"

#include "game/gfx/ee_draw_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace mr {

namespace {

// The rest of the draw state (ee_draw_state.hpp): the slide's wrap switch, and the angle factor.
constexpr std::uint32_t kRasterWrap = 0x3A8274;
// Read as two words, low half first. draw_sprite multiplies a record's angle by it before taking
// cosine and sine, so the product has to be in radians.
constexpr std::uint32_t kAngleFactor = 0x399048;  // f64

// Ends a looping chain whose tags carry no data; such a chain would never reach the limit on bytes
// passed.
constexpr std::uint32_t kMaxChainTags = 4096;
// Tested only at the start of a build, after prims is emptied, so no triangle of the current list
// can refer to a dropped texture.
constexpr std::size_t kTextureLimit = 768;

constexpr std::uint64_t kTest = 0x5000D;
constexpr std::uint64_t kAlpha = 0x44;
// 1.0f in the upper half of an RGBAQ value, where Q sits; the colour is ORed into the lower half.
constexpr std::uint64_t kOneQ = std::uint64_t{0x3F800000} << 32;

float bits_float(std::uint32_t b) { return std::bit_cast<float>(b); }

// A sprite corner's screen coordinate: truncated toward zero, its low 16 bits kept. A record with
// a scale or angle out of all proportion (or NaN) gives a corner beyond the 64-bit range; such a
// corner saturates (NaN gives 0) instead of being undefined.
std::uint16_t corner_coordinate(float v) {
    // NaN fails both range tests below and would reach the cast, so it is taken out first.
    if (v != v) return 0;
    if (v >= 9223372036854775808.0f) return 0xFFFF;
    // The bound is -2^63, which a 64-bit integer can still hold, hence a strict test here and an
    // inclusive one at +2^63.
    if (v < -9223372036854775808.0f) return 0;
    // Going through 64 bits lets a negative corner wrap in a defined way: -1.5 becomes -1 and then
    // 0xFFFF.
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(v));
}

std::uint32_t read8(const MemSource& s, std::uint32_t a) {
    return (s.read32(a & ~3u) >> ((a & 3) * 8)) & 0xFF;
}
std::uint32_t read16(const MemSource& s, std::uint32_t a) {
    // Only a halfword that starts at the last byte of a word crosses into the next one; at the
    // other offsets a single aligned read holds both bytes.
    if ((a & 3) == 3) return read8(s, a) | read8(s, a + 1) << 8;
    return (s.read32(a & ~3u) >> ((a & 3) * 8)) & 0xFFFF;
}

// Bytes per pixel of a transfer's DPSM, times two.
std::uint32_t twice_bytes_per_pixel(std::uint32_t psm) {
    // Doubled so that formats of half a byte per pixel still give a whole number, 1. An unlisted
    // format gives 0, which makes the transfer's expected size 0 and its data is then dropped by
    // run_gif.
    switch (psm) {
        case 0:
        case 48:
            return 8;
        case 1:
        case 49:
            return 6;
        case 2:
        case 10:
        case 50:
        case 58:
            return 4;
        case 19:
        case 27:
            return 2;
        case 20:
        case 36:
        case 44:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

Gs2dLayer::Gs2dLayer(const GsMemory& memory)
    : gs(memory),
      block_stamps(std::make_unique<BlockStamps>()),
      uploaded_blocks(std::make_unique<UploadedBlocks>()) {}

// Forgets what a cut-off list may have left open: with gif_pending at 0 the next quadword is read
// as a GIF tag, half-gathered vertices are dropped and no image transfer is open. Texture, scissor
// and frame registers are not touched.
void Gs2dLayer::start_build() {
    notes.clear();
    stats = {};
    regs.prim = 0;
    vertex_count = 0;
    regs.prmodecont = 1;
    gif_pending = 0;
    gif_writes = 0;
    image_data.clear();
    image_expected = 0;
}

void Gs2dLayer::build_frame(const MemSource& src) {
    source = &src;
    prims.clear();
    const std::uint32_t w = src.read32(kScreenWidth) & 0xFFFF, h = src.read32(kScreenLines) & 0xFFFF;
    // Below 64 in either direction the words are not believed and the size and offset of the last
    // good build stay in use.
    if (w >= 64 && h >= 64) {
        display_width = static_cast<float>(w);
        display_height = static_cast<float>(h);
        offset_x = static_cast<float>(src.read32(kPrimOffsetX) & 0xFFFF) / 16.0f;
        offset_y = static_cast<float>(src.read32(kPrimOffsetY) & 0xFFFF) / 16.0f;
    }
    texture_index.clear();
    if (textures.size() > kTextureLimit) {
        textures.clear();
        texture_variants.clear();
    }
    start_build();
    raster_records.clear();

    run_queue(0);
    // Taken before the first fade, so it counts the triangles of layer 0 alone. The scaling that
    // follows touches just these, about the centre of the screen, and a full-screen fade keeps its
    // size.
    background_count = prims.size();
    if (fov_scale != 1.0f) {
        const std::uint32_t w2 = src.read32(kScreenWidth) & 0xFFFF, h2 = src.read32(kScreenLines) & 0xFFFF;
        if (w2 >= 64 && h2 >= 64)
            for (std::size_t i = 0; i < background_count; ++i)
                scale_prim(prims[i], static_cast<float>(w2) / 2, static_cast<float>(h2) / 2, 1.0f, fov_scale,
                           false);
    }
    // The first fade and raster effect lie over layer 0 and under layer 1, the second pair over
    // layer 1 and under layer 2. Moving a call would change what it covers.
    draw_fade(0);
    draw_raster_effect(0);
    run_queue(1);
    draw_fade(1);
    draw_raster_effect(1);
    run_queue(2);

    // The source is borrowed for this call only. The raster table, raster modes and hints also
    // serve a single build and have to be set again before the next one.
    source = nullptr;
    raster_table = nullptr;
    raster_modes = {};
    hint_pairs.clear();
    hint_items.clear();
}

// Decodes packets without an EE source, so the screen words are not read and the display size
// stays as it was. The texture index is emptied together with the textures, since it would
// otherwise outlive them.
void Gs2dLayer::build_from_list(std::span<const GifQuadword> packets) {
    prims.clear();
    if (textures.size() > kTextureLimit) {
        textures.clear();
        texture_variants.clear();
        texture_index.clear();
    }
    start_build();
    draw_points = true;
    background_count = 0;
    run_gif(packets);
}

void Gs2dLayer::context_reset(std::uint32_t ctx) {
    regs.alpha[ctx] = kAlpha;
    regs.clamp[ctx] = 0;
    regs.test[ctx] = kTest;
}

void Gs2dLayer::run_queue(int q) {
    const MemSource& src = *source;
    const std::uint32_t array = src.read32(kDrawQueueArrays + 4u * static_cast<std::uint32_t>(q));
    const auto count =
        static_cast<std::int16_t>(read16(src, kDrawQueueCounts + 2u * static_cast<std::uint32_t>(q)));
    // The count is signed, so a negative one skips the layer too, before it could be turned into a
    // huge buffer size.
    if (count <= 0) return;

    sort_words_.resize(static_cast<std::size_t>(count) * 2);
    src.read_words(array, sort_words_.data(), sort_words_.size());
    // Order of drawing: (priority, position), which a plain sort of packed keys keeps stable.
    std::vector<std::uint64_t>& order = sort_keys_;
    order.resize(static_cast<std::size_t>(count));
    // Priorities 5, 2, 5 give keys that sort to positions 1, 0, 2: the low half holds the
    // position, which the drawing loop takes back out with a mask.
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint64_t{sort_words_[2 * i + 1] & 0xFFFF} << 32 | i;
    std::sort(order.begin(), order.end());

    // An earlier chain may have changed alpha, clamp and test, so each layer that has entries
    // starts from the same three values in the selected context.
    context_reset(read8(src, kDrawContextSelector) != 0 ? 1 : 0);

    pass_entries_.clear();
    bool armed = false, hints_done = false;
    for (std::uint64_t key : order) {
        const std::size_t i = key & 0xFFFFFFFF;
        const std::uint32_t address = sort_words_[2 * i];
        const std::uint32_t kind = (sort_words_[2 * i + 1] >> 16) & 0xFF;
        if (address == 0) continue;
        // Records which part of prims the entry produced, as a half-open range whose end is filled
        // in after drawing. An entry of another kind than 1 or 2 keeps an empty range.
        PassEntry entry{address, kind, prims.size(), 0};
        if (kind == 1) {
            std::int32_t shift = 0;
            for (const auto& [a, s] : hint_pairs)
                if (a == address) shift = s;
            draw_sprite(address, nullptr, shift);
        } else if (kind == 2) {
            walk_dma_chain(address);
            ++stats.chains;
        }
        entry.end = prims.size();
        pass_entries_.push_back(entry);
        // The hint items are drawn once, straight after the chain at hint_end, and only if the
        // chain at hint_start came earlier in this layer. Their triangles follow entry.end and so
        // belong to no recorded range.
        if (q == 1 && kind == 2 && !hint_items.empty() && !hints_done) {
            if (address == hint_start)
                armed = true;
            else if (armed && address == hint_end) {
                const std::size_t first = prims.size();
                for (const WideHintItem& item : hint_items) draw_sprite(item.sprite, &item, 0);
                for (std::size_t k = first; k < prims.size(); ++k) prims[k].hint = 1;
                hints_done = true;
            }
        }
    }
    // Skipped while margin and scales are neutral. Layer 0 is left out, since build_frame scales
    // the background itself.
    if ((wide_margin > 0 || hud_scale != 1.0f || fov_scale != 1.0f) && (q == 1 || q == 2))
        place_hud(pass_entries_, q);
}

void Gs2dLayer::walk_dma_chain(std::uint32_t address) {
    const MemSource& src = *source;
    std::array<std::uint32_t, 2> stack{};
    std::uint32_t depth = 0;
    std::uint64_t passed_total = 0;
    for (std::uint32_t tags = 0; tags < kMaxChainTags; ++tags) {
        // Tested for each tag, so a chain that leads out of memory stops quietly and what it has
        // drawn so far stays.
        if (!ee_address_inside(address)) return;
        std::array<std::uint32_t, 4> tag{};
        src.read_words(address, tag.data(), 4);
        const std::uint32_t qwc = tag[0] & 0xFFFF;
        const std::uint32_t id = (tag[0] >> 28) & 7;
        const std::uint32_t addr = tag[1] & 0x7FFFFFF0u;
        std::uint32_t data = address + 16;
        // Stays 0 for the IDs that end the chain. A tag whose address is 0 therefore also ends it,
        // after its data has been used.
        std::uint32_t next = 0;
        bool ends = false;
        switch (id) {
            case 0:
                data = addr;
                ends = true;
                break;
            case 1:
                next = address + 16 + qwc * 16;
                break;
            case 2:
                next = addr;
                break;
            case 3:
            case 4:
                data = addr;
                next = address + 16;
                break;
            case 5:
                next = addr;
                if (depth < 2) stack[depth++] = address + 16 + qwc * 16;
                break;
            case 6:
                if (depth == 0)
                    ends = true;
                else
                    next = stack[--depth];
                break;
            default:
                ends = true;
                break;
        }

        // Counts the quadwords already handed to the GIF by this tag. It never exceeds qwc, so the
        // subtraction in the limit below cannot wrap.
        std::uint32_t passed = 0;
        for (int k = 2; k < 4; ++k) {
            const std::uint32_t code = tag[k];
            const std::uint32_t cmd = (code >> 24) & 0x7F;
            if (cmd == 0x50 || cmd == 0x51) {
                std::uint32_t n = code & 0xFFFF;
                // A DIRECT count of 0 stands for 65536. With qwc 5, a code for 2 followed by a
                // code for 0 passes 2 quadwords and then min(65536, 3) = 3.
                if (n == 0) n = 65536;
                n = std::min(n, qwc - passed);
                if (n != 0) {
                    dma_scratch_.resize(n);
                    src.read_words(data + passed * 16, reinterpret_cast<std::uint32_t*>(dma_scratch_.data()),
                                   std::size_t{n} * 4);
                    run_gif(dma_scratch_);
                    passed += n;
                    passed_total += std::uint64_t{n} * 16;
                }
            } else if (cmd != 0x00 && cmd != 0x10 && cmd != 0x11 && cmd != 0x13) {
                note(kNoteVifCode);
            }
        }
        // Only the two codes in the tag are interpreted. Data they do not cover is not searched
        // for further VIF codes, just noted.
        if (passed < qwc) note(kNoteVifData);
        // A looping chain of large tags ends once it has passed as much as EE RAM holds.
        if (ends || next == 0 || passed_total >= kChainDataLimit) return;
        address = next;
    }
}

void Gs2dLayer::run_tag(std::uint64_t lo, std::uint64_t hi) {
    gif_tag = lo;
    gif_regs = hi;
    gif_flg = static_cast<std::uint32_t>((lo >> 58) & 3);
    gif_nreg = static_cast<std::uint32_t>(lo >> 60);
    // The field has four bits, so 16 registers are written as 0.
    if (gif_nreg == 0) gif_nreg = 16;
    const std::uint64_t nloop = lo & 0x7FFF;
    // Each tag with data starts with Q at 1.0; a packed ST may replace it before the next packed
    // RGBAQ picks it up.
    if (nloop != 0) regs.q = 0x3F800000u;
    // Goes through write_register and not straight into regs, so that the vertex queue starts
    // afresh with the new primitive.
    if (((lo >> 46) & 1) && gif_flg != 2) write_register(0x00, (lo >> 47) & 0x7FF);
    gif_index = 0;
    switch (gif_flg) {
        case 0:
            gif_pending = nloop * gif_nreg;
            gif_writes = 0;
            break;
        case 1:
            // Two register values share a quadword. NLOOP 3 with 3 registers makes 9 writes in 5
            // quadwords, and gif_writes keeps the unused half of the last one from being written.
            gif_pending = (nloop * gif_nreg + 1) / 2;
            gif_writes = nloop * gif_nreg;
            break;
        default:
            gif_pending = nloop;
            gif_writes = 0;
            break;
    }
}

// The tag state lives in members, so a packet may be split over several calls, as happens when its
// data comes from more than one DMA tag. A tag with NLOOP 0 leaves nothing pending, and the
// quadword after it is again read as a tag.
void Gs2dLayer::run_gif(std::span<const GifQuadword> quadwords) {
    for (std::size_t i = 0; i < quadwords.size(); ++i) {
        const std::uint64_t lo = quadwords[i][0], hi = quadwords[i][1];
        if (gif_pending == 0) {
            run_tag(lo, hi);
            continue;
        }
        if (gif_flg == 0) {
            --gif_pending;
            const auto d = static_cast<std::uint32_t>((gif_regs >> (4 * gif_index)) & 0xF);
            gif_index = (gif_index + 1) % gif_nreg;
            switch (d) {
                case 0x0:
                    write_register(0x00, lo & 0x7FF);
                    break;
                case 0x1:
                    // Packed colour has one component in each 32-bit lane and no Q of its own. It
                    // takes the one kept from the last packed ST, so ST has to come before RGBAQ
                    // for a vertex to get its own Q.
                    regs.rgbaq = (lo & 0xFF) | ((lo >> 32) & 0xFF) << 8 | (hi & 0xFF) << 16 |
                                 ((hi >> 32) & 0xFF) << 24 | std::uint64_t{regs.q} << 32;
                    break;
                case 0x2:
                    regs.st = lo;
                    regs.q = static_cast<std::uint32_t>(hi);
                    break;
                case 0x3:
                    regs.uv = (lo & 0x3FFF) | ((lo >> 32) & 0x3FFF) << 16;
                    break;
                case 0x4:
                    // Z is 24 bits wide here and starts at bit 4 of the upper half; the fog value
                    // above it is dropped. Bit 47 set means the vertex enters the queue without
                    // drawing.
                    vertex_kick((lo & 0xFFFF) | ((lo >> 32) & 0xFFFF) << 16 | ((hi >> 4) & 0xFFFFFF) << 32,
                                !((hi >> 47) & 1));
                    break;
                case 0x5:
                    vertex_kick((lo & 0xFFFF) | ((lo >> 32) & 0xFFFF) << 16 | (hi & 0xFFFFFFFF) << 32,
                                !((hi >> 47) & 1));
                    break;
                case 0xE:
                    write_register(static_cast<std::uint32_t>(hi & 0xFF), lo);
                    break;
                case 0xF:
                    break;
                default:
                    write_register(d, lo);
                    break;
            }
        } else if (gif_flg == 1) {
            --gif_pending;
            for (std::uint64_t value : {lo, hi}) {
                // The second half of the last quadword is padding when the number of writes is
                // odd.
                if (gif_writes == 0) break;
                const auto d = static_cast<std::uint32_t>((gif_regs >> (4 * gif_index)) & 0xF);
                gif_index = (gif_index + 1) % gif_nreg;
                --gif_writes;
                if (d != 0xE && d != 0xF) write_register(d, value);
            }
        } else {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(gif_pending, quadwords.size() - i));
            gif_pending -= n;
            // Data while no transfer is open is dropped (opening one empties it anyway), and an open
            // transfer keeps no more than its own size.
            if (image_expected != 0) {
                // The buffer never holds more than the expected size, so this cannot wrap. A
                // transfer of 100 bytes takes 96 from six quadwords and 4 from the seventh.
                const std::size_t room = static_cast<std::size_t>(image_expected) - image_data.size();
                const std::size_t take = std::min(room, n * 16);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(quadwords.data() + i);
                image_data.insert(image_data.end(), bytes, bytes + take);
                if (image_data.size() >= image_expected) upload_image();
            }
            // The loop adds the last step itself. n is at least 1, because data is pending and a
            // quadword is left.
            i += n - 1;
        }
    }
}

void Gs2dLayer::write_register(std::uint32_t reg, std::uint64_t value) {
    switch (reg) {
        case 0x00:
            regs.prim = value & 0x7FF;
            // A primitive never mixes vertices gathered before and after a PRIM write, even when
            // the same value is written again.
            vertex_count = 0;
            break;
        case 0x01:
            regs.rgbaq = value;
            break;
        case 0x02:
            regs.st = value;
            break;
        case 0x03:
            regs.uv = value;
            break;
        case 0x04:
            // The top byte of this form is fog, so it is masked off and leaves a 24-bit Z.
            vertex_kick(value & 0x00FFFFFFFFFFFFFFull, true);
            break;
        case 0x05:
            vertex_kick(value, true);
            break;
        case 0x0C:
            vertex_kick(value & 0x00FFFFFFFFFFFFFFull, false);
            break;
        case 0x0D:
            vertex_kick(value, false);
            break;
        case 0x06:
        case 0x07:
            regs.tex0[reg - 0x06] = value;
            break;
        case 0x14:
        case 0x15:
            regs.tex1[reg - 0x14] = value;
            break;
        case 0x08:
        case 0x09:
            regs.clamp[reg - 0x08] = value;
            break;
        case 0x40:
        case 0x41:
            regs.scissor[reg - 0x40] = value;
            break;
        case 0x42:
        case 0x43:
            regs.alpha[reg - 0x42] = value;
            break;
        case 0x47:
        case 0x48:
            regs.test[reg - 0x47] = value;
            break;
        case 0x4C:
        case 0x4D:
            regs.frame[reg - 0x4C] = value;
            break;
        case 0x1A:
            regs.prmodecont = value & 1;
            break;
        case 0x1B:
            regs.prmode = value;
            break;
        case 0x50:
            regs.bitbltbuf = value;
            break;
        case 0x51:
            regs.trxpos = value;
            break;
        case 0x52:
            regs.trxreg = value;
            break;
        case 0x53:
            if ((value & 3) != 0) {
                note(kNoteLocalTransfer);
                break;
            }
            {
                // The size is computed now from TRXREG and BITBLTBUF, so both have to be written
                // before this register. An unfinished transfer is thrown away. For 64 by 32 pixels
                // at half a byte each the result is 64 * 32 * 0.5 = 1024 bytes.
                image_data.clear();
                const auto rrw = static_cast<std::uint32_t>(regs.trxreg & 0xFFF);
                const auto rrh = static_cast<std::uint32_t>((regs.trxreg >> 32) & 0xFFF);
                const auto dpsm = static_cast<std::uint32_t>((regs.bitbltbuf >> 56) & 0x3F);
                const float size = static_cast<float>(rrw) * static_cast<float>(rrh) *
                                   (static_cast<float>(twice_bytes_per_pixel(dpsm)) / 2.0f);
                image_expected = static_cast<std::uint64_t>(size);
                image_data.reserve(static_cast<std::size_t>(image_expected));
            }
            break;
        default:
            break;
    }
}

std::uint64_t Gs2dLayer::effective_prim() const {
    if (regs.prmodecont != 0) return regs.prim;
    // PRMODE supplies the attribute bits 3 to 10 only; the kind of primitive comes from PRIM in
    // both cases.
    return (regs.prmode & 0x7F8) | (regs.prim & 7);
}

std::uint32_t Gs2dLayer::context() const { return (effective_prim() >> 9) & 1; }

// Vertices enter the queue with or without kick, which decides only whether a completed primitive
// is drawn. A strip can thus skip a triangle and still keep its sequence. xyz holds X in bits 0 to
// 15, Y in 16 to 31 and Z above.
void Gs2dLayer::vertex_kick(std::uint64_t xyz, bool kick) {
    GsVertex v;
    v.r = static_cast<std::uint8_t>(regs.rgbaq);
    v.g = static_cast<std::uint8_t>(regs.rgbaq >> 8);
    v.b = static_cast<std::uint8_t>(regs.rgbaq >> 16);
    v.a = static_cast<std::uint8_t>(regs.rgbaq >> 24);
    v.x = static_cast<std::uint16_t>(xyz);
    v.y = static_cast<std::uint16_t>(xyz >> 16);
    v.z = static_cast<std::uint32_t>(xyz >> 32);
    v.f = 0;
    if ((effective_prim() >> 8) & 1) {
        // UV counts sixteenths of a texel, so 24 becomes 1.5. These are texel positions with Q
        // fixed at 1, unlike the S, T and Q floats of the other branch.
        v.s = static_cast<float>(regs.uv & 0x3FFF) / 16.0f;
        v.t = static_cast<float>((regs.uv >> 16) & 0x3FFF) / 16.0f;
        v.q = 1.0f;
    } else {
        v.s = bits_float(static_cast<std::uint32_t>(regs.st));
        v.t = bits_float(static_cast<std::uint32_t>(regs.st >> 32));
        v.q = bits_float(static_cast<std::uint32_t>(regs.rgbaq >> 32));
    }
    auto& q = vertex_queue;
    switch (regs.prim & 7) {
        case 0:
            if (!draw_points) {
                note(kNotePoints);
                break;
            }
            if (kick) {
                // A point becomes a square of one pixel, 16 units a side, made of two triangles.
                GsVertex c[4] = {v, v, v, v};
                c[1].x = static_cast<std::uint16_t>(v.x + 16);
                c[2].y = static_cast<std::uint16_t>(v.y + 16);
                c[3].x = static_cast<std::uint16_t>(v.x + 16);
                c[3].y = static_cast<std::uint16_t>(v.y + 16);
                emit_triangle(c[0], c[1], c[2]);
                emit_triangle(c[1], c[3], c[2]);
            }
            break;
        case 1:
            q[vertex_count++] = v;
            if (vertex_count == 2) {
                vertex_count = 0;
                if (kick) line_quad(q[0], q[1]);
            }
            break;
        case 2:
            if (vertex_count == 0) {
                q[0] = v;
                vertex_count = 1;
            } else {
                if (kick) line_quad(q[0], v);
                q[0] = v;
            }
            break;
        case 3:
            q[vertex_count++] = v;
            if (vertex_count == 3) {
                vertex_count = 0;
                if (kick) emit_triangle(q[0], q[1], q[2]);
            }
            break;
        case 4:
            if (vertex_count < 2) {
                q[vertex_count++] = v;
            } else {
                if (kick) emit_triangle(q[0], q[1], v);
                // The two newest vertices stay for the next triangle of the strip. In the fan
                // below, the first vertex stays instead and only the second is replaced.
                q[0] = q[1];
                q[1] = v;
            }
            break;
        case 5:
            if (vertex_count < 2) {
                q[vertex_count++] = v;
            } else {
                if (kick) emit_triangle(q[0], q[1], v);
                q[1] = v;
            }
            break;
        case 6:
            q[vertex_count++] = v;
            if (vertex_count == 2) {
                vertex_count = 0;
                if (kick) sprite_rect(q[0], q[1]);
            }
            break;
        default:
            note(kNotePoints);
            break;
    }
}

void Gs2dLayer::line_quad(const GsVertex& a, const GsVertex& b) {
    const float dx = static_cast<float>(b.x) - static_cast<float>(a.x);
    const float dy = static_cast<float>(b.y) - static_cast<float>(a.y);
    const float len = std::sqrt(dx * dx + dy * dy);
    // This direction serves a line of zero length, where dividing by len would give NaN.
    float nx = 8.0f, ny = 0.0f;
    if (len != 0.0f) {
        nx = -dy / len * 8.0f;
        ny = dx / len * 8.0f;
    }
    // Each end moves 8 units, half a pixel, to either side and then half a pixel right and down. A
    // level line at y 160 covers y 160 to 176, one pixel row. The cast through a signed integer
    // keeps a negative sum defined before it wraps to 16 bits.
    auto corner = [](const GsVertex& e, float sx, float sy) {
        GsVertex c = e;
        c.x = static_cast<std::uint16_t>(static_cast<std::int32_t>(static_cast<float>(e.x) + sx + 8.0f));
        c.y = static_cast<std::uint16_t>(static_cast<std::int32_t>(static_cast<float>(e.y) + sy + 8.0f));
        return c;
    };
    const GsVertex e0p = corner(a, nx, ny), e0m = corner(a, -nx, -ny);
    const GsVertex e1p = corner(b, nx, ny), e1m = corner(b, -nx, -ny);
    emit_triangle(e0p, e1p, e1m);
    emit_triangle(e0p, e1m, e0m);
}

void Gs2dLayer::sprite_rect(const GsVertex& a, const GsVertex& b) {
    GsVertex A = a, B = b, C = b, D = a;
    // The GS draws a sprite in the colour of its second vertex, so the other three corners take it
    // as well.
    for (GsVertex* c : {&A, &C, &D}) {
        c->r = b.r;
        c->g = b.g;
        c->b = b.b;
        c->a = b.a;
    }
    // C joins the second vertex's X and S to the first one's Y and T, and D does the reverse. The
    // two triangles share the edge from C to D.
    C.x = b.x;
    C.y = a.y;
    C.s = b.s;
    C.t = a.t;
    C.q = a.q;
    C.z = b.z;
    D.x = a.x;
    D.y = b.y;
    D.s = a.s;
    D.q = a.q;
    D.t = b.t;
    D.z = b.z;
    emit_triangle(A, C, D);
    emit_triangle(C, B, D);
}

void Gs2dLayer::emit_triangle(const GsVertex& a, const GsVertex& b, const GsVertex& c) {
    const std::uint64_t eprim = effective_prim();
    const std::uint32_t ctx = (eprim >> 9) & 1;
    LayerPrim p;
    // The registers are copied, so later writes do not change triangles already listed. Both the
    // context and the attributes come from the effective PRIM.
    p.tex0 = regs.tex0[ctx];
    p.prim = static_cast<std::uint32_t>(eprim);
    p.v = {a, b, c};
    p.alpha = regs.alpha[ctx];
    p.test = regs.test[ctx];
    p.scissor = regs.scissor[ctx];
    p.fbmsk = static_cast<std::uint32_t>(regs.frame[ctx] >> 32);
    p.tex1 = regs.tex1[ctx];
    if ((eprim >> 4) & 1) {
        const auto tbp = static_cast<std::uint32_t>(p.tex0 & 0x3FFF);
        const auto tbw = static_cast<std::uint32_t>((p.tex0 >> 14) & 0x3F);
        if (draw_points && (tbp == 0 || tbp == 2240) && tbw == 10) {
            p.texture = -3;
        } else {
            p.texture = texture_for(p.tex0);
            // The triangle is left out of prims altogether, so one primitive may add fewer
            // triangles than its vertices suggest.
            if (p.texture == -2) {
                note(kNoteFrameBuffer);
                return;
            }
        }
    }
    prims.push_back(p);
}

void Gs2dLayer::draw_sprite(std::uint32_t address, const WideHintItem* item, std::int32_t shift) {
    const MemSource& src = *source;
    std::array<std::uint32_t, 14> r{};
    src.read_words(address, r.data(), r.size());
    const std::uint32_t flags = r[4];
    // A record without this bit is not shown, but a hint item draws it all the same, with its own
    // position, scale and colour.
    if (!((flags >> 28) & 1) && item == nullptr) return;

    const std::uint32_t w = r[2] & 0xFFFF, h = r[2] >> 16;
    float sx = bits_float(r[10]), sy = bits_float(r[11]);
    float pivot_x = static_cast<float>(static_cast<std::int16_t>(r[7]));
    float pivot_y = static_cast<float>(static_cast<std::int16_t>(r[7] >> 16));
    float pos_x = static_cast<float>(static_cast<std::int16_t>(r[5]));
    float pos_y = static_cast<float>(static_cast<std::int16_t>(r[5] >> 16));
    std::uint32_t rgba = r[13];
    if (item != nullptr) {
        // The middle of the picture in 1/16 pixel, half of w * 16, with an odd size rounded down
        // first. At scale 0.5 a width of 32 then runs from -128 to 128, which is 16 pixels.
        pivot_x = static_cast<float>((w & ~1u) * 8);
        pivot_y = static_cast<float>((h & ~1u) * 8);
        sx = sy = 0.5f;
        pos_x = item->x;
        pos_y = item->y;
        rgba = item->rgba;
    }
    const float left = -pivot_x * sx, right = static_cast<float>(w * 16) * sx - pivot_x * sx;
    const float top = -pivot_y * sy, bottom = static_cast<float>(h * 16) * sy - pivot_y * sy;
    std::array<float, 4> cx{left, right, left, right}, cy{top, top, bottom, bottom};
    float gx = 1.0f, gy = 1.0f;
    if ((flags >> 27) & 1) {
        gx = bits_float(src.read32(kGlobalScaleX));
        gy = bits_float(src.read32(kGlobalScaleY));
        // A rotated sprite gets the global scale after the rotation instead, further down;
        // applying it here too would scale it twice.
        if (!((flags >> 26) & 1))
            for (int k = 0; k < 4; ++k) {
                cx[k] *= gx;
                cy[k] *= gy;
            }
    }
    if ((flags >> 26) & 1) {
        std::uint64_t bits = src.read32(kAngleFactor) | std::uint64_t{src.read32(kAngleFactor + 4)} << 32;
        const double a = static_cast<double>(bits_float(r[12])) * std::bit_cast<double>(bits);
        const float ca = static_cast<float>(std::cos(a)), sa = static_cast<float>(std::sin(a));
        for (int k = 0; k < 4; ++k) {
            const float x = cx[k], y = cy[k];
            cx[k] = (ca * x - sa * y) * gx;
            cy[k] = (sa * x + ca * y) * gy;
        }
    }
    const float ox = static_cast<float>(src.read32(kPrimOffsetX)), oy = static_cast<float>(src.read32(kPrimOffsetY));
    std::array<std::uint64_t, 4> xy{};
    for (int k = 0; k < 4; ++k) {
        const std::uint16_t X = corner_coordinate(ox + pos_x + static_cast<float>(shift) + cx[k]);
        const std::uint16_t Y = corner_coordinate(oy + pos_y + cy[k]);
        xy[k] = std::uint64_t{X} | std::uint64_t{Y} << 16;
    }
    // The far edges are stored one past the end, so a 64-texel picture with u1 at 1024 ends at
    // 1023. An edge of 0 wraps to 0xFFFF. Mirroring swaps the values after this step.
    std::uint32_t u0 = r[8] & 0xFFFF, v0 = r[8] >> 16, u1 = (r[9] & 0xFFFF) - 1, v1 = (r[9] >> 16) - 1;
    u1 &= 0xFFFF;
    v1 &= 0xFFFF;
    if ((flags >> 24) & 1) std::swap(u0, u1);
    if ((flags >> 25) & 1) std::swap(v0, v1);
    // The size in whole texels reached by the coordinates: (1023 + 16) / 16 = 64. It is set before
    // the vertices that draw the sprite and emptied after them, so it does not carry over to other
    // triangles.
    texture_extent = {(std::max(u0, u1) + 16) / 16, (std::max(v0, v1) + 16) / 16};

    const std::size_t first = prims.size();
    const bool strip = ((flags >> 8) & 0xFF) != 0;
    // A strip sends all four corners and can show a rotated picture; a GS sprite sends two
    // opposite corners and stays upright. Bits 16 to 23 of the flags word become the attribute
    // bits 3 to 10 of PRIM.
    write_register(0x00, (strip ? 4u : 6u) | ((flags >> 16) & 0xFF) << 3);
    write_register(0x01, rgba | kOneQ);
    const std::uint64_t tex0 = std::uint64_t{r[0]} | std::uint64_t{r[3] & 0xFFFF} << 14 |
                               std::uint64_t{(r[3] >> 16) & 0xFF} << 20 | std::uint64_t{r[3] >> 24} << 26 |
                               std::uint64_t{1} << 34 | std::uint64_t{flags & 0xFF} << 30 |
                               std::uint64_t{r[1]} << 37 | std::uint64_t{1} << 61;
    // The selector decides which context receives the texture, while emit_triangle picks the
    // context from PRIM bit 9. The two have to agree for the sprite to show its own texture.
    write_register(read8(src, kDrawContextSelector) != 0 ? 0x07 : 0x06, tex0);
    // The depth word through a float: 0xFFFFFFFF (the placing operations' depth) becomes 2^32, which
    // a u32 cannot hold; through 64 bits its low word (0) is taken, without undefined behaviour.
    const std::uint64_t z =
        std::uint64_t{static_cast<std::uint32_t>(static_cast<std::int64_t>(static_cast<float>(r[6])))} << 32;
    auto put = [&](std::uint32_t u, std::uint32_t v, std::uint64_t pos) {
        // The coordinates go first, because the position write completes the vertex and may draw.
        write_register(0x03, u | v << 16);
        write_register(0x05, pos | z);
    };
    if (strip) {
        put(u0, v0, xy[0]);
        put(u1, v0, xy[1]);
        put(u0, v1, xy[2]);
        put(u1, v1, xy[3]);
    } else {
        put(u0, v0, xy[0]);
        put(u1, v1, xy[3]);
    }
    texture_extent = {};
    ++stats.sprites;
    if (item != nullptr || shift != 0)
        for (std::size_t k = first; k < prims.size(); ++k) prims[k].placed = 1;
}

void Gs2dLayer::full_screen_sprite(std::uint64_t prim, std::uint64_t rgbaq) {
    const MemSource& src = *source;
    // Set directly in context 0, the one both callers' PRIM values select, since a layer drawn
    // before may have changed them.
    regs.alpha[0] = kAlpha;
    regs.clamp[0] = 0;
    regs.test[0] = kTest;
    write_register(0x00, prim);
    write_register(0x01, rgbaq);
    const std::uint32_t ox = src.read32(kPrimOffsetX) & 0xFFFF, oy = src.read32(kPrimOffsetY) & 0xFFFF;
    const std::uint32_t w = src.read32(kScreenWidth), h = src.read32(kScreenLines);
    write_register(0x05, ox | oy << 16);
    // Sixteen units per pixel: a width of 512 puts the second corner 8192 to the right of the
    // first. The sum is cut to 16 bits so that X cannot spill into Y.
    write_register(0x05, ((ox + 16 * w) & 0xFFFF) | ((oy + 16 * h) & 0xFFFF) << 16);
}

void Gs2dLayer::draw_fade(int q) {
    const MemSource& src = *source;
    const auto qq = static_cast<std::uint32_t>(q);
    const float alpha = bits_float(src.read32(kEeFadeLevel + 4 * qq));
    if (alpha == 0.0f) return;
    // The fraction is dropped and the low byte kept, so a level of 0.5 passes the test above but
    // draws with alpha 0.
    const std::uint64_t a = static_cast<std::uint64_t>(static_cast<std::int64_t>(alpha)) & 0xFF;
    const std::uint64_t rgba = read8(src, kEeFadeColours[0] + qq) | read8(src, kEeFadeColours[1] + qq) << 8 |
                               std::uint64_t{read8(src, kEeFadeColours[2] + qq)} << 16 | a << 24;
    full_screen_sprite(0x46, rgba | kOneQ);
    ++stats.fades;
}

void Gs2dLayer::draw_raster_effect(int q) {
    const std::uint32_t m = raster_modes[static_cast<std::size_t>(q)];
    if (m == 0) return;
    if ((m & 0xFF) == 0) {
        // Black without blending, which hides everything listed so far; no line record is made in
        // this case.
        full_screen_sprite(6, 0x80000000u | kOneQ);
        return;
    }
    const MemSource& src = *source;
    // The size this build took (at least 64 each), never the raw words: a damaged word must not
    // size the line vectors.
    const auto W = static_cast<std::int32_t>(display_width), H = static_cast<std::int32_t>(display_height);
    const bool wrap = read8(src, kRasterWrap) != 0;
    LineShiftRecord rec;
    rec.width = W;
    rec.height = H;
    const auto n = static_cast<std::size_t>(H);
    rec.source_x.assign(n, 0);
    rec.source_line.assign(n, -1);
    rec.destination_x.assign(n, 0);
    rec.line_width.assign(n, 0);
    // A table supplied by the caller takes the place of the offsets in EE memory. Lines past its
    // end get offset 0 and stay where they are.
    const bool native = raster_table != nullptr && !raster_table->empty();
    std::vector<std::uint32_t> words;
    if (!native) {
        words.resize(n);
        src.read_words(kLineOffsets, words.data(), n);
    }
    for (std::int32_t i = 0; i < H; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        const std::uint32_t e = native ? (ui < raster_table->size() ? (*raster_table)[ui] : 0) : words[ui];
        const std::int32_t s = static_cast<std::int16_t>(e);
        std::int32_t l = i + (static_cast<std::int32_t>(e) >> 16);
        const std::int32_t width = W - std::abs(s);
        bool valid = true;
        if (wrap) {
            if (l >= H)
                l -= H;
            else if (l < 0)
                l += H;
        }
        if (l < 0 || l >= H || width <= 0) valid = false;
        rec.source_x[ui] = static_cast<std::int16_t>(std::max(s, 0));
        rec.destination_x[ui] = static_cast<std::int16_t>(std::max(-s, 0));
        // An invalid line is marked twice, by source -1 and by width 0, and copies nothing.
        rec.source_line[ui] = static_cast<std::int16_t>(valid ? l : -1);
        rec.line_width[ui] = static_cast<std::int16_t>(valid ? width : 0);
    }
    raster_records.push_back(std::move(rec));
    // Holds the effect's place in the drawing order and names its record by index, so the record
    // has to be stored first.
    LayerPrim marker;
    marker.alpha = kAlpha;
    marker.scissor = kDefaultScissor;
    marker.raster = static_cast<std::int32_t>(raster_records.size() - 1);
    prims.push_back(marker);
}

}  // namespace mr
