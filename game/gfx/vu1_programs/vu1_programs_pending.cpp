// Programs whose native translation has not been written yet: each declines, so MSCAL runs the
// decoded interpreter for them. A translation replaces its line here with its own unit.
#include "game/gfx/vu1_programs/vu1_program_table.hpp"

namespace mr {

#define MR_VU1_NOT_TRANSLATED(name) \
    bool name(Vif1Vu1&, std::uint32_t, std::uint32_t, std::vector<GsTriangle>&) { return false; }

MR_VU1_NOT_TRANSLATED(vu1_program_04)
MR_VU1_NOT_TRANSLATED(vu1_program_05)
MR_VU1_NOT_TRANSLATED(vu1_program_06)
MR_VU1_NOT_TRANSLATED(vu1_program_07)
MR_VU1_NOT_TRANSLATED(vu1_program_08)
MR_VU1_NOT_TRANSLATED(vu1_program_09)

#undef MR_VU1_NOT_TRANSLATED

}  // namespace mr
