#pragma once
// Aim joints: every unit turn after lock-on turns the unit's aiming joints toward its target (three
// yaw joints sharing the turn, a pitch joint, the launch elevation that shells and missiles take
// over at launch, a swinging extra joint and, for some types, a twist over four leg joints) and
// copies the joint table into the body model instance for the bone pass. Joints whose limit is
// below a full turn step linearly and are clamped; the others step the short way across the seam.
//
// Type data and the EE constants (swing and twist words, elevation limits) are read from the
// mission's read-only image, the camera and relax words through the copy-on-write view.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace aim_ee {
inline constexpr std::uint32_t kCameraYaw = 0x310A00;    // f32, the yaw the focused unit aims along
inline constexpr std::uint32_t kSwingRelax = 0x3A7AA0;   // f32 per frame
inline constexpr std::uint32_t kSwingThreshold = 0x3A7AA4;
inline constexpr std::uint32_t kSwingHigh = 0x3A7AA8;      // f32 taken beyond +pi/6
inline constexpr std::uint32_t kSwingLow = 0x3A7AAC;       // f32 taken beyond -pi/6
inline constexpr std::uint32_t kSwingPrevious = 0x3A9574;  // f32, written
inline constexpr std::uint32_t kTwistAxis = 0x39D940;      // f32 x4
inline constexpr std::uint32_t kTwistFactors = 0x39D970;   // f64 x6
inline constexpr std::uint32_t kTwistDivisors = 0x3A7AB0;  // f32 x6
// Launch elevation clamps: the direct angle's, then the terrain walk's (upper and lower limit
// doubles, the floats taken beyond them).
inline constexpr std::uint32_t kDirectUpper = 0x39D9A0;
inline constexpr std::uint32_t kDirectLower = 0x39D9A8;
inline constexpr std::uint32_t kDirectUpperValue = 0x3A7AD8;
inline constexpr std::uint32_t kDirectLowerValue = 0x3A7ADC;
inline constexpr std::uint32_t kWalkUpper = 0x39D9B0;
inline constexpr std::uint32_t kWalkLower = 0x39D9B8;
inline constexpr std::uint32_t kWalkUpperValue = 0x3A7AE0;
inline constexpr std::uint32_t kWalkLowerValue = 0x3A7AE4;
}  // namespace aim_ee

// Body model instance: the joint table the bone pass applies (nine entries each) and two words.
namespace instance_joint {
inline constexpr std::uint32_t kBone = 0x78;    // s32
inline constexpr std::uint32_t kAngleA = 0xA0;  // f32, -a
inline constexpr std::uint32_t kAngleB = 0xC8;  // f32, b
inline constexpr std::uint32_t kAngleC = 0xF0;  // f32, -c
inline constexpr std::uint32_t kPointWord = 0x118;
inline constexpr std::uint32_t kScale = 0x128;    // f32
inline constexpr std::uint32_t kMatrices = 0x24;  // u32: 64-byte bone matrices
}  // namespace instance_joint

// The whole per-unit step.
void aim_joints(UnitSystems& u, std::int32_t unit);
// The swing of joint n (3 or 4) and the instance's scale and point word.
void swing_joint(UnitSystems& u, std::int32_t unit, std::int32_t n);
// The leg twist of types with flag bit 14 (joints 5..8).
void twist_joints(UnitSystems& u, std::int32_t unit);
// Joint n of the unit into the body instance's table.
void copy_joint(UnitSystems& u, std::int32_t unit, std::int32_t n);
// The launch elevation (radians) from the unit's point 5 to the target's point 4, raised wherever
// the line meets the terrain within 101 samples of 10 units.
float launch_elevation(UnitSystems& u, std::int32_t unit, std::int32_t target);
// The angle, or the float at one of the two value addresses when it passes the double at the
// matching limit address (upper first).
float clamp_elevation(const UnitSystems& u, float angle, std::uint32_t upper, std::uint32_t lower,
                      std::uint32_t upper_value, std::uint32_t lower_value);
// Row `row` (0..3) of the 64-byte matrix at `matrix` dotted with the twist axis vector.
float matrix_row_dot(UnitSystems& u, std::uint32_t matrix, std::uint32_t row);
// The ground heading of a bone's twist axis: atan2 (row 2 . v, row 0 . v).
float bone_axis(UnitSystems& u, std::uint32_t instance, std::int32_t bone);

}  // namespace mr
