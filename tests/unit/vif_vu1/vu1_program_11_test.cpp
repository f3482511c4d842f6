// The native program 11 (lit, textured triangles, one normal and one colour per vertex) against its
// reference microprogram in check mode, with the pair counts of each path.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "tests/support/vu1_check_harness.hpp"
#include "tests/support/vu1_model_batch.hpp"
#include "tests/support/vu1_reference_programs.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::GsTriangle;
using mr::Vif1Vu1;
using mr::test::BoneConstants;
using mr::test::ModelBatch;
using mr::test::Vec4;

// Runs triangle batches through the native program 11 and the interpreter and checks that they
// agree, along with the number of pairs each path costs. Every test starts from prepared(), which
// builds a whole VU1 context: constants, then the batch at TOP, then marker values in registers.
// check_mscal() runs that context and reports trouble as error text, so the tests look at the
// error before they trust counts or memory. A table of named batches covers the paths, single
// tests cover output values, a count of zero and other start addresses, and a seeded sweep covers
// odd floats.
constexpr std::size_t kIndex = 11;
// Pairs run once per batch, before the first triangle and after the last: triangles costing 125
// pairs make a run of 10 + 125 + 7 = 142.
constexpr std::uint32_t kSetUp = 10, kEnd = 7;
// Costs of one unlit triangle by where it leaves: at vertex 0, 1 or 2, or at the end of the whole
// path. A lit one costs one pair more for each vertex passed before it leaves: 99 + 2 = 101 for a
// reject at vertex 2, 122 + 3 = 125 for the full path.
constexpr std::uint32_t kRejectV0 = 33, kRejectV1 = 64, kRejectV2 = 99, kFull = 122;

struct Tri {
    std::vector<Vec4> p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}};
    Vec4 normal{0.5f, 0.25f, 0.75f, 0};
    std::vector<Vec4> colour = {{100, 50, 25, 128}, {10, 20, 30, 40}, {200, 100, 50, 255}};
    // The low 16 bits alone decide: zero there means lit, so 0x10000 is still lit and 0x10001 is
    // not.
    std::uint32_t flag = 0;
};
Tri with_position(int vertex, Vec4 p, std::uint32_t flag = 0) {
    Tri t;
    t.p[static_cast<std::size_t>(vertex)] = p;
    t.flag = flag;
    return t;
}
Tri back_facing(std::uint32_t flag = 0) {
    Tri t;
    // The default points wind by 10 * 10 = +100. Swapping vertices 1 and 2 makes that -100 without
    // moving a point, so the winding alone causes the reject.
    std::swap(t.p[1], t.p[2]);
    t.flag = flag;
    return t;
}
Tri coloured(Vec4 c, std::uint32_t flag) {
    Tri t;
    t.colour = {c, c, c};
    t.flag = flag;
    return t;
}

struct Batch {
    const char* name;
    std::vector<Tri> tris;
    std::uint32_t pairs;  // per-triangle pairs summed (set-up and end added by the test)
    std::size_t kept;
    std::uint32_t top = 16;
    std::function<void(BoneConstants&)> tweak = nullptr;
};
void PrintTo(const Batch& b, std::ostream* os) { *os << b.name; }

Vif1Vu1 prepared(const Batch& b) {
    Vif1Vu1 vu;
    mr::test::bind_translation(vu, mr::test::program11_reference(), mr::vu1_program_11, kIndex);
    BoneConstants bone = BoneConstants::plain();
    if (b.tweak) b.tweak(bone);
    mr::test::load_bone(vu, bone);
    ModelBatch batch(b.top, mr::test::textured_triangle_tag(static_cast<std::uint32_t>(b.tris.size())));
    for (std::size_t k = 0; k < b.tris.size(); ++k) {
        const Tri& t = b.tris[k];
        // The tag takes quadword 0 and each record 11 more, so triangle 2 starts at 1 + 11 * 2 =
        // 23.
        batch.record(1 + 11 * static_cast<std::uint32_t>(k),
                     mr::test::lit_textured_record(t.p, t.normal, t.colour, t.flag));
    }
    batch.write(vu);
    vu.vf[28] = mr::test::qf(1, 2, 3, 4);
    vu.vi[14] = 0x1234;
    vu.i = 7;
    return vu;
}

std::vector<Batch> batches() {
    std::vector<Batch> b;
    b.push_back({"KeptLit", {Tri{}}, kFull + 3, 1});
    b.push_back({"KeptUnlit", {Tri{.flag = 0x10000 | 1}}, kFull, 1});
    b.push_back({"FlagWordHighBitsAreNotTheFlag", {Tri{.flag = 0x10000}}, kFull + 3, 1});
    b.push_back({"OutsideAtVertex0", {with_position(0, {2000, 0, 1, 0})}, kRejectV0, 0});
    b.push_back({"OutsideAtVertex1Lit", {with_position(1, {0, -2000, 1, 0})}, kRejectV1 + 1, 0});
    b.push_back({"OutsideAtVertex1Unlit", {with_position(1, {0, -2000, 1, 0}, 5)}, kRejectV1, 0});
    b.push_back({"OutsideAtVertex2Lit", {with_position(2, {0, 10, 200, 0})}, kRejectV2 + 2, 0});
    b.push_back({"OnTheBoundIsOutside", {with_position(0, {1000, 0, 1, 0})}, kRejectV0, 0});
    b.push_back({"WOfZero", {with_position(1, {5, 5, 0, 0})}, kRejectV1 + 1, 0});
    // The winding is judged only after all three vertices are worked, so a triangle that faces
    // away costs as much as a kept one.
    b.push_back({"BackFacingLit", {back_facing()}, kFull + 3, 0});
    b.push_back({"BackFacingUnlit", {back_facing(2)}, kFull, 0});
    // The sign of the winding decides, even at zero: minus zero rejects, while the collinear
    // points of the next case give 1 * 2 - 1 * 2 = +0 and are kept.
    b.push_back({"WindingOfMinusZeroRejects", {Tri{.p = mr::test::minus_zero_winding()}}, kFull + 3, 0});
    b.push_back({"DegenerateIsKept", {Tri{.p = {{1, 1, 1, 0}, {2, 2, 1, 0}, {3, 3, 1, 0}}}}, kFull + 3, 1});
    b.push_back({"ColoursClampAt255", {coloured({1000, -20, 600, 999}, 1)}, kFull, 1});
    b.push_back({"FogClampsHigh", {Tri{}}, kFull + 3, 1, 16, [](BoneConstants& c) { c.q[15].w = 1000; }});
    b.push_back({"FogClampsLow", {Tri{}}, kFull + 3, 1, 16, [](BoneConstants& c) { c.q[14].w = -500; }});
    b.push_back({"Mixed",
                 {Tri{}, with_position(0, {2000, 0, 1, 0}), back_facing(), Tri{.flag = 3}},
                 kFull + 3 + kRejectV0 + kFull + 3 + kFull,
                 2});
    b.push_back({"WrappingTop", {Tri{}, Tri{.flag = 1}, back_facing()}, 2 * kFull + 6 + kFull, 2, 1000});
    // 23 kept triangles: the first output quadword (TOP + 253) overwrites the last record's texture
    // coordinates before they are read.
    b.push_back({"RecordsUnderTheOutput", std::vector<Tri>(23), 23 * (kFull + 3), 23});
    return b;
}

class Program11 : public testing::TestWithParam<Batch> {};

TEST_P(Program11, AgreesWithTheInterpreterAndCountsItsPairs) {
    const Batch& b = GetParam();
    Vif1Vu1 vu = prepared(b);
    const auto run = mr::test::check_mscal(vu, kIndex, 0, b.top, 5);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.pairs, kSetUp + b.pairs + kEnd);
    EXPECT_EQ(run.out.size(), b.kept);
    // The output tag sits 252 quadwords after TOP and wraps with the 1,024 quadwords of data
    // memory: TOP 1000 puts it at 1252 - 1024 = 228.
    const std::uint32_t out = (b.top + 252) & 1023;
    EXPECT_EQ(vu.data[out].w[0], 0x8000u | b.kept) << "the tag counts the kept triangles";
    EXPECT_EQ(vu.vi[10], 0);
    EXPECT_EQ(vu.vi[9], 0x8000);
    EXPECT_EQ(vu.vi[12], 0xD0);
    EXPECT_EQ(vu.vi[14], 0x1234) << "VI14 is not touched";
    EXPECT_EQ(vu.vf[28].w[2], mr::test::bits(3.0f)) << "VF28.z is never written";
    for (const GsTriangle& t : run.out) EXPECT_EQ(t.bone, 5);
}

INSTANTIATE_TEST_SUITE_P(Batches, Program11, testing::ValuesIn(batches()),
                         [](const testing::TestParamInfo<Batch>& i) { return std::string(i.param.name); });

// What a kept lit triangle leaves: the kicked vertices with fog, colours and texture coordinates.
TEST(Program11Output, KeptTriangleValues) {
    Batch b{"Clamps", {coloured({1000, -20, 600, 999}, 1)},      kFull, 1,
            16,       [](BoneConstants& c) { c.q[15].w = 1000; }};
    Vif1Vu1 vu = prepared(b);
    const auto run = mr::test::check_mscal(vu, kIndex, 0, b.top);
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(run.out.size(), 1u);
    const mr::GsVertex& v0 = run.out[0].v[0];
    EXPECT_EQ(v0.r, 255) << "500 saturates";
    EXPECT_EQ(v0.b, 255);
    EXPECT_EQ(v0.a, 255) << "alpha is not scaled and saturates";
    // Quadword 253 opens the first output triangle, and two further on is the colour of vertex 0.
    // Its green of -20 is halved like the red (1000 to 500) and stays negative in memory.
    EXPECT_EQ(vu.data[16 + 253 + 2].w[1], static_cast<std::uint32_t>(-10)) << "no lower clamp on colours";
    EXPECT_EQ(v0.f, 255) << "fog 10 + 1000 clamps";
    // GS positions carry four fraction bits, hence the factor of 16.
    EXPECT_EQ(run.out[0].v[1].x, 10 * 16);
    EXPECT_EQ(vu.i, 255.0f);
    EXPECT_EQ(vu.mac_flags, 0) << "the last MAC step: the winding sum's z, positive and not zero";
}

TEST(Program11Output, AllRejectedStillKicksAnEmptyTag) {
    // One triangle leaves at vertex 0 and the other at the winding, so the count in the tag is
    // lowered on both routes. The expected pairs and kept count are not read by this test.
    Batch b{"AllOut", {with_position(0, {2000, 0, 1, 0}), back_facing()}, 0, 0};
    Vif1Vu1 vu = prepared(b);
    const auto run = mr::test::check_mscal(vu, kIndex, 0, b.top);
    ASSERT_EQ(run.error, "");
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(vu.data[16 + 252].w[0], 0x8000u);
}

// NLOOP 0 is taken as 65,536 triangles over wrapping addresses. With a transform that puts every
// vertex at w = 0, every triangle falls out at vertex 0 and the run stays under the interpreter's
// limit, so check mode follows it to the end.
TEST(Program11Output, NloopZeroRuns65536Triangles) {
    Batch b{"Zero", {}, 0, 0, 16, [](BoneConstants& c) { c.q[2] = c.q[3] = {0, 0, 0, 0}; }};
    Vif1Vu1 vu = prepared(b);
    vu.data[16].w = mr::test::textured_triangle_tag(0).qword();
    const auto run = mr::test::check_mscal(vu, kIndex, 0, 16);
    ASSERT_EQ(run.error, "");
    // 10 + 65,536 * 33 + 7 = 2,162,705 pairs.
    EXPECT_EQ(run.pairs, kSetUp + 65536 * kRejectV0 + kEnd);
    EXPECT_EQ(vu.data[16 + 252].w[0], 0x8000u) << "VI11 lowered 65,536 times is back where it began";
}

// Data memory from quadword 16 on holds points on a circle, each 1/7 of a turn clockwise from the
// one before: three neighbours always face away, so nearly all of the 65,536 triangles run their
// full 122 pairs, past the interpreter's limit, which check mode reports. The native program
// completes the run: every triangle is counted out of the tag and the output position never moves.
TEST(Program11Output, NloopZeroPastTheInterpreterLimit) {
    Batch b{"Zero", {}, 0, 0};
    Vif1Vu1 vu = prepared(b);
    for (std::size_t k = 16; k < 1024; ++k) {
        const double turn = -6.283185307179586 * static_cast<double>(k) / 7;
        vu.data[k] = mr::test::qf(static_cast<float>(500 * std::cos(turn)),
                                  static_cast<float>(500 * std::sin(turn)), 1, 0);
        // Written as an integer over the float w of every point, so whichever quadword a record
        // takes its flag from, it reads 1.
        vu.data[k].w[3] = 1;  // unlit
    }
    // Must follow the loop, which also fills quadword 16. The copy below must come before
    // check_mscal(), which runs on vu itself.
    vu.data[16].w = mr::test::textured_triangle_tag(0).qword();
    Vif1Vu1 alone = vu;
    EXPECT_EQ(mr::test::check_mscal(vu, kIndex, 0, 16).error, "VU1: program did not end");
    std::vector<GsTriangle> out;
    alone.top = 16;
    {
        // The native program is called directly here, so the test sets up the EE float mode
        // itself. The block ends that mode before the expectations run.
        mr::EeFpuScope ee;
        ASSERT_TRUE(mr::vu1_program_11(alone, 0, 0, out));
    }
    EXPECT_GT(alone.stats.micro_instructions, 4194304u);
    EXPECT_EQ(alone.vi[10], 0);
    EXPECT_EQ(alone.vi[7], 16 + 253 + 10 * out.size());
    EXPECT_EQ(alone.data[16 + 252].w[0], (0x8000u + out.size()) & 0xFFFF) << "the tag counts the kept";
}

TEST(Program11Output, OtherStartsDecline) {
    Vif1Vu1 vu = prepared({"One", {Tri{}}, 0, 1});
    const Vif1Vu1 before = vu;
    std::vector<GsTriangle> out;
    EXPECT_FALSE(mr::vu1_program_11(vu, 1, 0, out));
    EXPECT_NO_THROW(Vif1Vu1::compare(vu, before, {}, out));
    // 0x800 is 2,048, the number of pairs in micro memory, so the address wraps to pair 0.
    const auto at0 = mr::test::check_mscal(vu, kIndex, 0x800, 16);
    ASSERT_EQ(at0.error, "");
    EXPECT_TRUE(at0.translated) << "0x800 is the program's first pair: the translation runs it";
    EXPECT_EQ(at0.pairs, kSetUp + kFull + 3 + kEnd) << "0x800 is the program's first pair";
}

// Random batches with hostile values: NaN, infinities, denormals, zeros, huge values, random flags
// and TOP anywhere (wrapping).
TEST(Program11Sweep, RandomBatchesAgree) {
    // The fixed seed makes a failing round repeatable. rng is a reference into value, so both draw
    // from one sequence, and adding or moving a draw changes every case after it.
    mr::test::HostileFloats value(1107);
    std::mt19937& rng = value.rng();
    for (int round = 0; round < 300; ++round) {
        Batch b{"Random", {}, 0, 0};
        b.top = rng() % 1024;
        const std::size_t count = 1 + rng() % 12;
        for (std::size_t k = 0; k < count; ++k) {
            Tri t;
            for (auto& p : t.p) p = {value(-50, 50), value(-50, 50), value(0.2f, 3), value(-1, 1)};
            t.normal = {value(-1, 1), value(-1, 1), value(-1, 1), 0};
            for (auto& c : t.colour) c = {value(-10, 400), value(-10, 400), value(-10, 400), value(0, 300)};
            t.flag = rng() % 3 == 0 ? static_cast<std::uint32_t>(rng()) : 0;
            b.tris.push_back(t);
        }
        // Runs inside prepared(), after the triangles are drawn, and takes new random numbers each
        // time it is called. A second prepared(b) would therefore get different constants.
        b.tweak = [&](BoneConstants& c) {
            for (std::size_t q = 0; q < 12; ++q)
                if (rng() % 4 == 0) c.q[q] = {value(-2, 2), value(-2, 2), value(-2, 2), value(-2, 2)};
            c.q[15].w = value(0, 400);
            c.q[14].w = value(-100, 100);
        };
        Vif1Vu1 vu = prepared(b);
        vu.mac_flags = static_cast<std::uint16_t>(rng() & 0xFF);
        const auto run = mr::test::check_mscal(vu, kIndex, 0, b.top, round);
        ASSERT_EQ(run.error, "") << "round " << round;
    }
}

}  // namespace
