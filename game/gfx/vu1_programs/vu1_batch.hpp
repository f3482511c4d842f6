#pragma once
// The steps every model batch program shares: the set-up that copies the batch's GIF tag to TOP +
// 252, the keep-or-count-out step after each primitive, the final count and the kick; and the
// small forms (a pair with only its lower instruction, Q and I as vectors, the division by w).

#include "game/gfx/vu1_programs/vu1_exec.hpp"

namespace mr::vu {

MR_VU_INLINE __m128 qv(const Exec& x) { return _mm_set1_ps(x.q()); }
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

// The lit colour's chain (3 pairs): ACC += VF10 VF13.y with VF26 = VF22, ACC += VF11 VF13.z with
// the second pair's lower instruction, VF14 = ACC + VF12 VF13.w with I = 255.
template <typename Lower>
MR_VU_INLINE void lit_colour(Exec& x, Lower&& second) {
    auto& v = x.vf;
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[10], bcast(v[13], kLaneY)));
    x.vf_put<kXyzw>(26, v[22]);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[11], bcast(v[13], kLaneZ)));
    second();
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(14, madd(x.acc, v[12], bcast(v[13], kLaneW)));
    x.i = 255.0f;
    x.end();
}

// VF25.w = min(VF25.w, I): the fog's upper clamp (1 pair).
MR_VU_INLINE void fog_ceiling(Exec& x) {
    x.begin();
    x.vf_put<kW>(25, vmin_ordinary(x.vf[25], x.i));
    x.end();
}

// The colour chosen by the flag (2 pairs, 3 when lit): VF26.xyz = VF22 VF30.z while the branch on
// VI15 is taken, the fog's lower clamp VF25.w = max(VF25.w, VF00.x) in its slot, and when lit
// VF26.xyz = colour times lit colour (lit_first: MUL VF26, VF14, VF22, else MUL VF26, VF22, VF14).
MR_VU_INLINE void chosen_colour(Exec& x, bool lit_first) {
    auto& v = x.vf;
    x.begin();
    x.vf_mac<kXyz>(26, mul(v[22], bcast(v[30], kLaneZ)));
    const bool unlit = x.vi[15] != x.vi[0];
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmax_zero(v[25]));
    x.end();
    if (!unlit) {
        x.begin();
        x.vf_mac<kXyz>(26, lit_first ? mul(v[14], v[22]) : mul(v[22], v[14]));
        x.end();
    }
}

// The colour of a vertex into VF26 (6 pairs, 7 when lit); copy (0: none) keeps the screen position.
MR_VU_INLINE void vertex_colour(Exec& x, int copy, bool lit_first = true) {
    lit_colour(x, [&] {
        if (copy) x.vf_put<kXyzw>(copy, x.vf[25]);
    });
    fog_ceiling(x);
    chosen_colour(x, lit_first);
}

// The cross products VF17 x VF25 (ACC holding its first product) into VF21 and VF25 x VF16 into
// VF22, their z added into VF20.z (VF16 x VF17), the last vertex's XYZF2 and RGBAQ quadwords
// stored at VI07 + xyzf_out and + rgba_out (8 pairs).
MR_VU_INLINE void winding_sum(Exec& x, std::uint32_t xyzf_out, std::uint32_t rgba_out) {
    auto& v = x.vf;
    x.begin();
    x.vf_mac<kXyz>(21, opmsub(x.acc, v[25], v[17]));
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[25], v[16]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, vmin_ordinary(v[26], x.i));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[21]));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(22, opmsub(x.acc, v[16], v[25]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, ftoi(v[26], 1.0f));
    x.sq<kXyzw>(27, x.vi[7] + xyzf_out);
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[22]));
    x.sq<kXyzw>(26, x.vi[7] + rgba_out);
    x.end();
}

// The last vertex of a primitive whose winding is taken over VF16, VF17 and VF25 (17 pairs, 18
// when lit): its colour, with the cross products VF17 x VF25 into VF21 and VF25 x VF16 into VF22
// and their z added into VF20.z, which holds VF16 x VF17; the XYZF2 and RGBAQ quadwords stored at
// VI07 + xyzf_out and + rgba_out.
MR_VU_INLINE void last_vertex_and_winding(Exec& x, bool lit_first, std::uint32_t xyzf_out,
                                          std::uint32_t rgba_out) {
    auto& v = x.vf;
    lit_colour(x, [] {});
    fog_ceiling(x);
    x.begin();
    x.acc_mac<kXyz>(outer(v[17], v[25]));
    x.end();
    chosen_colour(x, lit_first);
    winding_sum(x, xyzf_out, rgba_out);
}

// The winding branch at the end of a primitive, with its slot (2 pairs). True: rejected.
MR_VU_INLINE bool winding_branch(Exec& x) {
    const bool reject = x.vi[13] != x.vi[0];
    x.nop_pair();
    x.nop_pair();
    return reject;
}

// The light vector of the normal in VF21 (4 pairs, the first starting the division by w):
// VF13 = ((VF05 VF21.x + VF06 VF21.y) + VF07 VF21.z) + VF08 VF00.w, with the lower instructions
// of the last three pairs.
template <typename Second, typename Third, typename Fourth>
MR_VU_INLINE void light_vector(Exec& x, Second&& second, Third&& third, Fourth&& fourth) {
    auto& v = x.vf;
    x.begin();
    x.acc_mac<kXyzw>(mul(v[5], bcast(v[21], kLaneX)));
    divide_by_w(x);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[6], bcast(v[21], kLaneY)));
    second();
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[7], bcast(v[21], kLaneZ)));
    third();
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(13, madd(x.acc, v[8], bcast(v[0], kLaneW)));
    fourth();
    x.end();
}

// The bounds test and fog of a vertex whose division is under way, from VF30's load to the
// rejection branch and its slot (13 pairs): VF25.xyz = VF25 Q after WAITQ, the differences to
// quadwords 12 and 13 in x, y and w read back through two FMANDs against VI12 (0xD0), the fog
// VF25.w = VF19.w + VF30.w Q with VF30's z and w (zw) or w from quadword 15. The programs fill
// four places: the upper instructions of the first and third pairs, the lower instructions of
// the fourth and sixth, and the eleventh pair. True: rejected.
template <typename First, typename Third, typename Fourth, typename Sixth, typename Eleventh>
MR_VU_INLINE bool bounds_test(Exec& x, bool zw, First&& first, Third&& third, Fourth&& fourth, Sixth&& sixth,
                              Eleventh&& eleventh) {
    auto& v = x.vf;
    x.begin();
    first();
    x.lq<kXyzw>(30, x.vi[0] + 12u);
    x.end();
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    third();
    x.lq<kXyzw>(31, x.vi[0] + 13u);
    x.end();
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    fourth();
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[30], v[25]));
    if (zw) {
        x.lq<kZw>(30, x.vi[0] + 15u);
    } else {
        x.lq<kW>(30, x.vi[0] + 15u);
    }
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[25], v[31]));
    sixth();
    x.end();
    x.nop_pair();
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(x.vi[12])); });
    x.begin();
    x.vf_mac<kW>(25, madd(x.acc, v[30], qv(x)));
    x.set_vi(13, x.fmand(x.vi[13]));
    x.end();
    x.begin();
    eleventh();
    x.end();
    const bool reject = x.vi[13] != x.vi[12];
    x.nop_pair();
    x.nop_pair();
    return reject;
}

// Steps of the bounds test: none, VF13 = max(VF13, VF00.x) (the light vector clamped at 0) and
// ACC = VF09 VF13.x (the lit colour's first product).
MR_VU_INLINE void no_step() {}
MR_VU_INLINE void clamp_light(Exec& x) { x.vf_put<kXyzw>(13, vmax_zero(x.vf[13])); }
MR_VU_INLINE void light_x(Exec& x) { x.acc_mac<kXyzw>(mul(x.vf[9], bcast(x.vf[13], kLaneX))); }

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

// A whole batch program as a translation runs it: declined (false) unless entered at its first
// pair; else the set-up (with the header word read into VI14 when the batch has one), primitive
// after primitive while VI10 is not 0, each kept one moving VI07 by `size`, and the end.
// `primitive` (an MR_VU_INLINE function of the Exec) runs one primitive up to its last branch
// slot and returns whether it was rejected.
template <typename Primitive>
MR_VU_INLINE bool run_batch(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further,
                            std::vector<GsTriangle>& out, std::uint32_t first_record, bool header,
                            std::uint32_t size, Primitive&& primitive) {
    if (!starts_program(start)) return false;
    Exec x(vu);
    batch_setup(x, vu.top, first_record);
    if (header) lower_pair(x, [&] { x.ilw(14, x.vi[1] + 1u, 0); });
    while (next_primitive(x, primitive(x), size)) {}
    batch_end(x, further, out);
    return true;
}

}  // namespace mr::vu
