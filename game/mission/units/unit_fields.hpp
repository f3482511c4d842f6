#pragma once
// The fields of the unit code's records, by their EE offsets (the console layout that the World's
// typed records keep byte for byte), and the bit helpers the routines use on the flag words.
//
// Unit i belongs to squad i / 3; units 0..8 (squads 0..2) are the player's. Where the code tests
// sides, unit u counts as the player's when u < 24 and a target i when i / 3 < 8.

#include "game/machine/world.hpp"
#include "game/mission/boot/shot_tables.hpp"
#include "game/mission/boot/type_tables.hpp"

#include <cstdint>

namespace mr {

namespace unit_field {
inline constexpr std::size_t kX = 0x00;  // f32 x3: x, y (height), z
inline constexpr std::size_t kY = 0x04;
inline constexpr std::size_t kZ = 0x08;
inline constexpr std::size_t kPitch = 0x0C;         // f32
inline constexpr std::size_t kYaw = 0x10;           // f32, body yaw
inline constexpr std::size_t kRoll = 0x14;          // f32
inline constexpr std::size_t kBodyInstance = 0x18;  // u32 EE address of the body model instance, 0 none
inline constexpr std::size_t kWeaponInstance = 0x1C;
inline constexpr std::size_t kType = 0x2C;            // s16 row of the unit type table
inline constexpr std::size_t kWeapon = 0x2E;          // s16 row of the weapon type table, negative none
inline constexpr std::size_t kOrderEvents = 0x34;     // u16, bits 2..5 raise order events
inline constexpr std::size_t kShieldType = 0x30;      // s16 row of the shield table, negative none
inline constexpr std::size_t kSecondWeapon = 0x32;    // s16, negative none
inline constexpr std::size_t kState = 0x36;           // s16 action state, below 1 inactive
inline constexpr std::size_t kSubState = 0x38;        // s16
inline constexpr std::size_t kMotionFlag = 0x3A;      // s16
inline constexpr std::size_t kNextMotion = 0x40;      // s32
inline constexpr std::size_t kPose = 0x44;            // s32
inline constexpr std::size_t kStall = 0x68;           // s32 frames
inline constexpr std::size_t kBobPhase = 0x6C;        // s32 whole degrees (a countdown in some states)
inline constexpr std::size_t kMoveTime = 0x70;        // s16 frames
inline constexpr std::size_t kTimer1 = 0x72;          // s16 frames, weapon disabled (flag A bit 47)
inline constexpr std::size_t kTimer2 = 0x74;          // s16 frames, timed effect (flag A bits 48..49)
inline constexpr std::size_t kLockState = 0x76;       // s16 0..3, 2 locked on
inline constexpr std::size_t kTarget = 0x78;          // s16, -1 none
inline constexpr std::size_t kReaction = 0x7C;        // s16 pending reaction code
inline constexpr std::size_t kHitPoints = 0x84;       // s8
inline constexpr std::size_t kPendingHitPoints = 0x85;  // s8, what a resolved melee blow leaves
inline constexpr std::size_t kBlowOutcome = 0x86;     // u8 on the attacker: 0 landed, 1 shield, 2 parried or evaded
inline constexpr std::size_t kFlagsA = 0x88;          // u64
inline constexpr std::size_t kFlagsB = 0x90;          // u64
inline constexpr std::size_t kRounds = 0x98;          // u8 rounds in the magazine
inline constexpr std::size_t kMagazines = 0x99;       // s8 magazines left
inline constexpr std::size_t kReloadTimer = 0x9A;     // s16 frames
inline constexpr std::size_t kSecondTimer = 0x9C;     // s16 frames, the second weapon's
inline constexpr std::size_t kCheckedTarget = 0x9E;   // s16 last target the fire check passed to, -1 none
inline constexpr std::size_t kShieldPoints = 0xA0;    // s8
inline constexpr std::size_t kShieldStep = 0xA1;      // s8 frames toward the next point
inline constexpr std::size_t kShieldDelay = 0xA2;     // s16 frames since the last hit
inline constexpr std::size_t kAwareness = 0xA4;       // u8 x3, player squads 0..2
inline constexpr std::size_t kAccuracy = 0xA7;        // s8 0..100
inline constexpr std::size_t kAccuracyRate = 0xA8;    // s16, at least 1
inline constexpr std::size_t kAccuracyDelay = 0xAA;   // s16 frames
inline constexpr std::size_t kAccuracyRest = 0xAC;    // s16 hundredths carried over
inline constexpr std::size_t kSurface = 0xAE;         // s16
inline constexpr std::size_t kPartner = 0xB0;         // s16, -1 none
inline constexpr std::size_t kShotAttacker = 0xB2;    // s16, -1 none
inline constexpr std::size_t kShotThreat = 0xB4;      // s16, -1 none
inline constexpr std::size_t kGoalX = 0xB8;           // f32
inline constexpr std::size_t kGoalZ = 0xBC;           // f32
inline constexpr std::size_t kGoalHeading = 0xC0;     // f32
inline constexpr std::size_t kWaypointX = 0xC4;       // f32, waypoint 0 (four of them)
inline constexpr std::size_t kWaypointZ = 0xD4;       // f32
inline constexpr std::size_t kBodyTarget = 0xE4;      // f32 body target heading
inline constexpr std::size_t kTurnRate = 0xE8;        // f32 radians per frame
inline constexpr std::size_t kTargetSpeed = 0xEC;     // f32 units per frame
inline constexpr std::size_t kVerticalSpeed = 0xF0;   // f32
inline constexpr std::size_t kVerticalOffset = 0xF4;  // f32 vertical target offset
inline constexpr std::size_t kSpeed = 0xF8;           // f32 current speed
inline constexpr std::size_t kPitchGoal = 0xFC;       // f32 aim pitch goal
inline constexpr std::size_t kYawGoal = 0x100;        // f32 aim yaw goal (turret offset), relative to the yaw
inline constexpr std::size_t kSwingSpeed = 0x104;     // f32
inline constexpr std::size_t kSwingMeasure = 0x108;   // f32, the previous turn's
inline constexpr std::size_t kScale = 0x10C;          // f32 appearance scale
inline constexpr std::size_t kLockDistance = 0x110;   // f32 distance from the focused unit (lock display)
inline constexpr std::size_t kCameraYawSource = 0x80; // f32, the yaw the waiting camera looks from
inline constexpr std::size_t kRouteState = 0x130;     // s16
// The nine aim joints j = 0..8, 4 bytes each at + 4j: bone (s32, -1 none) and three angles; a0 is the
// pitch joint, a3 the launch elevation, c0..c2 the yaw joints, b of the last main joint swings.
inline constexpr std::size_t kJointBone = 0x134;
inline constexpr std::size_t kJointA = 0x15C;
inline constexpr std::size_t kJointC = 0x184;
inline constexpr std::size_t kJointB = 0x1AC;
inline constexpr std::size_t kLaunchPitch = kJointA + 12;  // a3
inline constexpr std::size_t kGroup = 0x1D4;          // s16 index into the World's groups, 0..7 the player's
inline constexpr std::size_t kMemberSlot = 0x1D6;     // s16 member index the HUD keeps at a group's first unit
inline constexpr std::size_t kSideId = 0x1D8;         // s16
inline constexpr std::size_t kStageTimer = 0x1DA;     // s16 frames
inline constexpr std::size_t kEmitter = 0x1E0;        // f32 x4: x, y, z, 1.0
}  // namespace unit_field

namespace aux_field {
inline constexpr std::size_t kStatus = 0x00;     // s16: -3 reset pending, negative not live
inline constexpr std::size_t kSquadSlot = 0x2E;  // s16, non-negative with a squad-AI member slot
}  // namespace aux_field

// Unit type parameters read by the routines here.
namespace type_param {
inline constexpr std::uint32_t kAdvanceSpeed = 0x00;  // f32
inline constexpr std::uint32_t kTurnRate = 0x04;      // f32 radians per frame
inline constexpr std::uint32_t kMeleeWord = 0x10;     // u32: bit 2 parries, bit 3 finishes, high half 1 strike state 61
inline constexpr std::uint32_t kAimRate = 0x08;       // f32 aim joints and launch elevation, radians per frame
inline constexpr std::uint32_t kWalkSpeed = 0x0C;     // f32
inline constexpr std::uint32_t kSideSpeed = 0x18;     // f32, 0: cannot strafe
inline constexpr std::uint32_t kFallSpeed = 0x1C;     // f32 vertical speed down
inline constexpr std::uint32_t kFloatHigh = 0x24;     // f32
inline constexpr std::uint32_t kFloatLow = 0x28;      // f32
inline constexpr std::uint32_t kPitchMove = 0x30;     // f32 degrees
inline constexpr std::uint32_t kPitchBack = 0x34;     // f32 degrees
inline constexpr std::uint32_t kYawLimit0 = 0x38;     // f32 degrees, yaw joints 0..2 (+4 each);
inline constexpr std::uint32_t kYawLimit1 = 0x3C;     // 360 or more: free (joint 1's is the stance's
inline constexpr std::uint32_t kYawLimit2 = 0x40;     // turn window)
inline constexpr std::uint32_t kRollSide = 0x40;      // f32 degrees
inline constexpr std::uint32_t kBackSpeed = 0x58;     // f32
inline constexpr std::uint32_t kMeleeLevel = 0x5C;    // u32, the high half (signed) the melee level
inline constexpr std::uint32_t kLevel = 0x5E;         // s16, compared between shooter and target
inline constexpr std::uint32_t kArmour = 0x60;        // u32: armour byte n per hit direction n
inline constexpr std::uint32_t kMoveClass = 0x64;     // s32 (the target class of the damage code)
inline constexpr std::uint32_t kScaleGoal = 0x70;     // f32
inline constexpr std::uint32_t kFlags = 0x74;         // u32 (negative: motions go through the remap)
inline constexpr std::uint32_t kAcceleration = 0x78;  // f32
inline constexpr std::uint32_t kDeceleration = 0x7C;  // f32
inline constexpr std::uint32_t kWalkArrival = 0x80;   // f32
inline constexpr std::uint32_t kStepArrival = 0x84;   // f32
inline constexpr std::uint32_t kRiseSpeed = 0x94;     // f32 vertical speed up
inline constexpr std::uint32_t kLowHeight = 0xA0;     // f32 point heights above y without a model
inline constexpr std::uint32_t kEyeHeight = 0xA4;     // f32
inline constexpr std::uint32_t kHighHeight = 0xA8;    // f32
inline constexpr std::uint32_t kAimOffset = 0xB0;     // f32 added to both heights when aimed at
inline constexpr std::uint32_t kLaunchLowest = 0xB4;  // f32 degrees
inline constexpr std::uint32_t kLaunchHighest = 0xB8;
inline constexpr std::uint32_t kAttitudeRate = 0xC4;  // f32 degrees per frame
// Bits of kFlags.
inline constexpr std::uint32_t kKeepsAdvancing = 1u << 0;
inline constexpr std::uint32_t kNearGoalEases = 1u << 1;
inline constexpr std::uint32_t kNoTurnabout = 1u << 2;
inline constexpr std::uint32_t kQuietTurn = 1u << 3;
inline constexpr std::uint32_t kNoOverlap = 1u << 4;
inline constexpr std::uint32_t kGoalFollowsYaw = 1u << 5;
inline constexpr std::uint32_t kFloats = 1u << 13;
}  // namespace type_param

// Weapon type parameters.
namespace weapon_param {
inline constexpr std::uint32_t kTypeWord = 0x0C;    // u32, low nibble the weapon class
inline constexpr std::uint32_t kFacingRate = 0x10;  // f32 factor on the facing turn rate
inline constexpr std::uint32_t kRounds = 0x14;      // s32 rounds per magazine
inline constexpr std::uint32_t kReload = 0x1C;      // s32 frames between magazines
inline constexpr std::uint32_t kMagazines = 0x20;   // s32
inline constexpr std::uint32_t kLastReload = 0x24;  // s32 frames when the magazines are used up
inline constexpr std::uint32_t kRefireDelay = 0x18;  // u16 frames between rounds
inline constexpr std::uint32_t kHitCurve = 0x30;     // four words: hit chance by distance (curve_value)
inline constexpr std::uint32_t kDamageCurve = 0x40;  // four words: damage by distance
inline constexpr std::uint32_t kProjectile = 0x64;   // s32, negative: class 2 fires direct
inline constexpr std::uint32_t kLockRange = 0x74;    // f32
}  // namespace weapon_param

// A single bit of a 64-bit flag word.
constexpr std::uint64_t flag64(int n) { return std::uint64_t{1} << n; }

template <std::size_t N>
bool bit64(const EeRecordImage<N>& r, std::size_t offset, int bit) {
    return ((r.template get<std::uint64_t>(offset) >> bit) & 1u) != 0;
}
template <std::size_t N>
void set_bit64(EeRecordImage<N>& r, std::size_t offset, int bit, bool on) {
    const std::uint64_t m = std::uint64_t{1} << bit;
    const std::uint64_t v = r.template get<std::uint64_t>(offset);
    r.template set<std::uint64_t>(offset, on ? (v | m) : (v & ~m));
}
template <std::size_t N>
bool bit32(const EeRecordImage<N>& r, std::size_t offset, int bit) {
    return ((r.template get<std::uint32_t>(offset) >> bit) & 1u) != 0;
}
template <std::size_t N>
void set_bit32(EeRecordImage<N>& r, std::size_t offset, int bit, bool on) {
    const std::uint32_t m = std::uint32_t{1} << bit;
    const std::uint32_t v = r.template get<std::uint32_t>(offset);
    r.template set<std::uint32_t>(offset, on ? (v | m) : (v & ~m));
}

// Angles of the unit code (single precision as the game keeps them) and the degree conversion.
namespace unit_angle {
inline constexpr float kPi = 3.14159265f;
inline constexpr float kHalfPi = 1.57079633f;
inline constexpr float kSixteenthPi = 0.19634955f;
inline constexpr double kRadiansPerDegree = 3.141592653589793 / 180.0;
}  // namespace unit_angle

// The player's side in the code's two tests: a unit index (u < 24) and a target's squad (i / 3 < 8).
inline bool player_side_unit(std::int32_t u) { return u < 24; }
inline bool player_side_target(std::int32_t i) { return i / 3 < 8; }

}  // namespace mr
