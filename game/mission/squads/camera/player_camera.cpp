// The player's camera modes: mode 2 (the stick camera over the focused unit, which the player
// steers), modes 3 and 4 (the leader camera riding with the selected squad's leader) and mode 5
// (the tactical camera at a fixed pitch). Each switches mode through set_camera_mode when the unit
// falls, the squad command asks for another mode, the squad changes or the first stick is pushed,
// and each applies the stance chosen in the squad command menu.
#include "game/audio/ee_sound.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/squads/input/squad_focus.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <cmath>

namespace mr {

using namespace camera_ee;

namespace {

// Low 14 bits of the command word. The top two bits carry a squad number, which must be masked off
// before comparing with the command values.
constexpr std::uint16_t kCommandLow = 0x3FFF;
constexpr std::uint16_t kToPlayerMode = 0x500;  // command word: back to the unit's own camera
constexpr std::uint16_t kToOverview = 0x501;    // command word: leader or tactical camera
constexpr std::int32_t kModeSound = 110;
constexpr float kRestPitch = -0.25f;
constexpr float kFarDistance = 27.0f;
constexpr float kNearDistance = 25.0f;
// Just over two seconds, counted in 60 Hz fields.
constexpr std::int16_t kIdleFields = 121;                      // the pitch returns from this idle count on
constexpr std::uint64_t kStanceBits = std::uint64_t{7} << 37;  // of unit_field::kFlagsA
constexpr std::size_t kKeptTarget = unit_field::kTarget;       // s16 +120, kept at a cut

// Mode 2 (EE floats).
constexpr std::uint32_t kLowestAbove = 0x3A755C;
// The two offsets are added to the unit's own height and bound the camera's target height in unit
// state 29.
constexpr std::uint32_t kHighestAbove = 0x3A7560;
constexpr std::uint32_t kClimbPitchRate = 0x3A7564;
// The limits are tested before the pitch moves, so one step can carry the pitch slightly past
// them; after that just a push back inward has an effect.
constexpr std::uint32_t kStickPitchLow = 0x3A7568;
constexpr std::uint32_t kStickPitchHigh = 0x3A756C;
constexpr std::uint32_t kState30RestPitch = 0x3A7570;
constexpr std::uint32_t kState30ReturnRate = 0x3A7574;
constexpr std::uint32_t kReturnRate = 0x3A7578;
constexpr std::uint32_t kStickDistanceFactor = 0x3A757C;
constexpr std::uint32_t kStickPitchSpeed = 0x39BFC0;  // image double
// Modes 3 and 4.
constexpr std::uint32_t kLeaderPitchLow = 0x3A7550;
constexpr std::uint32_t kLeaderPitchHigh = 0x3A7554;
constexpr std::uint32_t kLeaderDistanceFactor = 0x3A7558;
constexpr std::uint32_t kLeaderPitchSpeed = 0x39BFB8;  // image double
// Mode 5.
constexpr std::uint32_t kTacticalPitch = 0x3A7544;
constexpr std::uint32_t kTacticalFarthest = 0x3A7548;
constexpr std::uint32_t kTacticalNearest = 0x3A754C;
constexpr std::uint32_t kTacticalYawSpeed = 0x39BFB0;  // image double

constexpr std::int32_t kTurnFactor = 8;  // type parameter: the camera's turn factor

// A new direction of the first stick that turns the leader or tactical camera: 1..3 or 5..7.
bool diagonal_or_vertical(std::int16_t d) { return (d >= 1 && d <= 3) || (d >= 5 && d <= 7); }

// Hit points are a signed byte, so a value can be below zero and callers test for less than 1
// instead of for equality with 0.
std::int16_t unit_hp(const World& w, std::int32_t unit) {
    return w.units.at(static_cast<std::size_t>(unit)).get<std::int8_t>(unit_field::kHitPoints);
}

// The distance goal from the pitch: 27, shortened for pitches above the rest pitch.
float distance_goal(SimMemory& mem, float pitch, std::uint32_t factor) {
    // At or below the rest pitch the full 27 applies. Above it the goal shrinks with the pitch:
    // with a factor word of 0.5, pitch 0 gives 27 - 0.25 * 10 / 0.5 = 22. The factor is a divisor
    // and must not be zero.
    if (!(pitch > kRestPitch)) return kFarDistance;
    return ee_sub(kFarDistance,
                  ee_div(eefp::mulss(ee_sub(pitch, kRestPitch), 10.0f), mem.read_float(factor)));
}

// pitch + n K s / 7 / 2 in the EE's doubles.
float stick_pitch(float pitch, double n, double k, std::int32_t s) {
    // The whole sum runs in doubles and is rounded to a float once, at the end. With n = 7 and s =
    // 2 the pitch changes by exactly k, apart from rounding.
    return ee_d2f(ee_dadd(pitch, ee_dmul(ee_ddiv(ee_dmul(ee_dmul(n, k), s), 7.0), 0.5)));
}

}  // namespace

float InputSystems::unit_type_float(std::int32_t unit, std::uint32_t offset) const {
    const UnitSystems units(*sim);
    return type_params(units, unit).read_float(offset);
}

// Writes the stance picked in the menu to the three units of the squad and to its group record,
// which must agree. A command word with other bits in 0x3F00 changes nothing. For example 0x4B00
// names squad 1 and stance 5, so units 3, 4 and 5 get it.
void InputSystems::apply_menu_stance() {
    const std::uint16_t m = mem.read16(squad_ee::kCommandWord);
    std::uint64_t stance = 0;
    switch (m & 0x3F00) {
        case 0xA00:
            stance = 0;
            break;
        case 0xB00:
            stance = 5;
            break;
        case 0xC00:
            stance = 2;
            break;
        case 0xD00:
            stance = 3;
            break;
        default:
            return;
    }
    // The word is unsigned, so the shift leaves a squad number of 0 to 3 with no sign bits.
    const std::int32_t q = m >> 14;
    for (std::int32_t i = 0; i < 3; ++i) {
        UnitRecord& u = world->units.at(static_cast<std::size_t>(3 * q + i));
        // Just the three stance bits are replaced; the other flags keep their values. The stance
        // is a 64-bit value because it is shifted to bit 37.
        u.set<std::uint64_t>(unit_field::kFlagsA,
                             (u.get<std::uint64_t>(unit_field::kFlagsA) & ~kStanceBits) | stance << 37);
    }
    group_record_at(*world, q).set<std::uint16_t>(group_field::kStance, static_cast<std::uint16_t>(stance));
}

// One tick of mode 2. Changes of squad, unit or command are handled first, then a pending cut,
// then the pitch, yaw and distance, and last the unit's own controls. The focus is read again
// after the calls that may move it, so the later steps work on the current unit.
void InputSystems::stick_camera(float x, float y) {
    world->focused_unit &= static_cast<std::uint16_t>(~kFocusCameraFlag);
    const std::int32_t b = focus();
    squad_switch_step();
    // The focus moved during the squad switch. A new focus that is the first of its three units
    // (0, 3, 6 and so on) gets the stick camera, another one the leader camera. The old unit is
    // handed over as the source.
    if (focus() != b) {
        const std::int32_t f = focus();
        set_camera_mode(f % 3 != 0 ? 3 : 2, 0, b, 1.0f);
        return;
    }
    if (unit_hp(*world, b) < 1) {
        // This branch does not return: the rest of the tick still runs, unlike after the command
        // below.
        set_camera_mode(9, 0, b, 1.0f);
    } else if ((mem.read16(squad_ee::kCommandWord) & kCommandLow) == kToOverview) {
        // Returns to whichever of the two overview cameras ran last; leader_camera clears this
        // word and tactical_camera sets it to 1.
        set_camera_mode(mem.read16(kLastModeTactical) != 0 ? 5 : 4, 0, b, 1.0f);
        return;
    }

    std::int32_t n = focus();
    // A pending cut sets the mode again with 1 as its second argument, where the other calls here
    // pass 0. The wanted height offset is first set to the current one, and the effect is cleared
    // so that the cut happens once.
    if (static_cast<std::int16_t>(mem.read16(kEffect)) == 1) {
        mem.write_float(kWantedHeightOffset, mem.read_float(kHeightOffset));
        set_camera_mode(2, 1, n, 1.0f);
        n = focus();
        mem.write16(kEffect, 0);
        const UnitRecord& cut = world->units.at(static_cast<std::size_t>(n));
        sim->camera_control_target = cut.s16(kKeptTarget);
        sim->camera_control_kind = cut.s16(unit_field::kLockState);
    }

    const UnitRecord& u = world->units.at(static_cast<std::size_t>(n));
    const std::int32_t s = frame_step;
    const float fs = eefp::cvtsi2ss(s);
    const std::int16_t state = u.s16(unit_field::kState);
    float pitch = mem.read_float(kPitch);
    float goal = kFarDistance;
    // In state 29 the sticks turn neither pitch nor yaw. The target height is held between the two
    // offsets above the unit, and the pitch steps toward an angle worked out from the heights.
    if (state == 29) {
        float v = u.f32(unit_field::kY);
        float w = mem.read_float(kTargetHeight);
        const float lowest = ee_add(v, mem.read_float(kLowestAbove));
        if (lowest >= w) {
            w = lowest;
            mem.write_float(kTargetHeight, w);
        }
        const float highest = ee_add(v, mem.read_float(kHighestAbove));
        if (w >= highest) {
            w = highest;
            mem.write_float(kTargetHeight, w);
        }
        // With the target height at or above the unit, the aim point is raised by the lower offset
        // and the distance goal drops from 27 to 25.
        if (w >= v) {
            v = ee_add(v, mem.read_float(kLowestAbove));
            goal = kNearDistance;
        }
        // The horizontal distance is the one camera_follow stored when it last placed the camera,
        // so it lags this tick's changes.
        const float aim = heading_between(0.0f, v, pitch, mem.read_float(kHorizontalCopy), w);
        pitch = step_toward(pitch, aim, eefp::mulss(mem.read_float(kClimbPitchRate), fs));
        mem.write_float(kPitch, pitch);
        mem.write_float(kAimPitchOffset, 0.0f);
    } else {
        // With control kind 1 the pitch, yaw and idle counter stay as they are, and just the
        // distance still follows the pitch.
        if (sim->camera_control_kind != 1) {
            // The cast drops the fraction, so a push of less than 1 does not move the pitch, while
            // the yaw below uses the full x.
            std::int32_t ny = static_cast<std::int32_t>(y);
            if ((pitch < mem.read_float(kStickPitchLow) && ny < 0) ||
                (pitch > mem.read_float(kStickPitchHigh) && ny > 0))
                ny = 0;
            // Idle needs both axes at exactly 0 and a negative checked target, so a unit with a
            // target holds the pitch where the player left it.
            const bool idle = x == 0.0f && y == 0.0f && u.s16(unit_field::kCheckedTarget) < 0;
            if (sim->camera_control_kind == 0 && idle) {
                // The counter grows by the frame step instead of by 1, so the wait lasts the same
                // time at different frame rates.
                const auto count =
                    static_cast<std::int16_t>(static_cast<std::int16_t>(mem.read16(kIdleCounter)) + s);
                mem.write16(kIdleCounter, static_cast<std::uint16_t>(count));
                if (count >= kIdleFields) {
                    const bool state30 = state == 30;
                    const float rest = state30 ? mem.read_float(kState30RestPitch) : kRestPitch;
                    const float rate = mem.read_float(state30 ? kState30ReturnRate : kReturnRate);
                    mem.write_float(kAimPitchOffset, rest);
                    pitch = step_toward(pitch, rest, eefp::mulss(rate, fs));
                }
            } else {
                // Other control kinds move the pitch as well but leave the idle counter alone.
                if (sim->camera_control_kind == 0) mem.write16(kIdleCounter, 0);
                const UnitSystems units(*sim);
                pitch = stick_pitch(pitch, ny, image_read64(units, kStickPitchSpeed), s);
            }
            mem.write_float(kPitch, pitch);
            const float t = unit_type_float(n, kTurnFactor);
            // The turn grows with the type's turn factor, the stick and the frame step: factor
            // 0.07, x = 10 and 2 fields give 0.2 radians. The sum may leave the -pi..pi range;
            // camera_follow wraps it.
            mem.write_float(kYaw,
                            ee_add(mem.read_float(kYaw), ee_div(eefp::mulss(eefp::mulss(t, x), fs), 7.0f)));
        }
        goal = distance_goal(mem, pitch, kStickDistanceFactor);
    }
    // The distance closes on its goal by at most one unit per field.
    mem.write_float(kDistance, step_toward(mem.read_float(kDistance), goal, fs));

    const auto xi = static_cast<std::int32_t>(mem.read_float(input_ee::kFirstStickX));
    const auto yi = static_cast<std::int32_t>(mem.read_float(input_ee::kFirstStickY));
    if (xi < -8 || xi > 8 || yi < -8 || yi > 8) {
        sim->report_not_ported("FUN_00169798 stick outside the direction table", focus());
        return;
    }
    // The table addresses point at the middle entry, so offsets can be negative. The unsigned cast
    // wraps and the address sum wraps back: x = 8, y = -8 gives -256 bytes, which is 0x39BAF0 in
    // the direction table. The range check above keeps the index inside the 17 x 17 entries.
    const auto entry = static_cast<std::uint32_t>(2 * (yi * 17 + xi));
    mem.write16(kStickDirection, ram->read16(kDirectionTable + entry));
    mem.write16(kStickMoves, ram->read16(kMovesTable + entry));
    apply_menu_stance();
    // The direction words are stored before these two calls, so the steering works with this
    // tick's stick.
    unit_controls();
    steer_focused_unit();
}

// One tick of modes 3 and 4, which share their movement and differ in the mode they change to. The
// focus flag is dropped on entry and set again at the end, so a pass that returns early does not
// set it here.
void InputSystems::leader_camera(std::int32_t mode, float x, float y) {
    mem.write16(kLastModeTactical, 0);
    world->focused_unit &= static_cast<std::uint16_t>(~kFocusCameraFlag);
    const std::int32_t b0 = focus();
    squad_switch_step();
    const std::int32_t f = focus();
    // Integer division rounds down to the squad's first unit: focus 7 gives 6. The leader is then
    // base + slot.
    const std::int32_t base = f / 3 * 3;
    const std::int32_t slot =
        squad_leader_slot(static_cast<std::int16_t>(mem.read16(ee_sound::kSelectedSquad)));
    const std::uint16_t c = mem.read16(squad_ee::kCommandWord) & kCommandLow;
    if (base + slot < 0) {
        sim->report_not_ported("FUN_00169798 mode 3/4 without a group leader (FUN_00198e28 = -1)", b0);
        return;
    }
    if (f == b0) {
        if (unit_hp(*world, base + slot) < 1) {
            set_camera_mode(mode == 3 ? 9 : 10, 0, base + slot, 1.0f);
            return;
        }
        if (c == kToPlayerMode) {
            // The unit's own camera needs the squad's first unit standing. If it has fallen the
            // command leads to mode 3 instead.
            if (unit_hp(*world, base) > 0) {
                set_camera_mode(2, 0, b0, 1.0f);
                return;
            }
            set_camera_mode(3, 0, b0, 1.0f);
        } else if (c == kToOverview) {
            set_camera_mode(4, 0, b0, 1.0f);
            // A new push of the first stick toggles the two overview cameras: from mode 4 to 5
            // here, and back in tactical_camera.
            return;
        } else if (mode == 4 && diagonal_or_vertical(
                                    static_cast<std::int16_t>(mem.read16(input_ee::kFirstNewDirection)))) {
            set_camera_mode(5, 0, b0, 1.0f);
            sim->sound_play(kModeSound, 0);
            return;
        }
    } else if (mode == 3 && unit_hp(*world, base) > 0) {
        set_camera_mode(2, 0, b0, 1.0f);
        return;
    }

    member_view(base, slot);
    // Reads the mode at each call instead of keeping it from entry, because a set_camera_mode call
    // above may have changed it.
    const auto current = [&] { return static_cast<std::int16_t>(mem.read16(kCameraMode)); };
    // The focus can differ here through the squad switch or through member_view; in both cases the
    // mode is set up again from the old unit.
    if (focus() != b0) {
        set_camera_mode(current(), 0, b0, 1.0f);
        return;
    }
    if (static_cast<std::int16_t>(mem.read16(kEffect)) == 1) {
        mem.write_float(kWantedHeightOffset, mem.read_float(kHeightOffset));
        set_camera_mode(current(), 1, b0, 1.0f);
        mem.write16(kEffect, 0);
    }

    // Clears the idle time so that mode 2 starts its wait from 0 when it takes over.
    mem.write16(kIdleCounter, 0);
    const std::int32_t s = frame_step;
    const float fs = eefp::cvtsi2ss(s);
    const float t = unit_type_float(focus(), kTurnFactor);
    mem.write_float(kYaw, ee_add(mem.read_float(kYaw), ee_div(eefp::mulss(eefp::mulss(t, x), fs), 7.0f)));
    float pitch = mem.read_float(kPitch);
    // A push beyond a limit is dropped while a push back is kept. Unlike in mode 2, y keeps its
    // fraction, so small pushes count.
    if ((pitch < mem.read_float(kLeaderPitchLow) && y < 0.0f) ||
        (pitch > mem.read_float(kLeaderPitchHigh) && y > 0.0f))
        y = 0.0f;
    const UnitSystems units(*sim);
    pitch = stick_pitch(pitch, y, image_read64(units, kLeaderPitchSpeed), s);
    mem.write_float(kPitch, pitch);
    mem.write_float(kDistance, step_toward(mem.read_float(kDistance),
                                           distance_goal(mem, pitch, kLeaderDistanceFactor), fs));
    apply_menu_stance();
    world->focused_unit |= kFocusCameraFlag;
}

// One tick of mode 5. The pitch is fixed, and the second stick turns the yaw and changes the
// distance. Without a focus change, a fallen unit, the command and the first stick are checked
// before any of that.
void InputSystems::tactical_camera() {
    mem.write16(kLastModeTactical, 1);
    world->focused_unit &= static_cast<std::uint16_t>(~kFocusCameraFlag);
    const std::int32_t b0 = focus();
    squad_switch_step();
    const std::int32_t f = focus();
    const std::int32_t base = f / 3 * 3;
    const std::int32_t slot =
        squad_leader_slot(static_cast<std::int16_t>(mem.read16(ee_sound::kSelectedSquad)));
    if (f == b0) {
        const UnitRecord& b = world->units.at(static_cast<std::size_t>(b0));
        // A unit without hit points still holds the camera if its flag allows it. Otherwise, in
        // mission mode 5, another squad is tried, and mode 5 restarts on the new focus if
        // select_squad succeeds. The pass ends in both cases.
        if (unit_hp(*world, b0) <= 0 && (b.get<std::uint64_t>(unit_field::kFlagsB) & kUsableWithoutHp) == 0) {
            if (sim->mission_mode == 5 && select_squad(b.s16(unit_field::kGroup)))
                set_camera_mode(5, 0, focus(), 1.0f);
            return;
        }
        if ((mem.read16(squad_ee::kCommandWord) & kCommandLow) == kToPlayerMode) {
            if (unit_hp(*world, base) > 0) {
                set_camera_mode(2, 0, b0, 1.0f);
                return;
            }
            set_camera_mode(3, 0, b0, 1.0f);
        }
        if (diagonal_or_vertical(static_cast<std::int16_t>(mem.read16(input_ee::kFirstNewDirection)))) {
            set_camera_mode(4, 0, b0, 1.0f);
            sim->sound_play(kModeSound, 0);
            return;
        }
    }
    const auto current = [&] { return static_cast<std::int16_t>(mem.read16(kCameraMode)); };
    // A negative sum means there is no leader to view. Unlike the leader camera, this mode then
    // simply goes on without one.
    if (base + slot >= 0) {
        member_view(base, slot);
        if (focus() != b0) {
            set_camera_mode(current(), 0, b0, 1.0f);
            return;
        }
    }
    if (static_cast<std::int16_t>(mem.read16(kEffect)) == 1) {
        set_camera_mode(current(), 1, b0, 1.0f);
        mem.write16(kEffect, 0);
    }

    const float x = mem.read_float(input_ee::kSecondStickX);
    const float y = mem.read_float(input_ee::kSecondStickY);
    // Deflections smaller than 2 are ignored on both axes. The yaw step is x * k / 8 per tick and
    // does not depend on the frame step.
    if (std::fabs(x) >= 2.0f) {
        const UnitSystems units(*sim);
        const double k = image_read64(units, kTacticalYawSpeed);
        mem.write_float(kYaw, ee_d2f(ee_dadd(mem.read_float(kYaw), ee_dmul(ee_dmul(x, k), 0.125))));
    }
    mem.write_float(kAimPitchOffset, kRestPitch);
    mem.write_float(kPitch, mem.read_float(kTacticalPitch));
    float distance = mem.read_float(kDistance);
    // Moves the distance by y * 5 / 8 per tick, so y = 8 adds 5 units and a negative y brings the
    // camera closer.
    if (std::fabs(y) >= 2.0f) distance = eefp::addss(eefp::mulss(eefp::mulss(y, 5.0f), 0.125f), distance);
    const float farthest = mem.read_float(kTacticalFarthest);
    const float nearest = mem.read_float(kTacticalNearest);
    // The limits apply even with the stick at rest, so a distance left by another mode is brought
    // into range on the first full pass. The nearest limit is applied last and would win if the
    // two crossed.
    if (distance > farthest) distance = farthest;
    if (distance < nearest) distance = nearest;
    mem.write_float(kDistance, distance);
    mem.write_float(kTacticalDistance, distance);
    apply_menu_stance();
    world->focused_unit |= kFocusCameraFlag;
}

}  // namespace mr
