#pragma once
// The game heap of a BootImage as a test sees it: how many of its blocks are in use, and whether its
// blocks still walk from the sentinel to the end block.
#include <cstdint>
#include <string>

#include "game/machine/boot_image.hpp"

namespace mr::test {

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

}  // namespace mr::test
