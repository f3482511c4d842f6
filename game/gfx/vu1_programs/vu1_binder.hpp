#pragma once
// Binding the translations to the player's microprograms. The table carries the code size of the
// program each translation was written for but not its digest, since the code comes from the
// player's disc. The binder learns the digests safely: a program whose size matches a row runs its
// first calls through the interpreter and, on copies of the context, through the translations of
// the rows of that size; only a translation that agrees with the interpreter bit for bit (the whole
// context and every triangle) on every one of those calls is bound. A translation that differs is
// dropped, and when none is left the program stays with the interpreter for good, reported in one
// line. Bound digests are recorded in a small text file, so that the next start binds them at once;
// a recorded digest still has its first call checked, so a damaged or foreign file can only cost
// the fast path, never bind a wrong program.
//
// Shared by every copy of a frame's VU1 context (through `Vif1Vu1::binder`) and used from the render
// pass's worker threads: an entry's state is behind its own lock, a bound entry is read with one
// atomic load.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/gfx/vif1_vu1.hpp"
#include "game/gfx/vu1_programs/vu1_program_table.hpp"

namespace mr {

// One recorded binding: a program's digest and code size and the table row it binds to.
struct LearnedVu1Digest {
    std::uint64_t digest = 0;
    std::uint64_t code_size = 0;
    std::uint32_t row = 0;
    bool operator==(const LearnedVu1Digest&) const = default;
};

// The digest file: the line "mr-vu1-digests 1", then one line per binding, "<row> <code size>
// <digest as 16 lower-case hex digits>", every line ending in LF. The reader is strict: anything
// else, a row the table does not have or whose code size differs, a repeated digest and size, more
// than kMaxLearnedVu1Digests lines or more than kMaxVu1DigestFileBytes bytes refuse the whole file.
inline constexpr std::size_t kMaxLearnedVu1Digests = 64;
inline constexpr std::size_t kMaxVu1DigestFileBytes = 4096;
std::optional<std::vector<LearnedVu1Digest>> parse_vu1_digest_file(std::string_view text,
                                                                   std::span<const TranslatedVu1Program> table);
std::string vu1_digest_file_text(const std::vector<LearnedVu1Digest>& digests);

// What one program's code (digest and size) has come to.
class Vu1BinderEntry {
public:
    // The bound translation, or null while learning or when refused.
    Vu1ProgramFn bound() const { return bound_.load(std::memory_order_acquire); }
    bool refused() const { return refused_.load(std::memory_order_acquire); }

private:
    friend class Vu1Binder;
    struct Candidate {
        std::uint32_t row;
        Vu1ProgramFn fn;
    };
    std::uint64_t digest_ = 0, size_ = 0;
    std::atomic<Vu1ProgramFn> bound_{nullptr};
    std::atomic<bool> refused_{false};
    std::mutex lock_;
    std::vector<Candidate> candidates_;  // rows still in the running, in row order
    std::uint32_t agreed_ = 0;           // checked calls on which every candidate left agreed
    std::uint32_t required_ = 0;
};

class Vu1Binder {
public:
    struct Options {
        std::filesystem::path file;         // the digest file; empty: nothing is read or written
        std::uint32_t learning_calls = 8;   // calls that must agree before a new digest binds
        std::function<void(const std::string&)> log;  // one line per message, without its LF
    };

    // Reads the digest file when one is named; a damaged file is ignored as a whole, with one line.
    Vu1Binder(std::span<const TranslatedVu1Program> table, Options options);
    Vu1Binder(const Vu1Binder&) = delete;
    Vu1Binder& operator=(const Vu1Binder&) = delete;

    // The entry of a program's code, made on first sight; null when no row has its code size.
    Vu1BinderEntry* entry(std::uint64_t digest, std::uint64_t code_size);

    // One MSCAL of a program that is still being learnt: the interpreter runs it on `vu` and `out`
    // (its result is what the caller gets, its failures pass through); then each remaining
    // candidate runs on copies of the context and output as they were before, and is compared.
    void learn(Vu1BinderEntry& entry, Vif1Vu1& vu, const Vif1Vu1::DecodedProgram& program, std::uint32_t start,
               int bone, std::vector<GsTriangle>& out);

    // The bindings recorded so far (read from the file or learnt), in the order first recorded.
    std::vector<LearnedVu1Digest> recorded() const;

private:
    void settle(Vu1BinderEntry& entry, const std::string& difference);
    void save_locked();
    void log(const std::string& line) const;

    std::span<const TranslatedVu1Program> table_;
    Options options_;
    mutable std::mutex lock_;  // entries_ and recorded_
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::unique_ptr<Vu1BinderEntry>> entries_;
    std::vector<LearnedVu1Digest> recorded_;
};

}  // namespace mr
