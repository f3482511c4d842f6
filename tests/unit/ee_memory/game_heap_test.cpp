#include "game/machine/game_heap.hpp"

#include "game/machine/ee_ram.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mr::GameHeap;

constexpr std::uint32_t H = 0x4CFF80;
constexpr std::uint32_t kSentinel = 0x4CFFA0;
constexpr std::uint32_t kFirst = 0x4CFFB0;
constexpr std::uint32_t kEnd = 0x1ECFF70;

struct Block {
    std::uint32_t prev, next, link;
    std::uint16_t number;
    std::uint8_t tag, flag;
};

struct Header {
    std::uint32_t sentinel, end, free_bytes, chain_length, used_bytes, in_use, argument;
};

class HeapTest : public ::testing::Test {
protected:
    std::vector<std::uint8_t> ram = mr::new_ee_image();
    GameHeap heap{mr::EeView(ram), H};

    void SetUp() override { heap.init(GameHeap::kBootCapacity, 0); }

    std::uint32_t w(std::uint32_t a) const { return mr::EeConstView(ram).read32(a); }
    Block block(std::uint32_t b) const {
        return {w(b), w(b + 4), w(b + 8), mr::EeConstView(ram).read16(b + 12), ram[b + 14], ram[b + 15]};
    }
    Header header() const { return {w(H), w(H + 4), w(H + 8), w(H + 12), w(H + 16), w(H + 20), w(H + 24)}; }

    // Walks the whole heap and checks every invariant of the layout against the header.
    void check_consistent() const {
        const Header h = header();
        const std::uint32_t capacity = h.end - H + 16;
        std::vector<std::uint32_t> free_blocks;
        std::uint32_t free_data = 0, allocated = 0, prev = 0;
        bool prev_free = false;
        for (std::uint32_t b = h.sentinel;; b = w(b + 4)) {
            ASSERT_EQ(w(b), prev) << "previous link of " << b;
            ASSERT_EQ(b % 16, 0u);
            ASSERT_EQ(ram[b + 15], 0);
            if (b == h.end) {
                ASSERT_EQ(w(b + 4), 0u);
                ASSERT_EQ(w(b + 8), 0xFFFFFFFFu);
                break;
            }
            const std::uint32_t next = w(b + 4);
            ASSERT_GE(next, b + 16) << "block " << b;
            const bool is_free = b != h.sentinel && w(b + 8) != 0;
            if (is_free) {
                ASSERT_FALSE(prev_free) << "two neighbouring free blocks at " << b;
                free_blocks.push_back(b);
                free_data += next - b - 16;
            } else if (b != h.sentinel) {
                ++allocated;
            }
            prev_free = is_free;
            prev = b;
        }
        std::vector<std::uint32_t> chain;
        for (std::uint32_t b = w(h.sentinel + 8); b != h.end; b = w(b + 8)) {
            ASSERT_LT(chain.size(), free_blocks.size() + 1) << "free chain too long";
            chain.push_back(b);
        }
        EXPECT_EQ(chain, free_blocks);
        EXPECT_EQ(h.chain_length, free_blocks.size() + 2);
        EXPECT_EQ(h.free_bytes, free_data);
        EXPECT_EQ(h.free_bytes + h.used_bytes, capacity);
        EXPECT_EQ(h.in_use, allocated);
    }

    std::string corrupt_error(const std::function<void()>& op) {
        const auto before = ram;
        try {
            op();
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(ram == before) << "a refused operation changed the heap";
            return e.what();
        }
        return "<no error>";
    }
};

TEST_F(HeapTest, EmptyHeapLayout) {
    const Header h = header();
    EXPECT_EQ(h.sentinel, kSentinel);
    EXPECT_EQ(h.end, kEnd);
    EXPECT_EQ(h.free_bytes, 0x19FFFB0u);
    EXPECT_EQ(h.chain_length, 3u);
    EXPECT_EQ(h.used_bytes, 80u);
    EXPECT_EQ(h.in_use, 0u);
    EXPECT_EQ(w(0x3A8300), H);
    const Block s = block(kSentinel), f = block(kFirst), e = block(kEnd);
    EXPECT_EQ(s.prev, 0u);
    EXPECT_EQ(s.next, kFirst);
    EXPECT_EQ(s.link, kFirst);
    EXPECT_EQ(f.prev, kSentinel);
    EXPECT_EQ(f.next, kEnd);
    EXPECT_EQ(f.link, kEnd);
    EXPECT_EQ(f.next - kFirst - 16, 0x19FFFB0u);
    EXPECT_EQ(e.prev, kFirst);
    EXPECT_EQ(e.next, 0u);
    EXPECT_EQ(e.link, 0xFFFFFFFFu);
    EXPECT_EQ(heap.free_bytes(), 0x19FFFC0u);
    check_consistent();
}

TEST_F(HeapTest, InitKeepsTheLastHeaderWordAndStoresTheArgument) {
    mr::EeView(ram).write32(H + 28, 0x12345678);
    heap.init(GameHeap::kBootCapacity, 77);
    EXPECT_EQ(w(H + 24), 77u);
    EXPECT_EQ(w(H + 28), 0x12345678u);
}

TEST_F(HeapTest, FirstBottomAllocationAndItsFree) {
    const auto empty = ram;
    const std::uint32_t a = heap.alloc_bottom(100, 16, 3);
    EXPECT_EQ(a, 0x4CFFC0u);
    const Block b = block(kFirst);
    EXPECT_EQ(b.next, 0x4D0030u);
    EXPECT_EQ(b.link, 0u);
    EXPECT_EQ(b.number, 1);
    EXPECT_EQ(b.tag, 3);
    const Block rest = block(0x4D0030);
    EXPECT_EQ(rest.prev, kFirst);
    EXPECT_EQ(rest.next, kEnd);
    EXPECT_EQ(rest.link, kEnd);
    EXPECT_EQ(rest.tag, 3);
    EXPECT_EQ(rest.number, 1);  // the in-use count plus one when it was split off
    EXPECT_EQ(w(kSentinel + 8), 0x4D0030u);
    const Header h = header();
    EXPECT_EQ(h.used_bytes, 208u);
    EXPECT_EQ(h.chain_length, 3u);
    EXPECT_EQ(h.in_use, 1u);
    check_consistent();

    heap.free(a);
    check_consistent();
    const Block f = block(kFirst);
    EXPECT_EQ(f.next, kEnd);
    EXPECT_EQ(f.link, kEnd);
    EXPECT_EQ(f.number, 0);
    EXPECT_EQ(f.tag, 0);
    EXPECT_EQ(block(kEnd).prev, kFirst);
    // The header is that of the empty heap again.
    EXPECT_TRUE(std::equal(ram.begin() + H, ram.begin() + H + 28, empty.begin() + H));
}

TEST_F(HeapTest, TopAllocationsOnTheEmptyHeap) {
    struct Case {
        std::uint32_t alignment, address, data_size;
    };
    for (const Case c : {Case{16, 0x1ECFEF0, 128}, Case{64, 0x1ECFEC0, 176}, Case{8, 0x1ECFEF0, 128}}) {
        SCOPED_TRACE(c.alignment);
        heap.init(GameHeap::kBootCapacity, 0);
        const std::uint32_t a = heap.alloc_top(100, c.alignment, 7);
        EXPECT_EQ(a, c.address);
        const Block b = block(a - 16);
        EXPECT_EQ(b.next, kEnd);
        EXPECT_EQ(b.next - a, c.data_size);
        EXPECT_EQ(b.tag, 7);
        EXPECT_EQ(b.number, 1);
        EXPECT_EQ(block(kFirst).next, a - 16);  // the rest stays free below it
        EXPECT_EQ(header().chain_length, 3u);
        check_consistent();
    }
}

TEST_F(HeapTest, SizeZeroGivesABlockWithoutData) {
    const std::uint32_t a = heap.alloc_bottom(0, 16, 1);
    EXPECT_EQ(a, kFirst + 16);
    EXPECT_EQ(block(kFirst).next, a);
    const std::uint32_t t = heap.alloc_top(0, 16, 1);
    EXPECT_EQ(block(t - 16).next - t, 16u);  // the top form keeps at least one alignment step
    check_consistent();
}

TEST_F(HeapTest, SmallAlignmentsActAsSixteen) {
    std::vector<std::uint8_t> other = mr::new_ee_image();
    GameHeap reference(mr::EeView(other), H);
    reference.init(GameHeap::kBootCapacity, 0);
    for (std::uint32_t alignment : {0u, 2u, 4u, 5u, 8u, 24u}) {
        SCOPED_TRACE(alignment);
        EXPECT_EQ(heap.alloc_bottom(40, alignment, 2), reference.alloc_bottom(40, 16, 2));
        EXPECT_EQ(heap.alloc_top(40, alignment, 2), reference.alloc_top(40, 16, 2));
    }
    EXPECT_TRUE(ram == other);
}

TEST_F(HeapTest, AlignedBottomAllocationSplitsOffTheUnalignedStart) {
    const std::uint32_t first = heap.alloc_bottom(16, 16, 1);  // leaves a free block at 0x4CFFD0
    ASSERT_EQ(first, 0x4CFFC0u);
    const std::uint32_t a = heap.alloc_bottom(16, 64, 5);
    EXPECT_EQ(a, 0x4D0000u);
    const Block below = block(0x4CFFD0);
    EXPECT_EQ(below.next, 0x4CFFF0u);
    EXPECT_NE(below.link, 0u);  // still free, in front of the new block
    EXPECT_EQ(below.link, 0x4D0010u);
    EXPECT_EQ(block(0x4CFFF0).next, 0x4D0010u);
    EXPECT_EQ(block(0x4CFFF0).tag, 5);
    EXPECT_EQ(block(0x4D0010).link, kEnd);
    EXPECT_EQ(header().chain_length, 4u);  // sentinel, the two free blocks, end
    check_consistent();
}

TEST_F(HeapTest, ATightFitIsTakenWhole) {
    const std::uint32_t a = heap.alloc_bottom(100, 16, 1);
    const std::uint32_t b = heap.alloc_bottom(100, 16, 1);
    const std::uint32_t c = heap.alloc_bottom(100, 16, 1);
    heap.free(b);  // 112 data bytes free between a and c
    const Header before = header();
    EXPECT_EQ(heap.alloc_bottom(100, 16, 9), b);  // 112 needed, 0 to spare
    EXPECT_EQ(block(b - 16).next, c - 16);
    EXPECT_EQ(header().chain_length, before.chain_length - 1);
    heap.free(b);
    EXPECT_EQ(heap.alloc_bottom(90, 16, 9), b);  // 96 needed, 16 to spare: split, empty free block after
    EXPECT_EQ(block(b - 16).next, b + 96);
    EXPECT_EQ(block(b + 96).next, c - 16);
    EXPECT_NE(block(b + 96).link, 0u);
    (void)a;
    check_consistent();
}

// A block too small to split at the aligned address is taken whole, and its data starts right
// after its header, below the aligned address: the caller gets an address that is not aligned
// as asked (every later address of the heap depends on it).
TEST_F(HeapTest, AWholeBlockTakeReturnsItsUnalignedDataAddress) {
    heap.alloc_bottom(32, 16, 1);
    const std::uint32_t b = heap.alloc_bottom(128, 16, 1);
    const std::uint32_t c = heap.alloc_bottom(32, 16, 1);
    ASSERT_EQ(b, 0x4CFFF0u);  // 48 past a multiple of 64: the aligned address is b + 16
    heap.free(b);
    // 112 bytes at b + 16 end exactly at the next block, leaving no room for a header after them.
    EXPECT_EQ(heap.alloc_bottom(112, 64, 7), b);
    EXPECT_EQ(block(b - 16).next, c - 16);
    EXPECT_EQ(block(b - 16).tag, 7);
    EXPECT_EQ(heap.alloc_bottom(16, 16, 1), c + 48);  // the next take lies after c and a header
    check_consistent();
}

TEST_F(HeapTest, FreeingBetweenTwoFreeBlocksMergesAllThree) {
    heap.alloc_bottom(32, 16, 1);
    const std::uint32_t a = heap.alloc_bottom(32, 16, 1);
    const std::uint32_t b = heap.alloc_bottom(32, 16, 1);
    const std::uint32_t c = heap.alloc_bottom(32, 16, 1);
    const std::uint32_t d = heap.alloc_bottom(32, 16, 1);
    heap.free(a);
    heap.free(c);
    const std::uint32_t chain = header().chain_length;
    heap.free(b);
    EXPECT_EQ(header().chain_length, chain - 1);
    EXPECT_EQ(block(a - 16).next, d - 16);
    EXPECT_EQ(block(d - 16).prev, a - 16);
    EXPECT_EQ(block(a - 16).link, d + 32);  // the free rest after d
    check_consistent();
}

TEST_F(HeapTest, RequestsThatDoNotFitChangeNothing) {
    const auto before = ram;
    EXPECT_EQ(heap.alloc_bottom(30000000, 16, 9), 0u);
    EXPECT_EQ(heap.alloc_top(30000000, 16, 9), 0u);
    EXPECT_EQ(heap.alloc_bottom(0xFFFFFFFF, 16, 9), 0u);  // no wrap-around of the rounded size
    EXPECT_EQ(heap.alloc_top(0xFFFFFFFF, 64, 9), 0u);
    EXPECT_EQ(heap.alloc_bottom(0x19FFFB1, 16, 9), 0u);
    EXPECT_TRUE(ram == before);
    EXPECT_EQ(heap.alloc_bottom(0x19FFFB0, 16, 9), kFirst + 16);  // exactly the free block
    EXPECT_EQ(header().free_bytes, 0u);
    check_consistent();
}

TEST_F(HeapTest, RandomWorkloadKeepsEveryInvariant) {
    std::mt19937 rng(20261214);
    std::vector<std::uint32_t> live;
    for (int step = 0; step < 3000; ++step) {
        const unsigned op = rng() % 5;
        if (op < 2 || live.empty()) {
            const std::uint32_t size = rng() % 3 == 0 ? rng() % 0x40000 : rng() % 300;
            const std::uint32_t alignment = std::uint32_t{16} << (rng() % 3);
            const std::uint32_t a =
                op == 0 ? heap.alloc_bottom(size, alignment, 4) : heap.alloc_top(size, alignment, 4);
            if (a != 0) {
                ASSERT_GE(mr::EeConstView(ram).read32(a - 16 + 4) - a, size);
                live.push_back(a);
            }
        } else {
            const std::size_t i = rng() % live.size();
            heap.free(live[i]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (step % 50 == 0) {
            SCOPED_TRACE(step);
            ASSERT_NO_FATAL_FAILURE(check_consistent());
            std::vector<std::uint32_t> in_use = live;
            std::sort(in_use.begin(), in_use.end());
            ASSERT_EQ(heap.blocks_in_use(), in_use);
        }
    }
    for (std::uint32_t a : live) heap.free(a);
    check_consistent();
    EXPECT_EQ(header().free_bytes, 0x19FFFB0u);
    EXPECT_EQ(header().chain_length, 3u);
}

// Freeing 0 does nothing; an address that is no block in use (never handed out, freed already, or
// not where a block's data starts) is refused with the heap's error and the heap left as it was:
// freeing it would lower the in-use count for a block that stays taken, or chain a block twice.
TEST_F(HeapTest, FreeTakesZeroAsNothingAndRefusesWhatIsNoBlockInUse) {
    using ::testing::StartsWith;
    const std::uint32_t a = heap.alloc_bottom(64, 16, 1);
    const std::uint32_t b = heap.alloc_bottom(64, 16, 1);
    const std::uint32_t c = heap.alloc_bottom(64, 16, 1);
    const std::uint32_t t = heap.alloc_top(64, 16, 1);
    heap.free(b);  // a free block between a and c
    const std::uint32_t rest = w(c - 16 + 4) + 16;  // the data of the free rest after c
    struct Case {
        const char* what;
        std::uint32_t address;
    };
    const Case refused[] = {
        {"freed already", b},
        {"the free rest, never handed out", rest},
        {"inside a block's data", a + 16},
        {"inside a block's header", a - 8},
        {"not 16-aligned", c + 4},
        {"the sentinel's data", kSentinel + 16},
        {"the end block's data", kEnd + 16},
        {"below the heap", 0x100000},
        {"above the heap", kEnd + 0x1000},
        {"the lowest addresses", 16},
    };
    for (const Case& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_THAT(corrupt_error([&] { heap.free(r.address); }),
                    StartsWith("game heap at 0x004CFF80: free of " + mr::hex32_text(r.address) +
                               ", which is no block in use"));
    }
    const auto before = ram;
    heap.free(0);
    EXPECT_TRUE(ram == before) << "free(0) changed the heap";
    check_consistent();
    // The blocks in use still free as they should, the refusals having changed nothing.
    for (const std::uint32_t k : {a, c, t}) heap.free(k);
    check_consistent();
    EXPECT_EQ(header().in_use, 0u);
    EXPECT_EQ(header().free_bytes, 0x19FFFB0u);
}

TEST_F(HeapTest, DamagedChainsAreReportedNotWalkedForever) {
    using ::testing::StartsWith;
    const std::uint32_t a = heap.alloc_bottom(32, 16, 1);
    const std::uint32_t b = heap.alloc_bottom(32, 16, 1);
    const std::uint32_t c = heap.alloc_bottom(32, 16, 1);
    heap.free(a);  // the chain: sentinel, a's block, the rest, end
    const std::uint32_t rest = w(a - 16 + 8);
    const std::string expected = "game heap at 0x004CFF80 is corrupt: ";
    auto link = [&](std::uint32_t block, std::uint32_t value) { mr::EeView(ram).write32(block + 8, value); };

    link(rest, a - 16);  // the chain loops back
    EXPECT_THAT(corrupt_error([&] { heap.alloc_bottom(0x1A00000, 16, 1); }), StartsWith(expected));
    // The walk stops after 200,000 blocks: 100,000 turns of a's block (48 bytes with its header)
    // and the rest up to the end block, summed in 32 bits.
    const std::uint32_t turn = 48 + (kEnd - rest);
    EXPECT_EQ(heap.free_bytes(), static_cast<std::uint32_t>(100000u * std::uint64_t{turn}));
    link(rest, 0);  // an allocated-looking link on the chain
    EXPECT_THAT(corrupt_error([&] { heap.alloc_bottom(0x1A00000, 16, 1); }), StartsWith(expected));
    link(rest, kEnd);

    link(a - 16, a - 16);  // a free block that links to itself
    EXPECT_THAT(corrupt_error([&] { heap.free(c); }), StartsWith(expected));
    link(a - 16, rest);

    mr::EeView(ram).write32(b - 16 + 4, a - 16);  // a block whose next block lies below it
    EXPECT_EQ(corrupt_error([&] { heap.blocks_in_use(); }), expected + "its block links are out of address order");
    mr::EeView(ram).write32(b - 16 + 4, c - 16);
    EXPECT_EQ(heap.blocks_in_use(), (std::vector<std::uint32_t>{b, c}));

    mr::EeView(ram).write32(b - 16, b - 16);  // a block that is its own predecessor
    EXPECT_THAT(corrupt_error([&] { heap.alloc_top(0x2000000, 16, 1); }), StartsWith(expected));
    mr::EeView(ram).write32(b - 16, a - 16);

    mr::EeView(ram).write32(H + 4, kSentinel);  // end block not above the sentinel
    EXPECT_EQ(corrupt_error([&] { heap.alloc_bottom(16, 16, 1); }),
              expected + "its end block does not lie above its sentinel");
    mr::EeView(ram).write32(H + 4, kEnd);
    check_consistent();  // repaired, the heap is whole again: nothing above wrote to it
}

}  // namespace
