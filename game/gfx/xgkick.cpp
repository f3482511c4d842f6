// XGKICK: the GIF reading a PACKED packet chain out of VU1 data memory. There is no GS here: the
// drawing registers that model programs set are kept, and every triangle the GS would draw from
// them becomes one GsTriangle.
#include <array>
#include <cstring>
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
// register instead of holding decoded copies: a vertex is decoded once, straight into the output
// triangle, and never goes through a byte-wise built struct that a wide copy would then have to
// read back (a store-forwarding stall on every vertex).
struct KickedVertex {
    const Qword* st;
    const Qword* rgbaq;
    const Qword* xyz;
    std::uint32_t f;     // fog coefficient in force
    std::uint32_t xyzf;  // 1 when the kick came from XYZF2/XYZF3 (Z has 24 bits)
};

constexpr Qword kZeroQword{};

inline void decode(const KickedVertex& k, GsVertex& v) {
    const auto& st = k.st->w;
    const auto& c = k.rgbaq->w;
    const auto& p = k.xyz->w;
    std::memcpy(&v.s, &st[0], 4);
    std::memcpy(&v.t, &st[1], 4);
    std::memcpy(&v.q, &st[2], 4);
    v.r = static_cast<std::uint8_t>(c[0]);
    v.g = static_cast<std::uint8_t>(c[1]);
    v.b = static_cast<std::uint8_t>(c[2]);
    v.a = static_cast<std::uint8_t>(c[3]);
    v.x = static_cast<std::uint16_t>(p[0]);
    v.y = static_cast<std::uint16_t>(p[1]);
    v.z = k.xyzf ? (p[2] >> 4) & 0xFFFFFF : p[2];
    v.f = static_cast<std::uint8_t>(k.f);
}

}  // namespace

void Vif1Vu1::xgkick(Vif1Vu1& vu, std::uint32_t address, int bone, std::vector<GsTriangle>& out) {
    // All state lives in locals so that the compiler keeps it in registers across the loop.
    std::uint64_t tex0 = 0;
    std::uint32_t prim = 0;
    std::uint32_t type = 3;  // triangle list until a PRIM says otherwise
    std::uint32_t tag_low = 0;
    std::uint64_t tag_high = 0;
    const Qword* st = &kZeroQword;
    const Qword* rgbaq = &kZeroQword;
    std::uint32_t fog = 0;
    std::array<KickedVertex, 3> queue{};
    unsigned queued = 0;
    std::uint32_t triangles = 0;
    const Qword* const data = vu.data.data();

    auto set_prim = [&](std::uint32_t value) __attribute__((always_inline)) {
        prim = value & 0x7FF;
        type = value & 7;
        queued = 0;
    };
    auto emit = [&]() __attribute__((always_inline)) {
        GsTriangle& t = out.emplace_back();
        t.tex0 = tex0;
        t.tag_high = tag_high;
        t.tag_low = tag_low;
        t.prim = prim;
        decode(queue[0], t.v[0]);
        decode(queue[1], t.v[1]);
        decode(queue[2], t.v[2]);
        t.bone = bone;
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
        tag_low = tag.w[0];
        tag_high = tag.w[1];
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
        for (std::uint32_t l = 0; l < nloop; ++l)
            for (std::uint32_t r = 0; r < nreg; ++r) {
                const Qword& d = data[pos];
                pos = (pos + 1) % kDataQwords;
                const auto& w = d.w;
                switch (reg[r]) {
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
                        kick(&d, 1, reg[r] == kRegXyzf2 && !(w[3] & 0x8000));
                        break;
                    case kRegXyz2:
                    case kRegXyz3:
                        kick(&d, 0, reg[r] == kRegXyz2 && !(w[3] & 0x8000));
                        break;
                    case kRegTex0_1:
                    case kRegTex0_2:
                        tex0 = w[0] | std::uint64_t{w[1]} << 32;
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
                                tex0 = w[0] | std::uint64_t{w[1]} << 32;
                                break;
                            default:
                                break;
                        }
                        break;
                    default:
                        break;
                }
            }
        if (eop) break;
    }
    vu.stats.triangles += triangles;
}

}  // namespace mr
