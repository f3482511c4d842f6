// The object init: results block, texture record table and the frame buffer's TEX0.
#include "game/mission/boot/object_init.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"
#include "tests/unit/mission_boot/stage_rig.hpp"

#include <gtest/gtest.h>

namespace {

using mr::test::StageFixture;
using mr::test::StageRig;

// Extracts the given number of bits starting at bit low; bits has to stay below 64 for the mask's
// shift to be defined. For example, field(t, 14, 6) shifts by 14 and masks with 0x3F.
std::uint64_t field(std::uint64_t v, int low, int bits) { return v >> low & ((1ull << bits) - 1); }

// The rig stores pixel format 2, which has to reappear in PSM. The width and height fields are
// exponents rounded up: 640 needs 2^10 and 448 needs 2^9.
TEST(ObjectInit, FrameBufferTex0At640x448) {
    StageRig rig(StageFixture(mr::test::stage_map_20x15()), 3, mr::test::FrontEndData().put32(0x3A8014, 2));
    mr::BootImage& b = rig.boot();
    mr::object_init(b);
    const std::uint64_t tex0 = mr::test::ee64(b, 0x3A8A08);
    EXPECT_EQ(field(tex0, 0, 14), 0u);
    EXPECT_EQ(field(tex0, 14, 6), 10u);  // TBW 640 / 64
    EXPECT_EQ(field(tex0, 20, 6), 2u);   // PSM
    EXPECT_EQ(field(tex0, 26, 4), 10u);  // TW
    EXPECT_EQ(field(tex0, 30, 4), 9u);   // TH: 448 rounds up to 512
    EXPECT_EQ(field(tex0, 34, 1), 1u);   // TCC
    // A 16-bit frame buffer has no palette, so the CLUT fields and the rest above TCC stay zero.
    EXPECT_EQ(tex0 >> 35, 0u);

    const std::uint32_t results = b.read32(0x3A9580);
    EXPECT_EQ(mr::test::heap_tag(b, results), 160);
    EXPECT_EQ(mr::test::heap_size(b, results), 21600u);
}

// Each bank takes one 16-byte record and one upload, so a chain of one gives the smallest table
// that holds a record.
TEST(ObjectInit, OneBankChainGivesASixteenByteTable) {
    StageRig rig(StageFixture(mr::test::stage_map_20x15()).record_chain(1));
    mr::BootImage& b = rig.boot();
    // The counter is compared with its value before the call, so earlier uploads do not matter.
    const std::int32_t uploads = b.gs_upload_count;
    mr::object_init(b);
    const std::uint32_t table = b.read32(0x3A8A00);
    EXPECT_EQ(mr::test::heap_tag(b, table), 189);
    EXPECT_EQ(mr::test::heap_size(b, table), 16u);
    EXPECT_EQ(b.gs_upload_count, uploads + 1);
}

TEST(ObjectInit, RecordsCarryEachBanksTex0AndSize) {
    // Bank 2's CLUT is stored in the second CLUT storage mode (CSM bit set).
    StageRig rig(StageFixture(mr::test::stage_map_20x15()).record_chain(3, {0, 0, 0x100}));
    mr::BootImage& b = rig.boot();
    mr::object_init(b);
    const std::uint32_t table = b.read32(0x3A8A00);
    ASSERT_GE(mr::test::heap_size(b, table), 48u);
    // Banks 0 and 1 differ by a step in each address and size, which shows a record filled from
    // the wrong bank. Bank 2 is checked apart because its palette mode differs.
    for (std::uint32_t i = 0; i < 2; ++i) {
        const std::uint32_t r = table + 16 * i;
        const std::uint64_t t = mr::test::ee64(b, r);
        EXPECT_EQ(field(t, 0, 14), 0x2000u + 0x40 * i);
        EXPECT_EQ(field(t, 14, 6), 2u + i);
        EXPECT_EQ(field(t, 20, 6), 0x13u);
        // The exponents cover the picture sizes checked below: widths 40 and 48 fit in 2^6 = 64,
        // heights 20 and 22 in 2^5 = 32.
        EXPECT_EQ(field(t, 26, 4), 6u);
        EXPECT_EQ(field(t, 30, 4), 5u);
        EXPECT_EQ(field(t, 34, 1), 1u);
        EXPECT_EQ(field(t, 35, 2), 0u);
        EXPECT_EQ(field(t, 37, 14), 0x3000u + i);
        EXPECT_EQ(field(t, 51, 4), 0u);
        EXPECT_EQ(field(t, 55, 1), 0u);
        EXPECT_EQ(field(t, 56, 5), 1u);  // CSA 1 while CSM is clear
        EXPECT_EQ(field(t, 61, 3), 1u);
        // After the 8 bytes of TEX0 a record holds width and height as halfwords and then a zero
        // word, 16 bytes in all. Bank 1 is 48 by 22.
        EXPECT_EQ(b.read16(r + 8), 40u + 8 * i);
        EXPECT_EQ(b.read16(r + 10), 20u + 2 * i);
        EXPECT_EQ(b.read32(r + 12), 0u);
    }
    // CSM 1 takes no CSA: the second storage mode addresses its CLUT from its start.
    const std::uint64_t t = mr::test::ee64(b, table + 32);
    EXPECT_EQ(field(t, 37, 14), 0x3002u);
    EXPECT_EQ(field(t, 51, 4), 0u);
    EXPECT_EQ(field(t, 55, 1), 1u);
    // Banks 0 and 1 have 1 here, so the zero follows from the storage mode bit.
    EXPECT_EQ(field(t, 56, 5), 0u);
    EXPECT_EQ(field(t, 61, 3), 1u);
}

// The note is not limited to the first call: two calls add two notes, counted from the number
// present before.
TEST(ObjectInit, EveryCallAppendsItsNote) {
    StageRig rig{StageFixture(mr::test::stage_map_20x15())};
    mr::BootImage& b = rig.boot();
    const std::size_t notes = rig.log_lists().notes.size();
    mr::object_init(b);
    mr::object_init(b);
    ASSERT_EQ(rig.log_lists().notes.size(), notes + 2);
    EXPECT_EQ(rig.log_lists().notes.back(),
              "FUN_001b7588: the 0x26 object init callbacks (PTR_FUN_0039ffc0, mode 0) are not translated; "
              "only FUN_001ac638 / FUN_001ae638 / FUN_001af428 compute static tables (0x1EE0BB0.., "
              "0x1ED8A00.., 0x1EE0C20..)");
}

}  // namespace
