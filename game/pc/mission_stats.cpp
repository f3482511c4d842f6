// The mission statistics: recorded by the Game at every mission end and restart from the mission's
// memory while it still exists, added to the run's totals, logged, appended to mission_stats.txt
// and turned into the LAST MISSION page's lines.
#include "game/pc/mission_stats.hpp"
#include "game/frontend/pilot_roster.hpp"

#include "game/frontend/campaign.hpp"
#include "game/frontend/game.hpp"
#include "game/frontend/msg_player.hpp"
#include "game/frontend/text_log.hpp"
#include "game/machine/simulation.hpp"
#include "game/machine/world.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/pc/loadout_names.hpp"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace mr {

namespace {

// Per-pilot loadout tables inside the pilot arrays (world_ee::kPilotArrays), a byte per pilot.
constexpr std::uint32_t kPilots = 30;

constexpr std::int32_t kPlayerSquads = 3;
// Squads 0 to 7 are left out of the enemy counts.
constexpr std::size_t kFirstEnemySquad = 8;
constexpr std::size_t kSquadMembers = 3;  // of a record's four member blocks
constexpr std::int32_t kCodeRestart = 2;
constexpr std::size_t kLineBytes = 160;  // the page's formatted lines hold at most 159 bytes

// Indexed by squad number, so the order must match squads 0, 1 and 2.
constexpr const char* kSquadNames[kPlayerSquads] = {"BLUE", "YELLOW", "RED"};

// A value of the statistics block; 0 when it lies beyond the block's end.
std::int32_t stats_s16(const std::vector<std::uint8_t>& block, std::size_t offset) {
    // Both bytes must lie inside the block. They are joined low byte first and then given their
    // sign: FE FF reads as -2.
    if (offset + 2 > block.size()) return 0;
    return static_cast<std::int16_t>(block[offset] | (block[offset + 1] << 8));
}
std::int32_t stats_s8(const std::vector<std::uint8_t>& block, std::size_t offset) {
    if (offset >= block.size()) return 0;
    return static_cast<std::int8_t>(block[offset]);
}

std::uint8_t member_status(const SquadAiRecord& r, std::size_t m) {
    return r.u8(SquadAiRecord::kMemberStatus + SquadAiRecord::kMemberSize * m);
}

// The arguments go straight to snprintf, so strings must be passed as c_str(). Temporaries made in
// the call live until it has returned.
template <class... Args>
std::string bounded_line(const char* format, Args... args) {
    char line[kLineBytes];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

// Only exactly 1 is singular, so 0 reads "0 kills".
const char* plural(std::int64_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// Finds the region by name, so the result follows the order of kAiRegions. When the name is
// missing, the table's size is returned, which the caller treats as an empty block.
std::size_t ai_stats_region() {
    for (std::size_t i = 0; i < world_ee::kAiRegions.size(); ++i)
        if (std::string_view(world_ee::kAiRegions[i].name) == "ai.stats") return i;
    return world_ee::kAiRegions.size();
}

// Time counts 60 units to the second, and a remainder is dropped. 5400 gives 90 seconds, "1:30";
// 228600 gives 3810 seconds, "1:03:30". Hours appear from 3600 seconds on.
std::string format_play_clock(std::int64_t time) {
    const long long s = time / 60;
    const long long m = s / 60;
    char text[64];
    if (s < 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld", m, s - 60 * m);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, m - 60 * (m / 60), s - 60 * m);
    return text;
}

// Codes 4 and 6 are the same pair that record_mission_stats treats as cleared.
std::string mission_end_name(std::int32_t end_code) {
    switch (end_code) {
        case 1:
            return "RETIRED";
        case 2:
            return "RESTARTED";
        case 3:
            return "QUIT TO TITLE";
        case 4:
        case 6:
            return "MISSION CLEARED";
        case 5:
            return "MISSION FAILED";
        default:
            return "ENDED (" + std::to_string(end_code) + ")";
    }
}

// Joins four bytes, lowest address first: 10 0E 00 00 gives 0x0E10, which is 3600.
std::uint32_t game_ee_u32(const Game& game, std::uint32_t address) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < 4; ++i) value |= std::uint32_t{game.read8(address + i)} << (8 * i);
    return value;
}

std::vector<std::string> mission_stats_lines(const MissionStats& s, const MissionTotals& t) {
    std::string end = mission_end_name(s.end_code);
    // The failed flag outranks the end code: retiring (1) from a mission already lost reads
    // "MISSION FAILED", and restarting it (2) adds "(CONTINUED)".
    if (s.failed) end = s.end_code == kCodeRestart ? "MISSION FAILED (CONTINUED)" : "MISSION FAILED";

    std::vector<std::string> lines;
    lines.push_back(s.simulator_program
                        ? bounded_line("SIMULATOR PROGRAM: %s", end.c_str())
                        : bounded_line("ROUND %d MISSION %d: %s", s.round, s.mission, end.c_str()));
    std::string time = "Time " + format_play_clock(s.time);
    // The stored grade runs from 0 to 5 and is shown as 1 to 6. A negative grade leaves out the
    // score as well.
    if (s.cleared && s.grade >= 0)
        time += "    Score " + std::to_string(s.score) + "    Grade " + std::to_string(s.grade + 1) +
                " of 6 (1 = best)";
    // The mask keeps the difficulty within 0..3 for the name lookup.
    if (s.randomizer_on)
        time += "    Seed " + std::to_string(s.seed) + " (" + difficulty_name(s.difficulty & 3) + ")";
    lines.push_back(std::move(time));
    lines.emplace_back();

    for (int j = 0; j < kPlayerSquads; ++j) {
        const SquadStats& q = s.squads[static_cast<std::size_t>(j)];
        if (!q.present) continue;
        lines.push_back(bounded_line("%-6s %s, %s", kSquadNames[j], std::string(suit_name(q.suit)).c_str(),
                                     std::string(weapon_name(q.weapon)).c_str()));
        const std::int32_t kills = q.kills_unaware + q.kills_alerted + q.kills_in_combat;
        lines.push_back(
            bounded_line("       kills %d (unaware %d, alerted %d, in combat %d)   lost: %s%d member%s",
                         kills, q.kills_unaware, q.kills_alerted, q.kills_in_combat,
                         q.leader_lost != 0 ? "LEADER, " : "", q.members_lost, plural(q.members_lost)));
    }
    if (s.other_kills != 0)
        lines.push_back("Allies and other causes: " + std::to_string(s.other_kills) + " kill" +
                        plural(s.other_kills));
    lines.push_back(
        bounded_line("Enemy units destroyed %d, still active %d", s.enemies_destroyed, s.enemies_active));
    lines.emplace_back();
    // The totals already include the mission described above, because record_mission_stats adds it
    // before it builds the page.
    lines.push_back(bounded_line(
        "This session: %d mission%s (%d cleared), %d kills, %d leaders / %d members lost, %s played",
        t.total_missions, plural(t.total_missions), t.total_cleared, t.total_kills, t.total_leaders_lost,
        t.total_members_lost, format_play_clock(t.total_time).c_str()));
    return lines;
}

// Returns no lines until a first mission has been recorded.
std::vector<std::string> Game::mission_stats_page() const {
    if (!has_last_mission_stats_) return {};
    return mission_stats_lines(last_mission_stats_, mission_totals_);
}

// Must run while the mission and its World still exist; without either, nothing is recorded and
// the totals stay as they were.
void Game::record_mission_stats(std::int32_t exit_code) {
    if (!mission_ || !mission_world_) return;
    const World& world = *mission_world_;

    MissionStats s;
    s.round = read8(kEeRoundNumber) + 1;
    s.mission = read8(kEeMissionNumber);
    s.simulator_program = read8(kEeDeploymentKind) == kDeployTraining;  // a program from the list
    s.time = game_ee_u32(*this, flow_ee::kPlayTime);
    s.end_code = exit_code;
    s.cleared = exit_code == 4 || exit_code == 6;
    if (!s.cleared) {
        // Only an end that is not a clear asks for the outcome byte, so cleared and failed are not
        // both set here.
        s.failed = read8(flow_ee::kOutcomeDecided) != 0;
    } else if (const std::uint32_t results = game_ee_u32(*this, flow_ee::kMissionResults); results != 0) {
        s.score = static_cast<std::int32_t>(game_ee_u32(*this, results + flow_ee::kResultsScore));
        const auto grade = static_cast<std::int16_t>(read8(results + flow_ee::kResultsRank) |
                                                     (read8(results + flow_ee::kResultsRank + 1) << 8));
        // The unsigned cast rejects negative values along with those above 5: -1 becomes 65535.
        if (static_cast<std::uint16_t>(grade) <= 5) s.grade = grade;
    }

    const std::size_t stats_region = ai_stats_region();
    // Static, so the reference below can bind to an empty block that outlives the expression.
    // Every counter read from it is 0.
    static const std::vector<std::uint8_t> kNoBlock;
    const std::vector<std::uint8_t>& block =
        stats_region < world.ai_regions.size() ? world.ai_regions[stats_region].bytes : kNoBlock;
    for (int j = 0; j < kPlayerSquads; ++j) {
        SquadStats& q = s.squads[static_cast<std::size_t>(j)];
        // The squads' counters lie at a fixed stride, squad j starting at j strides.
        const std::size_t at = ai_stats::kSquadStride * static_cast<std::size_t>(j);
        q.kills_in_combat = stats_s16(block, at + ai_stats::kKillsInCombat);
        q.kills_alerted = stats_s16(block, at + ai_stats::kKillsAlerted);
        q.kills_unaware = stats_s16(block, at + ai_stats::kKillsUnaware);
        q.leader_lost = stats_s8(block, at + ai_stats::kLeaderLost);
        q.members_lost = stats_s8(block, at + ai_stats::kMembersLost);
        if (static_cast<std::size_t>(j) < world.squad_ai.size()) {
            const SquadAiRecord& r = world.squad_ai[static_cast<std::size_t>(j)].record;
            // A squad is present as soon as one of its three members has a status other than 0.
            for (std::size_t m = 0; m < kSquadMembers; ++m) q.present = q.present || member_status(r, m) != 0;
        }
        const std::uint8_t pilot = read8(msgee::kSortiePilot + static_cast<std::uint32_t>(j));
        // The pilot tables have 30 entries; for a higher number, suit and weapon keep their
        // initial values.
        if (q.present && pilot < kPilots) {
            // The pilot tables are the World's record of them while the mission runs.
            q.suit = world.pilot_arrays[roster_ee::kSuit - world_ee::kPilotArrays + pilot];
            // Subtracting the base address of the pilot arrays turns the table's EE address into
            // an index into the World's bytes.
            q.weapon = world.pilot_arrays[roster_ee::kWeapon - world_ee::kPilotArrays + pilot];
        }
    }
    // Kills outside the three player squads' counters; they are reported on their own line but
    // also go into the session's kill total.
    for (std::size_t offset : ai_stats::kOtherKills) s.other_kills += stats_s16(block, offset);

    // A negative count is raised to 0 first, since the cast to an unsigned size would make it
    // huge.
    const std::size_t groups = static_cast<std::size_t>(std::max<std::int32_t>(0, world.group_count));
    for (std::size_t g = kFirstEnemySquad; g < groups && g < world.squad_ai.size(); ++g) {
        const SquadAiRecord& r = world.squad_ai[g].record;
        for (std::size_t m = 0; m < kSquadMembers; ++m) {
            const std::uint8_t status = member_status(r, m);
            const bool down = r.u8(SquadAiRecord::kMemberDown + SquadAiRecord::kMemberSize * m) != 0;
            // Status 1 counts as destroyed, and status 0 only with the down flag set. Status 0
            // without the flag adds to neither count.
            if (status == 1 || (status == 0 && down)) ++s.enemies_destroyed;
            if (status == 2) ++s.enemies_active;
        }
    }

    s.randomizer_on = options_.randomizer.enabled;
    s.seed = effective_seed_;
    s.difficulty = options_.randomizer.difficulty;

    MissionTotals& t = mission_totals_;
    // Each recorded end adds one, so a mission restarted once and then finished counts as two.
    t.total_missions += 1;
    if (s.cleared) t.total_cleared += 1;
    t.total_kills += s.other_kills;
    for (const SquadStats& q : s.squads) {
        t.total_kills += q.kills_unaware + q.kills_alerted + q.kills_in_combat;
        t.total_leaders_lost += q.leader_lost;
        t.total_members_lost += q.members_lost;
    }
    t.total_time += s.time;

    // Both assignments must come before mission_stats_page below, which builds its lines from
    // them.
    last_mission_stats_ = s;
    has_last_mission_stats_ = true;
    mission_stats_serial_ += 1;

    // The message log skips the blank separator lines; the statistics file gets the full list.
    const std::vector<std::string> lines = mission_stats_page();
    for (const std::string& line : lines)
        if (!line.empty()) messages_.push_back("mission stats: " + line);

    // Without a path no file is written, but the page, the totals and the messages are already up
    // to date.
    if (options_.randomizer.stats_path.empty()) return;
    const std::tm now = local_time();
    char stamp[32];
    // strftime returns 0 when the text does not fit and leaves the buffer's contents unspecified,
    // so the stamp is then made empty.
    if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &now) == 0) stamp[0] = '\0';
    append_log_block(options_.randomizer.stats_path, stamp, lines);
}

}  // namespace mr
