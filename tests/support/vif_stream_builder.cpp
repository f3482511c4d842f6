/*
 * Builds a VIF1 byte stream in one growing buffer, so the order of calls is the order of commands.
 * Each method here reaches word(), which does the little-endian write, and returns the stream for
 * chaining. mpg() and unpack() check their counts before command() packs them.
 */
#include "tests/support/vif_stream_builder.hpp"

#include <stdexcept>

#include "tests/support/le_bytes.hpp"

namespace mr::test {

VifStream& VifStream::command(std::uint32_t code, std::uint32_t num, std::uint32_t immediate) {
    return word((code & 0x7F) << 24 | (num & 0xFF) << 16 | (immediate & 0xFFFF));
}

VifStream& VifStream::word(std::uint32_t w) {
    append_le32(bytes_, w);
    return *this;
}

VifStream& VifStream::stmask(std::uint32_t mask) { return command(0x20, 0, 0).word(mask); }

VifStream& VifStream::strow(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
    return command(0x30, 0, 0).word(x).word(y).word(z).word(w);
}

VifStream& VifStream::stcol(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
    return command(0x31, 0, 0).word(x).word(y).word(z).word(w);
}

VifStream& VifStream::mpg(std::uint32_t address, const std::vector<std::uint64_t>& pairs) {
    if (pairs.empty() || pairs.size() > 256) throw std::invalid_argument("MPG takes 1 to 256 pairs");
    // The mask turns 256 into 0. Without the check above, 257 pairs would be written as 1.
    command(0x4A, static_cast<std::uint32_t>(pairs.size() & 0xFF), address);
    for (const std::uint64_t p : pairs)
        word(static_cast<std::uint32_t>(p)).word(static_cast<std::uint32_t>(p >> 32));
    return *this;
}

VifStream& VifStream::unpack(VifFormat format, std::uint32_t address, std::uint32_t elements,
                             const std::vector<std::uint32_t>& words, bool flg, bool masked, bool usn) {
    if (elements == 0 || elements > 256) throw std::invalid_argument("UNPACK takes 1 to 256 elements");
    // A masked v4_32 gives 0x60 | 0x10 | 0xC = 0x7C. With address 5 and flg set, the immediate is
    // 0x8005.
    const std::uint32_t code = 0x60 | (masked ? 0x10u : 0u) | static_cast<std::uint32_t>(format);
    const std::uint32_t imm = (address & 0x3FF) | (usn ? 0x4000u : 0u) | (flg ? 0x8000u : 0u);
    command(code, elements & 0xFF, imm);
    for (const std::uint32_t w : words) word(w);
    return *this;
}

}  // namespace mr::test
