/*
 * Shared helpers of the unit code: they look up records and table entries, pass orders from the
 * command record to the unit, change states and motions, and test for destruction. An order is
 * written in fixed point and whole degrees by set_unit_command, and stays pending until
 * adopt_command or take_command_goal turns it into the unit's goal and marks it as used. Table
 * data is reached through a type or weapon index, an entry and then its parameter block.
 */
#include "game/mission/units/unit_routines.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/shots/damage.hpp"

#include <bit>

namespace mr {

namespace {

using namespace unit_field;
using unit_angle::kRadiansPerDegree;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Bit 8 of the body instance's u16 at +0x6C: its motion is still running.
constexpr std::uint32_t kInstanceMotionWord = 0x6C;

}  // namespace

// An index outside the list throws std::out_of_range, and so does command_at.
UnitRecord& unit_at(UnitSystems& u, std::int32_t unit) {
    return u.world->units.at(static_cast<std::size_t>(unit));
}
CommandRecord& command_at(UnitSystems& u, std::int32_t unit) {
    return u.world->commands.at(static_cast<std::size_t>(unit));
}

void take_command_goal(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    CommandRecord& c = command_at(u, unit);
    // Goals arrive in sixteenths of a unit, so 1600 stands for 100.0.
    r.set<float>(kGoalX, static_cast<float>(c.s32(command_field::kGoalX)) / 16.0f);
    r.set<float>(kGoalZ, static_cast<float>(c.s32(command_field::kGoalZ)) / 16.0f);
    const float degrees = static_cast<float>(c.s16(command_field::kHeading));
    r.set<float>(kGoalHeading, wrap_angle(ee_d2f(ee_dmul(degrees, kRadiansPerDegree))));
    // Marks the order as taken. A caller that needs the order kind must read it before this, as
    // adopt_command does.
    c.set<std::int16_t>(command_field::kOrderKind, -1);
    set_bit64(r, kFlagsA, 40, false);
}

void adopt_command(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    r.set<std::int16_t>(kState, command_at(u, unit).s16(command_field::kOrderKind));
    r.set<std::int16_t>(kSubState, 0);
    take_command_goal(u, unit);
}

void enter_state(UnitSystems& u, std::int32_t unit, std::int16_t state) {
    UnitRecord& r = unit_at(u, unit);
    r.set<std::int16_t>(kState, state);
    r.set<std::int16_t>(kSubState, 0);
}

// Making the current yaw both the goal heading and the body target drops any turn that was still
// wanted.
void enter_state_facing(UnitSystems& u, std::int32_t unit, std::int16_t state) {
    UnitRecord& r = unit_at(u, unit);
    const float yaw = r.f32(kYaw);
    r.set<float>(kGoalHeading, yaw);
    r.set<float>(kBodyTarget, yaw);
    r.set<std::int16_t>(kSubState, 0);
    r.set<std::int16_t>(kState, state);
}

void hold_position(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    r.set<float>(kGoalX, r.f32(kX));
    r.set<float>(kGoalZ, r.f32(kZ));
}

void set_unit_command(UnitSystems& u, float x, float z, float heading, std::int32_t unit, std::int16_t kind) {
    CommandRecord& c = command_at(u, unit);
    // A pending order of kind 1 is not replaced; the new one is dropped without notice to the
    // caller.
    if (c.s16(command_field::kOrderKind) == 1) return;
    c.set<std::int16_t>(command_field::kOrderKind, kind);
    c.set<std::int32_t>(command_field::kGoalX, f2i_fixed4(x));
    c.set<std::int32_t>(command_field::kGoalZ, f2i_fixed4(z));
    // Brings the heading into -180 to 179 degrees. 4.0 radians is 229 degrees and is stored as
    // -131. Only one full turn is corrected, so the heading must not be further out than that.
    std::int32_t degrees = d2i_sat(ee_dmul(heading, kDegreesPerRadian));
    if (degrees >= 180)
        degrees -= 360;
    else if (degrees < -180)
        degrees += 360;
    c.set<std::int16_t>(command_field::kHeading, static_cast<std::int16_t>(degrees));
}

void Simulation::set_unit_command(float x, float z, float heading, std::int32_t unit, std::int16_t kind) {
    const EeFpuScope fpu;
    UnitSystems units(*this);
    // The qualifier is needed because the member function hides the free function of the same
    // name.
    mr::set_unit_command(units, x, z, heading, unit, kind);
}

std::uint32_t unit_type_entry(const UnitSystems& u, std::int32_t unit) {
    const auto type =
        static_cast<std::uint32_t>(u.world->units.at(static_cast<std::size_t>(unit)).s16(kType));
    return u.sim->start_tables[0] + type * type_entry::kSize;
}

EeRecordRef type_params(const UnitSystems& u, std::int32_t unit) {
    return EeRecordRef{u.ram, u.ram->read32(unit_type_entry(u, unit) + type_entry::kParameters)};
}

// The index is not checked. Callers must rule out a negative weapon first, as reload_timers and
// resupply do, or the address falls before the table.
EeRecordRef weapon_params(const UnitSystems& u, std::int32_t weapon) {
    const std::uint32_t entry =
        u.sim->start_tables[1] + static_cast<std::uint32_t>(weapon) * type_entry::kSize;
    return EeRecordRef{u.ram, u.ram->read32(entry + type_entry::kParameters)};
}

EeRecordRef unit_weapon(UnitSystems& u, std::int32_t unit) { return weapon_params(u, unit_at(u, unit).s16(kWeapon)); }

std::uint32_t type_flags(const UnitSystems& u, std::int32_t unit) {
    return type_params(u, unit).read32(type_param::kFlags);
}

std::int32_t move_class(const UnitSystems& u, std::int32_t unit) {
    return static_cast<std::int32_t>(type_params(u, unit).read32(type_param::kMoveClass));
}

// Joins two 32-bit words, the low one first, and reinterprets the bits as a double.
double image_read64(const UnitSystems& u, std::uint32_t address) {
    const std::uint64_t low = u.ram->read32(address);
    const std::uint64_t high = u.ram->read32(address + 4);
    return std::bit_cast<double>(high << 32 | low);
}

// Units with a body instance stand on the simulation's ground; those without one use the height
// layer of the map.
float unit_ground_height(UnitSystems& u, std::int32_t unit, float x, float z) {
    if (unit_at(u, unit).u32(kBodyInstance) != 0) return u.sim->ground_height(x, z);
    return map_height(u, x, z);
}

void ease_scale(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    const float scale = r.f32(kScale);
    // While bit 48 or 49 is set, the scale moves toward the type's goal by 0.01 times the frame
    // delta. Otherwise it returns to 1 at five times that rate. A scale of zero or less jumps to 2
    // first and then shrinks, which takes about 20 turns at a frame delta of 1.
    if (((r.get<std::uint64_t>(kFlagsA) >> 48) & 3u) != 0) {
        const float goal = type_params(u, unit).read_float(type_param::kScaleGoal);
        r.set<float>(kScale, step_toward(scale, goal, 0.01f * u.frame_delta_float));
    } else if (scale == 1.0f) {
        return;
    } else if (scale <= 0.0f) {
        r.set<float>(kScale, 2.0f);
    } else {
        r.set<float>(kScale, step_toward(scale, 1.0f, 0.05f * u.frame_delta_float));
    }
}

std::int32_t motion_id(const UnitSystems& u, std::int32_t unit, std::int32_t id) {
    if (id < 0) return id;
    // Read as signed, the flags are negative when bit 31 is set, and only then does the type have
    // a table that replaces motion ids. Negative ids pass through unchanged.
    if (static_cast<std::int32_t>(type_params(u, unit).read32(type_param::kFlags)) >= 0) return id;
    const std::uint32_t remap = u.ram->read32(unit_type_entry(u, unit) + type_entry::kMotionRemap);
    return static_cast<std::int32_t>(u.ram->read32(remap + 4 * static_cast<std::uint32_t>(id)));
}

bool set_motion(UnitSystems& u, std::int32_t unit, std::int32_t first, std::int32_t next) {
    const std::int32_t f = motion_id(u, unit, first);
    const std::int32_t n = motion_id(u, unit, next);
    const std::uint32_t instance = unit_at(u, unit).u32(kBodyInstance);
    // If the start is refused, the following motion keeps its old value. Without a body instance
    // nothing is started, but the following motion is still recorded.
    if (instance != 0 && u.sim->routines.start_motion(*u.sim, unit, instance, f) == 0) return false;
    // Without a following motion, the first one is entered again as the next.
    unit_at(u, unit).set<std::int32_t>(kNextMotion, n < 0 ? f : n);
    return true;
}

bool motion_busy(UnitSystems& u, std::int32_t unit) {
    const std::uint32_t instance = unit_at(u, unit).u32(kBodyInstance);
    if (instance == 0) return false;
    return (u.mem.read16(instance + kInstanceMotionWord) & 0x100u) != 0;
}

bool check_destroyed(UnitSystems& u, std::int32_t unit) {
    if (unit_at(u, unit).s8(kHitPoints) > 0) return false;
    const bool other_way = dies_alternate(u, unit);
    // The reaction is written again on every call while the hit points are at zero or below.
    unit_at(u, unit).set<std::int16_t>(kReaction, static_cast<std::int16_t>(other_way ? 3 : 2));
    return true;
}

// The flags are cleared and the scale is eased even when the unit turns out to be alive.
bool check_destroyed_clearing(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    for (int bit : {32, 35, 36, 44}) set_bit64(r, kFlagsB, bit, false);
    ease_scale(u, unit);
    return check_destroyed(u, unit);
}

}  // namespace mr
