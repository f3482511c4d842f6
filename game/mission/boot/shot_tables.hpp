#pragma once
// The projectile tables and model pools of the mission boot, on the BootImage's EE RAM: three
// `ShotChannel` tables with one 368-byte record per unit, the projectile models with their slot
// pools for the three tables, the effect kind models with the model effects' slots and work block,
// and the chain weapon's templates, link slots and link list.
//
// Each pool is a run of 328-byte ModelInstances cloned from one template, so that any model of its
// kind fits in any slot; a slot is free while its owner word (+312) is -1.

#include "game/machine/boot_image.hpp"
#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

namespace shot_ee {
inline constexpr std::uint32_t kTables[3] = {sim_ee::kStartTables[3], 0x3A93B0, 0x3A93B4};  // ShotChannel tables
inline constexpr std::uint32_t kModelCount = 0x3A93C8;     // s32 M
inline constexpr std::uint32_t kModels = 0x3A93B8;         // M projectile model instances
inline constexpr std::uint32_t kSlots[3] = {0x3A93BC, 0x3A93C0, 0x3A93C4};  // 12, 5 and 8 slots
inline constexpr std::uint32_t kSlotCounts[3] = {12, 5, 8};
inline constexpr std::uint32_t kModelList = 0x3101B8;      // bundle member bytes, negative ends it
inline constexpr std::uint32_t kSubModelList = 0x3101C8;
inline constexpr std::uint32_t kAnimationList = 0x3101D8;
inline constexpr std::uint32_t kEffectKinds = 0x3A87BC;    // 38 instances
inline constexpr std::uint32_t kEffectSlots = 0x3A87C0;    // 32 instances
inline constexpr std::uint32_t kEffectWork = 0x3A87C4;     // 32 records of 144 bytes
inline constexpr std::uint32_t kEffectModelNames = 0x30FB48;      // name address per kind, 0 none
inline constexpr std::uint32_t kEffectAnimationNames = 0x30FBE0;
inline constexpr std::uint32_t kEffectSubModelNames = 0x30FC78;
inline constexpr std::uint32_t kChainTemplates = 0x3A93CC;  // 4 instances
inline constexpr std::uint32_t kChainSlots = 0x3A93D0;      // 64 instances
inline constexpr std::uint32_t kChainList = 0x3A93D4;       // 64 ChainSegments of 144 bytes
inline constexpr std::uint32_t kChainModelNames = 0x3106B8;
inline constexpr std::uint32_t kChainSubModelNames = 0x3106C8;
inline constexpr std::uint32_t kStageBundle = 0x3A8804;     // u32, the stage bundle
}  // namespace shot_ee

// ShotChannel fields set at boot.
namespace shot_channel {
inline constexpr std::uint32_t kSize = 368;
inline constexpr std::uint32_t kLinks = 0x4;   // three s32
inline constexpr std::uint32_t kState = 0x10;  // s16, 0 idle
inline constexpr std::uint32_t kOwner = 0x14;  // s16, the unit
inline constexpr std::uint32_t kWeaponHalfC = 0x18;   // s16, weapon parameter halfword +0xC
inline constexpr std::uint32_t kWeaponHalf64 = 0x1C;  // s16, weapon parameter halfword +0x64
// The fields of a channel in flight.
inline constexpr std::uint32_t kInstance = 0x00;      // u32 projectile model instance, 0 none
inline constexpr std::uint32_t kSubState = 0x12;      // u16
inline constexpr std::uint32_t kTarget = 0x16;        // s16
inline constexpr std::uint32_t kKind = kWeaponHalfC;  // s16: low 4 bits the class, >> 4 flight flags
inline constexpr std::uint32_t kHitFlag = 0x1A;       // u16
inline constexpr std::uint32_t kProjectile = kWeaponHalf64;  // s16 projectile type
inline constexpr std::uint32_t kGroundPasses = 0x1E;  // s8
inline constexpr std::uint32_t kX = 0x20;             // f32 x3
inline constexpr std::uint32_t kY = 0x24;
inline constexpr std::uint32_t kZ = 0x28;
inline constexpr std::uint32_t kPitch = 0x2C;         // f32, positive lowers y
inline constexpr std::uint32_t kHeading = 0x30;       // f32
inline constexpr std::uint32_t kZero = 0x34;          // f32, 0.0 at launch
inline constexpr std::uint32_t kSpeed = 0x38;         // f32 per frame step
inline constexpr std::uint32_t kPitchRate = 0x3C;     // f32 radians per frame step
inline constexpr std::uint32_t kHeadingRate = 0x40;   // f32
inline constexpr std::uint32_t kAimX = 0x44;          // f32 x3: offset to the target (lobbed: the point)
inline constexpr std::uint32_t kAimY = 0x48;
inline constexpr std::uint32_t kAimZ = 0x4C;
inline constexpr std::uint32_t kTrackX = 0x50;        // f32: |x - target x| at launch, then the pitch goal
inline constexpr std::uint32_t kTrackZ = 0x54;        // f32: |z - aim z| of the previous step
inline constexpr std::uint32_t kBudget = 0x58;        // f32 range budget (missiles: climb height first)
inline constexpr std::uint32_t kBlast = 0x5C;         // u32 x4 blast table
inline constexpr std::uint32_t kTimer = 0x70;         // s32 lobbed-round blast timer, frames
}  // namespace shot_channel

inline constexpr std::uint32_t kInstanceOwner = 312;  // s32 of a pooled instance, -1 free
inline constexpr std::uint32_t kInstanceWord316 = 316;

// The three ShotChannel tables for the unit count, the projectile models and their slot pools, and
// the tables' records (`shot_tables_init`).
void shot_tables_alloc(BootImage& boot);
// Table 0's record of every unit, and table 1's and 2's of a unit with a weapon.
void shot_tables_init(BootImage& boot);
// The 38 effect kind instances, the 32 model effect slots and the work block.
void effect_models_setup(BootImage& boot);
// The 4 chain templates, the 64 link slots and the chain list.
void chain_models_setup(BootImage& boot);

}  // namespace mr
