#pragma once
// The steps shared by the lit, untextured quad programs (02: one normal and one colour per quad;
// 14: a normal and a colour per vertex), pair for pair as their microprograms run them.
// Registers: VI03 positions, VI04 normals, VI05 colours, VI07 output, VI08 the next record, VI12
// 0xD0, VI13 tests, VI14 the header word, VI15 the flag; VF13 light vector, VF14 lit colour, VF16
// to VF18 screen positions for the winding test, VF20 position, VF21 normal, VF22 colour, VF25
// vertex, VF26 colour, VF27 XYZF, VF28 bounds, VF30 and VF31 the bounds and scales.

#include "game/gfx/vu1_programs/vu1_batch.hpp"

namespace mr::vu {

// The bounds test of a quad's vertex (13 pairs). light: VF13 is clamped during the test and the
// lit colour's first product follows it; zw: quadword 15's z and w replace VF30's, else only its
// w; last_lower runs in the pair of that product. True: rejected.
template <typename Lower>
MR_VU_INLINE bool quad_bounds(Exec& x, bool light, bool zw, Lower&& last_lower) {
    return bounds_test(
        x, zw, no_step,
        [&] {
            if (light) clamp_light(x);
        },
        no_step, no_step,
        [&] {
            if (light) light_x(x);
            last_lower();
        });
}
MR_VU_INLINE bool quad_bounds(Exec& x, bool light, bool zw) { return quad_bounds(x, light, zw, no_step); }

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
    light_vector(
        x, [&] { x.set_vi(12, vi[0] + 0xD0u); }, no_step,
        [&] {
            if (per_vertex) {
                x.lq<kXyzw>(21, vi[4]);
                x.set_vi(4, vi[4] + 1u);
            }
        });
    return quad_bounds(x, true, true, [&] { x.set_vi(15, lane_bits(v[20], kLaneW)); });
}

}  // namespace mr::vu
