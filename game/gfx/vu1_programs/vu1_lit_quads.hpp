#pragma once
// The steps shared by the lit, untextured quad programs (02: one normal and one colour per quad;
// 14: a normal and a colour per vertex), pair for pair as their microprograms run them.
// Registers: VI03 positions, VI04 normals, VI05 colours, VI07 output, VI08 the next record, VI12
// 0xD0, VI13 tests, VI14 the header word, VI15 the flag; VF13 light vector, VF14 lit colour, VF16
// to VF18 screen positions for the winding test, VF20 position, VF21 normal, VF22 colour, VF25
// vertex, VF26 colour, VF27 XYZF, VF28 bounds, VF30 and VF31 the bounds and scales.

#include "game/gfx/vu1_programs/vu1_batch.hpp"

namespace mr::vu {

// The bounds test and fog of a vertex whose division is under way, from VF30's load to the
// rejection branch and its slot (13 pairs). light: VF13 is clamped at 0 during the test and the
// lit colour's first product (ACC = VF09 VF13.x) follows it; zw: quadword 15's z and w replace
// VF30's, else only its w; last_lower runs in the pair of that product. True: rejected.
template <typename Lower>
MR_VU_INLINE bool quad_bounds(Exec& x, bool light, bool zw, Lower&& last_lower) {
    auto& v = x.vf;
    lower_pair(x, [&] { x.lq<kXyzw>(30, x.vi[0] + 12u); });
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    if (light) x.vf_put<kXyzw>(13, vmax(v[13], bcast(v[0], kLaneX)));
    x.lq<kXyzw>(31, x.vi[0] + 13u);
    x.end();
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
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
    x.end();
    x.nop_pair();
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(x.vi[12])); });
    x.begin();
    x.vf_mac<kW>(25, madd(x.acc, v[30], qv(x)));
    x.set_vi(13, x.fmand(x.vi[13]));
    x.end();
    x.begin();
    if (light) x.acc_mac<kXyzw>(mul(v[9], bcast(v[13], kLaneX)));
    last_lower();
    x.end();
    const bool reject = x.vi[13] != x.vi[12];
    x.nop_pair();
    x.nop_pair();
    return reject;
}
MR_VU_INLINE bool quad_bounds(Exec& x, bool light, bool zw) {
    return quad_bounds(x, light, zw, [] {});
}

// Vertex 0 and the light vector, up to the rejection branch and its slot (29 pairs). per_vertex:
// normals from record + 4 and colours from record + 8, the next normal read (program 14); else
// the quad's normal and colour at record + 4 and + 5. True: rejected.
MR_VU_INLINE bool quad_vertex0(Exec& x, bool per_vertex) {
    auto& v = x.vf;
    auto& vi = x.vi;
    lower_pair(x, [&] { x.set_vi(3, vi[8]); });
    lower_pair(x, [&] { x.lq<kXyz>(20, vi[3]); });
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.set_vi(4, vi[3] + 4u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    if (per_vertex) {
        x.lq<kXyz>(21, vi[4]);
    } else {
        x.lq<kXyzw>(21, vi[4]);
    }
    x.set_vi(4, vi[4] + 1u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    if (per_vertex) {
        x.set_vi(5, vi[3] + 8u);
    } else {
        x.lq<kXyzw>(22, vi[4]);
    }
    x.end();
    lower_pair(x, [&] {
        if (per_vertex) {
            x.lq<kXyzw>(22, vi[5]);
            x.set_vi(5, vi[5] + 1u);
        } else {
            x.set_vi(5, vi[3] + 6u);
        }
    });
    lower_pair(x, [&] { x.set_vi(8, vi[3] + (per_vertex ? 12u : 6u)); });
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.lq<kXyzw>(20, vi[3] + 1u);
    x.end();
    lower_pair(x, [&] { x.set_vi(3, vi[3] + 2u); });
    lower_pair(x, [&] { x.set_vi(10, vi[10] - 1u); });
    x.nop_pair();
    lower_pair(x, [&] { x.isw_x(14, vi[7]); });
    x.begin();
    x.acc_mac<kXyzw>(mul(v[5], bcast(v[21], kLaneX)));
    divide_by_w(x);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[6], bcast(v[21], kLaneY)));
    x.set_vi(12, vi[0] + 0xD0u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[7], bcast(v[21], kLaneZ)));
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(13, madd(x.acc, v[8], bcast(v[0], kLaneW)));
    if (per_vertex) {
        x.lq<kXyzw>(21, vi[4]);
        x.set_vi(4, vi[4] + 1u);
    }
    x.end();
    return quad_bounds(x, true, true, [&] { x.set_vi(15, lane_bits(v[20], kLaneW)); });
}

// The winding branch at the end of a quad, with its slot (2 pairs). True: rejected.
MR_VU_INLINE bool winding_branch(Exec& x) {
    const bool reject = x.vi[13] != x.vi[0];
    x.nop_pair();
    x.nop_pair();
    return reject;
}

}  // namespace mr::vu
