/*
 * Runs one step of the fire stance for a unit and works out the weapon state that the stance
 * consults. Each call first rewrites the unit's flag word and zeroes its speed goal, then moves
 * yaw and launch pitch a step toward the target, and last advances a small sub-state machine that
 * starts motions and waits for them. Aiming has to come before the switch, because the firing
 * sub-state compares the new angles with the goal and with values read earlier in the same call.
 * Lock state is read here, not written.
 */
#include "game/mission/units/fire_stance.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/units/aim_joints.hpp"
#include "game/mission/units/attack_step.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_reload.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <cstdint>
#include <limits>

namespace mr {

namespace {

using namespace unit_field;

constexpr std::string_view kNoWeaponText = "fire stance without equip5";
constexpr std::uint32_t kLauncherWord = 9;  // weapon kind word of the launcher
constexpr std::int32_t kEnterSound = 5;

// Each pair goes to set_motion as its last two arguments. State 57 uses the second table and state
// 55 the first; state 56 starts no motion.
struct Motions {
    std::int32_t enter[2];
    std::int32_t fire[2];
    std::int32_t leave[2];
};
constexpr Motions kMotions55 = {{33, 35}, {34, 35}, {36, 2}};
constexpr Motions kMotions57 = {{96, 97}, {98, 97}, {99, 2}};

// The type's turn window as the console converts it: truncation, NaN and 2^31 or more the largest
// integer, then its low 16 bits as a signed value.
float turn_window(float degrees) {
    // A window of 360 stays 360 and counts as a full turn, while 359.9 truncates to 359 and does
    // not. NaN becomes 0x7FFFFFFF, whose low half is -1, so such a unit still turns.
    std::int32_t w = 0;
    if (degrees != degrees || degrees >= 2147483648.0f) {
        w = std::numeric_limits<std::int32_t>::max();
    } else if (degrees <= -2147483648.0f) {
        w = std::numeric_limits<std::int32_t>::min();
    } else {
        w = static_cast<std::int32_t>(degrees);
    }
    return static_cast<float>(static_cast<std::int16_t>(w));
}

}  // namespace

std::int32_t stance_weapon_state(UnitSystems& u, std::int32_t unit) {
    const UnitRecord& r = unit_at(u, unit);
    std::int32_t state = 0;
    const std::int32_t size = magazine_size(u, unit, 0);
    // The counters already stand at their full values while the timer runs: full rounds give 1,
    // full rounds and full magazines give 2. Flag A bit 47 is tested last so that it overrides
    // both.
    if (r.s16(kReloadTimer) >= 1 && r.s8(kRounds) == size) {
        const bool full = r.u8(kMagazines) == static_cast<std::uint8_t>(magazine_size(u, unit, 1));
        state = full ? 2 : 1;
    }
    if (bit64(r, kFlagsA, 47)) state = 3;
    return state;
}

void state_fire_stance(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    std::uint64_t b = r.get<std::uint64_t>(kFlagsB);
    b = (b & ~(flag64(32) | flag64(36))) | flag64(44);
    // With both lines applied, bits 32, 35, 36 and 42 are clear, 44 is set, and 34 follows move
    // class 1.
    b = (b & ~(flag64(34) | flag64(35) | flag64(42))) | (move_class(u, unit) == 1 ? flag64(34) : 0);
    r.set<std::uint64_t>(kFlagsB, b);
    ease_scale(u, unit);
    set_bit64(r, kFlagsB, 33, false);
    r.set<float>(kTurnRate, 0.0f);
    r.set<float>(kTargetSpeed, 0.0f);
    r.set<std::int16_t>(kRouteState, 0);

    const EeRecordRef params = type_params(u, unit);
    const float y0 = r.f32(kYaw);
    // Taken before the aiming below; sub-state 2 compares against it to see whether the pitch
    // still moved in this call.
    const float e0 = r.f32(kLaunchPitch);
    const bool turns = turn_window(params.read_float(type_param::kYawLimit1)) < 360.0f;
    // Without a target h stays at the present yaw, so the heading test in sub-state 2 holds by
    // itself.
    float h = y0;
    const std::int16_t target = r.s16(kTarget);
    if (target >= 0) {
        if (r.s16(kWeapon) < 0) {
            u.sim->report_not_ported(kNoWeaponText, unit);
            return;
        }
        const EeRecordRef weapon = weapon_params(u, r.s16(kWeapon));
        const UnitRecord& t = unit_at(u, target);
        if (turns) {
            h = heading_between(r.f32(kZ), r.f32(kX), y0, t.f32(kZ), t.f32(kX));
            const float rate = weapon.read_float(weapon_param::kFacingRate) *
                               params.read_float(type_param::kTurnRate) * u.frame_delta_float;
            r.set<float>(kYaw, angle_step_toward(y0, h, rate));
        }
        if (weapon.read32(weapon_param::kTypeWord) == kLauncherWord) {
            const double d = image_read64(u, stance_ee::kDegreesToRadians);
            const float lo = ee_d2f(ee_dmul(params.read_float(type_param::kLaunchLowest), d));
            const float hi = ee_d2f(ee_dmul(params.read_float(type_param::kLaunchHighest), d));
            const float l = launch_elevation(u, unit, target);
            // The goal is held between the limits: with lo 0.1 and hi 0.8, an elevation of 1.0
            // aims at 0.8.
            const float goal = l > hi ? hi : l < lo ? lo : l;
            UnitRecord& s = unit_at(u, unit);
            s.set<float>(kLaunchPitch,
                         angle_step_toward(s.f32(kLaunchPitch), goal,
                                           params.read_float(type_param::kAimRate) * u.frame_delta_float));
        }
    }
    UnitRecord& s = unit_at(u, unit);
    s.set<float>(kGoalHeading, s.f32(kYaw));
    s.set<float>(kBodyTarget, s.f32(kYaw));

    const std::int16_t state = s.s16(kState);
    const Motions& m = state == 57 ? kMotions57 : kMotions55;
    const bool passes = state == 56;  // no motions
    auto set_sub = [&](std::int16_t sub) { unit_at(u, unit).set<std::int16_t>(kSubState, sub); };
    // Where this returns false the sub-state is left unchanged, so the same motion is asked for
    // again on the next call.
    auto motion = [&](const std::int32_t(&pair)[2]) { return set_motion(u, unit, pair[0], pair[1]); };

    switch (s.s16(kSubState)) {
        case 0:
            if (passes) {
                set_sub(1);
            } else if (motion(m.enter)) {
                set_sub(1);
                u.sim->unit_motion_sound(unit, kEnterSound);
            }
            return;
        case 1:
            if (passes || !motion_busy(u, unit)) set_sub(2);
            return;
        case 2: {
            // A unit that is not locked gives up the stance before firing.
            if (s.s16(kLockState) != 2) {
                if (passes) {
                    enter_state(u, unit, 3);
                } else if (motion(m.leave)) {
                    set_sub(3);
                }
                return;
            }
            bool aimed = false;
            if (turns) {
                aimed = s.f32(kYaw) == h && s.f32(kYawGoal) == 0.0f;
            } else {
                aimed = bit64(s, kFlagsA, 32);
            }
            // An unchanged pitch means the elevation has settled. Weapons other than the launcher
            // do not move it here, so they pass.
            aimed = aimed && s.f32(kLaunchPitch) == e0;
            if (!aimed) return;
            if (passes) {
                set_sub(3);
            } else if (motion(m.fire)) {
                set_sub(3);
            }
            return;
        }
        case 3:
            if (passes) {
                enter_state(u, unit, 3);
            } else if (state == 55) {
                // State 55 waits here for whichever motion brought it, fire or leave, and then
                // ends.
                if (!motion_busy(u, unit)) enter_state(u, unit, 3);
            } else {
                const bool ordered = (command_at(u, unit).u32(command_field::kBits) & 3u) != 0;
                // While order, weapon state and lock all hold, the unit stays in this sub-state
                // until weapon_class_ready gives 2, then goes back to aim and fire again. If one
                // of them fails, it starts to leave.
                if (ordered && stance_weapon_state(u, unit) < 2 && s.s16(kLockState) == 2) {
                    if (weapon_class_ready(u, unit) == 2) set_sub(2);
                } else if (motion(m.leave)) {
                    set_sub(4);
                }
            }
            return;
        case 4:
            if (!motion_busy(u, unit)) enter_state(u, unit, 3);
            return;
        default:
            enter_state(u, unit, 3);
            return;
    }
}

}  // namespace mr
