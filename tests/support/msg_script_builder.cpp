/*
 * Serialises the added entries into one little-endian word stream. Offsets are unknown until the
 * data behind them is written, so build() reserves zero words, first for the entries and then for
 * each entry's steps, and patches them as it reaches each target. Nothing is checked, so malformed
 * databases can be built too.
 */
#include "tests/support/msg_script_builder.hpp"

#include "tests/support/le_bytes.hpp"

namespace mr::test {

MsgScriptBuilder& MsgScriptBuilder::entry(MsgScriptEntry entry) {
    entries_.push_back(std::move(entry));
    return *this;
}

MsgScriptBuilder& MsgScriptBuilder::first_word(std::uint32_t value) {
    first_word_ = value;
    return *this;
}

MsgScriptBuilder& MsgScriptBuilder::count_word(std::uint32_t value) {
    count_word_ = value;
    return *this;
}

std::vector<std::uint8_t> MsgScriptBuilder::build(MsgScriptLayout* layout) const {
    std::vector<std::uint8_t> out;
    append_le32(out, first_word_);
    // An override changes this word alone; the offset table keeps one slot per added entry.
    append_le32(out, count_word_.value_or(static_cast<std::uint32_t>(entries_.size())));
    const std::size_t offsets_at = out.size();
    for (std::size_t n = 0; n < entries_.size(); ++n) append_le32(out, 0);

    MsgScriptLayout where;
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        const MsgScriptEntry& e = entries_[n];
        const auto start = static_cast<std::uint32_t>(out.size());
        // Only whole words are appended, so start is a multiple of 4 and its two low bits are
        // free: start 12 with low bits 2 gives 14.
        put_le32(out, offsets_at + 4 * n, start | (e.offset_low_bits & 3));
        where.entry.push_back(start);
        // Prefixes come out in this fixed order, whatever order the setters were called in.
        if (e.wait_mode) {
            append_le32(out, 11);
            append_le32(out, *e.wait_mode);
        }
        if (e.kind) {
            append_le32(out, 24);
            for (std::uint32_t w : *e.kind) append_le32(out, w);
        }
        if (e.flags) {
            append_le32(out, 27);
            for (std::uint32_t w : *e.flags) append_le32(out, w);
        }
        if (e.clock) {
            append_le32(out, 29);
            for (std::uint32_t w : *e.clock) append_le32(out, w);
        }
        if (e.priority_word) {
            append_le32(out, 14);
            append_le32(out, *e.priority_word);
        }
        // For wait(1).priority(5).step({12}) as the sole entry, the entry starts at 12, the table
        // at 28 and the step code at 36.
        const auto table = static_cast<std::uint32_t>(out.size());
        where.step_table.push_back(table);
        for (std::size_t s = 0; s < e.steps.size(); ++s) append_le32(out, 0);
        append_le32(out, 13);
        std::vector<std::uint32_t> code_at;
        for (std::size_t s = 0; s < e.steps.size(); ++s) {
            const auto code = static_cast<std::uint32_t>(out.size());
            put_le32(out, table + 4 * s, code);
            code_at.push_back(code);
            for (std::uint32_t w : e.steps[s]) append_le32(out, w);
        }
        where.step_code.push_back(std::move(code_at));
    }
    if (layout != nullptr) *layout = std::move(where);
    return out;
}

}  // namespace mr::test
