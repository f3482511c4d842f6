// Lit, textured, fogged triangles with one normal per triangle and one colour per vertex: records
// of 11 quadwords from TOP + 1, 10 quadwords per kept triangle from TOP + 253, the tag's count
// lowered per rejected triangle, one XGKICK of TOP + 252.
#include "game/gfx/vu1_programs/vu1_lit_textured.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"

namespace mr {

namespace {

using namespace vu;

// One triangle, from its first pair to the branch slot that keeps or rejects it. True: rejected.
MR_VU_INLINE bool triangle(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;
    if (vertex0(x, kTriangleLayout)) return true;

    // Vertex 0's colour and output, vertex 1.
    vertex_colour(x, 16);
    for (int k = 0; k < 3; ++k) x.nop_pair();
    vertex_output(x, 3, true);
    lower_pair(x, [&] { divide_by_w(x); });
    lower_pair(x, [&] { x.sq<kXyzw>(26, vi[7] + 2u); });
    if (bounds_and_fog(x, 4, true)) return true;

    // Vertex 1's colour and output, vertex 2, the first cross product.
    vertex_colour(x, 17);
    for (int k = 0; k < 7; ++k) x.nop_pair();
    vertex_output(x, 6, false);
    x.begin();
    x.acc_mac<kXyz>(outer(v[16], v[17]));
    divide_by_w(x);
    x.end();
    x.begin();
    x.vf_mac<kXyz>(20, opmsub(x.acc, v[17], v[16]));
    x.sq<kXyzw>(26, vi[7] + 5u);
    x.end();
    if (bounds_and_fog(x, 7, false)) return true;

    // Vertex 2's colour and output, the winding sum.
    last_vertex_and_winding(x, true, 9, 8);
    x.nop_pair();
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, vi[0] + 0x20u); });
    x.nop_pair();
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    return winding_branch(x);
}

}  // namespace

bool vu1_program_11(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return run_batch(vu, start, further, out, 1, false, 10, triangle);
}

}  // namespace mr
