// The window box over both memories, each through its own entry point (the front end's
// FrontEnd::window_box_update, a mission's ui_object_tracks), with its own frame step.
#include "game/frontend/ui_window_box.hpp"
#include "tests/unit/mission_hud/ui_rigs.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace mr {
namespace {

using test::kUiScratch;
using test::UiPuts;

// The box record, two 16-byte packet headers and the two packets they point at, spaced so that
// none runs into the next.
constexpr std::uint32_t kBox = kUiScratch + 0x100;
constexpr std::uint32_t kLines = kUiScratch + 0x300;  // PacketBuffer headers
constexpr std::uint32_t kRects = kUiScratch + 0x340;
constexpr std::uint32_t kLineBuffer = kUiScratch + 0x1000;
constexpr std::uint32_t kRectBuffer = kUiScratch + 0x2000;

// A box over (x0, y0)-(x1, y1) with zero offsets, line colour (255, 64, 0, 128), fill target
// (1, 1, 1, 96) and current fill (200, 200, 200, 128), the set-up asked for, in `mode`.
UiPuts box(float x0, float y0, float x1, float y1, std::uint8_t mode) {
    UiPuts p;
    p.put32(kBox, kLines).put32(kBox + 4, kRects);
    // A header holds the packet's start, the write position, a word that is 0 while no packet is
    // open, and the size. 336 is 192 bytes of environment, four lines of 32 and a 16-byte end tag;
    // 368 has room for five rectangles instead.
    p.put32(kLines, kLineBuffer).put32(kLines + 4, kLineBuffer).put32(kLines + 8, 0).put32(kLines + 12, 336);
    p.put32(kRects, kRectBuffer).put32(kRects + 4, kRectBuffer).put32(kRects + 8, 0).put32(kRects + 12, 368);
    // Clockwise from the top left. Edge k starts at corner k, so 0 is the top, 1 the right, 2 the
    // bottom and 3 the left edge.
    const float corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    for (std::uint32_t i = 0; i < 8; ++i) p.put_float(kBox + 12 + 4 * i, corners[i]);
    for (std::uint32_t i = 0; i < 8; ++i) p.put_float(kBox + 44 + 4 * i, 0.0f);
    // Colours are stored with red in the lowest byte: 0x800040FF is red 255, green 64, blue 0,
    // alpha 128.
    p.put32(kBox + 8, 0x60010101).put32(kBox + 76, 0x800040FF).put32(kBox + 208, 0x80C8C8C8);
    // In order: the bits of the edges that are fully open, the set-up request, and the mode.
    return p.put8(kBox + 212, 0).put8(kBox + 213, 1).put8(kBox + 214, mode);
}

template <class Rig>
struct Box : ::testing::Test {
    // The result tells how far the box is: 0 during the set-up and while edges still grow, 1 while
    // the fill fades, 2 when nothing is left to do.
    static std::int32_t call(Rig& r) {
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) return r.fe().window_box_update(kBox);
        else {
            UiSystems ui = r.ui();
            return ui_object_tracks(ui, kBox);
        }
    }
    static void frame_step(Rig& r, std::int32_t step) {
        if constexpr (std::is_same_v<Rig, test::FrontUiRig>) r.fe().set_frame_step(step);
        else r.world.frame_delta = static_cast<std::uint32_t>(step);
    }
    // Component j of edge k as drawn now: 0 and 1 are the x and y of its start, 2 and 3 those of
    // its end.
    static float current(Rig& r, std::uint32_t k, std::uint32_t j) {
        return r.mem().read_float(kBox + window_box::edge(window_box::kCurrentEdges, k, j));
    }
    // Corners of the primitive n of a packet (32 bytes each after the environment), screen offsets
    // taken off: {x0, y0, x1, y1}; lines have their second vertex at +24, rectangles at +16.
    static std::array<std::int32_t, 4> corners(Rig& r, std::uint32_t buffer, std::uint32_t n, bool line) {
        auto m = r.mem();
        const auto ox = static_cast<std::int32_t>(m.read32(kPrimOffsetX));
        const auto oy = static_cast<std::int32_t>(m.read32(kPrimOffsetY));
        const std::uint32_t at = buffer + 192 + 32 * n;
        // A line repeats its colour before the second vertex, which puts that at +24; a rectangle
        // has one colour, so its second corner follows directly at +16. A vertex holds x in its
        // low 16 bits, y in the next 16 and the depth in the upper half.
        const std::uint64_t a = m.read64(at + 8), b = m.read64(at + (line ? 24 : 16));
        return {static_cast<std::int32_t>(a & 0xFFFF) - ox, static_cast<std::int32_t>(a >> 16 & 0xFFFF) - oy,
                static_cast<std::int32_t>(b & 0xFFFF) - ox, static_cast<std::int32_t>(b >> 16 & 0xFFFF) - oy};
    }
};
TYPED_TEST_SUITE(Box, test::UiRigs, test::UiRigName);

TYPED_TEST(Box, SetUpThenTheWholeBoxAtOnce) {
    TypeParam r{box(40, 30, 600, 200, 0)};
    EXPECT_EQ(TestFixture::call(r), 0);
    EXPECT_EQ(r.mem().read16(kDrawQueueCounts + 2), 0u) << "the set-up queues nothing";
    EXPECT_EQ(r.mem().read8(kBox + 213), 0u);
    EXPECT_EQ(TestFixture::call(r), 2) << "mode 0: done at once";
    EXPECT_EQ(r.mem().read8(kBox + 212), 15u);
    // Coordinates are in sixteenths of a pixel: 40 * 16 = 640 and 600 * 16 = 9600. The bottom edge
    // below runs from right to left, as its corners do.
    EXPECT_EQ(TestFixture::corners(r, kLineBuffer, 0, true), (std::array<std::int32_t, 4>{640, 480, 9600, 480}));
    EXPECT_EQ(TestFixture::corners(r, kLineBuffer, 1, true), (std::array<std::int32_t, 4>{9600, 3200, 640, 3200}))
        << "then the bottom edge";
    EXPECT_EQ(TestFixture::corners(r, kLineBuffer, 2, true), (std::array<std::int32_t, 4>{9600, 480, 9600, 3200}));
    EXPECT_EQ(r.mem().read64(kLineBuffer + 192 + 8) >> 32, 0xFFFFFFFFu) << "lines at depth -1";
    EXPECT_EQ(r.mem().read64(kLineBuffer + 192), 0x3F800000'800040FFull);
    // The fill is inset by 32, two pixels, on each side: 640 + 32 = 672 and 9600 - 32 = 9568.
    EXPECT_EQ(TestFixture::corners(r, kRectBuffer, 0, false), (std::array<std::int32_t, 4>{672, 512, 9568, 3168}));
    EXPECT_EQ(r.mem().read64(kRectBuffer + 192), 0x3F800000'60010101ull) << "the fill in its target colour";
    // The top glow reaches 32 above and below its line and 16 past both ends. The right edge's
    // reaches 64 to either side and stops at the corners.
    EXPECT_EQ(TestFixture::corners(r, kRectBuffer, 1, false), (std::array<std::int32_t, 4>{624, 448, 9616, 512}));
    EXPECT_EQ(r.mem().read64(kRectBuffer + 192 + 32), 0x3F800000'200040FFull) << "glow alpha 128 >> 2";
    EXPECT_EQ(TestFixture::corners(r, kRectBuffer, 2, false), (std::array<std::int32_t, 4>{9536, 480, 9664, 3200}))
        << "the right edge's glow";
    // A rectangle fills only 24 of its 32 bytes; the last 8 must be zero.
    EXPECT_EQ(r.mem().read64(kRectBuffer + 192 + 5 * 32 - 32 + 24), 0u);
    EXPECT_EQ(r.mem().read64(kRectBuffer + 192 + 5 * 32) & 0x7FFF, 0u) << "the ret tag after five rectangles";
    EXPECT_EQ(r.mem().read8(kRectBuffer + 192 + 5 * 32 + 3), 0x60u);
    EXPECT_EQ(r.mem().read64(kRectBuffer + 176) & 0x7FFF, 5u) << "five loops";
    EXPECT_EQ(r.mem().read32(kRects + 8), 0u) << "closed";
    ASSERT_EQ(r.mem().read16(kDrawQueueCounts + 2), 2u);
    EXPECT_EQ(r.mem().read32(test::kUiQueueLists + 0x1000), kRectBuffer) << "the fill first";
    EXPECT_EQ(r.mem().read32(test::kUiQueueLists + 0x1008), kLineBuffer);
    EXPECT_EQ(r.mem().read8(test::kUiQueueLists + 0x100E), 2u);
}

TYPED_TEST(Box, ModeOneOpensAcrossThenDown) {
    TypeParam r{box(0, 0, 300, 100, 1)};
    TestFixture::frame_step(r, 1);
    TestFixture::call(r);
    EXPECT_EQ(TestFixture::current(r, 0, 2), 0.0f) << "the top edge at its left end";
    EXPECT_EQ(TestFixture::current(r, 2, 2), 300.0f) << "the bottom edge at its right end";
    // An edge grows by 15 a call at step 1, so the 300 wide top needs exactly 20 calls.
    for (int k = 1; k <= 20; ++k) EXPECT_EQ(TestFixture::call(r), 0);
    EXPECT_EQ(TestFixture::current(r, 0, 2), 300.0f);
    EXPECT_EQ(r.mem().read8(kBox + 212), 0u) << "full length, no bit yet";
    EXPECT_EQ(TestFixture::current(r, 1, 3), 0.0f) << "the sides wait";
    // Call 21 finds both horizontal edges at full length, sets their two bits and moves the sides
    // at once: the right one down to 15, the left one up from 100 to 85.
    TestFixture::call(r);
    EXPECT_EQ(r.mem().read8(kBox + 212), 3u);
    EXPECT_EQ(TestFixture::current(r, 1, 3), 15.0f) << "the sides start in the same call";
    EXPECT_EQ(TestFixture::current(r, 3, 3), 85.0f);
    // Six more steps take the right side to 15 + 6 * 15 = 105. The call after that pulls it back
    // to 100, sets the last bits and takes the first fade step.
    for (int k = 22; k <= 27; ++k) EXPECT_EQ(TestFixture::call(r), 0) << k;
    EXPECT_EQ(TestFixture::current(r, 1, 3), 105.0f) << "one step past before it stops";
    EXPECT_EQ(TestFixture::call(r), 1) << "all open: the fill starts fading";
    EXPECT_EQ(TestFixture::current(r, 1, 3), 100.0f);
    // One fade step takes 2 off the alpha (0x80 to 0x7E) and 10 off each colour (200 to 190).
    EXPECT_EQ(r.mem().read32(kBox + 208), 0x7EBEBEBEu);
}

TYPED_TEST(Box, TheFillFadesToItsTarget) {
    TypeParam r{box(0, 0, 300, 100, 4).put8(kBox + 213, 0).put8(kBox + 212, 15)};
    std::vector<std::int32_t> results;
    // The alpha needs (128 - 96) / 2 = 16 calls, by which time the colours are at 200 - 160 = 40,
    // or 0x28. They stand at 10 after call 19, and the next step stops at the target 1 instead of
    // going to 0.
    for (int k = 1; k <= 21; ++k) {
        results.push_back(TestFixture::call(r));
        if (k == 16) {
            EXPECT_EQ(r.mem().read32(kBox + 208), 0x60282828u) << "the alpha first";
        }
    }
    EXPECT_EQ(std::vector<std::int32_t>(results.begin(), results.begin() + 19), std::vector<std::int32_t>(19, 1));
    EXPECT_EQ(results[19], 2) << "the colour after 20 frames";
    EXPECT_EQ(results[20], 2);
    EXPECT_EQ(r.mem().read32(kBox + 208), 0x60010101u);

    // Bits 7 leave one edge short of open, so the fill is neither faded nor drawn.
    TypeParam shut{box(0, 0, 300, 100, 4).put8(kBox + 213, 0).put8(kBox + 212, 7)};
    EXPECT_EQ(TestFixture::call(shut), 0) << "an edge still closed: no fill";
    EXPECT_EQ(shut.mem().read32(kBox + 208), 0x80C8C8C8u);
    EXPECT_EQ(shut.mem().read64(kRectBuffer + 176) & 0x7FFF, 4u) << "only the four glow bars";
}

TYPED_TEST(Box, ModesTwoAndThreeGrowByTenTimesTheStep) {
    struct Case {
        std::uint8_t mode;
        std::int32_t step;
        std::array<float, 4> after_one;  // C0.x1 or x0, C2, C1 y, C3 y as they move
    };
    // All four edges grow together here, by 10 at step 1 and 20 at step 2. Mode 3 runs them from
    // the opposite ends: its top goes from 100 back to 80 where the top of mode 2 goes from 0 to
    // 10.
    for (const Case c : {Case{2, 1, {10, 90, 40, 10}}, Case{3, 2, {80, 20, 20, 30}}}) {
        SCOPED_TRACE(c.mode);
        TypeParam r{box(0, 0, 100, 50, c.mode)};
        TestFixture::frame_step(r, c.step);
        // The first call only sets the edges up; the second makes the one growth step that is
        // checked.
        TestFixture::call(r);
        TestFixture::call(r);
        if (c.mode == 2) {
            EXPECT_EQ(TestFixture::current(r, 0, 2), c.after_one[0]) << "top from its left end";
            EXPECT_EQ(TestFixture::current(r, 2, 2), c.after_one[1]) << "bottom from its right end";
            EXPECT_EQ(TestFixture::current(r, 1, 1), c.after_one[2]) << "right edge upward";
            EXPECT_EQ(TestFixture::current(r, 3, 1), c.after_one[3]) << "left edge downward";
        } else {
            EXPECT_EQ(TestFixture::current(r, 0, 0), c.after_one[0]) << "top from its right end";
            EXPECT_EQ(TestFixture::current(r, 2, 0), c.after_one[1]) << "bottom from its left end";
            EXPECT_EQ(TestFixture::current(r, 1, 3), c.after_one[2]) << "right edge downward";
            EXPECT_EQ(TestFixture::current(r, 3, 3), c.after_one[3]) << "left edge upward";
        }
        std::int32_t result = 0;
        // Stops at the first result other than 0. The 100 wide edges take ten steps in mode 2, one
        // of them already made, so twelve calls are enough to finish and start the fill.
        for (int k = 0; k < 12 && result == 0; ++k) result = TestFixture::call(r);
        EXPECT_EQ(r.mem().read8(kBox + 212), 15u);
        EXPECT_EQ(result, 1) << "the fill only once all four are open";
    }
}

TEST(FrontEndBox, RewindAndBoxFloats) {
    // The write position starts 96 bytes into the packet, so the rewind has something to undo.
    test::FrontUiRig r{box(0, 0, 10, 10, 0).put32(kLines + 4, kLineBuffer + 96)};
    FrontEnd fe = r.fe();
    fe.packet_rewind(kLines);
    EXPECT_EQ(r.mem().read32(kLines + 4), kLineBuffer);
    EXPECT_EQ(r.mem().read32(kLines), kLineBuffer);
    EXPECT_EQ(r.mem().read32(kLines + 8), 0u);
    fe.set_box_float(kBox, 36, 7.5f);
    EXPECT_EQ(fe.box_float(kBox, 36), 7.5f);
    // The index counts floats from the start of the box: 36 * 4 = 144.
    EXPECT_EQ(r.mem().read_float(kBox + 144), 7.5f);
}

}  // namespace
}  // namespace mr
