/*
 * Turns VU assembler text into instruction words in two steps: parse() splits a line into name,
 * destination mask, operands and flags, then encode_upper() or encode_lower() matches the name and
 * packs the bit fields. vu_upper(), vu_lower() and vu_pair() do this for single instructions.
 * VuAssembler gathers a whole program: it encodes upper text at once but keeps lower text until
 * pairs(), so that a branch can name a label placed after it. Errors leave through bad() as
 * std::invalid_argument with the text at fault in the message.
 */
#include "tests/support/vu1_assembler.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "tests/support/le_bytes.hpp"

namespace mr::test {

namespace {

// Being noreturn, it can close a value-returning encoder without a return statement after it.
[[noreturn]] void bad(std::string_view what, std::string_view text) {
    throw std::invalid_argument(std::string(what) + ": " + std::string(text));
}

std::string lower_case(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char matters: std::tolower is undefined for a negative char other than
    // EOF.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// A parsed instruction: mnemonic, destination letters, operands, [E]-style flags.
struct Parsed {
    // Lower case and cut at the dot, but a broadcast letter stays on: "MULAx.xyz" gives "mulax"
    // with dest 14.
    std::string name;
    std::uint32_t dest = 0;  // bit 3 x .. bit 0 w
    // Trimmed and lower-cased, so the encoders compare against "acc", "q" and "vf" only in lower
    // case.
    std::vector<std::string> ops;
    std::uint32_t flags = 0;  // upper bits 30 (E), 29 (M), 28 (D), 27 (T)
    // The untouched source line, which the encoders use for error messages.
    std::string text;
};

// Sets one bit per letter, so order and repeats make no difference: "xyz" gives 8 + 4 + 2 = 14. An
// empty string gives 0.
std::uint32_t components(std::string_view letters, std::string_view text) {
    std::uint32_t m = 0;
    for (const char c : letters) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
            case 'x':
                m |= 8;
                break;
            case 'y':
                m |= 4;
                break;
            case 'z':
                m |= 2;
                break;
            case 'w':
                m |= 1;
                break;
            default:
                bad("bad component", text);
        }
    }
    return m;
}

// Takes the flags off the end first, then cuts the name at the first blank and the operands at
// commas. It checks flags and destination letters; whether the name exists and the operands fit is
// left to the encoders.
Parsed parse(std::string_view text) {
    Parsed p;
    p.text = std::string(text);
    std::string s = trim(text);
    // Trailing [E], [M], [D], [T] flags.
    for (std::size_t open; (open = s.rfind('[')) != std::string::npos;) {
        const std::string flag =
            lower_case(trim(std::string_view(s).substr(open + 1, s.find(']', open) - open - 1)));
        if (flag == "e")
            p.flags |= 1u << 30;
        else if (flag == "m")
            p.flags |= 1u << 29;
        else if (flag == "d")
            p.flags |= 1u << 28;
        else if (flag == "t")
            p.flags |= 1u << 27;
        else
            bad("bad flag", text);
        // Cutting at the bracket shortens s on each round, which ends the loop. The trim lets "NOP
        // [E]" leave a bare name with no blank behind it.
        s = trim(std::string_view(s).substr(0, open));
    }
    const std::size_t space = s.find_first_of(" \t");
    std::string mnemonic = lower_case(s.substr(0, space));
    // Without a dot dest stays 0, so an instruction that needs destination fields must spell them
    // out.
    if (const std::size_t dot = mnemonic.find('.'); dot != std::string::npos) {
        p.dest = components(std::string_view(mnemonic).substr(dot + 1), text);
        mnemonic.resize(dot);
    }
    p.name = mnemonic;
    if (space != std::string::npos) {
        std::string rest = s.substr(space);
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = rest.find(',', start);
            const std::string op = trim(std::string_view(rest).substr(start, comma - start));
            // Empty pieces are dropped, so trailing blanks do not count as an operand.
            // Lower-casing here also makes branch names match the keys that label() stores.
            if (!op.empty()) p.ops.push_back(lower_case(op));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return p;
}

// Must run before an encoder indexes ops by position, since those reads have no bounds check of
// their own.
void expect_ops(const Parsed& p, std::size_t n) {
    if (p.ops.size() != n) bad("wrong operand count", p.text);
}

long long number(std::string_view s, std::string_view text) {
    const std::string t(s);
    std::size_t used = 0;
    long long v = 0;
    try {
        // Base 0 lets the prefix choose the base: "0x10" is 16, "10" is 10 and a leading zero
        // means octal, so "010" is 8.
        v = std::stoll(t, &used, 0);
    } catch (const std::exception&) {
        bad("bad number", text);
    }
    // stoll stops quietly at the first character it cannot use, so "12ab" would pass as 12 without
    // this test.
    if (used != t.size()) bad("bad number", text);
    return v;
}

// "vf12", "vf12x" or "vf12.x": register number and the field (x 0 .. w 3; -1 none).
std::uint32_t vf_reg(std::string_view s, std::string_view text, int* field = nullptr) {
    if (s.substr(0, 2) != "vf") bad("expected a VF register", text);
    std::size_t end = 2;
    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
    if (end == 2) bad("expected a VF register", text);
    const auto r = static_cast<std::uint32_t>(number(s.substr(2, end - 2), text));
    if (r > 31) bad("bad VF register", text);
    std::string_view suffix = s.substr(end);
    if (!suffix.empty() && suffix.front() == '.') suffix.remove_prefix(1);
    // A caller that passes field gets 0 to 3 for one letter or -1 for none, and longer suffixes
    // are refused. Other callers only have the letters checked: "vf3xyz" gives register 3 and the
    // suffix has no effect on the encoding.
    if (field) {
        *field = -1;
        if (suffix.size() == 1) {
            const std::uint32_t m = components(suffix, text);
            *field = m == 8 ? 0 : m == 4 ? 1 : m == 2 ? 2 : 3;
        } else if (!suffix.empty()) {
            bad("bad field", text);
        }
    } else if (!suffix.empty()) {
        components(suffix, text);  // a destination-style suffix on an operand is allowed
    }
    return r;
}

std::uint32_t vi_reg(std::string_view s, std::string_view text) {
    if (s.substr(0, 2) != "vi") bad("expected a VI register", text);
    const auto r = static_cast<std::uint32_t>(number(s.substr(2), text));
    // The value is unsigned by now, so "vi-1" has become a huge number and fails this same test.
    if (r > 15) bad("bad VI register", text);
    return r;
}

// Uses vf_reg() only for the letter; callers call vf_reg() again on the same operand for the
// register number.
std::uint32_t field_of(std::string_view s, std::string_view text) {
    int f = -1;
    vf_reg(s, text, &f);
    if (f < 0) bad("expected a VF register with one field", text);
    return static_cast<std::uint32_t>(f);
}

// Spreads a 7-bit code over bits 6..10 and 0..1, with bits 2..5 all set. For 0x2F that is 0x2C0 |
// 0x3C | 3 = 0x2FF. The low six bits are then at least 0x3C, which keeps these words apart from
// the plain upper opcodes, whose highest is 0x2F.
std::uint32_t special(std::uint32_t code) { return ((code >> 2) << 6) | 0x3C | (code & 3); }

// Upper arithmetic: base name -> opcodes of the bc, q, i and plain forms (0 where none).
struct Arith {
    const char* name;
    // True for rows that write ACC. They hold the same numbers as their plain counterparts; this
    // flag sends the code through special() and leaves out the fd field.
    bool acc;
    // A form that does not exist is -1, because 0 is a real opcode here: ADDx.
    int bc, q, i, plain;
};
constexpr Arith kArith[] = {
    {"madda", true, 0x08, 0x21, 0x23, 0x29}, {"msuba", true, 0x0C, 0x25, 0x27, 0x2D},
    {"adda", true, 0x00, 0x20, 0x22, 0x28},  {"suba", true, 0x04, 0x24, 0x26, 0x2C},
    {"mula", true, 0x18, 0x1C, 0x1E, 0x2A},  {"madd", false, 0x08, 0x21, 0x23, 0x29},
    {"msub", false, 0x0C, 0x25, 0x27, 0x2D}, {"mini", false, 0x14, -1, 0x1F, 0x2F},
    {"add", false, 0x00, 0x20, 0x22, 0x28},  {"sub", false, 0x04, 0x24, 0x26, 0x2C},
    {"mul", false, 0x18, 0x1C, 0x1E, 0x2A},  {"max", false, 0x10, -1, 0x1D, 0x2B},
};

std::uint32_t encode_upper(const Parsed& p) {
    // The mask lands in bits 21..24 and the flags in 27..30, so they can be combined freely with
    // the register fields below them.
    const std::uint32_t d = p.dest << 21 | p.flags;
    const std::string& n = p.name;
    const std::string_view t = p.text;
    if (n == "nop") return special(0x2F) | d;
    if (n == "clip") {
        expect_ops(p, 2);
        // The first operand goes to bits 11..15 and the second to 16..20, the reverse of ABS and
        // the conversions, whose first operand is the destination.
        return special(0x1F) | d | vf_reg(p.ops[1], t) << 16 | vf_reg(p.ops[0], t) << 11;
    }
    if (n == "abs" || n.starts_with("itof") || n.starts_with("ftoi")) {
        expect_ops(p, 2);
        std::uint32_t code = 0x1D;
        if (n != "abs") {
            const std::string bits = n.substr(4);
            // The number of fraction bits picks one of four neighbouring codes: ITOF12 gives k = 2
            // and code 0x12, FTOI12 gives 0x16. Another ending leaves -1 and is refused.
            const int k = bits == "0" ? 0 : bits == "4" ? 1 : bits == "12" ? 2 : bits == "15" ? 3 : -1;
            if (k < 0) bad("unknown upper instruction", t);
            code = (n.starts_with("itof") ? 0x10u : 0x14u) + static_cast<std::uint32_t>(k);
        }
        return special(code) | d | vf_reg(p.ops[0], t) << 16 | vf_reg(p.ops[1], t) << 11;
    }
    if (n == "opmula") {
        expect_ops(p, 3);
        return special(0x2E) | d | vf_reg(p.ops[2], t) << 16 | vf_reg(p.ops[1], t) << 11;
    }
    if (n == "opmsub") {
        expect_ops(p, 3);
        // The same number as OPMULA, but used directly rather than through special(), which frees
        // bits 6..10 for the destination register.
        return 0x2E | d | vf_reg(p.ops[2], t) << 16 | vf_reg(p.ops[1], t) << 11 | vf_reg(p.ops[0], t) << 6;
    }
    for (const Arith& a : kArith) {
        const std::size_t len = std::strlen(a.name);
        // Matches by prefix; what is left of the name must then be a known form. "maddax" also
        // begins with "madd", but the rest "ax" is no form, so the search goes on to other rows.
        // The order of the table therefore does not decide the result.
        if (n.compare(0, len, a.name) != 0) continue;
        const std::string form = n.substr(len);
        int op = -1;
        std::uint32_t bc = 0;
        if (form.empty())
            op = a.plain;
        else if (form == "q")
            op = a.q;
        else if (form == "i")
            op = a.i;
        else if (form.size() == 1 && std::strchr("xyzw", form[0])) {
            op = a.bc;
            // The letter's place in "xyzw" is added to the base opcode: MADDw is 0x08 + 3 = 0x0B.
            bc = static_cast<std::uint32_t>(std::strchr("xyzw", form[0]) - "xyzw");
        } else {
            continue;
        }
        // Catches names such as "maxq" and "miniq", which match a row but have no opcode in it.
        if (op < 0) bad("unknown upper instruction", t);
        expect_ops(p, 3);
        const std::uint32_t fs = vf_reg(p.ops[1], t);
        const std::uint32_t ft = (form == "q" || form == "i") ? 0 : vf_reg(p.ops[2], t);
        const auto code = static_cast<std::uint32_t>(op) + bc;
        if (a.acc) {
            if (p.ops[0] != "acc") bad("expected ACC", t);
            return special(code) | d | ft << 16 | fs << 11;
        }
        return code | d | ft << 16 | fs << 11 | vf_reg(p.ops[0], t) << 6;
    }
    bad("unknown upper instruction", t);
}

// "imm(vi3)" -> (imm, register).
std::pair<std::int32_t, std::uint32_t> offset_reg(std::string_view s, std::string_view text) {
    // An offset left out counts as 0, so "(vi3)" and "0(vi3)" encode alike. The range is not
    // checked here; imm11() does that when the word is packed.
    const std::size_t open = s.find('(');
    const std::size_t close = s.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos) bad("expected imm(vi)", text);
    const std::string_view imm = s.substr(0, open);
    return {imm.empty() ? 0 : static_cast<std::int32_t>(number(imm, text)),
            vi_reg(trim(s.substr(open + 1, close - open - 1)), text)};
}

// "(vi3)", "(vi3++)", "(--vi3)" -> register.
std::uint32_t paren_reg(std::string_view s, std::string_view text, std::string_view pre,
                        std::string_view post) {
    // The size test comes first because front() and back() need a non-empty view.
    if (s.size() < 2 || s.front() != '(' || s.back() != ')') bad("expected (vi)", text);
    std::string_view in = s.substr(1, s.size() - 2);
    // A mark that was not asked for is caught later: with empty pre and post, "(vi3++)" leaves
    // "vi3++", which vi_reg() refuses as a number.
    if (!in.starts_with(pre) || !in.ends_with(post)) bad("expected (vi)", text);
    in = in.substr(pre.size(), in.size() - pre.size() - post.size());
    return vi_reg(in, text);
}

constexpr std::uint32_t op7(std::uint32_t opcode) { return opcode << 25; }

using Target = std::function<std::int32_t(const std::string&)>;

std::uint32_t imm11(std::int64_t v, std::string_view text) {
    // The field is 11 bits in two's complement, so -3 becomes 0x7FD. Without the range test the
    // mask would silently turn 1024 into -1024.
    if (v < -1024 || v > 1023) bad("offset out of range", text);
    return static_cast<std::uint32_t>(v) & 0x7FF;
}

// Calls target only for branches with an immediate offset, to turn the operand into a distance in
// pairs. The callers differ just in that function: vu_lower() accepts numbers alone, while pairs()
// looks up labels first.
std::uint32_t encode_lower(const Parsed& p, const Target& target) {
    const std::uint32_t d = p.dest << 21;
    const std::string& n = p.name;
    const std::string_view t = p.text;
    const auto& o = p.ops;
    // Lower instructions under major opcode 0x40 that carry a special() code; the integer ones
    // below use the same major opcode with a 6-bit function instead.
    auto sp = [](std::uint32_t code) { return op7(0x40) | special(code); };
    if (p.flags) bad("flags belong to the upper instruction", t);
    // The same code as MOVE with the destination mask and both registers zero.
    if (n == "nop") return sp(0x30);
    if (n == "lq" || n == "sq" || n == "ilw" || n == "isw") {
        expect_ops(p, 2);
        const auto [imm, base] = offset_reg(o[1], t);
        if (n == "lq") return op7(0x00) | d | vf_reg(o[0], t) << 16 | base << 11 | imm11(imm, t);
        // Stores swap the fields: the base register moves to bits 16..20 and the stored VF
        // register to 11..15. LQ above has them the other way round.
        if (n == "sq") return op7(0x01) | d | base << 16 | vf_reg(o[0], t) << 11 | imm11(imm, t);
        // Unlike SQ, the integer store keeps the load's layout, with the data register at bit 16
        // and the base at bit 11.
        return op7(n == "ilw" ? 0x04 : 0x05) | d | vi_reg(o[0], t) << 16 | base << 11 | imm11(imm, t);
    }
    if (n == "lqi" || n == "lqd") {
        expect_ops(p, 2);
        const std::uint32_t r = n == "lqi" ? paren_reg(o[1], t, "", "++") : paren_reg(o[1], t, "--", "");
        return sp(n == "lqi" ? 0x34 : 0x36) | d | vf_reg(o[0], t) << 16 | r << 11;
    }
    if (n == "sqi" || n == "sqd") {
        expect_ops(p, 2);
        const std::uint32_t r = n == "sqi" ? paren_reg(o[1], t, "", "++") : paren_reg(o[1], t, "--", "");
        // As in SQ, the address register takes the upper field and the data register the lower
        // one.
        return sp(n == "sqi" ? 0x35 : 0x37) | d | r << 16 | vf_reg(o[0], t) << 11;
    }
    if (n == "ilwr" || n == "iswr") {
        expect_ops(p, 2);
        return sp(n == "ilwr" ? 0x3E : 0x3F) | d | vi_reg(o[0], t) << 16 | paren_reg(o[1], t, "", "") << 11;
    }
    if (n == "iaddiu" || n == "isubiu") {
        expect_ops(p, 3);
        const long long v = number(o[2], t);
        if (v < 0 || v > 0x7FFF) bad("immediate out of range", t);
        const auto imm = static_cast<std::uint32_t>(v);
        // The 15-bit immediate is split around the registers: 0x1234 puts 2 in bits 21..24 and
        // 0x234 in bits 0..10. The range test keeps it from spilling into the opcode.
        return op7(n == "iaddiu" ? 0x08 : 0x09) | (imm >> 11) << 21 | vi_reg(o[0], t) << 16 |
               vi_reg(o[1], t) << 11 | (imm & 0x7FF);
    }
    if (n == "iaddi") {
        expect_ops(p, 3);
        const long long v = number(o[2], t);
        if (v < -16 || v > 15) bad("immediate out of range", t);
        // A signed 5-bit immediate sits in bits 6..10, where the three-register forms below keep
        // their destination; -1 is stored as 0x1F.
        return op7(0x40) | vi_reg(o[0], t) << 16 | vi_reg(o[1], t) << 11 |
               (static_cast<std::uint32_t>(v) & 0x1F) << 6 | 0x32;
    }
    if (n == "iadd" || n == "isub" || n == "iand" || n == "ior") {
        expect_ops(p, 3);
        const std::uint32_t fn = n == "iadd" ? 0x30 : n == "isub" ? 0x31 : n == "iand" ? 0x34 : 0x35;
        return op7(0x40) | vi_reg(o[2], t) << 16 | vi_reg(o[1], t) << 11 | vi_reg(o[0], t) << 6 | fn;
    }
    if (n == "move" || n == "mr32") {
        expect_ops(p, 2);
        return sp(n == "move" ? 0x30 : 0x31) | d | vf_reg(o[0], t) << 16 | vf_reg(o[1], t) << 11;
    }
    if (n == "mtir") {
        expect_ops(p, 2);
        // Bits 21..22 hold the number of the one source field here, not a destination mask, so
        // "vf5y" contributes 1 << 21.
        return sp(0x3C) | field_of(o[1], t) << 21 | vi_reg(o[0], t) << 16 | vf_reg(o[1], t) << 11;
    }
    if (n == "mfir") {
        expect_ops(p, 2);
        return sp(0x3D) | d | vf_reg(o[0], t) << 16 | vi_reg(o[1], t) << 11;
    }
    if (n == "fmeq" || n == "fmand" || n == "fmor") {
        expect_ops(p, 2);
        return op7(n == "fmeq"    ? 0x18
                   : n == "fmand" ? 0x1A
                                  : 0x1B) |
               vi_reg(o[0], t) << 16 | vi_reg(o[1], t) << 11;
    }
    if (n == "div" || n == "rsqrt") {
        expect_ops(p, 3);
        if (o[0] != "q") bad("expected Q", t);
        // Each source needs its own single field: the second operand's goes to bits 21..22 and the
        // third's to 23..24. For "DIV Q, vf1x, vf2w" these are 0 and 3.
        return sp(n == "div" ? 0x38 : 0x3A) | field_of(o[2], t) << 23 | field_of(o[1], t) << 21 |
               vf_reg(o[2], t) << 16 | vf_reg(o[1], t) << 11;
    }
    if (n == "sqrt") {
        expect_ops(p, 2);
        if (o[0] != "q") bad("expected Q", t);
        // The only source uses the ft position, with its field number in bits 23..24, as the third
        // operand of DIV does.
        return sp(0x39) | field_of(o[1], t) << 23 | vf_reg(o[1], t) << 16;
    }
    if (n == "waitq") return sp(0x3B);
    if (n == "waitp") return sp(0x7B);
    if (n == "b") {
        expect_ops(p, 1);
        // The offset is in instruction pairs, counted from the pair after the branch, as pairs()
        // computes it for labels.
        return op7(0x20) | imm11(target(o[0]), t);
    }
    if (n == "bal") {
        expect_ops(p, 2);
        return op7(0x21) | vi_reg(o[0], t) << 16 | imm11(target(o[1]), t);
    }
    if (n == "jr") {
        expect_ops(p, 1);
        return op7(0x24) | vi_reg(o[0], t) << 11;
    }
    if (n == "jalr") {
        expect_ops(p, 2);
        return op7(0x25) | vi_reg(o[0], t) << 16 | vi_reg(o[1], t) << 11;
    }
    if (n == "ibeq" || n == "ibne") {
        expect_ops(p, 3);
        return op7(n == "ibeq" ? 0x28 : 0x29) | vi_reg(o[0], t) << 16 | vi_reg(o[1], t) << 11 |
               imm11(target(o[2]), t);
    }
    if (n == "ibltz" || n == "ibgtz" || n == "iblez" || n == "ibgez") {
        expect_ops(p, 2);
        const std::uint32_t code = n == "ibltz" ? 0x2C : n == "ibgtz" ? 0x2D : n == "iblez" ? 0x2E : 0x2F;
        // The one register tested sits at bit 11; bits 16..20 stay 0.
        return op7(code) | vi_reg(o[0], t) << 11 | imm11(target(o[1]), t);
    }
    if (n == "xtop" || n == "xitop") {
        expect_ops(p, 1);
        // The register written goes to bit 16, whereas XGKICK and JR, which read theirs, use bit
        // 11.
        return sp(n == "xtop" ? 0x68 : 0x69) | vi_reg(o[0], t) << 16;
    }
    if (n == "xgkick") {
        expect_ops(p, 1);
        return sp(0x6C) | vi_reg(o[0], t) << 11;
    }
    if (n == "mfp") {
        expect_ops(p, 2);
        return sp(0x64) | d | vf_reg(o[0], t) << 16;
    }
    // Clip and status flag instructions: 24-bit (clip) or 12-bit (status) immediates.
    if (n == "fceq" || n == "fcset" || n == "fcand" || n == "fcor") {
        const std::uint32_t code = n == "fceq" ? 0x10 : n == "fcset" ? 0x11 : n == "fcand" ? 0x12 : 0x13;
        // The last operand is the immediate, so "FCAND vi1, 0x3F" and "FCAND 0x3F" give the same
        // word. A register written in front is not encoded.
        return op7(code) | (static_cast<std::uint32_t>(number(o.back(), t)) & 0xFFFFFF);
    }
    if (n == "fcget") {
        expect_ops(p, 1);
        return op7(0x1C) | vi_reg(o[0], t) << 16;
    }
    if (n == "fseq" || n == "fsset" || n == "fsand" || n == "fsor") {
        const std::uint32_t code = n == "fseq" ? 0x14 : n == "fsset" ? 0x15 : n == "fsand" ? 0x16 : 0x17;
        const auto imm = static_cast<std::uint32_t>(number(o.back(), t)) & 0xFFF;
        // Here the register is encoded when it is written and is 0 otherwise. FSSET, for example,
        // can be given its immediate alone.
        const std::uint32_t it = o.size() > 1 ? vi_reg(o[0], t) : 0;
        // Bit 11 of the immediate moves to bit 21, because bits 0..10 hold just eleven: 0x800 sets
        // bit 21 and leaves the low part 0.
        return op7(code) | (imm >> 11) << 21 | it << 16 | (imm & 0x7FF);
    }
    bad("unknown lower instruction", t);
}

// Passes the text as its own error context, so a misspelled label is reported by name as a bad
// number.
std::int32_t numeric_target(const std::string& s) { return static_cast<std::int32_t>(number(s, s)); }

}  // namespace

std::uint32_t vu_upper(std::string_view text) { return encode_upper(parse(text)); }

std::uint32_t vu_lower(std::string_view text) { return encode_lower(parse(text), numeric_target); }

std::uint64_t vu_pair(std::string_view upper, std::string_view lower) {
    return std::uint64_t{vu_upper(upper)} << 32 | vu_lower(lower);
}

std::vector<std::uint8_t> vu_code_bytes(const std::vector<std::uint64_t>& pairs) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pairs.size() * 8);
    for (const std::uint64_t p : pairs) {
        // Low half first: vu_pair() puts the lower instruction there, and it comes first in
        // memory.
        append_le32(bytes, static_cast<std::uint32_t>(p));
        append_le32(bytes, static_cast<std::uint32_t>(p >> 32));
    }
    return bytes;
}

VuAssembler& VuAssembler::pair(std::string_view upper, std::string_view lower) {
    // A fault in the upper text throws here, one in the lower text not until pairs() or bytes() is
    // called.
    entries_.push_back({vu_upper(upper), std::string(lower), 0});
    return *this;
}

VuAssembler& VuAssembler::loi(std::string_view upper, float value) {
    std::uint32_t bits;
    // Copies the bit pattern without converting the value: 2.5f becomes 0x40200000.
    std::memcpy(&bits, &value, 4);
    entries_.push_back({vu_upper(upper) | 0x80000000u, {}, bits});
    return *this;
}

VuAssembler& VuAssembler::raw(std::uint64_t pair) {
    // Both halves are stored ready-made, so labels and syntax checks do not apply to this pair.
    entries_.push_back({static_cast<std::uint32_t>(pair >> 32), {}, static_cast<std::uint32_t>(pair)});
    return *this;
}

VuAssembler& VuAssembler::label(const std::string& name) {
    // The current size is the index of the next pair to be added, so a label is placed before the
    // pair it names. emplace() keeps the first entry of a repeated name, and the failed insert is
    // reported.
    if (!labels_.emplace(lower_case(name), entries_.size()).second) bad("label defined twice", name);
    return *this;
}

// Encodes the lower texts afresh on each call and changes nothing, so more pairs and labels can be
// added afterwards and the program read again.
std::vector<std::uint64_t> VuAssembler::pairs() const {
    std::vector<std::uint64_t> out;
    out.reserve(entries_.size());
    for (std::size_t pc = 0; pc < entries_.size(); ++pc) {
        const Entry& e = entries_[pc];
        std::uint32_t lower = e.lower_word;
        if (!e.lower.empty()) {
            lower = encode_lower(parse(e.lower), [&](const std::string& name) -> std::int32_t {
                const auto it = labels_.find(name);
                // Labels win over numbers: a name that is not in the map is read as a plain
                // offset, or throws if it is not a number.
                if (it == labels_.end()) return numeric_target(name);
                // Counts from the pair after the branch: a label at index 1 used by the branch at
                // index 3 gives 1 - 3 - 1 = -3, and a branch to itself gives -1. imm11() then
                // limits the reach to -1024..1023.
                return static_cast<std::int32_t>(it->second) - static_cast<std::int32_t>(pc) - 1;
            });
        }
        out.push_back(std::uint64_t{e.upper} << 32 | lower);
    }
    return out;
}

}  // namespace mr::test
