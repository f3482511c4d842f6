/*
 * Runs a heap whose whole state lives in EE memory: a header, then blocks lying end to end between
 * a sentinel and an end block. Prev and next words join the blocks in address order, and link
 * words chain the free ones by rising address; a link of 0 marks a block in use. After init,
 * alloc_bottom searches upward and alloc_top downward, both carving with split and claiming with
 * take, while free puts a block back on the chain and merges it with free neighbours. Each step
 * must keep the header's counters in line with the links.
 */
#include "game/machine/game_heap.hpp"

#include "game/machine/ee_ram.hpp"

#include <stdexcept>
#include <string>

namespace mr {

namespace {

// Header fields.
constexpr std::uint32_t kSentinel = 0;
constexpr std::uint32_t kEnd = 4;
// Data bytes of the free blocks, without their headers; together with kUsedBytes it always adds up
// to the capacity.
constexpr std::uint32_t kFreeBytes = 8;
// Counts the sentinel and the end block as well as the free blocks, so a full heap has 2.
constexpr std::uint32_t kChainLength = 12;
constexpr std::uint32_t kUsedBytes = 16;
constexpr std::uint32_t kInUse = 20;
constexpr std::uint32_t kArgument = 24;
constexpr std::uint32_t kHeaderSize = 32;

// Block header fields.
constexpr std::uint32_t kPrev = 0;
constexpr std::uint32_t kNext = 4;
constexpr std::uint32_t kLink = 8;
constexpr std::uint32_t kNumber = 12;
constexpr std::uint32_t kTag = 14;
constexpr std::uint32_t kFlag = 15;
constexpr std::uint32_t kBlockHeader = 16;

// Nonzero, so the end block does not read as a block in use.
constexpr std::uint32_t kEndLink = 0xFFFFFFFF;
constexpr std::uint32_t kFreeBytesWalkLimit = 200000;

// 64-bit, so a size of 0xFFFFFFFF rounds to 0x100000000 and fits no block instead of wrapping to
// 0.
std::uint64_t round_up(std::uint64_t value, std::uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// Multiples of 16 stand, powers of two or not (48 stays 48); 0, 8 or 20 become 16.
std::uint32_t effective_alignment(std::uint32_t alignment) {
    return alignment != 0 && alignment % 16 == 0 ? alignment : 16;
}

}  // namespace

std::uint32_t GameHeap::word(std::uint32_t address) const { return ram_.read32(address); }

void GameHeap::set_word(std::uint32_t address, std::uint32_t value) { ram_.write32(address, value); }

// The sum wraps at 2^32, so callers subtract n by passing 0u - n.
void GameHeap::add_word(std::uint32_t address, std::uint32_t delta) {
    set_word(address, word(address) + delta);
}

void GameHeap::corrupt(const char* what) const {
    throw std::runtime_error("game heap at " + hex32_text(header_) + " is corrupt: " + what);
}

GameHeap::Ends GameHeap::ends() const {
    const std::uint32_t sentinel = word(header_ + kSentinel);
    const std::uint32_t end = word(header_ + kEnd);
    if (end <= sentinel) corrupt("its end block does not lie above its sentinel");
    // Headers are 16 bytes, so no more blocks than this fit between the two ends; a walk that
    // takes more steps is going round a loop.
    return {sentinel, end, (end - sentinel) / kBlockHeader + 1};
}

void GameHeap::init(std::uint32_t capacity, std::uint32_t argument) {
    const std::uint32_t h = header_;
    const std::uint32_t sentinel = h + kHeaderSize;
    const std::uint32_t first = h + kHeaderSize + kBlockHeader;
    const std::uint32_t end = h + capacity - kBlockHeader;

    auto block = [&](std::uint32_t b, std::uint32_t prev, std::uint32_t next, std::uint32_t link) {
        set_word(b + kPrev, prev);
        set_word(b + kNext, next);
        set_word(b + kLink, link);
        set_word(b + kNumber, 0);  // number, tag and flag
    };
    block(sentinel, 0, first, first);
    block(first, sentinel, end, end);
    block(end, first, 0, kEndLink);

    set_word(h + kSentinel, sentinel);
    set_word(h + kEnd, end);
    // The 80 bytes are the 32-byte header and three 16-byte block headers: a capacity of 0x1000
    // leaves 4016 bytes of data.
    set_word(h + kFreeBytes, capacity - 80);
    set_word(h + kChainLength, 3);
    set_word(h + kUsedBytes, 80);
    set_word(h + kInUse, 0);
    set_word(h + kArgument, argument);
    // Each init overwrites this one word, so it names the heap set up last.
    set_word(kHeapPointerWord, h);
}

// Places a new free block at `at` inside the free block `block`; it follows `block` both in address
// order and on the free chain.
void GameHeap::split(std::uint32_t block, std::uint32_t at, std::uint8_t tag) {
    const std::uint32_t h = header_;
    const std::uint32_t next = word(block + kNext);
    set_word(at + kPrev, block);
    set_word(at + kNext, next);
    set_word(next + kPrev, at);
    set_word(block + kNext, at);
    // The old link is copied before the block's own is redirected; the other way round, the new
    // block would link to itself.
    set_word(at + kLink, word(block + kLink));
    set_word(block + kLink, at);
    // Provisional: take writes the number again, and a remainder that stays free keeps this one.
    // Only the link word tells whether a block is in use.
    ram_.write16(at + kNumber, word(h + kInUse) + 1);
    ram_.write8(at + kTag, tag);
    ram_.write8(at + kFlag, 0);
    add_word(h + kChainLength, 1);
    add_word(h + kFreeBytes, 0u - kBlockHeader);
    add_word(h + kUsedBytes, kBlockHeader);
}

// Allocates the free block `block`, whose predecessor on the free chain is `chain_pred`.
std::uint32_t GameHeap::take(std::uint32_t block, std::uint32_t chain_pred, std::uint8_t tag) {
    const std::uint32_t h = header_;
    ram_.write8(block + kTag, tag);
    ram_.write8(block + kFlag, 0);
    // chain_pred must be the direct predecessor, or the free blocks between would drop off the
    // chain. The link is passed on before it is zeroed, since 0 is what marks the block as taken.
    set_word(chain_pred + kLink, word(block + kLink));
    set_word(block + kLink, 0);
    const std::uint32_t in_use = word(h + kInUse) + 1;
    set_word(h + kInUse, in_use);
    ram_.write16(block + kNumber, in_use);
    add_word(h + kChainLength, 0u - 1u);
    // The size comes from the distance to the next block, so it can exceed what the caller asked
    // for.
    const std::uint32_t data = word(block + kNext) - block - kBlockHeader;
    add_word(h + kFreeBytes, 0u - data);
    add_word(h + kUsedBytes, data);
    return block + kBlockHeader;
}

// First fit from the lowest free block; returns 0 when none has room.
std::uint32_t GameHeap::alloc_bottom(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag) {
    const std::uint64_t v = round_up(size, 16);
    const std::uint64_t a = effective_alignment(alignment);
    const Ends e = ends();

    std::uint32_t pred = e.sentinel;
    std::uint32_t m = word(e.sentinel + kLink);
    for (std::uint32_t steps = 0; m != e.end; ++steps) {
        if (steps >= e.walk_limit) corrupt("its free chain does not reach the end block");
        const std::uint32_t u = word(m + kNext);
        const std::uint64_t w = round_up(std::uint64_t{m} + kBlockHeader, a);
        if (w + v <= u) {
            if (u - w >= v + kBlockHeader) {
                // For a block at 0x1000 with its next at 0x2000, size 100 and alignment 64 give v
                // = 112 and w = 0x1040. The first split puts a header at 0x1030, leaving 32 free
                // bytes in front; the second puts the remainder's header at 0x10B0.
                if (w - kBlockHeader != m) {
                    const auto aligned = static_cast<std::uint32_t>(w - kBlockHeader);
                    split(m, aligned, tag);
                    // The front part stays on the chain and is now the direct predecessor of the
                    // aligned block.
                    pred = m;
                    m = aligned;
                }
                split(m, static_cast<std::uint32_t>(m + kBlockHeader + v), tag);
            }
            return take(m, pred, tag);
        }
        const std::uint32_t link = word(m + kLink);
        // Free links must rise, so one that points back is caught here, as is the 0 of a block in
        // use.
        if (link <= m) corrupt("its free chain is out of address order");
        pred = m;
        m = link;
    }
    return 0;
}

std::uint32_t GameHeap::alloc_top(std::uint32_t size, std::uint32_t alignment, std::uint8_t tag) {
    // Signed, so that g - v can fall below zero for an oversized request and be rejected by the
    // room test.
    const std::int64_t v = static_cast<std::int64_t>(round_up(size, 16));
    const std::int64_t a = effective_alignment(alignment);
    const Ends e = ends();

    // The free chain only leads upward, so the downward search follows the prev words and skips
    // blocks whose link is 0.
    std::uint32_t block = word(e.end + kPrev);
    for (std::uint32_t steps = 0; block != e.sentinel; ++steps) {
        if (steps >= e.walk_limit) corrupt("its block links do not reach the sentinel");
        if (word(block + kLink) != 0) {
            const std::int64_t g = word(block + kNext);
            const std::int64_t room = g - v;
            if (room > 0) {
                // Strictly below, so even an exact fit moves down one step: with g = 0x2000, v =
                // 112 and a = 64, d is 0x1F80 and the block gets 128 bytes.
                const std::int64_t d = (room - 1) / a * a;  // largest multiple of A below g - v
                const std::int64_t l = d - kBlockHeader;
                // The free block must keep at least its own header. It therefore stays on the
                // chain and serves as take's predecessor without a search.
                if (l >= std::int64_t{block} + kBlockHeader) {
                    split(block, static_cast<std::uint32_t>(l), tag);
                    return take(static_cast<std::uint32_t>(l), block, tag);
                }
            }
        }
        const std::uint32_t prev = word(block + kPrev);
        if (prev >= block) corrupt("its block links are out of address order");
        block = prev;
    }
    return 0;
}

std::optional<std::uint32_t> GameHeap::block_data_size(std::uint32_t data_address) const {
    const Ends e = ends();
    const std::uint32_t b = data_address - kBlockHeader;
    // The subtraction above wraps for addresses under 16, which the first test rejects. Range
    // tests come before the reads, so only words within the heap's bounds are followed.
    if (data_address < kBlockHeader || b % kBlockHeader != 0 || b <= e.sentinel || b >= e.end) return std::nullopt;
    const std::uint32_t c = word(b + kPrev);
    const std::uint32_t f = word(b + kNext);
    if (word(b + kLink) != 0 || c < e.sentinel || c >= b || f <= b || f > e.end) return std::nullopt;
    // Both neighbours must point back at the block, so an address in the middle of some data is
    // not taken for a block by chance of its contents alone.
    if (word(c + kNext) != b || word(f + kPrev) != b) return std::nullopt;
    return f - data_address;
}

std::optional<GameHeap::BlockData> GameHeap::block_holding(std::uint32_t address) const {
    const std::uint32_t sentinel = word(header_ + kSentinel);
    const std::uint32_t end = word(header_ + kEnd);
    // Ends that are out of order give nothing here, where block_data_size would throw through
    // ends().
    if (end <= sentinel || address <= sentinel + kBlockHeader || address >= end) return std::nullopt;
    const std::uint32_t limit = (end - sentinel) / kBlockHeader + 1;
    std::uint32_t block = sentinel;
    for (std::uint32_t steps = 0; steps < limit; ++steps) {
        const std::uint32_t next = word(block + kNext);
        if (next <= block || next > end) return std::nullopt;
        // Blocks lie end to end, so the first one whose next is above the address contains it; the
        // sentinel, free blocks and header bytes give nothing.
        if (address < next) {
            if (block == sentinel || word(block + kLink) != 0 || address < block + kBlockHeader) return std::nullopt;
            return BlockData{block + kBlockHeader, next - block - kBlockHeader};
        }
        block = next;
    }
    return std::nullopt;
}

std::vector<std::uint32_t> GameHeap::blocks_in_use() const {
    const Ends e = ends();
    std::vector<std::uint32_t> blocks;
    std::uint32_t block = word(e.sentinel + kNext);
    for (std::uint32_t steps = 0; block != e.end; ++steps) {
        if (steps >= e.walk_limit) corrupt("its blocks do not reach the end block");
        const std::uint32_t next = word(block + kNext);
        if (next <= block || next > e.end) corrupt("its block links are out of address order");
        if (word(block + kLink) == 0) blocks.push_back(block + kBlockHeader);
        block = next;
    }
    return blocks;
}

void GameHeap::free(std::uint32_t data_address) {
    if (data_address == 0) return;
    // Freeing what is no block in use would lower the in-use count for a block that stays taken (or
    // chain a free block twice): the heap is left as it is and the caller told.
    if (!block_data_size(data_address))
        throw std::runtime_error("game heap at " + hex32_text(header_) + ": free of " + hex32_text(data_address) +
                                 ", which is no block in use");
    const std::uint32_t h = header_;
    const Ends e = ends();
    const std::uint32_t b = data_address - kBlockHeader;
    const std::uint32_t c = word(b + kPrev);
    const std::uint32_t f = word(b + kNext);
    // The sentinel and the end block also have nonzero links, so they must be excluded by address
    // or they would be merged away.
    const bool merge_prev = word(c + kLink) != 0 && c != e.sentinel;
    const bool merge_next = word(f + kLink) != 0 && f != e.end;
    const std::uint32_t block = merge_prev ? c : b;

    // Find the chain position before changing anything, so a damaged chain leaves the heap as it
    // was. Merging the next block away does not move the position: its chain predecessor is the
    // first block whose link is not below the freed block either way.
    std::uint32_t t = e.sentinel;
    for (std::uint32_t steps = 0; word(t + kLink) < block; ++steps) {
        if (steps >= e.walk_limit) corrupt("its free chain does not reach the end block");
        const std::uint32_t link = word(t + kLink);
        if (link <= t) corrupt("its free chain is out of address order");
        t = link;
    }

    // The counters first treat the block as a free one of its own; each merge then turns one
    // header into free data. Freeing 112 bytes between two free blocks adds 144 free bytes and
    // shortens the chain by one.
    const std::uint32_t data = f - data_address;
    add_word(h + kFreeBytes, data);
    add_word(h + kUsedBytes, 0u - data);
    add_word(h + kInUse, 0u - 1u);
    add_word(h + kChainLength, 1);

    std::uint32_t merges = 0;
    if (merge_prev) {
        set_word(c + kNext, f);
        set_word(f + kPrev, c);
        add_word(h + kChainLength, 0u - 1u);
        ++merges;
    }
    if (merge_next) {
        const std::uint32_t after = word(f + kNext);
        // The next block leaves the chain, so its link passes to the merged block.
        set_word(block + kLink, word(f + kLink));
        set_word(block + kNext, after);
        set_word(after + kPrev, block);
        add_word(h + kChainLength, 0u - 1u);
        ++merges;
    }
    add_word(h + kFreeBytes, merges * kBlockHeader);
    add_word(h + kUsedBytes, 0u - merges * kBlockHeader);
    set_word(block + kNumber, 0);  // number, tag and flag

    // Still 0 only when nothing merged: a free predecessor kept its link, and a free successor
    // handed its own over. With a merged predecessor, the write to t below repeats the value
    // already there.
    if (word(block + kLink) == 0) set_word(block + kLink, word(t + kLink));
    set_word(t + kLink, block);
}

std::uint32_t GameHeap::free_bytes() const {
    const std::uint32_t end = word(header_ + kEnd);
    std::uint32_t sum = 0;
    std::uint32_t m = word(word(header_ + kSentinel) + kLink);
    for (std::uint32_t n = 0; m != end && m != 0 && n < kFreeBytesWalkLimit; ++n) {
        // Counts each block's header too, so a fresh heap of 0x1000 bytes gives 4032 where
        // kFreeBytes holds 4016. Damaged links end the walk or add nothing; they do not call
        // corrupt.
        const std::uint32_t next = word(m + kNext);
        if (next > m) sum += next - m;
        m = word(m + kLink);
    }
    return sum;
}

}  // namespace mr
