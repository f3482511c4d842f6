#pragma once
// Hits, damage and reactions: whether a shot hits (hit chance by distance, detection, accuracy,
// levels), how much damage it does, how the damage reaches the hit points and the shield, and how
// the outcome becomes a reaction code (unit +0x7C) that the unit loop turns into effects, sounds and
// a new action state on the unit's next turn. Also where a shot came from (hit direction), who
// shoots at a unit (attacker and threat level) and the ground splash of a missed shot.
//
// Unit indices outside the World's vectors throw the vector's range error; a parameter address
// outside the image throws "EE read out of range". All draws go through the Simulation's generator
// in the order given here.

#include "game/machine/simulation.hpp"
#include "game/mission/effects/draw_prep.hpp"

#include <cstdint>

namespace mr {

namespace damage_ee {
inline constexpr std::uint32_t kHitIndicator = 0x3A8924;  // u8: 1 or 2
inline constexpr std::uint32_t kHitIndicatorWord = 0x3A8928;
inline constexpr std::uint32_t kWarningMute = 0x3A94BC;   // u16; with the next, the hit warning only while both are 0
inline constexpr std::uint32_t kWarningMute2 = 0x3A94BE;  // u16
inline constexpr std::uint32_t kShieldTable = draw_ee::kPartTableA;   // 348-byte entries, +4 the parameter block
inline constexpr std::uint32_t kShieldThreshold = 0x04;   // s32 of a shield's parameter block
// Hit-direction windows (R, F): without and with full detection.
inline constexpr std::uint32_t kDirectionWindow = 0x3A7B6C;
inline constexpr std::uint32_t kDirectionWindowSeen = 0x3A7B74;
// Splash tuning (f32).
inline constexpr std::uint32_t kSplashTiltA = 0x3A7B80;
inline constexpr std::uint32_t kSplashRadiusB = 0x3A7B84;
inline constexpr std::uint32_t kSplashAngleB = 0x3A7B88;
inline constexpr std::uint32_t kSplashTiltB = 0x3A7B8C;
inline constexpr std::uint32_t kSplashRadiusC = 0x3A7B90;
inline constexpr std::uint32_t kSplashAngleC = 0x3A7B94;
inline constexpr std::uint32_t kSplashTiltC = 0x3A7B98;
}  // namespace damage_ee

// A distance in tenths of a world unit, truncated; NaN and values from 2^31 up give 2147483647.
std::int32_t distance_tenths(float distance);
// The 3D distance of two units.
float unit_distance(UnitSystems& u, std::int32_t a, std::int32_t b);

// 0, 1 or 2: how well viewer v knows target t (v may be -1).
std::int32_t detection_level(UnitSystems& u, std::int32_t v, std::int32_t t);
// An EE word of a unit's record for a unit index of -1: inside the group array's EE range from the
// World's group records, elsewhere through the copy-on-write view.
std::uint32_t raw_unit_word(UnitSystems& u, std::uint32_t address);
float raw_unit_float(UnitSystems& u, std::uint32_t address);

// Damage to unit t may be done now (no event sequence, normal play, no protection of the player's
// units by the mission flags or the infinite-HP cheat).
bool damage_allowed(UnitSystems& u, std::int32_t t);

std::int32_t hit_chance(UnitSystems& u, std::int32_t s, std::int32_t t);  // 0..100
std::int32_t hit_damage(UnitSystems& u, std::int32_t s, std::int32_t t);  // 0..10000
// The incoming heading (+0x80) and the hit-direction bits 50..51 of t; s may be -1.
void hit_direction(UnitSystems& u, std::int32_t s, std::int32_t t);
// Hit direction, one draw against the hit chance; a hit on the focused unit sounds the warning and
// sets the hit indicator.
bool hit_test(UnitSystems& u, std::int32_t s, std::int32_t t);
// 0 nothing happened, -1 the shield took it, else apply_damage's result.
std::int32_t apply_hit(UnitSystems& u, std::int32_t s, std::int32_t t);
// 0 no damage, 1 damaged, 2 destroyed; sets the reaction.
std::int32_t apply_damage(UnitSystems& u, std::int32_t unit, std::int32_t damage);
bool dies_alternate(UnitSystems& u, std::int32_t unit);
std::int32_t cannon_damage(UnitSystems& u, std::int32_t s, std::int32_t t);
// Blast at (x, z) with the four-entry curve at an EE address (a ShotChannel's blast table).
std::int32_t blast_damage(UnitSystems& u, float x, float z, std::uint32_t curve, std::int32_t unit);
// blast_damage on every living unit of group g's side.
void blast_side(UnitSystems& u, float x, float z, std::uint32_t curve, std::int32_t group);
// t learns that s (may be -1) shoots at it with a threat level.
void hit_reaction(UnitSystems& u, std::int32_t t, std::int32_t s, std::int32_t level);
// The pending reaction code becomes effects and a state, once per unit turn.
void apply_reaction(UnitSystems& u, std::int32_t unit);
// The ground splash of a shot of s that missed t.
void miss_impact(UnitSystems& u, std::int32_t s, std::int32_t t);
void miss_splash(UnitSystems& u, std::int32_t t, float x, float z, std::int32_t size, std::uint32_t word);

}  // namespace mr
