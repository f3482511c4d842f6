// Lit quads with a normal per vertex and one colour per quad: a PRIM word at TOP + 1, records of 9
// quadwords from TOP + 2, 9 quadwords per kept quad from TOP + 253, the facing test on A, B and D.
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/gfx/vu1_programs/vu1_vertex_scheme.hpp"

namespace mr {

bool vu1_program_06(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return vu::run_vertex_scheme<vu::kProgram06>(vu, start, further, out);
}

}  // namespace mr
