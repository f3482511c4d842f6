// A reader's view of a game file in the heap: its rows and members held to the file's size, the
// refusal naming the file, and the file's extent as the heap and the loader know it.
#include "game/machine/game_file.hpp"
#include "game/machine/game_file_error.hpp"
#include "game/machine/heap_copy.hpp"

#include "tests/support/front_end_machine.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* kTableFile = "usr/ovo/dat/table.bin";

// A file of 40 bytes: rows {16, 8} and {24, 16}, then the two members.
std::vector<std::uint8_t> table_file() {
    std::vector<std::uint8_t> f(40, 0);
    const auto put = [&f](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) f[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put(0, 16), put(4, 8), put(8, 24), put(12, 16);
    return f;
}

struct Loaded {
    mr::test::FrontEndMachine m{mr::test::FrontEndData(), mr::test::CdaArchiveBuilder().add(kTableFile, table_file())};
    mr::BootImage& b = *m.boot;
    std::uint32_t file = b.loader.load(kTableFile);

    // The refusal's text, or "<none>" when the call returns.
    template <class F>
    std::string refusal(F&& call) const {
        try {
            call();
        } catch (const mr::GameFileError& e) {
            EXPECT_EQ(e.file(), std::string(kTableFile) + " in CDA.PAK");
            return e.what();
        }
        return "<none>";
    }
};

// The rows and members of a table, as a reader of the file asks for them: inside the file they are
// given, past its end (or before its start) refused, a row and its member alike.
TEST(GameFile, RowsAndMembersOutsideTheFileAreRefused) {
    struct Case {
        const char* what;
        std::uint32_t offset_word_row;  // the row whose offset word is rewritten (99: none)
        std::uint32_t offset;
        std::uint32_t n;        // the row asked for
        std::uint64_t length;   // its member's bytes read
        const char* refused;    // the refusal's text, or null when the member is given
    };
    const Case cases[] = {
        {"member 0 whole", 99, 0, 0, 8, nullptr},
        {"member 1 to the file's last byte", 99, 0, 1, 16, nullptr},
        {"member 1 one byte past the end", 99, 0, 1, 17,
         "member 1 at offset 24 (17 bytes) lies outside usr/ovo/dat/table.bin in CDA.PAK (40 bytes)"},
        {"row 5 past the end", 99, 0, 5, 1,
         "table row 5 at offset 40 (4 bytes) lies outside usr/ovo/dat/table.bin in CDA.PAK (40 bytes)"},
        {"an offset at the end", 0, 40, 0, 1,
         "member 0 at offset 40 (1 bytes) lies outside usr/ovo/dat/table.bin in CDA.PAK (40 bytes)"},
        {"an offset far past the end", 0, 0x10000, 0, 1,
         "member 0 at offset 65536 (1 bytes) lies outside usr/ovo/dat/table.bin in CDA.PAK (40 bytes)"},
        {"a negative offset", 0, 0xFFFFFFF0u, 0, 1,
         "member 0 at offset -16 (1 bytes) lies outside usr/ovo/dat/table.bin in CDA.PAK (40 bytes)"},
        {"a row number whose offset wraps", 99, 0, 0x20000000u, 1,
         "table row 536870912 at offset 0 (8 bytes) lies outside usr/ovo/dat/table.bin in CDA.PAK (40 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l;
        if (c.offset_word_row != 99) l.b.write32(l.file + 8 * c.offset_word_row, c.offset);
        const mr::GameFile file(l.b, l.file);
        EXPECT_EQ(file.size(), 40u);
        std::uint32_t member = 0;
        const std::string text = l.refusal([&] { member = file.row_member(c.n, c.length); });
        if (c.refused == nullptr) {
            EXPECT_EQ(text, "<none>");
            EXPECT_EQ(member, l.file + l.b.read32(l.file + 8 * c.n));
        } else {
            EXPECT_EQ(text, c.refused);
        }
    }
}

// A member with its size word: the whole member must lie inside; a word located by an offset from a
// member (a table of its own) is held to the same file.
TEST(GameFile, SizedMembersAndTablesInsideMembers) {
    Loaded l;
    const mr::GameFile file(l.b, l.file);
    EXPECT_EQ(file.sized_member(1), l.file + 24);
    l.b.write32(l.file + 12, 17);  // member 1 one byte longer than the file has
    EXPECT_EQ(l.refusal([&] { file.sized_member(1); }),
              "member 1 at offset 24 (17 bytes) lies outside usr/ovo/dat/table.bin in CDA.PAK (40 bytes)");
    // Member 0 holds an offset word of its own (from its start): 8 locates file + 24, inside; 20
    // locates file + 36 with 8 bytes, past the end.
    l.b.write32(l.file + 16, 8);
    const mr::GameFile member = file.from(l.file + 16);
    EXPECT_EQ(member.located(0, 4, "part"), l.file + 24);
    l.b.write32(l.file + 16, 20);
    EXPECT_EQ(l.refusal([&] { member.located(0, 8, "part"); }),
              "part at offset 36 (8 bytes) lies outside usr/ovo/dat/table.bin in CDA.PAK (40 bytes)");
}

// The file's extent: the size the loader recorded while the block holds that load; the heap block's
// data when the record no longer fits the block (an EE image put back under another load at the
// same address); the whole heap block holding an address inside a file; and no end at all for
// bytes that no heap block in use holds (a test's file written into EE by hand).
TEST(GameFile, TheFilesExtentAsTheHeapAndTheLoaderKnowIt) {
    Loaded l;
    EXPECT_EQ(mr::GameFile(l.b, l.file).size(), 40u);
    EXPECT_EQ(mr::GameFile(l.b, l.file).label(), std::string(kTableFile) + " in CDA.PAK");

    // Inside the file: the same file, its offsets counted from there.
    const mr::GameFile inner(l.b, l.file + 16);
    EXPECT_EQ(inner.address(), l.file);
    EXPECT_EQ(inner.base(), l.file + 16);
    EXPECT_EQ(inner.size(), 40u);

    // The block freed and a larger one taken there: no longer the file the loader put there.
    l.b.heap.free(l.file);
    const std::uint32_t other = l.b.alloc(100, 16, 3);
    ASSERT_EQ(other, l.file);
    const mr::GameFile reused(l.b, other);
    EXPECT_EQ(reused.size(), 112u);
    EXPECT_EQ(reused.label(), "the game file at " + mr::hex32_text(other));

    // Bytes outside the heap: only the EE image's bounds.
    const mr::GameFile loose(l.b, 0x200000);
    EXPECT_TRUE(loose.holds(0x100000, 0x1000000));
    EXPECT_EQ(loose.base(), 0x200000u);
}

// A block copied out of a pack keeps the pack's name and the block's size: its own offsets are held
// to the copy.
TEST(GameFile, APackBlockCopyIsHeldToItsOwnSize) {
    Loaded l;
    const std::uint32_t copy = mr::heap_copy_table_entry(l.b, l.file, 1);
    const mr::GameFile file(l.b, copy);
    EXPECT_EQ(file.size(), 16u);
    EXPECT_EQ(file.label(), std::string(kTableFile) + " in CDA.PAK");
    EXPECT_EQ(l.refusal([&] { file.check(copy + 12, 8, "a word"); }),
              "a word at offset 12 (8 bytes) lies outside usr/ovo/dat/table.bin in CDA.PAK (16 bytes)");
}

// A pack block that does not lie inside the pack is refused before the heap is touched.
TEST(GameFile, APackBlockOutsideThePackIsNotCopied) {
    Loaded l;
    l.b.write32(l.file + 12, 17);
    const std::uint32_t in_use = l.b.read32(mr::GameHeap::kBootHeader + 20);
    EXPECT_EQ(l.refusal([&] { mr::heap_copy_table_entry(l.b, l.file, 1); }),
              "member 1 at offset 24 (17 bytes) lies outside usr/ovo/dat/table.bin in CDA.PAK (40 bytes)");
    EXPECT_EQ(l.b.read32(mr::GameHeap::kBootHeader + 20), in_use);
}

}  // namespace
