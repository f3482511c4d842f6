#include "tests/support/vu1_reference_programs.hpp"

#include <string>

#include "tests/support/vu1_reference_steps.hpp"

namespace mr::test {

namespace {

using vu1_steps::n;
using vu1_steps::pad;

// One vertex k of a triangle: vi5 the record, vi6 the output, vf13 + k keeps (Xs, Ys).
void vertex(VuAssembler& a, std::uint32_t k) {
    const std::string k_ = n(k);
    a.pair("NOP", "LQ.xyzw vf27, " + n(k) + "(vi5)")
        .pair("MULAx.xyzw ACC, vf1, vf27x", "LQ.xyzw vf29, " + n(3 + k) + "(vi5)")
        .pair("MADDAy.xyzw ACC, vf2, vf27y", "NOP")
        .pair("MADDAz.xyzw ACC, vf3, vf27z", "NOP")
        .pair("MADDw.xyzw vf28, vf4, vf0w", "NOP")                 // X Y Z W
        .pair("MULAx.xyzw ACC, vf5, vf29x", "DIV Q, vf0w, vf28w")  // q = 1 / W
        .pair("MADDAy.xyzw ACC, vf6, vf29y", "NOP")
        .pair("MADDAz.xyzw ACC, vf7, vf29z", "NOP")
        .pair("MADDw.xyzw vf30, vf8, vf0w", "LQ.xyzw vf25, " + n(8 + k) + "(vi5)")
        .pair("MAXx.xyzw vf30, vf30, vf0x", "WAITQ")           // L, clamped at 0
        .pair("MULq.xyzw vf31, vf28, Q", "MOVE.w vf25, vf26")  // Xs Ys Zs
        .pair("MULq.xyz vf25, vf25, Q", "MOVE.w vf17, vf28")   // ST, carried A
        .pair("NOP", "MOVE.xy vf17, vf31")                     // (Xs, Ys, -, W)
        .pair("NOP", "SQ.xyzw vf25, " + n(3 * k + 1) + "(vi6)")
        .pair("SUB.xyw vf16, vf21, vf17", "NOP")  // lower - v
        .pair("SUB.xyw vf16, vf17, vf22", "NOP")  // v - upper
        .pair("NOP", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "FMAND vi7, vi9")
        .pair("NOP", "FMAND vi8, vi9")
        .pair("NOP", "IBNE vi7, vi9, drop")
        .pair("NOP", "NOP")
        .pair("NOP", "IBNE vi8, vi9, drop")
        .pair("NOP", "ILW.w vi10, 1(vi5)")
        .pair("NOP", "IBNE vi10, vi0, unlit" + k_)
        .pair("NOP", "LQ.xyzw vf24, 6(vi5)")
        .pair("MULAx.xyzw ACC, vf9, vf30x", "NOP")
        .pair("MADDAy.xyzw ACC, vf10, vf30y", "NOP")
        .pair("MADDAz.xyzw ACC, vf11, vf30z", "NOP")
        .pair("MADDw.xyz vf18, vf12, vf30w", "B colour" + k_)
        .pair("NOP", "NOP")
        .label("unlit" + k_)
        .pair("ADDz.xyz vf18, vf0, vf23z", "NOP")
        .label("colour" + k_)
        .pair("MUL.xyz vf18, vf18, vf24", "NOP")
        .pair("MULq.w vf20, vf23, Q", "MOVE.w vf18, vf24")
        .pair("ADDw.w vf20, vf20, vf19w", "NOP")
        .pair("MINIi.w vf20, vf20, I", "NOP")
        .pair("MAXx.w vf20, vf20, vf0x", "NOP")
        .pair("MINIi.xyzw vf18, vf18, I", "MOVE.xyz vf20, vf31")
        .pair("FTOI4.xyzw vf20, vf20", "NOP")
        .pair("FTOI0.xyzw vf18, vf18", "NOP")
        .pair("NOP", "SQ.xyzw vf18, " + n(3 * k + 2) + "(vi6)")
        .pair("NOP", "SQ.xyzw vf20, " + n(3 * k + 3) + "(vi6)")
        .pair("NOP", "MOVE.xyzw vf26, vf18")
        .pair("NOP", "MOVE.xy vf" + n(13 + k) + ", vf31");
}

// The lit, textured triangle and quad programs share their per-vertex steps. Registers: vi3
// positions, vi5 colours, vi6 texture coordinates, vi7 output, vi12 0xD0, vi13 tests, vi15 the
// flag; vf13 light vector, vf14 lit colour, vf20 position, vf22 colour, vf23 texture coordinates,
// vf25 vertex, vf26 colour / ST, vf27 XYZF, vf28 bounds, vf30 and vf31 the bounds and scales.

// The bounds test and fog of a vertex whose division is under way, from VF30's load to the
// rejection branch and its slot (13 pairs); st stores the ST quadword, next_st reads the next one.
void bounds_and_fog(VuAssembler& a, const std::string& st_store, bool next_st) {
    a.pair("NOP", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MULq.xyz vf26, vf23, Q", "LQ.xyzw vf31, 13(vi0)")
        .pair("MULAw.w ACC, vf0, vf19w", next_st ? "LQI.xyzw vf23, (vi6++)" : "NOP")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", st_store)
        .pair("NOP", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("MULAx.xyzw ACC, vf9, vf13x", "NOP")
        .pair("NOP", "IBNE vi13, vi12, reject")
        .pair("NOP", "NOP");
}

// The output of one vertex and the transform of the next (from vf20), up to its division (7 pairs);
// out_xyzf is the XYZF2 output offset; next_position loads the following position.
void vertex_output(VuAssembler& a, int out_xyzf, bool next_position) {
    a.pair("MULAx.xyzw ACC, vf1, vf20x", "NOP")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "NOP")
        .pair("MINIi.xyzw vf26, vf26, I", "LQI.xyzw vf22, (vi5++)")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", next_position ? "LQI.xyzw vf20, (vi3++)" : "NOP")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "NOP")
        .pair("FTOI0.xyzw vf26, vf26", "SQ.xyzw vf27, " + n(static_cast<std::uint32_t>(out_xyzf)) + "(vi7)");
}

// Where a record's parts lie (offsets from the record base) and where they go in the output.
struct Layout {
    std::uint32_t gif_in, gif_out, normal, colour0, st0, st0_out, record;
    bool header;  // the header word (VI14) goes into the x word of the first output quadword
};
constexpr Layout kTriangleLayout{7, 0, 3, 4, 8, 1, 11, false};
constexpr Layout kQuadLayout{9, 1, 4, 5, 10, 2, 14, true};

// Vertex 0 and the light vector, up to the rejection branch and its slot (29 pairs).
void vertex0(VuAssembler& a, const Layout& l) {
    a.pair("NOP", "IADDIU vi3, vi8, 0")
        .pair("NOP", "LQ.xyz vf20, 0(vi3)")
        .pair("MULAx.xyzw ACC, vf1, vf20x", "IADDIU vi4, vi3, " + n(l.colour0))
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "LQ.xyzw vf23, " + n(l.gif_in) + "(vi3)")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "LQ.xyzw vf21, " + n(l.normal) + "(vi3)")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "LQ.xyzw vf22, " + n(l.colour0) + "(vi3)")
        .pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "SQ.xyzw vf23, " + n(l.gif_out) + "(vi7)")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "IADDIU vi5, vi3, " + n(l.colour0 + 1))
        .pair("MADDw.xyzw vf13, vf8, vf0w", "IADDIU vi8, vi3, " + n(l.record))
        .pair("NOP", "LQ.xyzw vf23, " + n(l.st0) + "(vi3)")
        .pair("NOP", "IADDIU vi6, vi3, " + n(l.st0 + 1))
        .pair("NOP", "ISUBIU vi10, vi10, 1")
        .pair("NOP", "LQ.xyzw vf20, 1(vi3)")
        .pair("NOP", "IADDIU vi3, vi3, 2")
        .pair("NOP", "IADDIU vi12, vi0, 0xD0")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf26, vf23, Q", "LQ.xyzw vf31, 13(vi0)")
        .pair("MULAw.w ACC, vf0, vf19w", "LQI.xyzw vf23, (vi6++)")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "SQ.xyzw vf26, " + n(l.st0_out) + "(vi7)")
        .pair("NOP", "MTIR vi15, vf20w")
        .pair("NOP", l.header ? "ISW.x vi14, 0(vi7)" : "NOP")
        .pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("MULAx.xyzw ACC, vf9, vf13x", "NOP")
        .pair("NOP", "IBNE vi13, vi12, reject")
        .pair("NOP", "NOP");
}

}  // namespace

VuAssembler program11_reference() {
    VuAssembler a;
    vu1_steps::setup(a, 1, false);
    a.label("primitive");
    vertex0(a, kTriangleLayout);
    // Vertex 0's colour and output, vertex 1.
    vu1_steps::vertex_colour(a, "vf16", "MUL.xyz vf26, vf14, vf22", "lit0");
    pad(a, 3);
    vertex_output(a, 3, true);
    a.pair("NOP", "DIV Q, vf0w, vf25w").pair("NOP", "SQ.xyzw vf26, 2(vi7)");
    bounds_and_fog(a, "SQ.xyzw vf26, 4(vi7)", true);
    // Vertex 1's colour and output, vertex 2, the first cross product.
    vu1_steps::vertex_colour(a, "vf17", "MUL.xyz vf26, vf14, vf22", "lit1");
    pad(a, 7);
    vertex_output(a, 6, false);
    a.pair("OPMULA.xyz ACC, vf16, vf17", "DIV Q, vf0w, vf25w")
        .pair("OPMSUB.xyz vf20, vf17, vf16", "SQ.xyzw vf26, 5(vi7)");
    bounds_and_fog(a, "SQ.xyzw vf26, 7(vi7)", false);
    // Vertex 2's colour and output, the winding sum.
    vu1_steps::last_vertex_and_winding(a, "MUL.xyz vf26, vf14, vf22", 9, 8, "lit2");
    pad(a, 2);
    a.pair("NOP", "IADDIU vi13, vi0, 0x20")
        .pair("NOP", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "FMAND vi13, vi13");
    vu1_steps::next_primitive(a, 10, "primitive");
    vu1_steps::end(a);
    return a;
}

VuAssembler program12_reference() {
    VuAssembler a;
    vu1_steps::setup(a, 2, true);
    a.label("primitive");
    vertex0(a, kQuadLayout);
    // Vertex 0's colour and output, vertex 1.
    vu1_steps::vertex_colour(a, "vf16", "MUL.xyz vf26, vf14, vf22", "lit0");
    pad(a, 3);
    vertex_output(a, 4, true);
    a.pair("NOP", "DIV Q, vf0w, vf25w").pair("NOP", "SQ.xyzw vf26, 3(vi7)");
    bounds_and_fog(a, "SQ.xyzw vf26, 5(vi7)", true);
    // Vertex 1's colour and output, vertex 2.
    vu1_steps::vertex_colour(a, "vf17", "MUL.xyz vf26, vf14, vf22", "lit1");
    pad(a, 3);
    vertex_output(a, 7, true);
    a.pair("NOP", "DIV Q, vf0w, vf25w").pair("NOP", "SQ.xyzw vf26, 6(vi7)");
    bounds_and_fog(a, "SQ.xyzw vf26, 8(vi7)", true);
    // Vertex 2's colour and output, vertex 3, the first cross product.
    vu1_steps::vertex_colour(a, "vf18", "MUL.xyz vf26, vf14, vf22", "lit2");
    pad(a, 7);
    vertex_output(a, 10, false);
    a.pair("OPMULA.xyz ACC, vf16, vf17", "DIV Q, vf0w, vf25w")
        .pair("OPMSUB.xyz vf20, vf17, vf16", "SQ.xyzw vf26, 9(vi7)");
    bounds_and_fog(a, "SQ.xyzw vf26, 11(vi7)", false);
    // Vertex 3's colour and output; the winding sum of vertices 0, 1 and 2.
    vu1_steps::lit_colour(a, "IADDIU vi13, vi0, 0x20");
    a.pair("MINIi.w vf25, vf25, I", "NOP").pair("OPMULA.xyz ACC, vf17, vf18", "NOP");
    vu1_steps::chosen_colour(a, "MUL.xyz vf26, vf14, vf22", "lit3");
    a.pair("OPMSUB.xyz vf21, vf18, vf17", "NOP")
        .pair("OPMULA.xyz ACC, vf18, vf16", "NOP")
        .pair("ADD.z vf20, vf20, vf21", "NOP")
        .pair("OPMSUB.xyz vf22, vf16, vf18", "NOP")
        .pair("ADD.z vf20, vf20, vf22", "NOP")
        .pair("MINIi.xyzw vf26, vf26, I", "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("FTOI0.xyzw vf26, vf26", "SQ.xyzw vf27, 13(vi7)")
        .pair("NOP", "SQ.xyzw vf26, 12(vi7)")
        .pair("NOP", "FMAND vi13, vi13");
    pad(a, 5);
    vu1_steps::next_primitive(a, 14, "primitive");
    vu1_steps::end(a);
    return a;
}

VuAssembler program7_reference() {
    VuAssembler a;
    a.pair("NOP", "XTOP vi1")
        .pair("NOP", "LQ.xyzw vf20, 0(vi1)")
        .pair("NOP", "ILW.x vi4, 0(vi1)")  // kept
        .pair("NOP", "SQ.xyzw vf20, 252(vi1)")
        .pair("NOP", "IADDIU vi3, vi0, 0x7FFF")
        .pair("NOP", "IAND vi2, vi4, vi3")  // count
        .pair("NOP", "IADDIU vi5, vi1, 1")
        .pair("NOP", "IADDIU vi6, vi1, 253")
        .pair("NOP", "IADDIU vi9, vi0, 0xD0")   // Sx Sy Sw
        .pair("NOP", "IADDIU vi12, vi0, 0x80")  // Sx
        .loi("NOP", 255.0f)
        .pair("NOP", "LQ.xyzw vf21, 12(vi0)")
        .pair("NOP", "LQ.xyzw vf22, 13(vi0)")
        .pair("NOP", "LQ.xyzw vf23, 15(vi0)")
        .pair("NOP", "IBEQ vi2, vi0, done")
        .pair("NOP", "NOP")
        .label("triangle")
        .pair("NOP", "LQ.xyzw vf24, 7(vi5)")
        .pair("NOP", "SQ.xyzw vf24, 0(vi6)");
    for (std::uint32_t k = 0; k < 3; ++k) vertex(a, k);
    // Facing: ((X0 Y1 - X1 Y0) + (X1 Y2 - X2 Y1)) + (X2 Y0 - X0 Y2), dropped when negative.
    a.pair("MULy.x vf16, vf13, vf14y", "NOP")
        .pair("MULy.x vf17, vf14, vf13y", "NOP")
        .pair("MULy.x vf18, vf14, vf15y", "NOP")
        .pair("MULy.x vf20, vf15, vf14y", "NOP")
        .pair("MULy.x vf24, vf15, vf13y", "NOP")
        .pair("MULy.x vf25, vf13, vf15y", "NOP")
        .pair("SUB.x vf16, vf16, vf17", "NOP")
        .pair("SUB.x vf18, vf18, vf20", "NOP")
        .pair("SUB.x vf24, vf24, vf25", "NOP")
        .pair("ADD.x vf16, vf16, vf18", "NOP")
        .pair("ADD.x vf16, vf16, vf24", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "FMAND vi7, vi12")
        .pair("NOP", "IBNE vi7, vi0, drop")
        .pair("NOP", "NOP")
        .pair("NOP", "IADDIU vi6, vi6, 10")
        .label("next")
        .pair("NOP", "IADDIU vi5, vi5, 11")
        .pair("NOP", "IADDI vi2, vi2, -1")
        .pair("NOP", "IBNE vi2, vi0, triangle")
        .pair("NOP", "NOP")
        .label("done")
        .pair("NOP", "ISW.x vi4, 252(vi1)")
        .pair("NOP", "IADDIU vi11, vi1, 252")
        .pair("NOP", "XGKICK vi11")
        .pair("NOP[E]", "NOP")
        .pair("NOP", "NOP")
        .label("drop")
        .pair("NOP", "IADDI vi4, vi4, -1")
        .pair("NOP", "B next")
        .pair("NOP", "NOP");
    return a;
}

namespace {

using vu1_steps::end;

// The sign of the winding sum, read four cycles after its last addition (5 pairs), then the
// winding branch, keep or count out, and the loop (6 pairs).
void winding_test(VuAssembler& a, std::uint32_t size) {
    pad(a, 2);
    a.pair("NOP", "IADDIU vi13, vi0, 0x20")
        .pair("NOP", "NOP")
        .pair("NOP", "NOP")
        .pair("NOP", "FMAND vi13, vi13");
    vu1_steps::next_primitive(a, size, "primitive");
}

// The flag tests of the two subtractions, the fog, the first light colour product and the
// rejection branch (7 + extra pairs).
void bounds_decide(VuAssembler& a, int extra) {
    a.pair("NOP", "IADDIU vi13, vi12, 0")
        .pair("NOP", "NOP")
        .pair("NOP", "FMAND vi13, vi13")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("MULAx.xyzw ACC, vf9, vf13x", "NOP");
    pad(a, extra);
    a.pair("NOP", "IBNE vi13, vi12, reject").pair("NOP", "NOP");
}

// The bounds test of a vertex whose screen position has just been formed in vf25, with vf30 and
// vf31 loaded (9 + extra pairs).
void bounds_test(VuAssembler& a, int extra) {
    a.pair("SUB.xyw vf28, vf30, vf25", "NOP").pair("SUB.xyw vf28, vf25, vf31", "LQ.zw vf30, 15(vi0)");
    bounds_decide(a, extra);
}

// The flat-shaded programs (00, 03), once corner A is in: the light colour into vf14, A′ into
// vf16, A's clamped fog into vf27.w with its x, y, z, the flag word, the colour scaled or lit into
// vf26 with the input alpha (6 pairs, 7 when lit).
// Program 10 does the same for each corner but the last: copy is the register that keeps the
// corner, and only corner 0 reads the flag.
void flat_colour(VuAssembler& a, const std::string& copy = "vf16", bool read_flag = true,
                 const std::string& label = "unlit") {
    a.pair("MADDAy.xyzw ACC, vf10, vf13y", "MOVE.xyzw " + copy + ", vf25")
        .pair("MADDAz.xyzw ACC, vf11, vf13z", "MOVE.xyz vf27, vf25")
        .loi("MADDw.xyzw vf14, vf12, vf13w", 255.0f)
        .pair("MINIi.w vf27, vf25, I", read_flag ? "ILW.w vi15, -1(vi3)" : "NOP")
        .pair("MULz.xyz vf26, vf22, vf30z", "IBNE vi15, vi0, " + label)
        .pair("MAXx.w vf27, vf27, vf0x", "MOVE.w vf26, vf22")
        .pair("MUL.xyz vf26, vf14, vf22", "NOP")
        .label(label);
}

// The previous corner's colour and XYZF converted while the next corner is transformed (7 pairs);
// next_position reads the corner after it.
void flat_output(VuAssembler& a, std::uint32_t xyzf_out, bool next_position) {
    a.pair("MULAx.xyzw ACC, vf1, vf20x", "NOP")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "NOP")
        .pair("MINIi.xyzw vf26, vf26, I", "NOP")
        .pair("FTOI4.xyzw vf27, vf27", "NOP")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", next_position ? "LQI.xyzw vf20, (vi3++)" : "NOP")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "NOP")
        .pair("FTOI0.xyzw vf26, vf26", "SQ.xyzw vf27, " + n(xyzf_out) + "(vi7)");
}

// Corner C's clamped fog and XYZF, the cross products B′ × C′ and C′ × A′ and the area sum, its
// sign read four cycles on (17 pairs).
void area_test(VuAssembler& a, std::uint32_t xyzf_out) {
    a.pair("MINIi.w vf25, vf25, I", "NOP")
        .pair("OPMSUB.xyz vf21, vf25, vf17", "NOP")
        .pair("MAXx.w vf25, vf25, vf0x", "NOP")
        .pair("OPMULA.xyz ACC, vf25, vf16", "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("ADD.z vf20, vf20, vf21", "NOP")
        .pair("OPMSUB.xyz vf22, vf16, vf25", "SQ.xyzw vf27, " + n(xyzf_out) + "(vi7)")
        .pair("ADD.z vf20, vf20, vf22", "IADDIU vi13, vi0, 0x20");
    pad(a, 3);
    a.pair("NOP", "FMAND vi13, vi13");
    pad(a, 5);
}

}  // namespace

VuAssembler program13_reference() {
    VuAssembler a;
    vu1_steps::setup(a, 1, false);
    a.label("primitive");
    // Vertex 0 and its light vector.
    a.pair("NOP", "IADDIU vi12, vi0, 0xD0")
        .pair("NOP", "NOP")
        .pair("NOP", "LQ.xyz vf20, 0(vi8)")
        .pair("NOP", "IADDIU vi4, vi8, 3")
        .pair("NOP", "IADDIU vi5, vi8, 6")
        .pair("MULAx.xyzw ACC, vf1, vf20x", "LQI.xyz vf21, (vi4++)")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "LQI.xyzw vf22, (vi5++)")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "ISUBIU vi10, vi10, 1")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "IADDIU vi3, vi8, 2")
        .pair("NOP", "LQ.xyzw vf20, 1(vi8)")
        .pair("NOP", "IADDIU vi8, vi8, 9")
        .pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "NOP")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "NOP")
        .pair("MADDw.xyzw vf13, vf8, vf0w", "LQI.xyzw vf21, (vi4++)")
        .pair("MULAw.w ACC, vf0, vf19w", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf31, 13(vi0)");
    bounds_test(a, 2);
    // Vertex 0's colour: the lit colour twice, the flag word once the vertex is in.
    a.pair("MADDAy.xyzw ACC, vf10, vf13y", "MOVE.xyzw vf16, vf25")
        .pair("MADDAz.xyzw ACC, vf11, vf13z", "NOP")
        .loi("MADDw.xyzw vf14, vf12, vf13w", 255.0f)
        .pair("MINIi.w vf25, vf25, I", "MTIR vi15, vf20w")
        .pair("MADDw.xyzw vf14, vf12, vf13w", "MOVE.xyzw vf26, vf22")
        .pair("MULz.xyz vf26, vf22, vf30z", "IBNE vi15, vi0, lit0")
        .pair("MAXx.w vf25, vf25, vf0x", "NOP")
        .pair("MUL.xyz vf26, vf14, vf22", "NOP")
        .label("lit0");
    pad(a, 3);
    // Vertex 0's output, vertex 1 and its light vector.
    a.pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("MULAx.xyzw ACC, vf1, vf20x", "NOP")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "NOP")
        .pair("MINIi.xyzw vf26, vf26, I", "LQI.xyzw vf22, (vi5++)")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "SQ.xyzw vf27, 1(vi7)")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "LQI.xyzw vf20, (vi3++)")
        .pair("FTOI0.xyzw vf26, vf26", "NOP")
        .pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "SQ.xyzw vf26, 0(vi7)")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "LQI.xyzw vf21, (vi4++)")
        .pair("MADDw.xyzw vf13, vf8, vf0w", "NOP")
        .pair("MULAw.w ACC, vf0, vf19w", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf31, 13(vi0)");
    bounds_test(a, 5);
    // Vertex 1's colour, its output, vertex 2 and its light vector, the first cross product.
    vu1_steps::vertex_colour(a, "vf17", "MUL.xyz vf26, vf14, vf22", "lit1");
    vertex_output(a, 3, false);
    a.pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "SQ.xyzw vf26, 2(vi7)")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "NOP")
        .pair("MADDw.xyzw vf13, vf8, vf0w", "NOP")
        .pair("OPMULA.xyz ACC, vf16, vf17", "NOP")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("OPMSUB.xyz vf20, vf17, vf16", "LQ.xyzw vf31, 13(vi0)")
        .pair("MULAw.w ACC, vf0, vf19w", "NOP");
    bounds_test(a, 4);
    // Vertex 2's colour and output, the winding sum.
    a.pair("MADDAy.xyzw ACC, vf10, vf13y", "MOVE.xyzw vf26, vf22")
        .loi("MADDAz.xyzw ACC, vf11, vf13z", 255.0f)
        .pair("MADDw.xyzw vf14, vf12, vf13w", "NOP")
        .pair("MINIi.w vf25, vf25, I", "NOP")
        .pair("OPMULA.xyz ACC, vf17, vf25", "NOP")
        .pair("MULz.xyz vf26, vf22, vf30z", "IBNE vi15, vi0, lit2")
        .pair("MAXx.w vf25, vf25, vf0x", "NOP")
        .pair("MUL.xyz vf26, vf14, vf22", "NOP")
        .label("lit2");
    vu1_steps::winding_sum(a, 5, 4);
    winding_test(a, 6);
    end(a);
    return a;
}

VuAssembler program15_reference() {
    VuAssembler a;
    vu1_steps::setup(a, 1, false);
    a.label("primitive");
    // Vertex 0, its texture coordinates and its light vector.
    a.pair("NOP", "IADDIU vi12, vi0, 0xD0")
        .pair("NOP", "LQ.xyz vf20, 0(vi8)")
        .pair("MULAx.xyzw ACC, vf1, vf20x", "LQ.xyzw vf23, 9(vi8)")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "IADDIU vi4, vi8, 3")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "LQI.xyz vf21, (vi4++)")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "IADDIU vi5, vi8, 6")
        .pair("NOP", "LQI.xyzw vf22, (vi5++)")
        .pair("NOP", "SQ.xyzw vf23, 0(vi7)")
        .pair("NOP", "IADDIU vi6, vi8, 10")
        .pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "LQI.xyzw vf23, (vi6++)")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "LQ.xyzw vf20, 1(vi8)")
        .pair("MADDw.xyzw vf13, vf8, vf0w", "LQI.xyzw vf21, (vi4++)")
        .pair("MULAw.w ACC, vf0, vf19w", "IADDIU vi3, vi8, 2")
        .pair("NOP", "IADDIU vi8, vi8, 13")
        .pair("NOP", "ISUBIU vi10, vi10, 1")
        .pair("NOP", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf31, 13(vi0)")
        .pair("MULq.xyz vf26, vf23, Q", "LQI.xyzw vf23, (vi6++)")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "SQ.xyzw vf26, 1(vi7)")
        .pair("NOP", "IADDIU vi13, vi12, 0")
        .pair("NOP", "NOP")
        .pair("NOP", "FMAND vi13, vi13")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("MULAx.xyzw ACC, vf9, vf13x", "MTIR vi15, vf20w")
        .pair("NOP", "IBNE vi13, vi12, reject")
        .pair("NOP", "NOP");
    // Vertex 0's colour and output, vertex 1, its texture coordinates and light vector.
    vu1_steps::vertex_colour(a, "vf16", "MUL.xyz vf26, vf14, vf22", "lit0");
    vertex_output(a, 3, true);
    a.pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "SQ.xyzw vf26, 2(vi7)")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "NOP")
        .pair("MADDw.xyzw vf13, vf8, vf0w", "LQI.xyzw vf21, (vi4++)")
        .pair("NOP", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf31, 13(vi0)")
        .pair("MULq.xyz vf26, vf23, Q", "LQI.xyzw vf23, (vi6++)")
        .pair("MULAw.w ACC, vf0, vf19w", "NOP")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "SQ.xyzw vf26, 4(vi7)");
    bounds_decide(a, 4);
    // Vertex 1's colour and output, vertex 2, its texture coordinates and light vector, the first
    // cross product.
    vu1_steps::vertex_colour(a, "vf17", "MUL.xyz vf26, vf14, vf22", "lit1");
    vertex_output(a, 6, false);
    a.pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "SQ.xyzw vf26, 5(vi7)")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "NOP")
        .pair("MADDw.xyzw vf13, vf8, vf0w", "NOP")
        .pair("OPMULA.xyz ACC, vf16, vf17", "NOP")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("OPMSUB.xyz vf20, vf17, vf16", "LQ.xyzw vf31, 13(vi0)")
        .pair("MULq.xyz vf26, vf23, Q", "NOP")
        .pair("MULAw.w ACC, vf0, vf19w", "NOP")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "SQ.xyzw vf26, 7(vi7)");
    bounds_decide(a, 4);
    // Vertex 2's colour and output, the winding sum.
    vu1_steps::last_vertex_and_winding(a, "MUL.xyz vf26, vf22, vf14", 9, 8, "lit2");
    winding_test(a, 10);
    end(a);
    return a;
}

VuAssembler program00_reference() {
    VuAssembler a;
    vu1_steps::setup(a, 1, false);
    a.label("primitive");
    // Corner A, the light vector, A's bounds test and fog.
    a.pair("NOP", "IADDIU vi12, vi0, 0xD0")
        .pair("NOP", "IADDIU vi3, vi8, 0")
        .pair("NOP", "LQI.xyzw vf20, (vi3++)")
        .pair("MULAx.xyzw ACC, vf1, vf20x", "IADDIU vi4, vi8, 4")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "LQ.xyzw vf21, 3(vi8)")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "LQI.xyzw vf20, (vi3++)")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "LQ.xyzw vf22, 0(vi4)")
        .pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "IADDIU vi8, vi8, 5")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "IADDIU vi5, vi8, 0")
        .pair("MADDw.xyzw vf13, vf8, vf0w", "ISUBIU vi10, vi10, 1")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf30, 12(vi0)")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf31, 13(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MULAw.w ACC, vf0, vf19w", "NOP")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "NOP");
    pad(a, 2);
    a.pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("MULAx.xyzw ACC, vf9, vf13x", "NOP");
    pad(a, 6);
    a.pair("NOP", "IBNE vi13, vi12, reject").pair("NOP", "NOP");
    // The light colour, A's colour and XYZF, corner B's transform and test.
    flat_colour(a);
    flat_output(a, 1, true);
    a.pair("NOP", "DIV Q, vf0w, vf25w")
        .pair("NOP", "SQ.xyzw vf26, 0(vi7)")
        .pair("MULAw.w ACC, vf0, vf19w", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.w vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "NOP");
    pad(a, 2);
    a.pair("NOP", "FMAND vi13, vi12").pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13");
    pad(a, 5);
    a.pair("NOP", "IBNE vi13, vi12, reject").pair("NOP", "NOP");
    // B's XYZF, corner C's transform and test, the first cross product.
    a.pair("MULAx.xyzw ACC, vf1, vf20x", "MOVE.xyzw vf17, vf25")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "NOP")
        .pair("MINIi.w vf17, vf17, I", "NOP")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "NOP")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "NOP")
        .pair("MAXx.w vf17, vf17, vf0x", "DIV Q, vf0w, vf25w")
        .pair("OPMULA.xyz ACC, vf16, vf17", "NOP")
        .pair("FTOI4.xyzw vf27, vf17", "NOP")
        .pair("OPMSUB.xyz vf20, vf17, vf16", "NOP")
        .pair("MULAw.w ACC, vf0, vf19w", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.w vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "SQ.xyzw vf27, 2(vi7)");
    pad(a, 2);
    a.pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("OPMULA.xyz ACC, vf17, vf25", "NOP");
    pad(a, 15);
    a.pair("NOP", "IBNE vi13, vi12, reject").pair("NOP", "NOP");
    // C's XYZF and the area sum.
    area_test(a, 3);
    vu1_steps::next_primitive(a, 4, "primitive");
    end(a);
    return a;
}

VuAssembler program03_reference() {
    VuAssembler a;
    vu1_steps::setup(a, 1, false);
    a.label("primitive");
    // The copied quadword, corner A with its texture coordinates, the light vector, A's test.
    a.pair("NOP", "IADDIU vi12, vi0, 0xD0")
        .pair("NOP", "IADDIU vi3, vi8, 0")
        .pair("NOP", "LQI.xyzw vf20, (vi3++)")
        .pair("MULAx.xyzw ACC, vf1, vf20x", "IADDIU vi4, vi8, 4")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "LQ.xyzw vf21, 3(vi8)")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "LQI.xyzw vf20, (vi3++)")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "LQ.xyzw vf22, 0(vi4)")
        .pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "IADDIU vi5, vi8, 5")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "LQ.xyzw vf23, 0(vi5)")
        .pair("MADDw.xyzw vf13, vf8, vf0w", "SQ.xyzw vf23, 0(vi7)")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "IADDIU vi6, vi8, 6")
        .pair("NOP", "LQI.xyzw vf23, (vi6++)")
        .pair("NOP", "IADDIU vi8, vi8, 10")
        .pair("NOP", "ISUBIU vi10, vi10, 1")
        .pair("NOP", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MULq.xyz vf26, vf23, Q", "LQ.xyzw vf31, 13(vi0)")
        .pair("MULAw.w ACC, vf0, vf19w", "LQI.xyzw vf23, (vi6++)")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "SQ.xyzw vf26, 1(vi7)");
    pad(a, 2);
    a.pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("MULAx.xyzw ACC, vf9, vf13x", "NOP");
    pad(a, 1);
    a.pair("NOP", "IBNE vi13, vi12, reject").pair("NOP", "NOP");
    // A's colour (stored for the three corners) and XYZF, corner B with its texture coordinates.
    flat_colour(a);
    flat_output(a, 3, true);
    a.pair("NOP", "DIV Q, vf0w, vf25w")
        .pair("NOP", "SQ.xyzw vf26, 2(vi7)")
        .pair("NOP", "SQ.xyzw vf26, 5(vi7)")
        .pair("NOP", "SQ.xyzw vf26, 8(vi7)")
        .pair("MULAw.w ACC, vf0, vf19w", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MULq.xyz vf26, vf23, Q", "LQI.xyzw vf23, (vi6++)")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.w vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "SQ.xyzw vf26, 4(vi7)");
    pad(a, 2);
    a.pair("NOP", "FMAND vi13, vi12").pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13");
    pad(a, 5);
    a.pair("NOP", "IBNE vi13, vi12, reject").pair("NOP", "NOP");
    // B's XYZF, corner C with its texture coordinates, the first cross product.
    a.pair("MULAx.xyzw ACC, vf1, vf20x", "MOVE.xyzw vf17, vf25")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "NOP")
        .pair("MINIi.w vf17, vf17, I", "NOP")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "NOP")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "NOP")
        .pair("MAXx.w vf17, vf17, vf0x", "DIV Q, vf0w, vf25w")
        .pair("OPMULA.xyz ACC, vf16, vf17", "NOP")
        .pair("FTOI4.xyzw vf27, vf17", "NOP")
        .pair("OPMSUB.xyz vf20, vf17, vf16", "NOP")
        .pair("MULAw.w ACC, vf0, vf19w", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MULq.xyz vf26, vf23, Q", "SQ.xyzw vf27, 6(vi7)")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.w vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "SQ.xyzw vf26, 7(vi7)");
    pad(a, 2);
    a.pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("OPMULA.xyz ACC, vf17, vf25", "NOP");
    pad(a, 8);
    a.pair("NOP", "IBNE vi13, vi12, reject").pair("NOP", "NOP");
    // C's XYZF and the area sum.
    area_test(a, 9);
    vu1_steps::next_primitive(a, 10, "primitive");
    end(a);
    return a;
}

namespace {

// Program 10, once corner k (1 to 3) is transformed: its projection, bounds test and fog, the
// first light colour product, `pads` and the drop branch (12 + pads pairs); `lower` runs with the
// division.
void quad_corner_test(VuAssembler& a, int pads) {
    a.pair("MULAw.w ACC, vf0, vf19w", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "NOP");
    pad(a, 2);
    a.pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("MULAx.xyzw ACC, vf9, vf13x", "NOP");
    pad(a, pads);
    a.pair("NOP", "IBNE vi13, vi12, reject").pair("NOP", "NOP");
}

}  // namespace

VuAssembler program10_reference() {
    VuAssembler a;
    vu1_steps::setup(a, 2, true);
    a.label("primitive");
    // The PRIM word, corner P0, the light vector, P0's test.
    a.pair("NOP", "IADDIU vi12, vi0, 0xD0")
        .pair("NOP", "ISW.x vi14, 0(vi7)")
        .pair("NOP", "IADDIU vi3, vi8, 0")
        .pair("NOP", "LQI.xyzw vf20, (vi3++)")
        .pair("MULAx.xyzw ACC, vf1, vf20x", "IADDIU vi4, vi8, 4")
        .pair("MADDAy.xyzw ACC, vf2, vf20y", "LQI.xyzw vf21, (vi4++)")
        .pair("MADDAz.xyzw ACC, vf3, vf20z", "LQI.xyzw vf20, (vi3++)")
        .pair("MADDw.xyzw vf25, vf4, vf0w", "IADDIU vi5, vi8, 5")
        .pair("MULAx.xyzw ACC, vf5, vf21x", "DIV Q, vf0w, vf25w")
        .pair("MADDAy.xyzw ACC, vf6, vf21y", "LQI.xyzw vf22, (vi5++)")
        .pair("MADDAz.xyzw ACC, vf7, vf21z", "IADDIU vi8, vi8, 9")
        .pair("MADDw.xyzw vf13, vf8, vf0w", "ISUBIU vi10, vi10, 1")
        .pair("MAXx.xyzw vf13, vf13, vf0x", "LQ.xyzw vf30, 12(vi0)")
        .pair("MULq.xyz vf25, vf25, Q", "WAITQ")
        .pair("MULAw.w ACC, vf0, vf19w", "LQ.xyzw vf31, 13(vi0)")
        .pair("SUB.xyw vf28, vf30, vf25", "LQ.zw vf30, 15(vi0)")
        .pair("SUB.xyw vf28, vf25, vf31", "NOP");
    pad(a, 2);
    a.pair("NOP", "FMAND vi13, vi12")
        .pair("MADDq.w vf25, vf30, Q", "FMAND vi13, vi13")
        .pair("MULAx.xyzw ACC, vf9, vf13x", "NOP");
    pad(a, 5);
    a.pair("NOP", "IBNE vi13, vi12, reject").pair("NOP", "NOP");
    // P0's colour and XYZF, corner P1.
    flat_colour(a, "vf16", true, "unlit0");
    flat_output(a, 2, true);
    a.pair("NOP", "DIV Q, vf0w, vf25w")
        .pair("NOP", "SQ.xyzw vf26, 1(vi7)")
        .pair("NOP", "LQI.xyzw vf22, (vi5++)");
    quad_corner_test(a, 4);
    // P1's colour and XYZF (also in P2's slot), corner P2.
    flat_colour(a, "vf17", false, "unlit1");
    flat_output(a, 4, true);
    a.pair("NOP", "DIV Q, vf0w, vf25w")
        .pair("NOP", "SQ.xyzw vf26, 3(vi7)")
        .pair("NOP", "SQ.xyzw vf27, 6(vi7)")
        .pair("NOP", "LQI.xyzw vf22, (vi5++)");
    quad_corner_test(a, 3);
    // P2's colour and XYZF, corner P3, the first cross product.
    flat_colour(a, "vf18", false, "unlit2");
    flat_output(a, 6, false);
    a.pair("NOP", "DIV Q, vf0w, vf25w")
        .pair("OPMULA.xyz ACC, vf16, vf17", "SQ.xyzw vf26, 5(vi7)")
        .pair("OPMSUB.xyz vf20, vf17, vf16", "LQI.xyzw vf22, (vi5++)");
    quad_corner_test(a, 8);
    // P3's colour and XYZF, the area sum of P0, P1 and P2.
    a.pair("MADDAy.xyzw ACC, vf10, vf13y", "NOP")
        .pair("MADDAz.xyzw ACC, vf11, vf13z", "NOP")
        .loi("MADDw.xyzw vf14, vf12, vf13w", 255.0f)
        .pair("MINIi.w vf25, vf25, I", "NOP")
        .pair("MULz.xyz vf26, vf22, vf30z", "IBNE vi15, vi0, unlit3")
        .pair("MAXx.w vf25, vf25, vf0x", "MOVE.w vf26, vf22")
        .pair("MUL.xyz vf26, vf14, vf22", "NOP")
        .label("unlit3")
        .pair("OPMULA.xyz ACC, vf17, vf18", "NOP")
        .pair("MINIi.xyzw vf26, vf26, I", "NOP")
        .pair("OPMSUB.xyz vf21, vf18, vf17", "NOP")
        .pair("OPMULA.xyz ACC, vf18, vf16", "NOP")
        .pair("FTOI4.xyzw vf27, vf25", "NOP")
        .pair("ADD.z vf20, vf20, vf21", "NOP")
        .pair("OPMSUB.xyz vf22, vf16, vf18", "NOP")
        .pair("FTOI0.xyzw vf26, vf26", "SQ.xyzw vf27, 8(vi7)")
        .pair("ADD.z vf20, vf20, vf22", "SQ.xyzw vf26, 7(vi7)")
        .pair("NOP", "IADDIU vi13, vi0, 0x20");
    pad(a, 2);
    a.pair("NOP", "FMAND vi13, vi13");
    pad(a, 2);
    vu1_steps::next_primitive(a, 9, "primitive");
    end(a);
    return a;
}

}  // namespace mr::test
