// The effect code's hot paths: the projection of points to the screen (EffectSystems::project_points)
// against a plain row-vector transform of the same points, a whole effects stage of 150 kind-0
// objects (7,500 sparks, all on screen) against appending as many words to a vector, and the
// effect slot and projectile stages with 300 shots in flight (the 25 pool models posed, with their
// attached effects) and 144 linked slots against the same stages with no shot visible, in the same run;
// and a stage of the later kinds (25 objects each of kinds 26, 28, 29 in its sweeping mode, 19, 21
// and 11, all on screen) against appending as many words.
#include "bench/bench_report.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/effect_systems.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "tests/support/effect_kind_data.hpp"
#include "tests/support/effect_kind_rig.hpp"
#include "tests/support/effect_rig.hpp"
#include "tests/support/unit_effect_rig.hpp"

#include <array>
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
    void prepare() {
        for (std::size_t i = 0; i < a.size(); ++i) {
            mr::fx::EffectObject& o = rig.state.objects[i];
            o.active = 1;
            o.age = 0;
            *o.emitter_a = a[i];
            *o.emitter_b = b[i];
        }
    }
    // The words one stage writes.
};

// The words one stage of `stage` writes.
template <class Stage>
std::size_t stage_words(Stage& stage) {
    stage.prepare();
    stage.rig.tick();
    return stage.rig.state.packets.size();
}

// A stage's tick, each started from the same prepared objects.
template <class Stage>
void run_stage(benchmark::State& st) {
    Stage stage;
    st.counters["words"] = static_cast<double>(stage_words(stage));
    for (auto _ : st) {
        st.PauseTiming();
        stage.prepare();
        st.ResumeTiming();
        stage.rig.tick();
        benchmark::ClobberMemory();
    }
}

// The baseline: the same number of words appended to a vector that keeps its storage.
template <class Stage>
void append_stage_words(benchmark::State& st) {
    Stage stage;
    const std::size_t n = stage_words(stage);
    std::vector<std::uint64_t> v;
    v.reserve(n);
    for (auto _ : st) {
        v.clear();
        for (std::size_t i = 0; i < n; ++i) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
}

void EffectsStage150Sparks(benchmark::State& st) { run_stage<SparkStage>(st); }
BENCHMARK(EffectsStage150Sparks)->Unit(benchmark::kMicrosecond);
void AppendWords(benchmark::State& st) { append_stage_words<SparkStage>(st); }
BENCHMARK(AppendWords)->Unit(benchmark::kMicrosecond);

// 25 objects of each later kind, made afresh (with the same seeds) before every stage: the haze
// trails of kinds 26 and 28 (with kind 28's rings and quads), kind 29
// sweeping (ribbons and the displacement sheet through its pose history), kind 19 with 32 groups,
// kind 21 with all its elements and kind 11 with 15 puffs per fan. On the flat screen of kind 29's
// data every object is on screen.
struct LateKindStage {
    static constexpr std::array<std::uint8_t, 6> kKinds = {26, 28, 29, 19, 21, 11};
    mr::test::EffectKindRig rig{[](mr::test::MissionImageBuilder& b) {
        mr::test::haze_data(b);
        mr::test::kind28_data(b);
        mr::test::kind29_data(b);
        mr::test::kind19_data(b);
        mr::test::kind21_data(b);
        mr::test::trail_data(b);
    }};

    void prepare() {
        for (mr::fx::EffectObject& o : rig.state.objects) o.reset();
        rig.state.effect_seed = 12345;
        rig.state.second_seed = 678;
        for (std::size_t k = 0; k < kKinds.size(); ++k)
            for (int i = 0; i < 25; ++i) {
                const float x = static_cast<float>(i % 5) * 40.0f - 80.0f;
                const float y = static_cast<float>(k) * 40.0f - 60.0f;
                rig.spawn(kKinds[k], {x, y, 100.0f, 1.0f}, 100, 0, kKinds[k] == 29 ? 1 : 0);
            }
    }
};

void EffectsStageLateKinds(benchmark::State& st) { run_stage<LateKindStage>(st); }
BENCHMARK(EffectsStageLateKinds)->Unit(benchmark::kMicrosecond);
void AppendWordsLateKinds(benchmark::State& st) { append_stage_words<LateKindStage>(st); }
BENCHMARK(AppendWordsLateKinds)->Unit(benchmark::kMicrosecond);

// 100 units' shots in each of the three tables (300 in flight) spread over the 400 box around the
// camera, every pool model with three posed bones and an attached effect on each, and 144 slots
// linked to bones of unit 1's body. `visible` false: the view test fails and every shot is beyond
// 40 of the camera, so no shot takes a model.
struct ShotStages {
    static constexpr std::uint32_t kPoolBase = 0x1E00000;   // the three pools, 0x4000 apart
    static constexpr std::uint32_t kArrays = 0x1E10000;     // each pool model's arrays, 0x1000 apart
    static constexpr std::int16_t kUnits = 100;
    mr::test::UnitEffectRig rig;

    explicit ShotStages(bool visible)
        : rig([visible](mr::test::MissionImageBuilder& b, mr::test::UnitEffectRig&) {
              for (std::uint32_t i = 0; i < 16; ++i) b.put_float(mr::kEeViewProjection + 4 * i, 0.0f);
              b.put_float(mr::kEeViewProjection + 48, 1.0f).put_float(mr::kEeViewProjection + 52, 1.0f);
              b.put_float(mr::kEeViewProjection + 60, 1.0f);
              const float limits[8] = {0, 0, 0, 0, 2, 2, 0, visible ? 2.0f : 0.0f};
              for (std::uint32_t k = 0; k < 8; ++k) b.put_float(0x39D800 + 4 * k, limits[k]);
              // Model 0: attached effects of kind 0 on bones 0, 1 and 2.
              b.put32(0x310228, 0).put32(0x310268, 0).put32(0x31026C, 1).put32(0x310270, 2);
              b.put32(0x310328, 10);
              b.put_float(0x310368, 1.0f);
              b.put32(mr::shot_ee::kModels, 0x1E30000);
              std::uint32_t model = 0;
              for (std::uint32_t k = 0; k < 3; ++k) {
                  const std::uint32_t pool = kPoolBase + 0x4000 * k;
                  b.put32(mr::shot_ee::kSlots[k], pool);
                  for (std::uint32_t j = 0; j < mr::shot_ee::kSlotCounts[k]; ++j, ++model)
                      pool_model(b, pool + mr::kModelInstanceSize * j, kArrays + 0x1000 * model);
              }
          }) {
        mr::Simulation& sim = *rig.k.rig.sim;
        sim.world().unit_count = kUnits;
        sim.routines.instance_setup = [](mr::UnitSystems&, const mr::InstanceSetup&) {};
        rig.k.set_delta(1);
        mr::SimMemory& mem = rig.fx().memory;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::uint32_t table = mem.read32(mr::shot_ee::kTables[k]);
            for (std::uint32_t c = 0; c < kUnits; ++c) {
                const std::uint32_t a = table + mr::shot_channel::kSize * c;
                mem.write16(a + mr::shot_channel::kState, 1);
                mem.write16(a + mr::shot_channel::kSubState, 1);
                mem.write16(a + mr::shot_channel::kWeaponHalfC, 1);
                mem.write16(a + mr::shot_channel::kProjectile, 0);
                const float offset = static_cast<float>(c) * 3.5f + static_cast<float>(k);
                mem.write_float(a + mr::shot_channel::kX, 50.0f + offset);
                mem.write_float(a + mr::shot_channel::kZ, 45.0f - offset);
            }
        }
        auto& s = rig.state();
        for (std::int32_t n = 0; n < mr::fx::kSlotCount; ++n) {
            mr::fx::EffectSlot& slot = s.slots[static_cast<std::size_t>(n)];
            slot.object = n % 75;
            s.objects[static_cast<std::size_t>(n % 75)].active = 1;
            slot.owner = mr::test::UnitEffectRig::kUnit;
            slot.body_instance = mr::test::UnitEffectRig::kBody;
            slot.bone_position = mr::test::UnitEffectRig::kBody + mr::test::UnitEffectRig::kPositions + 16 * (n % 32);
            slot.bone_matrix = mr::test::UnitEffectRig::kBody + mr::test::UnitEffectRig::kMatrices + 64 * (n % 32);
            slot.offset = {0.5f, 0.25f, 1.0f, 0.0f};
            slot.angles = {0.1f, 0.2f, 0.3f, 1.0f};
        }
        run();  // the models taken
        run();  // posed once: their attached effects start
    }
    // A pool model of three bones, each on the root, with its arrays.
    static void pool_model(mr::test::MissionImageBuilder& b, std::uint32_t inst, std::uint32_t arrays) {
        b.put32(inst + mr::kInstanceOwner, 0xFFFFFFFFu);
        b.put32(inst + mr::kInstanceBoneCount, 3);
        b.put32(inst + mr::kInstanceBones, arrays);
        b.put32(inst + mr::instance_field::kMatrices, arrays + 0x400);
        b.put32(inst + mr::instance_field::kPositions, arrays + 0x500);
        b.put32(inst + mr::instance_field::kOrder, arrays + 0x600);
        for (std::uint32_t n = 0; n < 3; ++n) {
            const std::uint32_t bone = arrays + mr::kBoneRecordSize * n;
            mr::test::EffectRig::matrix(b, bone + 64, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
            b.put_float(bone + 128, static_cast<float>(n)).put_float(bone + 132, 1.0f);
            b.put32(arrays + 0x600 + 4 * n, n);
        }
    }
    void run() {
        mr::Simulation& sim = *rig.k.rig.sim;
        mr::effects_slots(sim);
        mr::effects_projectiles(sim);
    }
    std::size_t drawn() const { return rig.k.rig.sim->effect_projectiles.size(); }
};

void ShotStages300(benchmark::State& st) {
    ShotStages stages(true);
    st.counters["models"] = static_cast<double>(stages.drawn());
    st.counters["attached"] = static_cast<double>(stages.rig.state().objects_made);
    for (auto _ : st) {
        stages.run();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ShotStages300)->Unit(benchmark::kMicrosecond);

// The baseline: the same stages, no shot visible.
void ShotStagesNoneVisible(benchmark::State& st) {
    ShotStages stages(false);
    st.counters["models"] = static_cast<double>(stages.drawn());
    for (auto _ : st) {
        stages.run();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ShotStagesNoneVisible)->Unit(benchmark::kMicrosecond);

}  // namespace

// The console report, then each effect benchmark's time as a ratio to the plain transform.
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double base = mr::bench::seconds_of(runs, "PlainTransform");
        for (const auto& [name, time] : runs) {
            if (base <= 0 || name == "PlainTransform" || name.find('#') != std::string::npos) continue;
            if (name == "EffectsStage150Sparks" || name == "AppendWords") continue;
            if (name == "ShotStages300" || name == "ShotStagesNoneVisible") continue;
            if (name == "EffectsStageLateKinds" || name == "AppendWordsLateKinds") continue;
            std::printf("ratio to PlainTransform: %-28s %.2f\n", name.c_str(), time / base);
        }
        // A stage against its baseline, with the ratio's bound and the stage's share of the tick.
        const auto stage_line = [&](const char* stage_name, const char* base_name, const char* ratio_bound,
                                    const char* tick_bound) {
            const double stage = mr::bench::seconds_of(runs, stage_name);
            const double base_time = mr::bench::seconds_of(runs, base_name);
            if (stage > 0 && base_time > 0)
                std::printf("ratio to %s: %s %.2f (at most %s); %.3f ms of the 33.3 ms tick (under %s ms)\n",
                            base_name, stage_name, stage / base_time, ratio_bound, stage * 1e3, tick_bound);
        };
        stage_line("EffectsStage150Sparks", "AppendWords", "25", "3.3");
        stage_line("ShotStages300", "ShotStagesNoneVisible", "30", "1.7");
        stage_line("EffectsStageLateKinds", "AppendWordsLateKinds", "25", "3.3");
    });
}
