#pragma once
// Checks that the front end's fuzz targets share over a BootImage: the game heap still walks from
// its first block to its end block, how many of its blocks are in use, and which EE bytes outside
// the heap an input changed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/machine/boot_image.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace mr::fuzz {

// The heap's count of blocks in use.
inline std::uint32_t heap_in_use(const BootImage& b) { return b.read32(b.heap.header() + 20); }

// Why the heap's blocks do not walk from the sentinel to the end block, each 16-aligned, inside the
// heap, after the one before it and pointing back at it; empty when they do.
inline std::string heap_walk_fault(const BootImage& b) {
    const std::uint32_t h = b.heap.header();
    const std::uint32_t first = b.read32(h), end = b.read32(h + 4);
    if (first != h + 32) return "the heap's first block moved";
    std::uint32_t block = first, previous = 0, blocks = 0;
    while (block != end) {
        const std::uint32_t next = b.read32(block + 4);
        if (next <= block || next > end || next % 16 != 0)
            return "heap block " + std::to_string(block) + " points to " + std::to_string(next);
        if (previous != 0 && b.read32(block) != previous)
            return "heap block " + std::to_string(block) + " does not point back";
        previous = block;
        block = next;
        if (++blocks >= 1u << 22) return "the heap's walk does not end";
    }
    return {};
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

// Every EE byte that differs from `before` lies in the game heap (its header to its end block, as
// `before` has them) or in one of `allowed`.
inline void check_ee_writes(const std::vector<std::uint8_t>& before, const BootImage& b,
                            const std::vector<EeRange>& allowed, const std::string& label) {
    const std::uint32_t h = b.heap.header();
    std::uint32_t end_block = 0;
    std::memcpy(&end_block, before.data() + h + 4, 4);
    const EeRange heap{h, end_block + 16};
    const auto inside = [&](std::uint32_t k) {
        if (k >= heap.first && k < heap.end) return true;
        return std::any_of(allowed.begin(), allowed.end(), [k](const EeRange& r) { return k >= r.first && k < r.end; });
    };
    constexpr std::uint32_t kPage = 4096;
    for (std::uint32_t i = 0; i < before.size(); i += kPage) {
        if (std::memcmp(before.data() + i, b.ee_ram.data() + i, kPage) == 0) continue;
        for (std::uint32_t k = i; k < i + kPage; ++k)
            FUZZ_CHECK(before[k] == b.ee_ram[k] || inside(k), label + ": EE byte changed at " + std::to_string(k));
    }
}

}  // namespace mr::fuzz
