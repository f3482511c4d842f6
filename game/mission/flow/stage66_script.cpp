// Stage 0x42's own script: the common opening and ending steps, its two triggers (the win, and the
// loss when a player member goes down), the loss marks of the enemy members cleared on every pass
// of play. Its group words are reported at start; its groups run stage 0x17's handlers.
#include "game/audio/ee_sound.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/stage_script_kit.hpp"

namespace mr {

namespace {

using namespace flow_ee;
using namespace stage_kit;

constexpr std::uint32_t kStage66Table = 0x307908;
// The player groups' counters in the mission tally: per group k, a u32 at +0x10 + 36k and an s16
// at +0x14 + 36k.
constexpr std::size_t kGroupTallyCounters = 0x10, kTallyCounters2 = 0x14, kTallyGroupStride = 36;

bool player_counters_set(MissionSystems& ms) {
    const std::vector<std::uint8_t>& t = ms.tally();
    for (std::size_t k = 0; k < kPlayerGroups; ++k) {
        const std::size_t a = kGroupTallyCounters + kTallyGroupStride * k, b = kTallyCounters2 + kTallyGroupStride * k;
        for (std::size_t i = 0; i < 4; ++i)
            if (t.at(a + i) != 0) return true;
        if (t.at(b) != 0 || t.at(b + 1) != 0) return true;
    }
    return false;
}

void cleared(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    for (const std::int32_t n : {4, 3, 1, 0, 2}) ms.clear_trigger(n);
    if (player_counters_set(ms)) ms.or_bonus_bits(kBonusAll);
    ms.mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
    set_cleared_step(ms);
    ms.set_result_units(0xFF, 0xFF, 0xFF, 0xFF);
    ms.result_message_open(10);
    ms.mem.write8(kObjectiveDone, 1);
}

void member_lost(MissionSystems& ms) {
    if (start(ms) || won(ms)) return;
    std::uint16_t active = 0;
    std::uint8_t down[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (std::int32_t g = 0; g < kPlayerGroups; ++g)
        for (std::int32_t m = 0; m < kMembers; ++m) {
            if (member_active(ms, g, m)) {
                ++active;
                continue;
            }
            // An empty slot (status 0) names nobody; only an inactive member is remembered.
            if (ms.member_status(g, m) != squad_member::kStatusLost) continue;
            down[0] = static_cast<std::uint8_t>(g);
            down[1] = static_cast<std::uint8_t>(m);
            down[2] = member_byte(ms, g, m, squad_member::kLastAttackerGroup);
            down[3] = member_byte(ms, g, m, squad_member::kLastAttackerMember);
        }
    ms.mem.write16(kMembersActive, active);
    if (active == ms.mem.read16(kMembersRequired)) return;
    ms.mem.write8(kOutcomeDecided, 1);
    ms.set_result_units(down[0], down[1], down[2], down[3]);
    const bool selected_leader = down[1] == 0 && down[0] == static_cast<std::uint8_t>(selected_squad(ms));
    if (!selected_leader) ms.result_message_open(6);
    end_lost(ms);
}

constexpr Handler kStage66Triggers[] = {
    {0x12F7B8, cleared},
    {0x12F8B8, member_lost},
};

}  // namespace

void MissionSystems::stage66_script() {
    Pass p{
        StageTriggerTable{kStage66Table},
        [this](std::uint32_t w) { stage66_trigger(w); },
        [this] {
            mem.write8(squad_ee::kAllHalted, 1);
            const StageTriggerTable table{kStage66Table};
            for (std::int32_t g = 0; g < world->group_count; ++g)
                if (const std::uint32_t w = table.group_word(mem, g)) report(*this, "stage 0x42 group handler 0x%08X not ported", w);
            mem.write16(kScriptStartWord, 0);
        },
        [this] { opening_step(); },
        [this] { end_sequence_step(); },
    };
    p.play = [this] {
        for (std::int32_t g = kFirstEnemy; g < world->group_count; ++g)
            for (std::int32_t m = 0; m < kMembers; ++m)
                set_squad_byte(g, static_cast<std::uint32_t>(m * SquadAiRecord::kMemberSize + squad_member::kLossCounted), 0);
    };
    run_pass(*this, p);
}

void MissionSystems::stage66_trigger(std::uint32_t routine) {
    if (!run_handler(*this, kStage66Triggers, routine)) report(*this, "stage 0x42 trigger 0x%08X not ported", routine);
}

}  // namespace mr
