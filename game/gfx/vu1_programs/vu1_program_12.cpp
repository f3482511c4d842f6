// Lit, textured, fogged quads with one normal per quad and one colour per vertex: a header word at
// TOP + 1, records of 14 quadwords from TOP + 2, 14 quadwords per kept quad from TOP + 253 (the
// header word first), the winding test on vertices 0, 1 and 2, one XGKICK of TOP + 252.
#include "game/gfx/vu1_programs/vu1_lit_textured.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"

namespace mr {

namespace {

using namespace vu;

// One quad, from its first pair to the branch slot that keeps or rejects it. True: rejected.
MR_VU_INLINE bool quad(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;
    if (vertex0(x, kQuadLayout)) return true;

    // Vertex 0's colour and output, vertex 1.
    vertex_colour(x, 16);
    for (int k = 0; k < 3; ++k) x.nop_pair();
    vertex_output(x, 4, true);
    lower_pair(x, [&] { divide_by_w(x); });
    lower_pair(x, [&] { x.sq<kXyzw>(26, vi[7] + 3u); });
    if (bounds_and_fog(x, 5, true)) return true;

    // Vertex 1's colour and output, vertex 2.
    vertex_colour(x, 17);
    for (int k = 0; k < 3; ++k) x.nop_pair();
    vertex_output(x, 7, true);
    lower_pair(x, [&] { divide_by_w(x); });
    lower_pair(x, [&] { x.sq<kXyzw>(26, vi[7] + 6u); });
    if (bounds_and_fog(x, 8, true)) return true;

    // Vertex 2's colour and output, vertex 3, the first cross product.
    vertex_colour(x, 18);
    for (int k = 0; k < 7; ++k) x.nop_pair();
    vertex_output(x, 10, false);
    x.begin();
    x.acc_mac<kXyz>(outer(v[16], v[17]));
    divide_by_w(x);
    x.end();
    x.begin();
    x.vf_mac<kXyz>(20, opmsub(x.acc, v[17], v[16]));
    x.sq<kXyzw>(26, vi[7] + 9u);
    x.end();
    if (bounds_and_fog(x, 11, false)) return true;

    // Vertex 3's colour and output; the winding sum of vertices 0, 1 and 2.
    lit_colour(x, [&] { x.set_vi(13, vi[0] + 0x20u); });
    fog_ceiling(x);
    x.begin();
    x.acc_mac<kXyz>(outer(v[17], v[18]));
    x.end();
    chosen_colour(x, true);
    x.begin();
    x.vf_mac<kXyz>(21, opmsub(x.acc, v[18], v[17]));
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[18], v[16]));
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[21]));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(22, opmsub(x.acc, v[16], v[18]));
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[22]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, vmin_ordinary(v[26], x.i));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, ftoi(v[26], 1.0f));
    x.sq<kXyzw>(27, vi[7] + 13u);
    x.end();
    lower_pair(x, [&] { x.sq<kXyzw>(26, vi[7] + 12u); });
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    for (int k = 0; k < 5; ++k) x.nop_pair();
    return winding_branch(x);
}

}  // namespace

bool vu1_program_12(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return run_batch(vu, start, further, out, 2, true, 14, quad);
}

}  // namespace mr
