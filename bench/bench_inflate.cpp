// Speed of the release archive's hot paths: inflating 2 MB of deflated program-like data, and
// CRC-32.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "tests/support/zip_builder.hpp"
#include "update/inflate.hpp"
#include "common/crc32.hpp"
#include "update/zip_reader.hpp"

namespace {

// Bytes that compress like an executable: instruction-like sequences from a small vocabulary with
// varying operands and addresses, padding between functions, and a table of strings.
std::string program_like(std::size_t size) {
    // The fixed seed gives the same bytes on every run, so times and the packed ratio can be
    // compared between runs.
    std::mt19937 rng(1234);
    static const char* const kOps[] = {"\x48\x89\xE5", "\x48\x83\xEC", "\x48\x8B\x45", "\x89\x45",
                                       "\xE8",         "\x0F\x84",     "\x48\x8D\x0D", "\xC3",
                                       "\x55",         "\x41\x57",     "\x74",         "\xFF\x15"};
    static const char* const kWords[] = {"texture", "mission",    "vantframe",    "squad",    "render",
                                         "sound",   "failed to ", "cannot open ", "%s: %d\n", "settings"};
    std::string s;
    s.reserve(size + 64);
    while (s.size() < size) {
        const unsigned what = rng() % 100;
        // About 80 in 100 pieces are code, 15 are string pairs and 5 are runs of zeros.
        if (what < 80) {
            // A short function body.
            const int n = 5 + static_cast<int>(rng() % 40);
            for (int i = 0; i < n; ++i) {
                s += kOps[rng() % 12];
                const unsigned operand = rng() % 4;
                // The product runs from 0 to 504 and the cast keeps its low byte, so 33 gives 264
                // and is stored as 8; only 32 different operand bytes occur.
                if (operand == 0) s.push_back(static_cast<char>(rng() % 64 * 8));
                if (operand == 1) {
                    // Addresses stay within 0x401000 to 0x440FFF, so their upper bytes hardly vary
                    // and leave repeats for the compressor to find.
                    const std::uint32_t addr = 0x401000 + rng() % 0x40000;
                    s.append(reinterpret_cast<const char*>(&addr), 4);
                }
            }
            s.append(rng() % 16, '\xCC');
        } else if (what < 95) {
            s += kWords[rng() % 10];
            s += kWords[rng() % 10];
            s.push_back('\0');
        } else {
            s.append(64 + rng() % 512, '\0');
        }
    }
    // The last piece may run past the requested size; the cut makes the length exact.
    s.resize(size);
    return s;
}

struct Fixture {
    // Must stay declared before packed, whose initializer reads it.
    std::string data = program_like(2u << 20);  // building it is most of the brief run's time
    mr::test::Bytes packed = mr::test::deflate_dynamic(data);
};

const Fixture& fixture() {
    // Built on the first call and shared by both benchmarks, which fetch it before their timed
    // loops.
    static const Fixture f;
    return f;
}

void BM_InflateProgramLike(benchmark::State& state) {
    const Fixture& f = fixture();
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        // Clearing keeps the capacity, so the reserve below allocates only in the first iteration.
        out.clear();
        out.reserve(f.data.size());
        mr::update::InflateState s;
        mr::update::inflate_init(s, f.packed.data(), f.packed.size(), out, f.data.size());
        if (!mr::update::inflate_stream(s) || out.size() != f.data.size())
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts inflated bytes, not packed ones, so the reported rate is that of the output.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.data.size()));
    state.counters["ratio"] = static_cast<double>(f.data.size()) / static_cast<double>(f.packed.size());
}
BENCHMARK(BM_InflateProgramLike)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        // Without a use of the checksum the compiler could drop the call being timed.
        benchmark::DoNotOptimize(mr::crc32(f.data.data(), f.data.size(), 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(f.data.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
