/*
 * Feeds small command streams to the VIF1 side of Vif1Vu1 and checks what they leave in its
 * registers, data memory and microprogram memory. VifStream encodes the commands, run() or
 * run_vif() executes the bytes, and the context's fields are then compared directly. State stays
 * in the context between runs, so some tests split one sequence over several streams to look at
 * the registers midway. Refusals arrive as exceptions, and whatever a stream changed before the
 * throw stays visible and is checked too.
 */
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include "tests/support/error_text.hpp"
#include "tests/support/vif_stream_builder.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::Vif1Vu1;
using mr::test::bits;
using mr::test::error_text;
using mr::test::qf;
using mr::test::VifFormat;
using mr::test::VifStream;

// Prefilled into data memory so that a word the stream left alone can be told from one it wrote,
// even from a written zero.
constexpr std::uint32_t kMarker = 0xDEADBEEF;

// Drops the kicked triangles, so tests that need the output list call run_vif themselves. The bone
// number matters here only for the text of a refusal.
void run(Vif1Vu1& vu, const VifStream& s, int bone = 0) {
    std::vector<mr::GsTriangle> out;
    vu.run_vif(s.bytes(), bone, out);
}

void fill_marker(Vif1Vu1& vu) {
    for (auto& q : vu.data) q.w = {kMarker, kMarker, kMarker, kMarker};
}

std::vector<std::uint32_t> iota_words(std::uint32_t n, std::uint32_t first = 1) {
    std::vector<std::uint32_t> w(n);
    for (std::uint32_t k = 0; k < n; ++k) w[k] = first + k;
    return w;
}

TEST(VifCommands, CycleRegisters) {
    Vif1Vu1 vu;
    run(vu, VifStream().stcycl(4, 4));
    EXPECT_EQ(vu.cl, 4u);
    EXPECT_EQ(vu.wl, 4u);

    Vif1Vu1 filling;
    // Built as a raw command to get a WL byte of 0. That counts as 256, so CL 4 is below WL and
    // the command is refused, but the registers are already set when it throws.
    EXPECT_EQ(error_text([&] { run(filling, VifStream().command(0x01, 0, 0x0004)); }),
              "VIF1: filling write (CL < WL) not supported");
    EXPECT_EQ(filling.wl, 256u) << "WL 0 means 256";

    // CL 4, WL 2: two quadwords written, two skipped.
    Vif1Vu1 skipping;
    fill_marker(skipping);
    // The low byte of 0x0204 is CL and the high byte WL. The 16 words make four quadwords, which
    // land at addresses 0, 1, 4 and 5.
    run(skipping, VifStream().command(0x01, 0, 0x0204).unpack(VifFormat::v4_32, 0, 4, iota_words(16)));
    EXPECT_EQ(skipping.data[0].w, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(skipping.data[1].w, (std::array<std::uint32_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(skipping.data[2].w[0], kMarker);
    EXPECT_EQ(skipping.data[3].w[0], kMarker);
    EXPECT_EQ(skipping.data[4].w, (std::array<std::uint32_t, 4>{9, 10, 11, 12}));
    EXPECT_EQ(skipping.data[5].w, (std::array<std::uint32_t, 4>{13, 14, 15, 16}));
    EXPECT_EQ(skipping.data[6].w[0], kMarker);
}

TEST(VifCommands, TrailingBytesAreIgnored) {
    Vif1Vu1 vu;
    // The complete STMOD must still take effect. Two bytes are too few for a command word, so the
    // run ends quietly, unlike a stream cut inside a command's data.
    std::vector<std::uint8_t> bytes = VifStream().stmod(2).bytes();
    bytes.push_back(0x30);  // the start of an STROW that never comes
    bytes.push_back(0x00);
    std::vector<mr::GsTriangle> out;
    vu.run_vif(bytes, 0, out);
    EXPECT_EQ(vu.mode, 2u);
}

TEST(VifCommands, OffsetResetsTheDoubleBuffer) {
    Vif1Vu1 vu;
    // MSCNT switches to the other buffer first, so the checks show that OFFSET itself clears DBF
    // and puts TOPS back to BASE.
    run(vu, VifStream().base(32).mscnt().offset(200));
    EXPECT_EQ(vu.dbf, 0u);
    EXPECT_EQ(vu.tops, 32u);
    EXPECT_EQ(vu.ofst, 200u);
    // MSCNT hands the old TOPS to TOP, then moves TOPS to the other buffer: 32 + 200 = 232.
    run(vu, VifStream().mscnt());
    EXPECT_EQ(vu.top, 32u);
    EXPECT_EQ(vu.tops, 232u);
}

TEST(VifCommands, ProgramSelect) {
    const std::vector<std::uint8_t> code(16, 0x11);  // two pairs
    Vif1Vu1 three;
    // Slots count from 0, so three programs leave slot 3 absent. Selecting it still records the
    // number, but no program counts as loaded.
    Vif1Vu1::load_programs(three, {code, code, code}, {0, 0, 0});
    run(three, VifStream().select_program(3));
    EXPECT_FALSE(three.program_loaded);
    EXPECT_EQ(three.current_program, 3);

    // 24 bytes are three pairs, stored low byte first: byte 0 is the lowest byte of micro[0] and
    // byte 23 the highest of micro[2]. The two marks therefore check both ends of the copy.
    std::vector<std::uint8_t> fourth(24, 0);
    fourth[0] = 0x42;
    fourth[23] = 0x99;
    Vif1Vu1 four;
    Vif1Vu1::load_programs(four, {code, code, code, fourth}, {0, 0, 0, 0});
    run(four, VifStream().select_program(3));
    EXPECT_TRUE(four.program_loaded);
    EXPECT_EQ(four.current_program, 3);
    EXPECT_EQ(four.micro[0], 0x42u);
    EXPECT_EQ(four.micro[2], 0x9900000000000000u);
    four.micro[0] = 7;  // the same select again copies nothing
    run(four, VifStream().select_program(3));
    EXPECT_EQ(four.micro[0], 7u);
    // Going through another slot makes the second select copy again, which overwrites the 7
    // planted above.
    run(four, VifStream().select_program(0).select_program(3));
    EXPECT_EQ(four.micro[0], 0x42u);

    // A slot that exists but holds no code behaves like an absent one, even right after a select
    // that did load a program.
    Vif1Vu1 empty_slot;
    Vif1Vu1::load_programs(empty_slot, {code, {}}, {0, 0});
    run(empty_slot, VifStream().select_program(0).select_program(1));
    EXPECT_FALSE(empty_slot.program_loaded);
}

TEST(VifCommands, MpgStoresPairsAndWraps) {
    Vif1Vu1 vu;
    // Microprogram memory holds 2048 pairs, so the second pair of an upload at 2047 goes to
    // address 0.
    run(vu, VifStream().mpg(2047, {0x1111111122222222u, 0x3333333344444444u}));
    EXPECT_EQ(vu.micro[2047], 0x1111111122222222u);
    EXPECT_EQ(vu.micro[0], 0x3333333344444444u);
    EXPECT_EQ(vu.current_program, -1);
    EXPECT_TRUE(vu.program_loaded);

    Vif1Vu1 full;
    run(full, VifStream().mpg(0, std::vector<std::uint64_t>(256, 5)));
    EXPECT_EQ(full.micro[255], 5u) << "NUM 0 means 256 pairs";
}

TEST(VifCommands, UnpackV3KeepsW) {
    Vif1Vu1 vu;
    fill_marker(vu);
    run(vu, VifStream().base(100).offset(8).mscnt());  // TOPS = 108
    ASSERT_EQ(vu.tops, 108u);
    // With FLG set the address is relative to TOPS: 0x10 + 108 = 124.
    run(vu, VifStream().unpack(VifFormat::v3_32, 0x10, 2, iota_words(6), /*flg=*/true));
    EXPECT_EQ(vu.data[124].w, (std::array<std::uint32_t, 4>{1, 2, 3, kMarker}));
    EXPECT_EQ(vu.data[125].w, (std::array<std::uint32_t, 4>{4, 5, 6, kMarker}));
    EXPECT_EQ(vu.data[126].w[0], kMarker);
}

TEST(VifCommands, MaskedUnpack) {
    Vif1Vu1 vu;
    fill_marker(vu);
    // MASK 0xE4: cycle 0 fields x 0 (data), y 1 (ROW), z 2 (COL), w 3 (kept); the other cycles 0.
    run(vu, VifStream()
                .strow(10, 11, 12, 13)
                .stcol(20, 21, 22, 23)
                .stmask(0xE4)
                .unpack(VifFormat::s32, 0, 5, {100, 101, 102, 103, 104}, false, /*masked=*/true));
    // ROW is picked by field, so y gets ROW[1] = 11. COL is picked by write cycle, so z gets
    // COL[0] = 20 and not 22.
    EXPECT_EQ(vu.data[0].w, (std::array<std::uint32_t, 4>{100, 11, 20, kMarker}));
    EXPECT_EQ(vu.data[1].w, (std::array<std::uint32_t, 4>{101, kMarker, kMarker, kMarker}));
    EXPECT_EQ(vu.data[4].w, (std::array<std::uint32_t, 4>{104, 11, 20, kMarker}))
        << "element 4 is cycle 0 again";

    // COL of the write cycle: cycles 0..3 use COL[0..3].
    Vif1Vu1 col;
    // Each mask byte is 2, which selects COL for x in all four cycles, so the unpacked words 1 to
    // 4 must not show up in x.
    run(col, VifStream()
                 .stcol(20, 21, 22, 23)
                 .stmask(0x02020202)
                 .unpack(VifFormat::s32, 0, 4, {1, 2, 3, 4}, false, true));
    EXPECT_EQ(col.data[3].w[0], 23u);
    EXPECT_EQ(col.data[2].w[0], 22u);
}

TEST(VifCommands, RowModes) {
    struct Row {
        std::uint32_t mode;
        std::uint32_t first, second, row_after;
    };
    // ROW.x starts at 1 and the data is 5, 7. Mode 1 adds ROW to each word: 6, 8. Mode 2 also
    // stores each sum back: 1 + 5 = 6, then 6 + 7 = 13, which ROW keeps. Mode 3 gives the same
    // result as mode 0.
    for (const Row r : {Row{0, 5, 7, 1}, Row{1, 6, 8, 1}, Row{2, 6, 13, 13}, Row{3, 5, 7, 1}}) {
        Vif1Vu1 vu;
        run(vu, VifStream().strow(1, 0, 0, 0).stmod(r.mode).unpack(VifFormat::s32, 0, 2, {5, 7}));
        EXPECT_EQ(vu.data[0].w[0], r.first) << "mode " << r.mode;
        EXPECT_EQ(vu.data[1].w[0], r.second) << "mode " << r.mode;
        EXPECT_EQ(vu.row[0], r.row_after) << "mode " << r.mode;
    }
}

TEST(VifCommands, RefusedCommandsNameWordOffsetAndBone) {
    struct Row {
        std::uint32_t word;
        const char* text;
    };
    for (const Row r : {Row{0x50000000, "VIF1: command 50000000 at stream offset 0x8 (bone 3)"},
                        Row{0xD1000000, "VIF1: command D1000000 at stream offset 0x8 (bone 3)"},
                        Row{0x08000000, "VIF1: command 08000000 at stream offset 0x8 (bone 3)"}}) {
        Vif1Vu1 vu;
        // Two NOPs of four bytes each put the refused word at offset 0x8, so the message must name
        // the command's own position and not the start of the stream.
        EXPECT_EQ(error_text([&] { run(vu, VifStream().nop().nop().word(r.word), 3); }), r.text);
    }
    Vif1Vu1 vu;
    // One V4-16 element takes 8 bytes, hence the two data words: the stream is complete and the
    // format alone is the reason for the refusal.
    EXPECT_EQ(error_text([&] {
                  run(vu, VifStream().unpack(VifFormat::v4_16, 0, 1, {0, 0}));
              }),
              "VIF1: only 32-bit unpacks are used by model packets");
}

TEST(VifCommands, StreamsCutInsideACommand) {
    // Takes the stream by value and drops bytes from its end, so the command word still announces
    // the full length of its data.
    auto cut = [](VifStream s, std::size_t drop) {
        std::vector<std::uint8_t> b = s.bytes();
        b.resize(b.size() - drop);
        return b;
    };
    const std::vector<std::vector<std::uint8_t>> streams = {
        cut(VifStream().strow(1, 2, 3, 4), 4),
        cut(VifStream().stcol(1, 2, 3, 4), 1),
        cut(VifStream().stmask(0xE4), 4),
        cut(VifStream().mpg(0, {1, 2}), 4),
        cut(VifStream().unpack(VifFormat::v4_32, 0, 2, iota_words(8)), 4),
    };
    for (std::size_t k = 0; k < streams.size(); ++k) {
        Vif1Vu1 vu;
        std::vector<mr::GsTriangle> out;
        EXPECT_EQ(error_text([&] { vu.run_vif(streams[k], 0, out); }),
                  "VIF stream runs past the end of the file")
            << "stream " << k;
    }
    // The words of a cut UNPACK before the missing one are stored.
    Vif1Vu1 vu;
    // Seven of the eight words remain. They are stored as they are read and not rolled back, so
    // only w of the second quadword keeps the marker.
    fill_marker(vu);
    std::vector<mr::GsTriangle> out;
    EXPECT_ANY_THROW(vu.run_vif(streams[4], 0, out));
    EXPECT_EQ(vu.data[0].w, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(vu.data[1].w, (std::array<std::uint32_t, 4>{5, 6, 7, kMarker}));
}

// The stream runs in the EE mode (round toward zero) and gives the caller's mode back, also when
// it fails.
TEST(VifCommands, RunsInTheEeModeAndRestoresTheCallers) {
    const std::uint32_t caller = _mm_getcsr();
    // The pair after the one with the E bit still executes, so the program needs the closing NOP
    // pair.
    const std::vector<std::uint64_t> add = {mr::test::vu_pair("ADD.x vf3, vf1, vf2[E]", "NOP"),
                                            mr::test::vu_pair("NOP", "NOP")};
    for (const bool fail : {false, true}) {
        Vif1Vu1 vu;
        vu.vf[1] = qf(1.0f, 0, 0, 0);
        // The step above 1.0 is 2^-23, so this addend is three quarters of a step: rounding to
        // nearest would go up, rounding toward zero stays at 1.0.
        vu.vf[2] = qf(mr::test::from_bits(0x33C00000), 0, 0, 0);  // 1.5 x 2^-24
        VifStream s;
        s.mpg(0, add).mscal(0);
        // The bad word follows the MSCAL, so the addition has already run when the stream throws
        // and vf3 can be checked in both cases.
        if (fail) s.word(0x50000000);
        std::vector<mr::GsTriangle> out;
        if (fail) {
            EXPECT_ANY_THROW(vu.run_vif(s.bytes(), 0, out));
        } else {
            vu.run_vif(s.bytes(), 0, out);
        }
        EXPECT_EQ(bits(vu.vf[3].f(0)), 0x3F800000u) << "round to nearest gives 0x3F800001";
        // Bits outside the mask are not compared, so they may differ after the run.
        EXPECT_EQ(_mm_getcsr() & mr::eefp::kModeMask, caller & mr::eefp::kModeMask);
    }
}

}  // namespace
