// Triangles with one normal (lit once, at vertex A) and a colour per vertex: records of 7
// quadwords from TOP + 1, 6 quadwords per kept triangle from TOP + 253, the facing test on A, B
// and C.
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/gfx/vu1_programs/vu1_vertex_scheme.hpp"

namespace mr {

bool vu1_program_09(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return vu::run_vertex_scheme<vu::kProgram09>(vu, start, further, out);
}

}  // namespace mr
