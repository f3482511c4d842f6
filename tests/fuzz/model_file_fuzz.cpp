// Model files (.mfb): header, bones, parents and every bone's geometry packet list.
//
// Input: the file.
//
// What must hold: a file is refused with one of the reader's own errors, or the model has 1..256
// bones whose parents are bones, an order that names every bone once and each after its parent,
// and primitives that name bones of the model.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a model read.
#include <stdexcept>
#include <string>
#include <vector>

#include "game/gfx/model_file.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const mr::ModelFile model(std::span<const std::uint8_t>(data, size));
        const std::size_t n = model.bone_count();
        FUZZ_CHECK(n >= 1 && n <= 256);
        FUZZ_CHECK(model.order().size() == n);
        std::vector<bool> placed(n, false);
        for (const std::int32_t b : model.order()) {
            FUZZ_CHECK(b >= 0 && std::size_t(b) < n && !placed[std::size_t(b)]);
            const std::int32_t parent = model.bones()[std::size_t(b)].parent;
            FUZZ_CHECK(parent == -1 || (std::size_t(parent) < n && placed[std::size_t(parent)]));
            placed[std::size_t(b)] = true;
        }
        for (const mr::GeometryPrim& prim : model.primitives()) {
            FUZZ_CHECK(prim.bone < n && prim.reserved == 0);
            FUZZ_CHECK(model.bones()[prim.bone].geometry != 0);
        }
        mr::fuzz::reached();
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        FUZZ_CHECK(what.size() <= 95, what);
        FUZZ_CHECK(
            what == "model file truncated" || what == "model file: version is not 2" ||
                what == "model file: bad bone count" || what == "model file: parent offset is not a bone" ||
                what == "model file: parent cycle" || what == "model file: geometry offset past the end" ||
                what == "geometry: VIF filling write (CL < WL) not supported" ||
                what == "geometry: only 32-bit unpacks are used by model packets" ||
                what == "geometry: packet list without an END" ||
                what == "geometry packet runs past the end of the file" ||
                mr::fuzz::starts_with(what, "geometry: packet list header ") ||
                mr::fuzz::starts_with(what, "geometry: VIF command "),
            what);
    }
    return 0;
}
