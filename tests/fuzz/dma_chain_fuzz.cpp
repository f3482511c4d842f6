// DMA packet lists flattened into VIF1 streams: a model file's bone list, or a chain in a view of EE
// memory with registered program addresses.
//
// Input: u8 mode; mode even: u16 offset, then the file's bytes (flatten_model_packets). Mode odd:
// u32 start address, u8 n, n u32 program addresses, then the view's bytes (flatten_ee_chain).
//
// What must hold: a list is refused with one of the flattener's own errors, or its stream is whole
// words that came from the input: a model list's never longer than the bytes it was read from, an EE
// chain's never longer than the size of EE memory.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a list flattened.
#include <stdexcept>
#include <string>
#include <vector>

#include "game/gfx/vif1_vu1.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const bool ee_chain = (in.u8() & 1) != 0;
    try {
        if (!ee_chain) {
            const std::size_t offset = in.u16();
            const std::vector<std::uint8_t> file = in.rest();
            const std::vector<std::uint8_t> out = mr::Vif1Vu1::flatten_model_packets(file, offset);
            FUZZ_CHECK(out.size() % 4 == 0);
            FUZZ_CHECK(offset < file.size() && out.size() <= file.size() - offset,
                       std::to_string(out.size()));
            mr::fuzz::reached();
        } else {
            const std::uint32_t start = in.u32();
            mr::Vif1Vu1 vu;
            for (std::uint8_t n = in.u8(); n > 0; --n) vu.program_addresses.push_back(in.u32());
            const std::vector<std::uint8_t> view = in.rest();
            std::vector<std::uint8_t> out;
            mr::Vif1Vu1::flatten_ee_chain(vu, view, start, out);
            FUZZ_CHECK(out.size() % 4 == 0);
            FUZZ_CHECK(out.size() <= mr::Vif1Vu1::kMaxFlatStream, std::to_string(out.size()));
            mr::fuzz::reached();
        }
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        FUZZ_CHECK(what == "VIF stream runs past the end of the file" ||
                       what == "DMA: packet runs past the end of the file" ||
                       what == "DMA: packet list without an END" || what == "DMA: chain without an END" ||
                       what == "DMA: CALL nested too deep" || what == "DMA: transfer outside EE memory" ||
                       (!ee_chain && mr::fuzz::starts_with(what, "DMA: tag ") &&
                        what.find(" not used by model files") != std::string::npos),
                   what);
    }
    return 0;
}
