// Flat-lit, fogged, untextured quads with one normal and one colour per quad: a header word at
// TOP + 1, records of 6 quadwords from TOP + 2, 6 quadwords per kept quad from TOP + 253 (the
// header word, the colour, four positions), the winding test on vertices 0, 1 and 2, one XGKICK
// of TOP + 252.
#include "game/gfx/vu1_programs/vu1_lit_quads.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"

namespace mr {

namespace {

using namespace vu;

// Vertex 1 or 2 (k) after its bounds test: the clamped fog, the copy for the winding test, its
// output and the next position's transform, up to the next bounds test (16 or 21 pairs).
MR_VU_INLINE void output_and_next(Exec& x, int k) {
    auto& v = x.vf;
    auto& vi = x.vi;
    x.begin();
    x.vf_put<kW>(25, vmin_ordinary(v[25], x.i));
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmax_zero(v[25]));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.vf_put<kXyzw>(16 + k, v[25]);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    if (k == 1) {
        x.lq<kXyzw>(20, vi[3]);
        x.set_vi(3, vi[3] + 1u);
    }
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.end();
    if (k == 1) {
        lower_pair(x, [&] { x.sq<kXyzw>(27, vi[7] + 3u); });
        lower_pair(x, [&] { divide_by_w(x); });
        for (int p = 0; p < 7; ++p) x.nop_pair();
    } else {
        x.begin();
        x.acc_mac<kXyz>(outer(v[16], v[17]));
        x.end();
        x.begin();
        x.vf_mac<kXyz>(20, opmsub(x.acc, v[17], v[16]));
        x.sq<kXyzw>(27, vi[7] + 4u);
        x.end();
        lower_pair(x, [&] { divide_by_w(x); });
        for (int p = 0; p < 11; ++p) x.nop_pair();
    }
}

// One quad, from its first pair to the branch slot that keeps or rejects it. True: rejected.
MR_VU_INLINE bool quad(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;
    if (quad_vertex0(x, false)) return true;

    // The quad's colour; vertex 0's output, vertex 1.
    vertex_colour(x, 16);
    for (int k = 0; k < 3; ++k) x.nop_pair();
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
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.lq<kXyzw>(20, vi[3]);
    x.set_vi(3, vi[3] + 1u);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, ftoi(v[26], 1.0f));
    x.sq<kXyzw>(27, vi[7] + 2u);
    x.end();
    lower_pair(x, [&] { divide_by_w(x); });
    lower_pair(x, [&] { x.sq<kXyzw>(26, vi[7] + 1u); });
    if (quad_bounds(x, false, false)) return true;

    // Vertices 1 and 2: output and the next position.
    output_and_next(x, 1);
    if (quad_bounds(x, false, false)) return true;
    output_and_next(x, 2);
    if (quad_bounds(x, false, false)) return true;

    // Vertex 3's output; the winding sum of vertices 0, 1 and 2.
    x.begin();
    x.vf_put<kW>(25, vmin_ordinary(v[25], x.i));
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[17], v[18]));
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmax_zero(v[25]));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(21, opmsub(x.acc, v[18], v[17]));
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[18], v[16]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[21]));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(22, opmsub(x.acc, v[16], v[18]));
    x.end();
    lower_pair(x, [&] { x.sq<kXyzw>(27, vi[7] + 5u); });
    for (int k = 0; k < 7; ++k) x.nop_pair();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[22]));
    x.set_vi(13, vi[0] + 0x20u);
    x.end();
    for (int k = 0; k < 3; ++k) x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    return winding_branch(x);
}

}  // namespace

bool vu1_program_02(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return run_batch(vu, start, further, out, 2, true, 6, quad);
}

}  // namespace mr
