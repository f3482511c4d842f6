#pragma once
// The per-vertex steps shared by the lit, textured model programs with one normal per primitive
// and one colour per vertex (triangles and quads), pair for pair as their microprograms run them.
// Registers: VI03 positions, VI05 colours, VI06 texture coordinates, VI07 output, VI12 0xD0, VI13
// tests, VI15 the flag; VF13 light vector, VF14 lit colour, VF20 position, VF22 colour, VF23
// texture coordinates, VF25 vertex, VF26 colour or ST, VF27 XYZF, VF28 bounds, VF30 and VF31 the
// bounds and scales.

#include "game/gfx/vu1_programs/vu1_batch.hpp"

namespace mr::vu {

// The bounds test and fog of a vertex whose division is under way (13 pairs). Stores the ST
// quadword at VI07 + st_out, reads the next texture coordinates when asked. True: rejected.
MR_VU_INLINE bool bounds_and_fog(Exec& x, std::uint32_t st_out, bool next_st) {
    return bounds_test(
        x, true, no_step, [&] { x.vf_mac<kXyz>(26, mul(x.vf[23], qv(x))); },
        [&] {
            if (next_st) {
                x.lq<kXyzw>(23, x.vi[6]);
                x.set_vi(6, x.vi[6] + 1u);
            }
        },
        [&] { x.sq<kXyzw>(26, x.vi[7] + st_out); }, [&] { light_x(x); });
}

// The output of one vertex and the transform of the next (VF20), up to its division (7 pairs).
MR_VU_INLINE void vertex_output(Exec& x, std::uint32_t out_xyzf, bool next_position) {
    auto& v = x.vf;
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, vmin_ordinary(v[26], x.i));
    x.lq<kXyzw>(22, x.vi[5]);
    x.set_vi(5, x.vi[5] + 1u);
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    if (next_position) {
        x.lq<kXyzw>(20, x.vi[3]);
        x.set_vi(3, x.vi[3] + 1u);
    }
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, ftoi(v[26], 1.0f));
    x.sq<kXyzw>(27, x.vi[7] + out_xyzf);
    x.end();
}

// Where a record's parts lie (offsets from the record base) and where they go in the output.
struct RecordLayout {
    std::uint32_t gif_in, gif_out, normal, colour0, st0, st0_out, record;
    bool header;  // the header word (VI14) goes into the x word of the first output quadword
};
inline constexpr RecordLayout kTriangleLayout{7, 0, 3, 4, 8, 1, 11, false};
inline constexpr RecordLayout kQuadLayout{9, 1, 4, 5, 10, 2, 14, true};

// Vertex 0 and the light vector, up to the rejection branch and its slot (29 pairs). True: rejected.
MR_VU_INLINE bool vertex0(Exec& x, const RecordLayout& l) {
    auto& v = x.vf;
    auto& vi = x.vi;
    lower_pair(x, [&] { x.set_vi(3, vi[8]); });
    lower_pair(x, [&] { x.lq<kXyz>(20, vi[3]); });
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.set_vi(4, vi[3] + l.colour0);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.lq<kXyzw>(23, vi[3] + l.gif_in);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.lq<kXyzw>(21, vi[3] + l.normal);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.lq<kXyzw>(22, vi[3] + l.colour0);
    x.end();
    light_vector(
        x, [&] { x.sq<kXyzw>(23, vi[7] + l.gif_out); }, [&] { x.set_vi(5, vi[3] + l.colour0 + 1u); },
        [&] { x.set_vi(8, vi[3] + l.record); });
    lower_pair(x, [&] { x.lq<kXyzw>(23, vi[3] + l.st0); });
    lower_pair(x, [&] { x.set_vi(6, vi[3] + l.st0 + 1u); });
    lower_pair(x, [&] { x.set_vi(10, vi[10] - 1u); });
    lower_pair(x, [&] { x.lq<kXyzw>(20, vi[3] + 1u); });
    lower_pair(x, [&] { x.set_vi(3, vi[3] + 2u); });
    lower_pair(x, [&] { x.set_vi(12, vi[0] + 0xD0u); });
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(13, vmax_zero(v[13]));
    x.lq<kXyzw>(30, vi[0] + 12u);
    x.end();
    x.begin();
    x.vf_mac<kXyz>(26, mul(v[23], qv(x)));
    x.lq<kXyzw>(31, vi[0] + 13u);
    x.end();
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.lq<kXyzw>(23, vi[6]);
    x.set_vi(6, vi[6] + 1u);
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[30], v[25]));
    x.lq<kZw>(30, vi[0] + 15u);
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[25], v[31]));
    x.sq<kXyzw>(26, vi[7] + l.st0_out);
    x.end();
    lower_pair(x, [&] { x.set_vi(15, lane_bits(v[20], kLaneW)); });
    lower_pair(x, [&] {
        if (l.header) x.isw_x(14, vi[7]);
    });
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[12])); });
    x.begin();
    x.vf_mac<kW>(25, madd(x.acc, v[30], qv(x)));
    x.set_vi(13, x.fmand(vi[13]));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(mul(v[9], bcast(v[13], kLaneX)));
    x.end();
    const bool reject = vi[13] != vi[12];
    x.nop_pair();
    x.nop_pair();
    return reject;
}

}  // namespace mr::vu
