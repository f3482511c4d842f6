// The threaded steps of the decoded interpreter: made once per registered program, run by one
// function whose handlers jump straight to the next step's handler.
#include "game/gfx/vu1_threaded.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>

#include "game/gfx/vu1_ops.hpp"
#include "game/machine/ee_float.hpp"

namespace mr {

namespace {

using VuOp = Vif1Vu1::VuOp;
using Step = Vu1Threaded::Step;

constexpr std::uint8_t kAcc = 32, kSink = 33, kHold = 34, kRegisters = 35;

// The handlers. An upper step is named operation, operand form (R register, B one broadcast
// component, Q, I; none for the one-operand ones) and finish: F writes all four lanes, P merges the
// masked lanes into the destination's old value, M also records the MAC flags.
#define VU_FINISHES(X, base) X(base##_F) X(base##_P) X(base##_FM) X(base##_PM)
#define VU_FORMS(X, op) VU_FINISHES(X, op##_R) VU_FINISHES(X, op##_B) VU_FINISHES(X, op##_Q) VU_FINISHES(X, op##_I)
#define VU_STEPS(X)                                                                                                  \
    VU_FORMS(X, ADD) VU_FORMS(X, SUB) VU_FORMS(X, MUL) VU_FORMS(X, MADD) VU_FORMS(X, MSUB) VU_FORMS(X, MAX)            \
    VU_FORMS(X, MINI) VU_FINISHES(X, FTOI) VU_FINISHES(X, ITOF) VU_FINISHES(X, ABS) VU_FINISHES(X, OPMULA)             \
    VU_FINISHES(X, OPMSUB)                                                                                           \
    X(LOI) X(LQ) X(LQ_F) X(SQ) X(SQ_F) X(LQI_F) X(SQI_F) X(ILW) X(ISW) X(LQI) X(LQD) X(SQI) X(SQD) X(IADD) X(ISUB) X(IAND) X(IOR) X(IADDI) X(MOVE)     \
    X(COPY) X(MR32) X(MTIR) X(MFIR) X(FMEQ) X(FMAND) X(FMOR) X(DIV) X(SQRT) X(RSQRT) X(WAITQ) X(B) X(BAL) X(JR)       \
    X(JALR) X(IBEQ) X(IBNE) X(IBLTZ) X(IBGTZ) X(IBLEZ) X(IBGEZ) X(XTOP) X(XITOP) X(XGKICK) X(SET_END) X(REFUSE)       \
    X(CHAIN2) X(CHAIN3) X(CHAIN4) X(JUMP) X(TERM)

enum StepOp : std::uint16_t {
#define VU_ENUM(name) k##name,
    VU_STEPS(VU_ENUM)
#undef VU_ENUM
};

// Terminator flags (Step::e of TERM).
constexpr std::uint8_t kAfterE = 1, kSlot = 2, kEHere = 4;


// The register a result goes to: VF0 is never written.
std::uint8_t target(std::uint8_t destination) {
    if (destination == 32) return kAcc;
    return destination == 0 ? kSink : destination;
}

// The first step of an upper operation: handlers come in blocks of four finishes, and the seven
// two-operand operations in four operand forms each.
std::uint16_t upper_base(const VuOp& op) {
    switch (op.upper) {
        case Vif1Vu1::kUpFtoi:
            return kFTOI_F;
        case Vif1Vu1::kUpItof:
            return kITOF_F;
        case Vif1Vu1::kUpAbs:
            return kABS_F;
        case Vif1Vu1::kUpOpmula:
            return kOPMULA_F;
        case Vif1Vu1::kUpOpmsub:
            return kOPMSUB_F;
        default:
            break;
    }
    static constexpr std::uint16_t kFirst[] = {0, kADD_R_F, kSUB_R_F, kMUL_R_F, kMADD_R_F, kMSUB_R_F, kMAX_R_F, kMINI_R_F};
    return static_cast<std::uint16_t>(kFirst[op.upper] + 4 * op.operand);
}

// Vector registers a lower operation writes and reads (255 none).
struct LowerUse {
    std::uint8_t writes = 255, reads1 = 255, reads2 = 255;
    bool writes_i = false;
};
LowerUse lower_use(const VuOp& op) {
    LowerUse u;
    switch (op.lower) {
        case Vif1Vu1::kLoi:
            u.writes_i = true;
            break;
        case Vif1Vu1::kLq:
        case Vif1Vu1::kLqi:
        case Vif1Vu1::kLqd:
        case Vif1Vu1::kMfir:
            u.writes = op.it;
            break;
        case Vif1Vu1::kMove:
        case Vif1Vu1::kMr32:
            u.writes = op.it;
            u.reads1 = op.is;
            break;
        case Vif1Vu1::kSq:
        case Vif1Vu1::kSqi:
        case Vif1Vu1::kSqd:
        case Vif1Vu1::kMtir:
            u.reads1 = op.is;
            break;
        case Vif1Vu1::kDiv:
        case Vif1Vu1::kRsqrt:
            u.reads1 = op.is;
            u.reads2 = op.it;
            break;
        case Vif1Vu1::kSqrt:
            u.reads2 = op.it;
            break;
        default:
            break;
    }
    if (u.writes == 0) u.writes = 255;
    return u;
}

// Whether the upper result must wait in the holding register until the lower operation has run:
// the lower one writes a register the upper one reads or writes, reads the one it writes, or loads
// I for an upper operation that reads it.
bool needs_hold(const VuOp& op) {
    const LowerUse u = lower_use(op);
    const std::uint8_t dest = op.destination;
    const bool two_operands = op.upper != Vif1Vu1::kUpFtoi && op.upper != Vif1Vu1::kUpItof && op.upper != Vif1Vu1::kUpAbs;
    if (u.writes != 255) {
        if (u.writes == op.fs || u.writes == dest) return true;
        if (two_operands && op.operand <= 1 && u.writes == op.ft) return true;
    }
    if (dest != 0 && dest < 32 && (u.reads1 == dest || u.reads2 == dest)) return true;
    return u.writes_i && op.operand == 3 && two_operands;
}

void emit_upper(std::vector<Step>& steps, const VuOp& op, std::uint16_t off, bool hold) {
    Step s;
    s.off = off;
    s.a = op.fs;
    s.b = op.ft;
    s.e = op.broadcast;
    const bool outer = op.upper == Vif1Vu1::kUpOpmula || op.upper == Vif1Vu1::kUpOpmsub;
    s.f = static_cast<std::uint8_t>(outer ? op.upper_mask & 0xE : op.upper_mask);
    s.c = op.destination == 32 ? kAcc : op.destination;  // the old value the masked lanes keep
    s.d = hold ? kHold : target(op.destination);
    s.imm = std::bit_cast<std::int32_t>(op.scale);
    const unsigned finish = (s.f == 15 ? 0u : 1u) + (op.mac_live ? 2u : 0u);
    s.op = static_cast<std::uint16_t>(upper_base(op) + finish);
    steps.push_back(s);
}

std::uint8_t vi_field(std::uint8_t r) { return static_cast<std::uint8_t>(r & 15); }

// The steps of a lower operation (none for one that changes nothing).
void emit_lower(std::vector<Step>& steps, const VuOp& op, std::uint32_t pc, std::uint16_t off) {
    Step s;
    s.off = off;
    s.f = op.lower_mask;
    s.imm = op.imm11;
    const std::uint8_t it = vi_field(op.it), is = vi_field(op.is), id = vi_field(op.id);
    const auto branch_target = static_cast<std::int32_t>((pc + static_cast<std::uint32_t>(op.imm11) + 1) & 0x7FF);
    auto push = [&](StepOp kind) {
        s.op = kind;
        steps.push_back(s);
    };
    switch (op.lower) {
        case Vif1Vu1::kLoi:
            s.imm = static_cast<std::int32_t>(static_cast<std::uint32_t>(op.lower_word));
            return push(kLOI);
        case Vif1Vu1::kLq:
            if (op.it == 0 || op.lower_mask == 0) return;
            s.a = op.it;
            s.b = is;
            return push(op.lower_mask == 15 ? kLQ_F : kLQ);
        case Vif1Vu1::kSq:
            s.a = op.is;
            s.b = it;
            return push(op.lower_mask == 15 ? kSQ_F : kSQ);
        case Vif1Vu1::kIlw:
        case Vif1Vu1::kIlwr:
            if (it == 0) return;
            s.a = it;
            s.b = is;
            s.e = op.first_component;
            if (op.lower == Vif1Vu1::kIlwr) s.imm = 0;
            return push(kILW);
        case Vif1Vu1::kIsw:
        case Vif1Vu1::kIswr:
            s.a = it;
            s.b = is;
            if (op.lower == Vif1Vu1::kIswr) s.imm = 0;
            return push(kISW);
        case Vif1Vu1::kLqi:
        case Vif1Vu1::kLqd:
            s.a = op.it == 0 ? kSink : op.it;
            s.b = is;
            if (op.lower == Vif1Vu1::kLqi && op.lower_mask == 15 && is != 0) return push(kLQI_F);
            return push(op.lower == Vif1Vu1::kLqi ? kLQI : kLQD);
        case Vif1Vu1::kSqi:
        case Vif1Vu1::kSqd:
            s.a = op.is;
            s.b = it;
            if (op.lower == Vif1Vu1::kSqi && op.lower_mask == 15 && it != 0) return push(kSQI_F);
            return push(op.lower == Vif1Vu1::kSqi ? kSQI : kSQD);
        case Vif1Vu1::kIadd:
        case Vif1Vu1::kIsub:
        case Vif1Vu1::kIand:
        case Vif1Vu1::kIor:
            if (id == 0) return;
            s.a = id;
            s.b = is;
            s.c = it;
            return push(op.lower == Vif1Vu1::kIadd   ? kIADD
                        : op.lower == Vif1Vu1::kIsub ? kISUB
                        : op.lower == Vif1Vu1::kIand ? kIAND
                                                     : kIOR);
        case Vif1Vu1::kIaddi:
        case Vif1Vu1::kIaddiu:
        case Vif1Vu1::kIsubiu:
            if (it == 0) return;
            s.a = it;
            s.b = is;
            s.imm = op.lower == Vif1Vu1::kIsubiu ? -op.imm : op.imm;
            return push(kIADDI);
        case Vif1Vu1::kMove:
        case Vif1Vu1::kMr32:
            if (op.it == 0 || op.lower_mask == 0) return;
            s.a = op.it;
            s.b = op.is;
            return push(op.lower == Vif1Vu1::kMr32 ? kMR32 : op.lower_mask == 15 ? kCOPY : kMOVE);
        case Vif1Vu1::kMtir:
            if (it == 0) return;
            s.a = it;
            s.b = op.is;
            s.e = op.fsf;
            return push(kMTIR);
        case Vif1Vu1::kMfir:
            if (op.it == 0 || op.lower_mask == 0) return;
            s.a = op.it;
            s.b = is;
            return push(kMFIR);
        case Vif1Vu1::kFmeq:
        case Vif1Vu1::kFmand:
        case Vif1Vu1::kFmor:
            if (it == 0) return;
            s.a = it;
            s.b = is;
            return push(op.lower == Vif1Vu1::kFmeq ? kFMEQ : op.lower == Vif1Vu1::kFmand ? kFMAND : kFMOR);
        case Vif1Vu1::kDiv:
        case Vif1Vu1::kSqrt:
        case Vif1Vu1::kRsqrt:
            s.a = op.is;
            s.b = op.it;
            s.e = op.fsf;
            s.f = op.ftf;
            return push(op.lower == Vif1Vu1::kDiv ? kDIV : op.lower == Vif1Vu1::kSqrt ? kSQRT : kRSQRT);
        case Vif1Vu1::kWaitq:
            return;  // run before the upper operation, see emit_pair
        case Vif1Vu1::kB:
        case Vif1Vu1::kBal:
            s.imm = branch_target;
            s.a = it;
            s.aux = static_cast<std::uint16_t>(pc + 2);
            return push(op.lower == Vif1Vu1::kBal && it != 0 ? kBAL : kB);
        case Vif1Vu1::kJr:
        case Vif1Vu1::kJalr:
            s.a = it;
            s.b = is;
            s.aux = static_cast<std::uint16_t>(pc + 2);
            return push(op.lower == Vif1Vu1::kJalr && it != 0 ? kJALR : kJR);
        case Vif1Vu1::kIbeq:
        case Vif1Vu1::kIbne:
        case Vif1Vu1::kIbltz:
        case Vif1Vu1::kIbgtz:
        case Vif1Vu1::kIblez:
        case Vif1Vu1::kIbgez:
            s.imm = branch_target;
            s.b = is;
            s.c = it;
            return push(static_cast<StepOp>(kIBEQ + (op.lower - Vif1Vu1::kIbeq)));
        case Vif1Vu1::kXtop:
        case Vif1Vu1::kXitop:
            if (it == 0) return;
            s.a = it;
            return push(op.lower == Vif1Vu1::kXtop ? kXTOP : kXITOP);
        case Vif1Vu1::kXgkick:
            s.b = is;
            return push(kXGKICK);
        default:
            return;
    }
}

// All steps of pair pc: WAITQ first (it acts before the upper operation reads Q), a refusal in
// place of everything else, then upper and lower in an order that keeps the pair's rule (the lower
// operation sees the registers before the upper result, which wins where both write).
void emit_pair(std::vector<Step>& steps, const VuOp& op, std::uint32_t pc, std::uint16_t off) {
    if (op.lower == Vif1Vu1::kWaitq) {
        Step s;
        s.op = kWAITQ;
        s.off = off;
        steps.push_back(s);
    }
    if (op.upper == Vif1Vu1::kUpRefused || op.lower == Vif1Vu1::kLowRefused) {
        Step s;
        s.op = kREFUSE;
        s.off = off;
        s.imm = static_cast<std::int32_t>(pc);
        steps.push_back(s);
        return;
    }
    if (op.upper == Vif1Vu1::kUpNone) {
        emit_lower(steps, op, pc, off);
        return;
    }
    const bool hold = op.destination != 0 && op.destination <= 32 && needs_hold(op);
    emit_upper(steps, op, off, hold);
    emit_lower(steps, op, pc, off);
    if (hold) {
        Step s;
        s.op = kCOPY;
        s.off = off;
        s.a = target(op.destination);
        s.b = kHold;
        steps.push_back(s);
    }
}

// A transform chain: MULA with a broadcast operand, then MADDAs, ending with a MADDA or a MADD,
// all with broadcast operands and none of whose MAC flags are kept, the first ones writing all of
// ACC. One step does the whole chain with ACC in a register; the chain's lower operations follow
// it, which is the same as long as none of them touches a register a later upper operation of the
// chain reads or the final one writes, none can fail (the chain's result would show), and the last
// pair needs no holding register. Returns the chain's length from pair p (0 when there is none),
// at most four and not past pair last.
std::size_t chain_length(const std::vector<VuOp>& ops, std::size_t p, std::size_t last) {
    auto link = [](const VuOp& op, std::uint8_t upper) {
        return op.upper == upper && op.operand == 1 && !op.mac_live && op.lower != Vif1Vu1::kLowRefused;
    };
    if (!link(ops[p], Vif1Vu1::kUpMul) || ops[p].destination != 32 || ops[p].upper_mask != 15) return 0;
    std::size_t end = p + 1;  // one past the chain
    while (end <= last && end - p < 4 && link(ops[end], Vif1Vu1::kUpMadd)) {
        const VuOp& op = ops[end];
        ++end;
        if (op.destination != 32 || op.upper_mask != 15) break;  // a final MADD, or a masked MADDA
    }
    for (; end - p >= 2; --end) {
        const VuOp& final_op = ops[end - 1];
        if (needs_hold(final_op)) continue;
        bool fits = true;
        for (std::size_t j = p; j + 1 < end && fits; ++j) {
            const LowerUse u = lower_use(ops[j]);
            fits = ops[j].lower != Vif1Vu1::kXgkick;
            const std::uint8_t dest = final_op.destination;
            if (dest != 32 && dest != 0 && (u.writes == dest || u.reads1 == dest || u.reads2 == dest)) fits = false;
            for (std::size_t k = j + 1; k < end && fits; ++k)
                if (u.writes != 255 && (u.writes == ops[k].fs || u.writes == ops[k].ft)) fits = false;
        }
        if (fits) return end - p;
    }
    return 0;
}

[[noreturn]] void refuse(const VuOp& op) {
    if (op.upper == Vif1Vu1::kUpRefused) throw std::runtime_error(op.refusal);
    char text[64];
    std::snprintf(text, sizeof text, "VU1: lower opcode %08X not implemented", static_cast<unsigned>(op.lower_word));
    throw std::runtime_error(text);
}

}  // namespace

Vu1Threaded::Vu1Threaded(const std::vector<VuOp>& ops) {
    const std::size_t n = ops.size();
    // The steps model a delay slot only right after its branch, and the pair after an E bit only
    // right after it; a branch or E bit in a delay slot, or code that wraps around micro memory,
    // breaks that.
    if (n > Vif1Vu1::kMicroPairs) {
        generic_ = true;
        return;
    }
    for (std::size_t p = 1; p < n; ++p)
        if (Vif1Vu1::is_branch(ops[p - 1]) && (Vif1Vu1::is_branch(ops[p]) || ops[p].e_bit)) {
            generic_ = true;
            return;
        }
    // A run ends at a delay slot, at the pair after an E bit and at the last pair.
    auto ends_run = [&](std::size_t p) {
        return p + 1 == n || (p > 0 && (Vif1Vu1::is_branch(ops[p - 1]) || ops[p - 1].e_bit));
    };
    entries_.resize(n);
    steps_.reserve(n * 2);
    // Pairs inside a chain are entered (by a jump, or as the start) through copies of their own
    // steps, kept apart and appended at the end, which then jump back behind the chain.
    std::vector<Step> apart;
    std::vector<std::size_t> entered_apart;  // pairs whose entry indexes `apart`
    auto end_marker = [&](std::vector<Step>& into, std::size_t p, std::size_t last) {
        if (p < last && ops[p].e_bit) {
            Step s;
            s.op = kSET_END;
            into.push_back(s);
        }
    };
    for (std::size_t first = 0; first < n;) {
        std::size_t last = first;
        while (!ends_run(last)) ++last;
        const auto len = static_cast<std::uint16_t>(last - first + 1);
        for (std::size_t p = first; p <= last;) {
            const auto off = static_cast<std::uint16_t>(p - first);
            entries_[p] = {static_cast<std::uint32_t>(steps_.size()), off, len};
            const std::size_t chain = chain_length(ops, p, last);
            if (chain == 0) {
                emit_pair(steps_, ops[p], static_cast<std::uint32_t>(p), off);
                end_marker(steps_, p, last);
                ++p;
                continue;
            }
            if (ops[p].lower == Vif1Vu1::kWaitq) {
                Step w;
                w.op = kWAITQ;
                w.off = off;
                steps_.push_back(w);
            }
            Step c;
            c.op = static_cast<std::uint16_t>(kCHAIN2 + (chain - 2));
            c.off = off;
            std::uint8_t* fs[4] = {&c.a, &c.b, &c.c, &c.d};
            for (std::size_t k = 0; k < chain; ++k) {
                const VuOp& op = ops[p + k];
                *fs[k] = op.fs;
                const auto word = static_cast<std::uint32_t>(op.ft * 4 + op.broadcast);
                c.imm = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.imm) | word << (8 * k));
            }
            c.f = target(ops[p + chain - 1].destination);
            c.aux = ops[p + chain - 1].upper_mask;
            steps_.push_back(c);
            ++chains_;
            for (std::size_t k = 0; k < chain; ++k) {
                const auto o = static_cast<std::uint16_t>(off + k);
                emit_lower(steps_, ops[p + k], static_cast<std::uint32_t>(p + k), o);
                if (k + 1 < chain && ops[p + k + 1].lower == Vif1Vu1::kWaitq) {
                    Step w;
                    w.op = kWAITQ;
                    w.off = static_cast<std::uint16_t>(o + 1);
                    steps_.push_back(w);
                }
                end_marker(steps_, p + k, last);
            }
            for (std::size_t k = 1; k < chain; ++k) {
                entries_[p + k] = {static_cast<std::uint32_t>(apart.size()), static_cast<std::uint16_t>(off + k), len};
                entered_apart.push_back(p + k);
                emit_pair(apart, ops[p + k], static_cast<std::uint32_t>(p + k), static_cast<std::uint16_t>(off + k));
                end_marker(apart, p + k, last);
            }
            Step back;
            back.op = kJUMP;
            back.imm = static_cast<std::int32_t>(steps_.size());
            apart.push_back(back);
            p += chain;
        }
        Step t;
        t.op = kTERM;
        t.off = static_cast<std::uint16_t>(len - 1);
        t.imm = len;
        t.aux = static_cast<std::uint16_t>((last + 1) & 0x7FF);
        t.e = static_cast<std::uint8_t>((last > 0 && ops[last - 1].e_bit ? kAfterE : 0) |
                                        (last > 0 && Vif1Vu1::is_branch(ops[last - 1]) ? kSlot : 0) |
                                        (ops[last].e_bit ? kEHere : 0));
        steps_.push_back(t);
        first = last + 1;
    }
    const auto base = static_cast<std::uint32_t>(steps_.size());
    for (const std::size_t p : entered_apart) entries_[p].step += base;
    steps_.insert(steps_.end(), apart.begin(), apart.end());
    const void* const* handlers = execute(nullptr, nullptr, ops, 0, 0, nullptr);
    for (Step& s : steps_) s.handler = handlers[s.op];
}

void Vu1Threaded::run(Vif1Vu1& vu, const std::vector<VuOp>& ops, std::uint32_t start, int bone,
                      std::vector<GsTriangle>& out) const {
    execute(this, &vu, ops, start, bone, &out);
}

const void* const* Vu1Threaded::execute(const Vu1Threaded* program, Vif1Vu1* context, const std::vector<VuOp>& ops,
                                        std::uint32_t start, int bone, std::vector<GsTriangle>* output) {
    static const void* const kLabels[] = {
#define VU_LABEL(name) &&L_##name,
        VU_STEPS(VU_LABEL)
#undef VU_LABEL
    };
    if (!program) return kLabels;
    Vif1Vu1& vu = *context;
    std::vector<GsTriangle>& out = *output;
    Vu1RunState state;
    state.pc = start & 0x7FF;
    state.ring.committed = vu.mac_flags;
    if (program->generic_) {
        vu1_run_generic(vu, ops, state, bone, out);
        return nullptr;
    }

    // The vector registers live in a local file for the run (VF0..VF31, ACC, the sink, the
    // holding register); the guard writes them back however the run ends, and on a failure also
    // what the pairs before it counted and a quotient that was ready.
    // The file is raw storage: value-initialising its quadwords would cost as much as filling them.
    alignas(16) unsigned char file[kRegisters * sizeof(Vif1Vu1::Qword)];
    struct Guard {
        Vif1Vu1& vu;
        Vif1Vu1::Qword* r;
        float q = 0, i = 0;
        std::uint64_t pairs = 0, cycle = 0;
        bool q_pending = false;
        float q_value = 0;
        std::uint64_t q_ready = 0;
        bool active = true;
        Guard(Vif1Vu1& v, unsigned char* storage) : vu(v), r(reinterpret_cast<Vif1Vu1::Qword*>(storage)) {
            std::copy(v.vf.begin(), v.vf.end(), r);
            r[kAcc] = v.acc;
            r[kSink] = r[kHold] = Vif1Vu1::Qword{};
            q = v.q;
            i = v.i;
        }
        void write_back(bool failed) {
            std::copy(r + 1, r + 32, vu.vf.begin() + 1);
            vu.acc = r[kAcc];
            vu.i = i;
            vu.q = failed && q_pending && cycle >= q_ready ? q_value : q;
            vu.stats.micro_instructions += static_cast<std::uint32_t>(pairs);
            active = false;
        }
        ~Guard() {
            if (active) write_back(true);
        }
    } g(vu, file);
    Vif1Vu1::Qword* const R = g.r;
    auto& vi = vu.vi;
    auto& data = vu.data;

    const Step* const steps = program->steps_.data();
    const Entry* const entries = program->entries_.data();
    const std::uint32_t n = static_cast<std::uint32_t>(program->entries_.size());

    std::uint32_t pc = state.pc;
    std::uint64_t pairs = 0, cycle = 0;  // at the pair dispatched next
    std::uint64_t pbase = 0, cbase = 0;  // of the first pair of the current run of pairs
    float q = g.q, ireg = g.i;
    bool q_pending = false;
    float q_value = 0;
    std::uint64_t q_ready = 0;
    MacFlagRing ring = state.ring;
    bool bpend = false;
    std::uint32_t btarget = 0;
    bool ending = false;
    const Step* s = nullptr;

    // The state a failure in step s leaves.
    // Hands the guard what it writes back: the pairs counted, and the cycle at which a failure
    // would leave a ready quotient in Q.
    auto sync = [&](std::uint64_t at_pairs, std::uint64_t at_cycle) {
        g.pairs = at_pairs;
        g.cycle = at_cycle;
        g.q = q;
        g.i = ireg;
        g.q_pending = q_pending;
        g.q_value = q_value;
        g.q_ready = q_ready;
    };
    auto fail_at = [&](const Step* at) { sync(pbase + at->off + 1, cbase + at->off); };
    auto commit_q = [&](std::uint64_t now) {
        if (q_pending && now >= q_ready) {
            q = q_value;
            q_pending = false;
        }
    };
    auto addr = [](std::int32_t a) { return static_cast<std::size_t>(a) & (Vif1Vu1::kDataQwords - 1); };
    auto stored = [&vu](std::size_t a) -> Vif1Vu1::Qword& {
        vu.note_data_write(static_cast<std::uint32_t>(a));
        return vu.data[a];
    };
    auto merge = [](unsigned mask, __m128 v, const Vif1Vu1::Qword& old) { return vu::select(vu::lanes(mask), v, vu::load(old)); };

#define NEXT                     \
    do {                         \
        ++s;                     \
        goto* s->handler;    \
    } while (0)
#define VU_A vu::load(R[s->a])
#define VU_ACC vu::load(R[kAcc])
#define VU_PUSH ring.push(cbase + s->off, vu::mac_flags(r, s->f))
#define VU_FINISH_ALL(base, LOAD_B, EXPR)                        \
    L_##base##_F : {                                             \
        LOAD_B;                                                  \
        const __m128 r = (EXPR);                                 \
        vu::store(R[s->d], r);                                   \
        NEXT;                                                    \
    }                                                            \
    L_##base##_P : {                                             \
        LOAD_B;                                                  \
        const __m128 r = (EXPR);                                 \
        vu::store(R[s->d], merge(s->f, r, R[s->c]));             \
        NEXT;                                                    \
    }                                                            \
    L_##base##_FM : {                                            \
        LOAD_B;                                                  \
        const __m128 r = (EXPR);                                 \
        vu::store(R[s->d], r);                                   \
        VU_PUSH;                                                 \
        NEXT;                                                    \
    }                                                            \
    L_##base##_PM : {                                            \
        LOAD_B;                                                  \
        const __m128 r = (EXPR);                                 \
        vu::store(R[s->d], merge(s->f, r, R[s->c]));             \
        VU_PUSH;                                                 \
        NEXT;                                                    \
    }
#define VU_LOAD_R const __m128 b = vu::load(R[s->b])
#define VU_LOAD_B const __m128 b = _mm_set1_ps(R[s->b].f(s->e))
#define VU_LOAD_Q                 \
    commit_q(cbase + s->off);     \
    const __m128 b = _mm_set1_ps(q)
#define VU_LOAD_I const __m128 b = _mm_set1_ps(ireg)
#define VU_LOAD_NONE (void)0
#define VU_BINARY(op, EXPR)                      \
    VU_FINISH_ALL(op##_R, VU_LOAD_R, EXPR)       \
    VU_FINISH_ALL(op##_B, VU_LOAD_B, EXPR)       \
    VU_FINISH_ALL(op##_Q, VU_LOAD_Q, EXPR)       \
    VU_FINISH_ALL(op##_I, VU_LOAD_I, EXPR)

    goto dispatch;

    VU_BINARY(ADD, vu::add(VU_A, b))
    VU_BINARY(SUB, vu::sub(VU_A, b))
    VU_BINARY(MUL, vu::mul(VU_A, b))
    VU_BINARY(MADD, vu::madd(VU_ACC, VU_A, b))
    VU_BINARY(MSUB, vu::msub(VU_ACC, VU_A, b))
    VU_BINARY(MAX, vu::vmax(VU_A, b))
    VU_BINARY(MINI, vu::vmin(VU_A, b))
    VU_FINISH_ALL(FTOI, VU_LOAD_NONE, vu::ftoi(VU_A, std::bit_cast<float>(s->imm)))
    VU_FINISH_ALL(ITOF, VU_LOAD_NONE, vu::itof(VU_A, std::bit_cast<float>(s->imm)))
    VU_FINISH_ALL(ABS, VU_LOAD_NONE, vu::abs(VU_A))
    VU_FINISH_ALL(OPMULA, VU_LOAD_R, vu::outer(VU_A, b))
    VU_FINISH_ALL(OPMSUB, VU_LOAD_R, vu::opmsub(VU_ACC, VU_A, b))

    // Transform chains: ACC = fs0 x b0, then ACC + fs1 x b1 ..., the last into its destination.
#define VU_BC(k) _mm_set1_ps(reinterpret_cast<const float*>(R)[(static_cast<std::uint32_t>(s->imm) >> (8 * (k))) & 0xFF])
#define VU_CHAIN_END(acc, fs_k, k)                                             \
    {                                                                          \
        vu::store(R[kAcc], acc);                                               \
        const __m128 r = vu::madd(acc, vu::load(R[fs_k]), VU_BC(k));           \
        if (s->aux == 15)                                                      \
            vu::store(R[s->f], r);                                             \
        else                                                                   \
            vu::store(R[s->f], merge(s->aux, r, R[s->f == kSink ? 0 : s->f])); \
        NEXT;                                                                  \
    }
L_CHAIN2: {
    const __m128 acc = vu::mul(vu::load(R[s->a]), VU_BC(0));
    VU_CHAIN_END(acc, s->b, 1)
}
L_CHAIN3: {
    __m128 acc = vu::mul(vu::load(R[s->a]), VU_BC(0));
    acc = vu::madd(acc, vu::load(R[s->b]), VU_BC(1));
    VU_CHAIN_END(acc, s->c, 2)
}
L_CHAIN4: {
    __m128 acc = vu::mul(vu::load(R[s->a]), VU_BC(0));
    acc = vu::madd(acc, vu::load(R[s->b]), VU_BC(1));
    acc = vu::madd(acc, vu::load(R[s->c]), VU_BC(2));
    VU_CHAIN_END(acc, s->d, 3)
}
#undef VU_CHAIN_END
#undef VU_BC
L_JUMP:
    s = steps + s->imm;
    goto* s->handler;
L_LOI:
    ireg = std::bit_cast<float>(s->imm);
    NEXT;
L_LQ:
    vu::store(R[s->a], merge(s->f, vu::load(data[addr(vi[s->b] + s->imm)]), R[s->a]));
    NEXT;
L_LQ_F:
    R[s->a] = data[addr(vi[s->b] + s->imm)];
    NEXT;
L_SQ_F:
    stored(addr(vi[s->b] + s->imm)) = R[s->a];
    NEXT;
L_LQI_F:
    R[s->a] = data[addr(vi[s->b])];
    vi[s->b] = static_cast<std::uint16_t>(vi[s->b] + 1u);
    NEXT;
L_SQI_F:
    stored(addr(vi[s->b])) = R[s->a];
    vi[s->b] = static_cast<std::uint16_t>(vi[s->b] + 1u);
    NEXT;
L_SQ: {
    auto& d = stored(addr(vi[s->b] + s->imm));
    vu::store(d, merge(s->f, vu::load(R[s->a]), d));
    NEXT;
}
L_ILW:
    vi[s->a] = static_cast<std::uint16_t>(data[addr(vi[s->b] + s->imm)].w[s->e]);
    NEXT;
L_ISW: {
    auto& d = stored(addr(vi[s->b] + s->imm));
    vu::store(d, merge(s->f, _mm_castsi128_ps(_mm_set1_epi32(vi[s->a])), d));
    NEXT;
}
L_LQI:
    vu::store(R[s->a], merge(s->f, vu::load(data[addr(vi[s->b])]), R[s->a]));
    if (s->b) vi[s->b] = static_cast<std::uint16_t>(vi[s->b] + 1u);
    NEXT;
L_LQD:
    if (s->b) vi[s->b] = static_cast<std::uint16_t>(vi[s->b] - 1u);
    vu::store(R[s->a], merge(s->f, vu::load(data[addr(vi[s->b])]), R[s->a]));
    NEXT;
L_SQI: {
    auto& d = stored(addr(vi[s->b]));
    vu::store(d, merge(s->f, vu::load(R[s->a]), d));
    if (s->b) vi[s->b] = static_cast<std::uint16_t>(vi[s->b] + 1u);
    NEXT;
}
L_SQD: {
    if (s->b) vi[s->b] = static_cast<std::uint16_t>(vi[s->b] - 1u);
    auto& d = stored(addr(vi[s->b]));
    vu::store(d, merge(s->f, vu::load(R[s->a]), d));
    NEXT;
}
L_IADD:
    vi[s->a] = static_cast<std::uint16_t>(vi[s->b] + vi[s->c]);
    NEXT;
L_ISUB:
    vi[s->a] = static_cast<std::uint16_t>(vi[s->b] - vi[s->c]);
    NEXT;
L_IAND:
    vi[s->a] = static_cast<std::uint16_t>(vi[s->b] & vi[s->c]);
    NEXT;
L_IOR:
    vi[s->a] = static_cast<std::uint16_t>(vi[s->b] | vi[s->c]);
    NEXT;
L_IADDI:
    vi[s->a] = static_cast<std::uint16_t>(vi[s->b] + static_cast<std::uint32_t>(s->imm));
    NEXT;
L_MOVE:
    vu::store(R[s->a], merge(s->f, vu::load(R[s->b]), R[s->a]));
    NEXT;
L_COPY:
    R[s->a] = R[s->b];
    NEXT;
L_MR32: {
    const __m128 v = vu::load(R[s->b]);
    vu::store(R[s->a], merge(s->f, _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1)), R[s->a]));
    NEXT;
}
L_MTIR:
    vi[s->a] = static_cast<std::uint16_t>(R[s->b].w[s->e]);
    NEXT;
L_MFIR: {
    const auto v = static_cast<std::int32_t>(static_cast<std::int16_t>(vi[s->b]));
    vu::store(R[s->a], merge(s->f, _mm_castsi128_ps(_mm_set1_epi32(v)), R[s->a]));
    NEXT;
}
L_FMEQ:
    vi[s->a] = vu1_flags_at(ring, cbase + s->off) == vi[s->b] ? 1 : 0;
    NEXT;
L_FMAND:
    vi[s->a] = static_cast<std::uint16_t>(vu1_flags_at(ring, cbase + s->off) & vi[s->b]);
    NEXT;
L_FMOR:
    vi[s->a] = static_cast<std::uint16_t>(vu1_flags_at(ring, cbase + s->off) | vi[s->b]);
    NEXT;
L_DIV:
    commit_q(cbase + s->off);  // a quotient ready before this pair was in Q already
    q_value = vu_divide(R[s->a].f(s->e), R[s->b].f(s->f));
    q_pending = true;
    q_ready = cbase + s->off + 7;
    NEXT;
L_SQRT:
    commit_q(cbase + s->off);
    q_value = vu::sqrt_abs(R[s->b].f(s->f));
    q_pending = true;
    q_ready = cbase + s->off + 7;
    NEXT;
L_RSQRT:
    commit_q(cbase + s->off);
    q_value = vu_divide(R[s->a].f(s->e), vu::sqrt_abs(R[s->b].f(s->f)));
    q_pending = true;
    q_ready = cbase + s->off + 13;
    NEXT;
L_WAITQ:
    if (q_pending) {
        q = q_value;
        q_pending = false;
        // The stall: this pair runs at the ready cycle when that is later.
        const std::uint64_t now = cbase + s->off;
        if (q_ready > now) cbase += q_ready - now;
    }
    NEXT;
L_BAL:
    vi[s->a] = s->aux;
    bpend = true;
    btarget = static_cast<std::uint32_t>(s->imm);
    NEXT;
L_B:
    bpend = true;
    btarget = static_cast<std::uint32_t>(s->imm);
    NEXT;
L_JR:
    bpend = true;
    btarget = vi[s->b] & 0x7FFu;
    NEXT;
L_JALR:
    bpend = true;
    btarget = vi[s->b] & 0x7FFu;  // read before the link
    vi[s->a] = s->aux;
    NEXT;
L_IBEQ:
    bpend = vi[s->c] == vi[s->b];
    btarget = static_cast<std::uint32_t>(s->imm);
    NEXT;
L_IBNE:
    bpend = vi[s->c] != vi[s->b];
    btarget = static_cast<std::uint32_t>(s->imm);
    NEXT;
L_IBLTZ:
    bpend = static_cast<std::int16_t>(vi[s->b]) < 0;
    btarget = static_cast<std::uint32_t>(s->imm);
    NEXT;
L_IBGTZ:
    bpend = static_cast<std::int16_t>(vi[s->b]) > 0;
    btarget = static_cast<std::uint32_t>(s->imm);
    NEXT;
L_IBLEZ:
    bpend = static_cast<std::int16_t>(vi[s->b]) <= 0;
    btarget = static_cast<std::uint32_t>(s->imm);
    NEXT;
L_IBGEZ:
    bpend = static_cast<std::int16_t>(vi[s->b]) >= 0;
    btarget = static_cast<std::uint32_t>(s->imm);
    NEXT;
L_XTOP:
    vi[s->a] = static_cast<std::uint16_t>(vu.top);
    NEXT;
L_XITOP:
    vi[s->a] = 0;
    NEXT;
L_XGKICK:
    fail_at(s);
    Vif1Vu1::xgkick(vu, vi[s->b], bone, out);
    NEXT;
L_SET_END:
    ending = true;
    NEXT;
L_REFUSE:
    fail_at(s);
    refuse(ops[static_cast<std::size_t>(s->imm)]);
L_TERM:
    pairs = pbase + static_cast<std::uint32_t>(s->imm);
    cycle = cbase + static_cast<std::uint32_t>(s->imm);
    if ((s->e & kAfterE) && ending) goto finish;
    if ((s->e & kSlot) && bpend) {
        pc = btarget;
        bpend = false;
    } else {
        pc = s->aux;
    }
    if (s->e & kEHere) ending = true;
    goto dispatch;

dispatch : {
    if (pc >= n) {
        sync(pairs, cycle);
        throw std::runtime_error("VU1: program ran past its uploaded code");
    }
    const Entry& en = entries[pc];
    if (pairs + (en.len - en.off) >= Vif1Vu1::kStepLimit) goto hand_over;  // the limit falls in this run
    pbase = pairs - en.off;
    cbase = cycle - en.off;
    s = steps + en.step;
    goto* s->handler;
}

finish:
    if (q_pending) q = q_value;
    vu.mac_flags = ring.newest();
    sync(pairs, cycle);
    g.write_back(false);
    return nullptr;

hand_over: {
    Vu1RunState from;
    from.pc = pc;
    from.cycle = cycle;
    from.q_pending = q_pending;
    from.q_value = q_value;
    from.q_ready = q_ready;
    from.ring = ring;
    from.branch_pending = bpend;
    from.branch_target = btarget;
    from.ending = ending;
    from.steps = static_cast<std::uint32_t>(pairs);
    sync(pairs, cycle);
    g.write_back(false);  // the generic executor works on the context
    vu1_run_generic(vu, ops, from, bone, out);
    return nullptr;
}
#undef NEXT
#undef VU_A
#undef VU_ACC
#undef VU_PUSH
#undef VU_FINISH_ALL
#undef VU_LOAD_R
#undef VU_LOAD_B
#undef VU_LOAD_Q
#undef VU_LOAD_I
#undef VU_LOAD_NONE
#undef VU_BINARY
}

}  // namespace mr
