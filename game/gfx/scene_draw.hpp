#pragma once
// The portable rules of drawing the scene's GS triangles with the GS-emulating programs: the
// conversion of the render pass's triangles to vertices (in draw order, in parallel chunks), the
// depth of a vertex with the render pass's Q-depth, and the blend, depth and sampler state of a
// batch from its GS environment record.
//
// What a reader must not miss: vertex slot 3p..3p+2 belongs to draw position p, not to triangle p;
// the draw order counts only when it names every triangle, and only then do the environment records
// apply.

#include "game/gfx/scene_renderer.hpp"
#include "game/gfx/texture.hpp"
#include "game/gfx/vif1_vu1.hpp"
#include "game/gfx/d3d11_vertex.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mr {

// Draw positions converted by one task.
inline constexpr std::size_t kSceneChunk = 4096;

// What the scene conversion reads; nothing of it changes during a conversion.
struct SceneDrawInput {
    std::span<const GsTriangle> triangles;
    std::span<const DecodedTexture* const> textures;  // one per triangle (null: untextured)
    std::span<const std::uint32_t> order;             // used when it has one entry per triangle
    const GsContext* context = nullptr;
    float side = 0;  // side column width in base pixels
    bool ordered() const { return order.size() == triangles.size(); }
    // The triangle at draw position p.
    std::size_t triangle_at(std::size_t p) const { return ordered() ? order[p] : p; }
};

inline std::size_t scene_chunk_count(std::size_t triangles) { return (triangles + kSceneChunk - 1) / kSceneChunk; }

// The GS depth value of a vertex (greater is nearer): Q x q_scale for near vertices under the
// render pass's Q-depth, else min(Z, z_max).
float scene_depth_value(const GsVertex& v, const GsContext& context);

// Converts the draw positions of chunk `chunk` into vertices[3p .. 3p + 2]; `vertices` holds three
// per triangle. A position naming no triangle (an order entry out of range) gets zero vertices.
void convert_scene_chunk(const SceneDrawInput& input, std::size_t chunk, std::span<VSIn> vertices);

// Converts every chunk in parallel into `vertices` (resized to three per triangle); returns the
// number of chunks.
std::size_t convert_scene_vertices(const SceneDrawInput& input, std::vector<VSIn>& vertices);

// The state of one scene batch.
struct SceneBatchState {
    enum class Blend : std::uint8_t { opaque, standard, equation };
    Blend blend = Blend::opaque;     // standard: source alpha / inverse source alpha
    std::uint8_t alpha = 0;          // equation: the ALPHA byte
    float blend_factor = 1.0f;       // equation: FIX / 128
    bool depth_write = true;
    bool linear = false;             // linear-wrap sampler, else point-wrap
    bool operator==(const SceneBatchState&) const = default;
};

// The state of a batch with blending `abe` at environment `environment`, for an ordered draw or not.
SceneBatchState scene_batch_state(const GsContext& context, bool ordered, std::uint8_t environment, bool abe);

}  // namespace mr
