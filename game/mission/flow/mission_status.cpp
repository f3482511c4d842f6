// The snapshot of the mission flow for the Game's status line. Reads only.
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"

namespace mr {

namespace {

using namespace flow_ee;

constexpr std::size_t kMemberStatus = SquadAiRecord::kMemberStatus;  // 2 active
constexpr std::int32_t kFirstEnemyGroup = 8;
constexpr std::uint32_t kTextBytes = 128;
constexpr std::uint32_t kTextLow = 0x100000;
constexpr std::uint32_t kTextHigh = 0x1FFFFFF;

// The result text's Shift-JIS letters as plain ASCII: full-width letters, digits and four marks
// convert; every byte of 0x80 or above leads a pair, and any other pair becomes one '?'.
std::string ascii_text(const EeRam& ram, std::uint32_t address) {
    std::string text;
    std::uint32_t used = 0;
    while (used < kTextBytes) {
        if (address + 1 < kTextLow || address + 1 > kTextHigh) break;
        const std::uint8_t lead = ram.read8(address);
        if (lead == 0) break;
        if (lead < 0x80) {
            text.push_back(static_cast<char>(lead));
            ++address;
            ++used;
            continue;
        }
        const std::uint8_t s = ram.read8(address + 1);
        char c = '?';
        if (lead == 0x82) {
            if (s >= 0x60 && s <= 0x79)
                c = static_cast<char>(s - 0x1F);
            else if (s >= 0x81 && s <= 0x9A)
                c = static_cast<char>(s - 0x20);
            else if (s >= 0x4F && s <= 0x58)
                c = static_cast<char>(s - 0x1F);
        } else if (lead == 0x81) {
            if (s == 0x40)
                c = ' ';
            else if (s == 0x49)
                c = '!';
            else if (s == 0x44)
                c = '.';
            else if (s == 0x43)
                c = ',';
        }
        // Every other byte of 0x80 or above leads a two-byte letter of its own: one '?' for the
        // pair. The second byte is taken whatever it is, a NUL included.
        text.push_back(c);
        address += 2;
        used += 2;
    }
    return text;
}

}  // namespace

MissionStatus Simulation::mission_status() const {
    MissionStatus status;
    SimMemory mem = memory();
    status.stage = mem.read8(kStage);
    status.objective_type = static_cast<std::int16_t>(mem.read16(kObjectiveType));
    status.phase = static_cast<std::int16_t>(mem.read16(kScriptPhase));
    status.sub_step = static_cast<std::int16_t>(mem.read16(kSubStep));
    status.mode = mission_mode;
    status.window_state = mem.read8(kWindowState);
    status.objective_done = mem.read8(kObjectiveDone) != 0;
    status.outcome_decided = mem.read8(kOutcomeDecided) != 0;
    status.result_message = mem.read8(kResultIndex);
    status.exit_request = mem.read8(kExitRequest);

    const World& w = world();
    for (std::int32_t g = kFirstEnemyGroup; g < w.group_count; ++g) {
        if (static_cast<std::size_t>(g) >= w.squad_ai.size()) continue;
        const SquadAiRecord& record = w.squad_ai[static_cast<std::size_t>(g)].record;
        for (std::size_t m = 0; m < 3; ++m)
            if (record.u8(m * SquadAiRecord::kMemberSize + kMemberStatus) == 2) ++status.active_enemies;
    }
    status.remaining_seconds = static_cast<std::int32_t>(mem.read32(kRemainingSeconds));
    // Before the HUD build has made the results record (address 0) there is no score or rank.
    const std::uint32_t results = mem.read32(kMissionResults);
    if (ee_address_inside(results) && ee_address_inside(results + kResultsRank + 1)) {
        status.score = static_cast<std::int32_t>(mem.read32(results + kResultsScore));
        status.rank = static_cast<std::int16_t>(mem.read16(results + kResultsRank));
    }
    status.play_time = mem.read32(kPlayTime);
    if (status.result_message < kResultCount)
        status.message_text = ascii_text(ram(), ram().read32(kResultTexts + 4 * status.result_message));
    return status;
}

}  // namespace mr
