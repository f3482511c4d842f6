#pragma once
// The decoded interpreter's fast form: a registered program turned once into a flat list of steps,
// each the work of one part of an instruction pair with its operands resolved, run by a loop that
// jumps from step to step (direct threading with computed goto). The timing state (pair and cycle
// counts, Q latency, the MAC flag history, the branch delay slot, the E bit) is kept only where a
// step can observe it: the steps of a straight run of pairs carry their offset in the run, and the
// counts move once at its end.
//
// Programs whose control flow the steps do not model (a branch or an E bit in a branch delay slot,
// more pairs than micro memory holds) and runs about to reach the step limit go to the generic
// executor of vu1_interpreter.cpp, which continues from the same state; so both interpreters stay
// the reference for each other.

#include <cstdint>
#include <vector>

#include "game/gfx/vif1_vu1.hpp"

namespace mr {

// The state of a run between two pairs, as the generic executor keeps it.
struct Vu1RunState {
    std::uint32_t pc = 0;
    std::uint64_t cycle = 0;
    bool q_pending = false;
    float q_value = 0;
    std::uint64_t q_ready = 0;
    MacFlagRing ring;
    bool branch_pending = false;
    std::uint32_t branch_target = 0;
    bool ending = false;
    std::uint32_t steps = 0;  // pairs run so far
};

// Runs the decoded program from `state` to its end with the generic executor (ring.committed must
// hold the context's MAC flags).
void vu1_run_generic(Vif1Vu1& vu, const std::vector<Vif1Vu1::VuOp>& program, const Vu1RunState& state, int bone,
                     std::vector<GsTriangle>& out);

class Vu1Threaded {
public:
    // One step: `op` names its handler, `handler` is where that handler's code lies; the fields
    // are its operands (registers 0..31 VF, 32 ACC, 33 a sink for results that go nowhere, 34 a
    // holding register), `off` the pair's offset in its run.
    struct Step {
        const void* handler = nullptr;
        std::int32_t imm = 0;
        std::uint16_t op = 0;
        std::uint16_t off = 0;
        std::uint16_t aux = 0;
        std::uint8_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    };
    // Where pair pc starts: its first step, its offset in its run and the run's length in pairs.
    struct Entry {
        std::uint32_t step = 0;
        std::uint16_t off = 0;
        std::uint16_t len = 0;
    };

    explicit Vu1Threaded(const std::vector<Vif1Vu1::VuOp>& ops);

    // Runs the program (whose decoded pairs are `ops`, the vector this was made from) from start.
    void run(Vif1Vu1& vu, const std::vector<Vif1Vu1::VuOp>& ops, std::uint32_t start, int bone,
             std::vector<GsTriangle>& out) const;

    // Whether the program runs on the generic executor throughout.
    bool generic() const { return generic_; }
    // How many transform chains one step each runs (see chain_length in the source).
    std::size_t chains() const { return chains_; }

private:
    // The run; called without a context it only yields the handlers' addresses, by step op.
    static const void* const* execute(const Vu1Threaded* program, Vif1Vu1* vu, const std::vector<Vif1Vu1::VuOp>& ops,
                                      std::uint32_t start, int bone, std::vector<GsTriangle>* out);

    std::vector<Step> steps_;
    std::vector<Entry> entries_;
    bool generic_ = false;
    std::size_t chains_ = 0;
};
static_assert(sizeof(Vu1Threaded::Step) == 24);

}  // namespace mr
