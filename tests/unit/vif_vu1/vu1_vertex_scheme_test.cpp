// The native programs 04 to 09 (one per-vertex scheme) against their reference microprograms in
// check mode: a table of paths per program with each path's pair count, the programs' own edges,
// program 07 against the native program-7 routine, and a seeded sweep of hostile batches.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "tests/support/vu1_check_harness.hpp"
#include "tests/support/vu1_reference_programs.hpp"
#include "tests/support/vu1_scheme_batch.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::GsTriangle;
using mr::Vif1Vu1;
using mr::test::BoneConstants;
using mr::test::SchemePrimitive;
using mr::test::Vec4;
using mr::vu::VertexScheme;

// A program of the scheme: its row, native function, reference and the pairs of each path.
struct Program {
    int number;
    const VertexScheme* scheme;
    mr::Vu1ProgramFn native;
    mr::test::VuAssembler (*reference)();
    // Pairs run once before the first primitive; `kEnd` is the matching cost after the last one.
    std::uint32_t setup;
    // The index is the number of vertices passed, so a triangle program has its full path at index
    // 3 and leaves index 4 at 0, while a quad program uses all five. The lit multiplies are not
    // included; `primitive_pairs` adds them.
    std::uint32_t path[5];  // dropped at vertex A, B, C, D (quads); all vertices passed (last)
    bool lit_once;          // the lit multiply runs once per primitive, not once per passed vertex
};

const Program kPrograms[] = {
    {4,
     &mr::vu::kProgram04,
     mr::vu1_program_04,
     mr::test::program04_reference,
     11,
     {33, 67, 96, 130, 154},
     true},
    {5,
     &mr::vu::kProgram05,
     mr::vu1_program_05,
     mr::test::program05_reference,
     10,
     {33, 68, 103, 126, 0},
     false},
    {6,
     &mr::vu::kProgram06,
     mr::vu1_program_06,
     mr::test::program06_reference,
     11,
     {33, 68, 104, 140, 163},
     false},
    {7,
     &mr::vu::kProgram07,
     mr::vu1_program_07,
     mr::test::program07_reference,
     10,
     {33, 68, 104, 127, 0},
     false},
    {8,
     &mr::vu::kProgram08,
     mr::vu1_program_08,
     mr::test::program08_reference,
     11,
     {33, 68, 103, 139, 162},
     false},
    {9,
     &mr::vu::kProgram09,
     mr::vu1_program_09,
     mr::test::program09_reference,
     10,
     {33, 64, 99, 122, 0},
     false},
};
// Pairs run once after the last primitive, the same for all six programs.
constexpr std::uint32_t kEnd = 7;
void PrintTo(const Program& p, std::ostream* os) { *os << "program " << p.number; }

// The pairs of one primitive that passed `passed` vertices (all of them: `full`).
std::uint32_t primitive_pairs(const Program& p, std::uint32_t passed, bool lit) {
    // A lit primitive dropped at vertex C has passed 2. Program 05 then costs 103 + 2 = 105 pairs,
    // while program 04, which multiplies once, costs 96 + 1 = 97. A drop at vertex A adds nothing
    // in either kind, because the multiply comes after the first vertex has passed.
    const std::uint32_t l = !lit ? 0 : p.lit_once ? (passed > 0 ? 1 : 0) : passed;
    return p.path[passed] + l;
}

std::uint32_t vertices(const Program& p) { return p.scheme->vertices; }

// Moves one vertex far out in x, so the vertices before it pass and the path ends at `vertex`.
// With a flag of 0 the primitive is lit.
SchemePrimitive outside_at(std::uint32_t vertex, std::uint32_t flag = 0) {
    SchemePrimitive s;
    s.p[vertex].x = 2000;
    s.flag = flag;
    return s;
}
SchemePrimitive back_facing(std::uint32_t flag = 0) {
    SchemePrimitive s;
    // Swapping B and C reverses the winding. D then takes the place of C, so a quad faces away
    // whether the program tests A, B, C or A, B, D.
    std::swap(s.p[1], s.p[2]);
    s.p[3] = s.p[2];
    s.flag = flag;
    return s;
}
// Only the low 16 bits of the flag select the path: zero there means lit, anything else unlit.
SchemePrimitive unlit(std::uint32_t flag = 1) { return SchemePrimitive{.flag = flag}; }

// A case: primitives, the path of each (vertices passed), kept count.
struct Case {
    const char* name;
    std::vector<SchemePrimitive> prims;
    std::vector<std::uint32_t> passed;  // per primitive; vertices(p) = all passed
    // Primitives expected in the output, not triangles: a kept quad adds 1 here and two triangles
    // to the run's result.
    std::size_t kept;
    std::uint32_t top = 16;
    // Edits the bone constants before `prepared` loads them; null leaves the plain ones.
    std::function<void(BoneConstants&)> tweak = nullptr;
};

// Larger than any vertex count, so one table serves triangles and quads: `expected_pairs` cuts it
// down to 3 or 4 before it indexes `path`.
constexpr std::uint32_t kAll = 99;  // all vertices passed

// Builds the batches for one program. The vertex count decides how many drop positions there are,
// and the record size decides how long the longest batch may be.
std::vector<Case> cases(const Program& p) {
    const std::uint32_t n = vertices(p);
    std::vector<Case> c;
    c.push_back({"KeptLit", {SchemePrimitive{}}, {kAll}, 1});
    // The next three cases pin down which bits count. 0x10001 has a low half of 1 and is unlit;
    // 0x10000 and 0x3F800000, the bits of 1.0f, have a low half of 0 and are lit.
    c.push_back({"KeptUnlit", {unlit(0x10000 | 1)}, {kAll}, 1});
    c.push_back({"FlagWordHighHalfIsNotTheFlag", {unlit(0x10000)}, {kAll}, 1});
    c.push_back({"WOneLights", {unlit(0x3F800000)}, {kAll}, 1});
    // One drop at each vertex, lit and unlit, so every early exit in `path` is counted both with
    // and without the lit multiplies.
    for (std::uint32_t v = 0; v < n; ++v) {
        c.push_back({"OutsideLit", {outside_at(v)}, {v}, 0});
        c.push_back({"OutsideUnlit", {outside_at(v, 7)}, {v}, 0});
    }
    // Vertex A has x at exactly 1000 and must drop there, with no vertex passed: the bound itself
    // does not belong to the inside.
    c.push_back({"OnTheBoundIsOutside",
                 {SchemePrimitive{.p = {{1000, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, {10, 10, 1, 0}}}},
                 {0},
                 0});
    SchemePrimitive w0;
    w0.p[1] = {5, 5, 0, 0};
    c.push_back({"WOfZero", {w0}, {1}, 0});
    // Facing is decided only after all vertices have passed, so a back-facing primitive costs as
    // much as a kept one yet adds nothing to the count.
    c.push_back({"BackFacingLit", {back_facing()}, {kAll}, 0});
    c.push_back({"BackFacingUnlit", {back_facing(2)}, {kAll}, 0});
    // The points lie on one line: B - A = (1, 1) and C - A = (2, 2) give 1 * 2 - 1 * 2 = +0. A
    // positive zero is kept, in contrast to the -0 of the next case, so the test goes by the sign
    // bit and not by a comparison with zero.
    c.push_back({"ZeroAreaIsKept",
                 {SchemePrimitive{.p = {{1, 1, 1, 0}, {2, 2, 1, 0}, {3, 3, 1, 0}, {4, 4, 1, 0}}}},
                 {kAll},
                 1});
    // Every cross product's z is -0 (B x C's difference, -2^-147, flushes to -0): a negative area.
    const float e = std::ldexp(1.0f, -62), e1 = std::ldexp(1.0f + std::ldexp(1.0f, -23), -62);
    // With A at the origin, B x C is e * e - e * e1 = 2^-124 - (2^-124 + 2^-147) = -2^-147. Both
    // products are normal floats and only their difference is too small, so the sign survives the
    // flush. D repeats C, which gives programs that test A, B, D the same area.
    SchemePrimitive minus_zero{.p = {{0, 0, 1, 0}, {e, -e, 1, 0}, {-e1, e, 1, 0}, {-e1, e, 1, 0}}};
    c.push_back({"MinusZeroAreaIsDropped", {minus_zero}, {kAll}, 0});
    SchemePrimitive clamps;
    clamps.colour = {
        {1000, -20, 600, 999}, {1000, -20, 600, 999}, {1000, -20, 600, 999}, {1000, -20, 600, 999}};
    c.push_back({"ColoursAbove255AndNegative", {clamps}, {kAll}, 1});
    c.push_back({"ColoursAbove255AndNegativeUnlit",
                 {SchemePrimitive{clamps.p, clamps.normal, clamps.colour, 1}},
                 {kAll},
                 1});
    c.push_back(
        {"FogAbove255", {SchemePrimitive{}}, {kAll}, 1, 16, [](BoneConstants& b) { b.q[15].w = 1000; }});
    c.push_back(
        {"FogBelow0", {SchemePrimitive{}}, {kAll}, 1, 16, [](BoneConstants& b) { b.q[14].w = -500; }});
    // The last primitive is unlit and drops at the last vertex, so the three take three different
    // paths and the tag must still count 0.
    c.push_back({"AllDropped", {outside_at(0), back_facing(), outside_at(n - 1, 1)}, {0, kAll, n - 1}, 0});
    // For program 05 the five cost 129 + 69 + 129 + 126 + 105 = 558 pairs, and setup and end bring
    // the run to 10 + 558 + 7 = 575. Only the first and the fourth are kept.
    c.push_back({"Mixed",
                 {SchemePrimitive{}, outside_at(1), back_facing(), unlit(3), outside_at(n - 1)},
                 {kAll, 1, kAll, kAll, n - 1},
                 2});
    // From TOP 990 the tag goes to (990 + 252) & 1023 = 218, so the output lies below the input in
    // memory.
    c.push_back({"WrappingTop", {SchemePrimitive{}, unlit(), back_facing()}, {kAll, kAll, kAll}, 2, 990});
    // As many as lie below the output (up to 20), every third unlit.
    const std::size_t count = std::min<std::size_t>(20, (252 - p.scheme->first_record) / p.scheme->record);
    std::vector<SchemePrimitive> many(count);
    for (std::size_t k = 0; k < many.size(); k += 3) many[k].flag = 1;
    c.push_back({"Many", many, std::vector<std::uint32_t>(count, kAll), count});
    return c;
}

// Builds a machine ready to run: the reference microprogram with its native function bound to the
// program's own index, the constants, the batch, and recognisable values in registers that the
// tests look at afterwards. The tweak has to run before `load_bone`, since it changes only the
// local copy.
Vif1Vu1 prepared(const Program& p, const Case& c) {
    Vif1Vu1 vu;
    mr::test::bind_translation(vu, p.reference(), p.native, static_cast<std::size_t>(p.number));
    BoneConstants bone = BoneConstants::plain();
    if (c.tweak) c.tweak(bone);
    mr::test::load_bone(vu, bone);
    mr::test::scheme_batch(*p.scheme, c.top, c.prims).write(vu);
    vu.vf[26] = mr::test::qf(1, 2, 3, 4);
    // An integer pattern that the first ST word written must carry; SchemeTexture looks for it.
    vu.vf[26].w[3] = 0x77;
    vu.vf[28] = mr::test::qf(1, 2, 3, 4);
    // The w of each register is its own number, so a test can tell that it was left alone and not
    // swapped with another.
    for (std::size_t r : {15, 24, 29}) vu.vf[r] = mr::test::qf(5, 6, 7, static_cast<float>(r));
    vu.vi[6] = 0x4321;
    vu.vi[14] = 0x1234;
    vu.i = 7;
    return vu;
}

// Adds up the pair count from the table alone, independently of the run it is compared with.
std::uint32_t expected_pairs(const Program& p, const Case& c) {
    std::uint32_t pairs = p.setup + kEnd;
    for (std::size_t k = 0; k < c.prims.size(); ++k) {
        const std::uint32_t passed = std::min(c.passed[k], vertices(p));
        const bool lit = (c.prims[k].flag & 0xFFFF) == 0;
        pairs += primitive_pairs(p, passed, lit);
    }
    return pairs;
}

// Each TEST_P below runs once for every row of `kPrograms`.
class Scheme : public testing::TestWithParam<Program> {};

TEST_P(Scheme, PathsAgreeWithTheInterpreterAndCountTheirPairs) {
    const Program& p = GetParam();
    for (const Case& c : cases(p)) {
        SCOPED_TRACE(c.name);
        Vif1Vu1 vu = prepared(p, c);
        // The final argument is a bone index; every triangle must bring the 5 back. An empty
        // `error` means that check mode found no disagreement, and the later expectations rest on
        // that.
        const auto run = mr::test::check_mscal(vu, static_cast<std::size_t>(p.number), 0, c.top, 5);
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(run.pairs, expected_pairs(p, c));
        // Data memory has 1024 quadwords, hence the mask. Bit 15 is set whatever the count, so two
        // kept primitives give 0x8002.
        EXPECT_EQ(vu.data[(c.top + 252) & 1023].w[0], 0x8000u | c.kept) << "the tag counts the kept";
        // A triangle program gives one triangle per kept primitive and a quad program two, which
        // is vertices - 2.
        EXPECT_EQ(run.out.size(), c.kept * (vertices(p) - 2));
        EXPECT_EQ(vu.vi[10], 0);
        EXPECT_EQ(vu.vi[9], 0x8000);
        EXPECT_EQ(vu.vi[12], 0xD0);
        // The output address advances only for kept primitives and is cut to 16 bits, not to the
        // memory size: for TOP 990 with none kept it would read 1243, not 219.
        EXPECT_EQ(vu.vi[7], (c.top + 253 + p.scheme->output * c.kept) & 0xFFFF);
        EXPECT_EQ(vu.vf[28].w[2], mr::test::bits(3.0f)) << "VF28.z is never written";
        for (std::size_t r : {15, 24, 29}) EXPECT_EQ(vu.vf[r].w[3], mr::test::bits(static_cast<float>(r)));
        if (!p.scheme->textured) {
            EXPECT_EQ(vu.vi[6], 0x4321) << "VI06 is not touched";
        }
        if (p.scheme->vertices == 3) {
            EXPECT_EQ(vu.vi[14], 0x1234) << "VI14 is not touched";
        }
        for (const GsTriangle& t : run.out) EXPECT_EQ(t.bone, 5);
    }
}

// What a kept lit primitive leaves: saturated colours without a lower clamp, fog clamped, I.
TEST_P(Scheme, KeptPrimitiveValues) {
    const Program& p = GetParam();
    SchemePrimitive clamps;
    clamps.colour = {
        {1000, -20, 600, 999}, {1000, -20, 600, 999}, {1000, -20, 600, 999}, {1000, -20, 600, 999}};
    // A nonzero low half takes the unlit path, where the plain constants halve the colour: 1000
    // becomes 500 and -20 becomes -10.
    clamps.flag = 1;
    Case c{"Clamps", {clamps}, {kAll}, 1, 16, [](BoneConstants& b) { b.q[15].w = 1000; }};
    Vif1Vu1 vu = prepared(p, c);
    const auto run = mr::test::check_mscal(vu, static_cast<std::size_t>(p.number), 0, c.top);
    ASSERT_EQ(run.error, "");
    ASSERT_FALSE(run.out.empty());
    const mr::GsVertex& v0 = run.out[0].v[0];
    EXPECT_EQ(v0.r, 255) << "500 saturates";
    EXPECT_EQ(v0.a, 255) << "alpha is not scaled and saturates";
    EXPECT_EQ(v0.f, 255) << "fog 10 + 1000 clamps";
    // The first output record starts right after the tag, at TOP + 253. The value is stored as a
    // whole 32-bit integer, so -10 is compared in its two's complement form.
    EXPECT_EQ(vu.data[16 + 253 + mr::vu::scheme::rgba_at(*p.scheme, 0)].w[1], static_cast<std::uint32_t>(-10))
        << "no lower clamp on colours";
    EXPECT_EQ(vu.i, 255.0f);
    EXPECT_EQ(vu.mac_flags, 0) << "the last MAC step: the facing sum's z, positive";
}

TEST_P(Scheme, NoVertexPassingKeepsI) {
    const Program& p = GetParam();
    // One lit and one unlit primitive, both dropped at vertex A.
    Case c{"AllOut", {outside_at(0), outside_at(0, 1)}, {0, 0}, 0};
    Vif1Vu1 vu = prepared(p, c);
    const auto run = mr::test::check_mscal(vu, static_cast<std::size_t>(p.number), 0, c.top);
    ASSERT_EQ(run.error, "");
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(vu.i, 7.0f);
    EXPECT_EQ(vu.data[16 + 252].w[0], 0x8000u) << "an empty tag is still kicked";
}

TEST_P(Scheme, StartOneDeclinesAndChangesNothing) {
    const Program& p = GetParam();
    Vif1Vu1 vu = prepared(p, {"One", {SchemePrimitive{}}, {kAll}, 1});
    // The native function is called directly here, so TOP has to be set by hand; elsewhere
    // `check_mscal` receives it as an argument.
    vu.top = 16;
    // The copy is what `compare` measures the machine against after the refusal; it throws on a
    // difference.
    const Vif1Vu1 before = vu;
    std::vector<GsTriangle> out;
    EXPECT_FALSE(p.native(vu, 1, 0, out));
    EXPECT_TRUE(out.empty());
    EXPECT_NO_THROW(Vif1Vu1::compare(vu, before, {}, out));
    // VU1 has 2048 instruction pairs of micro memory, so address 0x800 wraps round to 0.
    const auto at0 = mr::test::check_mscal(vu, static_cast<std::size_t>(p.number), 0x800, 16);
    ASSERT_EQ(at0.error, "");
    EXPECT_TRUE(at0.translated) << "0x800 is the program's first pair: the translation runs it";
    EXPECT_EQ(at0.pairs, p.setup + p.path[vertices(p)] + (p.lit_once ? 1 : vertices(p)) + kEnd);
}

// NLOOP 0 is 65,536 primitives over wrapping addresses. With every vertex at w = 0 each one drops
// at vertex A and the interpreter follows to the end; with points on a circle (three neighbours
// always face away) nearly every one runs its full path, past the interpreter's limit, which check
// mode reports, while the native program completes the run.
TEST_P(Scheme, NloopZeroRuns65536Primitives) {
    const Program& p = GetParam();
    {
        // The batch is empty, and the tag written below, with a count of 0, is what starts the
        // long run.
        Case c{"Zero", {}, {}, 0, 16, [](BoneConstants& b) { b.q[2] = b.q[3] = {0, 0, 0, 0}; }};
        Vif1Vu1 vu = prepared(p, c);
        vu.data[16].w = mr::test::scheme_tag(*p.scheme, 0).qword();
        const auto run = mr::test::check_mscal(vu, static_cast<std::size_t>(p.number), 0, 16);
        ASSERT_EQ(run.error, "");
        // At 33 pairs each the drops come to 65536 * 33 = 2,162,688 pairs, which stays below the
        // 4,194,304 of the second half.
        EXPECT_EQ(run.pairs, p.setup + 65536 * p.path[0] + kEnd);
        EXPECT_EQ(vu.data[16 + 252].w[0], 0x8000u) << "65,536 drops bring the count word back";
    }
    Vif1Vu1 vu = prepared(p, {"Zero", {}, {}, 0});
    for (std::size_t k = 16; k < 1024; ++k) {
        // Consecutive quadwords step clockwise by a seventh of a circle, so three neighbours turn
        // the same way wherever a record starts. The radius of 500 stays inside the bound.
        const double turn = -6.283185307179586 * static_cast<double>(k) / 7;
        vu.data[k] = mr::test::qf(static_cast<float>(500 * std::cos(turn)),
                                  static_cast<float>(500 * std::sin(turn)), 1, 0);
        // The low half is nonzero, so a quadword read for its flag selects the unlit path.
        vu.data[k].w[3] = 1;
    }
    // The tag must be written after the loop, which has just filled quadword 16 with a point.
    vu.data[16].w = mr::test::scheme_tag(*p.scheme, 0).qword();
    // The copy is taken before the checked run, so the native call starts from the same state and
    // not from what the failed run leaves.
    Vif1Vu1 alone = vu;
    EXPECT_EQ(mr::test::check_mscal(vu, static_cast<std::size_t>(p.number), 0, 16).error,
              "VU1: program did not end");
    std::vector<GsTriangle> out;
    alone.top = 16;
    {
        mr::EeFpuScope ee;
        ASSERT_TRUE(p.native(alone, 0, 0, out));
    }
    // 4,194,304 is 65536 * 64, so this demands an average above 64 pairs, which early drops at A
    // with their 33 could not reach.
    EXPECT_GT(alone.stats.micro_instructions, 4194304u);
    EXPECT_EQ(alone.vi[10], 0);
}

// Random batches with hostile values: NaN, infinities, denormals, zeros, huge values, random flags
// and TOP anywhere.
TEST_P(Scheme, SeededSweepAgrees) {
    const Program& p = GetParam();
    // A fixed seed per program lets a failing round be repeated, though the standard leaves the
    // distributions' exact values to the library.
    std::mt19937 rng(4109 + static_cast<unsigned>(p.number));
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e-40f,
                              -1e-40f,
                              0.0f,
                              -0.0f,
                              3e38f,
                              -3e38f,
                              1000.0f,
                              0.5f};
    auto value = [&](float lo, float hi) {
        // About one value in eight is a special one; the rest come from the range, which keeps
        // many vertices ordinary enough to reach the later paths.
        if (rng() % 8 == 0) return specials[rng() % std::size(specials)];
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    for (int round = 0; round < 200; ++round) {
        // `passed` and `kept` stay unset because nothing here reads them: the reference
        // microprogram is the only judge of a random batch.
        Case c{"Random", {}, {}, 0};
        c.top = rng() % 1024;
        const std::size_t count = 1 + rng() % 10;
        for (std::size_t k = 0; k < count; ++k) {
            SchemePrimitive s;
            for (auto& q : s.p) q = {value(-50, 50), value(-50, 50), value(0.2f, 3), value(-1, 1)};
            for (auto& q : s.normal) q = {value(-1, 1), value(-1, 1), value(-1, 1), value(-1, 1)};
            for (auto& q : s.colour) q = {value(-10, 400), value(-10, 400), value(-10, 400), value(0, 300)};
            // Two thirds are lit. The others take a random 32-bit word, so the high half is
            // exercised along with the low.
            s.flag = rng() % 3 == 0 ? static_cast<std::uint32_t>(rng()) : 0;
            c.prims.push_back(s);
        }
        // Captures by reference, which holds because `prepared` calls it within the same round,
        // while `value` and `rng` are alive. It draws from the same generator, so moving the call
        // changes all later rounds.
        c.tweak = [&](BoneConstants& b) {
            for (std::size_t q = 0; q < 12; ++q)
                if (rng() % 4 == 0) b.q[q] = {value(-2, 2), value(-2, 2), value(-2, 2), value(-2, 2)};
            b.q[15] = {value(-2, 2), value(-2, 2), value(0, 2), value(0, 400)};
            b.q[14].w = value(-100, 100);
        };
        Vif1Vu1 vu = prepared(p, c);
        // The flags and Q left by an earlier program are random too, so a result that depends on
        // the entry state shows up as a disagreement.
        vu.mac_flags = static_cast<std::uint16_t>(rng() & 0xFF);
        vu.q = value(-2, 2);
        const auto run = mr::test::check_mscal(vu, static_cast<std::size_t>(p.number), 0, c.top,
                                               static_cast<std::uint32_t>(round));
        ASSERT_EQ(run.error, "") << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Scheme, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& i) {
                             // The prefix supplies the leading zero, which suits numbers of one
                             // digit only.
                             return "Program0" + std::to_string(i.param.number);
                         });

// Finds a row by program number, not by position; the reference stays valid because the table is
// static.
const Program& program(int number) {
    for (const Program& p : kPrograms)
        if (p.number == number) return p;
    throw std::logic_error("no such program");
}

// A quad front-facing in A, B, C but back-facing in A, B, D: 04 tests A, B, C; 06 and 08 A, B, D.
TEST(SchemeFacing, QuadFacingDependsOnTheTestedVertices) {
    SchemePrimitive q;
    // From A, the area over B and C is 10 * 10 = 100 and the one over B and D is 10 * -10 = -100,
    // so the tested vertices alone decide the result. A kept quad gives both triangles, hence 2 or
    // 0.
    q.p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, {10, -10, 1, 0}};
    for (int number : {4, 6, 8}) {
        const Program& p = program(number);
        Vif1Vu1 vu = prepared(p, {"Quad", {q}, {kAll}, 0});
        const auto run = mr::test::check_mscal(vu, static_cast<std::size_t>(number), 0, 16);
        ASSERT_EQ(run.error, "");
        EXPECT_EQ(run.out.size(), number == 4 ? 2u : 0u) << "program " << number;
    }
}

// The ST w word of vertex A carries VF26.w from before: the entry value, then the integer alpha of
// the previous primitive's last colour; B's carries the alpha converted before it.
TEST(SchemeTexture, StWordCarriesTheAlphaConvertedLast) {
    for (int number : {4, 7, 8}) {
        const Program& p = program(number);
        SchemePrimitive first, second;
        // Distinct alphas let each ST word below be traced to the primitive whose colour was
        // converted before it was written.
        first.colour[0].w = 90;
        second.colour[0].w = 60;
        Vif1Vu1 vu = prepared(p, {"Two", {first, second}, {kAll, kAll}, 2});
        ASSERT_EQ(mr::test::check_mscal(vu, static_cast<std::size_t>(number), 0, 16).error, "");
        const VertexScheme& s = *p.scheme;
        const std::uint32_t out = 16 + 253;
        // The first A still sees the 0x77 planted by `prepared`. Converting the first colour puts
        // 90 in place, which B and the next primitive's A store; the second colour then makes it
        // 60 for the next B.
        EXPECT_EQ(vu.data[out + mr::vu::scheme::st_at(s, 0)].w[3], 0x77u) << number;
        EXPECT_EQ(vu.data[out + mr::vu::scheme::st_at(s, 1)].w[3], 90u) << number;
        EXPECT_EQ(vu.data[out + s.output + mr::vu::scheme::st_at(s, 0)].w[3], 90u) << number;
        EXPECT_EQ(vu.data[out + s.output + mr::vu::scheme::st_at(s, 1)].w[3], 60u) << number;
    }
}

// 09: one normal lights three colours alike; each vertex's RGBAQ is what a triangle of that one
// colour gets.
TEST(SchemeColours, ThreeColoursUnderOneLight) {
    const Program& p = program(9);
    SchemePrimitive mixed;
    // Primitive 0 has the mixed colours, and primitives 1 to 3 each have one of them at all three
    // vertices.
    std::vector<SchemePrimitive> prims = {mixed};
    for (int k = 0; k < 3; ++k) {
        SchemePrimitive one;
        one.colour = {mixed.colour[k], mixed.colour[k], mixed.colour[k]};
        prims.push_back(one);
    }
    Vif1Vu1 vu = prepared(p, {"Colours", prims, {kAll, kAll, kAll, kAll}, 4});
    const auto run = mr::test::check_mscal(vu, 9, 0, 16);
    ASSERT_EQ(run.error, "");
    ASSERT_EQ(run.out.size(), 4u);
    for (int k = 0; k < 3; ++k) {
        const mr::GsVertex& a = run.out[0].v[k];
        // Vertex k is compared with the same vertex of the triangle that has colour k throughout,
        // so position and fog match and only the handling of the colour can differ.
        const mr::GsVertex& b = run.out[1 + k].v[k];
        EXPECT_EQ(std::tie(a.r, a.g, a.b, a.a), std::tie(b.r, b.g, b.b, b.a)) << "vertex " << k;
    }
    // Guards the loop above: if the default colours were equal, it would pass even when the
    // program used one colour for all vertices.
    EXPECT_NE(run.out[0].v[0].r, run.out[0].v[1].r);
}

// With the native program-7 switch on, program index 7 goes to the routine and its slot is never
// called; code matching program 07 in another slot runs the translation there.
mr::Vu1ProgramFn g_program07 = nullptr;
int g_program07_calls = 0;
// Stands in for the translation and counts its calls before passing them on, which shows whether
// the switch bypassed it.
bool counted_program07(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further,
                       std::vector<GsTriangle>& out) {
    ++g_program07_calls;
    return g_program07(vu, start, further, out);
}

TEST(SchemeProgram7, NativeSwitchTakesIndexSevenOnly) {
    g_program07 = mr::vu1_program_07;
    for (const std::size_t index : {std::size_t{7}, std::size_t{3}}) {
        // The counter is global, so each index has to start from zero.
        g_program07_calls = 0;
        Vif1Vu1 vu;
        mr::test::bind_translation(vu, mr::test::program07_reference(), counted_program07, index);
        mr::test::load_bone(vu, BoneConstants::plain());
        mr::test::scheme_batch(mr::vu::kProgram07, 16, {SchemePrimitive{}, SchemePrimitive{}}).write(vu);
        vu.native_program7 = true;
        const auto run = mr::test::check_mscal(vu, index, 0, 16);
        ASSERT_EQ(run.error, "") << index;
        EXPECT_EQ(run.out.size(), 2u) << index;
        EXPECT_EQ(g_program07_calls, index == 7 ? 0 : 1) << index;
        EXPECT_EQ(vu.stats.p7_read, index == 7 ? 2u : 0u) << index;
        // A lit kept triangle of program 07 costs 127 + 3 = 130 pairs, so two come to 10 + 260 + 7
        // = 277 in slot 3. In slot 7 the routine counts none.
        EXPECT_EQ(run.pairs, index == 7 ? 0u : 10 + 2 * 130 + kEnd) << index;
    }
}

// Program 07 and the native program-7 routine read the same packet and keep the same triangles and
// output; the routine keeps its own counters and leaves the instruction counter and MAC flag alone.
TEST(SchemeProgram7, TranslationAndNativeRoutineAgree) {
    const Program& p = program(7);
    std::mt19937 rng(77);
    // Batch lengths from 1 to 20 with random winding and mixed flags, so the number kept varies
    // from one batch to the next.
    for (std::uint32_t count = 1; count <= 20; ++count) {
        std::vector<SchemePrimitive> prims(count);
        for (auto& s : prims) {
            for (std::size_t k = 0; k < 3; ++k)
                s.p[k] = {std::uniform_real_distribution<float>(-40, 40)(rng),
                          std::uniform_real_distribution<float>(-40, 40)(rng),
                          std::uniform_real_distribution<float>(0.7f, 3)(rng), 0};
            s.flag = rng() % 3 == 0 ? 1 : 0;
        }
        Vif1Vu1 vu = prepared(p, {"Batch", prims, {}, 0});
        vu.top = 16;
        vu.mac_flags = 0x55;
        // Copied only after TOP and the MAC flag are set, so both sides start from one state.
        Vif1Vu1 routine = vu;
        std::vector<GsTriangle> translated, native;
        {
            mr::EeFpuScope ee;
            ASSERT_TRUE(mr::vu1_program_07(vu, 0, 3, translated));
            Vif1Vu1::run_program7(routine, 3, native);
        }
        // The machine is compared with itself because the two sides differ in counters and flags
        // by design; only the triangle lists are under test here.
        EXPECT_NO_THROW(Vif1Vu1::compare(vu, vu, native, translated)) << count;
        // Masks off bit 15 and leaves the kept count.
        const std::uint32_t kept = vu.data[16 + 252].w[0] & 0x7FFF;
        EXPECT_EQ(routine.data[16 + 252].w[0] & 0x7FFF, kept);
        // Covers the tag at 252 and 10 quadwords for each kept triangle: with 2 kept, offsets 252
        // to 272. Even 20 kept end at quadword 468, so no wrap is needed.
        for (std::uint32_t q = 252; q < 253 + 10 * kept; ++q)
            EXPECT_EQ(vu.data[16 + q], routine.data[16 + q]) << q;
        EXPECT_EQ(routine.stats.micro_instructions, 0u) << "the routine counts no pairs";
        EXPECT_GT(vu.stats.micro_instructions, 0u);
        EXPECT_EQ(routine.mac_flags, 0x55) << "the routine leaves the MAC flag";
        EXPECT_EQ(routine.stats.p7_read, count);
        EXPECT_EQ(vu.stats.p7_read, 0u);
    }
}

}  // namespace
