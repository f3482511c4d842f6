// Copying a numbered block of a pack (a table of {offset, size} rows at its start) into the heap.
#include "game/machine/heap_copy.hpp"

#include "tests/support/front_end_machine.hpp"
#include "tests/support/ui_data_builder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

constexpr std::uint32_t kPack = 0x1000000;
constexpr std::uint32_t kInUse = mr::GameHeap::kBootHeader + 20;

TEST(HeapCopyTableEntry, EachRowsBlockInAHeapBlockOfItsOwn) {
    mr::test::FrontEndMachine m;
    mr::BootImage& b = *m.boot;
    const std::vector<std::vector<std::uint8_t>> blocks = {
        {1, 2, 3}, std::vector<std::uint8_t>(40, 0xAB), {9}, {}};
    b.ee().write_bytes(kPack, mr::test::title_pack(blocks));
    for (std::uint32_t n : {2u, 0u, 1u, 3u}) {
        SCOPED_TRACE(n);
        const std::uint32_t before = b.read32(kInUse);
        const std::uint32_t copy = mr::heap_copy_table_entry(b, kPack, n);
        EXPECT_EQ(copy % 16, 0u);
        EXPECT_NE(copy, kPack);
        std::vector<std::uint8_t> got(blocks[n].size());
        b.ee().read_bytes(copy, got);
        EXPECT_EQ(got, blocks[n]);
        EXPECT_GT(b.read32(kInUse), before);
    }
}

TEST(HeapCopyTableEntry, BlockPastTheEndOfEeRamIsRefusedBeforeTheHeapIsTouched) {
    mr::test::FrontEndMachine m;
    mr::BootImage& b = *m.boot;
    b.write32(kPack, 0x00FFFFF0);  // from the pack + this, 32 bytes cross the top of EE RAM
    b.write32(kPack + 4, 32);
    const std::uint32_t before = b.read32(kInUse);
    EXPECT_THROW(mr::heap_copy_table_entry(b, kPack, 0), std::out_of_range);
    EXPECT_EQ(b.read32(kInUse), before);
    // A block inside EE RAM larger than the whole heap: the heap's own refusal.
    b.write32(kPack, 0x100000 - kPack);  // the block at EE 0x100000
    b.write32(kPack + 4, 0x1B00000);
    try {
        mr::heap_copy_table_entry(b, kPack, 0);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("heap exhausted: ", 0), 0u) << e.what();
    }
}

// The table comes first: a block that begins before the end of its own row is damaged data (a
// zeroed pack points every block at row 0), refused before the heap is touched; one that begins
// right after its row is a block.
TEST(HeapCopyTableEntry, BlockInsideThePacksOwnTableIsRefused) {
    struct Case {
        std::uint32_t n, offset, size;
        bool refused;
    };
    const Case cases[] = {
        {0, 0, 0, true},  {0, 4, 4, true},   {3, 31, 1, true},   {3, 0, 8, true},
        {0, 8, 0, false}, {3, 32, 4, false}, {1, 64, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.n << " at " << c.offset);
        mr::test::FrontEndMachine m;
        mr::BootImage& b = *m.boot;
        b.write32(kPack + 8 * c.n, c.offset);
        b.write32(kPack + 8 * c.n + 4, c.size);
        const std::uint32_t before = b.read32(kInUse);
        if (!c.refused) {
            EXPECT_NE(mr::heap_copy_table_entry(b, kPack, c.n), 0u);
            continue;
        }
        try {
            mr::heap_copy_table_entry(b, kPack, c.n);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "pack block " + std::to_string(c.n) + " at offset " +
                                                 std::to_string(c.offset) +
                                                 " lies inside the pack's own table");
        }
        EXPECT_EQ(b.read32(kInUse), before);
    }
}

}  // namespace
