// Lit, textured, fogged triangles with one normal and one colour per vertex: records of 13
// quadwords from TOP + 1 (positions, normals, colours, a GIF quadword, texture coordinates), 10
// quadwords per kept triangle from TOP + 253, the tag's count lowered per rejected triangle, one
// XGKICK of TOP + 252. A vertex's texture coordinates are stored before its bounds test.
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/gfx/vu1_programs/vu1_smooth_lit.hpp"

namespace mr {

namespace {

using namespace vu;

// The light vector of the next vertex from VF21 while the division runs, the normal after it read
// (4 pairs); the colour of this vertex stored at VI07 + colour_out.
MR_VU_INLINE void next_light_vector(Exec& x, std::uint32_t colour_out, bool next_normal) {
    auto& vi = x.vi;
    light_vector(
        x, [&] { x.sq<kXyzw>(26, vi[7] + colour_out); }, no_step,
        [&] {
            if (next_normal) {
                x.lq<kXyzw>(21, vi[4]);
                x.set_vi(4, vi[4] + 1u);
            }
        });
}

// The texture coordinates times Q (the next ones read when asked).
MR_VU_INLINE void project_st(Exec& x, bool next_st) {
    x.begin();
    x.vf_mac<kXyz>(26, mul(x.vf[23], qv(x)));
    if (next_st) {
        x.lq<kXyzw>(23, x.vi[6]);
        x.set_vi(6, x.vi[6] + 1u);
    }
    x.end();
}

// The fog base into ACC.w.
MR_VU_INLINE void fog_base(Exec& x) {
    x.begin();
    x.acc_mac<kW>(mul(x.vf[0], bcast(x.vf[19], kLaneW)));
    x.end();
}

// The two subtractions of the bounds test, the second with the texture coordinates' store, then
// the decision (11 pairs with 4 pads). True: outside.
MR_VU_INLINE bool bounds_after_st(Exec& x, std::uint32_t st_out) {
    auto& v = x.vf;
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[30], v[25]));
    x.lq<kZw>(30, x.vi[0] + 15u);
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[25], v[31]));
    x.sq<kXyzw>(26, x.vi[7] + st_out);
    x.end();
    return bounds_decide(x, 4);
}

// One triangle, from its first pair to the branch slot that keeps or rejects it. True: rejected.
MR_VU_INLINE bool triangle(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;

    // Vertex 0, its texture coordinates and its light vector.
    lower_pair(x, [&] { x.set_vi(12, vi[0] + 0xD0u); });
    lower_pair(x, [&] { x.lq<kXyz>(20, vi[8]); });
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.lq<kXyzw>(23, vi[8] + 9u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.set_vi(4, vi[8] + 3u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.lq<kXyz>(21, vi[4]);
    x.set_vi(4, vi[4] + 1u);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.set_vi(5, vi[8] + 6u);
    x.end();
    lower_pair(x, [&] {
        x.lq<kXyzw>(22, vi[5]);
        x.set_vi(5, vi[5] + 1u);
    });
    lower_pair(x, [&] { x.sq<kXyzw>(23, vi[7]); });
    lower_pair(x, [&] { x.set_vi(6, vi[8] + 10u); });
    light_vector(
        x,
        [&] {
            x.lq<kXyzw>(23, vi[6]);
            x.set_vi(6, vi[6] + 1u);
        },
        [&] { x.lq<kXyzw>(20, vi[8] + 1u); },
        [&] {
            x.lq<kXyzw>(21, vi[4]);
            x.set_vi(4, vi[4] + 1u);
        });
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.set_vi(3, vi[8] + 2u);
    x.end();
    lower_pair(x, [&] { x.set_vi(8, vi[8] + 13u); });
    lower_pair(x, [&] { x.set_vi(10, vi[10] - 1u); });
    lower_pair(x, [&] { x.lq<kXyzw>(30, vi[0] + 12u); });
    project_vertex(x);
    project_st(x, true);
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[30], v[25]));
    x.lq<kZw>(30, vi[0] + 15u);
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[25], v[31]));
    x.sq<kXyzw>(26, vi[7] + 1u);
    x.end();
    lower_pair(x, [&] { x.set_vi(13, vi[12]); });
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    x.begin();
    x.vf_mac<kW>(25, madd(x.acc, v[30], qv(x)));
    x.set_vi(13, x.fmand(vi[13]));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(mul(v[9], bcast(v[13], kLaneX)));
    x.set_vi(15, lane_bits(v[20], kLaneW));
    x.end();
    const bool outside0 = vi[13] != vi[12];
    x.nop_pair();
    x.nop_pair();
    if (outside0) return true;

    // Vertex 0's colour and output, vertex 1, its texture coordinates and light vector.
    vertex_colour(x, 16);
    vertex_output(x, 3, true);
    next_light_vector(x, 2, true);
    lower_pair(x, [&] { x.lq<kXyzw>(30, vi[0] + 12u); });
    project_vertex(x);
    project_st(x, true);
    fog_base(x);
    if (bounds_after_st(x, 4)) return true;

    // Vertex 1's colour and output, vertex 2, its texture coordinates and light vector, the first
    // cross product.
    vertex_colour(x, 17);
    vertex_output(x, 6, false);
    next_light_vector(x, 5, false);
    x.begin();
    x.acc_mac<kXyz>(outer(v[16], v[17]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(13, vmax_zero(v[13]));
    x.lq<kXyzw>(30, vi[0] + 12u);
    x.end();
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(20, opmsub(x.acc, v[17], v[16]));
    x.lq<kXyzw>(31, vi[0] + 13u);
    x.end();
    project_st(x, false);
    fog_base(x);
    if (bounds_after_st(x, 7)) return true;

    // Vertex 2's colour and output, the winding sum.
    last_vertex_and_winding(x, false, 9, 8);
    return winding_test(x);
}

}  // namespace

bool vu1_program_15(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return run_batch(vu, start, further, out, 1, false, 10, triangle);
}

}  // namespace mr
