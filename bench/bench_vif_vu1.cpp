// The VU1 interpreters and the native program 7, the hot path of every model draw. Rates are
// reported as a ratio to the console's VU1, which runs one instruction pair per cycle at
// 294.912 MHz: "console" is pairs per second / 294.912 M (1.0 = as fast as the console).
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/gfx/vif1_vu1.hpp"
#include "game/machine/ee_float.hpp"
#include "tests/support/gif_packet_builder.hpp"
#include "tests/support/vu1_assembler.hpp"
#include "tests/support/vu1_reference_programs.hpp"

namespace {

using mr::Vif1Vu1;

constexpr double kConsolePairsPerSecond = 294.912e6;
constexpr int kVertices = 100;

// A vertex loop of the model programs' kind: load, transform, divide by w, project, convert to
// 12.4, store; twelve pairs a vertex.
const mr::test::VuAssembler& vertex_loop() {
    static const mr::test::VuAssembler a = [] {
        mr::test::VuAssembler p;
        p.pair("NOP", "IADDIU vi1, vi0, " + std::to_string(kVertices))
            .pair("NOP", "IADDIU vi3, vi0, 512")
            .label("loop")
            .pair("NOP", "LQI.xyzw vf10, (vi2++)")
            .pair("MULAx.xyzw ACC, vf1, vf10x", "NOP")
            .pair("MADDAy.xyzw ACC, vf2, vf10y", "NOP")
            .pair("MADDAz.xyzw ACC, vf3, vf10z", "NOP")
            .pair("MADDw.xyzw vf11, vf4, vf0w", "NOP")
            .pair("NOP", "DIV Q, vf0w, vf11w")
            .pair("MAX.xyzw vf14, vf11, vf0", "WAITQ")
            .pair("MULq.xyz vf12, vf11, Q", "IADDI vi1, vi1, -1")
            .pair("FTOI4.xyzw vf13, vf12", "NOP")
            .pair("NOP", "SQI.xyzw vf13, (vi3++)")
            .pair("NOP", "IBNE vi1, vi0, loop")
            .pair("ADD.xyzw vf15, vf15, vf13", "NOP")
            .pair("NOP[E]", "NOP")
            .pair("NOP", "NOP");
        return p;
    }();
    return a;
}

Vif1Vu1 loop_context() {
    Vif1Vu1 vu;
    for (int k = 0; k < 4; ++k) {
        vu.vf[1 + k].set(k, 1.5f);
        vu.vf[1 + k].set(3, 0.25f);
    }
    for (int v = 0; v < kVertices; ++v)
        for (int c = 0; c < 4; ++c)
            vu.data[static_cast<std::size_t>(v)].set(c, 1.0f + 0.37f * static_cast<float>(v + c));
    const auto pairs = vertex_loop().pairs();
    std::copy(pairs.begin(), pairs.end(), vu.micro.begin());
    return vu;
}

void report(benchmark::State& state, std::uint64_t pairs) {
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsRate);
    state.counters["console"] =
        benchmark::Counter(static_cast<double>(pairs) / kConsolePairsPerSecond, benchmark::Counter::kIsRate);
}

void RunDecoded(benchmark::State& state) {
    Vif1Vu1 vu = loop_context();
    const auto program = mr::prepare_vu_program(mr::decode_vu_program(vertex_loop().bytes()));
    std::vector<mr::GsTriangle> out;
    mr::EeFpuScope ee;
    for (auto _ : state) {
        vu.vi[2] = 0;
        Vif1Vu1::run_decoded(vu, program, 0, 0, out);
    }
    benchmark::DoNotOptimize(vu.vf[15]);
    report(state, vu.stats.micro_instructions);
}
BENCHMARK(RunDecoded);

void RunRaw(benchmark::State& state) {
    Vif1Vu1 vu = loop_context();
    std::vector<mr::GsTriangle> out;
    mr::EeFpuScope ee;
    for (auto _ : state) {
        vu.vi[2] = 0;
        Vif1Vu1::run_raw(vu, 0, 0, out);
    }
    benchmark::DoNotOptimize(vu.vf[15]);
    report(state, vu.stats.micro_instructions);
}
BENCHMARK(RunRaw);

// Both interpreters on the same program, alternating, in one measurement: "decoded/raw" is how many
// times faster the decoded interpreter runs.
void DecodedAgainstRaw(benchmark::State& state) {
    Vif1Vu1 vu = loop_context();
    const auto program = mr::prepare_vu_program(mr::decode_vu_program(vertex_loop().bytes()));
    std::vector<mr::GsTriangle> out;
    using Clock = std::chrono::steady_clock;
    Clock::duration decoded{}, raw{};
    {
        mr::EeFpuScope ee;  // the runs only: the counters below are the host's own arithmetic
        for (auto _ : state) {
            vu.vi[2] = 0;
            const auto t0 = Clock::now();
            Vif1Vu1::run_decoded(vu, program, 0, 0, out);
            const auto t1 = Clock::now();
            vu.vi[2] = 0;
            Vif1Vu1::run_raw(vu, 0, 0, out);
            const auto t2 = Clock::now();
            decoded += t1 - t0;
            raw += t2 - t1;
        }
    }
    state.counters["decoded/raw"] =
        static_cast<double>(raw.count()) / static_cast<double>(std::max<Clock::rep>(decoded.count(), 1));
}
BENCHMARK(DecodedAgainstRaw);

// A batch of 20 triangles at TOP 16 for program 7 (output from 269 leaves the input intact, so the
// batch can run again and again).
constexpr std::uint32_t kBatch = 20, kBatches = 16;

Vif1Vu1 program7_context() {
    Vif1Vu1 vu;
    vu.top = 16;
    for (int k = 0; k < 4; ++k) {
        vu.vf[1 + k].set(k, 1.0f);
        vu.vf[5 + k].set(k, 1.0f);
        vu.vf[9 + k].set(k, 40.0f);
    }
    vu.data[12].w = {0xC47A0000, 0xC47A0000, 0, 0};           // -1000, -1000, -, 0
    vu.data[13].w = {0x447A0000, 0x447A0000, 0, 0x41200000};  // 1000, 1000, -, 10
    vu.data[15].set(2, 128.0f);
    vu.data[15].set(3, 0.5f);
    // GIF tag: NLOOP kBatch, EOP, PRE with a triangle list, ten registers (NOP, then ST RGBAQ XYZF2
    // three times).
    vu.data[16].w = {kBatch | 0x8000, 0xA0000000 | 1u << 14 | 3u << 15, 0x4212421F, 0x42};
    for (std::uint32_t t = 0; t < kBatch; ++t) {
        const std::uint32_t rec = 17 + 11 * t;
        const float x = static_cast<float>(t) * 10.0f;
        const float corner[3][2] = {{x, 0}, {x + 8, 0}, {x, 8}};
        for (std::uint32_t k = 0; k < 3; ++k) {
            vu.data[rec + k].set(0, corner[k][0]);
            vu.data[rec + k].set(1, corner[k][1]);
            vu.data[rec + k].set(2, 5.0f);
            vu.data[rec + 3 + k].set(2, 1.0f);
            vu.data[rec + 8 + k].set(0, 0.5f);
            vu.data[rec + 8 + k].set(2, 1.0f);
        }
        vu.data[rec + 1].w[3] = t & 1;
        for (int c = 0; c < 4; ++c) vu.data[rec + 6].set(c, 0.75f);
    }
    return vu;
}

// Pairs the interpreted reference program spends on one batch: the work the native routine saves.
std::uint64_t program7_reference_pairs() {
    Vif1Vu1 vu = program7_context();
    const auto program = mr::prepare_vu_program(mr::decode_vu_program(mr::test::program7_reference().bytes()));
    std::vector<mr::GsTriangle> out;
    mr::EeFpuScope ee;
    Vif1Vu1::run_decoded(vu, program, 0, 0, out);
    return vu.stats.micro_instructions;
}

// The native program 7 on 16 batches (320 triangles) an iteration. "console" counts the pairs the
// same batches take as a microprogram (the reference program run by the interpreter).
void RunProgram7(benchmark::State& state) {
    Vif1Vu1 vu = program7_context();
    std::vector<mr::GsTriangle> out;
    out.reserve(kBatch * kBatches);
    std::uint64_t triangles = 0;
    {
        mr::EeFpuScope ee;  // the runs only: the counters below are the host's own arithmetic
        for (auto _ : state) {
            out.clear();
            for (std::uint32_t b = 0; b < kBatches; ++b) Vif1Vu1::run_program7(vu, 0, out);
            triangles += out.size();
        }
    }
    if (vu.stats.p7_read != kBatch * kBatches * state.iterations() || triangles != vu.stats.p7_read)
        state.SkipWithError("program 7 dropped triangles of the benchmark batch");
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    report(state, triangles / kBatch * program7_reference_pairs());
}
BENCHMARK(RunProgram7);

// The same batches through the decoded interpreter running the reference program.
void RunProgram7Interpreted(benchmark::State& state) {
    Vif1Vu1 vu = program7_context();
    const auto program = mr::prepare_vu_program(mr::decode_vu_program(mr::test::program7_reference().bytes()));
    std::vector<mr::GsTriangle> out;
    out.reserve(kBatch * kBatches);
    std::uint64_t triangles = 0;
    {
        mr::EeFpuScope ee;  // the runs only: the counters below are the host's own arithmetic
        for (auto _ : state) {
            out.clear();
            for (std::uint32_t b = 0; b < kBatches; ++b) Vif1Vu1::run_decoded(vu, program, 0, 0, out);
            triangles += out.size();
        }
    }
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    report(state, vu.stats.micro_instructions);
}
BENCHMARK(RunProgram7Interpreted);

// XGKICK on the packets model programs kick, each at address 0: a list of 15 lit triangles
// (RGBAQ and XYZF2 three times a loop), 27 quads as strips (PRIM, then RGBAQ and XYZF2 four
// times) and 12 textured triangles (NOP, ST, RGBAQ, XYZF2 a loop). Reported per kick.
Vif1Vu1 kick_context(const mr::test::GifTag& tag) {
    Vif1Vu1 vu;
    vu.data[0].w = tag.qword();
    for (std::uint32_t q = 1; q <= tag.nloop * tag.regs.size(); ++q) {
        const std::uint32_t reg = tag.regs[(q - 1) % tag.regs.size()];
        if (reg == mr::test::kGifPrim)
            vu.data[q].w = {0x3C, 0, 0, 0};  // a textured strip
        else if (reg == mr::test::kGifXyzf2)
            vu.data[q].w = mr::test::gif_xyzf(q * 16, q * 8, q, q & 0xFF);
        else
            vu.data[q].w = {q, q + 1, q + 2, 0x80};
    }
    return vu;
}

void Xgkick(benchmark::State& state, const mr::test::GifTag& tag) {
    Vif1Vu1 vu = kick_context(tag);
    std::vector<mr::GsTriangle> out;
    out.reserve(64);
    for (auto _ : state) {
        out.clear();
        Vif1Vu1::xgkick(vu, 0, 1, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles"] = static_cast<double>(out.size());
}
using namespace mr::test;
BENCHMARK_CAPTURE(Xgkick, list, GifTag{.nloop = 15, .pre = true, .prim = 0x23,
                                       .regs = {kGifRgbaq, kGifXyzf2, kGifRgbaq, kGifXyzf2, kGifRgbaq, kGifXyzf2}});
BENCHMARK_CAPTURE(Xgkick, strips, GifTag{.nloop = 27, .regs = {kGifPrim, kGifRgbaq, kGifXyzf2, kGifRgbaq, kGifXyzf2,
                                                               kGifRgbaq, kGifXyzf2, kGifRgbaq, kGifXyzf2}});
BENCHMARK_CAPTURE(Xgkick, textured, GifTag{.nloop = 12, .pre = true, .prim = 0x33,
                                           .regs = {kGifNop, kGifSt, kGifRgbaq, kGifXyzf2}});

}  // namespace

BENCHMARK_MAIN();
