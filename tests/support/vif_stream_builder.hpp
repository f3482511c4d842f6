#pragma once
// VIF1 command streams for tests: each method appends one command (and its data) as 32-bit
// little-endian words. Command codes and fields as the VIF1 packs them: code in bits 24..30, NUM in
// bits 16..23, IMMEDIATE in bits 0..15.

#include <cstdint>
#include <vector>

namespace mr::test {

// UNPACK formats: bits 0..3 of the command code (vn in bits 2..3, vl in bits 0..1).
enum class VifFormat : std::uint32_t {
    s32 = 0x0,
    s16 = 0x1,
    s8 = 0x2,
    v2_32 = 0x4,
    v2_16 = 0x5,
    v2_8 = 0x6,
    v3_32 = 0x8,
    v3_16 = 0x9,
    v3_8 = 0xA,
    v4_32 = 0xC,
    v4_16 = 0xD,
    v4_8 = 0xE,
    v4_5 = 0xF,
};

class VifStream {
public:
    VifStream& command(std::uint32_t code, std::uint32_t num, std::uint32_t immediate);
    VifStream& word(std::uint32_t w);

    VifStream& nop() { return command(0x00, 0, 0); }
    VifStream& stcycl(std::uint32_t cl, std::uint32_t wl) {
        return command(0x01, 0, (wl & 0xFF) << 8 | (cl & 0xFF));
    }
    VifStream& offset(std::uint32_t ofst) { return command(0x02, 0, ofst); }
    VifStream& base(std::uint32_t b) { return command(0x03, 0, b); }
    VifStream& stmod(std::uint32_t mode) { return command(0x05, 0, mode); }
    VifStream& flush() { return command(0x11, 0, 0); }
    VifStream& mscal(std::uint32_t address) { return command(0x14, 0, address); }
    VifStream& mscalf(std::uint32_t address) { return command(0x15, 0, address); }
    VifStream& mscnt() { return command(0x17, 0, 0); }
    VifStream& stmask(std::uint32_t mask);
    VifStream& strow(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w);
    VifStream& stcol(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w);
    // The game's program-select word: high half 0x7F00, low half the program number.
    VifStream& select_program(std::uint16_t n) { return word(0x7F000000u | n); }
    // MPG of up to 256 pairs to micro address `address` (a count of 256 is written as NUM 0).
    VifStream& mpg(std::uint32_t address, const std::vector<std::uint64_t>& pairs);
    // UNPACK of `elements` elements from `words` (the caller supplies the data, packed for the
    // format; padded to whole words). flg adds TOPS to the address, masked applies MASK.
    VifStream& unpack(VifFormat format, std::uint32_t address, std::uint32_t elements,
                      const std::vector<std::uint32_t>& words, bool flg = false, bool masked = false,
                      bool usn = false);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace mr::test
