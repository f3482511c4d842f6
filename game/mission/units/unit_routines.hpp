#pragma once
// The unit routines that every action-state handler shares: orders, goals and states, the type
// tables, motions, appearance scale and the destroyed check. Each works on one unit of the World
// through a UnitSystems view; unit indices outside the World's vectors are std::out_of_range.
//
// Type data (type entries, parameter blocks, remap tables, skill words) is read from the mission's
// read-only image, never through the copy-on-write pages.

#include "game/machine/sim_memory.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <cstdint>

namespace mr {

UnitRecord& unit_at(UnitSystems& u, std::int32_t unit);
CommandRecord& command_at(UnitSystems& u, std::int32_t unit);

// The unit's orders from its CommandRecord, at the start of its turn.
void unit_orders(UnitSystems& u, std::int32_t unit);
// Action state := the command's order kind, sub-state 0, then take_command_goal.
void adopt_command(UnitSystems& u, std::int32_t unit);
// Goal point and heading from the command; order kind := -1; flag A bit 40 cleared.
void take_command_goal(UnitSystems& u, std::int32_t unit);
void enter_state(UnitSystems& u, std::int32_t unit, std::int16_t state);
// Goal heading and body target heading := yaw, then the state.
void enter_state_facing(UnitSystems& u, std::int32_t unit, std::int16_t state);
// Goal point := the unit's position.
void hold_position(UnitSystems& u, std::int32_t unit);
// Writes order kind, goal point (12.4 fixed point) and heading (whole degrees, -180..179) unless
// order kind 1 is pending.
void set_unit_command(UnitSystems& u, float x, float z, float heading, std::int32_t unit, std::int16_t kind);

// The parameter block of the unit's type, of weapon type w, and the unit's type entry address.
EeRecordRef type_params(const UnitSystems& u, std::int32_t unit);
EeRecordRef weapon_params(const UnitSystems& u, std::int32_t weapon);
// The parameter block of the unit's weapon (its row at +0x2E).
EeRecordRef unit_weapon(UnitSystems& u, std::int32_t unit);
std::uint32_t unit_type_entry(const UnitSystems& u, std::int32_t unit);
// The type's flag word (+0x74) and movement class (+0x64).
std::uint32_t type_flags(const UnitSystems& u, std::int32_t unit);
std::int32_t move_class(const UnitSystems& u, std::int32_t unit);

// The double at an EE address of the read-only image (low word first); "EE read out of range" when
// either word lies outside the image.
double image_read64(const UnitSystems& u, std::uint32_t address);

// Ground height under (x, z): the terrain query with a model, the height layer without.
float unit_ground_height(UnitSystems& u, std::int32_t unit, float x, float z);
// Eases the appearance scale toward the type's goal (flag A bits 48..49) or toward 1.0.
void ease_scale(UnitSystems& u, std::int32_t unit);
// A type motion number through the type's remap table (when its flag word is negative).
std::int32_t motion_id(const UnitSystems& u, std::int32_t unit, std::int32_t id);
// Starts the first motion on the body instance (with a model) and sets the next motion; false when
// the start failed.
bool set_motion(UnitSystems& u, std::int32_t unit, std::int32_t first, std::int32_t next);
// Bit 8 of the body instance's u16 at +0x6C; false without a model.
bool motion_busy(UnitSystems& u, std::int32_t unit);
// With no hit points: reaction code 2 (3 when the unit dies the other way) and true.
bool check_destroyed(UnitSystems& u, std::int32_t unit);
// The same after clearing flag B bits 32, 35, 36, 44 and easing the scale.
bool check_destroyed_clearing(UnitSystems& u, std::int32_t unit);

}  // namespace mr
