// The boot executable loader over any file: it gives the 32 MiB image or one of its refusals, and
// the image holds nothing below the game's first EE address (no segment is placed outside
// 0x100000..0x1FFFFFF).
//
// Reached (mr::fuzz::reached, the corpus test's probe): an image loaded.
#include <algorithm>
#include <stdexcept>

#include "game/machine/boot_elf.hpp"
#include "game/machine/ee_ram.hpp"
#include "tests/fuzz/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mr;
    const auto path = fuzz::scratch() / kBootExecutableName;
    fuzz::write_file(path, data, size);

    std::vector<std::uint8_t> image;
    try {
        image = load_boot_elf(path);
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        FUZZ_CHECK(fuzz::starts_with(what, "not an ELF: ") || what == "ELF segment out of range" ||
                       fuzz::starts_with(what, "ELF has no PT_LOAD segment: "),
                   what);
        FUZZ_CHECK(what != "not an ELF: " || size < 52);
        return 0;
    }
    FUZZ_CHECK(size >= 52 && std::equal(data, data + 4,
                                        "\x7F"
                                        "ELF"));
    FUZZ_CHECK(image.size() == kEeRamSize);
    FUZZ_CHECK(
        std::all_of(image.begin(), image.begin() + kEeRamFirstAddress, [](std::uint8_t b) { return b == 0; }),
        "bytes below the game's first EE address");
    mr::fuzz::reached();
    return 0;
}
