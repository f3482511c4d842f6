#pragma once
// The statistics of one ended or restarted mission, and the totals of the program's run. The Game
// keeps both; the PC additions fill them (Game::record_mission_stats) and turn them into the lines
// of the LAST MISSION page.

#include <array>
#include <cstdint>

namespace mr {

// One of the player's three squads.
struct SquadStats {
    bool present = false;       // took part in the mission
    std::uint8_t suit = 255;    // vantframe kind of the squad's pilot; 255: no value
    std::uint8_t weapon = 255;  // weapon kind of that pilot; 255: no value
    std::int32_t kills_unaware = 0;
    std::int32_t kills_alerted = 0;
    std::int32_t kills_in_combat = 0;
    std::int32_t leader_lost = 0;  // not 0 when the leader was lost
    std::int32_t members_lost = 0;
};

struct MissionStats {
    std::int32_t round = 0;  // counted from 1
    std::int32_t mission = 0;
    std::int32_t end_code = 0;  // the mission frame's exit code
    bool simulator_program = false;
    std::uint32_t time = 0;  // play time in 1/60 s
    bool cleared = false;    // end code 4 or 6
    bool failed = false;     // not cleared, and the mission's outcome byte was set
    std::int32_t score = 0;
    std::int32_t grade = -1;             // 0 (best) .. 5, -1 none
    std::array<SquadStats, 3> squads{};  // BLUE, YELLOW, RED
    std::int32_t other_kills = 0;        // enemies killed by allies and other causes
    std::int32_t enemies_destroyed = 0;
    std::int32_t enemies_active = 0;
    bool randomizer_on = false;
    std::uint32_t seed = 0;  // the mission's randomizer seed
    std::int32_t difficulty = 0;
};

// The totals of every mission recorded since the program started.
struct MissionTotals {
    std::int32_t total_missions = 0;
    std::int32_t total_cleared = 0;
    std::int32_t total_kills = 0;
    std::int32_t total_leaders_lost = 0;
    std::int32_t total_members_lost = 0;
    std::int64_t total_time = 0;  // 1/60 s
};

}  // namespace mr
