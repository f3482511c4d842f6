// XGKICK: the GIF reading a PACKED packet chain out of VU1 data memory. There is no GS here: the
// drawing registers that model programs set are kept, and every triangle the GS would draw from
// them becomes one GsTriangle.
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

struct Kicker {
    Vif1Vu1& vu;
    int bone;
    std::vector<GsTriangle>& out;
    std::uint64_t tex0 = 0;
    std::uint32_t prim = 0;
    std::uint32_t type = 3;  // triangle list until a PRIM says otherwise
    GsVertex current{};
    std::array<GsVertex, 3> queue{};
    unsigned queued = 0;
    std::uint32_t tag_low = 0, tag_high = 0;

    void set_prim(std::uint32_t value) {
        prim = value & 0x7FF;
        type = value & 7;
        queued = 0;
    }

    void emit(bool draw) {
        if (!draw) return;
        GsTriangle& t = out.emplace_back();  // built in place: no 120-byte copy per triangle
        t.tex0 = tex0;
        t.tag_high = tag_high;
        t.tag_low = tag_low;
        t.prim = prim;
        t.v = queue;
        t.bone = bone;
        ++vu.stats.triangles;
    }

    void vertex(bool draw) {
        switch (type) {
            case 3:
                queue[queued++] = current;
                if (queued == 3) {
                    emit(draw);
                    queued = 0;
                }
                break;
            case 4:
            case 5:
                if (queued < 3) {
                    queue[queued++] = current;
                    if (queued == 3) emit(draw);
                } else {
                    if (type == 4) queue[0] = queue[1];  // a fan keeps its first vertex
                    queue[1] = queue[2];
                    queue[2] = current;
                    emit(draw);
                }
                break;
            default:
                break;  // points, lines and sprites are not drawn by model programs
        }
    }

    void write(std::uint32_t reg, const Vif1Vu1::Qword& d) {
        const auto& w = d.w;
        switch (reg) {
            case kRegPrim:
                set_prim(w[0]);
                break;
            case kRegRgbaq:
                current.r = static_cast<std::uint8_t>(w[0]);
                current.g = static_cast<std::uint8_t>(w[1]);
                current.b = static_cast<std::uint8_t>(w[2]);
                current.a = static_cast<std::uint8_t>(w[3]);
                break;
            case kRegSt:
                current.s = d.f(0);
                current.t = d.f(1);
                current.q = d.f(2);
                break;
            case kRegXyzf2:
            case kRegXyzf3:
                current.x = static_cast<std::uint16_t>(w[0]);
                current.y = static_cast<std::uint16_t>(w[1]);
                current.z = (w[2] >> 4) & 0xFFFFFF;
                current.f = static_cast<std::uint8_t>(w[3] >> 4);
                vertex(reg == kRegXyzf2 && !(w[3] & 0x8000));
                break;
            case kRegXyz2:
            case kRegXyz3:
                current.x = static_cast<std::uint16_t>(w[0]);
                current.y = static_cast<std::uint16_t>(w[1]);
                current.z = w[2];
                vertex(reg == kRegXyz2 && !(w[3] & 0x8000));
                break;
            case kRegTex0_1:
            case kRegTex0_2:
                tex0 = w[0] | std::uint64_t{w[1]} << 32;
                break;
            case kRegFog:
                current.f = static_cast<std::uint8_t>(w[3] >> 4);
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
};

}  // namespace

void Vif1Vu1::xgkick(Vif1Vu1& vu, std::uint32_t address, int bone, std::vector<GsTriangle>& out) {
    Kicker k{vu, bone, out};
    std::uint32_t pos = address % kDataQwords;
    std::uint32_t read = 0;
    for (int packet = 0; packet < 64; ++packet) {
        if (read == kMaxQwords) throw std::runtime_error(kPastMemory);
        const Qword& tag = vu.data[pos];
        pos = (pos + 1) % kDataQwords;
        ++read;
        const std::uint64_t low = tag.w[0] | std::uint64_t{tag.w[1]} << 32;
        const std::uint64_t regs = tag.w[2] | std::uint64_t{tag.w[3]} << 32;
        const auto nloop = static_cast<std::uint32_t>(low & 0x7FFF);
        const bool eop = (low >> 15) & 1;
        std::uint32_t nreg = static_cast<std::uint32_t>(low >> 60);
        if (nreg == 0) nreg = 16;
        k.tag_low = tag.w[0];
        k.tag_high = tag.w[1];
        if ((low >> 46) & 1) k.set_prim(static_cast<std::uint32_t>(low >> 47));
        if ((low >> 58) & 3)
            throw std::runtime_error("XGKICK: only PACKED GIF packets are used by model programs");
        if (nloop * nreg > kMaxQwords - read) throw std::runtime_error(kPastMemory);
        read += nloop * nreg;
        for (std::uint32_t l = 0; l < nloop; ++l)
            for (std::uint32_t r = 0; r < nreg; ++r) {
                k.write(static_cast<std::uint32_t>(regs >> (4 * r)) & 0xF, vu.data[pos]);
                pos = (pos + 1) % kDataQwords;
            }
        if (eop) break;
    }
}

}  // namespace mr
