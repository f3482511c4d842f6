#pragma once
// The mixer: everything that sounds at a given moment, rendered into 48 kHz interleaved stereo
// float. 16 effect voices play the bank's decoded samples, 8 stream channels decode PS-ADPCM
// stream entries row by row as they play, and a queue takes the movie's sound.
//
// One lock guards all of it: the render thread holds it for a whole `mix`, every control call for
// its own duration. Paused, master gain and mono cross threads by atomic exchange and need no lock.
// Voice indexes above 15 and channel numbers above 7 are ignored by every operation.

#include "game/audio/ps_adpcm.hpp"
#include "game/audio/sound_bank.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace mr::audio {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct MixerVoice {
    const SoundSplit* split = nullptr;
    double position = 0;  // read position in samples
    double step = 1.0;    // samples advanced per output frame
    float left_gain = 0;
    float right_gain = 0;
    float envelope = 0;      // 1.0 while playing, falls during the release
    float release_step = 0;  // envelope decrease per output frame
    std::uint8_t volume = 0;
    std::uint8_t pan = 64;
    std::uint16_t bend = 8192;  // 14-bit pitch bend, 8192 = no change
    bool active = false;
    bool releasing = false;
};

struct StreamChannel {
    SharedBytes data;  // the whole stream entry
    std::uint64_t data_offset = 0;
    std::uint64_t data_size = 0;
    std::uint64_t read_pos = 0;  // bytes of the body already decoded
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::uint32_t interleave = 0;
    std::vector<std::int16_t> pcm;  // decoded frames, `channels` samples each
    std::uint64_t frames = 0;
    double position = 0;  // read position in frames within pcm
    std::array<AdpcmHistory, 2> history{};
    bool active = false;
    bool paused = false;
    bool loop = false;
    bool fading = false;
    int fade_level = 0;  // the fade's level, Mixer::fade_gain
    int fade_counter = 0;
    float gain = 1.0f;
};

// What `Mixer::stream_install` made of a stream entry.
enum class StreamInstall {
    playing,
    bad_header,  // silent, as the console's driver plays such an entry
    bad_rate,    // refused: a rate above kMaxStreamRate, the mark of a damaged entry
};

class Mixer {
public:
    static constexpr int kVoices = 16;
    static constexpr int kStreams = 8;
    static constexpr int kOutputRate = 48000;
    // The fastest stream the mixer resamples: two source frames per output frame. The game's
    // streams run at 48 kHz or less; a damaged rate (up to 0xFFFFFFFF) would make one 10 ms mix
    // decode for far longer than 10 ms while it holds the lock every voice call waits for.
    static constexpr std::uint32_t kMaxStreamRate = 2 * kOutputRate;
    // A fading stream plays at a 15-bit level: its gain in steps of 1/32767, rounded to the nearest
    // step (so the first level can lie part of a step above the gain: 0.25 starts at 8192/32767),
    // less kFadeStep steps every kFadeFrames output frames until it reaches 0.
    static constexpr int kFadeSteps = 32767;
    static constexpr int kFadeStep = 7;
    static constexpr int kFadeFrames = 16;
    static int fade_start_level(float gain) { return static_cast<int>(gain * kFadeSteps + 0.5f); }
    static float fade_gain(int level) { return static_cast<float>(level) / kFadeSteps; }

    // Renders `frames` stereo frames into out (2 x frames floats).
    void mix(float* out, std::size_t frames);

    // The voice's defaults, then, when the split has samples, the sound starts with them.
    void voice_start(int voice, const SoundSplit* split, std::uint8_t volume, std::uint8_t pan, int pitch);
    void set_volume(int voice, std::uint8_t volume);
    void set_pan(int voice, std::uint8_t pan);
    void set_pitch(int voice, int pitch);
    // A running voice fades out linearly over 960 frames (20 milliseconds).
    void key_off(int voice);
    bool voice_active(int voice);

    // Resets the channel, then starts the entry on it unless its header is bad or its rate is
    // above kMaxStreamRate; either way the channel stays silent.
    StreamInstall stream_install(int channel, SharedBytes data, bool loop, float gain);
    void stream_reset(int channel);
    void stream_pause(int channel, bool paused);
    void stream_fade_out(int channel);

    void movie_audio_start(float gain);
    void movie_audio_stop();
    // Left and right samples of `frames` frames at 48 kHz; dropped while no movie sound runs.
    void movie_audio_push(const std::int16_t* samples, std::size_t frames);

    void set_master_gain(float gain) { master_gain_.exchange(gain); }
    float master_gain() const { return master_gain_.load(); }
    void set_paused(bool paused) { paused_.exchange(paused); }
    void set_mono(bool mono) { mono_.exchange(mono); }

    // The pitch word's two 7-bit halves as a 14-bit bend.
    static std::uint16_t pitch_to_bend(int pitch) {
        return static_cast<std::uint16_t>((((pitch >> 8) & 0x7F) << 7) | (pitch & 0x7F));
    }

private:
    static void compute_gains(MixerVoice& v);
    static void compute_step(MixerVoice& v);
    static bool stream_refill(StreamChannel& c);
    static void mix_voice(MixerVoice& v, float* out, std::size_t frames);
    static void mix_stream(StreamChannel& c, float* out, std::size_t frames);
    void mix_movie(float* out, std::size_t frames);

    std::mutex lock_;
    std::array<MixerVoice, kVoices> voices_{};
    std::array<StreamChannel, kStreams> streams_{};
    std::deque<std::int16_t> movie_queue_;
    bool movie_running_ = false;
    float movie_gain_ = 1.0f;
    std::atomic<bool> mono_{false};
    std::atomic<bool> paused_{false};
    std::atomic<float> master_gain_{1.0f};
};

}  // namespace mr::audio
