// The unit model slots' per-tick update over 18 slots whose bodies have 32 bones (a binary tree),
// every bone running a rotation and a translation interpolation on its two track channels: the
// motion script, the track interpreter and the bone passes of a full set of drawn units. The
// baseline is the plain arithmetic of the same bones: one 4x4 product per bone for the world
// rotation. The run ends with the time of the 18 updates as a share of the 33.3 ms tick and the
// ratio to the plain products.
#include "game/machine/ee_math.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "tests/support/unit_model_fixture.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSlots = 18;
constexpr int kBones = 32;
constexpr double kTickSeconds = 1.0 / 30.0;

mr::test::UnitModelSetup setup() {
    namespace track = mr::test::track;
    mr::test::UnitModelSetup s;
    s.units = kSlots;
    s.body_parents.clear();
    for (int b = 0; b < kBones; ++b) s.body_parents.push_back(b == 0 ? -1 : (b - 1) / 2);
    const mr::test::Rows turn = {0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 0, 0, 1};
    mr::test::TrackSet set;
    for (int b = 0; b < kBones; ++b) {
        // Durations far longer than any run: the interpolations never finish.
        set.channel0.push_back({b, track::program({track::lerp_rotation(1 << 30, turn), track::end()})});
        set.channel1.push_back({b, track::program({track::lerp_translation(1 << 30, 1, 2, 3), track::end()})});
    }
    s.body_tracks = {set, mr::test::TrackSet{}};
    return s;
}

struct Mission {
    mr::test::MissionImageBuilder image;
    mr::test::AnimationBuilder anim{image, 0x1E00000};
    mr::test::UnitModelFixture models{image, anim, setup()};
    std::unique_ptr<mr::EeRam> ram;
    std::unique_ptr<mr::World> world;
    std::unique_ptr<mr::Simulation> sim;
    Mission() {
        for (int u = 0; u < kSlots; ++u)
            image.put32(mr::test::UnitModelFixture::unit_record(image, u), 0x41200000u + 0x10000u * static_cast<std::uint32_t>(u));
        ram = std::make_unique<mr::EeRam>(image.ram());
        world = std::make_unique<mr::World>(mr::import_world(*ram));
        sim = std::make_unique<mr::Simulation>(*world, *ram);
        for (int u = 0; u < kSlots; ++u) sim->create_unit_models(u, u);
    }
};

Mission& mission() {
    static Mission m;
    return m;
}

void PlainProducts(benchmark::State& state) {
    std::vector<std::array<float, 16>> local(kSlots * kBones), world(kSlots * kBones);
    for (std::size_t i = 0; i < local.size(); ++i)
        local[i] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(i), 1, 2, 1};
    for (auto _ : state) {
        for (int s = 0; s < kSlots; ++s) {
            const std::size_t base = static_cast<std::size_t>(s * kBones);
            world[base] = local[base];
            for (int b = 1; b < kBones; ++b)
                mr::mat4_mul(world[base + static_cast<std::size_t>(b)].data(), local[base + static_cast<std::size_t>(b)].data(),
                             world[base + static_cast<std::size_t>((b - 1) / 2)].data());
        }
        benchmark::DoNotOptimize(world.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainProducts);

void SlotUpdates(benchmark::State& state) {
    Mission& m = mission();
    for (auto _ : state) {
        for (int s = 0; s < kSlots; ++s) m.sim->update_model_slot(s);
        benchmark::ClobberMemory();
    }
    if (!m.sim->reports().empty()) state.SkipWithError(m.sim->reports().front().c_str());
}
BENCHMARK(SlotUpdates);

}  // namespace

int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        const double slots = mr::bench::seconds_of(runs, "SlotUpdates"),
                     base = mr::bench::seconds_of(runs, "PlainProducts");
        if (slots <= 0 || base <= 0) return;
        const double ratio = slots / base, share = 100.0 * slots / kTickSeconds;
        std::printf(
            "animation, %d slots of %d bones: %.1f us per tick, %.2f%% of the 33.3 ms tick (aim: under 3%%), "
            "ratio to the plain products: %.1f (aim: at most 60)\n",
            kSlots, kBones, slots * 1e6, share, ratio);
    });
}
