// The scene render pass: `SceneRenderer::render` of a frame of 300 draw records (four bones each,
// each bone's VU1 program kicking 24 triangles, 28,800 triangles in all, grouped and ordered) with
// the VU1 runs on every core, against the same render on one thread in the same run. The report
// gives the speed-up as a ratio of wall-clock times.

#include "game/gfx/scene_renderer.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/machine/ee_ram.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/scene_draw_builder.hpp"

#include "bench/bench_report.hpp"
#include "bench/bench_scene.hpp"

#include "common/parallel_for.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using namespace mr;
using namespace mr::test;

constexpr std::uint32_t kDraws = 300, kBones = 4, kRepeats = 24;
constexpr std::uint32_t kProgramAddress = 0x300000, kChain = 0x200000;

struct Setup : mr::bench::SceneWorld {
    SceneRenderer::Frame frame;

    Setup() {
        put_kick_chain(ee, kChain, kProgramAddress);
        bind();
        load_kick_program(frame.vu, 0, {kProgramAddress}, kRepeats);
        for (std::uint32_t k = 0; k < kDraws; ++k) {
            std::vector<BoneDraw> bones;
            for (std::uint32_t b = 0; b < kBones; ++b) {
                KickTriangle t;
                const float x = 1728.0f + float(k % 20) * 30.0f, y = 1824.0f + float(k / 20) * 28.0f;
                t.xy = {{{x, y}, {x + 24, y}, {x, y + 24}}};
                t.dx = 0.25f * float(b);
                bones.push_back(kick_bone(static_cast<std::int32_t>(b), t));
            }
            frame.draws.push_back(chain_draw(k, std::move(bones), kChain));
        }
        frame.list_draw_count = kDraws;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Wall-clock seconds per render of each run, for the speed-up (CPU time of the calling thread would
// not see the workers).
double g_wall[2] = {0, 0};

void render_with(benchmark::State& state, std::uint32_t threads, double& wall) {
    Setup& s = setup();
    SceneRenderer scene(s.archive);
    scene.set_world(s.ram.get(), &s.gs);
    scene.software_path = false;
    scene.render_threads = threads;
    scene.render(s.frame, nullptr, 1.0f, nullptr);  // the caches and the workers' first start untimed
    const mr::bench::TimedRenders timed = mr::bench::time_renders(state, scene, s.frame);
    wall = timed.wall;
    state.counters["triangles"] = static_cast<double>(timed.triangles);
    state.counters["threads"] = parallel_thread_count(threads);
}

void RenderOneThread(benchmark::State& state) { render_with(state, 1, g_wall[0]); }
BENCHMARK(RenderOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void RenderEveryCore(benchmark::State& state) { render_with(state, 0, g_wall[1]); }
BENCHMARK(RenderEveryCore)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds&) {
        if (g_wall[0] > 0 && g_wall[1] > 0)
            std::printf(
                "render of %u draw records: %.2f ms on one thread, %.2f ms on %u threads, %.2f x faster\n",
                kDraws, g_wall[0] * 1e3, g_wall[1] * 1e3, mr::parallel_thread_count(0),
                g_wall[0] / g_wall[1]);
    });
}
