#pragma once
// The unit's event effects and sounds, and the weapon pose upkeep with the effect-pool slots.
// Not translated yet: each counts a named hit and changes nothing.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

// The step effects (51..54 in event channels 2..5) and the dash effects of a moving unit.
void start_step_effects(UnitSystems& u, std::int32_t unit);
void start_dash_effects(UnitSystems& u, std::int32_t unit);
// The last per-unit step: weapon pose timers and pose effects.
void weapon_pose_step(UnitSystems& u, std::int32_t unit);
// Frees the unit's effect-pool slots of the kinds first..last.
void release_effect_pool_slots(UnitSystems& u, std::int32_t unit, std::int32_t first, std::int32_t last);

}  // namespace mr
