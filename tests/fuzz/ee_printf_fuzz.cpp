// The game's printf into EE memory (ui_text::ee_sprintf), whose formats are the game's data.
//
// Input: u8 n (taken mod 8), n u32 arguments, then the format's bytes (a NUL is put after them).
// The EE image holds the format at 0x100000, the text "abcdefgh" repeated at 0x200000 for string
// arguments that point there, and is zero elsewhere.
//
// What must hold: the result at 0x300000 ends with a NUL, is at most 127 bytes per conversion plus
// the format's other bytes, holds the format's bytes before its first '%', and nothing else in
// memory changes: not the format, and not the bytes around any argument (no conversion writes
// through one).
//
// Reached (mr::fuzz::reached, the corpus test's probe): a format with a conversion.
#include <algorithm>
#include <array>
#include <vector>

#include "game/frontend/ui_text.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

constexpr std::uint32_t kFormat = 0x100000;
constexpr std::uint32_t kText = 0x200000;
constexpr std::uint32_t kOut = 0x300000;

std::vector<std::uint8_t>& image() {
    static std::vector<std::uint8_t> ee(mr::kEeRamSize, 0);
    return ee;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    std::vector<std::uint32_t> args(in.u8() % 8);
    for (std::uint32_t& a : args) a = in.u32();
    std::vector<std::uint8_t> format = in.rest();
    format.resize(std::min<std::size_t>(format.size(), 4096));

    std::vector<std::uint8_t>& ee = image();
    std::fill(ee.begin() + kFormat, ee.begin() + kFormat + 0x1000 + 1, 0);
    std::copy(format.begin(), format.end(), ee.begin() + kFormat);
    for (std::uint32_t i = 0; i < 256; ++i) ee[kText + i] = static_cast<std::uint8_t>('a' + i % 8);
    std::fill(ee.begin() + kOut, ee.begin() + kOut + 0x100000, 0xEE);
    // The bytes around each argument, as they stand before the call.
    std::vector<std::array<std::uint8_t, 16>> around(args.size());
    const auto near = [](std::uint32_t a, std::uint32_t k) { return (a - 8 + k) & mr::kEeAddressMask; };
    for (std::size_t i = 0; i < args.size(); ++i)
        for (std::uint32_t k = 0; k < 16; ++k) around[i][k] = ee[near(args[i], k)];

    mr::EeView view(ee);
    mr::ui_text::ee_sprintf(view, kOut, kFormat, args);

    const auto nul = std::find(format.begin(), format.end(), 0);
    const std::size_t format_length = static_cast<std::size_t>(nul - format.begin());
    const std::size_t percents = static_cast<std::size_t>(std::count(format.begin(), nul, '%'));
    const std::size_t limit = format_length + 127 * percents;
    const auto out_end = std::find(ee.begin() + kOut, ee.begin() + kOut + limit + 1, 0);
    FUZZ_CHECK(out_end != ee.begin() + kOut + limit + 1, "the result has no NUL within its limit");
    FUZZ_CHECK(std::all_of(out_end + 1, out_end + 64, [](std::uint8_t b) { return b == 0xEE; }),
               "bytes written past the result's NUL");
    const std::size_t literal = static_cast<std::size_t>(std::find(format.begin(), nul, '%') - format.begin());
    FUZZ_CHECK(std::equal(format.begin(), format.begin() + literal, ee.begin() + kOut),
               "the format's leading bytes are not copied");
    FUZZ_CHECK(std::equal(format.begin(), format.end(), ee.begin() + kFormat), "the format changed");
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::uint32_t a = args[i] & mr::kEeAddressMask;
        if (a + 8 >= kOut && a < kOut + 0x100000 + 8) continue;  // the result's own bytes
        for (std::uint32_t k = 0; k < 16; ++k)
            FUZZ_CHECK(ee[near(args[i], k)] == around[i][k], "a byte near an argument changed");
    }
    if (percents > 0) mr::fuzz::reached();
    return 0;
}
