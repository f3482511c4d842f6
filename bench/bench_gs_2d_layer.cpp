// The game-frame 2D layer's build: 2,000 sprites from EE records and 1,000 text quads in one DMA
// chain, textures already decoded. The baseline reads the same EE bytes (queue entries, sprite
// records and the chain) through the same MemSource; the report gives the build as a ratio to it and
// in milliseconds per build.

#include "game/gfx/gs_2d_layer.hpp"
#include "tests/support/gif_packet_builder.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace mr;
using namespace mr::test;

constexpr std::uint32_t kSprites = 2000;
constexpr std::uint32_t kQuads = 1000;
constexpr std::uint32_t kSpriteBase = 0x400000;
constexpr std::uint32_t kChain = 0x500000;
constexpr std::uint32_t kQueue = 0x600000;
constexpr std::uint32_t kTextures = 8;

struct Frame {
    EeImageSource ee;
    std::uint32_t chain_qwords = 0;

    Frame() {
        ee.put_screen(640, 448);
        std::vector<QueueEntry> entries;
        for (std::uint32_t k = 0; k < kSprites; ++k) {
            SpriteRecord s{.tbp0 = 8000 + 16 * (k % kTextures),
                           .width = 16,
                           .height = 16,
                           .psm = 0,
                           .tw = 5,
                           .th = 5,
                           .attributes = 0x22 /* TME, FST */,
                           .x = static_cast<std::int16_t>((k % 600) * 16),
                           .y = static_cast<std::int16_t>((k % 400) * 16),
                           .u1 = 256,
                           .v1 = 256};
            const std::uint32_t at = kSpriteBase + 56 * k;
            ee.put_sprite(at, s);
            entries.push_back({at, static_cast<std::uint16_t>(k % 7), 1});
        }
        // The textures' pixels, uploaded by the chain every frame as the game does.
        GsPacket p;
        for (std::uint32_t t = 0; t < kTextures; ++t)
            p.image(8000 + 16 * t, 1, kPsmCt32, 0, 0, 32, 32,
                    std::vector<std::uint8_t>(32 * 32 * 4, 0x40 + t));
        const std::uint64_t tex0 = 8000 | std::uint64_t{1} << 14 | std::uint64_t{5} << 26 |
                                   std::uint64_t{5} << 30 | std::uint64_t{1} << 34;
        p.ad({{kGsTex0_1, tex0}});
        p.tag(GifTag{.nloop = kQuads,
                     .pre = true,
                     .prim = 6 | 0x10 | 0x100,
                     .regs = {kGifUv, kGifXyz2, kGifUv, kGifXyz2}});
        for (std::uint32_t k = 0; k < kQuads; ++k) {
            const std::uint32_t x = kOx() + (k % 70) * 128, y = kOy() + (k / 70) * 256;
            p.push({0, 0, 0, 0})
                .push(gif_xyz(x, y, 0))
                .push({128, 128, 0, 0})
                .push(gif_xyz(x + 128, y + 256, 0));
        }
        const std::uint32_t next = ee.put_direct(kChain, kDmaCnt, p);
        ee.put_qwords(next, {dma_tag(kDmaEnd, 0, 0)});
        chain_qwords = p.size() + 2;
        entries.push_back({kChain, 3, 2});
        ee.put_queue(1, kQueue, entries);
    }
    static std::uint32_t kOx() { return 1728 * 16; }
    static std::uint32_t kOy() { return 1824 * 16; }
};

Frame& frame() {
    static Frame f;
    return f;
}

void ReadSameBytes(benchmark::State& state) {
    const Frame& f = frame();
    const MemSource& src = f.ee;
    std::vector<std::uint32_t> buffer(std::size_t{f.chain_qwords} * 4);
    for (auto _ : state) {
        src.read_words(kQueue, buffer.data(), std::size_t{kSprites + 1} * 2);
        std::uint32_t sum = 0;
        for (std::uint32_t k = 0; k < kSprites; ++k) {
            src.read_words(kSpriteBase + 56 * k, buffer.data(), 14);
            sum += buffer[4];
        }
        src.read_words(kChain, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(ReadSameBytes)->Unit(benchmark::kMillisecond);

void BuildFrame(benchmark::State& state) {
    Frame& f = frame();
    Gs2dLayer layer{GsMemory{}};
    layer.build_frame(f.ee);  // decodes the textures once
    for (auto _ : state) {
        layer.build_frame(f.ee);
        benchmark::DoNotOptimize(layer.prims.data());
    }
    state.counters["prims"] = static_cast<double>(layer.prims.size());
    state.counters["textures"] = static_cast<double>(layer.textures.size());
}
BENCHMARK(BuildFrame)->Unit(benchmark::kMillisecond);

}  // namespace

// The console report, then the build's CPU time as a ratio to the plain read and in milliseconds.
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double build = mr::bench::seconds_of(runs, "BuildFrame");
        const double read = mr::bench::seconds_of(runs, "ReadSameBytes");
        if (build > 0 && read > 0)
            std::printf("build_frame: %.3f ms per build, %.1f x the read of the same bytes\n", build * 1e3,
                        build / read);
    });
}
