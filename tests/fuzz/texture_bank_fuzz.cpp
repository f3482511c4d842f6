// Texture banks (.tib files, and banks copied out of EE memory), and their upload into GS memory.
//
// Input: the bank.
//
// What must hold: a bank is refused with one of its own errors, or its records lie in it in
// increasing order, each transfer's header and pixel data inside the bank; the upload writes GS
// memory or stops with one of the upload's own errors.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a bank read and uploaded.
#include <optional>
#include <stdexcept>

#include "game/gfx/texture_bank.hpp"
#include "game/machine/gs_memory.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

void check_transfer(const mr::TextureTransfer& t, std::size_t size) {
    if (t.data_offset == 0) return;  // no transfer
    FUZZ_CHECK(t.data_offset >= 16 && std::uint64_t{t.data_offset} + t.data_size <= size);
    FUZZ_CHECK(t.rrw < 4096 && t.rrh < 4096 && t.dbp < 0x4000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<mr::TextureBank> bank;
    try {
        bank.emplace(std::span<const std::uint8_t>(data, size));
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        FUZZ_CHECK(what == "texture bank truncated" ||
                       what == "texture bank: record without the 0xBEC3 magic" ||
                       what == "texture bank: transfer data past the end",
                   what);
        return 0;
    }
    FUZZ_CHECK(!bank->records().empty());
    std::int64_t previous = -1;
    for (const mr::TextureBankRecord& r : bank->records()) {
        FUZZ_CHECK(std::int64_t{r.offset} > previous && std::uint64_t{r.offset} + 16 <= size);
        previous = r.offset;
        FUZZ_CHECK(r.image_psm < 64 && r.image.psm == (r.image.data_offset ? r.image_psm : 0));
        check_transfer(r.clut, size);
        check_transfer(r.image, size);
    }

    static mr::GsMemory gs;
    try {
        bank->upload(gs, 0x2000, 0x3800);
        mr::fuzz::reached();
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        FUZZ_CHECK(
            what == "GS upload: unsupported PSM" || what == "GS upload: data shorter than the rectangle",
            what);
    }
    FUZZ_CHECK(gs.bytes().size() == mr::GsMemory::kSize);
    return 0;
}
