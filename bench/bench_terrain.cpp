// Terrain queries, asked many times per unit per tick: ground_height over open ground and a
// terrain_query among placed objects, beside plain EeRam reads of the same bytes (tile, placement
// counts, placements and their descriptors, cell flag and word, plane, two layer bytes) for the
// same points. The run ends with the nanoseconds per query and each query's ratio to the reads.
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/stage_map.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Mission {
    mr::test::StageMap map = mr::test::rough_stage_map();
    mr::EeRam ram = mr::test::MissionImageBuilder().terrain_map(map).ram();
    mr::World world = mr::import_world(ram);
    mr::Simulation sim{world, ram};
};

Mission& mission() {
    static Mission m;
    return m;
}

// Points spread over the map; `objects`: near the placed objects.
std::vector<std::pair<float, float>> points(bool objects) {
    std::vector<std::pair<float, float>> p;
    for (int i = 0; i < 1024; ++i) {
        const float tx = static_cast<float>((i * 7) % 20) * 100, tz = static_cast<float>((i * 11) % 15) * 100;
        const float dx = objects ? 20.0f + static_cast<float>(i % 17) : 3.5f + static_cast<float>(i % 89);
        const float dz = objects ? 18.0f + static_cast<float>(i % 13) : 1.25f + static_cast<float>(i % 97);
        p.emplace_back(tx + dx, tz + dz);
    }
    return p;
}

// The EE bytes a query reads, read plainly.
std::uint32_t plain_reads(const mr::EeRam& ram, std::uint32_t header, float x, float z) {
    const auto ex = static_cast<std::uint32_t>(x), ez = static_cast<std::uint32_t>(z);
    const std::uint32_t tile = 20 * (ez / 100) + ex / 100;
    const std::uint32_t entry = ram.read32(ram.read32(header + 0x18) + 4 * tile);
    const std::uint32_t table = ram.read32(header + 0x820);
    const std::uint32_t pair = ram.read32(table + 4 * tile);
    std::uint32_t sum = entry + pair;
    const std::uint32_t first = table + 4 * 300 + 6 * (pair >> 16);
    for (std::uint32_t i = 0; i < (pair & 0xFFFF); ++i) {
        const std::uint32_t p = first + 6 * i;
        sum += ram.read32(p) + ram.read16(p + 4);
        sum += ram.read32(ram.read32(header + 0x82C + 4 * ram.read8(p)));
    }
    const std::uint32_t block = ram.read32(header + 0x20 + 4 * (entry & 0xFF));
    const std::uint32_t cell = ((ex % 100) / 10) * 20 + ((ez % 100) / 10) * 2;
    sum += ram.read16(block + 242 + cell) + ram.read16(block + 442 + cell);
    const std::uint32_t plane = ram.read32(0x3A9614) + (entry & 0xFF) * 4800 + cell * 24;
    for (std::uint32_t f = 0; f < 6; ++f) sum += ram.read32(plane + 4 * f);
    const std::uint32_t layer_cell = (ez / 10) * 200 + ex / 10;
    sum += ram.read8(ram.read32(header + 0x10B0 + 8) + 16 + layer_cell);
    sum += ram.read8(ram.read32(header + 0x10B0 + 16) + 16 + layer_cell);
    return sum;
}

void PlainReads(benchmark::State& state) {
    Mission& m = mission();
    const auto p = points(state.range(0) != 0);
    std::size_t i = 0;
    std::uint32_t sum = 0;
    for (auto _ : state) {
        sum += plain_reads(m.ram, m.world.terrain.map_header_address, p[i].first, p[i].second);
        i = (i + 1) & 1023;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(PlainReads)->Arg(0)->Arg(1);

void GroundHeight(benchmark::State& state) {
    Mission& m = mission();
    const auto p = points(false);
    std::size_t i = 0;
    float sum = 0;
    for (auto _ : state) {
        sum += m.sim.ground_height(p[i].first, p[i].second);
        i = (i + 1) & 1023;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(GroundHeight)->Arg(0);

void TerrainQueryObjects(benchmark::State& state) {
    Mission& m = mission();
    const auto p = points(true);
    std::size_t i = 0, hits = 0;
    for (auto _ : state) {
        hits += m.sim.terrain_query(p[i].first, 200.0f, p[i].second, 2.0f, true, false);
        i = (i + 1) & 1023;
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(TerrainQueryObjects)->Arg(1);

}  // namespace

// The console report, then each query's nanoseconds and its ratio to the plain reads of the same
// points.
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        for (const char* name : {"GroundHeight/0", "TerrainQueryObjects/1"}) {
            const std::string n = name;
            const std::string base_name = "PlainReads" + n.substr(n.find('/'));
            const double time = mr::bench::seconds_of(runs, n), base = mr::bench::seconds_of(runs, base_name);
            if (time <= 0 || base <= 0) continue;
            std::printf("%-24s %7.1f ns per query, ratio to %s: %.2f\n", name, time * 1e9, base_name.c_str(),
                        time / base);
        }
    });
}
