/*
 * Turns GS triangles into shader vertices and derives the blend, depth-write and filter state of a
 * batch from the GS environment records. convert_scene_vertices sizes the output and runs the
 * chunks in parallel; each chunk fills its own range, so they need no lock. Vertex flags and batch
 * state ask the same question about whether a record applies, which keeps the two consistent.
 */
#include "game/gfx/scene_draw.hpp"

#include "common/parallel_for.hpp"
#include "game/gfx/gs_blend.hpp"
#include "game/gfx/gs_fields.hpp"

#include <algorithm>

namespace mr {
namespace {

constexpr std::size_t kEnvironments = 7;
constexpr std::uint64_t kZbufZmsk = 1ull << 32;
constexpr std::uint64_t kTex1Lcm = 1ull << 0;

// Also the bounds check for context.records: callers index it only after this returns true.
bool environment_applies(const GsContext& context, bool ordered, std::uint8_t environment) {
    return ordered && context.records_loaded != 0 && environment < kEnvironments;
}

}  // namespace

// Uses scaled q for small z values when q_depth is on; a q of zero or less falls back to z, capped
// at z_max.
float scene_depth_value(const GsVertex& v, const GsContext& context) {
    if (context.q_depth != 0 && v.z < static_cast<std::uint32_t>(context.z_threshold) && v.q > 0.0f)
        return v.q * context.q_scale;
    return static_cast<float>(std::min(v.z, context.z_max));
}

// Output slot p receives the triangle that triangle_at(p) selects, so vertices must already hold
// three entries per triangle. The last chunk is cut off at the triangle count.
void convert_scene_chunk(const SceneDrawInput& input, std::size_t chunk, std::span<VSIn> vertices) {
    const GsContext& context = *input.context;
    const bool ordered = input.ordered();
    const std::size_t n = input.triangles.size();
    const std::size_t first = chunk * kSceneChunk;
    const std::size_t end = std::min(n, first + kSceneChunk);
    for (std::size_t p = first; p < end; ++p) {
        VSIn* out = &vertices[3 * p];
        const std::size_t index = input.triangle_at(p);
        if (index >= n) {
            // Three equal vertices cover no area, and the slot stays occupied so that later
            // triangles keep their positions.
            out[0] = out[1] = out[2] = VSIn{};
            continue;
        }
        const GsTriangle& tri = input.triangles[index];
        const DecodedTexture* texture = index < input.textures.size() ? input.textures[index] : nullptr;
        const bool textured = (tri.prim & kPrimTme) != 0 && texture != nullptr;
        const bool fst = (tri.prim & kPrimFst) != 0;
        const bool iip = (tri.prim & kPrimIip) != 0;

        const std::uint64_t test =
            environment_applies(context, ordered, tri.environment) ? context.records[tri.environment].test : 0;
        const std::uint32_t flags =
            shader_flags(textured, (tri.prim & kPrimFge) != 0, (tri.prim & kPrimAbe) != 0, ((tri.tex0 >> 34) & 1) != 0,
                         static_cast<std::uint32_t>((tri.tex0 >> 35) & 3), test);

        for (std::size_t k = 0; k < 3; ++k) {
            const GsVertex& g = tri.v[k];
            // Without Gouraud shading the GS takes the colour of the last vertex; position,
            // texture coordinates and fog still come from each vertex.
            const GsVertex& c = iip ? g : tri.v[2];
            VSIn& o = out[k];
            // GS positions have 4 fraction bits: x = 32776 is 2048.5, which an offset of 2048
            // turns into 0.5 before side is added.
            o.pos = {static_cast<float>(g.x) / 16.0f - context.offset_x + input.side,
                     static_cast<float>(g.y) / 16.0f - context.offset_y};
            // Reversed, since a larger GS z is nearer: 0 gives 1.0 and 16384 gives 0.75.
            o.depth = 1.0f - scene_depth_value(g, context) / 65536.0f;
            o.stq = {g.s, g.t, g.q};
            // FST coordinates are in texels, so they are normalised here: 32 on a texture 128 wide
            // gives 0.25. A q of 1 leaves them unchanged by a perspective division.
            if (textured && fst)
                o.stq = {g.s / static_cast<float>(texture->width), g.t / static_cast<float>(texture->height), 1.0f};
            o.col = {float(c.r), float(c.g), float(c.b), float(c.a)};
            o.fog = g.f;
            o.flags = flags;
        }
    }
}

std::size_t convert_scene_vertices(const SceneDrawInput& input, std::vector<VSIn>& vertices) {
    vertices.assign(input.triangles.size() * 3, VSIn{});
    const std::size_t chunks = scene_chunk_count(input.triangles.size());
    // Taken after assign, which may move the storage.
    const std::span<VSIn> out(vertices);
    parallel_for(chunks, 0, [&](std::size_t chunk) { convert_scene_chunk(input, chunk, out); });
    return chunks;
}

SceneBatchState scene_batch_state(const GsContext& context, bool ordered, std::uint8_t environment, bool abe) {
    SceneBatchState s;
    if (!environment_applies(context, ordered, environment)) {
        s.blend = abe ? SceneBatchState::Blend::standard : SceneBatchState::Blend::opaque;
        return s;
    }
    const GsContext::Record& r = context.records[environment];
    if (abe) {
        s.blend = SceneBatchState::Blend::equation;
        s.alpha = static_cast<std::uint8_t>(r.alpha & 0xFF);
        s.blend_factor = alpha_blend_factor(r.alpha);
    }
    s.depth_write = (r.zbuf & kZbufZmsk) == 0;
    // K sits in bits 32 to 43; shifting up and back extends its sign, so 0xFF0 becomes -16.
    const auto k = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.tex1 >> 32) << 20) >> 20;  // 12 bits, signed
    if ((r.tex1 & kTex1Lcm) != 0 && k > 0) {
        const auto mmin = static_cast<std::uint32_t>((r.tex1 >> 6) & 7);
        s.linear = mmin == 1 || mmin == 3 || mmin == 5;
    } else {
        s.linear = (r.tex1 & kTex1Mmag) != 0;
    }
    return s;
}

}  // namespace mr
