#pragma once
// The coarse sensor maps of the squad AI (a byte per 10 x 10 cells, rows of the stride word) and
// their offset bytes, from the mission's starting image.

#include "game/mission/boot/ai_setup.hpp"

#include <cstddef>
#include <cstdint>

namespace mr::sensor_ee {

inline constexpr std::uint32_t kMapMode2 = 0x3A8680;  // u32: map address
inline constexpr std::uint32_t kMapMode5 = 0x3A8684;
inline constexpr std::uint32_t kMapMode3 = 0x3A8688;
// The first three of the condition bytes the AI set-up unpacks (s8 each).
inline constexpr std::uint32_t kOffsetMode2 = ai_boot_ee::kConditionBytes;
inline constexpr std::uint32_t kOffsetMode5 = ai_boot_ee::kConditionBytes + 1;
inline constexpr std::uint32_t kOffsetMode3 = ai_boot_ee::kConditionBytes + 2;
inline constexpr std::int32_t kMapCellSpan = 10;          // cells per map byte, each way

}  // namespace mr::sensor_ee

// A group's area event (`SensorEvent`, 330 bytes per group in "ai.events").
namespace mr::sensor_event {

inline constexpr std::size_t kDistances = 0;  // s16[160] cells from the centre per slot index
inline constexpr std::size_t kCentreX = 320;  // s16 cell, negative: no event
inline constexpr std::size_t kCentreZ = 322;
inline constexpr std::size_t kCountdown = 324;  // s16 frames
inline constexpr std::size_t kRadius = 326;     // s16 cells
inline constexpr std::size_t kKind = 328;       // s8: 6..12 act
inline constexpr std::size_t kSensorKind = 329;  // s8: the kind that kinds 6..9 reach

}  // namespace mr::sensor_event
