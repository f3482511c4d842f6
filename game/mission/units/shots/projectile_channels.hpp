#pragma once
// The projectile channels: three tables of 368-byte ShotChannel records in EE, one record per unit
// (table 0 the unit's own weapon, table 1 its cannon and lobbed rounds, table 2 the support
// strikes of its squad), stepped once per tick in table and record order. A record is idle (state
// 0) until a request writes its state, target and sub-state; it returns to 0 by resolution, impact
// or its end sub-states. A record whose target index is invalid stays busy and is reported every
// tick.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace shot_ee {
inline constexpr std::uint32_t kHitRadii = 0x3101E8;        // s32 per projectile type
inline constexpr std::uint32_t kCannonSpeed = 0x3A7500;     // f32 of the third cannon kind
inline constexpr std::uint32_t kCannonPitchRate = 0x3A7504;  // f32
inline constexpr std::uint32_t kCannonHeadingRate = 0x3A7508;  // f32
inline constexpr std::uint32_t kMissedPitch = 0x3A74D8;     // f32 pitch goal of a missed missile
}  // namespace shot_ee

// A ModelInstance's word of its bone positions (16 bytes a bone: x, y, z, w).
inline constexpr std::uint32_t kInstanceBoneVectors = 0x28;

// Field access of a record at an EE address through the unit code's copy-on-write view.
inline float shot_float(UnitSystems& u, std::uint32_t record, std::uint32_t field) {
    return u.mem.read_float(record + field);
}
inline void set_shot_float(UnitSystems& u, std::uint32_t record, std::uint32_t field, float v) {
    u.mem.write_float(record + field, v);
}
inline std::int16_t shot16(UnitSystems& u, std::uint32_t record, std::uint32_t field) {
    return static_cast<std::int16_t>(u.mem.read16(record + field));
}
inline void set_shot16(UnitSystems& u, std::uint32_t record, std::uint32_t field, std::int32_t v) {
    u.mem.write16(record + field, static_cast<std::uint16_t>(v));
}

// EE address of record i of table k (0..2).
std::uint32_t shot_record(const UnitSystems& u, std::int32_t table, std::int32_t record);

// The body of the shot stage: the unit timers, every busy record of the three tables, the chain.
void projectile_channels(UnitSystems& u);
// The unit's weapon into its table-0 record: 1 written, -1 no weapon kind or busy.
std::int32_t fire_request(UnitSystems& u, std::int32_t unit, std::int32_t target);
// The unit's cannon (kinds 0..2) into its table-1 record: 1 written, -1 no cannon target or busy.
std::int32_t cannon_request(UnitSystems& u, std::int32_t unit, std::int32_t kind);
// A direct or area shot of s at t, resolved at once.
void resolve_launch(UnitSystems& u, std::int32_t s, std::int32_t t, std::int32_t reaction);
void shell_step(UnitSystems& u, std::int32_t table, std::int32_t record);
void missile_step(UnitSystems& u, std::int32_t table, std::int32_t record);
void cannon_round_step(UnitSystems& u, std::int32_t table, std::int32_t record);
// The move along pitch and heading by speed x frame step; flight_step first spends the range budget.
void flight_step(UnitSystems& u, std::uint32_t record);
void missile_flight_step(UnitSystems& u, std::uint32_t record);
// The mean of the weapon's muzzle bone positions (console division: no NaN for no bones).
void muzzle_point(UnitSystems& u, std::int32_t unit, float& x, float& y, float& z);
// The lowest ground sampled every 10 units along the segment (at most 101 steps).
float path_ground_min(UnitSystems& u, float x1, float z1, float x2, float z2);
// Impact effects of a shell or cannon round; the record idle.
void shot_impact(UnitSystems& u, std::uint32_t record);
// The missile's impact: glare, side blast, camera shake and sound, then end_support_shot.
void missile_impact(UnitSystems& u, std::int32_t table, std::int32_t record);
// The record idle; when the squad's six support records are idle, its strike items are ready.
void end_support_shot(UnitSystems& u, std::int32_t table, std::int32_t record);
// The squads' items through a fresh view of the Simulation.
void set_squad_item(UnitSystems& u, std::int32_t squad, std::int32_t kind, std::int32_t state);
void use_squad_item(UnitSystems& u, std::int32_t squad, std::int32_t kind);

}  // namespace mr
