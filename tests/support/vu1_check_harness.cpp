#include "tests/support/vu1_check_harness.hpp"

#include <stdexcept>

#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "tests/support/vif_stream_builder.hpp"

namespace mr::test {

namespace {

// check_mscal puts this in place of the context's translation for one MSCAL, to learn whether the
// translation took the run or declined it and left it to the interpreter: the two give the same
// result, so nothing else tells them apart.
thread_local Vu1ProgramFn t_bound = nullptr;
thread_local bool t_accepted = false;

bool recording_translation(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further,
                           std::vector<GsTriangle>& out) {
    const bool ran = t_bound(vu, start, further, out);
    t_accepted = t_accepted || ran;
    return ran;
}

}  // namespace

void bind_translation(Vif1Vu1& vu, const VuAssembler& reference, Vu1ProgramFn fn, std::size_t index) {
    const std::vector<std::uint8_t> code = reference.bytes();
    const std::vector<TranslatedVu1Program> table = {{vu1_program_digest(code), code.size(), fn}};
    Vif1Vu1::ProgramCode programs(index + 1, VuAssembler().pair("NOP[E]", "NOP").pair("NOP", "NOP").bytes());
    programs[index] = code;
    Vif1Vu1::load_programs(vu, programs, std::vector<std::uint32_t>(programs.size(), 0), table);
    if (vu.translated[index] != fn) throw std::logic_error("bind_translation: the row did not bind");
    vu.native_program7 = false;
    vu.check_mode = true;
}

CheckedRun check_mscal(Vif1Vu1& vu, std::size_t index, std::uint32_t start, std::uint32_t top,
                       std::uint32_t further) {
    CheckedRun run;
    vu.tops = top;
    const std::uint32_t before = vu.stats.micro_instructions;
    const Vu1ProgramFn bound = index < vu.translated.size() ? vu.translated[index] : nullptr;
    if (bound) {
        t_bound = bound;
        vu.translated[index] = recording_translation;
    }
    t_accepted = false;
    try {
        vu.run_vif(VifStream().select_program(static_cast<std::uint16_t>(index)).mscal(start).bytes(),
                   static_cast<int>(further), run.out);
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    run.pairs = vu.stats.micro_instructions - before;
    if (bound) vu.translated[index] = bound;
    run.translated = t_accepted;
    return run;
}

}  // namespace mr::test
