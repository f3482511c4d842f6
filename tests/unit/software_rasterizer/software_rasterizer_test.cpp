// The software rasterizer: coverage, shared edges, depth order, the texture function and the image maker.
#include "game/gfx/software_rasterizer.hpp"
#include "tests/support/glyph_lines.hpp"
#include "tests/support/gs_triangle_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace mr {
namespace {

using test::gs_triangle_at;

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kPrimTme = 1u << 4;
constexpr std::uint32_t kPrimAbe = 1u << 6;
constexpr std::uint32_t kPrimFst = 1u << 8;
constexpr std::uint64_t kTex0Tcc = 1ull << 34;
constexpr std::uint64_t kTex0Decal = 1ull << 35;

struct Rasterizer : ::testing::Test {
    GsContext context;
    std::map<std::uint64_t, DecodedTexture> textures;
    RgbaImage image;
    void SetUp() override { make_rgba_image(image, 16, 16, kBlack); }
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return image.pixels[y * image.width + x]; }
    std::size_t count_not(std::uint32_t fill) const {
        return static_cast<std::size_t>(std::count_if(image.pixels.begin(), image.pixels.end(),
                                                      [fill](std::uint32_t p) { return p != fill; }));
    }
};

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return 0xFF000000u | b << 16 | g << 8 | r;
}

TEST(RgbaImageMaker, FillWithOpaqueBlackGivesRgbZeroAlpha255AndZeroDepth) {
    RgbaImage image;
    make_rgba_image(image, 3, 2, 0xFF000000u);
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    ASSERT_EQ(image.pixels.size(), 6u);
    ASSERT_EQ(image.depth.size(), 6u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.pixels.data());
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(bytes[i * 4 + 0], 0);
        EXPECT_EQ(bytes[i * 4 + 1], 0);
        EXPECT_EQ(bytes[i * 4 + 2], 0);
        EXPECT_EQ(bytes[i * 4 + 3], 255);
        EXPECT_EQ(image.depth[i], 0.0f);
    }
}

TEST_F(Rasterizer, TriangleOnOneLineDrawsNothingButIsCounted) {
    const RasterStats stats = software_rasterize(
        image, {gs_triangle_at(context, 1, 1, 5, 5, 9, 9, 10, 0xFFFFFFFF)}, textures, context);
    EXPECT_EQ(stats[kRasterTriangles], 1u);
    EXPECT_EQ(stats[kRasterUntextured], 1u);
    EXPECT_EQ(stats[kRasterPixels], 0u);
    EXPECT_EQ(count_not(kBlack), 0u);
}

TEST_F(Rasterizer, OutsideTrianglesDrawNothingAndLargeOnesAreClippedToTheImage) {
    RasterStats stats = software_rasterize(
        image,
        {gs_triangle_at(context, -30, 2, -10, 2, -20, 9), gs_triangle_at(context, 2, -30, 9, -30, 5, -10)},
        textures, context);
    EXPECT_EQ(stats[kRasterTriangles], 2u);
    EXPECT_EQ(stats[kRasterPixels], 0u);
    stats = software_rasterize(image, {gs_triangle_at(context, -100, -100, 200, -100, -100, 200)}, textures,
                               context);
    EXPECT_EQ(stats[kRasterPixels], 256u);
    EXPECT_EQ(count_not(0xFFFFFFFFu), 0u);
}

// Two halves of the square 0..8 share its diagonal: each draws the nine pixels on it.
TEST_F(Rasterizer, BothTrianglesDrawTheirSharedEdge) {
    const std::uint32_t red = 0xFF0000C8u;  // red 200
    const RasterStats stats = software_rasterize(image,
                                                 {gs_triangle_at(context, 0, 0, 8, 0, 8, 8, 1, red),
                                                  gs_triangle_at(context, 0, 0, 8, 8, 0, 8, 1, red)},
                                                 textures, context);
    EXPECT_EQ(stats[kRasterPixels], 81u + 9u);
    EXPECT_EQ(count_not(kBlack), 81u);
    EXPECT_EQ(at(4, 4), red);
}

TEST_F(Rasterizer, WithBlendingTheSharedEdgeIsBlendedTwice) {
    // Red 200 at alpha 64 (one half): 0 -> 100 once, 100 -> 150 twice.
    const std::uint32_t half_red = 0x400000C8u;
    const RasterStats stats =
        software_rasterize(image,
                           {gs_triangle_at(context, 0, 0, 8, 0, 8, 8, 1, half_red, 3 | kPrimAbe),
                            gs_triangle_at(context, 0, 0, 8, 8, 0, 8, 1, half_red, 3 | kPrimAbe)},
                           textures, context);
    EXPECT_EQ(stats[kRasterBlended], 2u);
    for (std::uint32_t y = 0; y <= 8; ++y)
        for (std::uint32_t x = 0; x <= 8; ++x)
            EXPECT_EQ(at(x, y), (x == y ? 0xFF000096u : 0xFF000064u)) << x << "," << y;
    EXPECT_EQ(at(9, 9), kBlack);
}

// Without IIP every pixel takes the third vertex's colour; with it each vertex's pixel is its own
// colour.
TEST_F(Rasterizer, FlatTrianglesTakeTheThirdVertexsColourGouraudOnesBlend) {
    constexpr std::uint32_t kPrimIip = 1u << 3;
    const std::uint32_t colours[3] = {rgb(200, 10, 20), rgb(30, 220, 40), rgb(50, 60, 240)};
    struct Row {
        std::uint32_t prim;
        std::uint32_t at_vertex[3];  // the pixels on vertices 0, 1 and 2
    };
    for (const Row r : {Row{3, {colours[2], colours[2], colours[2]}},
                        Row{3 | kPrimIip, {colours[0], colours[1], colours[2]}}}) {
        make_rgba_image(image, 16, 16, kBlack);
        GsTriangle t;
        t.prim = r.prim;
        t.v = {test::gs_vertex_at(context, 0, 0, 1, colours[0]), test::gs_vertex_at(context, 8, 0, 1, colours[1]),
               test::gs_vertex_at(context, 0, 8, 1, colours[2])};
        software_rasterize(image, {t}, textures, context);
        EXPECT_EQ(at(0, 0), r.at_vertex[0]) << r.prim;
        EXPECT_EQ(at(8, 0), r.at_vertex[1]) << r.prim;
        EXPECT_EQ(at(0, 8), r.at_vertex[2]) << r.prim;
        EXPECT_EQ(at(2, 2) == colours[2], r.prim == 3) << r.prim;
    }
}

// Fog and alpha follow the vertices across a Gouraud triangle as the colour does. At pixel (4, 4)
// of the triangle (0, 0), (16, 0), (0, 16) the weights are 1/2, 1/4 and 1/4.
TEST_F(Rasterizer, GouraudTrianglesInterpolateFogAndAlpha) {
    constexpr std::uint32_t kPrimIip = 1u << 3, kPrimFge = 1u << 5;
    struct Row {
        const char* name;
        std::uint32_t prim;
        std::array<std::uint8_t, 3> fog, alpha;
        std::uint32_t expected;
    };
    const Row rows[] = {
        // F = 191: each channel (200 x 191 + fog colour x 64) >> 8 with the fog colour (139, 159, 173).
        {"fog 255, 255, 0", 3 | kPrimIip | kPrimFge, {255, 255, 0}, {128, 128, 128}, rgb(183, 188, 192)},
        // A = 96: over black, (96 x 200) >> 7.
        {"alpha 128, 128, 0", 3 | kPrimIip | kPrimAbe, {255, 255, 255}, {128, 128, 0}, rgb(150, 150, 150)},
    };
    for (const Row& r : rows) {
        make_rgba_image(image, 16, 16, kBlack);
        GsTriangle t = gs_triangle_at(context, 0, 0, 16, 0, 0, 16, 1, 0xFFC8C8C8u, r.prim);
        for (std::size_t k = 0; k < 3; ++k) {
            t.v[k].f = r.fog[k];
            t.v[k].a = r.alpha[k];
        }
        software_rasterize(image, {t}, textures, context);
        EXPECT_EQ(at(4, 4), r.expected) << r.name;
    }
}

// A texture four texels wide and two high (texel i red 10 (i + 1)), drawn with DECAL so that a
// pixel shows its texel: by UV (FST) in texels, or by ST over Q in texture widths and heights,
// wrapped in the texture's own width and height.
TEST_F(Rasterizer, TheTexelComesFromUvOrFromStOverQInTheTexturesOwnWidthAndHeight) {
    const std::uint64_t tex0 = 0x66 | kTex0Decal;
    DecodedTexture& texture = textures[tex0];
    texture.tex0 = tex0;
    texture.width = 4;
    texture.height = 2;
    for (std::uint32_t i = 0; i < 8; ++i) texture.pixels.push_back(0xFF000000u | 10 * (i + 1));
    struct Row {
        const char* name;
        bool fst;
        float s, t, q;
        std::uint32_t u, v;  // the texel
    };
    const Row rows[] = {
        {"UV", true, 2.5f, 1.5f, 1.0f, 2, 1},
        {"UV wrapped in the width and the height", true, 6.5f, 3.5f, 1.0f, 2, 1},
        {"UV in the first row", true, 1.5f, 0.5f, 1.0f, 1, 0},
        {"ST over Q 1", false, 0.625f, 0.75f, 1.0f, 2, 1},
        {"ST over Q 2", false, 1.25f, 1.5f, 2.0f, 2, 1},
        {"ST in the first row", false, 0.375f, 0.25f, 1.0f, 1, 0},
    };
    for (const Row& r : rows) {
        make_rgba_image(image, 16, 16, kBlack);
        GsTriangle t = gs_triangle_at(context, 0, 0, 15, 0, 0, 15, 1, 0xFFFFFFFFu,
                                      3 | kPrimTme | (r.fst ? kPrimFst : 0));
        t.tex0 = tex0;
        for (GsVertex& v : t.v) {
            v.s = r.s;
            v.t = r.t;
            v.q = r.q;
        }
        software_rasterize(image, {t}, textures, context);
        EXPECT_EQ(at(2, 2), rgb(10 * (4 * r.v + r.u + 1), 0, 0)) << r.name;
    }
}

struct BlendCase {
    std::uint8_t source, target, alpha;
    std::uint8_t expected;
};

struct RasterizerBlend : Rasterizer, ::testing::WithParamInterface<BlendCase> {};

// d + ((a x (c - d)) >> 7), the shift rounding toward minus infinity, clamped to 0..255: a darker
// source with a remainder lands one level below what a division (toward zero) would give.
TEST_P(RasterizerBlend, MixesByAlphaWithAnArithmeticShift) {
    const BlendCase& c = GetParam();
    make_rgba_image(image, 16, 16, 0xFF000000u | c.target * 0x010101u);
    const std::uint32_t colour = std::uint32_t{c.alpha} << 24 | c.source * 0x010101u;
    software_rasterize(image, {gs_triangle_at(context, 0, 0, 15, 0, 0, 15, 1, colour, 3 | kPrimAbe)},
                       textures, context);
    EXPECT_EQ(at(2, 2), rgb(c.expected, c.expected, c.expected))
        << "source " << int{c.source} << " over " << int{c.target} << " at alpha " << int{c.alpha};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RasterizerBlend,
    ::testing::Values(BlendCase{0, 201, 1, 199},     // -201 >> 7 = -2 (a division gives -1: 200)
                      BlendCase{0, 200, 64, 100},    // exact: -12800 / 128
                      BlendCase{10, 100, 100, 29},   // -9000 >> 7 = -71 (division: -70, 30)
                      BlendCase{100, 10, 100, 80},   // 9000 >> 7 = 70, the same either way
                      BlendCase{0, 100, 255, 0},     // -25500 >> 7 = -200: clamped at 0
                      BlendCase{255, 0, 255, 255},   // 65025 >> 7 = 508: clamped at 255
                      BlendCase{77, 150, 128, 77},   // alpha 128 takes the source
                      BlendCase{77, 150, 0, 150}));  // alpha 0 keeps the target

struct DepthCase {
    std::uint32_t first_z;
    std::uint32_t second_z;
    bool second_shows;
};

struct RasterizerDepth : Rasterizer, ::testing::WithParamInterface<DepthCase> {};

TEST_P(RasterizerDepth, GreaterDepthWins) {
    const DepthCase& c = GetParam();
    const std::uint32_t first = 0xFF0000FFu, second = 0xFF00FF00u;
    const RasterStats stats =
        software_rasterize(image,
                           {gs_triangle_at(context, 0, 0, 15, 0, 0, 15, c.first_z, first),
                            gs_triangle_at(context, 0, 0, 15, 0, 0, 15, c.second_z, second)},
                           textures, context);
    EXPECT_EQ(at(3, 3), c.second_shows ? second : first);
    EXPECT_EQ(stats[kRasterPixels], c.second_shows ? 2 * 136u : 136u);
    EXPECT_EQ(image.depth[3 * 16 + 3], static_cast<float>(c.second_shows ? c.second_z : c.first_z));
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterizerDepth,
                         ::testing::Values(DepthCase{100, 50, false}, DepthCase{50, 100, true},
                                           DepthCase{100, 100, true}));

struct DepthValueCase {
    bool q_depth;
    std::uint32_t z;
    float q;
    float expected;
};

struct RasterizerDepthValue : Rasterizer, ::testing::WithParamInterface<DepthValueCase> {};

// With q_depth, scale 1000 and threshold 500: a near vertex (Z below 500, Q above 0) takes Q x 1000.
TEST_P(RasterizerDepthValue, StoresTheVertexDepthCappedAtZMax) {
    const DepthValueCase& c = GetParam();
    context.q_depth = c.q_depth ? 1 : 0;
    context.q_scale = 1000.0f;
    context.z_threshold = 500;
    GsTriangle tri = gs_triangle_at(context, 0, 0, 15, 0, 0, 15, c.z);
    for (GsVertex& v : tri.v) v.q = c.q;
    software_rasterize(image, {tri}, textures, context);
    EXPECT_EQ(image.depth[2 * 16 + 2], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterizerDepthValue,
                         ::testing::Values(DepthValueCase{true, 100, 2.0f, 2000.0f},
                                           DepthValueCase{true, 100, 0.0f, 100.0f},
                                           DepthValueCase{true, 600, 2.0f, 600.0f},
                                           DepthValueCase{true, 0x20000, 2.0f, 65535.0f},
                                           DepthValueCase{false, 100, 2.0f, 100.0f},
                                           DepthValueCase{false, 0x20000, 2.0f, 65535.0f}));

TEST_F(Rasterizer, DecalWithTexelAlpha255BlendsToTheFullSourceColour) {
    const std::uint64_t tex0 = 0x1234 | kTex0Tcc | kTex0Decal;
    DecodedTexture& texture = textures[tex0];
    texture.tex0 = tex0;
    texture.width = 2;
    texture.height = 2;
    texture.pixels.assign(4, 0xFF5A3C1Eu);  // red 30, green 60, blue 90, alpha 255
    make_rgba_image(image, 16, 16, 0xFFC8C8C8u);
    GsTriangle tri =
        gs_triangle_at(context, 0, 0, 15, 0, 0, 15, 1, 0x10101010u, 3 | kPrimTme | kPrimAbe | kPrimFst);
    tri.tex0 = tex0;
    const RasterStats stats = software_rasterize(image, {tri}, textures, context);
    EXPECT_EQ(stats[kRasterTextured], 1u);
    EXPECT_EQ(stats[kRasterUntextured], 0u);
    EXPECT_EQ(at(2, 2), 0xFF5A3C1Eu);
}

struct FunctionCase {
    const char* name;
    std::uint64_t tfx;
    bool tcc;
    std::uint32_t expected;  // blended over black, so each channel shows colour x alpha / 128
};

struct RasterizerTextureFunction : Rasterizer, ::testing::WithParamInterface<FunctionCase> {};

// Vertex colour 128 with alpha 64 over texel (100, 50, 200) with alpha 64 (GS alpha 32).
TEST_P(RasterizerTextureFunction, CombinesVertexAndTexel) {
    const FunctionCase& c = GetParam();
    const std::uint64_t tex0 = 0x77 | c.tfx << 35 | (c.tcc ? kTex0Tcc : 0);
    DecodedTexture& texture = textures[tex0];
    texture.width = 1;
    texture.height = 1;
    texture.pixels = {0x40C83264u};
    GsTriangle tri =
        gs_triangle_at(context, 0, 0, 15, 0, 0, 15, 1, 0x40808080u, 3 | kPrimTme | kPrimAbe | kPrimFst);
    tri.tex0 = tex0;
    software_rasterize(image, {tri}, textures, context);
    EXPECT_EQ(at(2, 2), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Functions, RasterizerTextureFunction,
                         ::testing::Values(FunctionCase{"Modulate", 0, false, rgb(50, 25, 100)},
                                           FunctionCase{"ModulateTcc", 0, true, rgb(12, 6, 25)},
                                           FunctionCase{"Decal", 1, false, rgb(50, 25, 100)},
                                           FunctionCase{"DecalTcc", 1, true, rgb(25, 12, 50)},
                                           FunctionCase{"Highlight", 2, false, rgb(82, 57, 127)},
                                           FunctionCase{"HighlightTcc", 2, true, rgb(123, 85, 191)},
                                           FunctionCase{"Highlight2Tcc", 3, true, rgb(41, 28, 63)}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FogCase {
    std::uint8_t f;
    std::uint32_t expected;
};

struct RasterizerFog : Rasterizer, ::testing::WithParamInterface<FogCase> {};

// Colour 200 with the default fog colour (139, 159, 173).
TEST_P(RasterizerFog, MixesTowardsTheFogColour) {
    GsTriangle tri = gs_triangle_at(context, 0, 0, 15, 0, 0, 15, 1, 0xFFC8C8C8u, 3 | (1u << 5));
    for (GsVertex& v : tri.v) v.f = GetParam().f;
    const RasterStats stats = software_rasterize(image, {tri}, textures, context);
    EXPECT_EQ(stats[kRasterFogged], 1u);
    EXPECT_EQ(at(2, 2), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterizerFog,
                         ::testing::Values(FogCase{0, rgb(138, 158, 172)}, FogCase{255, rgb(199, 199, 199)}));

TEST_F(Rasterizer, TextureMissingFromTheCacheDrawsUntextured) {
    GsTriangle tri = gs_triangle_at(context, 0, 0, 15, 0, 0, 15, 1, 0xFF123456u, 3 | kPrimTme | kPrimFst);
    tri.tex0 = 0x9999 | kTex0Decal;
    const RasterStats stats = software_rasterize(image, {tri}, textures, context);
    EXPECT_EQ(stats[kRasterTextured], 0u);
    EXPECT_EQ(stats[kRasterUntextured], 1u);
    EXPECT_EQ(at(2, 2), 0xFF123456u);
}

// Lines of glyph sprites over a font with a red ring just outside each glyph, at whole pixels and
// at fractions of one: each sprite (its edges drawn too) shows the texels the GS samples, inside its
// glyph. The weights of a pixel on a sprite's first row or column once summed a hair short of one,
// and the sprite showed the ring's texel there.
TEST(RasterizerGlyphs, SpritesShowOnlyTheirOwnGlyphs) {
    const GsContext context;
    const test::GlyphLines lines = test::glyph_lines(context);
    std::vector<GsTriangle> triangles;
    for (const LayerPrim& p : lines.prims) {
        GsTriangle& t = triangles.emplace_back();
        t.tex0 = p.tex0;
        t.prim = p.prim;
        t.v = p.v;
    }
    const std::map<std::uint64_t, DecodedTexture> textures = {{lines.font.tex0, lines.font}};
    RgbaImage image;
    make_rgba_image(image, 640, 448, kBlack);
    software_rasterize(image, triangles, textures, context);
    const test::GlyphPictureCheck check =
        test::check_glyph_picture(lines, image, test::SpriteEdges::kIncluded);
    EXPECT_EQ(check.ring, 0u) << check.first;
    EXPECT_EQ(check.outside, 0u) << check.first;
    EXPECT_EQ(check.wrong, 0u) << check.first;
}

}  // namespace
}  // namespace mr
