/*
 * Turns units and moves them over the map, keeping them off blocked ground and apart from each
 * other. turn_and_aim settles the heading, chooses the vertical offset of floating types, calls
 * move_step if there is any speed, and then steps the height. move_step tests the next point with
 * ground_blocked; if it is taken, the unit slides along one or both axes, and yield_rule and
 * sidestep_direction decide which of two units is ordered aside. separate_units and
 * push_out_of_blocked_ground correct positions that are already bad. The unit records carry all
 * results between these steps, so positions must be written before heights are looked up.
 */
#include "game/mission/units/unit_movement.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace mr {

namespace {

using namespace unit_field;

using unit_angle::kHalfPi;
using unit_angle::kPi;
using unit_angle::kRadiansPerDegree;
using unit_angle::kSixteenthPi;
constexpr float kSixtyDegrees = 1.0471976f;

// Terrain layers.
constexpr std::int32_t kHeightLayer = 0;
constexpr std::int32_t kBlockLayer = 2;
constexpr std::int32_t kKindLayer = 4;

// Both kinds count as blocked whatever the block bits say.
bool impassable_ground(std::uint8_t kind) { return kind == 15 || kind == 16; }

// The product is formed in double and narrowed once, so 90 degrees gives 1.5707964.
float radians_of(float degrees) { return ee_d2f(ee_dmul(degrees, kRadiansPerDegree)); }

bool with_model(const UnitRecord& r) { return r.u32(kBodyInstance) != 0; }
bool has_partner(const UnitRecord& r) { return r.s16(kPartner) >= 0; }
// A unit that is slowing down, or has a target speed but has not started, counts as moving.
bool in_motion(const UnitRecord& r) { return ee_add(r.f32(kTargetSpeed), r.f32(kSpeed)) != 0.0f; }

bool no_overlap(const UnitSystems& u, std::int32_t unit) {
    return (type_flags(u, unit) & type_param::kNoOverlap) != 0;
}
bool different_sides(std::int32_t a, std::int32_t b) { return player_side_unit(a) != player_side_target(b); }

// The weapon's class (weapon type word low nibble), -1 without a weapon.
std::int32_t weapon_class(const UnitSystems& u, const UnitRecord& r) {
    const std::int16_t weapon = r.s16(kWeapon);
    if (weapon < 0) return -1;
    return static_cast<std::int32_t>(weapon_params(u, weapon).read32(weapon_param::kTypeWord) & 0xFu);
}

void set_ground_y(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    r.set<float>(kY, unit_ground_height(u, unit, r.f32(kX), r.f32(kZ)));
}

// Ten units toward the map's centre.
void step_to_centre(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    const WorldTerrain& t = u.world->terrain;
    // The map is 100 units wide per step of width, so half of it is width * 50: a width of 4 puts
    // the centre at 200.
    const float cx = static_cast<float>(t.width * 50);
    const float cz = static_cast<float>(t.depth * 50);
    const float h = heading_between(r.f32(kZ), r.f32(kX), r.f32(kYaw), cz, cx);
    float a, b;
    // The first result is the part along Z and the second the part along X, both scaled by the
    // length passed in. The other calls in these functions rely on the same order.
    ee_sincos(h, 10.0f, a, b);
    r.set<float>(kX, ee_add(r.f32(kX), b));
    r.set<float>(kZ, ee_add(r.f32(kZ), a));
}

}  // namespace

// Turns degrees per frame into radians for this turn: a rate of 2 with a frame delta of 1 gives
// about 0.0349.
float turn_rate_scaled(const UnitSystems& u, const EeRecordRef& params) {
    const double per_frame = ee_dmul(params.read_float(type_param::kAttitudeRate), kRadiansPerDegree);
    return ee_d2f(ee_dmul(per_frame, static_cast<double>(u.frame_delta_float)));
}

// Looks up one byte per 10 by 10 unit cell, row by row along Z after a 16-byte header. With width
// 4, x = 125 and z = 37 the cell is column 12, row 3, at 16 + 12 + 40 * 3 = 148. A layer that is
// not loaded throws.
std::uint8_t terrain_cell(const UnitSystems& u, std::int32_t layer, float x, float z) {
    const WorldTerrain& t = u.world->terrain;
    const TerrainLayer* l = t.find_layer(layer);
    if (l == nullptr) throw std::runtime_error("terrain layer not loaded");
    // Points off the map read the nearest edge cell.
    const std::int32_t ix = std::clamp(f2i_sat(x), 0, t.width * 100 - 1);
    const std::int32_t iz = std::clamp(f2i_sat(z), 0, t.depth * 100 - 1);
    const std::size_t at = 16 + static_cast<std::size_t>(ix / 10) +
                           static_cast<std::size_t>(t.width) * 10 * static_cast<std::size_t>(iz / 10);
    return l->image.at(at);
}

// Spreads the byte range 0..255 over the lowest to highest height. With heights 0 and 510 one unit
// is 0.5 steps, so byte 100 gives 200.
float map_height(UnitSystems& u, float x, float z) {
    const WorldTerrain& t = u.world->terrain;
    const float span = static_cast<float>(t.highest_height - t.lowest_height);
    const float per_step = ee_div(255.0f, span);
    const float byte = static_cast<float>(terrain_cell(u, kHeightLayer, x, z));
    return ee_add(ee_div(byte, per_step), static_cast<float>(t.lowest_height));
}

// Returns 0 for a free point, the odd kind value or 1 for blocked ground, and a negative value
// when a unit is in the way. Unit 5 is packed as 0x80050000, and callers get it back with (r >>
// 16) & 0x7FFF. Ground is tested first, so a unit is reported only on ground that is free.
std::int32_t ground_blocked(UnitSystems& u, float x, float z, std::int32_t unit, std::int32_t by_kind) {
    const UnitRecord& r = unit_at(u, unit);
    const std::uint32_t kind =
        (by_kind == 1 || with_model(r)) ? u.sim->ground_kind(x, z) : terrain_cell(u, kBlockLayer, x, z);
    if ((kind & 1u) != 0) return static_cast<std::int32_t>(kind);
    if (impassable_ground(terrain_cell(u, kKindLayer, x, z))) return 1;
    // Such a unit neither blocks others nor is blocked by them; the loop applies the same test to
    // the other side.
    if (no_overlap(u, unit) || has_partner(r)) return 0;
    for (std::int32_t i = 0; i < u.world->unit_count; ++i) {
        if (i == unit) continue;
        const UnitRecord& o = unit_at(u, i);
        if (o.s16(kState) <= 0 || o.s8(kHitPoints) <= 0 || no_overlap(u, i) || has_partner(o)) continue;
        const float radius = different_sides(unit, i) ? 10.0f : 7.5f;
        // A positive result means the point lies inside the radius. The first match by index is
        // returned, which need not be the nearest.
        if (compare_distance_int(x, z, o.f32(kX), o.f32(kZ), radius) > 0.0f)
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(i | 0x8000) << 16);
    }
    return 0;
}

// Decides who gives way: 1 means the other unit moves, -1 means this one does, 0 means neither is
// sent. Units of different sides and the focused unit are never sent away.
std::int32_t yield_rule(UnitSystems& u, std::int32_t unit, std::int32_t other) {
    if (other < 0 || other >= u.world->unit_count || different_sides(unit, other) || other == u.focused_unit)
        return 0;
    if (unit == u.focused_unit) return 1;
    const bool mine = bit64(unit_at(u, unit), kFlagsA, 35);
    const bool theirs = bit64(unit_at(u, other), kFlagsA, 35);
    // The unit with flag A bit 35 keeps its place when only one of the two has it.
    if (mine && !theirs) return 1;
    if (theirs && !mine) return -1;
    // When the other is moving too, the lower index wins: unit 2 meeting 5 gets 1, while 5 meeting
    // 2 gets 0, so they do not send each other away.
    if (unit_at(u, other).f32(kTargetSpeed) != 0.0f) return unit < other ? 1 : 0;
    return 1;
}

// True means the point is not usable. A unit in motion is ignored, as it will leave, and a
// standing one counts only if yield_rule would not make it move.
bool probe_point(UnitSystems& u, std::int32_t unit, float x, float z) {
    const std::int32_t r = ground_blocked(u, x, z, unit, 1);
    if (r >= 0) return r != 0;
    const std::int32_t other = (r >> 16) & 0x7FFF;
    if (in_motion(unit_at(u, other))) return false;
    return yield_rule(u, unit, other) != 1;
}

// Finds a displacement that takes the mover away from the obstacle and writes it to dx and dz. If
// every direction tried is blocked, both are zero and the result is false.
bool sidestep_direction(UnitSystems& u, float distance, float& dx, float& dz, std::int32_t obstacle,
                        std::int32_t mover) {
    const UnitRecord& a = unit_at(u, obstacle);
    const UnitRecord& b = unit_at(u, mover);
    // The step length shrinks as the units are further apart: distance 10 with the units 8 apart
    // gives 12.
    const float room =
        ee_sub(ee_add(distance, 10.0f), distance_2d(b.f32(kX), b.f32(kZ), a.f32(kX), a.f32(kZ)));
    const float h = heading_between(a.f32(kZ), a.f32(kX), a.f32(kYaw), b.f32(kZ), b.f32(kX));
    // A moving obstacle is cleared relative to its own heading, a standing one relative to the
    // reverse of the mover's heading.
    const float o = a.f32(kTargetSpeed) != 0.0f ? a.f32(kYaw) : ee_sub(b.f32(kYaw), kPi);
    const float bx = b.f32(kX);
    const float bz = b.f32(kZ);
    const auto free_at = [&](float t) {
        float s1, s2;
        ee_sincos(ee_add(o, t), room, s1, s2);
        // The offset is subtracted from the mover's position, so dx and dz carry the opposite sign
        // of the sine and cosine.
        if (ground_blocked(u, ee_sub(bx, s2), ee_sub(bz, s1), mover, 0) != 0) return false;
        dx = -s2;
        dz = -s1;
        return true;
    };
    // The side depends on where the mover lies from the obstacle. Each side begins at a right
    // angle to the reference heading, tries smaller angles in steps of 11.25 degrees, and only
    // then the angles up to the half turn.
    if (angle_compare(h, o) < 0) {
        for (float t = kHalfPi; t > 0.0f; t = ee_sub(t, kSixteenthPi))
            if (free_at(t)) return true;
        for (float t = kHalfPi; t < kPi; t = ee_add(t, kSixteenthPi))
            if (free_at(t)) return true;
    } else {
        for (float t = -kHalfPi; t < 0.0f; t = ee_add(t, kSixteenthPi))
            if (free_at(t)) return true;
        for (float t = -kHalfPi; t > -kPi; t = ee_sub(t, kSixteenthPi))
            if (free_at(t)) return true;
    }
    dx = 0.0f;
    dz = 0.0f;
    return false;
}

// Pushes the unit out of every other it overlaps. The result tells that an overlap was found, even
// if no free direction turned up and the displacement was zero.
bool separate_units(UnitSystems& u, std::int32_t unit) {
    {
        const UnitRecord& r = unit_at(u, unit);
        if (!with_model(r) || r.s8(kHitPoints) <= 0 || move_class(u, unit) == 3 || no_overlap(u, unit))
            return false;
    }
    // Overlaps are judged from the starting point, while the displacements add up in the record.
    const float x0 = unit_at(u, unit).f32(kX);
    const float z0 = unit_at(u, unit).f32(kZ);
    bool moved = false;
    for (std::int32_t i = 0; i < u.world->unit_count; ++i) {
        if (i == unit) continue;
        const UnitRecord& o = unit_at(u, i);
        if (!with_model(o) || o.s8(kHitPoints) <= 0 || no_overlap(u, i)) continue;
        const float radius = different_sides(unit, i) ? 10.0f : 7.5f;
        if (compare_distance_int(x0, z0, o.f32(kX), o.f32(kZ), radius) <= 0.0f) continue;
        // The extra 0.2 takes the unit just past the radius. With radius 7.5 and distance 5 the
        // gap is 2.7, and sidestep_direction makes that a step of 2.7 + 10 - 5 = 7.7 for the first
        // overlap.
        const float gap = ee_sub(ee_add(0.2f, radius), distance_2d(x0, z0, o.f32(kX), o.f32(kZ)));
        float dx, dz;
        sidestep_direction(u, gap, dx, dz, i, unit);
        UnitRecord& r = unit_at(u, unit);
        r.set<float>(kX, ee_add(r.f32(kX), dx));
        r.set<float>(kZ, ee_add(r.f32(kZ), dz));
        moved = true;
    }
    set_ground_y(u, unit);
    return moved;
}

// Returns 0 if nothing had to be done, 1 after a move, and -1 if the search found no free point
// and the unit was only stepped toward the centre.
std::int32_t push_out_of_blocked_ground(UnitSystems& u, std::int32_t unit) {
    const std::int32_t cls = move_class(u, unit);
    if (cls == 3 || cls == 4 || cls == 5) return 0;
    UnitRecord& r = unit_at(u, unit);
    const float x = r.f32(kX);
    const float z = r.f32(kZ);
    std::uint32_t kind = with_model(r) ? u.sim->ground_kind(x, z) : terrain_cell(u, kBlockLayer, x, z);
    if (u.sim->mission_mode == 5 && impassable_ground(terrain_cell(u, kKindLayer, x, z))) kind |= 1u;
    if ((kind & 3u) == 0) return 0;
    // Bit 1 goes before bit 0: there is no search, just ten units toward the centre per call.
    if ((kind & 2u) != 0) {
        step_to_centre(u, unit);
        set_ground_y(u, unit);
        return 1;
    }
    const float yaw = r.f32(kYaw);
    // Searches rings of radius 0, 10 and so on to 90 around the unit, each in steps of 11.25
    // degrees starting behind it, so the nearest ring with a free point wins. Other units are not
    // considered.
    for (int n = 0; n < 10; ++n) {
        const float radius = static_cast<float>(10 * n);
        for (float t = -kPi; t < kPi; t = ee_add(t, kSixteenthPi)) {
            float a, b;
            ee_sincos(ee_add(yaw, t), radius, a, b);
            const float px = ee_add(x, b);
            const float pz = ee_add(z, a);
            if ((u.sim->ground_kind(px, pz) & 1u) != 0 ||
                impassable_ground(terrain_cell(u, kKindLayer, px, pz)))
                continue;
            UnitRecord& moved = unit_at(u, unit);
            moved.set<float>(kX, px);
            moved.set<float>(kZ, pz);
            // 40 is the limit move_step tests, so a unit in route state 3 that is fully blocked on
            // its next step is flagged at once.
            moved.set<std::int32_t>(kStall, 40);
            set_ground_y(u, unit);
            return 1;
        }
    }
    step_to_centre(u, unit);
    set_ground_y(u, unit);
    return -1;
}

void move_step(UnitSystems& u, std::int32_t unit) {
    const float s = u.frame_delta_float;
    UnitRecord* r = &unit_at(u, unit);
    const EeRecordRef params = type_params(u, unit);
    const float wx = r->f32(kWaypointX);
    const float wz = r->f32(kWaypointZ);
    const float x = r->f32(kX);
    const float z = r->f32(kZ);
    const float h = heading_between(z, x, r->f32(kYaw), wz, wx);

    // Speed.
    const float target = r->f32(kTargetSpeed);
    float speed = r->f32(kSpeed);
    // Bit 32 takes the target speed at once, without acceleration.
    if (bit64(*r, kFlagsB, 32)) {
        speed = target;
    } else {
        const float rate =
            params.read_float(target >= speed ? type_param::kAcceleration : type_param::kDeceleration);
        speed = step_toward(speed, target, rate * s);
    }
    r->set<float>(kSpeed, speed);

    float a, b;
    ee_sincos(h, speed, a, b);
    // Each axis moves by its own share of the speed and heads for the waypoint's coordinate, so
    // the step does not run past it.
    const float nx = step_toward(x, wx, std::fabs(b) * s);
    const float nz = step_toward(z, wz, std::fabs(a) * s);
    // With bit 33 only the speed changes; position, height and surface stay.
    if (bit64(*r, kFlagsB, 33)) return;

    const std::int32_t blocked = ground_blocked(u, nx, nz, unit, 0);
    r = &unit_at(u, unit);
    if (with_model(*r)) {
        const std::int32_t cls = static_cast<std::int32_t>(params.read32(type_param::kMoveClass));
        // Runs for free and blocked points alike, before the move is decided.
        if (cls == 1 || cls == 7) u.sim->routines.damage_map_object(*u.sim, 0);
    }
    if (blocked == 0) {
        r = &unit_at(u, unit);
        r->set<float>(kX, nx);
        r->set<float>(kZ, nz);
        r->set<std::int32_t>(kStall, 0);
    } else {
        // A slide uses the whole step on an axis, not just that axis's share of the speed.
        const float full = speed * s;
        const float ax = step_toward(x, wx, full);
        const float az = step_toward(z, wz, full);
        // An axis along which the heading has no part is not tried.
        const bool x_free = std::fabs(b) > 0.0f && ground_blocked(u, ax, z, unit, 0) == 0;
        const bool z_free = std::fabs(a) > 0.0f && ground_blocked(u, x, az, unit, 0) == 0;
        bool take_x = x_free;
        bool take_z = z_free;
        // Each axis is free alone but the corner is not, so a random bit picks one. If the corner
        // is free as well, both are taken.
        if (x_free && z_free && ground_blocked(u, ax, az, unit, 0) != 0) {
            const bool pick_z = ((u.draw() >> 16) & 1u) != 0;
            take_x = !pick_z;
            take_z = pick_z;
        }
        r = &unit_at(u, unit);
        if (take_x) r->set<float>(kX, ax);
        if (take_z) r->set<float>(kZ, az);
        if (blocked < 0) {
            const std::int32_t other = (blocked >> 16) & 0x7FFF;
            const std::int32_t y = yield_rule(u, unit, other);
            if (y != 0) {
                // The chosen mover is not displaced here; it gets a command to go to the sidestep
                // point, and the other unit is the obstacle to avoid.
                const std::int32_t mover = y == -1 ? unit : other;
                const std::int32_t obstacle = y == -1 ? other : unit;
                float dx, dz;
                sidestep_direction(u, 10.0f, dx, dz, obstacle, mover);
                const UnitRecord& m = unit_at(u, mover);
                const float px = ee_add(m.f32(kX), dx);
                const float pz = ee_add(m.f32(kZ), dz);
                const float heading = heading_between(m.f32(kZ), m.f32(kX), m.f32(kYaw), pz, px);
                set_unit_command(u, px, pz, heading, mover, 4);
            }
        }
        r = &unit_at(u, unit);
        // Counts time only while both axes are blocked in route state 3. With a frame delta of 2
        // the count reaches 40 after 20 such turns and the next one sets bit 40. A free step
        // resets it; a slide leaves it as it is.
        if (r->s16(kRouteState) == 3 && !x_free && !z_free) {
            const std::int32_t stall = r->s32(kStall);
            if (stall >= 40)
                set_bit64(*r, kFlagsA, 40, true);
            else
                r->set<std::int32_t>(kStall, stall + u.frame_delta);
        }
    }
    r = &unit_at(u, unit);
    // While bit 41 is on, the height belongs to the vertical step of turn_and_aim.
    if (!bit64(*r, kFlagsB, 41)) set_ground_y(u, unit);
    std::uint16_t surface;
    std::memcpy(&surface, u.sim->terrain_result.data() + 6, sizeof surface);
    unit_at(u, unit).set<std::uint16_t>(kSurface, surface);
}

void turn_and_aim(UnitSystems& u, std::int32_t unit) {
    const float s = u.frame_delta_float;
    const EeRecordRef params = type_params(u, unit);
    UnitRecord* r = &unit_at(u, unit);

    // 1. Body turn: toward the target while a fire order is on, else toward the body target heading.
    bool faced = false;
    if (r->s16(kLockState) == 2) {
        const UnitRecord& t = unit_at(u, r->s16(kTarget));
        const float o = heading_between(r->f32(kZ), r->f32(kX), r->f32(kYaw), t.f32(kZ), t.f32(kX));
        const std::int32_t cls = weapon_class(u, *r);
        // These weapon classes leave the body heading alone. A unit without a weapon has class -1
        // and does turn.
        const bool turns_body = !(cls == 2 || cls == 3 || cls == 4 || cls == 6 || cls == 7 || cls == 9);
        if ((r->get<std::uint64_t>(kFlagsB) & 3u) != 0 && turns_body) {
            const float target_speed = r->f32(kTargetSpeed);
            // While moving, the body leaves its travel heading only for a target more than 60
            // degrees off: one at 45 is ignored, one at 90 is faced. A standing unit turns unless
            // flag A bit 32 is set.
            const bool face = target_speed != 0.0f
                                  ? std::fabs(angle_delta(o, r->f32(kBodyTarget))) > kSixtyDegrees
                                  : !bit64(*r, kFlagsA, 32);
            if (face) {
                float rate = params.read_float(type_param::kTurnRate);
                if (r->s16(kWeapon) >= 0)
                    rate = rate * weapon_params(u, r->s16(kWeapon)).read_float(weapon_param::kFacingRate);
                const float yaw = angle_step_toward(r->f32(kYaw), o, rate * s);
                // All three headings get the same value, so the ordinary turn does not pull the
                // body back to an old goal.
                r->set<float>(kYaw, yaw);
                r->set<float>(kGoalHeading, yaw);
                r->set<float>(kBodyTarget, yaw);
                faced = true;
            }
        }
    }
    if (!faced)
        r->set<float>(kYaw, angle_step_toward(r->f32(kYaw), r->f32(kBodyTarget), r->f32(kTurnRate) * s));

    // 2. Floating types: attitude and the vertical target offset.
    if ((params.read32(type_param::kFlags) & type_param::kFloats) != 0 && r->s8(kHitPoints) > 0) {
        const float rate = turn_rate_scaled(u, params);
        const auto pitch_to = [&](float goal) {
            r->set<float>(kPitch, step_toward(r->f32(kPitch), goal, rate));
        };
        const auto roll_to = [&](float goal) {
            r->set<float>(kRoll, step_toward(r->f32(kRoll), goal, rate));
        };
        const float high = params.read_float(type_param::kFloatHigh);
        const float low = params.read_float(type_param::kFloatLow);
        float level;
        switch (r->s16(kState)) {
            // State 4 uses half the pitch of state 8: a parameter of 10 degrees gives 5.
            case 4:
                pitch_to(ee_d2f(
                    ee_dmul(ee_dmul(params.read_float(type_param::kPitchMove), kRadiansPerDegree), 0.5)));
                roll_to(0.0f);
                level = high;
                break;
            case 5:
                pitch_to(radians_of(params.read_float(type_param::kPitchBack)));
                roll_to(0.0f);
                level = high;
                break;
            // States 6 and 7 roll to opposite sides and leave the pitch as it was.
            case 6:
                roll_to(-radians_of(params.read_float(type_param::kRollSide)));
                level = high;
                break;
            case 7:
                roll_to(radians_of(params.read_float(type_param::kRollSide)));
                level = high;
                break;
            case 8:
                pitch_to(radians_of(params.read_float(type_param::kPitchMove)));
                roll_to(0.0f);
                level = low;
                break;
            default: {
                pitch_to(0.0f);
                roll_to(0.0f);
                const std::int16_t state = r->s16(kState);
                if (state >= 45 && state <= 47) {
                    level = r->f32(kY);
                } else {
                    // The phase is kept in degrees from 0 to 359, so the sine adds a bob between
                    // -1 and 1.
                    std::int32_t phase = (r->s32(kBobPhase) + u.frame_delta) % 360;
                    if (phase < 0) phase += 360;
                    r->set<std::int32_t>(kBobPhase, phase);
                    const float wave = ee_sinf(radians_of(static_cast<float>(phase)));
                    const float above =
                        ee_sub(r->f32(kY), unit_ground_height(u, unit, r->f32(kX), r->f32(kZ)));
                    r = &unit_at(u, unit);
                    // The present offset is held between low and high before the wave is added.
                    // With low -20, high -8 and wave 1, an offset of -12 gives -11, and -3 gives
                    // -7.
                    level = ee_add(wave, above > high ? high : std::max(low, above));
                }
                break;
            }
        }
        const float h = ee_sub(r->f32(kY), unit_ground_height(u, unit, r->f32(kX), r->f32(kZ)));
        r = &unit_at(u, unit);
        // The sign of the difference selects the speed parameter. Its absolute value is stored
        // because the direction comes from the goal in step 4.
        if (h > level) {
            r->set<float>(kVerticalOffset, level);
            r->set<float>(kVerticalSpeed, std::fabs(params.read_float(type_param::kFallSpeed)));
        } else if (h < level) {
            r->set<float>(kVerticalOffset, level);
            r->set<float>(kVerticalSpeed, std::fabs(params.read_float(type_param::kRiseSpeed)));
        } else {
            r->set<float>(kVerticalSpeed, 0.0f);
        }
        // Turns on step 4 for this turn even if the last one ended it.
        set_bit64(*r, kFlagsB, 41, true);
    }

    // 3. Movement.
    if (ee_add(r->f32(kTargetSpeed), r->f32(kSpeed)) != 0.0f) move_step(u, unit);

    // 4. Vertical motion.
    r = &unit_at(u, unit);
    // Worked out afresh each turn and set below only when the goal is numerically at or beyond the
    // new Y.
    set_bit64(*r, kFlagsB, 48, false);
    if (bit64(*r, kFlagsB, 41)) {
        // Looked up after move_step, so the goal follows the ground under the new position.
        const float g = unit_ground_height(u, unit, r->f32(kX), r->f32(kZ));
        r = &unit_at(u, unit);
        const float offset = r->f32(kVerticalOffset);
        const float goal = ee_add(offset, g);
        const float y = step_toward(r->f32(kY), goal, r->f32(kVerticalSpeed) * s);
        r->set<float>(kY, y);
        if (goal >= y) set_bit64(*r, kFlagsB, 48, true);
        // A negative offset keeps the motion running, which is how a unit stays off the ground.
        // With ground 100 and offset -20 the Y goes to 80 and holds; with offset 0 it returns, and
        // reaching 100 ends the motion and snaps Y to the ground.
        if (offset >= 0.0f && y >= g) {
            set_bit64(*r, kFlagsB, 41, false);
            r->set<float>(kVerticalOffset, 0.0f);
            r->set<float>(kY, g);
            r->set<float>(kVerticalSpeed, 0.0f);
        }
    } else {
        // Without vertical motion both values are held at zero, so nothing is left over when bit
        // 41 is next set.
        r->set<float>(kVerticalOffset, 0.0f);
        r->set<float>(kVerticalSpeed, 0.0f);
    }
}

}  // namespace mr
