#pragma once
// The camera's range steps: after a setter writes an angle, a block of image floats brings it back
// into its range by repeated subtract or add passes, writing each pass back to the record.
//
// The blocks describe wraps; a damaged block (a zeroed one admits no value) or a value that no pass
// can move (NaN, an infinity, a magnitude where the period is lost) would loop forever, so a
// non-finite value returns at once, a value of 2^24 or more is first reduced by the exact
// remainder, and a step stops after 64 passes, counting the text it was given.

#include "game/machine/ee_ram.hpp"

#include <array>
#include <cstdint>

namespace mr {

struct InputSystems;

// The roles of a block's floats (indices of 4-byte words): in range when f[low] <= x < f[high];
// a pass subtracts f[sub_amount] when x >= f[sub_at], else adds f[add_amount] when x < f[add_at];
// another pass follows while the value is out of range, or, when repeat_low differs from -1, while
// x < f[repeat_low] or x >= f[repeat_high].
struct RangeRoles {
    int low, high, sub_at, sub_amount, add_at, add_amount, repeat_low, repeat_high;
};

inline constexpr int kRangeStepPasses = 64;

// A block's eight floats from the mission's read-only starting image.
inline std::array<float, 8> range_block(const EeRam& ram, std::uint32_t address) {
    std::array<float, 8> f{};
    for (std::uint32_t i = 0; i < f.size(); ++i) f[i] = ram.read_float(address + 4 * i);
    return f;
}

// Runs the step on the value already written at `address`; `block` holds the block's eight floats.
float range_step(InputSystems& in, std::uint32_t address, float x, const std::array<float, 8>& block,
                 const RangeRoles& roles, const char* stuck_text);

}  // namespace mr
