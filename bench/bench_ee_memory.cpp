// EE memory access, the hot path of every translated routine: word reads of a mission's read-only
// image, reads and writes of the front end's live image, and a bottom allocation and free.
#include "game/machine/ee_ram.hpp"
#include "game/machine/game_heap.hpp"

#include <benchmark/benchmark.h>

namespace {

void EeRamRead32(benchmark::State& state) {
    const mr::EeRam ram(std::vector<std::uint8_t>(mr::kEeRamSize, 1));
    std::uint32_t address = 0x100000, sum = 0;
    for (auto _ : state) {
        sum += ram.read32(address);
        address = (address + 0x1234) & 0x1FFFFFC;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(EeRamRead32);

void LiveImageReadWrite(benchmark::State& state) {
    std::vector<std::uint8_t> image(mr::kEeRamSize, 0);
    const mr::EeView ee(image);
    std::uint32_t address = 0x100000;
    for (auto _ : state) {
        ee.write32(address, ee.read32(address + 4) + 1);
        address = (address + 0x1234) & 0x1FFFFF8;
    }
    benchmark::DoNotOptimize(image.data());
}
BENCHMARK(LiveImageReadWrite);

void HeapAllocFree(benchmark::State& state) {
    std::vector<std::uint8_t> image(mr::kEeRamSize, 0);
    mr::GameHeap heap(mr::EeView(image), mr::GameHeap::kBootHeader);
    heap.init(mr::GameHeap::kBootCapacity, 0);
    for (int i = 0; i < 64; ++i) heap.alloc_bottom(64, 16, 1);  // a few blocks to walk past
    for (auto _ : state) heap.free(heap.alloc_bottom(256, 16, 3));
}
BENCHMARK(HeapAllocFree);

}  // namespace

BENCHMARK_MAIN();
