#pragma once
// EE words of the ROUTE SETUP map's routines: an f64 constant, angles in whole turns, and the blink of the marker
// sprites (an s64 level and step, the level moving by the step each frame between 64 and 255 and
// reflected at either end).

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_ram.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace mr {

inline double read_double(EeView ee, std::uint32_t address) { return std::bit_cast<double>(ee.read64(address)); }

// Degrees brought into [0, 360) by whole turns (EE additions).
inline float whole_turns(float a) {
    if (!std::isfinite(a)) return a;
    while (a < 0.0f) a = ee_add(a, 360.0f);
    while (a >= 360.0f) a = ee_sub(a, 360.0f);
    return a;
}

// One frame of the blink; the level's low byte, the sprites' alpha.
inline std::uint8_t map_sprite_blink(EeView ee, std::uint32_t level_word, std::uint32_t step_word) {
    std::int64_t level = static_cast<std::int64_t>(ee.read64(level_word));
    std::int64_t step = static_cast<std::int64_t>(ee.read64(step_word));
    level += step;
    if ((step > 0 && level >= 256) || (step < 0 && level < 64)) {
        level = (step > 0 ? 510 : 128) - level;
        step = -step;
    }
    ee.write64(level_word, static_cast<std::uint64_t>(level));
    ee.write64(step_word, static_cast<std::uint64_t>(step));
    return static_cast<std::uint8_t>(level);
}

}  // namespace mr
