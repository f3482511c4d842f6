// The voice engine: the effect queue, channel choice and stealing, delayed stops, positioned
// volume, pan and pitch, and the effects-paused rules.
#include "game/audio/voice_engine.hpp"
#include "tests/support/sound_data_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace mr::audio {
namespace {

using State = EffectChannel::State;

// Positions the game would answer, by EE address; the listener sits at the origin facing yaw 0.
struct World {
    // The three listener entries are all zero; a test moves, turns or erases them to change what
    // the engine sees.
    std::map<std::uint32_t, Vec4> at{{VoiceEngine::kListenerPosition, {}},
                                     {VoiceEngine::kListenerHeading, {}},
                                     {VoiceEngine::kListenerVelocity, {}}};
    EmitterQuery query() {
        return [this](std::uint32_t address, Vec4& out) {
            const auto it = at.find(address);
            // An unknown address answers false and leaves the output untouched, which is how the
            // tests make an emitter unreadable.
            if (it == at.end()) return false;
            out = it->second;
            return true;
        };
    }
};

// A bank whose one split answers keys 0..127 with a long looping sample, so started voices keep
// running until they are keyed off.
struct Rig {
    // Members are built in this order, so the bank and mixer must stay ahead of the engine, and
    // the world ahead of the query. The query captures the world's address, so a copied Rig would
    // still ask the original's world.
    SoundBank bank;
    Mixer mixer;
    VoiceEngine engine{bank, mixer};
    World world;
    EmitterQuery query = world.query();

    explicit Rig(const std::vector<test::EffectFields>& effects) {
        test::IecsBankBuilder b;
        test::IecsBankBuilder::Sample s;
        s.adpcm = test::adpcm_constant_blocks(200, 1, 4, 0x03);
        s.adpcm[1] = 0x04;  // loop from the first block
        b.add_split({0, 127, 127, 0, b.add_sample(s)});
        std::string error;
        // The engine already exists when the bank is filled here. Throwing stops the test at once
        // if the test data does not parse.
        if (!bank.parse(b.hd(), b.bd(), test::effect_table(effects), error)) throw std::runtime_error(error);
    }
    // The list follows channel order, not start order; the two agree as long as free channels are
    // taken from the lowest up.
    std::vector<int> channel_serials() const {
        std::vector<int> out;
        for (int i = 0; i < VoiceEngine::kChannels; ++i)
            if (engine.channel(i).state != State::Idle) out.push_back(engine.channel(i).serial);
        return out;
    }
};

// The arguments are ordered by how often tests set them, not as in EffectFields, so the braces
// below reorder them. A volume of 0 is not silent: it is an offset that gives 64 without a
// position.
test::EffectFields effect(std::int32_t volume, std::int32_t priority = 0, std::uint32_t loop = 0,
                          std::int32_t max_distance = 100, std::uint8_t note = 60) {
    return {note, loop, volume, max_distance, priority};
}

TEST(VoiceEngine, TenPlaysStartTwoPerTickInRequestOrder) {
    Rig r({effect(0)});
    for (int serial = 1; serial <= 10; ++serial) EXPECT_TRUE(r.engine.play_effect(0, serial, 0, 0, r.query));
    for (std::uint32_t tick = 1; tick <= 5; ++tick) {
        r.engine.update(tick, r.query);
        std::vector<int> want;
        // After tick 3, for example, serials 1 to 6 are on channels and four requests still wait.
        for (int s = 1; s <= static_cast<int>(2 * tick); ++s) want.push_back(s);
        EXPECT_EQ(r.channel_serials(), want) << "tick " << tick;
        EXPECT_EQ(r.engine.queued(), 10 - 2 * tick);
    }
    EXPECT_EQ(r.engine.channel(0).state, State::Playing);  // seen running at the next update
    EXPECT_EQ(r.engine.channel(9).state, State::Starting);
}

TEST(VoiceEngine, AFullQueueGivesWayOnlyToAtLeastTheLowestPriority) {
    // Effects 0 and 1 fill the queue with priorities 1 and 2.
    const std::vector<test::EffectFields> effects = {effect(0, 1), effect(0, 2), effect(0, 0), effect(0, 1)};
    const struct {
        int id;
        bool accepted;
    } cases[] = {{1, true}, {2, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("effect " + std::to_string(c.id));
        Rig r(effects);
        // Odd serials get priority 1 and even ones 2, so serial 1 is the oldest of the lowest
        // priority.
        for (int serial = 1; serial <= 64; ++serial)
            ASSERT_TRUE(r.engine.play_effect(serial % 2 == 1 ? 0 : 1, serial, 0, 0, r.query));
        EXPECT_EQ(r.engine.play_effect(c.id, 100, 0, 0, r.query), c.accepted);
        ASSERT_EQ(r.engine.queued(), 64u);
        if (c.accepted) {
            // Only serial 1 has left: the others keep their order and the new request goes to the
            // end, even when its priority is the higher 2.
            EXPECT_EQ(r.engine.queued_at(0).serial, 2);  // the first of the lowest priority left
            EXPECT_EQ(r.engine.queued_at(1).serial, 3);
            EXPECT_EQ(r.engine.queued_at(63).serial, 100);
        } else {
            EXPECT_EQ(r.engine.queued_at(0).serial, 1);
            EXPECT_EQ(r.engine.queued_at(63).serial, 64);
        }
    }
}

TEST(VoiceEngine, RefusesUnknownEffectsAndSilentRequestsWithoutSerial) {
    Rig r({effect(0, 0, 0, 100), effect(0, 0, 1)});
    r.world.at[0x500000] = {200, 0, 0, 0};  // beyond the distance limit
    // The table has effects 0 and 1, so 2 is the first number past its end.
    EXPECT_FALSE(r.engine.play_effect(2, 1, 0, 0, r.query));
    EXPECT_FALSE(r.engine.play_effect(-1, 1, 0, 0, r.query));
    // At distance 200 with a limit of 100 the volume is 0. With serial 0 such a request is
    // refused, while the next one, with a serial, is queued at volume 0.
    EXPECT_FALSE(r.engine.play_effect(0, 0, 0x500000, 0, r.query));
    EXPECT_TRUE(r.engine.play_effect(0, 9, 0x500000, 0, r.query));  // silent, but it has a serial
    EXPECT_EQ(r.engine.queued_at(0).volume, 0);
    r.engine.set_effects_paused(true);
    EXPECT_FALSE(r.engine.play_effect(1, 0, 0, 0, r.query));  // a looping effect while paused
    // The pause follows the same rule: a looping effect with a serial is queued silent instead of
    // being refused.
    EXPECT_TRUE(r.engine.play_effect(1, 4, 0, 0, r.query));
    EXPECT_EQ(r.engine.queued_at(1).volume, 0);
    EXPECT_TRUE(r.engine.play_effect(0, 0, 0, 0, r.query));  // one-shots keep their volume
    EXPECT_EQ(r.engine.queued_at(2).volume, 64);
}

TEST(VoiceEngine, AStopWithDelay0RemovesAWaitingEffectBeforeItPlays) {
    Rig r({effect(0)});
    r.engine.play_effect(0, 5, 0, 0, r.query);
    r.engine.play_effect(0, 6, 0, 0, r.query);
    // No update runs between the stop and the count below, so the removal has to happen inside the
    // call.
    r.engine.stop_effect(0, 5, 0);
    EXPECT_EQ(r.engine.queued(), 1u);  // at once: its place in a full queue is free for the next play
    r.engine.update(1, r.query);
    EXPECT_EQ(r.channel_serials(), std::vector<int>{6});
}

TEST(VoiceEngine, AWaitingEffectWithADueDelayedStopIsDropped) {
    Rig r({effect(0)});
    for (int s = 1; s <= 3; ++s) r.engine.play_effect(0, s, 0, 0, r.query);
    r.engine.update(10, r.query);   // starts 1 and 2
    r.engine.stop_effect(0, 3, 5);  // counted from tick 10
    // The stop is due at tick 15, so at 14 effect 3 still starts.
    r.engine.update(14, r.query);
    EXPECT_EQ(r.channel_serials(), (std::vector<int>{1, 2, 3}));
    // A second rig is needed because in the first one effect 3 has already left the queue.
    Rig q({effect(0)});
    for (int s = 1; s <= 3; ++s) q.engine.play_effect(0, s, 0, 0, q.query);
    q.engine.update(10, q.query);
    q.engine.stop_effect(0, 3, 5);
    // At 15 the stop is due, and the request is dropped instead of taking a channel.
    q.engine.update(15, q.query);
    EXPECT_EQ(q.channel_serials(), (std::vector<int>{1, 2}));
}

TEST(VoiceEngine, AStopWithDelay30WaitsForTheClockThenReleasesOver20Milliseconds) {
    Rig r({effect(0)});
    r.engine.play_effect(0, 7, 0, 0, r.query);
    r.engine.update(100, r.query);
    r.engine.update(101, r.query);
    ASSERT_EQ(r.engine.channel(0).state, State::Playing);
    // The engine's clock stands at 101, the last update, so the stop falls due at 131.
    r.engine.stop_effect(0, 7, 30);
    // The mixer writes two floats per frame, so this holds 1000 stereo frames.
    std::vector<float> out(2 * 1000);
    r.engine.update(130, r.query);
    r.mixer.mix(out.data(), 1000);
    EXPECT_TRUE(r.mixer.voice_active(0));
    r.engine.update(131, r.query);
    // 20 ms at 48 kHz is 960 frames: after 959 the voice still sounds, and three more take it past
    // the end.
    r.mixer.mix(out.data(), 959);
    EXPECT_TRUE(r.mixer.voice_active(0));
    r.mixer.mix(out.data(), 3);
    EXPECT_FALSE(r.mixer.voice_active(0));
    // Mixing does not touch the channel; it is freed by the next update that finds its voice no
    // longer active.
    EXPECT_EQ(r.engine.channel(0).state, State::Playing);
    r.engine.update(132, r.query);
    EXPECT_EQ(r.engine.channel(0).state, State::Idle);
}

TEST(VoiceEngine, AFullHouseIsStolenOnlyFromAQuietOneShot) {
    // Unpositioned volumes are the effect's volume + 64.
    const std::vector<test::EffectFields> effects = {
        effect(0),         // 0: volume 64
        effect(-4),        // 1: 60
        effect(-2),        // 2: 62
        effect(6),         // 3: 70, the newcomer
        effect(-3),        // 4: 61
        effect(-4, 0, 1),  // 5: 60, looping
        effect(6, 0, 1),   // 6: 70, looping newcomer
    };
    const struct {
        const char* what;
        int on_channel_5;
        int newcomer;
        int stolen;  // -1: dropped
    } cases[] = {
        {"quietest at 60 below 70", 1, 3, 5},
        {"everyone at 64", 0, 3, -1},
        {"quietest at 62 above the newcomer's 61", 2, 4, -1},
        {"a quiet looping channel is never taken", 5, 3, -1},
        {"a looping newcomer takes the first of the quietest", 0, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(effects);
        for (int i = 0; i < 16; ++i) r.engine.play_effect(i == 5 ? c.on_channel_5 : 0, i + 1, 0, 0, r.query);
        // Two starts per tick fill sixteen channels in eight ticks; the ninth lets the last pair
        // be seen as playing.
        for (std::uint32_t t = 1; t <= 9; ++t) r.engine.update(t, r.query);
        for (int i = 0; i < 16; ++i) ASSERT_EQ(r.engine.channel(i).state, State::Playing);
        r.engine.play_effect(c.newcomer, 99, 0, 0, r.query);
        // One tick is enough to decide: the newcomer either takes a channel now or is missing from
        // all of them.
        r.engine.update(10, r.query);
        for (int i = 0; i < 16; ++i) {
            const bool taken = r.engine.channel(i).serial == 99;
            EXPECT_EQ(taken, i == c.stolen) << "channel " << i;
            if (taken) {
                EXPECT_EQ(r.engine.channel(i).state, State::Starting);
            }
        }
    }
}

TEST(VoiceEngine, OneLoopingSoundPerHandle) {
    Rig r({effect(0, 0, 1)});
    r.engine.play_effect(0, 3, 0, 0, r.query);
    // The same effect and serial again adds no second voice, while serial 4 gets its own.
    r.engine.play_effect(0, 3, 0, 0, r.query);
    r.engine.play_effect(0, 4, 0, 0, r.query);
    r.engine.update(1, r.query);
    // Two starts per tick means a duplicate left in the queue could appear only at this second
    // update.
    r.engine.update(2, r.query);
    EXPECT_EQ(r.channel_serials(), (std::vector<int>{3, 4}));
}

TEST(VoiceEngine, AChannelWhoseVoiceNeverRunsIsFreedAfter32Ticks) {
    Rig r({effect(0, 0, 0, 100, 200)});  // no split answers key 200
    r.engine.play_effect(0, 1, 0, 0, r.query);
    r.engine.update(50, r.query);
    // Exactly 32 ticks after the start at 50 the channel still waits; it is freed once more than
    // 32 have passed.
    r.engine.update(82, r.query);
    EXPECT_EQ(r.engine.channel(0).state, State::Starting);
    r.engine.update(83, r.query);
    EXPECT_EQ(r.engine.channel(0).state, State::Idle);
}

TEST(VoiceEngine, StopAllEmptiesTheQueueAndReleasesEveryVoice) {
    Rig r({effect(0)});
    for (int s = 1; s <= 5; ++s) r.engine.play_effect(0, s, 0, 0, r.query);
    // This starts serials 1 and 2 and leaves three waiting, so the stop meets both queued and
    // started effects.
    r.engine.update(1, r.query);
    r.engine.stop_all();
    EXPECT_EQ(r.engine.queued(), 0u);
    // The channels are idle at once, but their voices still fade in the mixer, and the old volume
    // stays readable on the idle channel.
    EXPECT_TRUE(r.channel_serials().empty());
    EXPECT_EQ(r.engine.channel(0).volume, 64);
    // 962 frames cover the 960 of the release with a little to spare.
    std::vector<float> out(2 * 962);
    r.mixer.mix(out.data(), 962);
    EXPECT_FALSE(r.mixer.voice_active(0));
    EXPECT_FALSE(r.mixer.voice_active(1));
}

// ---- positioned sound ----

TEST(VoiceEngine, VolumeAndPanFollowDistanceAndDirection) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The volume is 96 less the truncated 96 * distance / limit, plus the base, held to 0..96. At
    // 5 of 100 with base -20 that is 96 - 4 - 20 = 72. Up to 5 units the pan stays at 64; beyond,
    // it runs from 0 behind through 48 at the side to 96 ahead.
    const struct {
        const char* what;
        Vec4 emitter;
        int max_distance;
        int base;
        int volume, pan;
        Vec4 heading = {};
        bool listener = true;
    } cases[] = {
        {"at the listener", {0, 0, 0, 0}, 100, 10, 96, 64},
        {"at the listener, quiet", {0, 0, 0, 0}, 100, -20, 76, 64},
        {"5 units away is centred", {0, 0, 5, 0}, 100, -20, 72, 64},
        {"just beyond 5 units, to the side", {0, 0, 5.01f, 0}, 100, -20, 72, 48},
        {"straight ahead along x", {50, 0, 0, 0}, 100, 0, 48, 96},
        {"straight behind", {-50, 0, 0, 0}, 100, 0, 48, 0},
        {"turned a quarter", {0, 0, 50, 0}, 100, 0, 48, 0, {0, 1.5707964f, 0, 0}},
        {"just beyond the limit", {100.5f, 0, 0, 0}, 100, 50, 0, 96},
        {"at the limit", {100, 0, 0, 0}, 100, 50, 50, 96},
        {"no listener", {1, 0, 0, 0}, 100, 0, 0, 64, {}, false},
        {"a limit of 0", {1, 0, 0, 0}, 0, 0, 0, 64},
        {"a negative limit", {1, 0, 0, 0}, -5, 0, 0, 64},
        {"a position that is no number", {nan, 0, 0, 0}, 100, 0, 0, 64},
        {"an infinite position", {0, inf, 0, 0}, 100, 0, 0, 64},
        {"a heading that is no number", {10, 0, 0, 0}, 100, 0, 0, 64, {0, nan, 0, 0}},
        {"too far apart for a float", {3e38f, 0, 0, 0}, 100, 0, 0, 64, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r({effect(0)});
        r.world.at[0x400000] = c.emitter;
        // The heading's second component is the yaw in radians, so 1.5707964 is a quarter turn and
        // puts an emitter on the z axis straight behind.
        r.world.at[VoiceEngine::kListenerHeading] = c.heading;
        if (!c.listener) r.world.at.erase(VoiceEngine::kListenerPosition);
        // The text is compared as a string because comparing the pointers would not compare the
        // words. The two positions are 6e38 apart, more than a float can hold, so the difference
        // becomes infinite and the result is silence at centre.
        if (std::string(c.what) == "too far apart for a float")
            r.world.at[VoiceEngine::kListenerPosition] = {-3e38f, 0, 0, 0};
        const auto [volume, pan] = r.engine.volume_pan_3d(c.max_distance, 0x400000, c.base, r.query);
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(pan, c.pan);
    }
}

TEST(VoiceEngine, UnpositionedOrUnreadableEmittersUseTheBaseVolume) {
    Rig r({effect(0)});
    const struct {
        // Without a readable position the volume is the base plus 64, held to 0..96, so 40 gives
        // 96 and not 104. The base counts as a signed 16-bit number: 65500 is -36 and gives 28.
        std::uint32_t emitter;
        int base;
        int volume;
    } cases[] = {{0, 10, 74}, {0x123450, 10, 74}, {0, 40, 96}, {0, -70, 0}, {0, 65472, 0}, {0, 65500, 28}};
    for (const auto& c : cases) {
        const auto [volume, pan] = r.engine.volume_pan_3d(100, c.emitter, c.base, r.query);
        EXPECT_EQ(volume, c.volume) << "base " << c.base;
        EXPECT_EQ(pan, 64);
    }
}

TEST(VoiceEngine, DopplerPitchFollowsTheListenersMotion) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only the part of the listener's velocity along the line to the emitter matters, so moving
    // across keeps the neutral 0x4000. The result stays within 0 and 0x7F7F, and input that cannot
    // be calculated gives the neutral pitch.
    const struct {
        const char* what;
        Vec4 emitter;
        Vec4 velocity;
        int pitch;
    } cases[] = {
        {"moving away", {0, 0, -10, 0}, {0, 0, 1, 0}, 0x4000 - 55},
        {"moving towards", {0, 0, -10, 0}, {0, 0, -1, 0}, 0x4000 + 55},
        {"moving across", {0, 0, -10, 0}, {1, 0, 0, 0}, 0x4000},
        {"standing", {0, 0, -10, 0}, {0, 0, 0, 0}, 0x4000},
        {"at the emitter", {0, 0, 0, 0}, {0, 0, 1, 0}, 0x4000},
        {"away, very fast", {0, 0, -10, 0}, {0, 0, 1e15f, 0}, 0},
        {"towards, very fast", {0, 0, -10, 0}, {0, 0, -1e15f, 0}, 0x7F7F},
        {"a speed whose square is no float", {0, 0, -10, 0}, {0, 0, -3e38f, 0}, 0x4000},
        {"a velocity that is no number", {0, 0, -10, 0}, {nan, 0, 1, 0}, 0x4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r({effect(0)});
        r.world.at[0x400000] = c.emitter;
        r.world.at[VoiceEngine::kListenerVelocity] = c.velocity;
        EXPECT_EQ(r.engine.doppler_pitch(0x400000, r.query), c.pitch);
    }
    // A missing velocity and an emitter of 0 are also neutral, each checked apart from the table.
    Rig r({effect(0)});
    r.world.at.erase(VoiceEngine::kListenerVelocity);
    r.world.at[0x400000] = {0, 0, -10, 0};
    EXPECT_EQ(r.engine.doppler_pitch(0x400000, r.query), 0x4000);
    EXPECT_EQ(r.engine.doppler_pitch(0, r.query), 0x4000);
}

TEST(VoiceEngine, PositionedChannelsChangeOnlyOnStepsOf9) {
    Rig r({effect(0, 0, 0, 96)});  // volume = 96 - distance
    r.world.at[0x400000] = {0, 0, 0, 0};
    r.engine.play_effect(0, 1, 0x400000, 0, r.query);
    r.engine.update(1, r.query);
    r.engine.update(2, r.query);
    ASSERT_EQ(r.engine.channel(0).state, State::Playing);
    EXPECT_EQ(r.engine.channel(0).volume, 96);
    // At distance 8 the volume would be 88, only 8 below the current 96, so the channel keeps its
    // old value.
    r.world.at[0x400000] = {8, 0, 0, 0};
    r.engine.update(3, r.query);
    EXPECT_EQ(r.engine.channel(0).volume, 96);
    // The change is measured from the 96 the channel still has, not from the skipped 88, so 87 is
    // a step of 9 and is applied.
    r.world.at[0x400000] = {9, 0, 0, 0};
    r.engine.update(4, r.query);
    EXPECT_EQ(r.engine.channel(0).volume, 87);
    EXPECT_EQ(r.engine.channel(0).pan, 96);  // moved from centre (64) along x
}

TEST(VoiceEngine, WhilePausedPositionedAndLoopingSoundsFallSilentAndOneShotsKeepTheirVolume) {
    // The third effect is a one-shot with a far limit: at distance 10 the falloff is 0.96,
    // truncated to 0, so it starts at the full 96.
    Rig r({effect(0), effect(0, 0, 1), effect(0, 0, 0, 1000)});
    r.world.at[0x400000] = {10, 0, 0, 0};
    r.engine.play_effect(0, 1, 0, 0, r.query);
    r.engine.play_effect(1, 2, 0, 0, r.query);
    r.engine.play_effect(2, 3, 0x400000, 0, r.query);
    // Three requests need two ticks to start, and the third tick sees the last one running.
    for (std::uint32_t t = 1; t <= 3; ++t) r.engine.update(t, r.query);
    ASSERT_EQ(r.channel_serials(), (std::vector<int>{1, 2, 3}));
    const std::uint8_t positioned = r.engine.channel(2).volume;
    EXPECT_EQ(positioned, 96);
    r.engine.set_effects_paused(true);
    // The pause flag reaches running channels only through an update. Channel 2 falls silent
    // although it is a one-shot, because it has a position.
    r.engine.update(4, r.query);
    EXPECT_EQ(r.engine.channel(0).volume, 64);
    EXPECT_EQ(r.engine.channel(1).volume, 0);
    EXPECT_EQ(r.engine.channel(2).volume, 0);
    r.engine.set_effects_paused(false);
    // The silenced channels were kept, so the next update brings back their old volumes without a
    // new play.
    r.engine.update(5, r.query);
    EXPECT_EQ(r.engine.channel(1).volume, 64);
    EXPECT_EQ(r.engine.channel(2).volume, positioned);
}

}  // namespace
}  // namespace mr::audio
