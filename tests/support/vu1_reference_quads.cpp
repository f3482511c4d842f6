// Reference microprograms of the flat and smooth lit, untextured quad batches (programs 02 and 14).
// Registers as the native programs name them: vi3 positions, vi4 normals, vi5 colours, vi7 output,
// vi8 the next record, vi12 0xD0, vi13 tests, vi14 the header word, vi15 the flag; vf13 light
// vector, vf14 lit colour, vf16..vf18 screen positions kept for the winding test, vf20 position,
// vf21 normal, vf22 colour, vf25 vertex, vf26 colour, vf27 XYZF, vf28 bounds, vf30 and vf31 the
// bounds and scales.
#include <string>

#include "tests/support/vu1_reference_programs.hpp"
#include "tests/support/vu1_reference_steps.hpp"

namespace mr::test {

namespace {

using vu1_steps::n;
using vu1_steps::pad;

// The bounds test and fog of a vertex whose division is under way, from VF30's load to the
// rejection branch and its slot (13 pairs). light: the light vector is clamped while the bounds
// load and its first product starts after the tests; zw: quadword 15's z and w replace VF30's,
// else only its w.
void bounds(VuAssembler& a, bool light, bool zw, const std::string& last_lower = "NOP") {
    a.pair("NOP", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair(light ? "MAXx.xyzw vf13, vf13, vf0x" : "NOP", "LQ.xyzw vf31, 13(vi0)")
        .pair("MULAw.w ACC, vf0, vf19w", "NOP")
        .pair("SUB.xyw vf28, vf30, vf25", zw ? "LQ.zw vf30, 15(vi0)" : "LQ.w vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair(light ? "MULAx.xyzw ACC, vf9, vf13x" : "NOP", last_lower)
        .pair("NOP", "IBNE vi13, vi12, reject")
        .pair("NOP", "NOP");
}

// Vertex 0 and the light vector, up to the rejection branch and its slot (29 pairs). per_vertex:
// normals from record + 4 and colours from record + 8 (program 14), else the quad's normal and
// colour at + 4 and + 5.
void vertex0(VuAssembler& a, bool per_vertex) {
    a.pair("NOP", "IADDIU vi3, vi8, 0")
        .pair("NOP", "LQ.xyz vf20, 0(vi3)")
        .pair("MULAx.xyzw ACC, vf1, vf20x", "IADDIU vi4, vi3, 4")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", per_vertex ? "LQI.xyz vf21, (vi4++)" : "LQI.xyzw vf21, (vi4++)")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", per_vertex ? "IADDIU vi5, vi3, 8" : "LQ.xyzw vf22, 0(vi4)")
        .pair("NOP", per_vertex ? "LQI.xyzw vf22, (vi5++)" : "IADDIU vi5, vi3, 6")
        .pair("NOP", per_vertex ? "IADDIU vi8, vi3, 12" : "IADDIU vi8, vi3, 6")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "LQ.xyzw vf20, 1(vi3)")
        .pair("NOP", "IADDIU vi3, vi3, 2")
        .pair("NOP", "ISUBIU vi10, vi10, 1")
        .pair("NOP", "NOP")
        .pair("NOP", "ISW.x vi14, 0(vi7)")
        .pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "IADDIU vi12, vi0, 0xD0")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "NOP")
        .pair("MADDw.xyzw vf13, vf8, vf0w", per_vertex ? "LQI.xyzw vf21, (vi4++)" : "NOP");
    bounds(a, true, true, "MTIR vi15, vf20w");
}

// Program 14: the output of vertex k (colour at out + 2k + 1, position at out + 2k + 2), the
// transform of the next position and the light vector of the next normal (11 pairs).
void smooth_output(VuAssembler& a, std::uint32_t k, bool next_position, bool next_normal) {
    a.pair("MULAx.xyzw ACC, vf1, vf20x", "LQI.xyzw vf22, (vi5++)")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "NOP")
        .pair("MINIi.xyzw vf26, vf26, I", "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "NOP")
        .pair("MADDw.xyzw vf25, vf4, vf0w", next_position ? "LQI.xyzw vf20, (vi3++)" : "NOP")
        .pair("FTOI0.xyzw vf26, vf26", "SQ.xyzw vf27, " + n(2 * k + 2) + "(vi7)")
        .pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "SQ.xyzw vf26, " + n(2 * k + 1) + "(vi7)")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "NOP")
        .pair("MADDw.xyzw vf13, vf8, vf0w", next_normal ? "LQI.xyzw vf21, (vi4++)" : "NOP");
}

}  // namespace

VuAssembler program02_reference() {
    VuAssembler a;
    vu1_steps::setup(a, 2, true);
    a.label("quad");
    vertex0(a, false);
    // The quad's colour; vertex 0's output, vertex 1.
    vu1_steps::vertex_colour(a, "vf16", "MUL.xyz vf26, vf14, vf22", "lit");
    pad(a, 3);
    a.pair("MULAx.xyzw ACC, vf1, vf20x", "NOP")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "NOP")
        .pair("MINIi.xyzw vf26, vf26, I", "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "LQI.xyzw vf20, (vi3++)")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "NOP")
        .pair("FTOI0.xyzw vf26, vf26", "SQ.xyzw vf27, 2(vi7)")
        .pair("NOP", "DIV Q, vf0w, vf25w")
        .pair("NOP", "SQ.xyzw vf26, 1(vi7)");
    bounds(a, false, false);
    // Vertices 1 and 2: output, the next position (vertex 2 also the first cross product).
    for (std::uint32_t k = 1; k <= 2; ++k) {
        a.pair("MINIi.w vf25, vf25, I", "NOP")
            .pair("MAXx.w vf25, vf25, vf0x", "NOP")
            .pair("MULAx.xyzw ACC, vf1, vf20x", "MOVE.xyzw vf" + n(16 + k) + ", vf25")
            .pair("MADDAy.xyzw ACC, vf2, vf20y", "NOP")
            .pair("MADDAz.xyzw ACC, vf3, vf20z", "NOP")
            .pair("FTOI4.xyzw vf27, vf25", k == 1 ? "LQI.xyzw vf20, (vi3++)" : "NOP")
            .pair("MADDw.xyzw vf25, vf4, vf0w", "NOP");
        if (k == 1) {
            a.pair("NOP", "SQ.xyzw vf27, 3(vi7)").pair("NOP", "DIV Q, vf0w, vf25w");
            pad(a, 7);
        } else {
            a.pair("OPMULA.xyz ACC, vf16, vf17", "NOP")
                .pair("OPMSUB.xyz vf20, vf17, vf16", "SQ.xyzw vf27, 4(vi7)")
                .pair("NOP", "DIV Q, vf0w, vf25w");
            pad(a, 11);
        }
        bounds(a, false, false);
    }
    // Vertex 3's output; the winding sum of vertices 0, 1 and 2.
    a.pair("MINIi.w vf25, vf25, I", "NOP")
        .pair("OPMULA.xyz ACC, vf17, vf18", "NOP")
        .pair("MAXx.w vf25, vf25, vf0x", "NOP")
        .pair("OPMSUB.xyz vf21, vf18, vf17", "NOP")
        .pair("OPMULA.xyz ACC, vf18, vf16", "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("ADD.z vf20, vf20, vf21", "NOP")
        .pair("OPMSUB.xyz vf22, vf16, vf18", "NOP")
        .pair("NOP", "SQ.xyzw vf27, 5(vi7)");
    pad(a, 7);
    a.pair("ADD.z vf20, vf20, vf22", "IADDIU vi13, vi0, 0x20");
    pad(a, 3);
    a.pair("NOP", "FMAND vi13, vi13");
    vu1_steps::next_primitive(a, 6, "quad");
    vu1_steps::end(a);
    return a;
}

VuAssembler program14_reference() {
    VuAssembler a;
    vu1_steps::setup(a, 2, true);
    a.label("quad");
    vertex0(a, true);
    // Vertices 0 and 1: colour, output, the next position and light vector, the next bounds test.
    for (std::uint32_t k = 0; k < 2; ++k) {
        vu1_steps::vertex_colour(a, "vf" + n(16 + k), "MUL.xyz vf26, vf22, vf14", "lit" + n(k));
        smooth_output(a, k, true, true);
        pad(a, 5);
        bounds(a, true, true);
    }
    // Vertex 2: colour and output, vertex 3's transform and light vector, the first cross product.
    vu1_steps::vertex_colour(a, "vf18", "MUL.xyz vf26, vf22, vf14", "lit2");
    smooth_output(a, 2, false, false);
    a.pair("OPMULA.xyz ACC, vf16, vf17", "NOP");
    pad(a, 6);
    a.pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("OPMSUB.xyz vf20, vf17, vf16", "LQ.xyzw vf31, 13(vi0)")
        .pair("MULAw.w ACC, vf0, vf19w", "NOP")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("MULAx.xyzw ACC, vf9, vf13x", "NOP")
        .pair("NOP", "IBNE vi13, vi12, reject")
        .pair("NOP", "NOP");
    // Vertex 3's colour and output; the winding sum of vertices 0, 1 and 3.
    vu1_steps::last_vertex_and_winding(a, "MUL.xyz vf26, vf22, vf14", 8, 7, "lit3");
    a.pair("NOP", "IADDIU vi13, vi0, 0x20");
    pad(a, 4);
    a.pair("NOP", "FMAND vi13, vi13");
    vu1_steps::next_primitive(a, 9, "quad");
    vu1_steps::end(a);
    return a;
}

}  // namespace mr::test
