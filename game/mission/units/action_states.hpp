#pragma once
// Action, stance and wreck states. An order that ends in a single action faces a point, plays the
// action's motions and releases a lobbed round, a device, a cannon round or the chain at the right
// moment (states 9..19, 74, 75, 77); a stance is taken and held, or counts down to a support strike
// (20, 66); a unit stands up again (67); the wreck states pose a destroyed or abandoned unit and
// fade it out (68..73).

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace action_ee {
// Turn thresholds (f32, image): an action still turns from these, a stance from the next two
// (clockwise, then counter-clockwise).
inline constexpr std::uint32_t kActionTurnCw = 0x3A7928;
inline constexpr std::uint32_t kActionTurnCcw = 0x3A792C;
inline constexpr std::uint32_t kStanceTurnCw = 0x3A7930;
inline constexpr std::uint32_t kStanceTurnCcw = 0x3A7934;
inline constexpr std::uint32_t kWreckFadeRate = 0x3A798C;   // f32 (image)
inline constexpr std::uint32_t kWreckTime = 0x3A800C;       // word: its low byte times the wreck countdown
inline constexpr std::uint32_t kStanceCancel = 0x313D44;    // the binding that ends a strike stance (pressed word)
inline constexpr std::uint32_t kInstanceFade = 0x50;        // f32 of a body instance: 1.0 opaque
}  // namespace action_ee

void state_action(UnitSystems& u, std::int32_t unit, std::int32_t state);
// Turns toward the body target heading, or, facing it, starts the action's motion pair.
void action_turn(UnitSystems& u, std::int32_t unit, std::int32_t state);
void state_stance(UnitSystems& u, std::int32_t unit, std::int32_t state);
void state_stand_up(UnitSystems& u, std::int32_t unit);
void state_wreck(UnitSystems& u, std::int32_t unit, std::int32_t state);
// Flag B bits 0..2, 32, 35, 36, 44 cleared; 34 and 42 set for movement class 1, else cleared.
void clear_move_flags(UnitSystems& u, std::int32_t unit);

}  // namespace mr
