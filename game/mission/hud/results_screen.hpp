#pragma once
// The won mission's results screen: its record's fields, and its texts, timings and scales (data of
// the game's image).

#include "game/mission/flow/mission_systems.hpp"

#include <cstdint>

namespace mr {

// MissionResults fields (the record at flow_ee::kMissionResults).
namespace results_field {
inline constexpr std::uint32_t kBackground = 0;  // u32: object whose first u32 is the background packet
inline constexpr std::uint32_t kLine = 4;        // u32: the separator's PrimPacket
inline constexpr std::uint32_t kValues = 8;      // five s16
inline constexpr std::uint32_t kShown = 18;      // five s16 as the counting page shows them
inline constexpr std::uint32_t kLineHalf = 32;   // s16 pixels
inline constexpr std::uint32_t kCountA = 34;     // s16: counting page values stopped; intro frame counter
inline constexpr std::uint32_t kRank = flow_ee::kResultsRank;  // s16 0..6
inline constexpr std::uint32_t kTime = 38;       // three s16: minutes, seconds, hundredths
inline constexpr std::uint32_t kCountB = 44;     // s16: counting page frame counter; intro labels shown
inline constexpr std::uint32_t kPage = 46;       // u8: 0 intro, 1 counting, 2 summary
inline constexpr std::uint32_t kIntroStep = 47;  // u8: 0 title, 1 labels
inline constexpr std::uint32_t kConfirmed = 48;  // u8
}  // namespace results_field

namespace results_ee {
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
}  // namespace results_ee

}  // namespace mr
