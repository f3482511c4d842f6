// The bone draws of a full set of drawn units: 18 instances of 24 bones (a binary tree placed in
// front of the camera), each posed and given its screen, light and colour matrices, fog and GS
// words per bone. The baseline is the same number of plain 4x4 products. The run ends with the
// time per bone and the ratio to one product.
#include "game/machine/ee_math.hpp"
#include "game/mission/effects/bone_draws.hpp"
#include "tests/support/bone_draw_rig.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kInstances = 18;
constexpr int kBones = 24;

struct Scene {
    mr::test::BoneRig rig{1};
    std::vector<std::uint32_t> instances;
    Scene() {
        std::vector<int> parents;
        for (int b = 0; b < kBones; ++b) parents.push_back(b == 0 ? -1 : (b - 1) / 2);
        for (int i = 0; i < kInstances; ++i) {
            const std::uint32_t inst = rig.add_instance(parents);
            // Spread over the screen, 10 units deep; each bone 2 units below its parent.
            rig.image.put_float(inst + 0, 30.0f * static_cast<float>(i)).put_float(inst + 4, 200.0f).put_float(inst + 8, 10.0f);
            for (int b = 1; b < kBones; ++b) rig.image.put_float(rig.anim.bone(inst, b) + 128 + 4, 2.0f);
            instances.push_back(inst);
        }
        rig.start();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void PlainProducts(benchmark::State& state) {
    std::vector<std::array<float, 16>> a(kInstances * kBones), out(kInstances * kBones);
    const std::array<float, 16> view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2048, 2048, 0, 1};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(i), 1, 2, 1};
    for (auto _ : state) {
        for (std::size_t i = 0; i < a.size(); ++i) mr::mat4_mul(out[i].data(), a[i].data(), view.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainProducts);

void BoneDraws(benchmark::State& state) {
    Scene& s = scene();
    std::size_t records = 0;
    for (auto _ : state) {
        records = 0;
        for (const std::uint32_t inst : s.instances) records += mr::draw_bones(*s.rig.sim, inst, 1).size();
        benchmark::ClobberMemory();
    }
    if (records != static_cast<std::size_t>(kInstances * kBones)) state.SkipWithError("not every bone was drawn");
    if (!s.rig.sim->reports().empty()) state.SkipWithError(s.rig.sim->reports().front().c_str());
}
BENCHMARK(BoneDraws);

}  // namespace

int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double draws = mr::bench::seconds_of(runs, "BoneDraws"), base = mr::bench::seconds_of(runs, "PlainProducts");
        if (draws <= 0 || base <= 0) return;
        const double bones = kInstances * kBones;
        std::printf("bone draws, %d instances of %d bones: %.1f ns per bone, %.1f ns per plain product, ratio %.1f\n",
                    kInstances, kBones, draws / bones * 1e9, base / bones * 1e9, draws / base);
    });
}
