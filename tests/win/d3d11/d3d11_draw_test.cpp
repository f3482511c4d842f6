// The Direct3D 11 renderer's layer and scene drawing under Wine: what the 2D layer's primitives and
// the scene's GS triangles leave in the colour target, read back.
#include "game/gfx/win/d3d11_impl.hpp"
#include "game/gfx/win/d3d11_renderer.hpp"
#include "tests/support/glyph_lines.hpp"
#include "tests/support/layer_prim_builder.hpp"
#include "tests/support/win/d3d11_readback.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace mr {
namespace {

using test::add_layer_rect;
using test::LayerLook;
using test::pixel_at;
using test::rgba;

RgbaImage read_target(D3d11Renderer& r) {
    D3d11Renderer::Impl& m = r.impl();
    return test::read_texture(m.device.get(), m.context.get(), m.color_target.get());
}

// Largest difference of the red, green and blue bytes of two pixels.
int channel_distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d,
                     std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
}

struct LayerDraw : ::testing::Test {
    D3d11Renderer renderer;
    GsContext context;
    std::vector<LayerPrim> prims;
    std::vector<DecodedTexture> textures;
    void SetUp() override { ASSERT_TRUE(renderer.init(nullptr, 640, 448)) << renderer.error(); }
    RgbaImage draw(std::uint8_t clear, bool first_slice = false) {
        renderer.clear(clear, clear, clear);
        renderer.draw_layer(prims, textures, context, false, nullptr, first_slice);
        return read_target(renderer);
    }
};

TEST_F(LayerDraw, BlendedSpriteOverBlackTakesHalfItsColour) {
    LayerLook look;
    look.rgba = rgba(200, 100, 50, 64);
    look.prim = 3 | test::kPrimAbeBit;
    look.alpha = 0x44;
    add_layer_rect(prims, context, 100, 100, 140, 120, look);
    const RgbaImage image = draw(0);
    ASSERT_EQ(image.width, 640u);
    EXPECT_LE(channel_distance(pixel_at(image, 120, 110), rgba(100, 50, 25)), 1);
    EXPECT_EQ(pixel_at(image, 99, 110) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel_at(image, 140, 110) & 0xFFFFFF, 0u);
}

TEST_F(LayerDraw, ModulateAtColour128ReproducesTheTexels) {
    DecodedTexture& t = textures.emplace_back();
    t.width = t.height = 4;
    for (std::uint32_t i = 0; i < 16; ++i)
        t.pixels.push_back(rgba(static_cast<std::uint8_t>(i * 16 + 3), static_cast<std::uint8_t>(250 - i * 9),
                                static_cast<std::uint8_t>(i * i), 255));
    LayerLook look;
    look.rgba = rgba(128, 128, 128, 128);
    look.prim = 3 | test::kPrimTmeBit | test::kPrimFstBit;
    look.texture = 0;
    // Texel centres: a coordinate exactly on a texel edge may round to either texel on the GPU.
    look.u0 = look.v0 = 0.5f;
    look.u1 = look.v1 = 4.5f;
    add_layer_rect(prims, context, 20, 30, 24, 34, look);
    const RgbaImage image = draw(0);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixel_at(image, 20 + x, 30 + y) & 0xFFFFFF, t.pixels[y * 4 + x] & 0xFFFFFF)
                << x << "," << y;
    EXPECT_EQ(renderer.impl().layer_uploads, 1u);
    // Drawn again in the next frame: the cached texture, no new upload.
    draw(0);
    EXPECT_EQ(renderer.impl().layer_uploads, 1u);
}

// Lines of glyph sprites over a font with a red ring just outside each glyph, at whole pixels and
// at fractions of one: each sprite shows the texels the GS samples, inside its glyph, and nothing
// lies outside the sprites. A sprite starting on a texel's edge once interpolated a hair before it
// and showed the ring's row or column along its first row or column.
TEST_F(LayerDraw, GlyphSpritesShowOnlyTheirOwnGlyphs) {
    const test::GlyphLines lines = test::glyph_lines(context);
    prims = lines.prims;
    textures = {lines.font};
    const RgbaImage image = draw(0);
    ASSERT_EQ(image.width, 640u);
    const test::GlyphPictureCheck check = test::check_glyph_picture(lines, image, test::SpriteEdges::kGs);
    EXPECT_EQ(check.ring, 0u) << check.first;
    EXPECT_EQ(check.outside, 0u) << check.first;
    EXPECT_EQ(check.wrong, 0u) << check.first;
}

TEST_F(LayerDraw, EquationWithoutEffectOverWhiteGivesBlack) {
    LayerLook look;
    look.rgba = rgba(200, 100, 50, 128);
    look.prim = 3 | test::kPrimAbeBit;
    look.alpha = 0x80;  // (Cs - Cs) x As + 0
    add_layer_rect(prims, context, 0, 0, 64, 64, look);
    const RgbaImage image = draw(255);
    EXPECT_EQ(pixel_at(image, 32, 32) & 0xFFFFFF, 0u);
    EXPECT_EQ(pixel_at(image, 100, 32) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(LayerDraw, DestinationAlphaTestDrawsOnlyWhereTheMaskWroteBit7) {
    LayerLook mask;
    mask.fbmsk = 0xFFFFFF;
    mask.rgba = rgba(255, 255, 255, 200);  // bit 7 set
    add_layer_rect(prims, context, 0, 0, 32, 32, mask);
    mask.rgba = rgba(255, 255, 255, 100);  // bit 7 clear
    add_layer_rect(prims, context, 32, 0, 64, 32, mask);
    LayerLook tested;
    tested.rgba = rgba(0, 200, 0, 128);
    tested.test = (1u << 14) | (1u << 15);  // DATE, DATM 1
    add_layer_rect(prims, context, 0, 0, 64, 32, tested);
    const RgbaImage image = draw(0);
    EXPECT_EQ(pixel_at(image, 16, 16) & 0xFFFFFF, rgba(0, 200, 0) & 0xFFFFFF);
    EXPECT_EQ(pixel_at(image, 48, 16) & 0xFFFFFF, 0u);  // alpha-only pass left the colour alone
}

// A primitive's alpha test leaves out the pixels the GS would not write, in the game frame's
// layer and in the mission view's effects alike.
TEST_F(LayerDraw, AlphaTestLeavesOutFailingPixels) {
    struct Row {
        const char* what;
        std::uint64_t test;
        bool written;
    };
    const Row rows[] = {
        {"NEVER, KEEP", 1 | 0u << 1, false},
        {"NEVER, ZB_ONLY", 1 | 0u << 1 | 2u << 12, false},
        {"NEVER, FB_ONLY", 1 | 0u << 1 | 1u << 12, true},
        {"GEQUAL 0x80 at alpha 0x80", 1 | 5u << 1 | 0x80u << 4, true},
        {"GREATER 0x80 at alpha 0x80", 1 | 6u << 1 | 0x80u << 4, false},
    };
    for (const bool mission_view : {false, true}) {
        for (const Row& row : rows) {
            prims.clear();
            LayerLook look;
            look.rgba = rgba(0, 200, 0, 0x80);
            look.test = row.test;
            add_layer_rect(prims, context, 0, 0, 32, 32, look);
            renderer.clear(0, 0, 0);
            renderer.draw_layer(prims, textures, context, mission_view, nullptr, false);
            EXPECT_EQ(pixel_at(read_target(renderer), 16, 16) & 0xFFFFFF,
                      row.written ? rgba(0, 200, 0) & 0xFFFFFF : 0u)
                << row.what << (mission_view ? ", mission view" : ", game frame");
        }
    }
}

// A primitive draws only inside its SCISSOR, whose right and bottom edges are inclusive: a list's
// rows scrolled past its window are cut at the window's edges, at every render scale and beside
// the wide view's side columns.
TEST_F(LayerDraw, ThePrimitiveIsCutAtItsScissor) {
    struct Row {
        const char* what;
        std::uint32_t side, scale;
        std::int32_t x0, x1, y0, y1;  // SCISSOR, inclusive
    };
    const Row rows[] = {
        {"at the origin", 0, 1, 0, 49, 0, 39},
        {"away from the origin, scale 2", 0, 2, 40, 59, 30, 49},
        {"beside the side columns", 107, 1, 33, 70, 21, 44},
    };
    constexpr std::int32_t kLeft = 20, kTop = 10, kRight = 80, kBottom = 60;  // the rectangle drawn
    const std::uint32_t green = rgba(0, 200, 0) & 0xFFFFFF;
    for (const Row& row : rows) {
        ASSERT_TRUE(renderer.begin_frame(row.side, row.scale, false)) << row.what;
        prims.clear();
        LayerLook look;
        look.rgba = rgba(0, 200, 0, 128);
        look.scissor = std::uint64_t(row.x0) | std::uint64_t(row.x1) << 16 | std::uint64_t(row.y0) << 32 |
                       std::uint64_t(row.y1) << 48;
        add_layer_rect(prims, context, kLeft, kTop, kRight, kBottom, look);
        const RgbaImage image = draw(0);
        // The colour at game pixel (x, y): the centre of its scaled block.
        const auto side = static_cast<std::int32_t>(row.side), scale = static_cast<std::int32_t>(row.scale);
        auto at = [&](std::int32_t x, std::int32_t y) {
            return pixel_at(image, static_cast<std::uint32_t>((x + side) * scale + scale / 2),
                            static_cast<std::uint32_t>(y * scale + scale / 2)) &
                   0xFFFFFF;
        };
        const std::int32_t cx = (std::max(row.x0, kLeft) + row.x1) / 2,
                           cy = (std::max(row.y0, kTop) + row.y1) / 2;
        EXPECT_EQ(at(cx, cy), green) << row.what << ": inside";
        EXPECT_EQ(at(row.x1, cy), green) << row.what << ": the right edge is inside";
        EXPECT_EQ(at(cx, row.y1), green) << row.what << ": the bottom edge is inside";
        EXPECT_EQ(at(row.x1 + 1, cy), 0u) << row.what << ": right of the scissor";
        EXPECT_EQ(at(cx, row.y1 + 1), 0u) << row.what << ": below the scissor";
        if (row.x0 > kLeft) {
            EXPECT_EQ(at(row.x0, cy), green) << row.what << ": the left edge is inside";
            EXPECT_EQ(at(row.x0 - 1, cy), 0u) << row.what << ": left of the scissor";
        }
        if (row.y0 > kTop) {
            EXPECT_EQ(at(cx, row.y0), green) << row.what << ": the top edge is inside";
            EXPECT_EQ(at(cx, row.y0 - 1), 0u) << row.what << ": above the scissor";
        }
    }
}

TEST_F(LayerDraw, WideFadeTouchingBothEdgesCoversTheSideColumns) {
    ASSERT_TRUE(renderer.begin_frame(107, 1, false));
    LayerLook fade;
    fade.rgba = rgba(40, 80, 120, 128);
    add_layer_rect(prims, context, 0, 0, 640, 448, fade);
    LayerLook bar = fade;
    bar.rgba = rgba(9, 9, 9, 128);
    add_layer_rect(prims, context, 0, 200, 100, 210, bar);  // left edge only: kept in the game area
    const RgbaImage image = draw(0);
    ASSERT_EQ(image.width, 854u);
    for (const std::uint32_t x : {0u, 50u, 106u, 107u, 400u, 747u, 800u, 853u}) {
        EXPECT_EQ(pixel_at(image, x, 0) & 0xFFFFFF, rgba(40, 80, 120) & 0xFFFFFF) << x;
        EXPECT_EQ(pixel_at(image, x, 447) & 0xFFFFFF, rgba(40, 80, 120) & 0xFFFFFF) << x;
    }
    EXPECT_EQ(pixel_at(image, 50, 205) & 0xFFFFFF, rgba(40, 80, 120) & 0xFFFFFF);
    EXPECT_EQ(pixel_at(image, 150, 205) & 0xFFFFFF, rgba(9, 9, 9) & 0xFFFFFF);

    // The bar drawn before a mission's scene reaches into the side column.
    const RgbaImage first = draw(0, true);
    EXPECT_EQ(pixel_at(first, 50, 205) & 0xFFFFFF, rgba(9, 9, 9) & 0xFFFFFF);
}

TEST_F(LayerDraw, WideTileGridContinuesIntoTheSideColumns) {
    ASSERT_TRUE(renderer.begin_frame(107, 1, false));
    const std::uint32_t even = rgba(200, 0, 0, 128), odd = rgba(0, 0, 200, 128);
    prims = test::layer_tile_grid(context, 8, 7, 80, 64, [&](int, int c) { return c % 2 ? odd : even; });
    const RgbaImage image = draw(0);
    ASSERT_EQ(image.width, 854u);
    for (const std::uint32_t y : {5u, 200u, 440u}) {
        EXPECT_EQ(pixel_at(image, 10, y), even | 0xFF000000u) << y;   // game x -97: column 0 repeated
        EXPECT_EQ(pixel_at(image, 60, y), odd | 0xFF000000u) << y;    // game x -47: column 1 repeated
        EXPECT_EQ(pixel_at(image, 790, y), even | 0xFF000000u) << y;  // game x 683: column 6 repeated
        EXPECT_EQ(pixel_at(image, 150, y), even | 0xFF000000u) << y;  // the grid itself
    }
}

TEST_F(LayerDraw, IdleLayerTexturesAreReleased) {
    DecodedTexture& t = textures.emplace_back();
    t.width = t.height = 2;
    t.pixels.assign(4, rgba(1, 2, 3, 255));
    LayerLook look;
    look.prim = 3 | test::kPrimTmeBit | test::kPrimFstBit;
    look.texture = 0;
    add_layer_rect(prims, context, 0, 0, 2, 2, look);
    draw(0);
    ASSERT_EQ(renderer.impl().layer_textures.size(), 1u);
    for (std::uint32_t i = 0; i <= LayerTextureCache<LayerTextureEntry>::kReleaseIdleFrames; ++i)
        renderer.clear(0, 0, 0);
    prims.clear();
    add_layer_rect(prims, context, 0, 0, 2, 2);  // untextured: uses no entry
    draw(0);
    EXPECT_EQ(renderer.impl().layer_textures.size(), 0u);
}

// The same GS triangles through draw_scene and through the software rasterizer.
struct SceneFixture {
    GsContext context;
    std::vector<GsTriangle> triangles;
    std::map<std::uint64_t, DecodedTexture> textures;
    std::vector<const DecodedTexture*> triangle_textures;

    SceneFixture() {
        constexpr std::uint64_t kTex0 = (1ull << 34) | (3ull << 26) | (3ull << 30);  // 8 x 8, TCC, MODULATE
        DecodedTexture& t = textures[kTex0];
        t.tex0 = kTex0;
        t.width = t.height = 8;
        for (std::uint32_t i = 0; i < 64; ++i)
            t.pixels.push_back(rgba(static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(255 - i * 3),
                                    static_cast<std::uint8_t>((i % 8) * 30), (i % 3) == 0 ? 255 : 160));
        t.id = next_texture_id();

        // Flat, far.
        add(test::gs_triangle_at(context, 10, 10, 600, 20, 30, 430, 1000, rgba(200, 40, 60, 128)));
        // Gouraud, nearer: covers part of the first.
        GsTriangle g = test::gs_triangle_at(context, 300, 50, 630, 100, 350, 400, 3000, 0, 3u | (1u << 3));
        g.v[0].r = 255, g.v[1].g = 255, g.v[2].b = 255;
        for (GsVertex& v : g.v) v.a = 128;
        add(g);
        // Fogged.
        GsTriangle f = test::gs_triangle_at(context, 20, 300, 250, 280, 120, 440, 2000,
                                            rgba(250, 250, 250, 128), 3u | (1u << 5));
        f.v[0].f = 0, f.v[1].f = 128, f.v[2].f = 255;
        add(f);
        // Textured (FST texel positions, wrapping over the 8 x 8 texture).
        GsTriangle tx = test::gs_triangle_at(context, 400, 200, 560, 210, 420, 330, 4000,
                                             rgba(128, 128, 128, 128), 3u | (1u << 4) | (1u << 8));
        tx.tex0 = kTex0;
        tx.v[0].s = 0, tx.v[0].t = 0;
        tx.v[1].s = 40, tx.v[1].t = 3;
        tx.v[2].s = 5, tx.v[2].t = 32;
        add(tx);
        // Blended over everything before it.
        add(test::gs_triangle_at(context, 100, 150, 500, 160, 200, 380, 5000, rgba(20, 200, 220, 64),
                                 3u | (1u << 6)));
        // Behind the Gouraud triangle: hidden where that one lies.
        add(test::gs_triangle_at(context, 320, 60, 620, 90, 330, 380, 2500, rgba(255, 255, 0, 128)));
    }
    void add(const GsTriangle& t) {
        triangles.push_back(t);
        const auto it = (t.prim & (1u << 4)) ? textures.find(t.tex0) : textures.end();
        triangle_textures.push_back(it == textures.end() ? nullptr : &it->second);
    }
};

// The fixture's scene through draw_scene (with the draw order) against the software rasterizer's
// image: a third of the image lit, at most 1% of the pixels more than 2 apart in a channel.
void expect_draw_scene_matches(const SceneFixture& s, const std::vector<std::uint32_t>& order,
                               const RgbaImage& soft) {
    D3d11Renderer renderer;
    ASSERT_TRUE(renderer.init(nullptr, 640, 448)) << renderer.error();
    renderer.clear(0, 0, 0);
    renderer.draw_scene(s.triangles, s.triangle_textures, s.context, order);
    const RgbaImage hard = read_target(renderer);
    ASSERT_EQ(hard.width, 640u);
    ASSERT_EQ(soft.pixels.size(), hard.pixels.size());

    std::size_t differing = 0, lit = 0;
    for (std::size_t i = 0; i < soft.pixels.size(); ++i) {
        if (channel_distance(soft.pixels[i], hard.pixels[i]) > 2) ++differing;
        if ((soft.pixels[i] & 0xFFFFFF) != 0) ++lit;
    }
    EXPECT_GT(lit, soft.pixels.size() / 3);
    EXPECT_LE(differing, soft.pixels.size() / 100) << differing << " pixels differ";
}

TEST(SceneDraw, AgreesWithTheSoftwareRasterizer) {
    SceneFixture s;
    RgbaImage soft;
    make_rgba_image(soft, 640, 448, 0xFF000000u);
    const RasterStats stats = software_rasterize(soft, s.triangles, s.textures, s.context);
    ASSERT_EQ(stats[kRasterTextured], 1u);
    ASSERT_GT(stats[kRasterPixels], 100000u);

    expect_draw_scene_matches(s, {}, soft);
}

// An ordered scene reads each triangle's environment: its blend equation, alpha test and texture
// filter. Every environment here asks for what the software rasterizer does (the standard blend, an
// alpha test the pixels pass, point sampling through the mip rule) except one whose alpha test
// fails everywhere: its triangle, the nearest and largest, must leave no pixel. The software
// rasterizer draws the same order without that triangle.
TEST(SceneDraw, OrderedEnvironmentsAgreeWithTheSoftwareRasterizer) {
    SceneFixture s;
    GsContext& context = s.context;
    context.records_loaded = 1;
    constexpr std::uint64_t kAte = 1, kKeep = 0;
    auto alpha_test = [](std::uint64_t atst, std::uint64_t aref) {
        return kAte | atst << 1 | aref << 4 | kKeep << 12 | 0x50000;  // Z test bits as the game sets them
    };
    context.records[1].test = alpha_test(5, 64);  // GEQUAL 64: the blended triangle's alpha 64 passes
    context.records[1].alpha = 0x44;
    context.records[2].test = alpha_test(0, 0);  // NEVER, KEEP
    // LCM with K 1 and MMIN 0 (point) decides the filter; MMAG alone would ask for linear.
    context.records[3].tex1 = 1 | 1u << 5 | std::uint64_t{1} << 32;
    const std::uint8_t environments[] = {0, 0, 0, 3, 1, 0};
    for (std::size_t i = 0; i < s.triangles.size(); ++i) s.triangles[i].environment = environments[i];
    // Nearest of all and over most of the others, in the environment whose test fails everywhere.
    GsTriangle dropped = test::gs_triangle_at(context, 0, 0, 639, 0, 0, 447, 9000, rgba(255, 255, 255, 128));
    dropped.environment = 2;
    s.add(dropped);
    const std::vector<std::uint32_t> order = {5, 2, 6, 0, 3, 1, 4};
    ASSERT_EQ(order.size(), s.triangles.size());

    std::vector<GsTriangle> drawn;
    for (const std::uint32_t i : order)
        if (s.triangles[i].environment != 2) drawn.push_back(s.triangles[i]);
    RgbaImage soft;
    make_rgba_image(soft, 640, 448, 0xFF000000u);
    const RasterStats stats = software_rasterize(soft, drawn, s.textures, context);
    ASSERT_EQ(stats[kRasterTextured], 1u);
    ASSERT_EQ(stats[kRasterBlended], 1u);

    expect_draw_scene_matches(s, order, soft);
}

TEST(SceneDraw, ATextureIsUploadedOncePerPixelBuffer) {
    SceneFixture s;
    D3d11Renderer renderer;
    ASSERT_TRUE(renderer.init(nullptr, 640, 448)) << renderer.error();
    renderer.clear(0, 0, 0);
    renderer.draw_scene(s.triangles, s.triangle_textures, s.context, {});
    renderer.draw_scene(s.triangles, s.triangle_textures, s.context, {});
    EXPECT_EQ(renderer.impl().scene_uploads, 1u);

    // Decoded again into a new buffer (the old one kept alive so that its address is not reused).
    DecodedTexture& t = s.textures.begin()->second;
    std::vector<std::uint32_t> old = std::move(t.pixels);
    t.pixels = old;
    std::fill(t.pixels.begin(), t.pixels.end(), rgba(255, 0, 0, 255));
    renderer.clear(0, 0, 0);
    renderer.draw_scene(s.triangles, s.triangle_textures, s.context, {});
    EXPECT_EQ(renderer.impl().scene_uploads, 2u);
    const RgbaImage image = read_target(renderer);
    EXPECT_EQ(pixel_at(image, 430, 215) & 0xFFFFFF, rgba(255, 0, 0) & 0xFFFFFF);

    // A new mission: the cache is dropped, and the next draw makes the texture again.
    renderer.drop_scene_textures();
    EXPECT_EQ(renderer.impl().scene_textures.size(), 0u);
    renderer.draw_scene(s.triangles, s.triangle_textures, s.context, {});
    EXPECT_EQ(renderer.impl().scene_uploads, 3u);
}

TEST(SceneDraw, EnvironmentWithZmskTestsDepthButKeepsIt) {
    GsContext context;
    context.records_loaded = 1;
    context.records[2].zbuf |= 1ull << 32;  // ZMSK
    std::vector<GsTriangle> triangles;
    // Ordered: a near triangle in environment 2 (no depth writes), then a far one in environment 0.
    triangles.push_back(test::gs_triangle_at(context, 0, 0, 200, 0, 0, 200, 9000, rgba(255, 0, 0, 128)));
    triangles.back().environment = 2;
    triangles.push_back(test::gs_triangle_at(context, 0, 0, 200, 0, 0, 200, 100, rgba(0, 0, 255, 128)));
    triangles.back().environment = 0;
    const std::vector<const DecodedTexture*> textures(2, nullptr);
    const std::vector<std::uint32_t> order = {0, 1};
    D3d11Renderer renderer;
    ASSERT_TRUE(renderer.init(nullptr, 640, 448)) << renderer.error();
    renderer.clear(0, 0, 0);
    renderer.draw_scene(triangles, textures, context, order);
    // The far triangle still draws over the near one: the near one left no depth.
    EXPECT_EQ(pixel_at(read_target(renderer), 20, 20) & 0xFFFFFF, rgba(0, 0, 255) & 0xFFFFFF);

    // Without ZMSK the near triangle's depth hides the far one.
    context.records[2].zbuf &= ~(1ull << 32);
    renderer.clear(0, 0, 0);
    renderer.draw_scene(triangles, textures, context, order);
    EXPECT_EQ(pixel_at(read_target(renderer), 20, 20) & 0xFFFFFF, rgba(255, 0, 0) & 0xFFFFFF);
}

}  // namespace
}  // namespace mr
