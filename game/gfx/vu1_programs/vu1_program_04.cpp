// Textured quads with one normal per quad, coloured once when vertex A passes: a PRIM word at TOP + 1,
// records of 14 quadwords from TOP + 2, 14 quadwords per kept quad from TOP + 253, the facing test
// on vertices A, B and C.
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/gfx/vu1_programs/vu1_vertex_scheme.hpp"

namespace mr {

bool vu1_program_04(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return vu::run_vertex_scheme<vu::kProgram04>(vu, start, further, out);
}

}  // namespace mr
