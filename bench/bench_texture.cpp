// Texture decoding: each format of a 1024 x 1024 texture decoded out of GS memory, beside a plain
// copy of the same number of source bytes (the floor any decode can reach).
#include "game/gfx/texture.hpp"
#include "game/machine/gs_memory.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::int32_t kSide = 1024;
constexpr std::uint32_t kWidthUnits = kSide / 64;

mr::GsMemory filled_memory() {
    mr::GsMemory gs;
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < mr::GsMemory::kSize; ++i) {
        x = x * 1103515245u + 12345u;
        gs.data()[i] = static_cast<std::uint8_t>(x >> 16);
    }
    return gs;
}

// Source bytes of one texture of the format: 4, 2, 1 or 1/2 bytes a pixel.
std::size_t source_bytes(std::uint32_t psm) {
    const std::size_t pixels = std::size_t(kSide) * kSide;
    switch (psm) {
        case mr::kPsmCt32:
            return pixels * 4;
        case mr::kPsmCt16:
            return pixels * 2;
        case mr::kPsmT8:
            return pixels;
        default:
            return pixels / 2;
    }
}

void Decode(benchmark::State& state) {
    const auto psm = static_cast<std::uint32_t>(state.range(0));
    static const mr::GsMemory gs = filled_memory();
    std::vector<std::uint32_t> out;
    // The indexed formats read their CLUT from the top of memory, clear of nothing in particular.
    for (auto _ : state) {
        mr::decode_texture(gs, out, 0, kWidthUnits, psm, kSide, kSide, 16000, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source_bytes(psm)));
}
BENCHMARK(Decode)
    ->Arg(mr::kPsmCt32)
    ->Arg(mr::kPsmCt16)
    ->Arg(mr::kPsmT8)
    ->Arg(mr::kPsmT4)
    ->Unit(benchmark::kMicrosecond);

void Copy(benchmark::State& state) {
    const auto psm = static_cast<std::uint32_t>(state.range(0));
    static const mr::GsMemory gs = filled_memory();
    const std::size_t n = source_bytes(psm);
    std::vector<std::uint8_t> out(n);
    for (auto _ : state) {
        std::memcpy(out.data(), gs.data(), n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(Copy)
    ->Arg(mr::kPsmCt32)
    ->Arg(mr::kPsmCt16)
    ->Arg(mr::kPsmT8)
    ->Arg(mr::kPsmT4)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
