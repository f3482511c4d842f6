#pragma once
// Batches for the lit model programs of one per-vertex scheme (04 to 09): primitive records laid
// out as the program's scheme row says, and the PACKED output tag that describes its output.

#include <cstdint>
#include <vector>

#include "game/gfx/vu1_programs/vu1_vertex_scheme.hpp"
#include "tests/support/vu1_model_batch.hpp"

namespace mr::test {

struct SchemePrimitive {
    std::vector<Vec4> p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {0, 10, 1, 0}, {10, 10, 1, 0}};
    std::vector<Vec4> normal = {
        {0.5f, 0.25f, 0.75f, 0}, {0.25f, 0.5f, 0.125f, 0}, {0.75f, 0.5f, 0.25f, 0}, {0.5f, 0.5f, 0.5f, 0}};
    std::vector<Vec4> colour = {{100, 50, 25, 128}, {10, 20, 30, 40}, {200, 100, 50, 255}, {1, 2, 3, 4}};
    std::uint32_t flag = 0;  // the w word of vertex B's position (its low half: unlit)
};

// One record of the program's size: positions (as many as the program's vertices), the normals
// (one or one per vertex), the colours (one or one per vertex), the copied quadword and texture
// coordinates of a textured program; unread quadwords hold a marker.
std::vector<Vif1Vu1::Qword> scheme_record(const vu::VertexScheme& s, const SchemePrimitive& prim);

// The tag at TOP: NLOOP `count`, EOP, PRIM triangles with fog (strips for the quad programs, whose
// PRIM word restarts them), the output's registers per primitive.
GifTag scheme_tag(const vu::VertexScheme& s, std::uint32_t count);

// The PRIM word the quad programs read from TOP + 1: a gouraud, fogged strip (textured: mapped).
std::uint16_t scheme_prim_word(const vu::VertexScheme& s);

// A batch at `top`: tag, PRIM word for quads, the records.
ModelBatch scheme_batch(const vu::VertexScheme& s, std::uint32_t top,
                        const std::vector<SchemePrimitive>& prims);

}  // namespace mr::test
