// The squad AI stage over 40 groups (120 units, every member active and spread over the map),
// beside a plain copy of every squad-AI element of the same World. The run ends with the tick's
// microseconds, its ratio to the copy and its share of the 33.3 ms mission tick.
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/squad_ai_fixture.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kGroups = 40;

mr::test::MissionImageBuilder bench_image() {
    mr::test::MissionImageBuilder b;
    mr::test::prepare_squad_ai(b, kGroups);
    b.focused_unit(0xFFFF);
    // Strength and alert goals for kind 0, so the levels move.
    for (std::uint32_t c = 0; c < 4; ++c) {
        b.put16(mr::squad_ee::kStrengthTable + 2 * c, static_cast<std::uint16_t>(10 + c));
        b.put8(mr::squad_ee::kAlertTable + c, static_cast<std::uint8_t>(2 + c));
    }
    return b;
}

struct Mission {
    mr::EeRam ram = bench_image().ram();
    mr::World world = mr::import_world(ram);
    mr::Simulation sim{world, ram};

    Mission() {
        for (int u = 0; u < 3 * kGroups; ++u) {
            mr::AuxRecord& a = world.aux[static_cast<std::size_t>(u)];
            a.set<std::uint32_t>(mr::aux_field::kHpWord, 60);
            a.set<std::int32_t>(mr::aux_field::kX, (u * 977) % 30000);
            a.set<std::int32_t>(mr::aux_field::kZ, (u * 613) % 22000);
            a.set<std::int16_t>(mr::aux_field::kHeading, static_cast<std::int16_t>((u * 37) % 360 - 180));
            a.set<std::int16_t>(mr::aux_field::kState, static_cast<std::int16_t>(u % 9));
            a.set<std::int16_t>(mr::aux_field::kAttacker, static_cast<std::int16_t>(u % 5 == 0 ? (u + 3) % 120 : -1));
        }
    }
};

Mission& mission() {
    static Mission m;
    return m;
}

void SquadAiTick(benchmark::State& state) {
    Mission& m = mission();
    for (auto _ : state) mr::squad_ai(m.sim);
    benchmark::DoNotOptimize(m.world.squad_ai.data());
}
BENCHMARK(SquadAiTick);

void PlainCopy(benchmark::State& state) {
    Mission& m = mission();
    std::vector<mr::SquadAiElement> copy(m.world.squad_ai.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = m.world.squad_ai[i];
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainCopy);

}  // namespace

// The console report, then the tick's time, its ratio to the copy (at most 100) and its share of
// the 33.3 ms tick (under 2 %).
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double tick = mr::bench::seconds_of(runs, "SquadAiTick");
        const double copy = mr::bench::seconds_of(runs, "PlainCopy");
        if (tick <= 0 || copy <= 0) return;
        std::printf("squad_ai over %d groups: %.1f us per tick, ratio to the plain copy: %.1f (at most 100), "
                    "share of the 33.3 ms tick: %.3f %% (under 2 %%)\n",
                    kGroups, tick * 1e6, tick / copy, tick / (1.0 / 30.0) * 100.0);
    });
}
