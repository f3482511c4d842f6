// The effect code's hot paths: the projection of points to the screen (EffectSystems::project_points)
// against a plain row-vector transform of the same points, and a whole effects stage of 150 kind-0
// objects (7,500 sparks, all on screen) against appending as many words to a vector, in the same run.
#include "bench/bench_report.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "tests/support/effect_kind_rig.hpp"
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

// 150 kind-0 objects spread over the screen at depth 100, their spark emitters kept so that every
// iteration starts from the same freshly made sparks (a spark that has been drawn may die). Every
// spark is drawn whole: 64 words each after the depth-buffer block.
struct SparkStage {
    mr::test::EffectKindRig rig{[](mr::test::MissionImageBuilder& b) {
        b.put16(0x39FFB0 + 4, 40);  // spark texture slot 1
        b.put_float(0x3A7B9C, 0.25f).put_float(0x3A7BA0, 0.5f).put_float(0x3A7BA4, 0.25f).put_float(0x3A7BA8, 0.5f);
        b.put32(0x39DB60, 0xFFFFFFFFu);  // no flash: the sparks alone
    }};
    std::vector<mr::fx::SparkEmitter> a, b;

    SparkStage() {
        for (int i = 0; i < 150; ++i) {
            // Screen x' = (16 x + 2048) / 100: on the screen for x above -128.
            const float x = static_cast<float>(i % 15) * 8.0f - 56.0f;
            const float y = static_cast<float>(i / 15) * 8.0f - 40.0f;
            const std::int32_t n = rig.spawn(0, {x, y, 100.0f, 1.0f});
            a.push_back(*rig.object(n).emitter_a);
            b.push_back(*rig.object(n).emitter_b);
        }
    }
    void restore() {
        for (std::size_t i = 0; i < a.size(); ++i) {
            mr::fx::EffectObject& o = rig.state.objects[i];
            o.active = 1;
            o.age = 0;
            *o.emitter_a = a[i];
            *o.emitter_b = b[i];
        }
    }
    // The words one stage writes.
    std::size_t words() {
        restore();
        rig.tick();
        return rig.state.packets.size();
    }
};

void EffectsStage150Sparks(benchmark::State& st) {
    SparkStage stage;
    st.counters["words"] = static_cast<double>(stage.words());
    for (auto _ : st) {
        st.PauseTiming();
        stage.restore();
        st.ResumeTiming();
        stage.rig.tick();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(EffectsStage150Sparks)->Unit(benchmark::kMicrosecond);

// The baseline: the same number of words appended to a vector that keeps its storage.
void AppendWords(benchmark::State& st) {
    const std::size_t n = SparkStage().words();
    std::vector<std::uint64_t> v;
    v.reserve(n);
    for (auto _ : st) {
        v.clear();
        for (std::size_t i = 0; i < n; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AppendWords)->Unit(benchmark::kMicrosecond);

}  // namespace

// The console report, then each effect benchmark's time as a ratio to the plain transform.
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double base = mr::bench::seconds_of(runs, "PlainTransform");
        for (const auto& [name, time] : runs) {
            if (base <= 0 || name == "PlainTransform" || name.find('#') != std::string::npos) continue;
            if (name == "EffectsStage150Sparks" || name == "AppendWords") continue;
            std::printf("ratio to PlainTransform: %-28s %.2f\n", name.c_str(), time / base);
        }
        const double stage = mr::bench::seconds_of(runs, "EffectsStage150Sparks");
        const double append = mr::bench::seconds_of(runs, "AppendWords");
        if (stage > 0 && append > 0)
            std::printf("ratio to AppendWords: EffectsStage150Sparks %.2f (at most 25); %.3f ms of the 33.3 ms "
                        "tick (under 3.3 ms)\n",
                        stage / append, stage * 1e3);
    });
}
