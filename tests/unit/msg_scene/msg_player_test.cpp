// The message player's frame: the choice of the current entry, the result word turned into a step
// change or the end of the scene, the page sound, START, the mission clock of a radio scene, the
// timers, the face panels, the advance button and the error text of an EE fault.
#include "game/frontend/front_end.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/msg_scene.hpp"

#include "game/machine/world.hpp"
#include "tests/support/msg_code_builder.hpp"
#include "tests/support/msg_scene_fixture.hpp"
#include "tests/support/msg_script_builder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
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
namespace msgflag = mr::msgflag;

// These are pad button masks. The tests pass the same mask for both arguments of pad(), and pad(0,
// 0) releases everything.
constexpr std::uint16_t kCross = 0x40, kStart = 0x800;
// PageSoundRules expects exactly this id in sounds() when the page sound is played, and an empty
// list otherwise.
constexpr std::int32_t kDecideSound = 87;

// The script is built into the spec at once, so later changes to the builder have no effect. Tests
// that need face panels or preset EE data add them to the returned spec before they construct the
// scene.
MsgSceneSpec spec_of(const MsgScriptBuilder& script, std::uint8_t kind = mr::msgkind::kBriefing) {
    MsgSceneSpec spec;
    spec.kind = kind;
    spec.script = script.build();
    return spec;
}

// An entry whose every step only ends its frame.
MsgScriptEntry idle_entry(std::uint32_t priority, std::size_t steps = 1) {
    // With wait mode 1 the entry stays on its step frame after frame until a test closes the step,
    // plants a result word or ends the scene.
    MsgScriptEntry e = MsgScriptEntry().wait(1).priority(priority);
    for (std::size_t s = 0; s < steps; ++s) e.step(MsgCode().end());
    return e;
}

// The load-time prefixes (entry kinds, priorities) into the fixture's work area.
void read_headers(const MsgScene& s) { mr::msg_scene_read_headers(s.boot(), s.area); }

// The whole EE RAM, for "touches nothing".
std::vector<std::uint8_t> image(const MsgScene& s) { return s.boot().ee_ram; }

TEST(MsgPlayerFrame, AreaZeroDoesNothing) {
    MsgScene s(spec_of(MsgScriptBuilder().entry(idle_entry(0))));
    // START is pressed so that a frame that wrongly ran would have something to act on. A START
    // skip also returns 0, so the return value alone proves little and the RAM comparison carries
    // the test. The image is taken after this call, so it already holds the pad state.
    s.pad(kStart, kStart);
    const auto before = image(s);
    EXPECT_EQ(mr::msg_scene_run(s.fe(), 0, 0, 1), 0);
    EXPECT_EQ(image(s), before);
    EXPECT_TRUE(s.game().sound_requests().empty());
}

TEST(MsgPlayerFrame, FirstRequestMakesTheEntryCurrentAtStepZero) {
    MsgScene s(spec_of(MsgScriptBuilder().entry(idle_entry(0)).entry(idle_entry(0))));
    // -7 is a stale value that no prefix here writes, so the 1 read back below must come from the
    // frame itself.
    s.set16(msgwa::kWaitMode, -7);
    EXPECT_EQ(mr::msg_scene_run(s.fe(), s.area, 1, 0), 1);
    EXPECT_EQ(s.s16(msgwa::kCurrent), 1);
    EXPECT_EQ(s.s16(msgwa::kStep), 0);
    EXPECT_EQ(s.s16(msgwa::kWaitMode), 1);  // the step change reset it, and the prefix keeps it
    EXPECT_TRUE(s.boot().read32(s.area + msgwa::kFlags) & msgflag::kFrameEnded);
    // The state packet is queued first, on layer 1 at 0x8000.
    const auto layer = mr::DrawQueue::read_layer(s.boot(), 1);
    // The checks below index layer[0], so an empty layer has to stop the test here.
    ASSERT_FALSE(layer.empty());
    EXPECT_EQ(layer[0].address, s.state_packet);
    EXPECT_EQ(layer[0].kind, mr::kDrawPackets);
    EXPECT_EQ(layer[0].priority, 0x8000);
}

TEST(MsgPlayerFrame, PriorityDecidesWhetherARequestReplacesTheCurrentEntry) {
    // current_after and step_after together tell a replacement from a continuation: a replaced
    // entry starts at step 0, while the running one is still at step 1.
    struct Case {
        const char* what;
        std::int16_t requested;
        std::int16_t current_after;
        std::int16_t step_after;
    };
    // Entry 0 at priority 5 runs at step 1; entry 1 has priority 4, entry 2 priority 5, entry 3 6.
    const Case cases[] = {
        {"lower priority is ignored", 1, 0, 1},
        {"equal priority replaces", 2, 2, 0},
        {"higher priority replaces", 3, 3, 0},
        {"the current entry goes on", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgScene s(spec_of(MsgScriptBuilder()
                               .entry(idle_entry(5, 2))
                               .entry(idle_entry(4))
                               .entry(idle_entry(5))
                               .entry(idle_entry(6))));
        // The requested entry has not run a frame when the priorities are compared, so its
        // priority must already be in the work area from this load-time pass.
        read_headers(s);
        MsgPlayer p = s.player();
        ASSERT_EQ(p.entry(0, 0), 1);
        // Closing the entry moves it to step 1 without running another frame. From there a restart
        // at step 0 can be told apart from going on.
        p.close_entry();
        ASSERT_EQ(s.s16(msgwa::kStep), 1);
        s.set16(msgwa::kChoice, 9);  // cleared by a step change
        EXPECT_EQ(p.entry(c.requested, 0), 1);
        EXPECT_EQ(s.s16(msgwa::kCurrent), c.current_after);
        EXPECT_EQ(s.s16(msgwa::kStep), c.step_after);
        // The 9 is a tracer for the step change. Requesting entry 1 compares priority 4 with 5,
        // keeps entry 0 and leaves the 9. Requesting entry 2 compares 5 with 5, replaces entry 0
        // and clears it to 0.
        EXPECT_EQ(s.s16(msgwa::kChoice), c.current_after == 0 ? 9 : 0);
    }
}

TEST(MsgPlayerFrame, RadioSceneRestoresTheFocusWhenAnEntryIsMadeCurrent) {
    MsgSceneSpec spec = spec_of(MsgScriptBuilder().entry(idle_entry(0)), mr::msgkind::kRadio);
    spec.face_panels = true;
    MsgScene s(spec);
    // Four different seeds, none equal to the restored value, show that each focus field is
    // written. The reads are unsigned, so a stored -1 comes back as 0xFFFF, or as 255 for the
    // byte.
    s.boot().write16(mr::world_ee::kFocusA, 3);
    s.boot().write16(mr::world_ee::kFocusB, 4);
    s.boot().write16(mr::world_ee::kFocusC, 5);
    s.boot().write8(mr::world_ee::kFocusByte, 6);
    EXPECT_EQ(s.player().entry(0, 0), 1);
    EXPECT_EQ(s.boot().read16(mr::world_ee::kFocusA), 0xFFFF);
    EXPECT_EQ(s.boot().read16(mr::world_ee::kFocusB), 0xFFFF);
    EXPECT_EQ(s.boot().read16(mr::world_ee::kFocusC), 0xFFFF);
    EXPECT_EQ(s.boot().read8(mr::world_ee::kFocusByte), 255);
}

TEST(MsgPlayerFrame, AnEntryPastTheCountEndsTheSceneWithZero) {
    MsgScene s(spec_of(MsgScriptBuilder().entry(idle_entry(0)).entry(idle_entry(0))));
    MsgPlayer p = s.player();
    ASSERT_EQ(p.entry(0, 0), 1);
    // The byte is set by hand so that the 0 expected below has to come from ending the scene.
    s.boot().write8(msgee::kSceneOpen, 1);
    // The script has two entries, so 0 and 1 are valid and 2 is the first index past the count.
    EXPECT_EQ(p.entry(2, 0), 0);
    EXPECT_EQ(s.s16(msgwa::kCurrent), -1);
    EXPECT_EQ(s.s16(msgwa::kStep), 0);
    EXPECT_EQ(s.boot().read8(msgee::kSceneOpen), 0);
    // By now no entry is current, and a negative request also returns 0 instead of opening
    // anything.
    EXPECT_EQ(p.entry(-1, 0), 0);
    // Requested again, the entry starts over from step 0.
    EXPECT_EQ(p.entry(1, 0), 1);
    EXPECT_EQ(s.s16(msgwa::kCurrent), 1);
    EXPECT_EQ(s.s16(msgwa::kStep), 0);
}

TEST(MsgPlayerFrame, StartSkipsTheSceneUnlessTheEntryIsOfKindThree) {
    MsgScene s(spec_of(MsgScriptBuilder()
                           .entry(idle_entry(0, 3))
                           .entry(MsgScriptEntry().wait(1).entry_kind(2, 1).step(MsgCode().end()))
                           .entry(MsgScriptEntry().wait(1).entry_kind(3, 1).step(MsgCode().end()))));
    read_headers(s);
    struct Case {
        std::int16_t entry;
        std::int32_t result;
    };
    // All three cases share one scene, so each must leave it with no current entry before the next
    // one starts.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}}) {
        SCOPED_TRACE(c.entry);
        MsgPlayer p = s.player();
        // The first frame runs with the pad released, so the entry is already current when START
        // arrives on the second frame.
        s.pad(0, 0);
        ASSERT_EQ(p.entry(c.entry, 0), 1);
        s.pad(kStart, kStart);
        EXPECT_EQ(p.entry(c.entry, 0), c.result);
        // The skip leaves `result` at -1 only until the same frame's finish step clears it.
        EXPECT_EQ(s.s16(msgwa::kResult), 0);
        EXPECT_EQ(s.s16(msgwa::kCurrent), c.result == 0 ? -1 : c.entry);
        EXPECT_TRUE(s.sounds().empty());
        s.pad(0, 0);
        // Only the kind 3 entry survives START, so it is closed by hand. The skipped entries have
        // already set the current entry to -1.
        if (c.result != 0) p.finish_scene(0);
    }
}

TEST(MsgPlayerFrame, ResultThreeEndsTheSceneWithTheChoice) {
    struct Case {
        std::int16_t choice;
        std::int32_t result;
    };
    // Wait mode -3 turns a choice into result word 3.
    const Case cases[] = {{2, 512}, {1, 256}, {-1, -256}, {0x0102, 512}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        // The prefix word is unsigned, so wait mode -3 is written as 0xFFFFFFFD.
        MsgScene s(spec_of(MsgScriptBuilder().entry(
            MsgScriptEntry().wait(0xFFFFFFFD).step(MsgCode().op("wait", {10, 20}).end()).step(MsgCode().end()))));
        MsgPlayer p = s.player();
        ASSERT_EQ(p.entry(0, 0), 1);  // made current: the step change cleared the choice
        s.set16(msgwa::kChoice, c.choice);
        EXPECT_EQ(p.entry(0, 0), c.result);
        EXPECT_EQ(s.s16(msgwa::kCurrent), c.result == 1 ? 0 : -1);
    }
}

TEST(MsgPlayerFrame, ResultWordsTwoFourAndFiveEndTheStep) {
    for (const std::int16_t word : {2, 4, 5}) {
        SCOPED_TRACE(word);
        // Three steps leave room to move on, so the step ends without also running out of script.
        MsgScene s(spec_of(MsgScriptBuilder().entry(idle_entry(0, 3))));
        MsgPlayer p = s.player();
        ASSERT_EQ(p.entry(0, 0), 1);
        s.boot().write8(msgee::kPageSoundMuted, 1);
        // The word is planted between frames. The next frame consumes it: the step goes from 0 to
        // 1, the word returns to 0 and the mute byte is cleared, with no button pressed and no
        // sound.
        s.set16(msgwa::kResult, word);
        EXPECT_EQ(p.entry(0, 0), 1);
        EXPECT_EQ(s.s16(msgwa::kStep), 1);
        EXPECT_EQ(s.s16(msgwa::kResult), 0);
        EXPECT_EQ(s.boot().read8(msgee::kPageSoundMuted), 0);
        EXPECT_TRUE(s.sounds().empty());
    }
}

// The page sound after result word 1 and cross: played when the next step reaches its end of
// frame without a once-per-step sound first, or when there is no next step; never while the
// panel has played the decide sound itself.
TEST(MsgPlayerFrame, PageSoundRules) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> next_step;  // empty: the entry has no further step
        std::uint8_t muted;
        std::uint16_t pressed;
        bool sound;
        std::int16_t step_after;
        std::uint8_t muted_after;
    };
    // The second operand of the sound instruction decides how it counts: -1 marks a once-per-step
    // sound, while 3 is a condition, which does not hold the page sound back.
    const std::vector<std::uint32_t> once = MsgCode().op("sound", {50, -1, 0}).end();
    const std::vector<std::uint32_t> conditional = MsgCode().op("sound", {50, 3, 0}).end();
    // The table follows the results of scan_entry. Results 1 (end of frame) and 3 (no next step)
    // play the sound, or clear the mute byte instead if it was set. Result 0 does neither, so a
    // set mute byte survives. With the invalid opcode the step goes from 0 to 1 for the advance
    // and then to 2, because the scan closes the bad step as well.
    const Case cases[] = {
        {"next step ends its frame", MsgCode().end(), 0, kCross, true, 1, 0},
        {"no next step", {}, 0, kCross, true, 1, 0},
        {"a once-per-step sound comes first", once, 0, kCross, false, 1, 0},
        {"a conditional sound does not count", conditional, 0, kCross, true, 1, 0},
        {"the panel played it", MsgCode().end(), 1, kCross, false, 1, 0},
        {"the byte stays when the scan finds nothing", once, 1, kCross, false, 1, 1},
        {"an invalid opcode ends that step too", MsgCode().words({40}), 0, kCross, false, 2, 0},
        {"without cross nothing happens", MsgCode().end(), 1, 0, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wait mode -1 with no voice and no scroll: result word 1, the marker shown.
        MsgScriptEntry e = MsgScriptEntry().wait(0xFFFFFFFF).step(MsgCode().op("wait", {10, 20}).end());
        // Without a second step the scan meets the stop code in that step's slot, which is the "no
        // next step" case.
        if (!c.next_step.empty()) e.step(c.next_step);
        MsgScene s(spec_of(MsgScriptBuilder().entry(e)));
        MsgPlayer p = s.player();
        // The first frame only produces result word 1. The press is handled by the second frame,
        // so the pad and the mute byte are set between the two.
        ASSERT_EQ(p.entry(0, 0), 1);
        ASSERT_EQ(s.s16(msgwa::kResult), 1);
        s.boot().write8(msgee::kPageSoundMuted, c.muted);
        s.pad(c.pressed, c.pressed);
        p.entry(0, 0);
        EXPECT_EQ(s.sounds(), c.sound ? std::vector<std::uint32_t>{kDecideSound} : std::vector<std::uint32_t>{});
        EXPECT_EQ(s.s16(msgwa::kStep), c.step_after);
        EXPECT_EQ(s.boot().read8(msgee::kPageSoundMuted), c.muted_after);
    }
}

TEST(MsgPlayerFrame, RadioSceneStopsTheClockOnceAndResumesItAtTheEnd) {
    MsgSceneSpec spec = spec_of(MsgScriptBuilder().entry(idle_entry(0, 2)), mr::msgkind::kRadio);
    spec.face_panels = true;
    MsgScene s(spec);
    mr::BootImage& b = s.boot();
    // Sets all four clock bytes together, so that each part of the test starts from a known clock
    // state.
    const auto clock = [&](std::uint8_t running, std::uint8_t enabled, std::uint8_t started, std::uint8_t stopped) {
        b.write8(msgee::kClockRunning, running);
        b.write8(msgee::kClockEnabled, enabled);
        b.write8(msgee::kClockStarted, started);
        b.write8(msgee::kClockStopped, stopped);
    };
    clock(1, 1, 1, 0);
    MsgPlayer p = s.player();
    // The second argument is the clock flag. With 1 the radio scene may stop and resume the clock;
    // with 0, further down, it must leave the clock alone.
    EXPECT_EQ(p.entry(0, 1), 1);
    EXPECT_EQ(b.read8(msgee::kClockStopped), 1);
    EXPECT_EQ(b.read8(msgee::kSceneOpen), 1);
    EXPECT_TRUE(b.read32(s.area + msgwa::kFlags) & msgflag::kOpened);
    // The stop is undone by hand, because a second stop in the next frame could not be seen while
    // the byte was still 1.
    b.write8(msgee::kClockStopped, 0);
    EXPECT_EQ(p.entry(0, 1), 1);
    EXPECT_EQ(b.read8(msgee::kClockStopped), 0);  // only the first frame stops it
    // The byte must be 1 again before the scene ends, or the resume would have nothing to clear.
    b.write8(msgee::kClockStopped, 1);
    // Entry 5 is past the count of 1, which is the way this test ends the scene.
    EXPECT_EQ(p.entry(5, 1), 0);
    EXPECT_EQ(b.read8(msgee::kClockStopped), 0);
    EXPECT_EQ(b.read8(msgee::kSceneOpen), 0);
    EXPECT_FALSE(b.read32(s.area + msgwa::kFlags) & msgflag::kOpened);

    // Without the clock flag the clock is left alone.
    clock(1, 1, 1, 0);
    // The earlier end cleared kOpened, so this frame opens the scene anew. The clock bytes would
    // allow a stop, and only the flag of 0 prevents it.
    EXPECT_EQ(p.entry(0, 0), 1);
    EXPECT_EQ(b.read8(msgee::kClockStopped), 0);
    b.write8(msgee::kClockStopped, 1);
    EXPECT_EQ(p.entry(5, 0), 0);
    EXPECT_EQ(b.read8(msgee::kClockStopped), 1);
}

TEST(MsgPlayerFrame, RadioSceneWithPrefix29StartsTheClockAtTheEnd) {
    MsgSceneSpec spec = spec_of(
        MsgScriptBuilder().entry(MsgScriptEntry().wait(1).clock_prefix(3, 0xFFFFFFFE).step(MsgCode().end())),
        mr::msgkind::kRadio);
    spec.face_panels = true;
    // HUD flag bit 0 has no part in the clock start. It is set so that the check at the end can
    // show that unrelated bits are kept.
    spec.data.put8(msgee::kClockEnabled, 1).put32(msgee::kClockLimit, 12345).put32(msgee::kHudFlags, 1u << 23 | 1);
    MsgScene s(spec);
    mr::BootImage& b = s.boot();
    MsgPlayer p = s.player();
    EXPECT_EQ(p.entry(0, 1), 1);
    // While the scene runs, the prefix only leaves a request in the work area. The clock is not
    // started until the scene ends, and the request is then cleared.
    EXPECT_EQ(s.u8(msgwa::kClockRequest), 4);
    EXPECT_EQ(b.read8(msgee::kClockStarted), 0);
    EXPECT_EQ(p.entry(1, 1), 0);
    EXPECT_EQ(b.read8(msgee::kClockStarted), 1);
    EXPECT_EQ(b.read8(msgee::kClockRunning), 1);
    EXPECT_EQ(b.read8(msgee::kClockStopped), 0);
    // The limit is divided by 100 with the remainder dropped and then multiplied by 60: 12345
    // becomes 123, which gives 7380 frames.
    EXPECT_EQ(static_cast<std::int32_t>(b.read32(msgee::kClockFrames)), 123 * 60);
    // Starting the clock clears bit 23, sets bit 22 and keeps bit 0, so 0x800001 becomes 0x400001.
    EXPECT_EQ(b.read32(msgee::kHudFlags), (1u << 22) | 1u);
    EXPECT_EQ(s.u8(msgwa::kClockRequest), 0);
}

TEST(MsgPlayerFrame, FinishReleasesTheHudPrimitivePoolsOfARadioScene) {
    MsgSceneSpec spec = spec_of(MsgScriptBuilder().entry(idle_entry(0)), mr::msgkind::kRadio);
    spec.face_panels = true;
    MsgScene s(spec);
    mr::BootImage& b = s.boot();
    // The two pools are reached differently: pool_a through the pointer at offset 24 of the radio
    // window, pool_b directly through kHudPrimPool. Records are 36 bytes long. The 16-bit count
    // sits at offset 20 of the first record, and each record has its own byte at offset 22.
    const std::uint32_t window = b.alloc_zeroed(64, 16, 217);
    const std::uint32_t pool_a = b.alloc_zeroed(36 * 3, 16, 192);
    const std::uint32_t pool_b = b.alloc_zeroed(36 * 2, 16, 192);
    b.write32(window + 24, pool_a);
    b.write16(pool_a + 20, 3);
    b.write16(pool_b + 20, 2);
    for (std::uint32_t k = 0; k < 3; ++k) b.write8(pool_a + 36 * k + 22, 1);
    for (std::uint32_t k = 0; k < 2; ++k) b.write8(pool_b + 36 * k + 22, 1);
    b.write8(pool_b + 36 * 2 + 22, 1);  // past the pool's count: stays
    b.write32(msgee::kRadioWindow, window);
    b.write32(msgee::kHudPrimPool, pool_b);
    // No frame has run and no entry is current, so releasing the pools depends only on the scene
    // kind and the pointers. For pool_b the count of 2 clears the bytes at offsets 22 and 58 and
    // stops before 94.
    s.player().finish_scene(0);
    for (std::uint32_t k = 0; k < 3; ++k) EXPECT_EQ(b.read8(pool_a + 36 * k + 22), 0) << k;
    for (std::uint32_t k = 0; k < 2; ++k) EXPECT_EQ(b.read8(pool_b + 36 * k + 22), 0) << k;
    EXPECT_EQ(b.read8(pool_b + 36 * 2 + 22), 1);
}

TEST(MsgPlayerFrame, FinishOfOtherKindsStopsAfterTheStateWords) {
    MsgScene s(spec_of(MsgScriptBuilder().entry(idle_entry(0))));
    // In a radio scene a pending request of 4 with the clock enabled starts the clock at the end.
    // Here the same setup must leave the request at 4 and the clock not started, because a
    // briefing resets only the step, the result and the current entry.
    s.set8(msgwa::kClockRequest, 4);
    s.set16(msgwa::kStep, 3);
    s.set16(msgwa::kResult, 2);
    s.set16(msgwa::kCurrent, 0);
    s.boot().write8(msgee::kClockEnabled, 1);
    s.player().finish_scene(1);
    EXPECT_EQ(s.s16(msgwa::kStep), 0);
    EXPECT_EQ(s.s16(msgwa::kResult), 0);
    EXPECT_EQ(s.s16(msgwa::kCurrent), -1);
    EXPECT_EQ(s.u8(msgwa::kClockRequest), 4);
    EXPECT_EQ(s.boot().read8(msgee::kClockStarted), 0);
}

TEST(MsgPlayerFrame, EeFaultInsideATextInstructionNamesTheStage) {
    MsgScene s(spec_of(MsgScriptBuilder().entry(
        MsgScriptEntry().wait(1).step(MsgCode().op("text", {10, 20, 0, 0, 0, 0, 0}).end()))));
    // Object 0's sprite count would start at the last byte of EE RAM.
    s.boot().write32(s.area + msgwa::kObjects, 0x1FFFFFFF - 44);
    try {
        mr::msg_scene_run(s.fe(), s.area, 0, 0);
        // Without this line a run that throws nothing would pass the test silently.
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        // The error keeps its type and its own text. The frame only puts the work area address, in
        // decimal, and the stage name in front.
        EXPECT_EQ(std::string(e.what()),
                  "msg frame (db " + std::to_string(s.area) + ", stage op_text): EE read out of range");
    }
}

TEST(MsgPlayerFrame, EeFaultBeforeTheRunStepNamesItsStep) {
    MsgScene s(spec_of(MsgScriptBuilder().entry(idle_entry(0)), mr::msgkind::kHudScript));
    s.boot().write32(msgee::kFaceLayout, 0x1FFFFFFF);  // the row count's second byte lies past EE RAM
    try {
        // The player is called directly here, which shows that the stage text is added by entry()
        // itself and not by msg_scene_run.
        s.player().entry(0, 0);
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()),
                  "msg frame (db " + std::to_string(s.area) + ", stage faces): EE read out of range");
    }
}

TEST(MsgPlayerFrame, OtherErrorsPassUnchanged) {
    MsgScene s(spec_of(MsgScriptBuilder().entry(idle_entry(0)).entry(idle_entry(0))));
    // This is a copy, so clearing its game pointer does not change the fixture's own front end.
    mr::FrontEnd fe = s.fe();
    fe.game = nullptr;  // the page sound then has no Game to go to
    MsgPlayer p(fe, s.area);
    ASSERT_EQ(p.entry(0, 0), 1);
    // Result word 1 together with cross asks for the page sound, and since the entry has no second
    // step nothing holds the sound back.
    s.set16(msgwa::kResult, 1);
    s.pad(kCross, kCross);
    try {
        p.entry(0, 0);
        FAIL() << "no error";
    } catch (const std::out_of_range&) {
        // std::out_of_range derives from std::logic_error, so its handler must come first. In the
        // other order an error rethrown as an EE fault would land in the general handler.
        FAIL() << "rethrown as an EE fault";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()).find("msg frame"), std::string::npos);
    }
}

// ---- scan_entry

TEST(MsgPlayerScan, WhatTheNextStepHolds) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> code;  // empty: the stop code in the step slot
        std::int32_t result;
        std::int16_t step_after;  // the scan runs at step 1
    };
    // 5000 instructions without an end exceed the scan's limit of 4096, so the scan has to give up
    // by itself.
    MsgCode long_run;
    long_run.nops(5000);
    // Only the low 16 bits of the condition word count: 0x1FFFF keeps 0xFFFF, which is -1, so it
    // is a once-per-step sound, while -2 is not. Where the scan cannot find a proper end it
    // returns 0 and moves from step 1 to 2; the other cases leave the step alone.
    const Case cases[] = {
        {"end of frame", MsgCode().op("text", {1, 2, 0, 0, 0, 0, 0}).op("nop").end(), 1, 1},
        {"stop code", {}, 3, 1},
        {"once-per-step sound", MsgCode().op("nop").op("sound", {5, -1, 0}).end(), 0, 1},
        {"sound of a condition word 0x1FFFF", MsgCode().words({16, 5, 0x1FFFF, 0, 12}), 0, 1},
        {"sound of another condition", MsgCode().op("sound", {5, -2, 0}).end(), 1, 1},
        {"invalid opcode", MsgCode().words({0}), 0, 2},
        {"header word in the code", MsgCode().op("nop").words({14, 1, 12}), 0, 2},
        {"no end within 4096 instructions", long_run, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MsgScriptEntry e = MsgScriptEntry().wait(1).entry_kind(2, 0).priority(3).step(MsgCode().end());
        if (!c.code.empty()) e.step(c.code);
        MsgScene s(spec_of(MsgScriptBuilder().entry(e)));
        MsgPlayer p = s.player();
        ASSERT_EQ(p.entry(0, 0), 1);
        // Closing step 0 puts the entry at step 1 without running that step, so its code is only
        // scanned and never executed.
        p.close_entry();
        s.boot().write32(s.area + msgwa::kFlags, s.boot().read32(s.area + msgwa::kFlags) | msgflag::kPanelSound);
        EXPECT_EQ(p.scan_entry(0), c.result);
        EXPECT_EQ(s.s16(msgwa::kStep), c.step_after);
        EXPECT_EQ(s.s16(msgwa::kCurrent), 0);
        // The flag was set just before the scan. It survives only when the scan meets the stop
        // code; in the other cases the scan clears it, whatever it returns.
        EXPECT_EQ((s.boot().read32(s.area + msgwa::kFlags) & msgflag::kPanelSound) != 0, c.code.empty());
    }
}

TEST(MsgPlayerScan, NoCurrentEntryOrAnEntryPastTheCount) {
    MsgScene s(spec_of(MsgScriptBuilder().entry(idle_entry(0, 2))));
    MsgPlayer p = s.player();
    // The step still goes up by one although there is no entry to scan, so a caller cannot take a
    // changed step as proof that an entry is current.
    EXPECT_EQ(p.scan_entry(0), 0);  // no current entry
    EXPECT_EQ(s.s16(msgwa::kStep), 1);
    ASSERT_EQ(p.entry(0, 0), 1);
    // The script has one entry, so index 1 is past the count. The call to entry() put the step
    // back to 0, and the scan again raises it to 1 and returns 0.
    EXPECT_EQ(p.scan_entry(1), 0);
    EXPECT_EQ(s.s16(msgwa::kStep), 1);
}

TEST(MsgPlayerScan, EntryCountComesFromAHeaderThatStartsWith15) {
    MsgScene s(spec_of(MsgScriptBuilder().entry(idle_entry(0)).entry(idle_entry(0)).entry(idle_entry(0))));
    MsgPlayer p = s.player();
    // 9 is a deliberately wrong cached count. While the script starts with 15, the count of 3 is
    // taken from its header and written back over the 9.
    s.set16(msgwa::kEntryCount, 9);
    EXPECT_EQ(p.entry_count(), 3);
    EXPECT_EQ(s.s16(msgwa::kEntryCount), 3);
    // With another first word the header is not used, and the value already in the work area is
    // returned as it stands.
    s.boot().write32(s.script, 14);
    s.set16(msgwa::kEntryCount, 9);
    EXPECT_EQ(p.entry_count(), 9);
}

}  // namespace
