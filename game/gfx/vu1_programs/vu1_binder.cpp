/*
 * Binds VU1 microprograms, keyed by a digest and a code size, to functions from a table of
 * translations, once these have been checked against the interpreter on real calls. The
 * constructor loads earlier results into recorded_, entry() lists the candidate rows for a key,
 * and learn() interprets the call and tries the candidates on copies. settle() then publishes a
 * binding or a refusal and rewrites the digest file. entries_ and recorded_ are shared under the
 * binder's lock_, while an entry's candidates and count are under its own lock.
 */
#include "game/gfx/vu1_programs/vu1_binder.hpp"

#include <cinttypes>
#include <cstdio>
#include <exception>

#include "common/file_bytes.hpp"
#include "common/file_replace.hpp"

namespace mr {

namespace {

std::string path_utf8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

constexpr std::string_view kFileHeader = "mr-vu1-digests 1";

// A decimal number of 1 to `digits` digits, no sign, no leading zero unless it is 0.
std::optional<std::uint64_t> decimal(std::string_view s, std::size_t digits) {
    // Refusing "07" leaves one spelling per number, and the callers' limits of 2 and 6 digits keep
    // v far from overflow.
    if (s.empty() || s.size() > digits || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

// Exactly 16 lower-case hexadecimal digits.
std::optional<std::uint64_t> hex16(std::string_view s) {
    if (s.size() != 16) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        std::uint64_t d;
        if (c >= '0' && c <= '9') {
            d = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<std::uint64_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        // Four bits per digit, so 16 digits fill the 64 bits exactly; "1f" would step through 1 to
        // 1 << 4 | 15 = 31.
        v = v << 4 | d;
    }
    return v;
}

// Splits "a b c" at single spaces into exactly three fields.
bool three_fields(std::string_view line, std::string_view (&f)[3]) {
    // Empty fields pass here: "a  b" with two spaces splits into "a", "" and "b". The number
    // parsers refuse them afterwards.
    for (int k = 0; k < 2; ++k) {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return false;
        f[k] = line.substr(0, space);
        line.remove_prefix(space + 1);
    }
    f[2] = line;
    return f[2].find(' ') == std::string_view::npos;
}

}  // namespace

// All or nothing: one bad line discards the whole file. A file with only the header is valid and
// gives an empty list, while empty text gives nullopt.
std::optional<std::vector<LearnedVu1Digest>> parse_vu1_digest_file(std::string_view text,
                                                                   std::span<const TranslatedVu1Program> table) {
    if (text.size() > kMaxVu1DigestFileBytes) return std::nullopt;
    std::vector<LearnedVu1Digest> out;
    bool header = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // every line ends in LF
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!header) {
            if (line != kFileHeader) return std::nullopt;
            header = true;
            continue;
        }
        std::string_view f[3];
        if (!three_fields(line, f)) return std::nullopt;
        const auto row = decimal(f[0], 2);
        const auto size = decimal(f[1], 6);
        const auto digest = hex16(f[2]);
        if (!row || !size || !digest || *row >= table.size()) return std::nullopt;
        const TranslatedVu1Program& r = table[static_cast<std::size_t>(*row)];
        // A row number means something only for the table it was written against, so the recorded
        // size must still match that row.
        if (r.code_size != *size || r.translation == nullptr) return std::nullopt;
        const LearnedVu1Digest d{*digest, *size, static_cast<std::uint32_t>(*row)};
        // A key may appear once only, even with the same row, since entry() would otherwise
        // collect several candidates for it.
        for (const LearnedVu1Digest& seen : out)
            if (seen.digest == d.digest && seen.code_size == d.code_size) return std::nullopt;
        if (out.size() == kMaxLearnedVu1Digests) return std::nullopt;
        out.push_back(d);
    }
    if (!header) return std::nullopt;
    return out;
}

std::string vu1_digest_file_text(const std::vector<LearnedVu1Digest>& digests) {
    std::string text(kFileHeader);
    text += '\n';
    for (const LearnedVu1Digest& d : digests) {
        char line[64];
        // Must stay in the form the parser accepts: row 3, size 2048, digest 0xab becomes "3 2048
        // 00000000000000ab". The longest line is 49 characters, which fits the buffer.
        std::snprintf(line, sizeof line, "%" PRIu32 " %" PRIu64 " %016" PRIx64 "\n", d.row, d.code_size,
                      d.digest);
        text += line;
    }
    return text;
}

Vu1Binder::Vu1Binder(std::span<const TranslatedVu1Program> table, Options options)
    : table_(table), options_(std::move(options)) {
    if (options_.learning_calls == 0) options_.learning_calls = 1;
    if (options_.file.empty()) return;
    std::vector<std::uint8_t> bytes;
    const FileRead read = read_whole_file(options_.file, bytes, kMaxVu1DigestFileBytes);
    // A file that cannot be opened counts as a first run and is not logged. Other read failures
    // leave digests empty and are reported like a parse failure.
    if (read == FileRead::cannot_open) return;  // not written yet
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::optional<std::vector<LearnedVu1Digest>> digests;
    if (read == FileRead::ok) digests = parse_vu1_digest_file(text, table_);
    if (digests) {
        recorded_ = std::move(*digests);
    } else {
        log("VU1 digest file " + path_utf8(options_.file) + " is damaged; its programs are learnt again");
    }
}

// The returned pointer survives later insertions because the map holds entries through unique_ptr,
// and only a slot that is still empty is erased. Null means that no row with a translation has
// this code size.
Vu1BinderEntry* Vu1Binder::entry(std::uint64_t digest, std::uint64_t code_size) {
    const std::lock_guard<std::mutex> hold(lock_);
    auto& slot = entries_[{digest, code_size}];
    if (slot) return slot.get();
    std::vector<Vu1BinderEntry::Candidate> candidates;
    std::uint32_t required = options_.learning_calls;
    for (const LearnedVu1Digest& d : recorded_)
        if (d.digest == digest && d.code_size == code_size) {
            candidates.push_back({d.row, table_[d.row].translation});
            required = 1;  // recorded before: only its first call is checked again
        }
    if (candidates.empty()) {
        for (std::size_t r = 0; r < table_.size(); ++r) {
            const TranslatedVu1Program& row = table_[r];
            if (row.code_size != code_size || row.translation == nullptr) continue;
            bool repeated = false;
            // Rows sharing one function are tried once, under the first such row's number.
            for (const Vu1BinderEntry::Candidate& c : candidates) repeated = repeated || c.fn == row.translation;
            if (!repeated) candidates.push_back({static_cast<std::uint32_t>(r), row.translation});
        }
    }
    if (candidates.empty()) {
        // The lookup above has already inserted an empty slot, so it is taken out again; slot must
        // not be used after this.
        entries_.erase({digest, code_size});
        return nullptr;
    }
    slot = std::make_unique<Vu1BinderEntry>();
    slot->digest_ = digest;
    slot->size_ = code_size;
    slot->candidates_ = std::move(candidates);
    slot->required_ = required;
    return slot.get();
}

void Vu1Binder::learn(Vu1BinderEntry& entry, Vif1Vu1& vu, const Vif1Vu1::DecodedProgram& program, std::uint32_t start,
                      int bone, std::vector<GsTriangle>& out) {
    // Taken before the interpreter changes vu. The caller's context and output come from the
    // interpreter alone, so a wrong candidate cannot affect them.
    const auto before = std::make_unique<Vif1Vu1>(vu);
    const std::size_t out_before = out.size();
    Vif1Vu1::run_decoded(vu, program, start, bone, out);

    std::vector<Vu1BinderEntry::Candidate> candidates;
    {
        // The list is copied so that the translations run without the lock. Another thread may
        // settle the entry meanwhile, hence the second test of bound() and refused() below.
        const std::lock_guard<std::mutex> hold(entry.lock_);
        if (entry.bound() || entry.refused()) return;
        candidates = entry.candidates_;
    }
    // Each candidate on a copy of the context and output as the MSCAL found them.
    struct Verdict {
        std::uint32_t row;
        bool ran;
        std::string difference;
    };
    std::vector<Verdict> verdicts;
    for (const Vu1BinderEntry::Candidate& c : candidates) {
        const auto copy = std::make_unique<Vif1Vu1>(*before);
        // Rebuilds the earlier output from the first out_before triangles, which relies on the
        // interpreter having only appended to out.
        std::vector<GsTriangle> copy_out(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out_before));
        Verdict v{c.row, false, {}};
        try {
            v.ran = c.fn(*copy, start, static_cast<std::uint32_t>(bone), copy_out);
            if (v.ran) Vif1Vu1::compare(*copy, vu, out, copy_out);
        } catch (const std::exception& e) {
            // The exception may come from the translation itself, before ran was assigned; left
            // false, the failure would pass for a declined start address.
            v.ran = true;
            v.difference = e.what();
        }
        verdicts.push_back(std::move(v));
    }

    const std::lock_guard<std::mutex> hold(entry.lock_);
    if (entry.bound() || entry.refused()) return;
    bool checked = false;
    std::string difference;
    for (const Verdict& v : verdicts) {
        if (!v.ran) continue;  // declined the start address: nothing learnt
        checked = true;
        if (v.difference.empty()) continue;
        char row[32];
        std::snprintf(row, sizeof row, "row %u: ", static_cast<unsigned>(v.row));
        difference = row + v.difference;
        // Erased by row number, not position, because another thread may have shortened the list
        // since it was copied.
        std::erase_if(entry.candidates_, [&](const Vu1BinderEntry::Candidate& c) { return c.row == v.row; });
    }
    if (!checked) return;
    if (entry.candidates_.empty()) {
        settle(entry, difference);
        return;
    }
    // A call counts once however many candidates ran. A recorded program needs 1 such call, others
    // learning_calls.
    if (++entry.agreed_ >= entry.required_) settle(entry, {});
}

// Under the entry's lock: binds its first remaining candidate, or refuses it when none is left.
void Vu1Binder::settle(Vu1BinderEntry& entry, const std::string& difference) {
    // Lock order is the entry's lock, then the binder's; code holding lock_ must not take an
    // entry's lock.
    const std::lock_guard<std::mutex> hold(lock_);
    const auto same = [&](const LearnedVu1Digest& d) {
        return d.digest == entry.digest_ && d.code_size == entry.size_;
    };
    if (entry.candidates_.empty()) {
        entry.refused_.store(true, std::memory_order_release);
        char text[128];
        std::snprintf(text, sizeof text, "VU1 program %016" PRIx64 " (%" PRIu64 " bytes) stays with the interpreter: ",
                      entry.digest_, entry.size_);
        log(text + difference);
        // Forgetting the record lets a later start try every row of this size again.
        if (std::erase_if(recorded_, same)) save_locked();
        return;
    }
    // If several candidates are left, the earliest in table order wins.
    const Vu1BinderEntry::Candidate& c = entry.candidates_.front();
    entry.bound_.store(c.fn, std::memory_order_release);
    const LearnedVu1Digest d{entry.digest_, entry.size_, c.row};
    // Removes records of this key that name another row, keeping the one record per key that the
    // parser demands.
    std::erase_if(recorded_, [&](const LearnedVu1Digest& r) { return same(r) && !(r == d); });
    bool known = false;
    for (const LearnedVu1Digest& r : recorded_) known = known || r == d;
    if (known) return;
    // With the list full the program is still bound for this run, but has to be learnt again in
    // the next.
    if (recorded_.size() < kMaxLearnedVu1Digests) recorded_.push_back(d);
    save_locked();
}

// Needs lock_ held, as it reads recorded_. The whole list is written each time, so a later save
// makes up for a failed one.
void Vu1Binder::save_locked() {
    if (options_.file.empty()) return;
    if (!write_file_replacing(options_.file, vu1_digest_file_text(recorded_)))
        log("VU1 digest file " + path_utf8(options_.file) + " could not be written");
}

std::vector<LearnedVu1Digest> Vu1Binder::recorded() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return recorded_;
}

// Can run with lock_ held, so an options_.log callback must not call back into entry() or
// recorded().
void Vu1Binder::log(const std::string& line) const {
    if (options_.log) {
        options_.log(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

}  // namespace mr
