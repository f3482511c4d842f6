// Movie pictures: the NV12 to RGBA8 conversion of one 640 x 480 picture, beside a plain copy of
// the 1,228,800 RGBA bytes it writes (the floor any conversion can reach); the report ends with the
// conversion's time as a ratio to the copy, both measured in the same run.
#include "bench/bench_report.hpp"
#include "game/audio/pss_movie.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kRgbaBytes = std::size_t(kWidth) * kHeight * 4;

std::vector<std::uint8_t> nv12_noise() {
    std::vector<std::uint8_t> bytes(std::size_t(kWidth) * kHeight * 3 / 2);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

void Nv12ToRgba(benchmark::State& state) {
    static const std::vector<std::uint8_t> nv12 = nv12_noise();
    mr::audio::MoviePicture picture;
    for (auto _ : state) {
        mr::audio::nv12_to_rgba(kWidth, kHeight, nv12.data(), nv12.size(), kWidth, picture);
        benchmark::DoNotOptimize(picture.rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRgbaBytes));
}
BENCHMARK(Nv12ToRgba)->Unit(benchmark::kMicrosecond);

void CopyRgbaBytes(benchmark::State& state) {
    const std::vector<std::uint8_t> from(kRgbaBytes, 7);
    std::vector<std::uint8_t> to(kRgbaBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kRgbaBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRgbaBytes));
}
BENCHMARK(CopyRgbaBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

// The console report, then the conversion's CPU time per picture and as a ratio to the copy.
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double convert = mr::bench::seconds_of(runs, "Nv12ToRgba");
        const double copy = mr::bench::seconds_of(runs, "CopyRgbaBytes");
        if (convert > 0 && copy > 0)
            std::printf("nv12_to_rgba: %.1f us per 640 x 480 picture, %.2f x the copy of its RGBA bytes\n",
                        convert * 1e6, convert / copy);
    });
}
