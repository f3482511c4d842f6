#pragma once
// Builds compiled message-script databases for tests, as the archive holds them: the header {15,
// entry count, one offset per entry}, then per entry its prefix instructions, its step table (one
// offset per step, then the stop code 13) and the code of its steps, each step's words as given.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace mr::test {

// One entry; the setters add its prefixes and steps, e.g.
//   MsgScriptEntry().wait(1).priority(5).step({12})
struct MsgScriptEntry {
    std::optional<std::uint32_t> wait_mode;             // prefix {11, v}
    std::optional<std::array<std::uint32_t, 2>> kind;   // prefix {24, kind, option}
    std::optional<std::array<std::uint32_t, 3>> flags;  // prefix {27, a, b, c}
    std::optional<std::array<std::uint32_t, 2>> clock;  // prefix {29, a, b}
    std::optional<std::uint32_t> priority_word;         // prefix {14, p}
    std::vector<std::vector<std::uint32_t>> steps;      // each step's code, written word for word
    std::uint32_t offset_low_bits = 0;                  // ORed into the entry's offset word (0..3)

    MsgScriptEntry& wait(std::uint32_t v) { wait_mode = v; return *this; }
    MsgScriptEntry& entry_kind(std::uint32_t k, std::uint32_t option) { kind = {{k, option}}; return *this; }
    MsgScriptEntry& entry_flags(std::uint32_t a, std::uint32_t b, std::uint32_t c) { flags = {{a, b, c}}; return *this; }
    MsgScriptEntry& clock_prefix(std::uint32_t a, std::uint32_t b) { clock = {{a, b}}; return *this; }
    MsgScriptEntry& priority(std::uint32_t p) { priority_word = p; return *this; }
    MsgScriptEntry& step(std::vector<std::uint32_t> code) { steps.push_back(std::move(code)); return *this; }
    MsgScriptEntry& low_bits(std::uint32_t bits) { offset_low_bits = bits; return *this; }
};

// Where build() put things, as byte offsets from the database's start.
struct MsgScriptLayout {
    std::vector<std::uint32_t> entry;                    // start of entry n (its first prefix)
    std::vector<std::uint32_t> step_table;               // start of entry n's step table
    std::vector<std::vector<std::uint32_t>> step_code;   // start of step s of entry n
};

class MsgScriptBuilder {
public:
    MsgScriptBuilder& entry(MsgScriptEntry entry);
    // Word 0 of the header (15 in every well-formed database).
    MsgScriptBuilder& first_word(std::uint32_t value);
    // Word 1 of the header, when it should differ from the number of entries added.
    MsgScriptBuilder& count_word(std::uint32_t value);

    std::vector<std::uint8_t> build(MsgScriptLayout* layout = nullptr) const;

private:
    std::vector<MsgScriptEntry> entries_;
    std::uint32_t first_word_ = 15;
    std::optional<std::uint32_t> count_word_;
};

}  // namespace mr::test
