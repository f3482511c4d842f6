/*
 * Checks how GS triangles of the 3D scene become shader vertices, and which draw state a batch of
 * them gets. Conversion works in chunks of 4096 triangles that fill separate parts of one vertex
 * list, so the result must not depend on whether the chunks run in parallel or one after another.
 * An optional order list decides which triangle stands at a draw position; it also switches on the
 * per-environment records of the GsContext, which supply the alpha test, blending, depth writing
 * and filtering. The remaining tests pin down single vertex fields and the depth value.
 */
#include "game/gfx/scene_draw.hpp"

#include "tests/support/gs_triangle_builder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mr {
namespace {

// Compares bytes, which is stricter than comparing floats: 0.0 and -0.0 differ here, and so would
// any padding inside VSIn.
bool same_vertices(const std::vector<VSIn>& a, const std::vector<VSIn>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(VSIn)) == 0;
}

// Triangles that differ from one another in position, colour, depth and texture use.
std::vector<GsTriangle> varied_triangles(const GsContext& context, std::size_t n) {
    std::vector<GsTriangle> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Positions walk along rows of 600, so triangle 8192 sits at x = 392, y = 13. Z is seven
        // times the index, at most 57344 for the 8193 triangles used, and so stays below the depth
        // cap that would make triangles look alike.
        const float x = static_cast<float>(i % 600), y = static_cast<float>((i / 600) % 400);
        GsTriangle t = test::gs_triangle_at(context, x, y, x + 5, y, x, y + 7, static_cast<std::uint32_t>(i * 7),
                                            static_cast<std::uint32_t>(i * 2654435761u),
                                            3u | ((i % 3 == 0) ? (1u << 3) : 0u) | ((i % 5 == 0) ? (1u << 4) : 0u));
        // Q runs from 0.5 to 10.5 and is never 0. The environment cycles through 0 to 7 so that 7,
        // which has no record behind it, is covered too.
        t.v[1].q = 0.5f + static_cast<float>(i % 11);
        t.environment = static_cast<std::uint8_t>(i % 8);
        out.push_back(t);
    }
    return out;
}

TEST(SceneConversion, ParallelChunksEqualASerialConversion) {
    GsContext context;
    context.records_loaded = 1;
    // The alpha test is on in every record, so whether a vertex carries kShaderAte depends only on
    // the order list and on the environment number.
    for (GsContext::Record& r : context.records) r.test = 1 | (6u << 1) | (0x20u << 4);
    // 8193 is two full chunks of 4096 plus one triangle, which exercises a last chunk that is
    // almost empty.
    const std::vector<GsTriangle> triangles = varied_triangles(context, 8193);
    DecodedTexture texture;
    texture.width = texture.height = 16;
    std::vector<const DecodedTexture*> textures(triangles.size(), &texture);
    std::vector<std::uint32_t> order(triangles.size());
    // The reversed order puts triangle 0 at draw position 8192, so mixing up position and triangle
    // index cannot go unnoticed.
    for (std::size_t p = 0; p < order.size(); ++p) order[p] = static_cast<std::uint32_t>(order.size() - 1 - p);

    for (const bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "ordered" : "by index");
        SceneDrawInput input;
        input.triangles = triangles;
        input.textures = textures;
        if (ordered) input.order = order;
        input.context = &context;
        input.side = 107;

        std::vector<VSIn> parallel;
        EXPECT_EQ(convert_scene_vertices(input, parallel), 3u);
        // convert_scene_chunk writes into its own range and does not grow the list, so the full
        // size has to be there before the first call.
        std::vector<VSIn> serial(triangles.size() * 3);
        for (std::size_t chunk = 0; chunk < 3; ++chunk) convert_scene_chunk(input, chunk, serial);
        EXPECT_TRUE(same_vertices(parallel, serial));

        // Draw position p holds the triangle the order names there.
        const std::size_t p = 8192;
        // Position 8192 is the only one in the last chunk. Triangles 0 and 8192 both have
        // environment 0, so the flag check below differs between the two runs through the order
        // list alone.
        const GsTriangle& t = triangles[ordered ? 0 : 8192];
        // Stored positions count sixteenths of a pixel: divide by 16, take off the context's
        // offset, then add the side.
        EXPECT_FLOAT_EQ(parallel[3 * p + 1].pos[0], t.v[1].x / 16.0f - context.offset_x + 107.0f);
        EXPECT_FLOAT_EQ(parallel[3 * p + 1].stq[2], t.v[1].q);
        // The environment's alpha test only for an ordered draw.
        EXPECT_EQ((parallel[3 * p].flags & kShaderAte) != 0, ordered && t.environment < 7);
    }
    EXPECT_EQ(scene_chunk_count(0), 0u);
    EXPECT_EQ(scene_chunk_count(4096), 1u);
    EXPECT_EQ(scene_chunk_count(4097), 2u);
}

TEST(SceneConversion, VertexFields) {
    GsContext context;
    DecodedTexture texture;
    texture.width = 64;
    texture.height = 32;
    std::vector<GsTriangle> triangles(3);
    triangles[0] = test::gs_triangle_at(context, 10, 20, 30, 20, 10, 40, 0x4000, 0x40302010u,
                                        3u | (1u << 4) | (1u << 8) | (1u << 5) | (1u << 6));
    triangles[0].tex0 = (1ull << 34) | (1ull << 35);  // TCC, DECAL
    triangles[0].v[1].s = 32;
    triangles[0].v[1].t = 8;
    triangles[0].v[1].f = 99;
    triangles[0].v[0].r = 7;  // flat: every vertex takes the third's colour
    triangles[1] = triangles[0];
    triangles[1].prim |= 1u << 3;  // Gouraud
    triangles[2] = triangles[0];   // TME, but no texture
    std::vector<const DecodedTexture*> textures = {&texture, &texture, nullptr};
    SceneDrawInput input{triangles, textures, {}, &context, 0};
    std::vector<VSIn> v;
    convert_scene_vertices(input, v);
    ASSERT_EQ(v.size(), 9u);
    EXPECT_FLOAT_EQ(v[1].pos[0], 30.0f);
    EXPECT_FLOAT_EQ(v[1].pos[1], 20.0f);
    // Texel coordinates over the texture size: 32 / 64 and 8 / 32.
    EXPECT_FLOAT_EQ(v[1].stq[0], 0.5f);
    EXPECT_FLOAT_EQ(v[1].stq[1], 0.25f);
    EXPECT_FLOAT_EQ(v[1].stq[2], 1.0f);
    EXPECT_FLOAT_EQ(v[1].fog, 99.0f);
    EXPECT_FLOAT_EQ(v[1].depth, 1.0f - 0x4000 / 65536.0f);
    // The packed colour 0x40302010 has red in its lowest byte and alpha in its highest. Vertex 0
    // was given red 7, so 0x10 comes from the third vertex.
    EXPECT_FLOAT_EQ(v[0].col[0], 0x10);
    EXPECT_FLOAT_EQ(v[0].col[3], 0x40);
    EXPECT_EQ(v[0].flags, kShaderTme | kShaderFge | kShaderAbe | kShaderTcc | (1u << 4));
    // Vertex 3 opens the Gouraud triangle, which keeps its own red of 7.
    EXPECT_FLOAT_EQ(v[3].col[0], 7.0f);
    EXPECT_FLOAT_EQ(v[7].stq[0], 32.0f);  // untextured: S, T, Q as stored
    EXPECT_EQ(v[6].flags & kShaderTme, 0u);
}

// Z is capped at 65535. Under Q-depth a vertex takes Q × q_scale instead, but only if its Z is
// strictly below the threshold and its Q is above 0; at Z 200 with threshold 200 it keeps 200.
TEST(SceneConversion, DepthValue) {
    struct Case {
        const char* what;
        bool q_depth;
        std::uint32_t z;
        float q;
        float expect;
    };
    const Case cases[] = {
        {"plain Z", false, 1000, 2.0f, 1000.0f},
        {"Z above the limit", false, 0x12345, 2.0f, 65535.0f},
        {"near vertex under Q-depth", true, 100, 2.0f, 2.0f * 3000.0f},
        {"at the threshold", true, 200, 2.0f, 200.0f},
        {"Q not positive", true, 100, 0.0f, 100.0f},
        {"far vertex under Q-depth", true, 0x20000, 2.0f, 65535.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GsContext context;
        context.q_depth = c.q_depth ? 1 : 0;
        context.q_scale = 3000.0f;
        context.z_threshold = 200;
        GsVertex v;
        v.z = c.z;
        v.q = c.q;
        EXPECT_FLOAT_EQ(scene_depth_value(v, context), c.expect);
    }
    // A negative threshold compares as a large unsigned one.
    GsContext context;
    context.q_depth = 1;
    context.q_scale = 1.0f;
    context.z_threshold = -1;
    GsVertex v;
    v.z = 0x30000;
    v.q = 4.0f;
    // As unsigned, -1 is 0xFFFFFFFF, so Z 0x30000 counts as near and gives 4 × 1. A signed
    // comparison would take the other path and return 65535.
    EXPECT_FLOAT_EQ(scene_depth_value(v, context), 4.0f);
}

TEST(SceneBatch, StateFromTheEnvironment) {
    using Blend = SceneBatchState::Blend;
    GsContext context;
    context.records_loaded = 1;
    // In each record the second value holds the blend equation in its low byte and FIX from bit
    // 32, the third the filter settings, and the fourth ZMSK at bit 32.
    context.records[0] = {0, 0x0000002000000064ull, 0, 0, 0, 0};    // FIX 0x20, blend 0x64; MMAG off
    context.records[1] = {0, 0x48, 1ull << 5, 1ull << 32, 0, 0};     // MMAG; ZMSK
    context.records[2] = {0, 0x44, 1 | (3u << 6) | (5ull << 32), 0, 0, 0};        // LCM, K 5, MMIN 3
    context.records[3] = {0, 0x44, 1 | (2u << 6) | (1ull << 5) | (5ull << 32), 0, 0, 0};  // MMIN 2
    context.records[4] = {0, 0x44, 1 | (1u << 6) | (0xFFFull << 32), 0, 0, 0};  // K -1: MMAG decides
    struct Case {
        const char* what;
        bool ordered;
        bool loaded;
        std::uint8_t environment;
        bool abe;
        SceneBatchState expect;
    };
    // The expected state lists blend kind, equation, FIX factor, depth writing and linear
    // filtering; FIX 0x20 gives 32 / 128 = 0.25. A record counts only for an ordered draw with
    // loaded records and an environment below 7. Opaque batches report equation 0 and factor 1
    // whatever the record says. With LCM set, a K of 5 lets MMIN choose the filter, while 0xFFF is
    // -1 as a signed 12-bit number and leaves the choice to MMAG.
    const Case cases[] = {
        {"unordered opaque", false, true, 0, false, {Blend::opaque, 0, 1.0f, true, false}},
        {"unordered blended", false, true, 0, true, {Blend::standard, 0, 1.0f, true, false}},
        {"records not loaded", true, false, 1, true, {Blend::standard, 0, 1.0f, true, false}},
        {"environment 7", true, true, 7, true, {Blend::standard, 0, 1.0f, true, false}},
        {"equation with FIX", true, true, 0, true, {Blend::equation, 0x64, 0.25f, true, false}},
        {"opaque in an environment", true, true, 0, false, {Blend::opaque, 0, 1.0f, true, false}},
        {"ZMSK and MMAG", true, true, 1, true, {Blend::equation, 0x48, 0.0f, false, true}},
        {"LOD, MMIN linear", true, true, 2, false, {Blend::opaque, 0, 1.0f, true, true}},
        {"LOD, MMIN nearest over MMAG", true, true, 3, false, {Blend::opaque, 0, 1.0f, true, false}},
        {"LOD with K below 0", true, true, 4, false, {Blend::opaque, 0, 1.0f, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GsContext ctx = context;
        ctx.records_loaded = c.loaded ? 1 : 0;
        EXPECT_EQ(scene_batch_state(ctx, c.ordered, c.environment, c.abe), c.expect);
    }
}

}  // namespace
}  // namespace mr
