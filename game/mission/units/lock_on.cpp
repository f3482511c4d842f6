/*
 * Performs the lock and accuracy step for one unit at a time. lock_on first stores the weapon's
 * lock range in the group record and marks units as in or out of range, because the player's
 * selection then reads both. The player's unit picks a target from those marks and the screen
 * window, and its lock survives between calls in the simulation's two lock words; other units step
 * a small cycle on the fire check. Accuracy and the close-target flags come last, since they
 * depend on the target and lock state just written. A forced lock skips both of them.
 */
#include "game/mission/units/lock_on.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/boot/hud_sprites.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <algorithm>
#include <cmath>

namespace mr {

namespace {

using namespace unit_field;

constexpr const char* kForcedMarkerHit = "FUN_00177c68 lock marker screen position (gp-0x5cc8)";
constexpr std::string_view kNoModelText = "FUN_00177c68 lock candidate without a model";
constexpr std::uint32_t kAimPoint = 0x08;          // point-table entry of the bone aimed at
constexpr std::uint32_t kWeaponLockRange = weapon_param::kLockRange;
constexpr std::uint32_t kTypeCloseTargets = 0x10;  // u32 type parameter; below 2: never close
constexpr std::uint32_t kBoneScreenX = 0x20;       // s32 of a bone record, 12.4 fixed point
constexpr std::uint32_t kBoneScreenY = 0x24;

std::uint64_t flags_a(const UnitRecord& r) { return r.get<std::uint64_t>(kFlagsA); }
// Reads bits 44 and 45 as one number: 0 is unmarked, 1 out of range, 2 in range. The selection
// code accepts just 2 for a lock.
std::uint32_t display_bits(const UnitRecord& r) {
    return static_cast<std::uint32_t>((flags_a(r) >> 44) & 3u);
}

std::int16_t camera_mode(UnitSystems& u) {
    return static_cast<std::int16_t>(u.mem.read16(draw_ee::kCameraMode));
}

// The words are unsigned, so a target of -1 is stored as 0xFFFF; lock_candidates casts it back to
// a signed 16-bit value and gets -1 again.
void set_player_lock(UnitSystems& u, std::int32_t state, std::int32_t target) {
    u.sim->unit_lock_state[0] = static_cast<std::uint16_t>(state);
    u.sim->unit_lock_state[1] = static_cast<std::uint16_t>(target);
}

bool option_lock_without_button(UnitSystems& u) {
    return (u.mem.read32(ee_sound::kOptionWord) & lock_ee::kLockWithoutButton) != 0;
}

void write_marker(UnitSystems& u, std::int32_t x, std::int32_t y) {
    u.mem.write32(lock_ee::kMarkerX, static_cast<std::uint32_t>(x));
    u.mem.write32(lock_ee::kMarkerY, static_cast<std::uint32_t>(y));
}

// Marks every unit in or out of the group's lock range as seen from the focused unit f.
void lock_display(UnitSystems& u, std::int32_t f, float range) {
    const UnitRecord& fr = unit_at(u, f);
    const std::uint64_t fa = flags_a(fr);
    const bool focus_may_lock = (fa & (flag64(46) | flag64(48) | flag64(49))) == 0;
    for (std::int32_t i = 0; i < u.world->unit_count; ++i) {
        UnitRecord& r = unit_at(u, i);
        // Both marks are cleared before the tests, so a unit skipped below reads as unmarked
        // instead of keeping its mark from an earlier pass.
        const std::uint64_t a = flags_a(r) & ~(flag64(44) | flag64(45));
        r.set<std::uint64_t>(kFlagsA, a);
        if (i == f || r.u32(kBodyInstance) == 0 || r.s16(kSideId) == fr.s16(kSideId)) continue;
        if (!bit64(r, kFlagsB, 9) || (a & flag64(41)) == 0 || r.s8(kHitPoints) <= 0) continue;
        // Flag A bit 46 on either side prevents a mark; on the focused unit bits 48 and 49 do so
        // too.
        if (!focus_may_lock || (a & flag64(46)) != 0) continue;
        const float dx = r.f32(kX) - fr.f32(kX);
        const float dy = r.f32(kY) - fr.f32(kY);
        const float dz = r.f32(kZ) - fr.f32(kZ);
        const float d = eefp::sqrtss(dx * dx + dy * dy + dz * dz);
        r.set<float>(kLockDistance, d);
        // The distance includes height, and a unit exactly at the range counts as inside: range
        // 500 and distance 500 set bit 45.
        r.set<std::uint64_t>(kFlagsA, a | flag64(range >= d ? 45 : 44));
    }
}

// The four-state cycle on the fire check.
std::int16_t next_lock_state(std::int16_t state, bool fire) {
    // A lock needs two passes in a row: fire results yes, yes, no, no lead from 0 through 1, 2 and
    // 3 back to 0. From 3 a new yes goes to 1, not straight back to 2.
    switch (state) {
        case 0:
            return fire ? 1 : 0;
        case 1:
            return fire ? 2 : 3;
        case 2:
            return fire ? 2 : 3;
        case 3:
            return fire ? 1 : 0;
        default:
            return state;
    }
}

std::int8_t toward(std::int32_t value, std::int32_t goal, std::int32_t step) {
    // The sum is made in 32 bits and held at the goal before narrowing: 95 toward 100 by 10 gives
    // 100, and 100 toward 90 by 4 gives 96. A step of 0 leaves the value as it is.
    const std::int32_t v = value < goal ? std::min(goal, value + step) : std::max(goal, value - step);
    return static_cast<std::int8_t>(v);
}

void accuracy_step(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    const std::int32_t s = u.frame_delta;
    const std::int8_t accuracy = r.s8(kAccuracy);
    // Without a target the accuracy falls toward 0, by 30 for a frame delta of 1: 100, 70, 40, 10,
    // 0. The delay is reloaded on each such pass, so it starts to run down once there is a target.
    if (r.s16(kTarget) < 0) {
        // 8-bit arithmetic; a result that crosses 0 becomes 0.
        const auto step = static_cast<std::int8_t>(30 * s);
        std::int8_t next = 0;
        if (accuracy > 0) {
            next = static_cast<std::int8_t>(accuracy - step);
            if (next < 0) next = 0;
        } else if (accuracy < 0) {
            next = static_cast<std::int8_t>(accuracy + step);
            if (next > 0) next = 0;
        }
        r.set<std::int8_t>(kAccuracy, next);
        r.set<std::int16_t>(kAccuracyRest, 0);
        r.set<std::int16_t>(kAccuracyDelay, std::max<std::int16_t>(
                                                command_at(u, unit).s16(command_field::kAccuracyDelay), 0));
        return;
    }
    // The state decides how fast accuracy grows and where it stops. A larger divisor means slower
    // growth.
    std::int32_t ceiling = 100;
    std::int32_t divisor = 10;
    const std::int16_t state = r.s16(kState);
    if (state == 3 || state == 20 || state == 21 || state == 26) {
        divisor = 1;
    } else if ((state >= 4 && state <= 7) || (state >= 9 && state <= 19) || state == 74 || state == 75 ||
               state == 77) {
        divisor = 2;
    } else if (state == 8) {
        // A unit that enters this state with more than 90 is brought down toward 90, because
        // toward works in both directions.
        ceiling = 90;
        divisor = 3;
    } else {
        // The ceiling is the unit's own accuracy, so a value within 0 to 100 does not change in
        // the remaining states.
        ceiling = std::clamp<std::int32_t>(accuracy, 0, 100);
    }
    const std::int16_t delay = r.s16(kAccuracyDelay);
    if (delay > 0) {
        // The count may end below 0 when the frame delta is larger than what is left; anything not
        // above 0 counts as over.
        r.set<std::int16_t>(kAccuracyDelay, static_cast<std::int16_t>(delay - s));
        return;
    }
    // Growth is counted in hundredths, with the remainder kept for the next pass. Rate 250, frame
    // delta 1, divisor 2 and rest 30 give 125 + 1 + 30 = 156: accuracy rises by 1 and 56 is
    // carried over. The added 1 lets a rate of 0 still creep upward.
    const std::int32_t t = r.s16(kAccuracyRate) * s / divisor + 1 + r.s16(kAccuracyRest);
    const std::int32_t q = t / 100;
    r.set<std::int16_t>(kAccuracyRest, static_cast<std::int16_t>(q > 0 ? t - 100 * q : t));
    r.set<std::int8_t>(kAccuracy, toward(accuracy, ceiling, q * s));
}

void close_target_step(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    const std::uint64_t before = r.get<std::uint64_t>(kFlagsB);
    // Bit 38 is worked out afresh on each call. Bit 39 can be set below but is not cleared in this
    // function.
    std::uint64_t b = before & ~flag64(38);
    const std::int16_t target = r.s16(kTarget);
    // The target's index is checked against the unit count before it is used to fetch a record.
    if (r.s16(kLockState) > 0 && target >= 0 && target < u.world->unit_count &&
        type_params(u, unit).read32(kTypeCloseTargets) >= 2 && move_class(u, target) != 5) {
        const UnitRecord& t = unit_at(u, target);
        const float c = compare_distance_int(r.f32(kX), r.f32(kZ), t.f32(kX), t.f32(kZ),
                                             u.ram->read_float(lock_ee::kCloseDistance));
        if (!(c < 0.0f)) {
            b |= flag64(38);
            // Bit 44 is the one the fire stance sets, so while it stands a unit gets bit 38
            // without bit 39.
            if (r.s16(kSecondWeapon) >= 0 && (before & (flag64(0) | flag64(1) | flag64(44))) == 0)
                b |= flag64(38) | flag64(39);
        }
    }
    r.set<std::uint64_t>(kFlagsB, b);
}

}  // namespace

// Looks up the aim bone's index in the type's point table and reads that bone's screen position
// from the unit's own model instance. When it returns false, x and y keep their old values.
bool lock_marker_position(UnitSystems& u, std::int32_t unit, std::int32_t& x, std::int32_t& y) {
    const std::uint32_t instance = unit_at(u, unit).u32(kBodyInstance);
    if (instance == 0) return false;
    const std::uint32_t table = u.ram->read32(unit_type_entry(u, unit) + type_entry::kPoints);
    const std::uint32_t bone = u.ram->read32(table + kAimPoint);
    const std::uint32_t record = u.mem.read32(instance + kInstanceBones) + bone * kBoneRecordSize;
    const auto sx = static_cast<std::int32_t>(u.mem.read32(record + kBoneScreenX));
    const auto sy = static_cast<std::int32_t>(u.mem.read32(record + kBoneScreenY));
    // The primitive offset is taken off while both numbers still have four fraction bits; the
    // shift then rounds down, so a difference of 5128 gives 320 and -1 gives -1.
    x = (sx - static_cast<std::int32_t>(u.ram->read32(kPrimOffsetX))) >> 4;
    y = (sy - static_cast<std::int32_t>(u.ram->read32(kPrimOffsetY))) >> 4;
    return true;
}

bool lock_window_contains(UnitSystems& u, std::int32_t x, std::int32_t y) {
    const auto cx = static_cast<std::int32_t>(u.mem.read32(hud_ee::kLayoutCentreX));
    const auto cy = static_cast<std::int32_t>(u.mem.read32(hud_ee::kLayoutTop));
    const auto w = static_cast<std::int32_t>(u.mem.read32(hud_ee::kLayoutRowStep));
    // The window is 2w wide and 6w high. With cx 320 and w 20, x from 300 to 339 is inside and 340
    // is not.
    return cx - w <= x && x <= cx + w - 1 && cy - 3 * w <= y && y <= cy + 3 * w - 1;
}

// Works from the shared lock words rather than the unit's record, and copies the result to both at
// the end.
bool lock_candidates(UnitSystems& u, std::int32_t unit, std::int32_t group, std::uint32_t weapon_word) {
    UnitRecord& r = unit_at(u, unit);
    auto state = static_cast<std::int16_t>(u.sim->unit_lock_state[0]);
    auto target = static_cast<std::int16_t>(u.sim->unit_lock_state[1]);
    std::int32_t mx = 0;
    std::int32_t my = 0;

    // A forced target skips every check of range, window and line of fire. It stays in force while
    // flag A bit 36 is set and the checked target is not negative.
    if (bit64(r, kFlagsA, 36) && r.s16(kCheckedTarget) >= 0) {
        target = r.s16(kCheckedTarget);
        r.set<std::int16_t>(kLockState, 2);
        r.set<std::int16_t>(kTarget, target);
        set_player_lock(u, 2, target);
        if (lock_marker_position(u, target, mx, my)) write_marker(u, mx, my);
        return false;
    }

    if (state == 0) {
        target = -1;
        u.mem.write16(lock_ee::kChosen, 0xFFFF);
        r.set<std::int16_t>(kCheckedTarget, -1);
        if (!bit64(r, kFlagsB, 36)) {
            // Two searches share the loop. The nearest unit in the window becomes the checked
            // target, even out of range; the lock choice also needs the in-range mark and a clear
            // line of fire. Distances stay squared, so a range of 300 is compared as 90000.
            float best = u.ram->read_float(lock_ee::kCandidateReach);
            const float range = group_record(u, group).f32(group_field::kLockRange);
            float best_in_range = range * range;
            for (std::int32_t i = 0; i < u.world->unit_count; ++i) {
                const UnitRecord& c = unit_at(u, i);
                const std::uint32_t bits = display_bits(c);
                if (bits == 0) continue;
                if (c.u32(kBodyInstance) == 0) {
                    u.sim->report_not_ported(kNoModelText, unit);
                    continue;
                }
                // The result can be ignored because the model was tested just above.
                lock_marker_position(u, i, mx, my);
                if (!lock_window_contains(u, mx, my)) continue;
                const float dx = c.f32(kX) - r.f32(kX);
                const float dz = c.f32(kZ) - r.f32(kZ);
                const float d = dx * dx + dz * dz;
                // The comparison is strict, so of two units at the same distance the one with the
                // lower index is kept.
                if (d < best) {
                    r.set<std::int16_t>(kCheckedTarget, static_cast<std::int16_t>(i));
                    best = d;
                }
                if (bits == 2 && line_of_fire(u, unit, group, i, weapon_word) && d < best_in_range) {
                    write_marker(u, mx, my);
                    u.mem.write16(lock_ee::kChosen, static_cast<std::uint32_t>(i));
                    best_in_range = d;
                }
            }
            const std::uint16_t chosen = u.mem.read16(lock_ee::kChosen);
            // The marker already sits on the chosen unit before the lock action is held; the
            // action, or the option, turns the choice into state 1.
            if ((chosen & 0x8000u) == 0 &&
                (pad_action_test(u.mem, msgee::kMsgPadHeld, lock_ee::kLockBinding) ||
                 option_lock_without_button(u))) {
                state = 1;
                target = static_cast<std::int16_t>(chosen);
                u.sim->sound_play(lock_ee::kLockSound, 0);
            }
        }
    } else if (state == 1 || state == 2) {
        if (state == 2) {
            r.set<std::int16_t>(kCheckedTarget, target);
            if (target < 0) {
                // While the lock action is held the release test is skipped. Once it is let go, a
                // release input ends the lock, except that with the option on a target still
                // inside the window is kept.
                state = 3;
            } else if (!pad_action_test(u.mem, msgee::kMsgPadHeld, lock_ee::kLockBinding)) {
                const bool flick = std::fabs(u.mem.read_float(input_ee::kSecondStickX)) == 8.0f ||
                                   pad_action_test(u.mem, msgee::kMsgPadPressed, lock_ee::kFlickBinding);
                if (flick && (!option_lock_without_button(u) || !lock_marker_position(u, target, mx, my) ||
                              !lock_window_contains(u, mx, my)))
                    state = 3;
            }
        }
        // A lock released just above does not enter this block, so it ends without the lost sound.
        if (state == 1 || state == 2) {
            if (target < 0 || display_bits(unit_at(u, target)) != 2 || bit64(r, kFlagsB, 36)) state = 3;
            // The branches exclude each other, so a lock that fails several tests plays the sound
            // once. State 1 with a good target stays 1; this path does not raise it to 2 itself.
            if (target >= 0 && !line_of_fire(u, unit, group, target, weapon_word)) {
                state = 3;
                u.sim->sound_play(lock_ee::kLostSound, 0);
            } else if (state == 3) {
                u.sim->sound_play(lock_ee::kLostSound, 0);
            } else if (lock_marker_position(u, target, mx, my)) {
                write_marker(u, mx, my);
            }
        }
    } else {
        // State 3 lasts one pass here, then the search starts again on the following call.
        state = 0;
        target = -1;
    }

    r.set<std::int16_t>(kTarget, target);
    r.set<std::int16_t>(kLockState, state);
    set_player_lock(u, state, target);
    return true;
}

void lock_on(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    const std::int32_t group = r.s16(kGroup);
    // Dropping bit 15 still names the unit for the marks and the mirrored lock words. The player
    // branch below compares with u.focused_unit instead.
    const std::int32_t f = u.world->focused_unit & 0x7FFF;
    float range = 0.0f;
    std::uint32_t word = 0;
    if (r.s16(kWeapon) >= 0) {
        const EeRecordRef p = weapon_params(u, r.s16(kWeapon));
        range = p.read_float(kWeaponLockRange);
        word = p.read32(weapon_param::kTypeWord);
    } else {
        range = u.ram->read_float(lock_ee::kRangeWithoutWeapon);
    }
    // The value belongs to the group, so each member's turn overwrites it; it must be stored
    // before lock_candidates reads it back.
    group_record(u, group).set<float>(group_field::kLockRange, range);

    const std::int16_t camera = camera_mode(u);
    if (unit == f && camera >= 2 && camera <= 5) lock_display(u, f, range);

    if (unit == u.focused_unit) {
        // Outside camera mode 2 the shared lock state is dropped, but the unit's own target, lock
        // state and accuracy stay as they are.
        if (camera != 2) {
            u.sim->unit_lock_state[0] = 0;
            return;
        }
        if (!lock_candidates(u, unit, group, word)) return;
    } else {
        if (bit64(r, kFlagsA, 36) && r.s16(kCheckedTarget) >= 0) {
            const std::int16_t target = r.s16(kCheckedTarget);
            r.set<std::int16_t>(kTarget, target);
            r.set<std::int16_t>(kLockState, 2);
            if (unit == f) {
                set_player_lock(u, 2, target);
                u.sim->count_hit(kForcedMarkerHit);
            }
            return;
        }
        const bool fire = can_fire(u, unit, group, r.s16(kTarget), word);
        UnitRecord& rr = unit_at(u, unit);
        rr.set<std::int16_t>(kLockState, next_lock_state(rr.s16(kLockState), fire));
        // Mirrors the result when this branch handles the unit that f names, so the shared words
        // agree with its record.
        if (unit == f) set_player_lock(u, rr.s16(kLockState), rr.s16(kTarget));
    }
    accuracy_step(u, unit);
    close_target_step(u, unit);
}

}  // namespace mr
