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

// The drawing state a vertex kick captures. Fields point at the quadwords that last set each
// register instead of holding decoded copies: a vertex is decoded when its triangle is emitted,
// straight into the output.
struct KickedVertex {
    const Qword* st;
    const Qword* rgbaq;
    const Qword* xyz;
    std::uint32_t f;     // fog coefficient in force
    std::uint32_t xyzf;  // 1 when the kick came from XYZF2/XYZF3 (Z has 24 bits)
};

constexpr Qword kZeroQword{};

// A GsVertex as its seven 32-bit words: S, T, Q, RGBA, X | Y << 16, Z, F (the padding 0).
static_assert(sizeof(GsVertex) == 28 && offsetof(GsVertex, r) == 12 && offsetof(GsVertex, x) == 16 &&
              offsetof(GsVertex, y) == 18 && offsetof(GsVertex, z) == 20 && offsetof(GsVertex, f) == 24);
static_assert(offsetof(GsTriangle, v) == 24 && offsetof(GsTriangle, bone) == 108);

// The low byte of each RGBAQ word, packed: R | G << 8 | B << 16 | A << 24.
inline std::uint32_t rgba_bytes(const Qword& q) {
    __m128i c = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(q.w.data())), _mm_set1_epi32(0xFF));
    c = _mm_packs_epi32(c, c);  // 0..255 fits in 16 bits
    c = _mm_packus_epi16(c, c);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(c));
}

// A vertex decoded straight into its place in the output triangle: S, T, Q and RGBA as one
// 16-byte store, then X | Y << 16, Z and F (with the padding 0) as words.
inline void put_vertex(GsVertex& v, const KickedVertex& k) {
    const __m128i st = _mm_load_si128(reinterpret_cast<const __m128i*>(k.st->w.data()));
    const __m128i high =  // Q, RGBA
        _mm_unpacklo_epi32(_mm_srli_si128(st, 8), _mm_cvtsi32_si128(static_cast<int>(rgba_bytes(*k.rgbaq))));
    auto* const bytes = reinterpret_cast<unsigned char*>(&v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_unpacklo_epi64(st, high));
    const auto& p = k.xyz->w;
    // Three separate stores: built as one array, the words would go through the stack and be
    // read back wider than they were written.
    const std::uint32_t xy = (p[0] & 0xFFFF) | p[1] << 16;
    const std::uint32_t z = k.xyzf ? (p[2] >> 4) & 0xFFFFFF : p[2];
    const std::uint32_t f = k.f & 0xFF;
    std::memcpy(bytes + 16, &xy, 4);
    std::memcpy(bytes + 20, &z, 4);
    std::memcpy(bytes + 24, &f, 4);
}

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
    std::array<LoopEvent, 16> event{};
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
    // The fields every triangle of the kick takes from the state in force (TEX0, the tag, PRIM,
    // the bone): a triangle starts as a copy of it, which costs less than building it anew.
    // Value-initialised, so that its padding is zero too: triangles are compared as bytes.
    GsTriangle proto = GsTriangle();
    proto.bone = bone;
    // The rest of the state lives in locals so that the compiler keeps it in registers.
    std::uint32_t type = 3;  // triangle list until a PRIM says otherwise
    const Qword* st = &kZeroQword;
    const Qword* rgbaq = &kZeroQword;
    std::uint32_t fog = 0;
    std::array<KickedVertex, 3> queue{};
    unsigned queued = 0;
    std::uint32_t triangles = 0;
    const Qword* const data = vu.data.data();

    auto set_prim = [&](std::uint32_t value) __attribute__((always_inline)) {
        proto.prim = value & 0x7FF;
        type = value & 7;
        queued = 0;
    };
    auto emit = [&]() __attribute__((always_inline)) {
        GsTriangle& t = out.emplace_back(proto);
        put_vertex(t.v[0], queue[0]);
        put_vertex(t.v[1], queue[1]);
        put_vertex(t.v[2], queue[2]);
        ++triangles;
    };
    // A vertex kick: queues the vertex and, when it completes a triangle, emits it if `draw`.
    auto kick = [&](const Qword* xyz, std::uint32_t xyzf, bool draw) __attribute__((always_inline)) {
        if (type == 3) {
            queue[queued++] = KickedVertex{st, rgbaq, xyz, fog, xyzf};
            if (queued == 3) {
                if (draw) emit();
                queued = 0;
            }
        } else if (type == 4 || type == 5) {
            if (queued < 3) {
                queue[queued++] = KickedVertex{st, rgbaq, xyz, fog, xyzf};
                if (queued == 3 && draw) emit();
            } else {
                if (type == 4) queue[0] = queue[1];  // a fan keeps its first vertex
                queue[1] = queue[2];
                queue[2] = KickedVertex{st, rgbaq, xyz, fog, xyzf};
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
                kick(&d, 1, code == kRegXyzf2 && !(w[3] & 0x8000));
                break;
            case kRegXyz2:
            case kRegXyz3:
                kick(&d, 0, code == kRegXyz2 && !(w[3] & 0x8000));
                break;
            case kRegTex0_1:
            case kRegTex0_2:
                proto.tex0 = w[0] | std::uint64_t{w[1]} << 32;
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
                        proto.tex0 = w[0] | std::uint64_t{w[1]} << 32;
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
        if (read == kMaxQwords) {
            vu.stats.triangles += triangles;
            throw std::runtime_error(kPastMemory);
        }
        const Qword& tag = data[pos];
        pos = (pos + 1) % kDataQwords;
        ++read;
        const std::uint64_t low = tag.w[0] | std::uint64_t{tag.w[1]} << 32;
        const std::uint64_t regs = tag.w[2] | std::uint64_t{tag.w[3]} << 32;
        const auto nloop = static_cast<std::uint32_t>(low & 0x7FFF);
        const bool eop = (low >> 15) & 1;
        std::uint32_t nreg = static_cast<std::uint32_t>(low >> 60);
        if (nreg == 0) nreg = 16;
        proto.tag_low = tag.w[0];
        proto.tag_high = tag.w[1];
        if ((low >> 46) & 1) set_prim(static_cast<std::uint32_t>(low >> 47));
        if ((low >> 58) & 3) {
            vu.stats.triangles += triangles;
            throw std::runtime_error("XGKICK: only PACKED GIF packets are used by model programs");
        }
        if (nloop * nreg > kMaxQwords - read) {
            vu.stats.triangles += triangles;
            throw std::runtime_error(kPastMemory);
        }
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
                    switch (e.code) {
                        case kRegXyzf2:
                        case kRegXyzf3:
                            fog = (q.w[3] >> 4) & 0xFF;
                            kick(&q, 1, e.code == kRegXyzf2 && !(q.w[3] & 0x8000));
                            break;
                        case kRegXyz2:
                        case kRegXyz3:
                            if (e.fog >= 0) fog = (d[e.fog].w[3] >> 4) & 0xFF;
                            kick(&q, 0, e.code == kRegXyz2 && !(q.w[3] & 0x8000));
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
    vu.stats.triangles += triangles;
}

}  // namespace mr
