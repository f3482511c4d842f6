// Lit triangles with a normal per vertex and one colour per triangle: records of 7 quadwords from
// TOP + 1, 6 quadwords per kept triangle from TOP + 253, the facing test on A, B and C.
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/gfx/vu1_programs/vu1_vertex_scheme.hpp"

namespace mr {

bool vu1_program_05(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return vu::run_vertex_scheme<vu::kProgram05>(vu, start, further, out);
}

}  // namespace mr
