// Learning the translations' digests: programs whose code size matches a row run through the
// interpreter and, on copies, through the row's translation for their first calls, then bind; the
// digests learnt go to the digest file, which the next start binds from after one checked call; a
// difference (a planted one, or a foreign file's) leaves the program to the interpreter for good.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "common/parallel_for.hpp"
#include "game/gfx/vu1_programs/vu1_binder.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/vu1_check_harness.hpp"
#include "tests/support/vu1_reference_programs.hpp"
#include "tests/support/vu1_scheme_batch.hpp"

namespace {

using mr::GsTriangle;
using mr::LearnedVu1Digest;
using mr::TranslatedVu1Program;
using mr::Vif1Vu1;
using mr::Vu1Binder;

constexpr std::uint32_t kTop = 16;
constexpr std::size_t kSlot07 = 2, kSlot09 = 3, kSlotOther = 4;

// Translations that count their calls and remember the context of the last one.
std::atomic<int> g_calls07{0}, g_calls09{0}, g_planted{0};
std::atomic<const Vif1Vu1*> g_last07{nullptr};

bool counted07(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    ++g_calls07;
    g_last07 = &vu;
    return mr::vu1_program_07(vu, start, further, out);
}
bool counted09(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    ++g_calls09;
    return mr::vu1_program_09(vu, start, further, out);
}
// Program 07's translation with a fault on its third call: one word of an untouched quadword.
bool planted07(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    const bool ran = mr::vu1_program_07(vu, start, further, out);
    if (ran && ++g_planted == 3) vu.data[900].w[1] ^= 1;
    return ran;
}

const std::vector<std::uint8_t>& code07() {
    static const std::vector<std::uint8_t> c = mr::test::program07_reference().bytes();
    return c;
}
const std::vector<std::uint8_t>& code09() {
    static const std::vector<std::uint8_t> c = mr::test::program09_reference().bytes();
    return c;
}
std::uint64_t digest07() { return mr::vu1_program_digest(code07()); }

// The program set: a one-pair program in the slots the tests do not call, the two reference
// programs, and one whose size no row has.
Vif1Vu1::ProgramCode programs() {
    const auto filler = mr::test::VuAssembler().pair("NOP[E]", "NOP").pair("NOP", "NOP").bytes();
    Vif1Vu1::ProgramCode p(6, filler);
    p[kSlot07] = code07();
    p[kSlot09] = code09();
    return p;
}

// A context with the program set loaded (binding through `binder` only: the digest table is
// empty), the bone constants and a batch of the program's scheme at TOP: kept, outside, back-facing
// and unlit primitives.
Vif1Vu1 context(std::shared_ptr<Vu1Binder> binder) {
    Vif1Vu1 vu;
    vu.binder = std::move(binder);
    vu.native_program7 = false;
    Vif1Vu1::load_programs(vu, programs(), std::vector<std::uint32_t>(6, 0), {});
    mr::test::load_bone(vu, mr::test::BoneConstants::plain());
    std::vector<mr::test::SchemePrimitive> prims(6);
    prims[1].p[0].x = 5000;
    std::swap(prims[2].p[1], prims[2].p[2]);
    prims[3].flag = 1;
    mr::test::scheme_batch(mr::vu::kProgram07, kTop, prims).write(vu);
    return vu;
}

// A table whose rows have the reference programs' sizes and no digests.
std::vector<TranslatedVu1Program> table(std::initializer_list<std::pair<std::uint64_t, mr::Vu1ProgramFn>> rows) {
    std::vector<TranslatedVu1Program> t;
    for (const auto& [size, fn] : rows) t.push_back({std::nullopt, size, fn});
    return t;
}

struct Rig {
    std::vector<TranslatedVu1Program> rows;
    mr::test::TempDir dir{"vu1_binder"};
    std::vector<std::string> lines;
    std::shared_ptr<Vu1Binder> binder;

    Rig(std::vector<TranslatedVu1Program> t, std::uint32_t learning_calls) : rows(std::move(t)) {
        g_calls07 = g_calls09 = g_planted = 0;
        start(learning_calls);
    }
    std::filesystem::path file() const { return dir / "mr_view_vu1_digests.txt"; }
    // A new binder over the same file, as the next start of the program makes it.
    void start(std::uint32_t learning_calls) {
        binder = std::make_shared<Vu1Binder>(
            rows, Vu1Binder::Options{.file = file(),
                                     .learning_calls = learning_calls,
                                     .log = [this](const std::string& line) { lines.push_back(line); }});
    }
};

// Runs `calls` MSCALs of a slot on the learning context and on an interpreter-only twin, and
// expects the same context and triangles after each.
void run_both(Vif1Vu1& vu, Vif1Vu1& alone, std::size_t slot, int calls) {
    for (int k = 0; k < calls; ++k) {
        const auto learnt = mr::test::check_mscal(vu, slot, 0, kTop, 3);
        const auto reference = mr::test::check_mscal(alone, slot, 0, kTop, 3);
        ASSERT_EQ(learnt.error, "");
        ASSERT_EQ(reference.error, "");
        ASSERT_FALSE(reference.out.empty());
        EXPECT_NO_THROW(Vif1Vu1::compare(vu, alone, reference.out, learnt.out)) << "call " << k;
    }
}

std::string file_text(std::initializer_list<LearnedVu1Digest> digests) {
    return mr::vu1_digest_file_text(std::vector<LearnedVu1Digest>(digests));
}

TEST(Vu1Binder, LearnsOverTheFirstCallsThenBindsAndRecordsTheDigest) {
    Rig rig(table({{code07().size(), counted07}, {code09().size(), counted09}}), 3);
    Vif1Vu1 vu = context(rig.binder);
    Vif1Vu1 alone = context(nullptr);
    ASSERT_EQ(vu.translated[kSlot07], nullptr);
    ASSERT_NE(vu.learning[kSlot07], nullptr);
    EXPECT_EQ(vu.learning[kSlotOther], nullptr) << "no row has its size";

    run_both(vu, alone, kSlot07, 2);
    EXPECT_EQ(vu.learning[kSlot07]->bound(), nullptr) << "two calls of three";
    EXPECT_NE(g_last07.load(), &vu) << "while learning, the translation runs on copies only";
    EXPECT_FALSE(std::filesystem::exists(rig.file()));
    run_both(vu, alone, kSlot07, 1);
    EXPECT_EQ(vu.learning[kSlot07]->bound(), counted07);
    EXPECT_EQ(g_calls07, 3);
    EXPECT_EQ(mr::test::read_file_bytes(rig.file()), file_text({{digest07(), code07().size(), 0}}));

    // Bound: the next call runs the translation on the context itself, and only it.
    run_both(vu, alone, kSlot07, 1);
    EXPECT_EQ(g_calls07, 4);
    EXPECT_EQ(g_last07.load(), &vu);

    // The next program load binds at once; program 09 was never called and is still learnt.
    Vif1Vu1 next = context(rig.binder);
    EXPECT_EQ(next.translated[kSlot07], counted07);
    EXPECT_EQ(next.learning[kSlot07], nullptr);
    EXPECT_EQ(next.translated[kSlot09], nullptr);
    EXPECT_NE(next.learning[kSlot09], nullptr);
    EXPECT_EQ(g_calls09, 0);
    EXPECT_TRUE(rig.lines.empty()) << rig.lines.front();
}

// A call at a start the translation declines (not the program's first pair) runs the interpreter
// alone and teaches the binder nothing: binding still takes as many calls that were checked. The
// declined calls start at the program's closing steps (the tag's count and the kick), which after
// a whole run kick the same packet again.
TEST(Vu1Binder, CallsTheTranslationDeclinesTeachNothing) {
    std::uint32_t end_pair = 0;
    for (std::size_t i = 0; i + 8 <= code07().size(); i += 8)
        if ((code07()[i + 7] & 0x40) != 0) {  // the upper instruction's E bit (bit 30)
            end_pair = static_cast<std::uint32_t>(i / 8);
            break;
        }
    ASSERT_GT(end_pair, 5u);
    const std::uint32_t closing = end_pair - 5;  // ISW of the count, four pads, then the kick
    Rig rig(table({{code07().size(), counted07}}), 3);
    Vif1Vu1 vu = context(rig.binder);
    Vif1Vu1 alone = context(nullptr);
    run_both(vu, alone, kSlot07, 1);
    for (int k = 0; k < 3; ++k) {
        const auto declined = mr::test::check_mscal(vu, kSlot07, closing, kTop, 3);
        const auto reference = mr::test::check_mscal(alone, kSlot07, closing, kTop, 3);
        ASSERT_EQ(declined.error, "");
        ASSERT_EQ(reference.error, "");
        ASSERT_FALSE(reference.out.empty()) << "the packet is kicked again";
        EXPECT_NO_THROW(Vif1Vu1::compare(vu, alone, reference.out, declined.out)) << "call " << k;
    }
    EXPECT_EQ(g_calls07, 4) << "each declined call was offered to the translation";
    EXPECT_EQ(vu.learning[kSlot07]->bound(), nullptr) << "one checked call and three declined";
    EXPECT_FALSE(vu.learning[kSlot07]->refused());
    run_both(vu, alone, kSlot07, 1);
    EXPECT_EQ(vu.learning[kSlot07]->bound(), nullptr) << "two checked calls of three";
    run_both(vu, alone, kSlot07, 1);
    EXPECT_EQ(vu.learning[kSlot07]->bound(), counted07);
    EXPECT_TRUE(rig.lines.empty());
}

TEST(Vu1Binder, TheNextStartBindsARecordedDigestAfterOneCheckedCall) {
    Rig rig(table({{code07().size(), counted07}}), 40);
    rig.dir.write("mr_view_vu1_digests.txt", file_text({{digest07(), code07().size(), 0}}));
    rig.start(40);
    Vif1Vu1 vu = context(rig.binder);
    Vif1Vu1 alone = context(nullptr);
    EXPECT_EQ(vu.translated[kSlot07], nullptr) << "a recorded digest still has its first call checked";
    ASSERT_NE(vu.learning[kSlot07], nullptr);
    run_both(vu, alone, kSlot07, 1);
    EXPECT_EQ(vu.learning[kSlot07]->bound(), counted07);
    EXPECT_NE(g_last07.load(), &vu);
    run_both(vu, alone, kSlot07, 1);
    EXPECT_EQ(g_last07.load(), &vu);
    EXPECT_EQ(rig.binder->recorded(), (std::vector<LearnedVu1Digest>{{digest07(), code07().size(), 0}}));
    EXPECT_TRUE(rig.lines.empty());
}

TEST(Vu1Binder, APlantedDifferenceLeavesTheProgramToTheInterpreter) {
    Rig rig(table({{code07().size(), planted07}}), 5);
    Vif1Vu1 vu = context(rig.binder);
    Vif1Vu1 alone = context(nullptr);
    run_both(vu, alone, kSlot07, 6);  // the third call differs
    EXPECT_TRUE(vu.learning[kSlot07]->refused());
    EXPECT_EQ(vu.learning[kSlot07]->bound(), nullptr);
    EXPECT_EQ(g_planted, 3) << "no call after the difference reaches the translation";
    ASSERT_EQ(rig.lines.size(), 1u);
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(digest07()));
    EXPECT_NE(rig.lines[0].find(digest), std::string::npos) << rig.lines[0];
    EXPECT_NE(rig.lines[0].find("program 2 differs from the interpreter: data memory qword 900"),
              std::string::npos)
        << rig.lines[0];
    EXPECT_FALSE(std::filesystem::exists(rig.file()));

    Vif1Vu1 next = context(rig.binder);
    EXPECT_EQ(next.translated[kSlot07], nullptr);
    EXPECT_EQ(next.learning[kSlot07], nullptr);
}

// A file that names the wrong row for a program (both rows have its size): the checked first call
// differs, the program stays interpreted and the file loses the line.
TEST(Vu1Binder, AForeignFileCostsOnlyTheFastPath) {
    Rig rig(table({{code07().size(), counted09}, {code07().size(), counted07}}), 4);
    rig.dir.write("mr_view_vu1_digests.txt", file_text({{digest07(), code07().size(), 0}, {0x1234, code07().size(), 1}}));
    rig.start(4);
    Vif1Vu1 vu = context(rig.binder);
    Vif1Vu1 alone = context(nullptr);
    run_both(vu, alone, kSlot07, 3);
    EXPECT_TRUE(vu.learning[kSlot07]->refused());
    EXPECT_EQ(g_calls07, 0) << "only the recorded row is tried";
    ASSERT_EQ(rig.lines.size(), 1u);
    EXPECT_NE(rig.lines[0].find("row 0: VU1 translated program 2 differs"), std::string::npos) << rig.lines[0];
    EXPECT_EQ(mr::test::read_file_bytes(rig.file()), file_text({{0x1234, code07().size(), 1}}));
}

// Rows that share a code size: the one whose translation differs drops out without a report, the
// other binds.
TEST(Vu1Binder, OfRowsWithOneSizeTheOneThatAgreesBinds) {
    Rig rig(table({{code07().size(), counted09}, {code07().size(), counted07}}), 2);
    Vif1Vu1 vu = context(rig.binder);
    Vif1Vu1 alone = context(nullptr);
    run_both(vu, alone, kSlot07, 2);
    EXPECT_EQ(vu.learning[kSlot07]->bound(), counted07);
    EXPECT_EQ(g_calls09, 1) << "dropped after its first difference";
    EXPECT_EQ(mr::test::read_file_bytes(rig.file()), file_text({{digest07(), code07().size(), 1}}));
    EXPECT_TRUE(rig.lines.empty());
}

// The render pass: copies of one frame context learn at once on several threads.
TEST(Vu1Binder, CopiesLearnInParallel) {
    Rig rig(table({{code07().size(), counted07}}), 8);
    const Vif1Vu1 frame = context(rig.binder);
    const Vif1Vu1 frame_alone = context(nullptr);
    constexpr std::size_t kCopies = 48;
    std::vector<std::string> failures(kCopies);
    mr::parallel_for(kCopies, 4, [&](std::size_t k) {
        auto vu = std::make_unique<Vif1Vu1>(frame);
        auto alone = std::make_unique<Vif1Vu1>(frame_alone);
        for (int call = 0; call < 2; ++call) {
            const auto learnt = mr::test::check_mscal(*vu, kSlot07, 0, kTop, 3);
            const auto reference = mr::test::check_mscal(*alone, kSlot07, 0, kTop, 3);
            try {
                if (!learnt.error.empty()) throw std::runtime_error(learnt.error);
                Vif1Vu1::compare(*vu, *alone, reference.out, learnt.out);
            } catch (const std::exception& e) {
                failures[k] = e.what();
            }
        }
    });
    for (const std::string& f : failures) EXPECT_EQ(f, "");
    EXPECT_EQ(frame.learning[kSlot07]->bound(), counted07);
    EXPECT_EQ(rig.binder->recorded().size(), 1u);
}

TEST(Vu1DigestFile, WrittenTextReadsBack) {
    const auto rows = mr::translated_vu1_programs();
    const std::vector<LearnedVu1Digest> d = {{0x0123456789abcdefULL, 1248, 7}, {0, 1160, 1}, {~0ULL, 1552, 14}};
    const std::string text = mr::vu1_digest_file_text(d);
    EXPECT_EQ(text, "mr-vu1-digests 1\n7 1248 0123456789abcdef\n1 1160 0000000000000000\n14 1552 ffffffffffffffff\n");
    EXPECT_EQ(mr::parse_vu1_digest_file(text, rows), d);
    EXPECT_EQ(mr::parse_vu1_digest_file("mr-vu1-digests 1\n", rows), std::vector<LearnedVu1Digest>{});
}

TEST(Vu1DigestFile, DamagedOrForeignTextIsRefusedWhole) {
    const auto rows = mr::translated_vu1_programs();
    const std::string head = "mr-vu1-digests 1\n";
    std::string many = head;
    for (int k = 0; k < 65; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "7 1248 %016x\n", k);
        many += line;
    }
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"other header", "mr-vu1-digests 2\n7 1248 0123456789abcdef\n"},
        {"no final LF", head + "7 1248 0123456789abcdef"},
        {"CR LF", "mr-vu1-digests 1\r\n7 1248 0123456789abcdef\r\n"},
        {"upper-case hex", head + "7 1248 0123456789ABCDEF\n"},
        {"short digest", head + "7 1248 123456789abcdef\n"},
        {"row past the table", head + "16 1248 0123456789abcdef\n"},
        {"size of another row", head + "7 1552 0123456789abcdef\n"},
        {"leading zero", head + "07 1248 0123456789abcdef\n"},
        {"two spaces", head + "7  1248 0123456789abcdef\n"},
        {"fourth field", head + "7 1248 0123456789abcdef 1\n"},
        {"signed", head + "+7 1248 0123456789abcdef\n"},
        {"repeated digest", head + "7 1248 0123456789abcdef\n15 1248 0123456789abcdef\n"},
        {"empty line", head + "\n"},
        {"too many lines", many},
        {"too long", head + std::string(4096, '#') + "\n"},
    };
    for (const auto& [name, text] : cases) EXPECT_EQ(mr::parse_vu1_digest_file(text, rows), std::nullopt) << name;
}

// A full file (the most digests a file may hold) stays as it is: the newly bound program is not
// added, so the next start still reads every recorded digest.
TEST(Vu1Binder, AFullFileTakesNoFurtherDigest) {
    std::vector<LearnedVu1Digest> full;
    for (std::uint64_t n = 0; n < mr::kMaxLearnedVu1Digests; ++n)
        full.push_back({0x1000 + n, code07().size(), 0});  // other programs of the same size
    Rig rig(table({{code07().size(), counted07}}), 1);
    rig.dir.write("mr_view_vu1_digests.txt", mr::vu1_digest_file_text(full));
    rig.start(1);
    Vif1Vu1 vu = context(rig.binder);
    Vif1Vu1 alone = context(nullptr);
    run_both(vu, alone, kSlot07, 1);
    EXPECT_EQ(vu.learning[kSlot07]->bound(), counted07);
    EXPECT_EQ(rig.binder->recorded(), full);
    rig.start(1);
    EXPECT_TRUE(rig.lines.empty()) << rig.lines.front();
    EXPECT_EQ(rig.binder->recorded(), full);
}

TEST(Vu1Binder, ADamagedFileIsReportedAndItsProgramsLearntAgain) {
    Rig rig(table({{code07().size(), counted07}}), 2);
    rig.dir.write("mr_view_vu1_digests.txt", "mr-vu1-digests 1\n0 " + std::to_string(code07().size()) + " zz\n");
    rig.start(2);
    ASSERT_EQ(rig.lines.size(), 1u);
    EXPECT_NE(rig.lines[0].find("is damaged"), std::string::npos) << rig.lines[0];
    Vif1Vu1 vu = context(rig.binder);
    Vif1Vu1 alone = context(nullptr);
    run_both(vu, alone, kSlot07, 1);
    EXPECT_EQ(vu.learning[kSlot07]->bound(), nullptr) << "learnt over two calls, as if new";
    run_both(vu, alone, kSlot07, 1);
    EXPECT_EQ(vu.learning[kSlot07]->bound(), counted07);
    EXPECT_EQ(mr::test::read_file_bytes(rig.file()), file_text({{digest07(), code07().size(), 0}}));
}

}  // namespace
