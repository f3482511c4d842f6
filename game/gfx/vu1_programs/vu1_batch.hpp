#pragma once
// The steps every model batch program shares: the set-up that copies the batch's GIF tag to TOP +
// 252, the keep-or-count-out step after each primitive, the final count and the kick; and the
// small forms (a pair with only its lower instruction, Q and I as vectors, the division by w).

#include "game/gfx/vu1_programs/vu1_exec.hpp"

namespace mr::vu {

MR_VU_INLINE __m128 qv(const Exec& x) { return _mm_set1_ps(x.q); }
MR_VU_INLINE __m128 iv(const Exec& x) { return _mm_set1_ps(x.i); }

// A pair with nothing but its lower instruction.
template <typename Lower>
MR_VU_INLINE void lower_pair(Exec& x, Lower&& lower) {
    x.begin();
    lower();
    x.end();
}

// DIV Q = VF00.w / VF25.w.
MR_VU_INLINE void divide_by_w(Exec& x) { x.div(lane(x.vf[0], kLaneW), lane(x.vf[25], kLaneW)); }

// The lit colour of a vertex into VF26 (6 pairs, 7 when lit): the lit colour VF14 from the light
// vector VF13, the colour VF22 scaled by VF30.z, or when lit the colour times the lit colour
// (lit_first: MUL VF26, VF14, VF22, else MUL VF26, VF22, VF14); I = 255 clamps the fog in VF25.w;
// copy (0: none) keeps the screen position.
MR_VU_INLINE void vertex_colour(Exec& x, int copy, bool lit_first = true) {
    auto& v = x.vf;
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[10], bcast(v[13], kLaneY)));
    x.vf_put<kXyzw>(26, v[22]);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[11], bcast(v[13], kLaneZ)));
    if (copy) x.vf_put<kXyzw>(copy, v[25]);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(14, madd(x.acc, v[12], bcast(v[13], kLaneW)));
    x.i = 255.0f;
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmin(v[25], iv(x)));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(26, mul(v[22], bcast(v[30], kLaneZ)));
    const bool unlit = x.vi[15] != x.vi[0];
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmax(v[25], bcast(v[0], kLaneX)));
    x.end();
    if (!unlit) {
        x.begin();
        x.vf_mac<kXyz>(26, lit_first ? mul(v[14], v[22]) : mul(v[22], v[14]));
        x.end();
    }
}

// The set-up common to the batch programs (10 pairs): VI01 TOP, VI02 the output tag, VI11 the
// tag's word, VI10 the count, VI09 0x8000, the tag copied, VI07 the first output quadword and
// VI08 the first record (TOP + first_record).
MR_VU_INLINE void batch_setup(Exec& x, std::uint32_t top, std::uint32_t first_record) {
    auto& vi = x.vi;
    lower_pair(x, [&] { x.set_vi(1, top); });
    lower_pair(x, [&] { x.set_vi(2, vi[1] + 252u); });
    lower_pair(x, [&] { x.ilw(11, vi[1], 0); });
    lower_pair(x, [&] { x.set_vi(10, vi[0] + 0x7FFFu); });
    lower_pair(x, [&] { x.set_vi(9, vi[10] + 1u); });
    lower_pair(x, [&] { x.set_vi(10, vi[11] & vi[10]); });
    lower_pair(x, [&] { x.lq<kXyzw>(13, vi[1]); });
    lower_pair(x, [&] { x.sq<kXyzw>(13, vi[2]); });
    lower_pair(x, [&] { x.set_vi(7, vi[2] + 1u); });
    lower_pair(x, [&] { x.set_vi(8, vi[1] + first_record); });
}

// After a primitive's last branch slot: keep (VI07 += size) or count it out, then loop while
// primitives are left (4 pairs). False when the batch is done.
MR_VU_INLINE bool next_primitive(Exec& x, bool rejected, std::uint32_t size) {
    auto& vi = x.vi;
    if (rejected) {
        lower_pair(x, [&] { x.set_vi(11, vi[11] - 1u); });
        x.nop_pair();
    } else {
        x.nop_pair();
        lower_pair(x, [&] { x.set_vi(7, vi[7] + size); });
    }
    const bool again = vi[10] != vi[0];
    x.nop_pair();
    x.nop_pair();
    return again;
}

// The tag's count into its x word and the kick (7 pairs), then the end of the run.
MR_VU_INLINE void batch_end(Exec& x, std::uint32_t further, std::vector<GsTriangle>& out) {
    lower_pair(x, [&] { x.isw_x(11, x.vi[2]); });
    for (int k = 0; k < 4; ++k) x.nop_pair();
    x.begin();
    x.xgkick(2, further, out);
    x.end();
    x.nop_pair();
    x.finish();
}

}  // namespace mr::vu
