// The camera stage: the camera placed behind the focused unit and blended from the last shot, the
// rumble envelope, the sound listener block, and the view and view-projection matrices that the
// renderers, markers and effects read this tick.
#include "game/machine/ee_float.hpp"
#include "game/audio/voice_engine.hpp"
#include "game/frontend/gs_packets.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/squads/squad_stages.hpp"
#include "game/mission/units/unit_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mr {

using namespace camera_ee;

namespace {

constexpr float kPi = 3.1415927f;
// Largest gap, in world units, that the target height may keep from its wanted height once the
// blend has settled; camera_follow cuts a larger gap to exactly this.
constexpr float kHeightSnap = 7.0f;
constexpr float kRumbleRange = 6.0f;  // in hundreds of units

// Products and sums go through eefp instead of the host operators, and the nesting of the calls
// fixes the order of rounding. Regrouping a sum can change the last bits of the matrices.
float mul(float a, float b) { return eefp::mulss(a, b); }
float add(float a, float b) { return eefp::addss(a, b); }
// (1 - w) * a + w * b, as plain float arithmetic.
float mix(float a, float b, float w) { return add(mul(add(1.0f, -w), a), mul(w, b)); }

// Mission modes in which a running rumble may go on. In the others camera_follow clears the effect
// on the tick it handles it.
bool play_rumble_mode(std::uint8_t mode) { return (mode >= 5 && mode <= 8) || (mode >= 15 && mode <= 17); }

// v x m for a row vector.
void row_times(float out[4], const float v[4], const float m[16]) {
    // Each out[j] is stored while v is still needed for the next column, so out and v must be
    // different arrays. camera_view_matrix uses a temporary for the up vector for this reason.
    for (int j = 0; j < 4; ++j)
        out[j] = add(add(add(mul(v[0], m[j]), mul(v[1], m[4 + j])), mul(v[2], m[8 + j])), mul(v[3], m[12 + j]));
}

// Right-handed a x b. The result must not share storage with either input, because out[0] is
// written before a[0] and b[0] are read.
void cross(float out[3], const float a[3], const float b[3]) {
    out[0] = add(mul(a[1], b[2]), -mul(b[1], a[2]));
    out[1] = add(mul(b[0], a[2]), -mul(a[0], b[2]));
    out[2] = add(mul(a[0], b[1]), -mul(b[0], a[1]));
}

// Scales the first three components by the reciprocal of the length; a fourth component, as in f4,
// stays as it was. The vector must not have zero length.
void normalise(float v[3]) {
    const float k = eefp::divss(1.0f, eefp::sqrtss(add(add(mul(v[0], v[0]), mul(v[1], v[1])), mul(v[2], v[2]))));
    for (int i = 0; i < 3; ++i) v[i] = mul(v[i], k);
}

float dot(const float a[3], const float b[3]) { return add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2])); }

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

void MissionSystems::camera_read_vec4(float out[4], std::uint32_t address) {
    for (std::uint32_t i = 0; i < 4; ++i) out[i] = mem.read_float(address + 4 * i);
}

void MissionSystems::camera_read_mat4(float out[16], std::uint32_t address) {
    for (std::uint32_t i = 0; i < 16; ++i) out[i] = mem.read_float(address + 4 * i);
}

void MissionSystems::camera_write_mat4(std::uint32_t address, const float m[16]) {
    for (std::uint32_t i = 0; i < 16; ++i) mem.write_float(address + 4 * i, m[i]);
}

// Builds the view matrix from the view record at a and returns out. It also has a side effect:
// angles outside -pi..pi are wrapped and stored back in the record, so a second call in the same
// tick finds them in range and gives the same matrix.
float* MissionSystems::camera_view_matrix(float out[16], std::uint32_t a) {
    float angles[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t at = a + view::kPitch + 4 * i;
        angles[i] = mem.read_float(at);
        if (!(angles[i] >= -kPi && angles[i] < kPi)) {
            angles[i] = ee_wrap_angle(angles[i]);
            mem.write_float(at, angles[i]);
        }
    }
    float r[16];
    const auto mode = static_cast<std::int16_t>(mem.read16(a + view::kMode));
    // With row vectors the product Rx * Ry * Rz applies pitch first, then yaw, then roll. At pitch
    // 0 and yaw pi/2 a forward vector (0, 0, d) becomes (d, 0, 0), so positive yaw turns from +Z
    // toward +X.
    if (mode == 0) {
        float c = 0.0f;
        float n = 0.0f;
        float t[16];
        ee_sincos(angles[0], 1.0f, c, n);
        const float rx[16] = {1, 0, 0, 0, 0, c, n, 0, 0, -n, c, 0, 0, 0, 0, 1};
        mat4_mul(t, kIdentity, rx);
        ee_sincos(angles[1], 1.0f, c, n);
        const float ry[16] = {c, 0, -n, 0, 0, 1, 0, 0, n, 0, c, 0, 0, 0, 0, 1};
        mat4_mul(r, t, ry);
        ee_sincos(angles[2], 1.0f, c, n);
        const float rz[16] = {c, n, 0, 0, -n, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The product so far moves to t, so that mat4_mul does not write r while reading it as an
        // operand.
        std::memcpy(t, r, sizeof t);
        mat4_mul(r, t, rz);
    } else if (mode == 1) {
        camera_read_mat4(r, a + view::kMatrix);
    } else {
        sim->report_not_ported("view record mode > 1 (rotation from an uninitialised stack matrix)", -1);
        std::memcpy(r, kIdentity, sizeof r);
    }

    float up4[4];
    float f4[4];
    float e4[4];
    camera_read_vec4(up4, kUpVector);
    // The distance serves just as the length of the forward vector, which is normalised below, so
    // its size does not matter but it must not be zero. The fourth component is 1 here and 0 for
    // the eye: a fourth matrix row in mode 1 adds to the look direction and not to the eye.
    const float forward[4] = {0.0f, 0.0f, mem.read_float(a + view::kDistance), 1.0f};
    const float eye[4] = {mem.read_float(a + view::kX), mem.read_float(a + view::kY), mem.read_float(a + view::kZ),
                          0.0f};
    float t4[4];
    row_times(t4, up4, r);
    std::memcpy(up4, t4, sizeof up4);
    row_times(f4, forward, r);
    // The eye is turned by the same rotation as the axes, so the record's position is in the
    // camera's own turned frame. camera_follow allows for this when it divides the height by the
    // cosine of the pitch.
    row_times(e4, eye, r);

    float side[3];
    cross(side, up4, f4);
    normalise(side);
    normalise(f4);
    // After both normalisations f4 and side are perpendicular unit vectors, so their cross product
    // already has length 1. The up vector read from memory must not be parallel to the look
    // direction, or side would have no length.
    float up[3];
    cross(up, f4, side);

    // The axes stand in the columns and the last row holds the negated eye measured along them, so
    // the eye itself maps to (0, 0, 0) and points ahead get a positive z. The camera origin X and
    // Z are not part of this matrix.
    const float m[16] = {side[0], up[0], f4[0], 0.0f, side[1], up[1], f4[1], 0.0f, side[2], up[2], f4[2], 0.0f,
                         -dot(e4, side), -dot(e4, up), -dot(e4, f4), 1.0f};
    std::memcpy(out, m, sizeof m);
    return out;
}

// Multiplies a perspective matrix by a screen matrix. For a view point (x, y, z) the result before
// the divide has w = z; after it, screen x is ax * screen * x / z + 2048, where 2048 is the middle
// of the GS coordinate range.
float* MissionSystems::camera_projection(float out[16], std::uint32_t a) {
    const float z = mem.read_float(a + view::kScreen);
    const float ax = mem.read_float(kGlobalScaleX);
    const float ay = mem.read_float(kGlobalScaleY);
    const float n = mem.read_float(kDepthNear);
    const float f = mem.read_float(kRectDepth);
    const float d = ee_add(-1.0f, 65536.0f);
    // The depth after the divide is aa / z + cc. At z = 1 this is f and at z = 65536 it is n, so f
    // belongs to the closest distance and n to the farthest.
    const float aa = ee_div(mul(65536.0f, ee_add(-n, f)), d);
    const float cc = ee_div(ee_add(-f, mul(n, 65536.0f)), d);
    const float m1[16] = {z, 0, 0, 0, 0, z, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
    const float m2[16] = {ax, 0, 0, 0, 0, ay, 0, 0, 0, 0, aa, 0, 2048, 2048, cc, 1};
    return mat4_mul(out, m1, m2);
}

// Moves the view record one tick toward the wanted values. The order matters: angles come first,
// then the target height, then the position worked out from both, then the blend with the last
// position, and last the rumble and listener, which use the final position. A focus outside the
// unit array leaves the record untouched, and camera_update then rebuilds the matrices from it as
// it stands.
void MissionSystems::camera_follow() {
    const std::int32_t focus = world->focused_unit & 0x7FFF;
    if (focus >= world->unit_count) {
        sim->report_not_ported("camera focus outside the unit array", focus);
        return;
    }
    const UnitRecord& u = world->units.at(static_cast<std::size_t>(focus));
    const float s = static_cast<float>(static_cast<std::int32_t>(world->frame_delta));
    const std::uint32_t view_y = kView + view::kY;

    // Last tick's position is taken before anything overwrites it; the blend below starts from it
    // and the listener velocity is measured against it. X and Z live in the camera origin, while
    // the height lives in the view record.
    const float prev_x = mem.read_float(SceneRenderer::kCameraOriginX);
    const float prev_y = mem.read_float(view_y);
    const float prev_z = mem.read_float(SceneRenderer::kCameraOriginZ);
    mem.write_float(kPreviousX, prev_x);
    mem.write_float(kPreviousY, prev_y);
    mem.write_float(kPreviousZ, prev_z);

    float w = mem.read_float(kCameraBlend);
    // A weight of exactly 0 marks the start of a new blend, so the separate yaw progress starts
    // over with it.
    if (w == 0.0f) mem.write_float(kYawProgress, 0.0f);
    float p = mem.read_float(kYawProgress);

    float wanted_yaw = mem.read_float(kYaw);
    if (!(wanted_yaw >= -kPi && wanted_yaw < kPi)) {
        wanted_yaw = ee_wrap_angle(wanted_yaw);
        mem.write_float(kYaw, wanted_yaw);
    }

    // A settled camera takes the wanted angles outright. During a blend just pitch and roll move
    // here, since yaw follows its own progress in the next block. The mix starts from the already
    // blended value each tick, so the approach is not linear in the weight.
    if (w == 1.0f) {
        mem.write_float(kView + view::kPitch, mem.read_float(kPitch));
        mem.write_float(kView + view::kRoll, mem.read_float(kRoll));
        mem.write_float(kView + view::kYaw, wanted_yaw);
    } else {
        mem.write_float(kView + view::kPitch, mix(mem.read_float(kView + view::kPitch), mem.read_float(kPitch), w));
        mem.write_float(kView + view::kRoll, mix(mem.read_float(kView + view::kRoll), mem.read_float(kRoll), w));
    }

    const float rate = mem.read_float(kBlendRate);
    // Yaw waits until the weight has reached one half and then turns by its own progress p. On the
    // first pass p is 0, which leaves the yaw in place and merely advances p.
    if (w >= 0.5f && p < 1.0f) {
        wanted_yaw = ee_wrap_angle(wanted_yaw);
        mem.write_float(kYaw, wanted_yaw);
        const float vy = ee_wrap_angle(mem.read_float(kView + view::kYaw));
        const float k = angle_step_toward(vy, wanted_yaw, mul(s, kPi));
        const float yaw = ee_wrap_angle(add(mul(vy, add(1.0f, -p)), mul(k, p)));
        mem.write_float(kView + view::kYaw, yaw);
        if (angle_compare(wanted_yaw, yaw) != 0) {
            p = step_toward(p, 1.0f, mul(rate, s));
        } else {
            // Once the yaw matches the wanted angle both values jump to 1, so the height and
            // position code below already takes its settled path in this tick.
            w = 1.0f;
            p = 1.0f;
        }
        mem.write_float(kYawProgress, p);
    }

    const auto mode = static_cast<std::int16_t>(mem.read16(kCameraMode));
    // Modes 2 to 6 and 8 make the target height follow the unit. Modes 1, 7, 9 and 10 are placed
    // around the unit too, but use the target height as they find it.
    const bool height_step = (mode >= 2 && mode <= 6) || mode == 8;
    const bool placed = height_step || mode == 1 || mode == 7 || mode == 9 || mode == 10;
    if (height_step) {
        const float l = ee_add(u.f32(unit_field::kY), mem.read_float(kTargetAbove));
        float target = mem.read_float(kTargetHeight);
        float speed = mem.read_float(kHeightSpeed);
        float accel = mem.read_float(kHeightAcceleration);
        // During a blend the target jumps to the wanted height, because the position mix below
        // does the smoothing. When settled it moves by the speed stored last tick.
        target = w < 1.0f ? l : step_toward(target, l, mul(speed, s));
        const float h = std::fabs(ee_sub(target, l));
        // The gap is measured after the step. A settled target more than 7 away is pulled to 7 on
        // the side it was on: with l = 50 and a target of 40 it becomes 43. The speed starts over
        // from 0.
        if (w == 1.0f && h > kHeightSnap) {
            target = target >= l ? ee_add(l, kHeightSnap) : ee_sub(l, kHeightSnap);
            speed = 0.0f;
            accel = 0.0f;
        } else if (h > 0.0f) {
            // While a gap remains the acceleration grows by low per tick, held between low and 100
            // * s, and the speed grows by the acceleration. From rest with a steady s the speeds
            // are low, 3 low, 6 low; the new speed takes effect next tick.
            const float low = mul(mem.read_float(kHeightAccelerationStep), s);
            accel = ee_add(accel, low);
            accel = std::min(std::max(accel, low), mul(100.0f, s));
            speed = ee_add(speed, accel);
        } else {
            speed = 0.0f;
            accel = 0.0f;
        }
        mem.write_float(kTargetHeight, target);
        mem.write_float(kHeightSpeed, speed);
        mem.write_float(kHeightAcceleration, accel);
    }
    if (placed) {
        mem.write_float(kView + view::kRoll, 0.0f);
        const float pitch = mem.read_float(kView + view::kPitch);
        const float d = mem.read_float(kDistance);
        const float t = mem.read_float(kTargetHeight);
        // f is the eye's height in the world: the target height plus sin(pitch) * d. The record
        // stores f / cos(pitch), because camera_view_matrix turns the position by the pitch and so
        // brings the height back to f.
        const float f = ee_add(mul(ee_sinf(pitch), d), t);
        mem.write_float(view_y, ee_div(f, ee_cosf(pitch)));
        const float hd = mul(ee_cosf(pitch), d);
        mem.write_float(kHorizontal, hd);
        mem.write_float(kHorizontalCopy, hd);
        // That same turn pushes the eye forward by tan(pitch) * f, so the origin is set back by
        // this much more than the horizontal distance. The eye then ends hd behind the unit and
        // looks at the unit's X and Z at the target height. At pitch 0, yaw 0 and distance 27 the
        // origin Z is the unit's Z minus 27.
        const float v = ee_add(hd, mul(ee_tanf(pitch), f));
        float c = 0.0f;
        float n = 0.0f;
        ee_sincos(mem.read_float(kView + view::kYaw), 1.0f, c, n);
        mem.write16(kView + view::kMode, 0);
        mem.write_float(SceneRenderer::kCameraOriginX, ee_sub(u.f32(unit_field::kX), mul(v, n)));
        mem.write_float(kView + view::kX, 0.0f);
        mem.write_float(SceneRenderer::kCameraOriginZ, ee_sub(u.f32(unit_field::kZ), mul(v, c)));
    } else {
        mem.write_float(kView + view::kX, 0.0f);
        mem.write_float(view_y, mem.read_float(kTargetHeight));
        mem.write16(kView + view::kMode, 0);
    }
    mem.write_float(kView + view::kZ, 0.0f);

    if (w >= 1.0f) {
        mem.write_float(kHeightOffset, mem.read_float(kWantedHeightOffset));
    } else {
        // The freshly placed position is mixed with last tick's: a weight of 0.25 keeps three
        // quarters of the old one.
        mem.write_float(SceneRenderer::kCameraOriginX, mix(prev_x, mem.read_float(SceneRenderer::kCameraOriginX), w));
        mem.write_float(view_y, mix(prev_y, mem.read_float(view_y), w));
        mem.write_float(SceneRenderer::kCameraOriginZ, mix(prev_z, mem.read_float(SceneRenderer::kCameraOriginZ), w));
        mem.write_float(kHeightOffset, mix(mem.read_float(kHeightOffset), mem.read_float(kWantedHeightOffset), w));
        // The weight steps after its use, so this tick still drew with the old value. Until the
        // yaw progress reaches 1 it heads for the unfinished weight instead of 1.
        w = step_toward(w, p < 1.0f ? mem.read_float(kUnfinishedWeight) : 1.0f, mul(rate, s));
    }
    mem.write_float(kCameraBlend, w);

    float o = 1.0f;
    const auto rumble_unit = static_cast<std::int16_t>(mem.read16(kRumbleUnit));
    if (rumble_unit >= 0) {
        const UnitRecord& r = world->units.at(static_cast<std::size_t>(rumble_unit));
        // Distance from the camera origin to the rumbling unit in hundreds of units. Beyond 600
        // units the effect is cleared before it is read below, so o = 0 does not reach the
        // division there. Nearer than 50 counts as 50.
        const float e = ee_div(distance_2d(r.f32(unit_field::kX), r.f32(unit_field::kZ), mem.read_float(SceneRenderer::kCameraOriginX),
                                           mem.read_float(SceneRenderer::kCameraOriginZ)),
                               100.0f);
        if (e > kRumbleRange) {
            mem.write16(kEffect, 0);
            o = 0.0f;
        } else {
            o = ee_add(mul(std::max(0.5f, e), mem.read_float(kRumbleDistance)), 1.0f);
        }
    }

    static constexpr const char* kVibration = "FUN_001102b0 pad vibration";
    auto effect = static_cast<std::int16_t>(mem.read16(kEffect));
    if (effect == 0) {
        if (mem.read32(kVibration0) != 0 || mem.read32(kVibration1) != 0) sim->count_hit(kVibration);
    } else if (effect == 4) {
        sim->count_hit(kVibration);
        mem.write16(kEffect, 3);
        mem.write_float(kRumbleStep, mem.read_float(kRumbleStep4));
        mem.write_float(kRumbleAmplitude, 0.5f);
        mem.write_float(kRumblePhase, 0.0f);
    } else if (effect == 2 || effect == 3) {
        // Start with an amplitude of 1 / o, so o = 2 gives 0.5, and then run on into the first
        // decay step in the same tick. State 3 enters here directly.
        if (effect == 2) {
            sim->count_hit(kVibration);
            mem.write_float(kRumblePhase, 0.0f);
            mem.write16(kEffect, 3);
            mem.write_float(kRumbleStep, mem.read_float(kRumbleStep2));
            mem.write_float(kRumbleAmplitude, ee_div(1.0f, o));
            effect = 3;
        }
        sim->count_hit(kVibration);
        const float amplitude = ee_sub(mem.read_float(kRumbleAmplitude), mem.read_float(kRumbleDecay));
        mem.write_float(kRumbleAmplitude, amplitude);
        mem.write_float(kRumblePhase, ee_add(mem.read_float(kRumblePhase), mem.read_float(kRumbleStep)));
        // The rumble ends when its amplitude is used up or when the second focus word holds
        // something other than 0xFFFF.
        if (amplitude <= 0.0f || mem.read16(world_ee::kFocusB) != 0xFFFF) mem.write16(kEffect, 0);
        if (!play_rumble_mode(sim->mission_mode)) mem.write16(kEffect, 0);
    }

    // The listener stands at the camera origin but at the target's height, not the eye's. Its
    // angles are the wanted ones from the camera record, so they run ahead of the view during a
    // blend.
    const float position[3] = {mem.read_float(SceneRenderer::kCameraOriginX), mem.read_float(kTargetHeight), mem.read_float(SceneRenderer::kCameraOriginZ)};
    for (std::uint32_t i = 0; i < 3; ++i) mem.write_float(audio::VoiceEngine::kListenerPosition + 4 * i, position[i]);
    mem.write_float(audio::VoiceEngine::kListenerPosition + 12, 1.0f);
    for (std::uint32_t i = 0; i < 3; ++i) mem.write_float(audio::VoiceEngine::kListenerPosition + 16 + 4 * i, mem.read_float(kPitch + 4 * i));
    mem.write_float(audio::VoiceEngine::kListenerPosition + 28, 1.0f);
    mem.write_float(audio::VoiceEngine::kListenerPosition + 32, ee_sub(position[0], prev_x));
    mem.write_float(audio::VoiceEngine::kListenerPosition + 36, ee_sub(position[1], prev_y));
    mem.write_float(audio::VoiceEngine::kListenerPosition + 40, ee_sub(position[2], prev_z));
    mem.write_float(audio::VoiceEngine::kListenerPosition + 44, 1.0f);
}

// Runs the follow step, then saves the whole matrix block as the previous one before the new view
// matrix and the view-projection copy are written into it. Doing the copy later would lose last
// tick's matrices.
void MissionSystems::camera_update() {
    camera_follow();
    for (std::uint32_t i = 0; i < kMatrixBlockSize; i += 4) mem.write32(kPreviousBlock + i, mem.read32(kMatrixBlock + i));
    float v[16];
    float p[16];
    float vp[16];
    camera_view_matrix(v, kView);
    camera_projection(p, kView);
    camera_write_mat4(kEeViewProjection, mat4_mul(vp, v, p));
    camera_write_mat4(kViewMatrix, camera_view_matrix(v, kView));
    for (std::uint32_t i = 0; i < 64; i += 4) mem.write32(kViewProjectionCopy + i, mem.read32(kEeViewProjection + i));
    sim->backdrop_update();
}

void camera_stage(Simulation& sim) {
    // The named object lives to the end of the function, so the whole update runs inside the
    // scope.
    const EeFpuScope fpu;
    MissionSystems(sim).camera_update();
}

}  // namespace mr
