#pragma once
// The action-state handlers of units being placed (states 1 and 22), standing (3), stepping
// (advance 4, back away 5, sideways 6 and 7) and walking to the goal (8). They take the pending
// order of the CommandRecord over, take its goal, stop for it or drop it, and leave the motion to
// the per-unit steps (turn_and_aim toward the body target heading at the target speed toward
// waypoint 0, which route_step keeps up to date).

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

void state_place(UnitSystems& u, std::int32_t unit, std::int32_t state);
void state_stand(UnitSystems& u, std::int32_t unit);
// Sub-states 2 and 3 of standing: separation, idle motions, turning and the orders.
void stand_turn(UnitSystems& u, std::int32_t unit);
void state_step_move(UnitSystems& u, std::int32_t unit, std::int32_t state);
void step_move(UnitSystems& u, std::int32_t unit, std::int32_t state);
void state_move(UnitSystems& u, std::int32_t unit);
// At full speed and inside the arrival radius (the type parameter float at `offset`) of the goal.
bool within_goal_radius(UnitSystems& u, std::int32_t unit, std::uint32_t offset);
// Close to waypoint 0 (twice the radius) for a type that eases in, not locked on, not focused.
bool near_goal(UnitSystems& u, std::int32_t unit, std::uint32_t offset);
// The step effects for a type whose move effect kind is 9..11.
void start_move_effect(UnitSystems& u, std::int32_t unit);

}  // namespace mr
