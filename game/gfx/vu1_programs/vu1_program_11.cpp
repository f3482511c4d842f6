// Lit, textured, fogged triangles with one normal per triangle and one colour per vertex: records
// of 11 quadwords from TOP + 1, 10 quadwords per kept triangle from TOP + 253, the tag's count
// lowered per rejected triangle, one XGKICK of TOP + 252.
#include "game/gfx/vu1_programs/vu1_lit_textured.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"

namespace mr {

namespace {

using namespace vu;

// One triangle, from its first pair to the branch slot that keeps or rejects it. True: rejected.
bool triangle(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;
    // Vertex 0 and the light vector.
    lower_pair(x, [&] { x.set_vi(3, vi[8]); });
    lower_pair(x, [&] { x.lq<kXyz>(20, vi[3]); });
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.set_vi(4, vi[3] + 4u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.lq<kXyzw>(23, vi[3] + 7u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.lq<kXyzw>(21, vi[3] + 3u);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.lq<kXyzw>(22, vi[3] + 4u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(mul(v[5], bcast(v[21], kLaneX)));
    divide_by_w(x);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[6], bcast(v[21], kLaneY)));
    x.sq<kXyzw>(23, vi[7]);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[7], bcast(v[21], kLaneZ)));
    x.set_vi(5, vi[3] + 5u);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(13, madd(x.acc, v[8], bcast(v[0], kLaneW)));
    x.set_vi(8, vi[3] + 11u);
    x.end();
    lower_pair(x, [&] { x.lq<kXyzw>(23, vi[3] + 8u); });
    lower_pair(x, [&] { x.set_vi(6, vi[3] + 9u); });
    lower_pair(x, [&] { x.set_vi(10, vi[10] - 1u); });
    lower_pair(x, [&] { x.lq<kXyzw>(20, vi[3] + 1u); });
    lower_pair(x, [&] { x.set_vi(3, vi[3] + 2u); });
    lower_pair(x, [&] { x.set_vi(12, vi[0] + 0xD0u); });
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(13, vmax(v[13], bcast(v[0], kLaneX)));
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
    x.sq<kXyzw>(26, vi[7] + 1u);
    x.end();
    lower_pair(x, [&] { x.set_vi(15, lane_bits(v[20], kLaneW)); });
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[12])); });
    x.begin();
    x.vf_mac<kW>(25, madd(x.acc, v[30], qv(x)));
    x.set_vi(13, x.fmand(vi[13]));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(mul(v[9], bcast(v[13], kLaneX)));
    x.end();
    bool reject = vi[13] != vi[12];
    x.nop_pair();
    x.nop_pair();
    if (reject) return true;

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
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[10], bcast(v[13], kLaneY)));
    x.vf_put<kXyzw>(26, v[22]);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[11], bcast(v[13], kLaneZ)));
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(14, madd(x.acc, v[12], bcast(v[13], kLaneW)));
    x.i = 255.0f;
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmin(v[25], iv(x)));
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[17], v[25]));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(26, mul(v[22], bcast(v[30], kLaneZ)));
    const bool unlit = vi[15] != vi[0];
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmax(v[25], bcast(v[0], kLaneX)));
    x.end();
    if (!unlit) {
        x.begin();
        x.vf_mac<kXyz>(26, mul(v[14], v[22]));
        x.end();
    }
    x.begin();
    x.vf_mac<kXyz>(21, opmsub(x.acc, v[25], v[17]));
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[25], v[16]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, vmin(v[26], iv(x)));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[21]));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(22, opmsub(x.acc, v[16], v[25]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, ftoi(v[26], 1.0f));
    x.sq<kXyzw>(27, vi[7] + 9u);
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[22]));
    x.sq<kXyzw>(26, vi[7] + 8u);
    x.end();
    x.nop_pair();
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, vi[0] + 0x20u); });
    x.nop_pair();
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    reject = vi[13] != vi[0];
    x.nop_pair();
    x.nop_pair();
    return reject;
}

}  // namespace

bool vu1_program_11(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    if (!starts_program(start)) return false;
    Exec x(vu);
    auto& vi = x.vi;
    lower_pair(x, [&] { x.set_vi(1, vu.top); });
    lower_pair(x, [&] { x.set_vi(2, vi[1] + 252u); });
    lower_pair(x, [&] { x.ilw(11, vi[1], 0); });
    lower_pair(x, [&] { x.set_vi(10, vi[0] + 0x7FFFu); });
    lower_pair(x, [&] { x.set_vi(9, vi[10] + 1u); });
    lower_pair(x, [&] { x.set_vi(10, vi[11] & vi[10]); });
    lower_pair(x, [&] { x.lq<kXyzw>(13, vi[1]); });
    lower_pair(x, [&] { x.sq<kXyzw>(13, vi[2]); });
    lower_pair(x, [&] { x.set_vi(7, vi[2] + 1u); });
    lower_pair(x, [&] { x.set_vi(8, vi[1] + 1u); });
    bool again;
    do {
        if (triangle(x)) {
            lower_pair(x, [&] { x.set_vi(11, vi[11] - 1u); });
            x.nop_pair();
        } else {
            x.nop_pair();
            lower_pair(x, [&] { x.set_vi(7, vi[7] + 10u); });
        }
        again = vi[10] != vi[0];
        x.nop_pair();
        x.nop_pair();
    } while (again);
    lower_pair(x, [&] { x.isw_x(11, vi[2]); });
    for (int k = 0; k < 4; ++k) x.nop_pair();
    x.begin();
    x.xgkick(2, further, out);
    x.end();
    x.nop_pair();
    x.finish();
    return true;
}

}  // namespace mr
