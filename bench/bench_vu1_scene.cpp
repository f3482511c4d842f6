// A display frame's VU1 work on a synthetic scene: 400 draw records of four bones, each bone's
// chain unpacking a batch of 12 kept triangles and running the reference microprogram of model
// program 07 on it (19,200 triangles in all), rendered by `SceneRenderer::render` on two threads.
// Once with the interpreter only, once with the translation bound through the binder's learning
// (the first frames learn it). Counters: "frame_60fps" is the frame's wall-clock time as a share
// of a 60 fps frame (16.7 ms; 0.25 = a quarter of it), "interp/bound" how many times longer the
// interpreted frame takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/bench_scene.hpp"
#include "common/parallel_for.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/vu1_programs/vu1_binder.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/machine/cda_archive.hpp"
#include "game/machine/ee_ram.hpp"
#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/scene_draw_builder.hpp"
#include "tests/support/vu1_reference_programs.hpp"
#include "tests/support/vu1_scheme_batch.hpp"

namespace {

using namespace mr;
using namespace mr::test;

constexpr std::uint32_t kDraws = 400, kBones = 4, kTriangles = 12, kThreads = 2;
constexpr std::uint32_t kProgramIndex = 2, kProgramAddress = 0x300000, kChains = 0x200000;
constexpr double kFrame60 = 1.0 / 60.0;

// The batch a bone unpacks at TOPS: the tag and the records, all triangles kept.
std::vector<GifQword> batch_qwords() {
    Vif1Vu1 vu;
    std::vector<SchemePrimitive> prims(kTriangles);
    for (std::uint32_t k = 0; k < kTriangles; ++k) prims[k].flag = k % 3 == 0;  // some unlit
    scheme_batch(vu::kProgram07, 0, prims).write(vu);
    std::vector<GifQword> q;
    for (std::uint32_t a = 0; a < 1 + kTriangles * vu::kProgram07.record; ++a) q.push_back(vu.data[a].w);
    return q;
}

// A bone's constants (BoneConstants::plain) as the 16 quadwords of its draw.
BoneDraw bone_draw(std::int32_t bone, float shift) {
    BoneConstants c = BoneConstants::plain();
    c.q[3].x += shift;
    BoneDraw b;
    b.bone = bone;
    for (std::size_t q = 0; q < 16; ++q) {
        const Vif1Vu1::Qword w = quad(c.q[q]);
        std::copy(w.w.begin(), w.w.end(), b.data.begin() + 4 * q);
    }
    return b;
}

struct Setup : bench::SceneWorld {
    std::vector<std::uint8_t> code = program07_reference().bytes();
    std::vector<TranslatedVu1Program> rows = {{std::nullopt, code.size(), vu1_program_07}};
    std::shared_ptr<Vu1Binder> binder = std::make_shared<Vu1Binder>(rows, Vu1Binder::Options{.file = {}, .learning_calls = 4, .log = {}});
    SceneRenderer::Frame frame;

    Setup() {
        // One chain for every bone.
        put_batch_chain(ee, kChains, kProgramAddress, batch_qwords());
        bind();

        frame.vu.binder = binder;
        Vif1Vu1::ProgramCode programs(kProgramIndex + 1);
        programs[kProgramIndex] = code;
        std::vector<std::uint32_t> addresses(programs.size(), 0);
        addresses[kProgramIndex] = kProgramAddress;
        Vif1Vu1::load_programs(frame.vu, std::move(programs), std::move(addresses), {});
        for (std::uint32_t k = 0; k < kDraws; ++k) {
            std::vector<BoneDraw> bones;
            for (std::uint32_t b = 0; b < kBones; ++b)
                bones.push_back(bone_draw(static_cast<std::int32_t>(b), 0.5f * float(k % 7)));
            frame.draws.push_back(chain_draw(k, std::move(bones), kChains));
        }
        frame.list_draw_count = kDraws;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

double g_wall[2] = {0, 0};  // seconds per frame: interpreted, bound

void frame_with(benchmark::State& state, bool translation, double& wall) {
    Setup& s = setup();
    SceneRenderer scene(s.archive);
    scene.set_world(s.ram.get(), &s.gs);
    scene.software_path = false;
    scene.render_threads = kThreads;
    s.frame.vu.translation = translation;
    for (int k = 0; k < 3; ++k) scene.render(s.frame, nullptr, 1.0f, nullptr);  // caches, workers, learning
    const Vu1BinderEntry* entry = s.frame.vu.learning[kProgramIndex];
    if (translation && !(entry && entry->bound())) state.SkipWithError("the translation did not bind");
    const bench::TimedRenders timed = bench::time_renders(state, scene, s.frame);
    wall = timed.wall;
    if (timed.triangles != std::size_t{kDraws} * kBones * kTriangles) state.SkipWithError("triangles went missing");
    state.counters["triangles"] = static_cast<double>(timed.triangles);
    state.counters["threads"] = parallel_thread_count(kThreads);
    state.counters["frame_60fps"] = wall / kFrame60;
}

void SceneFrameInterpreted(benchmark::State& state) { frame_with(state, false, g_wall[0]); }
BENCHMARK(SceneFrameInterpreted)->Unit(benchmark::kMillisecond)->UseRealTime();

void SceneFrameBound(benchmark::State& state) {
    frame_with(state, true, g_wall[1]);
    if (g_wall[0] > 0 && g_wall[1] > 0) state.counters["interp/bound"] = g_wall[0] / g_wall[1];
}
BENCHMARK(SceneFrameBound)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
