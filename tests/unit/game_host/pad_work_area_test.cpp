// The front end's pad work areas, written by the Game's frame from the tick's pad reports.
#include "game/machine/pad_work_area.hpp"

#include "game/frontend/game.hpp"
#include "game/machine/ee_ram.hpp"
#include "tests/unit/game_host/game_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace mr {
namespace {

using namespace pad_area;

// Both areas follow pad 0, and the button test below expects the same words in each. The area
// kPadWorkAreaSize bytes after each one is checked as well and stays neutral.
constexpr std::uint32_t kArea0 = kPadWorkAreaFirst;
constexpr std::uint32_t kArea1 = kPadWorkAreaSecond;

// Byte 1 tells the kind of pad, and 0x41 marks a digital one. The frame answers such a report with
// neutral areas, even when it has buttons held.
PadReport digital_report(std::uint16_t buttons) {
    PadReport r = make_pad_report(buttons, 0x80, 0x80, 0x80, 0x80);
    r.bytes[1] = 0x41;
    return r;
}

// A Game whose front end runs at the given frame step, with the game's stick constants in place
// and pad 0's areas made neutral by one digital frame.
struct PadGame {
    // The order of these members matters: game and b are references into f, so f has to be built
    // first.
    test::GameFixture f;
    Game& game = *f.game;
    BootImage& b = game.boot();

    explicit PadGame(std::int32_t frame_step = 1) {
        b.write32(kEeFrameStep, static_cast<std::uint32_t>(frame_step));
        b.write_float(kEeStickDivisorX, 1000.0f);
        b.write_float(kEeStickDivisorY, 1000.0f);
        // The constant is a double and is stored by its bit pattern in 64 bits, while the stick
        // divisors are single floats.
        b.ee().write<std::uint64_t>(kEeRadiansToDegrees,
                                    std::bit_cast<std::uint64_t>(180.0 / std::numbers::pi));
        frame(digital_report(0));
    }
    // The report must be set before the tick that reads it. One call is one frame of the timing
    // counted in the tests below.
    void frame(const PadReport& r) {
        game.set_pad(0, r);
        game.tick();
    }
    // The sticks are centred, so only the button words can change. The report is not a digital
    // one, since that would reset the areas.
    void buttons(std::uint16_t held) { frame(make_pad_report(held, 0x80, 0x80, 0x80, 0x80)); }
    std::uint16_t u16(std::uint32_t area, std::uint32_t field) const { return b.read16(area + field); }
    std::int16_t s16(std::uint32_t area, std::uint32_t field) const {
        return static_cast<std::int16_t>(b.read16(area + field));
    }
    std::vector<std::uint8_t> bytes(std::uint32_t area) const {
        const auto s = b.ee().span(area, kPadWorkAreaSize);
        return {s.begin(), s.end()};
    }
};

// Made in a separate image without a Game, so that the comparison does not depend on what a tick
// has written.
std::vector<std::uint8_t> neutral_area() {
    std::vector<std::uint8_t> image = new_ee_image();
    const EeView ee = EeView::over(image.data());
    make_pad_work_area_neutral(ee, kArea0);
    const auto s = ee.span(kArea0, kPadWorkAreaSize);
    return {s.begin(), s.end()};
}

// The two 8s are the low bytes of 16-bit sector counts. The 0xFF bytes from 0x38 to 0x4B make ten
// 16-bit values of -1, which stands for no direction.
TEST(PadWorkArea, NeutralAreaHoldsSectorCountsAndCentredDirections) {
    std::vector<std::uint8_t> expected(kPadWorkAreaSize, 0);
    expected[0x34] = expected[0x36] = 8;
    for (std::size_t at = 0x38; at <= 0x4B; ++at) expected[at] = 0xFF;
    EXPECT_EQ(neutral_area(), expected);
}

// The delays are counted in units of the frame step: a word starts on the first frame whose number
// times the step reaches 17, 76 or 20. At step 2 that is frame 9 (18), frame 38 (76) and frame 10
// (20), and the repeat period of 4 becomes 2 frames. Step 0 behaves as step 1.
TEST(PadWorkArea, HeldButtonTimingFollowsTheFrameStep) {
    const struct {
        std::int32_t step;
        int held_from;  // repeat-start gives held from this frame on
        int long_from;
        int first_repeat, period;
    } cases[] = {{1, 17, 76, 20, 4}, {2, 9, 38, 10, 2}, {0, 17, 76, 20, 4}};
    constexpr std::uint16_t kCross = pad_button::kCross;
    for (const auto& c : cases) {
        PadGame g(c.step);
        for (int frame = 1; frame <= 90; ++frame) {
            g.buttons(kCross);
            // At step 1 the repeat comes on frame 1 and then on 20, 24, 28 and so on, with nothing
            // from 2 to 19.
            const bool repeat =
                frame == 1 || (frame >= c.first_repeat && (frame - c.first_repeat) % c.period == 0);
            for (const std::uint32_t area : {kArea0, kArea1}) {
                SCOPED_TRACE("step " + std::to_string(c.step) + " frame " + std::to_string(frame));
                EXPECT_EQ(g.u16(area, kHeld), kCross);
                EXPECT_EQ(g.u16(area, kPressed), frame == 1 ? kCross : 0);
                EXPECT_EQ(g.u16(area, kRepeatStart), frame == 1 || frame >= c.held_from ? kCross : 0);
                EXPECT_EQ(g.u16(area, kLongHold), frame >= c.long_from ? kCross : 0);
                EXPECT_EQ(g.u16(area, kRepeat), repeat ? kCross : 0);
                EXPECT_EQ(g.u16(area, kPrevious), frame == 1 ? 0 : kCross);
            }
        }
        // A change of buttons starts the timing again.
        g.buttons(kCross | pad_button::kUp);
        // Cross is still down but is not newly pressed, so only Up shows in these words; the long
        // hold that Cross had built up is lost.
        EXPECT_EQ(g.u16(kArea0, kPressed), pad_button::kUp);
        EXPECT_EQ(g.u16(kArea0, kRepeatStart), pad_button::kUp);
        EXPECT_EQ(g.u16(kArea0, kLongHold), 0);
        EXPECT_EQ(g.u16(kArea0, kRepeat), pad_button::kUp);
    }
}

// A first press arms its button, and a second press of it within the window gives the word for
// that frame alone. In the second row Circle neither fires nor disarms Cross, which still gives
// its word on frame 5.
TEST(PadWorkArea, DoublePressWithinTheWindowGivesItsWordForOneFrame) {
    constexpr std::uint16_t X = pad_button::kCross, O = pad_button::kCircle;
    const struct {
        const char* what;
        std::vector<std::uint16_t> held;     // per frame
        std::vector<std::uint16_t> double_;  // the double-press word per frame
    } cases[] = {
        {"press, release, press", {X, 0, X, X, 0}, {0, 0, X, 0, 0}},
        {"a different button, then the armed one", {X, 0, O, 0, X, 0}, {0, 0, 0, 0, X, 0}},
        {"held through, no second press", {X, X, X, X}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        PadGame g;
        for (std::size_t i = 0; i < c.held.size(); ++i) {
            g.buttons(c.held[i]);
            EXPECT_EQ(g.u16(kArea0, kDoublePress), c.double_[i]) << c.what << ", frame " << i + 1;
        }
    }

    // The window runs out after 20 frames: the second press arms again instead.
    PadGame g;
    // The late press gives nothing itself but opens a new window, so the release and press after
    // it count as a double press.
    g.buttons(X);
    for (int i = 0; i < 21; ++i) g.buttons(0);
    g.buttons(X);
    EXPECT_EQ(g.u16(kArea0, kDoublePress), 0);
    g.buttons(0);
    g.buttons(X);
    EXPECT_EQ(g.u16(kArea0, kDoublePress), X);
}

TEST(PadWorkArea, DigitalPadZeroAndPadOneStayNeutral) {
    PadGame g;
    g.game.set_pad(1, make_pad_report(pad_button::kStart, 0, 0, 255, 255));
    g.frame(make_pad_report(pad_button::kCross, 255, 0, 0, 255));
    // Both areas have to differ from neutral first; otherwise the check after the digital frame
    // would pass without any reset having happened.
    ASSERT_NE(g.bytes(kArea0), neutral_area());
    ASSERT_NE(g.bytes(kArea1), neutral_area());

    g.frame(digital_report(pad_button::kCross));
    for (const std::uint32_t area : {kArea0, kArea1, kArea0 + kPadWorkAreaSize, kArea1 + kPadWorkAreaSize})
        EXPECT_EQ(g.bytes(area), neutral_area()) << std::hex << area;
}

// The area groups the sticks by axis, left X, right X, left Y, right Y, whereas make_pad_report
// takes them stick by stick. The twelve pressures come from the report's bytes 8 to 19.
TEST(PadWorkArea, RawSticksAndPressuresAreCopied) {
    PadGame g;
    PadReport r = make_pad_report(pad_button::kCross | pad_button::kR2, 11, 22, 33, 44);
    g.frame(r);
    EXPECT_EQ(g.b.read8(kArea0 + kRawSticks + 0), 11);  // left X
    EXPECT_EQ(g.b.read8(kArea0 + kRawSticks + 1), 33);  // right X
    EXPECT_EQ(g.b.read8(kArea0 + kRawSticks + 2), 22);  // left Y
    EXPECT_EQ(g.b.read8(kArea0 + kRawSticks + 3), 44);  // right Y
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(g.b.read8(kArea0 + kPressures + i), r.bytes[8 + i]) << i;
}

// Left stick bytes for an angle in degrees from the right toward up, at full deflection.
std::pair<std::uint8_t, std::uint8_t> stick_at(int degrees) {
    // The Y byte gets smaller as the stick goes up, hence the minus before the sine. Straight up,
    // 90 degrees, gives x 128 and y 1.
    const double a = degrees * std::numbers::pi / 180.0;
    return {static_cast<std::uint8_t>(std::lround(128 + 127 * std::cos(a))),
            static_cast<std::uint8_t>(std::lround(128 - 127 * std::sin(a)))};
}

// Eight sectors of 45 degrees are numbered from 0 at the right, so 135 degrees is sector 3. A new
// Game for each angle keeps earlier pushes out of the result.
TEST(PadWorkArea, StickDirectionsCountFromTheRightTowardUp) {
    for (int k = 0; k < 8; ++k) {
        PadGame g;
        const int degrees = 45 * k;
        const auto [x, y] = stick_at(degrees);
        g.frame(make_pad_report(0, x, y, 0x80, 0x80));
        EXPECT_EQ(g.s16(kArea0, kDirection), k) << degrees;
        EXPECT_EQ(g.s16(kArea0, kDirection + 2), -1) << "right stick centred";
        EXPECT_NEAR(g.b.read_float(kArea0 + kAngle), degrees, 0.01) << degrees;
        EXPECT_GE(g.b.read_float(kArea0 + kLength), 3.0f);
        // The right stick reads bytes 4 and 5.
        g.frame(make_pad_report(0, 0x80, 0x80, x, y));
        EXPECT_EQ(g.s16(kArea0, kDirection + 2), k) << degrees;
        EXPECT_EQ(g.s16(kArea0, kDirection), -1);
    }
}

// The rows fit an axis that loses 37 from its distance to the centre, squares the rest and divides
// by the divisor of 1000. A distance of 47 gives 10 * 10 / 1000 = 0.1, and 127 gives 90 * 90 /
// 1000 = 8.1, which is limited to 8. The sign follows the side.
TEST(PadWorkArea, CentredAndDeadZoneSticks) {
    const struct {
        std::uint8_t x;
        float axis;
    } cases[] = {{128, 0.0f},      {128 + 36, 0.0f}, {128 - 36, 0.0f}, {128 + 37, 0.0f},
                 {128 - 37, 0.0f}, {255, 8.0f},      {0, -8.0f},       {128 + 47, 0.1f}};
    for (const auto& c : cases) {
        PadGame g;
        g.frame(make_pad_report(0, c.x, 0x80, 0x80, 0x80));
        EXPECT_FLOAT_EQ(g.b.read_float(kArea0 + kAxisX), c.axis) << int{c.x};
        EXPECT_EQ(g.b.read_float(kArea0 + kAxisY), 0.0f);
        if (c.axis == 0.0f) {
            EXPECT_EQ(g.b.read_float(kArea0 + kLength), 0.0f);
            EXPECT_EQ(g.s16(kArea0, kDirection), -1);
            EXPECT_EQ(g.b.read_float(kArea0 + kAngle), 0.0f);
        }
    }
}

TEST(PadWorkArea, ADamagedDegreesConstantEndsTheAngleWrap) {
    // Adding or taking 360 no longer changes an infinite or very large angle: the frame still ends,
    // and the direction is still one of the eight sectors.
    for (const double constant : {HUGE_VAL, -HUGE_VAL, 1.0e30}) {
        PadGame g;
        g.b.ee().write<std::uint64_t>(kEeRadiansToDegrees, std::bit_cast<std::uint64_t>(constant));
        // The stick points up because right would be angle 0, and zero times infinity is not a
        // number rather than infinite.
        g.frame(make_pad_report(0, 0x80, 0, 0x80, 0x80));
        const std::int16_t direction = g.s16(kArea0, kDirection);
        EXPECT_GE(direction, 0) << constant;
        EXPECT_LT(direction, 8) << constant;
    }
}

// Direction 0 is right and -1 is none. A push counts as new only on the frame the stick leaves the
// centre, so holding it on frame 2 gives -1, and the second push on frame 4 gives both the new and
// the double push.
TEST(PadWorkArea, StickPushedTwiceFromTheCentreGivesADoublePush) {
    PadGame g;
    const PadReport right = make_pad_report(0, 255, 0x80, 0x80, 0x80);
    const PadReport centre = make_pad_report(0, 0x80, 0x80, 0x80, 0x80);
    const struct {
        const PadReport* report;
        std::int16_t direction, newly, double_push;
    } frames[] = {
        {&right, 0, 0, -1}, {&right, 0, -1, -1}, {&centre, -1, -1, -1},
        {&right, 0, 0, 0},  {&right, 0, -1, -1},
    };
    int n = 0;
    for (const auto& f : frames) {
        g.frame(*f.report);
        ++n;
        EXPECT_EQ(g.s16(kArea0, kDirection), f.direction) << n;
        EXPECT_EQ(g.s16(kArea0, kNewlyPushed), f.newly) << n;
        EXPECT_EQ(g.s16(kArea0, kDoublePush), f.double_push) << n;
    }
    // The previous direction is the one of the frame before, so the push held over the last two
    // frames leaves 0 here.
    EXPECT_EQ(g.s16(kArea0, kPreviousDirection), 0);
}

// Up is 90 degrees and so sector 2. The word shows it on the first frame, is -1 for frames 2 to
// 15, and shows it on every frame from 16 on.
TEST(PadWorkArea, StickHeldInADirectionRepeatsAfterTheHoldDelay) {
    PadGame g;
    const PadReport up = make_pad_report(0, 0x80, 0, 0x80, 0x80);
    for (int frame = 1; frame <= 20; ++frame) {
        g.frame(up);
        // The direction's own counter starts at 1, so the repeat starts a frame before the buttons'.
        EXPECT_EQ(g.s16(kArea0, kStickRepeatStart), frame == 1 || frame >= 16 ? 2 : -1) << frame;
    }
}

}  // namespace
}  // namespace mr
