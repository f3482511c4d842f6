// The stage string lists, the name registers and the HUD sprite slot helpers.
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/texture_banks.hpp"
#include "game/mission/boot/stage_lists.hpp"
#include "tests/support/error_text.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;
// Base address of the hand-built string table. List offsets in its header words are relative to
// this address, so the tests add it back to reach a block.
constexpr std::uint32_t kTable = 0x4C0000;

TEST(StageStringList, WritesANewTopBlockAndPointsTheHeaderAtIt) {
    mr::test::FrontEndMachine m;
    mr::BootImage& b = *m.boot;
    b.write32(kTable + 0x10, 0x40);  // the stage table's own list
    b.write16(kTable + 0x40, 1);
    b.write_string(kTable + 0x42, "OLD");

    // The writer stores the new block's distance from kTable in the header word at 0x10, replacing
    // 0x40, and leaves the bytes at kTable + 0x40 alone.
    mr::stage_string_list_write(b, kTable, 0x10, {"A", "BC"});
    const std::uint32_t block = kTable + b.read32(kTable + 0x10);
    EXPECT_EQ(mr::test::heap_tag(b, block), 142);
    EXPECT_GT(block, kTable);  // from the top of the heap
    // Little-endian 16-bit count 2, then each name with its NUL: 2 + 2 + 3 = 7 bytes.
    EXPECT_EQ(mr::test::ee_bytes(b, block, 7), std::vector<std::uint8_t>({0x02, 0x00, 0x41, 0x00, 0x42, 0x43, 0x00}));
    EXPECT_EQ(mr::stage_string_list_read(b, block), (Names{"A", "BC"}));
    // The old list is left as it was.
    EXPECT_EQ(mr::stage_string_list_read(b, kTable + 0x40), (Names{"OLD"}));

    // An empty list: a 2-byte block with count 0.
    const std::uint32_t in_use = mr::test::heap_in_use(b);
    mr::stage_string_list_write(b, kTable, 0x14, {});
    const std::uint32_t empty = kTable + b.read32(kTable + 0x14);
    EXPECT_EQ(b.read16(empty), 0);
    EXPECT_TRUE(mr::stage_string_list_read(b, empty).empty());
    // Even an empty list takes heap space, because its count needs a block for the header word to
    // point at.
    EXPECT_GT(mr::test::heap_in_use(b), in_use);
}

// The count is taken as a signed 16-bit value, so 0xFFFF means -1 and gives no names, while 300 is
// capped at 256.
TEST(StageStringList, ReadsAtMost256NamesAndNoneForANegativeCount) {
    mr::test::FrontEndMachine m;
    mr::BootImage& b = *m.boot;
    struct Case {
        std::uint16_t count;
        std::size_t names;
    };
    for (const Case c : {Case{300, 256}, Case{0xFFFF, 0}, Case{0, 0}, Case{3, 3}}) {
        b.write16(kTable, c.count);
        std::uint32_t p = kTable + 2;
        // 300 names are laid down for every case, so only the count and the cap decide how many
        // come back.
        for (int i = 0; i < 300; ++i) {
            const std::string name = "n" + std::to_string(i);
            b.write_string(p, name);
            p += static_cast<std::uint32_t>(name.size()) + 1;
        }
        const Names names = mr::stage_string_list_read(b, kTable);
        ASSERT_EQ(names.size(), c.names) << c.count;
        if (!names.empty()) {
            // Names are numbered from 0, so a capped read ends at "n255".
            EXPECT_EQ(names.back(), "n" + std::to_string(c.names - 1));
        }
    }
}

TEST(StageStringList, ALongNameIsCutTo256AndTheNextIsReadPastItsNul) {
    mr::test::FrontEndMachine m;
    mr::BootImage& b = *m.boot;
    const std::string long_name(300, 'x');
    b.write16(kTable, 2);
    b.write_string(kTable + 2, long_name);
    // The long name fills 300 bytes plus its NUL, which puts the next one 301 bytes on. A reader
    // that resumed at the 256-character cut would return the remaining 44 x's as the second name.
    b.write_string(kTable + 2 + 301, "next");
    EXPECT_EQ(mr::stage_string_list_read(b, kTable), (Names{std::string(256, 'x'), "next"}));
}

TEST(StageStringList, AFullHeapWritesNothing) {
    mr::test::FrontEndMachine m;
    mr::BootImage& b = *m.boot;
    b.write32(kTable + 0x10, 0x40);
    // The name alone is 32 MiB, as large as the whole EE main memory, so the block can't be
    // allocated. The header word must still hold 0x40 after the throw, or it would point at a list
    // that was never written.
    EXPECT_THROW(mr::stage_string_list_write(b, kTable, 0x10, {std::string(0x2000000, 'z')}), std::runtime_error);
    EXPECT_EQ(b.read32(kTable + 0x10), 0x40u);
}

TEST(NameRegister, FindsAPresentNameOrAppendsTheNewOne) {
    mr::test::FrontEndMachine m;
    mr::BootImage& b = *m.boot;
    // The register is found through two signed displacements from 0x3AF170, one to the count and
    // one to the word holding the array's address. The calls below pass the same displacements.
    const std::uint32_t count_word = 0x3AF170 - 0x5C3C, array_word = 0x3AF170 - 0x5C34;
    ASSERT_EQ(count_word, 0x3A9534u);
    ASSERT_EQ(array_word, 0x3A953Cu);
    const std::uint32_t names = 0x4C1000, array = 0x4C2000;
    const char* texts[] = {"walk.anm", "run.anm", "idle.anm", "idle.anm"};
    for (std::uint32_t i = 0; i < 4; ++i) b.write_string(names + 0x20 * i, texts[i]);
    b.write32(array_word, array);
    b.write32(count_word, 3);
    // Only the first three texts are registered. The fourth, at names + 0x60, repeats "idle.anm"
    // at another address, so finding it takes a comparison of text, not of pointers.
    for (std::uint32_t i = 0; i < 3; ++i) b.write32(array + 4 * i, names + 0x20 * i);

    // A name already at index 2 (another copy of the same text): its index, marked; no change.
    EXPECT_EQ(mr::name_register_add(b, names + 0x60, -0x5C3C, -0x5C34), 0x80000002u);
    EXPECT_EQ(b.read32(count_word), 3u);
    EXPECT_EQ(b.read32(array + 12), 0u);

    // A new name goes into slot 3 and the count becomes 4.
    b.write_string(names + 0x80, "jump.anm");
    // An appended name returns its own address, whose top bit is clear here; a found one returns
    // its index with 0x80000000 set. That bit tells the two results apart.
    EXPECT_EQ(mr::name_register_add(b, names + 0x80, -0x5C3C, -0x5C34), names + 0x80);
    EXPECT_EQ(b.read32(count_word), 4u);
    EXPECT_EQ(b.read32(array + 12), names + 0x80);
    // A prefix is not a match.
    b.write_string(names + 0xA0, "run");
    // "run" must not match the registered "run.anm", so it is appended as the fifth entry.
    EXPECT_EQ(mr::name_register_add(b, names + 0xA0, -0x5C3C, -0x5C34), names + 0xA0);
    EXPECT_EQ(b.read32(count_word), 5u);
}

TEST(SpriteSlot, CentreSetupHalvesTheSizeInSixteenthsAndTakesTheDepth) {
    mr::test::FrontEndData data;
    data.rect_depth(1234.75f);
    mr::test::FrontEndMachine m(data);
    mr::BootImage& b = *m.boot;
    const std::uint32_t table = 0x4C3000, sprite = 0x4C3100;
    b.write32(table + 4 * 5, sprite);
    b.write16(sprite + 0x08, 33);
    b.write16(sprite + 0x0A, 16);
    b.write16(sprite + 0x12, 0x1022);
    mr::sprite_centre_setup(b, table, 5);
    // The halving drops the remainder before scaling to sixteenths: 33 / 2 = 16, times 16 is
    // 0x100. Scaling first would give 0x108.
    EXPECT_EQ(b.read16(sprite + 0x1C), 0x0100);
    EXPECT_EQ(b.read16(sprite + 0x1E), 0x0080);
    EXPECT_EQ(b.read8(sprite + 0x11), 1);
    // The bits of 0x1022 survive and 0x0C08 is added to them.
    EXPECT_EQ(b.read16(sprite + 0x12), 0x1C2A);
    // The depth 1234.75 loses its fraction and is stored as an integer.
    EXPECT_EQ(b.read32(sprite + 0x18), 1234u);
}

TEST(SpriteSlot, BankSlotLoadFillsTheThreeTablesFromABundleMember) {
    mr::test::FrontEndMachine m;
    mr::BootImage& b = *m.boot;
    mr::test::TibRecord r;
    r.psm = 0x13;
    r.clut = mr::test::tib_transfer(0, 0x1A20, 16, 16, 1024, 1);
    r.image = mr::test::tib_transfer(1, 0x1180, 32, 24, 768, 2);
    // Member 0 is 32 zero bytes of filler, so the bank is found only if the member index 1 is
    // honoured.
    const std::vector<std::uint8_t> bundle =
        mr::test::build_member_file({std::vector<std::uint8_t>(32, 0), mr::test::build_texture_bank({r})});
    const std::uint32_t d = 0x4C4000, banks = 0x4C3000, uploads = 0x4C3100, sprites = 0x4C3200;
    b.ee().write_bytes(d, bundle);

    // Slot 7 is the word at +28 in each of the three tables; the final 1 picks the bundle member.
    mr::bank_slot_load(b, d, banks, uploads, sprites, 7, 1);
    const std::uint32_t bank = b.read32(banks + 28);
    // The word at d + 8 is member 1's offset from the bundle's start. The bank is used in place
    // there, not copied.
    EXPECT_EQ(bank, d + b.read32(d + 8));
    const std::uint32_t upload = b.read32(uploads + 28);
    EXPECT_EQ(mr::test::heap_tag(b, upload), 130);
    // The upload block holds the bank's upload chain at base 0.
    const std::uint32_t size = mr::bank_upload_size(b, bank);
    // A second chain is built into a separate block with the same base and size, as the reference
    // for a byte-by-byte comparison.
    const std::uint32_t expected = b.alloc(size, 16, 255);
    mr::bank_build_upload(b, expected, bank, 0, size);
    EXPECT_EQ(mr::test::ee_bytes(b, upload, size), mr::test::ee_bytes(b, expected, size));
    const std::uint32_t sprite = b.read32(sprites + 28);
    EXPECT_EQ(mr::test::heap_tag(b, sprite), 10);
    // The sprite's size comes from the bank's 32 by 24 image transfer, not from the 16 by 16 clut.
    EXPECT_EQ(b.read16(sprite + 8), 32);
    EXPECT_EQ(b.read16(sprite + 10), 24);
    // Other slots are untouched.
    EXPECT_EQ(b.read32(banks + 24), 0u);
    EXPECT_EQ(b.read32(sprites + 32), 0u);
}

}  // namespace
