// The mixer over a stream entry of "SX_SOUND.BIN" (the "SShd" header, the PS-ADPCM body from byte
// 2048), as the sound driver hands it over: installed on a stream channel and mixed 10 ms at a time,
// the body decoded row by row as it plays.
//
// Input: u8 flags (bit 0 loop, bit 1 two channels, bit 2 fade out after the first 10 ms, bit 3
// pause the second 10 ms, bits 4..6 the channel), u32 rate, u32 interleave, u32 the header's body
// size, then the body (at most 64 KiB). The entry is made by the shared builder and copied into a
// buffer of exactly its size.
//
// What must hold: an entry is played, or refused as the mixer refuses one (a bad header stays
// silent, a rate above kMaxStreamRate is refused); no sample leaves the stream's gain (0.25 here,
// master gain 1), or once it fades the gain rounded to the nearest of the fade's 15-bit steps (at
// most half a step above it), and a one-channel stream sounds the same on both sides;
// while paused the output is silent; a stream that does not loop falls silent once its whole rows have played (at most one
// output frame per source frame's step past them), a fading one once its fade has run out; nothing
// is read outside the entry (the sanitizers watch).
//
// Reached (mr::fuzz::reached, the corpus test's probe): a stream installed as playing and mixed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/audio/mixer.hpp"
#include "game/audio/ps_adpcm.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/support/sound_data_builder.hpp"

namespace {

using mr::audio::Mixer;

constexpr std::size_t kMaxBody = 64 * 1024;
constexpr std::size_t kChunk = Mixer::kOutputRate / 100;        // 10 ms
constexpr std::size_t kBudget = 2 * Mixer::kOutputRate;         // at most 2 s mixed per input
constexpr float kGain = 0.25f;
// The loudest a full-scale sample plays once the stream fades: the fade starts from the gain rounded
// to the nearest of its steps of 1/32767, at most half a step above the gain.
const float kFadeLoudest = kGain + 0.5f / Mixer::kFadeSteps;

// Output frames after which a stream of `source` decoded frames at `rate` has certainly run out:
// each output frame moves `rate / 48000` source frames on, and the first refill keeps one frame.
std::uint64_t frames_to_end(std::uint64_t source, std::uint32_t rate) {
    const double step = static_cast<double>(rate) / Mixer::kOutputRate;
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(source + 1) / step)) + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mr::fuzz::InputReader in(data, size);
    const std::uint8_t flags = in.u8();
    const bool loop = (flags & 1) != 0;
    const std::uint32_t channels = (flags & 2) != 0 ? 2 : 1;
    const bool fade = (flags & 4) != 0;
    const bool pause = (flags & 8) != 0;
    const int channel = (flags >> 4) & 7;
    const std::uint32_t rate = in.u32();
    const std::uint32_t interleave = in.u32();
    const std::uint32_t body_word = in.u32();
    const std::vector<std::uint8_t> body = in.bytes(kMaxBody);

    auto entry = std::make_shared<const std::vector<std::uint8_t>>(
        mr::test::stream_entry(rate, channels, interleave, body, body_word));
    mr::audio::StreamHeader header;
    std::uint64_t offset = 0, body_size = 0;
    const bool parsed = mr::audio::parse_stream_header(*entry, header, offset, body_size);

    Mixer mixer;
    const mr::audio::StreamInstall result = mixer.stream_install(channel, entry, loop, kGain);
    if (!parsed) {
        FUZZ_CHECK(result == mr::audio::StreamInstall::bad_header);
    } else if (header.rate > Mixer::kMaxStreamRate) {
        FUZZ_CHECK(result == mr::audio::StreamInstall::bad_rate);
    } else {
        FUZZ_CHECK(result == mr::audio::StreamInstall::playing);
    }

    // The rows the channel plays: the interleave as the mixer takes it, whole rows of the body.
    std::uint64_t source = 0;
    if (result == mr::audio::StreamInstall::playing) {
        std::uint64_t lane = header.interleave & ~15u;
        if (lane < 16) lane = std::min<std::uint64_t>(body_size / header.channels, 0xFFFFFFFFu) & ~15u;
        const std::uint64_t row = lane * header.channels;
        source = row == 0 ? 0 : body_size / row * (lane / mr::audio::kAdpcmBlockBytes) * mr::audio::kAdpcmBlockSamples;
    }
    const std::uint64_t end = result == mr::audio::StreamInstall::playing ? frames_to_end(source, header.rate) : 0;
    const std::uint64_t fade_end =
        kChunk + static_cast<std::uint64_t>(Mixer::fade_start_level(kGain) / Mixer::kFadeStep + 2) * Mixer::kFadeFrames;

    std::vector<float> out(2 * kChunk);
    std::uint64_t mixed = 0;
    bool paused_chunk = false;
    for (int n = 0; mixed < kBudget; ++n) {
        if (n == 1 && fade) mixer.stream_fade_out(channel);
        paused_chunk = pause && n == 1;
        mixer.stream_pause(channel, paused_chunk);
        mixer.mix(out.data(), kChunk);
        for (std::size_t k = 0; k < kChunk; ++k) {
            const float l = out[2 * k], r = out[2 * k + 1];
            const std::uint64_t i = mixed + k;
            const float loudest = fade && i >= kChunk ? kFadeLoudest : kGain;
            FUZZ_CHECK(std::isfinite(l) && std::isfinite(r) && std::fabs(l) <= loudest && std::fabs(r) <= loudest,
                       "frame " + std::to_string(i) + ": " + std::to_string(l) + ", " + std::to_string(r));
            if (channels == 1) FUZZ_CHECK(l == r, "frame " + std::to_string(i) + ": one channel, two sides");
            // Past its rows a stream that does not loop is silent; pausing takes no frame of it, so
            // the frames of a paused chunk are not counted against its end.
            const std::uint64_t played = !pause || i < kChunk ? i : i < 2 * kChunk ? kChunk : i - kChunk;
            const bool over = result != mr::audio::StreamInstall::playing || (!loop && played >= end) ||
                              (fade && played >= fade_end);
            if (over || paused_chunk)
                FUZZ_CHECK(l == 0.0f && r == 0.0f, "frame " + std::to_string(i) + ": sound after the stream's end");
        }
        mixed += kChunk;
        if (result == mr::audio::StreamInstall::playing && n == 0) mr::fuzz::reached();
        if (!loop && mixed > end + 2 * kChunk && !fade) break;
    }
    return 0;
}
