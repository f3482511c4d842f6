/*
 * Checks what an MSCAL or MSCNT in a VIF1 stream makes run: a translated C++ routine, the decoded
 * copy of a registered program, micro memory or the native program 7. prepared() registers a small
 * microprogram and binds a routine to it, run() feeds a stream to run_vif, and the tests read
 * registers, statistics and g_calls to see which runner did the work. The microprogram leaves
 * different marks from pair 0 and pair 8, so the entry point shows too. The CheckMode tests cover
 * the comparison of a translation with the interpreter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/vif_stream_builder.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::GsTriangle;
using mr::TranslatedVu1Program;
using mr::Vif1Vu1;
using mr::test::error_text;
using mr::test::qf;
using mr::test::VifStream;
using mr::test::VuAssembler;

constexpr std::uint32_t kPacket = 100;  // where the program's GIF packet lies (vi5)

// The program the translations stand in for: from pair 0 it copies vf1 into vf3 and kicks the
// packet at vi5 (three pairs with the E bit's slot); from pair 8 it sets vi4 = 8.
std::vector<std::uint8_t> program_code() {
    // The pair after an E bit still executes, so a run from 0 covers pairs 0 to 2 and a run from 8
    // covers pairs 8 to 10. Both add 3 to micro_instructions.
    VuAssembler a;
    a.pair("NOP", "MOVE.xyzw vf3, vf1").pair("NOP[E]", "XGKICK vi5");
    for (int k = 2; k < 8; ++k) a.pair("NOP", "NOP");
    a.pair("NOP", "IADDIU vi4, vi0, 8").pair("NOP[E]", "NOP").pair("NOP", "NOP");
    return a.bytes();
}

// Counts calls to the translations, declined ones included. prepared() zeroes it, so a second
// prepared() in a test drops the count so far.
int g_calls = 0;

template <int Source>
bool translation(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    ++g_calls;
    // Only the low 11 bits of the address count: 0x800 gives 0 and is accepted, 8 is declined. The
    // test comes before the first change to vu because after false the interpreter runs on the
    // same context.
    if (start & 0x7FF) return false;
    vu.vf[3] = vu.vf[Source];
    Vif1Vu1::xgkick(vu, vu.vi[5], further, out);
    vu.stats.micro_instructions += 3;
    return true;
}
constexpr mr::Vu1ProgramFn faithful = translation<1>;
constexpr mr::Vu1ProgramFn wrong = translation<2>;  // leaves vf2 in vf3

std::vector<TranslatedVu1Program> table_for(const std::vector<std::uint8_t>& code, mr::Vu1ProgramFn fn) {
    // With a null fn the row still matches but the slot stays empty, which is how a test gets an
    // interpreted run.
    return {{mr::vu1_program_digest(code), code.size(), fn}};
}

// A context with the program registered as `index` (the slots before it hold other code), the
// packet of one triangle at kPacket, and distinct vf1 and vf2.
Vif1Vu1 prepared(std::size_t index, mr::Vu1ProgramFn fn, std::size_t count = 0) {
    Vif1Vu1 vu;
    const std::vector<std::uint8_t> other = VuAssembler().pair("NOP[E]", "NOP").pair("NOP", "NOP").bytes();
    // prepared(2, ...) registers programs 0 to 2, so a later select of 9 finds nothing.
    Vif1Vu1::ProgramCode programs(std::max(count, index + 1), other);
    programs[index] = program_code();
    Vif1Vu1::load_programs(vu, programs, std::vector<std::uint32_t>(programs.size(), 0),
                           table_for(program_code(), fn));
    vu.vf[1] = qf(1, 2, 3, 4);
    vu.vf[2] = qf(5, 6, 7, 8);
    vu.vi[5] = kPacket;
    vu.data[kPacket].w = mr::test::GifTag{.nloop = 3, .regs = {mr::test::kGifXyz2}}.qword();
    for (std::uint32_t v = 1; v <= 3; ++v) vu.data[kPacket + v].w = mr::test::gif_xyz(v, v, v);
    g_calls = 0;
    return vu;
}

// The list starts empty, so the result holds this stream's triangles only, while registers,
// selection and statistics carry over in vu between calls.
std::vector<GsTriangle> run(Vif1Vu1& vu, const VifStream& s, int bone = 0) {
    std::vector<GsTriangle> out;
    vu.run_vif(s.bytes(), bone, out);
    return out;
}

TEST(Mscal, DoubleBufferAfterReset) {
    Vif1Vu1 vu;
    // Each MSCAL moves TOPS into TOP and points TOPS at the other buffer, even with no program to
    // run: the first takes 16 and leaves 520.
    const std::uint32_t top[] = {16, 520, 16}, tops[] = {520, 16, 520};
    for (int k = 0; k < 3; ++k) {
        run(vu, VifStream().mscal(0));
        EXPECT_EQ(vu.top, top[k]) << k;
        EXPECT_EQ(vu.tops, tops[k]) << k;
    }
    EXPECT_EQ(vu.stats.mscal, 3u);
}

// mscal_skipped separates the cases: an MSCNT after a select, and a start of program 9 when three
// are registered, count as skipped; a start with no selection does not. A micro_instructions of 0
// shows that the interpreter stayed idle.
TEST(Mscal, MscntAndUnselectedProgramsRunNothing) {
    Vif1Vu1 selected = prepared(2, nullptr);
    run(selected, VifStream().select_program(2).mscnt());
    EXPECT_EQ(selected.dbf, 1u);
    EXPECT_EQ(selected.stats.mscal, 1u);
    EXPECT_EQ(selected.stats.mscal_skipped, 1u);
    EXPECT_EQ(selected.stats.program_mscal[2], 1u);
    EXPECT_EQ(selected.stats.micro_instructions, 0u);

    Vif1Vu1 fresh = prepared(2, nullptr);
    run(fresh, VifStream().mscal(0));  // nothing selected since the registration
    EXPECT_EQ(fresh.dbf, 1u);
    EXPECT_EQ(fresh.stats.mscal, 1u);
    EXPECT_EQ(fresh.stats.mscal_skipped, 0u);
    EXPECT_EQ(fresh.stats.micro_instructions, 0u);

    Vif1Vu1 unloaded = prepared(2, nullptr);
    run(unloaded, VifStream().select_program(9).mscal(0));
    EXPECT_EQ(unloaded.stats.mscal_skipped, 1u);
    EXPECT_EQ(unloaded.stats.micro_instructions, 0u);
}

TEST(Mscal, RegistrationResetsTheSelection) {
    Vif1Vu1 vu = prepared(2, nullptr);
    run(vu, VifStream().select_program(2));
    // Registering again drops the selection of program 2 and marks that with -2; code uploaded by
    // MPG is marked with -1.
    Vif1Vu1::load_programs(vu, {program_code()}, {0x1000});
    EXPECT_EQ(vu.current_program, -2);
    EXPECT_TRUE(vu.program_loaded) << "left as it was";
    EXPECT_EQ(vu.program_addresses, std::vector<std::uint32_t>{0x1000});
}

TEST(Mscal, ProgramSevenRunsNatively) {
    // A batch of no triangles: the native routine copies the header to TOP + 252 and kicks it.
    const auto header = mr::test::GifTag{.nloop = 0, .regs = {mr::test::kGifXyz2}}.qword();
    for (const bool native : {true, false}) {
        Vif1Vu1 vu = prepared(7, nullptr, 8);
        vu.native_program7 = native;
        vu.data[16].w = header;
        // Address 0x20 lies past the 11 registered pairs, so the native pass also shows that the
        // routine does not depend on the start address.
        run(vu, VifStream().select_program(7).mscal(native ? 0x20 : 0));
        EXPECT_EQ(vu.data[16 + 252].w == header, native);
        EXPECT_EQ(vu.vf[3] == vu.vf[1], !native) << "the registered code ran";
        EXPECT_EQ(vu.stats.micro_instructions, native ? 0u : 3u);
        EXPECT_EQ(vu.stats.program_mscal[7], 1u);
    }
    // With no program list, program 7 is native whatever the switch says.
    Vif1Vu1 bare;
    bare.native_program7 = false;
    bare.data[16].w = header;
    run(bare, VifStream().select_program(7).mscal(0));
    EXPECT_TRUE(bare.data[16 + 252].w == header);
}

TEST(Mscal, TranslationRunsFromTheStartAndDeclinesElsewhere) {
    Vif1Vu1 vu = prepared(2, faithful);
    ASSERT_EQ(vu.translated[2], faithful);
    auto out = run(vu, VifStream().select_program(2).mscal(0), 4);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(vu.vf[3], vu.vf[1]);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bone, 4);
    // vi4 would be 8 had execution gone on past the E bit's slot as far as pair 8.
    EXPECT_EQ(vu.vi[4], 0);

    out = run(vu, VifStream().mscal(8));
    EXPECT_EQ(g_calls, 2) << "asked, and declined";
    EXPECT_EQ(vu.vi[4], 8) << "the interpreter ran from pair 8";
    EXPECT_EQ(vu.stats.micro_instructions, 3u + 3u);

    run(vu, VifStream().mscal(0x800));
    EXPECT_EQ(g_calls, 3);
    EXPECT_EQ(vu.stats.micro_instructions, 9u) << "0x800 is the first pair again";
}

TEST(Mscal, SwitchesChooseTheRunner) {
    // Translation off: the slots are ignored.
    Vif1Vu1 off = prepared(2, faithful);
    off.translation = false;
    run(off, VifStream().select_program(2).mscal(0));
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(off.vf[3], off.vf[1]);

    // Decoded programs off: micro memory runs, so a change made to it after the select shows.
    Vif1Vu1 raw = prepared(2, faithful);
    raw.decoded = false;
    run(raw, VifStream().select_program(2));
    // The 9 marks micro memory, while the decoded copy keeps its 8. The count of 1 at the end
    // comes from the second start, so with decoded off the translation is not even asked.
    raw.micro[8] = mr::test::vu_pair("NOP", "IADDIU vi4, vi0, 9");
    run(raw, VifStream().mscal(8));
    EXPECT_EQ(raw.vi[4], 9);
    raw.decoded = true;
    run(raw, VifStream().mscal(8));
    EXPECT_EQ(raw.vi[4], 8);
    EXPECT_EQ(g_calls, 1) << "declined at pair 8";

    // Code uploaded by MPG runs from micro memory.
    Vif1Vu1 uploaded = prepared(2, faithful);
    const auto bytes = program_code();
    std::vector<std::uint64_t> pairs(bytes.size() / 8);
    std::memcpy(pairs.data(), bytes.data(), bytes.size());
    run(uploaded, VifStream().mpg(0, pairs).mscal(8));
    // The uploaded bytes equal program 2's, but without a selected program number there is no
    // translation slot to ask.
    EXPECT_EQ(uploaded.current_program, -1);
    EXPECT_EQ(uploaded.vi[4], 8);
    EXPECT_EQ(g_calls, 0);
}

TEST(Mscal, BindingFollowsDigestAndSize) {
    const std::vector<std::uint8_t> code = program_code();
    const std::uint64_t digest = mr::vu1_program_digest(code);
    // Rows are searched in order; both digest and size must match.
    const std::vector<TranslatedVu1Program> table = {{digest, code.size() + 8, wrong},
                                                     {std::nullopt, code.size(), wrong},
                                                     {digest, code.size(), faithful},
                                                     {digest, code.size(), wrong}};
    // The first row fails on size, and the second has no digest, which matches nothing rather than
    // everything. The third is the first full match and hides the fourth.
    EXPECT_EQ(mr::find_vu1_program(table, digest, code.size()), faithful);
    EXPECT_EQ(mr::find_vu1_program(table, digest + 1, code.size()), nullptr);

    Vif1Vu1::ProgramCode programs(18, code);
    programs[5].clear();
    // One flipped bit keeps the size and changes the digest, so slot 6 stays empty on the digest
    // alone.
    programs[6].back() ^= 1;
    Vif1Vu1 vu;
    Vif1Vu1::load_programs(vu, programs, std::vector<std::uint32_t>(18, 0), table);
    // Programs 16 and 17 lie beyond the translation slots, so a matching row does not help them.
    for (std::size_t k = 0; k < 16; ++k)
        EXPECT_EQ(vu.translated[k], k == 5 || k == 6 ? nullptr : faithful) << "slot " << k;
    ASSERT_EQ(vu.decoded_programs->size(), 18u) << "every program is decoded";

    // Program 17 has the same code but runs interpreted.
    g_calls = 0;
    vu.vf[1] = qf(1, 2, 3, 4);
    // This context did not come from prepared(), so vi5 is 0 and the XGKICK reads quadword 0. The
    // tag with NLOOP 0 gives it an empty packet.
    vu.data[0].w = mr::test::GifTag{.nloop = 0, .regs = {}}.qword();
    run(vu, VifStream().select_program(17).mscal(0));
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(vu.vf[3], vu.vf[1]);
    EXPECT_EQ(vu.stats.micro_instructions, 3u);
}

TEST(Mscal, FnvDigestOfProgramBytes) {
    // The expected values are 64-bit FNV-1a: no input returns the offset basis, one byte fixes
    // that the XOR precedes the multiplication, and six bytes fix the chaining.
    EXPECT_EQ(mr::vu1_program_digest({}), 0xcbf29ce484222325u);
    const std::uint8_t a[] = {'a'};
    EXPECT_EQ(mr::vu1_program_digest(a), 0xaf63dc4c8601ec8cu);
    const std::uint8_t foobar[] = {'f', 'o', 'o', 'b', 'a', 'r'};
    EXPECT_EQ(mr::vu1_program_digest(foobar), 0x85944171f73967e8u);
}

// The production table knows the code sizes only: nothing binds until the digests are filled in.
TEST(Mscal, ProductionTableBindsNothing) {
    Vif1Vu1 vu;
    Vif1Vu1::ProgramCode programs;
    // Zero bytes of the row's exact size let the size test pass, so only the digest can keep a
    // slot empty.
    for (const auto& row : mr::translated_vu1_programs()) programs.emplace_back(row.code_size, 0);
    Vif1Vu1::load_programs(vu, programs, std::vector<std::uint32_t>(programs.size(), 0));
    for (const auto fn : vu.translated) EXPECT_EQ(fn, nullptr);
    const mr::Vu1ProgramFn written[] = {
        mr::vu1_program_11, mr::vu1_program_12, mr::vu1_program_02, mr::vu1_program_14, mr::vu1_program_04,
        mr::vu1_program_05, mr::vu1_program_06, mr::vu1_program_07, mr::vu1_program_08, mr::vu1_program_09,
        mr::vu1_program_00, mr::vu1_program_13, mr::vu1_program_15, mr::vu1_program_03, mr::vu1_program_10,
    };
    // Every row has its translation: no declining placeholder remains.
    for (const auto& row : mr::translated_vu1_programs()) {
        // The check goes from the table to the list, so a row with a new function needs its name
        // added to written.
        EXPECT_NE(std::find(std::begin(written), std::end(written), row.translation), std::end(written));
    }
}

TEST(CheckMode, AWrongTranslationIsNamed) {
    Vif1Vu1 vu = prepared(3, wrong);
    // The translation leaves (5, 6, 7, 8) in vf3 and the interpreter (1, 2, 3, 4). The rest
    // agrees, so vf03 is the difference reported.
    vu.check_mode = true;
    EXPECT_EQ(error_text([&] { run(vu, VifStream().select_program(3).mscal(0)); }),
              "VU1 translated program 3 differs from the interpreter: vf03");
}

TEST(CheckMode, AFaithfulTranslationIsSilentAndItsResultStands) {
    Vif1Vu1 vu = prepared(3, faithful);
    vu.check_mode = true;
    // The interpreted reference for the whole state. compare takes the reference's triangles
    // before the tested ones, hence alone_out ahead of out.
    Vif1Vu1 alone = prepared(3, nullptr);
    const auto out = run(vu, VifStream().select_program(3).mscal(0));
    EXPECT_EQ(g_calls, 1);
    const auto alone_out = run(alone, VifStream().select_program(3).mscal(0));
    ASSERT_EQ(out.size(), 1u) << "one copy of the triangles";
    EXPECT_NO_THROW(Vif1Vu1::compare(vu, alone, alone_out, out));
}

// The comparison names the first difference, in its order.
TEST(CheckMode, ComparisonNamesTheFirstDifference) {
    const Vif1Vu1 base = prepared(3, nullptr);
    std::vector<GsTriangle> tris(2);
    struct Row {
        std::function<void(Vif1Vu1&, std::vector<GsTriangle>&)> change;
        const char* text;
    };
    const std::vector<Row> rows = {
        {[](Vif1Vu1& v, auto&) { v.data[1023].w[3] ^= 1; }, "data memory qword 1023"},
        {[](Vif1Vu1& v, auto&) { v.vf[31].w[0] ^= 1; }, "vf31"},
        {[](Vif1Vu1& v, auto&) { v.vi[7] ^= 1; }, "vi07"},
        {[](Vif1Vu1& v, auto&) { v.acc.w[2] ^= 1; }, "ACC"},
        {[](Vif1Vu1& v, auto&) { v.q = -0.0f; }, "Q"},
        {[](Vif1Vu1& v, auto&) { v.i = 1.0f; }, "I"},
        {[](Vif1Vu1& v, auto&) { v.mac_flags = 1; }, "MAC flags"},
        {[](Vif1Vu1& v, auto&) { v.dbf ^= 1; }, "program / TOP state"},
        {[](Vif1Vu1& v, auto&) { v.stats.program_mscal[15] = 1; }, "statistics"},
        {[](Vif1Vu1&, auto& t) { t.pop_back(); }, "triangle count"},
        {[](Vif1Vu1&, auto& t) { t[1].v[2].f = 1; }, "triangle 1"},
        {[](Vif1Vu1& v, auto& t) {
             // With two differences at once the register is named, so it must be compared before
             // the triangles.
             v.vi[1] = 1;
             t[0].bone = 1;
         },
         "vi01"},
    };
    for (const Row& row : rows) {
        Vif1Vu1 changed = base;
        // The message takes its number from current_program. Setting it before the copy keeps the
        // two sides equal.
        changed.current_program = 3;
        Vif1Vu1 reference = changed;
        std::vector<GsTriangle> changed_tris = tris;
        row.change(changed, changed_tris);
        EXPECT_EQ(error_text([&] { Vif1Vu1::compare(changed, reference, tris, changed_tris); }),
                  std::string("VU1 translated program 3 differs from the interpreter: ") + row.text);
    }
}

}  // namespace
