// The native triangle programs 00 and 03 (one normal and colour per triangle), 13 and 15 (a normal and a
// colour per vertex) against their reference microprograms in check mode: one table of batches run on every program, with each path's pair
// count, and a seeded sweep of hostile values.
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

// Where a triangle leaves the program: outside at vertex 0, 1 or 2, facing away, or kept.
enum Fate { kOut0, kOut1, kOut2, kBack, kKept };

struct Tri {
    std::vector<Vec4> p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}};
    std::vector<Vec4> normal = {{0.5f, 0.25f, 0.75f, 0}, {0.25f, 0.75f, 0.5f, 0}, {1, 0, 0.25f, 0}};
    std::vector<Vec4> colour = {{100, 50, 25, 128}, {10, 20, 30, 40}, {200, 100, 50, 255}};
    std::uint32_t flag = 0;
    Fate fate = kKept;
};

struct Program {
    const char* name;
    std::size_t index;
    mr::Vu1ProgramFn fn;
    mr::test::VuAssembler (*reference)();
    std::uint32_t record, output;  // quadwords per record and per kept triangle
    std::uint32_t set_up, end;
    std::array<std::uint32_t, 4> cost;       // unlit: outside at vertex 0, 1, 2; back-facing or kept
    std::array<std::uint32_t, 4> lit_extra;  // added when the flag is 0
    std::function<std::vector<Vif1Vu1::Qword>(const Tri&)> build;
    std::function<mr::test::GifTag(std::uint32_t)> tag;

    std::uint32_t pairs(const Tri& t) const {
        const std::size_t k = std::min<std::size_t>(t.fate, 3);
        return cost[k] + ((t.flag & 0xFFFF) == 0 ? lit_extra[k] : 0);
    }
};

const Program kProgram13{
    "Program13",
    13,
    mr::vu1_program_13,
    mr::test::program13_reference,
    9,
    6,
    10,
    7,
    {33, 71, 106, 129},
    {0, 1, 2, 3},
    [](const Tri& t) { return mr::test::smooth_lit_record(t.p, t.normal, t.colour, t.flag, false); },
    [](std::uint32_t n) {
        using namespace mr::test;
        return untextured_triangle_tag(n, {kGifRgbaq, kGifXyzf2, kGifRgbaq, kGifXyzf2, kGifRgbaq, kGifXyzf2});
    }};

const Program kProgram15{
    "Program15",
    15,
    mr::vu1_program_15,
    mr::test::program15_reference,
    13,
    10,
    10,
    7,
    {33, 68, 104, 127},
    {0, 1, 2, 3},
    [](const Tri& t) { return mr::test::smooth_lit_record(t.p, t.normal, t.colour, t.flag, true); },
    mr::test::textured_triangle_tag};

// Program 00 uses the first normal and colour for the whole triangle.
const Program kProgram00{
    "Program00",
    0,
    mr::vu1_program_00,
    mr::test::program00_reference,
    5,
    4,
    10,
    7,
    {34, 64, 99, 118},
    {0, 1, 1, 1},
    [](const Tri& t) { return mr::test::flat_lit_record(t.p, t.normal[0], t.colour[0], t.flag); },
    [](std::uint32_t n) {
        using namespace mr::test;
        return untextured_triangle_tag(n, {kGifRgbaq, kGifXyzf2, kGifXyzf2, kGifXyzf2});
    }};

const Program kProgram03{
    "Program03",
    3,
    mr::vu1_program_03,
    mr::test::program03_reference,
    10,
    10,
    10,
    7,
    {33, 66, 95, 114},
    {0, 1, 1, 1},
    [](const Tri& t) { return mr::test::flat_lit_record(t.p, t.normal[0], t.colour[0], t.flag, true); },
    mr::test::textured_triangle_tag};

const Program* const kPrograms[] = {&kProgram00, &kProgram03, &kProgram13, &kProgram15};

Tri outside_at(int vertex, Vec4 p, std::uint32_t flag = 0) {
    Tri t;
    t.p[static_cast<std::size_t>(vertex)] = p;
    t.flag = flag;
    t.fate = static_cast<Fate>(vertex);
    return t;
}
Tri back_facing(std::uint32_t flag = 0) {
    Tri t;
    std::swap(t.p[1], t.p[2]);
    t.flag = flag;
    t.fate = kBack;
    return t;
}
// A winding sum of -0 (a negative denormal, flushed).
Tri negative_zero_area() {
    Tri t;
    t.p = mr::test::minus_zero_winding();
    t.fate = kBack;
    return t;
}
Tri coloured(Vec4 c, std::uint32_t flag) {
    Tri t;
    t.colour = {c, c, c};
    t.flag = flag;
    return t;
}

struct Batch {
    std::string name;
    std::vector<Tri> tris;
    std::uint32_t top = 16;
    std::function<void(BoneConstants&)> tweak = nullptr;
};

struct Case {
    const Program* program;
    Batch batch;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.program->name << "_" << c.batch.name; }

Vif1Vu1 prepared(const Program& p, const Batch& b) {
    Vif1Vu1 vu;
    mr::test::bind_translation(vu, p.reference(), p.fn, p.index);
    BoneConstants bone = BoneConstants::plain();
    if (b.tweak) b.tweak(bone);
    mr::test::load_bone(vu, bone);
    ModelBatch batch(b.top, p.tag(static_cast<std::uint32_t>(b.tris.size())));
    for (std::size_t k = 0; k < b.tris.size(); ++k)
        batch.record(1 + p.record * static_cast<std::uint32_t>(k), p.build(b.tris[k]));
    batch.write(vu);
    vu.vf[28] = mr::test::qf(1, 2, 3, 4);
    vu.vi[14] = 0x1234;
    vu.vi[15] = 0x4321;
    vu.i = 7;
    return vu;
}

std::vector<Batch> batches(const Program& p) {
    std::vector<Batch> b;
    b.push_back({"KeptLit", {Tri{}}});
    b.push_back({"KeptUnlit", {Tri{.flag = 0x10000 | 1}}});
    b.push_back({"FlagWordHighBitsAreNotTheFlag", {Tri{.flag = 0x10000}}});
    b.push_back({"OneLightsAsFloat", {Tri{.flag = 0x3F800000}}});
    for (int v = 0; v < 3; ++v) {
        const std::string at = "OutsideAtVertex" + std::to_string(v);
        b.push_back({at + "Lit", {outside_at(v, {2000, 0, 1, 0})}});
        b.push_back({at + "Unlit", {outside_at(v, {0, -2000, 1, 0}, 5)}});
        b.push_back({at + "OnTheBound", {outside_at(v, {1000, 0, 1, 0})}});
        b.push_back({at + "OnTheLowerWBound", {outside_at(v, {1, 1, 0.5f, 0})}});
        b.push_back({at + "BeyondW", {outside_at(v, {1, 1, 200, 0})}});
        b.push_back({at + "WOfZero", {outside_at(v, {5, 5, 0, 0})}});
        b.push_back({at + "WOfMinusZero", {outside_at(v, {5, 5, -0.0f, 0})}});
    }
    b.push_back({"BackFacingLit", {back_facing()}});
    b.push_back({"BackFacingUnlit", {back_facing(2)}});
    b.push_back({"PlusZeroAreaIsKept", {Tri{.p = {{1, 1, 1, 0}, {2, 2, 1, 0}, {3, 3, 1, 0}}}}});
    b.push_back({"MinusZeroAreaIsDropped", {negative_zero_area()}});
    b.push_back({"ColoursClampAt255", {coloured({1000, -20, 600, 999}, 1)}});
    b.push_back({"LitColoursClamp", {coloured({1000, -20, 600, 999}, 0)}});
    b.push_back({"FogClampsHigh", {Tri{}}, 16, [](BoneConstants& c) { c.q[15].w = 1000; }});
    b.push_back({"FogClampsLow", {Tri{}}, 16, [](BoneConstants& c) { c.q[14].w = -500; }});
    b.push_back({"NegativeLightClampsAtZero", {Tri{}}, 16, [](BoneConstants& c) {
                     c.q[7] = {-5, -5, -5, -5};
                 }});
    b.push_back({"AllDropped", {outside_at(0, {2000, 0, 1, 0}), back_facing(), outside_at(2, {0, 0, 0, 0})}});
    b.push_back({"Mixed",
                 {Tri{}, outside_at(0, {2000, 0, 1, 0}), back_facing(), Tri{.flag = 3},
                  outside_at(1, {0, 0, 0, 0}, 1)}});
    // The records run past quadword 1,023 into quadwords 0 to 9 (12, 13 and 15 stay the bone's).
    b.push_back({"WrappingTop", {Tri{}, Tri{.flag = 1}, back_facing()}, 1024 + 9 - 3 * p.record});
    // Enough kept triangles that the output (from TOP + 252) overwrites records not yet read.
    const std::size_t overlap = 252 / p.record + 2;
    b.push_back({"RecordsUnderTheOutput", std::vector<Tri>(overlap)});
    return b;
}

std::vector<Case> cases() {
    std::vector<Case> c;
    for (const Program* p : kPrograms)
        for (Batch& b : batches(*p)) c.push_back({p, std::move(b)});
    return c;
}

class TrianglePrograms : public testing::TestWithParam<Case> {};

TEST_P(TrianglePrograms, AgreeWithTheInterpreterAndCountTheirPairs) {
    const Program& p = *GetParam().program;
    const Batch& b = GetParam().batch;
    Vif1Vu1 vu = prepared(p, b);
    const auto run = mr::test::check_mscal(vu, p.index, 0, b.top, 5);
    ASSERT_EQ(run.error, "");
    std::uint32_t pairs = p.set_up + p.end;
    std::size_t kept = 0;
    for (const Tri& t : b.tris) {
        pairs += p.pairs(t);
        kept += t.fate == kKept;
    }
    // Records under the output are read as the output left them: count only what can be known.
    if (b.name != "RecordsUnderTheOutput") {
        EXPECT_EQ(run.pairs, pairs);
        EXPECT_EQ(run.out.size(), kept);
        EXPECT_EQ(vu.data[(b.top + 252) & 1023].w[0], 0x8000u | kept) << "the tag counts the kept triangles";
        EXPECT_EQ(vu.vi[7], (b.top + 253 + p.output * kept) & 0xFFFF);
    }
    EXPECT_EQ(vu.vi[10], 0);
    EXPECT_EQ(vu.vi[9], 0x8000);
    EXPECT_EQ(vu.vi[12], 0xD0);
    EXPECT_EQ(vu.vi[14], 0x1234) << "VI14 is not touched";
    EXPECT_EQ(vu.vf[28].w[2], mr::test::bits(3.0f)) << "VF28.z is never written";
    for (const GsTriangle& t : run.out) EXPECT_EQ(t.bone, 5);
}

INSTANTIATE_TEST_SUITE_P(Batches, TrianglePrograms, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.program->name) + "_" + i.param.batch.name;
                         });

class TriangleProgramRuns : public testing::TestWithParam<const Program*> {};

// NLOOP 0 is taken as 65,536 triangles over wrapping addresses. With a transform that puts every
// vertex at w = 0, every triangle falls out at vertex 0 and the run stays under the interpreter's
// limit, so check mode follows it to the end.
TEST_P(TriangleProgramRuns, NloopZeroRuns65536Triangles) {
    const Program& p = *GetParam();
    Vif1Vu1 vu = prepared(p, {"Zero", {}, 16, [](BoneConstants& c) { c.q[2] = c.q[3] = {0, 0, 0, 0}; }});
    vu.data[16].w = p.tag(0).qword();
    const auto run = mr::test::check_mscal(vu, p.index, 0, 16);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.pairs, p.set_up + 65536 * p.cost[0] + p.end);
    EXPECT_EQ(vu.data[16 + 252].w[0], 0x8000u) << "VI11 lowered 65,536 times is back where it began";
}

// Data memory from quadword 16 on holds points on a circle, each 1/7 of a turn clockwise from the
// one before: nearly every one of the 65,536 triangles runs its full path, past the interpreter's
// limit, which check mode reports. The native program completes the run.
TEST_P(TriangleProgramRuns, NloopZeroPastTheInterpreterLimit) {
    const Program& p = *GetParam();
    Vif1Vu1 vu = prepared(p, {"Zero", {}});
    for (std::size_t k = 16; k < 1024; ++k) {
        const double turn = -6.283185307179586 * static_cast<double>(k) / 7;
        vu.data[k] = mr::test::qf(static_cast<float>(500 * std::cos(turn)),
                                  static_cast<float>(500 * std::sin(turn)), 1, 0);
        vu.data[k].w[3] = 1;  // unlit
    }
    vu.data[16].w = p.tag(0).qword();
    Vif1Vu1 alone = vu;
    EXPECT_EQ(mr::test::check_mscal(vu, p.index, 0, 16).error, "VU1: program did not end");
    std::vector<GsTriangle> out;
    alone.top = 16;
    {
        mr::EeFpuScope ee;
        ASSERT_TRUE(p.fn(alone, 0, 0, out));
    }
    EXPECT_GT(alone.stats.micro_instructions, 4194304u);
    EXPECT_EQ(alone.vi[10], 0);
    EXPECT_EQ(alone.vi[7], (16 + 253 + p.output * out.size()) & 0xFFFF);
    EXPECT_EQ(alone.data[16 + 252].w[0], (0x8000u + out.size()) & 0xFFFF) << "the tag counts the kept";
}

TEST_P(TriangleProgramRuns, OtherStartsDecline) {
    const Program& p = *GetParam();
    Vif1Vu1 vu = prepared(p, {"One", {Tri{}}});
    const Vif1Vu1 before = vu;
    std::vector<GsTriangle> out;
    // Any of the low 11 bits set: the program does not start there.
    for (const std::uint32_t start : {0x1u, 0x8u, 0x400u, 0xC00u}) {
        EXPECT_FALSE(p.fn(vu, start, 0, out)) << std::hex << start;
        EXPECT_NO_THROW(Vif1Vu1::compare(vu, before, {}, out)) << std::hex << start;
        EXPECT_TRUE(out.empty()) << std::hex << start;
    }
    const auto at0 = mr::test::check_mscal(vu, p.index, 0x800, 16);
    ASSERT_EQ(at0.error, "");
    EXPECT_TRUE(at0.translated) << "0x800 is the program's first pair: the translation runs it";
    EXPECT_EQ(at0.pairs, p.set_up + p.pairs(Tri{}) + p.end) << "0x800 is the program's first pair";
}

// Random batches with hostile values: NaN, infinities, denormals, zeros, huge values, random flags
// and TOP anywhere (wrapping).
TEST_P(TriangleProgramRuns, RandomBatchesAgree) {
    const Program& p = *GetParam();
    mr::test::HostileFloats value(1300 + static_cast<std::uint32_t>(p.index));
    std::mt19937& rng = value.rng();
    for (int round = 0; round < 300; ++round) {
        Batch b{"Random", {}};
        b.top = rng() % 1024;
        const std::size_t count = 1 + rng() % 12;
        for (std::size_t k = 0; k < count; ++k) {
            Tri t;
            for (auto& v : t.p) v = {value(-50, 50), value(-50, 50), value(0.2f, 3), value(-1, 1)};
            for (auto& n : t.normal) n = {value(-1, 1), value(-1, 1), value(-1, 1), value(-1, 1)};
            for (auto& c : t.colour) c = {value(-10, 400), value(-10, 400), value(-10, 400), value(0, 300)};
            t.flag = rng() % 3 == 0 ? static_cast<std::uint32_t>(rng()) : 0;
            b.tris.push_back(t);
        }
        b.tweak = [&](BoneConstants& c) {
            for (std::size_t q = 0; q < 12; ++q)
                if (rng() % 4 == 0) c.q[q] = {value(-2, 2), value(-2, 2), value(-2, 2), value(-2, 2)};
            c.q[15].z = value(0, 2);
            c.q[15].w = value(0, 400);
            c.q[14].w = value(-100, 100);
        };
        Vif1Vu1 vu = prepared(p, b);
        vu.mac_flags = static_cast<std::uint16_t>(rng() & 0xFF);
        vu.vf[26] = mr::test::qf(value(-5, 5), value(-5, 5), value(-5, 5), value(-5, 5));
        const auto run = mr::test::check_mscal(vu, p.index, 0, b.top, static_cast<std::uint32_t>(round));
        ASSERT_EQ(run.error, "") << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, TriangleProgramRuns, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<const Program*>& i) {
                             return std::string(i.param->name);
                         });

// Program 13 takes the flag word only once vertex 0 has passed: a triangle dropped there leaves
// VI15 as it was, one dropped later leaves the flag.
TEST(Program13Output, FlagTakenOnlyAfterVertex0) {
    for (const auto& [tri, vi15] : {std::pair{outside_at(0, {2000, 0, 1, 0}, 7), 0x4321},
                                    std::pair{outside_at(1, {2000, 0, 1, 0}, 7), 7}}) {
        Vif1Vu1 vu = prepared(kProgram13, {"Flag", {tri}});
        const auto run = mr::test::check_mscal(vu, 13, 0, 16);
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(vu.vi[15], vi15);
        EXPECT_EQ(vu.i, tri.fate == kOut0 ? 7.0f : 255.0f) << "I is set by the first colour step";
    }
}

// A kept triangle's packet: every vertex lit from its own normal, colours saturated, the rejected
// triangle's quadwords left behind the packet.
TEST(Program13Output, KeptTriangleValues) {
    Tri lit;
    Tri same = lit;
    same.normal = {lit.normal[0], lit.normal[0], lit.normal[0]};
    same.colour = {lit.colour[0], lit.colour[0], lit.colour[0]};
    lit.colour = same.colour;
    Vif1Vu1 vu = prepared(kProgram13, {"Lit", {lit, same, outside_at(2, {0, 0, 0, 0})}});
    const auto run = mr::test::check_mscal(vu, 13, 0, 16);
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(run.out.size(), 2u);
    const GsTriangle& a = run.out[0];
    const GsTriangle& b = run.out[1];
    EXPECT_FALSE(a.v[0].r == a.v[1].r && a.v[1].r == a.v[2].r && a.v[0].g == a.v[1].g) << "three normals";
    EXPECT_TRUE(b.v[0].r == b.v[1].r && b.v[1].r == b.v[2].r && b.v[0].g == b.v[2].g) << "one normal";
    EXPECT_EQ(a.v[1].x, 10 * 16);
    EXPECT_EQ(a.v[0].f, 110);
    // The third triangle wrote vertices 0 and 1 before vertex 2 fell out.
    EXPECT_EQ(vu.data[16 + 253 + 12].w, vu.data[16 + 253 + 6].w);
    EXPECT_EQ(vu.data[16 + 253 + 15].w, vu.data[16 + 253 + 9].w);
}

// The textured programs store a corner's texture coordinates before its bounds test; their w word
// is the integer alpha VF26 holds: the colour converted last (program 03 converts one colour per
// triangle once corner A is in, program 15 one per vertex), VF26.w on entry for the run's first.
TEST(TexturedOutput, TextureCoordinatesBeforeTheTest) {
    struct Row {
        const Program* program;
        std::uint32_t first[3];  // ST w words of the kept triangle
        std::uint32_t second_a;  // of the second triangle's corner A
        bool colours_at_once;    // the one colour is stored for all three corners once A is in
    };
    for (const Row& r :
         {Row{&kProgram03, {0x5A5A, 128, 128}, 128, true}, Row{&kProgram15, {0x5A5A, 128, 40}, 255, false}}) {
        Vif1Vu1 vu = prepared(*r.program, {"St", {Tri{}, outside_at(1, {2000, 0, 1, 0})}});
        vu.vf[26].w[3] = 0x5A5A;
        const auto run = mr::test::check_mscal(vu, r.program->index, 0, 16);
        ASSERT_EQ(run.error, "") << r.program->name;
        ASSERT_EQ(run.out.size(), 1u);
        const std::uint32_t out = 16 + 253;
        for (std::uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(vu.data[out + 1 + 3 * k].w[3], r.first[k]) << r.program->name;
        EXPECT_EQ(vu.data[out + 10].w, vu.data[out].w) << "the second triangle's copied quadword";
        EXPECT_EQ(vu.data[out + 11].w[3], r.second_a) << r.program->name;
        EXPECT_EQ(vu.data[out + 14].w[0], mr::test::bits(0.25f))
            << "corner 1's coordinates, stored before its test";
        EXPECT_EQ(vu.data[out + 14].w[3], 128u);
        const mr::test::GifQword colour1 =
            r.colours_at_once ? vu.data[out + 12].w : mr::test::GifQword{0, 0, 0, 0};
        EXPECT_EQ(vu.data[out + 15].w, colour1) << r.program->name << ": corner 1's colour";
    }
}

// Rows 0 and 1 hold the same program: an injected table with the reference digest in both binds
// the one translation to each slot that holds that code, and either slot runs it.
TEST(Program00Binding, RowsZeroAndOneBindTheOneTranslation) {
    const std::vector<std::uint8_t> code = mr::test::program00_reference().bytes();
    std::vector<mr::TranslatedVu1Program> table(mr::translated_vu1_programs().begin(),
                                                mr::translated_vu1_programs().end());
    for (std::size_t row : {0u, 1u})
        table[row] = {mr::vu1_program_digest(code), code.size(), table[row].translation};
    ASSERT_EQ(table[1].translation, mr::vu1_program_00);
    Vif1Vu1::ProgramCode programs(16,
                                  mr::test::VuAssembler().pair("NOP[E]", "NOP").pair("NOP", "NOP").bytes());
    programs[0] = programs[1] = programs[9] = code;
    Vif1Vu1 vu = prepared(kProgram00, {"Bound", {Tri{}, back_facing()}});
    Vif1Vu1::load_programs(vu, programs, std::vector<std::uint32_t>(16, 0), table);
    for (std::size_t k = 0; k < 16; ++k)
        EXPECT_EQ(vu.translated[k], k == 0 || k == 1 || k == 9 ? mr::vu1_program_00 : nullptr)
            << "slot " << k;
    const Vif1Vu1 before = vu;
    for (std::size_t slot : {0u, 1u}) {
        vu = before;
        const auto run = mr::test::check_mscal(vu, slot, 0, 16);
        ASSERT_EQ(run.error, "") << "slot " << slot;
        EXPECT_EQ(run.pairs, 10 + 119 + 119 + 7);
        EXPECT_EQ(run.out.size(), 1u);
        EXPECT_EQ(vu.stats.program_mscal[slot], 1u);
    }
}

// What each way a record ends leaves in program 00's registers.
TEST(Program00Output, EndRegisters) {
    struct Row {
        Tri tri;
        std::uint16_t vi3, vi13, mac;
        bool i_set;
    };
    const Row rows[] = {{outside_at(0, {2000, 0, 1, 0}), 2, 0x50, 0, false},
                        {outside_at(1, {2000, 0, 1, 0}), 3, 0x50, 0, true},
                        {outside_at(2, {2000, 0, 1, 0}), 3, 0x50, 0, true},
                        {back_facing(), 3, 0x20, 0x20, true},
                        {Tri{}, 3, 0, 0, true}};
    for (const Row& r : rows) {
        Vif1Vu1 vu = prepared(kProgram00, {"End", {r.tri}});
        const auto run = mr::test::check_mscal(vu, 0, 0, 16);
        ASSERT_EQ(run.error, "");
        const std::uint32_t rec = 17;
        EXPECT_EQ(vu.vi[3], rec + r.vi3) << r.tri.fate;
        EXPECT_EQ(vu.vi[4], rec + 4);
        EXPECT_EQ(vu.vi[5], rec + 5);
        EXPECT_EQ(vu.vi[8], rec + 5);
        EXPECT_EQ(vu.vi[13], r.vi13) << r.tri.fate;
        EXPECT_EQ(vu.vi[15], r.i_set ? 0 : 0x4321) << "the flag is read once corner A is in";
        EXPECT_EQ(vu.i, r.i_set ? 255.0f : 7.0f);
        if (r.tri.fate == kBack || r.tri.fate == kKept) {
            EXPECT_EQ(vu.mac_flags, r.mac) << r.tri.fate;
        }
        if (r.tri.fate == kOut0) {
            EXPECT_EQ(vu.vf[20].w, vu.data[rec + 1].w) << "B's position is loaded before A's test";
            EXPECT_EQ(vu.vf[30].w[2], mr::test::bits(0.5f)) << "VF30.z: quadword 15.z";
        } else {
            EXPECT_EQ(vu.vf[30].w[2], mr::test::bits(0.0f)) << "VF30.z: quadword 12.z";
        }
    }
}

}  // namespace
