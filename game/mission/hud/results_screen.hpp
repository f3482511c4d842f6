#pragma once
// The texts, timings and scales of the won mission's results screen, data of the game's image.

#include <cstdint>

namespace mr::results_ee {
inline constexpr std::uint32_t kResultsTitle = 0x3A8EA0;  // string, 8 bytes
inline constexpr std::uint32_t kValueFormat = 0x3A8EA8;   // printf format of a row's value, 8 bytes
inline constexpr std::uint32_t kRankLabel = 0x3A8EB0;     // string
inline constexpr std::uint32_t kLabelTable = 0x344888;    // five u32 string addresses
inline constexpr std::uint32_t kLabelSuffix = 0x3A2010;   // string drawn over labels 2 and 3
inline constexpr std::uint32_t kStopTimes = 0x3A2020;     // six s16 frames
inline constexpr std::uint32_t kTimeLabel = 0x3A2030;     // string, 16 bytes
inline constexpr std::uint32_t kTimeFormat = 0x3A2040;    // printf format of minutes, seconds, hundredths
inline constexpr std::uint32_t kRankLetters = 0x3448A0;   // seven u32 string addresses
inline constexpr std::uint32_t kRankComments = 0x3448C0;  // seven u32 string addresses
inline constexpr std::uint32_t kTimeScale = 0x3A7D50;     // f32
inline constexpr std::uint32_t kLetterScale = 0x3A7D54;   // f32
inline constexpr std::uint32_t kCommentScale = 0x3A7D58;  // f32
}  // namespace mr::results_ee
