#pragma once
// The EE words of the story scenes: the event sequence with its focus save and camera parameter
// table, the map markers a camera shot places, and the screen effects (tint, cut to black, flash,
// glare). The parameter table and the glare constants are the console game's data, read from the
// mission's image, never fixed here.

#include "game/machine/sim_stages.hpp"
#include "game/mission/boot/hud_build.hpp"
#include "game/audio/ee_sound.hpp"
#include "game/machine/world.hpp"
#include "game/mission/boot/stage_tables.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"

#include <cstdint>

namespace mr::story_ee {

// Event sequence: the state (0 idle, 1 running, 2 epilogue) and the sub-state of a running one.
using mr::kEventState;                                    // s32
using flow_ee::kEventStep;                                // s32: -1 end, 0 none, 1..8 the steps
inline constexpr std::uint32_t kDropInTimer = 0x3A77B0;   // s32 frames
inline constexpr std::uint32_t kSavedUnit = world_ee::kFocusB;
inline constexpr std::uint32_t kSavedMode = world_ee::kFocusC;   // s16, bit 15 set: none
inline constexpr std::uint32_t kSavedHud = world_ee::kFocusByte;  // u8, bit 7 set: none
inline constexpr std::uint32_t kCueGroup = world_ee::kFocusA;     // s16 group of the last cue
inline constexpr std::uint32_t kOptionBits = ee_sound::kOptionWord;    // u32; bit 9 the second return-blend set
inline constexpr std::uint32_t kShotCueBit = 1u << 3;     // of flow_ee::kRadioKind

// The console game's camera parameter table (f32).
inline constexpr std::uint32_t kSceneHeight = 0x3A744C;
inline constexpr std::uint32_t kScenePitch = 0x3A7450;
inline constexpr std::uint32_t kDriftPitch = 0x3A7454;
inline constexpr std::uint32_t kDriftRaise = 0x3A7458;
inline constexpr std::uint32_t kDropHeight = 0x3A745C;     // then distance, pitch, yaw
inline constexpr std::uint32_t kDrop3Height = 0x3A746C;    // then distance, pitch
inline constexpr std::uint32_t kLandDistance = 0x3A7478;   // then pitch, yaw
inline constexpr std::uint32_t kSecondHeight = 0x3A7484;   // then distance, pitch, yaw
inline constexpr std::uint32_t kDropWeight = 0x3A7494;     // bit 9 set; 0x3A7498 clear
inline constexpr std::uint32_t kReturnDistance = 0x3A749C;  // then pitch
inline constexpr std::uint32_t kReturnWeight = 0x3A74A4;   // bit 9 set; 0x3A74A8 clear
inline constexpr std::uint32_t kBlendWeight = 0x3A74AC;    // bit 9 set; 0x3A74B0 clear
inline constexpr std::uint32_t kQuickHeight = 0x3A74B4;    // then distance, pitch, yaw
inline constexpr std::uint32_t kQuickWeight = 0x3A74C4;    // bit 9 set; 0x3A74C8 clear
inline constexpr std::uint32_t kShotPitch = 0x3A74CC;      // pitch kind 4
inline constexpr std::uint32_t kMarkerValue = 0x3A74D0;    // u32

// Map markers: the kind 0 list's address, the record whose +0x18 holds the kind 1 list's address
// (and whose +0x28 is that map's scale), the kind 0 map's scale and origin.
inline constexpr std::uint32_t kMarkerList0 = msgee::kHudPrimPool;
inline constexpr std::uint32_t kMarkerMap1 = msgee::kRadioWindow;
inline constexpr std::uint32_t kMap0Scale = hud_build_ee::kFrameScale;  // f32
inline constexpr std::uint32_t kMap0X = hud_build_ee::kFrameLeft;      // f32
inline constexpr std::uint32_t kMap0Y = hud_build_ee::kFrameTop;      // f32
namespace marker {
inline constexpr std::uint32_t kCount = 0x14;  // s16 of the list
inline constexpr std::uint32_t kEntrySize = 36;
inline constexpr std::uint32_t kScreenX = 0x04;  // f32 of an entry
inline constexpr std::uint32_t kScreenY = 0x08;
inline constexpr std::uint32_t kAngle = 0x0C;    // f32, 360.0
inline constexpr std::uint32_t kSize = 0x10;     // f32, 20.0
inline constexpr std::uint32_t kInUse = 0x16;    // u8
inline constexpr std::uint32_t kColour = 0x17;   // u8 x3
inline constexpr std::uint32_t kValue = 0x1C;    // u32
inline constexpr std::uint32_t kLast = 0x20;     // u8
inline constexpr std::uint32_t kMapList = 0x18;  // u32 of the kind 1 record
inline constexpr std::uint32_t kMapScale = 0x28;  // f32 of the kind 1 record
}  // namespace marker

// Unit flag word A bits of the sequence: driven (and, while idle, the focused unit), held.
inline constexpr std::uint64_t kDrivenBit = 1ull << 42;
inline constexpr std::uint64_t kHeldBit = 1ull << 43;
inline constexpr std::uint32_t kAuxHeld = 0x800;  // of the aux flag word

// Screen effects. Tint and flash: four s16 channels (red, green, blue, alpha), a mode or state
// word, four s16 targets and the rate per frame (the delay count while delaying).
inline constexpr std::uint32_t kTintChannels = 0x3A88D2;
inline constexpr std::uint32_t kTintMode = stage_tables_ee::kHudWord;  // u16: 0 off, 1/2 step, 3 delay, 4 start
inline constexpr std::uint32_t kTintTargets = 0x3A88E4;
inline constexpr std::uint32_t kTintRate = 0x3A88EC;
inline constexpr std::uint32_t kCutBlack = camera_ee::kCutCounter;  // u16 frames left
inline constexpr std::uint32_t kFlashChannels = 0x3A88DA;
using flow_ee::kFlashState;  // s16: 0 idle, 1/2 step, 3 delay, 4 start, negative cool-down
inline constexpr std::uint32_t kFlashTargets = camera_ee::kFlashColour;
inline constexpr std::uint32_t kFlashRate = camera_ee::kFlashHold;
inline constexpr std::uint32_t kDrawQueue1Count = 0x3A80FA;  // s16
// Glare: the request (1 start, 2 red, 3 dark red, 4 release, 5 reset) and its source unit are
// flow_ee::kGlareRequest and flow_ee::kGlareUnit.
inline constexpr std::uint32_t kGlareState = 0x3A88CC;     // s32 0..6
inline constexpr std::uint32_t kGlareEnabled = 0x3A8894;   // s32
inline constexpr std::uint32_t kGlareLevel = 0x3A8898;     // s32
inline constexpr std::uint32_t kGlareStrength = 0x3A889C;  // f32
inline constexpr std::uint32_t kGlareColour = 0x3A88A0;    // u8 red, green, blue
inline constexpr std::uint32_t kGlareHold = 0x3A9420;      // s32 countdown
inline constexpr std::uint32_t kGlareMaximum = 0x3A9434;   // s32
inline constexpr std::uint32_t kGlareScale = 0x3A9438;     // f32, the distance scale
inline constexpr std::uint32_t kGlareTarget = 0x3A943C;    // f32 target strength
inline constexpr std::uint32_t kGlareRise = 0x3A9440;      // s32 frames; hold and fall follow
inline constexpr std::uint32_t kGlareEnds = 0x3A944C;      // s32: the hold ends by itself
// Image constants: distance gain, the three kinds' target strengths, the fall rate.
inline constexpr std::uint32_t kGlareGain = 0x3A7714;
inline constexpr std::uint32_t kGlareTarget1 = 0x3A7718;
inline constexpr std::uint32_t kGlareFallRate = 0x3A771C;
inline constexpr std::uint32_t kGlareTarget5 = 0x3A7720;
inline constexpr std::uint32_t kGlareTarget6 = 0x3A7724;

}  // namespace mr::story_ee
