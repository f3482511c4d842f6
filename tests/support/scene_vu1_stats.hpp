#pragma once
// What the VU1 ran for a scene frame. The render's statistics (the block of 24 words a draw record
// keeps) read as the VU1 context's own Stats record: which program ran how often, the pairs run,
// the native program 7's triangles. Those pairs are the interpreter's and the bound translations'
// together (a translation counts the pairs it stands for), so `vu1_frame_work` tells them apart.

#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/vif1_vu1.hpp"

#include <cstdint>
#include <cstring>

namespace mr::test {

inline Vif1Vu1::Stats vu1_stats(const SceneStats& stats) {
    Vif1Vu1::Stats vu;
    static_assert(sizeof vu == sizeof stats.vu_stats);
    std::memcpy(static_cast<void*>(&vu), stats.vu_stats.data(), sizeof vu);
    return vu;
}

struct Vu1FrameWork {
    Vif1Vu1::Stats stats;                 // the render's, as above
    std::uint64_t interpreted_pairs = 0;  // microprogram pairs through the interpreter
    std::uint64_t translated_pairs = 0;   // and through bound translations
    std::uint64_t translated_calls = 0;   // MSCALs a bound translation took (did not decline)
};

// Renders the frame once more (at factor 1, no target) on a copy whose bound translations are
// called through stand-ins that count their calls and pairs. One call at a time (the stand-ins
// share their counts); the renderer's output is that render's afterwards.
Vu1FrameWork vu1_frame_work(SceneRenderer& scene, const SceneRenderer::Frame& frame);

}  // namespace mr::test
