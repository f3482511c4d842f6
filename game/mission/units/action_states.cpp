/*
 * Advances units through their action, stance, stand-up and wreck states, one step per call. Each
 * handler is a small machine on the unit's kSubState, and a step that starts a motion moves on
 * only when set_motion returns true, so otherwise the same step runs again on the next call.
 * Actions and stances first turn the body toward kBodyTarget, measuring the angle again after each
 * turn motion, and only then play their own motion. Finished actions drop the order and enter
 * state 3, while a strike stance (66) leaves through state 67. A wreck poses, starts its countdown
 * and fades until its body instance is gone.
 */
#include "game/mission/units/action_states.hpp"

#include "game/frontend/msg_player.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/units/chain_weapon.hpp"
#include "game/mission/units/lock_on.hpp"
#include "game/mission/units/melee_resolution.hpp"
#include "game/mission/units/order_events.hpp"
#include "game/mission/units/reaction_states.hpp"
#include "game/mission/units/shots/lobbed_rounds.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/shots/support_strike.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/unit_routines.hpp"

namespace mr {

namespace {

using namespace unit_field;

// Shares its storage with kBobPhase, so states 66 and 73 overwrite the bob phase with an integer.
constexpr std::size_t kCountdown = kBobPhase;  // s32 frames (state 66); the picked unit (state 73)

bool is_focused(const UnitSystems& u, std::int32_t unit) { return unit == u.focused_unit; }

// Only the order kind becomes -1; the rest of the command record keeps its old contents.
void drop_order(UnitSystems& u, std::int32_t unit) {
    command_at(u, unit).set<std::int16_t>(command_field::kOrderKind, -1);
}

// Device codes of states 15..19.
std::int32_t device_code(std::int32_t state) {
    // Indexed by state - 15, so callers must check for 15..19 first: state 17 reads entry 2 and
    // gives 14.
    constexpr std::int32_t kCodes[] = {18, 17, 14, 15, 16};
    return kCodes[state - 15];
}

// The special attack code of state 77 to a cannon kind (-1 none).
std::int32_t cannon_kind(std::int32_t code) {
    // For example, code 78 gives kind 0 and code 57 gives kind 2. The -1 of an unlisted code is
    // handed on to cannon_request as it is.
    if (code == 40 || code == 42 || (code >= 77 && code <= 79)) return 0;
    if (code == 41 || code == 43) return 1;
    if (code == 56 || code == 57) return 2;
    return -1;
}

// Faces the goal heading, at rest, before a turn or a stance motion.
void stop_facing_goal(UnitSystems& u, std::int32_t unit) {
    // still_turns and start_turn_motion read only kBodyTarget, so the goal heading has to be
    // copied there before either is called.
    UnitRecord& r = unit_at(u, unit);
    r.set<float>(kBodyTarget, r.f32(kGoalHeading));
    r.set<std::int16_t>(kRouteState, 0);
    r.set<float>(kTurnRate, type_params(u, unit).read_float(type_param::kTurnRate));
    set_bit64(r, kFlagsB, 33, false);
    r.set<float>(kTargetSpeed, 0.0f);
}

// The turn motion toward the body target heading (10 or 11 through the type's remap).
bool start_turn_motion(UnitSystems& u, std::int32_t unit) {
    // An exact match of yaw and target counts as the 11 side, because the comparison includes
    // zero.
    const UnitRecord& r = unit_at(u, unit);
    const std::int32_t m = angle_compare(r.f32(kYaw), r.f32(kBodyTarget)) <= 0 ? 11 : 10;
    return set_motion(u, unit, motion_id(u, unit, m), -1);
}

bool still_turns(UnitSystems& u, std::int32_t unit, std::uint32_t cw, std::uint32_t ccw) {
    const UnitRecord& r = unit_at(u, unit);
    const float d = angle_delta(r.f32(kYaw), r.f32(kBodyTarget));
    return d >= u.ram->read_float(cw) || (d < 0.0f && -d >= u.ram->read_float(ccw));
}

}  // namespace

// Clears bits 0..2 (the mask 7) and bits 32, 35, 36 and 44 in one read and write, then hands the
// same 64-bit value to store_flag_b.
void clear_move_flags(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    std::uint64_t b = r.get<std::uint64_t>(kFlagsB);
    b &= ~(std::uint64_t{7} | flag64(32) | flag64(35) | flag64(36) | flag64(44));
    r.set<std::uint64_t>(kFlagsB, b);
    store_flag_b(u, unit, b);
}

// Runs from sub-states 0 and 2 of state_action. While the heading is outside the thresholds it
// starts another turn and goes to sub-state 1; once inside, it starts the action's first motion
// and goes to sub-state 3.
void action_turn(UnitSystems& u, std::int32_t unit, std::int32_t s) {
    if (still_turns(u, unit, action_ee::kActionTurnCw, action_ee::kActionTurnCcw)) {
        if (start_turn_motion(u, unit)) {
            unit_at(u, unit).set<std::int16_t>(kSubState, 1);
            u.sim->unit_motion_sound(unit, 4);
        }
        return;
    }
    // The motion pair for the action. State 13 gives 70 with no follow-up (-1), state 17 gives 65
    // then 66, and a state without a branch, such as 11, keeps 16.
    std::int32_t first = 16;
    std::int32_t next = -1;
    if (s == 9) {
        first = 72;
    } else if (s == 10) {
        first = 73;
    } else if (s >= 12 && s <= 14) {
        first = 70;
    } else if (s >= 15 && s <= 19) {
        first = 65;
        next = 66;
    } else if (s == 74 || s == 75) {
        first = 100;
        next = 101;
    } else if (s == 77) {
        first = 33;
        next = 35;
    }
    if (s >= 15 && s <= 19) {
        // Units are grouped in threes, so units 6, 7 and 8 share device slot kFirstDeviceUnit + 2.
        // Whatever occupies that slot is switched off before the new device motion starts. These
        // writes are constants, so repeating them after a refused motion changes nothing, and the
        // count test keeps the index inside the mission's units.
        const std::int32_t device = unit / 3 + kFirstDeviceUnit;
        if (device < u.world->unit_count) {
            UnitRecord& d = unit_at(u, device);
            set_bit64(d, kFlagsB, 9, false);
            d.set<std::int16_t>(kState, 0);
            d.set<std::int16_t>(kSubState, 0);
            d.set<std::int8_t>(kHitPoints, 0);
        }
    }
    if (!set_motion(u, unit, first, next)) return;
    if (s == 74 || s == 75)
        u.sim->unit_sound(45, unit, 0);
    else
        u.sim->unit_motion_sound(unit, 5);
    unit_at(u, unit).set<std::int16_t>(kSubState, 3);
}

// The sub-states are 0 aim, 1 turn motion running, 2 measure again, 3 release, 4 wait for the
// closing motion and 5 chain out. State 13 on a unit that already faces its goal goes 0, 3, 4 and
// then enters state 3; one that has to turn passes through 1 and 2 first.
void state_action(UnitSystems& u, std::int32_t unit, std::int32_t s) {
    const bool aimed = (s >= 12 && s <= 14) || s == 74 || s == 75 || s == 77;
    // 1. The action point of an aimed action becomes the goal point; the others keep their order's.
    if (aimed) {
        UnitRecord& r = unit_at(u, unit);
        // The goal point is refreshed on every call, but the heading toward it is computed only in
        // sub-state 0, so a target that moves later does not change the body target here. Without
        // a target the point is projected along the camera yaw for the focused unit, and along yaw
        // plus kYawGoal for the others.
        const std::int16_t target = r.s16(kCheckedTarget);
        if (target < 0) {
            const float angle =
                is_focused(u, unit) ? u.mem.read_float(camera_ee::kYaw) : ee_add(r.f32(kYaw), r.f32(kYawGoal));
            float c = 0;
            float d = 0;
            ee_sincos(angle, 10.0f, c, d);
            r.set<float>(kGoalX, ee_add(r.f32(kX), d));
            r.set<float>(kGoalZ, ee_add(r.f32(kZ), c));
        } else {
            const UnitRecord& t = unit_at(u, target);
            const float x = t.f32(kX);
            const float z = t.f32(kZ);
            r.set<float>(kGoalX, x);
            r.set<float>(kGoalZ, z);
        }
    }
    if (aimed || (s >= 15 && s <= 19)) hold_reactions(u, unit);

    // 2.
    set_bit64(unit_at(u, unit), kFlagsB, 36, false);
    ease_scale(u, unit);
    {
        UnitRecord& r = unit_at(u, unit);
        // Bit 35 is cleared on every call and set again only for states 74 and 75 from sub-state 3
        // on, so it follows the sub-state instead of lingering from an earlier step.
        for (const int b : {32, 35, 44}) set_bit64(r, kFlagsB, b, false);
        if ((s == 74 || s == 75) && r.s16(kSubState) > 2) set_bit64(r, kFlagsB, 35, true);
        const bool class1 = move_class(u, unit) == 1;
        set_bit64(r, kFlagsB, 42, false);
        set_bit64(r, kFlagsB, 34, class1);
    }

    switch (unit_at(u, unit).s16(kSubState)) {
        case 0: {
            // States 74 and 75 pass 0 and 1. A negative result abandons the action before any turn
            // begins.
            if ((s == 74 || s == 75) && launch_chain(u, unit, s - 74) < 0) {
                drop_order(u, unit);
                enter_state(u, unit, 3);
                return;
            }
            UnitRecord& r = unit_at(u, unit);
            r.set<std::int16_t>(kRouteState, 0);
            const float heading = heading_between(r.f32(kZ), r.f32(kX), r.f32(kYaw), r.f32(kGoalZ), r.f32(kGoalX));
            r.set<float>(kBodyTarget, heading);
            r.set<float>(kGoalHeading, heading);
            r.set<float>(kTurnRate, type_params(u, unit).read_float(type_param::kTurnRate));
            set_bit64(r, kFlagsB, 33, false);
            r.set<float>(kTargetSpeed, 0.0f);
            action_turn(u, unit, s);
            return;
        }
        case 1:
            // A finished turn motion leads to another measurement, not straight to the release,
            // since one motion need not cover the whole angle.
            if (!motion_busy(u, unit)) unit_at(u, unit).set<std::int16_t>(kSubState, 2);
            return;
        case 2:
            action_turn(u, unit, s);
            return;
        case 3:
            // The release waits for the motion action_turn started, so the round, device, cannon
            // or chain comes out only after the wind-up has played.
            if (motion_busy(u, unit)) return;
            if (s >= 12 && s <= 14) {
                launch_lobbed_round(u, unit, unit_at(u, unit).s16(kCheckedTarget), s - 12);
                if (set_motion(u, unit, 71, 2)) {
                    unit_at(u, unit).set<std::int16_t>(kSubState, 4);
                    u.sim->unit_motion_sound(unit, 10);
                }
            } else if (s >= 15 && s <= 19) {
                // One code serves both calls: state 15 gives 18, which is the device used and also
                // the squad item spent.
                const std::int32_t k = device_code(s);
                device_use(u, unit, k);
                use_squad_item(u, unit / 3, k);
                if (set_motion(u, unit, 67, 2)) {
                    unit_at(u, unit).set<std::int16_t>(kSubState, 4);
                    u.sim->unit_sound(96, unit, 0);
                }
            } else if (s == 77) {
                // A positive answer from cannon_request plays motion 34 and spends items 27 and 28
                // once that motion is taken. Any other answer plays motion 36 and spends nothing.
                const std::int32_t code = u.world->aux.at(static_cast<std::size_t>(unit)).s16(aux_field::kClass);
                if (cannon_request(u, unit, cannon_kind(code)) > 0) {
                    if (set_motion(u, unit, 34, 35)) {
                        use_squad_item(u, unit / 3, 27);
                        use_squad_item(u, unit / 3, 28);
                        unit_at(u, unit).set<std::int16_t>(kSubState, 4);
                    }
                } else if (set_motion(u, unit, 36, 2)) {
                    unit_at(u, unit).set<std::int16_t>(kSubState, 4);
                }
            } else if (s == 74 || s == 75) {
                // With a zero turn rate set here, the unit goes to sub-state 5 without waiting for
                // a new motion.
                unit_at(u, unit).set<float>(kTurnRate, 0.0f);
                chain_deploy(u, unit);
                unit_at(u, unit).set<std::int16_t>(kSubState, 5);
            } else {
                enter_state(u, unit, 3);  // 9..11: nothing is released
            }
            return;
        case 4:
            hold_reactions(u, unit);
            if (!motion_busy(u, unit)) {
                drop_order(u, unit);
                enter_state(u, unit, 3);
            }
            return;
        case 5:
            hold_reactions(u, unit);
            // The order of the tests matters: motion 102 is requested only after
            // chain_holds_target returns non-zero, and the chain is retracted only once that
            // motion is taken. Sub-state 4 then ends the action as for the others.
            if (chain_holds_target(u, unit) != 0 && set_motion(u, unit, 102, 2)) {
                chain_retract(u, unit);
                unit_at(u, unit).set<std::int16_t>(kSubState, 4);
            }
            return;
        default:
            enter_state(u, unit, 3);
            return;
    }
}

// Sub-state 0 sets the heading, 1 waits for a turn motion, 2 measures again and 3 holds the
// stance. State 66 also runs a countdown to a support strike while it holds; other stances watch
// for orders.
void state_stance(UnitSystems& u, std::int32_t unit, std::int32_t s) {
    // 1.
    clear_move_flags(u, unit);
    if (check_destroyed(u, unit)) return;
    // 2. A strike stance ends when its target is lost, in any mode but normal play, or on request.
    std::int16_t sub = unit_at(u, unit).s16(kSubState);
    if (s == 66 && sub > 2) {
        const std::int16_t t = unit_at(u, unit).s16(kCheckedTarget);
        // The range tests must come first, since they keep unit_at from being called with a bad
        // index. A target is also lost when its hit points fall below 1 or its bit 9 is clear.
        const bool lost = t < 0 || t >= u.world->unit_count || unit_at(u, t).s8(kHitPoints) < 1 ||
                          !bit64(unit_at(u, t), kFlagsB, 9);
        if (lost || u.sim->mission_mode != 5 ||
            (is_focused(u, unit) && pad_action_test(u.mem, msgee::kMsgPadPressed, action_ee::kStanceCancel))) {
            end_melee_items(u, unit, 1);
            enter_state(u, unit, 67);
            return;
        }
    }
    // 3. Holding the stance.
    if (sub == 3) {
        if (s == 66) {
            ease_scale(u, unit);
            // The countdown stands still while this halfword holds anything but -1. The signed
            // cast is needed because an unsigned 0xFFFF would compare as 65535.
            if (static_cast<std::int16_t>(u.mem.read16(world_ee::kFocusB)) != -1) return;
            UnitRecord& r = unit_at(u, unit);
            // With 5 left and a frame delta of 2 the value runs 3, 1, -1, so the strike comes on
            // the third call and the stored value is reset to 0.
            const std::int32_t left = r.s32(kCountdown) - u.frame_delta;
            r.set<std::int32_t>(kCountdown, left);
            if (left > 0) return;
            r.set<std::int32_t>(kCountdown, 0);
            support_strike(u, unit, 1);
            end_melee_items(u, unit, 1);
            u.mem.write32(melee_ee::kSupportWord, 2);
            use_squad_item(u, unit / 3, 23);
            enter_state(u, unit, 67);
            return;
        }
        ease_scale_to_type(u, unit);
        // There is no return after enter_state, so the order below is still adopted or dropped in
        // the same call.
        if (is_focused(u, unit) && pad_action_test(u.mem, msgee::kMsgPadHeld, lock_ee::kLockBinding))
            enter_state(u, unit, 3);
        // Kinds 3..8 are adopted only for the focused unit and kind 21 for any unit. Everything
        // else is dropped on each call, so kind 5 given to an unfocused unit does not stay
        // pending.
        const std::int16_t kind = command_at(u, unit).s16(command_field::kOrderKind);
        if ((kind >= 3 && kind <= 8 && is_focused(u, unit)) || kind == 21)
            adopt_command(u, unit);
        else
            drop_order(u, unit);
        return;
    }
    // 4.
    if (sub == 1) {
        if (!motion_busy(u, unit)) unit_at(u, unit).set<std::int16_t>(kSubState, 2);
        return;
    }
    // 5.
    if (sub != 2) {
        unit_at(u, unit).set<std::int16_t>(kSubState, 0);
        stop_facing_goal(u, unit);
    }
    if (!still_turns(u, unit, action_ee::kStanceTurnCw, action_ee::kStanceTurnCcw)) {
        if (set_motion(u, unit, 17, 18)) {
            unit_at(u, unit).set<std::int16_t>(kSubState, 3);
            u.sim->unit_motion_sound(unit, 5);
        }
    } else if (start_turn_motion(u, unit)) {
        unit_at(u, unit).set<std::int16_t>(kSubState, 1);
        u.sim->unit_motion_sound(unit, 4);
    }
}

// Plays motion 19 and then enters state 3. The melee items are ended with argument 2 both when the
// motion finishes and when the unit is destroyed partway, so an interrupted rise does not leave
// them active.
void state_stand_up(UnitSystems& u, std::int32_t unit) {
    ease_scale(u, unit);
    clear_move_flags(u, unit);
    if (check_destroyed(u, unit)) {
        end_melee_items(u, unit, 2);
        return;
    }
    const std::int16_t sub = unit_at(u, unit).s16(kSubState);
    if (sub == 0) {
        stop_facing_goal(u, unit);
        if (set_motion(u, unit, 19, 2)) {
            unit_at(u, unit).set<std::int16_t>(kSubState, 1);
            u.sim->unit_motion_sound(unit, 7);
        }
        return;
    }
    if (sub == 1) {
        if (motion_busy(u, unit)) return;
        end_melee_items(u, unit, 2);
    }
    enter_state(u, unit, 3);
}

// States other than 73 mark the unit and its squad on every call. State 73 instead picks another
// unit at random and leaves sub-state 0 only when that unit qualifies.
void state_wreck(UnitSystems& u, std::int32_t unit, std::int32_t s) {
    // 1.
    if (s != 73) {
        UnitRecord& r = unit_at(u, unit);
        set_bit64(r, kFlagsB, 9, true);
        set_bit64(r, kFlagsA, 43, true);
        // Three units to a squad: unit 7 belongs to squad 2. The bound check skips units whose
        // squad has no group record.
        const auto squad = static_cast<std::size_t>(unit / 3);
        if (squad < u.world->groups.size()) u.world->groups[squad].set<std::uint16_t>(0, 3);
    }
    // 2.
    {
        UnitRecord& r = unit_at(u, unit);
        for (const int b : {34, 35, 42, 44}) set_bit64(r, kFlagsB, b, false);
        for (const int b : {32, 36}) set_bit64(r, kFlagsB, b, true);
        drop_order(u, unit);
        r.set<std::int16_t>(kPartner, -1);
        // 3.
        if (r.s8(kHitPoints) < 1) {
            r.set<std::int16_t>(kSubState, 2);
            r.set<std::int16_t>(kReaction, 2);
            return;
        }
        // 4.
        set_bit64(r, kFlagsB, 33, false);
        r.set<float>(kTurnRate, 0.0f);
        r.set<float>(kTargetSpeed, 0.0f);
        r.set<std::int16_t>(kRouteState, 0);
    }
    // A non-zero result ends the call with the sub-state unchanged, so posing and fading wait
    // until the unit no longer needs pushing.
    if (push_out_of_blocked_ground(u, unit) != 0) return;

    const std::int16_t sub = unit_at(u, unit).s16(kSubState);
    const std::uint32_t instance = unit_at(u, unit).u32(kBodyInstance);
    if (sub == 0) {
        // 5. The wreck's pose.
        unit_at(u, unit).set<std::int16_t>(kReaction, 0);
        const float y = unit_ground_height(u, unit, unit_at(u, unit).f32(kX), unit_at(u, unit).f32(kZ));
        unit_at(u, unit).set<float>(kY, y);
        std::int32_t code = 0;
        if (s == 70)
            code = 3;
        else if (s == 71)
            code = 1;
        else if (s == 72)
            code = 2;
        if (s == 73) {
            const std::int32_t count = u.world->unit_count;
            // The special case avoids a modulo by zero at exactly 24 units. With 30 units the span
            // is 6, so a roll of 13 picks 24 + 1 = 25. Below 24 units the span is negative but the
            // remainder is not, so the pick is at least 24 and fails the count test.
            const std::int32_t span = count == 24 ? 1 : count - 24;
            const auto roll = static_cast<std::int32_t>(u.draw() >> 16);
            const std::int32_t pick = 24 + roll % span;
            unit_at(u, unit).set<std::int32_t>(kCountdown, pick);
            // Only a unit of the vector is read: a mission of 24 units or fewer never finds one.
            if (pick >= count || static_cast<std::size_t>(pick) >= u.world->units.size()) return;
            const UnitRecord& p = unit_at(u, pick);
            // A rejected pick leaves sub-state 0 in place, so the next call that gets this far
            // draws again.
            if (p.s16(kType) < 0 || u.world->aux.at(static_cast<std::size_t>(pick)).s16(aux_field::kStatus) < 1 ||
                move_class(u, pick) == 6)
                return;
        }
        UnitRecord& r = unit_at(u, unit);
        r.set<std::int16_t>(kSubState, 1);
        r.set<std::int32_t>(kPose, code);
        r.set<std::int16_t>(kMotionFlag, 1);
        r.set<std::int32_t>(kNextMotion, 0);
        return;
    }
    if (sub == 1) {
        // 6. The countdown starts; the wreck fades from the next tick.
        if (instance != 0) u.mem.write_float(instance + action_ee::kInstanceFade, 1.0f);
        // The mask keeps the value within a signed byte and the minimum of 1 keeps it from
        // starting at zero. At a frame delta of 1, a low byte of 20 gives 60, while 50 gives 150,
        // which wraps to 22.
        const std::int32_t t = static_cast<std::int32_t>(u.mem.read32(action_ee::kWreckTime) & 0xFF) * u.frame_delta * 3;
        command_at(u, unit).set<std::int8_t>(command_field::kWreckCountdown,
                                             static_cast<std::int8_t>(std::max(t & 0x7F, 1)));
        unit_at(u, unit).set<std::int16_t>(kSubState, 2);
        return;
    }
    // 7.
    unit_at(u, unit).set<std::int16_t>(kSubState, 2);
    CommandRecord& c = command_at(u, unit);
    // Stops at zero instead of going negative: 3 left with a frame delta of 4 becomes 0. A value
    // already at or below zero is written back unchanged.
    const std::int32_t left = c.s8(command_field::kWreckCountdown);
    c.set<std::int8_t>(command_field::kWreckCountdown,
                       static_cast<std::int8_t>(left > 0 ? std::max(left - u.frame_delta, 0) : left));
    // The unit's slot is released when its body instance address is zero, not when the countdown
    // ends: bit 9, hit points, state and sub-state are all cleared.
    if (instance == 0) {
        UnitRecord& r = unit_at(u, unit);
        set_bit64(r, kFlagsB, 9, false);
        r.set<std::int8_t>(kHitPoints, 0);
        r.set<std::int16_t>(kState, 0);
        r.set<std::int16_t>(kSubState, 0);
        return;
    }
    // The step is scaled by the frame delta, so the fade takes the same time whatever the tick
    // length, and step_toward moves it toward 0.
    const float fade = u.mem.read_float(instance + action_ee::kInstanceFade);
    u.mem.write_float(instance + action_ee::kInstanceFade,
                      step_toward(fade, 0.0f, u.ram->read_float(action_ee::kWreckFadeRate) * u.frame_delta_float));
}

}  // namespace mr
