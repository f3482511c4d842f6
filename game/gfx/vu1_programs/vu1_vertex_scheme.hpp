#pragma once
// The per-vertex scheme of the lit model programs 04 to 09, pair for pair as their microprograms
// run it: a record's first vertex with its light terms (29 pairs up to its test's branch slot),
// then per further vertex the colour and output of the one before, its own transform, division,
// guard test and fog, and last the colour of the final vertex with the facing test. What differs
// between the six (record and output layout, light per vertex or per primitive, colour per vertex
// or once, texture coordinates, where the program waits for Q and how many pairs each stretch
// takes) is one `VertexScheme` row; a program's unit instantiates `run_vertex_scheme` with it.
//
// Registers: VI03 positions, VI04 normals, VI05 the copied quadword or the colours, VI06 texture
// coordinates, VI07 output, VI08 the record, VI10 records left, VI11 the count word, VI12 0xD0,
// VI13 tests, VI14 the PRIM word, VI15 the unlit flag; VF13 light terms, VF14 lit colour, VF16 to
// VF18 projected vertices, VF20 position, VF21 normal, VF22 colour, VF23 copied quadword then
// texture coordinates, VF25 vertex, VF26 ST or colour, VF27 XYZF, VF28 the second compare, VF30
// and VF31 the guard box and scales.

#include "game/gfx/vu1_programs/vu1_batch.hpp"

namespace mr::vu {

struct VertexScheme {
    std::uint32_t vertices;      // 3 (triangles) or 4 (quads, with the PRIM word at TOP + 1)
    bool normal_per_vertex;      // light terms at every vertex, else once at vertex A
    bool colour_per_vertex;      // a colour per vertex through VI05, else one per primitive
    bool colour_once;            // the colour made once at A and stored for all vertices
    bool textured;               // a copied quadword and texture coordinates
    std::uint32_t first_record;  // from TOP
    std::uint32_t record;        // quadwords per record
    std::uint32_t normal;        // record offsets: the (first) normal,
    std::uint32_t colour;        // the (first) colour,
    std::uint32_t vi05;          // what VI05 points at (copied quadword, colours or next record),
    std::uint32_t st;            // the first texture coordinate
    std::uint32_t output;        // output quadwords per kept primitive
    std::uint32_t copy_out;      // output offsets: the copied quadword,
    std::uint32_t stride;        // quadwords per vertex,
    std::uint32_t st_out;        // the first vertex's ST, RGBAQ and XYZF2
    std::uint32_t rgba_out;
    std::uint32_t xyzf_out;
    bool waitq[4];             // the vertex's MULq waits for the division
    std::uint32_t pad_div[4];  // empty pairs between a vertex's division and its MULq
    std::uint32_t pad_out[4];  // empty pairs between the colour before it and its transform
    std::uint32_t pad_facing;  // empty pairs before the facing test's flag read
};

namespace scheme {

// Pairs that are NOP in both halves.
MR_VU_INLINE void pads(Exec& x, std::uint32_t n) { x.nop_pairs(n); }

MR_VU_INLINE std::uint32_t rgba_at(const VertexScheme& s, std::uint32_t k) {
    return s.rgba_out + s.stride * k;
}
MR_VU_INLINE std::uint32_t xyzf_at(const VertexScheme& s, std::uint32_t k) {
    return s.xyzf_out + s.stride * k;
}
MR_VU_INLINE std::uint32_t st_at(const VertexScheme& s, std::uint32_t k) { return s.st_out + s.stride * k; }

// The guard test, fog and the first light-colour term, from the pair after the MULq to the test's
// branch slot. `last` loads no next texture coordinate; `ambient_first` makes the ACC = VF09 x
// VF13.x step (vertex A of every program, every vertex but in 04). True: the primitive is dropped.
template <const VertexScheme& S>
MR_VU_INLINE bool guard_and_fog(Exec& x, std::uint32_t k, bool last, bool light_max, bool ambient_first,
                                bool delay_count) {
    auto& v = x.vf;
    auto& vi = x.vi;
    x.begin();
    if (light_max) x.vf_put<kXyzw>(13, vmax_zero(v[13]));
    x.lq<kXyzw>(30, vi[0] + 12u);
    x.end();
    x.begin();
    if constexpr (S.textured) {
        x.vf_mac<kXyz>(26, mul(v[23], qv(x)));
        if (!last) {
            x.lq<kXyzw>(23, vi[6]);
            x.set_vi(6, vi[6] + 1u);
        }
    }
    x.end();
    x.begin();
    x.acc_mac<kW>(mul(v[0], bcast(v[19], kLaneW)));
    x.lq<kXyzw>(31, vi[0] + 13u);
    x.end();
    x.begin();
    x.vf_mac<kXyw>(0, sub(v[30], v[25]));
    if (S.colour_once && k > 0)
        x.lq<kW>(30, vi[0] + 15u);
    else
        x.lq<kZw>(30, vi[0] + 15u);
    x.end();
    x.begin();
    x.vf_mac<kXyw>(28, sub(v[25], v[31]));
    if constexpr (S.textured) x.sq<kXyzw>(26, vi[7] + st_at(S, k));
    x.end();
    pads(x, 2);
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[12])); });
    x.begin();
    x.set_vi(13, x.fmand(vi[13]));
    x.vf_mac<kW>(25, madd(x.acc, v[30], qv(x)));
    x.end();
    x.begin();
    if (ambient_first) x.acc_mac<kXyzw>(mul(v[9], bcast(v[13], kLaneX)));
    const bool drop = vi[13] != vi[12];
    x.end();
    if (delay_count) {
        lower_pair(x, [&] { x.set_vi(10, vi[10] - 1u); });
    } else {
        pads(x, 1);
    }
    return drop;
}

// Vertex A and the primitive's light terms (29 pairs). True: dropped.
template <const VertexScheme& S>
MR_VU_INLINE bool vertex_a(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;
    lower_pair(x, [&] { x.set_vi(3, vi[8] + 1u); });
    lower_pair(x, [&] { x.set_vi(4, vi[8] + S.normal); });
    lower_pair(x, [&] { x.lq<kXyz>(20, vi[8]); });
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    if (S.normal_per_vertex)
        x.lq<kXyz>(21, vi[4]);
    else
        x.lq<kXyzw>(21, vi[4]);
    x.set_vi(4, vi[4] + 1u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    x.set_vi(5, vi[8] + S.vi05);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    if constexpr (S.textured) x.lq<kXyzw>(23, vi[5]);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    x.lq<kXyzw>(20, vi[3]);
    x.set_vi(3, vi[3] + 1u);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(mul(v[5], bcast(v[21], kLaneX)));
    divide_by_w(x);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[6], bcast(v[21], kLaneY)));
    if constexpr (S.textured) x.sq<kXyzw>(23, vi[7] + S.copy_out);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[7], bcast(v[21], kLaneZ)));
    if constexpr (S.vertices == 4) x.isw_x(14, vi[7]);
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(13, madd(x.acc, v[8], bcast(v[0], kLaneW)));
    if constexpr (S.normal_per_vertex) {
        x.lq<kXyzw>(21, vi[4]);
        x.set_vi(4, vi[4] + 1u);
    }
    x.end();
    lower_pair(x, [&] {
        if constexpr (S.colour_per_vertex) {
            x.lq<kXyzw>(22, vi[5]);
            x.set_vi(5, vi[5] + 1u);
        } else {
            x.lq<kXyzw>(22, vi[8] + S.colour);
        }
    });
    lower_pair(x, [&] {
        if constexpr (S.textured) x.set_vi(6, vi[8] + S.st);
    });
    lower_pair(x, [&] {
        if constexpr (S.textured) {
            x.lq<kXyzw>(23, vi[6]);
            x.set_vi(6, vi[6] + 1u);
        }
    });
    lower_pair(x, [&] { x.set_vi(15, lane_bits(v[20], kLaneW)); });
    lower_pair(x, [&] { x.set_vi(8, vi[8] + S.record); });
    lower_pair(x, [&] { x.set_vi(12, vi[0] + 0xD0u); });
    if (S.waitq[0])
        x.begin_waitq();
    else
        x.begin();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    return guard_and_fog<S>(x, 0, false, true, true, true);
}

// The colour of vertex p (9 pairs, 10 when lit): light sum, I = 255, VF(16 + p) = the projected
// vertex, the colour scaled or lit, clamped, and the vertex's integers.
template <const VertexScheme& S>
MR_VU_INLINE void vertex_colour(Exec& x, std::uint32_t p, bool keep) {
    auto& v = x.vf;
    auto& vi = x.vi;
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[10], bcast(v[13], kLaneY)));
    x.vf_put<kXyzw>(26, v[22]);
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[11], bcast(v[13], kLaneZ)));
    if (keep) x.vf_put<kXyzw>(static_cast<int>(16 + p), v[25]);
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
    x.vf_put<kW>(25, vmax_zero(v[25]));
    x.end();
    if (!unlit) {
        x.begin();
        x.vf_mac<kXyz>(26, mul(v[14], v[22]));
        x.end();
    }
    x.begin();
    x.vf_put<kXyzw>(26, vmin_ordinary(v[26], x.i));
    if constexpr (S.colour_per_vertex) {
        x.lq<kXyzw>(22, vi[5]);
        x.set_vi(5, vi[5] + 1u);
    }
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(26, ftoi(v[26], 1.0f));
    x.end();
}

// The fog clamp and XYZF integers of vertex p where no colour is made (3 pairs).
MR_VU_INLINE void vertex_clamp(Exec& x, std::uint32_t p) {
    auto& v = x.vf;
    x.begin();
    x.vf_put<kW>(25, vmin_ordinary(v[25], x.i));
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmax_zero(v[25]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    if (p < 3) x.vf_put<kXyzw>(static_cast<int>(16 + p), v[25]);
    x.end();
}

// Vertex k (B, C or D): the output of vertex k - 1, its own transform, division and tests. True:
// dropped.
template <const VertexScheme& S, std::uint32_t k>
MR_VU_INLINE bool vertex_next(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;
    constexpr std::uint32_t p = k - 1;
    constexpr bool last = k + 1 == S.vertices;
    constexpr bool coloured = !S.colour_once || p == 0;
    if (coloured)
        vertex_colour<S>(x, p, true);
    else
        vertex_clamp(x, p);
    pads(x, S.pad_out[k]);
    x.begin();
    x.acc_mac<kXyzw>(mul(v[1], bcast(v[20], kLaneX)));
    x.sq<kXyzw>(27, vi[7] + xyzf_at(S, p));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[2], bcast(v[20], kLaneY)));
    if (S.colour_once && p == 0)
        x.sq<kXyzw>(26, vi[7] + rgba_at(S, 3));
    else if (coloured)
        x.sq<kXyzw>(26, vi[7] + rgba_at(S, p));
    x.end();
    x.begin();
    x.acc_mac<kXyzw>(madd(x.acc, v[3], bcast(v[20], kLaneZ)));
    if (S.colour_once && p == 0) x.sq<kXyzw>(26, vi[7] + rgba_at(S, 2));
    x.end();
    x.begin();
    x.vf_mac<kXyzw>(25, madd(x.acc, v[4], bcast(v[0], kLaneW)));
    if (!last) {
        x.lq<kXyzw>(20, vi[3]);
        x.set_vi(3, vi[3] + 1u);
    }
    x.end();
    if constexpr (S.normal_per_vertex) {
        x.begin();
        x.acc_mac<kXyzw>(mul(v[5], bcast(v[21], kLaneX)));
        divide_by_w(x);
        x.end();
        x.begin();
        x.acc_mac<kXyzw>(madd(x.acc, v[6], bcast(v[21], kLaneY)));
        x.end();
        x.begin();
        x.acc_mac<kXyzw>(madd(x.acc, v[7], bcast(v[21], kLaneZ)));
        x.end();
        x.begin();
        x.vf_mac<kXyzw>(13, madd(x.acc, v[8], bcast(v[0], kLaneW)));
        if (!last) {
            x.lq<kXyzw>(21, vi[4]);
            x.set_vi(4, vi[4] + 1u);
        }
        x.end();
    } else {
        lower_pair(x, [&] { divide_by_w(x); });
    }
    if (last) {
        x.begin();
        x.acc_mac<kXyz>(outer(v[16], v[17]));
        x.end();
    }
    if constexpr (S.colour_once && p == 0) {
        static_assert(S.pad_div[k] >= 2);
        lower_pair(x, [&] { x.sq<kXyzw>(26, vi[7] + rgba_at(S, 0)); });
        lower_pair(x, [&] { x.sq<kXyzw>(26, vi[7] + rgba_at(S, 1)); });
        pads(x, S.pad_div[k] - 2);
    } else {
        pads(x, S.pad_div[k]);
    }
    if (S.waitq[k])
        x.begin_waitq();
    else
        x.begin();
    x.vf_mac<kXyz>(25, mul(v[25], qv(x)));
    x.end();
    if (last) {
        x.begin();
        x.vf_mac<kXyz>(20, opmsub(x.acc, v[17], v[16]));
        x.end();
    }
    return guard_and_fog<S>(x, k, last, S.normal_per_vertex, !S.colour_once, false);
}

// The last vertex's colour and output and the facing test on VF16, VF17 and the last vertex (the
// programs with a colour per vertex or per primitive). True: dropped.
template <const VertexScheme& S>
MR_VU_INLINE bool facing_lit(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;
    constexpr std::uint32_t k = S.vertices - 1;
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
    x.vf_put<kW>(25, vmin_ordinary(v[25], x.i));
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[17], v[25]));
    x.end();
    x.begin();
    x.vf_mac<kXyz>(26, mul(v[22], bcast(v[30], kLaneZ)));
    const bool unlit = vi[15] != vi[0];
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmax_zero(v[25]));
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
    x.vf_put<kXyzw>(26, vmin_ordinary(v[26], x.i));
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
    x.sq<kXyzw>(27, vi[7] + xyzf_at(S, k));
    x.end();
    x.begin();
    x.vf_mac<kZ>(20, add(v[20], v[22]));
    x.sq<kXyzw>(26, vi[7] + rgba_at(S, k));
    x.end();
    lower_pair(x, [&] { x.set_vi(13, vi[0] + 0x20u); });
    pads(x, S.pad_facing + 2);
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    const bool drop = vi[13] != vi[0];
    pads(x, 2);
    return drop;
}

// The last vertex's output and the facing test on VF16, VF17 and VF18 (the program that colours a
// quad once). True: dropped.
template <const VertexScheme& S>
MR_VU_INLINE bool facing_abc(Exec& x) {
    auto& v = x.vf;
    auto& vi = x.vi;
    constexpr std::uint32_t k = S.vertices - 1;
    x.begin();
    x.vf_put<kW>(25, vmin_ordinary(v[25], x.i));
    x.end();
    x.begin();
    x.vf_put<kW>(25, vmax_zero(v[25]));
    x.end();
    x.begin();
    x.vf_put<kXyzw>(27, ftoi(v[25], 16.0f));
    x.end();
    x.begin();
    x.acc_mac<kXyz>(outer(v[17], v[18]));
    x.sq<kXyzw>(27, vi[7] + xyzf_at(S, k));
    x.end();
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
    x.set_vi(13, vi[0] + 0x20u);
    x.end();
    pads(x, S.pad_facing + 3);
    lower_pair(x, [&] { x.set_vi(13, x.fmand(vi[13])); });
    const bool drop = vi[13] != vi[0];
    pads(x, 2);
    return drop;
}

// One primitive, from its first pair to the branch slot that keeps or drops it. True: dropped.
template <const VertexScheme& S>
MR_VU_INLINE bool primitive(Exec& x) {
    if (vertex_a<S>(x)) return true;
    if (vertex_next<S, 1>(x)) return true;
    if (vertex_next<S, 2>(x)) return true;
    if constexpr (S.vertices == 4)
        if (vertex_next<S, 3>(x)) return true;
    if constexpr (S.colour_once)
        return facing_abc<S>(x);
    else
        return facing_lit<S>(x);
}

// The set-up (10 pairs, 11 with the PRIM word).
template <const VertexScheme& S>
MR_VU_INLINE void setup(Exec& x, std::uint32_t top) {
    auto& vi = x.vi;
    lower_pair(x, [&] { x.set_vi(1, top); });
    lower_pair(x, [&] { x.lq<kXyzw>(13, vi[1]); });
    lower_pair(x, [&] { x.ilw(11, vi[1], 0); });
    lower_pair(x, [&] { x.set_vi(2, vi[1] + 252u); });
    lower_pair(x, [&] { x.set_vi(9, vi[0] + 0x7FFFu); });
    lower_pair(x, [&] { x.set_vi(10, vi[11] & vi[9]); });
    lower_pair(x, [&] { x.sq<kXyzw>(13, vi[2]); });
    lower_pair(x, [&] { x.set_vi(9, vi[9] + 1u); });
    lower_pair(x, [&] { x.set_vi(7, vi[2] + 1u); });
    lower_pair(x, [&] { x.set_vi(8, vi[1] + S.first_record); });
    if constexpr (S.vertices == 4) lower_pair(x, [&] { x.ilw(14, vi[1] + 1u, 0); });
}

}  // namespace scheme

// A whole run of a program of the scheme.
template <const VertexScheme& S>
MR_VU_INLINE bool run_vertex_scheme(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further,
                                    std::vector<GsTriangle>& out) {
    if (!starts_program(start)) return false;
    Exec x(vu);
    scheme::setup<S>(x, vu.top);
    while (next_primitive(x, scheme::primitive<S>(x), S.output)) {}
    batch_end(x, further, out);
    return true;
}

// The six programs' rows.
// clang-format off
inline constexpr VertexScheme kProgram04{4, false, false, true, true, 2, 14, 4, 5, 6, 7, 14, 1, 3, 2, 3, 4,
                                         {false, true, true, false}, {0, 5, 1, 5}, {0, 3, 8, 7}, 9};
inline constexpr VertexScheme kProgram05{3, true, false, false, false, 1, 7, 3, 6, 7, 0, 6, 0, 2, 0, 0, 1,
                                         {false, false, false, false}, {0, 6, 4, 0}, {0, 0, 0, 0}, 2};
inline constexpr VertexScheme kProgram06{4, true, false, false, false, 2, 9, 4, 8, 9, 0, 9, 0, 2, 0, 1, 2,
                                         {true, true, true, true}, {0, 6, 7, 5}, {0, 0, 0, 0}, 2};
inline constexpr VertexScheme kProgram07{3, true, false, false, true, 1, 11, 3, 6, 7, 8, 10, 0, 3, 1, 2, 3,
                                         {true, true, true, false}, {0, 6, 5, 0}, {0, 0, 0, 0}, 2};
inline constexpr VertexScheme kProgram08{4, true, false, false, true, 2, 14, 4, 8, 9, 10, 14, 1, 3, 2, 3, 4,
                                         {true, true, true, true}, {0, 6, 6, 5}, {0, 0, 0, 0}, 2};
inline constexpr VertexScheme kProgram09{3, false, true, false, false, 1, 7, 3, 4, 4, 0, 6, 0, 2, 0, 0, 1,
                                         {false, true, false, false}, {0, 2, 7, 0}, {0, 3, 0, 0}, 2};
// clang-format on

}  // namespace mr::vu
