// Lit, fogged triangles with one normal and one colour per vertex, no texture: records of 9
// quadwords from TOP + 1 (positions, normals, colours), 6 quadwords per kept triangle from
// TOP + 253, the tag's count lowered per rejected triangle, one XGKICK of TOP + 252. Each vertex
// forms its own light vector while the one before it is output.
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/gfx/vu1_programs/vu1_smooth_lit.hpp"

namespace mr {

namespace {

using namespace vu;

// One triangle, from its first pair to the branch slot that keeps or rejects it. True: rejected.
MR_VU_INLINE bool triangle(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;

    // Vertex 0 and its light vector.
    lower_pair(x, [&] { x.set_vi(12, vi[0] + 0xD0u); });
    x.nop_pair();
    lower_pair(x, [&] { x.lq<kXyz>(20, vi[8]); });
    lower_pair(x, [&] { x.set_vi(4, vi[8] + 3u); });
    lower_pair(x, [&] { x.set_vi(5, vi[8] + 6u); });
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.lq<kXyz>(21, vi[4]);
    x.set_vi(4, vi[4] + 1u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.lq<kXyzw>(22, vi[5]);
    x.set_vi(5, vi[5] + 1u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.set_vi(10, vi[10] - 1u);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.set_vi(3, vi[8] + 2u);
    x.end();
    lower_pair(x, [&] { x.lq<kXyzw>(20, vi[8] + 1u); });
    lower_pair(x, [&] { x.set_vi(8, vi[8] + 9u); });
    light_vector(x, no_step, no_step, [&] {
        x.lq<kXyzw>(21, vi[4]);
        x.set_vi(4, vi[4] + 1u);
    });
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.lq<kXyzw>(30, vi[0] + 12u);
    x.end();
    project_vertex(x);
    if (vertex_bounds(x, 2)) return true;

    // Vertex 0's colour: the lit colour twice, the flag word once the vertex is in.
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[10], bcast(v[13], kLaneY)));
    x.vf_put<kXyzw>(16, v[25]);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[11], bcast(v[13], kLaneZ)));
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(14, madd(x.acc, v[12], bcast(v[13], kLaneW)));
    x.i = 255.0f;
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmin_ordinary(v[25], x.i));
    x.set_vi(15, lane_bits(v[20], kLaneW));
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(14, madd(x.acc, v[12], bcast(v[13], kLaneW)));
    x.vf_put<kXyzw>(26, v[22]);
    x.end();
    chosen_colour(x, true);
    for (int k = 0; k < 3; ++k) x.nop_pair();

    // Vertex 0's output, vertex 1 and its light vector.
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, vmin_ordinary(v[26], x.i));
    x.lq<kXyzw>(22, vi[5]);
    x.set_vi(5, vi[5] + 1u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.sq<kXyzw>(27, vi[7] + 1u);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.lq<kXyzw>(20, vi[3]);
    x.set_vi(3, vi[3] + 1u);
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, ftoi(v[26], 1.0f));
    x.end();
    light_vector(
        x, [&] { x.sq<kXyzw>(26, vi[7]); },
        [&] {
            x.lq<kXyzw>(21, vi[4]);
            x.set_vi(4, vi[4] + 1u);
        },
        no_step);
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.lq<kXyzw>(30, vi[0] + 12u);
    x.end();
    project_vertex(x);
    if (vertex_bounds(x, 5)) return true;

    // Vertex 1's colour, its output, vertex 2 and its light vector, the first cross product.
    vertex_colour(x, 17);
    vertex_output(x, 3, false);
    light_vector(
        x, [&] { x.sq<kXyzw>(26, vi[7] + 2u); }, no_step, no_step);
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
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.end();
    if (vertex_bounds(x, 4)) return true;

    // Vertex 2's colour and output, the winding sum.
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[10], bcast(v[13], kLaneY)));
    x.vf_put<kXyzw>(26, v[22]);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[11], bcast(v[13], kLaneZ)));
    x.i = 255.0f;
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(14, madd(x.acc, v[12], bcast(v[13], kLaneW)));
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmin_ordinary(v[25], x.i));
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[17], v[25]));
    x.end();
    chosen_colour(x, true);
    winding_sum(x, 5, 4);
    return winding_test(x);
}

}  // namespace

bool vu1_program_13(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return run_batch(vu, start, further, out, 1, false, 6, triangle);
}

}  // namespace mr
