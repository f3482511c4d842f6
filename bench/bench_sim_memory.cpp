// A mission's EE memory: SimMemory word reads and writes on copied and uncopied pages and across a
// page end, beside a plain EeRam::read32 over the same addresses, and the pattern of a routine: a
// fresh view from the Simulation and eight reads of the mission's globals, beside the same eight
// plain reads. The run ends with each one's time as a ratio to its plain counterpart.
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

// A booted mission with its Simulation; the word benchmarks touch eight pages at 0x200000, which
// hold no typed record.
struct Mission {
    mr::EeRam ram = mr::test::MissionImageBuilder().ram();
    mr::World world = mr::import_world(ram);
    mr::Simulation sim{world, ram};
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
    return m.sim.memory();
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

// The per-routine pattern: a routine builds a fresh view from the Simulation and reads a few
// values. Argument 0: eight words and bytes of one record in the heap (fields of the structure a
// routine works on, on a page without typed records); argument 1: the glare values, frame counter
// and clock of the mission's globals, which lie between typed records (the frame delta, the map
// pointer and the route table are guarded around them) on two pages. The addresses come from a
// table, as a routine computes them from a base, so neither side folds them into constants.
struct RoutineRead {
    std::uint32_t address;
    int size;
};
constexpr RoutineRead kRoutineReads[2][8] = {
    {{0x204100, 4}, {0x204104, 4}, {0x204108, 4}, {0x204110, 1},
     {0x204111, 1}, {0x20410C, 4}, {0x204118, 4}, {0x204130, 4}},
    {{0x3A805C, 4}, {0x3A8060, 4}, {0x3A8894, 4}, {0x3A889C, 4},
     {0x3A88A0, 1}, {0x3A88A1, 1}, {0x3A8898, 4}, {0x3A9438, 4}},
};

template <typename Memory>
std::uint32_t routine_reads(Memory& mem, const RoutineRead (&reads)[8]) {
    std::uint32_t sum = 0;
    for (const RoutineRead& r : reads) sum += r.size == 1 ? mem.read8(r.address) : mem.read32(r.address);
    return sum;
}

void EeRamRoutine(benchmark::State& state) {
    const mr::EeRam& ram = mission().ram;
    const auto& reads = kRoutineReads[state.range(0)];
    std::uint32_t sum = 0;
    for (auto _ : state) {
        benchmark::ClobberMemory();
        sum += routine_reads(ram, reads);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(EeRamRoutine)->Arg(0)->Arg(1);

// The routine's pages are copied, as a mission's working data and globals are once its first
// frames have run.
void SimRoutine(benchmark::State& state) {
    Mission& m = mission();
    const auto& reads = kRoutineReads[state.range(0)];
    m.world.pages.clear();
    {
        mr::SimMemory mem = m.sim.memory();
        for (const RoutineRead& r : reads) mem.write8(r.address, mem.read8(r.address));
    }
    std::uint32_t sum = 0;
    for (auto _ : state) {
        benchmark::ClobberMemory();
        mr::SimMemory mem = m.sim.memory();
        sum += routine_reads(mem, reads);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(SimRoutine)->Arg(0)->Arg(1);

}  // namespace

// The console report, then each benchmark's CPU time per iteration (the median with repetitions) as a
// ratio to EeRamRead32 with the same address pattern.
int main(int argc, char** argv) {
    return mr::bench::run_benchmarks(argc, argv, [](const mr::bench::RunSeconds& runs) {
        for (const auto& [name, time] : runs) {
            const std::string pattern = name.substr(name.find('/'));
            const std::string base_name =
                (name.rfind("SimRoutine", 0) == 0 ? "EeRamRoutine" : "EeRamRead32") + pattern;
            const double base = mr::bench::seconds_of(runs, base_name);
            if (base <= 0 || name.rfind("EeRam", 0) == 0) continue;
            std::printf("ratio to %s: %-28s %.2f\n", base_name.c_str(), name.c_str(), time / base);
        }
    });
}
