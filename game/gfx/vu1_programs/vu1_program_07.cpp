// Lit, textured triangles with a normal per vertex, one colour per triangle and a copied head
// quadword: records of 11 quadwords from TOP + 1, 10 quadwords per kept triangle from TOP + 253,
// the facing test on A, B and C. With the native program-7 switch on, program index 7 never
// reaches this function.
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/gfx/vu1_programs/vu1_vertex_scheme.hpp"

namespace mr {

bool vu1_program_07(Vif1Vu1& vu, std::uint32_t start, std::uint32_t further, std::vector<GsTriangle>& out) {
    return vu::run_vertex_scheme<vu::kProgram07>(vu, start, further, out);
}

}  // namespace mr
