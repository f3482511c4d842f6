// Builds 2D-layer primitives in game pixel coordinates for the layer drawing tests.
#pragma once

#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "tests/support/gs_triangle_builder.hpp"

#include <cstdint>
#include <vector>

namespace mr::test {

// The GS state a built primitive carries. Texture coordinates are texel positions (FST) of the
// rectangle's corners.
struct LayerLook {
    std::uint32_t rgba = 0x80808080u;  // red in the lowest byte
    std::uint32_t prim = 3;            // PRIM: triangle list, no IIP/TME/ABE
    std::uint64_t alpha = 0x44;
    std::uint64_t test = 0;
    std::uint64_t tex0 = 0;
    std::uint32_t fbmsk = 0;
    std::int32_t texture = -1;
    std::uint64_t scissor = Gs2dLayer::kDefaultScissor;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

inline constexpr std::uint32_t kPrimIipBit = 1u << 3;
inline constexpr std::uint32_t kPrimTmeBit = 1u << 4;
inline constexpr std::uint32_t kPrimFgeBit = 1u << 5;
inline constexpr std::uint32_t kPrimAbeBit = 1u << 6;
inline constexpr std::uint32_t kPrimFstBit = 1u << 8;

// One primitive through three game-pixel points with texel coordinates (s, t) each.
inline LayerPrim layer_triangle(const GsContext& context, const LayerLook& look, float x0, float y0, float s0,
                                float t0, float x1, float y1, float s1, float t1, float x2, float y2, float s2,
                                float t2) {
    LayerPrim p;
    p.prim = look.prim;
    p.tex0 = look.tex0;
    p.alpha = look.alpha;
    p.test = look.test;
    p.fbmsk = look.fbmsk;
    p.texture = look.texture;
    p.scissor = look.scissor;
    p.v = {gs_vertex_at(context, x0, y0, 0, look.rgba), gs_vertex_at(context, x1, y1, 0, look.rgba),
           gs_vertex_at(context, x2, y2, 0, look.rgba)};
    const float s[3] = {s0, s1, s2}, t[3] = {t0, t1, t2};
    for (int k = 0; k < 3; ++k) {
        p.v[static_cast<std::size_t>(k)].s = s[k];
        p.v[static_cast<std::size_t>(k)].t = t[k];
        p.v[static_cast<std::size_t>(k)].f = 255;
    }
    return p;
}

// Appends the two primitives of the rectangle (x0, y0)..(x1, y1).
inline void add_layer_rect(std::vector<LayerPrim>& prims, const GsContext& context, float x0, float y0, float x1,
                           float y1, const LayerLook& look = {}) {
    prims.push_back(layer_triangle(context, look, x0, y0, look.u0, look.v0, x1, y0, look.u1, look.v0, x0, y1,
                                   look.u0, look.v1));
    prims.push_back(layer_triangle(context, look, x1, y0, look.u1, look.v0, x1, y1, look.u1, look.v1, x0, y1,
                                   look.u0, look.v1));
}

// A scissor register value for the rectangle (x0, y0)..(x1, y1), inclusive.
inline std::uint64_t gs_scissor(std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
    return std::uint64_t{x0} | std::uint64_t{x1} << 16 | std::uint64_t{y0} << 32 | std::uint64_t{y1} << 48;
}

}  // namespace mr::test
