#pragma once
// Writes the code of a message-script step for tests from opcode names, each instruction filled
// up to its opcode's size, for the steps of MsgScriptBuilder (msg_script_builder.hpp). The sizes
// are the script format's, kept here on their own: a player that advances by a wrong size walks
// off the assembled instructions.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace mr::test {

// An opcode's number and its size in words, the opcode word included.
struct MsgOpcode {
    std::uint32_t number = 0;
    std::uint32_t words = 0;
};

// Names: text, anim, frame_entry, clut, panel, tracks, text_line, scroll_text, voice, choice,
// wait_mode, end_frame, stop, priority, entry_count, sound, fade, wait, camera, op20, voice_pilot,
// op22, op23, entry_kind, delayed_sprite, colour_reset, entry_flags, op28, clock, voice_squad, nop.
// The header and prefix words have the sizes they have in an entry's prefix, end_frame and stop
// one word. std::invalid_argument for any other name.
MsgOpcode msg_opcode(std::string_view name);

class MsgCode {
public:
    // One instruction: the opcode word, then the operands as 32-bit words, then zeros up to the
    // opcode's size; std::invalid_argument for more operands than the size leaves room for.
    MsgCode& op(std::string_view name, std::initializer_list<std::int32_t> operands = {});
    // The end-of-frame instruction 12.
    MsgCode& end() { return op("end_frame"); }
    // `count` no-operation instructions (31).
    MsgCode& nops(std::size_t count);
    // Raw words: an opcode outside the table, or an instruction cut short.
    MsgCode& words(std::initializer_list<std::uint32_t> raw);

    const std::vector<std::uint32_t>& code() const { return words_; }
    operator std::vector<std::uint32_t>() const { return words_; }

private:
    std::vector<std::uint32_t> words_;
};

}  // namespace mr::test
