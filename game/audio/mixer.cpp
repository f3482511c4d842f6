/*
 * Sums effect voices, streams and movie sound into one float buffer, then applies gain, mono and
 * clipping to the sum. Control calls only change the state of a voice or channel under the lock;
 * the next mix picks it up, advances the read positions and marks what has ended as inactive.
 * Voices read samples that are already decoded, while streams decode another row through
 * stream_refill whenever the read position nears the end of their pcm. The private helpers take no
 * lock themselves and count on their caller to hold it.
 */
#include "game/audio/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mr::audio {

namespace {

bool valid_voice(int i) { return i >= 0 && i < Mixer::kVoices; }
bool valid_channel(int c) { return c >= 0 && c < Mixer::kStreams; }

// The release of a key-off: 960 frames, 20 milliseconds (the float 0x3A888889).
constexpr float kReleaseStep = 1.0f / 960.0f;
// The voices' share of full scale: 80/127.
constexpr float kVoiceHeadroom = 0.62992126f;

}  // namespace

// Pan is flat on the near side and linear on the far one. Pan 64 gives both sides the full b, pan
// 0 gives right 0 and left b, and pan 127 gives left 0 and right b. A voice without a split gets
// zero gains, which lets set_volume and set_pan run on a voice that was never started.
void Mixer::compute_gains(MixerVoice& v) {
    if (v.split == nullptr) {
        v.left_gain = v.right_gain = 0;
        return;
    }
    const float b =
        v.volume / 127.0f * kVoiceHeadroom * (v.split->volume / 127.0f) * (v.split->sample_volume / 127.0f);
    v.right_gain = std::min(v.pan / 64.0f, 1.0f) * b;
    v.left_gain = std::min((127 - v.pan) / 63.0f, 1.0f) * b;
}

// Needs a split; callers check that first. Bend 8192 adds nothing, 0 lowers the pitch by two
// semitones and 16383 raises it by just under two.
void Mixer::compute_step(MixerVoice& v) {
    // A bend range of two semitones either side of the split's own pitch.
    const double semis = v.split->semitones + (v.bend - 8192) / 8192.0 * 2;
    // Twelve semitones double the step. A split at rate 24000 with no shift advances 0.5 samples
    // per output frame, and 1.0 when raised an octave.
    v.step = std::pow(2.0, semis / 12) * v.split->rate / kOutputRate;
}

void Mixer::voice_start(int voice, const SoundSplit* split, std::uint8_t volume, std::uint8_t pan,
                        int pitch) {
    // The bound check comes before the lock and the array access, so a bad index costs nothing and
    // touches no voice.
    if (!valid_voice(voice)) return;
    std::lock_guard<std::mutex> guard(lock_);
    MixerVoice& v = voices_[static_cast<std::size_t>(voice)];
    // The reset comes before the split is checked, so starting a voice with an empty split
    // silences whatever it was playing.
    v = MixerVoice{};
    if (split == nullptr || !split->has_data || split->pcm.empty()) return;
    // Only the bare pointer is kept. The split and its pcm must stay alive and unchanged until the
    // voice is started anew, since the setters read it even after the sound has ended.
    v.split = split;
    v.volume = volume;
    v.pan = pan;
    v.bend = pitch_to_bend(pitch);
    v.envelope = 1.0f;
    v.active = true;
    compute_step(v);
    compute_gains(v);
}

void Mixer::set_volume(int voice, std::uint8_t volume) {
    if (!valid_voice(voice)) return;
    std::lock_guard<std::mutex> guard(lock_);
    MixerVoice& v = voices_[static_cast<std::size_t>(voice)];
    v.volume = volume;
    compute_gains(v);
}

void Mixer::set_pan(int voice, std::uint8_t pan) {
    if (!valid_voice(voice)) return;
    std::lock_guard<std::mutex> guard(lock_);
    MixerVoice& v = voices_[static_cast<std::size_t>(voice)];
    v.pan = pan;
    compute_gains(v);
}

void Mixer::set_pitch(int voice, int pitch) {
    if (!valid_voice(voice)) return;
    std::lock_guard<std::mutex> guard(lock_);
    MixerVoice& v = voices_[static_cast<std::size_t>(voice)];
    v.bend = pitch_to_bend(pitch);
    // compute_step reads through the split, so a voice without one only stores the bend.
    if (v.split != nullptr) compute_step(v);
}

void Mixer::key_off(int voice) {
    if (!valid_voice(voice)) return;
    std::lock_guard<std::mutex> guard(lock_);
    MixerVoice& v = voices_[static_cast<std::size_t>(voice)];
    if (!v.active) return;
    // The envelope is left where it stands, so a second key-off during the release does not
    // restart the fade. The flag also stops a looping sample from wrapping again in mix_voice.
    v.releasing = true;
    v.release_step = kReleaseStep;
}

bool Mixer::voice_active(int voice) {
    if (!valid_voice(voice)) return false;
    std::lock_guard<std::mutex> guard(lock_);
    return voices_[static_cast<std::size_t>(voice)].active;
}

// The header is parsed and the new channel built before the lock is taken, so mix waits only for
// the swap. A bad entry still swaps in an empty channel, which ends what played there. A bad
// channel number changes nothing, but the verdict on the entry is still returned.
StreamInstall Mixer::stream_install(int channel, SharedBytes data, bool loop, float gain) {
    StreamHeader header;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    const bool valid = data && parse_stream_header(*data, header, offset, size);
    const StreamInstall result = !valid                         ? StreamInstall::bad_header
                                 : header.rate > kMaxStreamRate ? StreamInstall::bad_rate
                                                                : StreamInstall::playing;
    if (!valid_channel(channel)) return result;

    StreamChannel fresh;
    if (result == StreamInstall::playing) {
        fresh.data = std::move(data);
        fresh.data_offset = offset;
        fresh.data_size = size;
        fresh.rate = header.rate;
        fresh.channels = header.channels;
        // Rounded down to whole 16-byte ADPCM blocks: 0x1005 becomes 0x1000.
        fresh.interleave = header.interleave & ~15u;
        // With no usable interleave, the whole body is taken as a single row. A stereo body of
        // 4096 bytes gets 2048 per channel. If not even one block per channel fits, the interleave
        // becomes 0 and stream_refill ends the stream at once.
        if (fresh.interleave < 16)
            fresh.interleave = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(size / header.channels, 0xFFFFFFFFu) & ~15u);
        fresh.loop = loop;
        fresh.gain = gain;
        fresh.active = true;
        // One silent frame stands in as the last frame of an earlier row. At position 0 it makes
        // the first mix call stream_refill, and the sound then ramps from silence into its first
        // sample.
        fresh.pcm.assign(header.channels, 0);
        fresh.frames = 1;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::swap(streams_[static_cast<std::size_t>(channel)], fresh);
    }
    // The channel's previous data is released here, outside the lock.
    return result;
}

void Mixer::stream_reset(int channel) {
    if (!valid_channel(channel)) return;
    // Declared before the guard so that it is destroyed after it: the old data and pcm are freed
    // once the lock is released.
    StreamChannel old;
    std::lock_guard<std::mutex> guard(lock_);
    std::swap(streams_[static_cast<std::size_t>(channel)], old);
}

void Mixer::stream_pause(int channel, bool paused) {
    if (!valid_channel(channel)) return;
    std::lock_guard<std::mutex> guard(lock_);
    streams_[static_cast<std::size_t>(channel)].paused = paused;
}

void Mixer::stream_fade_out(int channel) {
    if (!valid_channel(channel)) return;
    std::lock_guard<std::mutex> guard(lock_);
    StreamChannel& c = streams_[static_cast<std::size_t>(channel)];
    // A second call during a fade is ignored; it would otherwise jump back to the starting level.
    if (!c.active || c.fading) return;
    c.fading = true;
    // At gain 1 the level starts at 32767 and loses 7 every 16 frames, so it reaches 0 after 4681
    // steps, or 74896 frames, about 1.56 seconds.
    c.fade_level = fade_start_level(c.gain);
    c.fade_counter = 0;
}

void Mixer::movie_audio_start(float gain) {
    std::lock_guard<std::mutex> guard(lock_);
    // Drops sound still queued from an earlier movie, so it is not heard at the start of this one.
    movie_queue_.clear();
    movie_gain_ = gain;
    movie_running_ = true;
}

void Mixer::movie_audio_stop() {
    std::lock_guard<std::mutex> guard(lock_);
    movie_queue_.clear();
    movie_running_ = false;
}

void Mixer::movie_audio_push(const std::int16_t* samples, std::size_t frames) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!movie_running_) return;
    movie_queue_.insert(movie_queue_.end(), samples, samples + 2 * frames);
}

// Decodes the next row, one interleave of bytes per channel, into pcm. False means that nothing
// more can be decoded, and mix_stream then ends the stream.
bool Mixer::stream_refill(StreamChannel& c) {
    const std::uint64_t row = std::uint64_t{c.channels} * c.interleave;
    if (row == 0) return false;
    // Only whole rows are played. With rows of 4096 bytes and a body of 10000, two rows sound and
    // the last 1808 bytes are left out. A loop goes back to the start of the body with cleared
    // history, as the first pass began.
    if (c.read_pos + row > c.data_size) {
        if (!c.loop) return false;
        c.read_pos = 0;
        c.history = {};
        // A row longer than the whole body cannot be decoded, looped or not.
        if (row > c.data_size) return false;
    }
    const std::size_t ch = c.channels;
    const std::size_t keep = c.frames > 0 ? 1 : 0;
    // The last frame stays as the first one, so interpolation runs across the refill.
    if (keep != 0) std::memmove(c.pcm.data(), c.pcm.data() + (c.frames - 1) * ch, ch * sizeof(std::int16_t));
    const std::size_t blocks = c.interleave / kAdpcmBlockBytes;
    const std::size_t n = blocks * kAdpcmBlockSamples;
    c.pcm.resize((keep + n) * ch);

    const std::uint8_t* body = c.data->data() + c.data_offset + c.read_pos;
    if (ch == 1) {
        std::int16_t* out = c.pcm.data() + keep;
        for (std::size_t j = 0; j < blocks; ++j)
            decode_ps_adpcm(body + kAdpcmBlockBytes * j, out + kAdpcmBlockSamples * j, c.history[0]);
    } else {
        std::int16_t block[kAdpcmBlockSamples];
        // Each channel's part of the row is contiguous, so a block is decoded into a buffer and
        // then spread out, every ch-th value, to interleave left and right.
        for (std::size_t lane = 0; lane < ch; ++lane) {
            const std::uint8_t* part = body + lane * c.interleave;
            std::int16_t* out = c.pcm.data() + keep * ch + lane;
            for (std::size_t j = 0; j < blocks; ++j) {
                decode_ps_adpcm(part + kAdpcmBlockBytes * j, block, c.history[lane]);
                std::int16_t* dst = out + kAdpcmBlockSamples * j * ch;
                for (std::size_t t = 0; t < kAdpcmBlockSamples; ++t) dst[t * ch] = block[t];
            }
        }
    }
    // Moves the read position into the new buffer by the number of frames dropped. With 29 old
    // frames, one of them kept, position 28.5 becomes 0.5.
    c.position -= static_cast<double>(c.frames - keep);
    c.frames = keep + n;
    c.read_pos += row;
    return true;
}

// Adds the voice to out and writes position and envelope back at the end, so the next mix goes on
// from the same fraction of a sample.
void Mixer::mix_voice(MixerVoice& v, float* out, std::size_t frames) {
    const SoundSplit& split = *v.split;
    const std::int16_t* pcm = split.pcm.data();
    const std::size_t n = split.pcm.size();
    const double len = static_cast<double>(n);
    const bool loops = split.loop_start >= 0;
    const double step = v.step;
    const float lg = v.left_gain;
    const float rg = v.right_gain;
    double pos = v.position;
    float env = v.envelope;

    std::size_t k = 0;
    while (k < frames) {
        if (pos >= len) {
            // A releasing voice stops at the end of its sample even if the envelope has not yet
            // reached 0.
            if (!loops || v.releasing) {
                v.active = false;
                break;
            }
            // The overshoot is carried into the loop to keep the pitch even: with length 1000 and
            // loop start 200, position 1001.5 becomes 201.5.
            pos = split.loop_start + std::fmod(pos - len, std::max(len - split.loop_start, 1.0));
        }
        if (!v.releasing) {
            // While the next sample lies inside the sample, frames need no other check.
            const double last = len - 1;
            while (k < frames && pos < last) {
                const auto i = static_cast<std::size_t>(pos);
                const double f = pos - static_cast<double>(i);
                const float s = static_cast<float>((pcm[i] * (1 - f) + pcm[i + 1] * f) / 32768) * env;
                out[2 * k] += s * lg;
                out[2 * k + 1] += s * rg;
                pos += step;
                ++k;
            }
            if (k == frames) break;
            if (pos >= len) continue;
        }
        const auto i = static_cast<std::size_t>(pos);
        const double f = pos - static_cast<double>(i);
        std::size_t j = i + 1;
        // The last sample has no successor, so it is blended with the loop's first sample, or with
        // itself when the sound does not loop.
        if (j >= n) j = loops ? static_cast<std::size_t>(split.loop_start) : i;
        const float s = static_cast<float>((pcm[i] * (1 - f) + pcm[j] * f) / 32768) * env;
        out[2 * k] += s * lg;
        out[2 * k + 1] += s * rg;
        pos += step;
        ++k;
        if (v.releasing) {
            env -= v.release_step;
            if (env <= 0) {
                v.active = false;
                break;
            }
        }
    }
    v.position = pos;
    v.envelope = env;
}

namespace {

// One output frame of a stream channel at frame position `pos` of its pcm.
inline void stream_frame(const std::int16_t* pcm, bool stereo, double pos, float g, float* out) {
    const auto i = static_cast<std::size_t>(pos);
    const auto f = static_cast<float>(pos - static_cast<double>(i));
    int l0, r0, l1, r1;
    if (stereo) {
        l0 = pcm[2 * i];
        r0 = pcm[2 * i + 1];
        l1 = pcm[2 * i + 2];
        r1 = pcm[2 * i + 3];
    } else {
        l0 = r0 = pcm[i];
        l1 = r1 = pcm[i + 1];
    }
    out[0] += (static_cast<float>(l0) + static_cast<float>(l1 - l0) * f) / 32768 * g;
    out[1] += (static_cast<float>(r0) + static_cast<float>(r1 - r0) * f) / 32768 * g;
}

}  // namespace

void Mixer::mix_stream(StreamChannel& c, float* out, std::size_t frames) {
    const double step = static_cast<double>(c.rate) / kOutputRate;
    const bool stereo = c.channels == 2;
    std::size_t k = 0;
    while (k < frames) {
        // Interpolation needs the frame after the position, so the refill comes one frame before
        // the end of pcm.
        while (c.position + 1.0 >= static_cast<double>(c.frames)) {
            if (!stream_refill(c)) {
                // A stream that runs out keeps its data until the channel is reset or installed
                // again; one that has faded out is cleared completely below.
                c.active = false;
                return;
            }
        }
        const std::int16_t* pcm = c.pcm.data();
        if (!c.fading) {
            // Every frame up to the next refill, without the other checks.
            const auto available = static_cast<double>(c.frames);
            const float g = c.gain;
            double pos = c.position;
            while (k < frames && pos + 1.0 < available) {
                stream_frame(pcm, stereo, pos, g, out + 2 * k);
                pos += step;
                ++k;
            }
            c.position = pos;
            // Goes back to the top, where either the block is complete or a refill is due.
            continue;
        }
        stream_frame(pcm, stereo, c.position, fade_gain(c.fade_level), out + 2 * k);
        c.position += step;
        ++k;
        if (++c.fade_counter == kFadeFrames) {
            c.fade_counter = 0;
            c.fade_level -= kFadeStep;
        }
        if (c.fade_level <= 0) {
            c = StreamChannel{};
            return;
        }
    }
}

void Mixer::mix_movie(float* out, std::size_t frames) {
    // Takes no more whole frames than are queued; when the movie falls behind, the rest of the
    // block stays without its sound.
    const std::size_t m = std::min(movie_queue_.size() / 2, frames);
    auto it = movie_queue_.begin();
    for (std::size_t k = 0; k < m; ++k) {
        out[2 * k] += *it++ / 32768.0f * movie_gain_;
        out[2 * k + 1] += *it++ / 32768.0f * movie_gain_;
    }
    movie_queue_.erase(movie_queue_.begin(), it);
}

void Mixer::mix(float* out, std::size_t frames) {
    std::lock_guard<std::mutex> guard(lock_);
    std::fill(out, out + 2 * frames, 0.0f);
    // The buffer is cleared before this test, so a pause yields silence. No position, envelope or
    // fade advances, and sound resumes where it stopped.
    if (paused_.load()) return;
    for (MixerVoice& v : voices_)
        if (v.active && v.split != nullptr) mix_voice(v, out, frames);
    for (StreamChannel& c : streams_)
        if (c.active && !c.paused) mix_stream(c, out, frames);
    if (movie_running_) mix_movie(out, frames);

    // Gain and mono are read once per call, so a change from another thread cannot fall in the
    // middle of a block.
    const float gain = master_gain_.load();
    const bool mono = mono_.load();
    for (std::size_t k = 0; k < frames; ++k) {
        float l = out[2 * k] * gain;
        float r = out[2 * k + 1] * gain;
        if (mono) l = r = (l + r) * 0.5f;
        // Clipping comes last because the sum of many sources can exceed full scale before the
        // gain is applied.
        out[2 * k] = std::clamp(l, -1.0f, 1.0f);
        out[2 * k + 1] = std::clamp(r, -1.0f, 1.0f);
    }
}

}  // namespace mr::audio
