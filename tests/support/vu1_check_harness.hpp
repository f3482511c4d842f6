#pragma once
// Check-mode runs of native VU1 programs against reference microprograms: the native function is
// bound through an injected one-row table (the reference code's digest and size) and every MSCAL
// runs it, then the interpreter on a copy, and compares the two.

#include <cstdint>
#include <string>
#include <vector>

#include "game/gfx/vif1_vu1.hpp"
#include "tests/support/vu1_assembler.hpp"

namespace mr::test {

// Registers `reference` as program `index` of the context (the slots before it hold a one-pair
// program) and binds `fn` to it through a table of one row.
void bind_translation(Vif1Vu1& vu, const VuAssembler& reference, Vu1ProgramFn fn, std::size_t index);

struct CheckedRun {
    std::string error;  // empty when the native program and the interpreter agree
    std::vector<GsTriangle> out;
    std::uint32_t pairs = 0;  // instruction counter increase
    bool translated = false;  // the program's translation took the run (it did not decline it)
};

// One MSCAL of program `index` with the given start in check mode, with TOP = top (through TOPS, as
// the double buffer hands it over), under the EE floating-point mode of the VIF stream.
CheckedRun check_mscal(Vif1Vu1& vu, std::size_t index, std::uint32_t start, std::uint32_t top,
                       std::uint32_t further = 0);

}  // namespace mr::test
