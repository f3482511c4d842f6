#pragma once
// The mission statistics page: the lines of the last recorded mission and the run's totals, which
// the Game logs, appends to mission_stats.txt and hands to the LAST MISSION page. The recording
// itself is Game::record_mission_stats (mission_stats.cpp).

#include "game/frontend/mission_stats.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mr {

class Game;

// The squad-AI statistics block (the World's region "ai.stats"): per player squad j, s16 kill
// counters and s8 losses at + 36 j, and three s16 counters of kills by others.
namespace ai_stats {
inline constexpr std::size_t kSquadStride = 36;
inline constexpr std::size_t kKillsInCombat = 16;
inline constexpr std::size_t kKillsAlerted = 18;
inline constexpr std::size_t kKillsUnaware = 20;
inline constexpr std::size_t kLeaderLost = 34;
inline constexpr std::size_t kMembersLost = 35;
inline constexpr std::size_t kOtherKills[] = {124, 126, 128};
}  // namespace ai_stats

// The index of the statistics block among world_ee::kAiRegions.
std::size_t ai_stats_region();

// Play time in 1/60 s as "m:ss" below one hour, else "h:mm:ss" (5,430 is "1:30", 216,000 "1:00:00").
std::string format_play_clock(std::int64_t time);
// "RETIRED", "RESTARTED", "QUIT TO TITLE", "MISSION CLEARED" (4 and 6), "MISSION FAILED", else
// "ENDED (code)".
std::string mission_end_name(std::int32_t end_code);
// The little-endian word at an EE address, read as four bytes through Game::read8.
std::uint32_t game_ee_u32(const Game& game, std::uint32_t address);
// The page: the mission's line, its time (score, grade, seed), the present squads, the kills by
// others, the enemies, and the run's totals, with two empty lines between the parts.
std::vector<std::string> mission_stats_lines(const MissionStats& stats, const MissionTotals& totals);

}  // namespace mr
