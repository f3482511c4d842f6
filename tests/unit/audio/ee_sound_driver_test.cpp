// The game's sound driver in EE memory, each case over both memories: effect plays and stops, the
// emulated IOP driver's commands, and the stream queue with its channels.
#include "tests/unit/audio/ee_sound_memories.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace mr {
namespace {

using test::FrontEndData;
using test::SoundEntryFields;

constexpr std::uint32_t kReply = 0x4070C0;
constexpr std::uint32_t kClockWord = 0x3A8060;
constexpr std::uint32_t kPair0 = 0x2C5290;
constexpr std::uint32_t kPair1 = 0x2C52B0;
constexpr std::uint32_t kSingle = 0x2C52D0;
constexpr std::uint32_t kHead = 0x2C5000;
constexpr std::uint32_t kTail = 0x2C5028;

SoundEntryFields entry(std::uint32_t priority, std::uint32_t wait, std::uint32_t kind,
                       std::uint32_t rate = 48000, std::uint32_t channels = 2, std::uint32_t size = 960000) {
    SoundEntryFields e;
    e.name = "E";
    e.rate = rate;
    e.channels = channels;
    e.byte_size = size;
    e.priority = priority;
    e.wait = wait;
    e.kind = kind;
    return e;
}

// Directory entries of the cases.
enum : std::int32_t {
    kVoice5 = 0,       // pair, priority 5, may not wait
    kVoice5Wait = 1,   // pair, priority 5, may wait
    kVoice3 = 2,       // pair, priority 3
    kMusic = 3,        // single channel
    kNeverStarts = 4,  // channel kind 3, priority 2, wait 2
    kShort = 5,        // pair, rate 0: finished two frames after its start
    kSilentRate = 6,   // rate 0 record for the length case
    kPriority1 = 7,    // 7 + p - 1: pair, priority p (1..17), may wait
    kSecond16 = kPriority1 + 17,
    kThird16,
    kShortMusic,  // single channel, rate 0: finished two frames after its start
    kEntries
};

std::vector<SoundEntryFields> entries() {
    std::vector<SoundEntryFields> e = {entry(5, 0, 2), entry(5, 1, 2),    entry(3, 0, 2),   entry(4, 0, 1),
                                       entry(2, 2, 3), entry(5, 0, 2, 0), entry(1, 0, 2, 0)};
    for (std::uint32_t p = 1; p <= 17; ++p) e.push_back(entry(p, 1, 2));
    e.push_back(entry(16, 1, 2));
    e.push_back(entry(16, 1, 2));
    e.push_back(entry(4, 0, 1, 0));
    return e;
}

FrontEndData sound_data() {
    FrontEndData d;
    d.sound_records(entries()).sound_directory(entries()).sound_words(1, 1, 1, 20);
    return d;
}

template <class M>
struct EeSound : ::testing::Test {
    M m{sound_data()};

    void SetUp() override { reset(); }
    // The queue, the channels and the stream slots as the set-up leaves them, no requests, the
    // pair's turn first: also for each case of a test that runs several.
    void reset() {
        auto mem = m.mem();
        stream_queue_setup(mem);
        m.mem().write8(0x2C1311, 1);  // sound set-up done
        m.mem().write32(0x2C1314, kClockWord);
        m.mem().write8(0x3A8160, 0);
        m.mem().write32(0x3A80E8, 0);
        m.slots() = {};
        m.requests().clear();
    }

    // The entries of the queue from the head (at most 20).
    std::vector<std::int32_t> queue() {
        std::vector<std::int32_t> out;
        auto mem = m.mem();
        for (std::uint32_t node = mem.read32(kHead + 32); node != kTail && out.size() < 20;
             node = mem.read32(node + 32))
            out.push_back(static_cast<std::int32_t>(mem.read32(node + 4)));
        return out;
    }
    std::vector<std::uint8_t> kinds() {
        std::vector<std::uint8_t> out;
        for (const SoundRequest& r : m.requests()) out.push_back(r.kind);
        return out;
    }
    // One frame of the driver: the slot countdown, then the update.
    void frame(std::int64_t step = 1) {
        auto d = m.driver();
        d.slot_countdown(step);
        d.update();
    }
};

using Memories = ::testing::Types<test::FrontEndMemory, test::MissionMemory>;
TYPED_TEST_SUITE(EeSound, Memories);

// ---- Effects ------------------------------------------------------------------------------------

TYPED_TEST(EeSound, PlaysAdvanceTheSerialAndRefuseWhatTheTableLacks) {
    struct Case {
        const char* what;
        std::uint32_t enable;
        std::uint16_t serial;
        std::int32_t n;
        std::uint32_t handle;  // 0 refused
        std::uint16_t serial_after;
        std::uint32_t counted;  // added to the play counter
    };
    const Case cases[] = {
        {"effects off", 0, 5, 3, 0, 6, 0},
        {"negative number", 1, 5, -1, 0, 6, 1},
        {"number at the count", 1, 5, 20, 0, 6, 1},
        {"last effect", 1, 5, 19, 19u << 16 | 6, 6, 1},
        {"serial 0xFFFF then 1", 1, 0xFFFF, 3, 3u << 16 | 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& m = this->m;
        m.requests().clear();
        m.mem().write32(0x3A80D8, c.enable);
        m.mem().write16(0x3A80EC, c.serial);
        m.mem().write32(0x3A80E4, 100);
        EXPECT_EQ(m.play(c.n, 0x1F00010), c.handle);
        EXPECT_EQ(m.mem().read16(0x3A80EC), c.serial_after);
        EXPECT_EQ(m.mem().read32(0x3A80E4), 100 + c.counted);
        if (c.handle == 0) {
            EXPECT_TRUE(m.requests().empty());
            continue;
        }
        ASSERT_EQ(m.requests().size(), 1u);
        const SoundRequest& r = m.requests()[0];
        EXPECT_EQ(r.kind, 0);
        EXPECT_EQ(r.id, static_cast<std::uint32_t>(c.n));
        EXPECT_EQ(r.serial, c.serial_after);
        EXPECT_EQ(r.value, TypeParam::kMission ? 0x1F00010u : 0u);  // the front end has no emitter
        EXPECT_EQ(r.param, 0u);
    }
}

TYPED_TEST(EeSound, StopsOfHandleZeroAppendNothing) {
    auto& r = this->m.requests();
    effect_stop(r, 0);
    effect_fade_out(r, 0, 30);
    EXPECT_TRUE(r.empty());
    effect_stop(r, 7u << 16 | 0xFFFF);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, 1);
    EXPECT_EQ(r[0].id, 7u);
    EXPECT_EQ(r[0].serial, 0xFFFFu);
}

TEST(MissionSound, DelayedStopCountsTicksOfTheFrameDelta) {
    // A frame delta of -1 with the most negative time divides as the EE does (INT_MIN), without a
    // host trap.
    struct Case {
        std::uint32_t delta;
        std::int32_t time;
        std::uint32_t param;
    };
    for (const Case& c : {Case{2u, 30, 15u}, Case{0u, 30, 30u}, Case{0xFFFFFFFFu, INT32_MIN, 0x80000000u},
                          Case{0xFFFFFFFFu, -30, 30u}}) {
        const std::uint32_t delta = c.delta;
        const std::uint32_t param = c.param;
        test::MissionMemory m(sound_data());
        m.world.frame_delta = delta;
        m.sim->sound_fade_out(3u << 16 | 9, c.time);
        m.sim->sound_fade_out(0, 30);
        m.sim->sound_stop_all();
        ASSERT_EQ(m.requests().size(), 2u);
        EXPECT_EQ(m.requests()[0].kind, 2);
        EXPECT_EQ(m.requests()[0].id, 3u);
        EXPECT_EQ(m.requests()[0].serial, 9u);
        EXPECT_EQ(m.requests()[0].param, param) << "frame delta " << delta;
        EXPECT_EQ(m.requests()[1].kind, 3);
    }
}

// ---- The IOP driver -----------------------------------------------------------------------------

TYPED_TEST(EeSound, StreamStopEndsTheSlotAtOnceWithoutAFadeTail) {
    auto& m = this->m;
    m.slots()[2] = {1, 0, 0, 7, 0x200, 500};
    EXPECT_EQ(m.driver().iop_sound_rpc(0x8537, 2), 1);
    EXPECT_EQ(m.slots()[2].state, 0x100u);
    EXPECT_EQ(m.slots()[2].frames_left, 0);
    ASSERT_EQ(m.requests().size(), 1u);
    EXPECT_EQ(m.requests()[0].kind, 6);
    EXPECT_EQ(m.requests()[0].param, 7u);
    EXPECT_EQ(m.requests()[0].channel, 2u);
    EXPECT_EQ(m.mem().read32(kReply), 1u);
}

TEST(FrontEndSound, StreamStopWithAFadeTailLetsThePlayingSlotPlayOn) {
    test::FrontEndMemory m(sound_data());
    m.slots()[2] = {1, 0, 0, 7, 0x200, 500};
    m.slots()[1] = {1, 0, 0, 8, 0x200, 30};
    EXPECT_EQ(m.driver(true).iop_sound_rpc(0x8537, 2), 1);
    EXPECT_EQ(m.slots()[2].state, 0x200u);
    EXPECT_EQ(m.slots()[2].frames_left, 71);
    EXPECT_EQ(m.driver(true).iop_sound_rpc(0x8537, 1), 1);
    EXPECT_EQ(m.slots()[1].frames_left, 30);  // already shorter
    // Without a fade the stop is at once, fade tail or not.
    EXPECT_EQ(m.driver(true).iop_sound_rpc(0x8530, 1), 1);
    EXPECT_EQ(m.slots()[1].state, 0x100u);
    ASSERT_EQ(m.requests().size(), 3u);
    EXPECT_EQ(m.requests()[0].param, 7u);
    EXPECT_EQ(m.requests()[0].channel, 2u);
    EXPECT_EQ(m.requests()[2].param, 0u);
}

TYPED_TEST(EeSound, SmallCommands) {
    auto& m = this->m;
    auto d = m.driver();
    // Stop of slot 5: answered, nothing appended.
    m.mem().write32(kReply, 9);
    EXPECT_EQ(d.iop_sound_rpc(0x8530, 5), 1);
    EXPECT_TRUE(m.requests().empty());
    EXPECT_EQ(m.mem().read32(kReply), 1u);
    // Status with no slot ever used.
    m.mem().write32(kReply, 9);
    EXPECT_EQ(d.iop_sound_rpc(0x8550, 0), 0x100);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m.mem().read32(kReply + 4 * i), 0x100u);
    // Output mode and the sync command.
    EXPECT_EQ(d.iop_sound_rpc(0x80E0, 2), 1);
    EXPECT_EQ(d.iop_sound_rpc(0xA0, 0), 1);
    ASSERT_EQ(m.requests().size(), 1u);
    EXPECT_EQ(m.requests()[0].kind, 9);
    EXPECT_EQ(m.requests()[0].param, 2u);
    // Unknown command: noted, 0, the reply left alone.
    m.mem().write32(kReply, 77);
    EXPECT_EQ(d.iop_sound_rpc(0x8540, 3), 0);
    EXPECT_EQ(m.mem().read32(kReply), 77u);
    EXPECT_TRUE(m.noted("IOP sound RPC 34112"));
    // Pause and resume of slot 4 change nothing.
    EXPECT_EQ(d.iop_sound_rpc(0x8560, 4), 1);
    EXPECT_EQ(m.requests().size(), 1u);
}

TYPED_TEST(EeSound, StreamLengthComesFromTheSoundRecord) {
    auto& m = this->m;
    auto d = m.driver();
    EXPECT_EQ(d.iop_sound_rpc(0x85B0, 0x26A100), 0);  // entry 0: 48,000 Hz, 2 channels, 960,000 bytes
    EXPECT_EQ(m.mem().read32(kReply), 0u);
    const StreamSlot& s = m.slots()[0];
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.state, 0x300u);
    EXPECT_EQ(s.entry, 0);
    EXPECT_EQ(s.frames_left, 1049);
    ASSERT_EQ(m.requests().size(), 1u);
    EXPECT_EQ(m.requests()[0].kind, 5);
    EXPECT_EQ(m.requests()[0].id, 0u);
    EXPECT_EQ(m.requests()[0].channel, 0u);
    EXPECT_EQ(m.emulation_notes(), TypeParam::kMission ? 1u : 0u);

    // Rate 0: no frames; starting, then playing, then finished two frames after the start.
    EXPECT_EQ(d.iop_sound_rpc(0x85B0, 0x26A100 + 64 * kSilentRate), 1);
    const StreamSlot& silent = m.slots()[1];
    EXPECT_EQ(silent.frames_left, 0);
    d.slot_countdown(1);
    EXPECT_EQ(silent.state, 0x200u);
    d.slot_countdown(1);
    EXPECT_EQ(silent.state, 0x100u);
    EXPECT_EQ(m.slots()[0].frames_left, 1048);
}

TYPED_TEST(EeSound, AFifthStreamTakesSlotZero) {
    auto& m = this->m;
    auto d = m.driver();
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(d.iop_sound_rpc(0x85B0, 0x26A100 + 64 * i), i);
    EXPECT_FALSE(m.noted("IOP stream driver: no free channel"));
    EXPECT_EQ(d.iop_sound_rpc(0x85B0, 0x26A100 + 64 * kVoice3), 0);
    EXPECT_TRUE(m.noted("IOP stream driver: no free channel"));
    EXPECT_EQ(m.slots()[0].entry, kVoice3);
    EXPECT_EQ(m.slots()[0].state, 0x300u);
    // A finished slot is free again.
    m.slots()[2].state = 0x100;
    EXPECT_EQ(d.iop_sound_rpc(0x85B0, 0x26A100), 2);
}

TYPED_TEST(EeSound, PauseFreezesTheCountdown) {
    auto& m = this->m;
    auto d = m.driver();
    m.slots()[1] = {1, 0, 0, 3, 0x200, 10};
    m.slots()[3] = {1, 1, 0, 3, 0x200, 10};  // taken over: never counted
    EXPECT_EQ(d.iop_sound_rpc(0x8560, 1), 1);
    d.slot_countdown(2);
    EXPECT_EQ(m.slots()[1].frames_left, 10);
    EXPECT_EQ(m.slots()[1].state, 0x200u);
    EXPECT_EQ(d.iop_sound_rpc(0x8570, 1), 1);
    d.slot_countdown(2);
    EXPECT_EQ(m.slots()[1].frames_left, 8);
    EXPECT_EQ(m.slots()[3].frames_left, 10);
    ASSERT_EQ(m.requests().size(), 2u);
    EXPECT_EQ(m.requests()[0].kind, 7);
    EXPECT_EQ(m.requests()[1].kind, 8);
    EXPECT_EQ(m.requests()[1].channel, 1u);
}

// ---- The stream queue ---------------------------------------------------------------------------

// A started stream is "not reported yet" until the next update reads its slot, also on a channel
// whose status word still holds the finished code of what played there before.
TYPED_TEST(EeSound, AWaitingRequestStartsOnTheTurnOfItsChannelKind) {
    for (const bool played_before : {false, true}) {
        SCOPED_TRACE(played_before ? "channels that played before" : "fresh channels");
        this->reset();
        auto& m = this->m;
        if (played_before) {
            // Short streams on both channels, finished: the channels idle with code 0x100.
            ASSERT_TRUE(m.driver().stream_request(kShort, 0));
            ASSERT_TRUE(m.driver().stream_request(kShortMusic, 0));
            for (int f = 0; f < 6; ++f) this->frame();
            ASSERT_EQ(m.mem().read32(kPair0), 0u);
            ASSERT_EQ(m.mem().read32(kSingle), 0u);
            ASSERT_EQ(m.mem().read32(kPair0 + 12), 0x100u);
            ASSERT_EQ(m.mem().read32(kSingle + 12), 0x100u);
            m.requests().clear();
            m.mem().write8(0x3A8160, 0);
        }
        m.mem().write8(0x26A100 + 64 * kVoice5 + 20, 0xAA);
        EXPECT_TRUE(m.driver().start_entry(0, kVoice5, 0));
        EXPECT_TRUE(m.driver().start_entry(1, kMusic, 0));
        EXPECT_EQ(m.mem().read32(0x3A80E8), 2u);
        EXPECT_EQ(this->queue(), (std::vector<std::int32_t>{kMusic, kVoice5}));  // by priority
        EXPECT_EQ(m.driver().stream_status(-1), 1);

        this->frame();  // the pair's turn
        EXPECT_EQ(m.mem().read32(kPair0), 0x100u);
        EXPECT_EQ(m.mem().read32(kPair0 + 4), static_cast<std::uint32_t>(kVoice5));
        EXPECT_EQ(m.mem().read32(kPair0 + 12), 0u);  // not read yet
        EXPECT_EQ(m.mem().read32(kPair0 + 16), 0x2C52F4u + 24 * kVoice5);
        EXPECT_EQ(m.mem().read8(kPair0 + 24), 96);
        EXPECT_EQ(m.mem().read8(0x26A100 + 64 * kVoice5 + 20), 0);
        EXPECT_EQ(this->queue(), (std::vector<std::int32_t>{kMusic}));
        EXPECT_EQ(m.driver().stream_status(-1), 2);
        EXPECT_EQ(m.driver().stream_status(kVoice5), 1);  // not reported yet

        this->frame();  // the single channel's turn
        EXPECT_EQ(m.mem().read32(kSingle + 4), static_cast<std::uint32_t>(kMusic));
        EXPECT_EQ(m.driver().stream_status(kMusic), 1);  // not reported yet
        EXPECT_TRUE(this->queue().empty());
        EXPECT_EQ(this->kinds(), (std::vector<std::uint8_t>{5, 5}));
        EXPECT_EQ(m.driver().stream_status(kVoice5), 2);  // playing
    }
}

TYPED_TEST(EeSound, EnableWordsRefuseWithoutCounting) {
    auto& m = this->m;
    m.mem().write32(0x3A80E0, 0);  // music off
    EXPECT_FALSE(m.driver().start_entry(1, kMusic, 0));
    EXPECT_EQ(m.mem().read32(0x3A80E8), 0u);
    EXPECT_FALSE(m.driver().start_entry(0, kEntries, 0));  // past the directory: counted, refused
    EXPECT_FALSE(m.driver().start_entry(0, -1, 0));
    EXPECT_EQ(m.mem().read32(0x3A80E8), 2u);
    EXPECT_TRUE(this->queue().empty());
}

TYPED_TEST(EeSound, AnIdleChannelBesideABusyOneAdmitsOnlyARequestThatMayWait) {
    auto& m = this->m;
    EXPECT_TRUE(m.driver().stream_request(kVoice5, 0));
    this->frame();  // kVoice5 on the first pair channel
    EXPECT_FALSE(m.driver().stream_request(kVoice5, 0));
    EXPECT_TRUE(m.driver().stream_request(kVoice5Wait, 0));
    this->frame();  // the single channel's turn
    EXPECT_EQ(m.mem().read32(kPair1), 0u);
    this->frame();  // the pair's turn: the second channel
    EXPECT_EQ(m.mem().read32(kPair1), 0x100u);
    EXPECT_EQ(m.mem().read32(kPair1 + 4), static_cast<std::uint32_t>(kVoice5Wait));
    EXPECT_EQ(m.mem().read32(kPair0 + 4), static_cast<std::uint32_t>(kVoice5));
}

TYPED_TEST(EeSound, AMoreUrgentRequestPreemptsAPairChannel) {
    auto& m = this->m;
    EXPECT_TRUE(m.driver().stream_request(kVoice5, 0));
    this->frame();
    m.requests().clear();
    EXPECT_TRUE(m.driver().stream_request(kVoice3, 0));
    EXPECT_EQ(this->kinds(), (std::vector<std::uint8_t>{6}));  // the stop of slot 0
    EXPECT_EQ(m.requests()[0].channel, 0u);
    EXPECT_EQ(m.slots()[0].state, 0x100u);
    EXPECT_EQ(this->queue(), (std::vector<std::int32_t>{kVoice3}));
    EXPECT_EQ(m.mem().read32(kPair0), 0x100u);  // busy until the update sees the slot finished
    this->frame();                              // the single channel's turn: the pair goes idle
    EXPECT_EQ(m.mem().read32(kPair0), 0u);
    EXPECT_EQ(m.driver().stream_status(kVoice5), 0);  // its channel read the slot finished
}

TYPED_TEST(EeSound, AFullQueueReplacesItsOldestLeastUrgentRequest) {
    auto& m = this->m;
    for (std::int32_t p = 1; p <= 16; ++p) ASSERT_TRUE(m.driver().stream_request(kPriority1 + p - 1, 0));
    EXPECT_TRUE(m.driver().stream_request(kSecond16, 0));
    std::vector<std::int32_t> expected;
    for (std::int32_t p = 1; p <= 15; ++p) expected.push_back(kPriority1 + p - 1);
    expected.push_back(kSecond16);
    EXPECT_EQ(this->queue(), expected);
    EXPECT_FALSE(m.driver().stream_request(kPriority1 + 16, 0));  // priority 17
    EXPECT_EQ(this->queue(), expected);

    // Two of priority 16: the one nearer the head goes.
    auto mem = m.mem();
    stream_queue_setup(mem);
    for (std::int32_t p = 1; p <= 14; ++p) ASSERT_TRUE(m.driver().stream_request(kPriority1 + p - 1, 0));
    ASSERT_TRUE(m.driver().stream_request(kPriority1 + 15, 0));
    ASSERT_TRUE(m.driver().stream_request(kSecond16, 0));
    EXPECT_TRUE(m.driver().stream_request(kThird16, 0));
    expected.resize(14);
    expected.push_back(kSecond16);
    expected.push_back(kThird16);
    EXPECT_EQ(this->queue(), expected);
}

TYPED_TEST(EeSound, AWaitingRequestExpires) {
    auto& m = this->m;
    m.mem().write32(kClockWord, 100);
    EXPECT_TRUE(m.driver().stream_request(kNeverStarts, 0));  // wait 2
    EXPECT_EQ(m.mem().read32(0x2C5050 + 12), 100u);
    m.mem().write32(kClockWord, 117);
    this->frame();
    this->frame();
    EXPECT_EQ(this->queue(), (std::vector<std::int32_t>{kNeverStarts}));  // never started
    EXPECT_EQ(m.driver().stream_status(-1), 1);
    m.mem().write32(kClockWord, 118);  // (118 - 100) / 6 = 3 > 2
    this->frame();
    EXPECT_TRUE(this->queue().empty());
    EXPECT_EQ(m.driver().stream_status(-1), 0);
    // A clock that went back gives a negative age: nothing expires.
    EXPECT_TRUE(m.driver().stream_request(kNeverStarts, 0));
    m.mem().write32(kClockWord, 10);
    this->frame();
    EXPECT_EQ(this->queue(), (std::vector<std::int32_t>{kNeverStarts}));
    EXPECT_TRUE(m.driver().stream_stop(kNeverStarts, 0));
    EXPECT_TRUE(this->queue().empty());
}

// A looping stream, a voice on the pair or music on the single channel, is queued again by the
// update that sees it finished and started at once, as often as it ends, until it is stopped.
TYPED_TEST(EeSound, ALoopingStreamComesBackUntilItIsStopped) {
    struct Case {
        const char* name;
        std::int32_t n;
        std::int32_t kind;       // of the start request: 0 streams, 1 music
        std::uint32_t channel;   // the one it plays on
        int frames_to_start;     // until its channel kind's turn
    };
    const Case cases[] = {{"a voice on the pair", kShort, 0, kPair0, 1},
                          {"music on the single channel", kShortMusic, 1, kSingle, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        this->reset();
        auto& m = this->m;
        EXPECT_TRUE(m.driver().start_entry(c.kind, c.n, 1));
        for (int f = 0; f < c.frames_to_start; ++f) this->frame();  // starts on slot 0
        EXPECT_EQ(m.mem().read32(c.channel + 20), 1u);
        this->frame();  // playing
        EXPECT_EQ(this->kinds(), (std::vector<std::uint8_t>{5}));
        // Finished two frames after each start, again on its channel kind's turn: the update that
        // sees it finished queues it again and starts it at once; the same a second time.
        for (std::size_t start = 2; start <= 3; ++start) {
            SCOPED_TRACE(start);
            this->frame();
            EXPECT_EQ(this->kinds(), std::vector<std::uint8_t>(start, 5));
            EXPECT_EQ(m.mem().read32(c.channel), 0x100u);
            EXPECT_EQ(m.mem().read32(c.channel + 4), static_cast<std::uint32_t>(c.n));
            EXPECT_EQ(m.mem().read32(c.channel + 20), 1u);
            EXPECT_EQ(m.slots()[0].state, 0x300u);
            EXPECT_TRUE(this->queue().empty());
            this->frame();  // playing
        }

        // Stopped while playing: the repeat flag goes first, so it does not come back.
        EXPECT_TRUE(m.driver().stream_stop(c.n, 3));
        EXPECT_EQ(m.mem().read32(c.channel + 20), 0u);
        EXPECT_EQ(m.requests().back().kind, 6);
        EXPECT_EQ(m.requests().back().param, 3u);
        this->frame();
        this->frame();
        EXPECT_EQ(m.mem().read32(c.channel), 0u);
        EXPECT_TRUE(this->queue().empty());
        EXPECT_EQ(this->kinds(), (std::vector<std::uint8_t>{5, 5, 5, 6}));
        EXPECT_EQ(m.driver().stream_status(c.n), 0);  // code 0x100: finished
        EXPECT_FALSE(m.driver().stream_stop(c.n, 0));
    }
}

TYPED_TEST(EeSound, StopAllEndsEveryStreamAndEmptiesTheQueue) {
    auto& m = this->m;
    EXPECT_TRUE(m.driver().stream_request(kVoice5, 1));
    EXPECT_TRUE(m.driver().stream_request(kMusic, 1));
    this->frame();
    EXPECT_TRUE(m.driver().stream_request(kVoice3, 0));
    m.requests().clear();
    m.driver().stream_stop_all(1);
    EXPECT_EQ(this->kinds(), (std::vector<std::uint8_t>{6}));
    EXPECT_EQ(m.requests()[0].param, 1u);
    EXPECT_EQ(m.mem().read32(kPair0 + 20), 0u);
    EXPECT_TRUE(this->queue().empty());
    EXPECT_EQ(m.mem().read32(0x2C5044), kHead);
}

TYPED_TEST(EeSound, AQueueWhoseLinksLoopEndsEveryWalk) {
    auto& m = this->m;
    auto mem = m.mem();
    const std::uint32_t a = 0x2C5050;
    const std::uint32_t b = a + 36;
    for (const std::uint32_t node : {a, b}) {
        mem.write32(node, 0x100);
        mem.write32(node + 4, kNeverStarts);
        mem.write32(node + 8, 0x2C52F4 + 24 * kNeverStarts);
        mem.write32(node + 12, 0);
    }
    mem.write32(kHead + 32, a);  // head -> a -> b -> a ...
    mem.write32(a + 32, b);
    mem.write32(b + 32, a);
    mem.write32(kTail + 28, b);  // tail <- b <- a <- b ...
    mem.write32(b + 28, a);
    mem.write32(a + 28, b);

    EXPECT_EQ(m.driver().stream_status(kVoice5), 0);
    EXPECT_FALSE(m.driver().stream_stop(kVoice5, 0));
    this->frame();
    this->frame();
    EXPECT_TRUE(m.driver().stream_request(kVoice3, 0));  // walks back to the head
    EXPECT_TRUE(m.driver().stream_request(kVoice5, 0));
    this->frame();
    EXPECT_EQ(m.mem().read32(kPair0 + 4), static_cast<std::uint32_t>(kVoice5));
    EXPECT_EQ(m.driver().stream_status(-1), 2);
}

TYPED_TEST(EeSound, TheUpdateWaitsForTheSoundSetUp) {
    auto& m = this->m;
    m.mem().write8(0x2C1311, 0);
    EXPECT_TRUE(m.driver().stream_request(kVoice5, 0));
    this->frame();
    EXPECT_EQ(m.mem().read32(kPair0), 0u);
    EXPECT_TRUE(m.requests().empty());
}

}  // namespace
}  // namespace mr
