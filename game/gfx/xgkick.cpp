// XGKICK: the GIF reading a PACKED packet chain out of VU1 data memory. There is no GS here: the
// drawing registers that model programs set are kept, and every triangle the GS would draw from
// them becomes one GsTriangle.
#include <array>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <stdexcept>
#include <type_traits>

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
constexpr std::uint32_t kDataQwords = Vif1Vu1::kDataQwords;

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
[[gnu::always_inline]] inline KickedVertex kicked_vertex(const Qword* st, const Qword* rgbaq,
                                                         const Qword* xyz, std::uint32_t fog, bool xyzf) {
    const __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(st->w.data()));
    __m128i c = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(rgbaq->w.data())),
                              _mm_set1_epi32(0xFF));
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
[[gnu::always_inline]] inline void put_triangle(unsigned char* t, __m128i head, __m128i tag, __m128i tail,
                                                const KickedVertex& a, const KickedVertex& b,
                                                const KickedVertex& c) {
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
// An XYZF2 kick's data, ST and RGBAQ as byte offsets from the loop's first quadword (from the ST
// or RGBAQ in force when the loop sets none).
struct KickOffsets {
    std::uint32_t xyz, st, rgbaq;
};
struct PacketLoop {
    std::uint32_t events = 0;
    std::array<LoopEvent, 16> event;  // the first `events` are set
    std::int8_t st = -1, rgbaq = -1, fog = -1;
    // The loops model programs kick: every event an XYZF2 kick but for at most one PRIM before
    // all kicks (`prim`: its slot, else -1), and every kick takes the ST (and the RGBAQ) of its
    // own loop or the loop sets none. Such loops are walked without the per-event dispatch, from
    // the offsets of their kicks.
    bool xyzf2_kicks = true;
    std::int8_t prim = -1;
    std::uint32_t kicks = 0;
    std::array<KickOffsets, 16> kick;  // the first `kicks` are set
};

// The loop of the register list `regs` (the tag's high word) of `nreg` registers.
PacketLoop packet_loop(std::uint64_t regs, std::uint32_t nreg) {
    PacketLoop p;
    bool kick_before_st = false, kick_before_rgbaq = false;
    for (std::uint32_t r = 0; r < nreg; ++r, regs >>= 4) {
        const auto slot = static_cast<std::int8_t>(r);
        const auto code = static_cast<std::uint8_t>(regs & 0xF);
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
            case kRegPrim:
            case kRegXyzf2:
            case kRegXyzf3:
            case kRegXyz2:
            case kRegXyz3:
            case kRegTex0_1:
            case kRegTex0_2:
            case kRegAd:
                if (code == kRegPrim && p.events == 0)
                    p.prim = slot;
                else if (code != kRegXyzf2)
                    p.xyzf2_kicks = false;
                if (code == kRegXyzf2) {
                    kick_before_st |= p.st < 0;
                    kick_before_rgbaq |= p.rgbaq < 0;
                    p.kick[p.kicks++] =
                        KickOffsets{r * 16u, p.st < 0 ? 0u : p.st * 16u, p.rgbaq < 0 ? 0u : p.rgbaq * 16u};
                }
                p.event[p.events++] = LoopEvent{static_cast<std::uint8_t>(r), code, p.st, p.rgbaq, p.fog};
                if (code == kRegXyzf2 || code == kRegXyzf3) p.fog = slot;
                break;
            default:
                break;
        }
    }
    // A kick before the loop's ST takes the previous loop's: left to the general walk.
    if ((kick_before_st && p.st >= 0) || (kick_before_rgbaq && p.rgbaq >= 0)) p.xyzf2_kicks = false;
    return p;
}

// One kick's walk of a packet chain: the drawing state it carries from packet to packet, and the
// triangles it has built.
class PacketChain {
public:
    PacketChain(Vif1Vu1& vu, int bone, std::vector<GsTriangle>& out)
        : vu_(vu), out_(out), tail_(_mm_set_epi32(0, 0xFF, bone, 0)) {
        // Set (cheaply) only because the fast walk copies the whole queue into registers.
        queue_.fill(KickedVertex{_mm_setzero_si128(), _mm_setzero_si128()});
    }

    void run(std::uint32_t address);

private:
    void set_head() {
        head_ = _mm_set_epi64x(static_cast<long long>(tag_high_), static_cast<long long>(tex0_));
    }
    void set_tag() { tag_ = _mm_set_epi32(0, 0, static_cast<int>(prim_), static_cast<int>(tag_low_)); }
    void set_tex0(std::uint64_t value) {
        tex0_ = value;
        set_head();
    }
    void set_prim(std::uint32_t value) {
        prim_ = value & 0x7FF;
        set_tag();
        type_ = value & 7;
        queued_ = 0;
    }
    // Appends the batch to the output (GsTriangle is an implicit-lifetime type: the bytes are one).
    void flush() {
        const auto* const first = reinterpret_cast<const GsTriangle*>(batch_);
        out_.insert(out_.end(), first, first + batched_);
        batched_ = 0;
    }
    // Before a refusal: the triangles of earlier packets stay, and are counted.
    [[noreturn]] void refuse(const char* what) {
        flush();
        vu_.stats.triangles += triangles_;
        throw std::runtime_error(what);
    }
    void emit() {
        if (batched_ == kBatch) flush();
        put_triangle(batch_ + batched_ * sizeof(GsTriangle), head_, tag_, tail_, queue_[0], queue_[1],
                     queue_[2]);
        ++batched_;
        ++triangles_;
    }
    void kick(const Qword* xyz, bool xyzf, bool draw);
    void step(const Qword& d, std::uint8_t code);
    void walk_loops(const Qword* d, std::uint32_t nloop, std::uint32_t nreg, const PacketLoop& plan);
    void walk_xyzf2_loops(const Qword* d, std::uint32_t nloop, std::uint32_t nreg, const PacketLoop& plan);

    Vif1Vu1& vu_;
    std::vector<GsTriangle>& out_;
    // The fields every triangle takes from the state in force, as the 16-byte words put_triangle
    // stores: TEX0 and the tag's high word; the tag's low word and PRIM; the bone and environment.
    std::uint64_t tex0_ = 0, tag_high_ = 0;
    std::uint32_t tag_low_ = 0, prim_ = 0;
    __m128i head_ = _mm_setzero_si128(), tag_ = _mm_setzero_si128();
    const __m128i tail_;
    std::uint32_t type_ = 3;  // triangle list until a PRIM says otherwise
    const Qword* st_ = &kZeroQword;
    const Qword* rgbaq_ = &kZeroQword;
    std::uint32_t fog_ = 0;
    std::array<KickedVertex, 3> queue_;  // read only where kicks have filled it
    unsigned queued_ = 0;
    std::uint32_t triangles_ = 0;
    std::size_t batched_ = 0;
    alignas(16) unsigned char batch_[kBatch * sizeof(GsTriangle)];
};

// A vertex kick: queues the vertex and, when it completes a triangle, emits it if `draw`.
inline void PacketChain::kick(const Qword* xyz, bool xyzf, bool draw) {
    if (type_ == 3) {
        queue_[queued_++] = kicked_vertex(st_, rgbaq_, xyz, fog_, xyzf);
        if (queued_ == 3) {
            if (draw) emit();
            queued_ = 0;
        }
    } else if (type_ == 4 || type_ == 5) {
        if (queued_ < 3) {
            queue_[queued_++] = kicked_vertex(st_, rgbaq_, xyz, fog_, xyzf);
            if (queued_ == 3 && draw) emit();
        } else {
            if (type_ == 4) queue_[0] = queue_[1];  // a fan keeps its first vertex
            queue_[1] = queue_[2];
            queue_[2] = kicked_vertex(st_, rgbaq_, xyz, fog_, xyzf);
            if (draw) emit();
        }
    }
    // points, lines and sprites are not drawn by model programs
}

// One data quadword for the register `code`.
inline void PacketChain::step(const Qword& d, std::uint8_t code) {
    const auto& w = d.w;
    switch (code) {
        case kRegPrim:
            set_prim(w[0]);
            break;
        case kRegRgbaq:
            rgbaq_ = &d;
            break;
        case kRegSt:
            st_ = &d;
            break;
        case kRegXyzf2:
        case kRegXyzf3:
            fog_ = (w[3] >> 4) & 0xFF;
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
            fog_ = (w[3] >> 4) & 0xFF;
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
}

// The loops of a packet that does not wrap, from its register list: each kick takes the ST,
// RGBAQ and fog of the last quadword before it in the loop that sets them, else those in force
// when the loop began. So only the kicks and the registers of the drawing state (PRIM, TEX0, A+D)
// are visited, in their order.
void PacketChain::walk_loops(const Qword* d, std::uint32_t nloop, std::uint32_t nreg,
                             const PacketLoop& plan) {
    for (std::uint32_t l = 0; l < nloop; ++l, d += nreg) {
        for (std::uint32_t k = 0; k < plan.events; ++k) {
            const LoopEvent& e = plan.event[k];
            const Qword& q = d[e.slot];
            if (e.st >= 0) st_ = d + e.st;
            if (e.rgbaq >= 0) rgbaq_ = d + e.rgbaq;
            switch (e.code) {
                case kRegXyzf2:
                case kRegXyzf3:
                    fog_ = (q.w[3] >> 4) & 0xFF;
                    kick(&q, true, e.code == kRegXyzf2 && !(q.w[3] & 0x8000));
                    break;
                case kRegXyz2:
                case kRegXyz3:
                    if (e.fog >= 0) fog_ = (d[e.fog].w[3] >> 4) & 0xFF;
                    kick(&q, false, e.code == kRegXyz2 && !(q.w[3] & 0x8000));
                    break;
                default:
                    step(q, e.code);
                    break;
            }
        }
        if (plan.st >= 0) st_ = d + plan.st;
        if (plan.rgbaq >= 0) rgbaq_ = d + plan.rgbaq;
        if (plan.fog >= 0) fog_ = (d[plan.fog].w[3] >> 4) & 0xFF;
    }
}

// walk_loops for the loops model programs kick (PacketLoop::xyzf2_kicks). A kick's ST is at a
// fixed offset from a base that moves a loop at a time (the loop's quadwords, or the ST in force
// when the loop sets none), and so is its RGBAQ; a kick's fog is its own, so the fog register is
// only read at the end. The kind of primitive is fixed between PRIMs, so the loops between them
// run through a walk made for their kind, with the queued vertices and the triangle fields in
// registers.
void PacketChain::walk_xyzf2_loops(const Qword* d, std::uint32_t nloop, std::uint32_t nreg,
                                   const PacketLoop& plan) {
    const std::uint32_t kicks = plan.kicks;
    const KickOffsets* const end = plan.kick.data() + kicks;
    auto bytes = [](const Qword* q) { return reinterpret_cast<const unsigned char*>(q); };
    auto qword = [](const unsigned char* at) { return reinterpret_cast<const Qword*>(at); };
    const unsigned char* xyz = bytes(d);
    const unsigned char* st = bytes(plan.st >= 0 ? d : st_);
    const unsigned char* rgbaq = bytes(plan.rgbaq >= 0 ? d : rgbaq_);
    const std::size_t step = nreg * sizeof(Qword);
    const std::size_t st_step = plan.st >= 0 ? step : 0, rgbaq_step = plan.rgbaq >= 0 ? step : 0;

    unsigned queued = queued_;
    KickedVertex a = queue_[0], b = queue_[1], c = queue_[2];
    __m128i tag = tag_;
    const __m128i head = head_, tail = tail_;
    std::size_t batched = batched_;
    std::uint32_t triangles = triangles_;

    auto emit = [&](const KickedVertex& v0, const KickedVertex& v1, const KickedVertex& v2)
        __attribute__((always_inline)) {
        if (batched == kBatch) [[unlikely]] {
            batched_ = batched;
            flush();
            batched = 0;
        }
        put_triangle(batch_ + batched * sizeof(GsTriangle), head, tag, tail, v0, v1, v2);
        ++batched;
        ++triangles;
    };
    // The next kick's vertex, and whether it draws (ADC clear).
    const KickOffsets* k = plan.kick.data();
    bool draw = false;
    auto next = [&]() __attribute__((always_inline)) {
        const Qword* const q = qword(xyz + k->xyz);
        const KickedVertex v = kicked_vertex(qword(st + k->st), qword(rgbaq + k->rgbaq), q, 0, true);
        draw = !(q->w[3] & 0x8000);
        if (++k == end) {
            k = plan.kick.data();
            xyz += step;
            st += st_step;
            rgbaq += rgbaq_step;
        }
        return v;
    };
    // The `n` kicks from here, of the kind of primitive `kType` (3 list, 4 strip, 5 fan): those
    // that complete the queued vertices, then whole triangles, or a triangle a kick.
    auto run = [&](auto kind, std::uint32_t n) __attribute__((always_inline)) {
        constexpr std::uint32_t kType = decltype(kind)::value;
        for (; n > 0 && queued < 2; --n, ++queued) (queued == 0 ? a : b) = next();
        if constexpr (kType == 3) {
            if (n > 0 && queued == 2) {
                const KickedVertex v = next();
                if (draw) emit(a, b, v);
                queued = 0;
                --n;
            }
            for (; n >= 3; n -= 3) {
                a = next();
                b = next();
                const KickedVertex v = next();
                if (draw) emit(a, b, v);
            }
            for (; n > 0; --n, ++queued) (queued == 0 ? a : b) = next();
        } else {
            for (; n > 0; --n) {
                const KickedVertex v = next();
                if (queued == 3) {
                    if constexpr (kType == 4) a = b;  // a fan keeps its first vertex
                    b = c;
                }
                c = v;
                queued = 3;
                if (draw) emit(a, b, c);
            }
        }
    };
    // The kicks of `loops` loops of the kind of primitive `type`.
    auto run_loops = [&](std::uint32_t type, std::uint32_t loops) __attribute__((always_inline)) {
        switch (type) {
            case 3:
                run(std::integral_constant<std::uint32_t, 3>{}, loops * kicks);
                break;
            case 4:
                run(std::integral_constant<std::uint32_t, 4>{}, loops * kicks);
                break;
            case 5:
                run(std::integral_constant<std::uint32_t, 5>{}, loops * kicks);
                break;
            default:  // points, lines and sprites are not drawn by model programs
                xyz += loops * step;
                st += loops * st_step;
                rgbaq += loops * rgbaq_step;
                break;
        }
    };
    if (plan.prim < 0) {
        run_loops(type_, nloop);
    } else {
        // A loop with a PRIM runs alone, from no queued vertex.
        for (std::uint32_t l = 0; l < nloop; ++l) {
            const std::uint32_t value = d[l * nreg + plan.prim].w[0];
            prim_ = value & 0x7FF;
            tag = _mm_set_epi32(0, 0, static_cast<int>(prim_), static_cast<int>(tag_low_));
            queued = 0;
            run_loops(value & 7, 1);
        }
        if (nloop > 0) type_ = d[(nloop - 1) * nreg + plan.prim].w[0] & 7;
    }
    // What the last loop leaves in force.
    if (nloop > 0) {
        const Qword* const last = d + (nloop - 1) * nreg;
        if (plan.st >= 0) st_ = last + plan.st;
        if (plan.rgbaq >= 0) rgbaq_ = last + plan.rgbaq;
        if (plan.fog >= 0) fog_ = (last[plan.fog].w[3] >> 4) & 0xFF;
    }
    queued_ = queued;
    queue_ = {a, b, c};
    tag_ = tag;
    batched_ = batched;
    triangles_ = triangles;
}

void PacketChain::run(std::uint32_t address) {
    const Qword* const data = vu_.data.data();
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
        tag_low_ = giftag.w[0];
        tag_high_ = giftag.w[1];
        set_head();
        set_tag();
        if ((low >> 46) & 1) set_prim(static_cast<std::uint32_t>(low >> 47));
        if ((low >> 58) & 3) refuse("XGKICK: only PACKED GIF packets are used by model programs");
        if (nloop * nreg > kMaxQwords - read) refuse(kPastMemory);
        read += nloop * nreg;
        if (pos + nloop * nreg <= kDataQwords) {
            // The usual packet, which does not wrap: read loop by loop from its register list.
            const PacketLoop plan = packet_loop(regs, nreg);
            if (plan.xyzf2_kicks)
                walk_xyzf2_loops(data + pos, nloop, nreg, plan);
            else
                walk_loops(data + pos, nloop, nreg, plan);
            pos = (pos + nloop * nreg) % kDataQwords;
        } else {
            for (std::uint32_t l = 0; l < nloop; ++l)
                for (std::uint32_t r = 0; r < nreg; ++r) {
                    step(data[pos], static_cast<std::uint8_t>((regs >> (4 * r)) & 0xF));
                    pos = (pos + 1) % kDataQwords;
                }
        }
        if (eop) break;
    }
    flush();
    vu_.stats.triangles += triangles_;
}

}  // namespace

void Vif1Vu1::xgkick(Vif1Vu1& vu, std::uint32_t address, int bone, std::vector<GsTriangle>& out) {
    PacketChain chain(vu, bone, out);
    chain.run(address);
}

}  // namespace mr
