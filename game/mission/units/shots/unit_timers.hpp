#pragma once
// The two timed conditions that blasts, chains and lobbed rounds put on units (weapon disabled
// while timer 1 runs, a disabling effect while timer 2 runs), counted down once per tick before the
// projectile channels step; the weapon readiness the HUD, the unit sounds and the aux records read;
// and the type level difference of the damage code.

#include "game/machine/simulation.hpp"
#include "game/mission/flow/story_scene_ee.hpp"

#include <algorithm>
#include <cstdint>

namespace mr {

// The screen words the timers write while the focused unit suffers the timed effect.
namespace screen_ee {
inline constexpr std::uint32_t kTintTargets = story_ee::kTintTargets;  // s16 x4: red, green, blue, alpha
inline constexpr std::uint32_t kTintRate = story_ee::kTintRate;     // s16
}  // namespace screen_ee

// Every unit in index order: flag A bit 46 cleared, timer 1 (bit 47) and timer 2 (bits 48..49)
// counted down by the frame step. Timer 2 of the focused unit disturbs the tint while it runs; when
// it runs out on a focused player unit, the flash starts and the pass ends for this tick.
void unit_timers(UnitSystems& u);

// 0 ready, 1 reloading a magazine, 2 reloading after the last magazine, 3 weapon disabled. `fill`
// gets the magazine fill in percent, `progress` the reload figure (raw frames, or percent with
// `pct`); either may be null.
std::int32_t weapon_status(UnitSystems& u, std::int32_t unit, std::int16_t* fill, std::int16_t* progress,
                           std::int32_t pct);

// Level(i) - level(j), the s16 at +0x5E of each unit's type parameters; a negative index counts 0.
std::int32_t type_level_difference(const UnitSystems& u, std::int32_t i, std::int32_t j);

}  // namespace mr
