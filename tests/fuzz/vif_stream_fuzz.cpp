// The VIF1 command stream of a model's draw records, with what its MPG commands upload and its
// MSCALs run through the interpreters and XGKICK.
//
// Input: the stream (at most 16 KiB are used: a damaged MSCAL may run the interpreter's full pair
// limit, so longer inputs would only be slower).
//
// What must hold: a damaged stream ends in a result or a std::runtime_error; the caller's
// floating-point mode is back afterwards either way; and every triangle appended is counted.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a stream run to its end without an error.
#include <xmmintrin.h>

#include <stdexcept>
#include <vector>

#include "game/gfx/vif1_vu1.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> stream(data, size < 16384 ? size : 16384);
    mr::Vif1Vu1 vu;
    std::vector<mr::GsTriangle> out;
    const unsigned mode_before = _mm_getcsr();
    try {
        vu.run_vif(stream, 3, out);
        mr::fuzz::reached();
    } catch (const std::runtime_error&) {}
    FUZZ_CHECK(_mm_getcsr() == mode_before, "float mode changed");
    FUZZ_CHECK(out.size() == vu.stats.triangles,
               std::to_string(out.size()) + " triangles, " + std::to_string(vu.stats.triangles) + " counted");
    return 0;
}
