#pragma once
// The console game's heap, kept byte for byte inside EE RAM so that every EE copy of the image
// carries it along and the game's structures keep the addresses it hands out.
//
// Layout (all EE words little-endian):
//   header at H, 32 bytes: +0 sentinel block (H + 32), +4 end block (H + capacity - 16),
//     +8 free bytes, +12 free-chain length (sentinel, free blocks and end block), +16 used bytes,
//     +20 in-use count, +24 the init argument, +28 untouched.
//   block header, 16 bytes at a 16-aligned B, data at B + 16: +0 previous block, +4 next block
//     (data size = next - B - 16), +8 free link (next free block in address order; 0 when
//     allocated; 0xFFFFFFFF in the end block; the first free block in the sentinel), +12 u16
//     allocation number, +14 u8 tag, +15 u8 flag (always 0).
// Blocks tile the heap in address order; the free chain runs from the sentinel through the free
// blocks in address order to the end block.
//
// Every walk is bounded by the number of blocks the heap can hold; a heap damaged so that a walk
// would not end is reported with std::runtime_error instead of hanging.
//
// A free of an address that is no block in use (never handed out, freed already, or the middle of a
// block) is refused with std::runtime_error before the heap is touched: freeing it would lower the
// in-use count for a block that stays taken, or put a block on the free chain twice, and the heap
// would go on over a broken chain.

#include "game/machine/ee_ram.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace mr {

class GameHeap {
public:
    static constexpr std::uint32_t kBootHeader = 0x4CFF80;       // the BootImage's heap header
    static constexpr std::uint32_t kBootCapacity = 0x1A00000;    // capacity given by the boot state
    static constexpr std::uint32_t kHeapPointerWord = 0x3A8300;  // the game's own pointer to its heap

    // A handle on the heap whose header is at EE address `header` of the image; nothing is read or
    // written until an operation is called. The image must outlive the handle.
    GameHeap(EeView ee_ram, std::uint32_t header) : ram_(ee_ram), header_(header) {}

    // Lays out the empty heap of `capacity` bytes at the header and stores the header's address in
    // EE 0x3A8300.
    void init(std::uint32_t capacity, std::uint32_t argument);

    // First fit from the lowest address; the block's data address, or 0 when nothing fits.
    // Alignments that are not a non-zero multiple of 16 act as 16.
    std::uint32_t alloc_bottom(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag);
    // First fit from the highest address; the data address, or 0 when nothing fits.
    std::uint32_t alloc_top(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag);
    // Frees the block whose data starts at the address, merging it with free neighbours; 0 is
    // ignored. An address that is no block in use (block_data_size) throws std::runtime_error
    // "game heap at <H>: free of <address>, which is no block in use", the heap unchanged.
    void free(std::uint32_t data_address);
    // The data size of the block in use whose data starts at the address: its header 16-aligned
    // between the sentinel and the end block, off the free chain (free link 0), its previous block
    // below it and its next block above it, each linking back to it. Nothing otherwise. Checked
    // from the block and its two neighbours alone: a header forged in a block's data together with
    // two neighbours forged to link to it would pass.
    std::optional<std::uint32_t> block_data_size(std::uint32_t data_address) const;
    // The block in use whose data holds the address (data address and data size), found by walking
    // the blocks from the sentinel; nothing for an address outside the heap, in a free block or in a
    // block header, or when the walk finds the chain broken.
    struct BlockData {
        std::uint32_t data;
        std::uint32_t size;
    };
    std::optional<BlockData> block_holding(std::uint32_t address) const;
    // The data addresses of the blocks in use, in address order, found by walking the blocks from
    // the sentinel; a chain that does not reach the end block in address order throws the heap's
    // "is corrupt" error.
    std::vector<std::uint32_t> blocks_in_use() const;
    // The sum of (next - block) over the free chain, at most 200,000 blocks of it.
    std::uint32_t free_bytes() const;

    std::uint32_t header() const noexcept { return header_; }

private:
    struct Ends {
        std::uint32_t sentinel;
        std::uint32_t end;
        std::uint32_t walk_limit;  // the most blocks that fit between the two
    };

    std::uint32_t word(std::uint32_t address) const;
    void set_word(std::uint32_t address, std::uint32_t value);
    void add_word(std::uint32_t address, std::uint32_t delta);
    Ends ends() const;
    [[noreturn]] void corrupt(const char* what) const;

    void split(std::uint32_t block, std::uint32_t at, std::uint8_t tag);
    std::uint32_t take(std::uint32_t block, std::uint32_t chain_pred, std::uint8_t tag);

    EeView ram_;
    std::uint32_t header_;
};

}  // namespace mr
