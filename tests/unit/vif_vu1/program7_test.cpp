/*
 * Runs the native program 7 on small hand-made batches whose results can be worked out on paper.
 * prepared() sets the registers and constants that the routine reads, place() writes the header
 * and input records at kTop, and run() executes the batch, so changes to the transform or lights
 * must come before run(). The tests then read the output from kOut, the header copy just before
 * it, the kicked triangles, the colour left in vf26 and the p7 counters. One test also runs the
 * interpreted microprogram on unusual area values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "tests/support/vu1_model_batch.hpp"
#include "tests/support/vu1_reference_programs.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::GsTriangle;
using mr::Vif1Vu1;
using mr::test::bits;
using mr::test::qf;

constexpr std::uint32_t kTop = 16;
// The copied header takes TOP + 252. Each kept triangle then fills 10 quadwords, the record's
// quadword 7 followed by ST, colour and position for three vertices, so the second triangle starts
// at kOut + 10.
constexpr std::uint32_t kOut = kTop + 253;

struct Vertex {
    float x, y, z;
    float nx = 0, ny = 0, nz = 1;
    float s = 0, t = 0, q = 1;
};

// With the defaults an unlit triangle gets 1 x 128 = 128 in each of red, green and blue.
struct Triangle {
    std::array<Vertex, 3> v;
    std::array<float, 4> material{1, 1, 1, 128};
    bool unlit = true;
};

// A context set up as the model packets leave it: identity transform, identity light rows, bounds
// (-1000, -1000, -, 0) .. (1000, 1000, -, 10), unlit level 128, fog scale 0.5 and offset 2.
Vif1Vu1 prepared() {
    Vif1Vu1 vu;
    vu.top = kTop;
    // With this transform W is 1, so the projected positions equal the input until a test changes
    // a column.
    for (int k = 0; k < 4; ++k) {
        vu.vf[1 + k] = qf(k == 0, k == 1, k == 2, k == 3);
        vu.vf[5 + k] = qf(k == 0, k == 1, k == 2, k == 3);
        vu.vf[9 + k] = qf(0, 0, 0, 0);
    }
    vu.vf[19] = qf(0, 0, 0, 2.0f);
    // Stored as the integer 77, not as a float, because the carried colour is held as integers. It
    // shows up in the w of the first ST.
    vu.vf[26].w = {0, 0, 0, 77};
    vu.data[12] = qf(-1000, -1000, 0, 0);
    vu.data[13] = qf(1000, 1000, 0, 10);
    vu.data[15] = qf(0, 0, 128, 0.5f);
    return vu;
}

// The batch header is a GIF tag for the packed output: a NOP for the copied quadword, then ST,
// RGBAQ and XYZF2 for each vertex.
mr::test::GifTag header(std::uint32_t n) {
    using namespace mr::test;
    return GifTag{.nloop = n,
                  .pre = true,
                  .prim = 0x3B,
                  .regs = {kGifNop, kGifSt, kGifRgbaq, kGifXyzf2, kGifSt, kGifRgbaq, kGifXyzf2, kGifSt,
                           kGifRgbaq, kGifXyzf2}};
}

void place(Vif1Vu1& vu, const std::vector<Triangle>& tris) {
    vu.data[kTop].w = header(static_cast<std::uint32_t>(tris.size())).qword();
    for (std::size_t t = 0; t < tris.size(); ++t) {
        const std::uint32_t rec = kTop + 1 + 11 * static_cast<std::uint32_t>(t);
        for (std::uint32_t k = 0; k < 3; ++k) {
            const Vertex& v = tris[t].v[k];
            vu.data[rec + k] = qf(v.x, v.y, v.z, 0);
            vu.data[rec + 3 + k] = qf(v.nx, v.ny, v.nz, 0);
            vu.data[rec + 8 + k] = qf(v.s, v.t, v.q, 0);
        }
        // Set after the loop, which writes 0 to the w of this position.
        vu.data[rec + 1].w[3] = tris[t].unlit ? 1 : 0;
        const auto& m = tris[t].material;
        vu.data[rec + 6] = qf(m[0], m[1], m[2], m[3]);
        // Word 0 carries the triangle's index, so a test can tell which record an output slot came
        // from.
        vu.data[rec + 7].w = {static_cast<std::uint32_t>(t), 0xAB, 0xCD, 0xEF};
    }
}

std::vector<GsTriangle> run(Vif1Vu1& vu) {
    std::vector<GsTriangle> out;
    mr::EeFpuScope ee;
    Vif1Vu1::run_program7(vu, 5, out);
    return out;
}

std::array<std::uint32_t, 4> ints(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
    return {x, y, z, w};
}

// The signed area (10 - 2) x (20 - 4) = 128 is positive, which counts as front; swapping two
// vertices makes it negative.
const Triangle kFront{{Vertex{2, 4, 6}, Vertex{10, 4, 6}, Vertex{2, 20, 6}}};

TEST(Program7, TransformsProjectsAndPacks) {
    Vif1Vu1 vu = prepared();
    Triangle tri = kFront;
    tri.v[0].s = 0.5f;
    tri.v[0].t = 0.25f;
    tri.v[0].q = 2.0f;
    tri.material = {1, 0.5f, 0.25f, 64};
    place(vu, {tri});
    const auto out = run(vu);

    EXPECT_EQ(vu.data[kOut].w, ints(0, 0xAB, 0xCD, 0xEF)) << "record quadword 7 leads the output";
    EXPECT_EQ(vu.data[kOut + 1], qf(0.5f, 0.25f, 2.0f, mr::test::from_bits(77))) << "ST carries VF26.w";
    // The unlit level 128 times material 1, 0.5 and 0.25; alpha 64 passes through unscaled.
    EXPECT_EQ(vu.data[kOut + 2].w, ints(128, 64, 32, 64));
    // Fog: 0.5 x q (1) + 2 = 2.5; everything in 12.4 fixed point.
    EXPECT_EQ(vu.data[kOut + 3].w, ints(32, 64, 96, 40));
    EXPECT_EQ(vu.data[kOut + 4].w[3], 64u) << "later vertices carry the last A written";
    EXPECT_EQ(vu.data[kOut + 6].w, ints(160, 64, 96, 40));
    EXPECT_EQ(vu.data[kOut + 9].w, ints(32, 320, 96, 40));
    EXPECT_EQ(vu.vf[26].w, ints(128, 64, 32, 64)) << "the colour carried to the next batch";

    // The low 16 bits hold the tag's NLOOP and EOP. With nothing dropped, NLOOP stays 1.
    EXPECT_EQ(vu.data[kTop + 252].w[0], header(1).qword()[0] & 0xFFFF);
    EXPECT_EQ(vu.data[kTop + 252].w[1], header(1).qword()[1]);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bone, 5);
    EXPECT_EQ(out[0].prim, 0x3Bu);
    EXPECT_EQ(out[0].v[0].s, 0.5f);
    EXPECT_EQ(out[0].v[1].x, 160);
    EXPECT_EQ(out[0].v[2].r, 128);
    EXPECT_EQ(vu.stats.p7_read, 1u);
    EXPECT_EQ(vu.stats.micro_instructions, 0u);
}

TEST(Program7, PerspectiveDivideAndTextureScale) {
    Vif1Vu1 vu = prepared();
    vu.vf[3] = qf(0, 0, 1, 0.5f);  // W = z / 2 + 1
    Triangle tri = kFront;
    for (auto& v : tri.v) {
        v.z = 2;  // W = 2
        v.s = 3;
        v.t = 5;
        v.q = 1;
    }
    place(vu, {tri});
    run(vu);
    // q = 1 / 2 scales ST and position alike: s is 3 x 0.5 = 1.5, and x is 2 x 0.5 = 1, or 16 in
    // fixed point.
    EXPECT_EQ(vu.data[kOut + 1], qf(1.5f, 2.5f, 0.5f, mr::test::from_bits(77)));
    EXPECT_EQ(vu.data[kOut + 3].w, ints(16, 32, 16, 36)) << "fog 0.5 x q + 2 = 2.25";
}

TEST(Program7, BackFacingTrianglesAreDroppedAndCounted) {
    Vif1Vu1 vu = prepared();
    Triangle reversed = kFront;
    std::swap(reversed.v[1], reversed.v[2]);
    Triangle degenerate{{Vertex{2, 4, 6}, Vertex{4, 8, 6}, Vertex{6, 12, 6}}};
    place(vu, {reversed, kFront, degenerate});
    const auto out = run(vu);
    EXPECT_EQ(vu.stats.p7_back_facing, 1u);
    // NLOOP falls from 3 to 2, so that the kick covers only the triangles kept.
    EXPECT_EQ(vu.data[kTop + 252].w[0], (header(3).qword()[0] & 0xFFFF) - 1);
    ASSERT_EQ(out.size(), 2u) << "a degenerate triangle (area +0) is kept";
    EXPECT_EQ(vu.data[kOut].w[0], 1u) << "the dropped triangle's output was overwritten";
    EXPECT_EQ(vu.data[kOut + 10].w[0], 2u);
}

// The facing test reads the area's sign bit: an area of -0 (the first cross term's difference is
// a negative denormal, flushed to -0, and so are the others) or a NaN with its sign set drops the
// triangle like a negative one; +0 keeps it. The interpreted microprogram must agree on each.
TEST(Program7, AreaSignBitDecidesTheFacing) {
    struct Case {
        const char* name;
        Triangle tri;
        bool kept;
    };
    const auto w = mr::test::minus_zero_winding();
    Triangle minus_zero{
        {Vertex{w[0].x, w[0].y, w[0].z}, Vertex{w[1].x, w[1].y, w[1].z}, Vertex{w[2].x, w[2].y, w[2].z}}};
    Triangle nan = kFront;
    nan.v[0].x = -std::numeric_limits<float>::quiet_NaN();  // Xs -NaN lies inside the bounds
    const Case cases[] = {
        {"MinusZero", minus_zero, false},
        {"NegativeNaN", nan, false},
        {"PlusZero", Triangle{{Vertex{2, 4, 6}, Vertex{4, 8, 6}, Vertex{6, 12, 6}}}, true},
        {"Front", kFront, true},
    };
    const auto program = mr::decode_vu_program(mr::test::program7_reference().bytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vif1Vu1 vu = prepared();
        place(vu, {c.tri});
        // Copied after place() and before run(), so both runners start from the same memory.
        Vif1Vu1 interpreted = vu;
        const auto out = run(vu);
        EXPECT_EQ(vu.stats.p7_bounds_rejected, 0u);
        EXPECT_EQ(vu.stats.p7_back_facing, c.kept ? 0u : 1u);
        EXPECT_EQ(out.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(vu.data[kTop + 252].w[0], (header(1).qword()[0] & 0xFFFF) - (c.kept ? 0 : 1));
        std::vector<GsTriangle> interpreted_out;
        {
            mr::EeFpuScope ee;
            Vif1Vu1::run_decoded(interpreted, program, 0, 5, interpreted_out);
        }
        EXPECT_EQ(interpreted_out.size(), out.size()) << "the microprogram decides alike";
        for (std::size_t q = 0; q < Vif1Vu1::kDataQwords; ++q)
            ASSERT_EQ(vu.data[q].w, interpreted.data[q].w) << "quadword " << q;
    }
}

TEST(Program7, BoundsRejection) {
    Vif1Vu1 vu = prepared();
    vu.vf[3] = qf(0, 0, 1, 1);  // W = z + 1
    Triangle outside_x = kFront;
    outside_x.v[1].x = 2000;
    // z = 0 keeps W at 1. With kFront's z of 6, W would be 7, and 2000 / 7 = 286 lies inside the
    // bounds.
    outside_x.v[1].z = 0;
    Triangle far = kFront;
    far.v[0].z = 9.5f;  // W = 10.5: beyond the far limit only
    Triangle near = kFront;
    near.v[2].z = -1;  // W = 0: q is the largest float, Xs fails
    place(vu, {outside_x, far, near, kFront});
    const auto out = run(vu);
    EXPECT_EQ(vu.stats.p7_read, 4u);
    EXPECT_EQ(vu.stats.p7_bounds_rejected, 3u);
    // The far count is part of the bounds count, not an addition to it: three rejected, one of
    // them for distance alone.
    EXPECT_EQ(vu.stats.p7_far_rejected, 1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(vu.data[kTop + 252].w[0], (header(4).qword()[0] & 0xFFFF) - 3);
    EXPECT_EQ(vu.data[kOut].w[0], 3u) << "the kept triangle lands first";
}

TEST(Program7, ADroppedTriangleLeavesWhatItWrote) {
    Vif1Vu1 vu = prepared();
    Triangle tri = kFront;
    // Y = -5000 fails the lower bound of -1000. ST is written before that test and the colour
    // after it, so the slot ends half filled.
    tri.v[1].y = -5000;
    tri.v[1].s = 9;
    place(vu, {tri});
    const auto out = run(vu);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(vu.data[kOut + 3].w, ints(32, 64, 96, 40)) << "vertex 0 complete";
    EXPECT_EQ(vu.data[kOut + 4].f(0), 9.0f) << "vertex 1's ST";
    EXPECT_EQ(vu.data[kOut + 5].w, ints(0, 0, 0, 0)) << "but not its colour";
    EXPECT_EQ(vu.vf[26].w, vu.data[kOut + 2].w) << "vertex 0's colour is carried";
}

TEST(Program7, LightingClampsAndFog) {
    Vif1Vu1 vu = prepared();
    vu.vf[8] = qf(0, 0, 0, 1);
    vu.vf[11] = qf(0.5f, 0.5f, 0.5f, 0);
    vu.vf[12] = qf(0.25f, 0.25f, 0.25f, 0);
    vu.vf[9] = qf(100, 100, 100, 0);  // weighted by the normal's x, clamped to 0
    vu.vf[19] = qf(0, 0, 0, -5);      // fog below 0 becomes 0
    Triangle lit = kFront;
    lit.unlit = false;
    lit.material = {100, 200, 400, 50};
    for (auto& v : lit.v) {
        v.nx = -1;
        v.nz = 1;
    }
    Triangle bright = kFront;
    bright.material = {300, 1, 0, 7};  // unlit level 128 x 300, clamped to 255
    place(vu, {lit, bright});
    run(vu);
    // The normal (-1, 0, 1) gives weights 0, 0 and 1, and vf12 is added to the sum: 0.5 + 0.25 =
    // 0.75. The material becomes 75, 150 and 300, the last clamped to 255. Without the lower clamp
    // vf9 would pull the sum far below 0.
    EXPECT_EQ(vu.data[kOut + 2].w, ints(75, 150, 255, 50));
    EXPECT_EQ(vu.data[kOut + 3].w[3], 0u);
    EXPECT_EQ(vu.data[kOut + 12].w, ints(255, 128, 0, 7));
}

TEST(Program7, EmptyBatchIsKickedUnchanged) {
    Vif1Vu1 vu = prepared();
    place(vu, {});
    const auto out = run(vu);
    // The header is copied even with NLOOP 0, and with no vertex to colour vf26 keeps its 77.
    EXPECT_EQ(vu.data[kTop + 252].w, header(0).qword());
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(vu.vf[26].w, ints(0, 0, 0, 77));
}

}  // namespace
