/*
 * Assembles message-script instructions into a flat list of words, sizing each from one opcode
 * table. Calls chain because each adder returns the same MsgCode, and the words keep the order of
 * the calls.
 */
#include "tests/support/msg_code_builder.hpp"

#include <stdexcept>
#include <string>

namespace mr::test {

namespace {

struct NamedOpcode {
    std::string_view name;
    MsgOpcode op;
};

constexpr NamedOpcode kOpcodes[] = {
    {"text", {1, 8}},           {"anim", {2, 8}},          {"frame_entry", {3, 4}},
    {"clut", {4, 7}},           {"panel", {5, 9}},         {"tracks", {6, 8}},
    {"text_line", {7, 5}},      {"scroll_text", {8, 8}},   {"voice", {9, 3}},
    {"choice", {10, 12}},       {"wait_mode", {11, 2}},    {"end_frame", {12, 1}},
    {"stop", {13, 1}},          {"priority", {14, 2}},     {"entry_count", {15, 2}},
    {"sound", {16, 4}},         {"fade", {17, 8}},         {"wait", {18, 3}},
    {"camera", {19, 8}},        {"op20", {20, 8}},         {"voice_pilot", {21, 12}},
    {"op22", {22, 14}},         {"op23", {23, 6}},         {"entry_kind", {24, 3}},
    {"delayed_sprite", {25, 10}}, {"colour_reset", {26, 3}}, {"entry_flags", {27, 4}},
    {"op28", {28, 2}},          {"clock", {29, 3}},        {"voice_squad", {30, 22}},
    {"nop", {31, 2}},
};

}  // namespace

// A linear search by exact name; an unknown name throws, so a misspelt opcode cannot end up in a
// script.
MsgOpcode msg_opcode(std::string_view name) {
    for (const NamedOpcode& o : kOpcodes) {
        if (o.name == name) return o.op;
    }
    throw std::invalid_argument("message script: no opcode named " + std::string(name));
}

MsgCode& MsgCode::op(std::string_view name, std::initializer_list<std::int32_t> operands) {
    const MsgOpcode o = msg_opcode(name);
    // The added 1 is the opcode word. Checking before anything is appended leaves the code
    // unchanged on a throw, and keeps the padding subtraction below from wrapping around.
    if (operands.size() + 1 > o.words) {
        throw std::invalid_argument("message script: too many operands for " + std::string(name));
    }
    words_.push_back(o.number);
    for (std::int32_t v : operands) words_.push_back(static_cast<std::uint32_t>(v));
    // Pads with zeros: op("voice", {5}) has size 3 and appends 9, 5, 0. A negative operand is
    // stored as its 32-bit pattern, -1 as 0xFFFFFFFF.
    words_.resize(words_.size() + (o.words - 1 - operands.size()), 0);
    return *this;
}

MsgCode& MsgCode::nops(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) op("nop");
    return *this;
}

// Neither checked nor padded, unlike op().
MsgCode& MsgCode::words(std::initializer_list<std::uint32_t> raw) {
    words_.insert(words_.end(), raw.begin(), raw.end());
    return *this;
}

}  // namespace mr::test
