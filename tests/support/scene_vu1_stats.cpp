#include "tests/support/scene_vu1_stats.hpp"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace mr::test {

namespace {

// The bound translations of the frame being rendered, by program number, and what their
// stand-ins counted.
std::array<Vu1ProgramFn, 16> g_bound{};
std::atomic<std::uint64_t> g_calls{0}, g_pairs{0};

// The program number is a template argument because the plain function signature has no room for
// it. A call that returns false is not counted, so its pairs fall to the interpreted share.
template <std::size_t K>
bool counted(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    const std::uint32_t before = vu.stats.micro_instructions;
    const bool ran = g_bound[K](vu, start, further, out);
    if (ran) {
        ++g_calls;
        g_pairs += vu.stats.micro_instructions - before;
    }
    return ran;
}
template <std::size_t... K>
constexpr std::array<Vu1ProgramFn, sizeof...(K)> stand_ins(std::index_sequence<K...>) {
    return {counted<K>...};
}

}  // namespace

Vu1FrameWork vu1_frame_work(SceneRenderer& scene, const SceneRenderer::Frame& frame) {
    static constexpr std::array<Vu1ProgramFn, 16> kStandIns = stand_ins(std::make_index_sequence<16>{});
    static std::mutex one_at_a_time;
    // Held through the render, since the bindings and counters are shared by all callers.
    const std::lock_guard<std::mutex> hold(one_at_a_time);
    auto copy = std::make_unique<SceneRenderer::Frame>(frame);
    for (std::size_t k = 0; k < kStandIns.size(); ++k) {
        g_bound[k] = copy->vu.translated[k];
        if (g_bound[k]) copy->vu.translated[k] = kStandIns[k];
    }
    g_calls = 0;
    g_pairs = 0;
    Vu1FrameWork work;
    work.stats = vu1_stats(scene.render(*copy, nullptr, 1.0f, nullptr));
    work.translated_calls = g_calls;
    work.translated_pairs = g_pairs;
    // The remainder: 1000 pairs in all with 700 translated leave 300.
    work.interpreted_pairs = work.stats.micro_instructions - work.translated_pairs;
    return work;
}

}  // namespace mr::test
