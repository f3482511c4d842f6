/*
 * Turns the primitives of a 2D layer into vertices and works out the batches, write masks and
 * pixel rectangles needed to draw them. build_layer_vertices comes first: it gives primitive i the
 * vertices from 3 * i and a clamp flag, then appends quads for shifted lines.
 * append_destination_alpha_marks reads those vertices and flags and adds its own quads behind
 * them, so existing indices stay valid. The clamp flag also takes part in layer_batch_continues
 * and narrows the rectangle of layer_scissor. Positions are in base pixels with the side column
 * already added, while scissors and boxes are in scaled target pixels.
 */
#include "game/gfx/layer_draw.hpp"

#include "game/gfx/gs_2d_layer.hpp"
#include "game/gfx/gs_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace mr {
namespace {

// A vertex closer than this to a screen edge (base pixels) touches it.
constexpr float kEdgeReach = 0.5f;

// The attributes that a moved vertex takes from the plane of its triangle: depth, S, T, Q and fog,
// and with Gouraud shading the colour.
void replane_vertex(const std::array<VSIn, 3>& original, VSIn& moved, bool gouraud) {
    // Solves for the weights of the three corners at the moved position. They may leave 0 to 1,
    // which extrapolates: for corners (0,0), (10,0), (0,10) and the point (-5,0), the weights are
    // 1.5, -0.5 and 0. The divisor d is twice the signed area, so the caller must rule out flat
    // triangles.
    const double x0 = original[0].pos[0], y0 = original[0].pos[1];
    const double x1 = original[1].pos[0], y1 = original[1].pos[1];
    const double x2 = original[2].pos[0], y2 = original[2].pos[1];
    const double d = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    const double px = moved.pos[0], py = moved.pos[1];
    const double w1 = ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) / d;
    const double w2 = ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) / d;
    const double w0 = 1.0 - w1 - w2;
    auto plane = [&](auto attribute) {
        return static_cast<float>(w0 * attribute(original[0]) + w1 * attribute(original[1]) +
                                  w2 * attribute(original[2]));
    };
    moved.depth = plane([](const VSIn& v) { return v.depth; });
    moved.fog = plane([](const VSIn& v) { return v.fog; });
    for (std::size_t c = 0; c < 3; ++c) moved.stq[c] = plane([c](const VSIn& v) { return v.stq[c]; });
    // With flat shading all three vertices already carry the same colour, so there is nothing to
    // recompute.
    if (gouraud)
        for (std::size_t c = 0; c < 4; ++c) moved.col[c] = plane([c](const VSIn& v) { return v.col[c]; });
}

// Converts one ordinary primitive; returns its clamp flag.
bool convert_prim(const LayerPrim& p, std::span<const DecodedTexture> textures, const GsContext& context,
                  const LayerDrawSizes& sizes, LayerDrawMode mode, VSIn* out) {
    const bool tme = (p.prim & kPrimTme) != 0;
    const bool frame_buffer = p.texture == kFrameBufferTexture;
    // A negative index other than kFrameBufferTexture leaves the primitive untextured, even with
    // texture mapping on.
    const bool textured = tme && (p.texture >= 0 || frame_buffer);
    if (textured && p.texture >= 0 && static_cast<std::size_t>(p.texture) >= textures.size()) {
        // Three identical vertices cover no area, so an index outside the texture list draws
        // nothing while the primitive keeps its place in the vertex array.
        out[0] = out[1] = out[2] = VSIn{};
        return false;
    }
    const DecodedTexture* texture = textured && p.texture >= 0 ? &textures[static_cast<std::size_t>(p.texture)]
                                                               : nullptr;
    const bool game_frame = !mode.mission_view;
    const bool iip = (p.prim & kPrimIip) != 0;
    const bool fst = (p.prim & kPrimFst) != 0;
    const float side = static_cast<float>(sizes.side);
    const float game = static_cast<float>(sizes.game_width);

    const std::uint32_t flags =
        shader_flags(textured, (p.prim & kPrimFge) != 0, (p.prim & kPrimAbe) != 0,
                     !frame_buffer && ((p.tex0 >> 34) & 1) != 0, static_cast<std::uint32_t>((p.tex0 >> 35) & 3), p.test);

    std::array<VSIn, 3> v;
    for (std::size_t k = 0; k < 3; ++k) {
        const GsVertex& g = p.v[k];
        // Without Gouraud shading the last vertex gives the colour of the whole primitive.
        const GsVertex& c = iip ? g : p.v[2];
        VSIn& o = v[k];
        // Coordinates have four fraction bits: 1608 is 100.5 before the offset is subtracted.
        o.pos[0] = static_cast<float>(g.x) / 16.0f - context.offset_x;
        o.pos[1] = static_cast<float>(g.y) / 16.0f - context.offset_y;
        // Larger z becomes smaller depth: 16384 gives 0.75. The game frame does not use z and
        // stays at 0.
        o.depth = game_frame ? 0.0f
                             : 1.0f - static_cast<float>(std::min(g.z, context.z_max)) / 65536.0f;
        o.stq = {g.s, g.t, g.q};
        if (texture != nullptr && fst) {
            // UV coordinates count texels, so they are divided by the texture size, and Q becomes
            // 1 to make the later division by Q harmless.
            o.stq = {g.s / static_cast<float>(texture->width), g.t / static_cast<float>(texture->height), 1.0f};
        } else if (textured && frame_buffer) {
            const float base_w = static_cast<float>(sizes.base_width);
            if (fst) {
                // Texel positions of the game frame, which lies one side column in.
                o.stq = {(g.s + side) / base_w, g.t / static_cast<float>(sizes.base_height), 1.0f};
            } else {
                // The side offset is multiplied by Q because S is divided by Q later: the result
                // is (game * S/Q + side) / base_w. With game 512, side 64 and base 640, S/Q of 0.5
                // stays at 0.5.
                o.stq[0] = (game * g.s + g.q * side) / base_w;
            }
        }
        o.col = {float(c.r), float(c.g), float(c.b), float(c.a)};
        o.fog = g.f;
        o.flags = flags;
    }

    bool stretched = false;
    // Primitives that reach the edge of the game picture are widened over the side columns.
    // Textured ones qualify only in game or in the first slice, and copies of the frame buffer
    // never do.
    if (game_frame && sizes.side > 0 && !frame_buffer && (!textured || sizes.in_game || mode.first_slice)) {
        bool left = false, right = false;
        for (const VSIn& o : v) {
            left = left || o.pos[0] <= kEdgeReach;
            right = right || o.pos[0] >= game - kEdgeReach;
        }
        const double area2 =
            (static_cast<double>(v[1].pos[0]) - v[0].pos[0]) * (static_cast<double>(v[2].pos[1]) - v[0].pos[1]) -
            (static_cast<double>(v[2].pos[0]) - v[0].pos[0]) * (static_cast<double>(v[1].pos[1]) - v[0].pos[1]);
        // In the first slice touching one edge is enough; otherwise the triangle must reach both.
        // The area test keeps replane_vertex from dividing by almost zero.
        const bool touches = mode.first_slice ? (left || right) : (left && right);
        if (touches && std::fabs(area2) > 1e-6) {
            stretched = true;
            // The plane must come from the unmoved corners; reading v here would let the first
            // moved vertex distort the attributes of the next.
            const std::array<VSIn, 3> original = v;
            for (VSIn& o : v) {
                if (o.pos[0] <= kEdgeReach) {
                    // With game 512 and side 64, the edges 0 and 512 become -64 and 576, which the
                    // final shift by side turns into 0 and 640.
                    o.pos[0] = -side;
                    replane_vertex(original, o, iip);
                } else if (o.pos[0] >= game - kEdgeReach) {
                    o.pos[0] = game + side;
                    replane_vertex(original, o, iip);
                }
            }
        }
    }

    // Must follow the stretching, which changes the texture coordinates.
    if (textured) set_texel_box(v);
    for (std::size_t k = 0; k < 3; ++k) {
        v[k].pos[0] += side;
        out[k] = v[k];
    }
    // True for a game frame primitive that was neither placed nor stretched: layer_scissor then
    // keeps it out of the side columns.
    return sizes.side > 0 && game_frame && p.placed == 0 && !stretched && !frame_buffer;
}

}  // namespace

// Appends a textured rectangle as two triangles, six vertices in all. Source edges are given in
// texels and divided by the texture size here.
void push_sprite_quad(std::vector<VSIn>& vertices, float x0, float y0, float x1, float y1, float left,
                      float top, float right, float bottom, float texture_width, float texture_height) {
    auto corner = [&](float x, float y, float tx, float ty) {
        VSIn o;
        o.pos = {x, y};
        o.depth = 0.0f;
        o.stq = {tx / texture_width, ty / texture_height, 1.0f};
        o.col = {128.0f, 128.0f, 128.0f, 128.0f};
        o.fog = 0.0f;
        o.flags = shader_flags(true, false, false, true, 1, 0);  // DECAL with the texture's alpha
        vertices.push_back(o);
    };
    corner(x0, y0, left, top);
    corner(x1, y0, right, top);
    corner(x0, y1, left, bottom);
    corner(x1, y0, right, top);
    corner(x1, y1, right, bottom);
    corner(x0, y1, left, bottom);
    // Taken only after all six vertices are added, since push_back may move the storage and leave
    // an earlier span dangling.
    const std::span<VSIn> quad = std::span<VSIn>(vertices).last(6);
    set_texel_box(quad.first<3>());
    set_texel_box(quad.last<3>());
}

void build_layer_vertices(std::span<const LayerPrim> prims, std::span<const DecodedTexture> textures,
                          const GsContext& context, const LayerDrawSizes& sizes, LayerDrawMode mode,
                          std::span<const LineShiftRecord> records, LayerVertices& out) {
    // Sized before the loop so that the pointer into it stays valid, and so that vertex 3 * i
    // belongs to primitive i even when that primitive is skipped.
    out.vertices.resize(prims.size() * 3);
    out.clamp.assign(prims.size(), 0);
    out.line_shifts.clear();
    for (std::size_t i = 0; i < prims.size(); ++i) {
        VSIn* v = &out.vertices[3 * i];
        // Raster primitives keep an empty triangle and a clamp flag of 0 to hold their place.
        if (prims[i].raster >= 0) {
            v[0] = v[1] = v[2] = VSIn{};
            continue;
        }
        out.clamp[i] = convert_prim(prims[i], textures, context, sizes, mode, v) ? 1 : 0;
    }
    if (mode.mission_view) return;

    const float side = static_cast<float>(sizes.side);
    const float base_w = static_cast<float>(sizes.base_width);
    const float base_h = static_cast<float>(sizes.base_height);
    for (const LineShiftRecord& r : records) {
        LineShiftDraw draw;
        draw.first_sprite_vertex = out.vertices.size();
        // The shortest array limits the loop, so each index is valid in all of them; a negative
        // height counts as no lines.
        const std::size_t lines =
            std::min({static_cast<std::size_t>(std::max(r.height, 0)), r.source_x.size(), r.source_line.size(),
                      r.destination_x.size(), r.line_width.size()});
        for (std::size_t j = 0; j < lines; ++j) {
            const float width = r.line_width[j];
            if (width <= 0 || r.source_line[j] < 0) continue;
            const float x0 = static_cast<float>(r.destination_x[j]) + side;
            // The half texel aims at a texel's centre: with side 64, source 12 and destination 10,
            // the vertex at 74 samples 76.5, the middle of texel 76.
            const float sx = static_cast<float>(r.source_x[j]) + side + 0.5f;
            const float sy = static_cast<float>(r.source_line[j]) + 0.5f;
            const float y = static_cast<float>(j);
            push_sprite_quad(out.vertices, x0, y, x0 + width, y + 1.0f, sx, sy, sx + width, sy + 1.0f, base_w,
                             base_h);
            ++draw.sprite_count;
        }
        // One more quad covers the record's whole area, with source and destination at the same
        // place. It is added even when every line was skipped.
        draw.quad_vertex = out.vertices.size();
        const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
        push_sprite_quad(out.vertices, side, 0.0f, side + w, h, side + 0.5f, 0.5f, side + w + 0.5f, h + 0.5f,
                         base_w, base_h);
        out.line_shifts.push_back(draw);
    }
}

// Tells whether next can share a draw with the batch that first opened. Comparison is with the
// first primitive, which must not be a raster one, as that is not checked here.
bool layer_batch_continues(const LayerPrim& first, bool first_clamp, const LayerPrim& next, bool next_clamp,
                           bool mission_view) {
    if (next.raster >= 0) return false;
    if (next.texture != first.texture) return false;
    if ((next.prim & kPrimAbe) != (first.prim & kPrimAbe)) return false;
    if (next.alpha != first.alpha || next.scissor != first.scissor || next.shift_x != first.shift_x) return false;
    if (next.box_valid != first.box_valid) return false;
    // Boxes are compared only when valid, so leftover values in unused ones do not split a batch.
    if (first.box_valid && next.box != first.box) return false;
    if (next_clamp != first_clamp) return false;
    if (next.fbmsk != first.fbmsk) return false;
    // Only the destination alpha bits matter here; convert_prim passes the test register to the
    // vertex flags, which may differ within a batch.
    if ((next.test & (kTestDate | kTestDatm)) != (first.test & (kTestDate | kTestDatm))) return false;
    if (mission_view && (next.tex1 & kTex1Mmag) != (first.tex1 & kTex1Mmag)) return false;
    return true;
}

std::uint8_t frame_write_channels(std::uint32_t fbmsk) {
    std::uint8_t channels = 0;
    // A channel is closed only when its whole mask byte is 0xFF; a partly masked one counts as
    // written. 0xFF000000 gives 7, the three lowest channels.
    for (std::uint32_t c = 0; c < 4; ++c)
        if (((fbmsk >> (8 * c)) & 0xFF) != 0xFF) channels |= static_cast<std::uint8_t>(1u << c);
    return channels;
}

// Alpha is written only for the exact kAlphaOnlyMask value; other masks are reduced to the colour
// channels.
std::uint8_t layer_write_mask(std::uint32_t fbmsk) {
    if (fbmsk == kAlphaOnlyMask) return kWriteAlpha;
    return frame_write_channels(fbmsk) & kWriteColour;
}

// For each batch with the destination alpha test, records a pixel box around it and appends a quad
// covering that box. Outside the mission view the result is empty. The vertices must still be laid
// out three per primitive from index 0.
std::vector<DestinationAlphaMark> append_destination_alpha_marks(std::span<const LayerPrim> prims,
                                                                 std::span<const std::uint8_t> clamp,
                                                                 const LayerDrawSizes& sizes, bool mission_view,
                                                                 std::vector<VSIn>& vertices) {
    std::vector<DestinationAlphaMark> marks;
    if (!mission_view) return marks;
    const std::size_t n = prims.size();
    const auto target_w = static_cast<double>(sizes.target_width());
    const auto target_h = static_cast<double>(sizes.target_height());
    const auto scale = static_cast<double>(sizes.scale);
    std::size_t i = 0;
    while (i < n) {
        const LayerPrim& p = prims[i];
        if (p.raster >= 0) {
            ++i;
            continue;
        }
        // Since first_prim names the start of a batch, the marks fit only a drawing loop that
        // splits batches by this same rule.
        std::size_t end = i + 1;
        while (end < n && layer_batch_continues(p, clamp[i] != 0, prims[end], clamp[end] != 0, true)) ++end;
        if ((p.test & kTestDate) != 0) {
            // NaN positions lose every comparison and leave the bounds alone. If all are NaN, the
            // infinities clamp to an empty box and no mark is made.
            double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
            for (std::size_t k = 3 * i; k < 3 * end; ++k) {
                // A vertex at base position x lies on the target's pixel centre (x + 0.5) x scale - 0.5.
                const double x = (vertices[k].pos[0] + 0.5) * scale;
                const double y = (vertices[k].pos[1] + 0.5) * scale;
                min_x = std::min(min_x, x);
                min_y = std::min(min_y, y);
                max_x = std::max(max_x, x);
                max_y = std::max(max_y, y);
            }
            auto clamp_to = [](double value, double limit) {
                if (!(value > 0.0)) return 0;  // NaN too
                return static_cast<std::int32_t>(std::min(value, limit));
            };
            PixelRect r;
            // The box has a margin and exclusive right and bottom edges: x from 10.3 to 20.2 gives
            // 9 to 23.
            r.left = clamp_to(std::floor(min_x) - 1.0, target_w);
            r.top = clamp_to(std::floor(min_y) - 1.0, target_h);
            r.right = clamp_to(std::ceil(max_x) + 2.0, target_w);
            r.bottom = clamp_to(std::ceil(max_y) + 2.0, target_h);
            if (r.right > r.left && r.bottom > r.top) {
                DestinationAlphaMark mark;
                mark.first_prim = i;
                mark.box = r;
                mark.quad_vertex = vertices.size();
                // Edges on the box's pixel edges: each pixel centre samples its own texel's centre.
                const auto base = [&](std::int32_t pixel) { return static_cast<float>(pixel / scale - 0.5); };
                // At scale 2, pixel edge 10 becomes base position 4.5, and (4.5 + 0.5) x 2 leads
                // back to 10.
                push_sprite_quad(vertices, base(r.left), base(r.top), base(r.right), base(r.bottom),
                                 static_cast<float>(r.left), static_cast<float>(r.top),
                                 static_cast<float>(r.right), static_cast<float>(r.bottom),
                                 static_cast<float>(target_w), static_cast<float>(target_h));
                marks.push_back(mark);
            }
        }
        i = end;
    }
    return marks;
}

// Rectangle in target pixels, right and bottom exclusive, from the primitive's own box if valid,
// otherwise from its GS scissor. The clamp is applied last, so it limits both.
PixelRect layer_scissor(const LayerPrim& prim, bool clamp, const LayerDrawSizes& sizes) {
    const std::int32_t side = static_cast<std::int32_t>(sizes.side);
    const std::int32_t game = static_cast<std::int32_t>(sizes.game_width);
    const std::int32_t scale = static_cast<std::int32_t>(sizes.scale);
    PixelRect r;
    if (prim.box_valid) {
        r.left = std::max(0, (prim.box[0] + side) * scale);
        r.top = std::max<std::int32_t>(0, prim.box[1]) * scale;
        // Right and bottom are kept at or beyond left and top, so an inverted box becomes empty
        // rather than negative.
        r.right = std::max(r.left, (prim.box[2] + side) * scale);
        r.bottom = std::max(r.top, std::max<std::int32_t>(0, prim.box[3]) * scale);
    } else {
        std::int32_t x0 = static_cast<std::int32_t>(prim.scissor & 0x7FF);
        // The register holds the last pixel included, hence the added one.
        std::int32_t x1 = static_cast<std::int32_t>((prim.scissor >> 16) & 0x7FF) + 1;
        const std::int32_t y0 = static_cast<std::int32_t>((prim.scissor >> 32) & 0x7FF);
        const std::int32_t y1 = static_cast<std::int32_t>((prim.scissor >> 48) & 0x7FF) + 1;
        // A scissor over the whole game width opens the side columns too: with game 512, side 64
        // and scale 2 it spans 0 to 1280. It also ignores shift_x, which would uncover one side.
        const bool full_width = side > 0 && x0 == 0 && x1 >= game;
        if (full_width) {
            x0 = -side;
            x1 = game + side;
        }
        r = {(x0 + side) * scale, y0 * scale, (x1 + side) * scale, y1 * scale};
        if (prim.shift_x != 0 && !full_width) {
            r.left += prim.shift_x * scale;
            r.right += prim.shift_x * scale;
        }
    }
    if (clamp) {
        // With those same sizes the limits are 128 and 1152. A rectangle wholly outside them ends
        // up with no width.
        r.left = std::max(r.left, side * scale);
        r.right = std::max(r.left, std::min(r.right, (game + side) * scale));
    }
    return r;
}

// Finds the part of the target that these vertices read through their texture coordinates; returns
// nothing for an empty list or a box without area.
std::optional<PixelRect> frame_copy_box(std::span<const VSIn> vertices, std::uint32_t target_width,
                                        std::uint32_t target_height) {
    if (vertices.empty()) return std::nullopt;
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (const VSIn& v : vertices) {
        // A zero Q is taken as 1 to avoid dividing by zero.
        const double q = v.stq[2] == 0.0f ? 1.0 : static_cast<double>(v.stq[2]);
        const double x = v.stq[0] / q * target_width;
        const double y = v.stq[1] / q * target_height;
        min_x = std::min(min_x, x);
        min_y = std::min(min_y, y);
        max_x = std::max(max_x, x);
        max_y = std::max(max_y, y);
    }
    auto clamp_to = [](double value, std::uint32_t limit) {
        if (!(value > 0.0)) return 0;  // NaN too
        // Limited before the cast, because converting a double outside the integer range is
        // undefined.
        return static_cast<std::int32_t>(std::min(value, static_cast<double>(limit)));
    };
    PixelRect r;
    // With a width of 640, coordinates from 0.25 to 0.5 cover 160 to 320 and give a box from 159
    // to 322.
    r.left = clamp_to(std::floor(min_x) - 1.0, target_width);
    r.top = clamp_to(std::floor(min_y) - 1.0, target_height);
    r.right = clamp_to(std::ceil(max_x) + 2.0, target_width);
    r.bottom = clamp_to(std::ceil(max_y) + 2.0, target_height);
    if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
    return r;
}

}  // namespace mr
