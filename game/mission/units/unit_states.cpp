/*
 * Steps one unit through small state machines held in its record: kState selects the handler,
 * kSubState the phase within it, and a phase that needs a motion is tried again next turn when the
 * motion fails to start. Placement writes the position directly; the other handlers set goals for
 * the movement steps, such as target speed, turn rate and body target heading. A moving turn goes
 * through the pending order, speed, route, heading, weapon and arrival in that order, so a later
 * step can replace the state an earlier one chose. Steps end in state 3, where stand_turn picks up
 * orders left pending and opens the fire stances.
 */
#include "game/mission/units/unit_states.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/units/attack_step.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/mission/units/unit_route.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <cmath>
#include <initializer_list>

namespace mr {

namespace {

using namespace unit_field;

using unit_angle::kHalfPi;
constexpr float kFortyFiveDegrees = 0.7853982f;
// Both limits apply to the angle between the direction to the target and the direction to the
// goal, not to an angle from the unit's own yaw.
constexpr float kTurnaboutBack = 2.5132742f;  // 144 degrees
constexpr float kTurnaboutSide = 1.8849556f;  // 108 degrees

bool is_focused(const UnitSystems& u, std::int32_t unit) { return unit == u.focused_unit; }

// A kind of -1 means that no order is pending.
std::int16_t order_kind(UnitSystems& u, std::int32_t unit) {
    return command_at(u, unit).s16(command_field::kOrderKind);
}
// Clears the kind alone; the goal point and heading stay in the CommandRecord.
void drop_order(UnitSystems& u, std::int32_t unit) {
    command_at(u, unit).set<std::int16_t>(command_field::kOrderKind, -1);
}

bool one_of(std::int32_t v, std::initializer_list<std::int32_t> set) {
    for (std::int32_t e : set)
        if (v == e) return true;
    return false;
}
// The order kinds of single actions.
bool action_kind(std::int32_t kind) { return (kind >= 9 && kind <= 20) || one_of(kind, {66, 74, 75, 77}); }

// The kind sits in bits 6..9 of the type's flag word: 0x240 gives 9, the lowest kind that starts
// effects.
std::uint32_t move_effect_kind(const UnitSystems& u, std::int32_t unit) {
    return (type_flags(u, unit) >> 6) & 0xFu;
}

void set_flags_b(UnitSystems& u, std::int32_t unit, std::initializer_list<int> bits, bool on) {
    UnitRecord& r = unit_at(u, unit);
    for (int b : bits) set_bit64(r, kFlagsB, b, on);
}

// heading_between takes z before x and the starting point before the end point.
float heading_to_waypoint(const UnitRecord& r) {
    return heading_between(r.f32(kZ), r.f32(kX), r.f32(kYaw), r.f32(kWaypointZ), r.f32(kWaypointX));
}

// The route state returns to 0 along with the new goal, as at the start of a move, so that
// route_step does not continue from the state of the old goal.
void take_goal_again(UnitSystems& u, std::int32_t unit) {
    take_command_goal(u, unit);
    unit_at(u, unit).set<std::int16_t>(kRouteState, 0);
}

// The pending order of a moving unit: taken over (`adopt`), its own kind retakes the goal, an action
// stops the unit where it is and stays pending, anything else is dropped.
void moving_order(UnitSystems& u, std::int32_t unit, bool adopt, std::int16_t own_kind) {
    // Read before the branches, because adopting an order or retaking the goal resets the kind to
    // -1. An action such as kind 9 stays pending: hold_position puts the goal under the unit, the
    // arrival check then leads to standing, and stand_turn adopts the order there.
    const std::int16_t kind = order_kind(u, unit);
    if (adopt)
        adopt_command(u, unit);
    else if (kind == own_kind)
        take_goal_again(u, unit);
    else if (action_kind(kind))
        hold_position(u, unit);
    else
        drop_order(u, unit);
}

void destroyed_reaction(UnitSystems& u, std::int32_t unit) {
    const bool other_way = dies_alternate(u, unit);
    unit_at(u, unit).set<std::int16_t>(kReaction, static_cast<std::int16_t>(other_way ? 3 : 2));
}

}  // namespace

// A unit still gaining speed has not arrived, even on top of its goal. With a target speed of 0
// the speed test no longer holds arrival back.
bool within_goal_radius(UnitSystems& u, std::int32_t unit, std::uint32_t offset) {
    const UnitRecord& r = unit_at(u, unit);
    if (r.f32(kSpeed) < r.f32(kTargetSpeed)) return false;
    const float radius = type_params(u, unit).read_float(offset);
    return compare_distance_int(r.f32(kX), r.f32(kZ), r.f32(kGoalX), r.f32(kGoalZ), radius) >= 0.0f;
}

bool near_goal(UnitSystems& u, std::int32_t unit, std::uint32_t offset) {
    const UnitRecord& r = unit_at(u, unit);
    if ((type_flags(u, unit) & type_param::kNearGoalEases) == 0 || r.s16(kLockState) == 2 ||
        is_focused(u, unit))
        return false;
    // Measured to waypoint 0, where within_goal_radius measures to the goal itself. With an
    // arrival radius of 50, the unit starts turning to its goal heading 100 away from the
    // waypoint.
    const float radius = 2.0f * type_params(u, unit).read_float(offset);
    return compare_distance_int(r.f32(kX), r.f32(kZ), r.f32(kWaypointX), r.f32(kWaypointZ), radius) >= 0.0f;
}

void start_move_effect(UnitSystems& u, std::int32_t unit) {
    const std::uint32_t kind = move_effect_kind(u, unit);
    if (kind >= 9 && kind <= 11) start_step_effects(u, unit);
}

// Puts the unit on its goal at once, then gives it a first state. When the motion for state 1 or
// 22 fails to start, kState is left alone and the unit remains in placement.
void state_place(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    {
        UnitRecord& r = unit_at(u, unit);
        r.set<float>(kYaw, r.f32(kGoalHeading));
        r.set<float>(kX, r.f32(kGoalX));
        r.set<float>(kZ, r.f32(kGoalZ));
    }
    // Must follow the move above, since the height is taken under the new x and z.
    const float y = unit_ground_height(u, unit, unit_at(u, unit).f32(kX), unit_at(u, unit).f32(kZ));
    UnitRecord& r = unit_at(u, unit);
    r.set<float>(kY, y);
    set_bit64(r, kFlagsB, 32, false);
    set_bit64(r, kFlagsB, 44, false);
    set_bit64(r, kFlagsA, 40, false);
    r.set<std::int16_t>(kLockState, 0);
    // Units 21..23 get no motion here and end in state 0 with flag A bit 43 set, whatever
    // placement state was asked for.
    if (unit >= 21 && unit <= 23) {
        r.set<std::int16_t>(kState, 0);
        r.set<std::int16_t>(kSubState, 0);
        set_bit64(r, kFlagsA, 43, true);
        return;
    }
    // This class goes to state 73 from either placement state, so the motions below are not tried.
    if (move_class(u, unit) == 6) {
        enter_state(u, unit, 73);
        return;
    }
    if (state == 1) {
        // kSubState is not written here; state_stand resets a value outside 1..4 to 0 and keeps
        // one inside that range.
        if (set_motion(u, unit, 4, 2)) unit_at(u, unit).set<std::int16_t>(kState, 3);
    } else if (state == 22) {
        // Enters state 20 part of the way through, at sub-state 3, because the motion is already
        // running.
        if (set_motion(u, unit, 18, -1)) {
            unit_at(u, unit).set<std::int16_t>(kState, 20);
            unit_at(u, unit).set<std::int16_t>(kSubState, 3);
        }
    }
}

// Sub-state 0 starts the standing motion, 1 waits for it to end, 2 and 3 idle and listen for
// orders, and 4 turns on the spot and goes back through 1.
void state_stand(UnitSystems& u, std::int32_t unit) {
    set_flags_b(u, unit, {32, 35, 36, 44}, false);
    release_effect_pool_slots(u, unit, 2, 7);
    set_flags_b(u, unit, {41}, false);
    unit_at(u, unit).set<std::int16_t>(kPartner, -1);
    // Done by hand rather than through check_destroyed_clearing, which would also ease the scale;
    // stand_turn does that itself, and a second call would ease it twice in one turn.
    if (unit_at(u, unit).s8(kHitPoints) < 1) {
        destroyed_reaction(u, unit);
        return;
    }
    const EeRecordRef params = type_params(u, unit);
    std::int16_t sub = unit_at(u, unit).s16(kSubState);
    if (sub < 1 || sub > 4) {
        sub = 0;
        unit_at(u, unit).set<std::int16_t>(kSubState, 0);
    }
    switch (sub) {
        case 0: {
            UnitRecord& r = unit_at(u, unit);
            r.set<float>(kTargetSpeed, 0.0f);
            // A unit that has not come to rest yet still collects move time: with a frame delta of
            // 2, 10 becomes 12. A failed motion start repeats this case, and the addition with it.
            if (r.f32(kSpeed) != 0.0f)
                r.set<std::int16_t>(kMoveTime, static_cast<std::int16_t>(r.s16(kMoveTime) + u.frame_delta));
            r.set<float>(kBodyTarget, r.f32(kGoalHeading));
            r.set<std::int16_t>(kRouteState, 0);
            set_bit64(r, kFlagsB, 34, false);
            set_bit64(r, kFlagsB, 42, false);
            r.set<float>(kTurnRate, params.read_float(type_param::kTurnRate));
            if (set_motion(u, unit, 4, 2)) {
                UnitRecord& s = unit_at(u, unit);
                s.set<float>(kTargetSpeed, 0.0f);
                set_bit64(s, kFlagsB, 33, false);
                s.set<std::int16_t>(kSubState, 1);
                u.sim->unit_motion_sound(unit, 1);
            }
            return;
        }
        case 1:
            // motion_busy is false without a model, so such a unit passes straight on to sub-state
            // 2.
            if (motion_busy(u, unit)) return;
            unit_at(u, unit).set<float>(kTargetSpeed, 0.0f);
            unit_at(u, unit).set<float>(kTurnRate, 0.0f);
            unit_at(u, unit).set<std::int16_t>(kSubState, 2);
            return;
        case 2:
        case 3:
            stand_turn(u, unit);
            return;
        // Reached when stand_turn finds at least 45 degrees left to turn. Equal headings would
        // take motion 11, as only a positive comparison selects 10.
        default: {  // 4: turn on the spot
            set_flags_b(u, unit, {34, 42}, false);
            const UnitRecord& r = unit_at(u, unit);
            const std::int32_t m = angle_compare(r.f32(kYaw), r.f32(kGoalHeading)) > 0 ? 10 : 11;
            if (!set_motion(u, unit, motion_id(u, unit, m), -1)) return;
            UnitRecord& s = unit_at(u, unit);
            // Written after the motion has started, so a failed start leaves sub-state 4 and the
            // old body target in place for the next try.
            s.set<float>(kBodyTarget, s.f32(kGoalHeading));
            s.set<std::int16_t>(kSubState, 1);
            s.set<float>(kTurnRate, params.read_float(type_param::kTurnRate));
            if ((params.read32(type_param::kFlags) & type_param::kQuietTurn) == 0)
                u.sim->unit_motion_sound(unit, 4);
            return;
        }
    }
}

void stand_turn(UnitSystems& u, std::int32_t unit) {
    // 1. Off blocked ground and out of other units' circles first.
    if (push_out_of_blocked_ground(u, unit) != 0 || separate_units(u, unit)) return;
    // 2.
    ease_scale(u, unit);
    const EeRecordRef params = type_params(u, unit);
    const bool class1 = move_class(u, unit) == 1;

    // 3. Idle motions.
    if (bit64(unit_at(u, unit), kFlagsB, 3)) {
        // Flag B bit 3 forces the plain motion 2 and sub-state 2, whichever idle phase the unit
        // was in.
        set_flags_b(u, unit, {34, 42}, false);
        set_motion(u, unit, 2, -1);
        unit_at(u, unit).set<std::int16_t>(kSubState, 2);
    } else if (unit_at(u, unit).s16(kSubState) == 2) {
        set_flags_b(u, unit, {34, 42}, false);
        if (!is_focused(u, unit) && unit_at(u, unit).s16(kTarget) < 0) {
            // Bit 16 of the draw chooses the motion. The draw is taken only for an unfocused unit
            // without a target; drawing in other cases as well would shift the random numbers that
            // follow.
            const std::int32_t m = ((u.draw() >> 16) & 1u) != 0 ? 12 : 13;
            if (set_motion(u, unit, motion_id(u, unit, m), -1))
                unit_at(u, unit).set<std::int16_t>(kSubState, 3);
        }
    } else {
        // Sub-state 3 draws on every turn and rewrites the next motion, so the idle variant keeps
        // changing. Gaining focus or a target returns the unit to motion 2 and sub-state 2.
        set_flags_b(u, unit, {34, 42}, class1);
        const std::int32_t m = ((u.draw() >> 16) & 1u) != 0 ? 14 : 15;
        unit_at(u, unit).set<std::int32_t>(kNextMotion, motion_id(u, unit, m));
        if ((is_focused(u, unit) || unit_at(u, unit).s16(kTarget) >= 0) && set_motion(u, unit, 2, -1))
            unit_at(u, unit).set<std::int16_t>(kSubState, 2);
    }

    // 4.
    UnitRecord* r = &unit_at(u, unit);
    // Makes goal and yaw equal for such a type, so step 5 takes its last branch and no turn
    // begins.
    if ((params.read32(type_param::kFlags) & type_param::kGoalFollowsYaw) != 0)
        r->set<float>(kGoalHeading, r->f32(kYaw));

    // 5. Turning toward the goal heading.
    const float yaw = r->f32(kYaw);
    const float goal = r->f32(kGoalHeading);
    if (yaw != goal) {
        // From yaw 0, a goal of 1.0 (57 degrees) needs the turning motion of sub-state 4, while
        // 0.5 (29 degrees) is covered by the turn rate alone.
        if (std::fabs(angle_delta(yaw, goal)) >= kFortyFiveDegrees)
            r->set<std::int16_t>(kSubState, 4);
        else
            r->set<float>(kTurnRate, params.read_float(type_param::kTurnRate));
    } else {
        r->set<float>(kTurnRate, 0.0f);
        // Orders kind 20 at the unit's own place. Step 7 can adopt it in this same turn, unless a
        // usable weapon returns first or the movement class drops orders.
        if (!is_focused(u, unit) && bit64(*r, kFlagsA, 33))
            set_unit_command(u, r->f32(kX), r->f32(kZ), yaw, unit, 20);
    }

    // 6. A usable weapon: the fire stance.
    const std::int32_t cls = usable_weapon_class(u, unit);
    if (cls != 0) {
        // Class 2 gives state 57, class 7 gives 56 and any other nonzero class 55. Returning here
        // leaves the order pending for a later turn.
        enter_state(u, unit, static_cast<std::int16_t>(cls == 2 ? 57 : cls == 7 ? 56 : 55));
        return;
    }

    // 7. Orders.
    const std::int32_t movement = move_class(u, unit);
    // Movement classes 3 and 4 lose any pending order, including the one step 5 may just have
    // written.
    if (movement == 3 || movement == 4) drop_order(u, unit);
    const std::int16_t kind = order_kind(u, unit);
    if (kind == 3) {
        // The unit already stands, so an order to stand changes its goal and heading without
        // restarting the state.
        take_command_goal(u, unit);
        UnitRecord& s = unit_at(u, unit);
        s.set<float>(kBodyTarget, s.f32(kGoalHeading));
    } else if ((kind >= 4 && kind <= 20) || one_of(kind, {23, 24, 25, 66, 74, 75, 77})) {
        // This set contains all the action kinds that moving_order leaves pending; a kind missing
        // here would be dropped as soon as the unit stopped.
        adopt_command(u, unit);
    } else {
        drop_order(u, unit);
    }

    // 8. Knock-down.
    const UnitRecord& s = unit_at(u, unit);
    // Tested last, so state 26 replaces a state just adopted from an order. It needs flag B bit 37
    // set, flag A bit 36 clear and the three low command bits at zero.
    if (bit64(s, kFlagsB, 37) && !bit64(s, kFlagsA, 36) &&
        (command_at(u, unit).u32(command_field::kBits) & 7u) == 0)
        enter_state(u, unit, 26);
}

// Sub-state 0 starts the motion and 1 runs step_move every turn; other values restart at 0.
void state_step_move(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    if (check_destroyed_clearing(u, unit)) return;
    const std::int16_t sub = unit_at(u, unit).s16(kSubState);
    if (sub == 1) {
        step_move(u, unit, state);
        return;
    }
    if (sub != 0) unit_at(u, unit).set<std::int16_t>(kSubState, 0);
    // A type with no sideways speed could never reach its goal sideways, so it advances instead.
    if ((state == 6 || state == 7) && type_params(u, unit).read_float(type_param::kSideSpeed) == 0.0f) {
        enter_state(u, unit, 4);
        return;
    }
    // State 4 alone has a motion number that differs from the state: motion 3.
    const std::int32_t motion = state == 4 ? 3 : state == 5 ? 5 : state;
    if (!set_motion(u, unit, motion, -1)) return;
    UnitRecord& r = unit_at(u, unit);
    // Stall count and route state are cleared once the motion runs, so the new move inherits
    // nothing from the last one.
    r.set<std::int32_t>(kStall, 0);
    set_bit64(r, kFlagsB, 34, false);
    set_bit64(r, kFlagsB, 42, false);
    r.set<std::int16_t>(kSubState, 1);
    r.set<std::int16_t>(kRouteState, 0);
    start_move_effect(u, unit);
}

void step_move(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    const EeRecordRef params = type_params(u, unit);
    // 1. Orders: the kinds each step move takes over, and its own kind, which retakes the goal.
    const std::int16_t kind = order_kind(u, unit);
    bool adopt = false;
    // Advancing and backing give way to orders 3 and 8. A sideways step also gives way to 4, 5 and
    // the opposite side: state 6 adopts 7, and state 7 adopts 6.
    switch (state) {
        case 4:
            adopt = kind == 3 || kind == 8;
            break;
        case 5:
            adopt = kind == 3 || kind == 8;
            break;
        case 6:
            adopt = one_of(kind, {3, 4, 5, 7, 8});
            break;
        default:
            adopt = one_of(kind, {3, 4, 5, 6, 8});
            break;
    }
    // Adopting changes kState, but the steps below go on with the `state` passed in, so this turn
    // keeps the old step's speed and facing while using the new goal.
    moving_order(u, unit, adopt, static_cast<std::int16_t>(state));

    // 2., 3. Speed and turn rate.
    UnitRecord* r = &unit_at(u, unit);
    set_bit64(*r, kFlagsB, 33, false);
    // Move time runs up while advancing and down while backing: with a frame delta of 2, 10
    // becomes 12 or 8. Sideways steps leave it alone.
    if (state == 4)
        r->set<std::int16_t>(kMoveTime, static_cast<std::int16_t>(r->s16(kMoveTime) + u.frame_delta));
    if (state == 5)
        r->set<std::int16_t>(kMoveTime, static_cast<std::int16_t>(r->s16(kMoveTime) - u.frame_delta));
    const std::uint32_t speed = state == 4   ? type_param::kAdvanceSpeed
                                : state == 5 ? type_param::kBackSpeed
                                             : type_param::kSideSpeed;
    r->set<float>(kTargetSpeed, params.read_float(speed));
    r->set<float>(kTurnRate, params.read_float(type_param::kTurnRate));

    // 4., 5. The route and the body's heading.
    route_step(u, unit, 0);
    // Has to come after route_step, because near_goal and the headings below all read waypoint 0.
    const bool near = state == 4 && near_goal(u, unit, type_param::kStepArrival);
    r = &unit_at(u, unit);
    float heading;
    if (state == 4) {
        heading = near ? r->f32(kGoalHeading) : heading_to_waypoint(*r);
    } else if (state == 5) {
        // The two points are swapped, so the body faces directly away from the waypoint while the
        // unit backs toward it.
        heading =
            heading_between(r->f32(kWaypointZ), r->f32(kWaypointX), r->f32(kYaw), r->f32(kZ), r->f32(kX));
    } else {
        // The body stays a quarter turn off the waypoint: a heading of 1.0 gives about -0.57 in
        // state 6 and 2.57 in state 7.
        heading =
            state == 6 ? ee_sub(heading_to_waypoint(*r), kHalfPi) : ee_add(heading_to_waypoint(*r), kHalfPi);
    }
    r->set<float>(kBodyTarget, heading);

    // 6. A usable weapon stops the move.
    if (usable_weapon_class(u, unit) != 0) {
        // The goal heading becomes the current yaw, so standing starts with no turn to make before
        // stand_turn checks the weapon again.
        UnitRecord& s = unit_at(u, unit);
        s.set<float>(kGoalHeading, s.f32(kYaw));
        s.set<float>(kBodyTarget, s.f32(kYaw));
        enter_state(u, unit, 3);
    }

    // 7. Arrival.
    if (!within_goal_radius(u, unit, type_param::kStepArrival)) return;
    // With flag B bit 4 set the unit ends the turn in its step state at target speed 0. Backing
    // away ignores the bit and always ends in state 3.
    if (state != 5 && bit64(unit_at(u, unit), kFlagsB, 4)) {
        unit_at(u, unit).set<float>(kTargetSpeed, 0.0f);
        return;
    }
    enter_state(u, unit, 3);
}

void state_move(UnitSystems& u, std::int32_t unit) {
    if (check_destroyed_clearing(u, unit)) return;
    const EeRecordRef params = type_params(u, unit);

    // 2. A target behind or beside a walking unit: the turn-about jumps.
    {
        // Checked before the sub-state, so a walk already under way can be broken off too. The
        // target index is tested for a negative value before it is used to fetch a record.
        const UnitRecord& r = unit_at(u, unit);
        const std::int16_t target = r.s16(kTarget);
        if (!is_focused(u, unit) && move_class(u, unit) == 1 &&
            (params.read32(type_param::kFlags) & type_param::kNoTurnabout) == 0 && target >= 0) {
            const UnitRecord& t = unit_at(u, target);
            const float to_target = heading_between(r.f32(kZ), r.f32(kX), r.f32(kYaw), t.f32(kZ), t.f32(kX));
            const float to_goal =
                heading_between(r.f32(kZ), r.f32(kX), r.f32(kYaw), r.f32(kGoalZ), r.f32(kGoalX));
            const float x = angle_delta(to_target, to_goal);
            // The widest case comes first because it would also pass the side limits. A difference
            // of 150 degrees either way gives state 23, -120 gives 24, 120 gives 25, and 100 lets
            // the walk go on.
            if (std::fabs(x) >= kTurnaboutBack) {
                enter_state(u, unit, 23);
                return;
            }
            if (x < -kTurnaboutSide) {
                enter_state(u, unit, 24);
                return;
            }
            if (x > kTurnaboutSide) {
                enter_state(u, unit, 25);
                return;
            }
        }
    }

    std::int16_t sub = unit_at(u, unit).s16(kSubState);
    if (sub != 1 && sub != 2) {
        sub = 0;
        unit_at(u, unit).set<std::int16_t>(kSubState, 0);
    }
    if (sub == 0) {
        // A focused unit starts with motion 9, others with 8, each through the type's remap table.
        if (set_motion(u, unit, motion_id(u, unit, is_focused(u, unit) ? 9 : 8), -1)) {
            unit_at(u, unit).set<std::int16_t>(kSubState, 1);
            const std::uint32_t kind = move_effect_kind(u, unit);
            if (kind >= 9 && kind <= 11) start_dash_effects(u, unit);
        }
        return;
    }
    if (sub == 1) {
        // Until the starting motion ends, orders, route and speed are left untouched; the order
        // waits in the CommandRecord.
        if (motion_busy(u, unit)) return;
        UnitRecord& r = unit_at(u, unit);
        r.set<std::int16_t>(kSubState, 2);
        set_bit64(r, kFlagsB, 34, false);
        set_bit64(r, kFlagsB, 42, false);
        r.set<std::int16_t>(kRouteState, 0);
        r.set<std::int32_t>(kStall, 0);
        return;
    }

    // Sub-state 2: walking.
    const std::int16_t kind = order_kind(u, unit);
    moving_order(u, unit, kind == 3 || kind == 4, 8);
    UnitRecord* r = &unit_at(u, unit);
    set_bit64(*r, kFlagsB, 33, false);
    // Walking counts double: a frame delta of 2 adds 4, where an advancing step adds 2.
    r->set<std::int16_t>(kMoveTime, static_cast<std::int16_t>(r->s16(kMoveTime) + 2 * u.frame_delta));
    r->set<float>(kTargetSpeed, params.read_float(type_param::kWalkSpeed));
    r->set<float>(kTurnRate, params.read_float(type_param::kTurnRate));
    route_step(u, unit, 0);
    const bool near = near_goal(u, unit, type_param::kWalkArrival);
    r = &unit_at(u, unit);
    r->set<float>(kBodyTarget, near ? r->f32(kGoalHeading) : heading_to_waypoint(*r));
    // Drops to an advance facing the current yaw rather than straight to standing; step_move stops
    // the unit if the weapon is still usable on its turn.
    if (usable_weapon_class(u, unit) != 0) enter_state_facing(u, unit, 4);
    // An order of kind 3 adopted above has already set kState to 3, and that counts as arrival
    // wherever the goal is.
    if (!within_goal_radius(u, unit, type_param::kWalkArrival) && unit_at(u, unit).s16(kState) != 3) return;
    const bool keeps_going = bit64(unit_at(u, unit), kFlagsB, 4);
    // Such a type passes into an advance at its goal where others stand. Flag B bit 4 keeps either
    // kind in the walk and changes just the target speed.
    if ((params.read32(type_param::kFlags) & type_param::kKeepsAdvancing) != 0) {
        if (keeps_going)
            unit_at(u, unit).set<float>(kTargetSpeed, params.read_float(type_param::kAdvanceSpeed));
        else
            enter_state(u, unit, 4);
    } else {
        if (keeps_going)
            unit_at(u, unit).set<float>(kTargetSpeed, 0.0f);
        else
            enter_state(u, unit, 3);
    }
}

}  // namespace mr
