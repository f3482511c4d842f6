// The mission clock and trigger flags, the radio requests and result messages, and the mission
// status snapshot.
#include "tests/unit/mission_flow/flow_rig.hpp"
#include "game/frontend/msg_player.hpp"

#include <gtest/gtest.h>

namespace mr {
namespace {

using namespace flow_ee;
using test::FlowRig;
using test::MissionFlowLayout;
using test::MissionImageBuilder;

struct ClockRadio : ::testing::Test {
    MissionImageBuilder b;
    MissionFlowLayout layout = test::prepare_mission_flow(b);
};

TEST_F(ClockRadio, TimeLimitStepAndTime) {
    FlowRig r(b);
    MissionSystems ms(r.sim);
    ms.set_time_limit(90);
    EXPECT_EQ(r.mem().read32(kClockLimit), 9000u);
    EXPECT_EQ(r.mem().read32(kClockFrames), 5400u);
    EXPECT_EQ(r.mem().read8(kClockEnabled), 1u);
    r.mem().write8(kClockRunning, 1);
    ms.set_time_limit(-1);
    EXPECT_EQ(r.mem().read8(kClockEnabled), 0u);
    EXPECT_EQ(r.mem().read32(kClockLimit), 9000u);
    EXPECT_EQ(r.mem().read32(kClockFrames), 5400u);
    EXPECT_EQ(r.mem().read8(kClockRunning), 1u);

    r.mem().write32(kClockFrames, 601);
    r.sim.mission_clock_step();
    EXPECT_EQ(r.mem().read32(kClockFrames), 599u) << "a tick is two console frames";
    r.mem().write32(kClockFrames, 1);
    r.sim.mission_clock_step();
    EXPECT_EQ(r.mem().read32(kClockFrames), 0u) << "not -1";
    r.mem().write32(kClockFrames, 600);
    r.mem().write8(kClockStopped, 1);
    r.sim.mission_clock_step();
    EXPECT_EQ(r.mem().read32(kClockFrames), 600u) << "a stopped clock stands";
    EXPECT_EQ(r.sim.mission_time(), 1000);
}

TEST_F(ClockRadio, StartAndStopTheClockOnce) {
    FlowRig r(b);
    MissionSystems ms(r.sim);
    ms.start_clock();
    EXPECT_EQ(r.mem().read8(kClockStarted), 0u) << "no limit, no clock";
    ms.set_time_limit(10);
    // The start counts from the limit and frees a clock an earlier stop froze.
    r.mem().write32(kClockFrames, 5);
    r.mem().write8(kClockStopped, 1);
    ms.start_clock();
    EXPECT_EQ(r.mem().read8(kClockRunning), 1u);
    EXPECT_EQ(r.mem().read32(kClockFrames), 600u);
    EXPECT_EQ(r.mem().read8(kClockStopped), 0u);
    r.mem().write32(kClockFrames, 17);
    ms.start_clock();
    EXPECT_EQ(r.mem().read32(kClockFrames), 17u) << "started only once";
    ms.stop_clock();
    EXPECT_EQ(r.mem().read8(kClockStopped), 1u);
    EXPECT_EQ(r.mem().read8(kClockRunning), 1u);
}

TEST_F(ClockRadio, ALimitTakenBackLeavesTheClockRunning) {
    FlowRig r(b);
    MissionSystems ms(r.sim);
    ms.set_time_limit(10);
    ms.start_clock();
    ms.set_time_limit(-1);
    ms.stop_clock();
    EXPECT_EQ(r.mem().read8(kClockStopped), 0u) << "no limit, no stop";
    r.sim.mission_clock_step();
    EXPECT_EQ(r.mem().read32(kClockFrames), 598u);
}

TEST_F(ClockRadio, ALimitOfNoSecondsIsALimit) {
    FlowRig r(b);
    MissionSystems ms(r.sim);
    r.mem().write32(kClockFrames, 77);
    ms.set_time_limit(0);
    EXPECT_EQ(r.mem().read8(kClockEnabled), 1u);
    EXPECT_EQ(r.mem().read32(kClockFrames), 0u);
}

TEST_F(ClockRadio, ClockAnnouncements) {
    struct Case {
        const char* name;
        std::int32_t limit;
        std::int32_t frames;
        std::uint8_t decided;
        std::int32_t remaining;
        std::int32_t elapsed;
        std::vector<int> flags;
    };
    const Case cases[] = {
        {"5399 frames of 90 s", 90, 5399, 0, 90, 0, {}},
        {"a minute left", 90, 3600, 0, 60, 30, {6}},
        {"time out", 90, 0, 0, 0, 90, {4}},
        {"time out once decided", 90, 0, 1, 0, 90, {}},
        {"1500 s gone", 1600, 6000, 0, 100, 1500, {22}},
        {"1200 s left and 600 gone", 1800, 72000, 0, 1200, 600, {13, 19}},
        // Each remaining-time flag at its own whole second (the limit keeps the elapsed time off
        // the elapsed rows).
        {"120 s left", 1301, 7200, 0, 120, 1181, {7}},
        {"180 s left", 1301, 10800, 0, 180, 1121, {8}},
        {"240 s left", 1301, 14400, 0, 240, 1061, {9}},
        {"300 s left", 1301, 18000, 0, 300, 1001, {10}},
        {"600 s left", 1301, 36000, 0, 600, 701, {11}},
        {"900 s left", 1301, 54000, 0, 900, 401, {12}},
        {"3 frames left round up to a second", 90, 3, 0, 1, 89, {}},
        {"1 s and 1 frame left", 90, 61, 0, 2, 88, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRig r(b);
        MissionSystems ms(r.sim);
        ms.set_time_limit(c.limit);
        r.mem().write32(kClockFrames, static_cast<std::uint32_t>(c.frames));
        r.mem().write8(kOutcomeDecided, c.decided);
        ms.clock_announcements();
        EXPECT_EQ(static_cast<std::int32_t>(r.mem().read32(kRemainingSeconds)), c.remaining);
        EXPECT_EQ(static_cast<std::int32_t>(r.mem().read32(kElapsedSeconds)), c.elapsed);
        std::vector<int> set;
        for (int n = 0; n < 63; ++n)
            if (r.mem().read8(kTriggers + static_cast<std::uint32_t>(n)) != 0) set.push_back(n);
        EXPECT_EQ(set, c.flags);
    }
}

TEST_F(ClockRadio, ClearTriggerClearsTheFlagAndItsShadow) {
    b.put8(0x30B385, 1).put8(0x30B3C4, 1).put8(0x30B386, 1);
    FlowRig r(b);
    MissionSystems(r.sim).clear_trigger(5);
    EXPECT_EQ(r.mem().read8(0x30B385), 0u);
    EXPECT_EQ(r.mem().read8(0x30B3C4), 0u);
    EXPECT_EQ(r.mem().read8(0x30B386), 1u);
    MissionSystems(r.sim).set_trigger(7);
    EXPECT_EQ(r.mem().read8(0x30B387), 1u);
}

TEST_F(ClockRadio, RadioRequests) {
    test::radio_table(b, layout, 4, {1, 2, 3, 7});
    b.put16(kRadioRequest, 0xFFFF);
    FlowRig r(b);
    r.mode(5);
    MissionSystems ms(r.sim);

    // The round picks the variant, at most the third.
    r.mem().write8(kEeRoundNumber, 3);
    EXPECT_EQ(ms.radio_message_id(2, 3), 202u);
    EXPECT_EQ(ms.radio_message_id(2, 1), 201u);
    EXPECT_EQ(ms.radio_message_id(2, 0x8000), 0u);

    for (const std::int32_t n : {0, 5}) {
        EXPECT_EQ(ms.radio_request(n, 0), 1) << n;
        EXPECT_EQ(r.mem().read16(kRadioRequest), 0xFFFFu) << "left as it was";
    }
    r.mem().write16(msgee::kCurrentSlot, 33);
    EXPECT_EQ(ms.radio_request(2, 1), 1);
    EXPECT_EQ(r.mem().read16(kRadioRequest), 2u);
    EXPECT_EQ(r.mem().read16(kRadioKind), 2u | (2u << 2));
    EXPECT_EQ(r.mem().read16(layout.radio + 0x322 + 4), 33u);
    EXPECT_EQ(r.mem().read8(kWindowState), 4u);

    // A pending kind-2 message refuses; a kind-1 one is replaced.
    EXPECT_EQ(ms.radio_request(1, 0), 0);
    EXPECT_EQ(r.mem().read16(kRadioRequest), 2u);
    r.mem().write16(kRadioKind, 1);
    EXPECT_EQ(ms.radio_request(3, 0), 1);
    EXPECT_EQ(r.mem().read16(kRadioRequest), 3u);

    // A kind outside 1..3 is taken but not queued; a mode without radio refuses.
    r.mem().write8(kWindowState, 0);
    EXPECT_EQ(ms.radio_request(4, 0), 1);
    EXPECT_EQ(r.mem().read16(kRadioRequest), 4u);
    EXPECT_EQ(r.mem().read8(kWindowState), 0u);
    r.mode(6);
    EXPECT_EQ(MissionSystems(r.sim).radio_request(1, 0), 0);
}

// Requests that are refused (0: the caller asks again) or that play nothing (1) against the one
// that opens the radio window, each from the same pending-nothing state; message 2 of kind 2.
TEST_F(ClockRadio, RadioRequestsThatPlayNothing) {
    test::radio_table(b, layout, 4, {1, 2, 3, 1});
    FlowRig r(b);
    constexpr std::uint16_t kNone = 0xFFFF;
    const std::string over_closing = "FUN_00115a70 (radio request over window 3 / 10) not ported";
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::uint16_t mission;
        std::uint8_t round;
        std::uint32_t flags;
        std::uint8_t play_flags;
        bool no_line_this_round;
        std::uint8_t window;
        std::int32_t result;
        std::uint16_t request;  // the request word afterwards
        std::uint8_t window_after;
        std::uint64_t reports;
    };
    // what, mode, mission, round, flags, play flags, no line this round, window before; result,
    // request word, window after, reports.
    const std::vector<Case> cases = {
        {"play", 5, 12, 0, 0, 0, false, 0, 1, 2, 4, 0},
        {"opening of an early mission", 3, 12, 0, 0, 0, false, 0, 1, 2, 4, 0},
        {"opening of a late mission", 3, 45, 0, 0, 0, false, 0, 1, kNone, 0, 0},
        {"late mission in play", 5, 45, 0, 0, 0, false, 0, 1, 2, 4, 0},
        {"mode 18", 18, 12, 0, 0, 0, false, 0, 1, 2, 4, 0},
        {"mode 17", 17, 12, 0, 0, 0, false, 0, 0, kNone, 0, 0},
        {"mode 4", 4, 12, 0, 0, 0, false, 0, 0, kNone, 0, 0},
        {"second round has no line", 5, 12, 1, 0, 0, true, 0, 1, kNone, 0, 0},
        {"first round still has it", 5, 12, 0, 0, 0, true, 0, 1, 2, 4, 0},
        {"radio off", 5, 12, 0, 0x10, 0, false, 0, 1, kNone, 0, 0},
        {"other flags", 5, 12, 0, 0x2F, 0, false, 0, 1, 2, 4, 0},
        {"never queued", 5, 12, 0, 0, 0xFF, false, 0, 1, 2, 0, 0},
        {"over closing window 3", 5, 12, 0, 0, 0, false, 3, 1, 2, 4, 1},
        {"over closing window 10", 5, 12, 0, 0, 0, false, 10, 1, 2, 4, 1},
        {"over window 11", 5, 12, 0, 0, 0, false, 11, 1, 2, 4, 0},
    };
    const std::uint32_t second_round_id = layout.radio + 30 + 6 * 2 + 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimMemory m = r.mem();
        m.write16(kRadioRequest, kNone);
        m.write16(kRadioKind, 0);
        m.write16(kEeStageNumber, c.mission);
        m.write8(kEeRoundNumber, c.round);
        m.write32(kMissionFlags, c.flags);
        m.write8(layout.radio + 0x4824 + 2, c.play_flags);
        m.write16(second_round_id, c.no_line_this_round ? 0 : 201);
        m.write8(kWindowState, c.window);
        r.mode(c.mode);
        const std::uint64_t reports = r.not_ported(over_closing);
        EXPECT_EQ(MissionSystems(r.sim).radio_request(2, 0), c.result);
        EXPECT_EQ(m.read16(kRadioRequest), c.request);
        EXPECT_EQ(m.read8(kWindowState), c.window_after);
        EXPECT_EQ(m.read16(kRadioKind), c.window_after == 4 ? 2u : 0u) << "queued only when the window opens";
        EXPECT_EQ(r.not_ported(over_closing) - reports, c.reports);
    }
}

TEST_F(ClockRadio, RadioLinesTakeTheirSpeaker) {
    test::radio_table(b, layout, 4, {1, 1, 1, 1});
    b.put16(kRadioRequest, 0xFFFF).put16(kDefaultSpeaker, 17).put16(msgee::kCurrentSlot, 99);
    FlowRig r(b);
    r.mode(5);
    MissionSystems ms(r.sim);
    const auto speaker_of = [&](std::uint32_t n) { return r.mem().read16(layout.radio + 0x322 + 2 * n); };

    EXPECT_EQ(ms.radio_request_default(1), 1);
    EXPECT_EQ(speaker_of(1), 17u);
    EXPECT_EQ(r.mem().read16(msgee::kCurrentSlot), 17u);
    EXPECT_EQ(ms.radio_request_line(41, 3), 1);
    EXPECT_EQ(speaker_of(3), 41u);
    EXPECT_EQ(r.mem().read16(msgee::kCurrentSlot), 41u);
    EXPECT_EQ(speaker_of(1), 17u) << "the earlier line keeps its speaker";
}

// With the run-time block present the result text is laid out; a layout that fails (here: no
// font loaded) leaves the window shut and no result message chosen.
TEST_F(ClockRadio, ResultMessageThatCannotBeLaidOut) {
    test::result_text(b, layout, 5, "CLEAR");
    FlowRig r(b);
    r.world.run_time_block = {0x1D00000, 0xF200, 0x1D00000 + 0xF800};
    r.mem().write8(kResultShown, 1);
    MissionSystems(r.sim).result_message_open(5);
    EXPECT_EQ(r.mem().read8(kResultIndex), 255u);
    EXPECT_EQ(r.mem().read8(kResultShown), 0u);
    EXPECT_EQ(r.mem().read8(kResultOpened), 0u);
}

TEST_F(ClockRadio, ResultMessages) {
    test::result_text(b, layout, 3, "0123456789");
    test::result_text(b, layout, 4, std::string(300, 'x'));
    for (std::uint32_t i = 0; i < 4; ++i) b.put8(0x3A85B0 + i, static_cast<std::uint8_t>("!?#"[i]));
    FlowRig r(b);
    MissionSystems ms(r.sim);

    for (const std::int32_t k : {14, -1}) {
        ms.result_message_open(k);
        EXPECT_EQ(r.mem().read8(kResultIndex), 255u);
        EXPECT_EQ(r.mem().read8(kResultBuffer), 0u);
    }
    ms.result_message_open(3);
    EXPECT_EQ(r.mem().read8(kResultIndex), 3u);
    EXPECT_EQ(r.mem().read_float(kResultWidth), 70.0f);
    EXPECT_EQ(r.mem().read_float(kResultX), 285.0f);
    EXPECT_EQ(r.mem().read_float(kResultHeight), 22.0f);
    std::string text;
    for (std::uint32_t i = 0; r.mem().read8(kResultBuffer + i) != 0; ++i)
        text.push_back(static_cast<char>(r.mem().read8(kResultBuffer + i)));
    EXPECT_EQ(text, "0123456789!?#");
    EXPECT_EQ(r.mem().read8(kResultOpened), 1u);

    // A long text is cut so that it, the suffix and the NUL stay in the buffer.
    const std::uint32_t next = kResultBuffer + kResultBufferSize;
    r.mem().write8(next, 0x5A);
    ms.result_message_place(4);
    EXPECT_EQ(r.mem().read8(next), 0x5Au);
    EXPECT_EQ(r.mem().read8(next - 1), 0u);
    EXPECT_EQ(r.mem().read8(next - 2), '#');
    EXPECT_EQ(r.mem().read8(next - 5), 'x');
}

TEST_F(ClockRadio, MissionStatusSnapshot) {
    // Full-width "Aa0", a space and "!", a pair of another lead byte, "x", a full-width pair
    // outside the letters.
    test::result_text(b, layout, 2, "\x82\x60\x82\x81\x82\x4F\x81\x40\x81\x49\x83\x40x\x82\x20");
    b.put8(kResultIndex, 2).put16(kScriptPhase, 99).put8(kStage, 7).put8(kOutcomeDecided, 1);
    b.put32(layout.results + 0x1C, 1234).put16(layout.results + 0x24, 3).put32(kRemainingSeconds, 61);
    FlowRig r(b);
    r.mode(5);
    const std::size_t pages = r.world.pages.size();
    const MissionStatus s = r.sim.mission_status();
    EXPECT_EQ(s.message_text, "Aa0 !?x?");
    EXPECT_EQ(s.phase, 99);
    EXPECT_EQ(s.mode, 5u);
    EXPECT_EQ(s.stage, 7u);
    EXPECT_TRUE(s.outcome_decided);
    EXPECT_FALSE(s.objective_done);
    EXPECT_EQ(s.score, 1234);
    EXPECT_EQ(s.rank, 3);
    EXPECT_EQ(s.remaining_seconds, 61);
    EXPECT_EQ(s.result_message, 2u);
    EXPECT_EQ(s.active_enemies, 0) << "four groups: no enemy group";
    EXPECT_EQ(r.world.pages.size(), pages) << "reads only";
}

// Each case is one result text (index k); the expected ASCII is worked out by hand: 0x82 pairs
// give A..Z from 60..79, a..z from 81..9A and 0..9 from 4F..58; 0x81 pairs give the space and
// "!.,"; every other byte of 0x80 or above leads a pair that gives one '?'; a pair takes its second
// byte even when that is the NUL; reading stops after 128 bytes, or before a step whose second
// byte would lie outside EE 0x100000..0x1FFFFFF.
TEST_F(ClockRadio, MissionStatusTextLetters) {
    struct Case {
        std::uint32_t at;  // 0: the text's place in the layout, with a NUL after it
        std::string bytes;
        std::string expected;
    };
    const std::string s126(126, 'a'), s127(127, 'a');
    const std::vector<Case> cases = {
        {0, "\x82\x60\x82\x81\x82\x4F\x81\x40\x81\x49\x83\x40x\x82\x20", "Aa0 !?x?"},
        {0, "\x82\x60\x82\x79\x82\x5F\x82\x7A", "AZ??"},
        {0, "\x82\x81\x82\x9A\x82\x80\x82\x9B", "az??"},
        {0, "\x82\x4F\x82\x58\x82\x4E\x82\x59", "09??"},
        {0, "\x81\x40\x81\x49\x81\x44\x81\x43\x81\x41\x81\x4A\x82\x40\x82\x49", " !.,????"},
        {0, "\x80\x41\x83\x41\x9F\x41\xA0\x41\xE0\x41\xFF\x41ok", "??????ok"},
        {0, std::string("x\x82\0yz", 5), "x?yz"},
        {0, std::string("\x83\0w", 3), "?w"},
        {0, s126 + "\x83\x41zz", s126 + "?"},
        {0, s127 + "\x83\x41zz", s127 + "?"},
        {0x1FFFFFC, "AB\x82\x60", "ABA"},  // the last pair's second byte is the last byte of EE
        {0x1FFFFFF, "", ""},                 // that last byte ('`') is not read on its own
        {0x0FFFFF, std::string("ok\0", 3), "ok"},
        {0x0FFFFE, "n", ""},
    };
    ASSERT_LE(cases.size(), 14u);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        if (cases[k].at == 0)
            test::result_text(b, layout, static_cast<int>(k), cases[k].bytes);
        else
            test::result_text_at(b, static_cast<int>(k), cases[k].at, cases[k].bytes);
    }
    FlowRig r(b);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        r.mem().write8(kResultIndex, static_cast<std::uint8_t>(k));
        EXPECT_EQ(r.sim.mission_status().message_text, cases[k].expected);
    }
}

TEST_F(ClockRadio, MissionStatusCutsLongTextsAndCountsActiveEnemies) {
    test::result_text(b, layout, 0, std::string(127, 'a') + "\x82\x60" + "zz");
    b.put8(kResultIndex, 0).group_count(10);
    FlowRig r(b);
    ASSERT_GE(r.world.squad_ai.size(), 10u);
    for (std::size_t g = 0; g < 10; ++g)
        for (std::size_t m = 0; m < 4; ++m)
            r.world.squad_ai[g].record.set<std::uint8_t>(m * 720 + 0x2BE, g >= 8 && m != 1 ? 2 : 1);
    const MissionStatus s = r.sim.mission_status();
    EXPECT_EQ(s.message_text, std::string(127, 'a') + "A");
    EXPECT_EQ(s.active_enemies, 4) << "groups 8 and 9, members 0 and 2 (member 3 is not counted)";

    r.mem().write8(kResultIndex, 14);
    EXPECT_EQ(r.sim.mission_status().message_text, "");
    // Without a results record yet: no score, and no error.
    r.mem().write32(kMissionResults, 0);
    EXPECT_EQ(r.sim.mission_status().score, 0);
}

// Every field of the snapshot from its own word, each value distinct; the player's squads (groups
// 0..7) never count as active enemies.
TEST_F(ClockRadio, MissionStatusCopiesEveryField) {
    b.put8(kStage, 3).put16(kObjectiveType, 0xFFFD).put16(kScriptPhase, 1).put16(kSubStep, 5);
    b.put8(kWindowState, 6).put8(kObjectiveDone, 1).put8(kOutcomeDecided, 0).put8(kResultIndex, 255);
    b.put8(kExitRequest, 4).put32(kRemainingSeconds, 77).put32(kPlayTime, 0x12345).group_count(10);
    FlowRig r(b);
    r.mode(9);
    for (std::size_t g = 0; g < 10; ++g)
        for (std::size_t m = 0; m < 3; ++m)
            r.world.squad_ai[g].record.set<std::uint8_t>(m * 720 + 0x2BE, g == 7 || (g == 8 && m == 0) ? 2 : 1);
    const MissionStatus s = r.sim.mission_status();
    EXPECT_EQ(s.stage, 3u);
    EXPECT_EQ(s.objective_type, -3);
    EXPECT_EQ(s.phase, 1);
    EXPECT_EQ(s.sub_step, 5);
    EXPECT_EQ(s.mode, 9u);
    EXPECT_EQ(s.window_state, 6u);
    EXPECT_TRUE(s.objective_done);
    EXPECT_FALSE(s.outcome_decided);
    EXPECT_EQ(s.result_message, 255u);
    EXPECT_EQ(s.message_text, "");
    EXPECT_EQ(s.exit_request, 4u);
    EXPECT_EQ(s.active_enemies, 1) << "group 8's first member; group 7 is the player's";
    EXPECT_EQ(s.remaining_seconds, 77);
    EXPECT_EQ(s.play_time, 0x12345u);
}

}  // namespace
}  // namespace mr
