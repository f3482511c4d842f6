// Text fields built from a message text source (2-byte Shift-JIS units, CR LF rows, comment rows,
// an empty row after each entry), with the 22-pixel font.
//
// Input: the source text, placed in EE memory and followed by zero bytes.
//
// What must hold: the heap still walks after every build; the build refuses only with the heap's
// exhaustion, or returns false with nothing
// allocated and the field cleared, or builds count >= 0 entries whose images are 32..1104 pixels
// wide in multiples of 16 and 22 pixels a row high, with exactly its six blocks left in the heap;
// nothing outside the heap, the field record and the working-copy word changes; the release
// leaves the heap empty.
//
// Reached (mr::fuzz::reached, the corpus test's probe): a field built and released.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/frontend/front_end.hpp"
#include "game/frontend/text.hpp"
#include "tests/fuzz/ee_checks.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/front_end_machine.hpp"

namespace {

constexpr std::uint32_t kHeap = mr::GameHeap::kBootHeader;
constexpr std::uint32_t kCapacity = 2 * 1024 * 1024;  // small enough that a long text can exhaust it
constexpr std::uint32_t kField = 0x3F0000;
constexpr std::uint32_t kSource = 0x1000000;
constexpr std::uint32_t kFont = 0x1800000;
constexpr std::uint32_t kMaxInput = 1 << 20;

std::uint32_t in_use(const mr::BootImage& b) { return b.read32(kHeap + 20); }

// The EE bytes a build may change: the heap, the field record and the working-copy word.
bool may_change(std::uint32_t offset) {
    if (offset >= kHeap && offset < kHeap + kCapacity) return true;
    if (offset >= kField && offset < kField + mr::kTextFieldSize) return true;
    return offset >= mr::kTextWorkWord && offset < mr::kTextWorkWord + 4;
}

// Every EE byte outside what a build may change is as in the clean image, where the source lies
// at kSource. Pages that differ are looked at byte by byte.
void check_unchanged(const std::vector<std::uint8_t>& clean, const std::vector<std::uint8_t>& now,
                     std::size_t source_size) {
    const auto expected = [&](std::uint32_t k) -> std::uint8_t { return clean[k]; };
    for (std::uint32_t i = 0; i < mr::kEeRamSize; i += 4096) {
        if (i + 4096 > kSource && i < kSource + source_size) continue;  // the source: checked below
        if (i + 4096 > kHeap && i < kHeap + kCapacity) continue;
        if (std::memcmp(clean.data() + i, now.data() + i, 4096) == 0) continue;
        for (std::uint32_t k = i; k < i + 4096; ++k)
            FUZZ_CHECK(expected(k) == now[k] || may_change(k), "EE byte changed at " + std::to_string(k));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static mr::test::FrontEndMachine machine;
    static std::vector<std::uint8_t> clean;
    mr::BootImage& b = *machine.boot;
    if (clean.empty()) {
        b.write32(mr::kFontBankWord, kFont);
        clean = b.ee_ram;
    }
    size = std::min<std::size_t>(size, kMaxInput);
    b.heap.init(kCapacity, 0);
    std::copy(data, data + size, b.ee_ram.begin() + kSource);
    // The source is read, never written.
    const auto source_unchanged = [&] { return std::equal(data, data + size, b.ee_ram.begin() + kSource); };
    // Back to the clean image: the field record, the source and the pages around it.
    const auto restore = [&] {
        std::copy_n(clean.begin() + kField, mr::kTextFieldSize, b.ee_ram.begin() + kField);
        std::fill(b.ee_ram.begin() + kSource, b.ee_ram.begin() + kSource + size, 0);
    };

    bool built = false;
    try {
        built = mr::text_field_build(b, kField, 22, kSource, 200, 100, 50, false);
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        FUZZ_CHECK(what.rfind("heap exhausted", 0) == 0, what);
        mr::fuzz::check_heap_walk(b, "refused");
        restore();
        return 0;
    }
    mr::fuzz::check_heap_walk(b, "built");
    FUZZ_CHECK(source_unchanged());
    check_unchanged(clean, b.ee_ram, size);
    FUZZ_CHECK(b.read32(mr::kTextWorkWord) == 0);
    const auto count = static_cast<std::int16_t>(b.read16(kField + 84));
    if (!built) {
        FUZZ_CHECK(count == 0 && in_use(b) == 0);
        for (const std::uint32_t at : {64u, 68u, 76u, 80u, 96u, 108u}) FUZZ_CHECK(b.read32(kField + at) == 0);
    } else {
        FUZZ_CHECK(count >= 0 && b.read16(kField + 114) == static_cast<std::uint16_t>(count));
        FUZZ_CHECK(in_use(b) == 6, std::to_string(in_use(b)));
        for (std::int32_t e = 0; e < count; ++e) {
            const std::uint32_t sprite = b.read32(kField + 76) + 56u * static_cast<std::uint32_t>(e);
            const std::uint32_t w = b.read16(sprite + 8), h = b.read16(sprite + 10);
            FUZZ_CHECK(w % 16 == 0 && w >= 32 && w <= 1104, std::to_string(w));
            FUZZ_CHECK(h % 22 == 0 && h <= 22 * 2500, std::to_string(h));
            FUZZ_CHECK(b.read16(b.read32(kField + 108) + 2u * static_cast<std::uint32_t>(e)) == w);
            FUZZ_CHECK(b.read8(b.read32(kField + 80) + static_cast<std::uint32_t>(e)) == 1);
        }
        mr::FrontEnd::over(b).text_field_release(kField);
        FUZZ_CHECK(in_use(b) == 0, std::to_string(in_use(b)));
        mr::fuzz::reached();
    }
    restore();
    return 0;
}
