#pragma once
// Reference microprograms written with the micro-assembler, for checking native code against the
// interpreter and for benchmarks.

#include "tests/support/vu1_assembler.hpp"

namespace mr::test {

// The lit, textured, fogged triangle batch that the native program 7 serves, step for step in the
// same operand order: header at TOP, records of 11 quadwords from TOP + 1, the header copied to
// TOP + 252 with the kept count, 10 quadwords per kept triangle from TOP + 253, one XGKICK. It keeps
// no statistics. The bounds and scale quadwords (12, 13, 15) are read once at the start.
VuAssembler program7_reference();

}  // namespace mr::test
