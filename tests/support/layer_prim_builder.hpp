// Builds 2D-layer primitives (LayerPrim) in display pixels, for tests of what reads the game
// frame's list and of the layer drawing: triangles and sprite rectangles with the GS state they
// carry, sprite rectangles as the layer splits them, tile grids.
#pragma once

#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "tests/support/gs_triangle_builder.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace mr::test {

inline constexpr std::uint32_t kLayerSpritePrim = 0x46;  // sprite with alpha blending
inline constexpr std::uint64_t kLayerAlpha = 0x44;

inline constexpr std::uint32_t kPrimIipBit = 1u << 3;
inline constexpr std::uint32_t kPrimTmeBit = 1u << 4;
inline constexpr std::uint32_t kPrimFgeBit = 1u << 5;
inline constexpr std::uint32_t kPrimAbeBit = 1u << 6;
inline constexpr std::uint32_t kPrimFstBit = 1u << 8;

// The GS state a built primitive carries. Texture coordinates are texel positions (FST) of a
// rectangle's corners.
struct LayerLook {
    std::uint32_t rgba = 0x80808080u;  // red in the lowest byte
    std::uint32_t prim = 3;            // PRIM: triangle list, no IIP/TME/ABE
    std::uint64_t alpha = kLayerAlpha;
    std::uint64_t test = 0;
    std::uint64_t tex0 = 0;
    std::uint32_t fbmsk = 0;
    std::int32_t texture = -1;
    std::uint64_t scissor = Gs2dLayer::kDefaultScissor;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// One primitive through three pixel points with texel coordinates (s, t) each.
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
    for (std::size_t k = 0; k < 3; ++k) {
        p.v[k].s = s[k];
        p.v[k].t = t[k];
        p.v[k].f = 255;
    }
    return p;
}

// An untextured triangle through three pixel points in colour rgba (red in the lowest byte).
inline LayerPrim layer_triangle(const GsContext& context, float x0, float y0, float x1, float y1, float x2,
                                float y2, std::uint32_t rgba, std::uint32_t prim = kLayerSpritePrim) {
    LayerLook look;
    look.rgba = rgba;
    look.prim = prim;
    return layer_triangle(context, look, x0, y0, 0, 0, x1, y1, 0, 0, x2, y2, 0, 0);
}

// A sprite rectangle as the layer makes it, with the look's state: triangles (A, C, D) and (C, B, D)
// of the corners A = (x0, y0), B = (x1, y1), C = (x1, y0), D = (x0, y1).
inline void add_layer_rect(std::vector<LayerPrim>& out, const GsContext& context, float x0, float y0, float x1,
                           float y1, const LayerLook& look = {}) {
    out.push_back(layer_triangle(context, look, x0, y0, look.u0, look.v0, x1, y0, look.u1, look.v0, x0, y1,
                                 look.u0, look.v1));
    out.push_back(layer_triangle(context, look, x1, y0, look.u1, look.v0, x1, y1, look.u1, look.v1, x0, y1,
                                 look.u0, look.v1));
}

// An untextured sprite rectangle in colour rgba.
inline void add_layer_sprite(std::vector<LayerPrim>& out, const GsContext& context, float x0, float y0,
                             float x1, float y1, std::uint32_t rgba, std::uint32_t prim = kLayerSpritePrim) {
    LayerLook look;
    look.rgba = rgba;
    look.prim = prim;
    add_layer_rect(out, context, x0, y0, x1, y1, look);
}

// A grid of sprite tiles, row by row: rows x columns tiles of w x h pixels from (x, y), the
// tile in row r and column c coloured colour(r, c).
inline std::vector<LayerPrim> layer_tile_grid(const GsContext& context, int columns, int rows, float w,
                                              float h, const std::function<std::uint32_t(int, int)>& colour,
                                              float x = 0, float y = 0) {
    std::vector<LayerPrim> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            add_layer_sprite(out, context, x + static_cast<float>(c) * w, y + static_cast<float>(r) * h,
                             x + static_cast<float>(c + 1) * w, y + static_cast<float>(r + 1) * h,
                             colour(r, c));
    return out;
}

// A scissor register value for the rectangle (x0, y0)..(x1, y1), inclusive.
inline std::uint64_t gs_scissor(std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
    return std::uint64_t{x0} | std::uint64_t{x1} << 16 | std::uint64_t{y0} << 32 | std::uint64_t{y1} << 48;
}

}  // namespace mr::test
