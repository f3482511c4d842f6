// The header read of a loaded message script: the entry count and, for every entry, the prefixes
// read at load time (24 entry kind and option, 27 entry flags, 29 skipped, 14 priority).
//
// Input: the script database as the archive holds it (word 0 = 15, word 1 = entry count, then one
// offset per entry), placed in EE memory and followed by zero bytes, under a zero-filled work area.
//
// What must hold: the read either ends with "EE read out of range" (an offset that leads past the
// top of EE RAM) or completes; it never writes outside the work area's entry count and its four
// entry tables, whatever the count says; the entry count is the header's when word 0 is 15 and
// stays 0 otherwise; every entry kind it leaves is 0 (not set) or 1..3, every option and flag 0 or
// 1; the script is not changed.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a header with entries read.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/msg_scene.hpp"
#include "game/frontend/msg_work_area.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/front_end_machine.hpp"

namespace {

constexpr std::uint32_t kArea = 0x1000000;
constexpr std::uint32_t kScript = 0x1800000;
constexpr std::uint32_t kMaxInput = 1 << 20;

// The work-area bytes the read may write.
bool may_change(std::uint32_t offset) {
    if (offset < kArea || offset >= kArea + mr::msgwa::kSize) return false;
    const std::uint32_t f = offset - kArea;
    const auto in = [f](std::uint32_t start, std::uint32_t size) { return f >= start && f < start + size; };
    return in(mr::msgwa::kEntryCount, 2) || in(mr::msgwa::kEntryFlags, 6 * mr::msgwa::kEntries) ||
           in(mr::msgwa::kEntryOptions, mr::msgwa::kEntries) || in(mr::msgwa::kPriority, 2 * mr::msgwa::kEntries) ||
           in(mr::msgwa::kEntryKind, 2 * mr::msgwa::kEntries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static mr::test::FrontEndMachine machine;
    static std::vector<std::uint8_t> clean;
    mr::BootImage& b = *machine.boot;
    if (clean.empty()) {
        b.write32(kArea + mr::msgwa::kScript, kScript);
        clean = b.ee_ram;
    }
    size = std::min<std::size_t>(size, kMaxInput);
    std::copy(data, data + size, b.ee_ram.begin() + kScript);
    std::copy(data, data + size, clean.begin() + kScript);

    try {
        mr::msg_scene_read_headers(b, kArea);
    } catch (const std::out_of_range& e) {
        FUZZ_CHECK(std::string(e.what()) == "EE read out of range", e.what());
    }

    for (std::uint32_t i = 0; i < mr::kEeRamSize; i += 4096) {
        if (std::memcmp(clean.data() + i, b.ee_ram.data() + i, 4096) == 0) continue;
        for (std::uint32_t k = i; k < i + 4096; ++k)
            FUZZ_CHECK(clean[k] == b.ee_ram[k] || may_change(k), "EE byte changed at " + std::to_string(k));
    }
    const std::uint32_t word0 = b.read32(kScript);
    const auto count = static_cast<std::uint16_t>(b.read16(kArea + mr::msgwa::kEntryCount));
    FUZZ_CHECK(count == (word0 == 15 ? b.read16(kScript + 4) : 0), std::to_string(count));
    if (count > 0) mr::fuzz::reached();
    for (std::uint32_t n = 0; n < mr::msgwa::kEntries; ++n) {
        const std::uint16_t kind = b.read16(kArea + mr::msgwa::kEntryKind + 2 * n);
        FUZZ_CHECK(kind <= 3, std::to_string(kind));
        FUZZ_CHECK(b.read8(kArea + mr::msgwa::kEntryOptions + n) <= 1);
        for (std::uint32_t j = 0; j < 3; ++j) FUZZ_CHECK(b.read16(kArea + mr::msgwa::kEntryFlags + 6 * n + 2 * j) <= 1);
    }

    // Back to the clean image: the work area and the script.
    std::copy_n(clean.begin() + kArea, mr::msgwa::kSize, b.ee_ram.begin() + kArea);
    std::fill(b.ee_ram.begin() + kScript, b.ee_ram.begin() + kScript + size, 0);
    std::fill(clean.begin() + kScript, clean.begin() + kScript + size, 0);
    return 0;
}
