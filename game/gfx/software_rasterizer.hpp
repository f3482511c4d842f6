// The software rasterizer: draws the scene's GS triangles into a 32-bit RGBA image with a float depth
// per pixel when there is no Direct3D 11 back end. It is also the image type of the application's
// frame and of the PC overlay bitmap.
//
// Depth runs the GS way: a greater value is nearer, and a fresh image (depth 0) lets everything through.
#pragma once

#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/texture.hpp"
#include "game/gfx/vif1_vu1.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace mr {

// width x height pixels, row after row; each pixel's bytes in memory are red, green, blue, alpha
// (red in the lowest byte of the 32-bit word), and one float depth per pixel.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<float> depth;
};

// What one `software_rasterize` call saw and did, in this order (the scene statistics 51..56).
using RasterStats = std::array<std::uint32_t, 6>;
enum RasterStat : std::size_t {
    kRasterTriangles = 0,   // triangles seen
    kRasterPixels = 1,      // pixels written
    kRasterTextured = 2,    // TME set and the texture found
    kRasterUntextured = 3,  // TME clear, or its texture not in the cache
    kRasterFogged = 4,      // FGE set
    kRasterBlended = 5,     // ABE set
};

// Makes `image` width x height, every pixel `fill` (red in the lowest byte), every depth 0.
void make_rgba_image(RgbaImage& image, std::uint32_t width, std::uint32_t height, std::uint32_t fill);

// Draws the triangles in list order into `target`: a bounding-box scan sampling each pixel at its
// integer point, with the GS texture function, fog and a fixed blend (whatever ALPHA says). Reads
// offset_x, offset_y, fog_color, z_max, q_depth, q_scale and z_threshold of `context`; `textures`
// maps a TEX0 value to its decoded RGBA8 texture (power-of-two sides).
RasterStats software_rasterize(RgbaImage& target, const std::vector<GsTriangle>& triangles,
                               const std::map<std::uint64_t, DecodedTexture>& textures,
                               const GsContext& context);

}  // namespace mr
