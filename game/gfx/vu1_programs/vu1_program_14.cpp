// Smooth-lit, fogged, untextured quads with a normal and a colour per vertex: a header word at
// TOP + 1, records of 12 quadwords from TOP + 2, 9 quadwords per kept quad from TOP + 253 (the
// header word, then colour and position per vertex), the winding test on vertices 0, 1 and 3, one
// XGKICK of TOP + 252.
#include "game/gfx/vu1_programs/vu1_lit_quads.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"

namespace mr {

namespace {

using namespace vu;

// The output of vertex k (colour at VI07 + 2k + 1, position at + 2k + 2) with colour k + 1 read,
// the transform of the next position and the light vector of the next normal (11 pairs).
MR_VU_INLINE void output_and_next(Exec& x, std::uint32_t k, bool next_position, bool next_normal) {
    auto& v = x.vf;
    auto& vi = x.vi;
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.lq<kXyzw>(22, vi[5]);
    x.set_vi(5, vi[5] + 1u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, vmin_ordinary(v[26], x.i));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    if (next_position) {
        x.lq<kXyzw>(20, vi[3]);
        x.set_vi(3, vi[3] + 1u);
    }
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, ftoi(v[26], 1.0f));
    x.sq<kXyzw>(27, vi[7] + 2 * k + 2);
    x.end();
    light_vector(
        x, [&] { x.sq<kXyzw>(26, vi[7] + 2 * k + 1); }, no_step,
        [&] {
            if (next_normal) {
                x.lq<kXyzw>(21, vi[4]);
                x.set_vi(4, vi[4] + 1u);
            }
        });
}

// One quad, from its first pair to the branch slot that keeps or rejects it. True: rejected.
MR_VU_INLINE bool quad(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;
    if (quad_vertex0(x, true)) return true;

    // Vertices 0 and 1: colour, output, the next position and light vector, the next bounds test.
    for (std::uint32_t k = 0; k < 2; ++k) {
        vertex_colour(x, static_cast<int>(16 + k), false);
        output_and_next(x, k, true, true);
        for (int p = 0; p < 5; ++p) x.nop_pair();
        if (quad_bounds(x, true, true)) return true;
    }

    // Vertex 2: colour and output, vertex 3's transform and light vector, the first cross product.
    vertex_colour(x, 18, false);
    output_and_next(x, 2, false, false);
    x.begin();
    x.acc_mac<kXyz>(outer(v[16], v[17]));
    x.end();
    for (int p = 0; p < 6; ++p) x.nop_pair();
    if (bounds_test(
            x, true, [&] { clamp_light(x); }, [&] { x.vf_mac<kXyz>(20, opmsub(x.acc, v[17], v[16])); },
            no_step, no_step, [&] { light_x(x); }))
        return true;

    // Vertex 3's colour and output; the winding sum of vertices 0, 1 and 3.
    last_vertex_and_winding(x, false, 8, 7);
    lower_pair(x, [&] { x.set_vi(13, vi[0] + 0x20u); });
    for (int p = 0; p < 4; ++p) x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    return winding_branch(x);
}

}  // namespace

bool vu1_program_14(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return run_batch(vu, start, further, out, 2, true, 9, quad);
}

}  // namespace mr
