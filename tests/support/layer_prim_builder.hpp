// Builds 2D-layer primitives (LayerPrim) in display pixels, for tests of what reads the game
// frame's list: untextured triangles, sprite rectangles as the layer splits them, tile grids.
#pragma once

#include "game/gfx/gs_2d_layer.hpp"
#include "tests/support/gs_triangle_builder.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace mr::test {

inline constexpr std::uint32_t kLayerSpritePrim = 0x46;  // sprite with alpha blending
inline constexpr std::uint64_t kLayerAlpha = 0x44;

// An untextured triangle through three pixel points in colour rgba (red in the lowest byte).
inline LayerPrim layer_triangle(const GsContext& context, float x0, float y0, float x1, float y1, float x2,
                                float y2, std::uint32_t rgba, std::uint32_t prim = kLayerSpritePrim) {
    LayerPrim p;
    p.prim = prim;
    p.alpha = kLayerAlpha;
    p.v = {gs_vertex_at(context, x0, y0, 0, rgba), gs_vertex_at(context, x1, y1, 0, rgba),
           gs_vertex_at(context, x2, y2, 0, rgba)};
    return p;
}

// A sprite rectangle as the layer makes it: triangles (A, C, D) and (C, B, D) of the corners
// A = (x0, y0), B = (x1, y1), C = (x1, y0), D = (x0, y1).
inline void add_layer_sprite(std::vector<LayerPrim>& out, const GsContext& context, float x0, float y0,
                             float x1, float y1, std::uint32_t rgba, std::uint32_t prim = kLayerSpritePrim) {
    out.push_back(layer_triangle(context, x0, y0, x1, y0, x0, y1, rgba, prim));
    out.push_back(layer_triangle(context, x1, y0, x1, y1, x0, y1, rgba, prim));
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

}  // namespace mr::test
