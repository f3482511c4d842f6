/*
 * Draws GS triangles into an RGBA image on the calling thread, keeping a depth value per pixel.
 * The image is sized and cleared first. Each triangle then goes through a texture look-up, a
 * bounding box and per-vertex depths, and every covered pixel that passes the depth test is
 * shaded, textured, fogged, blended and written, in that order. Blending reads what earlier
 * triangles left in the image, so the order of the list is part of the result. From the GS context
 * only the screen offset, the fog colour and the depth settings are read, not the environment
 * records.
 */
#include "game/gfx/software_rasterizer.hpp"

#include "game/gfx/gs_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace mr {
namespace {

// TEX0.TFX texture functions.
constexpr std::uint32_t kModulate = 0;
constexpr std::uint32_t kDecal = 1;
constexpr std::uint32_t kHighlight = 2;

// floor(f) as a two's-complement integer; a value out of the int range (a texture coordinate divided by
// a zero Q) becomes INT32_MIN rather than undefined behaviour, as the x86 conversion itself gives.
inline std::int32_t floor_to_int(double f) {
    // Floor rather than a plain cast, which rounds towards zero: -0.25 must become -1, so that the
    // wrap mask later picks the last texel and not the first.
    const double r = std::floor(f);
    // Written as a negated range test so that NaN (0 divided by a zero Q) fails it as well.
    if (!(r >= -2147483648.0 && r < 2147483648.0)) return INT32_MIN;
    return static_cast<std::int32_t>(r);
}

inline std::int32_t clamp_byte(std::int32_t c) { return std::clamp(c, 0, 255); }

}  // namespace

// Depth starts at 0, the farthest value, because larger depths win: any first triangle with a
// depth of 0 or more passes. Calling this again on a used image resets both planes.
void make_rgba_image(RgbaImage& image, std::uint32_t width, std::uint32_t height, std::uint32_t fill) {
    const std::size_t n = static_cast<std::size_t>(width) * height;
    image.width = width;
    image.height = height;
    image.pixels.assign(n, fill);
    image.depth.assign(n, 0.0f);
}

// The target is drawn over, not cleared, so several calls can build up one picture. Textures are
// found by the triangle's whole TEX0 value. The returned counts cover this call alone.
RasterStats software_rasterize(RgbaImage& target, const std::vector<GsTriangle>& triangles,
                               const std::map<std::uint64_t, DecodedTexture>& textures,
                               const GsContext& context) {
    RasterStats stats{};
    const std::int32_t width = static_cast<std::int32_t>(target.width);
    const std::int32_t height = static_cast<std::int32_t>(target.height);
    // Both planes must hold width x height entries, as the pixel loop indexes them without further
    // checks.
    const bool has_area =
        width > 0 && height > 0 &&
        target.pixels.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) &&
        target.depth.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const double z_max = context.z_max;
    const std::int32_t fog[3] = {context.fog_color[0], context.fog_color[1], context.fog_color[2]};
    std::uint32_t* const pixels = target.pixels.data();
    float* const depth = target.depth.data();

    // Triangles come in long runs of one texture: remember the last look-up.
    std::uint64_t last_tex0 = 0;
    const DecodedTexture* last_texture = nullptr;
    // Needed beside last_tex0, whose initial value could equal a real TEX0 and would then skip the
    // first look-up.
    bool last_valid = false;

    for (const GsTriangle& tri : triangles) {
        ++stats[kRasterTriangles];
        const std::uint32_t prim = tri.prim;
        const bool iip = (prim & kPrimIip) != 0;
        const bool tme = (prim & kPrimTme) != 0;
        const bool fge = (prim & kPrimFge) != 0;
        const bool abe = (prim & kPrimAbe) != 0;
        const bool fst = (prim & kPrimFst) != 0;
        // With this bit 0 the texel's alpha is ignored and the vertex alpha goes on to the blend.
        const bool tcc = ((tri.tex0 >> 34) & 1) != 0;
        const std::uint32_t tfx = static_cast<std::uint32_t>((tri.tex0 >> 35) & 3);

        const DecodedTexture* texture = nullptr;
        if (tme) {
            if (!last_valid || last_tex0 != tri.tex0) {
                const auto it = textures.find(tri.tex0);
                // A texture that is absent or has no pixels is remembered as null too; its
                // triangles are drawn in vertex colours and counted as untextured.
                last_texture = (it != textures.end() && !it->second.pixels.empty()) ? &it->second : nullptr;
                last_tex0 = tri.tex0;
                last_valid = true;
            }
            texture = last_texture;
        }
        ++stats[texture ? kRasterTextured : kRasterUntextured];
        if (fge) ++stats[kRasterFogged];
        if (abe) ++stats[kRasterBlended];
        // Placed after the counters, so an image without area still yields the triangle
        // statistics.
        if (!has_area) continue;

        const GsVertex& v0 = tri.v[0];
        const GsVertex& v1 = tri.v[1];
        const GsVertex& v2 = tri.v[2];
        // Screen positions in double: the 12.4 coordinates and their products are exact there, so the
        // edge functions below are exact and a point on an edge is inside for both triangles sharing it.
        const double ox = context.offset_x, oy = context.offset_y;
        const double x0 = v0.x / 16.0 - ox, y0 = v0.y / 16.0 - oy;
        const double x1 = v1.x / 16.0 - ox, y1 = v1.y / 16.0 - oy;
        const double x2 = v2.x / 16.0 - ox, y2 = v2.y / 16.0 - oy;
        // Twice the signed area: (0,0), (4,0), (0,4) gives 16, and the opposite winding -16. Both
        // windings are drawn, as `side` turns the inside tests to match; a zero area is skipped,
        // since the weights divide by d.
        const double d = (y2 - y0) * (x1 - x0) - (y1 - y0) * (x2 - x0);
        if (d == 0.0) continue;
        const double side = d > 0.0 ? 1.0 : -1.0;

        // Pixels are sampled at whole coordinates: x from 2.25 to 5.5 covers columns 3 to 5.
        // Clamping to the image happens in double, before the conversion to int.
        const double col_lo = std::max(0.0, std::ceil(std::min({x0, x1, x2})));
        const double col_hi = std::min(static_cast<double>(width - 1), std::floor(std::max({x0, x1, x2})));
        const double row_lo = std::max(0.0, std::ceil(std::min({y0, y1, y2})));
        const double row_hi = std::min(static_cast<double>(height - 1), std::floor(std::max({y0, y1, y2})));
        if (col_lo > col_hi || row_lo > row_hi) continue;
        const std::int32_t px_lo = static_cast<std::int32_t>(col_lo),
                           px_hi = static_cast<std::int32_t>(col_hi);
        const std::int32_t py_lo = static_cast<std::int32_t>(row_lo),
                           py_hi = static_cast<std::int32_t>(row_hi);

        // Per-vertex depth values.
        double z[3];
        for (int k = 0; k < 3; ++k) {
            const GsVertex& v = tri.v[static_cast<std::size_t>(k)];
            if (context.q_depth) {
                // Q times q_scale, the median of Z / Q, lies on the same scale as Z, so the two
                // kinds of vertex can be mixed in one triangle and compared in one depth plane.
                if (v.z < static_cast<std::uint32_t>(context.z_threshold) && v.q > 0.0f)
                    z[k] = static_cast<double>(v.q * context.q_scale);
                else
                    z[k] = static_cast<double>(std::min(v.z, context.z_max));
            } else {
                z[k] = static_cast<double>(v.z);
            }
        }

        const std::int32_t tw = texture ? texture->width : 0;
        const std::int32_t th = texture ? texture->height : 0;
        const double twf = tw, thf = th;
        const std::uint32_t* const texels = texture ? texture->pixels.data() : nullptr;
        // A texture whose pixel list is shorter than its sides would index past it; wrap within what exists.
        const bool texels_whole =
            texture && tw > 0 && th > 0 &&
            texture->pixels.size() >= static_cast<std::size_t>(tw) * static_cast<std::size_t>(th);
        // The triangle's texel box: every point inside it samples a weighted mean of its vertices'
        // texel positions, but the weights' rounding can put a point on an edge a hair outside,
        // which on a texel's edge (a sprite that starts on one: a glyph of an atlas) would take
        // the texel beside it. Sampling points are kept inside; open when a Q is not positive.
        double box[4] = {-INFINITY, -INFINITY, INFINITY, INFINITY};
        if (texels_whole) {
            const bool positive = fst || (v0.q > 0.0f && v1.q > 0.0f && v2.q > 0.0f);
            if (positive) {
                double lo_u = INFINITY, lo_v = INFINITY, hi_u = -INFINITY, hi_v = -INFINITY;
                for (const GsVertex& v : tri.v) {
                    const double u = fst ? double(v.s) : double(v.s) / double(v.q) * twf;
                    const double t = fst ? double(v.t) : double(v.t) / double(v.q) * thf;
                    lo_u = std::min(lo_u, u), hi_u = std::max(hi_u, u);
                    lo_v = std::min(lo_v, t), hi_v = std::max(hi_v, t);
                }
                // A box that is not finite would spoil the clamp below, so it stays open.
                if (std::isfinite(lo_u) && std::isfinite(hi_u) && std::isfinite(lo_v) && std::isfinite(hi_v))
                    box[0] = lo_u, box[1] = lo_v, box[2] = hi_u, box[3] = hi_v;
            }
        }

        for (std::int32_t py = py_lo; py <= py_hi; ++py) {
            const double fy = py;
            std::uint32_t* const row =
                pixels + static_cast<std::size_t>(py) * static_cast<std::size_t>(width);
            float* const zrow = depth + static_cast<std::size_t>(py) * static_cast<std::size_t>(width);
            for (std::int32_t px = px_lo; px <= px_hi; ++px) {
                const double fx = px;
                // Each n is d times the weight of its vertex, so n0 equals d at v0. In the
                // triangle above, pixel (1,1) gives n0 = 8, n1 = 4 and n2 = 4, thus weights 0.5,
                // 0.25 and 0.25. Taking n2 as the remainder makes the three add up to d.
                const double n0 = (x1 - fx) * (y2 - fy) - (y1 - fy) * (x2 - fx);
                if (n0 * side < 0.0) continue;
                const double n1 = (y0 - fy) * (x2 - fx) - (x0 - fx) * (y2 - fy);
                if (n1 * side < 0.0) continue;
                const double n2 = d - n0 - n1;
                if (n2 * side < 0.0) continue;
                const double w0 = n0 / d, w1 = n1 / d, w2 = n2 / d;

                const float value = static_cast<float>(std::min(z_max, w0 * z[0] + w1 * z[1] + w2 * z[2]));
                // Larger is nearer, and an equal depth passes, so of two coplanar triangles the
                // later one is on top.
                if (!(zrow[px] <= value)) continue;

                std::int32_t c[3];
                std::int32_t a;
                if (iip) {
                    c[0] = static_cast<std::int32_t>(w0 * v0.r + w1 * v1.r + w2 * v2.r);
                    c[1] = static_cast<std::int32_t>(w0 * v0.g + w1 * v1.g + w2 * v2.g);
                    c[2] = static_cast<std::int32_t>(w0 * v0.b + w1 * v1.b + w2 * v2.b);
                    a = static_cast<std::int32_t>(w0 * v0.a + w1 * v1.a + w2 * v2.a);
                } else {
                    // Flat shading takes the last vertex's colour, as the GS does.
                    c[0] = v2.r;
                    c[1] = v2.g;
                    c[2] = v2.b;
                    a = v2.a;
                }

                if (texels_whole) {
                    double u = w0 * v0.s + w1 * v1.s + w2 * v2.s;
                    double v = w0 * v0.t + w1 * v1.t + w2 * v2.t;
                    // S, T and Q are each linear on the screen, their quotients are not; dividing
                    // per pixel gives the perspective-correct position. With FST set the
                    // coordinates are already in texels.
                    if (!fst) {
                        const double q = w0 * v0.q + w1 * v1.q + w2 * v2.q;
                        u = u / q * twf;
                        v = v / q * thf;
                    }
                    u = std::min(std::max(u, box[0]), box[2]);
                    v = std::min(std::max(v, box[1]), box[3]);
                    // The mask wraps by repeating, for sides that are powers of two: -1 in a width
                    // of 64 becomes 63. Its result is never above the side less one, which keeps
                    // the index inside the pixel list.
                    const std::uint32_t iu =
                        static_cast<std::uint32_t>(floor_to_int(u)) & static_cast<std::uint32_t>(tw - 1);
                    const std::uint32_t iv =
                        static_cast<std::uint32_t>(floor_to_int(v)) & static_cast<std::uint32_t>(th - 1);
                    const std::uint32_t texel = texels[iv * static_cast<std::uint32_t>(tw) + iu];
                    const std::int32_t t[3] = {static_cast<std::int32_t>(texel & 0xFF),
                                               static_cast<std::int32_t>((texel >> 8) & 0xFF),
                                               static_cast<std::int32_t>((texel >> 16) & 0xFF)};
                    const std::int32_t texel_alpha = static_cast<std::int32_t>(texel >> 24);
                    // Back from 0..255 to the GS scale, where 128 stands for 1.0: 200 becomes 100.
                    // 255 is handled apart because halving it would give 127, not quite opaque.
                    const std::int32_t ta = texel_alpha == 255 ? 128 : texel_alpha / 2;
                    if (tfx == kModulate) {
                        // 128 is the neutral factor: 200 x 128 >> 7 stays 200, while 200 x 200 >>
                        // 7 is 312 and saturates at 255.
                        for (int k = 0; k < 3; ++k) c[k] = std::min(255, (c[k] * t[k]) >> 7);
                        if (tcc) a = std::min(255, (a * ta) >> 7);
                    } else if (tfx == kDecal) {
                        for (int k = 0; k < 3; ++k) c[k] = t[k];
                        if (tcc) a = ta;
                    } else {
                        // Functions 2 and 3 share the colour formula, which adds the vertex alpha;
                        // it must run before the next line replaces `a`. They differ in alpha: 2
                        // adds the texel's, 3 takes it alone.
                        for (int k = 0; k < 3; ++k) c[k] = std::min(255, ((c[k] * t[k]) >> 7) + a);
                        if (tcc) a = tfx == kHighlight ? std::min(255, a + ta) : ta;
                    }
                }

                if (fge) {
                    // F is 255 for no fog and 0 for full fog. Colour 200 against fog 139 at F =
                    // 128 gives (25600 + 17653) >> 8 = 168. Fogging before the blend leaves the
                    // pixels already in the image unfogged by this triangle.
                    const std::int32_t f = static_cast<std::int32_t>(w0 * v0.f + w1 * v1.f + w2 * v2.f);
                    for (int k = 0; k < 3; ++k) c[k] = (c[k] * f + fog[k] * (255 - f)) >> 8;
                }

                if (abe) {
                    const std::uint32_t old = row[px];
                    for (int k = 0; k < 3; ++k) {
                        const std::int32_t dst = static_cast<std::int32_t>((old >> (8 * k)) & 0xFF);
                        // Alpha 128 replaces the old colour and 64 goes halfway: 200 over 100
                        // gives 150. Above 128 it overshoots, 255 giving 299 here, hence the
                        // clamp.
                        c[k] = clamp_byte(dst + ((a * (c[k] - dst)) >> 7));
                    }
                }

                // Red is the lowest byte. The stored alpha is always 255; `a` serves only the
                // steps above.
                row[px] = static_cast<std::uint32_t>(clamp_byte(c[0])) |
                          (static_cast<std::uint32_t>(clamp_byte(c[1])) << 8) |
                          (static_cast<std::uint32_t>(clamp_byte(c[2])) << 16) | 0xFF000000u;
                // Blended pixels write depth too, so a translucent triangle hides farther ones
                // drawn after it.
                zrow[px] = value;
                // Counts writes, so a pixel drawn over three times adds three.
                ++stats[kRasterPixels];
            }
        }
    }
    return stats;
}

}  // namespace mr
