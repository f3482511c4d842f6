#pragma once
// A VU1 micro-assembler for test programs: upper and lower instructions in the usual VU assembler
// syntax become 64-bit instruction pairs (lower word in the low half), with labels for branches.
//
//   VuAssembler a;
//   a.pair("MULAx.xyzw ACC, vf1, vf20x", "LQ.xyzw vf20, 1(vi2)");
//   a.label("loop");
//   a.pair("NOP", "IBNE vi1, vi0, loop");
//   a.pair("NOP[E]", "NOP");           // [E] sets the end bit ([M], [D], [T] their bits)
//   a.loi("ADDi.x vf3, vf0, I", 2.5f);  // I bit: the lower word is the float loaded into I
//
// Upper: ADD SUB MUL MADD MSUB MAX MINI with the bc (x, y, z, w), q and i forms; ADDA SUBA MULA
// MADDA MSUBA likewise; OPMULA, OPMSUB, ITOF0/4/12/15, FTOI0/4/12/15, ABS, CLIP, NOP.
// Lower: LQ SQ LQI SQI LQD SQD ILW ISW ILWR ISWR IADD ISUB IADDI IADDIU ISUBIU IAND IOR MOVE MR32
// MTIR MFIR FMEQ FMAND FMOR DIV SQRT RSQRT WAITQ B BAL JR JALR IBEQ IBNE IBLTZ IBGTZ IBLEZ IBGEZ
// XTOP XITOP XGKICK NOP, and FCEQ FCSET FCAND FCOR FCGET FSEQ FSSET FSAND FSOR MFP WAITP.
// Register operands: vf0..vf31 (a component suffix "vf3x" names one field), vi0..vi15, ACC, Q, I.
// Immediates: decimal or 0x hexadecimal, signed where the field is.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mr::test {

std::uint32_t vu_upper(std::string_view text);
// A lower instruction whose branch target, if any, is a number (the offset field).
std::uint32_t vu_lower(std::string_view text);
std::uint64_t vu_pair(std::string_view upper, std::string_view lower);

// Program bytes as they lie in EE memory: per pair the lower word, then the upper, little-endian.
std::vector<std::uint8_t> vu_code_bytes(const std::vector<std::uint64_t>& pairs);

class VuAssembler {
public:
    VuAssembler& pair(std::string_view upper, std::string_view lower);
    VuAssembler& loi(std::string_view upper, float value);
    VuAssembler& raw(std::uint64_t pair);
    VuAssembler& label(const std::string& name);
    std::size_t size() const { return entries_.size(); }

    std::vector<std::uint64_t> pairs() const;
    std::vector<std::uint8_t> bytes() const { return vu_code_bytes(pairs()); }

private:
    struct Entry {
        std::uint32_t upper;
        std::string lower;  // empty: lower_word holds the word
        std::uint32_t lower_word;
    };
    std::vector<Entry> entries_;
    std::map<std::string, std::size_t> labels_;
};

}  // namespace mr::test
