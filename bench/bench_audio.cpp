// The sound runtime's hot paths, each against a plain copy of the same output measured in the same
// run: one 10-millisecond mix (480 frames) with all 16 effect voices and 8 stereo streams playing,
// against copying its 3,840 output bytes; and PS-ADPCM decoding of 1 MiB of blocks, against copying
// the PCM it gives.
#include "game/audio/mixer.hpp"
#include "game/audio/ps_adpcm.hpp"
#include "tests/support/sound_data_builder.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using mr::audio::Mixer;

// Blocks of varied filters, shifts and nibbles, as real sound data has.
std::vector<std::uint8_t> noise_blocks(std::size_t count, std::mt19937& rng) {
    std::vector<std::uint8_t> out(count * 16);
    for (std::size_t b = 0; b < count; ++b) {
        std::uint8_t* block = out.data() + 16 * b;
        block[0] = static_cast<std::uint8_t>((rng() % 5) << 4 | (4 + rng() % 9));
        block[1] = 0;
        for (int i = 2; i < 16; ++i) block[i] = static_cast<std::uint8_t>(rng());
    }
    return out;
}

// Seconds per call of f, over enough calls to take about 50 milliseconds.
template <typename F>
double seconds_per_call(F&& f) {
    using clock = std::chrono::steady_clock;
    std::size_t n = 1;
    for (;;) {
        const auto start = clock::now();
        for (std::size_t i = 0; i < n; ++i) f();
        const double t = std::chrono::duration<double>(clock::now() - start).count();
        if (t > 0.05) return t / static_cast<double>(n);
        n *= 2;
    }
}

struct MixScene {
    std::vector<mr::audio::SoundSplit> splits;
    Mixer mixer;

    MixScene() {
        std::mt19937 rng(7);
        splits.resize(Mixer::kVoices);
        for (int v = 0; v < Mixer::kVoices; ++v) {
            mr::audio::SoundSplit& s = splits[static_cast<std::size_t>(v)];
            s.rate = v % 2 == 0 ? 22050 : 44100;
            s.pcm.resize(48000);
            for (auto& x : s.pcm) x = static_cast<std::int16_t>(rng());
            s.loop_start = 1000;
            s.volume = 100;
            s.sample_volume = 110;
            s.semitones = v % 5 - 2;
            s.has_data = true;
            mixer.voice_start(v, &s, static_cast<std::uint8_t>(60 + v), static_cast<std::uint8_t>(8 * v),
                              0x4000 + v);
        }
        for (int c = 0; c < Mixer::kStreams; ++c) {
            const std::uint32_t interleave = 0x800;
            const auto left = noise_blocks(4096, rng);
            const auto right = noise_blocks(4096, rng);
            auto entry = mr::test::stream_entry(44100, 2, interleave,
                                                mr::test::interleave_rows({left, right}, interleave));
            mixer.stream_install(c, std::make_shared<const std::vector<std::uint8_t>>(std::move(entry)), true,
                                 96.0f / 127);
        }
    }
};

void BM_Mix480Frames16Voices8StereoStreams(benchmark::State& state) {
    MixScene scene;
    std::vector<float> out(2 * 480);
    for (auto _ : state) {
        scene.mixer.mix(out.data(), 480);
        benchmark::DoNotOptimize(out.data());
    }
    // The same mix and a copy of its output bytes, timed side by side.
    const double mix = seconds_per_call([&] {
        scene.mixer.mix(out.data(), 480);
        benchmark::DoNotOptimize(out.data());
    });
    std::vector<float> copy(out.size());
    const double memcpy_time = seconds_per_call([&] {
        std::memcpy(copy.data(), out.data(), out.size() * sizeof(float));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    });
    state.counters["x_memcpy"] = mix / memcpy_time;
    state.counters["share_of_10ms_%"] = mix / 0.010 * 100;
}
BENCHMARK(BM_Mix480Frames16Voices8StereoStreams)->Unit(benchmark::kMicrosecond);

void BM_DecodePsAdpcm1MiB(benchmark::State& state) {
    std::mt19937 rng(3);
    const auto blocks = noise_blocks((1u << 20) / 16, rng);
    const std::size_t count = blocks.size() / 16;
    std::vector<std::int16_t> pcm(count * 28);
    auto decode = [&] {
        mr::audio::AdpcmHistory history;
        for (std::size_t b = 0; b < count; ++b)
            mr::audio::decode_ps_adpcm(blocks.data() + 16 * b, pcm.data() + 28 * b, history);
        benchmark::DoNotOptimize(pcm.data());
    };
    for (auto _ : state) decode();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(blocks.size()));
    const double decode_time = seconds_per_call(decode);
    std::vector<std::int16_t> copy(pcm.size());
    const double copy_time = seconds_per_call([&] {
        std::memcpy(copy.data(), pcm.data(), pcm.size() * sizeof(std::int16_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    });
    state.counters["x_copy_of_pcm"] = decode_time / copy_time;
}
BENCHMARK(BM_DecodePsAdpcm1MiB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
