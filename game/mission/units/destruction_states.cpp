/*
 * Carries a destroyed unit through its last states, one call per tick. state_destroyed steps
 * kSubState through collapse (0) and burning (1), then either through explosion (2) and a short
 * delay (3) to state 52, or through step 4 to state 38. kTimer holds the countdown of the current
 * step and is reloaded as a step hands over to the next. state_wreck_wait and state_removed finish
 * the same way: they release the models, set state 0 and raise bit 45 of kFlagsB. Each path calls
 * group_count_down once, in state_wreck_wait's first step or in state_removed.
 */
#include "game/mission/units/destruction_states.hpp"

#include "game/gfx/scene_renderer.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/effects/model_stage.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/units/melee_resolution.hpp"
#include "game/mission/units/shots/projectile_channels.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <cmath>

namespace mr {

namespace {

using namespace unit_field;

constexpr const char* kEffectStop = "FUN_001b7bf0 effect stop";
constexpr const char* kEffectControl = "FUN_00183b28 effect control";

// The countdown shares its field with the bob phase, so that phase is overwritten in these states.
// Burning and the wreck wait subtract frame_delta, which makes the value frames. Steps 2 to 4
// subtract 1 per call and are loaded with frames divided by frame_delta, which makes it ticks.
constexpr std::size_t kTimer = kBobPhase;            // s32 frames
constexpr std::uint32_t kDestructionKind = 0x68;     // s16 type parameter: 0, 1, 2 explode
constexpr std::uint32_t kDestroyedEffect = 0xBC;     // u32 type parameter: low half the model effect of kind 2
constexpr std::uint32_t kDestroyedEffectHeight = 0xC0;  // f32 type parameter
constexpr std::uint32_t kDamagesMapObject = 1u << 10;   // type flag
constexpr double kFallTipRate = 0.005235987964042448;   // radians per frame (pi/600)
constexpr double kFallSpin = 0.13962634015954636;       // 8 degrees per tick

// A model effect through the routine table (its index, -1 none).
std::int32_t spawn(UnitSystems& u, std::int32_t kind, std::int32_t owner, float x, float y, float z, float yaw) {
    return u.sim->routines.spawn_model_effect(*u.sim, kind, owner, x, y, z, yaw);
}

// True for one of the four patterns of these two bits, so an even draw gives a chance of one in
// four.
bool seed_bits_16_17_clear(std::uint32_t seed) { return ((seed >> 16) & 3u) == 0; }

// The word at offset 8 of the type's point table, the same entry that unit_point_height reads for
// kind 4.
std::int32_t aim_bone(UnitSystems& u, std::int32_t unit) {
    const std::uint32_t points = u.mem.read32(unit_type_entry(u, unit) + type_entry::kPoints);
    return static_cast<std::int32_t>(u.mem.read32(points + 8));
}

// State and sub state are written together because a sub state left over from the old state would
// start the new one in the middle.
void set_state(UnitSystems& u, std::int32_t unit, std::int16_t state, std::int16_t sub) {
    UnitRecord& r = unit_at(u, unit);
    r.set<std::int16_t>(kState, state);
    r.set<std::int16_t>(kSubState, sub);
}

}  // namespace

void squad_leader_lost(UnitSystems& u, std::int32_t unit) {
    // Squads are three units in a row, so units 0, 3 and 6 pass this test.
    if (unit % 3 == 0 && unit < 8) u.mem.write16(flow_ee::kSecondFocus, static_cast<std::uint32_t>(unit));
    // Units 0 to 8 pass. Unit 4 is no leader but still sets both items for squad 1, while unit 9
    // gives 3 and is left out.
    if (unit / 3 <= 2) {
        set_squad_item(u, unit / 3, 22, 1);
        set_squad_item(u, unit / 3, 23, 1);
    }
}

void destruction_blast(UnitSystems& u, std::int32_t unit) {
    // A kind other than 0, 1 or 2 plays no event effect. The map object test below does not depend
    // on the kind.
    const auto e = static_cast<std::int16_t>(type_params(u, unit).read16(kDestructionKind));
    if (e == 0 || e == 2)
        event_effect(u, unit, 28);
    else if (e == 1)
        event_effect(u, unit, 30);
    if ((type_flags(u, unit) & kDamagesMapObject) != 0) {
        const UnitRecord& r = unit_at(u, unit);
        // The returned height is dropped. damage_map_object gets neither a unit nor a position, so
        // this query at the unit's place has to stay directly before it.
        u.sim->ground_height(r.f32(kX), r.f32(kZ));
        u.sim->routines.damage_map_object(*u.sim, 255);
    }
}

// Everything before the switch runs on every tick of every step, so flags, speeds, lock and target
// are forced back even if other code changed them in between. The switch then runs one step.
void state_destroyed(UnitSystems& u, std::int32_t unit, bool floating) {
    const std::int16_t state = unit_at(u, unit).s16(kState);
    // 1., 2.
    {
        UnitRecord& r = unit_at(u, unit);
        // A floating unit keeps bit 41 here because the burning step reads it as "still falling".
        // Clearing it on each tick would end the fall at once.
        if (!floating) {
            set_bit64(r, kFlagsB, 41, false);
            set_bit64(r, kFlagsB, 32, true);
        }
        std::uint64_t b = r.get<std::uint64_t>(kFlagsB);
        // Bit 36 is the flag fire_check tests first on a shooter, so the unit can't fire from here
        // on.
        b = (b & ~(std::uint64_t{7} | flag64(33) | flag64(44))) | flag64(35) | flag64(36);
        r.set<std::uint64_t>(kFlagsB, b);
        r.set<std::int16_t>(kReaction, static_cast<std::int16_t>(-2 * u.frame_delta));
        r.set<float>(kTargetSpeed, 0.0f);
        r.set<float>(kTurnRate, 0.0f);
    }
    separate_units(u, unit);
    // The flags are read again, not taken from b above, so that a change made during
    // separate_units is not overwritten.
    store_flag_b(u, unit, unit_at(u, unit).get<std::uint64_t>(kFlagsB));
    unit_at(u, unit).set<std::int16_t>(kLockState, 0);
    unit_at(u, unit).set<std::int16_t>(kTarget, -1);
    ease_scale_to_type(u, unit);
    release_effect_pool_slots(u, unit, 2, 7);

    // 3.
    const EeRecordRef params = type_params(u, unit);
    const std::int32_t c = move_class(u, unit);
    const auto e = static_cast<std::int16_t>(params.read16(kDestructionKind));
    // The steps here set only 1 to 4, so a larger value comes from elsewhere. It is sent to the
    // explosion, as the default branch would turn the unit into a wreck.
    if (unit_at(u, unit).s16(kSubState) > 4) unit_at(u, unit).set<std::int16_t>(kSubState, 2);

    switch (unit_at(u, unit).s16(kSubState)) {
        case 0: {  // the collapse
            squad_leader_lost(u, unit);
            if (state == 37) {
                UnitRecord& r = unit_at(u, unit);
                // Bit 41 marks the fall as running, and the zeroed offset and speed let it start
                // from rest.
                set_bit64(r, kFlagsB, 41, true);
                r.set<float>(kVerticalOffset, 0.0f);
                r.set<float>(kVerticalSpeed, 0.0f);
            }
            // True only when bits 50 and 51 are both set. It selects the other pair of motions and
            // the shorter list of sounds.
            const bool f = ((unit_at(u, unit).get<std::uint64_t>(kFlagsA) >> 50) & 3u) == 3;
            // Only movement classes 1 and 7 need a motion; for other classes set_motion isn't
            // called and the collapse goes ahead. When set_motion returns false the sub state
            // stays 0, so this whole step runs again on the next tick.
            const bool collapses = !(c == 1 || c == 7) || set_motion(u, unit, f ? 22 : 20, f ? 23 : 21);
            if (collapses) {
                unit_at(u, unit).set<std::int16_t>(kSubState, 1);
                if (state != 33 && state != 34 && e == 0) {
                    // The random number is drawn only inside this branch, so moving the call out
                    // would shift the sequence for later draws.
                    const std::uint32_t seed = u.draw();
                    std::int32_t k = 0;
                    if (f) {
                        k = ((seed >> 16) & 1u) != 0 ? 40 : 39;
                    } else {
                        constexpr std::int32_t kCries[] = {38, 39, 40};
                        // With a seed of 0x00050000 the upper half is 5 and 5 % 3 picks entry 2,
                        // effect 40. In the branch above, the same seed has bit 16 set and also
                        // gives 40.
                        k = kCries[(seed >> 16) % 3];
                    }
                    start_channel_effect(u, unit, 2, k);
                }
            }
            u.sim->vibrate_on_hit(unit, 1);
            // Frames of burning, used up in the next step. A unit in state 37 loses them when it
            // lands.
            unit_at(u, unit).set<std::int32_t>(kTimer, 80);
            u.sim->unit_sound(unit == u.focused_unit ? 52 : 74, unit, 0);
            return;
        }
        case 1: {  // burning
            // While bit 41 is set the step returns early, so neither the burn timer nor the blast
            // is reached before the fall ends.
            if (state == 37 && bit64(unit_at(u, unit), kFlagsB, 41)) {
                UnitRecord& r = unit_at(u, unit);
                // The speed grows by the same amount each tick, whatever the sign of the type's
                // value: a rise speed of -8 adds 2 per tick.
                r.set<float>(kVerticalSpeed, r.f32(kVerticalSpeed) + std::fabs(0.25f * params.read_float(type_param::kRiseSpeed)));
                r.set<float>(kVerticalOffset, 0.0f);
                // The tipping is scaled by the frame time: at a frame_delta of 2 a tick turns
                // about 0.0105 radians, or 0.6 degrees.
                const float step = ee_d2f(ee_dmul(u.frame_delta_float, kFallTipRate));
                r.set<float>(kPitch, angle_step_toward(r.f32(kPitch), u.ram->read_float(destruction_ee::kFallPitch), step));
                // The spin is a fixed step per tick, so a full turn takes 45 ticks. Yaw and body
                // target get the same value, which leaves no difference for a turn towards the
                // target to work off.
                const float spun = ee_d2f(ee_dadd(r.f32(kBodyTarget), kFallSpin));
                r.set<float>(kYaw, spun);
                r.set<float>(kBodyTarget, spun);
                return;
            }
            // A landed unit skips the burn countdown, and with it the bone effect and sound below,
            // and goes on to the motion check.
            if (state == 37) unit_at(u, unit).set<std::int32_t>(kTimer, 0);
            if (unit_at(u, unit).s32(kTimer) > 0) {
                u.sim->vibrate_on_hit(unit, 0);
                const std::int32_t left = unit_at(u, unit).s32(kTimer) - u.frame_delta;
                unit_at(u, unit).set<std::int32_t>(kTimer, left);
                const std::uint32_t instance = unit_at(u, unit).u32(kBodyInstance);
                // This holds only on the tick that brings the timer to zero or below, since the
                // outer test fails afterwards. Effect and sound therefore play at most once, and
                // not at all without a body model.
                if (left <= 0 && instance != 0) {
                    u.sim->spawn_effect_at_bone(instance, aim_bone(u, unit), 18, 1.0f, 100, 1);
                    u.sim->unit_sound(48, unit, 0);
                }
            }
            // The end of the motion, not the timer, ends this step. If the motion stops early, the
            // frames left are overwritten below.
            if (motion_busy(u, unit)) return;
            // States 31, 33 and 37 explode; the others, 32 and 34, go to the wreck step without a
            // blast.
            if (state == 31 || state == 33 || state == 37) {
                destruction_blast(u, unit);
                unit_at(u, unit).set<std::int16_t>(kSubState, 2);
                unit_at(u, unit).set<std::int32_t>(kTimer, 30 / u.frame_delta);
                u.sim->count_hit(kEffectStop);
            } else {
                unit_at(u, unit).set<std::int16_t>(kSubState, 4);
                unit_at(u, unit).set<std::int32_t>(kTimer, 120 / u.frame_delta);
            }
            return;
        }
        case 2: {  // the explosion
            const std::int32_t left = unit_at(u, unit).s32(kTimer) - 1;
            unit_at(u, unit).set<std::int32_t>(kTimer, left);
            // A timer of n acts on tick n + 1: 30 frames at a frame_delta of 2 load 15, which
            // returns 15 times and explodes on the 16th.
            if (left >= 0) return;
            const UnitRecord& r = unit_at(u, unit);
            const float x = r.f32(kX);
            const float y = r.f32(kY);
            const float z = r.f32(kZ);
            const float yaw = r.f32(kYaw);
            // For a kind outside 0 to 2 this stays -1 and kTimer keeps its negative value, so step
            // 3 moves on at its first tick.
            std::int32_t timer = -1;
            bool blast_event = false;
            if (e == 0) {
                spawn(u, 6, -1, x, y, z, yaw);
                if (seed_bits_16_17_clear(u.draw())) spawn(u, 7, -1, x, y, z, yaw);
                const std::int32_t m = spawn(u, 2, -1, x, y, z, 0.0f);
                if (u.sim->model_effect_word(m) == 19) {
                    const std::int32_t h = u.sim->model_effect_half(m);
                    if (h > 0) u.sim->unit_sound(82, unit, 2 * h);
                }
                timer = 60 / u.frame_delta;
                blast_event = true;
            } else if (e == 1) {
                spawn(u, 6, -1, x, y, z, yaw);
                if ((u.draw() >> 16) % 6 == 0) spawn(u, 7, -1, x, y, z, yaw);
                // Whole-number division gives 1 at a frame_delta of 1 and 0 above that, so the
                // unit is removed almost at once. This kind also skips event effect 29.
                timer = 1 / u.frame_delta;
            } else if (e == 2) {
                const std::uint32_t v = params.read32(kDestroyedEffect) & 0xFFFFu;
                // An index of 38 or more spawns no model effect, but the delay and event effect 29
                // still follow.
                if (v < 38)
                    spawn(u, static_cast<std::int32_t>(v), -1, x,
                                              y + params.read_float(kDestroyedEffectHeight), z, 0.0f);
                timer = 60 / u.frame_delta;
                blast_event = true;
            }
            if (timer >= 0) unit_at(u, unit).set<std::int32_t>(kTimer, timer);
            if (blast_event) event_effect(u, unit, 29);
            unit_at(u, unit).set<std::int16_t>(kSubState, 3);
            return;
        }
        case 3: {
            const std::int32_t left = unit_at(u, unit).s32(kTimer) - 1;
            unit_at(u, unit).set<std::int32_t>(kTimer, left);
            if (left < 0) set_state(u, unit, 52, 0);
            return;
        }
        default: {  // 4: becoming a wreck
            const std::int32_t left = unit_at(u, unit).s32(kTimer) - 1;
            unit_at(u, unit).set<std::int32_t>(kTimer, left);
            if (left < 0) {
                // Sub state 0 makes state_wreck_wait run its one-time setup first.
                set_state(u, unit, 38, 0);
                u.sim->count_hit(kEffectControl);
            }
            return;
        }
    }
}

void state_wreck_wait(UnitSystems& u, std::int32_t unit) {
    {
        UnitRecord& r = unit_at(u, unit);
        std::uint64_t b = r.get<std::uint64_t>(kFlagsB);
        // Clearing bit 9 makes fire_check refuse the wreck as a target when its index is 9 or
        // higher, because that bit stands for detection there.
        b = (b & ~(std::uint64_t{7} | flag64(9) | flag64(44))) | flag64(32) | flag64(35) | flag64(36);
        r.set<std::uint64_t>(kFlagsB, b);
        r.set<std::int16_t>(kPartner, -1);
    }
    ease_scale_to_type(u, unit);
    release_effect_pool_slots(u, unit, 2, 7);
    if (unit_at(u, unit).s16(kSubState) == 0) {
        // This must stay in the first step, as later ticks would count the unit again. The wreck
        // leaves for state 0 directly and so doesn't meet the second call in state_removed.
        group_count_down(u, unit);
        unit_at(u, unit).set<std::int32_t>(kTimer, 3600);
        const std::int16_t melee = unit_at(u, unit).s16(kSecondWeapon);
        if ((melee >= 0 && melee <= 2) || melee == 4)
            release_effect_pool_slots(u, unit, 1, 1);
        else if (melee == 3)
            u.sim->routines.set_effect_params(*u.sim, unit, 1, 120, 3);
        unit_at(u, unit).set<std::int16_t>(kSubState, 1);
        return;
    }
    unit_at(u, unit).set<std::int16_t>(kSubState, 1);
    // In other mission modes the countdown never starts, and the wreck stays as it is.
    if (u.sim->mission_mode != 5) return;
    const UnitRecord& r = unit_at(u, unit);
    const float x = r.f32(kX);
    const float z = r.f32(kZ);
    // This return, like the one below, pauses the countdown: the frames left are kept, not
    // reloaded.
    if (compare_distance_int(x, z, u.mem.read_float(SceneRenderer::kCameraOriginX),
                             u.mem.read_float(SceneRenderer::kCameraOriginZ), 400.0f) >= 0.0f)
        return;
    const std::int16_t events = r.s16(kOrderEvents);
    // Bit 1 holds the wreck, as with 2 or 3. The sign test is needed because a negative value such
    // as -1 also has that bit set but must not hold it.
    if (events > 0 && (events & 2) != 0) return;
    const std::int32_t left = r.s32(kTimer) - u.frame_delta;
    unit_at(u, unit).set<std::int32_t>(kTimer, left);
    if (left > 0) return;
    const float y = r.f32(kY);
    const float yaw = r.f32(kYaw);
    spawn(u, 6, -1, x, y, z, yaw);
    if (seed_bits_16_17_clear(u.draw())) spawn(u, 7, -1, x, y, z, yaw);
    release_unit_models(*u.sim, unit, -2);
    set_state(u, unit, 0, 0);
    set_bit64(unit_at(u, unit), kFlagsB, 45, true);
}

// Does the whole removal in one call. An exploded unit has not been through state_wreck_wait, so
// its group is counted down here.
void state_removed(UnitSystems& u, std::int32_t unit) {
    {
        UnitRecord& r = unit_at(u, unit);
        std::uint64_t b = r.get<std::uint64_t>(kFlagsB);
        b = (b & ~(flag64(9) | flag64(44))) | flag64(32) | flag64(36);
        r.set<std::uint64_t>(kFlagsB, b);
    }
    release_unit_models(*u.sim, unit, -2);
    unit_at(u, unit).set<std::int16_t>(kPartner, -1);
    group_count_down(u, unit);
    set_state(u, unit, 0, 0);
    set_bit64(unit_at(u, unit), kFlagsB, 45, true);
}

}  // namespace mr
