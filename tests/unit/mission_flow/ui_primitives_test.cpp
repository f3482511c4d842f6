// The in-mission 2D primitives the flow draws with: the frame's effect lists opened and closed into
// DMA chains of the game's format and queued, draw-queue capacity, sprite fields.
#include "tests/unit/mission_flow/flow_rig.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

using namespace flow_ee;
using test::FlowRig;
using test::MissionFlowLayout;
using test::MissionImageBuilder;

// The builder must stay declared before the layout: members are initialised in that order, and
// prepare_mission_flow works on b.
struct Primitives : ::testing::Test {
    MissionImageBuilder b;
    MissionFlowLayout layout = test::prepare_mission_flow(b);
};

TEST_F(Primitives, ARectangleListClosesIntoAQueuedChain) {
    b.put32(0x3A7FD8, 0x100).put32(0x3A7FDC, 0x200).put32(kSpriteCount, 3);
    FlowRig r(b);
    UiSystems ui(r.sim);
    effects_begin(ui);
    const std::uint32_t buffer = layout.sprite_buffer;
    EXPECT_EQ(r.mem().read32(kSpriteCount), 0u);
    EXPECT_EQ(r.mem().read32(layout.sprite_list + 4), buffer + 64) << "rewound and opened";
    EXPECT_EQ(r.mem().read32(layout.sprite_list + 8), buffer + 48);
    EXPECT_EQ(r.mem().read64(buffer + 16), 1u | 1ull << 60) << "one A+D register, one loop";
    EXPECT_EQ(r.mem().read64(buffer + 32), 0x46u) << "PRIM: sprites, context 1";

    for (int i = 0; i < 2; ++i) {
        // The four numbers are two corners, not a corner and a size: with the offsets, 16 and 32
        // give 0x110 and 0x220, and 48 and 64 give 0x130 and 0x240. The caller raises the sprite
        // count itself, and the closed tag's loop count of 2 depends on it.
        ui.prim_packet_rect(layout.sprite_list, 16, 32, 48, 64, 7, 1, 2, 3, 4);
        r.mem().write32(kSpriteCount, r.mem().read32(kSpriteCount) + 1);
    }
    EXPECT_EQ(r.mem().read64(buffer + 64), 0x3F80000004030201ull);
    EXPECT_EQ(r.mem().read64(buffer + 72), 0x0000000702200110ull) << "x + 0x100, y + 0x200, depth 7";
    EXPECT_EQ(r.mem().read64(buffer + 80), 0x0000000702400130ull);
    effects_end(ui);

    // The open tag: NLOOP 2, EOP, REGLIST, four registers; the cnt tag over the packet; ret after.
    EXPECT_EQ(r.mem().read64(buffer + 48), 2u | 1ull << 15 | 1ull << 58 | 4ull << 60);
    EXPECT_EQ(r.mem().read64(buffer + 56), 0xF551u);
    // Two rectangles of 32 bytes from offset 64 end at 128. Less the 16-byte tag in front, that is
    // 112 bytes or 7 quadwords, the count used both in the DMA tag and in the VIF code at its end.
    const std::uint32_t qwc = (128 - 16) >> 4;
    EXPECT_EQ(r.mem().read16(buffer), qwc);
    EXPECT_EQ(r.mem().read8(buffer + 3), 0x10u);
    EXPECT_EQ(r.mem().read32(buffer + 12), 0x50000000u + qwc);
    EXPECT_EQ(r.mem().read8(buffer + 128 + 3), 0x60u);
    // The cursor ends behind the 16-byte ret tag at 128, and a zero open-tag pointer marks the
    // list as closed.
    EXPECT_EQ(r.mem().read32(layout.sprite_list + 4), buffer + 144);
    EXPECT_EQ(r.mem().read32(layout.sprite_list + 8), 0u);
    // Queued on layer 1 with kind 2 and priority 10.
    EXPECT_EQ(r.mem().read16(0x3A80FA), 1u);
    const std::uint32_t entry = layout.queues + 0x1000;
    EXPECT_EQ(r.mem().read32(entry), buffer);
    EXPECT_EQ(r.mem().read16(entry + 4), 10u);
    EXPECT_EQ(r.mem().read8(entry + 6), 2u);
}

TEST_F(Primitives, AnEmptyListIsNeitherClosedNorQueued) {
    FlowRig r(b);
    UiSystems ui(r.sim);
    effects_begin(ui);
    effects_end(ui);
    EXPECT_EQ(r.mem().read16(0x3A80FA), 0u);
    EXPECT_NE(r.mem().read32(layout.line_list + 8), 0u) << "still open";
}

TEST_F(Primitives, AFullDrawQueueTakesNoMore) {
    b.put16(0x3A80F8, test::kFlowDrawQueueCapacity);
    FlowRig r(b);
    UiSystems ui(r.sim);
    // The third argument is the layer. Layers count separately, with counters two bytes apart from
    // 0x3A80F8 and queues 0x1000 bytes apart, so a full layer 0 drops the entry while layer 2
    // still takes it.
    ui.draw_queue_add(0x1234560, 1, 0, 5);
    EXPECT_EQ(r.mem().read16(0x3A80F8), test::kFlowDrawQueueCapacity);
    ui.draw_queue_add(0x1234560, 1, 2, 5);
    EXPECT_EQ(r.mem().read16(0x3A80FC), 1u);
    EXPECT_EQ(r.mem().read32(layout.queues + 0x2000), 0x1234560u);
}

TEST_F(Primitives, SpriteFieldsAndDepth) {
    b.put16(layout.sprites + 8, 301).put16(layout.sprites + 10, 0x2005);
    FlowRig r(b);
    UiSystems ui(r.sim);
    ui.sprite_origin_center(layout.sprites);
    // 301 halves to 150 with the remainder dropped, then counts in sixteenths. The height 0x2005
    // keeps its low 12 bits, 5, whose half is 2.
    EXPECT_EQ(r.mem().read16(layout.sprites + 28), 150u * 16);
    EXPECT_EQ(r.mem().read16(layout.sprites + 30), 2u * 16) << "half the height, 12 bits";
    ui.sprite_pos(layout.sprites, -16, 32);
    EXPECT_EQ(r.mem().read16(layout.sprites + 20), 0xFFF0u);
    ui.sprite_rgba(layout.sprites, 1, 2, 3, 4);
    EXPECT_EQ(r.mem().read32(layout.sprites + 52), 0x04030201u);
    r.mem().write_float(0x3A8000, 99.9f);
    EXPECT_EQ(ui.ui_depth(), 99);
    // 0x1D00FFF is the last byte of a page: the low byte 0xCD stays there and 0xAB goes to the
    // start of the next.
    ui.write16(0x1D00FFF, 0xABCD);
    EXPECT_EQ(ui.read8(0x1D00FFF), 0xCDu);
    EXPECT_EQ(ui.read8(0x1D01000), 0xABu) << "split over two pages";
    ui.result_message_clear();
    EXPECT_EQ(ui.read64(0x1ED2DB0), 0u);
}

}  // namespace
}  // namespace mr
