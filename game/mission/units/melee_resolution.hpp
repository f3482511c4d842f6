#pragma once
// Melee resolution and the small routines the melee, action, destruction and reaction handlers
// share. When the attack step pairs an attacker with its target the whole exchange is decided at
// once: whether the blow lands, is taken by the defender's shield, or is parried or evaded, the
// defender's pending hit points (+0x85) and the attacker's blow outcome (+0x86), and which states
// both units enter; the melee handlers only play it out.
//
// Unit, group and aux indexes outside the World's vectors are std::out_of_range; type and weapon
// data outside the image "EE read out of range". Nothing here reports.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace melee_ee {
inline constexpr std::uint32_t kScaleRate = 0x3A7AD4;    // f32 easing rate toward the type scale (image)
inline constexpr std::uint32_t kSupportWord = 0x3A9510;  // s32 written for the squad commands and the HUD
inline constexpr std::uint32_t kShieldCost = 0x40;       // s32 of a melee weapon's parameter block
inline constexpr std::uint32_t kDamage = 0x44;           // s32 of a melee weapon's parameter block
}  // namespace melee_ee

// Links the pair, resolves the blow and sets both action states: the defender 54 (struck), 60
// (clinch after its shield took the blow) or 65 (rushes back after a parry or evasion); the
// attacker 58 or 61 (strike), or 62 (finishes a downed defender, one draw in seven).
void start_melee_pair(UnitSystems& u, std::int32_t attacker, std::int32_t defender);
// Resolves the blow; true when it lands.
bool melee_blow(UnitSystems& u, std::int32_t attacker, std::int32_t defender);
// The unit's skill word from the skill table of the read-only image.
std::uint32_t unit_skill(const UnitSystems& u, std::int32_t unit);
// The attacker must jump onto partner p, which stands below the ground plane the attacker is on
// (k: the partner's ground kind, as a signed byte).
bool needs_jump_attack(UnitSystems& u, std::int32_t attacker, std::int32_t partner, std::int32_t k);
// Leaves a partner action for state s: facing the yaw, orders and partner dropped, reactions held off.
void end_partner_action(UnitSystems& u, std::int32_t unit, std::int32_t state);
// The partner's own partner field is not this unit (the partner must be a unit index).
bool partner_link_broken(UnitSystems& u, std::int32_t unit);
// Player units only: mode below 2 drops the action target and the helpless flag (A bit 36), mode
// other than 1 readies the squad's items 22 and 23.
void end_melee_items(UnitSystems& u, std::int32_t unit, std::int32_t mode);
// Flag B := v with bits 34 and 42 following the movement class (set for class 1).
void store_flag_b(UnitSystems& u, std::int32_t unit, std::uint64_t v);
// The unit's group member count one lower, kept within 0..3.
void group_count_down(UnitSystems& u, std::int32_t unit);
// An event sequence holds the mission: the halfword 0x3A87B4 of the read-only image is not -1.
bool event_running(const UnitSystems& u);
// The appearance scale one step toward the type's scale (+0x70).
void ease_scale_to_type(UnitSystems& u, std::int32_t unit);

}  // namespace mr
