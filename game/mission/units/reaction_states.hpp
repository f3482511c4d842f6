#pragma once
// Hit reactions, knock-down and the turn-about jump: the states a living unit plays after a hit
// (knock-down 26, stagger 27 and 28, hit motions 39..41 and, in a stance, 42..44) and the jump that
// turns a moving unit away from its goal point (23..25). Where a handler hands over to the command,
// an adoptable order kind (4..20, 23..25, 66, 74, 75, 77) is adopted and any other is dropped.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace reaction_ee {
inline constexpr std::uint32_t kJumpLeft = 0x3A7958;   // f32 heading offset of the state 24 jump (image)
inline constexpr std::uint32_t kJumpRight = 0x3A795C;  // f32 heading offset of the state 25 jump (image)
}  // namespace reaction_ee

// No hit reaction for the next two frame steps (the reaction word at minus twice the step).
void hold_reactions(UnitSystems& u, std::int32_t unit);

void state_knocked_down(UnitSystems& u, std::int32_t unit);
void state_stagger(UnitSystems& u, std::int32_t unit, std::int32_t state);
void state_hit_reaction(UnitSystems& u, std::int32_t unit, std::int32_t state);
void state_hit_reaction_stance(UnitSystems& u, std::int32_t unit, std::int32_t state);
void state_turnabout_jump(UnitSystems& u, std::int32_t unit, std::int32_t state);

}  // namespace mr
