// The epilogue's camera: the scene's moving values stepped once a frame (actors followed by the eye
// and the look-at), and the camera record at the block's start turned into the three matrices the
// console renderer reads. Orbit mode circles the look-at target; eye mode takes the eye as given.
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/machine/camera_math.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/epilogue.hpp"

namespace mr {

using namespace epilogue_camera;

namespace {

// The angle limits of the console game's data: a value below `lower` goes down by `period` while
// it is at least `inner`, else up by `period_up` while below `floor`; a value at or above `upper`
// goes down by `period`. The wrap ends when no rule applies, or after 64 rounds (limits that can
// never settle, an infinite or NaN angle, a period of 0).
struct AngleLimits {
    // The six words are EE addresses of the limits, not the limits themselves; wrap_angle_by reads
    // the floats through them each round.
    std::uint32_t lower, inner, period, floor, period_up, upper;
};
// The initialisers are positional and the names cross over: `lower` takes the route view's
// `upper`, `floor` takes its `lower`, and `upper` takes its `outer`. Matching them by name would
// swap the limits.
constexpr AngleLimits kLimitsX = {route_view_ee::kPitchPeriod.upper, route_view_ee::kPitchPeriod.inner,
                                 route_view_ee::kPitchPeriod.period, route_view_ee::kPitchPeriod.lower,
                                 route_view_ee::kPitchPeriod.period_up, route_view_ee::kPitchPeriod.outer};
constexpr AngleLimits kLimitsY = {route_view_ee::kYawPeriod.upper, route_view_ee::kYawPeriod.inner,
                                 route_view_ee::kYawPeriod.period, route_view_ee::kYawPeriod.lower,
                                 route_view_ee::kYawPeriod.period_up, route_view_ee::kYawPeriod.outer};
constexpr AngleLimits kLimitsRoll = {route_view_ee::kRollPeriod.upper, route_view_ee::kRollPeriod.inner,
                               route_view_ee::kRollPeriod.period, route_view_ee::kRollPeriod.lower,
                               route_view_ee::kRollPeriod.period_up, route_view_ee::kRollPeriod.outer};
constexpr int kWrapRounds = 64;

// Applies one rule a round until none fits, then returns the value. Only the first round compares
// with `l.lower`; later rounds compare with `lower_again`, which differs for the roll and is the
// same address for the X and Y angles.
float wrap_angle_by(EpilogueSystems& es, float x, const AngleLimits& l, std::uint32_t lower_again) {
    SimMemory& mem = es.ui.mem;
    std::uint32_t lower_word = l.lower;
    for (int round = 0; round < kWrapRounds; ++round) {
        const float lower = mem.read_float(lower_word);
        // The order matters: a value below `lower` is tested against `inner` first, and only one
        // that fails there can be raised by `period_up`. A value that fits neither still gets the
        // `upper` test before it counts as settled.
        if (x < lower && x >= mem.read_float(l.inner)) {
            x = ee_sub(x, mem.read_float(l.period));
        } else if (x < lower && x < mem.read_float(l.floor)) {
            x = ee_add(x, mem.read_float(l.period_up));
        } else if (x >= mem.read_float(l.upper)) {
            x = ee_sub(x, mem.read_float(l.period));
        } else {
            return x;
        }
        lower_word = lower_again;
    }
    es.sim->report_not_ported("epilogue camera angle wrap stopped after 64 rounds", -1);
    return x;
}

// Steps the values of a group together under their one shared counter. A counter of 5 steps on 5,
// 4, 3 and 2, so four times, and then rests at 1; a counter of 0 or 1 leaves the values where they
// are.
void step_group(EpilogueInterp* values, std::size_t n, std::int32_t& counter) {
    if (counter < 2) return;
    for (std::size_t i = 0; i < n; ++i) values[i].step();
    --counter;
}

}  // namespace

// Advances the scene's values only; nothing is written to the camera record here. The map offset
// and the actors move first, then the look-at, then whichever of eye or orbit the camera mode
// uses. The values of the other mode stand still, and so does their counter.
void EpilogueSystems::camera_frame() {
    EpilogueScene& s = *scene;
    step_group(s.map_offset.data(), s.map_offset.size(), s.map_counter);
    for (std::int32_t i = 0; i < s.model_count; ++i) {
        EpilogueActor& a = s.actors[static_cast<std::size_t>(i)];
        step_group(a.values.data(), a.values.size(), a.counter);
    }
    // Following an actor overwrites the look-at values in place and leaves the counter and step
    // sizes alone. When the actor goes back to -1, a move still pending carries on from the last
    // followed position.
    if (s.model_count != 0 && s.look_actor != -1) {
        actor_point(s.look_actor, s.look_point, s.look[0].value, s.look[1].value, s.look[2].value);
    } else {
        step_group(s.look.data(), s.look.size(), s.look_counter);
    }
    if (s.camera_mode == 0) {
        if (s.model_count != 0 && s.eye_actor != -1) {
            actor_point(s.eye_actor, s.eye_point, s.eye[0].value, s.eye[1].value, s.eye[2].value);
        } else {
            step_group(s.eye.data(), s.eye.size(), s.eye_counter);
        }
    } else {
        step_group(s.orbit.data(), s.orbit.size(), s.orbit_counter);
    }
}

// Copies the position of one of the actor's points into x, y and z. For an actor outside
// 0..model_count - 1 they keep their former values, so the camera stays where it was.
void EpilogueSystems::actor_point(std::int16_t actor, std::uint16_t point, float& x, float& y, float& z) {
    if (actor < 0 || actor >= scene->model_count) {
        sim->report_not_ported("FUN_0020b308 epilogue camera on an actor that is not loaded", -1);
        return;
    }
    SimMemory& mem = ui.mem;
    // The model instance holds the address of its point table at 0x28. Entries are 16 bytes apart,
    // so point 3 lies at table + 48, and the first three floats are taken.
    const std::uint32_t table = mem.read32(scene->instances[static_cast<std::size_t>(actor)] + 0x28);
    const std::uint32_t at = table + 16u * point;
    x = mem.read_float(at);
    y = mem.read_float(at + 4);
    z = mem.read_float(at + 8);
}

// Fills a record with a camera at (0, 0, -100) that looks at the origin without roll. The w of the
// target and the last two words of the roll vector are not written, so they must already be zero,
// as they are in a freshly zeroed block.
void EpilogueSystems::camera_init(std::uint32_t k) {
    SimMemory& mem = ui.mem;
    mem.write32(k + kProjection, mem.read32(route_view_ee::kProjection0));
    mem.write32(k + kScaleX, mem.read32(kGlobalScaleX));
    mem.write32(k + kScaleY, mem.read32(kGlobalScaleY));
    mem.write_float(k + kCentreY, 2048.0f);
    mem.write32(k + kNearDepth, mem.read32(route_view_ee::kDepthNear));
    mem.write32(k + kFarDepth, mem.read32(route_view_ee::kDepthNear + 4));
    mem.write_float(k + kNear, 1.0f);
    mem.write_float(k + kFar, 65536.0f);
    mem.write_float(k + kCentreX, 2048.0f);
    mem.write_float(k + kEye, 0.0f);
    mem.write_float(k + kEye + 4, 0.0f);
    mem.write_float(k + kEye + 8, -100.0f);
    // The angles, target and roll must be in the record before camera_update, which derives the up
    // vector, eye and direction from them. With distance -100 and no rotation it arrives at the
    // same eye as written above.
    camera_angles(k, 0.0f, 0.0f, -100.0f);
    for (std::uint32_t i = 0; i < 3; ++i) mem.write_float(k + kTarget + 4 * i, 0.0f);
    camera_roll(k, 0.0f);
    camera_update(k, 1, 1);
}

// Stores the wrapped angles and the distance as given. The eye, up vector and direction still show
// the old angles until camera_update runs.
void EpilogueSystems::camera_angles(std::uint32_t k, float x, float y, float d) {
    x = wrap_angle_by(*this, x, kLimitsX, kLimitsX.lower);
    y = wrap_angle_by(*this, y, kLimitsY, kLimitsY.lower);
    ui.mem.write_float(k + kDistance, d);
    ui.mem.write_float(k + kAngleX, x);
    ui.mem.write_float(k + kAngleY, y);
}

// Keeps the roll as an unrotated up vector (sin, cos, 0, 0), which camera_update turns with the
// view. A roll of 0 gives (0, 1, 0, 0), straight along Y.
void EpilogueSystems::camera_roll(std::uint32_t k, float r) {
    r = wrap_angle_by(*this, r, kLimitsRoll, route_view_ee::kRollUpperAgain);
    ui.mem.write_float(k + kRoll, r);
    ui.mem.write_float(k + kRollUp, ee_sinf(r));
    ui.mem.write_float(k + kRollUp + 4, ee_cosf(r));
}

void EpilogueSystems::camera_update(std::uint32_t k, std::uint8_t orbit, std::uint8_t direction) {
    SimMemory& mem = ui.mem;
    if (orbit == 0)
        sim->report_not_ported(
            "FUN_001064c8(cam, 0, ..): FUN_001063b8 (the angles from the eye) not ported; no epilogue script uses "
            "the eye mode",
            -1);
    float cx = 0, sx = 0, cy = 0, sy = 0;
    ee_sincos(mem.read_float(k + kAngleX), 1.0f, cx, sx);
    ee_sincos(mem.read_float(k + kAngleY), 1.0f, cy, sy);
    const float rx[16] = {1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
    const float ry[16] = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
    float m[16];
    // The X rotation comes first and the Y rotation second, with vectors as rows. Swapping the
    // factors would tilt the camera about the wrong axis as soon as both angles are non-zero.
    mat4_mul(m, rx, ry);
    const auto vec = [&](std::uint32_t offset, float out[4]) {
        for (std::uint32_t i = 0; i < 4; ++i) out[i] = mem.read_float(k + offset + 4 * i);
    };
    float roll[4], up[4];
    vec(kRollUp, roll);
    vec4_times_mat4(up, roll, m);
    for (std::uint32_t i = 0; i < 4; ++i) mem.write_float(k + kUp + 4 * i, up[i]);
    if (orbit != 0) {
        const float d = mem.read_float(k + kDistance);
        float target[4];
        vec(kTarget, target);
        // The eye is the target plus the distance along the third row of the rotation. With both
        // angles 0, distance -100 and target (0, 0, 0), that gives (0, 0, -100). The row's fourth
        // element is 0, so the eye's w is the target's w.
        for (std::uint32_t i = 0; i < 4; ++i) mem.write_float(k + kEye + 4 * i, ee_add(d * m[8 + i], target[i]));
    }
    // Runs after the eye is written, or the direction would belong to the previous position. It is
    // target minus eye and is not normalised: (0, 0, 100) for the initial camera.
    if (direction != 0)
        for (std::uint32_t i = 0; i < 3; ++i)
            mem.write_float(k + kDirection + 4 * i,
                            ee_sub(mem.read_float(k + kTarget + 4 * i), mem.read_float(k + kEye + 4 * i)));
}

// Builds the matrices from the eye, direction and up vector in the record, so camera_update has to
// come first. Projection, scale and depth range are read afresh from the globals on each call,
// while the centre and the near and far distances keep the record's values.
void EpilogueSystems::camera_matrices(std::uint32_t view, std::uint32_t k) {
    SimMemory& mem = ui.mem;
    mem.write32(k + kProjection, mem.read32(route_view_ee::kProjection0));
    mem.write32(k + kScaleX, mem.read32(kGlobalScaleX));
    mem.write32(k + kScaleY, mem.read32(kGlobalScaleY));
    mem.write32(k + kNearDepth, mem.read32(route_view_ee::kDepthNear));
    mem.write32(k + kFarDepth, mem.read32(route_view_ee::kDepthNear + 4));
    const float n = mem.read_float(k + kNear), f = mem.read_float(k + kFar);
    const float cx = mem.read_float(k + kCentreX), cy = mem.read_float(k + kCentreY);
    const float z0 = mem.read_float(k + kNearDepth), z1 = mem.read_float(k + kFarDepth);
    float s[16], w[16], ws[16];
    camera_view_screen(s, mem.read_float(k + kProjection), mem.read_float(k + kScaleX), mem.read_float(k + kScaleY),
                       cx, cy, z0, z1, n, f);
    float eye[3], forward[3], up[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        eye[i] = mem.read_float(k + kEye + 4 * i);
        forward[i] = mem.read_float(k + kDirection + 4 * i);
        up[i] = mem.read_float(k + kUp + 4 * i);
    }
    mat4_look_at(w, eye, forward, up);
    // World to view first, then view to screen; the product takes a world point to the screen in
    // one multiplication.
    mat4_mul(ws, w, s);
    // The offsets count from the view record. With `view` at block + 0xA0 they land on kWorldView
    // (0xE0), kViewScreen (0x120) and kWorldScreen (0x1A0), so both sets of numbers have to change
    // together.
    for (std::uint32_t i = 0; i < 16; ++i) {
        mem.write_float(view + 0x40 + 4 * i, w[i]);
        mem.write_float(view + 0x80 + 4 * i, s[i]);
        mem.write_float(view + 0x100 + 4 * i, ws[i]);
    }
}

}  // namespace mr
