// VIF1 command stream, UNPACK, program registration and MSCAL dispatch.
#include "game/gfx/vif1_vu1.hpp"

#include "common/le_bytes.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>

#include "game/gfx/vu1_programs/vu1_binder.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"
#include "game/machine/ee_float.hpp"

namespace mr {

namespace {

constexpr const char* kPastEnd = "VIF stream runs past the end of the file";

// The next word of a command's data, or the refusal when the stream ends first.
std::uint32_t take_word(std::span<const std::uint8_t> s, std::size_t& p) {
    // The size is tested first because size() - 4 would wrap for a shorter stream and let the read
    // through.
    if (s.size() < 4 || p > s.size() - 4) throw std::runtime_error(kPastEnd);
    const std::uint32_t w = load_le32(s.data() + p);
    p += 4;
    return w;
}

}  // namespace

// Returns every member to its starting value, the binder included, so a binder has to be attached
// after this call and before load_programs, which consults it.
void Vif1Vu1::reset() {
    data.fill({});
    micro.fill(0);
    data_written.fill(0);
    micro_written = 0;
    vf.fill({});
    // VF0 is the constant register (0, 0, 0, 1); fill left its w at zero.
    vf[0].set(3, 1.0f);
    vi.fill(0);
    acc = {};
    q = i = 0;
    mac_flags = 0;
    // An empty table, not a null pointer: select_program and mscal dereference program_code
    // without a test.
    program_code = std::make_shared<const ProgramCode>();
    program_addresses.clear();
    current_program = -2;
    program_loaded = false;
    decoded_programs.reset();
    translated.fill(nullptr);
    binder.reset();
    learning.fill(nullptr);
    native_program7 = decoded = translation = true;
    check_mode = false;
    cl = wl = 4;
    mask = mode = 0;
    row.fill(0);
    col.fill(0);
    base = 16;
    ofst = 504;
    tops = top = 16;
    dbf = 0;
    stats = {};
}

// Relies on the marks being complete: a memory write that skipped note_data_write or
// note_micro_write would survive the restore and leak into the next run.
void Vif1Vu1::restore_from(const Vif1Vu1& from) {
    for (std::size_t w = 0; w < data_written.size(); ++w) {
        // `bits &= bits - 1` drops the lowest set bit, so the loop runs once per marked quadword.
        // Quadword 130, for example, is bit 2 of word 2.
        for (std::uint64_t bits = data_written[w]; bits; bits &= bits - 1)
            data[w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))] =
                from.data[w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))];
        data_written[w] = 0;
    }
    for (std::uint32_t bits = micro_written; bits; bits &= bits - 1) {
        // One mark stands for a block of 64 pairs: bit 3 restores pairs 192..255 even if a single
        // one was written.
        const std::size_t first = static_cast<std::size_t>(__builtin_ctz(bits)) * 64;
        std::copy_n(from.micro.begin() + static_cast<std::ptrdiff_t>(first), 64,
                    micro.begin() + static_cast<std::ptrdiff_t>(first));
    }
    micro_written = 0;
    vf = from.vf;
    vi = from.vi;
    acc = from.acc;
    q = from.q;
    i = from.i;
    mac_flags = from.mac_flags;
    program_code = from.program_code;
    program_addresses = from.program_addresses;
    current_program = from.current_program;
    program_loaded = from.program_loaded;
    decoded_programs = from.decoded_programs;
    translated = from.translated;
    binder = from.binder;
    learning = from.learning;
    native_program7 = from.native_program7;
    decoded = from.decoded;
    translation = from.translation;
    check_mode = from.check_mode;
    cl = from.cl;
    wl = from.wl;
    mask = from.mask;
    mode = from.mode;
    row = from.row;
    col = from.col;
    base = from.base;
    ofst = from.ofst;
    tops = from.tops;
    top = from.top;
    dbf = from.dbf;
    stats = from.stats;
}
// A member added to the context must be restored above too (checked where the unit tests build).
#if defined(__linux__) && defined(__x86_64__)
static_assert(sizeof(Vif1Vu1) == 33984, "Vif1Vu1 changed: see restore_from");
#endif

void Vif1Vu1::run_vif(std::span<const std::uint8_t> stream, int bone, std::vector<GsTriangle>& out) {
    EeFpuScope ee_mode;  // restored by its destructor on every way out
    run_vif_words(stream, bone, out);
}

// A number without registered code leaves micro memory alone and clears program_loaded, but still
// becomes current_program. That is how mscal can recognise program 7 when no code was registered
// at all.
void Vif1Vu1::select_program(std::uint32_t n) {
    const ProgramCode& code = *program_code;
    if (n < code.size() && !code[n].empty()) {
        // Selecting the current program again skips the copy. This holds because an MPG upload
        // sets current_program to -1 and load_programs sets it to -2, so a select after either one
        // copies afresh.
        if (static_cast<std::int32_t>(n) != current_program) {
            const std::vector<std::uint8_t>& bytes = code[n];
            // Only whole 8-byte pairs are taken, at most as many as micro memory holds. Pairs
            // behind the program's end keep what was there before.
            const std::size_t pairs = std::min(bytes.size() / 8, kMicroPairs);
            for (std::size_t k = 0; k < pairs; ++k) {
                std::uint64_t pair = 0;
                // Going from byte 7 down to byte 0 assembles the pair as little-endian, which puts
                // the lower instruction in the low 32 bits.
                for (int b = 7; b >= 0; --b) pair = pair << 8 | bytes[k * 8 + static_cast<std::size_t>(b)];
                note_micro_write(static_cast<std::uint32_t>(k));
                micro[k] = pair;
            }
        }
        program_loaded = true;
    } else {
        program_loaded = false;
    }
    current_program = static_cast<std::int32_t>(n);
}

// Each turn reads one command word at p, and a command with data moves p past it. A tail of one to
// three bytes ends the loop without an error.
void Vif1Vu1::run_vif_words(std::span<const std::uint8_t> stream, int bone, std::vector<GsTriangle>& out) {
    std::size_t p = 0;
    while (stream.size() >= 4 && p <= stream.size() - 4) {
        const std::size_t at = p;
        const std::uint32_t word = load_le32(stream.data() + p);
        p += 4;
        // The program-select word has to be tested before the UNPACK range, since its code 0x7F is
        // also at least 0x60. 0x7F000007 selects program 7. No usable UNPACK is lost, as unpack
        // refuses code 0x7F for its low two bits.
        if ((word >> 16) == 0x7F00) {
            select_program(word & 0xFFFF);
            continue;
        }
        // Bit 31 is the interrupt flag of a VIF code and is masked off, so a flagged command runs
        // like a plain one.
        const std::uint32_t code = (word >> 24) & 0x7F;
        const std::uint32_t num = (word >> 16) & 0xFF;
        const std::uint32_t imm = word & 0xFFFF;
        if (code >= 0x60) {
            unpack(stream, p, code, num, imm);
            continue;
        }
        switch (code) {
            case 0x00:
            case 0x04:
            case 0x06:
            case 0x07:
            case 0x10:
            case 0x11:
            case 0x13:
                break;
            case 0x01:
                cl = imm & 0xFF;
                wl = (imm >> 8) & 0xFF;
                // WL 0 means 256, more than CL's largest value of 255, so it always ends in the
                // refusal below. With CL >= WL established, unpack can take one stream element for
                // each quadword it writes.
                if (wl == 0) wl = 256;
                if (cl < wl) throw std::runtime_error("VIF1: filling write (CL < WL) not supported");
                break;
            case 0x02:
                // OFFSET also restarts the double buffer: the next MSCAL works on `base`,
                // whichever half was due.
                ofst = imm & 0x3FF;
                dbf = 0;
                tops = base;
                break;
            case 0x03:
                // Does not touch tops; the new base shows there at the next OFFSET or MSCAL.
                base = imm & 0x3FF;
                break;
            case 0x05:
                mode = imm & 3;
                break;
            case 0x14:
            case 0x15:
                // The immediate is at most 0xFFFF, so it can't be confused with the -1 that stands
                // for MSCNT.
                mscal(*this, static_cast<std::int32_t>(imm), bone, out);
                break;
            case 0x17:
                mscal(*this, -1, bone, out);
                break;
            case 0x20:
                mask = take_word(stream, p);
                break;
            case 0x30:
                for (auto& r : row) r = take_word(stream, p);
                break;
            case 0x31:
                for (auto& c : col) c = take_word(stream, p);
                break;
            case 0x4A: {
                // NUM is 8 bits wide, and 0 stands for 256 pairs.
                const std::uint32_t pairs = num ? num : 256;
                for (std::uint32_t k = 0; k < pairs; ++k) {
                    const std::uint64_t lo = take_word(stream, p);
                    const std::uint64_t hi = take_word(stream, p);
                    // The address wraps at the end of micro memory: with imm 2047 the second pair
                    // lands at 0. The mark has to use the same wrapped address as the write.
                    note_micro_write((imm + k) % kMicroPairs);
                    micro[(imm + k) % kMicroPairs] = hi << 32 | lo;
                }
                // Micro memory no longer matches a registered program, so mscal must not use the
                // decoded or translated form; -1 leads it to run_raw.
                current_program = -1;
                program_loaded = true;
                break;
            }
            // The length of an unknown command's data is unknown too, so reading on could take
            // data for commands.
            default: {
                char text[96];
                std::snprintf(text, sizeof text, "VIF1: command %08X at stream offset 0x%zX (bone %d)",
                              static_cast<unsigned>(word), at, bone);
                throw std::runtime_error(text);
            }
        }
    }
}

// Takes a fast path for plain consecutive data, and otherwise goes element by element through the
// write cycle, mask and mode. `position` moves only on success; when the stream is too short,
// elements written before the throw stay written and marked.
void Vif1Vu1::unpack(std::span<const std::uint8_t> stream, std::size_t& position, std::uint32_t code,
                     std::uint32_t num, std::uint32_t immediate) {
    if ((code & 3) != 0) throw std::runtime_error("VIF1: only 32-bit unpacks are used by model packets");
    // Components per element: code 0x6C has 3 in bits 2..3 and so carries four words.
    const std::uint32_t n = ((code >> 2) & 3) + 1;
    const bool masked = (code & 0x10) != 0;
    const std::uint32_t count = num ? num : 256;
    std::uint32_t address = immediate & 0x3FF;
    // Bit 15 makes the address relative to tops, the buffer half that the next MSCAL will hand to
    // the program.
    if (immediate & 0x8000) address += tops;

    const std::size_t available = position <= stream.size() ? (stream.size() - position) / 4 : 0;
    // Tested once for the whole command, so that the two paths without a mask or mode can read
    // without checking each word.
    const bool whole = available >= std::size_t{n} * count;
    // With CL equal to WL the address formula of the general loop reduces to address + e, so there
    // are no gaps to respect.
    if (!masked && mode == 0 && whole && cl == wl) {
        // The common case: consecutive quadwords, the stream's little-endian words as they are.
        static_assert(std::endian::native == std::endian::little);
        for (std::uint32_t e = 0; e < count; ++e) {
            const std::uint32_t q = (address + e) % kDataQwords;
            note_data_write(q);
            std::memcpy(data[q].w.data(), stream.data() + position + std::size_t{4} * n * e, std::size_t{4} * n);
        }
        position += std::size_t{4} * n * count;
        return;
    }
    for (std::uint32_t e = 0; e < count; ++e) {
        // Each cycle writes WL quadwords and then skips CL - WL. With CL 4 and WL 1 the elements
        // go to address + 0, 4, 8; with CL 4 and WL 2 element 3 goes to 1 * 4 + 1 = 5.
        const std::uint32_t q = (address + (e / wl) * cl + e % wl) % kDataQwords;
        note_data_write(q);
        Qword& dst = data[q];
        const std::size_t first = position + std::size_t{4} * n * e;
        if (!masked && mode == 0 && whole) {
            for (std::uint32_t k = 0; k < n; ++k) dst.w[k] = load_le32(stream.data() + first + 4 * k);
            continue;
        }
        // The mask has rows for four writes of a cycle; later writes share the last row.
        const std::uint32_t r = std::min(e % wl, 3u);
        for (std::uint32_t k = 0; k < 4; ++k) {
            // Reached with `whole` false as well, hence the check per word. It comes before the
            // mask field is looked at, so a masked-out word must still be present in the stream.
            if (k < n && first + 4 * k + 4 > stream.size()) throw std::runtime_error(kPastEnd);
            // Two bits per component, eight per row: row 1, component 2 is bits 12..13. Without a
            // mask every component counts as field 0, plain data.
            const std::uint32_t f = masked ? (mask >> (8 * r + 2 * k)) & 3 : 0;
            switch (f) {
                case 0:
                    if (k < n) {
                        const std::uint32_t w = load_le32(stream.data() + first + 4 * k);
                        // Mode 1 adds a fixed row, mode 2 a running sum. With row[k] = 10 and
                        // words 1 then 2, mode 1 stores 11 and 12, mode 2 stores 11 and 13 and
                        // leaves 13 in row[k] for the next UNPACK. Sums wrap at 32 bits.
                        if (mode == 1) {
                            dst.w[k] = w + row[k];
                        } else if (mode == 2) {
                            row[k] += w;
                            dst.w[k] = row[k];
                        } else {
                            dst.w[k] = w;
                        }
                    }
                    break;
                case 1:
                    dst.w[k] = row[k];
                    break;
                case 2:
                    // The column value is chosen by the write's place in the cycle, not by the
                    // component as with row.
                    dst.w[k] = col[r];
                    break;
                // Field 3 protects the component: memory keeps its old word.
                default:
                    break;
            }
        }
    }
    position += std::size_t{4} * n * count;
}

// find_vu1_program looks rows up by this value together with the code size, so changing the
// arithmetic would leave the existing rows unmatched.
std::uint64_t vu1_program_digest(std::span<const std::uint8_t> code) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : code) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

void Vif1Vu1::load_programs(Vif1Vu1& vu, ProgramCode programs, std::vector<std::uint32_t> addresses) {
    load_programs(vu, std::move(programs), std::move(addresses), translated_vu1_programs());
}

// Decodes everything before touching `vu`, so an exception from decoding leaves the context as it
// was. Programs from the seventeenth on are decoded but get neither a translation nor a learning
// entry.
void Vif1Vu1::load_programs(Vif1Vu1& vu, ProgramCode programs, std::vector<std::uint32_t> addresses,
                            std::span<const TranslatedVu1Program> table) {
    auto decoded = std::make_shared<DecodedPrograms>();
    decoded->reserve(programs.size());
    for (const auto& code : programs) decoded->push_back(prepare_vu_program(decode_vu_program(code)));
    vu.translated.fill(nullptr);
    vu.learning.fill(nullptr);
    for (std::size_t k = 0; k < programs.size() && k < vu.translated.size(); ++k) {
        if (programs[k].empty()) continue;
        const std::uint64_t digest = vu1_program_digest(programs[k]);
        vu.translated[k] = find_vu1_program(table, digest, programs[k].size());
        // A table row wins over the binder. Without one, the program takes the binder's finished
        // translation or, if it is neither bound nor refused, is put up for learning.
        if (vu.translated[k] || !vu.binder) continue;
        if (Vu1BinderEntry* entry = vu.binder->entry(digest, programs[k].size())) {
            vu.translated[k] = entry->bound();
            if (!vu.translated[k] && !entry->refused()) vu.learning[k] = entry;
        }
    }
    vu.decoded_programs = std::move(decoded);
    vu.program_code = std::make_shared<const ProgramCode>(std::move(programs));
    vu.program_addresses = std::move(addresses);
    // Forces the next select to copy its code even if the number is the same as before. The old
    // program_loaded does no harm, since mscal returns on -2 before looking at it.
    vu.current_program = -2;
}

// Flips the double buffer, then picks a runner in order of preference: native program 7, a
// translation, the decoded interpreter, the raw interpreter. The flip and the MSCAL count come
// before every early return.
void Vif1Vu1::mscal(Vif1Vu1& vu, std::int32_t start, int bone, std::vector<GsTriangle>& out) {
    // The program gets the half just filled, and tops moves to the other one. With base 16 and
    // ofst 504 the first call has top 16 and tops 520, the second top 520 and tops 16.
    vu.top = vu.tops;
    vu.dbf ^= 1;
    vu.tops = vu.dbf ? vu.base + vu.ofst : vu.base;
    ++vu.stats.mscal;
    const std::int32_t current = vu.current_program;
    if (current >= 0 && current < 16) ++vu.stats.program_mscal[static_cast<std::size_t>(current)];
    // MSCNT resumes nothing here; it only flips the buffers and is counted as skipped.
    if (start < 0) {
        ++vu.stats.mscal_skipped;
        return;
    }
    if (current == -2) return;
    // Stands before the program_loaded test because the native version needs no code: with an
    // empty registry select_program leaves program_loaded false. The start address is not used.
    if (current == 7 && (vu.native_program7 || vu.program_code->empty())) {
        run_program7(vu, bone, out);
        return;
    }
    if (!vu.program_loaded) {
        ++vu.stats.mscal_skipped;
        return;
    }
    const auto ustart = static_cast<std::uint32_t>(start);
    const DecodedPrograms* table = vu.decoded_programs.get();
    // Only a registered, non-empty program has a decoded form; code uploaded by MPG (current -1)
    // falls through to run_raw.
    if (vu.decoded && table && current >= 0 && static_cast<std::size_t>(current) < table->size() &&
        !(*table)[static_cast<std::size_t>(current)].empty()) {
        const DecodedProgram& program = (*table)[static_cast<std::size_t>(current)];
        Vu1ProgramFn fn =
            vu.translation && current < 16 ? vu.translated[static_cast<std::size_t>(current)] : nullptr;
        if (!fn && vu.translation && current < 16)
            if (Vu1BinderEntry* entry = vu.learning[static_cast<std::size_t>(current)]) {
                fn = entry->bound();  // learnt by a call on another copy of the context
                if (!fn && !entry->refused()) {
                    // The return makes learn responsible for this call's run too, which is why it
                    // receives the start address, bone and output.
                    vu.binder->learn(*entry, vu, program, ustart, bone, out);
                    return;
                }
            }
        if (fn) {
            if (vu.check_mode) {
                // Copied before the translation runs but after the flip and counters above, so
                // both runs start from equal state. The triangle list is copied for the same
                // reason.
                const auto reference = std::make_unique<Vif1Vu1>(vu);
                std::vector<GsTriangle> reference_out = out;
                // False means the start address is not covered and nothing was changed, so control
                // can go on to run_decoded below with `vu` intact.
                if (fn(vu, ustart, static_cast<std::uint32_t>(bone), out)) {
                    run_decoded(*reference, program, ustart, bone, reference_out);
                    compare(vu, *reference, reference_out, out);
                    return;
                }
            } else if (fn(vu, ustart, static_cast<std::uint32_t>(bone), out)) {
                return;
            }
        }
        run_decoded(vu, program, ustart, bone, out);
        return;
    }
    run_raw(vu, ustart, bone, out);
}

namespace {

using eefp::bits;

// Floats are compared by their bits: == would take 0.0 and -0.0 for equal and a NaN for different
// from itself.
bool same_vertex(const GsVertex& a, const GsVertex& b) {
    return bits(a.s) == bits(b.s) && bits(a.t) == bits(b.t) && bits(a.q) == bits(b.q) && a.r == b.r &&
           a.g == b.g && a.b == b.b && a.a == b.a && a.x == b.x && a.y == b.y && a.z == b.z && a.f == b.f;
}

bool same_triangle(const GsTriangle& a, const GsTriangle& b) {
    return a.tex0 == b.tex0 && a.tag_high == b.tag_high && a.tag_low == b.tag_low && a.prim == b.prim &&
           same_vertex(a.v[0], b.v[0]) && same_vertex(a.v[1], b.v[1]) && same_vertex(a.v[2], b.v[2]) &&
           a.bone == b.bone && a.environment == b.environment;
}

}  // namespace

// Checks memory, registers, statistics and triangles in turn; raise_mismatch throws, so the first
// difference ends the comparison. State added to the context is checked only if it is added here
// as well. The interpreter's triangles come before the translation's, the reverse of the two
// contexts.
void Vif1Vu1::compare(const Vif1Vu1& t, const Vif1Vu1& r, const std::vector<GsTriangle>& interpreted_out,
                      const std::vector<GsTriangle>& translated_out) {
    char text[64];
    for (std::size_t k = 0; k < kDataQwords; ++k)
        if (!(t.data[k] == r.data[k])) {
            std::snprintf(text, sizeof text, "data memory qword %zu", k);
            raise_mismatch(t, text);
        }
    for (std::size_t k = 0; k < t.vf.size(); ++k)
        if (!(t.vf[k] == r.vf[k])) {
            std::snprintf(text, sizeof text, "vf%02zu", k);
            raise_mismatch(t, text);
        }
    for (std::size_t k = 0; k < t.vi.size(); ++k)
        if (t.vi[k] != r.vi[k]) {
            std::snprintf(text, sizeof text, "vi%02zu", k);
            raise_mismatch(t, text);
        }
    if (!(t.acc == r.acc)) raise_mismatch(t, "ACC");
    if (bits(t.q) != bits(r.q)) raise_mismatch(t, "Q");
    if (bits(t.i) != bits(r.i)) raise_mismatch(t, "I");
    if (t.mac_flags != r.mac_flags) raise_mismatch(t, "MAC flags");
    if (t.current_program != r.current_program || t.top != r.top || t.tops != r.tops || t.dbf != r.dbf)
        raise_mismatch(t, "program / TOP state");
    // Includes micro_instructions, so a translation has to count instruction pairs just as the
    // interpreter does.
    if (!(t.stats == r.stats)) raise_mismatch(t, "statistics");
    // Equal sizes have to be established first, as the loop indexes both lists with one bound.
    if (translated_out.size() != interpreted_out.size()) raise_mismatch(t, "triangle count");
    for (std::size_t k = 0; k < translated_out.size(); ++k)
        if (!same_triangle(translated_out[k], interpreted_out[k])) {
            std::snprintf(text, sizeof text, "triangle %zu", k);
            raise_mismatch(t, text);
        }
}

// Names the program by the translated context's current_program. A long `what` is cut to fit the
// buffer.
void Vif1Vu1::raise_mismatch(const Vif1Vu1& vu, const std::string& what) {
    char text[160];
    std::snprintf(text, sizeof text, "VU1 translated program %d differs from the interpreter: %s",
                  static_cast<int>(vu.current_program), what.c_str());
    throw std::runtime_error(text);
}

}  // namespace mr
