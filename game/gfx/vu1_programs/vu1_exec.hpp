#pragma once
// What every native VU1 program is built from: the VU1 registers held in locals for one call, and
// the timing rules of the interpreter (pending Q and WAITQ, the four-cycle MAC flag ring, pair
// counting), so that a translation leaves the context bit for bit as `Vif1Vu1::run_decoded` would.
//
// What a reader must not miss: a translation is written pair by pair in the interpreter's order.
// Each pair is
//
//     x.begin();                 // or x.begin_waitq() when the lower instruction is WAITQ
//     __m128 u = vu::mul(...);   // the upper instruction reads its operands
//     ...lower instruction...    // sees the registers as they were before the upper result
//     x.vf_mac<kXyz>(25, u);     // the upper result lands (and makes its MAC ring entry)
//     x.end();
//
// Data memory stays in the context; registers, Q, I, the ring and the cycle live here. The
// arithmetic is that of vu1_ops.hpp, which the interpreter uses too.

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>
#include <type_traits>
#include <utility>

#include "game/gfx/vif1_vu1.hpp"
#include "game/gfx/vu1_ops.hpp"

// Every step of a translation is inlined into the program's one function, so that the registers,
// the cycle, the pair count and the ring stay in locals there: a step left out of line would take
// the whole state by address and put it back in memory.
#define MR_VU_INLINE [[gnu::always_inline]] inline

namespace mr::vu {

// Destination masks (bit 3 x .. bit 0 w).
enum : unsigned {
    kW = 1,
    kZ = 2,
    kY = 4,
    kX = 8,
    kZw = 3,
    kXyw = 13,
    kXyz = 14,
    kXyzw = 15,
};
// Lane numbers of the broadcast forms.
enum : int { kLaneX = 0, kLaneY = 1, kLaneZ = 2, kLaneW = 3 };

template <unsigned Mask>
MR_VU_INLINE __m128 mask_lanes() {
    return _mm_castsi128_ps(
        _mm_set_epi32(Mask & 1 ? -1 : 0, Mask & 2 ? -1 : 0, Mask & 4 ? -1 : 0, Mask & 8 ? -1 : 0));
}

MR_VU_INLINE __m128 bcast(__m128 v, int k);
// One lane, moved to the low one in a register (a store and a reload would sit on the path from
// a vertex's w to its division).
MR_VU_INLINE float lane(__m128 v, int k) { return _mm_cvtss_f32(k ? bcast(v, k) : v); }
// The bits of one lane (MTIR and ILW take their low 16).
MR_VU_INLINE std::uint32_t lane_bits(__m128 v, int k) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(k ? bcast(v, k) : v)));
}
MR_VU_INLINE __m128 bcast(__m128 v, int k) {
    switch (k) {
        case 0:
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
        case 1:
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
        case 2:
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
        default:
            return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

class Exec {
public:
    // Entry: the registers from the context; cycle 0, no Q pending, an empty ring, no pairs.
    MR_VU_INLINE explicit Exec(Vif1Vu1& vu) : vu_(vu) {
        take(std::make_index_sequence<32>{}, std::make_index_sequence<16>{});
        acc = load(vu.acc);
        q_landed_ = q_value_ = vu.q;
        i = vu.i;
        f0_ = f1_ = f2_ = f3_ = older_ = vu.mac_flags;
    }

    // End: a pending Q lands whatever its cycle, the newest ring entry becomes the committed MAC
    // flag, the registers go back and the pairs are counted.
    MR_VU_INLINE void finish() {
        give(std::make_index_sequence<32>{}, std::make_index_sequence<16>{});
        store(vu_.acc, acc);
        vu_.q = q_value_;
        vu_.i = i;
        vu_.mac_flags = f0_;
        vu_.stats.micro_instructions += pairs;
    }

    // Start of a pair. Q needs nothing here: a division's result counts as landed from its ready
    // cycle on, and q() tells which value a reader sees (see the Q state below).
    MR_VU_INLINE void begin() {}
    // Start of a pair whose lower instruction is WAITQ: a pending Q lands now, the cycle moving to
    // its ready cycle, and the pair's upper instruction sees it.
    MR_VU_INLINE void begin_waitq() { cycle_ = std::max(cycle_, q_ready_); }
    // Q as an instruction of the current pair reads it.
    MR_VU_INLINE float q() const { return cycle_ >= q_ready_ ? q_value_ : q_landed_; }
    MR_VU_INLINE void end() {
        ++pairs;
        ++cycle_;
    }
    // A pair with a NOP upper half whose lower instruction is already done.
    MR_VU_INLINE void nop_pair() {
        begin();
        end();
    }
    // A run of pairs that are NOP in both halves: they read and write nothing, so a Q result that
    // comes due among them lands at the next pair's begin() just the same.
    MR_VU_INLINE void nop_pairs(std::uint32_t n) {
        pairs += n;
        cycle_ += n;
    }

    // Upper results. The MAC forms make a ring entry for the masked lanes; VF00 is never written.
    template <unsigned Mask>
    MR_VU_INLINE void vf_mac(int d, __m128 r) {
        push(mac_flags(r, Mask));
        if (d) vf[d] = merge<Mask>(r, vf[d]);
    }
    template <unsigned Mask>
    MR_VU_INLINE void vf_put(int d, __m128 r) {
        if (d) vf[d] = merge<Mask>(r, vf[d]);
    }
    // The same in two steps, for a pair whose lower instruction writes the upper's destination: the
    // unselected lanes are those from before the pair, and the upper result wins in all four.
    struct Landing {
        int d;
        __m128 value;
        std::uint16_t flags;
    };
    template <unsigned Mask>
    MR_VU_INLINE Landing vf_mac_early(int d, __m128 r) const {
        return {d, merge<Mask>(r, vf[d]), mac_flags(r, Mask)};
    }
    MR_VU_INLINE void land(const Landing& u) {
        push(u.flags);
        if (u.d) vf[u.d] = u.value;
    }
    template <unsigned Mask>
    MR_VU_INLINE void acc_mac(__m128 r) {
        push(mac_flags(r, Mask));
        acc = merge<Mask>(r, acc);
    }

    // Lower instructions. Addresses wrap at 1,024 quadwords; VI arithmetic at 16 bits.
    MR_VU_INLINE Vif1Vu1::Qword& mem(std::uint32_t address) {
        return vu_.data[address & (Vif1Vu1::kDataQwords - 1)];
    }
    template <unsigned Mask>
    MR_VU_INLINE void lq(int ft, std::uint32_t address) {
        if (ft) vf[ft] = merge<Mask>(load(mem(address)), vf[ft]);
    }
    template <unsigned Mask>
    MR_VU_INLINE void sq(int fs, std::uint32_t address) {
        vu_.note_data_write(address & (Vif1Vu1::kDataQwords - 1));
        Vif1Vu1::Qword& d = mem(address);
        store(d, merge<Mask>(vf[fs], load(d)));
    }
    // ILW: the low 16 bits of one word.
    MR_VU_INLINE void ilw(int it, std::uint32_t address, int word) {
        set_vi(it, mem(address).w[static_cast<std::size_t>(word)]);
    }
    // ISW of the x word only (the form the model programs use).
    MR_VU_INLINE void isw_x(int it, std::uint32_t address) {
        vu_.note_data_write(address & (Vif1Vu1::kDataQwords - 1));
        mem(address).w[0] = vi[it];
    }
    MR_VU_INLINE void set_vi(int r, std::uint32_t v) {
        if (r) vi[r] = static_cast<std::uint16_t>(v);
    }
    MR_VU_INLINE std::uint16_t fmand(std::uint16_t v) const {
        return static_cast<std::uint16_t>(flags_now() & v);
    }
    // What `vu1_flags_at` returns for the run's ring at this cycle (see the window below).
    MR_VU_INLINE std::uint16_t flags_now() const {
        if (s0_ + 4 <= cycle_) return f0_;
        if (s1_ + 4 <= cycle_) return f1_;
        if (s2_ + 4 <= cycle_) return f2_;
        if (s3_ + 4 <= cycle_) return f3_;
        return older_;
    }
    // DIV: the result replaces any pending one and lands seven cycles on.
    MR_VU_INLINE void div(float a, float b) { start_q(vu_divide(a, b), 7); }
    // RSQRT: thirteen cycles; the root is taken of the magnitude.
    MR_VU_INLINE void rsqrt(float a, float b) { start_q(vu_divide(a, sqrt_abs(b)), 13); }
    MR_VU_INLINE void xgkick(int is, std::uint32_t further, std::vector<GsTriangle>& out) {
        Vif1Vu1::xgkick(vu_, vi[is], further, out);
    }

    MR_VU_INLINE std::uint64_t cycle() const { return static_cast<std::uint64_t>(cycle_); }

    __m128 vf[32];
    std::uint16_t vi[16];
    __m128 acc;
    float i;
    std::uint32_t pairs = 0;

private:
    // The masks the programs use are merged with one or two shuffles (moves: the bits are those of
    // the two operands) instead of the three logic operations and the mask constant of a select.
    template <unsigned Mask>
    MR_VU_INLINE static __m128 merge(__m128 r, __m128 old) {
        if constexpr (Mask == kXyzw) {
            return r;
        } else if constexpr (Mask == kX) {
            return _mm_move_ss(old, r);
        } else if constexpr (Mask == kZw) {
            return _mm_shuffle_ps(old, r, _MM_SHUFFLE(3, 2, 1, 0));
        } else if constexpr (Mask == kXyz) {
            const __m128 zw = _mm_shuffle_ps(r, old, _MM_SHUFFLE(3, 3, 2, 2));  // r.z r.z old.w old.w
            return _mm_shuffle_ps(r, zw, _MM_SHUFFLE(2, 0, 1, 0));
        } else if constexpr (Mask == kZ) {
            const __m128 zw = _mm_shuffle_ps(r, old, _MM_SHUFFLE(3, 3, 2, 2));  // r.z r.z old.w old.w
            return _mm_shuffle_ps(old, zw, _MM_SHUFFLE(2, 0, 1, 0));
        } else if constexpr (Mask == kW) {
            const __m128 zw = _mm_shuffle_ps(old, r, _MM_SHUFFLE(3, 3, 2, 2));  // old.z old.z r.w r.w
            return _mm_shuffle_ps(old, zw, _MM_SHUFFLE(2, 0, 1, 0));
        } else if constexpr (Mask == kXyw) {
            const __m128 zw = _mm_shuffle_ps(old, r, _MM_SHUFFLE(3, 3, 2, 2));  // old.z old.z r.w r.w
            return _mm_shuffle_ps(r, zw, _MM_SHUFFLE(2, 0, 1, 0));
        } else {
            return select(mask_lanes<Mask>(), r, old);
        }
    }

    // The registers from and to the context, every index a constant (a loop with a variable index
    // would keep the register arrays in memory).
    // VF00 and VI00 are the machine's constants (0, 0, 0, 1) and 0, which nothing writes: held as
    // those constants, they fold into what reads them (MAX against VF00.x is vmax_zero; an address
    // VI00 + 12 is the quadword 12).
    template <std::size_t... F, std::size_t... I>
    MR_VU_INLINE void take(std::index_sequence<F...>, std::index_sequence<I...>) {
        ((vf[F] = F ? load(vu_.vf[F]) : _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f)), ...);
        ((vi[I] = I ? vu_.vi[I] : std::uint16_t{0}), ...);
    }
    template <std::size_t... F, std::size_t... I>
    MR_VU_INLINE void give(std::index_sequence<F...>, std::index_sequence<I...>) {
        ((F ? store(vu_.vf[F], vf[F]) : void()), ...);
        ((I ? void(vu_.vi[I] = vi[I]) : void()), ...);
    }

    // The MAC flag ring as `MacFlagRing` and `vu1_flags_at` define it, kept as its newest four
    // entries (index 0 newest) and the flags of the fifth: a pair makes at most one entry and every
    // pair advances the cycle, so the fifth-newest entry is always at least four cycles old and no
    // older entry can be the answer. Entries not yet made carry the committed flags and a stamp
    // that is always old enough. Shifting at every entry costs nothing in straight-line code, and
    // flags that are never read are never computed.
    MR_VU_INLINE void push(std::uint16_t f) {
        older_ = f3_;
        s3_ = s2_, f3_ = f2_;
        s2_ = s1_, f2_ = f1_;
        s1_ = s0_, f1_ = f0_;
        s0_ = cycle_, f0_ = f;
    }

    Vif1Vu1& vu_;
    std::int64_t cycle_ = 0;  // signed: never wraps, so the compiler may fold cycle distances
    static constexpr std::int64_t kNever = -(std::int64_t{1} << 40);
    std::int64_t s0_ = kNever, s1_ = kNever, s2_ = kNever, s3_ = kNever;
    std::uint16_t f0_, f1_, f2_, f3_, older_;
    // Q as the newest division left it: q_value_ from cycle q_ready_ on, q_landed_ before (a run
    // without a division has both equal to the entry Q). Reading it where an instruction reads Q,
    // instead of landing it at every pair, keeps the check out of the pairs that do not read Q.
    MR_VU_INLINE void start_q(float value, std::int64_t latency) {
        q_landed_ = q();  // what a pending result due by now had made Q; one not due is replaced
        q_value_ = value;
        q_ready_ = cycle_ + latency;
    }
    float q_landed_, q_value_;
    std::int64_t q_ready_ = kNever;
};

// The start-address rule of every translation: it covers a program entered at its first pair.
MR_VU_INLINE bool starts_program(std::uint32_t start) { return (start & 0x7FF) == 0; }

}  // namespace mr::vu
