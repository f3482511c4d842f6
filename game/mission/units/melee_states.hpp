#pragma once
// The melee states: a melee attack is a pair of units bound to each other by their partner fields
// (+0xB0). The attacker rushes (65), strikes with one of three blows (58, 61, 62) or pounces onto a
// partner standing lower (64), and always recovers with a back-jump (59) into state 3. Its partner
// is struck (54), held in a clinch (60) or knocked out (35, 36). The blow itself was resolved when
// the pair was made (melee_resolution.hpp): these handlers play the motions and apply the stored
// outcome. The attack's timer word (+0x6C) carries the recovery motion id into state 59.
//
// A handler that finds no valid partner reports "melee state without a partner (+0xB0 < 0)" and
// does nothing more, so that the unit loop rolls the turn back.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace melee_reach_ee {
inline constexpr std::uint32_t kStrike = 0x3A7950;  // f32 (image): strike reach to the partner
inline constexpr std::uint32_t kPounce = 0x3A7954;  // f32 (image): pounce reach
inline constexpr std::uint32_t kRush = 0x3A7964;    // f32 (image): rush reach
}  // namespace melee_reach_ee

inline constexpr const char* kMeleeWithoutPartner = "melee state without a partner (+0xB0 < 0)";

// Attacker states.
void state_melee_rush(UnitSystems& u, std::int32_t unit);
// state: 58, 61 or 62 (the three blows).
void state_melee_strike(UnitSystems& u, std::int32_t unit, std::int32_t state);
void state_melee_pounce(UnitSystems& u, std::int32_t unit);
void state_melee_recover(UnitSystems& u, std::int32_t unit);

// The effect of the unit's melee weapon (+0x32) in event channel 1: started for the approach, and
// its parameters for the strike. Melee weapons of 5 or more have none.
void start_melee_effect(UnitSystems& u, std::int32_t unit);
void melee_effect_strike(UnitSystems& u, std::int32_t unit);

// Victim states.
void state_melee_struck(UnitSystems& u, std::int32_t unit);
void state_melee_held(UnitSystems& u, std::int32_t unit);
// state: 35 (ends in the explosion, 33) or 36 (ends as a wreck, 32).
void state_melee_knockout(UnitSystems& u, std::int32_t unit, std::int32_t state);

}  // namespace mr
