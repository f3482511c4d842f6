#pragma once
// The chain weapon: a unit in the chain action (states 74, 75) throws a chain of 32 links at its
// action target. The head flies out and homes in while the other links trail behind it; a caught
// target enters state 45, 46 or 47, a pulse runs down the chain, and the thrower pulls the chain
// back one link a tick, the remaining links hanging from its hand.
//
// The chain list (EE word 0x3A93D4) holds 64 ChainSegments of 144 bytes, two chains (groups) of 32:
// objects 0..31 and 32..63. A group's first object, its head, carries the chain's state and is
// named by its index (0 or 32). Object i draws through ModelInstance i of the instance base (EE
// word 0x3A93D0); the step refills the Simulation's chain draw list (`effect_projectile_source`)
// every tick.

#include "game/machine/simulation.hpp"

#include <cstdint>

namespace mr {

// ChainSegment fields (EE offsets); "head" fields are used only in a group's first object.
namespace chain_field {
inline constexpr std::uint32_t kSize = 144;
inline constexpr std::uint32_t kX = 0x00, kY = 0x04, kZ = 0x08;           // f32 world position
inline constexpr std::uint32_t kPitch = 0x0C, kYaw = 0x10, kRoll = 0x14;  // f32 radians
inline constexpr std::uint32_t kState = 0x1C;                             // u16 head: 0..13, compared signed
inline constexpr std::uint32_t kTarget = 0x1E;                            // s16 head: -1 none
inline constexpr std::uint32_t kFlags = 0x20;                             // u64, read and written whole
inline constexpr std::uint32_t kSound = 0x24;       // s32 head: pulse sound handle (the flags' upper half)
inline constexpr std::uint32_t kPitchSway = 0x30;   // f32
inline constexpr std::uint32_t kYawSway = 0x34;     // f32
inline constexpr std::uint32_t kRollRate = 0x38;    // f32
inline constexpr std::uint32_t kRetracting = 0x3C;  // f32 head: 1.0 once the retraction starts
inline constexpr std::uint32_t kLinks = 0x80;       // s16 head: links out
inline constexpr std::uint32_t kOwner = 0x82;       // s16 head: the thrower
inline constexpr std::uint32_t kPulse = 0x84;       // s32 head: pulse position (a link index)
inline constexpr std::uint32_t kHoldKind = 0x8C;    // u8 head: launch kind, + 2 when unseen
// Bits of kFlags.
inline constexpr int kOut = 8;    // drawn
inline constexpr int kDrawn = 9;  // a draw request was made in the latest draw pass
inline constexpr int kNear = 10;  // within 400 of the camera origin in x and z
}  // namespace chain_field

// Constants of the chain read from the read-only image.
namespace chain_ee {
inline constexpr std::uint32_t kLaunchOffset = 0x3A751C;  // f32 x3, in the thrower's frame
inline constexpr std::uint32_t kLaunchHeight = 0x3A7520;  // f32, the middle one
inline constexpr std::uint32_t kFlight = 0x3A7528;        // f32 head flight per tick
inline constexpr std::uint32_t kSpacing = 0x3A752C;       // f32 link spacing while retracting
inline constexpr std::uint32_t kModelYaw = 0x3A7530;      // f32 yaw offset of the link models
inline constexpr std::uint32_t kPitchHoming = 0x39BA78;   // f64 per frame
inline constexpr std::uint32_t kYawHoming = 0x39BA80;     // f64 per frame
// Turn limits of the retraction (f64): pitch above (test, set), below (test, set), then yaw.
inline constexpr std::uint32_t kTurnLimits = 0x39BA88;
inline constexpr std::uint32_t kSwayGrowth = 0x39BAC8;  // f64 per frame
}  // namespace chain_ee

inline constexpr std::int32_t kChainLinks = 32;

// Arms a chain of launch kind `kind` (0 or 1) for the unit at its action target; the index of the
// group's last object, or -1 when there is no chain list or both chains are busy.
std::int32_t launch_chain(UnitSystems& u, std::int32_t unit, std::int32_t kind);
// The group (0 or 32) of the unit's chain, the lower first; -1 none.
std::int32_t chain_of_unit(UnitSystems& u, std::int32_t unit);
void chain_deploy(UnitSystems& u, std::int32_t unit);
void chain_retract(UnitSystems& u, std::int32_t unit);
// -1 without a chain; 1 when the chain is finished or its target lost; 0 while flying or holding.
std::int32_t chain_holds_target(UnitSystems& u, std::int32_t unit);
// Both chains one tick on, then the draw pass; last step of the projectile channels.
void chain_step(UnitSystems& u);
// Action states 45..47 of a caught unit (state passed).
void state_chain_caught(UnitSystems& u, std::int32_t unit, std::int32_t state);

}  // namespace mr
