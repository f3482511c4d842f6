// Builds the scene renderer's ModelDraws and bone blocks in memory, for tests of what happens to a
// collected Frame after collection (interpolation, the render pass).
#pragma once

#include "game/gfx/scene_renderer.hpp"

#include <cstdint>
#include <bit>
#include <vector>

namespace mr::test {

inline Matrix4d identity4x4() {
    Matrix4d m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
    return m;
}

// A transform of row vectors: scale s, then a move by (x, y, z) (the last row).
inline Matrix4d placement(double x, double y, double z, double s = 1.0) {
    Matrix4d m{};
    for (int i = 0; i < 3; ++i) m[i][i] = s;
    m[3] = {x, y, z, 1.0};
    return m;
}

// A bone block whose two matrices are m (as floats) and whose last 32 words are tail + i.
inline BoneBlock bone_block(const Matrix4d& m, std::uint32_t tail = 0xA000) {
    BoneBlock b{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            b[static_cast<std::size_t>(4 * r + c)] =
                std::bit_cast<std::uint32_t>(static_cast<float>(m[r][c]));
            b[static_cast<std::size_t>(16 + 4 * r + c)] =
                std::bit_cast<std::uint32_t>(static_cast<float>(m[r][c]));
        }
    }
    for (std::size_t i = 32; i < 64; ++i) b[i] = tail + static_cast<std::uint32_t>(i);
    return b;
}

inline BoneDraw bone_draw(std::int32_t bone, const BoneBlock& data) {
    BoneDraw d;
    d.bone = bone;
    d.data = data;
    return d;
}

// A draw of the Simulation's lists (map model classes 10..13) with one bone per transform,
// numbered 0, 1, ...; each bone's EE packet address is 0x1000 + its number.
inline ModelDraw list_draw(std::uint64_t key, std::int32_t draw_class, const std::vector<Matrix4d>& bones,
                           std::uint8_t far = 0) {
    ModelDraw d;
    d.key = key;
    d.draw_class = draw_class;
    d.far = far;
    d.far_draw = far;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        d.bones.push_back(bone_draw(static_cast<std::int32_t>(i), bone_block(bones[i])));
        d.chains.push_back(0x1000 + static_cast<std::uint32_t>(i));
    }
    return d;
}

}  // namespace mr::test
