/*
 * Lobbed rounds are carried here from launch through flight and burst to their effect on nearby
 * units. A launch claims the firing unit's record in shot table 1, and aiming fills in its start
 * point, angles, aim point and path budget. The step function then moves that record through its
 * sub-states: flight, burst, and a timed phase that applies the blast on each call until the timer
 * runs out. kState both marks the record as busy and tells the kinds apart (3, 4 or 5), so the
 * item handling and the blast depend on it staying set until the end.
 */
#include "game/mission/units/shots/lobbed_rounds.hpp"

#include "game/gfx/scene_renderer.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/squads/squad_items.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <cmath>

namespace mr {

namespace {

using namespace unit_field;
namespace sc = shot_channel;



}  // namespace

// Returns -1 while the unit's record is still busy, else 1. A kind outside 0..2 also returns 1,
// but leaves kState at 0, so no round flies and no item is used.
std::int32_t launch_lobbed_round(UnitSystems& u, std::int32_t a, std::int32_t t, std::int32_t kind) {
    const std::uint32_t r = shot_record(u, 1, a);
    if (u.mem.read16(r + sc::kState) != 0) return -1;
    set_shot16(u, r, sc::kProjectile, 0);
    if (kind < 0 || kind > 2) {
        set_shot16(u, r, sc::kSubState, 0);
        return 1;
    }
    static constexpr std::int16_t kTypes[3] = {1, 4, 5};
    static constexpr std::int32_t kItems[3] = {19, 21, 20};
    set_shot16(u, r, sc::kProjectile, kTypes[kind]);
    // Must precede lobbed_items_state, which picks the items by kState. Kind 1, for example, gives
    // projectile 4, state 4 and item 21.
    set_shot16(u, r, sc::kState, 3 + kind);
    aim_lobbed_round(u, 1.25f, u.ram->read_float(lobbed_ee::kPitchRate), u.ram->read_float(lobbed_ee::kHeadingRate),
                     150.0f, a, 5, t, 1);
    consume_squad_item(*u.sim, a / 3, kItems[kind]);
    lobbed_items_state(u, a, 0);
    set_shot16(u, r, sc::kKind, 10);
    set_shot16(u, r, sc::kSubState, 0);
    return 1;
}

// Fills the record of unit a in table 1. A negative t means no target: the round is then aimed at
// a point range units ahead of the unit.
void aim_lobbed_round(UnitSystems& u, float speed, float pitch_rate, float heading_rate, float range,
                      std::int32_t a, std::int32_t bone_slot, std::int32_t t, std::int32_t hit_flag) {
    const std::uint32_t r = shot_record(u, 1, a);
    const UnitRecord& ar = unit_at(u, a);
    float sx = ar.f32(kX);
    float sy = 0;
    float sz = ar.f32(kZ);
    const std::uint32_t instance = ar.u32(kBodyInstance);
    if (instance != 0) {
        const std::uint32_t points = u.ram->read32(unit_type_entry(u, a) + type_entry::kPoints);
        const std::uint32_t bone = u.ram->read32(points + 4 * static_cast<std::uint32_t>(bone_slot));
        // The bone vectors are 16 bytes apart. Their x and z are relative to the camera origin,
        // which is added back to get world coordinates; y is used as it stands.
        const std::uint32_t v = u.mem.read32(instance + kInstanceBoneVectors) + 16 * bone;
        sx = ee_add(u.mem.read_float(v), u.mem.read_float(SceneRenderer::kCameraOriginX));
        sy = u.mem.read_float(v + 4);
        sz = ee_add(u.mem.read_float(v + 8), u.mem.read_float(SceneRenderer::kCameraOriginZ));
    } else {
        sy = ee_add(unit_at(u, a).f32(kY), type_params(u, a).read_float(type_param::kLowHeight));
    }
    set_shot_float(u, r, sc::kX, sx);
    set_shot_float(u, r, sc::kY, sy);
    set_shot_float(u, r, sc::kZ, sz);
    set_shot_float(u, r, sc::kSpeed, speed);
    set_shot_float(u, r, sc::kPitchRate, pitch_rate);
    set_shot_float(u, r, sc::kHeadingRate, heading_rate);
    set_shot_float(u, r, sc::kZero, 0.0f);
    set_shot16(u, r, sc::kHitFlag, hit_flag);
    set_shot16(u, r, sc::kTarget, t);
    float pitch = 0;
    if (t < 0) {
        const UnitRecord& w = unit_at(u, a);
        const float goal = w.f32(kPitchGoal);
        pitch = ee_d2f(ee_dadd(goal, image_read64(u, lobbed_ee::kPitchAhead)));
        const float heading = w.f32(kYaw);
        set_shot_float(u, r, sc::kHeading, heading);
        float c = 0;
        float s = 0;
        // Splits range into a height part s and a level part c, and the second call spreads c over
        // x and z. With goal and heading both 0 the aim point lies range further along z at the
        // start height.
        ee_sincos(-goal, range, c, s);
        float c2 = 0;
        float s2 = 0;
        ee_sincos(heading, std::fabs(c), c2, s2);
        set_shot_float(u, r, sc::kAimX, ee_add(s2, sx));
        set_shot_float(u, r, sc::kAimY, ee_add(s, sy));
        set_shot_float(u, r, sc::kAimZ, ee_add(c2, sz));
        u.mem.write8(r + sc::kGroundPasses, 0);
        set_shot_float(u, r, sc::kBudget, range);
    } else {
        const UnitRecord& tr = unit_at(u, t);
        const float tx = tr.f32(kX);
        const float ty = tr.f32(kY);
        const float tz = tr.f32(kZ);
        const float d = distance_2d(sx, sz, tx, tz);
        // Heights and level distance serve as plane coordinates here, with the two heights
        // swapped, so a positive pitch points down. The step function negates the pitch to match.
        pitch = heading_between(0.0f, ty, 0.0f, d, sy);
        set_shot_float(u, r, sc::kHeading, heading_between(sz, sx, unit_at(u, a).f32(kYaw), tz, tx));
        if (hit_flag != 0) {
            set_shot_float(u, r, sc::kAimX, tx);
            set_shot_float(u, r, sc::kAimY, unit_point_height(u, t, 4));
            set_shot_float(u, r, sc::kAimZ, tz);
            const std::int32_t c = move_class(u, t);
            u.mem.write8(r + sc::kGroundPasses, c == 3 || c == 4 ? 1 : 0);
        }
        const float dx = ee_sub(tx, sx);
        const float dy = ee_sub(ty, sy);
        const float dz = ee_sub(tz, sz);
        const float budget =
            eefp::sqrtss(ee_add(ee_add(eefp::mulss(dx, dx), eefp::mulss(dy, dy)), eefp::mulss(dz, dz)));
        set_shot_float(u, r, sc::kBudget, budget);
        // Adds a lob offset that grows in proportion to distance: a target at 75 with range 150
        // gets half of kLobFactor, one at 150 all of it.
        pitch = ee_d2f(ee_dadd(pitch, ee_ddiv(ee_dmul(budget, image_read64(u, lobbed_ee::kLobFactor)), range)));
    }
    // A pitch beyond a limit is replaced by a separately stored angle, not by the limit itself.
    if (static_cast<double>(pitch) > image_read64(u, lobbed_ee::kUpperLimit)) {
        pitch = u.ram->read_float(lobbed_ee::kPitchHigh);
    } else if (static_cast<double>(pitch) < image_read64(u, lobbed_ee::kLowerLimit)) {
        pitch = u.ram->read_float(lobbed_ee::kPitchLow);
    }
    set_shot_float(u, r, sc::kPitch, pitch);
}

// Advances one record by one frame. A round passes at most from one phase to the next per call,
// except that a fresh one starts flying in its first call.
void lobbed_round_step(UnitSystems& u, std::int32_t table, std::int32_t i) {
    const std::uint32_t r = shot_record(u, table, i);
    std::int32_t sub = u.mem.read16(r + sc::kSubState);
    if (sub == 0) {
        sub = 1;
        set_shot16(u, r, sc::kSubState, 1);
    }
    switch (sub) {
        case 1: {
            const float f = u.frame_delta_float;
            const float speed = shot_float(u, r, sc::kSpeed);
            // The budget is path length still to fly. At speed 1.25 a budget of 150 lasts 120
            // frame units.
            set_shot_float(u, r, sc::kBudget, ee_sub(shot_float(u, r, sc::kBudget), eefp::mulss(speed, f)));
            float c1 = 0;
            float s1 = 0;
            ee_sincos(-shot_float(u, r, sc::kPitch), speed, c1, s1);
            float c2 = 0;
            float s2 = 0;
            ee_sincos(shot_float(u, r, sc::kHeading), std::fabs(c1), c2, s2);
            const float x = ee_add(shot_float(u, r, sc::kX), eefp::mulss(s2, f));
            const float z = ee_add(shot_float(u, r, sc::kZ), eefp::mulss(c2, f));
            const float y = ee_add(shot_float(u, r, sc::kY), eefp::mulss(s1, f));
            set_shot_float(u, r, sc::kX, x);
            set_shot_float(u, r, sc::kY, y);
            set_shot_float(u, r, sc::kZ, z);
            const float ax = shot_float(u, r, sc::kAimX);
            const float ay = shot_float(u, r, sc::kAimY);
            const float az = shot_float(u, r, sc::kAimZ);
            // Steering uses the new position, so the corrected angles take effect on the next
            // call. Each turn is capped by its rate times the frame time, which bends the lobbed
            // path gradually toward the aim point.
            const float pitch = shot_float(u, r, sc::kPitch);
            const float heading = shot_float(u, r, sc::kHeading);
            const float l = distance_2d(x, z, ax, az);
            const float p = heading_between(0.0f, ay, pitch, l, y);
            const float h = heading_between(z, x, heading, az, ax);
            set_shot_float(u, r, sc::kPitch, angle_step_toward(pitch, p, eefp::mulss(shot_float(u, r, sc::kPitchRate), f)));
            set_shot_float(u, r, sc::kHeading, angle_step_toward(heading, h, eefp::mulss(shot_float(u, r, sc::kHeadingRate), f)));
            // Reaching the aim point does not end the flight by itself; only the terrain query or
            // a spent budget does.
            if (u.sim->terrain_query(x, y, z, 0.0f, true, true) || shot_float(u, r, sc::kBudget) <= 0.0f)
                set_shot16(u, r, sc::kSubState, 2);
            return;
        }
        case 2: {
            const auto m = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(u.mem.read16(r + sc::kProjectile))));
            const auto burst = static_cast<std::int32_t>(u.mem.read32(lobbed_ee::kBursts + 4 * m));
            std::int32_t timer = 0;
            // A negative table entry means no burst effect. The timer then stays 0, and the next
            // call frees the record without any blast step.
            if (burst >= 0) {
                u.sim->spawn_model_effect(burst & 0xFFFF, -1, shot_float(u, r, sc::kX), shot_float(u, r, sc::kY), shot_float(u, r, sc::kZ), 0.0f);
                timer = static_cast<std::int32_t>(u.mem.read32(lobbed_ee::kDurations + 4 * m));
            }
            u.mem.write32(r + sc::kTimer, static_cast<std::uint32_t>(timer));
            set_shot16(u, r, sc::kProjectile, -1);
            set_shot16(u, r, sc::kSubState, 3);
            return;
        }
        case 3: {
            // Time is taken off before the test: a timer of 10 with a frame delta of 2 gives four
            // blast steps (8, 6, 4, 2), and the fifth call ends the round.
            const auto timer = static_cast<std::int32_t>(u.mem.read32(r + sc::kTimer)) - u.frame_delta;
            u.mem.write32(r + sc::kTimer, static_cast<std::uint32_t>(timer));
            if (timer > 0) {
                lobbed_blast_step(u, table, i);
            } else {
                // Has to run before kState is cleared, since with state 0 it would change no
                // items.
                lobbed_items_state(u, i, 1);
                set_shot16(u, r, sc::kState, 0);
            }
            return;
        }
        default:
            return;
    }
}

// Runs on every call of the timed phase, so units that walk into the radius later are affected
// too. The index i doubles as the firing unit's index for the side test.
void lobbed_blast_step(UnitSystems& u, std::int32_t table, std::int32_t i) {
    const std::uint32_t r = shot_record(u, table, i);
    const std::int32_t state = u.mem.read16(r + sc::kState);
    const float radius = state == 3 ? 80.0f : 25.0f;
    const float x = shot_float(u, r, sc::kX);
    const float y = shot_float(u, r, sc::kY);
    const float z = shot_float(u, r, sc::kZ);
    for (std::int32_t j = 0; j < u.world->unit_count; ++j) {
        UnitRecord& jr = unit_at(u, j);
        if (jr.s16(kState) <= 0 || jr.s8(kHitPoints) <= 0) continue;
        // Height is tested apart from the level distance; a difference of exactly 30 still counts.
        if (std::fabs(ee_sub(jr.f32(kY), y)) > 30.0f) continue;
        if (compare_distance_int(jr.f32(kX), jr.f32(kZ), x, z, radius) < 0.0f) continue;
        // State 3 marks units of both sides and sets no timer or reaction.
        if (state == 3) {
            set_bit64(jr, kFlagsA, 46, true);
            continue;
        }
        if (player_side_unit(i) == player_side_target(j)) continue;
        const int bit = state == 4 ? 47 : 48;
        // A unit that already carries the flag is skipped, so its timer is not restarted and the
        // effect is not spawned again on each frame of the blast.
        if (bit64(jr, kFlagsA, bit)) continue;
        if (state == 4) {
            jr.set<std::int16_t>(kTimer1, 900);
        } else {
            jr.set<std::int16_t>(kTimer2, 480);
        }
        set_bit64(jr, kFlagsA, bit, true);
        u.sim->spawn_model_effect(state == 4 ? 14 : 15, j, 0.0f, 0.0f, 0.0f, 0.0f);
        unit_at(u, j).set<std::int16_t>(kReaction, 19);
    }
}

// Sets the item state for the squad of unit a, with three units to a squad: units 6 to 8 give
// squad 2. States 3 to 5 switch all three lobbed items together, so one round in flight affects
// the other kinds as well. Other states except 6 change nothing.
void lobbed_items_state(UnitSystems& u, std::int32_t a, std::int32_t v) {
    const std::int32_t state = u.mem.read16(shot_record(u, 1, a) + sc::kState);
    if (state >= 3 && state <= 5) {
        set_squad_item(u, a / 3, 19, v);
        set_squad_item(u, a / 3, 21, v);
        set_squad_item(u, a / 3, 20, v);
    } else if (state == 6) {
        set_squad_item(u, a / 3, 22, v);
        set_squad_item(u, a / 3, 23, v);
    }
}

}  // namespace mr
