/*
 * Decides whether a shooter may fire at a target, running the plain flag and distance tests before
 * the costly walk over the terrain. fire_check does the whole decision and can_fire keeps only its
 * yes or no, while line_of_fire goes straight to the sight part. Both sight tests end in los_walk,
 * whose start and end heights come from unit_point_height. The weapon range from the group record
 * limits the distance and also the length of the walk.
 */
#include "game/mission/units/fire_check.hpp"

#include "game/mission/effects/model_instances.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <cmath>
#include <stdexcept>

namespace mr {

namespace {

using namespace unit_field;

constexpr std::string_view kKindText = "FUN_00198be8 kind > 5";

// The point table offset of each kind's bone index (kind 3 is the weapon's, read elsewhere).
constexpr std::uint32_t kPointOffset[6] = {0x04, 0x00, 0x0C, 0, 0x08, 0x2C};

float aim_offset(UnitSystems& u, std::int32_t target) {
    return type_params(u, target).read_float(type_param::kAimOffset);
}

// Stands in when there is no body model, no weapon or a negative bone index. Kinds 0 and 4 share
// the low height, and 2, 3 and 5 share the high one.
float fallback_height(UnitSystems& u, std::int32_t unit, std::int32_t kind) {
    const float y = unit_at(u, unit).f32(kY);
    const EeRecordRef p = type_params(u, unit);
    switch (kind) {
        case 0:
        case 4:
            return y + p.read_float(type_param::kLowHeight);
        case 1:
            return y + p.read_float(type_param::kEyeHeight);
        default:
            return y + p.read_float(type_param::kHighHeight);
    }
}

float bone_height(UnitSystems& u, std::uint32_t instance, std::int32_t bone) {
    const std::uint32_t bones = u.mem.read32(instance + kInstanceVectors);
    // Each bone takes a 16-byte vector with y at offset 4, so the height of bone 3 is read at 52.
    return u.mem.read_float(bones + 16u * static_cast<std::uint32_t>(bone) + 4u);
}

bool sight_walk(UnitSystems& u, std::int32_t shooter, std::int32_t target, float range) {
    const UnitRecord& s = unit_at(u, shooter);
    const UnitRecord& t = unit_at(u, target);
    const float offset = aim_offset(u, target);
    // The target's offset is added to both ends, which shifts the sight line up or down without
    // tilting it.
    const float eye = unit_point_height(u, shooter, 1) + offset;
    const float aim = unit_point_height(u, target, 4) + offset;
    return los_walk(u, s.f32(kX), eye, s.f32(kZ), t.f32(kX), aim, t.f32(kZ), range,
                    los_pass_allowed(u, target) ? 1 : 0);
}

}  // namespace

GroupRecord& group_record(UnitSystems& u, std::int32_t group) {
    if (group < 0 || static_cast<std::size_t>(group) >= u.world->groups.size())
        throw std::runtime_error("unit +0x1D4 group index outside the group array");
    return u.world->groups[static_cast<std::size_t>(group)];
}

bool fires_without_sight(std::uint32_t weapon_word) {
    // The nibble test ignores the higher bits, but the range test uses the whole word: 0x139
    // passes by its 9, while 0x130 does not pass.
    return (weapon_word & 0xFu) == 9u || (weapon_word >= 0x30u && weapon_word <= 0x3Fu);
}

FireCheck fire_check(UnitSystems& u, std::int32_t shooter, std::int32_t group, std::int32_t target,
                     std::uint32_t weapon_word) {
    UnitRecord& s = unit_at(u, shooter);
    // Cleared first and set again only after the side, hit point and detection tests. A target
    // refused for range or sight therefore still stays recorded.
    s.set<std::int16_t>(kCheckedTarget, -1);
    if (bit64(s, kFlagsB, 36)) return {false, "own flag f90.36 set"};
    if (target < 0 || target == shooter) return {false, "no target"};
    // Refuses when both sides of the comparison agree: a group below 8 can't fire at a player-side
    // target, nor a group from 8 up at any other.
    if ((group < 8) == player_side_target(target)) return {false, "same side"};
    if (s.s8(kHitPoints) <= 0) return {false, "own hp <= 0"};
    // Targets from 9 up carry one detection bit of their own. For targets 0 to 8 the shooter holds
    // one awareness byte per squad, so target 7 is looked up in byte 2.
    if (target >= 9) {
        if (!bit64(unit_at(u, target), kFlagsB, 9)) return {false, "target not detected (f90.9 clear)"};
    } else if (s.u8(kAwareness + static_cast<std::size_t>(target / 3)) < 2) {
        return {false, "player squad not yet known (aware < 2)"};
    }
    s.set<std::int16_t>(kCheckedTarget, static_cast<std::int16_t>(target));
    const UnitRecord& t = unit_at(u, target);
    const float dx = s.f32(kX) - t.f32(kX);
    const float dy = s.f32(kY) - t.f32(kY);
    const float dz = s.f32(kZ) - t.f32(kZ);
    const float distance = eefp::sqrtss(dx * dx + dy * dy + dz * dz);
    const float range = group_record(u, group).f32(group_field::kLockRange);
    if (distance > range) return {false, "out of weapon range"};
    // Placed after the range test, so these weapons skip the walk but not the distance limit.
    if (fires_without_sight(weapon_word)) return {true, "weapon needs no line of sight"};
    if (sight_walk(u, shooter, target, range)) return {true, "line of sight clear"};
    return {false, "line of sight blocked by terrain"};
}

bool can_fire(UnitSystems& u, std::int32_t shooter, std::int32_t group, std::int32_t target,
              std::uint32_t weapon_word) {
    return fire_check(u, shooter, group, target, weapon_word).ok;
}

bool line_of_fire(UnitSystems& u, std::int32_t shooter, std::int32_t group, std::int32_t target,
                  std::uint32_t weapon_word) {
    if (fires_without_sight(weapon_word)) return true;
    const float range = group_record(u, group).f32(group_field::kLockRange);
    return sight_walk(u, shooter, target, range);
}

float unit_point_height(UnitSystems& u, std::int32_t unit, std::int32_t kind) {
    if (kind < 0 || kind > 5) {
        u.sim->report_not_ported(kKindText, unit);
        return 0.0f;
    }
    const UnitRecord& r = unit_at(u, unit);
    const std::uint32_t body = r.u32(kBodyInstance);
    if (body != 0) {
        // Kind 3 takes its bone from the weapon's type entry, the other kinds from the unit's own.
        // A negative bone index falls through to the fixed heights.
        if (kind != 3) {
            const std::uint32_t table = u.ram->read32(unit_type_entry(u, unit) + type_entry::kPoints);
            const auto bone = static_cast<std::int32_t>(u.ram->read32(table + kPointOffset[kind]));
            if (bone >= 0) return bone_height(u, body, bone);
        } else if (r.s16(kWeapon) >= 0) {
            const std::uint32_t entry =
                u.sim->start_tables[1] + static_cast<std::uint32_t>(r.s16(kWeapon)) * type_entry::kSize;
            const std::uint32_t table = u.ram->read32(entry + type_entry::kPoints);
            const auto bone = static_cast<std::int32_t>(u.ram->read32(table));
            const std::uint32_t weapon = r.u32(kWeaponInstance);
            // A weapon without its own model instance has its bone looked up in the body's model.
            if (bone >= 0) return bone_height(u, weapon != 0 ? weapon : body, bone);
        }
    }
    return fallback_height(u, unit, kind);
}

bool los_walk(UnitSystems& u, float fx, float fy, float fz, float tx, float ty, float tz, float range,
              std::int32_t passes) {
    // The remaining length falls by 10 per step. A range of 300 allows samples from 300 down to 0,
    // 31 in all, before the walk gives up.
    float d = std::fabs(range);
    const float heading = heading_between(fx, fz, 0.0f, tx, tz);
    float a = 0.0f;
    float b = 0.0f;
    ee_sincos(heading, 10.0f, a, b);
    // The signs can go because step_toward is given the goal as well as the step size.
    float sx = std::fabs(a);
    float sz = std::fabs(b);
    const float tenths = d / 10.0f;
    // The climb is spread over the full range, not the real distance: 60 units of height over a
    // range of 300 give 2 per step. For a near target x and z arrive first, and the walk goes on
    // vertically above or below it.
    float sy = (tenths == 0.0f || fy == ty) ? 0.0f : std::fabs(fy - ty) / tenths;
    const float minimum = u.ram->read_float(fire_ee::kMinimumStep);
    // Arrival needs exact equality on all three axes, so an axis with a step of zero could stay
    // short of its goal until the length runs out.
    if (sx < minimum) sx = minimum;
    if (sy < minimum) sy = minimum;
    if (sz < minimum) sz = minimum;
    float x = fx;
    float y = fy;
    float z = fz;
    bool was_under = false;
    for (;;) {
        if (x == tx && y == ty && z == tz) return true;
        if (d < 0.0f) return false;
        const bool under = u.sim->terrain_query(x, y, z, 0.0f, false, true);
        // Only entering the ground is tested against the passes; a run under it that has begun may
        // go on.
        if (under && !was_under && passes <= 0) return false;
        if (under) {
            was_under = true;
        } else {
            // A pass is used up on coming out again. With one pass, the first run under the ground
            // is allowed and the next one ends the walk.
            if (was_under) --passes;
            was_under = false;
        }
        x = step_toward(x, tx, sx);
        y = step_toward(y, ty, sy);
        z = step_toward(z, tz, sz);
        d -= 10.0f;
    }
}

bool los_pass_allowed(UnitSystems& u, std::int32_t unit) {
    const std::int32_t c = move_class(u, unit);
    return c == 3 || c == 4;
}

}  // namespace mr
