/*
 * Plays out a melee exchange one frame at a time: a handler reads its unit's sub-state, does that
 * step and moves on the sub-state or the action state. The attacker turns, runs in, strikes and
 * then leaps back through state 59, while the defender waits in 54, 60, 35 or 36. The pair is tied
 * by the partner index in both records, and the attacker cues the defender by writing its
 * sub-state; a link broken from either end sends the other unit down a way out. The blow outcome
 * and the pending hit points must be in place before the strike reaches its blow, as they are read
 * here and not worked out. A single timer field serves the countdowns and also carries the first
 * motion id into state 59.
 */
#include "game/mission/units/melee_states.hpp"

#include "game/machine/ee_math.hpp"
#include "game/machine/world.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/units/destruction_states.hpp"
#include "game/mission/units/melee_resolution.hpp"
#include "game/mission/units/reaction_states.hpp"
#include "game/mission/units/shots/damage.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/unit_route.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <cmath>

namespace mr {

namespace {
// Names local to this file, kept apart from the other unit files of a unity batch.
namespace melee_local {

using namespace unit_field;

constexpr const char* kEffectControl = "FUN_00183b28 effect control";

constexpr std::size_t kTimer = kBobPhase;         // s32 frames; the recovery motion id on entering 59
constexpr std::uint32_t kRushSpeed = 0x88;        // f32 type parameter
constexpr std::uint32_t kStruckSpeed = 0xAC;      // f32 type parameter
constexpr std::uint32_t kPointAimBone = 0x08;     // s32 of the point table
constexpr std::size_t kMeleeEffectHandle = 0x4C;  // s32 event-channel handle 1, -1 none

// Callers read the word again after store_flag_b instead of keeping a copy, since that call
// changes bits 34 and 42 and writing back an older copy would undo them.
std::uint64_t flags_b(UnitSystems& u, std::int32_t unit) {
    return unit_at(u, unit).get<std::uint64_t>(kFlagsB);
}
void set_flags_b(UnitSystems& u, std::int32_t unit, std::uint64_t v) {
    unit_at(u, unit).set<std::uint64_t>(kFlagsB, v);
}
// Both halves are written together because sub-state numbers have a meaning per state: a leftover
// sub-state would start the new state in its middle.
void set_state(UnitSystems& u, std::int32_t unit, std::int16_t state, std::int16_t sub) {
    UnitRecord& r = unit_at(u, unit);
    r.set<std::int16_t>(kState, state);
    r.set<std::int16_t>(kSubState, sub);
}
void set_sub(UnitSystems& u, std::int32_t unit, std::int16_t sub) {
    unit_at(u, unit).set<std::int16_t>(kSubState, sub);
}
std::int16_t sub_state(UnitSystems& u, std::int32_t unit) { return unit_at(u, unit).s16(kSubState); }
std::int16_t state_of(UnitSystems& u, std::int32_t unit) { return unit_at(u, unit).s16(kState); }
void set_timer(UnitSystems& u, std::int32_t unit, std::int32_t v) {
    unit_at(u, unit).set<std::int32_t>(kTimer, v);
}
// The timer one frame step lower; the new value.
std::int32_t count_timer(UnitSystems& u, std::int32_t unit) {
    // The step is frame_delta, so the count can jump past zero: 1 left with a delta of 2 gives -1.
    // Callers therefore compare with an inequality and not with zero itself.
    const std::int32_t left = unit_at(u, unit).s32(kTimer) - u.frame_delta;
    set_timer(u, unit, left);
    return left;
}
float type_float(UnitSystems& u, std::int32_t unit, std::uint32_t offset) {
    return type_params(u, unit).read_float(offset);
}
void set_f(UnitSystems& u, std::int32_t unit, std::size_t offset, float v) {
    unit_at(u, unit).set<float>(offset, v);
}

// The partner index, or -1 after reporting that there is none.
std::int32_t checked_partner(UnitSystems& u, std::int32_t unit) {
    const std::int32_t p = unit_at(u, unit).s16(kPartner);
    // A partner field of -1 and an index at or past unit_count both fall through to the report.
    // Callers that go on to use the partner must leave on -1, because unit_at takes the index as
    // it is.
    if (p >= 0 && p < u.world->unit_count) return p;
    u.sim->report_not_ported(kMeleeWithoutPartner, unit);
    return -1;
}

float heading_to(UnitSystems& u, std::int32_t unit, std::int32_t partner) {
    const UnitRecord& r = unit_at(u, unit);
    const UnitRecord& p = unit_at(u, partner);
    return heading_between(r.f32(kZ), r.f32(kX), r.f32(kYaw), p.f32(kZ), p.f32(kX));
}

// The unit's position truncated to whole units equals the goal point's (radius 0), or lies within r.
bool near_goal_point(UnitSystems& u, std::int32_t unit, float radius) {
    const UnitRecord& r = unit_at(u, unit);
    return compare_distance_int(r.f32(kX), r.f32(kZ), r.f32(kGoalX), r.f32(kGoalZ), radius) >= 0.0f;
}
// Measures to where the partner stands now, while near_goal_point measures to the goal copied at
// set-up. The two differ once the partner moves, and the approaches accept whichever is met first.
// The reach is read from the image at the given address.
bool within_of_partner(UnitSystems& u, std::int32_t unit, std::int32_t partner, std::uint32_t reach) {
    const UnitRecord& r = unit_at(u, unit);
    const UnitRecord& p = unit_at(u, partner);
    return compare_distance_int(r.f32(kX), r.f32(kZ), p.f32(kX), p.f32(kZ), u.ram->read_float(reach)) >= 0.0f;
}
bool stuck(UnitSystems& u, std::int32_t unit) { return bit64(unit_at(u, unit), kFlagsA, 40); }

// The approach set-up of every attacker state: stand, face the partner, aim the route at it.
void face_partner(UnitSystems& u, std::int32_t unit, std::int32_t partner) {
    // Only the target heading is set here; the yaw has to come round in later frames, which is
    // what sub-state 1 of the attacker states waits for.
    set_bit64(unit_at(u, unit), kFlagsB, 33, false);
    set_f(u, unit, kTargetSpeed, 0.0f);
    set_f(u, unit, kBodyTarget, heading_to(u, unit, partner));
}
// The goal is a copy of the partner's position at this moment and does not follow it afterwards.
// The turn rate is twice the type's own, so a type value of 0.05 gives 0.1; the states put it back
// to zero when the approach or the blow is over.
void route_to_partner(UnitSystems& u, std::int32_t unit, std::int32_t partner) {
    unit_at(u, unit).set<std::int16_t>(kRouteState, 0);
    set_f(u, unit, kTurnRate, 2.0f * type_float(u, unit, type_param::kTurnRate));
    set_f(u, unit, kGoalX, unit_at(u, partner).f32(kX));
    set_f(u, unit, kGoalZ, unit_at(u, partner).f32(kZ));
}
// Speed and boost effects begin together. On arrival the effect slots are released, and the speed
// drops to zero there or, in the rush, when its short countdown ends.
void run_at(UnitSystems& u, std::int32_t unit) {
    set_f(u, unit, kTargetSpeed, type_float(u, unit, kRushSpeed));
    start_boost_effects(u, unit);
}
// This is an exact float comparison, so it holds only once the yaw has been given the very value
// of the target. A turn ending a fraction short would keep the state waiting.
bool facing_body_target(UnitSystems& u, std::int32_t unit) {
    const UnitRecord& r = unit_at(u, unit);
    return r.f32(kYaw) == r.f32(kBodyTarget);
}
void stop_and_release(UnitSystems& u, std::int32_t unit) {
    set_f(u, unit, kTargetSpeed, 0.0f);
    release_effect_pool_slots(u, unit, 2, 7);
}
// Both headings are set to the present yaw so that no unfinished turn is carried into the next
// state.
void face_yaw(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    r.set<float>(kGoalHeading, r.f32(kYaw));
    r.set<float>(kBodyTarget, r.f32(kYaw));
}
void drop_order(UnitSystems& u, std::int32_t unit) {
    command_at(u, unit).set<std::int16_t>(command_field::kOrderKind, -1);
}

// The preamble of the rush, strike and pounce; the partner, or -1 (reported) without one.
std::int32_t attacker_preamble(UnitSystems& u, std::int32_t unit, bool pounce) {
    set_bit64(unit_at(u, unit), kFlagsB, 36, false);
    ease_scale(u, unit);
    // This has to come before the write of bits 0 to 2 and 35 below, which reads the word again
    // and so keeps the class bits that store_flag_b has just settled.
    store_flag_b(u, unit, (flags_b(u, unit) & ~flag64(44)) | flag64(32));
    // The pounce holds its reaction field at -120 in all its sub-states; the rush and the strike
    // call hold_reactions instead, and only in their later ones.
    if (pounce) unit_at(u, unit).set<std::int16_t>(kReaction, -120);
    set_flags_b(u, unit, (flags_b(u, unit) & ~std::uint64_t{7}) | flag64(35));
    // The partner is checked last, so the flags and the scale are brought up to date even in a
    // frame that ends with the report.
    return checked_partner(u, unit);
}

// The three blows of the strike states.
struct Blow {
    // The first three are motion ids: the run-in, the blow against a shield and the blow
    // otherwise. partner_sub is the sub-state given to a defender in 54, which there selects the
    // destruction reaction, and recovery is the motion id that state 59 plays first.
    std::int32_t approach, blow_shield, blow, event_sound;
    std::int16_t partner_sub, recovery;
};
const Blow& blow_of(std::int32_t state) {
    static constexpr Blow kBlows[] = {
        {37, 43, 38, 3, 1, 40},  // 58
        {74, 78, 75, 4, 3, 77},  // 61
        {79, 83, 80, 5, 4, 82},  // 62
    };
    // Any state other than 61 and 62 takes the first row, so a wrong state number plays the blow
    // of 58 and does not read past the table.
    return kBlows[state == 61 ? 1 : state == 62 ? 2 : 0];
}

// Classes 1 and 7 have the knockout motions 109 to 111. For other classes the callers skip
// set_motion through the short circuit and advance at once.
bool knockout_motions(UnitSystems& u, std::int32_t unit) {
    const std::int32_t c = move_class(u, unit);
    return c == 1 || c == 7;
}

void start_melee_effect(UnitSystems& u, std::int32_t unit) {
    const std::int16_t w = unit_at(u, unit).s16(kSecondWeapon);
    switch (w) {
        case 0:
        case 1:
        case 2:
        case 4:
            // Weapons 0, 1 and 2 give effects 42, 43 and 44. Weapon 4 takes 45, because 46 belongs
            // to weapon 3.
            start_channel_effect(u, unit, 1, w == 4 ? 45 : 42 + w);
            return;
        case 3:
            // Weapon 3 keeps its effect from one attack to the next: a new one is started only if
            // the handle is negative and the channel has nothing alive, otherwise the running
            // effect has its parameters set back to 0, 0.
            if (unit_at(u, unit).s32(kMeleeEffectHandle) < 0 &&
                !u.sim->routines.effect_alive(*u.sim, unit, 1))
                start_channel_effect(u, unit, 1, 46);
            else
                u.sim->routines.set_effect_params(*u.sim, unit, 1, 0, 0);
            return;
        default:
            return;
    }
}

// Switches the weapon effect to its striking setting; sub-state 0 of state 59 takes it back. The
// last parameter goes from 0 to 1 for weapons 0 to 3 and from 128 to 129 for weapon 4, so both
// differ by one. Other weapon values leave the channel alone.
void melee_effect_strike(UnitSystems& u, std::int32_t unit) {
    const std::int16_t w = unit_at(u, unit).s16(kSecondWeapon);
    if (w >= 0 && w <= 3)
        u.sim->routines.set_effect_params(*u.sim, unit, 1, 0, 1);
    else if (w == 4)
        u.sim->routines.set_effect_params(*u.sim, unit, 1, 0, 129);
}

// Runs at the partner and puts it into state 54 on contact, without a resolved blow and without
// damage. Sub-states 0 and 1 turn, 3 runs, 4 carries on briefly, 5 and 6 play the closing motion,
// and 7 gives up.
void state_melee_rush(UnitSystems& u, std::int32_t unit) {
    const std::int32_t p = attacker_preamble(u, unit, false);
    if (p < 0) return;
    // A broken link matters only until contact is over: from sub-state 5 on the motion is played
    // to its end whatever the partner does.
    if (sub_state(u, unit) < 5 && partner_link_broken(u, unit)) set_sub(u, unit, 7);
    if (sub_state(u, unit) >= 8) set_sub(u, unit, 7);
    switch (sub_state(u, unit)) {
        case 0:
            face_partner(u, unit, p);
            route_to_partner(u, unit, p);
            // While set_motion refuses, the sub-state stays 0 and the whole set-up runs again next
            // frame, so the goal is still refreshed if the partner moves.
            if (set_motion(u, unit, 24, 123)) set_sub(u, unit, 1);
            return;
        case 1:
            route_step(u, unit, 1);
            if (facing_body_target(u, unit) && !motion_busy(u, unit)) {
                set_sub(u, unit, 3);
                run_at(u, unit);
            }
            return;
        case 2:
        case 3:
            route_step(u, unit, 1);
            // Being stuck is tested before arrival here, so a unit that is both gives up. The
            // strike has the opposite order and counts it as arrived.
            if (stuck(u, unit)) {
                set_sub(u, unit, 7);
            } else if (near_goal_point(u, unit, 0.0f) ||
                       within_of_partner(u, unit, p, melee_reach_ee::kRush)) {
                set_f(u, unit, kTurnRate, 0.0f);
                release_effect_pool_slots(u, unit, 2, 7);
                u.sim->unit_sound(54, unit, 0);
                set_sub(u, unit, 4);
                // The target speed stays at the rush value until these six have run out in
                // sub-state 4; with a frame_delta of 2 that takes three frames.
                set_timer(u, unit, 6);
                set_state(u, p, 54, 0);
                // The struck state can copy the pending value into the hit points. Making the two
                // equal keeps such a copy harmless and overwrites a value left by an earlier blow:
                // a unit at 40 stays at 40.
                unit_at(u, p).set<std::int8_t>(kPendingHitPoints, unit_at(u, p).s8(kHitPoints));
            }
            return;
        case 4:
            hold_reactions(u, unit);
            if (count_timer(u, unit) <= 0) {
                set_f(u, unit, kTargetSpeed, 0.0f);
                set_sub(u, unit, 5);
            }
            return;
        case 5:
            hold_reactions(u, unit);
            if (set_motion(u, unit, 25, 2)) set_sub(u, unit, 6);
            return;
        case 6:
            hold_reactions(u, unit);
            if (!motion_busy(u, unit)) {
                // Here 40 is not a delay: state 59 takes the timer field as the id of its first
                // motion, so it must be set whenever that state is entered.
                set_timer(u, unit, 40);
                set_state(u, unit, 59, 0);
                end_melee_items(u, unit, 2);
            }
            return;
        default:  // 7
            end_partner_action(u, unit, 3);
            end_melee_items(u, unit, 2);
            return;
    }
}

// Runs in and delivers the blow for states 58, 61 and 62. The normal path is 0 to 3, then 5 and 6.
// Sub-state 7 abandons the attack, and 8 to 11 finish it against empty ground when the defender
// has let go during the run.
void state_melee_strike(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    const std::int32_t p = attacker_preamble(u, unit, false);
    if (p < 0) return;
    const Blow& b = blow_of(state);
    if (partner_link_broken(u, unit)) {
        // Before the run has begun a lost partner simply ends the attack. From 2 to 4 the unit is
        // already committed and goes through the missed blow. From 5 on the blow is under way and
        // the link no longer counts.
        const std::int16_t s = sub_state(u, unit);
        if (s == 0 || s == 1)
            set_sub(u, unit, 7);
        else if (s >= 2 && s <= 4)
            set_sub(u, unit, 8);
    }
    if (sub_state(u, unit) > 11) set_sub(u, unit, 7);
    // The kind is taken at the partner's position, not the attacker's, and folded to 0 or 1 for
    // the route and the jump test.
    const std::int32_t k = u.sim->ground_kind(unit_at(u, p).f32(kX), unit_at(u, p).f32(kZ)) != 0 ? 1 : 0;
    switch (sub_state(u, unit)) {
        case 0:
            face_partner(u, unit, p);
            set_sub(u, unit, 1);
            route_to_partner(u, unit, p);
            return;
        case 1:
            route_step(u, unit, k);
            if (!facing_body_target(u, unit)) return;
            // Tested once the turn is complete but before the approach motion, speed and effects
            // begin, so state 64 starts from its own sub-state 0 with none of them set off here.
            if (needs_jump_attack(u, unit, p, k)) {
                set_state(u, unit, 64, 0);
            } else if (set_motion(u, unit, b.approach, -1)) {
                set_sub(u, unit, 2);
                run_at(u, unit);
                // The qualification is needed: argument-dependent lookup on UnitSystems can also
                // find the function of the same name and signature in mr, which would make a plain
                // call ambiguous.
                melee_local::start_melee_effect(u, unit);
                u.sim->unit_sound(68, unit, 0);
            }
            return;
        case 2:
            // The heading follows the partner in each frame of the run although the goal point
            // stays where it was copied.
            set_f(u, unit, kBodyTarget, heading_to(u, unit, p));
            route_step(u, unit, k);
            if (near_goal_point(u, unit, 0.0f) || within_of_partner(u, unit, p, melee_reach_ee::kStrike)) {
                stop_and_release(u, unit);
                set_sub(u, unit, 3);
            } else if (stuck(u, unit)) {
                set_sub(u, unit, 7);
            }
            return;
        case 3: {
            if (motion_busy(u, unit)) return;
            // Outcome 1 is the blow taken by the shield. With outcome 2 no motion is started and
            // the unit waits here until the broken link moves it to 8 or other code changes its
            // state. Any other value delivers the blow.
            const std::uint8_t outcome = unit_at(u, unit).u8(kBlowOutcome);
            if (outcome == 1) {
                if (set_motion(u, unit, b.blow_shield, -1)) {
                    set_sub(u, unit, 5);
                    // The partner is cued only if it is still in the matching state; in another
                    // state the same sub-state number would mean something else. In 60, sub-state
                    // 1 starts the motion that answers the blow.
                    if (state_of(u, p) == 60) set_sub(u, p, 1);
                    set_timer(u, unit, 40);
                }
            } else if (outcome != 2 && set_motion(u, unit, b.blow, -1)) {
                // The count does not start until sub-state 6, after the blow motion has ended. As
                // 6 waits for a value below zero, 50 lasts 51 frames at a frame_delta of 1 and 26
                // at 2.
                set_timer(u, unit, 50);
                melee_local::melee_effect_strike(u, unit);
                set_sub(u, unit, 5);
                u.sim->unit_event_sound(unit, b.event_sound);
                // This cue is what makes the defender take its damage, so the hit points change
                // when the blow motion starts and not when the exchange was resolved.
                if (state_of(u, p) == 54) set_sub(u, p, b.partner_sub);
                release_effect_pool_slots(u, p, 2, 7);
            }
            return;
        }
        case 4:
            set_sub(u, unit, 5);
            return;
        case 5:
            hold_reactions(u, unit);
            if (!motion_busy(u, unit)) {
                set_f(u, unit, kTurnRate, 0.0f);
                set_sub(u, unit, 6);
            }
            return;
        case 6: {
            set_f(u, unit, kTurnRate, 0.0f);
            const std::int32_t left = count_timer(u, unit);
            hold_reactions(u, unit);
            if (left >= 0) return;
            u.sim->count_hit(kEffectControl);
            // A partner in 35 or 36 lies waiting in sub-state 1 for as long as the link holds.
            // Moving it to 2 begins its last motion and the countdown to its end.
            if (state == 62 && (state_of(u, p) == 35 || state_of(u, p) == 36)) set_sub(u, p, 2);
            // Must follow the countdown above, since it replaces the spent timer with the motion
            // id for state 59: 40 after 58, 77 after 61, 82 after 62.
            set_timer(u, unit, b.recovery);
            set_state(u, unit, 59, 0);
            return;
        }
        case 7:
            end_partner_action(u, unit, 3);
            return;
        case 8:
            route_step(u, unit, k);
            // The partner has let go, so the test uses only the stored goal point, with a radius
            // of 30. A stuck unit also goes on to the blow here, unlike in sub-state 2, where it
            // gives up.
            if (near_goal_point(u, unit, 30.0f)) {
                stop_and_release(u, unit);
                set_sub(u, unit, 9);
            } else if (stuck(u, unit)) {
                set_sub(u, unit, 9);
            }
            return;
        case 9:
            // Plays the same motion as a real blow but leaves the partner, the weapon effect and
            // the event sound alone. Sub-states 9 to 11 do not call hold_reactions either.
            if (!motion_busy(u, unit) && set_motion(u, unit, b.blow, -1)) {
                set_sub(u, unit, 10);
                set_timer(u, unit, 50);
            }
            return;
        case 10:
            if (!motion_busy(u, unit)) {
                set_f(u, unit, kTurnRate, 0.0f);
                set_sub(u, unit, 11);
            }
            return;
        default:  // 11
            set_f(u, unit, kTurnRate, 0.0f);
            if (count_timer(u, unit) < 0) {
                u.sim->count_hit(kEffectControl);
                set_timer(u, unit, b.recovery);
                set_state(u, unit, 59, 0);
            }
            return;
    }
}

// The jumping attack of state 64. Sub-states 0 and 1 turn, 2 takes off, 3 flies at the partner
// while adjusting its height, 5 plays the blow, 6 waits and 7 breaks off.
void state_melee_pounce(UnitSystems& u, std::int32_t unit) {
    const std::int32_t p = attacker_preamble(u, unit, true);
    if (p < 0) return;
    if (sub_state(u, unit) < 6 && partner_link_broken(u, unit)) set_sub(u, unit, 7);
    const std::int32_t k = u.sim->ground_kind(unit_at(u, p).f32(kX), unit_at(u, p).f32(kZ)) != 0 ? 1 : 0;
    // Sub-state 4 has no step of its own in this state and is sent to the way out together with
    // values from 8 up.
    if (sub_state(u, unit) >= 8 || sub_state(u, unit) == 4) set_sub(u, unit, 7);
    switch (sub_state(u, unit)) {
        case 0:
            face_partner(u, unit, p);
            route_to_partner(u, unit, p);
            if (set_motion(u, unit, 84, 85)) {
                set_sub(u, unit, 1);
                u.sim->unit_motion_sound(unit, 6);
            }
            return;
        case 1:
            route_step(u, unit, k);
            if (facing_body_target(u, unit) && !motion_busy(u, unit)) set_sub(u, unit, 2);
            return;
        case 2:
            if (set_motion(u, unit, 86, 87)) {
                set_sub(u, unit, 3);
                run_at(u, unit);
                melee_local::start_melee_effect(u, unit);
                u.sim->unit_motion_sound(unit, 13);
            }
            return;
        case 3: {
            set_f(u, unit, kBodyTarget, heading_to(u, unit, p));
            const UnitRecord& r = unit_at(u, unit);
            // The height of the ground below the attacker; a unit with a body instance asks the
            // simulation, one without it uses the map.
            const float g = r.u32(kBodyInstance) != 0 ? u.sim->ground_height(r.f32(kX), r.f32(kZ))
                                                      : map_height(u, r.f32(kX), r.f32(kZ));
            set_bit64(unit_at(u, unit), kFlagsB, 41, true);
            // The magnitude is taken so that the vertical speed is not negative, whichever sign
            // the type parameter has.
            set_f(u, unit, kVerticalSpeed, std::fabs(type_float(u, unit, type_param::kFallSpeed)));
            float top = 0.0f;
            const std::uint32_t instance = unit_at(u, p).u32(kBodyInstance);
            const std::uint32_t points = u.ram->read32(unit_type_entry(u, p) + type_entry::kPoints);
            const auto bone = static_cast<std::int32_t>(u.ram->read32(points + kPointAimBone));
            if (instance != 0 && bone >= 0) {
                const std::uint32_t vectors = u.mem.read32(instance + kInstanceVectors);
                // Vectors are 16 bytes apart and the second float is the height: bone 3 is read at
                // 3 * 16 + 4 = 52. Without an instance, or with a negative bone, the height is
                // built from the partner's own position and its type.
                top = u.mem.read_float(vectors + 16u * static_cast<std::uint32_t>(bone) + 4u);
            } else {
                top = type_float(u, p, type_param::kLowHeight) + unit_at(u, p).f32(kY);
            }
            // The aim is 10 above the partner's point, expressed relative to the ground below the
            // attacker: a point at 120 over ground at 30 gives 100. It is worked out again in each
            // frame of flight because both units and the ground height can change.
            set_f(u, unit, kVerticalOffset, top + 10.0f - g);
            route_step(u, unit, k);
            if (stuck(u, unit)) {
                set_sub(u, unit, 7);
                return;
            }
            // Reaching the partner does not count until bit 48 is set; until then the flight goes
            // on even if the goal point has been met.
            if (!bit64(unit_at(u, unit), kFlagsB, 48)) return;
            if (near_goal_point(u, unit, 0.0f) || within_of_partner(u, unit, p, melee_reach_ee::kPounce)) {
                set_f(u, unit, kVerticalSpeed, 0.0f);
                set_f(u, unit, kVerticalOffset, unit_at(u, unit).f32(kY));
                set_bit64(unit_at(u, unit), kFlagsB, 41, true);
                set_f(u, unit, kTargetSpeed, 0.0f);
                melee_local::melee_effect_strike(u, unit);
                release_effect_pool_slots(u, unit, 2, 7);
                // If the motion is refused the sub-state stays 3, and the flight step is run and
                // tested again next frame.
                if (set_motion(u, unit, 88, -1)) {
                    set_timer(u, unit, 4);
                    set_sub(u, unit, 5);
                }
            }
            return;
        }
        case 5:
            // The test for a positive timer makes the sound play at most once: 4 counts down to 0,
            // the sound is played, and later frames no longer count.
            if (unit_at(u, unit).s32(kTimer) > 0 && count_timer(u, unit) <= 0)
                u.sim->unit_event_sound(unit, 3);
            if (!motion_busy(u, unit)) {
                set_timer(u, unit, 50);
                set_sub(u, unit, 6);
                set_f(u, unit, kTurnRate, 0.0f);
                // The defender is released when the blow motion ends, whereas the strike does so
                // when it starts. It gets sub-state 1, the same reaction group as for state 58.
                if (state_of(u, p) == 54) set_sub(u, p, 1);
            }
            return;
        case 6:
            set_f(u, unit, kTurnRate, 0.0f);
            if (count_timer(u, unit) < 0) {
                set_state(u, unit, 59, 0);
                u.sim->count_hit(kEffectControl);
                set_timer(u, unit, 40);
            }
            return;
        default: {  // 7
            UnitRecord& r = unit_at(u, unit);
            set_bit64(r, kFlagsB, 2, false);
            set_bit64(r, kFlagsB, 35, false);
            r.set<float>(kGoalHeading, r.f32(kYaw));
            // Dropping the partner makes the link test true on the defender's side, so a defender
            // still waiting in 54 frees itself. The attacker leaves through state 59, not straight
            // into 3 as the rush and strike do.
            r.set<std::int16_t>(kPartner, -1);
            set_state(u, unit, 59, 0);
            set_timer(u, unit, 40);
            set_f(u, unit, kTargetSpeed, 0.0f);
            set_f(u, unit, kBodyTarget, unit_at(u, unit).f32(kYaw));
            release_effect_pool_slots(u, unit, 2, 7);
            return;
        }
    }
}

// The leap back after an attack: 0 starts the motion chosen by the previous state and sets a goal
// behind the unit, 1 gets under way, 2 flies and 3 lands. The partner field is kept until the
// landing ends.
void state_melee_recover(UnitSystems& u, std::int32_t unit) {
    store_flag_b(u, unit, flags_b(u, unit) & ~(flag64(35) | flag64(36) | flag64(44)));
    unit_at(u, unit).set<std::int16_t>(kReaction, -30);
    // The copy is taken after store_flag_b, so it holds the settled class bits. The sub-states 0
    // to 3 write it back with bit 32 set or cleared, before the route and motion calls that
    // follow.
    const std::uint64_t a = flags_b(u, unit) & ~std::uint64_t{7};
    set_flags_b(u, unit, a);
    const float rush = type_float(u, unit, kRushSpeed);
    switch (sub_state(u, unit)) {
        case 0: {
            set_flags_b(u, unit, (a & ~flag64(33)) | flag64(32));
            set_f(u, unit, kTargetSpeed, 0.0f);
            set_f(u, unit, kTurnRate, 0.0f);
            // The timer still holds the motion id left by the previous state and must not be
            // counted before this is accepted; a refusal tries the same id again next frame.
            if (!set_motion(u, unit, unit_at(u, unit).s32(kTimer), 41)) return;
            set_sub(u, unit, 1);
            u.sim->unit_motion_sound(unit, 8);
            u.sim->unit_motion_sound(unit, 15);
            unit_at(u, unit).set<std::int16_t>(kRouteState, 0);
            const std::int16_t w = unit_at(u, unit).s16(kSecondWeapon);
            if (w >= 0 && w <= 3)
                u.sim->routines.set_effect_params(*u.sim, unit, 1, 0, 0);
            else if (w == 4)
                u.sim->routines.set_effect_params(*u.sim, unit, 1, 0, 128);
            start_boost_effects(u, unit);
            UnitRecord& r = unit_at(u, unit);
            float c = 0.0f, s = 0.0f;
            // Subtracting the offset puts the goal 70 behind the unit: yaw 0 gives s = 0 and c =
            // 70, hence the same x and z - 70. The waypoint gets the same place, as sub-state 2
            // measures its arrival there.
            ee_sincos(r.f32(kYaw), 70.0f, c, s);
            r.set<float>(kGoalX, r.f32(kX) - s);
            r.set<float>(kWaypointX, r.f32(kX) - s);
            r.set<float>(kGoalZ, r.f32(kZ) - c);
            r.set<float>(kWaypointZ, r.f32(kZ) - c);
            return;
        }
        case 1:
            set_flags_b(u, unit, a & ~flag64(32));
            set_f(u, unit, kTargetSpeed, rush);
            route_step(u, unit, 1);
            if (!motion_busy(u, unit)) set_sub(u, unit, 2);
            return;
        case 2: {
            set_flags_b(u, unit, a | flag64(32));
            set_f(u, unit, kTargetSpeed, rush);
            route_step(u, unit, 1);
            const UnitRecord& r = unit_at(u, unit);
            const bool near_waypoint = compare_distance_int(r.f32(kX), r.f32(kZ), r.f32(kWaypointX),
                                                            r.f32(kWaypointZ), 10.0f) >= 0.0f;
            // Landing needs bit 41 clear as well as the waypoint within 10 or a stuck route. The
            // other branch sets the bit again, so it has to be cleared between frames before this
            // can succeed.
            if (!bit64(r, kFlagsB, 41) && (near_waypoint || stuck(u, unit))) {
                set_f(u, unit, kTargetSpeed, rush / 20.0f);
                if (set_motion(u, unit, 42, 2)) {
                    set_sub(u, unit, 3);
                    release_effect_pool_slots(u, unit, 2, 7);
                    u.sim->unit_motion_sound(unit, 0);
                }
            } else {
                UnitRecord& w = unit_at(u, unit);
                set_bit64(w, kFlagsB, 41, true);
                // The rise is added in each frame that does not land: from 0 with a parameter of
                // -2 the speed becomes 2, then 4.
                w.set<float>(kVerticalSpeed,
                             w.f32(kVerticalSpeed) + std::fabs(type_float(u, unit, type_param::kRiseSpeed)));
                w.set<float>(kVerticalOffset, 0.0f);
            }
            return;
        }
        case 3:
            set_flags_b(u, unit, a & ~flag64(32));
            route_step(u, unit, 1);
            if (!motion_busy(u, unit)) {
                set_state(u, unit, 3, 0);
                drop_order(u, unit);
                set_bit64(unit_at(u, unit), kFlagsB, 2, false);
                // From here on a defender still linked to this unit sees a broken link. After a
                // rush this is what lets the waiting partner go from sub-state 0 to 2 and back to
                // state 3.
                unit_at(u, unit).set<std::int16_t>(kPartner, -1);
                unit_at(u, unit).set<float>(kGoalHeading, unit_at(u, unit).f32(kYaw));
                set_f(u, unit, kTargetSpeed, 0.0f);
                set_f(u, unit, kBodyTarget, unit_at(u, unit).f32(kYaw));
            }
            return;
        default:
            set_state(u, unit, 3, 0);
            return;
    }
}

// The defender's side of a blow that lands. It waits in 0 for the attacker's cue; 1, 3, 4 and 5
// take the hit according to its kind, and 2 lets the motion finish and hands the unit back.
void state_melee_struck(UnitSystems& u, std::int32_t unit) {
    ease_scale(u, unit);
    store_flag_b(u, unit, (flags_b(u, unit) & ~flag64(44)) | flag64(32));
    set_flags_b(u, unit, flags_b(u, unit) & ~(std::uint64_t{7} | flag64(35) | flag64(41)));
    const std::int16_t sub = sub_state(u, unit);
    if (sub >= 6) {
        set_state(u, unit, 3, 0);
        return;
    }
    switch (sub) {
        case 0: {
            set_f(u, unit, kTurnRate, 0.0f);
            set_f(u, unit, kTargetSpeed, 0.0f);
            set_bit64(unit_at(u, unit), kFlagsB, 33, false);
            if (checked_partner(u, unit) < 0) return;
            if (partner_link_broken(u, unit)) set_sub(u, unit, 2);
            // Tested after the link, so outcome 2 wins when both hold. This unit's own attack was
            // turned against it, and it goes to the hit in 5 without waiting for a cue.
            if (unit_at(u, unit).u8(kBlowOutcome) == 2) {
                unit_at(u, unit).set<std::int16_t>(kRouteState, 0);
                set_sub(u, unit, 5);
            }
            return;
        }
        case 2: {
            route_step(u, unit, 1);
            if (motion_busy(u, unit)) return;
            UnitRecord& r = unit_at(u, unit);
            r.set<std::int16_t>(kLockState, 0);
            r.set<std::int16_t>(kTarget, -1);
            r.set<float>(kTargetSpeed, 0.0f);
            r.set<std::int16_t>(kPartner, -1);
            // A survivor returns to state 3. A unit without hit points keeps its state and gets
            // reaction 2, which also covers the case where the hit itself chose no reaction.
            if (r.s8(kHitPoints) > 0) {
                set_state(u, unit, 3, 0);
                r.set<std::int16_t>(kReaction, 0);
            } else {
                r.set<std::int16_t>(kReaction, 2);
            }
            drop_order(u, unit);
            face_yaw(u, unit);
            end_melee_items(u, unit, 2);
            return;
        }
        case 1:
        case 3:
        case 4:
        case 5: {
            // Nothing of the hit is applied until the motion is accepted. The sub-state then
            // becomes 2 at the end of the same call, so the damage is taken once.
            if (!set_motion(u, unit, 26, -1)) return;
            const std::int32_t p = checked_partner(u, unit);
            if (p < 0) return;
            // 1. Knocked back 20 along the partner's facing.
            {
                float c = 0.0f, s = 0.0f;
                // Turning the angle by half a circle and then subtracting the offset moves the
                // goal forward along the partner's facing: yaw 0 gives c = -20, hence z + 20.
                ee_sincos(wrap_angle(unit_at(u, p).f32(kYaw) - unit_angle::kPi), 20.0f, c, s);
                UnitRecord& r = unit_at(u, unit);
                r.set<float>(kGoalX, r.f32(kX) - s);
                r.set<float>(kWaypointX, r.f32(kX) - s);
                r.set<float>(kGoalZ, r.f32(kZ) - c);
                r.set<float>(kWaypointZ, r.f32(kZ) - c);
            }
            // 2.
            set_f(u, unit, kTargetSpeed,
                  sub == 5 ? unit_at(u, p).f32(kTargetSpeed) : type_float(u, unit, kStruckSpeed));
            // 3. The damage, unless an event sequence ran at mission start or the unit is protected.
            if (!event_running(u) && (u.sim->cheat_infinite_hp == 0 || unit > 8)) {
                // Units 0 to 8 are spared when bit 2 or bit 3 of the mission flags is set; units
                // from 9 up take the damage whatever the flags say.
                const std::uint32_t flags = u.ram->read32(flow_ee::kMissionFlags);
                if (unit >= 9 || (flags & 0xCu) == 0) {
                    const std::int8_t pending = unit_at(u, unit).s8(kPendingHitPoints);
                    // A blow stronger than the remaining points leaves a negative pending value,
                    // which is stored as zero: 5 points less 8 is -3 and becomes 0.
                    unit_at(u, unit).set<std::int8_t>(kHitPoints, pending < 0 ? std::int8_t{0} : pending);
                }
            }
            if (unit_at(u, unit).s8(kHitPoints) > 0) {
                // 4.
                hit_shake(u, unit);
            } else {
                // 5. The destruction reaction by the blow (and the attacker's melee weapon).
                const std::int32_t a = dies_alternate(u, unit) ? 1 : 0;
                const bool w3 = unit_at(u, p).s16(kSecondWeapon) == 3;
                // The base is 4, 6 or 8 by blow, 6 higher for weapon 3, and one more for the
                // alternate form: sub-state 3 with weapon 3 and the alternate gives 12 + 1 = 13.
                // Sub-state 5 gives 16, or with the alternate no reaction at all.
                std::int32_t m = -1;
                if (sub == 1)
                    m = (w3 ? 10 : 4) + a;
                else if (sub == 3)
                    m = (w3 ? 12 : 6) + a;
                else if (sub == 4)
                    m = (w3 ? 14 : 8) + a;
                else
                    m = a == 0 ? 16 : -1;
                UnitRecord& r = unit_at(u, unit);
                if (m >= 0) r.set<std::int16_t>(kReaction, static_cast<std::int16_t>(m));
                r.set<std::int16_t>(kLockState, 0);
                r.set<std::int16_t>(kTarget, -1);
                // The partner can be dropped here because sub-state 2, which comes next, does not
                // look it up.
                r.set<std::int16_t>(kPartner, -1);
            }
            // 6.
            u.sim->vibrate_on_hit(unit, 1);
            set_sub(u, unit, 2);
            return;
        }
        default:
            return;
    }
}

// The defender behind its shield. It braces in 0 and holds in 3 until the attacker's cue moves it
// to 1, or a broken link to 2; 4 is a short wait before it is released.
void state_melee_held(UnitSystems& u, std::int32_t unit) {
    set_bit64(unit_at(u, unit), kFlagsB, 36, false);
    ease_scale(u, unit);
    store_flag_b(u, unit, (flags_b(u, unit) & ~flag64(44)) | flag64(32));
    const std::int32_t p = checked_partner(u, unit);
    if (p < 0) return;
    set_f(u, unit, kTargetSpeed, 0.0f);
    set_flags_b(u, unit, flags_b(u, unit) & ~(std::uint64_t{7} | flag64(33) | flag64(35)));
    unit_at(u, unit).set<std::int16_t>(kReaction, -10);
    set_f(u, unit, kBodyTarget, heading_to(u, unit, p));
    set_f(u, unit, kTurnRate, 2.0f * type_float(u, unit, type_param::kTurnRate));
    if (sub_state(u, unit) > 4) set_sub(u, unit, 4);
    switch (sub_state(u, unit)) {
        case 0:
            if (set_motion(u, unit, 44, 45)) {
                set_sub(u, unit, 3);
                release_effect_pool_slots(u, unit, 2, 7);
            }
            // This comes after the motion call so that a broken link overrides the sub-state 3
            // just set and the unit does not wait for a cue.
            if (partner_link_broken(u, unit)) set_sub(u, unit, 2);
            return;
        case 3:
            if (partner_link_broken(u, unit)) set_sub(u, unit, 2);
            return;
        case 1:
            if (set_motion(u, unit, 46, 31)) {
                set_sub(u, unit, 2);
                u.sim->unit_sound(49, unit, 0);
            }
            return;
        case 2:
            if (!motion_busy(u, unit)) {
                set_timer(u, unit, 20);
                set_sub(u, unit, 4);
            }
            return;
        case 4: {
            set_f(u, unit, kTurnRate, 0.0f);
            // Leaves once the count is below zero, so 20 lasts 21 frames at a frame_delta of 1.
            if (count_timer(u, unit) >= 0) return;
            UnitRecord& r = unit_at(u, unit);
            r.set<std::int16_t>(kPartner, -1);
            r.set<float>(kTargetSpeed, 0.0f);
            // Bit 37 is set only for a unit that still has a weapon index and shield points left;
            // otherwise it stays as it was on entering state 26.
            if (r.s16(kWeapon) >= 0 && r.s8(kShieldPoints) > 0) set_bit64(r, kFlagsB, 37, true);
            set_state(u, unit, 26, 2);
            r.set<float>(kGoalHeading, r.f32(kYaw));
            drop_order(u, unit);
            r.set<float>(kBodyTarget, r.f32(kYaw));
            end_melee_items(u, unit, 2);
            return;
        }
        default:
            return;
    }
}

// A downed defender awaiting the finishing blow. 0 falls, 1 waits for the attacker, 2 plays the
// last motion and 3 counts down. State 36 then passes to 32, and otherwise the unit explodes and
// enters 33.
void state_melee_knockout(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    hold_reactions(u, unit);
    {
        const std::uint64_t off = std::uint64_t{7} | flag64(33) | flag64(41) | flag64(44);
        set_flags_b(u, unit, (flags_b(u, unit) & ~off) | flag64(32) | flag64(35) | flag64(36));
        set_f(u, unit, kTargetSpeed, 0.0f);
        set_f(u, unit, kTurnRate, 0.0f);
    }
    separate_units(u, unit);
    // Writing the word back through store_flag_b looks idle but brings bits 34 and 42 in line with
    // the movement class, which the direct write above does not do.
    store_flag_b(u, unit, flags_b(u, unit));
    unit_at(u, unit).set<std::int16_t>(kLockState, 0);
    unit_at(u, unit).set<std::int16_t>(kTarget, -1);
    const std::int16_t sub = sub_state(u, unit);
    // Values out of range on either side go to the countdown, so the unit still reaches its end.
    if (sub < 0 || sub > 3) set_sub(u, unit, 3);
    switch (sub_state(u, unit)) {
        case 0:
            squad_leader_lost(u, unit);
            if (!knockout_motions(u, unit) || set_motion(u, unit, 109, 110)) set_sub(u, unit, 1);
            u.sim->vibrate_on_hit(unit, 1);
            u.sim->unit_sound(11, unit, 360);
            release_effect_pool_slots(u, unit, 2, 7);
            return;
        case 1:
            if (checked_partner(u, unit) < 0) return;
            // The attacker of state 62 can also set sub-state 2 directly; this test covers an
            // attacker that was lost or has moved on.
            if (partner_link_broken(u, unit)) set_sub(u, unit, 2);
            return;
        case 2:
            if (!knockout_motions(u, unit) || set_motion(u, unit, 111, -1)) {
                set_sub(u, unit, 3);
                // Set on the way into 3 and not inside it, since 3 runs in each frame and would
                // otherwise restart its own countdown.
                set_timer(u, unit, 120);
                ease_scale_to_type(u, unit);
            }
            return;
        default:  // 3
            if (count_timer(u, unit) > 0) return;
            if (state == 36) {
                set_state(u, unit, 32, 0);
                return;
            }
            destruction_blast(u, unit);
            set_state(u, unit, 33, 2);
            // The 30 is turned into a number of frames by integer division: 30 at a frame_delta of
            // 1, 15 at 2. The division requires a frame_delta other than zero.
            set_timer(u, unit, 30 / u.frame_delta);
            return;
    }
}

}  // namespace melee_local
}  // namespace

// These functions give the handlers their names in mr. They must name melee_local in full, since
// the unqualified name would refer to the function itself.
void start_melee_effect(UnitSystems& u, std::int32_t unit) { melee_local::start_melee_effect(u, unit); }
void melee_effect_strike(UnitSystems& u, std::int32_t unit) { melee_local::melee_effect_strike(u, unit); }
void state_melee_rush(UnitSystems& u, std::int32_t unit) { melee_local::state_melee_rush(u, unit); }
// The state number selects the motions, sounds and defender cue, so the caller passes the state
// being run: 58, 61 or 62.
void state_melee_strike(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    melee_local::state_melee_strike(u, unit, state);
}
void state_melee_pounce(UnitSystems& u, std::int32_t unit) { melee_local::state_melee_pounce(u, unit); }
void state_melee_recover(UnitSystems& u, std::int32_t unit) { melee_local::state_melee_recover(u, unit); }
void state_melee_struck(UnitSystems& u, std::int32_t unit) { melee_local::state_melee_struck(u, unit); }
void state_melee_held(UnitSystems& u, std::int32_t unit) { melee_local::state_melee_held(u, unit); }
void state_melee_knockout(UnitSystems& u, std::int32_t unit, std::int32_t state) {
    melee_local::state_melee_knockout(u, unit, state);
}

}  // namespace mr
