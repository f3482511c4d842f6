#include "tests/support/vu1_reference_programs.hpp"

#include <string>

namespace mr::test {

namespace {

std::string n(std::uint32_t v) { return std::to_string(v); }

// One vertex k of a triangle: vi5 the record, vi6 the output, vf13 + k keeps (Xs, Ys).
void vertex(VuAssembler& a, std::uint32_t k) {
    const std::string k_ = n(k);
    a.pair("NOP", "LQ.xyzw vf27, " + n(k) + "(vi5)")
        .pair("MULAx.xyzw ACC, vf1, vf27x", "LQ.xyzw vf29, " + n(3 + k) + "(vi5)")
        .pair("MADDAy.xyzw ACC, vf2, vf27y", "NOP")
        .pair("MADDAz.xyzw ACC, vf3, vf27z", "NOP")
        .pair("MADDw.xyzw vf28, vf4, vf0w", "NOP")                       // X Y Z W
        .pair("MULAx.xyzw ACC, vf5, vf29x", "DIV Q, vf0w, vf28w")         // q = 1 / W
        .pair("MADDAy.xyzw ACC, vf6, vf29y", "NOP")
        .pair("MADDAz.xyzw ACC, vf7, vf29z", "NOP")
        .pair("MADDw.xyzw vf30, vf8, vf0w", "LQ.xyzw vf25, " + n(8 + k) + "(vi5)")
        .pair("MAXx.xyzw vf30, vf30, vf0x", "WAITQ")                      // L, clamped at 0
        .pair("MULq.xyzw vf31, vf28, Q", "MOVE.w vf25, vf26")             // Xs Ys Zs
        .pair("MULq.xyz vf25, vf25, Q", "MOVE.w vf17, vf28")              // ST, carried A
        .pair("NOP", "MOVE.xy vf17, vf31")                                // (Xs, Ys, -, W)
        .pair("NOP", "SQ.xyzw vf25, " + n(3 * k + 1) + "(vi6)")
        .pair("SUB.xyw vf16, vf21, vf17", "NOP")                          // lower - v
        .pair("SUB.xyw vf16, vf17, vf22", "NOP")                          // v - upper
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

}  // namespace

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

}  // namespace mr::test
