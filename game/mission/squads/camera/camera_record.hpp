#pragma once
// The mission camera in EE memory: the camera record (0x3108F0..0x310A13) with its view record,
// the matrices the camera stage writes for the renderers, the camera's own words elsewhere in EE,
// the constants of the starting image it reads, and the sound listener block.
//
// What a reader must not miss: the whole camera lives in EE. The modes and setters write wanted
// values; the camera stage blends toward them by the weight at kCameraBlend (1.0 when settled) and
// writes the matrices that everything drawn this tick reads (0x310D70 above all).

#include "game/frontend/msg_player.hpp"
#include "game/frontend/route_view.hpp"
#include "game/gfx/ee_draw_state.hpp"
#include "game/gfx/scene_renderer.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/fx_state.hpp"

#include <cstdint>

namespace mr::camera_ee {

// Camera record (f32 unless marked).
inline constexpr std::uint32_t kTargetHeight = 0x3108F4;
inline constexpr std::uint32_t kHorizontal = 0x3108FC;
inline constexpr std::uint32_t kPitch = 0x310920;     // wanted angles, radians
inline constexpr std::uint32_t kYaw = 0x310924;
inline constexpr std::uint32_t kRoll = 0x310928;
inline constexpr std::uint32_t kModeValue = 0x310970;
inline constexpr std::uint32_t kHeightSpeed = 0x310984;
inline constexpr std::uint32_t kHeightAcceleration = 0x310990;
inline constexpr std::uint32_t kAimPitchOffset = 0x310998;
inline constexpr std::uint32_t kHorizontalCopy = 0x31099C;
inline constexpr std::uint32_t kHeightOffset = 0x3109A0;
using draw_ee::kCameraMode;                            // s16
inline constexpr std::uint32_t kEffect = 0x3109A6;     // s16: 0 none, 1 cut, 2/4 start rumble, 3 running
using msgee::kCameraBlend;                             // f32 weight, 1.0 settled
inline constexpr std::uint32_t kView = 0x3109B0;       // the ViewRecord
inline constexpr std::uint32_t kDistance = 0x310A08;   // = kView + view::kDistance

// ViewRecord fields (offsets).
namespace view {
inline constexpr std::uint32_t kMatrix = 0;       // f32 x16, used in view mode 1
inline constexpr std::uint32_t kX = 64;           // f32 view position
inline constexpr std::uint32_t kY = 68;
inline constexpr std::uint32_t kZ = 72;
inline constexpr std::uint32_t kPitch = 76;       // f32 angles, radians
inline constexpr std::uint32_t kYaw = 80;
inline constexpr std::uint32_t kRoll = 84;
inline constexpr std::uint32_t kDistance = 88;
inline constexpr std::uint32_t kScreen = 92;      // f32 screen distance
inline constexpr std::uint32_t kMode = 96;        // s16: 0 angles, 1 matrix
}  // namespace view

// Matrices (16 f32, row vectors).
inline constexpr std::uint32_t kPreviousBlock = fx::ee::kMainView;  // 0x310DB0: copy of kMatrixBlock
inline constexpr std::uint32_t kMatrixBlock = 0x313640;             // 576 bytes
inline constexpr std::uint32_t kMatrixBlockSize = 576;
inline constexpr std::uint32_t kViewMatrix = 0x313680;
inline constexpr std::uint32_t kViewProjectionCopy = 0x313740;

// Camera words outside the record.
inline constexpr std::uint32_t kBlendRate = 0x3A87F4;       // f32 per 60 Hz field
inline constexpr std::uint32_t kWaitTimer = 0x3A87F2;       // s16, modes 9 and 10
inline constexpr std::uint32_t kTacticalDistance = 0x3A87F8;  // f32, kept by mode 5
// The player modes' words: mode 2's idle counter (60 Hz fields without camera input), the flag of a
// last player mode 5, the first stick's direction (0..8, 0 none) and second table value (0: no
// movement) from the direction tables, and the steering's toggle (1: the second kind table).
inline constexpr std::uint32_t kIdleCounter = 0x3A87F0;     // s16
// Bit 15 of the World's focus word: the camera follows the focused unit on its own.
inline constexpr std::uint16_t kFocusCameraFlag = 0x8000;
// Bit 9 of a unit's flag word B (+144): the unit counts as usable (and holds the camera) without HP.
inline constexpr std::uint64_t kUsableWithoutHp = std::uint64_t{1} << 9;
inline constexpr std::uint32_t kLastModeTactical = 0x3A87FC;  // u16
inline constexpr std::uint32_t kStickDirection = 0x3A881C;  // s16
inline constexpr std::uint32_t kStickMoves = 0x3A881E;      // s16
inline constexpr std::uint32_t kSteerToggle = 0x3A8802;     // u16
inline constexpr std::uint32_t kRumbleUnit = 0x3A8800;      // s16, negative none
inline constexpr std::uint32_t kVibration0 = 0x3A8020;      // u32 pad vibration requests
inline constexpr std::uint32_t kVibration1 = 0x3A8024;
inline constexpr std::uint32_t kCutCounter = 0x3A8860;      // u16 black-cut counter
inline constexpr std::uint32_t kWantedHeightOffset = 0x3A9404;
inline constexpr std::uint32_t kPreviousX = 0x3A93D8;       // f32 camera position of the last tick
inline constexpr std::uint32_t kPreviousY = 0x3A93DC;
inline constexpr std::uint32_t kPreviousZ = 0x3A93E0;
inline constexpr std::uint32_t kYawProgress = 0x3A93F0;
inline constexpr std::uint32_t kRumbleStep = 0x3A93F4;
inline constexpr std::uint32_t kRumbleAmplitude = 0x3A93F8;
inline constexpr std::uint32_t kRumblePhase = 0x3A93FC;
// The full-screen flash block (flow_ee::kFlashState 0x3A88EE is its state).
inline constexpr std::uint32_t kFlashColour = 0x3A88F0;  // s16 x3
inline constexpr std::uint32_t kFlashAlpha = 0x3A88F6;   // s16
inline constexpr std::uint32_t kFlashHold = 0x3A88F8;    // s16

// Constants of the starting image.
inline constexpr std::uint32_t kTargetAbove = 0x3A7614;
inline constexpr std::uint32_t kHeightAccelerationStep = 0x3A7618;
inline constexpr std::uint32_t kUnfinishedWeight = 0x3A761C;
inline constexpr std::uint32_t kRumbleDistance = 0x3A7620;
inline constexpr std::uint32_t kRumbleStep2 = 0x3A7624;
inline constexpr std::uint32_t kRumbleDecay = 0x3A7628;
inline constexpr std::uint32_t kRumbleStep4 = 0x3A762C;
inline constexpr std::uint32_t kCutDistance = 0x3A7630;
inline constexpr std::uint32_t kBlendRateBase = 0x3A7634;
inline constexpr std::uint32_t kMode1Yaw = 0x3A7638;
inline constexpr std::uint32_t kMode5Pitch = 0x3A763C;
inline constexpr std::uint32_t kMode4Value = 0x3A7640;
inline constexpr std::uint32_t kCutHeight = 0x3A7644;
inline constexpr std::uint32_t kWaitYaw = 0x3A7648;
inline constexpr std::uint32_t kWaitYawRange = 0x3A7650;  // 6 floats
inline constexpr std::uint32_t kMode68Value = 0x3A7668;
inline constexpr std::uint32_t kMode68Height = 0x3A766C;
inline constexpr std::uint32_t kMode7Yaw = 0x3A7594;  // through the view
// The stick camera's direction tables: 17 x 17 s16 by the first stick's truncated (x, y), -8..8,
// around these centres (starting image): the direction 0..8 (0 none, 1 ahead, counting the
// steering's angle steps) and a second value (0: no movement).
inline constexpr std::uint32_t kDirectionTable = 0x39BBF0;
inline constexpr std::uint32_t kMovesTable = 0x39BE38;
// The steering's angle per direction step, by the focused unit's action state (through the view).
inline constexpr std::uint32_t kStepAngle3 = 0x3A7580;  // states 3, 20, 26
inline constexpr std::uint32_t kStepAngle4 = 0x3A7584;
inline constexpr std::uint32_t kStepAngle5 = 0x3A7588;
inline constexpr std::uint32_t kStepAngle6 = 0x3A758C;  // states 6, 7
inline constexpr std::uint32_t kStepAngle8 = 0x3A7590;
using route_view_ee::kDepthNear;                          // f32 near (0x3A7FFC); far follows
using mr::kGlobalScaleX;                        // f32 x scale of the projection
using mr::kGlobalScaleY;
inline constexpr std::uint32_t kUpVector = 0x39ACE0;  // 4 f32
// Range blocks of the setters.
inline constexpr std::uint32_t kPitchRange = 0x3A7670;      // starting image
inline constexpr std::uint32_t kTurnPitchRange = 0x3A7688;  // starting image
inline constexpr std::uint32_t kUnitYawRange = 0x3A76A8;    // through the view
inline constexpr std::uint32_t kYawRange = 0x3A76C8;        // through the view

// SoundListenerBlock: position, 1; pitch, yaw, roll, 1; velocity, 1 (f32 each).

}  // namespace mr::camera_ee
