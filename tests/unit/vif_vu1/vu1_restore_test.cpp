// A context that ran is brought back to the one it was copied from by copying only what it wrote:
// every writer of the two memories (UNPACK in both forms, MPG, the program select, the
// interpreter's stores, a translation, the native program 7, a bone load) must leave its mark.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "tests/support/vif_stream_builder.hpp"
#include "tests/support/vu1_reference_programs.hpp"
#include "tests/support/vu1_scheme_batch.hpp"
#include "tests/unit/vif_vu1/vu_test_util.hpp"

namespace {

using mr::Vif1Vu1;
using mr::test::VifFormat;
using mr::test::VifStream;
using mr::test::VuAssembler;

// Every store form of the interpreter, at addresses from VI01 = 500.
VuAssembler stores() {
    VuAssembler a;
    // SQ writes quadword 503, SQI writes 500 and leaves VI01 at 501, SQD lowers VI02 to 599 and
    // writes there. ISW then writes x of 501 + 9 = 510, and ISWR writes y of 599, a word SQD left
    // alone.
    a.pair("NOP", "IADDIU vi1, vi0, 500")
        .pair("NOP", "IADDIU vi2, vi0, 600")
        .pair("NOP", "SQ.xyzw vf20, 3(vi1)")
        .pair("NOP", "SQI.xy vf20, (vi1++)")
        .pair("NOP", "SQD.zw vf20, (--vi2)")
        .pair("NOP", "ISW.x vi1, 9(vi1)")
        .pair("NOP", "ISWR.y vi2, (vi2)")
        .pair("NOP[E]", "NOP")
        .pair("NOP", "NOP");
    return a;
}

// Patterned memories, the bone constants, a batch of program 07 at TOP 16, and registered
// programs: 2 the reference of program 07 (bound to its translation), 3 the store program.
Vif1Vu1 frame_context() {
    Vif1Vu1 vu;
    // Each quadword and each pair gets its own value, so one left unrestored, or copied from the
    // wrong place, shows up in the comparison.
    for (std::uint32_t q = 0; q < Vif1Vu1::kDataQwords; ++q) vu.data[q].w = {q, q * 3 + 1, ~q, 0x5A5A0000u | q};
    for (std::size_t p = 0; p < Vif1Vu1::kMicroPairs; ++p) vu.micro[p] = 0x0123456789ull * (p + 1);
    vu.vf[20] = mr::test::qf(1.5f, -2.0f, 3.0f, 0.25f);
    mr::test::load_bone(vu, mr::test::BoneConstants::plain());
    std::vector<mr::test::SchemePrimitive> prims(4);
    prims[1].flag = 1;
    mr::test::scheme_batch(mr::vu::kProgram07, 16, prims).write(vu);
    const std::vector<std::uint8_t> code = mr::test::program07_reference().bytes();
    // Binds by digest and size, so only program 2 matches a translation and the store program has
    // none.
    const std::vector<mr::TranslatedVu1Program> table = {{mr::vu1_program_digest(code), code.size(), mr::vu1_program_07}};
    Vif1Vu1::ProgramCode programs(4, VuAssembler().pair("NOP[E]", "NOP").pair("NOP", "NOP").bytes());
    programs[2] = code;
    programs[3] = stores().bytes();
    Vif1Vu1::load_programs(vu, programs, std::vector<std::uint32_t>(4, 0), table);
    // Number 7 lies past the four registered programs; the native program 7 case selects it.
    vu.native_program7 = true;
    // The set-up above wrote to both memories itself. Marks left from it would be copied into
    // every test context and could cover for a writer that fails to leave its own.
    vu.data_written.fill(0);
    vu.micro_written = 0;
    return vu;
}

void run(Vif1Vu1& vu, const VifStream& s) {
    std::vector<mr::GsTriangle> out;
    vu.run_vif(s.bytes(), 1, out);
}

struct Writer {
    const char* name;
    std::function<void(Vif1Vu1&)> apply;
};

TEST(Vu1Restore, EveryWriterIsUndone) {
    // The words of `n` V4-32 elements.
    const auto words = [](std::uint32_t n) {
        std::vector<std::uint32_t> w(4 * n);
        for (std::size_t k = 0; k < w.size(); ++k) w[k] = 0xC0DE0000u + static_cast<std::uint32_t>(k);
        return w;
    };
    // The ranges are picked to cross edges: 100 to 139 passes a multiple of 64, the TOPS unpack
    // runs past quadword 1023, and MPG from 2045 writes pairs 2045 to 2047 and then 0 and 1.
    const Writer writers[] = {
        {"unpack", [&](Vif1Vu1& vu) { run(vu, VifStream().unpack(VifFormat::v4_32, 100, 40, words(40))); }},
        {"unpack with a skipping cycle",
         [&](Vif1Vu1& vu) { run(vu, VifStream().stcycl(8, 3).unpack(VifFormat::v4_32, 300, 30, words(30))); }},
        {"masked unpack",
         [&](Vif1Vu1& vu) {
             // Each two-bit field of the mask is 01, which takes the word from the row registers,
             // so memory receives 1, 2, 3, 4 and not the supplied words. The mask and row are left
             // changed too, for the checks below.
             run(vu, VifStream().stmask(0x55555555).strow(1, 2, 3, 4).unpack(VifFormat::v4_32, 700, 20, words(20), false,
                                                                               true));
         }},
        {"unpack at TOPS", [&](Vif1Vu1& vu) { run(vu, VifStream().unpack(VifFormat::v4_32, 1000, 40, words(40), true)); }},
        {"MPG", [&](Vif1Vu1& vu) { run(vu, VifStream().mpg(40, {1, 2, 3, 4, 5})); }},
        {"MPG across the end", [&](Vif1Vu1& vu) { run(vu, VifStream().mpg(2045, {1, 2, 3, 4, 5})); }},
        {"program select", [&](Vif1Vu1& vu) { run(vu, VifStream().select_program(2)); }},
        {"interpreted stores", [&](Vif1Vu1& vu) { run(vu, VifStream().select_program(3).mscal(0)); }},
        {"interpreted program",
         [&](Vif1Vu1& vu) {
             // Sends program 2 through the interpreter, though a translation is bound to it.
             // restore_from() must also bring the switch back.
             vu.translation = false;
             run(vu, VifStream().select_program(2).mscal(0));
         }},
        {"translated program", [&](Vif1Vu1& vu) { run(vu, VifStream().select_program(2).mscal(0)); }},
        {"native program 7", [&](Vif1Vu1& vu) { run(vu, VifStream().select_program(7).mscal(0)); }},
        {"bone load",
         [&](Vif1Vu1& vu) {
             mr::BoneDraw bone;
             for (std::size_t k = 0; k < bone.data.size(); ++k) bone.data[k] = 0xB0000000u + static_cast<std::uint32_t>(k);
             Vif1Vu1::load_bone(vu, bone);
         }},
    };
    const Vif1Vu1 frame = frame_context();
    for (const Writer& w : writers) {
        auto vu = std::make_unique<Vif1Vu1>(frame);
        w.apply(*vu);
        // Guards against an empty pass: a writer that changed nothing would look restored without
        // any marks.
        EXPECT_TRUE(vu->data != frame.data || vu->micro != frame.micro) << w.name << " writes memory";
        vu->restore_from(frame);
        EXPECT_TRUE(vu->data == frame.data) << w.name;
        EXPECT_TRUE(vu->micro == frame.micro) << w.name;
        EXPECT_NO_THROW(Vif1Vu1::compare(*vu, frame, {}, {})) << w.name;
        // These fields are compared one by one, besides what compare() looks at, because the
        // writers change them along with memory.
        EXPECT_EQ(vu->translation, frame.translation) << w.name;
        EXPECT_EQ(vu->current_program, frame.current_program) << w.name;
        EXPECT_EQ(vu->cl, frame.cl) << w.name;
        EXPECT_EQ(vu->mask, frame.mask) << w.name;
        EXPECT_EQ(vu->row, frame.row) << w.name;
        // The marks must be cleared as well, so that the next run on this context starts with
        // none.
        EXPECT_EQ(vu->data_written, (std::array<std::uint64_t, 16>{})) << w.name;
        EXPECT_EQ(vu->micro_written, 0u) << w.name;
    }
}

}  // namespace
