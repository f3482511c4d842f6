// Flat-shaded, lit, fogged triangles: records of 5 quadwords from TOP + 1 (corners A, B and C, the
// face normal, the colour; the flag word in B's w), 4 quadwords per kept triangle from TOP + 253
// (RGBAQ, three XYZF2), the tag's count lowered per dropped triangle, one XGKICK of TOP + 252.
// The light vector is formed once per triangle, while corner A's division runs.
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/gfx/vu1_programs/vu1_flat_lit.hpp"

namespace mr {

namespace {

using namespace vu;

// One triangle, from its first pair to the branch slot that keeps or drops it. True: dropped.
MR_VU_INLINE bool triangle(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;

    // Corner A, the light vector, A's bounds test and fog.
    lower_pair(x, [&] { x.set_vi(12, vi[0] + 0xD0u); });
    lower_pair(x, [&] { x.set_vi(3, vi[8]); });
    lower_pair(x, [&] {
        x.lq<kXyzw>(20, vi[3]);
        x.set_vi(3, vi[3] + 1u);
    });
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.set_vi(4, vi[8] + 4u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.lq<kXyzw>(21, vi[8] + 3u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.lq<kXyzw>(20, vi[3]);
    x.set_vi(3, vi[3] + 1u);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.lq<kXyzw>(22, vi[4]);
    x.end();
    light_vector(
        x, [&] { x.set_vi(8, vi[8] + 5u); }, [&] { x.set_vi(5, vi[8]); }, [&] { x.set_vi(10, vi[10] - 1u); });
    x.begin();
    x.vf_put<kXyzw>(13, vmax_zero(v[13]));
    x.lq<kXyzw>(30, vi[0] + 12u);
    x.end();
    x.begin();
    x.vf_put<kXyzw>(13, vmax_zero(v[13]));
    x.lq<kXyzw>(31, vi[0] + 13u);
    x.end();
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[30], v[25]));
    x.lq<kZw>(30, vi[0] + 15u);
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[25], v[31]));
    x.end();
    const auto light_colour = [&] {
        x.begin();
        x.acc_mac<kXyzw>(mul(v[9], bcast(v[13], kLaneX)));
        x.end();
    };
    if (corner_decide(x, light_colour, 6)) return true;

    // The light colour, A's colour and XYZF, corner B's transform and test.
    flat_colour(x);
    flat_output(x, 1, true);
    lower_pair(x, [&] { divide_by_w(x); });
    lower_pair(x, [&] { x.sq<kXyzw>(26, vi[7]); });
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.lq<kXyzw>(30, vi[0] + 12u);
    x.end();
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[30], v[25]));
    x.lq<kW>(30, vi[0] + 15u);
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[25], v[31]));
    x.end();
    if (corner_decide(
            x, [] {}, 5))
        return true;

    // B's XYZF, corner C's transform and test, the first cross product.
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.vf_put<kXyzw>(17, v[25]);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.end();
    x.begin();
    x.vf_put<kW>(17, vmin_ordinary(v[17], x.i));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.end();
    x.begin();
    x.vf_put<kW>(17, vmax_zero(v[17]));
    divide_by_w(x);
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[16], v[17]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[17], 16.0f));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(20, opmsub(x.acc, v[17], v[16]));
    x.end();
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.lq<kXyzw>(30, vi[0] + 12u);
    x.end();
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[30], v[25]));
    x.lq<kW>(30, vi[0] + 15u);
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[25], v[31]));
    x.sq<kXyzw>(27, vi[7] + 2u);
    x.end();
    const auto first_product = [&] {
        x.begin();
        x.acc_mac<kXyz>(outer(v[17], v[25]));
        x.end();
    };
    if (corner_decide(x, first_product, 15)) return true;

    // C's XYZF and the area sum.
    return area_test(x, 3);
}

}  // namespace

bool vu1_program_00(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return run_batch(vu, start, further, out, 1, false, 4, triangle);
}

}  // namespace mr
