// The unit loop over a 120-unit mission: 40 groups of three, half standing and half walking on the
// terrain benchmark's map (uneven tiles in four rotations, objects on every tile), every
// unit with a model so that its ground tests are terrain queries. Each iteration first puts the
// unit and command vectors back to the same start (so every tick does the same work), which the
// baseline does alone: a plain copy of the same vectors, what the loop's per-turn snapshots cost
// at the least. The run ends with the time per tick as a share of the 33.3 ms tick and the ratio
// to the baseline.
#include "game/machine/simulation.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_stages.hpp"
#include "tests/support/stage_map.hpp"
#include "tests/support/unit_rig.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace mr::unit_field;

constexpr std::int16_t kUnits = 120;
constexpr double kTickSeconds = 1.0 / 30.0;

struct Mission {
    std::unique_ptr<mr::test::UnitRig> rig;
    std::vector<mr::UnitRecord> units;
    std::vector<mr::CommandRecord> commands;

    Mission() {
        rig = std::make_unique<mr::test::UnitRig>(
            kUnits, [](mr::test::MissionImageBuilder& b, mr::test::StageMap& map) {
                map = mr::test::rough_stage_map();
                mr::test::patrol_types(b);
            });
        rig->sim->routines.start_motion = [](mr::Simulation&, std::int32_t, std::uint32_t, std::int32_t) {
            return 1;
        };
        mr::test::place_patrol(*rig, kUnits);
        units = rig->world.units;
        commands = rig->world.commands;
    }
};

Mission& mission() {
    static Mission m;
    return m;
}

void restore(Mission& m) {
    m.rig->world.units = m.units;
    m.rig->world.commands = m.commands;
}

void PlainCopy(benchmark::State& state) {
    Mission& m = mission();
    for (auto _ : state) {
        restore(m);
        benchmark::DoNotOptimize(m.rig->world.units.data());
    }
}
BENCHMARK(PlainCopy);

void UnitLoop(benchmark::State& state) {
    Mission& m = mission();
    for (auto _ : state) {
        restore(m);
        mr::UnitSystems units(*m.rig->sim);
        mr::unit_loop(units);
        benchmark::DoNotOptimize(m.rig->world.units.data());
    }
    if (!m.rig->sim->reports().empty()) state.SkipWithError(m.rig->sim->reports().front().c_str());
}
BENCHMARK(UnitLoop);

}  // namespace

int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double loop = mr::bench::seconds_of(runs, "UnitLoop"),
                     base = mr::bench::seconds_of(runs, "PlainCopy");
        if (loop <= 0 || base <= 0) return;
        std::printf(
            "unit_loop, %d units: %.1f us per tick, %.2f%% of the 33.3 ms tick, ratio to the plain copy: "
            "%.1f\n",
            kUnits, loop * 1e6, 100.0 * loop / kTickSeconds, loop / base);
    });
}
