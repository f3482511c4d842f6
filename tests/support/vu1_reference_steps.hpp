#pragma once
// Instruction sequences that the model batch reference microprograms share, in the order the
// native programs' kit runs them (game/gfx/vu1_programs/vu1_batch.hpp): the set-up, the lit
// colour, the last vertex with the winding sum, the keep-or-count-out step and the kick.
// Registers: vi1 TOP, vi2 the output tag, vi7 output, vi8 the next record, vi10 primitives left,
// vi11 the tag's word, vi13 tests, vi14 the header word, vi15 the flag; vf13 light vector, vf14 lit
// colour, vf16 and vf17 screen positions, vf20 position, vf22 colour, vf25 vertex, vf26 colour,
// vf27 XYZF, vf30 the scales.

#include <cstdint>
#include <string>

#include "tests/support/vu1_assembler.hpp"

namespace mr::test::vu1_steps {

inline std::string n(std::uint32_t v) { return std::to_string(v); }

inline void pad(VuAssembler& a, int pairs) {
    for (int k = 0; k < pairs; ++k) a.pair("NOP", "NOP");
}

// Set-up (10 pairs, 11 with the header word read into vi14): the tag copied to TOP + 252, vi10
// the count, vi9 0x8000, vi7 TOP + 253, vi8 the first record (TOP + first_record).
inline void setup(VuAssembler& a, std::uint32_t first_record, bool header) {
    a.pair("NOP", "XTOP vi1")
        .pair("NOP", "IADDIU vi2, vi1, 252")
        .pair("NOP", "ILW.x vi11, 0(vi1)")
        .pair("NOP", "IADDIU vi10, vi0, 0x7FFF")
        .pair("NOP", "IADDIU vi9, vi10, 1")
        .pair("NOP", "IAND vi10, vi11, vi10")
        .pair("NOP", "LQ.xyzw vf13, 0(vi1)")
        .pair("NOP", "SQ.xyzw vf13, 0(vi2)")
        .pair("NOP", "IADDIU vi7, vi2, 1")
        .pair("NOP", "IADDIU vi8, vi1, " + n(first_record));
    if (header) a.pair("NOP", "ILW.x vi14, 1(vi1)");
}

// The lit colour's chain (3 pairs); second: the lower instruction of its second pair.
inline void lit_colour(VuAssembler& a, const std::string& second) {
    a.pair("MADDAy.xyzw ACC, vf10, vf13y", "MOVE.xyzw vf26, vf22")
        .pair("MADDAz.xyzw ACC, vf11, vf13z", second)
        .loi("MADDw.xyzw vf14, vf12, vf13w", 255.0f);
}

// The colour chosen by the flag (2 pairs, 3 when lit); product: the lit multiply.
inline void chosen_colour(VuAssembler& a, const std::string& product, const std::string& label) {
    a.pair("MULz.xyz vf26, vf22, vf30z", "IBNE vi15, vi0, " + label)
        .pair("MAXx.w vf25, vf25, vf0x", "NOP")
        .pair(product, "NOP")
        .label(label);
}

// The colour of a vertex (6 pairs, 7 when lit); copy keeps the screen position (empty: none).
inline void vertex_colour(VuAssembler& a, const std::string& copy, const std::string& product,
                          const std::string& label) {
    lit_colour(a, copy.empty() ? "NOP" : "MOVE.xyzw " + copy + ", vf25");
    a.pair("MINIi.w vf25, vf25, I", "NOP");
    chosen_colour(a, product, label);
}

// The cross products vf17 x vf25 (ACC holding its first product) into vf21 and vf25 x vf16 into
// vf22, their z added into vf20.z (vf16 x vf17), the last vertex's XYZF2 and RGBAQ stored (8 pairs).
inline void winding_sum(VuAssembler& a, std::uint32_t xyzf_out, std::uint32_t rgba_out) {
    a.pair("OPMSUB.xyz vf21, vf25, vf17", "NOP")
        .pair("OPMULA.xyz ACC, vf25, vf16", "NOP")
        .pair("MINIi.xyzw vf26, vf26, I", "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("ADD.z vf20, vf20, vf21", "NOP")
        .pair("OPMSUB.xyz vf22, vf16, vf25", "NOP")
        .pair("FTOI0.xyzw vf26, vf26", "SQ.xyzw vf27, " + n(xyzf_out) + "(vi7)")
        .pair("ADD.z vf20, vf20, vf22", "SQ.xyzw vf26, " + n(rgba_out) + "(vi7)");
}

// The last vertex with the winding sum over vf16, vf17 and vf25 (17 pairs, 18 when lit).
inline void last_vertex_and_winding(VuAssembler& a, const std::string& product, std::uint32_t xyzf_out,
                                    std::uint32_t rgba_out, const std::string& label) {
    lit_colour(a, "NOP");
    a.pair("MINIi.w vf25, vf25, I", "NOP").pair("OPMULA.xyz ACC, vf17, vf25", "NOP");
    chosen_colour(a, product, label);
    winding_sum(a, xyzf_out, rgba_out);
}

// The winding branch, then keep (vi7 += size) or count out, and the loop to `loop` (6 pairs).
inline void next_primitive(VuAssembler& a, std::uint32_t size, const std::string& loop) {
    a.pair("NOP", "IBNE vi13, vi0, reject")
        .pair("NOP", "NOP")
        .pair("NOP", "B next")
        .pair("NOP", "IADDIU vi7, vi7, " + n(size))
        .label("reject")
        .pair("NOP", "ISUBIU vi11, vi11, 1")
        .pair("NOP", "NOP")
        .label("next")
        .pair("NOP", "IBNE vi10, vi0, " + loop)
        .pair("NOP", "NOP");
}

// The tag's count into its x word and the kick (7 pairs).
inline void end(VuAssembler& a) {
    a.pair("NOP", "ISW.x vi11, 0(vi2)");
    pad(a, 4);
    a.pair("NOP[E]", "XGKICK vi2").pair("NOP", "NOP");
}

}  // namespace mr::test::vu1_steps
