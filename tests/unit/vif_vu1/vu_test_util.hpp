#pragma once
// Helpers of the VIF1/VU1 tests: quadwords of floats, and runs of assembled programs under the EE
// floating-point mode.

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/gfx/vif1_vu1.hpp"
#include "game/machine/ee_float.hpp"
#include "tests/support/gif_packet_builder.hpp"
#include "tests/support/vu1_assembler.hpp"

namespace mr::test {

using eefp::bits;
using eefp::from_bits;

inline Vif1Vu1::Qword qf(float x, float y, float z, float w) {
    Vif1Vu1::Qword q;
    q.set(0, x);
    q.set(1, y);
    q.set(2, z);
    q.set(3, w);
    return q;
}
inline Vif1Vu1::Qword qw(const GifQword& words) {
    Vif1Vu1::Qword q;
    q.w = words;
    return q;
}

// Runs the assembled program through the decoded interpreter (or the raw one, from micro memory
// filled with the program) and returns what it kicked.
inline std::vector<GsTriangle> run_decoded(Vif1Vu1& vu, const VuAssembler& a, std::uint32_t start = 0) {
    const std::vector<Vif1Vu1::VuOp> ops = decode_vu_program(a.bytes());
    std::vector<GsTriangle> out;
    EeFpuScope ee;
    Vif1Vu1::run_decoded(vu, ops, start, 0, out);
    return out;
}
inline std::vector<GsTriangle> run_raw(Vif1Vu1& vu, const VuAssembler& a, std::uint32_t start = 0) {
    const std::vector<std::uint64_t> pairs = a.pairs();
    std::copy(pairs.begin(), pairs.end(), vu.micro.begin());
    std::vector<GsTriangle> out;
    EeFpuScope ee;
    Vif1Vu1::run_raw(vu, start, 0, out);
    return out;
}

}  // namespace mr::test
