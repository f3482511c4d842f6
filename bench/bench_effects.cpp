// The effect code's hot paths: the projection of points to the screen (EffectSystems::project_points)
// against a plain row-vector transform of the same points, in the same run.
#include "bench/bench_report.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "tests/support/effect_rig.hpp"

#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kPoints = 4096;

std::vector<mr::fx::Vec4> points() {
    std::vector<mr::fx::Vec4> p(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
        const float f = static_cast<float>(i);
        p[i] = {f * 0.25f - 400.0f, f * 0.125f - 200.0f, 100.0f + f * 0.01f, 1.0f};
    }
    return p;
}

const mr::fx::Mat4 kScreen = {16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 1, 1, 2048, 2048, 0, 0};

void ProjectPoints(benchmark::State& st) {
    mr::test::EffectRig rig([](mr::test::MissionImageBuilder& b) {
        b.put_float(mr::fx::ee::kNearDepth, 1.0f).put_float(mr::fx::ee::kFarDepth, 1000.0f);
    });
    rig.sim->effects_state();
    mr::EffectSystems fx(*rig.sim);
    fx.objects_step();
    const std::vector<mr::fx::Vec4> in = points();
    std::vector<mr::Projected> out(kPoints);
    for (auto _ : st) {
        benchmark::DoNotOptimize(fx.project_points(kScreen, in, out, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ProjectPoints);

// The baseline: the same points times the same matrix, as plain floats.
void PlainTransform(benchmark::State& st) {
    const std::vector<mr::fx::Vec4> in = points();
    std::vector<mr::fx::Vec4> out(kPoints);
    for (auto _ : st) {
        for (std::size_t i = 0; i < kPoints; ++i)
            for (std::size_t c = 0; c < 4; ++c)
                out[i][c] = in[i][0] * kScreen[c] + in[i][1] * kScreen[4 + c] + in[i][2] * kScreen[8 + c] +
                            in[i][3] * kScreen[12 + c];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainTransform);

}  // namespace

// The console report, then each effect benchmark's time as a ratio to the plain transform.
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double base = mr::bench::seconds_of(runs, "PlainTransform");
        for (const auto& [name, time] : runs) {
            if (base <= 0 || name == "PlainTransform" || name.find('#') != std::string::npos) continue;
            std::printf("ratio to PlainTransform: %-28s %.2f\n", name.c_str(), time / base);
        }
    });
}
