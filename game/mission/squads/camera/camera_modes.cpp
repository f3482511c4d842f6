// The camera's per-tick mode dispatch, the switch of mode (cut or blend, and each mode's default
// shot), the wait of modes 9 and 10 on a fallen unit, and the bodies of the height and pitch
// setters.
#include "game/machine/ee_float.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/camera/range_step.hpp"
#include "game/mission/squads/input/input_systems.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <cmath>
#include <string>

namespace mr {

using namespace camera_ee;

namespace {

// Strictly greater counts: a height difference of exactly 40 still blends, 45 cuts.
constexpr float kCutHeightDifference = 40.0f;
constexpr std::uint16_t kCutFrames = 2;
constexpr std::int16_t kWaitFrames = 120;
constexpr std::uint16_t kAskWait9 = 0x500;                     // low 14 bits of the squad command word
constexpr std::uint16_t kAskWait10 = 0x501;

// Pitch block (0x3A7670) and the modes 9/10 yaw block (0x3A7650): a pass subtracts +4 while x >= +0,
// else adds +12 when x < +8, until +16 <= x < +20.
constexpr RangeRoles kInRangeRoles{4, 5, 0, 1, 2, 3, -1, -1};

}  // namespace

// Moves x into [low, high) by adding or subtracting fixed amounts, and stores the value at
// `address` after each pass. A value that is already in range or not finite comes back at once and
// nothing is stored, so callers write the word themselves beforehand. With `kInRangeRoles`, bounds
// of -180 and 180 and steps of 360, an x of 540 would become 180, still outside because the upper
// bound is open, then -180, which is in range.
float range_step(InputSystems& in, std::uint32_t address, float x, const std::array<float, 8>& f,
                 const RangeRoles& r, const char* stuck_text) {
    const auto in_range = [&](float v) { return f[r.low] <= v && v < f[r.high]; };
    // Without a repeat window the loop goes on until x is in range; with one it goes on only while
    // x lies outside that window, which may differ from the target range.
    const auto again = [&](float v) {
        return r.repeat_low < 0 ? !in_range(v) : (v < f[r.repeat_low] || v >= f[r.repeat_high]);
    };
    if (!std::isfinite(x) || in_range(x)) return x;
    // From 2 to the 24th up, neighbouring floats are at least 2 apart, so a small step could round
    // away and leave x unchanged. The remainder by the step amount brings x down first; a zero or
    // non-finite amount is left out because fmod would give NaN.
    if (std::fabs(x) >= 16777216.0f) {
        const float period = x >= f[r.sub_at] ? f[r.sub_amount] : f[r.add_amount];
        if (period != 0.0f && std::isfinite(period)) x = std::fmod(x, period);
    }
    for (int pass = 0; pass < kRangeStepPasses; ++pass) {
        if (x >= f[r.sub_at])
            x = ee_sub(x, f[r.sub_amount]);
        else if (x < f[r.add_at])
            x = ee_add(x, f[r.add_amount]);
        in.mem.write_float(address, x);
        if (!again(x) || !std::isfinite(x)) return x;
    }
    // Reached when the passes run out, for example when x lies between the two thresholds and
    // neither branch moves it. The last value is already stored and is also returned.
    in.sim->count_hit(stuck_text);
    return x;
}

void InputSystems::start_flash(std::int16_t hold) {
    mem.write16(flow_ee::kFlashState, 4);
    for (std::uint32_t i = 0; i < 3; ++i) mem.write16(kFlashColour + 2 * i, 0);
    mem.write16(kFlashAlpha, 128);
    mem.write16(kFlashHold, static_cast<std::uint16_t>(hold));
}

// Stores the height as an offset from the focused unit's Y, taken from one of its points, or from
// the Y itself when `point` is negative. With Y at 10, the point at -5 and x at 0, both offsets
// become -15.
void InputSystems::set_camera_height(float x, std::int32_t point) {
    const std::int32_t f = focus();
    const float y = world->units.at(static_cast<std::size_t>(f)).f32(unit_field::kY);
    float h = y;
    if (point >= 0) {
        UnitSystems units(*sim);
        h = unit_point_height(units, f, point);
    }
    // The wanted offset briefly holds an absolute height here; the lines below read it back,
    // subtract Y and overwrite it with the offset.
    mem.write_float(kWantedHeightOffset, ee_add(h, x));
    const float offset = ee_sub(mem.read_float(kWantedHeightOffset), y);
    mem.write_float(kHeightOffset, offset);
    mem.write_float(kWantedHeightOffset, offset);
}

void InputSystems::set_camera_pitch(float x, bool flash) {
    // Setting the same pitch again neither writes nor flashes, but the range step below still runs
    // on the stored value.
    if (mem.read_float(kPitch) != x) {
        mem.write_float(kPitch, x);
        if (flash) start_flash(1);
    }
    range_step(*this, kPitch, mem.read_float(kPitch), range_block(*ram, kPitchRange), kInRangeRoles,
               "camera_set_pitch range step did not settle");
}

void InputSystems::set_camera_mode(std::int32_t mode, std::int32_t cut, std::int32_t unit, float factor) {
    // The flag shares its word with the focused unit's index, so only that bit is cleared.
    // `camera_modes` settles it again at the end of its tick.
    world->focused_unit &= static_cast<std::uint16_t>(~kFocusCameraFlag);
    const std::int32_t f = focus();
    if (static_cast<std::int16_t>(mem.read16(kCameraMode)) != mode) mem.write16(kCameraMode, static_cast<std::uint32_t>(mode));

    const UnitRecord& u = world->units.at(static_cast<std::size_t>(f));
    bool cutting = cut != 0;
    // `unit` is the unit the camera comes from and is read only when no cut is forced. Passing the
    // focused unit itself gives zero distance and height difference, so the change blends.
    if (!cutting) {
        const UnitRecord& b = world->units.at(static_cast<std::size_t>(unit & 0x7FFF));
        const float d = distance_2d(b.f32(unit_field::kX), b.f32(unit_field::kZ), u.f32(unit_field::kX),
                                    u.f32(unit_field::kZ));
        cutting = d > ram->read_float(kCutDistance) ||
                  std::fabs(ee_sub(b.f32(unit_field::kY), u.f32(unit_field::kY))) > kCutHeightDifference;
        if (!cutting) {
            // A blend starts at 0 and `factor` scales its rate; a cut goes straight to 1 and
            // ignores `factor`.
            mem.write_float(kCameraBlend, 0.0f);
            mem.write_float(kBlendRate, eefp::mulss(ram->read_float(kBlendRateBase), factor));
            mem.write16(kEffect, 0);
        }
    }
    if (cutting) {
        mem.write16(kEffect, 1);
        mem.write_float(kCameraBlend, 1.0f);
        mem.write16(kCutCounter, kCutFrames);
        sim->count_hit("FUN_0011cec0 camera cut fade");
    }

    const float yaw = u.f32(unit_field::kYaw);
    const float turned = ee_add(yaw, u.f32(unit_field::kYawGoal));
    switch (mode) {
        case 1:
            mem.write_float(kPitch, 0.0f);
            mem.write_float(kYaw, ee_add(yaw, ram->read_float(kMode1Yaw)));
            mem.write_float(kHeightOffset, -15.0f);
            mem.write_float(kDistance, 20.0f);
            mem.write_float(kWantedHeightOffset, -15.0f);
            break;
        case 2:
        case 3:
        case 4:
            mem.write_float(kYaw, mode == 4 ? turned : yaw);
            mem.write_float(kDistance, mode == 4 ? 30.0f : 27.0f);
            if (mode == 4)
                mem.write_float(kModeValue, ram->read_float(kMode4Value));
            else
                mem.write_float(kAimPitchOffset, -0.25f);
            mem.write_float(kPitch, -0.25f);
            // Only a cut sets the target height; a blend leaves the old one in place. Modes 5, 6
            // and 8 do the same.
            if (cutting) mem.write_float(kTargetHeight, ee_add(u.f32(unit_field::kY), ram->read_float(kCutHeight)));
            break;
        case 5:
            mem.write_float(kDistance, mem.read_float(kTacticalDistance));
            mem.write_float(kPitch, ram->read_float(kMode5Pitch));
            if (cutting) mem.write_float(kTargetHeight, -15.0f);
            break;
        case 6:
        case 8:
            // A blend into these modes keeps the current distance, pitch and yaw.
            if (cutting) {
                mem.write_float(kDistance, 30.0f);
                mem.write_float(kPitch, -0.25f);
                mem.write_float(kModeValue, ram->read_float(kMode68Value));
                mem.write_float(kYaw, turned);
                mem.write_float(kTargetHeight, ee_add(u.f32(unit_field::kY), ram->read_float(kMode68Height)));
            }
            break;
        case 9:
        case 10:
            set_camera_height(0.0f, 0);
            mem.write_float(kDistance, 30.0f);
            set_camera_pitch(0.0f, false);
            mem.write16(kWaitTimer, static_cast<std::uint16_t>(kWaitFrames));
            if (u.s16(unit_field::kShotAttacker) >= 0) {
                const float y = ee_add(u.f32(unit_field::kCameraYawSource), ram->read_float(kWaitYaw));
                // Stored before the range step, which writes nothing when the yaw is already in
                // range.
                mem.write_float(kYaw, y);
                range_step(*this, kYaw, y, range_block(*ram, kWaitYawRange), kInRangeRoles,
                           "camera mode 9/10 yaw range step did not settle");
            }
            break;
        default:
            break;
    }
}

// Ends the wait in one of two ways: the focus moves to another unit, or the timer runs out while
// it stays on the same one.
void InputSystems::wait_camera_step(std::int32_t mode) {
    world->focused_unit &= static_cast<std::uint16_t>(~kFocusCameraFlag);
    const std::int32_t b = focus();
    if (sim->mission_mode != 5) return;
    const std::uint16_t ask = mem.read16(squad_ee::kCommandWord) & 0x3FFF;
    if (ask == kAskWait10 || ask == kAskWait9) {
        // The local `mode` changes along with the stored one, since it picks the mode that follows
        // the wait.
        mode = ask == kAskWait10 ? 10 : 9;
        mem.write16(kCameraMode, static_cast<std::uint32_t>(mode));
    }
    // The focus is read before and after this call to tell whether it moved to another unit.
    squad_switch_step();
    const std::int32_t d = focus();
    if (d == b) {
        const UnitRecord& u = world->units.at(static_cast<std::size_t>(b));
        // Returns before the countdown, so the timer stands still for such a unit.
        if ((u.get<std::uint64_t>(unit_field::kFlagsB) & kUsableWithoutHp) != 0) return;
        // Counts down by `frame_step`: from 120 in steps of 2, the wait ends on the 60th call.
        const auto timer = static_cast<std::int16_t>(static_cast<std::int16_t>(mem.read16(kWaitTimer)) - frame_step);
        mem.write16(kWaitTimer, static_cast<std::uint16_t>(timer));
        if (timer > 0) return;
        select_squad(u.s16(unit_field::kGroup));
        // `focus()` is read after `select_squad`, so the blend starts from the unit that is
        // focused by then.
        set_camera_mode(mode == 9 ? 3 : 4, 0, focus(), 1.0f);
        return;
    }
    // Units are numbered 3g + k, so the remainder is the member's place in its group: after mode
    // 9, unit 6 (member 0) gets mode 2 and unit 7 (member 1) gets mode 3.
    const std::int32_t next = mode == 10 ? 4 : (d % 3 != 0 ? 3 : 2);
    // From mode 9 the old unit is passed, so a distant switch cuts; from mode 10 the new unit is
    // passed, which blends.
    set_camera_mode(next, 0, mode == 9 ? b : d, 1.0f);
}

void InputSystems::camera_modes() {
    // The older copy must be made first, or the previous position would be overwritten before it
    // is kept.
    mem.copy_bytes(fx::ee::kCameraEarlierX, fx::ee::kCameraPreviousX, 16);
    mem.copy_bytes(fx::ee::kCameraPreviousX, SceneRenderer::kCameraOriginX, 16);
    // Stick values below 1 in magnitude count as zero: 0.9 gives 0, while 1.0 passes unchanged.
    const auto dead = [](float v) { return std::fabs(v) < 1.0f ? 0.0f : v; };
    const float x = dead(mem.read_float(input_ee::kSecondStickX));
    const float y = dead(mem.read_float(input_ee::kSecondStickY));

    const auto mode = static_cast<std::int16_t>(mem.read16(kCameraMode));
    switch (mode) {
        case 2:
            stick_camera(x, y);
            break;
        case 3:
        case 4:
            leader_camera(mode, x, y);
            break;
        case 5:
            tactical_camera();
            break;
        case 7: {
            const std::int32_t f = focus();
            const UnitRecord& u = world->units.at(static_cast<std::size_t>(f));
            // `set_camera_mode` has no default shot for mode 7 but leaves 1 here on a cut. The
            // shot is set up once from that, and the word is cleared so that later ticks only
            // follow the unit's height.
            if (static_cast<std::int16_t>(mem.read16(kEffect)) == 1) {
                mem.write_float(kPitch, 0.0f);
                mem.write_float(kYaw, ee_add(u.f32(unit_field::kYaw), mem.read_float(kMode7Yaw)));
                mem.write_float(kDistance, 20.0f);
                mem.write_float(kHeightOffset, -15.0f);
                mem.write_float(kCameraBlend, 1.0f);
                mem.write_float(kWantedHeightOffset, -15.0f);
                mem.write16(kEffect, 0);
            }
            world->focused_unit = static_cast<std::uint16_t>(f | kFocusCameraFlag);
            mem.write_float(kTargetHeight, ee_add(u.f32(unit_field::kY), mem.read_float(kHeightOffset)));
            break;
        }
        case 8:
            break;
        case 9:
        case 10:
            wait_camera_step(mode);
            break;
        default:
            sim->report_not_ported("FUN_00169798 camera mode " + std::to_string(mode), focus());
            break;
    }

    // The mode is read again because a handler may have changed it: a wait that ends in mode 2
    // must clear the flag, not set it. Mode 7 has already set the flag itself.
    switch (static_cast<std::int16_t>(mem.read16(kCameraMode))) {
        case 0:
        case 1:
        case 3:
        case 4:
        case 5:
        case 8:
        case 9:
        case 10:
            world->focused_unit |= kFocusCameraFlag;
            break;
        case 2:
            world->focused_unit &= static_cast<std::uint16_t>(~kFocusCameraFlag);
            break;
        default:
            break;
    }
}

}  // namespace mr
