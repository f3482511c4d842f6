// Awkward single-precision bit patterns for comparing two forms of the same arithmetic bit for bit:
// zeros of both signs, denormals, infinities, NaNs with payloads, the largest finite values and
// normal numbers; a second operand near the first one's exponent or far from it (every alignment
// gap from 0 to past the mantissa), so that sums cancel, carry and drop bits.
#pragma once

#include <cstdint>

namespace mr::test {

class FloatPatterns {
public:
    explicit FloatPatterns(std::uint32_t seed) : seed_(seed) {}

    std::uint32_t next_raw() { return seed_ = seed_ * 1664525u + 1013904223u; }

    // One pattern of a random class.
    std::uint32_t any() {
        const std::uint32_t r = next_raw(), sign = next_raw() & 0x80000000u, low = next_raw() & 0x7FFFFFu;
        switch (r % 10) {
            case 0:
                return sign;  // +0 / -0
            case 1:
                return sign | (low == 0 ? 1 : low);  // denormal
            case 2:
                return sign | 0x7F800000u;  // infinity
            case 3:
                return sign | 0x7F800000u | (low == 0 ? 1 : low);  // NaN, quiet or signalling
            case 4:
                return sign | (0x7F7FFFFFu ^ (low & 3));  // the largest finite values
            case 5:
                return sign | 0x00800000u | (low & 0xF);  // the smallest normals
            case 6:
                return next_raw();  // any bits
            default:
                return sign | (((r >> 8) % 254 + 1) << 23) | low;  // normal
        }
    }

    // A partner for a: mostly a normal number whose exponent is a's moved by -30..30, sometimes any.
    std::uint32_t partner(std::uint32_t a) {
        const std::uint32_t r = next_raw();
        if (r % 4 == 0) return any();
        const std::int32_t e =
            static_cast<std::int32_t>((a >> 23) & 0xFF) + static_cast<std::int32_t>((r >> 8) % 61) - 30;
        const std::uint32_t exponent = e < 1 ? 1u : e > 254 ? 254u : static_cast<std::uint32_t>(e);
        return (next_raw() & 0x80000000u) | (exponent << 23) | (next_raw() & 0x7FFFFFu);
    }

private:
    std::uint32_t seed_;
};

}  // namespace mr::test
