#pragma once
// The training unit reset: between attempts of a training exercise a unit goes back to a fresh
// state (motion, combat and link fields cleared, magazines and HP refilled from its type entries,
// effect handles released, counted back into its group, standing with a neutral order).

#include <cstdint>

namespace mr {

struct UnitSystems;

void reset_training_unit(UnitSystems& units, std::int32_t u);
// Magazines from the unit's weapon type plus the group's magazine bonus bits.
void refill_unit_magazines(UnitSystems& units, std::int32_t u);
// The eight HP bytes from the unit type, scaled by the group's HP bits, clamped to 1..127.
void refill_unit_hp(UnitSystems& units, std::int32_t u);
// Drops the eight effect handle words (counting each live record of the EE effect pool) and stops
// the unit's native effects.
void release_unit_effects(UnitSystems& units, std::int32_t u);

}  // namespace mr
