#pragma once
// The VIF1 unit and the VU1 vector unit as the game's model packets use them: one value type holds
// every memory and register, interprets a VIF1 command stream, starts microprograms on MSCAL and
// collects what they kick to the GS as triangles.
//
// What a reader must not miss: every float operation of a microprogram depends on the EE rounding
// mode (toward zero, denormals flushed). `run_vif` switches to it for the whole stream and restores
// the caller's mode on every way out; code that calls the runners directly makes an `EeFpuScope`.
//
// Only the subset of VIF1 and VU1 that the model packets use exists; anything else is refused with
// a `std::runtime_error` naming it, so that an unexpected packet is reported instead of drawn wrongly.
// Copies share the two program tables (registered code and decoded programs), which nobody changes
// while copies run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace mr {

// One vertex of a GS triangle as the GS registers held it at the vertex kick.
struct GsVertex {
    float s = 0, t = 0, q = 0;
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    std::uint16_t x = 0, y = 0;  // GS window coordinates, 12.4 fixed point
    std::uint32_t z = 0;
    std::uint8_t f = 0;  // fog coefficient
};

// One triangle the GS would draw from a kicked GIF packet.
struct GsTriangle {
    std::uint64_t tex0 = 0;           // TEX0 in force (0 when the packet set none)
    std::uint64_t tag_high = 0;       // bits 32..63 of the packet's GIF tag (PRE, PRIM, FLG, NREG)
    std::uint32_t tag_low = 0;        // bits 0..31 of the tag (NLOOP, EOP)
    std::uint32_t prim = 0;           // PRIM in force, 11 bits
    std::array<GsVertex, 3> v{};      // in drawing order
    std::int32_t bone = 0;            // bone index of the run that kicked it
    std::uint8_t environment = 0xFF;  // GS environment record, set by the render pass
};
static_assert(sizeof(GsTriangle) == 120);

class Vif1Vu1;
class ModelFile;
struct TranslatedVu1Program;
class Vu1Binder;
class Vu1BinderEntry;
class Vu1Threaded;

// One bone to draw: 16 quadwords of VU1 input (the first 32 floats are two 4x4 matrices) and 16
// further bytes.
struct BoneDraw {
    std::int32_t bone = 0;
    std::array<std::uint32_t, 64> data{};
    std::array<std::uint32_t, 4> extra{};
};

// A native translation of one microprogram: (context, MSCAL start address, further argument, output).
// Returns false, changing nothing, when it does not cover the start address.
using Vu1ProgramFn = bool (*)(Vif1Vu1&, std::uint32_t, std::uint32_t, std::vector<GsTriangle>&);

// The VU division: a / b rounded in the mode in force; a zero divisor (either sign, 0 / 0 too)
// gives the largest finite float, positive when the operands' signs agree.
// Inline: a call would make a translated program spill every vector register it holds.
inline float vu_divide(float a, float b) {
    if (b == 0.0f) {
        std::uint32_t ua, ub;
        std::memcpy(&ua, &a, 4);
        std::memcpy(&ub, &b, 4);
        const std::uint32_t r = 0x7F7FFFFFu | ((ua ^ ub) & 0x80000000u);
        float f;
        std::memcpy(&f, &r, 4);
        return f;
    }
    asm volatile("divss %1, %0" : "+x"(a) : "x"(b));
    return a;
}

// The newest eight (cycle, MAC flags) entries of one run. An instruction at cycle c sees the flags
// of the newest entry made at c - 4 or earlier, else the flags committed before the run.
struct MacFlagRing {
    std::array<std::uint64_t, 8> stamp{};
    std::array<std::uint16_t, 8> flags{};
    std::uint32_t count = 0;
    std::uint16_t committed = 0;

    void push(std::uint64_t cycle, std::uint16_t f) {
        stamp[count & 7] = cycle;
        flags[count & 7] = f;
        ++count;
    }
    // The flags of the newest entry (the committed value when there is none).
    std::uint16_t newest() const { return count ? flags[(count - 1) & 7] : committed; }
};
// Inline: the translated programs keep their ring in locals, which a call would force into memory.
inline std::uint16_t vu1_flags_at(const MacFlagRing& ring, std::uint64_t cycle) {
    const std::uint32_t n = ring.count < 8 ? ring.count : 8;
    for (std::uint32_t k = 1; k <= n; ++k) {
        const std::uint32_t slot = (ring.count - k) & 7;
        if (ring.stamp[slot] + 4 <= cycle) return ring.flags[slot];
    }
    return ring.committed;
}

class Vif1Vu1 {
public:
    // A VU1 data-memory quadword or vector register as four 32-bit words (x, y, z, w).
    struct alignas(16) Qword {
        std::array<std::uint32_t, 4> w{};
        float f(int k) const {
            float v;
            std::memcpy(&v, &w[static_cast<std::size_t>(k)], 4);
            return v;
        }
        void set(int k, float v) { std::memcpy(&w[static_cast<std::size_t>(k)], &v, 4); }
        bool operator==(const Qword&) const = default;
    };

    // One decoded instruction pair. Masks: bit 3 x, bit 2 y, bit 1 z, bit 0 w.
    struct VuOp {
        std::uint8_t upper = 0;  // UpperOp
        std::uint8_t upper_mask = 0;
        std::uint8_t fs = 0, ft = 0, fd = 0;
        std::uint8_t operand = 0;    // 0 VF[ft], 1 a broadcast component of VF[ft], 2 Q, 3 I
        std::uint8_t broadcast = 0;  // 0 x .. 3 w
        std::uint8_t writes_acc = 0;
        std::uint8_t sets_mac = 0;
        std::uint8_t e_bit = 0;
        // Whether the MAC flags this pair sets can be seen: by a flag instruction that may follow,
        // or as the flags the run leaves. The decoded interpreter computes and records only those.
        std::uint8_t mac_live = 0;
        float scale = 1.0f;              // ITOF and FTOI factor
        std::uint8_t destination = 255;  // 0..31 VF, 32 ACC, 255 none
        const char* refusal = nullptr;   // message of a refused upper operation
        std::uint8_t lower = 0;          // LowerOp
        std::uint8_t it = 0, is = 0, id = 0;
        std::uint8_t lower_mask = 0;
        std::uint8_t fsf = 0, ftf = 0;
        std::uint8_t first_component = 0;
        std::int32_t imm11 = 0;
        std::int32_t imm = 0;
        std::uint64_t lower_word = 0;
    };

    enum UpperOp : std::uint8_t {
        kUpNone,
        kUpAdd,
        kUpSub,
        kUpMul,
        kUpMadd,
        kUpMsub,
        kUpMax,
        kUpMini,
        kUpFtoi,
        kUpItof,
        kUpAbs,
        kUpOpmula,
        kUpOpmsub,
        kUpRefused
    };
    enum LowerOp : std::uint8_t {
        kLoi,
        kLq,
        kSq,
        kIlw,
        kIsw,
        kIlwr,
        kIswr,
        kLqi,
        kSqi,
        kLqd,
        kSqd,
        kIadd,
        kIsub,
        kIand,
        kIor,
        kIaddi,
        kIaddiu,
        kIsubiu,
        kMove,
        kMr32,
        kMtir,
        kMfir,
        kFmeq,
        kFmand,
        kFmor,
        kDiv,
        kSqrt,
        kRsqrt,
        kWaitq,
        kB,
        kBal,
        kJr,
        kJalr,
        kIbeq,
        kIbne,
        kIbltz,
        kIbgtz,
        kIblez,
        kIbgez,
        kXtop,
        kXitop,
        kXgkick,
        kLowRefused
    };
    // Branches and jumps with an immediate target (B..IBGEZ), whose next pair is the delay slot.
    static bool is_branch(const VuOp& op) { return op.lower >= kB && op.lower <= kIbgez; }
    // Instruction pairs one program run may take: a run past it is taken as never ending.
    static constexpr std::uint32_t kStepLimit = 0x400000;

    // The statistics block a draw record keeps after its run.
    struct Stats {
        std::uint32_t mscal = 0;                        // MSCAL, MSCALF and MSCNT commands
        std::uint32_t p7_read = 0;                      // triangles read by the native program 7
        std::uint32_t p7_bounds_rejected = 0;           // of those, rejected by the bounds test
        std::uint32_t p7_far_rejected = 0;              // of those, only for lying beyond the far limit
        std::uint32_t p7_back_facing = 0;               // rejected as back-facing
        std::uint32_t triangles = 0;                    // appended by XGKICK
        std::uint32_t mscal_skipped = 0;                // MSCNT, or no program loaded
        std::uint32_t micro_instructions = 0;           // instruction pairs executed by the interpreters
        std::array<std::uint32_t, 16> program_mscal{};  // MSCALs while program 0..15 was current
        bool operator==(const Stats&) const = default;
    };
    static_assert(sizeof(Stats) == 24 * 4);

    using ProgramCode = std::vector<std::vector<std::uint8_t>>;
    // A registered program: its decoded pairs and the threaded steps `run_decoded` executes.
    struct DecodedProgram {
        std::vector<VuOp> ops;
        std::shared_ptr<const Vu1Threaded> threaded;
        bool empty() const { return ops.empty(); }
    };
    using DecodedPrograms = std::vector<DecodedProgram>;

    static constexpr std::size_t kDataQwords = 1024;
    static constexpr std::size_t kMicroPairs = 2048;

    // VU1 memories and registers.
    std::array<Qword, kDataQwords> data{};
    std::array<std::uint64_t, kMicroPairs> micro{};  // lower instruction in the low 32 bits
    std::array<Qword, 32> vf{};
    std::array<std::uint16_t, 16> vi{};
    Qword acc{};
    float q = 0, i = 0;
    std::uint16_t mac_flags = 0;

    // Program registry, shared by copies.
    std::shared_ptr<const ProgramCode> program_code;
    std::vector<std::uint32_t> program_addresses;
    std::int32_t current_program = -2;  // -2 none selected, -1 uploaded by MPG, else registered index
    bool program_loaded = false;
    std::shared_ptr<const DecodedPrograms> decoded_programs;
    std::array<Vu1ProgramFn, 16> translated{};
    // Learning of the translations for programs whose digest no table row carries (see
    // vu1_binder.hpp): the binder, shared by copies, and for each of the first sixteen programs its
    // entry while it is learnt (null when it is not).
    std::shared_ptr<Vu1Binder> binder;
    std::array<Vu1BinderEntry*, 16> learning{};

    // How MSCAL runs what it selects.
    bool native_program7 = true;
    bool decoded = true;
    bool translation = true;
    bool check_mode = false;

    // VIF1 registers.
    std::uint32_t cl = 4, wl = 4, mask = 0, mode = 0;
    std::array<std::uint32_t, 4> row{}, col{};
    std::uint32_t base = 16, ofst = 504, tops = 16, top = 16, dbf = 0;

    Stats stats;

    // What a run changed of the two memories: a bit per data-memory quadword written (bit q & 63
    // of word q >> 6), and a bit per 64 micro-memory pairs of which one was written. Every writer
    // of the memories sets them; `restore_from` uses and clears them.
    std::array<std::uint64_t, kDataQwords / 64> data_written{};
    std::uint32_t micro_written = 0;
    void note_data_write(std::uint32_t quadword) {
        data_written[(quadword >> 6) & (kDataQwords / 64 - 1)] |= std::uint64_t{1} << (quadword & 63);
    }
    void note_micro_write(std::uint32_t pair) { micro_written |= std::uint32_t{1} << ((pair >> 6) & 31); }

    Vif1Vu1() { reset(); }
    void reset();
    // Makes this context equal to `from` again, when it was a copy of `from` (or restored from it)
    // and has run since: the registers and tables are copied, but of the memories only what the
    // marks above name, so a draw record costs a copy of what it wrote instead of the whole context.
    void restore_from(const Vif1Vu1& from);

    // VIF1 command stream of 32-bit little-endian words; bone names the run in errors and reaches
    // every triangle; XGKICKs append to out.
    void run_vif(std::span<const std::uint8_t> stream, int bone, std::vector<GsTriangle>& out);
    // One UNPACK (command code 0x60..0x7F); position is just behind the command word and moves past
    // the data.
    void unpack(std::span<const std::uint8_t> stream, std::size_t& position, std::uint32_t code,
                std::uint32_t num, std::uint32_t immediate);

    // Registers the frame's microprograms (code bytes as they lie in EE memory, and their EE
    // addresses): decodes each and binds the first sixteen to translations found in the table; one
    // that no row's digest names goes to the context's binder, when it has one, which binds it when
    // learnt or has it learnt on its calls.
    static void load_programs(Vif1Vu1& vu, ProgramCode programs, std::vector<std::uint32_t> addresses);
    static void load_programs(Vif1Vu1& vu, ProgramCode programs, std::vector<std::uint32_t> addresses,
                              std::span<const TranslatedVu1Program> table);
    // MSCAL (start = the immediate) or MSCNT (start = -1).
    static void mscal(Vif1Vu1& vu, std::int32_t start, int bone, std::vector<GsTriangle>& out);

    static void run_decoded(Vif1Vu1& vu, const DecodedProgram& program, std::uint32_t start, int bone,
                            std::vector<GsTriangle>& out);
    // The same for pairs decoded on their own: prepares the steps for this one run.
    static void run_decoded(Vif1Vu1& vu, const std::vector<VuOp>& program, std::uint32_t start, int bone,
                            std::vector<GsTriangle>& out);
    static void run_raw(Vif1Vu1& vu, std::uint32_t start, int bone, std::vector<GsTriangle>& out);
    static void run_program7(Vif1Vu1& vu, int bone, std::vector<GsTriangle>& out);
    static void xgkick(Vif1Vu1& vu, std::uint32_t address, int bone, std::vector<GsTriangle>& out);

    // DMA packet lists flattened into the word stream VIF1 would receive. A DMA CALL of a
    // microprogram becomes the program-select word 0x7F00nnnn, so the registered program is taken
    // instead of the uploaded code. A failing list raises std::runtime_error and yields nothing.
    //
    // The packet list of one model-file bone at `offset` of the file: CALL, CNT and END tags only.
    static std::vector<std::uint8_t> flatten_model_packets(std::span<const std::uint8_t> file,
                                                           std::size_t offset);
    // The chain the game built in EE memory from `start`, over a read-only view of EE memory
    // (empty when none is bound). CALLs of a registered program's address become its select word;
    // other CALLs nest at most two deep. The stream is bounded by the size of EE memory.
    static void flatten_ee_chain(const Vif1Vu1& vu, std::span<const std::uint8_t> ee, std::uint32_t start,
                                 std::vector<std::uint8_t>& out);
    // Flattens into a buffer that the calling thread keeps for the whole run and runs it.
    static void run_ee_chain(Vif1Vu1& vu, std::span<const std::uint8_t> ee, std::uint32_t start, int bone,
                             std::vector<GsTriangle>& out);
    // Loads a bone's input into data memory 0..15, VF1..VF12 and VF19, with WL = CL = 4, MODE 0 and
    // ROW = the bone's trailing words; draws nothing.
    static void load_bone(Vif1Vu1& vu, const BoneDraw& bone);

    // Flattened streams end at the size of EE memory: a looping chain can repeat large tags
    // 100,000 times.
    static constexpr std::size_t kMaxFlatStream = 0x2000000;

    // Check mode: the first difference between a translation's result and the interpreter's.
    static void compare(const Vif1Vu1& translated_vu, const Vif1Vu1& interpreted_vu,
                        const std::vector<GsTriangle>& interpreted_out,
                        const std::vector<GsTriangle>& translated_out);
    [[noreturn]] static void raise_mismatch(const Vif1Vu1& vu, const std::string& what);

private:
    void run_vif_words(std::span<const std::uint8_t> stream, int bone, std::vector<GsTriangle>& out);
    void select_program(std::uint32_t n);
};
static_assert(sizeof(Vif1Vu1::VuOp) == 56);

// Draws every bone of a model-file model in list order: loads it, flattens its packet list and
// runs the stream. A bone outside the model raises "draw_model_vu1: bone out of range" (the bones
// before it have drawn); a bone without a packet list is skipped.
void draw_model_vu1(Vif1Vu1& vu, const ModelFile& model, const std::vector<BoneDraw>& bones,
                    std::vector<GsTriangle>& out);

std::vector<Vif1Vu1::VuOp> decode_vu_program(std::span<const std::uint8_t> code);
// The decoded program with its threaded steps, made once when the program is registered.
Vif1Vu1::DecodedProgram prepare_vu_program(std::vector<Vif1Vu1::VuOp> ops);
// One instruction pair (lower word in the low 32 bits).
Vif1Vu1::VuOp decode_vu_pair(std::uint64_t pair);

// FNV-1a 64 of a program's code bytes: the digest that binds it to a translation.
std::uint64_t vu1_program_digest(std::span<const std::uint8_t> code);

}  // namespace mr
