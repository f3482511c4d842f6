// Flat-lit, fogged quads with a colour per corner: the PRIM word at TOP + 1, records of 9
// quadwords from TOP + 2 (corners P0 to P3, the flag word in P1's w, the face normal, four
// colours), 9 quadwords per kept quad from TOP + 253 (the PRIM word, then RGBAQ and XYZF2 per
// corner), the tag's count lowered per dropped quad, one XGKICK of TOP + 252. The back-face test
// takes the first triangle (P0, P1, P2) only.
#include "game/gfx/vu1_programs/vu1_flat_lit.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"

namespace mr {

namespace {

using namespace vu;

// Once corner k (1 to 3) is transformed and divided: its projection, bounds test and fog, the
// first light colour product, `pads` and the drop branch (12 + pads pairs). True: outside.
MR_VU_INLINE bool corner_test(Exec& x, int pads) {
    auto& v = x.vf;
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.lq<kXyzw>(30, x.vi[0] + 12u);
    x.end();
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[30], v[25]));
    x.lq<kZw>(30, x.vi[0] + 15u);
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[25], v[31]));
    x.end();
    const auto light_colour = [&] {
        x.begin();
        x.acc_mac<kXyzw>(mul(v[9], bcast(v[13], kLaneX)));
        x.end();
    };
    return corner_decide(x, light_colour, pads);
}

// The next corner's colour.
MR_VU_INLINE void next_colour(Exec& x) {
    lower_pair(x, [&] {
        x.lq<kXyzw>(22, x.vi[5]);
        x.set_vi(5, x.vi[5] + 1u);
    });
}

// One quad, from its first pair to the branch slot that keeps or drops it. True: dropped.
MR_VU_INLINE bool quad(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;

    // The PRIM word, corner P0, the light vector, P0's test.
    lower_pair(x, [&] { x.set_vi(12, vi[0] + 0xD0u); });
    lower_pair(x, [&] { x.isw_x(14, vi[7]); });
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
    x.lq<kXyzw>(21, vi[4]);
    x.set_vi(4, vi[4] + 1u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    x.lq<kXyzw>(20, vi[3]);
    x.set_vi(3, vi[3] + 1u);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.set_vi(5, vi[8] + 5u);
    x.end();
    light_vector(
        x,
        [&] {
            x.lq<kXyzw>(22, vi[5]);
            x.set_vi(5, vi[5] + 1u);
        },
        [&] { x.set_vi(8, vi[8] + 9u); }, [&] { x.set_vi(10, vi[10] - 1u); });
    x.begin();
    x.vf_put<kXyzw>(13, vmax_zero(v[13]));
    x.lq<kXyzw>(30, vi[0] + 12u);
    x.end();
    x.begin_waitq();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.lq<kXyzw>(31, vi[0] + 13u);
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
    if (corner_decide(x, light_colour, 5)) return true;

    // P0's colour and XYZF, corner P1.
    flat_colour(x, 16, true);
    flat_output(x, 2, true);
    lower_pair(x, [&] { divide_by_w(x); });
    lower_pair(x, [&] { x.sq<kXyzw>(26, vi[7] + 1u); });
    next_colour(x);
    if (corner_test(x, 4)) return true;

    // P1's colour and XYZF (also in P2's slot), corner P2.
    flat_colour(x, 17, false);
    flat_output(x, 4, true);
    lower_pair(x, [&] { divide_by_w(x); });
    lower_pair(x, [&] { x.sq<kXyzw>(26, vi[7] + 3u); });
    lower_pair(x, [&] { x.sq<kXyzw>(27, vi[7] + 6u); });
    next_colour(x);
    if (corner_test(x, 3)) return true;

    // P2's colour and XYZF, corner P3, the first cross product.
    flat_colour(x, 18, false);
    flat_output(x, 6, false);
    lower_pair(x, [&] { divide_by_w(x); });
    x.begin();
    x.acc_mac<kXyz>(outer(v[16], v[17]));
    x.sq<kXyzw>(26, vi[7] + 5u);
    x.end();
    x.begin();
    x.vf_mac<kXyz>(20, opmsub(x.acc, v[17], v[16]));
    x.lq<kXyzw>(22, vi[5]);
    x.set_vi(5, vi[5] + 1u);
    x.end();
    if (corner_test(x, 8)) return true;

    // P3's colour and XYZF, the area sum of P0, P1 and P2.
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[10], bcast(v[13], kLaneY)));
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
    x.end();
    x.begin();
    x.vf_mac<kXyz>(26, mul(v[22], bcast(v[30], kLaneZ)));
    const bool unlit = vi[15] != vi[0];
    x.end();
    x.begin();
    {
        const __m128 u = vmax_zero(v[25]);
        x.vf_put<kW>(26, v[22]);
        x.vf_put<kW>(25, u);
    }
    x.end();
    if (!unlit) {
        x.begin();
        x.vf_mac<kXyz>(26, mul(v[14], v[22]));
        x.end();
    }
    x.begin();
    x.acc_mac<kXyz>(outer(v[17], v[18]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, vmin_ordinary(v[26], x.i));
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
    x.begin();
    x.vf_put<kXyzw>(26, ftoi(v[26], 1.0f));
    x.sq<kXyzw>(27, vi[7] + 8u);
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[22]));
    x.sq<kXyzw>(26, vi[7] + 7u);
    x.end();
    lower_pair(x, [&] { x.set_vi(13, vi[0] + 0x20u); });
    x.nop_pair();
    x.nop_pair();
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    x.nop_pair();
    x.nop_pair();
    const bool back = vi[13] != vi[0];
    x.nop_pair();
    x.nop_pair();
    return back;
}

}  // namespace

bool vu1_program_10(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return run_batch(vu, start, further, out, 2, true, 9, quad);
}

}  // namespace mr
