// The squad path search on a 200 x 200 and a 1,000 x 1,000 grid with walls (rows of wall columns
// with alternating gaps, start and goal in opposite corners): the grid preparation and the wave
// search of one full path job, beside a plain breadth-first search over the same grid. The run ends
// with each search's time, its ratio to the plain search (at most 8) and its share of the 33.3 ms
// mission tick (the 200 x 200 one under 5 %).
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/squads/path/path_grid.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/path_grid_builder.hpp"
#include "tests/support/squad_ai_fixture.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Wall columns every n/10 cells over four fifths of the height, the gap alternating top and bottom.
std::vector<std::string> walled_grid(int n) {
    std::vector<std::string> rows(static_cast<std::size_t>(n), std::string(static_cast<std::size_t>(n), '.'));
    for (int i = 0; i < n; ++i) {
        rows[0][static_cast<std::size_t>(i)] = rows[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(i)] = '#';
        rows[static_cast<std::size_t>(i)][0] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(n - 1)] = '#';
    }
    const int gap = n / 10;
    for (int w = 1; w < 10; ++w) {
        const int x = w * gap;
        const bool top = w % 2 == 1;
        for (int z = 0; z < n; ++z) {
            const bool open = top ? z >= n * 4 / 5 : z < n / 5;
            if (!open) rows[static_cast<std::size_t>(z)][static_cast<std::size_t>(x)] = '#';
        }
    }
    return rows;
}

struct Grid {
    explicit Grid(int n) : size(n), rows(walled_grid(n)) {
        mr::test::MissionImageBuilder b;
        mr::test::prepare_squad_ai(b, 1);
        ram = std::make_unique<mr::EeRam>(b.ram());
        world = mr::import_world(*ram);
        mr::test::build_path_grid(world, rows);
        sim = std::make_unique<mr::Simulation>(world, *ram);
    }
    int size;
    std::vector<std::string> rows;
    std::unique_ptr<mr::EeRam> ram;
    mr::World world;
    std::unique_ptr<mr::Simulation> sim;
};

Grid& grid(int n) {
    static Grid small(200);
    static Grid large(1000);
    return n == 200 ? small : large;
}

void WaveSearch(benchmark::State& state) {
    Grid& g = grid(static_cast<int>(state.range(0)));
    const int n = g.size;
    mr::EeFpuScope fpu;
    std::uint32_t r = 0;
    for (auto _ : state) {
        mr::fill_path_grid(*g.sim, mr::kPathOpen);
        mr::mark_path_walls(*g.sim, mr::kPathWall);
        r = mr::path_wave_search(*g.sim, 1, 1, n - 2, n - 2);
        benchmark::DoNotOptimize(r);
    }
    if (r != mr::pack_cell(n - 2, n - 2)) state.SkipWithError("the search did not reach the goal");
}
BENCHMARK(WaveSearch)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The baseline: an 8-neighbour breadth-first search from the goal until it reaches the start.
void PlainBreadthFirst(benchmark::State& state) {
    Grid& g = grid(static_cast<int>(state.range(0)));
    const int n = g.size;
    std::vector<std::int32_t> dist(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    std::vector<std::int32_t> queue(dist.size());
    const std::int32_t offsets[8] = {-1, 1, -n, n, -n - 1, -n + 1, n - 1, n + 1};
    for (auto _ : state) {
        for (std::size_t i = 0; i < dist.size(); ++i)
            dist[i] = g.rows[i / static_cast<std::size_t>(n)][i % static_cast<std::size_t>(n)] == '#' ? -2 : -1;
        const std::int32_t goal = (n - 2) * n + (n - 2);
        const std::int32_t start = n + 1;
        std::size_t head = 0, tail = 0;
        queue[tail++] = goal;
        dist[static_cast<std::size_t>(goal)] = 0;
        while (head < tail && dist[static_cast<std::size_t>(start)] < 0) {
            const std::int32_t k = queue[head++];
            for (std::int32_t o : offsets) {
                const std::int32_t nb = k + o;
                if (dist[static_cast<std::size_t>(nb)] != -1) continue;
                dist[static_cast<std::size_t>(nb)] = dist[static_cast<std::size_t>(k)] + 1;
                queue[tail++] = nb;
            }
        }
        benchmark::DoNotOptimize(dist[static_cast<std::size_t>(start)]);
    }
}
BENCHMARK(PlainBreadthFirst)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        constexpr double kTick = 1.0 / 30.0;
        for (const char* n : {"200", "1000"}) {
            const double search = mr::bench::seconds_of(runs, std::string("WaveSearch/") + n);
            const double plain = mr::bench::seconds_of(runs, std::string("PlainBreadthFirst/") + n);
            if (search <= 0 || plain <= 0) continue;
            std::printf("path search on %s x %s: %.0f us, ratio to the plain breadth-first search: %.2f (at most 8), "
                        "share of the 33.3 ms tick: %.1f %%\n",
                        n, n, search * 1e6, search / plain, search / kTick * 100.0);
        }
    });
}
