// The native program 12 (lit, textured quads, one normal and one colour per vertex) against its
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

// Checks the native program 12 against the interpreter on batches of quads, and pins the pairs
// each path costs. prepared() lays out the constants, the tag, a header quadword and the records,
// then fills the output area with a known value, so the tests can tell written words from
// untouched ones. A kept quad leaves 14 quadwords after the output tag and is kicked as a strip of
// two triangles. The named batches cover the paths, the single tests cover start addresses and a
// count of zero, and a seeded sweep compares the two on random values.
constexpr std::size_t kIndex = 12;
constexpr std::uint32_t kSetUp = 11, kEnd = 7;
// Costs of one unlit quad, by the vertex that rejects it or for the full path. Lighting adds one
// pair for each vertex passed: a lit reject at vertex 3 takes 130 + 3 = 133, a full lit quad 154 +
// 4 = 158.
constexpr std::uint32_t kRejectV0 = 33, kRejectV1 = 64, kRejectV2 = 95, kRejectV3 = 130, kFull = 154;
constexpr std::uint16_t kHeader = 0x1A5;

struct Quad {
    std::vector<Vec4> p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, {10, 10, 1, 0}};
    Vec4 normal{0.5f, 0.25f, 0.75f, 0};
    std::vector<Vec4> colour = {{100, 50, 25, 128}, {10, 20, 30, 40}, {200, 100, 50, 255}, {1, 2, 3, 4}};
    std::uint32_t flag = 0;
};
Quad at(int vertex, Vec4 p, std::uint32_t flag = 0) {
    Quad q;
    q.p[static_cast<std::size_t>(vertex)] = p;
    q.flag = flag;
    return q;
}

struct Batch {
    const char* name;
    std::vector<Quad> quads;
    std::uint32_t pairs;  // per-quad pairs summed
    std::size_t kept;
    std::uint32_t top = 16;
    std::function<void(BoneConstants&)> tweak = nullptr;
};
void PrintTo(const Batch& b, std::ostream* os) { *os << b.name; }

// One loop of this tag sends 14 quadwords: two in front, then texture coordinates, colour and
// position for each of four vertices. The first goes to PRIM, which starts a new strip, so four
// vertices give two triangles and no quad joins the one before it.
mr::test::GifTag quad_tag(std::uint32_t count) {
    return mr::test::GifTag{
        .nloop = count,
        .eop = true,
        .regs = {mr::test::kGifPrim, 0xF, mr::test::kGifSt, mr::test::kGifRgbaq, mr::test::kGifXyzf2,
                 mr::test::kGifSt, mr::test::kGifRgbaq, mr::test::kGifXyzf2, mr::test::kGifSt,
                 mr::test::kGifRgbaq, mr::test::kGifXyzf2, mr::test::kGifSt, mr::test::kGifRgbaq,
                 mr::test::kGifXyzf2}};
}

Vif1Vu1 prepared(const Batch& b) {
    Vif1Vu1 vu;
    mr::test::bind_translation(vu, mr::test::program12_reference(), mr::vu1_program_12, kIndex);
    BoneConstants bone = BoneConstants::plain();
    if (b.tweak) b.tweak(bone);
    mr::test::load_bone(vu, bone);
    ModelBatch batch(b.top, quad_tag(static_cast<std::uint32_t>(b.quads.size())));
    batch.header(kHeader);
    for (std::size_t k = 0; k < b.quads.size(); ++k) {
        const Quad& q = b.quads[k];
        // Tag and header take quadwords 0 and 1 and each record 14, so quad 2 starts at 2 + 14 * 2
        // = 30.
        batch.record(2 + 14 * static_cast<std::uint32_t>(k),
                     mr::test::lit_textured_record(q.p, q.normal, q.colour, q.flag));
    }
    batch.write(vu);
    // The output area holds something else before: the header quadword keeps its y, z and w.
    for (std::uint32_t k = 253; k < 253 + 14 * 8; ++k)
        vu.data[(b.top + k) & 1023] = mr::test::qf(-7, -7, -7, -7);
    // VI14 gets no marker here, since the program itself has to load it with the header word.
    vu.vf[28] = mr::test::qf(1, 2, 3, 4);
    vu.i = 7;
    return vu;
}

std::vector<Batch> batches() {
    const Vec4 outside{2000, 0, 1, 0};
    std::vector<Batch> b;
    b.push_back({"KeptLit", {Quad{}}, kFull + 4, 1});
    b.push_back({"KeptUnlit", {Quad{.flag = 9}}, kFull, 1});
    b.push_back({"OutsideAtVertex0", {at(0, outside)}, kRejectV0, 0});
    b.push_back({"OutsideAtVertex1", {at(1, outside)}, kRejectV1 + 1, 0});
    b.push_back({"OutsideAtVertex2", {at(2, outside)}, kRejectV2 + 2, 0});
    b.push_back({"OutsideAtVertex3", {at(3, outside)}, kRejectV3 + 3, 0});
    b.push_back({"OutsideAtVertex3Unlit", {at(3, outside, 1)}, kRejectV3, 0});
    b.push_back({"OnTheHighBound", {at(2, {0, 1000, 1, 0})}, kRejectV2 + 2, 0});
    b.push_back({"WOfZero", {at(3, {0, 0, 0, 0})}, kRejectV3 + 3, 0});
    // Vertices 0, 1, 2 face away; vertex 3 plays no part.
    b.push_back({"BackFacing",
                 {Quad{.p = {{0, 0, 1, 0}, {0, 10, 1, 0}, {10, 0, 1, 0}, {10, 10, 1, 0}}}},
                 kFull + 4,
                 0});
    {
        // The helper gives the three points that decide the facing. A quad needs a fourth, which
        // has no say in the result.
        std::vector<Vec4> p = mr::test::minus_zero_winding();
        p.push_back({5, 5, 1, 0});
        b.push_back({"WindingOfMinusZeroRejects", {Quad{.p = p}}, kFull + 4, 0});
        // The first three points lie on one line: 1 * 2 - 1 * 2 = +0. Together with the case above
        // it shows that the sign of a zero winding decides.
        b.push_back({"WindingOfPlusZeroKeeps",
                     {Quad{.p = {{1, 1, 1, 0}, {2, 2, 1, 0}, {3, 3, 1, 0}, {4, 4, 1, 0}}}},
                     kFull + 4,
                     1});
    }
    // With vertex 3 at (10, 10) the strip's second triangle winds by -100, as second triangles of
    // a strip do. At (-900, -900) it winds by +18,100, the wrong way round, and the quad is still
    // kept because only vertices 0 to 2 are judged.
    b.push_back({"OnlyVertex3MakesItFaceAway",
                 {Quad{.p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, {-900, -900, 1, 0}}}},
                 kFull + 4,
                 1});
    b.push_back(
        {"ColoursClamp",
         {Quad{.colour = {{1000, 300, -5, 999}, {1, 1, 1, 1}, {1, 1, 1, 1}, {256, 1, 1, 1}}, .flag = 1}},
         kFull,
         1});
    b.push_back({"FogClamps", {Quad{}}, kFull + 4, 1, 16, [](BoneConstants& c) { c.q[15].w = 5000; }});
    // 158 + 64 + 154 + 133 = 509 pairs. The second quad is unlit, so its reject at vertex 1 costs
    // no lighting pair.
    b.push_back({"Mixed",
                 {Quad{}, at(1, outside, 2), Quad{.flag = 1}, at(3, outside)},
                 kFull + 4 + kRejectV1 + kFull + kRejectV3 + 3,
                 2});
    b.push_back({"WrappingTop", {Quad{}, Quad{}}, 2 * (kFull + 4), 2, 1000});
    // 18 quads reach TOP + 254: the first kept quad's output overwrites the last record.
    b.push_back({"RecordsUnderTheOutput", std::vector<Quad>(18), 0, 0});
    return b;
}

class Program12 : public testing::TestWithParam<Batch> {};

TEST_P(Program12, AgreesWithTheInterpreterAndCountsItsPairs) {
    const Batch& b = GetParam();
    Vif1Vu1 vu = prepared(b);
    const auto run = mr::test::check_mscal(vu, kIndex, 0, b.top, 3);
    ASSERT_EQ(run.error, "");
    if (b.pairs == 0) return;  // the overlapping batch: agreement is the point
    EXPECT_EQ(run.pairs, kSetUp + b.pairs + kEnd);
    EXPECT_EQ(run.out.size(), 2 * b.kept) << "two triangles per quad (a strip)";
    EXPECT_EQ(vu.data[(b.top + 252) & 1023].w[0], 0x8000u | b.kept);
    EXPECT_EQ(vu.vi[10], 0);
    EXPECT_EQ(vu.vi[9], 0x8000);
    EXPECT_EQ(vu.vi[12], 0xD0);
    EXPECT_EQ(vu.vi[14], kHeader);
    EXPECT_EQ(vu.vf[28].w[2], mr::test::bits(3.0f));
    for (std::size_t k = 0; k < b.kept; ++k) {
        // Kept quads are packed without gaps, 14 quadwords apart, whatever was rejected between
        // them. The known fill reaches over eight quads, enough for every batch whose memory is
        // checked here.
        const auto& head = vu.data[(b.top + 253 + 14 * k) & 1023];
        EXPECT_EQ(head.w[0], kHeader) << "the header word in front of every kept quad";
        EXPECT_EQ(head.f(1), -7.0f) << "only the x word is written";
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, Program12, testing::ValuesIn(batches()),
                         [](const testing::TestParamInfo<Batch>& i) { return std::string(i.param.name); });

TEST(Program12Output, StartsOtherThanTheFirstPair) {
    Vif1Vu1 vu = prepared({"One", {Quad{}}, 0, 1});
    const Vif1Vu1 before = vu;
    std::vector<GsTriangle> out;
    // A start at pair 1 must be refused with nothing changed: compare() throws on a difference,
    // and out has to match an empty list.
    EXPECT_FALSE(mr::vu1_program_12(vu, 1, 0, out));
    EXPECT_NO_THROW(Vif1Vu1::compare(vu, before, {}, out));
    const auto at0 = mr::test::check_mscal(vu, kIndex, 0x800, 16);
    ASSERT_EQ(at0.error, "");
    EXPECT_TRUE(at0.translated) << "0x800 is the program's first pair: the translation runs it";
    EXPECT_EQ(at0.pairs, kSetUp + kFull + 4 + kEnd);
}

// NLOOP 0 is taken as 65,536 quads over wrapping addresses. With a transform that puts every
// vertex at w = 0, every quad falls out at vertex 0 and the run stays under the interpreter's
// limit, so check mode follows it to the end.
TEST(Program12Output, NloopZeroRuns65536Quads) {
    Batch b{"Zero", {}, 0, 0, 16, [](BoneConstants& c) { c.q[2] = c.q[3] = {0, 0, 0, 0}; }};
    Vif1Vu1 vu = prepared(b);
    const auto run = mr::test::check_mscal(vu, kIndex, 0, 16);
    ASSERT_EQ(run.error, "");
    // 11 + 65,536 * 33 + 7 = 2,162,706 pairs.
    EXPECT_EQ(run.pairs, kSetUp + 65536 * kRejectV0 + kEnd);
    EXPECT_EQ(vu.data[16 + 252].w[0], 0x8000u) << "VI11 lowered 65,536 times is back where it began";
}

// Data memory from quadword 16 on holds unlit points on a circle, each 1/7 of a turn clockwise
// from the one before, so the run passes the interpreter's limit, which check mode reports; the
// native program completes it. Golden values: the pairs of this exact run (recorded from the native
// run, which agrees with the interpreter wherever the interpreter can finish), and what every run
// of 65,536 records leaves.
TEST(Program12Output, NloopZeroPastTheInterpreterLimit) {
    Vif1Vu1 vu = prepared({"Zero", {}, 0, 0});
    for (std::size_t k = 16; k < 1024; ++k) {
        const double turn = -6.283185307179586 * static_cast<double>(k) / 7;
        vu.data[k] = mr::test::qf(static_cast<float>(500 * std::cos(turn)),
                                  static_cast<float>(500 * std::sin(turn)), 1, 0);
        vu.data[k].w[3] = 1;  // unlit
    }
    // The tag and the header word go in after the loop, which would overwrite both.
    vu.data[16].w = quad_tag(0).qword();
    vu.data[17].w[0] = kHeader;
    // Copied before check_mscal() runs on vu, so the native run starts from the same untouched
    // memory.
    Vif1Vu1 alone = vu;
    EXPECT_EQ(mr::test::check_mscal(vu, kIndex, 0, 16).error, "VU1: program did not end");
    std::vector<GsTriangle> out;
    alone.top = 16;
    {
        mr::EeFpuScope ee;
        ASSERT_TRUE(mr::vu1_program_12(alone, 0, 0, out));
    }
    // An exact count that holds only for these points: a change to the radius, the step, TOP or
    // the flag needs a new recording. It lies below 65,536 * 154 + 18 = 10,092,562, as some quads
    // leave before the full path.
    EXPECT_EQ(alone.stats.micro_instructions, 9894674u);
    EXPECT_EQ(alone.vi[10], 0);
    const std::size_t kept = out.size() / 2;
    // The output pointer moves by 14 for each kept quad and is 16 bits wide, so the expected value
    // is cut to 16 bits as well.
    EXPECT_EQ(alone.vi[7], (16 + 253 + 14 * kept) & 0xFFFF);
    EXPECT_EQ(alone.data[16 + 252].w[0], (0x8000u + kept) & 0xFFFF) << "the tag counts the kept";
    // 65,536 * 14 is a multiple of 65,536, so the pointer returns to the first record at TOP + 2 =
    // 18.
    EXPECT_EQ(alone.vi[8], 16 + 2) << "65,536 records of 14 quadwords wrap the 16-bit pointer";
}

TEST(Program12Sweep, RandomBatchesAgree) {
    mr::test::HostileFloats value(1214);
    // A reference to the generator inside value: plain draws and hostile floats share one seeded
    // sequence, so a failing round comes back on every run.
    std::mt19937& rng = value.rng();
    for (int round = 0; round < 300; ++round) {
        Batch b{"Random", {}, 0, 0};
        b.top = rng() % 1024;
        const std::size_t count = 1 + rng() % 10;
        for (std::size_t k = 0; k < count; ++k) {
            Quad q;
            for (auto& p : q.p) p = {value(-50, 50), value(-50, 50), value(0.2f, 3), value(-1, 1)};
            q.normal = {value(-1, 1), value(-1, 1), value(-1, 1), 0};
            for (auto& c : q.colour) c = {value(-10, 400), value(-10, 400), value(-10, 400), value(0, 300)};
            q.flag = rng() % 3 == 0 ? static_cast<std::uint32_t>(rng()) : 0;
            b.quads.push_back(q);
        }
        // Called once by prepared(), after the quads are drawn. On average three of the first 12
        // constants are replaced, so many quads still get past the early rejects.
        b.tweak = [&](BoneConstants& c) {
            for (std::size_t k = 0; k < 12; ++k)
                if (rng() % 4 == 0) c.q[k] = {value(-2, 2), value(-2, 2), value(-2, 2), value(-2, 2)};
            c.q[15].w = value(0, 400);
            c.q[14].w = value(-100, 100);
        };
        Vif1Vu1 vu = prepared(b);
        vu.mac_flags = static_cast<std::uint16_t>(rng() & 0xFF);
        ASSERT_EQ(mr::test::check_mscal(vu, kIndex, 0, b.top, round).error, "") << "round " << round;
    }
}

}  // namespace
