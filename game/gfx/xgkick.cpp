// XGKICK: the GIF reading a PACKED packet chain out of VU1 data memory. There is no GS here: the
// drawing registers that model programs set are kept, and every triangle the GS would draw from
// them becomes one GsTriangle.
#include <array>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <stdexcept>

#include "game/gfx/vif1_vu1.hpp"

namespace mr {

namespace {

// GIF PACKED register descriptors.
enum : std::uint32_t {
    kRegPrim = 0x0,
    kRegRgbaq = 0x1,
    kRegSt = 0x2,
    kRegXyzf2 = 0x4,
    kRegXyz2 = 0x5,
    kRegTex0_1 = 0x6,
    kRegTex0_2 = 0x7,
    kRegFog = 0xA,
    kRegXyzf3 = 0xC,
    kRegXyz3 = 0xD,
    kRegAd = 0xE
};

// One kick can read at most the whole data memory once: more means damaged tags.
constexpr std::uint32_t kMaxQwords = 1024;
constexpr const char* kPastMemory = "XGKICK: packet runs past VU1 data memory";

using Qword = Vif1Vu1::Qword;

// A kicked vertex, decoded when it is kicked (a strip's vertex goes into up to three triangles) as
// the two overlapping 16-byte halves of its GsVertex: `low` S, T, Q, RGBA (bytes 0..15) and `high`
// RGBA, X | Y << 16, Z, F with the padding 0 (bytes 12..27). A triangle takes a vertex with two
// stores, 12 bytes apart; the four bytes both write are the same.
struct KickedVertex {
    __m128i low;
    __m128i high;
};

constexpr Qword kZeroQword{};

static_assert(sizeof(GsVertex) == 28 && offsetof(GsVertex, r) == 12 && offsetof(GsVertex, x) == 16 &&
              offsetof(GsVertex, y) == 18 && offsetof(GsVertex, z) == 20 && offsetof(GsVertex, f) == 24);
static_assert(offsetof(GsTriangle, v) == 24 && offsetof(GsTriangle, bone) == 108);

// The vertex the drawing state makes at a kick: ST (with Q in its third word), RGBAQ (the low byte
// of each word), the XYZ quadword, the fog coefficient in force and `xyzf` (the kick came from
// XYZF2/XYZF3: Z has 24 bits and F is the quadword's own).
inline KickedVertex kicked_vertex(const Qword* st, const Qword* rgbaq, const Qword* xyz, std::uint32_t fog,
                                  bool xyzf) {
    const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(st->w.data()));
    __m128i c = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(rgbaq->w.data())), _mm_set1_epi32(0xFF));
    c = _mm_packs_epi32(c, c);   // 0..255 fits in 16 bits
    c = _mm_packus_epi16(c, c);  // R | G << 8 | B << 16 | A << 24 in every word
    const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(xyz->w.data()));
    // Word 0: the low halves of X and Y.
    const __m128i xy = _mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 3, 2, 0));
    // Words 2 and 3: Z and F.
    const __m128i zf =
        xyzf ? _mm_and_si128(_mm_srli_epi32(p, 4), _mm_set_epi32(0xFF, 0xFFFFFF, 0, 0))
             : _mm_unpacklo_epi64(p, _mm_unpacklo_epi32(_mm_srli_si128(p, 8),
                                                      _mm_cvtsi32_si128(static_cast<int>(fog & 0xFF))));
    // shufps only moves the words, whatever they hold.
    const __m128i high = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(_mm_unpacklo_epi32(c, xy)),
                                                         _mm_castsi128_ps(zf), _MM_SHUFFLE(3, 2, 1, 0)));
    return KickedVertex{_mm_unpacklo_epi64(s, _mm_unpackhi_epi32(s, c)), high};
}

// Triangles are built in a buffer on the stack and appended to the output a batch at a time: a
// triangle is then nine 16-byte stores, with no copy of a prototype and no capacity check.
constexpr std::size_t kBatch = 32;

// The triangle of vertices `a`, `b`, `c` at `t`. `head`: TEX0 and the tag's high word (bytes
// 0..15); `tag`: the tag's low word and PRIM (bytes 16..23, the rest overwritten); `tail`: the
// bone and the environment 0xFF with zero padding (bytes 108..119; bytes 104..107 overwritten).
inline void put_triangle(unsigned char* t, __m128i head, __m128i tag, __m128i tail, const KickedVertex& a,
                         const KickedVertex& b, const KickedVertex& c) {
    auto store = [t](std::size_t at, __m128i v) __attribute__((always_inline)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + at), v);
    };
    constexpr std::size_t v0 = offsetof(GsTriangle, v), size = sizeof(GsVertex);
    store(0, head);
    store(16, tag);
    store(offsetof(GsTriangle, bone) - 4, tail);
    store(v0, a.low);
    store(v0 + 12, a.high);
    store(v0 + size, b.low);
    store(v0 + size + 12, b.high);
    store(v0 + 2 * size, c.low);
    store(v0 + 2 * size + 12, c.high);
}
static_assert(offsetof(GsTriangle, tex0) == 0 && offsetof(GsTriangle, tag_high) == 8 &&
              offsetof(GsTriangle, tag_low) == 16 && offsetof(GsTriangle, prim) == 20 &&
              offsetof(GsTriangle, environment) == 112 && sizeof(GsTriangle) == 120);

// One loop of a packet as its register list makes it: the kicks and drawing-state registers in
// order (events), each with the loop slots of the ST and RGBAQ in force at it and, for an XYZ
// kick, of the fog (-1: as the loop began); and the slots that leave ST, RGBAQ and fog to the
// next loop. Registers that draw nothing here (UV, NOP and the like) are left out.
struct LoopEvent {
    std::uint8_t slot;
    std::uint8_t code;
    std::int8_t st, rgbaq, fog;
};
struct PacketLoop {
    std::uint32_t events = 0;
    std::array<LoopEvent, 16> event;  // the first `events` are set
    std::int8_t st = -1, rgbaq = -1, fog = -1;
};

PacketLoop packet_loop(const std::uint8_t* reg, std::uint32_t nreg) {
    PacketLoop p;
    for (std::uint32_t r = 0; r < nreg; ++r) {
        const auto slot = static_cast<std::int8_t>(r);
        const std::uint8_t code = reg[r];
        switch (code) {
            case kRegSt:
                p.st = slot;
                break;
            case kRegRgbaq:
                p.rgbaq = slot;
                break;
            case kRegFog:
                p.fog = slot;
                break;
            case kRegXyzf2:
            case kRegXyzf3:
            case kRegXyz2:
            case kRegXyz3:
            case kRegPrim:
            case kRegTex0_1:
            case kRegTex0_2:
            case kRegAd:
                p.event[p.events++] = LoopEvent{static_cast<std::uint8_t>(r), code, p.st, p.rgbaq, p.fog};
                if (code == kRegXyzf2 || code == kRegXyzf3) p.fog = slot;
                break;
            default:
                break;
        }
    }
    return p;
}

}  // namespace

void Vif1Vu1::xgkick(Vif1Vu1& vu, std::uint32_t address, int bone, std::vector<GsTriangle>& out) {
    // The fields every triangle takes from the state in force, as the 16-byte words put_triangle
    // stores: TEX0 and the tag's high word; the tag's low word and PRIM; the bone and environment.
    std::uint64_t tex0 = 0, tag_high = 0;
    std::uint32_t tag_low = 0, prim = 0;
    __m128i head = _mm_setzero_si128(), tag = _mm_setzero_si128();
    const __m128i tail = _mm_set_epi32(0, 0xFF, bone, 0);
    // The rest of the state lives in locals so that the compiler keeps it in registers.
    std::uint32_t type = 3;  // triangle list until a PRIM says otherwise
    const Qword* st = &kZeroQword;
    const Qword* rgbaq = &kZeroQword;
    std::uint32_t fog = 0;
    std::array<KickedVertex, 3> queue;  // read only where kicks have filled it
    unsigned queued = 0;
    std::uint32_t triangles = 0;
    const Qword* const data = vu.data.data();
    alignas(16) unsigned char batch[kBatch * sizeof(GsTriangle)];
    std::size_t batched = 0;

    // Appends the batch to the output (GsTriangle is an implicit-lifetime type: the bytes are one).
    auto flush = [&]() {
        const auto* const first = reinterpret_cast<const GsTriangle*>(batch);
        out.insert(out.end(), first, first + batched);
        batched = 0;
    };
    // Before a refusal: the triangles of earlier packets stay, and are counted.
    auto refuse = [&](const char* what) {
        flush();
        vu.stats.triangles += triangles;
        throw std::runtime_error(what);
    };
    auto set_head = [&]() __attribute__((always_inline)) {
        head = _mm_set_epi64x(static_cast<long long>(tag_high), static_cast<long long>(tex0));
    };
    auto set_tag = [&]() __attribute__((always_inline)) {
        tag = _mm_set_epi32(0, 0, static_cast<int>(prim), static_cast<int>(tag_low));
    };
    auto set_tex0 = [&](std::uint64_t value) __attribute__((always_inline)) {
        tex0 = value;
        set_head();
    };
    auto set_prim = [&](std::uint32_t value) __attribute__((always_inline)) {
        prim = value & 0x7FF;
        set_tag();
        type = value & 7;
        queued = 0;
    };
    auto emit = [&]() __attribute__((always_inline)) {
        if (batched == kBatch) flush();
        put_triangle(batch + batched * sizeof(GsTriangle), head, tag, tail, queue[0], queue[1], queue[2]);
        ++batched;
        ++triangles;
    };
    // A vertex kick: queues the vertex and, when it completes a triangle, emits it if `draw`.
    auto kick = [&](const Qword* xyz, bool xyzf, bool draw) __attribute__((always_inline)) {
        if (type == 3) {
            queue[queued++] = kicked_vertex(st, rgbaq, xyz, fog, xyzf);
            if (queued == 3) {
                if (draw) emit();
                queued = 0;
            }
        } else if (type == 4 || type == 5) {
            if (queued < 3) {
                queue[queued++] = kicked_vertex(st, rgbaq, xyz, fog, xyzf);
                if (queued == 3 && draw) emit();
            } else {
                if (type == 4) queue[0] = queue[1];  // a fan keeps its first vertex
                queue[1] = queue[2];
                queue[2] = kicked_vertex(st, rgbaq, xyz, fog, xyzf);
                if (draw) emit();
            }
        }
        // points, lines and sprites are not drawn by model programs
    };

    // One data quadword for the register `code`.
    auto step = [&](const Qword& d, std::uint8_t code) __attribute__((always_inline)) {
        const auto& w = d.w;
        switch (code) {
            case kRegPrim:
                set_prim(w[0]);
                break;
            case kRegRgbaq:
                rgbaq = &d;
                break;
            case kRegSt:
                st = &d;
                break;
            case kRegXyzf2:
            case kRegXyzf3:
                fog = (w[3] >> 4) & 0xFF;
                kick(&d, true, code == kRegXyzf2 && !(w[3] & 0x8000));
                break;
            case kRegXyz2:
            case kRegXyz3:
                kick(&d, false, code == kRegXyz2 && !(w[3] & 0x8000));
                break;
            case kRegTex0_1:
            case kRegTex0_2:
                set_tex0(w[0] | std::uint64_t{w[1]} << 32);
                break;
            case kRegFog:
                fog = (w[3] >> 4) & 0xFF;
                break;
            case kRegAd:
                switch (w[2] & 0xFF) {
                    case 0x00:
                        set_prim(w[0]);
                        break;
                    case 0x06:
                    case 0x07:
                        set_tex0(w[0] | std::uint64_t{w[1]} << 32);
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    };

    std::uint32_t pos = address % kDataQwords;
    std::uint32_t read = 0;
    for (int packet = 0; packet < 64; ++packet) {
        if (read == kMaxQwords) refuse(kPastMemory);
        const Qword& giftag = data[pos];
        pos = (pos + 1) % kDataQwords;
        ++read;
        const std::uint64_t low = giftag.w[0] | std::uint64_t{giftag.w[1]} << 32;
        const std::uint64_t regs = giftag.w[2] | std::uint64_t{giftag.w[3]} << 32;
        const auto nloop = static_cast<std::uint32_t>(low & 0x7FFF);
        const bool eop = (low >> 15) & 1;
        std::uint32_t nreg = static_cast<std::uint32_t>(low >> 60);
        if (nreg == 0) nreg = 16;
        tag_low = giftag.w[0];
        tag_high = giftag.w[1];
        set_head();
        set_tag();
        if ((low >> 46) & 1) set_prim(static_cast<std::uint32_t>(low >> 47));
        if ((low >> 58) & 3) refuse("XGKICK: only PACKED GIF packets are used by model programs");
        if (nloop * nreg > kMaxQwords - read) refuse(kPastMemory);
        read += nloop * nreg;
        std::array<std::uint8_t, 16> reg{};
        for (std::uint32_t r = 0; r < nreg; ++r) reg[r] = static_cast<std::uint8_t>((regs >> (4 * r)) & 0xF);
        const std::uint8_t* const last = reg.data() + nreg;
        if (pos + nloop * nreg <= kDataQwords) {
            // The usual packet, which does not wrap. A loop's effect is known from the register
            // list: each kick takes the ST, RGBAQ and fog of the last quadword before it in the
            // loop that sets them, else those in force when the loop began. So only the kicks and
            // the registers of the drawing state (PRIM, TEX0, A+D) are visited, in their order.
            const Qword* d = data + pos;
            const PacketLoop plan = packet_loop(reg.data(), nreg);
            for (std::uint32_t l = 0; l < nloop; ++l, d += nreg) {
                for (std::uint32_t k = 0; k < plan.events; ++k) {
                    const LoopEvent& e = plan.event[k];
                    const Qword& q = d[e.slot];
                    if (e.st >= 0) st = d + e.st;
                    if (e.rgbaq >= 0) rgbaq = d + e.rgbaq;
                    if (e.code == kRegXyzf2) [[likely]] {  // what model programs kick with
                        fog = (q.w[3] >> 4) & 0xFF;
                        kick(&q, true, !(q.w[3] & 0x8000));
                        continue;
                    }
                    switch (e.code) {
                        case kRegXyzf3:
                            fog = (q.w[3] >> 4) & 0xFF;
                            kick(&q, true, false);
                            break;
                        case kRegXyz2:
                        case kRegXyz3:
                            if (e.fog >= 0) fog = (d[e.fog].w[3] >> 4) & 0xFF;
                            kick(&q, false, e.code == kRegXyz2 && !(q.w[3] & 0x8000));
                            break;
                        default:
                            step(q, e.code);
                            break;
                    }
                }
                if (plan.st >= 0) st = d + plan.st;
                if (plan.rgbaq >= 0) rgbaq = d + plan.rgbaq;
                if (plan.fog >= 0) fog = (d[plan.fog].w[3] >> 4) & 0xFF;
            }
            pos = (pos + nloop * nreg) % kDataQwords;
        } else {
            for (std::uint32_t l = 0; l < nloop; ++l)
                for (const std::uint8_t* r = reg.data(); r != last; ++r) {
                    step(data[pos], *r);
                    pos = (pos + 1) % kDataQwords;
                }
        }
        if (eop) break;
    }
    flush();
    vu.stats.triangles += triangles;
}

}  // namespace mr
