// The software rasterizer: one 640 x 448 frame of 4,400 triangles (two layers of 16 x 16 cells, half of
// them textured, some fogged or blended) against a plain fill of as many pixels as it writes, in the
// same run. The report gives the rasterizer as a ratio to the fill and in milliseconds per frame.

#include "game/gfx/software_rasterizer.hpp"
#include "tests/support/gs_triangle_builder.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace mr;
using namespace mr::test;

constexpr std::uint32_t kWidth = 640, kHeight = 448, kCell = 16;
constexpr std::uint64_t kTex0 =
    0x2000 | std::uint64_t{5} << 26 | std::uint64_t{5} << 30 | std::uint64_t{1} << 34;

struct Scene {
    GsContext context;
    std::vector<GsTriangle> triangles;
    std::map<std::uint64_t, DecodedTexture> textures;
    std::uint32_t pixels_written = 0;

    Scene() {
        DecodedTexture& t = textures[kTex0];
        t.tex0 = kTex0;
        t.width = 32;
        t.height = 32;
        for (std::uint32_t k = 0; k < 32 * 32; ++k)
            t.pixels.push_back(0x80000000u | (k * 0x010203u & 0xFFFFFF));
        std::uint32_t n = 0;
        for (std::uint32_t layer = 0; layer < 2; ++layer) {
            const float shift = layer * 8.0f;
            for (std::uint32_t cy = 0; cy < kHeight / kCell; ++cy)
                for (std::uint32_t cx = 0; cx < kWidth / kCell; ++cx, ++n) {
                    const float x = cx * kCell + shift, y = cy * kCell + shift, e = kCell;
                    const std::uint32_t z = 1000 + layer * 10 + (n % 7);
                    const std::uint32_t prim = 3 | 0x8 /* IIP */ | (n % 2 ? 0x110 /* TME, FST */ : 0) |
                                               (n % 5 == 0 ? 0x20 /* FGE */ : 0) |
                                               (n % 9 == 0 ? 0x40 /* ABE */ : 0);
                    for (std::uint32_t half = 0; half < 2; ++half) {
                        GsTriangle tri =
                            half == 0
                                ? gs_triangle_at(context, x, y, x + e, y, x + e, y + e, z, 0x80406080u, prim)
                                : gs_triangle_at(context, x, y, x + e, y + e, x, y + e, z, 0x80804020u, prim);
                        tri.tex0 = kTex0;
                        tri.v[0].s = 0;
                        tri.v[1].s = 32;
                        tri.v[2].t = 32;
                        tri.v[1].f = 200;
                        triangles.push_back(tri);
                    }
                }
        }
        RgbaImage image;
        make_rgba_image(image, kWidth, kHeight, 0xFF000000u);
        pixels_written = software_rasterize(image, triangles, textures, context)[kRasterPixels];
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void PlainFill(benchmark::State& state) {
    Scene& s = scene();
    RgbaImage image;
    make_rgba_image(image, kWidth, kHeight, 0xFF000000u);
    std::uint32_t colour = 0;
    for (auto _ : state) {
        make_rgba_image(image, kWidth, kHeight, 0xFF000000u);
        // As many pixel writes as the rasterizer makes, a whole row at a time.
        for (std::uint32_t left = s.pixels_written; left > 0;) {
            const std::uint32_t n = std::min(left, kWidth * kHeight);
            std::fill_n(image.pixels.begin(), n, ++colour);
            std::fill_n(image.depth.begin(), n, static_cast<float>(colour));
            left -= n;
        }
        benchmark::DoNotOptimize(image.pixels.data());
        benchmark::DoNotOptimize(image.depth.data());
    }
}
BENCHMARK(PlainFill)->Unit(benchmark::kMillisecond);

void SoftwareRasterize(benchmark::State& state) {
    Scene& s = scene();
    RgbaImage image;
    RasterStats stats{};
    for (auto _ : state) {
        make_rgba_image(image, kWidth, kHeight, 0xFF000000u);
        stats = software_rasterize(image, s.triangles, s.textures, s.context);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["triangles"] = stats[kRasterTriangles];
    state.counters["pixels"] = stats[kRasterPixels];
}
BENCHMARK(SoftwareRasterize)->Unit(benchmark::kMillisecond);

}  // namespace

// The console report, then the rasterizer's CPU time as a ratio to the plain fill and in milliseconds.
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double raster = mr::bench::seconds_of(runs, "SoftwareRasterize");
        const double fill = mr::bench::seconds_of(runs, "PlainFill");
        if (raster > 0 && fill > 0)
            std::printf("software_rasterize: %.3f ms per frame, %.1f x the plain fill of the same pixels\n",
                        raster * 1e3, raster / fill);
    });
}
