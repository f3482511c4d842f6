#pragma once
// Checks that the front end's fuzz targets share over a BootImage: the game heap still walks from
// its first block to its end block, how many of its blocks are in use, and which EE bytes outside
// the heap an input changed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "game/machine/boot_image.hpp"
#include "game/machine/game_file_error.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/heap_walk.hpp"

namespace mr::fuzz {

using test::heap_in_use;
using test::heap_walk_fault;

// A reader's refusal of a table row or a member that does not lie inside its game file (GameFile,
// game/machine/game_file.hpp): a GameFileError whose text says so.
inline bool outside_its_file(const std::exception& e) {
    return dynamic_cast<const GameFileError*>(&e) != nullptr && std::string_view(e.what()).find(" lies outside ") != std::string_view::npos;
}

// The data addresses of the heap's blocks in use, in address order, with their tags; the heap must
// walk (heap_walk_fault).
struct HeapBlock {
    std::uint32_t data;
    std::uint8_t tag;
};
inline std::vector<HeapBlock> heap_blocks_in_use(const BootImage& b) {
    std::vector<HeapBlock> blocks;
    const std::uint32_t h = b.heap.header();
    const std::uint32_t end = b.read32(h + 4);
    for (std::uint32_t block = b.read32(b.read32(h) + 4); block != end; block = b.read32(block + 4))
        if (b.read32(block + 8) == 0) blocks.push_back({block + 16, b.read8(block + 14)});
    return blocks;
}

inline void check_heap_walk(const BootImage& b, const std::string& label) {
    const std::string fault = heap_walk_fault(b);
    FUZZ_CHECK(fault.empty(), label + ": " + fault);
}

// [first, end) of EE addresses.
struct EeRange {
    std::uint32_t first;
    std::uint32_t end;
};

inline bool inside_any(const std::vector<EeRange>& ranges, std::uint32_t k) {
    return std::any_of(ranges.begin(), ranges.end(), [k](const EeRange& r) { return k >= r.first && k < r.end; });
}

inline constexpr std::uint32_t kEePage = 4096;

// The 4 KiB pages on which two EE images differ: what a first visit of a screen wrote, which the
// later inputs may write too.
inline std::vector<EeRange> written_pages(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after) {
    std::vector<EeRange> pages;
    for (std::uint32_t i = 0; i < before.size() && i < after.size(); i += kEePage)
        if (std::memcmp(before.data() + i, after.data() + i, kEePage) != 0) pages.push_back({i, i + kEePage});
    return pages;
}

// Every byte of the 4 KiB page at EE offset `page` that differs between `before` and `after` (each
// that page's bytes) lies in one of `allowed`: what a run may write, where anything else it wrote
// was steered there by its input.
inline void check_page_writes(const std::uint8_t* before, const std::uint8_t* after, std::uint32_t page,
                              const std::vector<EeRange>& allowed, const std::string& label) {
    if (std::memcmp(before, after, kEePage) == 0) return;
    // A page that one range holds whole (most of the heap's) is not looked at byte by byte.
    if (std::any_of(allowed.begin(), allowed.end(),
                    [page](const EeRange& r) { return page >= r.first && std::uint64_t{page} + kEePage <= r.end; }))
        return;
    for (std::uint32_t k = 0; k < kEePage; ++k)
        FUZZ_CHECK(before[k] == after[k] || inside_any(allowed, page + k),
                   label + ": EE byte changed at " + std::to_string(page + k));
}

// The same over two whole images.
inline void check_image_writes(const std::uint8_t* before, const std::uint8_t* after,
                               const std::vector<EeRange>& allowed, const std::string& label) {
    for (std::uint32_t i = 0; i < kEeRamSize; i += kEePage) check_page_writes(before + i, after + i, i, allowed, label);
}

// The same over the pages a Simulation's World wrote (its page map) against the mission's image.
template <class Pages>
void check_world_writes(const std::uint8_t* image, const Pages& pages, const std::vector<EeRange>& allowed,
                        const std::string& label) {
    for (const auto& [page, bytes] : pages) check_page_writes(image + page, bytes.data(), page, allowed, label);
}

// Every EE byte that differs from `before` lies in the game heap (its header to its end block, as
// `before` has them) or in one of `allowed`.
inline void check_ee_writes(const std::vector<std::uint8_t>& before, const BootImage& b,
                            const std::vector<EeRange>& allowed, const std::string& label) {
    const std::uint32_t h = b.heap.header();
    std::uint32_t end_block = 0;
    std::memcpy(&end_block, before.data() + h + 4, 4);
    std::vector<EeRange> ranges = allowed;
    ranges.push_back({h, end_block + 16});
    check_image_writes(before.data(), b.ee_ram.data(), ranges, label);
}

}  // namespace mr::fuzz
