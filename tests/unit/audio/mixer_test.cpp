// The mixer's output, float for float: voice gains and pitch, loops and releases, streams with
// their refills and fades, the movie queue, master gain, mono, clipping and pause.
#include "game/audio/mixer.hpp"
#include "tests/support/sound_data_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace mr::audio {
namespace {

// Voices at full volume on a split at full volume sound at 80/127 of full scale.
constexpr float kFullVoice = 0.6299212574958801f;

SoundSplit split_of(std::vector<std::int16_t> pcm, std::uint32_t rate = 48000, int loop_start = -1) {
    SoundSplit s;
    s.rate = rate;
    s.pcm = std::move(pcm);
    s.loop_start = loop_start;
    s.volume = 127;
    s.sample_volume = 127;
    s.key_low = 0;
    s.key_high = 127;
    s.has_data = true;
    return s;
}

std::vector<float> mix(Mixer& m, std::size_t frames) {
    std::vector<float> out(2 * frames, 123.0f);  // the mix overwrites whatever was there
    m.mix(out.data(), frames);
    return out;
}

SharedBytes shared(std::vector<std::uint8_t> bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

TEST(Mixer, GainLawOverVolumeAndPan) {
    const SoundSplit half = split_of(std::vector<std::int16_t>(100, 16384));
    SoundSplit quiet = half;
    quiet.volume = 90;
    quiet.sample_volume = 64;
    const struct {
        const SoundSplit* split;
        std::uint8_t volume, pan;
        float left, right;
    } cases[] = {
        {&half, 127, 0, 0.31496062874794006f, 0.0f},
        {&half, 127, 64, 0.31496062874794006f, 0.31496062874794006f},
        {&half, 127, 127, 0.0f, 0.31496062874794006f},
        {&half, 127, 96, 0.1549806296825409f, 0.31496062874794006f},
        {&quiet, 100, 64, 0.08856610953807831f, 0.08856610953807831f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("volume " + std::to_string(c.volume) + " pan " + std::to_string(c.pan));
        Mixer m;
        m.voice_start(3, c.split, c.volume, c.pan, 0x4000);
        const auto out = mix(m, 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(out[2 * k], c.left);
            EXPECT_EQ(out[2 * k + 1], c.right);
        }
    }
}

TEST(Mixer, MasterGainScalesAndTheSumClipsAtFullScale) {
    const SoundSplit loud = split_of(std::vector<std::int16_t>(100, 32767));
    const SoundSplit low = split_of(std::vector<std::int16_t>(100, -32768));
    Mixer m;
    m.voice_start(0, &loud, 127, 64, 0x4000);
    EXPECT_EQ(mix(m, 1)[0], 0.6299020051956177f);
    m.set_master_gain(0.25f);
    EXPECT_EQ(mix(m, 1)[0], 0.15747550129890442f);

    Mixer sum;
    for (int v = 0; v < 2; ++v) sum.voice_start(v, &loud, 127, 64, 0x4000);
    for (int v = 2; v < 6; ++v) sum.voice_start(v, &low, 127, 0, 0x4000);
    const auto out = mix(sum, 2);
    EXPECT_EQ(out[0], -1.0f);  // four voices down on the left
    EXPECT_EQ(out[1], 1.0f);   // two voices up on the right
}

TEST(Mixer, MonoGivesBothSidesHalfOfTheirSum) {
    const SoundSplit half = split_of(std::vector<std::int16_t>(100, 16384));
    Mixer m;
    m.voice_start(0, &half, 127, 0, 0x4000);
    m.set_mono(true);
    auto out = mix(m, 2);
    EXPECT_EQ(out[0], 0.15748031437397003f);
    EXPECT_EQ(out[1], 0.15748031437397003f);
    m.set_mono(false);
    out = mix(m, 1);
    EXPECT_EQ(out[0], 0.31496062874794006f);
    EXPECT_EQ(out[1], 0.0f);
}

// A ramp whose sample i holds the value i.
std::vector<std::int16_t> ramp(int n) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    return v;
}

TEST(Mixer, ALoopInterpolatesFromItsLastSampleToItsStartAndGoesOnThere) {
    const SoundSplit loop = split_of(ramp(1000), 24000, 100);  // half a sample per frame
    Mixer m;
    m.voice_start(0, &loop, 127, 64, 0x4000);
    const auto out = mix(m, 2003);
    EXPECT_EQ(out[2 * 1998], 0.01920444704592228f);    // sample 999
    EXPECT_EQ(out[2 * 1999], 0.010563407093286514f);   // halfway from 999 to 100
    EXPECT_EQ(out[2 * 2000], 0.0019223671406507492f);  // sample 100
    EXPECT_EQ(out[2 * 2001], 0.00193197897169739f);    // 100.5
    EXPECT_TRUE(m.voice_active(0));
}

TEST(Mixer, AOneShotSampleEndsAtItsLastSample) {
    const SoundSplit once = split_of(ramp(10));
    Mixer m;
    m.voice_start(0, &once, 127, 64, 0x4000);
    const auto out = mix(m, 12);
    EXPECT_NE(out[2 * 9], 0.0f);
    EXPECT_EQ(out[2 * 10], 0.0f);
    EXPECT_FALSE(m.voice_active(0));
}

TEST(Mixer, KeyOffReleasesOver960Frames) {
    const SoundSplit loop = split_of(std::vector<std::int16_t>(2000, 16384), 48000, 0);
    Mixer m;
    m.voice_start(1, &loop, 127, 64, 0x4000);
    m.key_off(1);
    const auto out = mix(m, 962);
    EXPECT_EQ(out[0], 0.31496062874794006f);  // the first frame is at full level
    EXPECT_LT(out[2 * 480], 0.16f);
    EXPECT_GT(out[2 * 480], 0.15f);
    EXPECT_GT(out[2 * 959], 0.0f);
    EXPECT_GT(out[2 * 960], 0.0f);  // 960 steps of 1/960 in float leave a sliver
    EXPECT_EQ(out[2 * 961], 0.0f);
    EXPECT_FALSE(m.voice_active(1));
    m.key_off(1);  // a voice that does not run stays as it is
    EXPECT_FALSE(m.voice_active(1));
}

TEST(Mixer, ReachingTheEndOfALoopDuringTheReleaseStopsAtOnce) {
    const SoundSplit loop = split_of(std::vector<std::int16_t>(100, 16384), 48000, 0);
    Mixer m;
    m.voice_start(0, &loop, 127, 64, 0x4000);
    mix(m, 90);
    m.key_off(0);
    const auto out = mix(m, 20);
    EXPECT_NE(out[2 * 9], 0.0f);  // sample 99
    EXPECT_EQ(out[2 * 10], 0.0f);
    EXPECT_FALSE(m.voice_active(0));
}

TEST(Mixer, PitchBendMovesTwoSemitonesEitherSide) {
    const SoundSplit s = split_of(ramp(2000), 48000);
    Mixer up, none;
    up.voice_start(0, &s, 127, 64, 0x7F7F);  // bend 16383: just under two semitones up
    none.voice_start(0, &s, 127, 64, 0x4000);
    const auto a = mix(up, 101);
    const auto b = mix(none, 101);
    // Frame 100 of the plain voice sits on sample 100; the raised one has gone about 112 samples.
    EXPECT_EQ(b[200], static_cast<float>(100.0 / 32768) * kFullVoice);
    EXPECT_GT(a[200], static_cast<float>(112.0 / 32768) * kFullVoice);
    EXPECT_LT(a[200], static_cast<float>(113.0 / 32768) * kFullVoice);
}

TEST(Mixer, VoicesWithoutSamplesAndIndexesOutOfRangeDoNothing) {
    SoundSplit empty = split_of({});
    empty.has_data = false;
    Mixer m;
    m.voice_start(0, &empty, 127, 64, 0x4000);
    m.voice_start(1, nullptr, 127, 64, 0x4000);
    const SoundSplit s = split_of(std::vector<std::int16_t>(10, 100));
    m.voice_start(16, &s, 127, 64, 0x4000);
    m.voice_start(-1, &s, 127, 64, 0x4000);
    m.stream_install(8, shared(test::stream_entry(48000, 1, 16, test::adpcm_constant_blocks(4, 1, 0))), true,
                     1.0f);
    EXPECT_FALSE(m.voice_active(0));
    EXPECT_FALSE(m.voice_active(1));
    EXPECT_FALSE(m.voice_active(16));
    const auto out = mix(m, 8);
    EXPECT_EQ(out, std::vector<float>(16, 0.0f));
}

// ---- streams ----

// Blocks of the nibbles 1..7 over and over (4096, 8192, ... 28672).
std::vector<std::uint8_t> rising_blocks(std::size_t blocks) {
    std::array<std::uint8_t, 28> rising;
    for (std::size_t i = 0; i < 28; ++i) rising[i] = static_cast<std::uint8_t>(1 + i % 7);
    std::vector<std::uint8_t> out;
    for (std::size_t b = 0; b < blocks; ++b) {
        const auto blk = test::adpcm_block(0x00, 0, rising);
        out.insert(out.end(), blk.begin(), blk.end());
    }
    return out;
}

// A stereo entry: the left channel plays the rising blocks, the right one stays at 4096.
std::vector<std::uint8_t> stereo_entry(std::uint32_t rate, std::uint32_t interleave, std::size_t blocks) {
    return test::stream_entry(
        rate, 2, interleave,
        test::interleave_rows({rising_blocks(blocks), test::adpcm_constant_blocks(blocks, 1, 0)}, interleave));
}

// At 24 kHz each output frame lies half a decoded frame on, between two decoded frames; a mono
// stream sounds on both sides.
TEST(Mixer, AStreamAt24kHzAdvancesHalfAFrame) {
    // The channel starts from one frame of silence, then the left (or only) channel rises by 4096
    // per decoded frame.
    const std::vector<float> rising = {0.0f, 0.0625f, 0.125f, 0.1875f, 0.25f, 0.3125f, 0.375f, 0.4375f, 0.5f};
    const struct {
        const char* name;
        std::vector<std::uint8_t> entry;
        std::vector<float> right;
    } cases[] = {
        {"stereo", stereo_entry(24000, 32, 8), {0.0f, 0.0625f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f, 0.125f}},
        {"mono", test::stream_entry(24000, 1, 32, rising_blocks(8)), rising},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mixer m;
        m.stream_install(2, shared(c.entry), false, 1.0f);
        const auto out = mix(m, 120);
        for (std::size_t k = 0; k < rising.size(); ++k) {
            EXPECT_EQ(out[2 * k], rising[k]) << "frame " << k;
            EXPECT_EQ(out[2 * k + 1], c.right[k]) << "frame " << k;
        }
        // Across the first refill (56 frames per row at an interleave of 32): frame 56 of the
        // stream is the 7th value of the rise, frame 57 goes back to 4096.
        EXPECT_EQ(out[2 * 113], (28672.0f + (4096.0f - 28672.0f) * 0.5f) / 32768);
    }
}

TEST(Mixer, AStreamWithoutLoopStopsAtItsEndAndALoopStartsAgain) {
    const auto entry = shared(test::stream_entry(48000, 1, 16, test::adpcm_constant_blocks(2, 1, 0)));
    Mixer once, looped;
    once.stream_install(0, entry, false, 1.0f);
    looped.stream_install(0, entry, true, 1.0f);
    const auto a = mix(once, 200);
    const auto b = mix(looped, 200);
    // Output runs one frame behind the decoded frames (it starts from a frame of silence and
    // interpolates towards the next frame), so the 56 decoded frames sound in frames 1..55.
    EXPECT_EQ(a[0], 0.0f);
    EXPECT_EQ(a[2 * 55], 0.125f);
    EXPECT_EQ(a[2 * 56], 0.0f);
    EXPECT_EQ(b[2 * 56], 0.125f);
    EXPECT_EQ(b[2 * 199], 0.125f);
}

TEST(Mixer, StreamsThatCannotBeDecodedStaySilent) {
    const auto blocks = test::adpcm_constant_blocks(4, 1, 0);
    auto bad_format = test::stream_entry(48000, 1, 16, blocks);
    bad_format[8] = 17;
    const struct {
        const char* what;
        std::vector<std::uint8_t> entry;
    } cases[] = {
        {"bad header", bad_format},
        {"body too short for one block per channel",
         test::stream_entry(48000, 2, 0, std::vector<std::uint8_t>(24, 0x11))},
        {"a row longer than the body, looped", test::stream_entry(48000, 2, 0x800, blocks)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mixer m;
        m.stream_install(5, shared(c.entry), true, 1.0f);
        EXPECT_EQ(mix(m, 100), std::vector<float>(200, 0.0f));
    }
}

TEST(Mixer, AStreamFasterThanTwiceTheOutputRateIsRefused) {
    // A looping mono stream of 4096 (0.125): the first output frame is the channel's starting
    // zero frame, the second lies two source frames on at the highest rate accepted.
    const struct {
        std::uint32_t rate;
        StreamInstall result;
        float second_frame;
    } cases[] = {
        {Mixer::kMaxStreamRate, StreamInstall::playing, 0.125f},
        {Mixer::kMaxStreamRate + 1, StreamInstall::bad_rate, 0.0f},
        {0xFFFFFFFFu, StreamInstall::bad_rate, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        Mixer m;
        EXPECT_EQ(m.stream_install(
                      3, shared(test::stream_entry(c.rate, 1, 16, test::adpcm_constant_blocks(4, 1, 0))),
                      true, 1.0f),
                  c.result);
        const auto out = mix(m, 480);
        EXPECT_EQ(out[2], c.second_frame);
        EXPECT_EQ(out[2 * 479], c.second_frame);
    }
}

TEST(Mixer, AMixWithDamagedStreamRatesTakesLessThanItsOwnDuration) {
    // Every channel given a stream at rate 0xFFFFFFFF: mixed as it stands, one 10 ms buffer
    // decodes 89,478 source frames per output frame and takes far longer than 10 ms.
    Mixer m;
    const auto entry = shared(test::stream_entry(0xFFFFFFFFu, 1, 16, test::adpcm_constant_blocks(64, 1, 0)));
    for (int c = 0; c < Mixer::kStreams; ++c) m.stream_install(c, entry, true, 1.0f);
    std::vector<float> out(2 * 480);
    auto best = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {  // the best of three, so a preempted run cannot fail it
        const auto start = std::chrono::steady_clock::now();
        m.mix(out.data(), 480);
        best = std::min(best, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(best, std::chrono::milliseconds(10));
}

TEST(Mixer, WithoutAnInterleaveARowIsTheWholeBodyOfEachChannel) {
    // 2 blocks per channel in one row: left 4096, right 8192.
    std::vector<std::uint8_t> body = test::adpcm_constant_blocks(2, 1, 0);
    const auto right = test::adpcm_constant_blocks(2, 2, 0);
    body.insert(body.end(), right.begin(), right.end());
    Mixer m;
    m.stream_install(0, shared(test::stream_entry(48000, 2, 0, body)), false, 1.0f);
    const auto out = mix(m, 60);
    EXPECT_EQ(out[2 * 55], 0.125f);
    EXPECT_EQ(out[2 * 55 + 1], 0.25f);
    EXPECT_EQ(out[2 * 56], 0.0f);
}

TEST(Mixer, AStreamFadeAtTheLoadersGainEndsAfter56624Frames) {
    Mixer m;
    m.stream_install(1, shared(test::stream_entry(48000, 1, 16, test::adpcm_constant_blocks(64, 1, 0))), true,
                     96.0f / 127.0f);
    mix(m, 10);
    m.stream_fade_out(1);
    m.stream_fade_out(1);  // a second fade-out changes nothing
    const auto out = mix(m, 56625);
    EXPECT_EQ(out[0], 0.125f * (24769.0f / 32767));
    EXPECT_EQ(out[2 * 56623], 0.125f * (3.0f / 32767));
    EXPECT_EQ(out[2 * 56624], 0.0f);
    m.stream_pause(1, false);
    EXPECT_EQ(mix(m, 4), std::vector<float>(8, 0.0f));  // the channel was cleared
}

TEST(Mixer, APausedStreamHoldsItsPlaceAndAResetSilencesIt) {
    const auto entry = shared(test::stream_entry(48000, 1, 16, rising_blocks(1)));
    Mixer m;
    m.stream_install(3, entry, false, 1.0f);
    EXPECT_EQ(mix(m, 3)[4], 0.25f);  // frame 2: the second decoded value, 8192
    m.stream_pause(3, true);
    EXPECT_EQ(mix(m, 3), std::vector<float>(6, 0.0f));
    m.stream_pause(3, false);
    EXPECT_EQ(mix(m, 1)[0], 0.375f);
    m.stream_reset(3);
    EXPECT_EQ(mix(m, 3), std::vector<float>(6, 0.0f));
}

// ---- movie sound and pause ----

TEST(Mixer, AShortMovieQueuePlaysWhatItHasOverTheOtherSounds) {
    const SoundSplit half = split_of(std::vector<std::int16_t>(100, 16384));
    Mixer m;
    m.voice_start(0, &half, 127, 0, 0x4000);  // left only
    const std::int16_t dropped[] = {1000, 1000};
    m.movie_audio_push(dropped, 1);  // no movie sound runs yet
    m.movie_audio_start(0.5f);
    const std::int16_t samples[] = {8192, -8192, 16384, 0, -32768, 32767};
    m.movie_audio_push(samples, 3);
    const auto out = mix(m, 5);
    const float voice = 0.31496062874794006f;
    EXPECT_EQ(out[0], voice + 0.125f);
    EXPECT_EQ(out[1], -0.125f);
    EXPECT_EQ(out[2], voice + 0.25f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[4], voice - 0.5f);
    EXPECT_EQ(out[5], 32767.0f / 32768 * 0.5f);
    EXPECT_EQ(out[6], voice);
    EXPECT_EQ(out[7], 0.0f);
    EXPECT_EQ(out[8], voice);
    m.movie_audio_push(samples, 1);
    m.movie_audio_stop();
    EXPECT_EQ(mix(m, 1)[1], 0.0f);
}

TEST(Mixer, PausedOutputIsSilenceAndNothingAdvances) {
    const SoundSplit r = split_of(ramp(1000));
    const auto entry = shared(stereo_entry(48000, 16, 8));
    Mixer paused, plain;
    for (Mixer* m : {&paused, &plain}) {
        m->voice_start(0, &r, 127, 64, 0x4000);
        m->stream_install(0, entry, false, 1.0f);
        m->movie_audio_start(1.0f);
        const std::vector<std::int16_t> movie(400, 1234);
        m->movie_audio_push(movie.data(), 200);
        mix(*m, 50);
    }
    paused.set_paused(true);
    EXPECT_EQ(mix(paused, 100), std::vector<float>(200, 0.0f));
    paused.set_paused(false);
    EXPECT_EQ(mix(paused, 100), mix(plain, 100));
}

}  // namespace
}  // namespace mr::audio
