// The two VU1 interpreters: one over pre-decoded programs, one that decodes micro memory as it
// goes. The generic executor here serves the second, and the first wherever its threaded steps
// (vu1_threaded.hpp) do not apply; it is the reference the steps are tested against for timing (Q
// latency, the four-cycle MAC flag delay, the branch delay slot, the E bit) and refusals.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "game/gfx/vif1_vu1.hpp"
#include "game/gfx/vu1_ops.hpp"
#include "game/gfx/vu1_threaded.hpp"
#include "game/machine/ee_float.hpp"

namespace mr {

namespace {

using VuOp = Vif1Vu1::VuOp;

// Decoding never throws for an opcode it does not know. It stores one of these texts in the
// operation, and the executor throws it when the pair is reached, so a program may contain such
// pairs as long as it does not run them.
constexpr const char* kUpperRefused = "VU1: upper opcode not implemented";
constexpr const char* kClipRefused = "VU1: CLIP not implemented";

// Upper opcodes 0x00..0x2F: operation, operand form, broadcast component.
void decode_upper_main(VuOp& op, std::uint32_t opcode) {
    // Each entry covers four consecutive opcodes, one per broadcast component, so the seven
    // entries span 0x00..0x1B.
    static constexpr std::uint8_t kBcOps[7] = {Vif1Vu1::kUpAdd,  Vif1Vu1::kUpSub, Vif1Vu1::kUpMadd,
                                               Vif1Vu1::kUpMsub, Vif1Vu1::kUpMax, Vif1Vu1::kUpMini,
                                               Vif1Vu1::kUpMul};
    // 0x1C..0x2F: operation and operand form (2 Q, 3 I, 0 register).
    static constexpr std::uint8_t kOps[20][2] = {
        {Vif1Vu1::kUpMul, 2}, {Vif1Vu1::kUpMax, 3},  {Vif1Vu1::kUpMul, 3},    {Vif1Vu1::kUpMini, 3},
        {Vif1Vu1::kUpAdd, 2}, {Vif1Vu1::kUpMadd, 2}, {Vif1Vu1::kUpAdd, 3},    {Vif1Vu1::kUpMadd, 3},
        {Vif1Vu1::kUpSub, 2}, {Vif1Vu1::kUpMsub, 2}, {Vif1Vu1::kUpSub, 3},    {Vif1Vu1::kUpMsub, 3},
        {Vif1Vu1::kUpAdd, 0}, {Vif1Vu1::kUpMadd, 0}, {Vif1Vu1::kUpMul, 0},    {Vif1Vu1::kUpMax, 0},
        {Vif1Vu1::kUpSub, 0}, {Vif1Vu1::kUpMsub, 0}, {Vif1Vu1::kUpOpmsub, 0}, {Vif1Vu1::kUpMini, 0}};
    if (opcode < 0x1C) {
        // Opcode 0x0E gives 0x0E >> 2 = 3, MSUB, and 0x0E & 3 = 2, the third component of ft
        // spread over all four lanes.
        op.upper = kBcOps[opcode >> 2];
        op.operand = 1;
        op.broadcast = static_cast<std::uint8_t>(opcode & 3);
    } else {
        // Opcode 0x2A is entry 14: MUL with operand form 0, a full register. The caller passes
        // opcodes below 0x30, which keeps the index within the 20 entries.
        op.upper = kOps[opcode - 0x1C][0];
        op.operand = kOps[opcode - 0x1C][1];
    }
    op.destination = op.fd;
}

// Upper opcodes 0x3C..0x3F: the code is bits 10..6 above bits 1..0.
void decode_upper_special(VuOp& op, std::uint32_t code) {
    // The scales are powers of two for 0, 4, 12 and 15 fraction bits, indexed by the low two bits
    // of the code. An integer 24 converted with the 1/16 scale becomes 1.5.
    static constexpr float kItofScale[4] = {1.0f, 1.0f / 16, 1.0f / 4096, 1.0f / 32768};
    static constexpr float kFtoiScale[4] = {1.0f, 16.0f, 4096.0f, 32768.0f};
    // Destination 32 stands for the accumulator, one past the last VF number. The executor tests
    // for it when it merges unmasked lanes and again when it stores the result.
    auto acc_op = [&](std::uint8_t operation, std::uint8_t operand, std::uint8_t bc) {
        op.upper = operation;
        op.operand = operand;
        op.broadcast = bc;
        op.writes_acc = 1;
        op.destination = 32;
    };
    const auto bc = static_cast<std::uint8_t>(code & 3);
    if (code < 0x10) {
        static constexpr std::uint8_t kOps[4] = {Vif1Vu1::kUpAdd, Vif1Vu1::kUpSub, Vif1Vu1::kUpMadd,
                                                 Vif1Vu1::kUpMsub};
        // Bits 3..2 of the code pick the operation and bits 1..0 the component: code 0x09 is MADDA
        // with the second component.
        acc_op(kOps[code >> 2], 1, bc);
    } else if (code < 0x18) {
        op.upper = code < 0x14 ? Vif1Vu1::kUpItof : Vif1Vu1::kUpFtoi;
        op.scale = code < 0x14 ? kItofScale[bc] : kFtoiScale[bc];
        // The fd field holds the upper bits of the code here, so the conversions, like ABS below,
        // write to ft instead.
        op.destination = op.ft;
    } else if (code < 0x1C) {
        acc_op(Vif1Vu1::kUpMul, 1, bc);
    } else if (code == 0x1C) {
        acc_op(Vif1Vu1::kUpMul, 2, 0);
    } else if (code == 0x1D) {
        op.upper = Vif1Vu1::kUpAbs;
        op.destination = op.ft;
    } else if (code == 0x1E) {
        acc_op(Vif1Vu1::kUpMul, 3, 0);
    } else if (code == 0x1F) {
        op.upper = Vif1Vu1::kUpRefused;
        op.refusal = kClipRefused;
    } else if (code < 0x28) {
        // ADDAq MADDAq ADDAi MADDAi SUBAq MSUBAq SUBAi MSUBAi
        static constexpr std::uint8_t kOps[8] = {Vif1Vu1::kUpAdd,  Vif1Vu1::kUpMadd, Vif1Vu1::kUpAdd,
                                                 Vif1Vu1::kUpMadd, Vif1Vu1::kUpSub,  Vif1Vu1::kUpMsub,
                                                 Vif1Vu1::kUpSub,  Vif1Vu1::kUpMsub};
        // Bit 1 of the code separates Q from I: 0x25 is entry 5, MSUBA with Q, and 0x26 is entry
        // 6, SUBA with I.
        acc_op(kOps[code - 0x20], (code & 2) ? 3 : 2, 0);
    } else if (code == 0x28 || code == 0x29 || code == 0x2A || code == 0x2C || code == 0x2D) {
        // The 0 in the fourth place only fills the gap at 0x2B. The condition above leaves that
        // code out, so it ends in the refusal below.
        static constexpr std::uint8_t kOps[6] = {Vif1Vu1::kUpAdd, Vif1Vu1::kUpMadd, Vif1Vu1::kUpMul, 0,
                                                 Vif1Vu1::kUpSub, Vif1Vu1::kUpMsub};
        acc_op(kOps[code - 0x28], 0, 0);
    } else if (code == 0x2E) {
        acc_op(Vif1Vu1::kUpOpmula, 0, 0);
    } else if (code == 0x2F) {
        op.upper = Vif1Vu1::kUpNone;  // NOP
    } else {
        op.upper = Vif1Vu1::kUpRefused;
        op.refusal = kUpperRefused;
    }
}

// Lower opcode 0x40: bits 5..0, and for 0x3C..0x3F the code of bits 10..6 above bits 1..0.
std::uint8_t decode_lower_special(std::uint32_t word) {
    // Low six bits 0x3C..0x3F are an escape to the wider code decoded by the second switch; the
    // other values either name an integer operation or are refused.
    switch (word & 0x3F) {
        case 0x30:
            return Vif1Vu1::kIadd;
        case 0x31:
            return Vif1Vu1::kIsub;
        case 0x32:
            return Vif1Vu1::kIaddi;
        case 0x34:
            return Vif1Vu1::kIand;
        case 0x35:
            return Vif1Vu1::kIor;
        case 0x3C:
        case 0x3D:
        case 0x3E:
        case 0x3F:
            break;
        default:
            return Vif1Vu1::kLowRefused;
    }
    // XGKICK, for example, has 0x1B in bits 10..6 and 0 in bits 1..0, so its code is 0x1B << 2 =
    // 0x6C.
    switch (((word >> 6) & 0x1F) << 2 | (word & 3)) {
        case 0x30:
            return Vif1Vu1::kMove;
        case 0x31:
            return Vif1Vu1::kMr32;
        case 0x34:
            return Vif1Vu1::kLqi;
        case 0x35:
            return Vif1Vu1::kSqi;
        case 0x36:
            return Vif1Vu1::kLqd;
        case 0x37:
            return Vif1Vu1::kSqd;
        case 0x38:
            return Vif1Vu1::kDiv;
        case 0x39:
            return Vif1Vu1::kSqrt;
        case 0x3A:
            return Vif1Vu1::kRsqrt;
        case 0x3B:
            return Vif1Vu1::kWaitq;
        case 0x3C:
            return Vif1Vu1::kMtir;
        case 0x3D:
            return Vif1Vu1::kMfir;
        case 0x3E:
            return Vif1Vu1::kIlwr;
        case 0x3F:
            return Vif1Vu1::kIswr;
        case 0x68:
            return Vif1Vu1::kXtop;
        case 0x69:
            return Vif1Vu1::kXitop;
        case 0x6C:
            return Vif1Vu1::kXgkick;
        default:
            return Vif1Vu1::kLowRefused;
    }
}

std::uint8_t decode_lower(std::uint32_t word) {
    // The top seven bits select the instruction. Value 0x40 is shared by a whole group, which is
    // told apart by the low bits of the word.
    switch (word >> 25) {
        case 0x00:
            return Vif1Vu1::kLq;
        case 0x01:
            return Vif1Vu1::kSq;
        case 0x04:
            return Vif1Vu1::kIlw;
        case 0x05:
            return Vif1Vu1::kIsw;
        case 0x08:
            return Vif1Vu1::kIaddiu;
        case 0x09:
            return Vif1Vu1::kIsubiu;
        case 0x18:
            return Vif1Vu1::kFmeq;
        case 0x1A:
            return Vif1Vu1::kFmand;
        case 0x1B:
            return Vif1Vu1::kFmor;
        case 0x20:
            return Vif1Vu1::kB;
        case 0x21:
            return Vif1Vu1::kBal;
        case 0x24:
            return Vif1Vu1::kJr;
        case 0x25:
            return Vif1Vu1::kJalr;
        case 0x28:
            return Vif1Vu1::kIbeq;
        case 0x29:
            return Vif1Vu1::kIbne;
        case 0x2C:
            return Vif1Vu1::kIbltz;
        case 0x2D:
            return Vif1Vu1::kIbgtz;
        case 0x2E:
            return Vif1Vu1::kIblez;
        case 0x2F:
            return Vif1Vu1::kIbgez;
        case 0x40:
            return decode_lower_special(word);
        default:
            return Vif1Vu1::kLowRefused;
    }
}

// The lower word is printed in hex, so that the failing instruction can be identified from the
// message alone. Marked noreturn, because the executor's switch has no break after calling it.
[[noreturn]] void refuse_lower(std::uint64_t word) {
    char text[64];
    std::snprintf(text, sizeof text, "VU1: lower opcode %08X not implemented", static_cast<unsigned>(word));
    throw std::runtime_error(text);
}

using vu::lanes;

// The executor of both interpreters; fetch(pc) yields the decoded pair at pc. It runs from the
// state `from` (a fresh run, or where the threaded steps handed over).
template <typename Fetch>
void execute(Vif1Vu1& vu, Fetch&& fetch, const Vu1RunState& from, int bone, std::vector<GsTriangle>& out) {
    auto& vf = vu.vf;
    auto& vi = vu.vi;
    // Writes to VI0 are dropped, and other values are cut to 16 bits, so 0 - 1 is stored as
    // 0xFFFF. Integer results must go through here to keep both rules.
    auto set_vi = [&vi](unsigned r, std::uint32_t v) {
        if (r & 15) vi[r & 15] = static_cast<std::uint16_t>(v);  // VI fields use their low four bits
    };
    // Masking makes addresses wrap around data memory, including negative ones: base 0 with offset
    // -1 reaches the last quadword. This holds only while kDataQwords is a power of two.
    auto addr = [](std::int32_t a) { return static_cast<std::size_t>(a) & (Vif1Vu1::kDataQwords - 1); };
    // A quadword about to be written, noted for `Vif1Vu1::restore_from`.
    auto stored = [&vu](std::size_t a) -> Vif1Vu1::Qword& {
        // The store instructions below all obtain their target through this helper; a store that
        // wrote to vu.data directly would go unrecorded.
        vu.note_data_write(static_cast<std::uint32_t>(a));
        return vu.data[a];
    };

    // The run state is copied into locals and the caller's copy stays as it was. Registers and
    // data memory are changed in place, so after an exception the writes of earlier pairs remain,
    // while a pending Q and the newest MAC flags have not been written back.
    std::uint32_t pc = from.pc;
    std::uint64_t cycle = from.cycle;
    bool q_pending = from.q_pending;
    float q_value = from.q_value;
    std::uint64_t q_ready = from.q_ready;
    MacFlagRing ring = from.ring;
    bool branch_pending = from.branch_pending;
    std::uint32_t branch_target = from.branch_target;
    bool ending = from.ending;
    std::uint32_t steps = from.steps;
    // Pairs are counted in a local and added to the context however the run ends.
    struct PairCount {
        Vif1Vu1& vu;
        std::uint32_t pairs = 0;
        // The destructor also runs while an exception unwinds, so a refused pair is counted. A
        // pair whose fetch throws is not, because counting follows the fetch.
        ~PairCount() { vu.stats.micro_instructions += pairs; }
    } counted{vu};

    for (;;) {
        // A finished division becomes visible before the pair's operands are read. After a DIV at
        // cycle 10, pairs at cycles 11 to 16 still read the old Q and the pair at cycle 17 reads
        // the new one.
        if (q_pending && cycle >= q_ready) {
            vu.q = q_value;
            q_pending = false;
        }
        const VuOp& op = fetch(pc);
        ++counted.pairs;
        // WAITQ is handled ahead of the upper half, so an upper operation in the same pair already
        // uses the new Q. The clock jumps as well: with Q due at 17, a WAITQ at cycle 12 continues
        // at 17, which also ages the MAC flag entries.
        if (op.lower == Vif1Vu1::kWaitq && q_pending) {
            vu.q = q_value;
            q_pending = false;
            cycle = std::max(cycle, q_ready);
        }
        // Refusals are raised by the two dispatches below, the upper one first, before anything of
        // the pair is written.

        // Upper: operands read now, result written after the lower instruction.
        __m128 result = _mm_setzero_ps();
        std::uint16_t flags = 0;
        if (op.upper != Vif1Vu1::kUpNone) {
            const __m128 a = vu::load(vf[op.fs]);
            __m128 b;
            switch (op.operand) {
                case 0:
                    b = vu::load(vf[op.ft]);
                    break;
                case 1:
                    b = _mm_set1_ps(vf[op.ft].f(op.broadcast));
                    break;
                case 2:
                    b = _mm_set1_ps(vu.q);
                    break;
                default:
                    b = _mm_set1_ps(vu.i);
                    break;
            }
            const __m128 acc = vu::load(vu.acc);
            unsigned mask = op.upper_mask;
            __m128 r;
            switch (op.upper) {
                case Vif1Vu1::kUpRefused:
                    // Nothing of this pair has been stored yet, but a WAITQ in it has already
                    // updated Q.
                    throw std::runtime_error(op.refusal);
                case Vif1Vu1::kUpAdd:
                    r = vu::add(a, b);
                    break;
                case Vif1Vu1::kUpSub:
                    r = vu::sub(a, b);
                    break;
                case Vif1Vu1::kUpMul:
                    r = vu::mul(a, b);
                    break;
                case Vif1Vu1::kUpMadd:
                    r = vu::madd(acc, a, b);
                    break;
                case Vif1Vu1::kUpMsub:
                    r = vu::msub(acc, a, b);
                    break;
                case Vif1Vu1::kUpMax:
                    r = vu::vmax(a, b);
                    break;
                case Vif1Vu1::kUpMini:
                    r = vu::vmin(a, b);
                    break;
                case Vif1Vu1::kUpFtoi:
                    r = vu::ftoi(a, op.scale);
                    break;
                case Vif1Vu1::kUpItof:
                    r = vu::itof(a, op.scale);
                    break;
                case Vif1Vu1::kUpAbs:
                    r = vu::abs(a);
                    break;
                default:  // OPMULA, OPMSUB: w is not written
                    r = op.upper == Vif1Vu1::kUpOpmula ? vu::outer(a, b) : vu::opmsub(acc, a, b);
                    // Clearing bit 0 takes w out of both the merge and the flag computation below,
                    // whatever mask the instruction encoded.
                    mask &= 0xE;
                    break;
            }
            if (mask == 15) {
                result = r;
            } else {
                // Lanes outside the mask take the destination's value from before the lower half.
                // The store at the end covers the full register, so when both halves write the
                // same VF, the upper result replaces the lower one in all four lanes.
                const __m128 old = op.destination == 32 ? acc : vu::load(vf[op.destination & 31]);
                result = vu::select(lanes(mask), r, old);
            }
            // Flags are skipped for setters whose flags cannot be observed. The same test guards
            // the push into the ring, and the two must agree, or a zero entry would hide real
            // flags.
            if (op.mac_live) flags = vu::mac_flags(r, mask);
        }

        // Lower, seeing the registers as they were before the upper result.
        bool branch = false;
        std::uint32_t target = 0;
        switch (op.lower) {
            case Vif1Vu1::kLowRefused:
                refuse_lower(op.lower_word);
            case Vif1Vu1::kLoi:
                vu.i = eefp::from_bits(static_cast<std::uint32_t>(op.lower_word));
                break;
            case Vif1Vu1::kLq:
                // VF0 is never a load target; the same guard appears on each lower instruction
                // that writes a VF register.
                if (op.it)
                    vu::store(vf[op.it], vu::select(lanes(op.lower_mask), vu::load(vu.data[addr(vi[op.is & 15] + op.imm11)]),
                                                    vu::load(vf[op.it])));
                break;
            case Vif1Vu1::kSq: {
                // Stores take the base address from the it field and the data from the is field,
                // the reverse of LQ. Lanes outside the mask keep what memory held.
                auto& d = stored(addr(vi[op.it & 15] + op.imm11));
                vu::store(d, vu::select(lanes(op.lower_mask), vu::load(vf[op.is]), vu::load(d)));
                break;
            }
            case Vif1Vu1::kIlw:
                // An integer load reads one component, the first one named in the mask, and set_vi
                // keeps its low 16 bits.
                set_vi(op.it, vu.data[addr(vi[op.is & 15] + op.imm11)].w[op.first_component]);
                break;
            case Vif1Vu1::kIlwr:
                set_vi(op.it, vu.data[addr(vi[op.is & 15])].w[op.first_component]);
                break;
            case Vif1Vu1::kIsw:
            case Vif1Vu1::kIswr: {
                auto& d = stored(addr(vi[op.is & 15] + (op.lower == Vif1Vu1::kIsw ? op.imm11 : 0)));
                // The integer is written to each masked lane as a 32-bit word without sign
                // extension, unlike MFIR, which extends the sign.
                vu::store(d,
                          vu::select(lanes(op.lower_mask), _mm_castsi128_ps(_mm_set1_epi32(vi[op.it & 15])), vu::load(d)));
                break;
            }
            case Vif1Vu1::kLqi:
            case Vif1Vu1::kLqd: {
                // LQD decrements before the access and LQI increments after it, so an LQD
                // following an LQI on the same register reads the same quadword again. With VI0 as
                // base the update is dropped and the address stays put.
                if (op.lower == Vif1Vu1::kLqd) set_vi(op.is, vi[op.is & 15] - 1u);
                const auto& d = vu.data[addr(vi[op.is & 15])];
                if (op.it) vu::store(vf[op.it], vu::select(lanes(op.lower_mask), vu::load(d), vu::load(vf[op.it])));
                if (op.lower == Vif1Vu1::kLqi) set_vi(op.is, vi[op.is & 15] + 1u);
                break;
            }
            case Vif1Vu1::kSqi:
            case Vif1Vu1::kSqd: {
                // The same order as for the loads, but the address register is in the it field.
                if (op.lower == Vif1Vu1::kSqd) set_vi(op.it, vi[op.it & 15] - 1u);
                auto& d = stored(addr(vi[op.it & 15]));
                vu::store(d, vu::select(lanes(op.lower_mask), vu::load(vf[op.is]), vu::load(d)));
                if (op.lower == Vif1Vu1::kSqi) set_vi(op.it, vi[op.it & 15] + 1u);
                break;
            }
            case Vif1Vu1::kIadd:
                set_vi(op.id, vi[op.is & 15] + vi[op.it & 15]);
                break;
            case Vif1Vu1::kIsub:
                set_vi(op.id, vi[op.is & 15] - vi[op.it & 15]);
                break;
            case Vif1Vu1::kIand:
                set_vi(op.id, vi[op.is & 15] & vi[op.it & 15]);
                break;
            case Vif1Vu1::kIor:
                set_vi(op.id, vi[op.is & 15] | vi[op.it & 15]);
                break;
            case Vif1Vu1::kIaddi:
            case Vif1Vu1::kIaddiu:
                // The immediate may be negative for IADDI. Unsigned addition followed by the cut
                // to 16 bits gives the right result: 5 + 0xFFFFFFFF is stored as 4.
                set_vi(op.it, vi[op.is & 15] + static_cast<std::uint32_t>(op.imm));
                break;
            case Vif1Vu1::kIsubiu:
                set_vi(op.it, vi[op.is & 15] - static_cast<std::uint32_t>(op.imm));
                break;
            case Vif1Vu1::kMove:
                if (op.it) vu::store(vf[op.it], vu::select(lanes(op.lower_mask), vu::load(vf[op.is]), vu::load(vf[op.it])));
                break;
            case Vif1Vu1::kMr32:
                if (op.it) {
                    const __m128 s = vu::load(vf[op.is]);
                    // Rotates the lanes by one place, so (x, y, z, w) becomes (y, z, w, x), before
                    // the mask selects which of them are written.
                    vu::store(vf[op.it], vu::select(lanes(op.lower_mask), _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 3, 2, 1)),
                                                    vu::load(vf[op.it])));
                }
                break;
            case Vif1Vu1::kMtir:
                // Moves raw bits without converting: the low 16 bits of the selected component's
                // word.
                set_vi(op.it, vf[op.is].w[op.fsf]);
                break;
            case Vif1Vu1::kMfir:
                if (op.it) {
                    // Going through a signed 16-bit type extends the sign, so 0xFFFF fills each
                    // selected lane with the integer -1.
                    const auto v = static_cast<std::int32_t>(static_cast<std::int16_t>(vi[op.is & 15]));
                    vu::store(vf[op.it],
                              vu::select(lanes(op.lower_mask), _mm_castsi128_ps(_mm_set1_epi32(v)), vu::load(vf[op.it])));
                }
                break;
            case Vif1Vu1::kFmeq:
                // Flag instructions see entries at least four cycles old. The flags of this pair's
                // own upper half are pushed after the lower half, so they cannot be seen here.
                set_vi(op.it, vu1_flags_at(ring, cycle) == vi[op.is & 15] ? 1u : 0u);
                break;
            case Vif1Vu1::kFmand:
                set_vi(op.it, vu1_flags_at(ring, cycle) & vi[op.is & 15]);
                break;
            case Vif1Vu1::kFmor:
                set_vi(op.it, vu1_flags_at(ring, cycle) | vi[op.is & 15]);
                break;
            case Vif1Vu1::kDiv:
                // The operands are read and the quotient computed at once; only its arrival in Q
                // is delayed, by 7 cycles here and for SQRT, and by 13 for RSQRT.
                q_value = vu_divide(vf[op.is].f(op.fsf), vf[op.it].f(op.ftf));
                q_pending = true;
                q_ready = cycle + 7;
                break;
            case Vif1Vu1::kSqrt:
                q_value = vu::sqrt_abs(vf[op.it].f(op.ftf));
                q_pending = true;
                q_ready = cycle + 7;
                break;
            case Vif1Vu1::kRsqrt:
                q_value = vu_divide(vf[op.is].f(op.fsf), vu::sqrt_abs(vf[op.it].f(op.ftf)));
                q_pending = true;
                q_ready = cycle + 13;
                break;
            case Vif1Vu1::kWaitq:
                break;
            case Vif1Vu1::kB:
            case Vif1Vu1::kBal:
                branch = true;
                // Offsets count pairs from the delay slot, and the result wraps at 2048 pairs. At
                // pc 10 an offset of -3 leads to 8.
                target = (pc + static_cast<std::uint32_t>(op.imm11) + 1) & 0x7FF;
                // The return address skips the delay slot, which has already run by the time the
                // branch is taken.
                if (op.lower == Vif1Vu1::kBal) set_vi(op.it, pc + 2);
                break;
            case Vif1Vu1::kJr:
            case Vif1Vu1::kJalr:
                branch = true;
                // The target is read before the link register is written, so JALR works with one
                // register for both.
                target = vi[op.is & 15] & 0x7FFu;
                if (op.lower == Vif1Vu1::kJalr) set_vi(op.it, pc + 2);
                break;
            case Vif1Vu1::kIbeq:
            case Vif1Vu1::kIbne:
            case Vif1Vu1::kIbltz:
            case Vif1Vu1::kIbgtz:
            case Vif1Vu1::kIblez:
            case Vif1Vu1::kIbgez: {
                // The four comparisons with zero need the signed view: 0x8000 counts as negative.
                // Equality can compare the stored 16 bits directly.
                const auto s = static_cast<std::int16_t>(vi[op.is & 15]);
                switch (op.lower) {
                    case Vif1Vu1::kIbeq:
                        branch = vi[op.it & 15] == vi[op.is & 15];
                        break;
                    case Vif1Vu1::kIbne:
                        branch = vi[op.it & 15] != vi[op.is & 15];
                        break;
                    case Vif1Vu1::kIbltz:
                        branch = s < 0;
                        break;
                    case Vif1Vu1::kIbgtz:
                        branch = s > 0;
                        break;
                    case Vif1Vu1::kIblez:
                        branch = s <= 0;
                        break;
                    default:
                        branch = s >= 0;
                        break;
                }
                target = (pc + static_cast<std::uint32_t>(op.imm11) + 1) & 0x7FF;
                break;
            }
            case Vif1Vu1::kXtop:
                set_vi(op.it, vu.top);
                break;
            case Vif1Vu1::kXitop:
                set_vi(op.it, 0);
                break;
            case Vif1Vu1::kXgkick:
                Vif1Vu1::xgkick(vu, vi[op.is & 15], bone, out);
                break;
            default:
                break;
        }

        if (op.destination == 32) {
            vu::store(vu.acc, result);
        } else if (op.destination != 0 && op.destination < 32) {
            vu::store(vf[op.destination], result);
        }
        // The entry carries the cycle after any WAITQ stall of this pair. Pushing after the lower
        // dispatch is what hides it from a flag instruction in the same pair.
        if (op.mac_live) ring.push(cycle, flags);

        // The end is tested before the flag is set further down, so the pair after the one with
        // the E bit still runs in full.
        if (ending) break;  // this pair was the E bit's delay slot
        pc = (pc + 1) & 0x7FF;
        // The earlier branch is consumed before a new one is recorded, which creates the delay
        // slot. A branch at 5 to 20 runs pair 5, then pair 6, then 20. With the order reversed,
        // the slot would be skipped.
        if (branch_pending) {
            pc = branch_target;
            branch_pending = false;
        }
        if (branch) {
            branch_pending = true;
            branch_target = target;
        }
        if (op.e_bit) ending = true;
        ++cycle;
        // The limit stops programs that loop forever. The count starts from the handed-over state,
        // so steps already taken before the handover count towards it.
        if (++steps == Vif1Vu1::kStepLimit) {
            if (ending) break;
            throw std::runtime_error("VU1: program did not end");
        }
    }
    // A division still in flight at the end is completed, and the newest flags are kept even if
    // they are younger than four cycles, so the next run on this context starts with both.
    if (q_pending) vu.q = q_value;
    vu.mac_flags = ring.newest();
}

}  // namespace

// Splits a 64-bit pair, upper instruction in the high word and lower in the low word, into fields
// the executor can use directly. Unsupported opcodes become refusals in the result, so decoding
// itself does not fail.
Vif1Vu1::VuOp decode_vu_pair(std::uint64_t pair) {
    const auto lower = static_cast<std::uint32_t>(pair);
    const auto upper = static_cast<std::uint32_t>(pair >> 32);
    VuOp op;
    // The mask has x in bit 3 down to w in bit 0; the lower instruction's mask uses the same
    // order.
    op.upper_mask = static_cast<std::uint8_t>((upper >> 21) & 0xF);
    op.ft = static_cast<std::uint8_t>((upper >> 16) & 0x1F);
    op.fs = static_cast<std::uint8_t>((upper >> 11) & 0x1F);
    op.fd = static_cast<std::uint8_t>((upper >> 6) & 0x1F);
    op.e_bit = (upper >> 30) & 1;
    const std::uint32_t opcode = upper & 0x3F;
    if (opcode < 0x30) {
        decode_upper_main(op, opcode);
    } else if (opcode < 0x3C) {
        op.upper = Vif1Vu1::kUpRefused;
        op.refusal = kUpperRefused;
    } else {
        // Bits 10..6 and 1..0 join into a seven-bit code: 0x0B with low bits 3 gives 0x2F, the
        // NOP.
        decode_upper_special(op, ((upper >> 6) & 0x1F) << 2 | (upper & 3));
    }
    switch (op.upper) {
        case Vif1Vu1::kUpAdd:
        case Vif1Vu1::kUpSub:
        case Vif1Vu1::kUpMul:
        case Vif1Vu1::kUpMadd:
        case Vif1Vu1::kUpMsub:
        case Vif1Vu1::kUpOpmula:
        case Vif1Vu1::kUpOpmsub:
            // MAX, MINI, ABS and the conversions are absent from this list because they leave the
            // MAC flags alone.
            op.sets_mac = 1;
            op.mac_live = 1;  // a pair seen alone: its flags may be read
            break;
        case Vif1Vu1::kUpNone:
        case Vif1Vu1::kUpRefused:
            // 255 is neither the accumulator nor a VF number, so the executor's final store does
            // nothing for such a pair.
            op.destination = 255;
            break;
        default:
            break;
    }

    op.lower_word = lower;
    op.it = static_cast<std::uint8_t>((lower >> 16) & 0x1F);
    op.is = static_cast<std::uint8_t>((lower >> 11) & 0x1F);
    op.id = static_cast<std::uint8_t>((lower >> 6) & 0x1F);
    op.lower_mask = static_cast<std::uint8_t>((lower >> 21) & 0xF);
    // fsf and ftf occupy the same bits as the lower mask. Which reading applies depends on the
    // instruction, so both are filled in.
    op.fsf = static_cast<std::uint8_t>((lower >> 21) & 3);
    op.ftf = static_cast<std::uint8_t>((lower >> 23) & 3);
    op.first_component = 0;
    // Finds the leftmost component in the mask: 0b0100 gives 1. An empty mask leaves 0.
    for (std::uint8_t c = 0; c < 4; ++c)
        if (op.lower_mask & (8 >> c)) {
            op.first_component = c;
            break;
        }
    // Shifting bit 10 up to the sign position and back extends the sign, so 0x7FF becomes -1.
    op.imm11 = static_cast<std::int32_t>(lower << 21) >> 21;
    // With bit 31 of the upper word set, the lower word is a float constant and must not be
    // decoded as an instruction.
    op.lower = (upper >> 31) ? std::uint8_t{Vif1Vu1::kLoi} : decode_lower(lower);
    if (op.lower == Vif1Vu1::kIaddiu || op.lower == Vif1Vu1::kIsubiu) {
        // The 15-bit immediate is split: bits 24..21 move down to 14..11, above bits 10..0. It is
        // not sign-extended and ranges from 0 to 32767.
        op.imm = static_cast<std::int32_t>(((lower >> 10) & 0x7800) | (lower & 0x7FF));
    } else if (op.lower == Vif1Vu1::kIaddi) {
        // A signed five-bit immediate from bits 10..6, so the range is -16 to 15.
        op.imm = static_cast<std::int32_t>(lower << 21) >> 27;
    }
    return op;
}

namespace {

bool is_jump_register(const VuOp& op) { return op.lower == Vif1Vu1::kJr || op.lower == Vif1Vu1::kJalr; }
bool reads_mac_flags(const VuOp& op) {
    return op.lower == Vif1Vu1::kFmeq || op.lower == Vif1Vu1::kFmand || op.lower == Vif1Vu1::kFmor;
}

// Which MAC-setting pairs of a program can be seen. A flag instruction at pair R sees the newest
// entry made at least four cycles earlier; a pair advances the cycle by at least one, so an entry
// made four or more pairs before R is always old enough, one made one to three pairs before may be
// (a WAITQ stall between them). Going backwards from R, every setter is seen until one lies four or
// more pairs before R, which hides all older ones from R. The end of a run keeps the newest entry,
// so the last setter before each end is seen.
//
// Backward over the pairs to a fixed point, the state between pairs is the set of pending readers
// by their distance from a setter just before that point: bit 0..2 one to three pairs on, bit 3
// four or more. Control flow is taken widely (both ways of every branch, a jump by register to
// anywhere, an E bit's delay slot both ending and going on), which can only keep more flags; a
// branch in a delay slot, or an E bit in one, keeps every flag.
void mark_live_mac_flags(std::vector<VuOp>& ops) {
    const std::size_t n = ops.size();
    // Every setter starts out live, so the early return below leaves a correct, merely slower,
    // program.
    for (VuOp& op : ops) op.mac_live = op.sets_mac;
    for (std::size_t p = 1; p < n; ++p)
        if (Vif1Vu1::is_branch(ops[p - 1]) && (Vif1Vu1::is_branch(ops[p]) || ops[p].e_bit)) return;

    // The end of a run sees only the newest entry, just like a reader four or more pairs away, so
    // both use bit 3. A jump by register may meet readers at every distance, hence all four bits.
    constexpr std::uint8_t kEnd = 8, kAnything = 15;
    std::vector<std::uint8_t> before(n, 0);  // pending readers before each pair
    // Fetching past the code throws, so no reader can follow there and the set is empty.
    auto at = [&](std::size_t pc) -> std::uint8_t { return pc < n ? before[pc] : 0; };  // past the code: a failure
    // One backward pass is not enough when a branch goes back to an earlier pair. The sets only
    // gain bits, four at most per pair, so the repetition must end; the last pass changes nothing
    // and leaves mac_live matching the final sets.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t p = n; p-- > 0;) {
            const VuOp& op = ops[p];
            const VuOp* prev = p ? &ops[p - 1] : nullptr;
            std::uint8_t after = at((p + 1) & 0x7FF);
            // The previous pair's E bit makes this one its delay slot, after which the run ends.
            if (prev && prev->e_bit) after |= kEnd;
            // A branch takes effect after its delay slot, so the target's readers are added to the
            // pair following the branch, not to the branch itself.
            if (prev && Vif1Vu1::is_branch(*prev))
                after |= is_jump_register(*prev)
                             ? kAnything
                             : at((p + static_cast<std::uint32_t>(prev->imm11)) & 0x7FF);  // (p - 1) + imm11 + 1
            std::uint8_t d = after;
            if (op.sets_mac) {
                ops[p].mac_live = after != 0;
                // Setters at pairs 0 and 1 with a reader at 5: pair 1 sees bit 3, clears it, and
                // pair 0 gets no live flags. With the reader at 4, pair 1 sees bit 2, which stays,
                // because its entry may still be too young, and pair 0 remains live.
                d &= 7;  // readers four or more pairs on see this entry or a newer one
            }
            // Moving back one pair puts each reader one further away: 0b0101 becomes 0b1010. Bit 3
            // stays set, since it already means four or more.
            d = static_cast<std::uint8_t>(((d << 1) | (d & 8)) & 15);
            // Added after the shift: seen from the point before this pair, its own read lies one
            // pair on. Its own setter was judged above without it, as a pair does not see its own
            // flags.
            if (reads_mac_flags(op)) d |= 1;
            if ((before[p] | d) != before[p]) {
                before[p] = static_cast<std::uint8_t>(before[p] | d);
                changed = true;
            }
        }
    }
}

}  // namespace

std::vector<Vif1Vu1::VuOp> decode_vu_program(std::span<const std::uint8_t> code) {
    std::vector<VuOp> ops;
    ops.reserve(code.size() / 8);
    // Trailing bytes that do not fill a whole pair are ignored.
    for (std::size_t p = 0; p + 8 <= code.size(); p += 8) {
        std::uint64_t pair = 0;
        // Assembles the pair from little-endian bytes, highest first, so the result does not
        // depend on the host's byte order or on the alignment of the code.
        for (int b = 7; b >= 0; --b) pair = pair << 8 | code[p + static_cast<std::size_t>(b)];
        ops.push_back(decode_vu_pair(pair));
    }
    // Needs the whole program, since whether a pair's flags are seen depends on the pairs that may
    // run after it.
    mark_live_mac_flags(ops);
    return ops;
}

namespace {

// A fresh run from start.
Vu1RunState start_state(const Vif1Vu1& vu, std::uint32_t start) {
    Vu1RunState s;
    s.pc = start & 0x7FF;
    // The flags left by the previous run are what flag instructions see until this run's own
    // entries are old enough.
    s.ring.committed = vu.mac_flags;
    return s;
}

}  // namespace

// Runs a decoded program from any state, including the middle of a run, so a pending branch, Q
// value or flag history carries over.
void vu1_run_generic(Vif1Vu1& vu, const std::vector<Vif1Vu1::VuOp>& program, const Vu1RunState& state, int bone,
                     std::vector<GsTriangle>& out) {
    const VuOp* ops = program.data();
    const std::size_t size = program.size();
    execute(
        vu,
        [ops, size](std::uint32_t pc) -> const VuOp& {
            // Jump targets can reach 0x7FF while the uploaded program may be shorter, so the bound
            // is checked at each fetch.
            if (pc >= size) throw std::runtime_error("VU1: program ran past its uploaded code");
            return ops[pc];
        },
        state, bone, out);
}

Vif1Vu1::DecodedProgram prepare_vu_program(std::vector<Vif1Vu1::VuOp> ops) {
    Vif1Vu1::DecodedProgram p;
    // The threaded form is built from the operations before they are moved into the result; the
    // other order would hand it an emptied vector.
    p.threaded = std::make_shared<const Vu1Threaded>(ops);
    p.ops = std::move(ops);
    return p;
}

void Vif1Vu1::run_decoded(Vif1Vu1& vu, const DecodedProgram& program, std::uint32_t start, int bone,
                          std::vector<GsTriangle>& out) {
    // A program without threaded steps still runs, through the generic executor. The threaded run
    // receives the operations too.
    if (program.threaded)
        program.threaded->run(vu, program.ops, start, bone, out);
    else
        vu1_run_generic(vu, program.ops, start_state(vu, start), bone, out);
}

void Vif1Vu1::run_decoded(Vif1Vu1& vu, const std::vector<VuOp>& program, std::uint32_t start, int bone,
                          std::vector<GsTriangle>& out) {
    // Builds the threaded steps anew for each call; a program run repeatedly is cheaper through
    // prepare_vu_program, which keeps them.
    Vu1Threaded(program).run(vu, program, start, bone, out);
}

void Vif1Vu1::run_raw(Vif1Vu1& vu, std::uint32_t start, int bone, std::vector<GsTriangle>& out) {
    // Holds the one decoded pair that the fetch returns by reference. It must outlive the executor
    // call, and each fetch overwrites it, which is fine because the executor is done with a pair
    // before fetching the next.
    VuOp current;
    execute(
        vu,
        [&vu, &current](std::uint32_t pc) -> const VuOp& {
            // Decoded afresh from micro memory each time. No liveness pass runs here, so every
            // setter keeps the mac_live mark it gets when decoded alone and its flags are
            // computed.
            current = decode_vu_pair(vu.micro[pc]);
            return current;
        },
        start_state(vu, start), bone, out);
}

}  // namespace mr
