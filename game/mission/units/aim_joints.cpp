/*
 * Turns a unit's joints toward its target a limited step at a time, keeping the angles in the unit
 * record and copying them into the body instance afterwards. aim_joints runs the stages in a set
 * order: bones from the type's point table, yaw, pitch and launch pitch, swing, twist, copy. The
 * order matters because the twist reads the yaw goal stored earlier in the same step, and the
 * copies must see the final angles. The elevation walk for launches stands apart: it reads
 * positions and terrain, changes no joint and returns an angle. Heights here grow downward, so a
 * smaller y is higher.
 */
#include "game/mission/units/aim_joints.hpp"
#include "game/mission/squads/camera/camera_record.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/sim_stages.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/model_instances.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_movement.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <cmath>

namespace mr {

namespace {

using namespace unit_field;

constexpr const char* kNoYawBones =
    "FUN_001940d0 aim joints 0 and 1 without bones: F88 bit 32 kept (stale f22 not reproduced)";
// Compared with a yaw limit in radians: a joint whose limit reaches a full turn has no stop to
// respect and may cross the seam.
constexpr float kTwoPi = 6.2831855f;
constexpr float kOneDegree = 0.017453292f;
constexpr double kSixthPi = 0.5235987755982988;
constexpr std::uint32_t kTwistFlag = 1u << 14;

// Type parameters of the aim.
constexpr std::uint32_t kYawLimits[3] = {type_param::kYawLimit0, type_param::kYawLimit1,
                                         type_param::kYawLimit2};
constexpr std::uint32_t kPitchLowest = 0x30;  // f32 degrees
constexpr std::uint32_t kPitchHighest = 0x34;
// Point-table entries (bone indices).
constexpr std::uint32_t kPointJoint0 = 0x00;
constexpr std::uint32_t kPointJoint2 = 0x04;
constexpr std::uint32_t kPointAim = 0x08;
constexpr std::uint32_t kPointJoint1 = 0x0C;
constexpr std::uint32_t kPointJoint4 = 0x18;
constexpr std::uint32_t kPointJoint3 = 0x2C;  // also the eye bone
constexpr std::uint32_t kPointWord = 0x44;

float radians(float degrees) { return ee_d2f(ee_dmul(degrees, unit_angle::kRadiansPerDegree)); }

float joint(const UnitRecord& r, std::size_t field, int j) {
    return r.f32(field + 4u * static_cast<std::size_t>(j));
}
void set_joint(UnitRecord& r, std::size_t field, int j, float v) {
    r.set<float>(field + 4u * static_cast<std::size_t>(j), v);
}
std::int32_t joint_bone(const UnitRecord& r, int j) {
    return r.s32(kJointBone + 4u * static_cast<std::size_t>(j));
}

// Symmetric clamp for a limit of zero or more: -2.0 with limit 1.5 gives -1.5, and a limit of 0
// pins the joint at 0.
float clamp_limit(float v, float limit) { return v > limit ? limit : std::fmax(-limit, v); }

// One yaw joint's step: linear below a full turn, the short way across the seam otherwise.
float step_joint(float a, float b, float w, float limit) {
    // A joint with a stop must go back through 0. With a limit of 150 degrees, going from 140 to
    // -140 by the short way would lead through 180, past the stop.
    return limit < kTwoPi ? step_toward(a, b, w) : angle_step_toward(a, b, w);
}

std::uint32_t point_table(const UnitSystems& u, std::int32_t unit) {
    return u.ram->read32(unit_type_entry(u, unit) + type_entry::kPoints);
}
// The entry is read as signed because a negative index means there is no bone, which the callers
// test for.
std::int32_t point_bone(const UnitSystems& u, std::uint32_t table, std::uint32_t entry) {
    return static_cast<std::int32_t>(u.ram->read32(table + entry));
}

// The y of a bone of the body instance, or the fallback without instance or bone.
float bone_y_or(UnitSystems& u, const UnitRecord& r, std::int32_t bone, float fallback) {
    const std::uint32_t instance = r.u32(kBodyInstance);
    if (instance == 0 || bone < 0) return fallback;
    // Each bone has a 16-byte vector with y as its second float, so the y of bone 3 lies at byte
    // 52.
    const std::uint32_t vectors = u.mem.read32(instance + kInstanceVectors);
    return u.mem.read_float(vectors + 16u * static_cast<std::uint32_t>(bone) + 4u);
}

// atan2 (rise, run) through heading_between, 0 when both are 0.
float elevation(float rise, float run) { return heading_between(0.0f, 0.0f, 0.0f, run, rise); }

// Values shared by the yaw and pitch stages, worked out once per step. Both rates are already
// multiplied by the frame delta, so they are the largest change for this step, and the limits are
// already in radians.
struct Aim {
    float rate;   // W
    float relax;  // E
    float limits[3];
    std::int32_t target_class;
};

// Chooses a yaw goal relative to the body, then spreads it over joints 0, 1 and 2. Setting done
// means that this stage wrote nothing and that the caller must end the whole step.
void yaw_joints(UnitSystems& u, std::int32_t unit, const Aim& aim, bool& done) {
    UnitRecord& r = unit_at(u, unit);
    const std::int16_t target = r.s16(kTarget);
    const bool relaxed_all = u.mem.read8(kEventState) == 1;
    float goal = r.f32(kYawGoal);
    bool aimed = false;  // go to step 3
    // Relaxing comes first, so a unit with a target also swings back to the front here, and aimed
    // stays false.
    if (bit64(r, kFlagsB, 34) || relaxed_all) {
        goal = angle_step_toward(goal, 0.0f, aim.relax);
    } else if (unit == u.focused_unit && static_cast<std::int16_t>(u.mem.read16(draw_ee::kCameraMode)) == 2) {
        // The camera yaw is made relative to the body by taking off the unit's own yaw. This eased
        // goal only counts without a target; with one, the aimed path below replaces it.
        goal = angle_step_toward(goal, u.mem.read_float(aim_ee::kCameraYaw) - r.f32(kYaw), aim.relax);
        aimed = target >= 0;
    } else if (target < 0) {
        // The focused unit without a target keeps its last goal. Other units ease back to 0,
        // except the four classes below, which freeze: pitch, swing, twist and the copy to the
        // instance are skipped too.
        if (unit != u.focused_unit) {
            const std::int32_t c = aim.target_class;
            if (c == 2 || c == 3 || c == 4 || c == 7) {
                done = true;
                return;
            }
            goal = angle_step_toward(goal, 0.0f, aim.relax);
        }
    } else {
        aimed = true;
    }

    float c0 = joint(r, kJointC, 0);
    float c1 = joint(r, kJointC, 1);
    float c2 = joint(r, kJointC, 2);
    const float p0 = aim.limits[0];
    const float p1 = aim.limits[1];
    const float p2 = aim.limits[2];
    if (aimed) {
        const UnitRecord& t = unit_at(u, target);
        const float yaw = r.f32(kYaw);
        const float d = heading_between(r.f32(kZ), r.f32(kX), yaw, t.f32(kZ), t.f32(kX)) - yaw;
        const float g = wrap_angle(d);
        goal = g;
        // A limited joint steps linearly and so needs the wrapped difference. An unlimited one
        // takes the raw difference, since its angular step deals with the seam itself.
        auto goal_for = [&](float limit) { return limit < kTwoPi ? g : d; };
        const bool bone0 = joint_bone(r, 0) >= 0;
        const bool bone1 = joint_bone(r, 1) >= 0;
        float r0 = 0.0f;
        float r1 = 0.0f;
        if (bone0) {
            // Joint 0 takes what joints 1 and 2 leave over, both still at their values from the
            // last step. With a goal of 1.0, c1 at 0.3 and c2 at 0.2, it heads for 0.5.
            r0 = goal_for(p0) - c2 - c1;
            c0 = clamp_limit(step_joint(c0, r0, aim.rate, p0), p0);
        } else {
            c0 = 0.0f;
        }
        if (bone1) {
            r1 = goal_for(p1) - c2;
            c1 = clamp_limit(step_joint(c1, r1, aim.rate, p1), p1);
        } else {
            c1 = 0.0f;
        }
        if (!bone0 && !bone1) {
            // Without either bone there is no remaining angle to judge, so bit 32 is left as it
            // was and the case is only counted.
            u.sim->count_by_name(kNoYawBones);
        } else {
            // Bit 32 reports that the aim has arrived. With joint 1 present, its wanted angle is
            // compared with its angle after the clamp, so a joint held at its stop well short of
            // the target does not count as aimed.
            set_bit64(r, kFlagsA, 32, std::fabs(angle_delta(bone1 ? r1 : r0, c1)) < kOneDegree);
        }
        c2 = joint_bone(r, 2) >= 0 ? clamp_limit(step_joint(c2, goal_for(p2), aim.rate, p2), p2) : 0.0f;
    } else {
        set_bit64(r, kFlagsA, 32, false);
        const float w = wrap_angle(goal);
        // Without a target each joint follows half of the one before it, and joint 0 makes up the
        // rest. For a goal of 1.4 within the limits they settle at 0.8, 0.4 and 0.2, which add up
        // to 1.4.
        c0 = clamp_limit(step_joint(c0, w - c2 - c1, aim.rate, p0), p0);
        c1 = clamp_limit(step_joint(c1, c0 * 0.5f, aim.rate, p1), p1);
        c2 = clamp_limit(step_joint(c2, c1 * 0.5f, aim.rate, p2), p2);
    }
    // The goal is kept because the next step eases on from it and twist_joints tests it for 0
    // later in this step.
    r.set<float>(kYawGoal, goal);
    set_joint(r, kJointC, 0, c0);
    set_joint(r, kJointC, 1, c1);
    set_joint(r, kJointC, 2, c2);
}

// The pitch joint and the launch elevation.
void pitch_joints(UnitSystems& u, std::int32_t unit, const Aim& aim, const EeRecordRef& params) {
    UnitRecord& r = unit_at(u, unit);
    std::int16_t target = r.s16(kTarget);
    float goal = r.f32(kPitchGoal);
    // Only the local target is dropped, not the one in the record. That sends the launch pitch
    // below back to level along with the pitch joint.
    if (bit64(r, kFlagsB, 42) || u.mem.read8(kEventState) == 1) {
        goal = angle_step_toward(goal, 0.0f, aim.relax);
        target = -1;
    } else if (unit == u.focused_unit && static_cast<std::int16_t>(u.mem.read16(draw_ee::kCameraMode)) == 2) {
        goal = angle_step_toward(
            goal, u.mem.read_float(camera_ee::kPitch) - u.mem.read_float(camera_ee::kAimPitchOffset), aim.relax);
    } else if (target < 0) {
        goal = angle_step_toward(goal, 0.0f, aim.relax);
    }
    float n = 0.0f;
    if (target >= 0) {
        const UnitRecord& t = unit_at(u, target);
        const float d = distance_2d(r.f32(kX), r.f32(kZ), t.f32(kX), t.f32(kZ));
        const float ly = bone_y_or(u, t, point_bone(u, point_table(u, target), kPointAim),
                                   type_params(u, target).read_float(type_param::kLowHeight) + t.f32(kY));
        const float ey = bone_y_or(u, r, point_bone(u, point_table(u, unit), kPointJoint3),
                                   params.read_float(type_param::kHighHeight) + r.f32(kY));
        // Eye minus target is positive when the target is higher. An eye at y -20 and a target at
        // y -120, 100 units away, give atan2(100, 100), or 45 degrees up.
        n = wrap_angle(ee_atan2f(ey - ly, d));
        // The stored goal is relative to the body's pitch, while the joint below steps toward n
        // itself.
        goal = n - r.f32(kPitch);
    } else {
        n = wrap_angle(goal);
    }
    r.set<float>(kPitchGoal, goal);

    const float lowest = radians(params.read_float(kPitchLowest));
    const float highest = radians(params.read_float(kPitchHighest));
    const float a0 = angle_step_toward(joint(r, kJointA, 0), n, aim.rate);
    // The pitch range comes from the type as two separate bounds, so it need not be symmetric as
    // the yaw limits are.
    set_joint(r, kJointA, 0, a0 > highest ? highest : std::fmax(lowest, a0));

    // The launch elevation.
    const std::int16_t weapon = r.s16(kWeapon);
    const std::uint32_t word = weapon >= 0 ? weapon_params(u, weapon).read32(weapon_param::kTypeWord) : 0;
    // The launch pitch follows the aim only with a target, with bit 39 of flags B and bit 33 of
    // flags A clear, and with a weapon type word whose low four bits are not 2. Otherwise it eases
    // back to level.
    float goal3 = n;
    if (target < 0 || bit64(r, kFlagsB, 39) || bit64(r, kFlagsA, 33) || (weapon >= 0 && (word & 0xFu) == 2))
        goal3 = 0.0f;
    float a3 = r.f32(kLaunchPitch);
    // With type word 9 and either of the two lowest bits of flags B set, the angle is held. Only
    // the step is skipped: the clamp below still pulls a held angle into the type's range.
    if (!(word == 9 && (r.u32(kFlagsB) & 3u) != 0)) a3 = angle_step_toward(a3, goal3, aim.rate);
    const float lo = radians(params.read_float(type_param::kLaunchLowest));
    const float hi = radians(params.read_float(type_param::kLaunchHighest));
    r.set<float>(kLaunchPitch, a3 > hi ? hi : std::fmax(lo, a3));
}

}  // namespace

// The products are added in order from k = 0 through ee_add; float sums depend on their order, so
// regrouping them could change the result. A row is 16 bytes, so row 2 starts at byte 32.
float matrix_row_dot(UnitSystems& u, std::uint32_t matrix, std::uint32_t row) {
    float sum = 0.0f;
    for (std::uint32_t k = 0; k < 4; ++k)
        sum = ee_add(sum, u.mem.read_float(matrix + 16u * row + 4u * k) *
                              u.ram->read_float(aim_ee::kTwistAxis + 4u * k));
    return sum;
}

// The caller must pass a live instance and a bone of 0 or more. Nothing is checked here, and -1
// would address the 64 bytes before the first matrix.
float bone_axis(UnitSystems& u, std::uint32_t instance, std::int32_t bone) {
    const std::uint32_t matrix =
        u.mem.read32(instance + instance_joint::kMatrices) + 64u * static_cast<std::uint32_t>(bone);
    return ee_atan2f(matrix_row_dot(u, matrix, 2), matrix_row_dot(u, matrix, 0));
}

// Swings the joint by its B angle, driven by the tilt of its own bone matrix. A missing bone skips
// only the swing; the scale and point word are still written to the instance.
void swing_joint(UnitSystems& u, std::int32_t unit, std::int32_t n) {
    UnitRecord& r = unit_at(u, unit);
    const std::uint32_t instance = r.u32(kBodyInstance);
    if (instance == 0) return;
    const std::int32_t bone = joint_bone(r, n);
    if (bone >= 0) {
        set_joint(r, kJointC, n, 0.0f);
        float b = joint(r, kJointB, n);
        // With no lock, or with either flag set, the swing dies away toward 0 instead of being
        // driven.
        if (r.s16(kLockState) == 0 || bit64(r, kFlagsB, 39) || bit64(r, kFlagsA, 33)) {
            b = angle_step_toward(b, 0.0f, u.mem.read_float(aim_ee::kSwingRelax) * u.frame_delta_float);
        } else {
            const std::uint32_t m =
                u.mem.read32(instance + instance_joint::kMatrices) + 64u * static_cast<std::uint32_t>(bone);
            const float m1 = u.mem.read_float(m + 0x04);
            const float m13 = u.mem.read_float(m + 0x34);
            // In exact arithmetic this is twice |m1|: 0.25 gives 0.5 whatever m13 is. Going
            // through m13 keeps the rounding of the larger sum, so shortening it could change the
            // result near the threshold.
            const float e = std::fabs(ee_sub(m13, ee_add(2.0f * m1, m13)));
            const float previous = r.f32(kSwingMeasure);
            u.mem.write_float(aim_ee::kSwingPrevious, previous);
            r.set<float>(kSwingMeasure, e);
            const float threshold = u.mem.read_float(aim_ee::kSwingThreshold);
            if (e >= threshold) {
                // A tilt that has grown since the last call reverses the swing; an equal or
                // smaller one lets it run on. Below the threshold the angle rests and the speed is
                // reset to the threshold value, ready for the next swing.
                if (e > previous) r.set<float>(kSwingSpeed, -r.f32(kSwingSpeed));
                b = ee_add(b, r.f32(kSwingSpeed));
            } else {
                r.set<float>(kSwingSpeed, threshold);
            }
        }
        if (b > kSixthPi) {
            b = u.mem.read_float(aim_ee::kSwingHigh);
        } else if (b < -kSixthPi) {
            b = u.mem.read_float(aim_ee::kSwingLow);
        }
        set_joint(r, kJointB, n, b);
    }
    u.mem.write_float(instance + instance_joint::kScale, r.f32(kScale));
    u.mem.write32(instance + instance_joint::kPointWord, u.ram->read32(point_table(u, unit) + kPointWord));
}

void twist_joints(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    const std::uint32_t instance = r.u32(kBodyInstance);
    // The yaw goal tested here is the one yaw_joints has just stored, so a unit facing exactly
    // ahead has no twist.
    if (r.f32(kYawGoal) == 0.0f || instance == 0 || (type_flags(u, unit) & kTwistFlag) == 0) {
        // A bone of -1 unbinds the four joints. Their old angles stay in the record and are copied
        // along with it.
        for (int j = 5; j <= 8; ++j) r.set<std::int32_t>(kJointBone + 4u * static_cast<std::size_t>(j), -1);
        return;
    }
    // Bones 38 and 23 are fixed indices, so a type with the twist flag needs a model of at least
    // 39 bones. If the difference is exactly 0, the angles of the last twist are kept.
    const float t = angle_delta(bone_axis(u, instance, 38), bone_axis(u, instance, 23));
    if (t != 0.0f) {
        float w[6];
        // Multiplying and dividing are done in double, and only the final weight is rounded to
        // float.
        for (std::uint32_t i = 0; i < 6; ++i)
            w[i] = ee_d2f(ee_ddiv(ee_dmul(t, image_read64(u, aim_ee::kTwistFactors + 8u * i)),
                                  u.ram->read_float(aim_ee::kTwistDivisors + 4u * i)));
        // The sign of the twist swaps the two sets of three weights. For a positive t joints 5 and
        // 6 take w[0] to w[2] and joints 7 and 8 take w[3] to w[5]; for a negative t it is the
        // other way round.
        const int k = t > 0.0f ? 0 : 3;  // which half goes to joints 5 and 6
        const int o = 3 - k;
        set_joint(r, kJointA, 5, w[k]);
        set_joint(r, kJointA, 6, w[k + 1]);
        set_joint(r, kJointC, 6, w[k + 2]);
        // On joints 7 and 8 the A angles are negated against those of 5 and 6, but the C angle of
        // joint 8 keeps its sign.
        set_joint(r, kJointA, 7, -w[o]);
        set_joint(r, kJointA, 8, -w[o + 1]);
        set_joint(r, kJointC, 8, w[o + 2]);
    }
    const std::int32_t bones[4] = {4, 5, 7, 8};
    for (int j = 5; j <= 8; ++j)
        r.set<std::int32_t>(kJointBone + 4u * static_cast<std::size_t>(j), bones[j - 5]);
}

// The instance holds the A and C angles with the opposite sign to the record, and B unchanged. The
// caller must have checked that the instance exists.
void copy_joint(UnitSystems& u, std::int32_t unit, std::int32_t n) {
    const UnitRecord& r = unit_at(u, unit);
    const std::uint32_t instance = r.u32(kBodyInstance);
    const auto j = static_cast<std::uint32_t>(n);
    u.mem.write32(instance + instance_joint::kBone + 4u * j, static_cast<std::uint32_t>(joint_bone(r, n)));
    u.mem.write_float(instance + instance_joint::kAngleA + 4u * j, -joint(r, kJointA, n));
    u.mem.write_float(instance + instance_joint::kAngleB + 4u * j, joint(r, kJointB, n));
    u.mem.write_float(instance + instance_joint::kAngleC + 4u * j, -joint(r, kJointC, n));
}

void aim_joints(UnitSystems& u, std::int32_t unit) {
    const EeRecordRef params = type_params(u, unit);
    Aim aim{};
    aim.rate = params.read_float(type_param::kAimRate) * u.frame_delta_float;
    // Relaxing covers half a turn per unit of frame delta, whatever the unit's type.
    aim.relax = u.frame_delta_float * 3.1415927f;
    for (int j = 0; j < 3; ++j) aim.limits[j] = radians(params.read_float(kYawLimits[j]));
    aim.target_class = static_cast<std::int32_t>(params.read32(type_param::kMoveClass));

    UnitRecord& r = unit_at(u, unit);
    const std::uint32_t table = point_table(u, unit);
    auto set_bone = [&](int j, std::uint32_t entry) {
        r.set<std::int32_t>(kJointBone + 4u * static_cast<std::size_t>(j), point_bone(u, table, entry));
    };
    set_bone(0, kPointJoint0);
    set_bone(1, kPointJoint1);
    set_bone(2, kPointJoint2);
    set_bone(3, kPointJoint3);
    std::int32_t n = 3;
    // Joint 4 is used only if it has a bone of its own. Otherwise joint 3 does the swinging, and
    // joint 4's entries in the record and the instance are left alone.
    if (point_bone(u, table, kPointJoint4) != point_bone(u, table, kPointJoint3)) {
        set_bone(4, kPointJoint4);
        n = 4;
    }

    bool done = false;
    yaw_joints(u, unit, aim, done);
    if (done) return;
    pitch_joints(u, unit, aim, params);
    swing_joint(u, unit, n);
    twist_joints(u, unit);
    // Without a body instance the yaw and pitch angles in the record have still advanced; only the
    // copy is left out.
    if (unit_at(u, unit).u32(kBodyInstance) == 0) return;
    for (int j = 0; j <= 3; ++j) copy_joint(u, unit, j);
    // When n is 3 this writes the same values a second time, which changes nothing.
    copy_joint(u, unit, n);
    for (int j = 5; j <= 8; ++j) copy_joint(u, unit, j);
}

float clamp_elevation(const UnitSystems& u, float angle, std::uint32_t upper, std::uint32_t lower,
                      std::uint32_t upper_value, std::uint32_t lower_value) {
    // Both tests are strict, so an angle equal to a limit passes unchanged. The limits are doubles
    // and the replacements separate floats, so the result need not equal the limit that was
    // passed.
    if (image_read64(u, upper) < static_cast<double>(angle)) return u.ram->read_float(upper_value);
    if (static_cast<double>(angle) < image_read64(u, lower)) return u.ram->read_float(lower_value);
    return angle;
}

float launch_elevation(UnitSystems& u, std::int32_t unit, std::int32_t target) {
    const float e0 = unit_point_height(u, unit, 5);
    const float d = unit_point_height(u, target, 4);
    const UnitRecord& s = unit_at(u, unit);
    const UnitRecord& t = unit_at(u, target);
    const float sx = s.f32(kX);
    const float sz = s.f32(kZ);
    const float tx = t.f32(kX);
    const float tz = t.f32(kZ);
    const float o = heading_between(sz, sx, 0.0f, tz, tx);
    // The first guess is the straight line to the target, before any terrain is looked at.
    float e_angle = elevation(e0 - d, distance_2d(sx, sz, tx, tz));
    e_angle = clamp_elevation(u, e_angle, aim_ee::kDirectUpper, aim_ee::kDirectLower,
                              aim_ee::kDirectUpperValue, aim_ee::kDirectLowerValue);
    float zs = 0.0f;
    float xs = 0.0f;
    ee_sincos(o, 10.0f, zs, xs);
    // A step of 0 on an axis where the two points still differ would never arrive, and the loop's
    // exact test could not end it. The whole gap becomes the step instead, so that axis is covered
    // in one go.
    if (xs == 0.0f && sx != tx) xs = std::fabs(sx - tx);
    if (zs == 0.0f && sz != tz) zs = std::fabs(sz - tz);
    float rise = 10.0f * ee_tanf(e_angle);
    float x = sx;
    float z = sz;
    float e = e0;
    // The first sample is the unit's own position, so 101 samples reach 1000 units out. Terrain
    // beyond that does not raise the angle.
    for (int sample = 0; sample < 101 && !(x == tx && z == tz); ++sample) {
        const float ground = map_height(u, x, z);
        // Since y grows downward, this is true when the line is at or below the ground.
        if (e >= ground) {
            const float h = distance_2d(sx, sz, x, z);
            // The new angle must clear a point 10 units above the ground, and the maximum keeps a
            // later, lower hill from reducing it. With e0 at -20 and ground at -50, 100 units out,
            // the rise is 40 and the angle about 21.8 degrees. At the first sample the distance is
            // 0, which gives straight up before the clamp.
            e_angle = std::fmax(elevation(e0 - (ground - 10.0f), h), e_angle);
            e_angle = clamp_elevation(u, e_angle, aim_ee::kWalkUpper, aim_ee::kWalkLower,
                                      aim_ee::kWalkUpperValue, aim_ee::kWalkLowerValue);
            // The walk goes on from the cleared point with the steeper rise, so later samples are
            // tested against the raised line.
            e = ground - 10.0f;
            rise = 10.0f * ee_tanf(e_angle);
        }
        x = step_toward(x, tx, std::fabs(xs));
        e = step_toward(e, d, rise);
        z = step_toward(z, tz, std::fabs(zs));
    }
    return e_angle;
}

}  // namespace mr
