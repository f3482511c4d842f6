#pragma once
// Steps shared by the triangle programs that light every vertex from its own normal (programs 13
// and 15), pair for pair as their microprograms run them. Registers as in vu1_lit_textured.hpp;
// VI04 walks the normals, VF21 holds the next vertex's normal.

#include "game/gfx/vu1_programs/vu1_lit_textured.hpp"

namespace mr::vu {

// The division lands in the screen position (WAITQ), the light vector is clamped at 0 and the
// upper bounds are loaded (2 pairs).
MR_VU_INLINE void project_vertex(Exec& x) {
    auto& v = x.vf;
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(13, vmax_zero(v[13]));
    x.lq<kXyzw>(31, x.vi[0] + 13u);
    x.end();
}

// After the two subtractions of the bounds test: their flags read four cycles on, the fog, the
// first product of the light colour and the rejection branch with its slot (7 pairs and `pads`
// before the branch). True: the vertex lies outside.
MR_VU_INLINE bool bounds_decide(Exec& x, int pads) {
    auto& v = x.vf;
    auto& vi = x.vi;
    lower_pair(x, [&] { x.set_vi(13, vi[12]); });
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    x.begin();
    x.vf_mac<kW>(25, madd(x.acc, v[30], qv(x)));
    x.set_vi(13, x.fmand(vi[13]));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(mul(v[9], bcast(v[13], kLaneX)));
    x.end();
    for (int k = 0; k < pads; ++k) x.nop_pair();
    const bool outside = vi[13] != vi[12];
    x.nop_pair();
    x.nop_pair();
    return outside;
}

// The bounds test of the vertex in VF25 against VF30 and VF31 (9 pairs and `pads`). True: the
// vertex lies outside.
MR_VU_INLINE bool vertex_bounds(Exec& x, int pads) {
    auto& v = x.vf;
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[30], v[25]));
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[25], v[31]));
    x.lq<kZw>(30, x.vi[0] + 15u);
    x.end();
    return bounds_decide(x, pads);
}

// After the winding sum: its sign read four cycles after the last addition, up to the branch
// slot (7 pairs). True: the triangle faces away.
MR_VU_INLINE bool winding_test(Exec& x) {
    auto& vi = x.vi;
    x.nop_pair();
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, vi[0] + 0x20u); });
    x.nop_pair();
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    return winding_branch(x);
}

}  // namespace mr::vu
