// The native VU1 model programs against the interpreter running their reference microprograms on
// the same batch in the same run. Counters: interp_ratio (interpreter time / native time) and
// pairs_per_second of the native program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "game/gfx/vif1_vu1.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/machine/ee_float.hpp"
#include "tests/support/vu1_model_batch.hpp"
#include "tests/support/vu1_reference_programs.hpp"
#include "tests/support/vu1_scheme_batch.hpp"

namespace {

using mr::Vif1Vu1;
using mr::test::Vec4;

// A bone with a batch at TOP 16 of `count` primitives with `vertices` vertices each: three of
// four kept, the rest outside at vertex 0 or facing away; every other one unlit. Records and
// output do not overlap, so every run takes the same paths.
Vif1Vu1 batch(std::uint32_t count, std::uint32_t vertices, bool header) {
    Vif1Vu1 vu;
    mr::test::load_bone(vu, mr::test::BoneConstants::plain());
    mr::test::GifTag tag{.nloop = count, .eop = true, .pre = true, .prim = 0x33, .regs = {0xF, 2, 1, 4}};
    mr::test::ModelBatch b(16, tag);
    if (header) b.header(0x1A5);
    const std::uint32_t size = vertices == 3 ? 11 : 14;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::vector<Vec4> p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, {10, 10, 1, 0}};
        p.resize(vertices);
        if (k % 4 == 1) p[0].x = 5000;
        if (k % 8 == 3) std::swap(p[1], p[2]);
        const std::vector<Vec4> colours(vertices, Vec4{100, 50, 25, 128});
        b.record((header ? 2 : 1) + size * k,
                 mr::test::lit_textured_record(p, {0.5f, 0.25f, 0.75f, 0}, colours, k % 2));
    }
    b.write(vu);
    vu.top = 16;
    return vu;
}

// The same mix for the programs with a normal and a colour per vertex, in records of `size`
// quadwords from TOP + 1 built by `record` (positions, normals, colours, flag).
template <typename Record>
Vif1Vu1 smooth_batch(std::uint32_t count, std::uint32_t size, Record record) {
    Vif1Vu1 vu;
    mr::test::load_bone(vu, mr::test::BoneConstants::plain());
    mr::test::GifTag tag{.nloop = count, .eop = true, .pre = true, .prim = 0x23, .regs = {1, 4, 1, 4, 1, 4}};
    mr::test::ModelBatch b(16, tag);
    for (std::uint32_t k = 0; k < count; ++k) {
        std::vector<Vec4> p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}};
        if (k % 4 == 1) p[0].x = 5000;
        if (k % 8 == 3) std::swap(p[1], p[2]);
        const std::vector<Vec4> normals = {
            {0.5f, 0.25f, 0.75f, 0}, {0.25f, 0.75f, 0.5f, 0}, {1, 0, 0.25f, 0}};
        const std::vector<Vec4> colours(3, Vec4{100, 50, 25, 128});
        b.record(1 + size * k, record(p, normals, colours, k % 2));
    }
    b.write(vu);
    vu.top = 16;
    return vu;
}

void compare(benchmark::State& state, mr::Vu1ProgramFn native, const mr::test::VuAssembler& reference,
             Vif1Vu1 vu) {
    const Vif1Vu1::DecodedProgram ops = mr::prepare_vu_program(mr::decode_vu_program(reference.bytes()));
    Vif1Vu1 interpreted = vu;
    std::vector<mr::GsTriangle> out;
    out.reserve(256);
    std::chrono::steady_clock::duration native_time{}, interpreter_time{};
    std::uint64_t pairs = 0;
    {
        mr::EeFpuScope ee;  // the runs only: the times are summed as integers and divided below
        for (auto _ : state) {
            out.clear();
            const std::uint32_t before = vu.stats.micro_instructions;
            const auto t0 = std::chrono::steady_clock::now();
            native(vu, 0, 0, out);
            const auto t1 = std::chrono::steady_clock::now();
            pairs += vu.stats.micro_instructions - before;
            out.clear();
            Vif1Vu1::run_decoded(interpreted, ops, 0, 0, out);
            const auto t2 = std::chrono::steady_clock::now();
            native_time += t1 - t0;
            interpreter_time += t2 - t1;
            benchmark::DoNotOptimize(out.data());
        }
    }
    const double native_seconds = std::chrono::duration<double>(native_time).count();
    const double interpreter_seconds = std::chrono::duration<double>(interpreter_time).count();
    state.counters["interp_ratio"] = native_seconds > 0 ? interpreter_seconds / native_seconds : 0;
    state.counters["pairs_per_second"] = native_seconds > 0 ? static_cast<double>(pairs) / native_seconds : 0;
}

void vu1_program_11(benchmark::State& state) {
    compare(state, mr::vu1_program_11, mr::test::program11_reference(), batch(20, 3, false));
}
void vu1_program_12(benchmark::State& state) {
    compare(state, mr::vu1_program_12, mr::test::program12_reference(), batch(16, 4, true));
}

// A batch of the per-vertex scheme at TOP 16, as many primitives as lie below the output (up to
// 20): three of four kept, the rest outside at vertex A or facing away; every other one unlit.
Vif1Vu1 scheme_batch(const mr::vu::VertexScheme& s) {
    Vif1Vu1 vu;
    mr::test::load_bone(vu, mr::test::BoneConstants::plain());
    std::vector<mr::test::SchemePrimitive> prims(
        std::min<std::uint32_t>(20, (252 - s.first_record) / s.record));
    for (std::size_t k = 0; k < prims.size(); ++k) {
        if (k % 4 == 1) prims[k].p[0].x = 5000;
        if (k % 8 == 3) std::swap(prims[k].p[1], prims[k].p[2]);
        prims[k].flag = static_cast<std::uint32_t>(k % 2);
    }
    mr::test::scheme_batch(s, 16, prims).write(vu);
    vu.top = 16;
    return vu;
}

void vu1_program_04(benchmark::State& state) {
    compare(state, mr::vu1_program_04, mr::test::program04_reference(), scheme_batch(mr::vu::kProgram04));
}
void vu1_program_05(benchmark::State& state) {
    compare(state, mr::vu1_program_05, mr::test::program05_reference(), scheme_batch(mr::vu::kProgram05));
}
void vu1_program_06(benchmark::State& state) {
    compare(state, mr::vu1_program_06, mr::test::program06_reference(), scheme_batch(mr::vu::kProgram06));
}
void vu1_program_07(benchmark::State& state) {
    compare(state, mr::vu1_program_07, mr::test::program07_reference(), scheme_batch(mr::vu::kProgram07));
}
void vu1_program_08(benchmark::State& state) {
    compare(state, mr::vu1_program_08, mr::test::program08_reference(), scheme_batch(mr::vu::kProgram08));
}
void vu1_program_09(benchmark::State& state) {
    compare(state, mr::vu1_program_09, mr::test::program09_reference(), scheme_batch(mr::vu::kProgram09));
}

void vu1_program_13(benchmark::State& state) {
    compare(state, mr::vu1_program_13, mr::test::program13_reference(),
            smooth_batch(24, 9, [](auto& p, auto& n, auto& c, std::uint32_t flag) {
                return mr::test::smooth_lit_record(p, n, c, flag, false);
            }));
}

void vu1_program_15(benchmark::State& state) {
    compare(state, mr::vu1_program_15, mr::test::program15_reference(),
            smooth_batch(18, 13, [](auto& p, auto& n, auto& c, std::uint32_t flag) {
                return mr::test::smooth_lit_record(p, n, c, flag, true);
            }));
}

void vu1_program_00(benchmark::State& state) {
    compare(state, mr::vu1_program_00, mr::test::program00_reference(),
            smooth_batch(40, 5, [](auto& p, auto& n, auto& c, std::uint32_t flag) {
                return mr::test::flat_lit_record(p, n[0], c[0], flag);
            }));
}

void vu1_program_03(benchmark::State& state) {
    compare(state, mr::vu1_program_03, mr::test::program03_reference(),
            smooth_batch(24, 10, [](auto& p, auto& n, auto& c, std::uint32_t flag) {
                return mr::test::flat_lit_record(p, n[0], c[0], flag, true);
            }));
}

}  // namespace

BENCHMARK(vu1_program_00);
BENCHMARK(vu1_program_03);
BENCHMARK(vu1_program_11);
BENCHMARK(vu1_program_12);
BENCHMARK(vu1_program_13);
BENCHMARK(vu1_program_15);

namespace {

// The untextured lit quads: a batch at TOP 16 of `count` quads, three of four kept, the rest
// outside at vertex 1 or facing away; every other one unlit. per_vertex: a normal and a colour per
// vertex (records of 12 quadwords), else one of each per quad (6).
Vif1Vu1 quad_batch(std::uint32_t count, bool per_vertex) {
    Vif1Vu1 vu;
    mr::test::load_bone(vu, mr::test::BoneConstants::plain());
    mr::test::GifTag tag{.nloop = count, .eop = true, .regs = {0}};
    for (int k = 0; k < 4; ++k) {
        if (per_vertex || k == 0) tag.regs.push_back(1);
        tag.regs.push_back(4);
    }
    mr::test::ModelBatch b(16, tag);
    b.header(0x1A5);
    const std::size_t per = per_vertex ? 4 : 1;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::vector<Vec4> p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, {10, 10, 1, 0}};
        if (k % 4 == 1) p[1].x = 5000;
        if (k % 8 == 3) p[1] = {0, -10, 1, 0};
        const std::vector<Vec4> normals(per, Vec4{0.5f, 0.25f, 0.75f, 0});
        const std::vector<Vec4> colours(per, Vec4{100, 50, 25, 128});
        b.record(2 + (per_vertex ? 12 : 6) * k, mr::test::lit_quad_record(p, normals, colours, k % 2));
    }
    b.write(vu);
    vu.top = 16;
    return vu;
}

void vu1_program_02(benchmark::State& state) {
    compare(state, mr::vu1_program_02, mr::test::program02_reference(), quad_batch(36, false));
}
void vu1_program_14(benchmark::State& state) {
    compare(state, mr::vu1_program_14, mr::test::program14_reference(), quad_batch(18, true));
}
// Program 10: one normal per quad and a colour per vertex (records of 9 quadwords).
void vu1_program_10(benchmark::State& state) {
    Vif1Vu1 vu;
    mr::test::load_bone(vu, mr::test::BoneConstants::plain());
    mr::test::ModelBatch b(16,
                           mr::test::GifTag{.nloop = 24, .eop = true, .regs = {0, 1, 4, 1, 4, 1, 4, 1, 4}});
    b.header(0x1A5);
    for (std::uint32_t k = 0; k < 24; ++k) {
        std::vector<Vec4> p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, {10, 10, 1, 0}};
        if (k % 4 == 1) p[1].x = 5000;
        if (k % 8 == 3) p[1] = {0, -10, 1, 0};
        b.record(2 + 9 * k, mr::test::lit_quad_record(p, {Vec4{0.5f, 0.25f, 0.75f, 0}},
                                                      std::vector<Vec4>(4, Vec4{100, 50, 25, 128}), k % 2));
    }
    b.write(vu);
    vu.top = 16;
    compare(state, mr::vu1_program_10, mr::test::program10_reference(), vu);
}

}  // namespace

BENCHMARK(vu1_program_02);
BENCHMARK(vu1_program_14);
BENCHMARK(vu1_program_10);

BENCHMARK(vu1_program_04);
BENCHMARK(vu1_program_05);
BENCHMARK(vu1_program_06);
BENCHMARK(vu1_program_07);
BENCHMARK(vu1_program_08);
BENCHMARK(vu1_program_09);

BENCHMARK_MAIN();
