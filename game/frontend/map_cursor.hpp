#pragma once
// The EE values the ROUTE SETUP map cursor reads (map_cursor.cpp; the cursor record and its glide
// tracks are in route_setup_work.hpp): the glide length limits, the pick distance limit and mask,
// the angle conversions, and the left stick of pad 0's second work area.

#include "game/frontend/route_view.hpp"
#include "game/machine/pad_work_area.hpp"

#include <cstdint>

namespace mr::map_cursor_ee {

inline constexpr std::uint32_t kGlideFraction = 0x3A7DF8;  // f32: the shortest glide, a fraction of a second
inline constexpr std::uint32_t kPickLimit = 0x3A7E34;      // f32: pick distances at or above it are not taken
// 81 bytes, index 9 dx + dz for dx, dz in -4..4 around the pick cell; not 0 = inside.
inline constexpr std::uint32_t kPickMaskCentre = 0x371698;
inline constexpr std::int32_t kPickReach = 5;  // |dx| and |dz| below it

// f64 conversions: radians to degrees (two copies the routines read), degrees to radians, and the
// stick's angle to radians.
inline constexpr std::uint32_t kRadiansToDegrees = 0x3A3248;
inline constexpr std::uint32_t kRadiansToDegreesB = 0x3A3278;
inline constexpr std::uint32_t kDegreesToRadians = 0x3A3280;
inline constexpr std::uint32_t kStickToRadians = 0x3A3270;
// f32 radians per facing step (a sixteenth of a turn): the turn's and the restore's copies.
inline constexpr std::uint32_t kFacingStep = 0x3A7DFC;
inline constexpr std::uint32_t kFacingStepB = route_view_ee::kListWordF;

// The left stick of pad 0's second work area: its sector 0..7 (-1 centred) and angle in degrees.
inline constexpr std::uint32_t kStickOctant = kPadWorkAreaSecond + pad_area::kStickRepeatStart;  // s16
inline constexpr std::uint32_t kStickAngle = kPadWorkAreaSecond + pad_area::kAngle;              // f32


inline constexpr std::int32_t kJumpSound = 2;
inline constexpr float kGlideUnits = 200.0f;  // a glide this long lasts the longest

}  // namespace mr::map_cursor_ee
