// The decoded interpreter's threaded steps against the interpreter that decodes micro memory pair by
// pair: the steps decide at preparation time which handler serves each pair (operation, operand
// form, destination mask, whether the MAC flags are kept), in which order the upper and lower parts
// run, where a straight run of pairs ends, and they keep the cycle count only per run. Each case
// runs the same program on two copies of one context and compares every register, memory, counter
// and the error raised.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "game/gfx/vu1_threaded.hpp"
#include "tests/support/error_text.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::Vif1Vu1;
using mr::test::error_text;
using mr::test::VuAssembler;

// Upper word: bit 30 E, 24..21 dest mask, 20..16 ft, 15..11 fs, 10..6 fd, 5..0 opcode.
std::uint32_t upper_word(std::uint32_t opcode, std::uint32_t mask, std::uint32_t ft, std::uint32_t fs,
                         std::uint32_t fd) {
    return mask << 21 | ft << 16 | fs << 11 | fd << 6 | opcode;
}
// Upper opcodes 0x3C..0x3F: the code's bits 4..2 go to bits 10..6, bits 1..0 to the opcode.
std::uint32_t upper_special(std::uint32_t code, std::uint32_t mask, std::uint32_t ft, std::uint32_t fs) {
    return upper_word(0x3C | (code & 3), mask, ft, fs, code >> 2);
}
constexpr std::uint32_t kUpperNop = 0x2F << 6 | 0x3F;
// Lower word: bits 31..25 opcode, 24..21 dest mask, 20..16 it, 15..11 is, 10..6 id, 10..0 imm11.
std::uint32_t lower_word(std::uint32_t opcode, std::uint32_t mask, std::uint32_t it, std::uint32_t is,
                         std::uint32_t low11) {
    return opcode << 25 | mask << 21 | it << 16 | is << 11 | (low11 & 0x7FF);
}
std::uint32_t lower_special(std::uint32_t code, std::uint32_t mask, std::uint32_t it, std::uint32_t is) {
    return lower_word(0x40, mask, it, is, (code >> 2) << 6 | 0x3C | (code & 3));
}
const std::uint32_t kLowerNop = lower_special(0x30, 0, 0, 0);
std::uint64_t pair_of(std::uint32_t upper, std::uint32_t lower) { return std::uint64_t{upper} << 32 | lower; }
constexpr std::uint64_t kEndBit = std::uint64_t{1} << 62;

// Upper codes of opcodes 0x3C..0x3F that the interpreters run (0x1F CLIP and 0x2B are refused).
bool upper_code_runs(std::uint32_t code) { return code <= 0x2F && code != 0x1F && code != 0x2B; }

// A context with every register and the first data quadwords filled from the seed; its micro
// memory holds the program.
Vif1Vu1 context(std::mt19937& rng, const std::vector<std::uint64_t>& program) {
    Vif1Vu1 vu;
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    auto qword = [&] {
        Vif1Vu1::Qword q;
        for (int c = 0; c < 4; ++c) q.set(c, rng() % 8 == 0 ? 0.0f : value(rng));
        return q;
    };
    for (std::size_t r = 1; r < vu.vf.size(); ++r) vu.vf[r] = qword();
    vu.acc = qword();
    for (std::size_t r = 1; r < vu.vi.size(); ++r) vu.vi[r] = static_cast<std::uint16_t>(rng() % 40);
    for (std::size_t k = 0; k < 64; ++k) vu.data[k] = qword();
    vu.q = value(rng);
    vu.i = value(rng);
    vu.mac_flags = static_cast<std::uint16_t>(rng() & 0xFF);
    std::copy(program.begin(), program.end(), vu.micro.begin());
    return vu;
}

// Runs the program both ways on copies of vu; returns the first difference, or "" when they agree.
std::string differ(const Vif1Vu1& vu, const std::vector<std::uint64_t>& program, std::uint32_t start = 0) {
    std::vector<std::uint8_t> code = mr::test::vu_code_bytes(program);
    const Vif1Vu1::DecodedProgram prepared = mr::prepare_vu_program(mr::decode_vu_program(code));
    Vif1Vu1 threaded = vu, raw = vu;
    std::copy(program.begin(), program.end(), raw.micro.begin());
    std::copy(program.begin(), program.end(), threaded.micro.begin());
    std::vector<mr::GsTriangle> threaded_out, raw_out;
    std::string threaded_error, raw_error;
    {
        mr::EeFpuScope ee;
        threaded_error = error_text([&] { Vif1Vu1::run_decoded(threaded, prepared, start, 0, threaded_out); });
        raw_error = error_text([&] { Vif1Vu1::run_raw(raw, start, 0, raw_out); });
    }
    if (threaded_error != raw_error) return "errors: " + threaded_error + " / " + raw_error;
    return error_text([&] { Vif1Vu1::compare(threaded, raw, raw_out, threaded_out); }) == "<no error>"
               ? ""
               : error_text([&] { Vif1Vu1::compare(threaded, raw, raw_out, threaded_out); });
}

// Ends a program: an E-bit pair and its delay slot.
void end(std::vector<std::uint64_t>& p) {
    p.push_back(pair_of(kUpperNop, kLowerNop) | kEndBit);
    p.push_back(pair_of(kUpperNop, kLowerNop));
}

// Every upper operation with every destination mask, its MAC flags read four pairs later by FMAND
// (so they are kept) or never (so they are not), the result read back by a MOVE: each handler and
// finish against the generic path.
TEST(Vu1Threaded, EveryUpperOperationAndMaskAgreesWithTheGenericPath) {
    std::mt19937 rng(7);
    std::vector<std::uint32_t> uppers;
    for (std::uint32_t opcode = 0; opcode < 0x30; ++opcode) uppers.push_back(upper_word(opcode, 0, 2, 3, 4));
    for (std::uint32_t code = 0; code < 0x30; ++code)
        if (upper_code_runs(code)) uppers.push_back(upper_special(code, 0, 2, 3));
    int cases = 0;
    for (const std::uint32_t upper : uppers)
        for (std::uint32_t mask = 0; mask < 16; ++mask)
            for (const bool read_flags : {false, true}) {
                std::vector<std::uint64_t> p;
                p.push_back(pair_of(kUpperNop, lower_special(0x38, 0, 5, 6)));  // DIV: a Q for the Q forms
                for (int k = 0; k < 7; ++k) p.push_back(pair_of(kUpperNop, kLowerNop));
                p.push_back(pair_of(upper | mask << 21, kLowerNop));
                for (int k = 0; k < 3; ++k) p.push_back(pair_of(kUpperNop, kLowerNop));
                p.push_back(pair_of(kUpperNop, read_flags ? lower_word(0x1A, 0, 1, 7, 0) : kLowerNop));  // FMAND vi1, vi7
                end(p);
                Vif1Vu1 vu = context(rng, p);
                vu.vi[7] = 0xFF;
                const std::string difference = differ(vu, p);
                EXPECT_EQ(difference, "") << std::hex << "upper " << upper << " mask " << mask << " flags "
                                          << read_flags;
                ++cases;
            }
    EXPECT_GT(cases, 1000);
}

// An upper and a lower operation of one pair that touch the same register: the lower one reads
// the registers as before the pair, and the upper result wins where both write.
TEST(Vu1Threaded, UpperAndLowerOnTheSameRegisterKeepThePairRule) {
    struct Row {
        const char* upper;
        const char* lower;
    };
    const Row rows[] = {
        {"ADD.xyzw vf1, vf2, vf3", "LQ.xyzw vf1, 0(vi0)"},   // both write vf1
        {"ADD.xy vf1, vf2, vf3", "LQ.zw vf1, 0(vi0)"},       // disjoint lanes: the upper still wins
        {"ADD.xyzw vf1, vf2, vf3", "LQ.xyzw vf2, 0(vi0)"},   // lower writes the upper's fs
        {"ADDx.xyzw vf1, vf2, vf3x", "LQ.x vf3, 0(vi0)"},    // ... its broadcast operand
        {"MUL.xyz vf1, vf2, vf3", "MOVE.xyzw vf4, vf1"},     // lower reads the upper's destination
        {"MUL.xyz vf1, vf2, vf3", "SQ.xyzw vf1, 0(vi0)"},    // ... and stores it
        {"MUL.xyz vf1, vf2, vf3", "MTIR vi1, vf1x"},         // ... into a VI register
        {"MUL.xyz vf1, vf2, vf3", "DIV Q, vf1x, vf1y"},      // ... as a division's operands
        {"ADDi.xyzw vf1, vf2, I", "LOI"},                    // lower loads I that the upper reads
        {"MULA.xyzw ACC, vf1, vf2", "LQI.xyzw vf1, (vi1++)"},  // ACC destination, fs reloaded
        {"MADD.xyzw vf1, vf1, vf2", "MR32.xyzw vf1, vf2"},   // read and written everywhere
        {"FTOI4.xyzw vf1, vf2", "MFIR.xyzw vf2, vi3"},       // one-operand form, source replaced
        {"OPMSUB.xyz vf1, vf1, vf2", "LQD.xyzw vf2, (--vi1)"},
        {"MAX.xyzw vf0, vf1, vf2", "MOVE.xyzw vf1, vf0"},    // VF0 destination: written nowhere
    };
    std::mt19937 rng(11);
    for (const Row& row : rows) {
        VuAssembler a;
        if (std::string(row.lower) == "LOI")
            a.loi(row.upper, 9.5f);
        else
            a.pair(row.upper, row.lower);
        a.pair("NOP[E]", "NOP").pair("NOP", "NOP");
        const Vif1Vu1 vu = context(rng, a.pairs());
        EXPECT_EQ(differ(vu, a.pairs()), "") << row.upper << " / " << row.lower;
    }
}

// Transform chains (MULA, MADDA..., MADD) run as one step when their lower operations allow it.
// Each chain with a lower operation at each of its pairs, entered at each pair (as a branch into
// the middle of the chain would): against the generic path, and fused exactly when expected.
TEST(Vu1Threaded, TransformChainsAgreeWhereverEntered) {
    const std::vector<std::vector<std::string>> chains = {
        {"MULAx.xyzw ACC, vf1, vf5x", "MADDAy.xyzw ACC, vf2, vf5y", "MADDAz.xyzw ACC, vf3, vf5z",
         "MADDw.xyzw vf6, vf4, vf0w"},
        {"MULAx.xyzw ACC, vf1, vf5x", "MADDAy.xyzw ACC, vf2, vf5y", "MADDAz.xyzw ACC, vf3, vf5z",
         "MADDw.xz vf6, vf4, vf5w"},
        {"MULAx.xyzw ACC, vf1, vf5x", "MADDAy.xyzw ACC, vf2, vf5y", "MADDAw.xy ACC, vf4, vf5w"},
        {"MULAz.xyzw ACC, vf1, vf5z", "MADDy.xyzw vf6, vf2, vf5y"},
        {"MULAx.xyzw ACC, vf1, vf5x", "MADDAy.xyzw ACC, vf2, vf5y", "MADDw.xyzw vf0, vf4, vf5w"},
    };
    struct Lower {
        const char* text;
        bool fuses_anywhere;  // false: it breaks the chain at some position
    };
    const Lower lowers[] = {
        {"NOP", true},
        {"IADDIU vi1, vi1, 1", true},
        {"WAITQ", true},
        {"DIV Q, vf1x, vf2y", true},
        {"SQ.xyzw vf7, 1(vi0)", true},
        {"LQ.xyzw vf5, 0(vi0)", false},  // the broadcast operand of the pairs after it
        {"LQ.xyzw vf2, 0(vi0)", false},  // a later first operand
        {"MOVE.xyzw vf7, vf6", false},   // reads the final destination
        {"LQ.xyzw vf6, 0(vi0)", false},  // writes the final destination
        {"SQ.xyzw vf6, 2(vi0)", false},  // stores the final destination
    };
    std::mt19937 rng(5);
    for (const auto& chain : chains)
        for (const Lower& lower : lowers)
            for (std::size_t at = 0; at < chain.size(); ++at) {
                VuAssembler a;
                for (std::size_t k = 0; k < chain.size(); ++k) a.pair(chain[k], k == at ? lower.text : "NOP");
                // The flags a run leaves are the newest ones: this ADD's, not the chain's.
                a.pair("ADD.x vf8, vf8, vf8", "NOP").pair("NOP[E]", "NOP").pair("NOP", "NOP");
                const Vif1Vu1 vu = context(rng, a.pairs());
                for (std::uint32_t start = 0; start <= chain.size(); ++start)
                    EXPECT_EQ(differ(vu, a.pairs(), start), "")
                        << chain[0] << " ... " << chain.size() << " pairs, " << lower.text << " at " << at
                        << ", from " << start;
                const mr::Vu1Threaded threaded(mr::decode_vu_program(a.bytes()));
                if (lower.fuses_anywhere) {
                    EXPECT_EQ(threaded.chains(), 1u) << chain[0] << " " << lower.text << " at " << at;
                }
            }
}

// A chain member whose MAC flags an FMAND may see keeps its own step. The FMAND at pair r sees the
// MADD at pair 2 and, when r is 4 or 5, the MADDA at pair 1, and at 4 also the MULA; only at 6
// are the MULA and the MADDA both unseen, and they become a chain of two.
TEST(Vu1Threaded, ChainMembersWhoseFlagsMayBeSeenAreNotFused) {
    struct Row {
        int fmand_at;
        std::size_t chains;
    };
    for (const Row row : {Row{4, 0}, Row{5, 0}, Row{6, 1}}) {
        VuAssembler a;
        a.pair("MULAx.xyzw ACC, vf1, vf5x", "NOP")
            .pair("MADDAy.xyzw ACC, vf2, vf5y", "NOP")
            .pair("MADDw.xyzw vf6, vf4, vf0w", "NOP");
        for (int k = 3; k < row.fmand_at; ++k) a.pair("NOP", "NOP");
        a.pair("NOP", "FMAND vi1, vi2").pair("NOP[E]", "NOP").pair("NOP", "NOP");
        std::mt19937 rng(3);
        Vif1Vu1 vu = context(rng, a.pairs());
        vu.vi[2] = 0xFF;
        vu.vf[1] = mr::test::qf(-1.0f, 0.0f, 2.0f, 0.0f);  // MULA flags differ from the MADDA's
        EXPECT_EQ(differ(vu, a.pairs()), "") << row.fmand_at;
        EXPECT_EQ(mr::Vu1Threaded(mr::decode_vu_program(a.bytes())).chains(), row.chains) << row.fmand_at;
    }
}

// A random pair of the supported subset on registers vf0..vf7 and vi0..vi7 (so that one pair's
// parts often meet on a register), with forward branches only, so every program ends.
std::uint64_t random_pair(std::mt19937& rng, std::size_t pc, std::size_t last_target) {
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    auto vf = [&] { return pick(8); };
    auto vi = [&] { return pick(8); };
    const std::uint32_t mask = 1 + pick(15);
    std::uint32_t upper = kUpperNop;
    switch (pick(4)) {
        case 0:
            break;
        case 1:
            upper = upper_word(pick(0x30), mask, vf(), vf(), vf());
            break;
        default: {
            std::uint32_t code = pick(0x30);
            while (!upper_code_runs(code)) code = pick(0x30);
            upper = upper_special(code, mask, vf(), vf());
            break;
        }
    }
    if (pick(200) == 0) upper = upper_special(0x1F, mask, vf(), vf());  // CLIP: refused
    if (pick(25) == 0) return pair_of(upper | 0x80000000u, static_cast<std::uint32_t>(rng()));  // LOI
    std::uint32_t lower = kLowerNop;
    const auto room = static_cast<std::uint32_t>(last_target > pc + 1 ? last_target - pc - 1 : 0);
    switch (pick(24)) {
        case 0:
            lower = lower_word(0x00, mask, vf(), vi(), pick(64));  // LQ
            break;
        case 1:
            lower = lower_word(0x01, mask, vi(), vf(), pick(64));  // SQ
            break;
        case 2:
            lower = lower_word(pick(2) ? 0x04 : 0x05, mask, vi(), vi(), pick(64));  // ILW, ISW
            break;
        case 3:
            lower = lower_word(pick(2) ? 0x08 : 0x09, mask, vi(), vi(), pick(0x800));  // IADDIU, ISUBIU
            break;
        case 4:
        case 5:
            lower = lower_word(0x18 + (pick(3) == 0 ? 0 : 2 + pick(2)), 0, vi(), vi(), 0);  // FMEQ FMAND FMOR
            break;
        case 6:
            lower = lower_word(0x40, 0, vi(), vi(), vi() << 6 | (0x30 + pick(6)));  // IADD .. IOR
            if ((lower & 0x3F) == 0x33) lower = kLowerNop;
            break;
        case 7:
        case 8:
        case 9: {
            static constexpr std::uint32_t kCodes[] = {0x30, 0x31, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,
                                                       0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x68, 0x69};
            const std::uint32_t code = kCodes[pick(16)];
            const bool vector_fields = code <= 0x31 || code == 0x38 || code == 0x39 || code == 0x3A;
            lower = lower_special(code, code >= 0x38 && code <= 0x3A ? pick(16) : mask,
                                  vector_fields ? vf() : vi(), code == 0x3C ? vf() : vector_fields ? vf() : vi());
            if (code == 0x35 || code == 0x37) lower = lower_special(code, mask, vi(), vf());  // SQI SQD: is is VF
            if (code == 0x34 || code == 0x36) lower = lower_special(code, mask, vf(), vi());  // LQI LQD
            if (code == 0x3D) lower = lower_special(code, mask, vf(), vi());                  // MFIR
            break;
        }
        case 10:
            if (room) lower = lower_word(0x28 + pick(2), 0, vi(), vi(), pick(room + 1));  // IBEQ IBNE
            break;
        case 11:
            if (room) lower = lower_word(0x2C + pick(4), 0, 0, vi(), pick(room + 1));  // IBLTZ .. IBGEZ
            break;
        case 12:
            if (room) lower = lower_word(0x20 + pick(2), 0, vi(), 0, pick(room + 1));  // B BAL
            break;
        default:
            break;
    }
    return pair_of(upper, lower);
}

// Q is read only where a pair uses it, so a quotient that became ready while nothing read it must
// still reach Q before a newer division replaces the pending one.
TEST(Vu1Threaded, QuotientReadyBeforeTheNextDivisionReachesQ) {
    struct Row {
        int gap;        // pairs between the two divisions
        float expected; // Q as the pair after the second division reads it
    };
    const Row rows[] = {{5, 7.0f}, {6, 0.5f}, {9, 0.5f}};
    for (const Row& row : rows) {
        VuAssembler a;
        a.pair("NOP", "DIV Q, vf1x, vf2x");  // 1 / 2, ready seven cycles on
        for (int k = 0; k < row.gap; ++k) a.pair("NOP", "NOP");
        a.pair("NOP", "DIV Q, vf2x, vf1x")  // 2 / 1, pending when read
            .pair("ADDq.x vf3, vf0, Q", "NOP")
            .pair("NOP[E]", "NOP")
            .pair("NOP", "NOP");
        Vif1Vu1 vu;
        vu.q = 7.0f;
        vu.vf[1].set(0, 1.0f);
        vu.vf[2].set(0, 2.0f);
        EXPECT_EQ(differ(vu, a.pairs()), "") << row.gap;
        mr::test::run_decoded(vu, a);
        EXPECT_EQ(vu.vf[3].f(0), row.expected) << row.gap;
        EXPECT_EQ(vu.q, 2.0f) << row.gap;
    }
}

// Seeded programs: straight code with forward branches, or a loop whose body has them (entered at
// its label from the branch at its end, so runs of pairs are entered in the middle), started at
// the first pair or at a random one.
TEST(Vu1Threaded, SeededProgramsAgreeWithTheGenericPath) {
    std::mt19937 rng(2026);
    int failures = 0;
    for (int program = 0; program < 3000 && failures < 5; ++program) {
        const std::size_t length = 8 + rng() % 40;
        const bool loop = program % 2 == 1;
        std::vector<std::uint64_t> p;
        std::size_t body = 0;
        if (loop) {
            p.push_back(pair_of(kUpperNop, lower_word(0x08, 0, 15, 0, 3)));  // IADDIU vi15, vi0, 3
            body = p.size();
        }
        // Targets stay before the loop's closing pairs or the end.
        const std::size_t last_target = body + length;
        for (std::size_t k = 0; k < length; ++k) p.push_back(random_pair(rng, p.size(), last_target));
        if (loop) {
            p.push_back(pair_of(kUpperNop, lower_word(0x40, 0, 15, 15, 0x1F << 6 | 0x32)));  // IADDI vi15, vi15, -1
            const auto back = static_cast<std::uint32_t>(body) - static_cast<std::uint32_t>(p.size()) - 1;
            p.push_back(pair_of(kUpperNop, lower_word(0x29, 0, 15, 0, back)));  // IBNE vi15, vi0, body
            p.push_back(random_pair(rng, p.size(), 0));                         // its delay slot
        }
        end(p);
        const Vif1Vu1 vu = context(rng, p);
        const std::uint32_t start = program % 3 == 2 ? static_cast<std::uint32_t>(rng() % length) : 0;
        const std::string difference = differ(vu, p, start);
        if (!difference.empty()) {
            ++failures;
            ADD_FAILURE() << "program " << program << " from " << start << ": " << difference;
        }
    }
    EXPECT_EQ(failures, 0);
}

// A loop that never ends: the step limit falls in the middle of a run of pairs, which the generic
// path finishes, raising the error at exactly the limit.
TEST(Vu1Threaded, StepLimitInsideARunEndsAsTheGenericPath) {
    for (const int pad : {0, 1, 2, 5}) {
        VuAssembler a;
        a.label("top");
        for (int k = 0; k < pad; ++k) a.pair("NOP", "IADDIU vi1, vi1, 1");
        a.pair("NOP", "B top").pair("ADD.x vf1, vf1, vf2", "NOP");
        Vif1Vu1 vu;
        vu.vf[2].set(0, 1.0f);
        EXPECT_EQ(differ(vu, a.pairs()), "") << pad << " pairs before the branch";
    }
}

// The E bit near the step limit: two nested loops run 1 + 1396 x 3004 pairs, then `pad` NOPs and
// the E pair. With 717 the pair after the E pair is the 0x400000th and ends the program after it
// runs; with 718 the E pair itself is, and the program ends without the pair after it; with 719
// the limit falls on the last NOP before the E bit.
TEST(Vu1Threaded, EndBitAtTheStepLimit) {
    struct Row {
        int pad;
        const char* error;
        std::uint16_t last_pair_ran;
    };
    const Row rows[] = {{717, "<no error>", 1}, {718, "<no error>", 0}, {719, "VU1: program did not end", 0}};
    for (const Row& row : rows) {
        VuAssembler a;
        a.pair("NOP", "IADDIU vi3, vi0, 1396")
            .label("outer")
            .pair("NOP", "IADDIU vi2, vi0, 1000")
            .label("inner")
            .pair("NOP", "ISUBIU vi2, vi2, 1")
            .pair("NOP", "IBNE vi2, vi0, inner")
            .pair("NOP", "NOP")
            .pair("NOP", "ISUBIU vi3, vi3, 1")
            .pair("NOP", "IBNE vi3, vi0, outer")
            .pair("NOP", "NOP");
        for (int k = 0; k < row.pad; ++k) a.pair("NOP", "IADDIU vi4, vi4, 1");
        a.pair("NOP[E]", "NOP").pair("NOP", "IADDIU vi5, vi0, 1");
        Vif1Vu1 vu;
        EXPECT_EQ(differ(vu, a.pairs()), "") << row.pad;
        Vif1Vu1 decoded;
        EXPECT_EQ(error_text([&] { mr::test::run_decoded(decoded, a); }), row.error) << row.pad;
        EXPECT_EQ(decoded.stats.micro_instructions, 0x400000u) << row.pad;
        EXPECT_EQ(decoded.vi[5], row.last_pair_ran) << row.pad;
    }
}

// Where the steps are not used: a branch in a delay slot sends the whole program to the generic
// path, which still agrees.
TEST(Vu1Threaded, BranchInADelaySlotRunsGeneric) {
    VuAssembler a;
    a.pair("NOP", "B first")
        .pair("NOP", "B second")
        .pair("NOP", "IADDIU vi1, vi0, 1")
        .label("first")
        .pair("NOP", "IADDIU vi2, vi0, 2")
        .pair("NOP", "IADDIU vi3, vi0, 3")
        .label("second")
        .pair("NOP[E]", "IADDIU vi4, vi0, 4")
        .pair("NOP", "NOP");
    EXPECT_TRUE(mr::Vu1Threaded(mr::decode_vu_program(a.bytes())).generic());
    Vif1Vu1 vu;
    EXPECT_EQ(differ(vu, a.pairs()), "");
    Vif1Vu1 decoded;
    mr::test::run_decoded(decoded, a);
    EXPECT_EQ(decoded.vi[2], 2);  // the first target ran one pair, then the second target
    EXPECT_EQ(decoded.vi[3], 0);
    EXPECT_EQ(decoded.vi[4], 4);
}

}  // namespace
