/*
 * Plays hit reactions and the turn-about jump as small step machines driven by the unit's
 * sub-state. Each handler first redoes its upkeep of flags, scale and speed, then runs the step
 * for the current sub-state. A step moves on only once set_motion has accepted the motion, so a
 * refused motion is tried again on the next call and its sound and shake are not repeated. Most
 * paths end in state 3, but a stagger can lead into the knock-down and a stance reaction goes back
 * to state 66. The reaction word is held below zero in the meantime, which makes apply_hit in the
 * damage code turn further hits away.
 */
#include "game/mission/units/reaction_states.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/units/melee_resolution.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/unit_route.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace mr {

namespace {

using namespace unit_field;

// Shares its storage with the bob phase, so a write to either one changes the other.
constexpr std::size_t kReactionTimer = kBobPhase;           // s32 frames
constexpr std::uint32_t kJumpSpeed = 0x88;          // f32 type parameter: ground speed of a jump
constexpr std::uint32_t kJumpRise = 0x8C;           // f32 vertical speed of a jump
constexpr std::uint32_t kJumpHeight = 0x90;         // f32 height factor
constexpr std::uint32_t kJumpLength = 0x98;         // f32 length factor
// A longer rest once a reaction has ended. apply_reaction adds the frame step on each call until
// the word is back at 0; with a step of 2 that takes 60 calls.
constexpr std::int16_t kReactionRest = -120;

std::uint64_t flags_b(UnitSystems& u, std::int32_t unit) { return unit_at(u, unit).get<std::uint64_t>(kFlagsB); }
void set_flags_b(UnitSystems& u, std::int32_t unit, std::uint64_t v) { unit_at(u, unit).set<std::uint64_t>(kFlagsB, v); }
std::uint64_t bits(std::initializer_list<int> list) {
    std::uint64_t m = 0;
    for (const int b : list) m |= flag64(b);
    return m;
}
// A mask and not a bit number: the three lowest bits of flag word B.
constexpr std::uint64_t kFireOrders = 7;

std::int16_t sub_state(UnitSystems& u, std::int32_t unit) { return unit_at(u, unit).s16(kSubState); }
void set_sub(UnitSystems& u, std::int32_t unit, std::int16_t sub) { unit_at(u, unit).set<std::int16_t>(kSubState, sub); }
// Reads the side that hit_direction stored in bits 50 and 51: 3 is a hit from behind, 0 one from
// the front, 1 and 2 the flanks.
std::int32_t hit_side(UnitSystems& u, std::int32_t unit) {
    return static_cast<std::int32_t>((unit_at(u, unit).get<std::uint64_t>(kFlagsA) >> 50) & 3u);
}

void stop(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    r.set<float>(kTargetSpeed, 0.0f);
    r.set<float>(kTurnRate, 0.0f);
}

// Makes the present yaw the wanted one as well, so that the unit does not swing back to its old
// heading when it leaves the reaction.
void face_yaw(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    const float yaw = r.f32(kYaw);
    r.set<float>(kGoalHeading, yaw);
    r.set<float>(kBodyTarget, yaw);
}

// Kind 3 is not in the list. Handlers that react to it must test it themselves before hand_over
// drops it.
bool adoptable(std::int16_t kind) {
    return (kind >= 4 && kind <= 20) || (kind >= 23 && kind <= 25) || kind == 66 || kind == 74 || kind == 75 ||
           kind == 77;
}

// Adopts an adoptable order (true), else drops it.
bool hand_over(UnitSystems& u, std::int32_t unit) {
    if (adoptable(command_at(u, unit).s16(command_field::kOrderKind))) {
        adopt_command(u, unit);
        return true;
    }
    command_at(u, unit).set<std::int16_t>(command_field::kOrderKind, -1);
    return false;
}

// Picks a value for one of three consecutive states. Whatever is neither first nor first + 1 gets
// c: with first 39, state 40 gives b and 41 gives c.
std::int32_t by_state(std::int32_t state, std::int32_t first, std::int32_t a, std::int32_t b, std::int32_t c) {
    return state == first ? a : state == first + 1 ? b : c;
}

}  // namespace

void hold_reactions(UnitSystems& u, std::int32_t unit) {
    // With a step of 2 this stores -4, which apply_reaction would bring back to 0 in two calls.
    // The hit handlers call it on each step, so the hold lasts as long as the state does.
    unit_at(u, unit).set<std::int16_t>(kReaction, static_cast<std::int16_t>(-2 * u.frame_delta));
}

// Sub-state 0 starts the fall, 1 waits for it to finish, 2 lies there until an order comes, 3
// waits for the rising motion. state_stagger enters directly at 2.
void state_knocked_down(UnitSystems& u, std::int32_t unit) {
    set_flags_b(u, unit, flags_b(u, unit) & ~(kFireOrders | bits({32, 35, 36, 37, 44})));
    ease_scale(u, unit);
    // Comes before the steps, so a destroyed unit does not go on to get up.
    if (check_destroyed(u, unit)) return;
    switch (sub_state(u, unit)) {
        case 0: {
            UnitRecord& r = unit_at(u, unit);
            r.set<std::int16_t>(kRouteState, 0);
            r.set<float>(kTurnRate, 0.0f);
            r.set<float>(kTargetSpeed, 0.0f);
            store_flag_b(u, unit, r.get<std::uint64_t>(kFlagsB) & ~flag64(33));
            if (set_motion(u, unit, 30, 31)) {
                set_sub(u, unit, 1);
                u.sim->unit_motion_sound(unit, 9);
            }
            return;
        }
        case 1:
            if (!motion_busy(u, unit)) set_sub(u, unit, 2);
            return;
        case 2: {  // getting up
            // The unit may not rise while it is still being moved off blocked ground or away from
            // another unit. It stays in this sub-state and tries again on the next call.
            if (push_out_of_blocked_ground(u, unit) != 0 || separate_units(u, unit)) return;
            const bool attacking = unit_at(u, unit).s16(kLockState) == 2 &&
                                   (command_at(u, unit).u32(command_field::kBits) & 7u) != 0;
            // Motion 32 is played for a locked attack or for order kind 3. hand_over runs in
            // either case: kind 3 is not adoptable, so it is cleared after it has served here.
            // With no usable order the unit stays down.
            if ((attacking || command_at(u, unit).s16(command_field::kOrderKind) == 3) && set_motion(u, unit, 32, 2))
                set_sub(u, unit, 3);
            hand_over(u, unit);
            return;
        }
        case 3:
            if (!motion_busy(u, unit)) enter_state(u, unit, 3);
            return;
        default:
            enter_state(u, unit, 3);
            return;
    }
}

// State 27 ends in the knock-down and 28 back in state 3. The flags and the stop are applied again
// on each call, so nothing else can set the unit moving during the motion.
void state_stagger(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    set_bit64(unit_at(u, unit), kFlagsB, 36, false);
    ease_scale(u, unit);
    stop(u, unit);
    set_flags_b(u, unit, (flags_b(u, unit) & ~bits({33, 35, 44})) | flag64(32));
    separate_units(u, unit);
    // Releases this unit's side of a melee pair, since a staggered unit can no longer play its
    // part in it.
    unit_at(u, unit).set<std::int16_t>(kPartner, -1);
    const bool knocks_down = state == 27;
    switch (sub_state(u, unit)) {
        case 0:
            if (set_motion(u, unit, knocks_down ? 68 : 69, knocks_down ? 31 : 2)) {
                set_sub(u, unit, 1);
                u.sim->vibrate_on_hit(unit, 0);
                u.sim->unit_sound(knocks_down ? 76 : 10, unit, 0);
                if (!knocks_down) hit_shake(u, unit);
            }
            return;
        case 1:
            if (motion_busy(u, unit)) return;
            face_yaw(u, unit);
            if (knocks_down) {
                enter_state(u, unit, 26);
                // Must follow enter_state. It starts the knock-down at its get-up step, because
                // the fall has already been played by motion 68 and motion 30 would show it twice.
                set_sub(u, unit, 2);
            } else {
                enter_state(u, unit, 3);
            }
            return;
        default:
            enter_state(u, unit, 3);
            return;
    }
}

// Handles 39, 40 and 41. The last two cancel the fire orders, while 39 leaves them running; 41
// also keeps bit 36 set until its motion has ended.
void state_hit_reaction(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    if (state == 41) set_flags_b(u, unit, (flags_b(u, unit) | flag64(36)) & ~kFireOrders);
    if (state == 40) set_flags_b(u, unit, flags_b(u, unit) & ~kFireOrders);
    ease_scale(u, unit);
    stop(u, unit);
    // Also clears bit 41, which the jump below uses as its airborne mark. The stance version
    // leaves that bit alone.
    set_flags_b(u, unit, (flags_b(u, unit) & ~bits({33, 35, 41, 44})) | flag64(32));
    hold_reactions(u, unit);
    separate_units(u, unit);
    unit_at(u, unit).set<std::int16_t>(kPartner, -1);
    switch (sub_state(u, unit)) {
        case 0: {
            constexpr std::int32_t kBySide[] = {26, 29, 28, 27};
            // The side picks the base motion and the state adds an offset. A state 40 hit from
            // behind gives 27 + 21 = 48; a state 41 hit from the front gives 26 + 0 = 26.
            const std::int32_t m = kBySide[hit_side(u, unit)] + by_state(state, 39, 25, 21, 0);
            if (set_motion(u, unit, m, -1)) {
                set_sub(u, unit, 1);
                hit_shake(u, unit);
                u.sim->unit_sound(by_state(state, 39, 74, 80, 81), unit, 0);
                u.sim->vibrate_on_hit(unit, state == 39 ? 0 : 1);
            }
            return;
        }
        case 1:
            if (motion_busy(u, unit)) return;
            set_bit64(unit_at(u, unit), kFlagsB, 36, false);
            face_yaw(u, unit);
            enter_state(u, unit, 3);
            // Written last, so that it replaces the short hold set earlier in this same call.
            unit_at(u, unit).set<std::int16_t>(kReaction, kReactionRest);
            return;
        default:
            enter_state(u, unit, 3);
            return;
    }
}

// Counterpart of state_hit_reaction for states 42 to 44. It has only two motion directions, counts
// a timer down, and returns to the stance instead of to state 3.
void state_hit_reaction_stance(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    ease_scale(u, unit);
    stop(u, unit);
    set_flags_b(u, unit, (flags_b(u, unit) & ~bits({33, 35, 44})) | flag64(32));
    hold_reactions(u, unit);
    separate_units(u, unit);
    {
        UnitRecord& r = unit_at(u, unit);
        // Stops at 0, so a step larger than the remaining time cannot leave a negative timer.
        r.set<std::int32_t>(kReactionTimer, std::max(r.s32(kReactionTimer) - u.frame_delta, 0));
        r.set<std::int16_t>(kPartner, -1);
    }
    switch (sub_state(u, unit)) {
        case 0: {
            // Only a hit from behind has its own base. State 42 from behind gives 91 + 4 = 95 and
            // state 43 from the front 90 + 1 = 91.
            const std::int32_t m = (hit_side(u, unit) == 3 ? 91 : 90) + by_state(state, 42, 4, 1, 0);
            if (set_motion(u, unit, m, 18)) {
                set_sub(u, unit, 1);
                hit_shake(u, unit);
                u.sim->unit_sound(by_state(state, 42, 74, 80, 81), unit, 0);
                u.sim->vibrate_on_hit(unit, state == 42 ? 0 : 1);
            }
            return;
        }
        case 1:
            if (motion_busy(u, unit)) return;
            face_yaw(u, unit);
            set_bit64(unit_at(u, unit), kFlagsB, 36, false);
            unit_at(u, unit).set<std::int16_t>(kReaction, kReactionRest);
            enter_state(u, unit, 66);
            // Set after enter_state, so that state 66 resumes at its sub-state 3 and does not
            // begin from the start.
            set_sub(u, unit, 3);
            return;
        default:
            enter_state(u, unit, 3);
            return;
    }
}

// Sub-state 0 brakes, 1 picks the landing point, 2 takes off, 3 flies, 4 lands and 5 finishes. An
// order that can be adopted in sub-state 1 replaces the jump. The three states differ in their
// motions and in the way the body turns.
void state_turnabout_jump(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    set_bit64(unit_at(u, unit), kFlagsB, 36, false);
    ease_scale(u, unit);
    store_flag_b(u, unit, flags_b(u, unit) & ~bits({35, 44}));
    // Renewed on each call, so the reaction word stays nonzero and apply_hit refuses hits during
    // the jump. With a step of 2 it is -5.
    unit_at(u, unit).set<std::int16_t>(kReaction, static_cast<std::int16_t>(-(2 * u.frame_delta) - 1));
    // The steps below build their flag word from this copy. They must write it before route_step
    // or any other call that may change flags, or those changes would be lost.
    const std::uint64_t b0 = flags_b(u, unit) & ~kFireOrders;
    set_flags_b(u, unit, b0);
    const EeRecordRef params = type_params(u, unit);
    switch (sub_state(u, unit)) {
        case 0:
            unit_at(u, unit).set<float>(kTargetSpeed, 0.0f);
            set_flags_b(u, unit, (b0 & ~flag64(33)) | flag64(32));
            if (set_motion(u, unit, 65, 66)) {
                set_sub(u, unit, 1);
                u.sim->unit_motion_sound(unit, 6);
                unit_at(u, unit).set<std::int16_t>(kRouteState, 0);
            }
            return;
        case 1: {
            if (check_destroyed(u, unit) || motion_busy(u, unit)) return;
            // Read before hand_over, which overwrites a kind it does not adopt with -1. Kind 3
            // then skips the jump and goes to the landing step.
            const std::int16_t kind = command_at(u, unit).s16(command_field::kOrderKind);
            if (hand_over(u, unit)) return;
            if (kind == 3) {
                set_sub(u, unit, 4);
                return;
            }
            // The jump away from the goal point.
            UnitRecord& r = unit_at(u, unit);
            // The heading from the goal point to the unit, which leads away from the goal.
            const float f = heading_between(r.f32(kGoalZ), r.f32(kGoalX), r.f32(kYaw), r.f32(kZ), r.f32(kX));
            float heading = f;
            if (state == 24) heading = ee_sub(f, u.ram->read_float(reaction_ee::kJumpLeft));
            if (state == 25) heading = ee_add(f, u.ram->read_float(reaction_ee::kJumpRight));
            r.set<float>(kBodyTarget, heading);
            r.set<float>(kTurnRate, params.read_float(type_param::kTurnRate));
            // Each state owns three motions in a row: 55 to 57 for state 23, 58 to 60 for 24 and
            // 61 to 63 for 25. The first two are used here, the third on landing.
            const std::int32_t first = by_state(state, 23, 55, 58, 61);
            if (!set_motion(u, unit, first, first + 1)) return;
            set_sub(u, unit, 2);
            u.sim->unit_motion_sound(unit, 8);
            u.sim->unit_motion_sound(unit, 15);
            UnitRecord& j = unit_at(u, unit);
            j.set<std::int16_t>(kRouteState, 0);
            set_bit64(j, kFlagsB, 41, true);
            // The absolute value makes the take-off speed positive whatever sign the parameter
            // has.
            j.set<float>(kVerticalSpeed, std::fabs(params.read_float(kJumpRise)));
            j.set<float>(kVerticalOffset, params.read_float(kJumpHeight) * -10.0f);
            start_boost_effects(u, unit);
            float c = 0;
            float s = 0;
            // Uses f and not the offset heading, so states 24 and 25 turn the body differently but
            // aim for the same landing point. A length factor of 8 would put it 80 units away.
            ee_sincos(f, params.read_float(kJumpLength) * 10.0f, c, s);
            UnitRecord& l = unit_at(u, unit);
            const float x = ee_sub(l.f32(kX), s);
            const float z = ee_sub(l.f32(kZ), c);
            l.set<float>(kGoalX, x);
            // Goal and waypoint are made equal, so that route_step heads straight for the landing
            // point.
            l.set<float>(kWaypointX, x);
            l.set<float>(kGoalZ, z);
            l.set<float>(kWaypointZ, z);
            return;
        }
        case 2:  // take-off
            set_flags_b(u, unit, b0 & ~flag64(32));
            unit_at(u, unit).set<float>(kTargetSpeed, params.read_float(kJumpSpeed));
            route_step(u, unit, 1);
            if (!motion_busy(u, unit)) {
                set_sub(u, unit, 3);
                UnitRecord& r = unit_at(u, unit);
                set_bit64(r, kFlagsB, 41, true);
                r.set<float>(kVerticalOffset, 0.0f);
                r.set<float>(kVerticalSpeed, 0.0f);
            }
            return;
        case 3: {  // flight
            set_flags_b(u, unit, b0 | flag64(32));
            unit_at(u, unit).set<float>(kTargetSpeed, params.read_float(kJumpSpeed));
            route_step(u, unit, 1);
            const UnitRecord& r = unit_at(u, unit);
            // Must be read after route_step. Bit 41 is set again below on each step that does not
            // land, so finding it clear here means it was cleared since then.
            const bool landed = !bit64(r, kFlagsB, 41);
            const bool there = compare_distance_int(r.f32(kX), r.f32(kZ), r.f32(kWaypointX), r.f32(kWaypointZ), 10.0f) >=
                                   0.0f ||
                               bit64(r, kFlagsA, 40);
            if (landed && there) {
                // Leaves a twentieth of the jump speed for the run-out. If the landing motion is
                // refused, the next call starts again from the full speed.
                unit_at(u, unit).set<float>(kTargetSpeed, params.read_float(kJumpSpeed) / 20.0f);
                if (set_motion(u, unit, by_state(state, 23, 57, 60, 63), 2)) {
                    set_sub(u, unit, 4);
                    release_effect_pool_slots(u, unit, 2, 7);
                    u.sim->unit_motion_sound(unit, 0);
                }
            } else {
                // Still in the air or still short of the point: stay airborne and add the rise
                // speed once more, so the unit does not settle before it has arrived.
                UnitRecord& w = unit_at(u, unit);
                set_bit64(w, kFlagsB, 41, true);
                w.set<float>(kVerticalSpeed, w.f32(kVerticalSpeed) + std::fabs(type_params(u, unit).read_float(type_param::kRiseSpeed)));
                w.set<float>(kVerticalOffset, 0.0f);
            }
            return;
        }
        case 4:
            set_flags_b(u, unit, b0 & ~flag64(32));
            route_step(u, unit, 1);
            // Motion 67 is requested only after the landing motion has ended. Until it is accepted
            // the unit stays here and keeps moving along its route.
            if (!motion_busy(u, unit) && set_motion(u, unit, 67, 2)) set_sub(u, unit, 5);
            return;
        case 5:
            set_flags_b(u, unit, b0 | flag64(32));
            if (motion_busy(u, unit)) return;
            enter_state(u, unit, 3);
            // Drops the order that was current during the jump, so that state 3 does not find it
            // again.
            command_at(u, unit).set<std::int16_t>(command_field::kOrderKind, -1);
            face_yaw(u, unit);
            unit_at(u, unit).set<float>(kTargetSpeed, 0.0f);
            return;
        default:
            enter_state(u, unit, 3);
            return;
    }
}

}  // namespace mr
