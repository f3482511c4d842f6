// The native programs 02 (flat-lit quads), 10 (flat-lit quads with a colour per vertex) and 14
// (smooth-lit quads) against their reference microprograms in check mode, with the pair counts of
// every path and the registers they leave.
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

constexpr std::uint32_t kSetUp = 11, kEnd = 7;
constexpr std::uint16_t kHeader = 0x1A5;  // PRIM: a fan, so each kept quad kicks two triangles

// Where a quad leaves the program: rejected at vertex 0..3, or run to the end (kept or rejected by
// the winding test).
enum Path { kV0, kV1, kV2, kV3, kFull };

struct Program {
    const char* name;
    std::size_t index;
    mr::test::VuAssembler (*reference)();
    mr::Vu1ProgramFn fn;
    bool per_vertex;  // a normal and a colour per vertex (14), else one per quad (02)
    std::uint32_t record, output;
    std::uint32_t pairs[5];           // per path, unlit
    bool colours_per_vertex = false;  // one normal and a colour per vertex (10)
    bool colour_per_vertex() const { return per_vertex || colours_per_vertex; }
    // The extra multiply of a lit quad: once after vertex 0 (02), once per vertex coloured (10, 14).
    std::uint32_t lit_extra(Path p) const {
        return colour_per_vertex() ? static_cast<std::uint32_t>(p) : (p > kV0 ? 1 : 0);
    }
};
const Program kProgram02{"Program02", 2, mr::test::program02_reference, mr::vu1_program_02, false,
                         6,           6, {33, 64, 93, 127, 150}};
const Program kProgram14{"Program14", 14, mr::test::program14_reference, mr::vu1_program_14, true,
                         12,          9,  {33, 68, 103, 140, 163}};
const Program kProgram10{
    "Program10", 10, mr::test::program10_reference, mr::vu1_program_10, false, 9, 9, {33, 64, 95, 130, 153},
    true};
const Program* const kPrograms[] = {&kProgram02, &kProgram14, &kProgram10};

struct Quad {
    std::vector<Vec4> p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, {10, 10, 1, 0}};
    std::vector<Vec4> normal = {
        {0.5f, 0.25f, 0.75f, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0.25f, 0.25f, 0.25f, 0}};
    std::vector<Vec4> colour = {{100, 50, 25, 128}, {10, 20, 30, 40}, {200, 100, 50, 255}, {1, 2, 3, 4}};
    std::uint32_t flag = 0;
    Path path = kFull;
    bool lit() const { return (flag & 0xFFFF) == 0; }
};
Quad outside_at(Path vertex, std::uint32_t flag = 0, Vec4 where = {2000, 0, 1, 0}) {
    Quad q;
    q.p[static_cast<std::size_t>(vertex)] = where;
    q.flag = flag;
    q.path = vertex;
    return q;
}
Quad with_positions(std::vector<Vec4> p, std::uint32_t flag = 0) {
    Quad q;
    q.p = std::move(p);
    q.flag = flag;
    return q;
}

struct Batch {
    std::string name;
    std::vector<Quad> quads;
    std::size_t kept;
    std::uint32_t top = 16;
    std::function<void(BoneConstants&)> tweak = nullptr;
    bool counted = true;  // false: records under the output, agreement is the point
};

mr::test::GifTag quad_tag(const Program& prog, std::uint32_t count) {
    mr::test::GifTag tag{.nloop = count, .eop = true, .regs = {}};
    tag.regs = {mr::test::kGifPrim};
    for (int k = 0; k < 4; ++k) {
        if (prog.colour_per_vertex() || k == 0) tag.regs.push_back(mr::test::kGifRgbaq);
        tag.regs.push_back(mr::test::kGifXyzf2);
    }
    return tag;
}

Vif1Vu1 prepared(const Program& prog, const Batch& b) {
    Vif1Vu1 vu;
    mr::test::bind_translation(vu, prog.reference(), prog.fn, prog.index);
    BoneConstants bone = BoneConstants::plain();
    if (b.tweak) b.tweak(bone);
    mr::test::load_bone(vu, bone);
    ModelBatch batch(b.top, quad_tag(prog, static_cast<std::uint32_t>(b.quads.size())));
    batch.header(kHeader);
    for (std::size_t k = 0; k < b.quads.size(); ++k) {
        const Quad& q = b.quads[k];
        const std::size_t normals = prog.per_vertex ? 4 : 1, colours = prog.colour_per_vertex() ? 4 : 1;
        batch.record(2 + prog.record * static_cast<std::uint32_t>(k),
                     mr::test::lit_quad_record(q.p, {q.normal.begin(), q.normal.begin() + normals},
                                               {q.colour.begin(), q.colour.begin() + colours}, q.flag));
    }
    batch.write(vu);
    // The output area holds something else before: the header quadword keeps its y, z and w.
    for (std::uint32_t k = 253; k < 253 + 9 * 8; ++k)
        vu.data[(b.top + k) & 1023] = mr::test::qf(-7, -7, -7, -7);
    vu.vf[28] = mr::test::qf(1, 2, 3, 4);
    vu.vi[6] = 0x1234;
    vu.i = 7;
    return vu;
}

std::uint32_t expected_pairs(const Program& prog, const Batch& b) {
    std::uint32_t pairs = kSetUp + kEnd;
    for (const Quad& q : b.quads) pairs += prog.pairs[q.path] + (q.lit() ? prog.lit_extra(q.path) : 0);
    return pairs;
}

// The -0 winding on the vertices the test takes, the other vertex inside.
std::vector<Vec4> negative_zero_winding(bool vertex3) {
    std::vector<Vec4> p = mr::test::minus_zero_winding();
    p.insert(vertex3 ? p.begin() + 2 : p.end(), Vec4{5, 5, 1, 0});
    return p;
}

std::vector<Batch> batches(const Program& prog) {
    const bool v3 = prog.per_vertex;  // the winding test takes vertex 3 in place of vertex 2
    std::vector<Batch> b;
    b.push_back({"KeptLit", {Quad{}}, 1});
    b.push_back({"KeptUnlit", {Quad{.flag = 9}}, 1});
    b.push_back({"FlagWordHighBitsAreNotTheFlag", {Quad{.flag = 0x10000}}, 1});
    b.push_back({"FlagWordOfOneLights", {Quad{.flag = 0x3F800000}}, 1});
    b.push_back({"OutsideAtVertex0", {outside_at(kV0)}, 0});
    b.push_back({"OutsideAtVertex1", {outside_at(kV1)}, 0});
    b.push_back({"OutsideAtVertex2", {outside_at(kV2)}, 0});
    b.push_back({"OutsideAtVertex3", {outside_at(kV3)}, 0});
    b.push_back({"OutsideAtVertex2Unlit", {outside_at(kV2, 1)}, 0});
    b.push_back({"OnTheHighBoundInX", {outside_at(kV2, 0, {1000, 5, 1, 0})}, 0});
    b.push_back({"OnTheLowBoundInY", {outside_at(kV1, 0, {5, -1000, 1, 0})}, 0});
    b.push_back({"OnTheLowBoundInW", {outside_at(kV3, 0, {5, 5, 0.5f, 0})}, 0});
    b.push_back({"WOfZero", {outside_at(kV1, 0, {5, 5, 0, 0})}, 0});
    b.push_back(
        {"BackFacing", {with_positions({{0, 0, 1, 0}, {0, 10, 1, 0}, {10, 0, 1, 0}, {10, 10, 1, 0}})}, 0});
    // (0, 1, 2) faces away, (0, 1, 3) faces the viewer: only program 14 keeps it.
    b.push_back({"OnlyTriangle012FacesAway",
                 {with_positions({{0, 0, 1, 0}, {10, 0, 1, 0}, {0, -10, 1, 0}, {10, 10, 1, 0}})},
                 v3 ? 1u : 0u});
    // (0, 1, 3) faces away, (0, 1, 2) faces the viewer: only program 02 keeps it.
    b.push_back({"OnlyTriangle013FacesAway",
                 {with_positions({{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, {10, -10, 1, 0}})},
                 v3 ? 0u : 1u});
    b.push_back({"WindingOfMinusZeroRejects", {with_positions(negative_zero_winding(v3))}, 0});
    b.push_back({"WindingOfPlusZeroKeeps",
                 {with_positions({{1, 1, 1, 0}, {2, 2, 1, 0}, {3, 3, 1, 0}, {4, 4, 1, 0}})},
                 1});
    Quad bright{.flag = 1};
    bright.colour = {{1000, 300, -5, 999}, {600, 1, 1, 256}, {1, 700, 1, 1}, {256, 1, 1, 1}};
    b.push_back({"ColoursClamp", {bright}, 1});
    b.push_back({"FogClampsHigh", {Quad{}}, 1, 16, [](BoneConstants& c) { c.q[15].w = 5000; }});
    b.push_back({"FogClampsLow", {Quad{}}, 1, 16, [](BoneConstants& c) { c.q[14].w = -500; }});
    b.push_back({"Mixed", {Quad{}, outside_at(kV1, 2), Quad{.flag = 1}, outside_at(kV3)}, 2});
    b.push_back({"WrappingTop", {Quad{}, Quad{.flag = 3}}, 2, 1000});
    // Enough quads that records reach TOP + 252: the output overwrites them while they are built.
    b.push_back({"RecordsUnderTheOutput", std::vector<Quad>(v3 ? 24 : 45), 0, 16, nullptr, false});
    return b;
}

struct Case {
    const Program* prog;
    Batch batch;
};
std::vector<Case> all_cases() {
    std::vector<Case> c;
    for (const Program* p : kPrograms)
        for (Batch& b : batches(*p)) c.push_back({p, std::move(b)});
    return c;
}

class LitQuads : public testing::TestWithParam<Case> {};

TEST_P(LitQuads, AgreeWithTheInterpreterAndCountTheirPairs) {
    const Program& prog = *GetParam().prog;
    const Batch& b = GetParam().batch;
    Vif1Vu1 vu = prepared(prog, b);
    const auto run = mr::test::check_mscal(vu, prog.index, 0, b.top, 3);
    ASSERT_EQ(run.error, "");
    if (!b.counted) return;
    EXPECT_EQ(run.pairs, expected_pairs(prog, b));
    EXPECT_EQ(run.out.size(), 2 * b.kept) << "two triangles per quad";
    EXPECT_EQ(vu.data[(b.top + 252) & 1023].w[0], 0x8000u | b.kept) << "the tag counts the kept quads";
    EXPECT_EQ(vu.vi[7], (b.top + 253 + prog.output * b.kept) & 0xFFFF);
    EXPECT_EQ(vu.vi[10], 0);
    EXPECT_EQ(vu.vi[9], 0x8000);
    EXPECT_EQ(vu.vi[12], 0xD0);
    EXPECT_EQ(vu.vi[14], kHeader);
    EXPECT_EQ(vu.vi[6], 0x1234) << "VI06 is not touched";
    EXPECT_EQ(vu.vf[28].f(2), 3.0f) << "VF28.z is never written";
    EXPECT_EQ(vu.i, b.quads.front().path == kV0 && b.quads.size() == 1 ? 7.0f : 255.0f);
    for (std::size_t k = 0; k < b.kept; ++k) {
        const auto& head = vu.data[(b.top + 253 + prog.output * k) & 1023];
        EXPECT_EQ(head.w[0], kHeader) << "the header word in front of every kept quad";
        EXPECT_EQ(head.f(1), -7.0f) << "only the x word is written";
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, LitQuads, testing::ValuesIn(all_cases()), [](const auto& i) {
    return std::string(i.param.prog->name) + "_" + i.param.batch.name;
});

// Each program's totals: three kept, lit quads.
TEST(LitQuadsOutput, ThreeKeptLitQuads) {
    for (const auto& [prog, total] : {std::pair{&kProgram02, 471u}, std::pair{&kProgram14, 519u}}) {
        Vif1Vu1 vu = prepared(*prog, {"Three", {Quad{}, Quad{}, Quad{}}, 3});
        const auto run = mr::test::check_mscal(vu, prog->index, 0, 16);
        ASSERT_EQ(run.error, "") << prog->name;
        EXPECT_EQ(run.pairs, total) << prog->name;
        EXPECT_EQ(run.out.size(), 6u) << prog->name;
    }
}

// Program 10: one and two kept lit quads; what each way a quad ends leaves in the pointers and the
// colour register; a quad dropped at vertex 2 leaves vertex 1's XYZF in vertex 2's slot too.
TEST(LitQuadsOutput, Program10Paths) {
    for (const auto& [count, total] : {std::pair{1u, 175u}, std::pair{2u, 332u}}) {
        Vif1Vu1 vu = prepared(kProgram10, {"Kept", std::vector<Quad>(count), count});
        const auto run = mr::test::check_mscal(vu, kProgram10.index, 0, 16);
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(run.pairs, total);
    }
    const std::uint32_t rec = 16 + 2, out = 16 + 253;
    for (const Path path : {kV0, kV1, kV2, kV3, kFull}) {
        const Quad q = path == kFull ? Quad{} : outside_at(path);
        Vif1Vu1 vu = prepared(kProgram10, {"One", {q}, path == kFull ? 1u : 0u});
        ASSERT_EQ(mr::test::check_mscal(vu, kProgram10.index, 0, 16).error, "");
        const std::uint32_t k = static_cast<std::uint32_t>(path);
        EXPECT_EQ(vu.vi[3], rec + std::min(2 + k, 4u)) << k;
        EXPECT_EQ(vu.vi[4], rec + 5) << k;
        EXPECT_EQ(vu.vi[5], rec + 6 + std::min(k, 3u)) << k;
        if (path != kFull) {
            EXPECT_EQ(vu.vf[22].f(0), q.colour[k].x) << k << ": the corner's colour is loaded";
        }
        if (path == kV2) {
            EXPECT_EQ(vu.data[out + 6].w, vu.data[out + 4].w) << "vertex 1's XYZF in slot +6";
        }
        if (path == kV3) {
            EXPECT_NE(vu.data[out + 6].w, vu.data[out + 4].w) << "vertex 2's XYZF replaced it";
        }
        if (path != kV0) {
            EXPECT_EQ(vu.vf[27].w, vu.data[out + 2 * std::min(k, 4u)].w) << k << ": the last XYZF";
        }
    }
}

// An unlit quad's colour is qw[15].z times its colour (alpha as given); fog 10 + 100 / w; positions
// in 12.4; the last MAC step is the winding sum's z (positive: no flags).
TEST(LitQuadsOutput, KeptQuadValues) {
    for (const Program* prog : kPrograms) {
        Quad q{.flag = 1};
        q.p = {{0, 0, 2, 0}, {10, 0, 2, 0}, {0, 10, 2, 0}, {10, 10, 2, 0}};
        Vif1Vu1 vu = prepared(*prog, {"One", {q}, 1});
        const auto run = mr::test::check_mscal(vu, prog->index, 0, 16);
        ASSERT_EQ(run.error, "") << prog->name;
        ASSERT_EQ(run.out.size(), 2u) << prog->name;
        const mr::GsVertex& v1 = run.out[0].v[1];
        EXPECT_EQ(v1.x, 5 * 16) << prog->name;
        EXPECT_EQ(v1.y, 0) << prog->name;
        EXPECT_EQ(v1.f, 60) << prog->name;
        const Vec4 c = q.colour[prog->colour_per_vertex() ? 1 : 0];
        EXPECT_EQ(v1.r, static_cast<int>(c.x / 2)) << prog->name;
        EXPECT_EQ(v1.g, static_cast<int>(c.y / 2)) << prog->name;
        EXPECT_EQ(v1.a, static_cast<int>(c.w)) << prog->name;
        EXPECT_EQ(vu.mac_flags, 0) << prog->name;
        EXPECT_EQ(vu.vf[20].f(2), 25.0f) << prog->name << ": twice the area of the winding triangle";
    }
}

// A quad rejected at vertex 0 leaves the record's first loads in place; one rejected later leaves
// ACC.w = VF19.w.
TEST(LitQuadsOutput, RegistersLeftByARejectedQuad) {
    for (const Program* prog : kPrograms) {
        Quad q = outside_at(kV0);
        Vif1Vu1 vu = prepared(*prog, {"One", {q}, 0});
        ASSERT_EQ(mr::test::check_mscal(vu, prog->index, 0, 16).error, "") << prog->name;
        const std::uint32_t rec = 16 + 2;
        EXPECT_EQ(vu.vf[20].f(0), q.p[1].x) << prog->name;
        EXPECT_EQ(vu.vf[21].f(1), q.normal[1 * prog->per_vertex].y) << prog->name;
        EXPECT_EQ(vu.vf[22].f(0), q.colour[0].x) << prog->name;
        EXPECT_EQ(vu.vi[3], rec + 2) << prog->name;
        EXPECT_EQ(vu.vi[4], prog->per_vertex ? rec + 6 : rec + 5) << prog->name;
        EXPECT_EQ(vu.vi[5], prog->per_vertex ? rec + 9 : rec + 6) << prog->name;
        EXPECT_EQ(vu.vi[8], rec + prog->record) << prog->name;
        EXPECT_EQ(vu.i, 7.0f) << prog->name << ": no quad passed vertex 0";
    }
    Vif1Vu1 later = prepared(kProgram02, {"One", {outside_at(kV2)}, 0});
    ASSERT_EQ(mr::test::check_mscal(later, kProgram02.index, 0, 16).error, "");
    EXPECT_EQ(later.acc.f(3), 10.0f) << "VF00.w VF19.w";
}

TEST(LitQuadsOutput, AllRejectedStillKicksAnEmptyTag) {
    for (const Program* prog : kPrograms) {
        Vif1Vu1 vu = prepared(*prog, {"None", {outside_at(kV0), outside_at(kV3)}, 0});
        const auto run = mr::test::check_mscal(vu, prog->index, 0, 16);
        ASSERT_EQ(run.error, "") << prog->name;
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(vu.data[16 + 252].w[0], 0x8000u) << prog->name;
    }
}

TEST(LitQuadsOutput, OtherStartsDecline) {
    for (const Program* prog : kPrograms) {
        Vif1Vu1 vu = prepared(*prog, {"One", {Quad{}}, 1});
        const Vif1Vu1 before = vu;
        std::vector<GsTriangle> out;
        EXPECT_FALSE(prog->fn(vu, 1, 0, out)) << prog->name;
        EXPECT_NO_THROW(Vif1Vu1::compare(vu, before, {}, out));
        const auto at0 = mr::test::check_mscal(vu, prog->index, 0x800, 16);
        ASSERT_EQ(at0.error, "") << prog->name;
        EXPECT_TRUE(at0.translated) << prog->name << ": the translation runs from 0x800";
        EXPECT_EQ(at0.pairs, kSetUp + prog->pairs[kFull] + prog->lit_extra(kFull) + kEnd)
            << prog->name << ": 0x800 is the program's first pair";
    }
}

// NLOOP 0 is taken as 65,536 quads over wrapping addresses. With a transform that puts every
// vertex at w = 0, every quad falls out at vertex 0 and the run stays under the interpreter's
// limit, so check mode follows it to the end.
TEST(LitQuadsOutput, NloopZeroRuns65536Quads) {
    for (const Program* prog : kPrograms) {
        Batch b{"Zero", {}, 0, 16, [](BoneConstants& c) { c.q[2] = c.q[3] = {0, 0, 0, 0}; }};
        Vif1Vu1 vu = prepared(*prog, b);
        const auto run = mr::test::check_mscal(vu, prog->index, 0, 16);
        ASSERT_EQ(run.error, "") << prog->name;
        EXPECT_EQ(run.pairs, kSetUp + 65536 * 33 + kEnd) << prog->name;
        EXPECT_EQ(vu.data[16 + 252].w[0], 0x8000u) << prog->name << ": VI11 lowered 65,536 times";
    }
}

// Data memory from quadword 16 on holds unlit points on a circle, each 1/7 of a turn clockwise
// from the one before, so every quad that reaches the winding test faces away: the run passes
// the interpreter's limit, which check mode reports. The native program completes it. Golden
// values: the pairs of this exact run (recorded from the native run, which agrees with the
// interpreter wherever the interpreter can finish), and what every run of 65,536 records leaves.
TEST(LitQuadsOutput, NloopZeroPastTheInterpreterLimit) {
    for (const auto& [prog, golden] : {std::pair{&kProgram02, 9651986u}, std::pair{&kProgram14, 10470418u},
                                       std::pair{&kProgram10, 9819858u}}) {
        Vif1Vu1 vu = prepared(*prog, {"Zero", {}, 0});
        for (std::size_t k = 16; k < 1024; ++k) {
            const double turn = -6.283185307179586 * static_cast<double>(k) / 7;
            vu.data[k] = mr::test::qf(static_cast<float>(500 * std::cos(turn)),
                                      static_cast<float>(500 * std::sin(turn)), 1, 0);
            vu.data[k].w[3] = 1;  // unlit
        }
        vu.data[16].w = quad_tag(*prog, 0).qword();
        vu.data[17].w[0] = kHeader;
        Vif1Vu1 alone = vu;
        EXPECT_EQ(mr::test::check_mscal(vu, prog->index, 0, 16).error, "VU1: program did not end")
            << prog->name;
        std::vector<GsTriangle> out;
        alone.top = 16;
        {
            mr::EeFpuScope ee;
            ASSERT_TRUE(prog->fn(alone, 0, 0, out));
        }
        EXPECT_EQ(alone.stats.micro_instructions, golden) << prog->name;
        EXPECT_EQ(alone.vi[10], 0) << prog->name;
        const std::size_t kept = out.size() / 2;
        EXPECT_EQ(alone.vi[7], (16 + 253 + prog->output * kept) & 0xFFFF) << prog->name;
        EXPECT_EQ(alone.data[16 + 252].w[0], (0x8000u + kept) & 0xFFFF)
            << prog->name << ": the tag counts the kept";
        EXPECT_EQ(alone.vi[8], (16 + 2 + 65536 * prog->record) & 0xFFFF) << prog->name;
    }
}

// Random batches with hostile values: NaN, infinities, denormals, zeros, huge values, random flags
// and TOP anywhere (wrapping).
TEST(LitQuadsSweep, RandomBatchesAgree) {
    mr::test::HostileFloats value(214);
    std::mt19937& rng = value.rng();
    for (const Program* prog : kPrograms) {
        for (int round = 0; round < 250; ++round) {
            Batch b{"Random", {}, 0};
            b.top = rng() % 1024;
            const std::size_t count = 1 + rng() % 12;
            for (std::size_t k = 0; k < count; ++k) {
                Quad q;
                for (auto& p : q.p) p = {value(-50, 50), value(-50, 50), value(0.2f, 3), value(-1, 1)};
                for (auto& n : q.normal) n = {value(-1, 1), value(-1, 1), value(-1, 1), value(-1, 1)};
                for (auto& c : q.colour)
                    c = {value(-10, 400), value(-10, 400), value(-10, 400), value(0, 300)};
                q.flag = rng() % 3 == 0 ? static_cast<std::uint32_t>(rng()) : 0;
                b.quads.push_back(q);
            }
            b.tweak = [&](BoneConstants& c) {
                for (std::size_t k = 0; k < 12; ++k)
                    if (rng() % 4 == 0) c.q[k] = {value(-2, 2), value(-2, 2), value(-2, 2), value(-2, 2)};
                c.q[15].w = value(0, 400);
                c.q[14].w = value(-100, 100);
            };
            Vif1Vu1 vu = prepared(*prog, b);
            vu.mac_flags = static_cast<std::uint16_t>(rng() & 0xFF);
            vu.i = value(-300, 300);
            ASSERT_EQ(mr::test::check_mscal(vu, prog->index, 0, b.top, round).error, "")
                << prog->name << " round " << round;
        }
    }
}

}  // namespace
