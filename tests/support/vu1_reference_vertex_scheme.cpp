// The reference microprograms of the lit model programs 04 to 09, written from the same scheme
// rows as the native programs (game/gfx/vu1_programs/vu1_vertex_scheme.hpp) but as code that the
// interpreter runs: the native code is checked against these pair for pair.
#include <string>

#include "game/gfx/vu1_programs/vu1_vertex_scheme.hpp"
#include "tests/support/vu1_reference_programs.hpp"
#include "tests/support/vu1_reference_steps.hpp"

namespace mr::test {

namespace {

using vu::VertexScheme;
using vu1_steps::n;

std::string at(std::uint32_t offset, const char* reg) { return n(offset) + "(" + reg + ")"; }

void pads(VuAssembler& a, std::uint32_t count) { vu1_steps::pad(a, static_cast<int>(count)); }

// From the pair after a vertex's MULq to its test's branch slot.
void guard_and_fog(VuAssembler& a, const VertexScheme& s, std::uint32_t k, bool last, bool light_max,
                   bool ambient_first, bool delay_count) {
    // vf0's x is the constant 0, so MAXx floors the light terms. With one shared normal vf13 still
    // holds vertex A's clamped terms.
    a.pair(light_max ? "MAXx.xyzw vf13, vf13, vf0x" : "NOP", "LQ.xyzw vf30, 12(vi0)");
    if (s.textured)
        a.pair("MULq.xyz vf26, vf23, Q", last ? "NOP" : "LQI.xyzw vf23, (vi6++)");
    else
        a.pair("NOP", "NOP");
    // The SUBs write nothing, vf0 being constant, but set the MAC flags. Each FMAND runs four
    // pairs after its SUB, when the flags arrive, so that spacing must stay. vi12 is 0xD0, the
    // sign bits of x, y and w, and the second FMAND masks with the first's result: vi13 stays 0xD0
    // only if vf30 < vf25 < vf31 in all three. An x equal to the upper bound gives 0x50 and
    // rejects. The vi10 count sits in the branch delay slot, so it drops on both paths.
    a.pair("MULAw.w ACC, vf0, vf19w", "LQ.xyzw vf31, 13(vi0)")
        .pair("SUB.xyw vf0, vf30, vf25",
              s.colour_once && k > 0 ? "LQ.w vf30, 15(vi0)" : "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31",
              s.textured ? "SQ.xyzw vf26, " + at(vu::scheme::st_at(s, k), "vi7") : "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair(ambient_first ? "MULAx.xyzw ACC, vf9, vf13x" : "NOP", "IBNE vi13, vi12, reject")
        .pair("NOP", delay_count ? "ISUBIU vi10, vi10, 1" : "NOP");
}

// Sets the cursors that later vertices advance: vi3 positions, vi4 normals, vi5 colours, vi6
// texture coordinates. The LQ through vi5 does not advance it, so with a colour per vertex the
// first LQI reads the same quadword. MTIR must take B's flag before the next position overwrites
// vf20. vi8 steps to the next record after its last use and before the guard, so rejected
// primitives are passed too.
void vertex_a(VuAssembler& a, const VertexScheme& s) {
    a.pair("NOP", "IADDIU vi3, vi8, 1")
        .pair("NOP", "IADDIU vi4, vi8, " + n(s.normal))
        .pair("NOP", "LQ.xyz vf20, 0(vi8)")
        .pair("MULAx.xyzw ACC, vf1, vf20x",
              s.normal_per_vertex ? "LQI.xyz vf21, (vi4++)" : "LQI.xyzw vf21, (vi4++)")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "IADDIU vi5, vi8, " + n(s.vi05))
        .pair("MADDAz.xyzw ACC, vf3, vf20z", s.textured ? "LQ.xyzw vf23, 0(vi5)" : "NOP")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "LQI.xyzw vf20, (vi3++)")
        .pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", s.textured ? "SQ.xyzw vf23, " + at(s.copy_out, "vi7") : "NOP")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", s.vertices == 4 ? "ISW.x vi14, 0(vi7)" : "NOP")
        .pair("MADDw.xyzw vf13, vf8, vf0w", s.normal_per_vertex ? "LQI.xyzw vf21, (vi4++)" : "NOP")
        .pair("NOP", s.colour_per_vertex ? "LQI.xyzw vf22, (vi5++)" : "LQ.xyzw vf22, " + at(s.colour, "vi8"))
        .pair("NOP", s.textured ? "IADDIU vi6, vi8, " + n(s.st) : "NOP")
        .pair("NOP", s.textured ? "LQI.xyzw vf23, (vi6++)" : "NOP")
        .pair("NOP", "MTIR vi15, vf20w")
        .pair("NOP", "IADDIU vi8, vi8, " + n(s.record))
        .pair("NOP", "IADDIU vi12, vi0, 0xD0")
        .pair("MULq.xyz vf25, vf25, Q", s.waitq[0] ? "WAITQ" : "NOP");
    guard_and_fog(a, s, 0, false, true, true, true);
}

// Continues the light sum that guard_and_fog began in ACC, so nothing may write ACC in between.
// vf26 starts as the colour times vf30z; a nonzero vi15 skips the MUL that would replace it with
// the lit colour. Clamping fog to 0..255 before FTOI4 keeps it to eight bits above the fraction:
// 255 becomes 0xFF0.
void vertex_colour(VuAssembler& a, const VertexScheme& s, std::uint32_t p, const std::string& label) {
    a.pair("MADDAy.xyzw ACC, vf10, vf13y", "MOVE.xyzw vf26, vf22")
        .pair("MADDAz.xyzw ACC, vf11, vf13z", "MOVE.xyzw vf" + n(16 + p) + ", vf25")
        .loi("MADDw.xyzw vf14, vf12, vf13w", 255.0f)
        .pair("MINIi.w vf25, vf25, I", "NOP")
        .pair("MULz.xyz vf26, vf22, vf30z", "IBNE vi15, vi0, " + label)
        .pair("MAXx.w vf25, vf25, vf0x", "NOP")
        .pair("MUL.xyz vf26, vf14, vf22", "NOP")
        .label(label)
        .pair("MINIi.xyzw vf26, vf26, I", s.colour_per_vertex ? "LQI.xyzw vf22, (vi5++)" : "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("FTOI0.xyzw vf26, vf26", "NOP");
}

void vertex_clamp(VuAssembler& a, std::uint32_t p) {
    a.pair("MINIi.w vf25, vf25, I", "NOP")
        .pair("MAXx.w vf25, vf25, vf0x", "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "MOVE.xyzw vf" + n(16 + p) + ", vf25");
}

void vertex_next(VuAssembler& a, const VertexScheme& s, std::uint32_t k) {
    using vu::scheme::rgba_at;
    const std::uint32_t p = k - 1;
    const bool last = k + 1 == s.vertices;
    const bool coloured = !s.colour_once || p == 0;
    if (coloured)
        vertex_colour(a, s, p, "lit" + n(p));
    else
        vertex_clamp(a, p);
    pads(a, s.pad_out[k]);
    std::string rgba = "NOP", rgba2 = "NOP";
    // The single colour goes to slots 3 and 2 here and to slots 0 and 1 in the divide padding
    // below.
    if (s.colour_once && p == 0) {
        rgba = "SQ.xyzw vf26, " + at(rgba_at(s, 3), "vi7");
        rgba2 = "SQ.xyzw vf26, " + at(rgba_at(s, 2), "vi7");
    } else if (coloured) {
        rgba = "SQ.xyzw vf26, " + at(rgba_at(s, p), "vi7");
    }
    a.pair("MULAx.xyzw ACC, vf1, vf20x", "SQ.xyzw vf27, " + at(vu::scheme::xyzf_at(s, p), "vi7"))
        .pair("MADDAy.xyzw ACC, vf2, vf20y", rgba)
        .pair("MADDAz.xyzw ACC, vf3, vf20z", rgba2)
        .pair("MADDw.xyzw vf25, vf4, vf0w", last ? "NOP" : "LQI.xyzw vf20, (vi3++)");
    if (s.normal_per_vertex) {
        a.pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
            .pair("MADDAy.xyzw ACC, vf6, vf21y", "NOP")
            .pair("MADDAz.xyzw ACC, vf7, vf21z", "NOP")
            .pair("MADDw.xyzw vf13, vf8, vf0w", last ? "NOP" : "LQI.xyzw vf21, (vi4++)");
    } else {
        a.pair("NOP", "DIV Q, vf0w, vf25w");
    }
    // First half of the cross product A x B, finished by the OPMSUB below; nothing between may
    // write ACC. vf20 is free because the last vertex loads no further position.
    if (last) a.pair("OPMULA.xyz ACC, vf16, vf17", "NOP");
    // With colour_once, pad_div[1] must be at least 2 or slots 0 and 1 stay unwritten.
    for (std::uint32_t m = 0; m < s.pad_div[k]; ++m)
        a.pair("NOP", s.colour_once && p == 0 && m < 2 ? "SQ.xyzw vf26, " + at(rgba_at(s, m), "vi7") : "NOP");
    a.pair("MULq.xyz vf25, vf25, Q", s.waitq[k] ? "WAITQ" : "NOP");
    if (last) a.pair("OPMSUB.xyz vf20, vf17, vf16", "NOP");
    guard_and_fog(a, s, k, last, s.normal_per_vertex, !s.colour_once, false);
}

// Colours the last vertex L (vf25) while summing the z parts of A x B, B x L and L x A, which is
// twice the signed area: A (0,0), B (10,0), L (0,10) give 0 + 100 + 0. The branch skips only a
// MUL, which leaves ACC alone, so the OPMSUB at the label works on both paths.
void facing_lit(VuAssembler& a, const VertexScheme& s) {
    const std::uint32_t k = s.vertices - 1;
    a.pair("MADDAy.xyzw ACC, vf10, vf13y", "MOVE.xyzw vf26, vf22")
        .pair("MADDAz.xyzw ACC, vf11, vf13z", "NOP")
        .loi("MADDw.xyzw vf14, vf12, vf13w", 255.0f)
        .pair("MINIi.w vf25, vf25, I", "NOP")
        .pair("OPMULA.xyz ACC, vf17, vf25", "NOP")
        .pair("MULz.xyz vf26, vf22, vf30z", "IBNE vi15, vi0, litlast")
        .pair("MAXx.w vf25, vf25, vf0x", "NOP")
        .pair("MUL.xyz vf26, vf14, vf22", "NOP")
        .label("litlast")
        .pair("OPMSUB.xyz vf21, vf25, vf17", "NOP")
        .pair("OPMULA.xyz ACC, vf25, vf16", "NOP")
        .pair("MINIi.xyzw vf26, vf26, I", "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("ADD.z vf20, vf20, vf21", "NOP")
        .pair("OPMSUB.xyz vf22, vf16, vf25", "NOP")
        .pair("FTOI0.xyzw vf26, vf26", "SQ.xyzw vf27, " + at(vu::scheme::xyzf_at(s, k), "vi7"))
        .pair("ADD.z vf20, vf20, vf22", "SQ.xyzw vf26, " + at(vu::scheme::rgba_at(s, k), "vi7"))
        .pair("NOP", "IADDIU vi13, vi0, 0x20");
    // The two extra pads put FMAND four pairs after the last ADD.z, when its flags arrive. The
    // mask 0x20 is the sign of z, so vi13 ends nonzero for a negative area.
    pads(a, s.pad_facing + 2);
    a.pair("NOP", "FMAND vi13, vi13");
}

// The same sum over the saved A, B and C. No colour is stored here, as vertex_next already filled
// the slots from vertex A's.
void facing_abc(VuAssembler& a, const VertexScheme& s) {
    const std::uint32_t k = s.vertices - 1;
    a.pair("MINIi.w vf25, vf25, I", "NOP")
        .pair("MAXx.w vf25, vf25, vf0x", "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("OPMULA.xyz ACC, vf17, vf18", "SQ.xyzw vf27, " + at(vu::scheme::xyzf_at(s, k), "vi7"))
        .pair("OPMSUB.xyz vf21, vf18, vf17", "NOP")
        .pair("OPMULA.xyz ACC, vf18, vf16", "NOP")
        .pair("ADD.z vf20, vf20, vf21", "NOP")
        .pair("OPMSUB.xyz vf22, vf16, vf18", "NOP")
        .pair("ADD.z vf20, vf20, vf22", "IADDIU vi13, vi0, 0x20");
    pads(a, s.pad_facing + 3);
    a.pair("NOP", "FMAND vi13, vi13");
}

// Output starts at TOP + 252 with a copy of the tag, and vi7 points just past it. The tag's low 15
// bits are the count: 0x8002, two primitives with EOP, leaves 2 in vi10. Each vertex_next finishes
// the vertex before its own, so the facing step has to finish the last.
VuAssembler scheme_reference(const VertexScheme& s) {
    VuAssembler a;
    a.pair("NOP", "XTOP vi1")
        .pair("NOP", "LQ.xyzw vf13, 0(vi1)")
        .pair("NOP", "ILW.x vi11, 0(vi1)")
        .pair("NOP", "IADDIU vi2, vi1, 252")
        .pair("NOP", "IADDIU vi9, vi0, 0x7FFF")
        .pair("NOP", "IAND vi10, vi11, vi9")
        .pair("NOP", "SQ.xyzw vf13, 0(vi2)")
        .pair("NOP", "IADDIU vi9, vi9, 1")
        .pair("NOP", "IADDIU vi7, vi2, 1")
        .pair("NOP", "IADDIU vi8, vi1, " + n(s.first_record));
    if (s.vertices == 4) a.pair("NOP", "ILW.x vi14, 1(vi1)");
    a.label("primitive");
    vertex_a(a, s);
    for (std::uint32_t k = 1; k < s.vertices; ++k) vertex_next(a, s, k);
    if (s.colour_once)
        facing_abc(a, s);
    else
        facing_lit(a, s);
    vu1_steps::next_primitive(a, s.output, "primitive");
    vu1_steps::end(a);
    return a;
}

}  // namespace

VuAssembler program04_reference() { return scheme_reference(vu::kProgram04); }
VuAssembler program05_reference() { return scheme_reference(vu::kProgram05); }
VuAssembler program06_reference() { return scheme_reference(vu::kProgram06); }
VuAssembler program07_reference() { return scheme_reference(vu::kProgram07); }
VuAssembler program08_reference() { return scheme_reference(vu::kProgram08); }
VuAssembler program09_reference() { return scheme_reference(vu::kProgram09); }

}  // namespace mr::test
