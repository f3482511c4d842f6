// What the scene benchmarks share: the timed loop of renders.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

#include "game/machine/gs_memory.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/machine/ee_ram.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/gif_packet_builder.hpp"
#include "tests/support/temp_dir.hpp"

namespace mr::bench {

// What a SceneRenderer of a benchmark binds: a game folder with a one-file archive, an EE image
// (filled by the caller before `bind`) and GS memory.
struct SceneWorld {
    test::TempDir dir{"bench_scene"};
    std::filesystem::path folder = test::write_game_folder(
        dir, test::BootElfBuilder(), test::CdaArchiveBuilder().add("usr/ovo/dat/x.bin", "x"));
    CdaArchive archive{folder / "SLUS_907.41", folder / "CDA.PAK"};
    test::EeImageSource ee;
    std::unique_ptr<EeRam> ram;
    GsMemory gs;

    // Freezes the EE image into the EE RAM the renderer reads.
    void bind() {
        ram = std::make_unique<EeRam>(
            std::vector<std::uint8_t>(ee.view().data(), ee.view().data() + kEeRamSize));
    }
};

struct TimedRenders {
    double wall = 0;             // wall-clock seconds per render (CPU time would not see the workers)
    std::size_t triangles = 0;  // of the last render
};

// Renders the frame once per iteration, at factor 1, without a target.
inline TimedRenders time_renders(benchmark::State& state, SceneRenderer& scene, const SceneRenderer::Frame& frame) {
    TimedRenders t;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        scene.render(frame, nullptr, 1.0f, nullptr);
        t.triangles = scene.frame_triangles().size();
        benchmark::DoNotOptimize(scene.draw_order().data());
    }
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
             static_cast<double>(state.iterations());
    return t;
}

}  // namespace mr::bench
