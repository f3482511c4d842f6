// The message player's state steps on their own: the step reset, the mission-clock requests, the
// timers, the advance button and the face panels.
#include "game/frontend/game.hpp"
#include "game/frontend/ui_objects.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"
#include "game/frontend/texture_banks.hpp"

#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_fixture.hpp"
#include "tests/support/msg_script_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <array>
#include <functional>
#include <vector>

namespace {

using mr::MsgPlayer;
using mr::test::MsgCode;
using mr::test::MsgScene;
using mr::test::MsgSceneSpec;
using mr::test::MsgScriptBuilder;
using mr::test::MsgScriptEntry;
namespace msgwa = mr::msgwa;
namespace msgee = mr::msgee;

MsgSceneSpec one_entry_spec(std::uint8_t kind = mr::msgkind::kBriefing) {
    MsgSceneSpec spec;
    spec.kind = kind;
    spec.script = MsgScriptBuilder().entry(MsgScriptEntry().wait(1).step(MsgCode().end())).build();
    return spec;
}

// ---- The step reset

TEST(MsgPlayerStepReset, ClearsTheStepWordsAndKeepsTheScene) {
    MsgScene s(one_entry_spec());
    mr::BootImage& b = s.boot();
    // Every state byte 0x5A; the pointers, flags and step as a loaded scene might have them.
    b.ee().fill(s.area + msgwa::kEntryFlags, msgwa::kSize - msgwa::kEntryFlags, 0x5A);
    // All ones, so that every bit the reset clears, and every bit it must leave, can be seen
    // afterwards.
    b.write32(s.area + msgwa::kFlags, 0xFFFFFFFF);
    s.set16(msgwa::kStep, 4);
    // Left at 0x5A5A this would name a stream for close_entry to stop; 0 means the step has no
    // voice.
    s.set16(msgwa::kVoiceEntry, 0);
    s.set8(msgwa::kClockRequest, 0);
    // The cursor is reset only in a menu with visible rows, so this count must not be 0 here.
    b.write8(s.menu + 145, 2);  // visible rows
    b.write8(s.menu + 146, 1);  // cursor
    b.write16(msgee::kMarkerDirection, 1);
    b.write16(msgee::kMarkerPulse, 17);
    // The reset follows the text pointer and clears the halfword at +112, so the area needs a real
    // block to point to.
    const std::uint32_t text = b.alloc_zeroed(128, 16, 192);
    b.write32(s.area + msgwa::kText, text);
    b.write16(text + 112, 99);

    s.player().close_entry();

    struct Field {
        const char* name;
        std::uint32_t offset;
        std::uint32_t bytes;
    };
    // Sizes are in bytes, and the element width differs: the 20 bytes of fade_timer are ten 16-bit
    // values, the 10 of delay_state are ten single bytes, and the 512 of wait_limit are 256
    // halfwords. Changing an element's width means changing its size here.
    const Field cleared[] = {
        {"result", msgwa::kResult, 2},          {"voice_state", msgwa::kVoiceState, 2},
        {"scroll_state", msgwa::kScrollState, 2}, {"delay_state", msgwa::kDelayState, 10},
        {"delay_grow", msgwa::kDelayGrow, 10},  {"delay_time", msgwa::kDelayTime, 20},
        {"delay_limit", msgwa::kDelayLimit, 20}, {"grow_counter", msgwa::kGrowCounter, 1},
        {"sound mark", msgwa::kSoundMark, 2},   {"choice", msgwa::kChoice, 2},
        {"anim_frame", msgwa::kAnimFrame, 20},  {"anim_count", msgwa::kAnimCount, 20},
        {"anim_ticks", msgwa::kAnimTicks, 20},  {"anim_counter", msgwa::kAnimCounter, 10},
        {"scroll offsets", msgwa::kScrollOffset, 20}, {"+0x48F6", msgwa::kStepCleared, 20},
        {"wait_limit", msgwa::kWaitLimit, 512}, {"wait_state", msgwa::kWaitState, 512},
        {"wait_counter", msgwa::kWaitCounter, 10}, {"fade_timer", msgwa::kFadeTimer, 20},
        {"fade base", msgwa::kFadeBase, 20},    {"fade offset", msgwa::kFadeOffset, 20},
        {"fade_period", msgwa::kFadePeriod, 20}, {"fade_counter", msgwa::kFadeCounter, 10},
        {"panel state", msgwa::kPanelState, 8}, {"panel size", msgwa::kPanelSize, 8},
        {"mouth frame", msgwa::kMouthFrame, 8}, {"mouth time", msgwa::kMouthTime, 8},
        {"panel hold", msgwa::kPanelHold, 2},   {"wait_time", msgwa::kWaitTime, 2},
    };
    for (const Field& f : cleared)
        for (std::uint32_t i = 0; i < f.bytes; ++i) ASSERT_EQ(b.read8(s.area + f.offset + i), 0) << f.name << " + " << i;
    // These belong to the loaded scene and must outlive each step. As they still hold the 0x5A
    // fill, a clear that ran past the end of its own array into one of them would show here.
    const Field kept[] = {
        {"entry flags", msgwa::kEntryFlags, 768},  {"camera units", msgwa::kCameraUnit, 256},
        {"entry options", msgwa::kEntryOptions, 128}, {"clock_request", msgwa::kClockRequest, 0},
        {"frame_table", msgwa::kFrameTable, 5120}, {"priority", msgwa::kPriority, 256},
        {"entry_kind", msgwa::kEntryKind, 256},    {"entry_count", msgwa::kEntryCount, 2},
        {"current", msgwa::kCurrent, 2},           {"kind and speaker", msgwa::kKind, 2},
    };
    for (const Field& f : kept)
        for (std::uint32_t i = 0; i < f.bytes; ++i) ASSERT_EQ(b.read8(s.area + f.offset + i), 0x5A) << f.name << " + " << i;
    // The wait mode is set to 1, not zeroed: timers() counts wait_time only while the mode is
    // above 0, so 0 would leave the next step's time standing still.
    EXPECT_EQ(s.s16(msgwa::kWaitMode), 1);
    // Closing a step also moves on to the next: 4 becomes 5.
    EXPECT_EQ(s.s16(msgwa::kStep), 5);
    EXPECT_EQ(b.read32(s.area + msgwa::kFlags), 0xFFFFF0FFu);  // 0x100, 0x200, 0x400, 0x800 cleared
    EXPECT_EQ(b.read8(s.menu + 146), 0);
    EXPECT_EQ(b.read16(text + 112), 0);
    EXPECT_EQ(b.read16(msgee::kMarkerDirection), 0);
    EXPECT_EQ(b.read16(msgee::kMarkerPulse), 0);
}

// With no visible rows the menu is left alone, so the cursor stays at 3 where the test above saw
// it go to 0.
TEST(MsgPlayerStepReset, MenuWithoutVisibleRowsKeepsItsCursor) {
    MsgScene s(one_entry_spec());
    s.boot().write8(s.menu + 145, 0);
    s.boot().write8(s.menu + 146, 3);
    s.player().close_entry();
    EXPECT_EQ(s.boot().read8(s.menu + 146), 3);
}

TEST(MsgPlayerStepReset, StopsTheStepsVoice) {
    MsgScene s(one_entry_spec());
    ASSERT_TRUE(s.game().fe_stream(11, 0, false));
    ASSERT_NE(s.game().fe_stream_status(11), 0);
    s.player().close_entry();  // no voice of the step: the stream goes on
    EXPECT_NE(s.game().fe_stream_status(11), 0);
    // The step now owns stream 11. close_entry has to stop the stream before it zeroes this word,
    // since the word is its only link to the voice.
    s.set16(msgwa::kVoiceEntry, 11);
    s.player().close_entry();
    EXPECT_EQ(s.game().fe_stream_status(11), 0);
    EXPECT_EQ(s.s16(msgwa::kVoiceEntry), 0);
}

// msg_scene_reset_step shares the clearing and the step count (2 to 3) with close_entry but has no
// outside effects: the stream plays on although its entry is forgotten, and the clock request is
// zeroed without being carried out.
TEST(MsgPlayerStepReset, LoaderResetLeavesTheVoiceAndDropsTheClockRequest) {
    MsgScene s(one_entry_spec());
    mr::BootImage& b = s.boot();
    ASSERT_TRUE(s.game().fe_stream(11, 0, false));
    s.set16(msgwa::kVoiceEntry, 11);
    s.set8(msgwa::kClockRequest, 1);
    s.set16(msgwa::kStep, 2);
    // With enabled, running and started all set, a stop request would take effect if it were
    // carried out. The stopped byte staying 0 therefore proves that request 1 was dropped.
    b.write8(msgee::kClockEnabled, 1);
    b.write8(msgee::kClockRunning, 1);
    b.write8(msgee::kClockStarted, 1);
    mr::msg_scene_reset_step(b, s.area);
    EXPECT_NE(s.game().fe_stream_status(11), 0);
    EXPECT_EQ(b.read8(msgee::kClockStopped), 0);
    EXPECT_EQ(s.u8(msgwa::kClockRequest), 0);
    EXPECT_EQ(s.s16(msgwa::kVoiceEntry), 0);
    EXPECT_EQ(s.s16(msgwa::kStep), 3);
}

// ---- The mission clock

struct ClockBytes {
    // The brace lists in the case tables follow this order: {0, 1, 0, 1} is a clock that is
    // enabled and stopped but neither running nor started. Reordering the fields would change the
    // meaning of every case without a compile error.
    std::uint8_t running, enabled, started, stopped;
};

void set_clock(mr::BootImage& b, ClockBytes c) {
    b.write8(msgee::kClockRunning, c.running);
    b.write8(msgee::kClockEnabled, c.enabled);
    b.write8(msgee::kClockStarted, c.started);
    b.write8(msgee::kClockStopped, c.stopped);
}

ClockBytes clock_of(const mr::BootImage& b) {
    return {b.read8(msgee::kClockRunning), b.read8(msgee::kClockEnabled), b.read8(msgee::kClockStarted),
            b.read8(msgee::kClockStopped)};
}

// Stop needs running, enabled and started; resume needs enabled and started, and clears only the
// stopped byte; start needs enabled and not yet started. A request whose conditions fail changes
// neither the four bytes nor the frame count.
TEST(MsgPlayerClock, RequestsActOnlyOnAClockThatWasSetUp) {
    enum Op { stop, resume, start };
    struct Case {
        const char* what;
        Op op;
        ClockBytes before, after;
        std::int32_t frames;  // -1: unchanged
    };
    const Case cases[] = {
        {"stop a running clock", stop, {1, 1, 1, 0}, {1, 1, 1, 1}, -1},
        {"stop needs running", stop, {0, 1, 1, 0}, {0, 1, 1, 0}, -1},
        {"stop needs enabled", stop, {1, 0, 1, 0}, {1, 0, 1, 0}, -1},
        {"stop needs started", stop, {1, 1, 0, 0}, {1, 1, 0, 0}, -1},
        {"resume a stopped clock", resume, {0, 1, 1, 1}, {0, 1, 1, 0}, -1},
        {"resume needs started", resume, {1, 1, 0, 1}, {1, 1, 0, 1}, -1},
        {"resume needs enabled", resume, {1, 0, 1, 1}, {1, 0, 1, 1}, -1},
        {"start an enabled clock", start, {0, 1, 0, 1}, {1, 1, 1, 0}, 123 * 60},
        {"start only once", start, {0, 1, 1, 1}, {0, 1, 1, 1}, -1},
        {"start needs enabled", start, {0, 0, 0, 1}, {0, 0, 0, 1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgScene s(one_entry_spec());
        mr::BootImage& b = s.boot();
        set_clock(b, c.before);
        // The limit is in hundredths of a second. Start divides first, 12399 / 100 = 123, then
        // multiplies by 60, giving 7380 frames; multiplying first would keep the part second.
        b.write32(msgee::kClockLimit, 12399);  // 123.99 s: whole seconds count
        // A value that no start would give, so cases marked -1 can tell that the frame count was
        // left alone.
        b.write32(msgee::kClockFrames, 7);
        MsgPlayer p = s.player();
        if (c.op == stop) p.clock_stop();
        if (c.op == resume) p.clock_resume();
        if (c.op == start) p.clock_start();
        const ClockBytes now = clock_of(b);
        EXPECT_EQ(now.running, c.after.running);
        EXPECT_EQ(now.enabled, c.after.enabled);
        EXPECT_EQ(now.started, c.after.started);
        EXPECT_EQ(now.stopped, c.after.stopped);
        EXPECT_EQ(static_cast<std::int32_t>(b.read32(msgee::kClockFrames)), c.frames < 0 ? 7 : c.frames);
    }
}

// close_entry reads the request byte as 1 stop, 2 resume, 3 start, and zeroes it once handled.
// Other values stay in place and do nothing: the clock given with request 4 would accept a start,
// yet it is unchanged and the byte is still 4.
TEST(MsgPlayerClock, StepChangeCarriesOutTheRequestOfTheStep) {
    struct Case {
        std::uint8_t request;
        ClockBytes before, after;
        std::uint8_t request_after;
    };
    const Case cases[] = {
        {1, {1, 1, 1, 0}, {1, 1, 1, 1}, 0}, {2, {1, 1, 1, 1}, {1, 1, 1, 0}, 0}, {3, {0, 1, 0, 1}, {1, 1, 1, 0}, 0},
        {4, {0, 1, 0, 1}, {0, 1, 0, 1}, 4}, {0, {1, 1, 1, 0}, {1, 1, 1, 0}, 0}, {9, {1, 1, 1, 0}, {1, 1, 1, 0}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.request));
        MsgScene s(one_entry_spec());
        set_clock(s.boot(), c.before);
        s.set8(msgwa::kClockRequest, c.request);
        s.player().close_entry();
        const ClockBytes now = clock_of(s.boot());
        EXPECT_EQ(now.running, c.after.running);
        EXPECT_EQ(now.started, c.after.started);
        EXPECT_EQ(now.stopped, c.after.stopped);
        EXPECT_EQ(s.u8(msgwa::kClockRequest), c.request_after);
    }
}

// ---- Timers

// The number of timer steps after which `expired` first holds; 0 when not within 100.
int steps_until(const MsgScene& s, const std::function<bool()>& expired) {
    // `expired` is asked once after each timer step, so a predicate may count its own calls. The
    // limit of 100 ends the loop for a timer that never fires.
    MsgPlayer p = s.player();
    for (int k = 1; k <= 100; ++k) {
        p.timers();
        if (expired()) return k;
    }
    return 0;
}

// Three timers divide their limit by the frame step, in whole numbers: the wait fires on call
// limit / step + 1, the fade and the animation on call limit / step + 2. For step 3 that is 20 / 3
// + 1 = 7, 6 / 3 + 2 = 4 and 4 / 3 + 2 = 3. The delay instead adds the step until it passes its
// limit: 3, 6 is past 5 on call 2. With a step of 0 or -2 it never gets there, hence the 0 in its
// column.
TEST(MsgPlayerTimers, CountInFrameSteps) {
    struct Case {
        std::int32_t step;
        int wait_20, fade_6, anim_4, delay_5;
    };
    // A step below 1 counts as 1 wherever a timer divides by it.
    const Case cases[] = {{1, 21, 8, 6, 6}, {2, 11, 5, 4, 3}, {3, 7, 4, 3, 2}, {0, 21, 8, 6, 0}, {-2, 21, 8, 6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        MsgScene s(one_entry_spec());
        mr::BootImage& b = s.boot();
        b.write32(mr::kEeFrameStep, static_cast<std::uint32_t>(c.step));
        // Each timer is armed in a slot of its own, 3, 9, 2 and 5, so that a wrong index shows.
        // Halfword arrays need 2 x slot as the offset, byte arrays the slot itself.
        s.set16(msgwa::kWaitState + 2 * 3, 1);
        s.set16(msgwa::kWaitLimit + 2 * 3, 20);
        s.set16(msgwa::kFadeTimer + 2 * 9, 1);
        s.set16(msgwa::kFadePeriod + 2 * 9, 6);
        s.set16(msgwa::kAnimCount + 2 * 2, 3);
        s.set16(msgwa::kAnimTicks + 2 * 2, 4);
        s.set8(msgwa::kDelayState + 5, 1);
        s.set16(msgwa::kDelayLimit + 2 * 5, 5);
        int wait = 0, fade = 0, anim = 0, delay = 0;
        // The predicate notes the first call on which each timer has fired and ends the run at
        // call 30, past the slowest expected value of 21. The result of steps_until is not needed;
        // a timer that never fires keeps its 0.
        steps_until(s, [&, k = 0]() mutable {
            ++k;
            if (!wait && s.s16(msgwa::kWaitState + 2 * 3) == 2) wait = k;
            if (!fade && s.s16(msgwa::kFadeTimer + 2 * 9) == 0) fade = k;
            if (!anim && s.s16(msgwa::kAnimFrame + 2 * 2) == 1) anim = k;
            if (!delay && s.u8(msgwa::kDelayState + 5) == 2) delay = k;
            return k == 30;
        });
        EXPECT_EQ(wait, c.wait_20);
        EXPECT_EQ(fade, c.fade_6);
        EXPECT_EQ(anim, c.anim_4);
        EXPECT_EQ(delay, c.delay_5);
        // The wait timer that fired left its counter at 1 and counts no more.
        EXPECT_EQ(s.u8(msgwa::kWaitCounter + 3), 1);
    }
}

// The frame moves on calls 2, 4, 6 and 8. On call 6 the next frame would be 3, which equals the
// frame count, so it goes back to 0.
TEST(MsgPlayerTimers, AnimationFramesWrapAfterTheLast) {
    MsgScene s(one_entry_spec());
    s.boot().write32(mr::kEeFrameStep, 1);
    s.set16(msgwa::kAnimCount + 2 * 0, 3);
    s.set16(msgwa::kAnimTicks + 2 * 0, 0);  // 0 / 1 < counter: a new frame every second step
    std::vector<std::int16_t> frames;
    MsgPlayer p = s.player();
    for (int k = 0; k < 8; ++k) {
        p.timers();
        frames.push_back(s.s16(msgwa::kAnimFrame));
    }
    EXPECT_EQ(frames, (std::vector<std::int16_t>{0, 1, 1, 2, 2, 0, 0, 1}));
    // A row with no frames is left alone.
    s.set16(msgwa::kAnimCount + 2 * 1, 0);
    // In a row that animates, the counter would change on the next call; 7 surviving shows that a
    // frame count of 0 skips the row altogether.
    s.set8(msgwa::kAnimCounter + 1, 7);
    p.timers();
    EXPECT_EQ(s.u8(msgwa::kAnimCounter + 1), 7);
}

// The grow counter takes the frame step on each call whatever the wait mode is, while wait_time
// takes it only in a mode above 0. Step 3 in mode 5 gives 4 x 3 = 12 for both; step 2 in mode -4
// still grows to 8 but leaves wait_time at 0, so the mode must be compared as signed.
TEST(MsgPlayerTimers, GrowCountersAndTheWaitTime) {
    struct Case {
        std::int32_t step;
        std::int16_t wait_mode;
        std::vector<std::uint8_t> grow;  // grow_counter after each timer step
        std::int16_t wait_time;          // after 4 steps
    };
    const Case cases[] = {
        {2, 1, {2, 4, 6, 8}, 8},
        {3, 5, {3, 6, 9, 12}, 12},
        {1, 0, {1, 2, 3, 4}, 0},    // no frame count while the wait mode is not above 0
        {2, -4, {2, 4, 6, 8}, 0},
        {0, 1, {0, 0, 0, 0}, 0},    // a step of 0 adds nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        MsgScene s(one_entry_spec());
        s.boot().write32(mr::kEeFrameStep, static_cast<std::uint32_t>(c.step));
        s.set16(msgwa::kWaitMode, c.wait_mode);
        MsgPlayer p = s.player();
        std::vector<std::uint8_t> grow;
        for (int k = 0; k < 4; ++k) {
            p.timers();
            grow.push_back(s.u8(msgwa::kGrowCounter));
        }
        EXPECT_EQ(grow, c.grow);
        EXPECT_EQ(s.s16(msgwa::kWaitTime), c.wait_time);
    }
}

TEST(MsgPlayerTimers, GrowCountersStopAtTwenty) {
    MsgScene s(one_entry_spec());
    s.boot().write32(mr::kEeFrameStep, 3);
    s.set8(msgwa::kGrowCounter, 18);
    // State 2 is a delay that has run out; its own grow counter runs from then on.
    s.set8(msgwa::kDelayState + 0, 2);
    s.set8(msgwa::kDelayGrow + 0, 18);
    MsgPlayer p = s.player();
    p.timers();
    EXPECT_EQ(s.u8(msgwa::kGrowCounter), 21);  // grown past 20 once, then held there
    EXPECT_EQ(s.u8(msgwa::kDelayGrow + 0), 21);
    // The two counters treat an overshoot differently. From 18 with step 3 both reach 21; on the
    // next call the main counter is set back to 20, while the delay's counter just stops and keeps
    // 21.
    p.timers();
    EXPECT_EQ(s.u8(msgwa::kGrowCounter), 20);
    EXPECT_EQ(s.u8(msgwa::kDelayGrow + 0), 21);
    // At 20 exactly the counter stays.
    p.timers();
    EXPECT_EQ(s.u8(msgwa::kGrowCounter), 20);
}

// ---- The advance button

TEST(MsgPlayerAdvance, BindingModesAndModifiers) {
    // Three separate bits, so a case can hold either modifier without also pressing the advance
    // button.
    constexpr std::uint16_t kA = 0x0004, kB = 0x0008, kMask = 0x0040;
    struct Case {
        const char* what;
        std::uint16_t mode, a, b, held, pressed;
        bool advance;
        // What the message player's own copy of the held buttons must contain. When A and B are
        // both held, B is taken out of it before the mode is checked: mode 2 then fails for want
        // of B, and mode 1 still passes. Other bits such as 0x100 go through.
        std::uint16_t held_copy;
    };
    // Mode 0 wants neither modifier held, mode 1 wants A and mode 2 wants B, each together with a
    // press of the mask. A modifier of 0 can never count as held, so mode 1 with A zero fails even
    // with every button down, and B stays in the copy because the pair is not complete.
    const Case cases[] = {
        {"no modifier held", 0, kA, kB, 0, kMask, true, 0},
        {"a modifier held blocks mode 0", 0, kA, kB, kA, kMask, false, kA},
        {"the mask not pressed", 0, kA, kB, 0, 0x0080, false, 0},
        {"mode 1 with A held", 1, kA, kB, kA | 0x100, kMask, true, kA | 0x100},
        {"mode 1 without A held", 1, kA, kB, 0, kMask, false, 0},
        {"mode 1 with A zero", 1, 0, kB, 0xFFFF, kMask, false, 0xFFFF},
        {"mode 2 with B held", 2, kA, kB, kB, kMask, true, kB},
        {"mode 2: both held drop B", 2, kA, kB, kA | kB, kMask, false, kA},
        {"mode 1: both held drop B", 1, kA, kB, kA | kB, kMask, true, kA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgScene s(one_entry_spec());
        mr::BootImage& b = s.boot();
        b.write16(msgee::kAdvanceMode, c.mode);
        b.write16(msgee::kAdvanceMask, kMask);
        b.write16(msgee::kAdvanceModifierA, c.a);
        b.write16(msgee::kAdvanceModifierB, c.b);
        s.pad(c.held, c.pressed);
        // The repeat and fourth words take no part in the decision; their odd values show that
        // they are copied across unchanged.
        b.write16(mr::kPadRepeat, 0x1234);
        b.write16(msgee::kPadFourth, 0x5678);
        EXPECT_EQ(s.player().advance_pressed(), c.advance);
        EXPECT_EQ(b.read16(msgee::kMsgPadHeld), c.held_copy);
        EXPECT_EQ(b.read16(msgee::kMsgPadPressed), c.pressed);
        EXPECT_EQ(b.read16(msgee::kMsgPadRepeat), 0x1234);
        EXPECT_EQ(b.read16(msgee::kMsgPadFourth), 0x5678);
        EXPECT_EQ(b.read16(mr::kPadWorkAreaSecond + mr::pad_area::kHeld), c.held);  // the pad's own words stay
    }
}

// Whether a press may cut the step depends on the scene and the entry kind together. A briefing
// allows it for kind 1 but not 2, and not while waiting for a choice; tips allow it for kinds 1
// and 2 but not 3, and a choice does not prevent it.
TEST(MsgPlayerAdvance, CutsAStepShortByTheRequestedEntrysKind) {
    struct Case {
        const char* what;
        std::uint8_t scene;
        std::uint32_t entry_kind;
        // Held as unsigned for the script builder: 0xFFFFFFFD is -3 as a signed number, the mode
        // that waits for a choice.
        std::uint32_t wait_mode;
        std::int16_t step_after;
    };
    const Case cases[] = {
        {"briefing, kind 1", mr::msgkind::kBriefing, 1, 1, 1},
        {"briefing, kind 2", mr::msgkind::kBriefing, 2, 1, 0},
        {"briefing waiting for a choice", mr::msgkind::kBriefing, 1, 0xFFFFFFFD, 0},
        {"tips, kind 2", mr::msgkind::kTips, 2, 1, 1},
        {"tips, kind 3", mr::msgkind::kTips, 3, 1, 0},
        {"tips waiting for a choice", mr::msgkind::kTips, 1, 0xFFFFFFFD, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgSceneSpec spec;
        spec.kind = c.scene;
        // Two steps, so that a cut from step 0 has a step 1 to go to.
        spec.script = MsgScriptBuilder()
                          .entry(MsgScriptEntry().wait(c.wait_mode).entry_kind(c.entry_kind, 1).step(MsgCode().end())
                                     .step(MsgCode().end()))
                          .build();
        MsgScene s(spec);
        mr::msg_scene_read_headers(s.boot(), s.area);
        MsgPlayer p = s.player();
        // The first call is made before the button goes down and leaves the entry open. Any change
        // of step afterwards is due to the press alone.
        ASSERT_EQ(p.entry(0, 0), 1);
        s.boot().write16(msgee::kAdvanceMask, 0x20);
        s.pad(0x20, 0x20);
        p.entry(0, 0);
        EXPECT_EQ(s.s16(msgwa::kStep), c.step_after);
    }
}

// ---- Face panels

struct Faces {
    MsgScene s;
    explicit Faces(std::uint16_t scaled) : s(spec()) {
        // The layout table starts with a row count and the flag for layout units. A count of 2
        // leaves the set's third sprite without a row, which the placing test relies on.
        s.boot().write16(s.layout, 2);
        s.boot().write16(s.layout + 2, scaled);
        for (std::uint32_t i = 0; i < 2; ++i) {
            // Each row has its own x scale, 1.5 and 2.5, so a mix-up of rows shows; the y scale is
            // 0.75 in both.
            s.boot().write_float(row(i) + 8, 1.5f + static_cast<float>(i));
            s.boot().write_float(row(i) + 12, 0.75f);
        }
    }
    static MsgSceneSpec spec() {
        MsgSceneSpec spec = one_entry_spec(mr::msgkind::kRadio);
        spec.face_panels = true;
        return spec;
    }
    std::uint32_t row(std::uint32_t i) const { return s.layout_rows + 20 * i; }
    std::uint32_t sprite(std::uint32_t i) const { return s.sprite(s.faces, static_cast<std::int32_t>(i)); }
    // The word at block + 4 is an offset counted from block + 16, not from the start of the block,
    // so both are added to find the palette.
    std::uint32_t clut(std::uint32_t i) const {
        const std::uint32_t block = mr::bank_chain_nth(s.boot(), s.boot().read32(s.faces + 24), static_cast<std::int32_t>(i));
        return block + 16 + s.boot().read32(block + 4);
    }
    std::vector<std::uint32_t> words(std::uint32_t at) const {
        std::vector<std::uint32_t> w;
        for (std::uint32_t e = 0; e < 16; ++e) w.push_back(s.boot().read32(at + 4 * e));
        return w;
    }
    void place() { s.player().faces(s.faces, s.layout); }
};

TEST(MsgPlayerFaces, RowsPlaceTheSpritesInPixelsOrLayoutUnits) {
    for (const std::uint16_t scaled : {0, 1}) {
        SCOPED_TRACE(scaled);
        Faces f(scaled);
        mr::BootImage& b = f.s.boot();
        // The flag bit starts as the opposite of what is expected, so the test sees it set for
        // layout units and cleared for pixels, not merely left as it was.
        b.write16(f.sprite(0) + 18, scaled ? 0 : 0x0800);
        const std::uint32_t third = b.read32(f.sprite(2) + 20);
        f.place();
        // Rows (100, 200) and (101, 202); a 640 x 448 screen without margins.
        const std::int16_t x[2] = {static_cast<std::int16_t>(scaled ? 105 : 100), static_cast<std::int16_t>(scaled ? 106 : 101)};
        // Sprites store positions in sixteenths of a pixel, hence the x 16 below: pixel 100 is
        // stored as 1600, and the same x in layout units, pixel 105, as 1680.
        const std::int16_t y[2] = {static_cast<std::int16_t>(scaled ? 214 : 200), static_cast<std::int16_t>(scaled ? 217 : 202)};
        for (std::uint32_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(static_cast<std::int16_t>(b.read16(f.sprite(i) + 20)), x[i] * 16);
            EXPECT_EQ(static_cast<std::int16_t>(b.read16(f.sprite(i) + 22)), y[i] * 16);
            EXPECT_EQ((b.read16(f.sprite(i) + 18) & 0x0800) != 0, scaled != 0);
            // In pixels the row's own scales are copied to the sprite; in layout units both become
            // 0.5 and the row's values are not used.
            EXPECT_EQ(b.read_float(f.sprite(i) + 40), scaled ? 0.5f : 1.5f + static_cast<float>(i));
            EXPECT_EQ(b.read_float(f.sprite(i) + 44), scaled ? 0.5f : 0.75f);
        }
        // Rows past the table's count are not placed.
        EXPECT_EQ(b.read32(f.sprite(2) + 20), third);
    }
}

// A cycle step runs when the frame counter is a multiple of period + 1: with period 3, frame 8
// cycles and frame 9 does not. It takes out the entry at index amount, moves entries 1 to amount -
// 1 up by one and puts it at position 1, so amount 3 turns 0, 1, 2, 3 into 0, 3, 1, 2. Entry 0
// never moves. An amount above 15 is cut to 15 and written back to the row, as the palette has 16
// entries.
TEST(MsgPlayerFaces, PaletteCyclingMovesTheAmountsEntryToPositionOne) {
    struct Case {
        const char* what;
        std::uint8_t amount, period;
        std::uint32_t frame;
        std::vector<std::uint32_t> order;  // CLUT entry indices after the step (bank 1's words 0x1000 + i)
        std::uint8_t amount_after;
    };
    const std::vector<std::uint32_t> same = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Case cases[] = {
        {"amount 0 copies entry 0 over entry 1", 0, 0, 5, {0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0},
        {"amount 1 leaves it", 1, 0, 5, same, 1},
        {"amount 3", 3, 3, 8, {0, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 3},
        {"amount past 15 is held at 15", 40, 0, 1, {0, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 15},
        {"not a multiple of period + 1", 3, 3, 9, same, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Faces f(0);
        mr::BootImage& b = f.s.boot();
        // The halfword at +4 turns cycling on, and only row 1 gets it, so row 0's palette serves
        // as the control.
        b.write16(f.row(1) + 4, 1);
        b.write8(f.row(1) + 16, c.amount);
        b.write8(f.row(1) + 17, c.period);
        b.write32(mr::kEeFrameCounter, c.frame);
        // A colour that cycling must replace with 0x80808080; if the step does not run, it has to
        // survive.
        b.write32(f.sprite(1) + 52, 0x10203040);
        f.place();
        std::vector<std::uint32_t> expected;
        for (const std::uint32_t e : c.order) expected.push_back(0x1000 + e);
        EXPECT_EQ(f.words(f.clut(1)), expected);
        EXPECT_EQ(b.read8(f.row(1) + 16), c.amount_after);
        // Amount 1 moves entry 1 onto itself, so the order cannot tell whether the step ran. It
        // did, and the palette copies and the colour must be checked for it too.
        const bool cycled = c.order != same || c.amount == 1;
        if (cycled) {
            // A cycle step also writes the new 16 words to two fixed addresses, which have to
            // agree with the palette in the bank.
            EXPECT_EQ(f.words(0x1EE47D0), expected);
            EXPECT_EQ(f.words(0x1EE4940), expected);
        }
        EXPECT_EQ(b.read32(f.sprite(1) + 52), cycled ? 0x80808080u : 0x10203040u);
        EXPECT_EQ(f.words(f.clut(0))[1], 0x0001u);  // row 0 does not cycle
    }
}

}  // namespace

namespace {

// ---- The pre-mission screens' services

TEST(PremissionServices, CallsGoToTheTableOrLeaveOneNote) {
    MsgScene s(one_entry_spec());
    mr::FrontEnd fe = s.fe();  // with the fixture's recording stand-ins
    fe.update_front_camera(0x123450);
    fe.draw_prompt_marker(1, 7, 8);
    EXPECT_EQ(s.camera_updates, (std::vector<std::uint32_t>{0x123450}));
    ASSERT_EQ(s.markers.size(), 1u);
    EXPECT_EQ(s.markers[0], (std::array<std::int32_t, 3>{1, 7, 8}));
    EXPECT_TRUE(s.game().notes().empty());

    // Without a table the scene object is a window box and the marker the front end's own: both
    // drawn, nothing noted.
    fe.premission = nullptr;
    const std::uint32_t box = s.boot().alloc_zeroed(216, 16, 192);
    mr::window_panel_init(s.boot(), box, 40, 30, 600, 200, 255, 64, 0, 128, 96);
    s.boot().write8(box + 213, 0);
    const std::uint32_t marker = mr::sprite_address(s.boot(), s.marker_set, 0);
    // Counts the entries of draw layer 1 that point to one address. The queue is not emptied
    // during the test, so the expected numbers add up from call to call.
    const auto entries_of = [&](std::uint32_t address) {
        std::size_t n = 0;
        for (const mr::DrawQueueEntry& e : mr::DrawQueue::read_layer(s.boot(), 1)) n += e.address == address;
        return n;
    };
    // Two hops to each packet: the box's words at +0 and +4 point to objects, and the first word
    // of each of those is the address that gets queued.
    const auto box_packets = [&] {
        return entries_of(s.boot().read32(s.boot().read32(box))) + entries_of(s.boot().read32(s.boot().read32(box + 4)));
    };
    for (int k = 0; k < 3; ++k) {
        fe.update_front_camera(box);
        fe.draw_prompt_marker(0, 1, 2);
    }
    EXPECT_TRUE(s.game().notes().empty());
    EXPECT_EQ(box_packets(), 6u) << "the box's two packets, each call";
    EXPECT_EQ(entries_of(marker), 3u) << "the marker's sprite, each call";
    EXPECT_EQ(s.camera_updates.size(), 1u);
    EXPECT_EQ(s.markers.size(), 1u);
    // Here the table pointer is set but its entries are not, so a check of the pointer alone would
    // not be enough before a call. One more call of each service takes the totals from 6 to 8 and
    // from 3 to 4.
    mr::PremissionServices empty;
    fe.premission = &empty;  // a table without the service: the front end's routines again
    fe.draw_prompt_marker(0, 1, 2);
    fe.update_front_camera(box);
    EXPECT_TRUE(s.game().notes().empty());
    EXPECT_EQ(box_packets(), 8u) << "an empty entry draws the box too";
    EXPECT_EQ(entries_of(marker), 4u);
}

}  // namespace
