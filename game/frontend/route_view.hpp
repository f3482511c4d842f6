#pragma once
// The route view of the ROUTE SETUP and deployment maps (route_camera.cpp): game-heap blocks named
// by fixed EE words, among them the map camera (144 bytes, all f32: projection values +0x0..+0x8,
// 2048.0 at +0xC and +0x10, depth range +0x14 and +0x18, 1.0 at +0x1C, 65536.0 at +0x20, eye
// +0x30, direction +0x40, up vector +0x50, roll vector {sin, cos, 0, 0} +0x60, target +0x70,
// distance +0x80, pitch +0x84, yaw +0x88, roll +0x8C).

#include <cstdint>

namespace mr::route_view_ee {

inline constexpr std::uint32_t kCamera = 0x3A8F68;       // 144 bytes, tag 1
inline constexpr std::uint32_t kVectors = 0x3A8F6C;      // 112 bytes, tag 5
inline constexpr std::uint32_t kMatrices = 0x3A8F70;     // 576 bytes, tag 7
inline constexpr std::uint32_t kFog = 0x3A8F74;          // 20 bytes, tag 65
inline constexpr std::uint32_t kList = 0x3A8F78;         // 96 bytes, tag 65
inline constexpr std::uint32_t kListEntry = 0x3A8F7C;    // 52 bytes, tag 65
inline constexpr std::uint32_t kStatePacket = 0x3A893C;  // GS state packet (its block given back)

// Camera block fields.
inline constexpr std::uint32_t kCamEye = 0x30, kCamDirection = 0x40, kCamUp = 0x50, kCamRollVector = 0x60;
inline constexpr std::uint32_t kCamTarget = 0x70, kCamDistance = 0x80, kCamPitch = 0x84, kCamYaw = 0x88;
inline constexpr std::uint32_t kCamRoll = 0x8C;
// The view's yaw in whole degrees becomes the camera's orbit angle (kCamYaw) as
// yaw * [kYawFactor] - [kYawOffset] (f64 each).
inline constexpr std::uint32_t kYawFactor = 0x3A31E8, kYawOffset = 0x3A31F0;
inline constexpr std::uint32_t kCameraSize = 144;

// Camera projection fields (f32): screen distance, x and y scale, screen centre, depth range,
// near and far distance.
inline constexpr std::uint32_t kCamScreen = 0x0, kCamScaleX = 0x4, kCamScaleY = 0x8, kCamCentreX = 0xC;
inline constexpr std::uint32_t kCamCentreY = 0x10, kCamDepthMin = 0x14, kCamDepthMax = 0x18;
inline constexpr std::uint32_t kCamNear = 0x1C, kCamFar = 0x20;

// Matrix block fields: three row-major 4x4 float matrices for row vectors.
inline constexpr std::uint32_t kMatWorldToView = 0x40, kMatViewToScreen = 0x80, kMatWorldToScreen = 0x100;

// Fog block fields (f32): near and far distance.
inline constexpr std::uint32_t kFogNear = 0x0, kFogFar = 0x4;

// What the camera copies: projection values and the depth range (f32).
inline constexpr std::uint32_t kProjection0 = 0x3A7FE0;
inline constexpr std::uint32_t kDepthNear = 0x3A7FFC;

// The list block's source words (s32) and the list entry's (u32).
inline constexpr std::uint32_t kListWordG = 0x3A7E3C;
inline constexpr std::uint32_t kListWordE = 0x3A7E40;
inline constexpr std::uint32_t kListWordF = 0x3A7E44;
inline constexpr std::uint32_t kEntryWord = 0x3A7DC8;
// The fog colour bytes (red, green, blue).
inline constexpr std::uint32_t kFogColour = 0x267920;

// The period constants (f32) of pitch, yaw and roll: upper test U, inner bound B, period P, lower
// bound L, period Q, outer bound D; the roll's upper test after an adjustment is kRollUpperAgain.
struct PeriodWords {
    std::uint32_t upper, inner, period, lower, period_up, outer;
};
inline constexpr PeriodWords kPitchPeriod = {0x3A71AC, 0x3A719C, 0x3A71A0, 0x3A71A4, 0x3A71A8, 0x3A71B0};
inline constexpr PeriodWords kYawPeriod = {0x3A71C4, 0x3A71B4, 0x3A71B8, 0x3A71BC, 0x3A71C0, 0x3A71C8};
inline constexpr PeriodWords kRollPeriod = {0x3A71CC, 0x3A71D0, 0x3A71D4, 0x3A71D8, 0x3A71DC, 0x3A71E4};
inline constexpr std::uint32_t kRollUpperAgain = 0x3A71E0;

}  // namespace mr::route_view_ee
