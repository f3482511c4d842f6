// The HUD sprite set-up: the slots filled from the stage bundle or copied, which are centred, the
// GS state packet, the packet buffers and the layout words.
#include "game/frontend/gs_packets.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/mission/boot/hud_sprites.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "tests/support/front_end_machine.hpp"
#include "tests/support/stage_fixture.hpp"
#include "tests/support/unit_world_builder.hpp"
#include "tests/unit/frontend_ui/ee_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

// The bundle sits outside the heap, so neither the heap fill in the slot test nor the set-up's
// allocations can overwrite it.
constexpr std::uint32_t kHudBundle = 0x480000;  // below the heap (75 KiB)

// Note the argument order: screen takes r before s. The depth 77.5 and the z format 2 come back in
// the checks below, as the centred sprites' depth word and in the z-buffer register.
mr::test::FrontEndData hud_data(std::int32_t s, std::int32_t u, std::int32_t r) {
    mr::test::FrontEndData data;
    data.put_bytes(kHudBundle, mr::test::hud_stage_bundle());
    data.put32(mr::shot_ee::kStageBundle, kHudBundle);
    data.screen(r, s);
    data.margins(0, u);
    data.rect_depth(77.5f);
    data.zbuffer_format(2);
    return data;
}

TEST(HudSprites, LayoutWordsFollowTheScreen) {
    struct Case {
        std::int32_t s, u, r;
        std::int32_t row_step, top, centre;
    };
    // The third case has an odd r: 639 must give a centre of 319, so the halving truncates.
    for (const Case c : {Case{448, 32, 640, 32, 148, 320}, Case{480, 0, 512, 40, 144, 256}, Case{447, 30, 639, 32, 146, 319}}) {
        mr::test::FrontEndMachine m(hud_data(c.s, c.u, c.r));
        mr::hud_sprites_setup(*m.boot);
        const mr::BootImage& b = *m.boot;
        EXPECT_EQ(static_cast<std::int32_t>(b.read32(0x3A94A4)), c.row_step) << c.s;
        EXPECT_EQ(static_cast<std::int32_t>(b.read32(0x3A949C)), c.top) << c.s;
        EXPECT_EQ(static_cast<std::int32_t>(b.read32(0x3A9498)), c.centre) << c.r;
        EXPECT_EQ(b.read32(0x3A94A0), 24u);
    }
}

TEST(HudSprites, SlotsComeFromTheirMembersOrAreCopiedAndSomeAreCentred) {
    // Source of each slot: a bundle member (>= 0), or a copy of slot -1 - n; centred or not.
    struct Slot {
        // Member 0 is a real source (slot 19), so copies need negative values shifted by one: a
        // copy of slot 3 is stored as -4 and decoded as -1 - (-4) = 3.
        int source;
        bool centred;
    };
    std::array<Slot, 64> slots{};
    const int members_0_3[] = {11, 49, 48, 12};
    for (int i = 0; i < 4; ++i) slots[i] = {members_0_3[i], true};
    for (int i = 4; i <= 6; ++i) slots[i] = {-1 - 3, true};
    const int members_7_11[] = {13, 14, 44, 46, 45};
    for (int i = 0; i < 5; ++i) slots[7 + i] = {members_7_11[i], true};
    // Slot 11 is centred but its six copies are not, so centring belongs to each slot and is not
    // taken over from the source.
    for (int i = 12; i <= 17; ++i) slots[i] = {-1 - 11, false};
    slots[18] = {3, false};
    slots[19] = {0, false};
    slots[20] = {15, false};
    slots[21] = {-1 - 20, false};
    const int members_22_27[] = {4, 5, 6, 7, 9, 10};
    for (int i = 0; i < 6; ++i) slots[22 + i] = {members_22_27[i], false};
    slots[28] = {1, true};
    slots[29] = {2, true};
    // Even slots copy 28 and odd ones 29, so their widths alternate between 10 and 12.
    for (int i = 30; i < 64; ++i) slots[i] = {-1 - (i % 2 == 0 ? 28 : 29), true};

    mr::test::FrontEndMachine m(hud_data(448, 32, 640));
    mr::BootImage& b = *m.boot;
    // The heap's bottom holds a marker, so that words left unwritten show.
    const std::uint32_t scratch = b.alloc(0x40000, 16, 255);
    // The fill must come before the free, and the free before the set-up. The 0xEEEEEEEE checks
    // below rely on the bank and upload tables landing in this freed block with its bytes still in
    // place.
    b.ee().fill(scratch, 0x40000, 0xEE);
    b.heap.free(scratch);
    mr::hud_sprites_setup(b);
    const std::uint32_t banks = b.read32(mr::kEeHudBankTable), uploads = b.read32(mr::kEeHudUploadTable),
                        sprites = b.read32(mr::kEeHudSpriteTable);
    for (const std::uint32_t table : {banks, uploads, sprites}) EXPECT_EQ(mr::test::heap_tag(b, table), 138);
    // The bundle starts with 8-byte entries whose first word is the member's offset from the
    // bundle's start; member 49's is read at +392.
    const auto member = [&b](int k) { return kHudBundle + b.read32(kHudBundle + 8 * static_cast<std::uint32_t>(k)); };
    std::vector<std::uint32_t> seen;
    for (std::uint32_t i = 0; i < 64; ++i) {
        SCOPED_TRACE("slot " + std::to_string(i));
        const Slot& slot = slots[i];
        int source_member = slot.source;
        if (slot.source < 0) {
            // One lookup is enough, because every copied slot (3, 11, 20, 28 and 29) is itself
            // filled from a member.
            source_member = slots[static_cast<std::size_t>(-1 - slot.source)].source;
            EXPECT_EQ(b.read32(banks + 4 * i), 0xEEEEEEEEu);  // a copy writes only its sprite word
            EXPECT_EQ(b.read32(uploads + 4 * i), 0xEEEEEEEEu);
        } else {
            EXPECT_EQ(b.read32(banks + 4 * i), member(slot.source));
            EXPECT_EQ(mr::test::heap_tag(b, b.read32(uploads + 4 * i)), 130);
        }
        const std::uint32_t sprite = b.read32(sprites + 4 * i);
        EXPECT_EQ(mr::test::heap_tag(b, sprite), 10);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), sprite), 0);  // every slot has its own Sprite
        seen.push_back(sprite);
        // The expected width differs for each member, so it tells which one a sprite came from:
        // slot 5 copies slot 3, member 12, and must be 32 wide.
        const std::uint32_t width = 8 + 2 * static_cast<std::uint32_t>(source_member);
        EXPECT_EQ(b.read16(sprite + mr::kSpriteWidth), width);
        EXPECT_EQ(b.read8(sprite + 0x11), slot.centred ? 1 : 0);
        // Half the width in 1/16 pixel, cut to whole pixels: a width of 30 gives 240, or 15
        // pixels. The widths here are even, so the mask drops nothing.
        EXPECT_EQ(b.read16(sprite + 0x1C), slot.centred ? (width * 8) & 0xFFF0 : 0u);
        // The depth 77.5 is truncated, not rounded, and only centred sprites get it.
        EXPECT_EQ(b.read32(sprite + 0x18), slot.centred ? 77u : 0u);
        // Slot 11 and its copies start at alpha 0, the rest at 128.
        EXPECT_EQ(b.read8(sprite + mr::kSpriteAlpha), i >= 11 && i <= 17 ? 0 : 128);
    }
}

TEST(HudSprites, GsStatePacketBuffersAndWords) {
    mr::test::FrontEndMachine m(hud_data(448, 32, 640));
    mr::BootImage& b = *m.boot;
    // Non-zero values planted before the set-up, so that the resets checked at the end of the test
    // can't pass on memory that was already clear.
    b.write16(0x3A94C0, 5);
    b.write16(0x3A890A, 6);
    b.write16(0x3A8922, 3);
    mr::hud_sprites_setup(b);

    const std::uint32_t packet = b.read32(mr::kEeHudGsState);
    const std::uint32_t start = b.read32(packet + mr::kPacketStart);
    // Pairs of register address and value. In the packet the value comes first, at +32, and the
    // address 8 bytes later. In the last pair the z format 2 from hud_data sits at bit 24, and bit
    // 32 masks depth writes.
    const std::uint64_t regs[6][2] = {{0x14, 0},   {0x42, 0x44},    {0x08, 0},
                                      {0x4A, 1},   {0x47, 0x3000D}, {0x4E, 2ull << 24 | 0x10000008Cull}};
    for (std::uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(mr::test::ee64(b, start + 32 + 16 * i), regs[i][1]) << i;
        EXPECT_EQ(mr::test::ee64(b, start + 40 + 16 * i), regs[i][0]) << i;
    }
    EXPECT_EQ(b.read32(packet + mr::kPacketWrite), start + 32 + 6 * 16 + 16);  // past the ret tag
    EXPECT_EQ(b.read32(packet + mr::kPacketCapacity), 368u);

    const std::uint32_t sizes[] = {528, 336, 1232, 3568, 336};
    // The five packet pointers take 20 bytes, so the five words that must read 0xFFFFFFFF follow
    // them directly at 0x3A87DC.
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(b.read32(b.read32(0x3A87C8 + 4 * i) + mr::kPacketCapacity), sizes[i]) << i;
        EXPECT_EQ(b.read32(0x3A87DC + 4 * i), 0xFFFFFFFFu) << i;
        const std::uint32_t block = b.read32(0x3A94D8 + 4 * i);
        EXPECT_EQ(mr::test::heap_tag(b, block), 138) << i;
        EXPECT_GT(block, packet) << i;  // from the top
    }
    EXPECT_EQ(b.read16(0x3A94B8), 10);
    EXPECT_EQ(b.read16(0x3A94BA), 0xFFFF);
    EXPECT_EQ(b.read16(0x3A8922), 0xFFFF);
    EXPECT_EQ(b.read_float(0x3A8930), 30.0f);
    EXPECT_EQ(b.read16(0x3A94C0), 0);
    EXPECT_EQ(b.read16(0x3A890A), 0);
}

}  // namespace
