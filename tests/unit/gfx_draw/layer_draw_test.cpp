/*
 * Checks how GS layer primitives become shader vertices, scissor rectangles, batches and
 * frame-buffer copies, by feeding in small hand-built lists and comparing the numbers that come
 * out. A vertex test fills a primitive list, runs build_layer_vertices and reads the result by
 * position: primitive i owns vertices 3i to 3i + 2 and clamp entry i, and line-shift quads follow
 * after all primitives. The later tests cover the steps around it: scissoring, batch breaks, the
 * area to copy from the frame, channel masks and marking quads. Many expected values come from a
 * 640-pixel game area centred in an 854-pixel wide target.
 */
#include "game/gfx/layer_draw.hpp"
#include "game/gfx/gs_fields.hpp"

#include "tests/support/layer_prim_builder.hpp"

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include <vector>

namespace mr {
namespace {

using test::add_layer_rect;
using test::LayerLook;

// 640 game pixels plus 107 on either side give the base width of 854. An x that is not stretched
// therefore comes out as x + 107, and the game area runs from 107 to 747.
LayerDrawSizes wide_sizes(std::uint32_t scale = 1) {
    LayerDrawSizes s;
    s.side = 107;
    s.base_width = 640 + 2 * 107;
    s.scale = scale;
    return s;
}

// Inputs and output of one conversion, kept together so a test can alter a primitive and build
// again. A second build replaces the contents of out rather than adding to them, which the
// flat-shading check relies on when it reads vertex 1 again.
struct Built {
    std::vector<LayerPrim> prims;
    std::vector<DecodedTexture> textures;
    LayerVertices out;
};

// Converts under a default GsContext, the same one the tests hand to the rectangle builder. The
// two must agree, or positions would not come back as the pixels the test wrote down.
void build(Built& b, const LayerDrawSizes& sizes, LayerDrawMode mode = {},
           const std::vector<LineShiftRecord>& records = {}) {
    build_layer_vertices(b.prims, b.textures, GsContext{}, sizes, mode, records, b.out);
}

// prim counts triangles, not rectangles: add_layer_rect appends two of them, so the extent of a
// rectangle is taken over both of its primitives.
float min_x(const LayerVertices& out, std::size_t prim) {
    return std::min({out.vertices[3 * prim].pos[0], out.vertices[3 * prim + 1].pos[0], out.vertices[3 * prim + 2].pos[0]});
}
float max_x(const LayerVertices& out, std::size_t prim) {
    return std::max({out.vertices[3 * prim].pos[0], out.vertices[3 * prim + 1].pos[0], out.vertices[3 * prim + 2].pos[0]});
}

TEST(LayerVertices, FourThreeKeepsPositionsAndNeverClamps) {
    Built b;
    add_layer_rect(b.prims, GsContext{}, 0, 0, 640, 448);
    add_layer_rect(b.prims, GsContext{}, 10.5f, 20, 30, 40);
    build(b, LayerDrawSizes{});
    ASSERT_EQ(b.out.vertices.size(), 12u);
    EXPECT_FLOAT_EQ(b.out.vertices[0].pos[0], 0.0f);
    EXPECT_FLOAT_EQ(b.out.vertices[1].pos[0], 640.0f);
    EXPECT_FLOAT_EQ(b.out.vertices[6].pos[0], 10.5f);
    EXPECT_FLOAT_EQ(b.out.vertices[6].pos[1], 20.0f);
    for (std::uint8_t c : b.out.clamp) EXPECT_EQ(c, 0);
    EXPECT_EQ(b.out.vertices[0].depth, 0.0f);
}

// The wide view's stretching: which primitives reach into the side columns.
TEST(LayerVertices, StretchRules) {
    // Three facts decide the outcome: which edges the primitive touches (0 or 640), whether it is
    // textured, and whether it is in the first slice. Touching one edge stretches that edge in the
    // first slice only. Touching both stretches an untextured primitive regardless, but a textured
    // one needs the game or the first slice.
    struct Case {
        const char* what;
        float x0, x1;
        bool textured, in_game, first_slice;
        bool stretched_left, stretched_right;
    };
    const Case cases[] = {
        {"full-width fade", 0, 640, false, false, false, true, true},
        {"full-width fade, first slice", 0, 640, false, false, true, true, true},
        {"bar at the left edge", 0, 200, false, false, false, false, false},
        {"bar at the left edge, first slice", 0, 200, false, false, true, true, false},
        {"bar at the right edge, first slice", 500, 640, false, false, true, false, true},
        {"full-width texture in the front end", 0, 640, true, false, false, false, false},
        {"full-width texture in game", 0, 640, true, true, false, true, true},
        {"full-width texture, first slice", 0, 640, true, false, true, true, true},
        {"inner box", 100, 540, false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built b;
        // The textured cases use index 0, so that entry has to exist; an index past the end of the
        // list leaves the vertices blank and every extent at 0.
        b.textures.resize(1);
        b.textures[0].width = b.textures[0].height = 16;
        LayerLook look;
        if (c.textured) {
            look.prim |= test::kPrimTmeBit | test::kPrimFstBit;
            look.texture = 0;
            look.u1 = look.v1 = 16;
        }
        add_layer_rect(b.prims, GsContext{}, c.x0, 0, c.x1, 448, look);
        LayerDrawSizes sizes = wide_sizes();
        sizes.in_game = c.in_game;
        // The first mode field selects the mission view and has to stay false here, because that
        // view applies none of the stretching.
        build(b, sizes, LayerDrawMode{false, c.first_slice});
        const float left = std::min(min_x(b.out, 0), min_x(b.out, 1));
        const float right = std::max(max_x(b.out, 0), max_x(b.out, 1));
        // A stretched edge lands on the border of the target, any other edge only moves by the
        // side. The bar from 0 to 200 in the first slice gives left 0 and right 200 + 107 = 307.
        EXPECT_FLOAT_EQ(left, c.stretched_left ? 0.0f : c.x0 + 107);
        EXPECT_FLOAT_EQ(right, c.stretched_right ? 854.0f : c.x1 + 107);
        // One stretched edge is enough to lift the clamp: a bar that now starts at 0 would lose
        // its new part if it were still cut at 107.
        const bool stretched = c.stretched_left || c.stretched_right;
        // Only primitives that were not stretched (nor placed) are kept inside the game area.
        EXPECT_EQ(b.out.clamp[0] != 0, !stretched);
    }
}

// Moving a vertex outward must leave the picture inside the game area as it was, so colour,
// texture coordinates and fog are extended along the plane through the three vertices. Target x 0
// is game x -107 and target x 854 is game x 747, and the expected values are the ramps evaluated
// there.
TEST(LayerVertices, StretchedVertexTakesTheTrianglesPlane) {
    // A Gouraud ramp over the whole width: red 0 at x = 0, 128 at x = 640; texture S likewise 0..1.
    Built b;
    LayerLook look;
    look.prim = 3 | test::kPrimIipBit;
    // Each vertex is given as x, y, S, T. The third one is at x = 0 like the first and gets the
    // same red and fog, so those ramps depend on x alone.
    LayerPrim p = test::layer_triangle(GsContext{}, look, 0, 0, 0, 0, 640, 0, 1, 0, 0, 448, 0, 1);
    p.v[0].r = 0;
    p.v[1].r = 128;
    p.v[2].r = 0;
    p.v[0].f = 255;
    p.v[1].f = 127;
    p.v[2].f = 255;
    b.prims.push_back(p);
    build(b, wide_sizes());
    const VSIn& left = b.out.vertices[0];
    const VSIn& right = b.out.vertices[1];
    EXPECT_FLOAT_EQ(left.pos[0], 0.0f);
    EXPECT_FLOAT_EQ(right.pos[0], 854.0f);
    // The extended colour is not cut to the range of a byte: red becomes -21.4 on the left and
    // 149.4 on the right. Clamping it at the vertex would change the slope across the game area.
    EXPECT_NEAR(left.col[0], -107.0f * 128.0f / 640.0f, 1e-3);
    EXPECT_NEAR(right.col[0], 747.0f * 128.0f / 640.0f, 1e-3);
    EXPECT_NEAR(left.stq[0], -107.0f / 640.0f, 1e-6);
    EXPECT_NEAR(right.stq[0], 747.0f / 640.0f, 1e-6);
    // Fog drops by 128 over 640 pixels, so at game x 747 it is 255 - 149.4 = 105.6.
    EXPECT_NEAR(right.fog, 255.0f - 128.0f * 747.0f / 640.0f, 1e-3);
    EXPECT_EQ(b.out.clamp[0], 0);

    // Flat shading keeps the third vertex's colour on every vertex, moved or not.
    b.prims[0].prim = 3;
    build(b, wide_sizes());
    // Vertex 1 holds red 128 itself, so a 0 here shows that the third vertex's colour was taken
    // and that no ramp was extended.
    EXPECT_FLOAT_EQ(b.out.vertices[1].col[0], 0.0f);
}

TEST(LayerVertices, DegenerateOrPlacedPrimitiveIsNotStretched) {
    Built b;
    LayerLook look;
    // All three points lie on y = 10, so the area is zero and there is no plane to extend.
    // Although it touches both edges, the primitive only moves by the side, to 107 and 747, and
    // stays clamped.
    b.prims.push_back(test::layer_triangle(GsContext{}, look, 0, 10, 0, 0, 640, 10, 0, 0, 320, 10, 0, 0));
    add_layer_rect(b.prims, GsContext{}, 0, 0, 640, 448);
    b.prims[1].placed = 1;
    build(b, wide_sizes());
    EXPECT_FLOAT_EQ(min_x(b.out, 0), 107.0f);
    EXPECT_FLOAT_EQ(max_x(b.out, 0), 747.0f);
    EXPECT_EQ(b.out.clamp[0], 1);
    // Placed: stretched like any other (its place is its own) but never clamped.
    EXPECT_FLOAT_EQ(min_x(b.out, 1), 0.0f);
    EXPECT_EQ(b.out.clamp[1], 0);
}

TEST(LayerVertices, TexturesFlagsAndMarkers) {
    Built b;
    b.textures.resize(1);
    b.textures[0].width = 32;
    b.textures[0].height = 8;
    const std::uint64_t tex0 = (1ull << 34) | (2ull << 35);  // TCC, HIGHLIGHT
    LayerLook textured;
    textured.prim = 3 | test::kPrimTmeBit | test::kPrimFstBit | test::kPrimFgeBit | test::kPrimAbeBit;
    textured.tex0 = tex0;
    textured.texture = 0;
    textured.u1 = 32;
    textured.v1 = 8;
    textured.test = 1 | (5u << 1) | (0x40u << 4) | (1u << 12);  // ATE, GEQUAL, AREF 0x40, FB_ONLY
    add_layer_rect(b.prims, GsContext{}, 0, 0, 64, 16, textured);  // prims 0, 1
    // Index 5 with a single decoded texture: nothing can be sampled, so these two primitives are
    // expected to come out blank.
    LayerLook past = textured;
    past.texture = 5;
    add_layer_rect(b.prims, GsContext{}, 0, 0, 64, 16, past);  // prims 2, 3
    LayerLook frame = textured;
    // The value -3 makes the frame buffer the texture, unlike an index into the texture list. FST
    // is left out, so S, T and Q count as given.
    frame.texture = -3;
    frame.prim = 3 | test::kPrimTmeBit;
    b.prims.push_back(test::layer_triangle(GsContext{}, frame, 0, 0, 0.5f, 0.25f, 10, 0, 0.5f, 0.25f, 0, 10, 0.5f,
                                           0.25f));  // prim 4
    // With Q at 1, adding a plain 107 to S would give the same result as adding Q times 107; a Q
    // of 2 tells the two apart.
    b.prims.back().v[0].q = 2.0f;
    LayerLook untextured;
    untextured.prim = 3 | test::kPrimTmeBit;  // TME with no texture: drawn untextured
    add_layer_rect(b.prims, GsContext{}, 0, 0, 8, 8, untextured);  // prims 5, 6
    b.prims[5].raster = 0;  // a marker draws nothing by itself
    build(b, wide_sizes());

    const VSIn& t = b.out.vertices[4];  // prim 1, second vertex: (64, 16) texel (32, 8)
    // Texel coordinates are divided by the texture size, 32 / 32 and 8 / 8, and Q is 1 because FST
    // coordinates carry no perspective.
    EXPECT_FLOAT_EQ(t.stq[0], 1.0f);
    EXPECT_FLOAT_EQ(t.stq[1], 1.0f);
    EXPECT_FLOAT_EQ(t.stq[2], 1.0f);
    // The register fields are packed anew for the shader: the texture function goes to bit 4, the
    // alpha test's comparison to bit 7, its reference to bit 10 and its fail mode to bit 18.
    // Moving a field means changing both the packing and the shader that reads it.
    EXPECT_EQ(t.flags, kShaderTme | kShaderFge | kShaderAbe | kShaderTcc | (2u << 4) | kShaderAte |
                           (5u << 7) | (0x40u << 10) | (1u << 18));
    for (std::size_t i = 6; i < 12; ++i) EXPECT_EQ(b.out.vertices[i].flags, 0u) << i;
    // A vertex drawn at x = 0 would stand at 107 here, so 0 shows it was never filled in. Its slot
    // is kept all the same, because later primitives are found at three times their index.
    EXPECT_EQ(b.out.vertices[6].pos[0], 0.0f);

    // The frame buffer: TCC dropped; S mapped into the widened frame: (640 S + Q side) / 854.
    const VSIn& f = b.out.vertices[12];
    EXPECT_EQ(f.flags & (kShaderTme | kShaderTcc), kShaderTme);
    // The result is (320 + 214) / 854 = 0.6253. Divided by Q it is 0.3126, which is pixel 267 of
    // 854: the original point 0.25 × 640 = 160 moved by the side of 107.
    EXPECT_FLOAT_EQ(f.stq[0], (640.0f * 0.5f + 2.0f * 107.0f) / 854.0f);
    EXPECT_FLOAT_EQ(f.stq[1], 0.25f);
    EXPECT_FLOAT_EQ(f.stq[2], 2.0f);
    EXPECT_EQ(b.out.clamp[4], 0);  // frame-buffer primitives are neither stretched nor clamped

    // Vertex 15 opens primitive 5, the marker, which keeps three blank slots. Primitive 6 starts
    // at vertex 18 and is still drawn, with TME removed, and its right edge lands on 115.
    EXPECT_EQ(b.out.vertices[15].flags, 0u);
    EXPECT_EQ(b.out.vertices[15].pos[0], 0.0f);
    EXPECT_EQ(b.out.vertices[18].flags & kShaderTme, 0u);
    EXPECT_FLOAT_EQ(b.out.vertices[19].pos[0], 8.0f + 107.0f);
}

// Depth is 1 - Z / 65536 with Z capped at 65535, so a larger Z means a smaller depth: 0x8000 gives
// 0.5, and 0x20000 gives 1 / 65536 instead of a negative value.
TEST(LayerVertices, MissionViewTakesDepthAndNoWideRules) {
    Built b;
    add_layer_rect(b.prims, GsContext{}, 0, 0, 640, 448);
    for (GsVertex& v : b.prims[0].v) v.z = 0x8000;
    for (GsVertex& v : b.prims[1].v) v.z = 0x20000;  // above z_max
    // The full-width rectangle and the line-shift record would both trigger wide-view work in the
    // game frame. Here the rectangle only moves to 107, nothing is clamped, and the six vertices
    // left at the end show that no line-shift quads were added.
    build(b, wide_sizes(), LayerDrawMode{true, false}, {LineShiftRecord{}});
    EXPECT_FLOAT_EQ(b.out.vertices[0].depth, 0.5f);
    EXPECT_FLOAT_EQ(b.out.vertices[3].depth, 1.0f - 65535.0f / 65536.0f);
    EXPECT_FLOAT_EQ(min_x(b.out, 0), 107.0f);
    EXPECT_EQ(b.out.clamp[0], 0);
    EXPECT_TRUE(b.out.line_shifts.empty());
    EXPECT_EQ(b.out.vertices.size(), 6u);
}

// Pins the corner order: top left, top right, bottom left, then top right, bottom right, bottom
// left. Index 0 is thus the top-left corner and index 4 the bottom-right one, which is how other
// tests here look up the extent of a quad.
TEST(LayerVertices, SpriteQuadLayout) {
    std::vector<VSIn> v;
    push_sprite_quad(v, 10, 20, 30, 40, 1, 2, 3, 4, 8, 16);
    ASSERT_EQ(v.size(), 6u);
    const float expect[6][4] = {{10, 20, 1, 2}, {30, 20, 3, 2}, {10, 40, 1, 4},
                                {30, 20, 3, 2}, {30, 40, 3, 4}, {10, 40, 1, 4}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].pos[0], expect[i][0]);
        EXPECT_EQ(v[i].pos[1], expect[i][1]);
        EXPECT_EQ(v[i].stq[0], expect[i][2] / 8.0f);
        EXPECT_EQ(v[i].stq[1], expect[i][3] / 16.0f);
        EXPECT_EQ(v[i].stq[2], 1.0f);
        EXPECT_EQ(v[i].depth, 0.0f);
        EXPECT_EQ(v[i].fog, 0.0f);
        EXPECT_EQ(v[i].col[0], 128.0f);
        EXPECT_EQ(v[i].col[3], 128.0f);
        EXPECT_EQ(v[i].flags, 25u);
        // The box holds left, top, right and bottom in the same units as S and T, that is, texels
        // already divided by the texture size.
        EXPECT_EQ(v[i].box, (std::array<float, 4>{1 / 8.0f, 2 / 16.0f, 3 / 8.0f, 4 / 16.0f}));
    }
}

// A textured primitive samples only inside its own vertices' sampling points (S/Q, T/Q): the box
// every vertex carries, taken after the wide view's stretching. Open where nothing bounds it.
TEST(LayerVertices, TexelBoxIsThePrimitivesOwnTexels) {
    constexpr float kOpen = kOpenTexelBound;
    struct Case {
        const char* what;
        std::uint32_t prim;
        std::int32_t texture;
        float q;  // of the first vertex
        bool wide;
        std::array<float, 4> box;  // of the first triangle
    };
    constexpr std::uint32_t kSt = 3 | test::kPrimTmeBit, kUv = kSt | test::kPrimFstBit;
    constexpr float kWide = 16 * 107 / 640.0f;  // texels per side column: 16 over 640 pixels
    // For ST over Q, the first vertex gives 4 / 2 = 2 and 2 / 2 = 1, while the others reach 20 and
    // 6 with Q 1; ST values are not divided by the texture size. A single Q of 0 opens all four
    // sides, since that vertex has no finite sampling point. In the stretched case the columns add
    // 2.675 texels on each side, so the box runs from 1.325 / 32 to 22.675 / 32.
    const Case cases[] = {
        {"a sprite's texels", kUv, 0, 1, false, {4 / 32.0f, 2 / 8.0f, 20 / 32.0f, 6 / 8.0f}},
        {"ST over Q", kSt, 0, 2, false, {2, 1, 20, 6}},
        {"a Q of 0", kSt, 0, 0, false, {-kOpen, -kOpen, kOpen, kOpen}},
        {"untextured", 3, -1, 1, false, {-kOpen, -kOpen, kOpen, kOpen}},
        {"stretched into the side columns",
         kUv,
         0,
         1,
         true,
         {(4 - kWide) / 32.0f, 2 / 8.0f, (20 + kWide) / 32.0f, 6 / 8.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built b;
        b.textures.resize(1);
        b.textures[0].width = 32;
        b.textures[0].height = 8;
        LayerLook look;
        look.prim = c.prim;
        look.texture = c.texture;
        look.u0 = 4, look.v0 = 2, look.u1 = 20, look.v1 = 6;
        add_layer_rect(b.prims, GsContext{}, 0, 100, 640, 200, look);
        b.prims[0].v[0].q = c.q;
        LayerDrawSizes sizes = c.wide ? wide_sizes() : LayerDrawSizes{};
        // A full-width textured primitive is stretched only in game or in the first slice, so the
        // wide case would keep its plain box without this.
        sizes.in_game = true;
        build(b, sizes);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::array<float, 4>& box = b.out.vertices[k].box;
            // The tolerance grows with the expected value, because a fixed 1e-6 is finer than a
            // float can resolve at values such as 20.
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_NEAR(box[i], c.box[i], 1e-6f * std::max(1.0f, c.box[i])) << k << " " << i;
        }
    }
}

// Each record adds one sprite per usable line and then one quad over its whole area. With 6
// vertices for the rectangle and 6 + 6 per record, the first record's sprites start at 6 and its
// quad at 12, the second record starts at 18, and the total is 30.
TEST(LayerVertices, LineShiftSpritesFollowThePrimitives) {
    Built b;
    add_layer_rect(b.prims, GsContext{}, 0, 0, 8, 8);
    LineShiftRecord r;
    r.width = 640;
    r.height = 3;
    r.source_x = {4, 0, 0};
    r.source_line = {0, -1, 2};
    r.destination_x = {0, 0, 3};
    r.line_width = {636, 640, 0};
    build(b, wide_sizes(), {}, {r, r});
    ASSERT_EQ(b.out.line_shifts.size(), 2u);
    const LineShiftDraw& d = b.out.line_shifts[0];
    EXPECT_EQ(d.first_sprite_vertex, 6u);
    EXPECT_EQ(d.sprite_count, 1u);  // line 1 has no source line, line 2 no width
    EXPECT_EQ(d.quad_vertex, 12u);
    EXPECT_EQ(b.out.line_shifts[1].first_sprite_vertex, 18u);
    ASSERT_EQ(b.out.vertices.size(), 30u);
    const VSIn& first = b.out.vertices[6];
    EXPECT_FLOAT_EQ(first.pos[0], 107.0f);
    EXPECT_FLOAT_EQ(first.pos[1], 0.0f);
    // Source x 4 lies at 111 in the wide target, and the extra 0.5 aims at the middle of that
    // texel so that neighbouring pixels do not mix.
    EXPECT_FLOAT_EQ(first.stq[0], (4.0f + 107.0f + 0.5f) / 854.0f);
    EXPECT_FLOAT_EQ(first.stq[1], 0.5f / 448.0f);
    EXPECT_FLOAT_EQ(b.out.vertices[10].pos[0], 107.0f + 636.0f);
    EXPECT_FLOAT_EQ(b.out.vertices[10].pos[1], 1.0f);
    EXPECT_FLOAT_EQ(b.out.vertices[10].stq[1], 1.5f / 448.0f);
    // The bottom-right corner of the closing quad: 640 + 107 = 747 across and 3 lines down. It
    // samples half a texel further on both axes, so each pixel reads its own position.
    const VSIn& quad_end = b.out.vertices[16];
    EXPECT_FLOAT_EQ(quad_end.pos[0], 747.0f);
    EXPECT_FLOAT_EQ(quad_end.pos[1], 3.0f);
    EXPECT_FLOAT_EQ(quad_end.stq[0], 747.5f / 854.0f);
    EXPECT_FLOAT_EQ(quad_end.stq[1], 3.5f / 448.0f);
}

// Without a box, a scissor moves by the side plus the shift and is then scaled: with side 107,
// shift -5 and scale 2, 100 becomes (100 + 102) × 2 = 404. A scissor over the full game width is
// the exception: it opens to the whole target and ignores the shift, unless clamping holds it to
// 107..747.
TEST(LayerScissor, Rectangles) {
    struct Case {
        const char* what;
        std::uint32_t side, scale;
        std::uint64_t scissor;
        std::int16_t shift_x;
        bool box_valid;
        std::array<std::int16_t, 4> box;
        bool clamp;
        PixelRect expect;
    };
    // The GS scissor includes its last pixel while PixelRect ends one past it, so 199 and 19 turn
    // into 200 and 20.
    const std::uint64_t full = test::gs_scissor(0, 639, 0, 447);
    const std::uint64_t inner = test::gs_scissor(100, 199, 10, 19);
    // A box may reach outside the target or be inverted. At scale 2 its left of -200 gives (-200 +
    // 107) × 2 = -186, which is cut to 0. A right of 40 with a left of 50 is raised to 50, which
    // yields an empty rectangle instead of a negative size.
    const Case cases[] = {
        {"4:3 is the GS scissor", 0, 1, inner, 0, false, {}, false, {100, 10, 200, 20}},
        {"4:3 at scale 2", 0, 2, inner, 0, false, {}, false, {200, 20, 400, 40}},
        {"full width at 16:9 spans the target", 107, 1, full, 0, false, {}, false, {0, 0, 854, 448}},
        {"full width ignores the shift", 107, 2, full, 30, false, {}, false, {0, 0, 1708, 896}},
        {"inner scissor moves by the side", 107, 1, inner, 0, false, {}, false, {207, 10, 307, 20}},
        {"inner scissor moved by the shift", 107, 2, inner, -5, false, {}, false, {404, 20, 604, 40}},
        {"clamped full width", 107, 1, full, 0, false, {}, true, {107, 0, 747, 448}},
        {"box replaces the scissor", 107, 2, full, 0, true, {-200, -4, 20, 30}, false, {0, 0, 254, 60}},
        {"box with right left of left", 0, 1, full, 0, true, {50, 10, 40, 5}, false, {50, 10, 50, 10}},
        {"clamped box", 107, 1, full, 0, true, {600, 0, 700, 8}, true, {707, 0, 747, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerDrawSizes sizes;
        sizes.side = c.side;
        sizes.base_width = 640 + 2 * c.side;
        sizes.scale = c.scale;
        LayerPrim p;
        p.scissor = c.scissor;
        p.shift_x = c.shift_x;
        p.box_valid = c.box_valid;
        p.box = c.box;
        const PixelRect r = layer_scissor(p, c.clamp, sizes);
        EXPECT_EQ(r.left, c.expect.left);
        EXPECT_EQ(r.top, c.expect.top);
        EXPECT_EQ(r.right, c.expect.right);
        EXPECT_EQ(r.bottom, c.expect.bottom);
    }
}

// A batch is one draw, so whatever is fixed per draw must match, while whatever travels in the
// vertices may differ. IIP and the alpha test may change for that reason: shading is already
// resolved into vertex colours, and the test sits in the vertex flags.
TEST(LayerBatch, WhatEndsABatch) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(LayerPrim&);
        bool other_clamp;
        bool mission_view;
        bool continues;
    };
    // Some fields count only under a condition: the box is compared only when it is in use, and
    // MMAG ends a batch only in the mission view.
    const Case cases[] = {
        {"identical", [](LayerPrim&) {}, false, false, true},
        {"another colour and position", [](LayerPrim& p) { p.v[0].r = 1, p.v[1].x = 99; }, false, false, true},
        {"a marker", [](LayerPrim& p) { p.raster = 0; }, false, false, false},
        {"another texture", [](LayerPrim& p) { p.texture = 2; }, false, false, false},
        {"ABE", [](LayerPrim& p) { p.prim |= 1u << 6; }, false, false, false},
        {"IIP", [](LayerPrim& p) { p.prim |= 1u << 3; }, false, false, true},
        {"ALPHA FIX", [](LayerPrim& p) { p.alpha |= 1ull << 32; }, false, false, false},
        {"scissor", [](LayerPrim& p) { p.scissor = 1; }, false, false, false},
        {"shift", [](LayerPrim& p) { p.shift_x = 1; }, false, false, false},
        {"box valid", [](LayerPrim& p) { p.box_valid = 1; }, false, false, false},
        {"box unused differs", [](LayerPrim& p) { p.box[0] = 9; }, false, false, true},
        {"clamp", [](LayerPrim&) {}, true, false, false},
        {"alpha-only mask", [](LayerPrim& p) { p.fbmsk = 0xFFFFFF; }, false, false, false},
        {"another partial mask", [](LayerPrim& p) { p.fbmsk = 0xFF; }, false, false, false},
        {"DATE", [](LayerPrim& p) { p.test |= 1u << 14; }, false, false, false},
        {"DATM", [](LayerPrim& p) { p.test |= 1u << 15; }, false, false, false},
        {"alpha test", [](LayerPrim& p) { p.test |= 1u; }, false, false, true},
        {"MMAG in the game frame", [](LayerPrim& p) { p.tex1 |= 1u << 5; }, false, false, true},
        {"MMAG in the mission view", [](LayerPrim& p) { p.tex1 |= 1u << 5; }, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPrim first;
        first.texture = 1;
        // Starting from a copy leaves exactly one difference between the two primitives, so a
        // failure points at the field the case names.
        LayerPrim next = first;
        c.change(next);
        EXPECT_EQ(layer_batch_continues(first, false, next, c.other_clamp, c.mission_view), c.continues);
    }
    // Primitives under the same partial mask share a draw.
    LayerPrim red_only;
    red_only.fbmsk = 0xFFFFFF00;
    EXPECT_TRUE(layer_batch_continues(red_only, false, red_only, false, true));
    // A batch started by a box keeps only the same box.
    LayerPrim boxed;
    boxed.box_valid = 1;
    boxed.box = {1, 2, 3, 4};
    LayerPrim other = boxed;
    other.box[3] = 5;
    EXPECT_FALSE(layer_batch_continues(boxed, false, other, false, false));
}

// The sampled points are S / Q and T / Q times the target size, here 100 by 50: (25, 25), (50, 25)
// and (37.5, 28.125).
TEST(FrameCopyBox, BoxOfTheSampledArea) {
    std::vector<VSIn> v(3);
    v[0].stq[0] = 0.25f, v[0].stq[1] = 0.5f, v[0].stq[2] = 1.0f;
    v[1].stq[0] = 1.0f, v[1].stq[1] = 1.0f, v[1].stq[2] = 2.0f;  // (0.5, 0.5)
    v[2].stq[0] = 0.375f, v[2].stq[1] = 0.5625f, v[2].stq[2] = 0.0f;  // Q 0 counts as 1
    const auto box = frame_copy_box(v, 100, 50);
    ASSERT_TRUE(box.has_value());
    // The copy is wider than the points themselves, leaving room for filtering: one pixel before
    // the smallest, 25 - 1 = 24, and two past the largest rounded up, 50 + 2 = 52 and 29 + 2 = 31.
    EXPECT_EQ(*box, (PixelRect{24, 24, 52, 31}));
    // Clamped to the target.
    v[1].stq[0] = 3.0f, v[1].stq[2] = 1.0f, v[0].stq[1] = -1.0f;
    // Vertex 1 now samples x = 300, cut to 100, and with Q 1 its T of 1 reaches the bottom at 50.
    // Vertex 0 samples y = -50, cut to 0, and still sets the left side at 24.
    EXPECT_EQ(*frame_copy_box(v, 100, 50), (PixelRect{24, 0, 100, 50}));
    // Outside the target on the right: nothing to copy.
    for (VSIn& x : v) x.stq[0] = 5.0f, x.stq[2] = 1.0f;
    EXPECT_FALSE(frame_copy_box(v, 100, 50).has_value());
}

// The channels a frame mask lets the GS write, and what the layer drawing writes of them.
TEST(FrameMask, ChannelsWrittenUnderAMask) {
    struct Case {
        std::uint32_t fbmsk;
        std::uint8_t gs;
        std::uint8_t drawn;
        const char* what;
    };
    const Case cases[] = {
        {0xFFFFFF00, kWriteRed, kWriteRed, "red only"},
        {0xFF000000, kWriteColour, kWriteColour, "colour without alpha"},
        {0x00FFFFFF, kWriteAlpha, kWriteAlpha, "alpha only: the marks"},
        {0x0000000F, kWriteColour | kWriteAlpha, kWriteColour, "every channel (a partial byte writes)"},
        {0, kWriteColour | kWriteAlpha, kWriteColour, "every channel"},
        {0x00FF00FF, kWriteGreen | kWriteAlpha, kWriteGreen, "green and alpha"},
        {0xFFFFFFFF, 0, 0, "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frame_write_channels(c.fbmsk), c.gs);
        EXPECT_EQ(layer_write_mask(c.fbmsk), c.drawn);
    }
}

// A mission-view batch with the destination alpha test gets one marking quad over its box, which
// samples the colour target's copy texel for texel; other batches and the game frame get none.
TEST(DestinationAlphaMarks, OneQuadPerTestedBatchOverItsBox) {
    LayerDrawSizes sizes;
    sizes.scale = 2;
    GsContext context;
    std::vector<LayerPrim> prims;
    test::LayerLook plain;
    test::add_layer_rect(prims, context, 10, 20, 30, 40, plain);
    test::LayerLook tested;
    tested.test = kTestDate | kTestDatm;
    test::add_layer_rect(prims, context, 100, 50, 120, 60, tested);
    test::add_layer_rect(prims, context, 110, 55, 130, 70, tested);  // the same batch
    test::add_layer_rect(prims, context, 0, 0, 4, 4, plain);
    // One clamp byte per primitive, as build_layer_vertices would produce; zeros keep the clamp
    // from ending a batch or cutting a box.
    const std::vector<std::uint8_t> clamp(prims.size(), 0);

    LayerVertices lv;
    build_layer_vertices(prims, {}, context, sizes, LayerDrawMode{true, false}, {}, lv);
    EXPECT_TRUE(append_destination_alpha_marks(prims, clamp, sizes, false, lv.vertices).empty());
    // The quad is appended behind the vertices already there, so the size before the call is the
    // index where it must start.
    const std::size_t listed = lv.vertices.size();
    const auto marks = append_destination_alpha_marks(prims, clamp, sizes, true, lv.vertices);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].first_prim, 2u);
    EXPECT_EQ(marks[0].quad_vertex, listed);
    ASSERT_EQ(lv.vertices.size(), listed + 6);
    // Positions 100..130 x 50..70 lie at 201..261 x 101..141 of the target at scale 2.
    EXPECT_EQ(marks[0].box, (PixelRect{200, 100, 263, 143}));
    // A position p lies at (p + 0.5) × scale on the target, and S times the target width gives the
    // same pixel. Both being 200 means that the quad reads exactly the texel it covers.
    const VSIn& first = lv.vertices[listed];
    const VSIn& last = lv.vertices[listed + 4];  // the bottom-right corner
    EXPECT_FLOAT_EQ((first.pos[0] + 0.5f) * 2.0f, 200.0f);
    EXPECT_FLOAT_EQ((last.pos[1] + 0.5f) * 2.0f, 143.0f);
    EXPECT_FLOAT_EQ(first.stq[0] * static_cast<float>(sizes.target_width()), 200.0f);
    EXPECT_FLOAT_EQ(last.stq[1] * static_cast<float>(sizes.target_height()), 143.0f);

    // A box beyond the target makes no mark.
    std::vector<LayerPrim> outside;
    // The game area ends at 640 by 448, so this rectangle has no pixel on the target.
    test::add_layer_rect(outside, context, 700, 500, 720, 520, tested);
    build_layer_vertices(outside, {}, context, sizes, LayerDrawMode{true, false}, {}, lv);
    EXPECT_TRUE(append_destination_alpha_marks(outside, std::vector<std::uint8_t>(2, 0), sizes, true, lv.vertices)
                    .empty());
}

}  // namespace
}  // namespace mr
