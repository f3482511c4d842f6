#pragma once
// The VU1 statistics a render pass leaves in its SceneStats (the block of 24 words a draw record
// keeps), as the VU1 context's own Stats record: which program ran how often, the pairs the
// interpreters executed, the native program 7's triangles.

#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/vif1_vu1.hpp"

#include <cstring>

namespace mr::test {

inline Vif1Vu1::Stats vu1_stats(const SceneStats& stats) {
    Vif1Vu1::Stats vu;
    static_assert(sizeof vu == sizeof stats.vu_stats);
    std::memcpy(static_cast<void*>(&vu), stats.vu_stats.data(), sizeof vu);
    return vu;
}

}  // namespace mr::test
