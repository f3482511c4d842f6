// The scene's triangles converted to the Direct3D 11 renderer's vertices: 100,000 triangles in
// draw order, converted in parallel chunks of 4,096 against the same chunks one after another, in the
// same run. The report gives the parallel conversion as a ratio to the serial one and in
// milliseconds per frame.

#include "game/gfx/scene_draw.hpp"
#include "tests/support/gs_triangle_builder.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

using namespace mr;

constexpr std::size_t kTriangles = 100000;

struct Scene {
    GsContext context;
    std::vector<GsTriangle> triangles;
    DecodedTexture texture;
    std::vector<const DecodedTexture*> textures;
    std::vector<std::uint32_t> order;

    Scene() {
        context.records_loaded = 1;
        texture.width = texture.height = 32;
        for (std::size_t i = 0; i < kTriangles; ++i) {
            const float x = static_cast<float>(i % 620), y = static_cast<float>((i / 620) % 430);
            GsTriangle t = test::gs_triangle_at(context, x, y, x + 12, y + 3, x + 2, y + 15,
                                                static_cast<std::uint32_t>(1000 + i % 5000), 0x80406080u,
                                                3u | 0x8u | (i % 2 ? 0x110u : 0u) | (i % 5 == 0 ? 0x20u : 0u));
            t.environment = static_cast<std::uint8_t>(i % 7);
            triangles.push_back(t);
            textures.push_back(i % 2 ? &texture : nullptr);
            order.push_back(static_cast<std::uint32_t>((i * 7919) % kTriangles));
        }
    }
    SceneDrawInput input() const { return SceneDrawInput{triangles, textures, order, &context, 107.0f}; }
};

Scene& scene() {
    static Scene s;
    return s;
}

void SerialConversion(benchmark::State& state) {
    const SceneDrawInput input = scene().input();
    std::vector<VSIn> vertices;
    for (auto _ : state) {
        vertices.assign(kTriangles * 3, VSIn{});
        for (std::size_t c = 0; c < scene_chunk_count(kTriangles); ++c) convert_scene_chunk(input, c, vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(SerialConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

void ParallelConversion(benchmark::State& state) {
    const SceneDrawInput input = scene().input();
    std::vector<VSIn> vertices;
    for (auto _ : state) {
        convert_scene_vertices(input, vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(ParallelConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The console report, then the parallel conversion's time as a ratio to the serial one.
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double parallel = mr::bench::seconds_of(runs, "ParallelConversion/real_time#real");
        const double serial = mr::bench::seconds_of(runs, "SerialConversion/real_time#real");
        if (parallel > 0 && serial > 0)
            std::printf("scene conversion: %.3f ms per 100,000 triangles in parallel, %.2f x the serial wall time\n",
                        parallel * 1e3, parallel / serial);
    });
}
