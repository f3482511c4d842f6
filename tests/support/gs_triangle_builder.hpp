// Builds GS triangles in image pixel coordinates for rasterizer tests and benchmarks.
#pragma once

#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/vif1_vu1.hpp"

#include <cstdint>

namespace mr::test {

// A vertex at image pixel (x, y) under the context's drawing offset, with depth z and colour rgba
// (red in the lowest byte).
inline GsVertex gs_vertex_at(const GsContext& context, float x, float y, std::uint32_t z = 1,
                             std::uint32_t rgba = 0xFFFFFFFFu) {
    GsVertex v;
    v.x = static_cast<std::uint16_t>((x + context.offset_x) * 16.0f);
    v.y = static_cast<std::uint16_t>((y + context.offset_y) * 16.0f);
    v.z = z;
    v.r = static_cast<std::uint8_t>(rgba);
    v.g = static_cast<std::uint8_t>(rgba >> 8);
    v.b = static_cast<std::uint8_t>(rgba >> 16);
    v.a = static_cast<std::uint8_t>(rgba >> 24);
    v.q = 1.0f;
    return v;
}

// A flat triangle through three pixel points, every vertex with depth z and colour rgba.
inline GsTriangle gs_triangle_at(const GsContext& context, float x0, float y0, float x1, float y1, float x2,
                                 float y2, std::uint32_t z = 1, std::uint32_t rgba = 0xFFFFFFFFu,
                                 std::uint32_t prim = 3) {
    GsTriangle t;
    t.prim = prim;
    t.v = {gs_vertex_at(context, x0, y0, z, rgba), gs_vertex_at(context, x1, y1, z, rgba),
           gs_vertex_at(context, x2, y2, z, rgba)};
    return t;
}

}  // namespace mr::test
