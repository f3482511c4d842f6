// The boot image screen over the minimal front end, frame by frame through the Game's frame step
// (whose fade machine runs after the screen), with the UI and sound booted as the top machine's
// boot state leaves them.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/frontend/sprites.hpp"
#include "game/machine/game_heap.hpp"
#include "tests/support/front_end_run.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace mr {
namespace {

using test::BootImageRow;
using test::FrontEndFiles;
using test::FrontEndRun;

constexpr std::uint32_t kState = 0x3A8328;
constexpr std::uint32_t kHoldCounter = 0x3A9340;
constexpr std::uint32_t kPacketWord = 0x3A9348;
constexpr std::uint32_t kHandleWord = 0x3A934C;
constexpr std::uint32_t kSpriteWord = 0x3A9350;
constexpr std::uint32_t kFade1Level = kEeFadeLevel + 4;  // fade channel 1
constexpr std::uint8_t kStreamStop = 6;
const std::string kBuiltMessage = "boot: image screen usr/ovo/tex/bootimg.tib (FUN_00126668(1))";

FrontEndFiles files_with(float hold, std::int32_t stream, std::uint32_t wait_for_cross = 0) {
    FrontEndFiles files;
    files.boot_image.hold_seconds = hold;
    files.boot_image.stream = stream;
    files.boot_image.wait_for_cross = wait_for_cross;
    return files;
}

// The screen as the only work of the top machine's frame, after the boot state has run.
struct Screen {
    FrontEndRun run;
    std::int32_t state_before = -1;  // the state in which the last frame ran
    bool done = false;

    explicit Screen(const FrontEndFiles& files, std::int32_t frame_step = 1) : run(files) {
        run.game->top_machine();  // heap, boot file, UI and sound
        run.fe().set_frame_step(frame_step);
        run.game->top_machine_frame = [this](Game& g) {
            state_before = static_cast<std::int32_t>(g.boot().read32(kState));
            done = FrontEnd::over(g.boot(), &g).boot_image_screen(1);
        };
    }
    std::int32_t state() const { return static_cast<std::int32_t>(run.boot().read32(kState)); }
    // Ticks until the state leaves `state` (at most `limit` ticks); the number of ticks.
    int ticks_in(std::int32_t state, int limit = 10000) {
        int n = 0;
        while (this->state() == state && n < limit) {
            run.tick();
            ++n;
        }
        return n;
    }
    bool stopped_with(std::uint32_t fade) const {
        for (const SoundRequest& r : run.game->sound_requests())
            if (r.kind == kStreamStop && r.param == fade) return true;
        return false;
    }
};

TEST(BootImageScreen, TimelineOfEachState) {
    const struct {
        std::int32_t frame_step;
        float hold;
        std::int32_t stream;
        std::array<int, 6> frames;  // build, fade in, hold, fade out, wait, release
    } cases[] = {
        {1, 0.0f, 0, {1, 60, 1, 60, 62, 1}},   // hold 0 s: one hold frame; the wait N + 2
        {1, 0.0f, -1, {1, 60, 1, 60, 2, 1}},   // no stream: two wait frames
        {1, 0.5f, -1, {1, 60, 31, 60, 2, 1}},  // trunc(60 x 0.5) + 1 hold frames
        {2, 1.0f, 1, {1, 30, 31, 30, 32, 1}},  // 30 frames a second
        {2, 0.1f, -1, {1, 30, 4, 30, 2, 1}},   // trunc(30 x 0.1) = 3 in single precision
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "step " << c.frame_step << ", hold " << c.hold << ", stream " << c.stream);
        Screen s(files_with(c.hold, c.stream), c.frame_step);
        std::array<int, 6> frames{};
        int ticks = 0;
        while (!s.done && ticks < 10000) {
            s.run.tick();
            ++ticks;
            ASSERT_GE(s.state_before, 0);
            ASSERT_LE(s.state_before, 5);
            ++frames[static_cast<std::size_t>(s.state_before)];
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(s.state_before, 5);  // true on the release frame only
    }
}

TEST(BootImageScreen, BuildsThePictureCentredAndQueuesItWhileItShows) {
    Screen s(files_with(0.0f, -1));
    BootImage& b = s.run.boot();
    s.run.tick();
    EXPECT_TRUE(s.run.has_message(kBuiltMessage));
    EXPECT_EQ(b.read16(kDrawQueueCounts + 2), 0);  // nothing queued in the build frame
    EXPECT_EQ(b.read32(kHoldCounter), 0u);

    const std::uint32_t sprite = b.read32(kSpriteWord);
    const std::uint32_t handle = b.read32(kHandleWord);
    const std::uint32_t packet = b.read32(kPacketWord);
    ASSERT_NE(sprite, 0u);
    ASSERT_NE(handle, 0u);
    ASSERT_NE(packet, 0u);
    // The 8 x 8 picture's centre at the 640 x 448 screen's centre.
    EXPECT_EQ(b.read16(sprite + 28), 64);
    EXPECT_EQ(b.read16(sprite + 30), 64);
    EXPECT_EQ(b.read16(sprite + 20), 320 * 16);
    EXPECT_EQ(b.read16(sprite + 22), 224 * 16);
    EXPECT_NE(b.read16(sprite + 18) & spriteflag::kAlphaBlend, 0);
    // The GS state: TEST_1, then ZBUF_1 with the Z format, in the chain's A+D pairs.
    const std::uint32_t start = b.read32(packet + kPacketStart);
    EXPECT_EQ(b.ee().read<std::uint64_t>(start + 40), gsreg::kTest1);
    EXPECT_EQ(b.ee().read<std::uint64_t>(start + 32), 0x3000Du);
    EXPECT_EQ(b.ee().read<std::uint64_t>(start + 56), gsreg::kZBuf1);
    EXPECT_EQ(b.ee().read<std::uint64_t>(start + 48), zbuf1_masked(b));

    // Fading in, holding and fading out, the frame queues the state, the upload and the picture.
    for (std::int32_t state : {1, 2, 3}) {
        while (s.state() == state - 1 || (s.state() == state && s.state_before != state)) s.run.tick();
        ASSERT_EQ(s.state_before, state);
        const std::vector<DrawQueueEntry> layer = DrawQueue::read_layer(b, 1);
        ASSERT_EQ(layer.size(), 3u) << state;
        EXPECT_EQ(layer[0].address, start);
        EXPECT_EQ(layer[0].kind, kDrawPackets);
        EXPECT_EQ(layer[1].address, b.read32(handle + 4));
        EXPECT_EQ(layer[1].kind, kDrawPackets);
        EXPECT_EQ(layer[2].address, sprite);
        EXPECT_EQ(layer[2].kind, kDrawSprite);
        for (const DrawQueueEntry& e : layer) EXPECT_EQ(e.priority, kDrawPriorityNormal);
    }
}

TEST(BootImageScreen, ReleasesEverythingAndBuildsAgainOnTheNextCall) {
    Screen s(files_with(0.0f, -1));
    BootImage& b = s.run.boot();
    const std::uint32_t free_before = b.heap.free_bytes();
    s.run.tick();
    EXPECT_LT(b.heap.free_bytes(), free_before);
    while (!s.done) s.run.tick();

    EXPECT_EQ(b.heap.free_bytes(), free_before);
    for (std::uint32_t word : {kSpriteWord, kHandleWord, kPacketWord, kState, kState + 4})
        EXPECT_EQ(b.read32(word), 0u) << std::hex << word;
    s.run.tick();
    EXPECT_EQ(s.state(), 1);
    int built = 0;
    for (const std::string& m : s.run.game->messages()) built += m == kBuiltMessage ? 1 : 0;
    EXPECT_EQ(built, 2);
}

TEST(BootImageScreen, WaitsForCrossHoweverLongAndStartStillSkips) {
    {
        Screen s(files_with(0.0f, -1, 1));
        s.ticks_in(0);
        s.ticks_in(1);
        for (int i = 0; i < 500; ++i) s.run.tick(pad_button::kCircle);
        EXPECT_EQ(s.state(), 2);
        s.run.tick(pad_button::kCross);
        EXPECT_EQ(s.state(), 3);
    }
    {
        Screen s(files_with(0.0f, -1, 1));
        s.ticks_in(0);
        s.ticks_in(1);
        for (int i = 0; i < 100; ++i) s.run.tick();
        s.run.tick(pad_button::kStart);
        EXPECT_EQ(s.state(), 5);
    }
}

TEST(BootImageScreen, StartInTheFadeInOrTheHoldBlacksTheScreenAndReleasesNextFrame) {
    for (std::int32_t start_in : {1, 2}) {
        SCOPED_TRACE(start_in);
        Screen s(files_with(10.0f, 0));
        s.run.tick();  // build; the stream starts
        if (start_in == 2) s.ticks_in(1);
        for (int i = 0; i < 5; ++i) s.run.tick();
        ASSERT_EQ(s.state(), start_in);
        ASSERT_NE(s.run.game->fe_stream_status(-1), 0);

        s.run.tick(pad_button::kStart);
        EXPECT_EQ(s.state(), 5);
        EXPECT_FALSE(s.done);
        EXPECT_EQ(s.run.boot().read_float(kFade1Level), 128.0f);  // black from the next frame on
        EXPECT_TRUE(s.stopped_with(0));
        EXPECT_FALSE(s.stopped_with(1));
        EXPECT_EQ(DrawQueue::read_layer(s.run.boot(), 1).size(), 3u);  // still drawn under the black

        s.run.tick(pad_button::kStart);
        EXPECT_TRUE(s.done);
        EXPECT_EQ(s.state(), 0);
    }
}

TEST(BootImageScreen, StartInTheFrameTheTimedHoldEndsIsNotHonoured) {
    Screen s(files_with(0.0f, 0));
    s.ticks_in(0);
    s.ticks_in(1);
    ASSERT_EQ(s.state(), 2);
    s.run.tick(pad_button::kStart);
    EXPECT_EQ(s.state_before, 2);
    EXPECT_EQ(s.state(), 3);
    EXPECT_TRUE(s.stopped_with(1));  // the fade-out's stop of every stream
    EXPECT_FALSE(s.stopped_with(0));
    // The fade-out runs its whole course.
    EXPECT_EQ(s.ticks_in(3), 60);
    EXPECT_EQ(s.state(), 4);
}

TEST(BootImageScreen, HoldTimesOutOfRangeSaturate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float hold;
        std::uint32_t counter;
    } cases[] = {
        {2.5f, 150},
        {nan, 0},
        {1e30f, 0x7FFFFFFFu},
        {-1e30f, 0x80000000u},
        {std::numeric_limits<float>::infinity(), 0x7FFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        Screen s(files_with(c.hold, -1));
        s.run.tick();
        EXPECT_EQ(s.run.boot().read32(kHoldCounter), c.counter);
    }
    // Not a number holds for one frame, as 0 s does.
    Screen s(files_with(nan, -1));
    s.ticks_in(0);
    s.ticks_in(1);
    EXPECT_EQ(s.ticks_in(2), 1);
}

TEST(BootImageScreen, SpriteCentreRoundsDownToAWholePixelIn16Bits) {
    FrontEndRun run;
    run.game->top_machine();
    BootImage& b = run.boot();
    const std::uint32_t sprite = b.alloc_zeroed(kSpriteSize, 16, 10);
    const struct {
        std::uint16_t width, height;
        std::uint16_t x, y;
    } cases[] = {
        {8, 8, 64, 64}, {9, 7, 64, 48}, {640, 448, 5120, 3584}, {0x2001, 0x1FFF, 0x0000, 0xFFF0},
        {1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        b.write16(sprite + 8, c.width);
        b.write16(sprite + 10, c.height);
        run.fe().sprite_centre_from_size(sprite);
        EXPECT_EQ(b.read16(sprite + 28), c.x) << c.width;
        EXPECT_EQ(b.read16(sprite + 30), c.y) << c.height;
    }
}

}  // namespace
}  // namespace mr
