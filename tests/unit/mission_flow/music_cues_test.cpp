// The music cues and the two music channels, over the sound driver's real stream queue: a started
// track is queued, and a queued track counts as playing until it is stopped.
#include "tests/unit/mission_flow/flow_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace mr {
namespace {

using namespace flow_ee;
using test::FlowRig;
using test::MissionFlowLayout;
using test::MissionImageBuilder;

constexpr std::uint32_t kTracks = 16;

struct Cue {
    std::uint32_t kind = 0;
    std::int16_t p = 0, track = 0, state = 0, cooldown = 0, stream = 0;
    float min_x = 0, min_z = 0, max_x = 0, max_z = 0;
};

struct MusicRig {
    MissionImageBuilder b;
    MissionFlowLayout layout;
    MusicRig() {
        b.unit_count(30).focused_unit(0).frame_delta(2);
        layout = test::prepare_mission_flow(b);
        // The stage block's cue list: block numbers 0 and 1.
        const std::uint32_t index = b.get32(0x3A8808);
        b.put32(index + 8, 0x40).put16(index + 0x40, 0).put16(index + 0x42, 1);
        for (std::uint32_t i = 0; i < 2 * 256; i += 4) b.put32(kCueSet0 + i, 0).put32(kCueSet1 + 256 + i, 0);
        test::music_tracks(b, kTracks);
    }
    void cue(int set, int f, const Cue& c) {
        const std::uint32_t at = (set == 0 ? kCueSet0 : kCueSet1 + 256) + 32 * static_cast<std::uint32_t>(f);
        b.put32(at, c.kind);
        for (const auto& [o, v] : {std::pair{4u, c.min_x}, {8u, c.min_z}, {12u, c.max_x}, {16u, c.max_z}}) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            b.put32(at + o, bits);
        }
        b.put16(at + 0x14, static_cast<std::uint16_t>(c.p)).put16(at + 0x16, static_cast<std::uint16_t>(c.track));
        b.put16(at + 0x18, static_cast<std::uint16_t>(c.state)).put16(at + 0x1A, static_cast<std::uint16_t>(c.cooldown));
        b.put16(at + 0x1C, static_cast<std::uint16_t>(c.stream));
    }
};

// The cue state as mode 0 leaves it, with the focused unit at (x, z) in flag state q.
struct MusicFlow : FlowRig {
    explicit MusicFlow(const MissionImageBuilder& b, std::uint8_t mode, float x = 0, float z = 0, std::uint32_t q = 0)
        : FlowRig(b) {
        SimMemory m = mem();
        for (const std::uint32_t a : {kCueFired, kCueFired + 4, kBgmCooldown}) m.write32(a, 0);
        for (const std::uint32_t a : {kCuePrevTrack, kCuePrevRequest, kBgmRequest, kBgmRequest + 4, kBgmTrack, kBgmTrack + 4})
            m.write32(a, 0xFFFFFFFFu);
        m.write16(kCueSilence, 0);
        m.write16(kRadioRequest, 0xFFFF);
        m.write8(kWindowState, 0);
        UnitRecord& u = world.units[0];
        u.set<float>(0x00, x);
        u.set<float>(0x08, z);
        u.set<std::uint32_t>(0x90, q);
        for (std::size_t i = 24; i < world.units.size(); ++i) {
            world.units[i].set<std::uint32_t>(0x90, 0);
            world.units[i].set<std::uint64_t>(0x88, 0);
        }
        this->mode(mode);
    }
    void frame() {
        MissionSystems ms(sim);
        mission_music_cues(ms);
    }
    std::int32_t track(int c) { return static_cast<std::int32_t>(mem().read32(kBgmTrack + 4u * static_cast<std::uint32_t>(c))); }
    std::int32_t request(int c) {
        return static_cast<std::int32_t>(mem().read32(kBgmRequest + 4u * static_cast<std::uint32_t>(c)));
    }
    std::int32_t plays(std::int32_t t) { return sound_stream_status(sim, t); }
    void start(int c, std::int32_t t) { MissionSystems(sim).bgm_start(c, t, 0, 0, 0); }
    // Track t started on channel c and taken by the sound driver from its queue onto a stream
    // channel, where a stop reaches the IOP with its fade flag (a queued track is only unlinked).
    void play(int c, std::int32_t t) {
        start(c, t);
        mem().write8(ee_sound::kSoundReady, 1);
        for (int frame = 0; frame < 2 && mem().read32(ee_sound::kChannelPair) == 0; ++frame) sim.sound_frame();
        ASSERT_NE(mem().read32(ee_sound::kChannelPair), 0u) << "track " << t << " never left the queue";
    }
    // The fade flags of the stream stops sent to the IOP, in order.
    std::vector<std::uint32_t> stop_fades() const {
        std::vector<std::uint32_t> fades;
        for (const SoundRequest& q : sim.sound_requests)
            if (q.kind == 6) fades.push_back(q.param);
        return fades;
    }
};

TEST(MusicCues, RadioCueFiresOnce) {
    MusicRig rig;
    rig.cue(0, 2, {.kind = 2, .p = 7, .track = 3, .state = 5, .cooldown = 90});
    MusicFlow r(rig.b, 5);
    r.mem().write16(kRadioRequest, 7);
    r.frame();
    EXPECT_EQ(r.mem().read32(kCueFired), 1u << 2);
    EXPECT_EQ(r.track(0), 3) << "requested and started in the same frame";
    EXPECT_EQ(r.request(0), -1);
    EXPECT_EQ(r.mem().read32(kBgmState), 5u);
    EXPECT_EQ(r.mem().read32(kBgmCooldown), 88u) << "the start's cooldown less the frame";
    EXPECT_EQ(r.mem().read32(kCuePrevRequest), 7u);
    EXPECT_EQ(r.plays(3), 1);
    // The track is stopped; the same radio message later fires nothing.
    MissionSystems(r.sim).bgm_stop(0, 0);
    r.frame();
    EXPECT_EQ(r.track(0), -1);
    EXPECT_EQ(r.request(0), -1);
    EXPECT_EQ(r.plays(3), 0);
}

TEST(MusicCues, ReplacedTrackStopsFirstAndStartsLater) {
    MusicRig rig;
    rig.cue(1, 0, {.kind = 1, .track = 5, .state = 2, .cooldown = 30, .stream = 2});
    MusicFlow r(rig.b, 4);
    r.start(0, 3);
    ASSERT_EQ(r.plays(3), 1);
    r.frame();
    EXPECT_EQ(r.plays(3), 0) << "stopped";
    EXPECT_EQ(r.track(0), -1);
    EXPECT_EQ(r.request(0), 5) << "kept for a later frame";
    EXPECT_EQ(r.mem().read32(kBgmRequestStream), 1u) << "the cue's stream flag";
    EXPECT_EQ(r.mem().read32(kBgmRequestState), 2u);
    EXPECT_EQ(r.mem().read32(kBgmRequestCooldown), 30u);
    EXPECT_EQ(r.plays(5), 0);
    EXPECT_EQ(r.mem().read32(kCueFired + 4), 1u);
    r.frame();
    EXPECT_EQ(r.track(0), 5);
    EXPECT_EQ(r.plays(5), 1);
    EXPECT_EQ(r.request(0), -1);
    r.frame();
    EXPECT_EQ(r.track(0), 5) << "a fired cue stays quiet";
}

TEST(MusicCues, EndModesFadeBothChannels) {
    for (const std::uint8_t mode : {6, 8, 16, 23, 27}) {
        MusicRig rig;
        rig.cue(0, 0, {.kind = 1, .track = 9});  // mode 4 only: does not fire here
        MusicFlow r(rig.b, mode);
        r.start(0, 3);
        r.start(1, 4);
        r.mem().write32(kBgmRequest, 9);
        r.mem().write32(kBgmCooldown, 40);
        r.frame();
        EXPECT_EQ(r.track(0), -1) << int{mode};
        EXPECT_EQ(r.track(1), -1);
        EXPECT_EQ(r.plays(3), 0);
        EXPECT_EQ(r.plays(4), 0);
        EXPECT_EQ(r.request(0), -1) << "no story music survives";
        EXPECT_EQ(r.plays(9), 0);
        EXPECT_EQ(r.mem().read32(kBgmCooldown), 0u);
    }
    // Other modes outside play drop the channel-0 request but keep the tracks.
    MusicRig rig;
    MusicFlow r(rig.b, 10);
    r.start(0, 3);
    r.mem().write32(kBgmRequest, 9);
    r.frame();
    EXPECT_EQ(r.track(0), 3);
    EXPECT_EQ(r.request(0), -1);
    EXPECT_EQ(r.plays(9), 0);
}

TEST(MusicCues, WindowStates) {
    struct Case {
        std::uint8_t window;
        bool runs;
        std::int16_t silence;
    };
    const Case cases[] = {{0, true, 102}, {6, true, 100}, {11, true, 100}, {1, false, 100}, {2, false, 100}};
    for (const Case& c : cases) {
        MusicRig rig;
        rig.b.put16(kCueLimit9, 5);
        rig.cue(0, 0, {.kind = 9, .p = 2, .track = 6});
        MusicFlow r(rig.b, 5);
        r.mem().write8(kWindowState, c.window);
        r.mem().write16(kCueSilence, 100);
        r.mem().write32(kBgmCooldown, 10);
        r.frame();
        EXPECT_EQ(r.track(1), c.runs ? 6 : -1) << int{c.window};
        EXPECT_EQ(r.mem().read16(kCueSilence), static_cast<std::uint16_t>(c.silence)) << int{c.window};
        // A start on channel 1 sets the shared cooldown to its own (0).
        EXPECT_EQ(r.mem().read32(kBgmCooldown), c.runs ? 0u : 10u) << int{c.window};
    }
}

TEST(MusicCues, SilenceCounterLimits) {
    const std::pair<std::int16_t, std::int16_t> cases[] = {{29999, 30000}, {30000, 30000}, {-5, 0}};
    for (const auto& [before, after] : cases) {
        MusicRig rig;
        MusicFlow r(rig.b, 5);
        r.mem().write16(kCueSilence, static_cast<std::uint16_t>(before));
        r.frame();
        EXPECT_EQ(static_cast<std::int16_t>(r.mem().read16(kCueSilence)), after) << before;
    }
    MusicRig rig;
    MusicFlow r(rig.b, 5);
    r.start(0, 2);
    r.mem().write16(kCueSilence, 500);
    r.frame();
    EXPECT_EQ(r.mem().read16(kCueSilence), 0u) << "music on channel 0";
}

TEST(MusicCues, BattleAndSilenceCuesWaitForTheCooldown) {
    struct Case {
        const char* name;
        Cue cue;
        std::int32_t cooldown;
        std::uint32_t q;
        int alerted;  // enemy units of classes 1 and 5 that are detected and alerted
        bool fires;
    };
    const Case cases[] = {
        {"battle, cooling down", {.kind = 5, .p = 0, .track = 7}, 1, 1, 0, false},
        {"battle, cooled down", {.kind = 5, .p = 0, .track = 7}, 0, 1, 0, true},
        {"battle, not in combat", {.kind = 5, .p = 0, .track = 7}, 0, 0, 0, false},
        {"battle, three alert points", {.kind = 5, .p = 3, .track = 7}, 0, 2, 2, true},
        {"battle, four wanted", {.kind = 5, .p = 4, .track = 7}, 0, 2, 2, false},
        {"silence, cooling down", {.kind = 6, .p = 0, .track = 7}, 1, 0, 0, false},
        {"silence, cooled down", {.kind = 6, .p = 0, .track = 7}, 0, 0, 0, true},
        {"silence, just long enough", {.kind = 6, .p = 100, .track = 7}, 0, 0, 0, true},
        {"silence, too short", {.kind = 6, .p = 101, .track = 7}, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicRig rig;
        rig.cue(0, 1, c.cue);
        MusicFlow r(rig.b, 5, 0, 0, c.q);
        r.mem().write32(kBgmCooldown, static_cast<std::uint32_t>(c.cooldown));
        r.mem().write16(kCueSilence, 100);
        // Enemy unit 24 (body class 1, two points) and 25 (class 5, one point); unit 26 is alerted
        // but not detected.
        const std::uint32_t bodies = rig.layout.texts + 0x1000;
        SimMemory m = r.mem();
        for (std::uint32_t t = 0; t < 3; ++t) {
            m.write32(r.sim.start_tables[0] + 4 + t * sim_ee::kUnitTypeSize, bodies + 0x100 * t);
            m.write32(bodies + 0x100 * t + 0x64, t == 0 ? 1u : t == 1 ? 5u : 7u);
        }
        for (int i = 0; i < c.alerted + 1; ++i) {
            UnitRecord& u = r.world.units[24u + static_cast<std::size_t>(i)];
            u.set<std::int16_t>(sim_ee::kUnitType, static_cast<std::int16_t>(i));
            u.set<std::uint64_t>(0x88, 1ull << (44 + i % 2));
            u.set<std::uint32_t>(0x90, i < c.alerted ? (1u << 9) : 0u);
        }
        r.frame();
        EXPECT_EQ(r.mem().read32(kCueFired), c.fires ? 2u : 0u);
        EXPECT_EQ(r.track(0), c.fires ? 7 : -1);
    }
}

TEST(MusicCues, AfterMessageCueWaitsUntilNoMessageIsRequested) {
    struct Case {
        const char* name;
        std::int16_t previous, now;  // the request word of the previous frame and of this one
        std::uint8_t mode;
        bool fires;
    };
    const Case cases[] = {
        {"message 7 over", 7, -1, 5, true},
        {"message 7 still requested", 7, 7, 5, false},
        {"another message requested", 7, 3, 5, false},
        {"message 6 over", 6, -1, 5, false},
        {"message 7 over outside play", 7, -1, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicRig rig;
        rig.cue(0, 3, {.kind = 3, .p = 7, .track = 2});
        MusicFlow r(rig.b, c.mode);
        r.mem().write32(kCuePrevRequest, static_cast<std::uint32_t>(static_cast<std::int32_t>(c.previous)));
        r.mem().write16(kRadioRequest, static_cast<std::uint16_t>(c.now));
        r.frame();
        EXPECT_EQ(r.mem().read32(kCueFired), c.fires ? 1u << 3 : 0u);
        EXPECT_EQ(r.track(0), c.fires ? 2 : -1);
    }
}

TEST(MusicCues, LimitCueFiresBelowItsLimitOnly) {
    for (const std::int16_t p : {4, 5, 6}) {
        SCOPED_TRACE(p);
        MusicRig rig;
        rig.b.put16(kCueLimit9, 5);
        rig.cue(0, 0, {.kind = 9, .p = p, .track = 6});
        MusicFlow r(rig.b, 5);
        r.frame();
        EXPECT_EQ(r.track(1), p < 5 ? 6 : -1);
    }
}

TEST(MusicCues, RequestsWaitFromTheOpeningOnAndDropOutsidePlay) {
    for (const std::uint8_t mode : {2, 3, 4, 5, 9}) {
        SCOPED_TRACE(static_cast<int>(mode));
        MusicRig rig;
        MusicFlow r(rig.b, mode);
        r.mem().write32(kBgmRequest, 5);
        r.frame();
        const bool kept = mode >= 3 && mode <= 5;
        EXPECT_EQ(r.track(0), kept ? 5 : -1);
        EXPECT_EQ(r.plays(5), kept ? 1 : 0);
        EXPECT_EQ(r.request(0), -1);
    }
}

TEST(MusicCues, AreaCues) {
    struct Case {
        const char* name;
        float x;
        std::int32_t playing;  // channel 1's track before
        std::int32_t track_after;
        std::int32_t request_after;
    };
    const Case cases[] = {
        {"inside, its track plays: no request, the slot taken", 5, 4, 4, -1},
        {"outside: the next area cue requests", 50, 4, -1, 6},
        {"inside, nothing plays", 5, -1, 4, -1},
        {"on the far x edge, nothing plays", 10, -1, 4, -1},
        {"on the near x edge, nothing plays", 0, -1, 4, -1},
        {"just past the far x edge", 10.01f, 4, -1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicRig rig;
        rig.b.put16(kCueLimit9, 5);
        rig.cue(0, 0, {.kind = 8, .track = 4, .min_x = 0, .min_z = -10, .max_x = 10, .max_z = 10});
        rig.cue(0, 1, {.kind = 9, .p = 1, .track = 6});
        rig.cue(1, 0, {.kind = 7, .track = 9});  // the fallback: the area slot is always taken before it
        MusicFlow r(rig.b, 5, c.x, 0);
        if (c.playing >= 0) r.start(1, c.playing);
        r.frame();
        EXPECT_EQ(r.track(1), c.track_after);
        EXPECT_EQ(r.request(1), c.request_after);
        EXPECT_EQ(r.mem().read32(kCueFired), 0u) << "area cues never count as fired";
    }
}

TEST(MusicCues, FallbackAreaCueWithoutAnAreaCue) {
    MusicRig rig;
    rig.cue(1, 0, {.kind = 7, .track = 9});
    MusicFlow r(rig.b, 5);
    r.frame();
    EXPECT_EQ(r.track(1), 9);
    EXPECT_EQ(r.mem().read32(kCueFired + 4), 0u);
}

// The after-track cue follows channel 0's track of the previous frame and waits until it has
// stopped playing; channel 1's area music plays beside it.
TEST(MusicCues, AfterTrackCueWaitsForTheStoryTrackToEnd) {
    MusicRig rig;
    rig.cue(0, 4, {.kind = 4, .p = 4, .track = 8});
    MusicFlow r(rig.b, 5);
    r.start(0, 4);
    r.start(1, 6);
    r.mem().write32(kCuePrevTrack, 4);
    r.frame();
    EXPECT_EQ(r.mem().read32(kCueFired), 0u) << "track 4 still plays";
    EXPECT_EQ(r.mem().read32(kCuePrevTrack), 4u) << "channel 0's track, not channel 1's";
    MissionSystems(r.sim).bgm_stop(0, 0);
    r.frame();
    EXPECT_EQ(r.mem().read32(kCueFired), 1u << 4);
    EXPECT_EQ(r.track(0), 8);
    EXPECT_EQ(r.track(1), 6);
}

TEST(MusicCues, CalmCueLeavesAPendingStoryRequestAlone) {
    MusicRig rig;
    rig.cue(0, 1, {.kind = 6, .p = 0, .track = 7});
    MusicFlow r(rig.b, 5);
    r.mem().write32(kBgmRequest, 5);
    r.frame();
    EXPECT_EQ(r.mem().read32(kCueFired), 0u);
    EXPECT_EQ(r.track(0), 5);
}

// Stopping channel 0 (the story and battle music) also ends the shared cooldown; stopping channel 1
// leaves it.
TEST(MusicCues, StoppingAChannel) {
    for (const int c : {0, 1}) {
        SCOPED_TRACE(c);
        MusicRig rig;
        MusicFlow r(rig.b, 5);
        MissionSystems(r.sim).bgm_start(0, 3, 0, 11, 0);
        MissionSystems(r.sim).bgm_start(1, 4, 0, 12, 40);
        MissionSystems(r.sim).bgm_stop(c, 0);
        EXPECT_EQ(r.track(c), -1);
        EXPECT_EQ(r.track(1 - c), 1 - c == 0 ? 3 : 4);
        EXPECT_EQ(r.plays(c == 0 ? 3 : 4), 0);
        EXPECT_EQ(r.mem().read32(kBgmState + 4u * static_cast<std::uint32_t>(c)), 0u);
        EXPECT_EQ(r.mem().read32(kBgmCooldown), c == 0 ? 0u : 40u);
    }
}

// A track that plays is stopped with the stop's fade flag: a channel stop passes on the flag it is
// given, the end modes fade both channels out, and a track that a new request replaces, or the old
// track of a direct start, is cut off at once.
TEST(MusicCues, StoppingAPlayingTrackPassesItsFadeFlag) {
    struct Case {
        const char* name;
        std::uint8_t mode;
        int channel;  // the channel whose track plays
        std::function<void(MusicFlow&)> stop;
        std::uint32_t fade;
        std::int32_t track_after = -1;  // the channel's track after the stop
    };
    const Case cases[] = {
        {"channel 0 stopped with a fade", 5, 0, [](MusicFlow& r) { MissionSystems(r.sim).bgm_stop(0, 1); }, 1},
        {"channel 1 stopped at once", 5, 1, [](MusicFlow& r) { MissionSystems(r.sim).bgm_stop(1, 0); }, 0},
        {"the end mode fades channel 0", 6, 0, [](MusicFlow& r) { r.frame(); }, 1},
        {"the end mode fades channel 1", 7, 1, [](MusicFlow& r) { r.frame(); }, 1},
        {"a new request cuts it off", 5, 0, [](MusicFlow& r) { r.mem().write32(kBgmRequest, 5); r.frame(); }, 0},
        // The driver takes the new track only once the stopped stream has left its channel: this
        // frame's start fails and the channel keeps its track word.
        {"a direct start cuts it off", 5, 0, [](MusicFlow& r) { MissionSystems(r.sim).bgm_start(0, 5, 0, 0, 0); }, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicRig rig;
        MusicFlow r(rig.b, c.mode);
        r.play(c.channel, 3);
        r.sim.sound_requests.clear();
        c.stop(r);
        EXPECT_EQ(r.stop_fades(), std::vector<std::uint32_t>{c.fade});
        EXPECT_EQ(r.track(c.channel), c.track_after);
    }
}

}  // namespace
}  // namespace mr
