// A mission's EE memory: SimMemory word reads and writes on copied and uncopied pages and across a
// page end, beside a plain EeRam::read32 over the same addresses. The run ends with each one's time
// as a ratio to the plain read.
#include "game/machine/ee_ram.hpp"
#include "game/machine/sim_memory.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world_import.hpp"
#include "tests/support/mission_image_builder.hpp"

#include "bench/bench_report.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// A booted mission with its guard ranges; the benchmarks touch eight pages at 0x200000, which hold
// no typed record.
struct Mission {
    mr::EeRam ram = mr::test::MissionImageBuilder().ram();
    mr::World world = mr::import_world(ram);
    std::vector<mr::GuardRange> guards = mr::merged_guard_ranges(world);
};

Mission& mission() {
    static Mission m;
    return m;
}

constexpr std::uint32_t kBase = 0x200000;
constexpr std::uint32_t kWindow = 0x7FFC;  // eight pages, word-aligned offsets

// The address pattern, the benchmark's argument: 0 walks the words in order (a record or a table
// read field by field), 1 hops to a different page on almost every access.
std::uint32_t stride(const benchmark::State& state) { return state.range(0) == 0 ? 4 : 0x1234; }

mr::SimMemory fresh_view() {
    Mission& m = mission();
    m.world.pages.clear();
    return mr::SimMemory(&m.world.pages, &m.ram, &m.guards);
}

void EeRamRead32(benchmark::State& state) {
    const mr::EeRam& ram = mission().ram;
    const std::uint32_t step = stride(state);
    std::uint32_t offset = 0, sum = 0;
    for (auto _ : state) {
        sum += ram.read32(kBase + offset);
        offset = (offset + step) & kWindow;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(EeRamRead32)->Arg(0)->Arg(1);

void SimRead32Uncopied(benchmark::State& state) {
    mr::SimMemory mem = fresh_view();
    const std::uint32_t step = stride(state);
    std::uint32_t offset = 0, sum = 0;
    for (auto _ : state) {
        sum += mem.read32(kBase + offset);
        offset = (offset + step) & kWindow;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(SimRead32Uncopied)->Arg(0)->Arg(1);

void SimRead32Copied(benchmark::State& state) {
    mr::SimMemory mem = fresh_view();
    for (std::uint32_t page = 0; page < 8; ++page) mem.write32(kBase + page * 0x1000, page);
    const std::uint32_t step = stride(state);
    std::uint32_t offset = 0, sum = 0;
    for (auto _ : state) {
        sum += mem.read32(kBase + offset);
        offset = (offset + step) & kWindow;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(SimRead32Copied)->Arg(0)->Arg(1);

void SimWrite32(benchmark::State& state) {
    mr::SimMemory mem = fresh_view();
    const std::uint32_t step = stride(state);
    std::uint32_t offset = 0, value = 0;
    for (auto _ : state) {
        mem.write32(kBase + offset, ++value);
        offset = (offset + step) & kWindow;
    }
    benchmark::DoNotOptimize(mission().world.pages.size());
}
BENCHMARK(SimWrite32)->Arg(0)->Arg(1);

// Words that start in the last three bytes of a page, half of them on copied pages.
void SimRead32AcrossPageEnd(benchmark::State& state) {
    mr::SimMemory mem = fresh_view();
    for (std::uint32_t page = 0; page < 8; page += 2) mem.write32(kBase + page * 0x1000, page);
    std::uint32_t page = 0, sum = 0;
    for (auto _ : state) {
        sum += mem.read32(kBase + page * 0x1000 + 0xFFD + (page & 1) * 2);
        page = (page + 3) & 7;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(SimRead32AcrossPageEnd)->Arg(1);

}  // namespace

// The console report, then each benchmark's CPU time per iteration (the median with repetitions) as a
// ratio to EeRamRead32 with the same address pattern.
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        for (const auto& [name, time] : runs) {
            const std::string pattern = name.substr(name.find('/'));
            const double base = mr::bench::seconds_of(runs, "EeRamRead32" + pattern);
            if (base <= 0) continue;
            std::printf("ratio to EeRamRead32%s: %-28s %.2f\n", pattern.c_str(), name.c_str(), time / base);
        }
    });
}
