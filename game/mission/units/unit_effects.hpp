#pragma once
// The unit's event effects and sounds, the weapon pose upkeep and the release of event channels.
//
// An event code (fired, hit, shield struck, ...) becomes its sound, its screen words and a unit
// effect that the effect systems draw; the handle words of the eight event channels (unit +0x48 +
// 4n) hold -1 after every start here, the effect systems keeping the real handles. The weapon pose
// step chooses the pose word (+0x44) the body shows for the weapon or melee weapon in hand.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

// The code's sound, screen words and unit effect; always -1.
std::int32_t event_effect(UnitSystems& u, std::int32_t unit, std::int32_t code);
// Handle word n := event_effect, and the effect systems keep the last effect handle for the channel.
void start_channel_effect(UnitSystems& u, std::int32_t unit, std::int32_t channel, std::int32_t code);
// Fixed sets in channels 2..7, after releasing them: boost (47..50), dash (47..50, 56, 55), step
// (51..54, 56, 55).
void start_boost_effects(UnitSystems& u, std::int32_t unit);
void start_dash_effects(UnitSystems& u, std::int32_t unit);
void start_step_effects(UnitSystems& u, std::int32_t unit);
// The camera shake of a hit on the focused unit.
void hit_shake(UnitSystems& u, std::int32_t unit);

// The last per-unit step: the pose word for the weapon or melee weapon in hand.
void weapon_pose_step(UnitSystems& u, std::int32_t unit);
// Ends the effects of the unit's event channels first..last (nothing when first > last).
void release_effect_pool_slots(UnitSystems& u, std::int32_t unit, std::int32_t first, std::int32_t last);

}  // namespace mr
