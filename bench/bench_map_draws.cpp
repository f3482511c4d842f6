// The map's draw preparation per frame: the far map draws at draw-distance factor 8 over a 10 x 10
// window (6,400 tiles examined, placed in batches of the header's tables inside the draw bracket)
// against the tick's map_update of the near window; and the draw bracket over a mission with 50
// written pages against copying those pages' bytes once. The run ends with milliseconds per frame
// and the ratios.
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/stage_map.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kWrittenPages = 50;
constexpr std::uint32_t kPages = 0x1C00000;  // where the mission wrote its pages

// A 100 x 100 map, two objects on every tile (one taking a slot), all of it in view.
struct Mission {
    mr::test::StageMap map = [] {
        mr::test::StageMap m(100, 100);
        mr::test::StageMapKind plain;
        mr::test::StageMapKind slotted;
        slotted.flags = mr::map_header::kTakesSlot;
        m.kinds = {{}, plain, slotted};
        for (auto& t : m.tiles) t.placements = {{1, -20, 0, 10, 0x10, 0}, {2, 25, 0, -15, 0x40, 0}};
        return m;
    }();
    mr::EeRam ram = [this] {
        mr::test::MapPassSetup s;
        s.columns = 10;
        s.rows = 10;
        s.object_capacity = 300;
        s.slot_count = 64;
        s.camera_x = 5000.0f;
        s.camera_z = 5000.0f;
        s.clip_min = {-100000, -100000, -100000, 0};
        s.clip_max = {100000, 100000, 100000, 2};
        return mr::test::MissionImageBuilder().terrain_map(map).map_pass(s).ram();
    }();
    mr::World world = mr::import_world(ram);
    std::unique_ptr<mr::Simulation> sim = [this] {
        auto s = std::make_unique<mr::Simulation>(world, ram);
        s->routines.instance_setup = [](mr::UnitSystems&, const mr::InstanceSetup&) {};
        mr::SimMemory mem = s->memory();
        for (std::uint32_t p = 0; p < kWrittenPages; ++p) mem.write32(kPages + 4096 * p, p);
        return s;
    }();
};

Mission& mission() {
    static Mission m;
    return m;
}

void MapUpdate(benchmark::State& state) {
    Mission& m = mission();
    for (auto _ : state) m.sim->routines.map_update(*m.sim);
}
BENCHMARK(MapUpdate)->Unit(benchmark::kMillisecond);

void FarMapDraws(benchmark::State& state) {
    Mission& m = mission();
    m.sim->routines.map_update(*m.sim);
    std::size_t items = 0;
    mr::Simulation::FarMapStats stats;
    for (auto _ : state) {
        m.sim->save_for_draw();
        stats = m.sim->far_map_draws(8, 3700.0f, [&](const auto& batch) { items += batch.size(); }, 0);
        m.sim->restore_after_draw();
    }
    benchmark::DoNotOptimize(items);
    state.counters["tiles"] = stats.counters[0];
    state.counters["batches"] = stats.counters[3];
}
BENCHMARK(FarMapDraws)->Unit(benchmark::kMillisecond);

// Save, a draw-side write into five pages, restore.
void DrawBracket(benchmark::State& state) {
    Mission& m = mission();
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        m.sim->save_for_draw();
        for (std::uint32_t p = 0; p < 5; ++p) m.sim->write_ee_bytes(kPages + 4096 * (10 * p) + 8, bytes, 4);
        m.sim->restore_after_draw();
    }
}
BENCHMARK(DrawBracket)->Unit(benchmark::kMicrosecond);

// The written pages' bytes copied once.
void CopyWrittenPages(benchmark::State& state) {
    Mission& m = mission();
    std::vector<std::uint8_t> copy(kWrittenPages * 4096);
    for (auto _ : state) {
        std::size_t at = 0;
        for (const auto& [address, page] : m.world.pages) {
            if (at + page.size() > copy.size()) break;
            std::memcpy(copy.data() + at, page.data(), page.size());
            at += page.size();
        }
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(CopyWrittenPages)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double near = mr::bench::seconds_of(runs, "MapUpdate"), far = mr::bench::seconds_of(runs, "FarMapDraws");
        if (near > 0 && far > 0)
            std::printf("map_update %.3f ms per frame, far_map_draws (factor 8) %.3f ms per frame, ratio %.1f\n",
                        near * 1e3, far * 1e3, far / near);
        const double bracket = mr::bench::seconds_of(runs, "DrawBracket");
        const double copy = mr::bench::seconds_of(runs, "CopyWrittenPages");
        if (bracket > 0 && copy > 0)
            std::printf("draw bracket %.1f us over %u written pages, ratio to copying them once: %.2f\n",
                        bracket * 1e6, kWrittenPages, bracket / copy);
    });
}
