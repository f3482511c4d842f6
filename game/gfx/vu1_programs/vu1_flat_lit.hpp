#pragma once
// Steps shared by the flat-shaded triangle programs (00 and 03: one normal and one colour per
// triangle), pair for pair as their microprograms run them. Registers: VI03 positions, VI07
// output, VI12 0xD0, VI13 tests, VI15 the flag; VF13 light vector, VF14 light colour, VF16 and
// VF17 corners A′ and B′, VF20 positions then the first cross product, VF21 normal, VF22 colour,
// VF25 the corner, VF26 colour or ST, VF27 XYZF, VF28 bounds, VF30 and VF31 bounds and scales.

#include "game/gfx/vu1_programs/vu1_lit_textured.hpp"

namespace mr::vu {

// The two subtractions against VF30 and VF31 of the corner in VF25 are done; their flags, read
// four cycles on, the fog into VF25.w, then `last` (the pair after the fog) and `pads` empty pairs
// up to the drop branch and its slot. True: the corner lies outside.
template <typename Last>
MR_VU_INLINE bool corner_decide(Exec& x, Last&& last, int pads) {
    auto& vi = x.vi;
    x.nop_pair();
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[12])); });
    x.begin();
    x.vf_mac<kW>(25, madd(x.acc, x.vf[30], qv(x)));
    x.set_vi(13, x.fmand(vi[13]));
    x.end();
    last();
    for (int k = 0; k < pads; ++k) x.nop_pair();
    const bool outside = vi[13] != vi[12];
    x.nop_pair();
    x.nop_pair();
    return outside;
}

// Once corner A is in: the light colour into VF14, A′ into VF16, A's clamped fog into VF27.w with
// its x, y, z, the flag word, the colour scaled or lit into VF26 with the input alpha (6 pairs, 7
// when lit). Program 10 does the same for each corner but the last: copy keeps the corner, and
// only corner 0 reads the flag.
MR_VU_INLINE void flat_colour(Exec& x, int copy = 16, bool read_flag = true) {
    auto& v = x.vf;
    auto& vi = x.vi;
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[10], bcast(v[13], kLaneY)));
    x.vf_put<kXyzw>(copy, v[25]);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[11], bcast(v[13], kLaneZ)));
    x.vf_put<kXyz>(27, v[25]);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(14, madd(x.acc, v[12], bcast(v[13], kLaneW)));
    x.i = 255.0f;
    x.end();
    x.begin();
    x.vf_put<kW>(27, vmin_ordinary(v[25], x.i));
    if (read_flag) x.ilw(15, vi[3] - 1u, 3);
    x.end();
    x.begin();
    x.vf_mac<kXyz>(26, mul(v[22], bcast(v[30], kLaneZ)));
    const bool unlit = vi[15] != vi[0];
    x.end();
    x.begin();
    {
        const __m128 u = vmax_zero(v[27]);
        x.vf_put<kW>(26, v[22]);
        x.vf_put<kW>(27, u);
    }
    x.end();
    if (!unlit) {
        x.begin();
        x.vf_mac<kXyz>(26, mul(v[14], v[22]));
        x.end();
    }
}

// The previous corner's colour and XYZF (stored at VI07 + xyzf_out) converted while the next corner
// in VF20 is transformed (7 pairs); next_position reads the corner after it.
MR_VU_INLINE void flat_output(Exec& x, std::uint32_t xyzf_out, bool next_position) {
    auto& v = x.vf;
    auto& vi = x.vi;
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, vmin_ordinary(v[26], x.i));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[27], 16.0f));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    if (next_position) {
        x.lq<kXyzw>(20, vi[3]);
        x.set_vi(3, vi[3] + 1u);
    }
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, ftoi(v[26], 1.0f));
    x.sq<kXyzw>(27, vi[7] + xyzf_out);
    x.end();
}

// Corner C's clamped fog and XYZF (stored at VI07 + xyzf_out), the cross products B′ x C′ and
// C′ x A′ and the area sum, its sign read four cycles on, up to the branch slot (19 pairs). True:
// the triangle faces away.
MR_VU_INLINE bool area_test(Exec& x, std::uint32_t xyzf_out) {
    auto& v = x.vf;
    auto& vi = x.vi;
    x.begin();
    x.vf_put<kW>(25, vmin_ordinary(v[25], x.i));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(21, opmsub(x.acc, v[25], v[17]));
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmax_zero(v[25]));
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[25], v[16]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[21]));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(22, opmsub(x.acc, v[16], v[25]));
    x.sq<kXyzw>(27, vi[7] + xyzf_out);
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[22]));
    x.set_vi(13, vi[0] + 0x20u);
    x.end();
    for (int k = 0; k < 3; ++k) x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    for (int k = 0; k < 5; ++k) x.nop_pair();
    const bool back = vi[13] != vi[0];
    x.nop_pair();
    x.nop_pair();
    return back;
}

}  // namespace mr::vu
