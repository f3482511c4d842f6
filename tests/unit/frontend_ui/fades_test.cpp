/*
 * Checks the front end's fades, screen transitions and line slides through the EE memory they
 * write and the state they reach as the game ticks. The table of FadeCase entries pairs an action
 * with a check, and one fixture runs each pair on a newly built game. Separate tests cover when a
 * fade counts as done, which depends on the fade level and on transition channel 1, and the
 * per-line offsets of the slides. Game data has to be patched before the game is built from it;
 * the tests then start a fade or transition and tick to move it on.
 */
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/machine/ee_float.hpp"

#include "tests/support/front_end_machine.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using mr::BootImage;
using mr::FrontEnd;
using mr::GameOptions;
using mr::test::FrontEndData;
using mr::test::FrontEndGame;

// Fade channel c: level, target, step (f32) at + 4c, frames (s16) at + 2c.
constexpr std::uint32_t kLevel = 0x3A81F8, kTarget = 0x3A8200, kStep = 0x3A8208, kFrames = 0x3A8210;
// Transition channel c: frames and kind (s16) at + 2c.
constexpr std::uint32_t kTransFrames = 0x3A8298, kTransKind = 0x3A82A0;
constexpr std::uint32_t kKindRow = 0x2F0C80;  // + 12 x kind; +8 holds
// Tables with 4 bytes per screen line. An offset entry is a pair of 16-bit values, horizontal at
// +0 and vertical at +2; positions and speeds are floats.
constexpr std::uint32_t kOffsets = 0x2F0280, kPositions = 0x1ED0980, kSpeeds = 0x1ECFF80;
// Read as 64 bits; zero means that no slide is prepared or that the last one has run out.
constexpr std::uint32_t kSlideFrames = 0x3A92B0;
constexpr std::uint32_t kMissionNumber = 0x313E54;

// A copy taken when fade() is called. Call it again after a tick to see new values.
struct Channel {
    float level, target, step;
    std::int16_t frames;
};
Channel fade(const BootImage& b, std::uint32_t c) {
    return {b.read_float(kLevel + 4 * c), b.read_float(kTarget + 4 * c), b.read_float(kStep + 4 * c),
            static_cast<std::int16_t>(b.read16(kFrames + 2 * c))};
}
struct Transition {
    std::int16_t kind, frames;
};
Transition transition(const BootImage& b, std::uint32_t c) {
    return {static_cast<std::int16_t>(b.read16(kTransKind + 2 * c)),
            static_cast<std::int16_t>(b.read16(kTransFrames + 2 * c))};
}

// Gives the expected step with the EE's own division, because a quotient such as 128 / 120 is
// inexact and the host may round it differently, while the tests compare for exact equality. The
// scope object must stay alive while ee_div runs.
float ee_quotient(float a, float b) {
    mr::EeFpuScope fpu;
    return mr::ee_div(a, b);
}

// Compared as a whole string with the game's notes, so the wording must match exactly.
const std::string kNote9 =
    "FUN_00120900 screen transition effect kind 9 (framebuffer effect, table 0x2F0C80) not simulated";

struct FadeCase {
    const char* what;
    // Applied with set_frame_step before the action. Fade lengths follow it: the same fade takes
    // 120 frames at step 1 and 60 at step 2.
    std::int32_t frame_step = 1;
    // Selects the chapter, which in turn selects the transition kind: screen_fade(0, 0) gives kind
    // 2 for mission 30 and kind 6 for mission 45.
    std::uint16_t mission = 1;
    bool message_scenes = true;
    std::function<void(const FrontEnd&)> act;
    // May tick the game itself, so one case can check both the state right after the action and
    // the state some frames later.
    std::function<void(FrontEndGame&)> check;
};

// Cases are named by their text, not by their bytes, so test names stay the same from run to run.
void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.what; }

class Fades : public ::testing::TestWithParam<FadeCase> {};

TEST_P(Fades, EdgeCases) {
    const FadeCase& c = GetParam();
    SCOPED_TRACE(c.what);
    FrontEndData data;
    data.put16(kMissionNumber, c.mission);
    data.put8(kKindRow + 12 * 3 + 8, 1);  // kind 3's last picture holds
    GameOptions options;
    options.message_scenes = c.message_scenes;
    FrontEndGame g(data, options);
    g.fe().set_frame_step(c.frame_step);
    // A level that none of the fades here starts from or ends at, so finding 77 later proves that
    // channel 1 was not touched.
    g.boot().write_float(kLevel + 4, 77.0f);  // channel 1's level before the case
    c.act(g.fe());
    c.check(g);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fades,
    ::testing::Values(
        FadeCase{"fade_in (0, 0) is a one-frame fade", 1, 1, true,
                 [](const FrontEnd& fe) { fe.fade_in(0, 0); },
                 [](FrontEndGame& g) {
                     // A length of 0 is taken as 1, which avoids a division by zero: the step is
                     // (0 - 128) / 1 = -128 and a single tick brings the level to 0.
                     const Channel f = fade(g.boot(), 0);
                     EXPECT_EQ(f.level, 128.0f);
                     EXPECT_EQ(f.frames, 1);
                     EXPECT_EQ(f.step, -128.0f);
                     g.game->tick();
                     EXPECT_EQ(fade(g.boot(), 0).level, 0.0f);
                     EXPECT_EQ(fade(g.boot(), 0).frames, 0);
                 }},
        FadeCase{"screen_fade (1, 1) at 60 frames a second", 1, 1, true,
                 [](const FrontEnd& fe) { fe.screen_fade(1, 1); },
                 [](FrontEndGame& g) {
                     const Channel f = fade(g.boot(), 1);
                     EXPECT_EQ(f.level, 0.0f);
                     EXPECT_EQ(f.target, 128.0f);
                     EXPECT_EQ(f.frames, 120);
                     EXPECT_EQ(f.step, ee_quotient(128.0f, 120.0f));
                     EXPECT_EQ(transition(g.boot(), 1).kind, 5);
                     EXPECT_EQ(transition(g.boot(), 1).frames, 120);
                     // Adding a rounded step 120 times need not come to exactly 128, yet the level
                     // must end on the target exactly.
                     for (int i = 0; i < 120; ++i) g.game->tick();
                     EXPECT_EQ(fade(g.boot(), 1).level, 128.0f);
                     // The row of kind 5 does not hold, so the finished transition reports 0
                     // instead of 1.
                     EXPECT_EQ(g.fe().transition_state(1), 0);
                 }},
        FadeCase{"screen_fade (1, 1) at 30 frames a second", 2, 1, true,
                 [](const FrontEnd& fe) { fe.screen_fade(1, 1); },
                 [](FrontEndGame& g) {
                     // Half the frames at half the rate: 120 / 60 and 60 / 30 are both two
                     // seconds.
                     EXPECT_EQ(fade(g.boot(), 1).frames, 60);
                     EXPECT_EQ(fade(g.boot(), 1).step, ee_quotient(128.0f, 60.0f));
                     EXPECT_EQ(transition(g.boot(), 1).kind, 5);
                     EXPECT_EQ(transition(g.boot(), 1).frames, 60);
                 }},
        FadeCase{"screen_fade (0, 0) in chapter 2", 1, 45, true,
                 [](const FrontEnd& fe) { fe.screen_fade(0, 0); },
                 [](FrontEndGame& g) {
                     // Direction 0 runs the other way, from 128 down to 0, and takes 60 frames
                     // where direction 1 took 120.
                     const Channel f = fade(g.boot(), 1);
                     EXPECT_EQ(f.level, 128.0f);
                     EXPECT_EQ(f.target, 0.0f);
                     EXPECT_EQ(f.frames, 60);
                     EXPECT_EQ(f.step, ee_quotient(-128.0f, 60.0f));
                     EXPECT_EQ(transition(g.boot(), 1).kind, 6);
                     EXPECT_EQ(transition(g.boot(), 1).frames, 60);
                 }},
        FadeCase{"screen_fade (0, 0) in chapter 1", 1, 30, true,
                 [](const FrontEnd& fe) { fe.screen_fade(0, 0); },
                 [](FrontEndGame& g) { EXPECT_EQ(transition(g.boot(), 1).kind, 2); }},
        FadeCase{"screen_fade (-1, any type) slides in one frame", 1, 1, true,
                 [](const FrontEnd& fe) { fe.screen_fade(-1, 7); },
                 [](FrontEndGame& g) {
                     // Direction -1 starts a transition without a fade: the type 7 has no effect
                     // on the kind, and the level of channel 1 keeps its earlier value.
                     EXPECT_EQ(transition(g.boot(), 1).kind, 2);
                     EXPECT_EQ(transition(g.boot(), 1).frames, 1);
                     EXPECT_EQ(fade(g.boot(), 1).level, 77.0f);
                 }},
        FadeCase{"screen_fade of another direction does nothing", 1, 1, true,
                 [](const FrontEnd& fe) { fe.screen_fade(2, 1); },
                 [](FrontEndGame& g) {
                     EXPECT_EQ(transition(g.boot(), 1).kind, 0);
                     EXPECT_EQ(fade(g.boot(), 1).level, 77.0f);
                 }},
        FadeCase{"kind 25 stores kind 20", 1, 1, true,
                 [](const FrontEnd& fe) { fe.screen_transition(10, 25, 0); },
                 [](FrontEndGame& g) {
                     EXPECT_EQ(transition(g.boot(), 0).kind, 20);
                     EXPECT_EQ(transition(g.boot(), 0).frames, 10);
                 }},
        FadeCase{"kind -3 clears the channel", 1, 1, true,
                 [](const FrontEnd& fe) {
                     // Starts a transition first, so that the clear has a kind and a frame count
                     // to remove.
                     fe.screen_transition(10, 4, 0);
                     fe.screen_transition(10, -3, 0);
                 },
                 [](FrontEndGame& g) {
                     EXPECT_EQ(transition(g.boot(), 0).kind, 0);
                     EXPECT_EQ(transition(g.boot(), 0).frames, 0);
                     EXPECT_EQ(g.fe().transition_state(0), 0);
                 }},
        FadeCase{"kind 9 is stored, not drawn, noted once", 1, 1, true,
                 [](const FrontEnd& fe) {
                     // Called twice so that a repeated note would show up as a count of 2.
                     fe.screen_transition(3, 9, 0);
                     fe.screen_transition(3, 9, 0);
                 },
                 [](FrontEndGame& g) {
                     EXPECT_EQ(transition(g.boot(), 0).kind, 9);
                     EXPECT_EQ(g.boot().ee().read<std::uint64_t>(kSlideFrames), 0u);  // no slide prepared
                     EXPECT_EQ(std::count(g.game->notes().begin(), g.game->notes().end(), kNote9), 1);
                     // Three ticks use up the three frames: the count runs down even though no
                     // line is moved.
                     for (int i = 0; i < 3; ++i) g.game->tick();
                     EXPECT_EQ(transition(g.boot(), 0).frames, 0);
                     EXPECT_EQ(g.game->transition(0).stepped, 0);
                 }},
        FadeCase{"with the message-scene switch off a kind-3 transition counts but moves no line", 1, 1,
                 false, [](const FrontEnd& fe) { fe.screen_transition(2, 3, 0); },
                 [](FrontEndGame& g) {
                     // transition_state returns 2 while frames remain, 1 when they have run out on
                     // a kind whose row holds, and 0 otherwise. With two frames the state is 2
                     // after the first tick and 1 after the second.
                     EXPECT_EQ(g.fe().transition_state(0), 2);
                     EXPECT_EQ(g.boot().ee().read<std::uint64_t>(kSlideFrames), 0u);
                     g.game->tick();
                     EXPECT_EQ(g.fe().transition_state(0), 2);
                     EXPECT_EQ(g.game->transition(0).stepped, 0);
                     g.game->tick();
                     EXPECT_EQ(g.fe().transition_state(0), 1);  // the row holds
                     g.game->tick();
                     EXPECT_EQ(g.game->transition(0).holding, 0);  // the 2D layer draws no slide
                     for (std::uint32_t i = 0; i < 448; ++i)
                         ASSERT_EQ(g.boot().read32(kOffsets + 4 * i), 0u) << i;
                 }},
        FadeCase{"set_frame_step (0) is step 1", 2, 1, true, [](const FrontEnd& fe) { fe.set_frame_step(0); },
                 [](FrontEndGame& g) {
                     // The case starts at step 2, so a call that merely ignored 0 would leave 2
                     // and 30 here, not 1 and 60.
                     for (std::uint32_t a : {0x3A8048u, 0x3A804Cu}) EXPECT_EQ(g.boot().read32(a), 1u);
                     for (std::uint32_t a : {0x3A803Cu, 0x3A8040u, 0x3A8044u})
                         EXPECT_EQ(g.boot().read32(a), 60u);
                 }},
        FadeCase{"set_frame_step (3) gives 20 frames a second", 1, 1, true,
                 [](const FrontEnd& fe) { fe.set_frame_step(0x103); },  // the low byte counts
                 [](FrontEndGame& g) {
                     // 0x103 & 0xFF = 3, and 60 / 3 = 20 frames a second.
                     for (std::uint32_t a : {0x3A8048u, 0x3A804Cu}) EXPECT_EQ(g.boot().read32(a), 3u);
                     for (std::uint32_t a : {0x3A803Cu, 0x3A8040u, 0x3A8044u})
                         EXPECT_EQ(g.boot().read32(a), 20u);
                     EXPECT_EQ(g.game->tick_rate(), 20);
                 }}));

TEST(FadeDone, WaitsForTheFadeAndAHoldingTransition) {
    FrontEndData data;
    data.put8(kKindRow + 12 * 3 + 8, 1);
    FrontEndGame g(data);
    const FrontEnd fe = g.fe();
    fe.screen_fade(1, 0);  // chapter 0: kind 3 over 120 frames, which holds
    EXPECT_FALSE(fe.fade_done(1));
    // One tick short of the 120 frames, to pin the exact frame on which the fade becomes done.
    for (int i = 0; i < 119; ++i) g.game->tick();
    EXPECT_FALSE(fe.fade_done(1));
    g.game->tick();
    EXPECT_TRUE(fe.fade_done(1));
    // The screen is black now, so the fade to black is done while the one from black is not. A
    // direction other than 0 or 1, such as 5, counts as done at once.
    EXPECT_FALSE(fe.fade_done(0));
    EXPECT_TRUE(fe.fade_done(5));
    g.game->tick();
    EXPECT_EQ(g.game->transition(1).holding, 1);

    // Kind 5 does not hold: the fade to black never counts as done.
    fe.screen_fade(1, 1);
    // Ten ticks more than the fade needs, so that being unfinished cannot explain the result. The
    // level state 1 confirms full black, which leaves the non-holding transition as the reason for
    // the false below.
    for (int i = 0; i < 130; ++i) g.game->tick();
    EXPECT_EQ(fe.fade_level_state(1), 1);
    EXPECT_FALSE(fe.fade_done(1));

    fe.screen_fade(0, 1);
    EXPECT_FALSE(fe.fade_done(0));
    for (int i = 0; i < 60; ++i) g.game->tick();
    EXPECT_TRUE(fe.fade_done(0));

    // The reset leaves channel 1 fully black, gives channel 0 one frame to run and clears the
    // transition on channel 1.
    fe.fades_reset();
    EXPECT_EQ(fade(g.boot(), 1).level, 128.0f);
    EXPECT_EQ(fade(g.boot(), 0).frames, 1);
    EXPECT_EQ(transition(g.boot(), 1).kind, 0);
}

// Waiting to come out of black also waits for screen-transition channel 1 (running, or finished
// on a kind whose last picture holds), and only for that channel. Kind 9 is a transition the front
// end only counts frames for; its row is made to hold where the case says so.
TEST(FadeDone, FromBlackWaitsForTransitionChannelOne) {
    struct Case {
        const char* what;
        std::int32_t channel;
        // Sets the hold byte in the row of kind 9, which is clear by default.
        bool holds;
        bool run_out;  // tick until the transition's frames are used up
        std::int32_t state;
        bool done;
    };
    const Case cases[] = {
        {"channel 1 running", 1, false, false, 2, false},
        {"channel 1 finished, holding", 1, true, true, 1, false},
        {"channel 1 finished, not holding", 1, false, true, 0, true},
        {"channel 0 running", 0, false, false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrontEndData data;
        // Has to precede the construction of the game, which takes its memory from this data.
        if (c.holds) data.put8(kKindRow + 12 * 9 + 8, 1);
        FrontEndGame g(data);
        const FrontEnd fe = g.fe();
        // Brings the level to 0 first and asserts that the fade is done, so that a false answer
        // further down can come only from the transition started next.
        fe.screen_fade(0, 1);
        for (int i = 0; i < 60; ++i) g.game->tick();
        ASSERT_EQ(fe.fade_level_state(1), 0);
        ASSERT_TRUE(fe.fade_done(0)) << "the fade from black alone is over";
        fe.screen_transition(30, 9, c.channel);
        // Stops as soon as the state leaves 2, normally after 30 ticks. The limit of 40 turns a
        // transition that never ends into a failed assertion instead of an endless loop. Cases
        // without run_out skip the loop and are checked while still running.
        for (int i = 0; c.run_out && i < 40 && fe.transition_state(c.channel) == 2; ++i) g.game->tick();
        ASSERT_EQ(fe.transition_state(c.channel), c.state);
        EXPECT_EQ(fe.fade_level_state(1), 0);
        EXPECT_EQ(fe.fade_done(0), c.done);
    }
}

TEST(LineSlide, OneFrameLeavesEveryLineInPlace) {
    // Kinds 1 to 4 move lines horizontally and 5 to 8 vertically, with the same four patterns:
    // kind 6 is pattern 2 turned vertical.
    for (std::int32_t kind = 1; kind <= 8; ++kind) {
        SCOPED_TRACE(kind);
        FrontEndGame g;
        const FrontEnd fe = g.fe();
        BootImage& b = g.boot();
        fe.screen_transition(1, kind, 0);
        const bool horizontal = kind < 5;
        const std::int32_t pattern = horizontal ? kind : kind - 4;
        const float sign = pattern == 1 || pattern == 4 ? 1.0f : -1.0f;
        // A one-frame slide gets the largest finite float as its speed, since the EE's
        // floating-point unit has no infinity. Patterns 1 and 4 have it positive, 2 and 3
        // negative.
        for (std::uint32_t i = 0; i < 448; ++i)
            ASSERT_EQ(b.read_float(kSpeeds + 4 * i), sign * 3.4028235e38f) << i;
        g.game->tick();
        EXPECT_EQ(g.game->transition(0).stepped, 1);
        // Kinds 4 and 8 end at -1, the others at 0.
        const std::int16_t expected = pattern == 4 ? -1 : 0;
        for (std::uint32_t i = 0; i < 448; ++i) {
            const std::uint32_t at = kOffsets + 4 * i;
            // The offset along the slide's axis is checked first, then the other half of the pair,
            // which must stay 0.
            ASSERT_EQ(static_cast<std::int16_t>(b.read16(at + (horizontal ? 0 : 2))), expected) << i;
            ASSERT_EQ(b.read16(at + (horizontal ? 2 : 0)), 0) << i;
        }
        g.game->tick();  // the flags are the last frame's only
        EXPECT_EQ(g.game->transition(0).stepped, 0);
    }
}

TEST(LineSlide, SixtyFramesSlideOutThroughTheSameBitsEverywhere) {
    FrontEndData data;
    // Gives the slide 640 lines, where the other tests here check 448, and a final offset of 640.
    data.screen(640, 640);
    FrontEndGame g(data);
    BootImage& b = g.boot();
    // Fixed because the digest below can repeat only if the generator starts from the same state.
    b.write32(0x3A7E80, 12345);  // the generator seed
    g.fe().screen_transition(60, 1, 0);
    // 64-bit FNV-1a: start from the offset basis, then for each byte XOR it in and multiply by the
    // prime. The result depends on order, so swapped lines or frames change it too.
    std::uint64_t digest = 0xCBF29CE484222325ull;
    for (int frame = 0; frame < 60; ++frame) {
        g.game->tick();
        for (std::uint32_t i = 0; i < 640; ++i) {
            // Takes the raw bits, not the float value, so that a difference in the last bit, or
            // between 0 and -0, is caught.
            const std::uint32_t bits = b.read32(kPositions + 4 * i);
            // Shifting the bytes out from lowest to highest makes the digest independent of the
            // host's byte order.
            for (int k = 0; k < 4; ++k) digest = (digest ^ ((bits >> (8 * k)) & 0xFF)) * 0x100000001B3ull;
        }
    }
    // Every line has left the screen to the right and rests at the highest offset.
    for (std::uint32_t i = 0; i < 640; ++i) ASSERT_EQ(b.read16(kOffsets + 4 * i), 640) << i;
    EXPECT_EQ(b.ee().read<std::uint64_t>(kSlideFrames), 0u);
    // The positions of every frame, as the EE arithmetic gives them natively and under Wine alike.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    // Compared as text so that a failure prints the new digest in the same form as the expected
    // one. A change to the seed, the line count, the frame count or the arithmetic changes this
    // value.
    EXPECT_STREQ(hex, "2bd5b830627ac0fb");
}

}  // namespace
