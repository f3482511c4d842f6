// Stage 0x16's own script: its pass, opening and ending, and its triggers. Its group words have no
// handlers and are reported.
#include "game/machine/simulation.hpp"
#include "game/mission/flow/stage_script_kit.hpp"

namespace mr {

namespace {

using namespace flow_ee;
using namespace stage_kit;

constexpr std::uint32_t kStage22Table = 0x306228;
constexpr std::uint32_t kOpeningTimer22 = 0x3A83B0;
constexpr std::uint32_t kEndTimer22 = 0x3A83B4;
// Once set to 1 it stays set until the next start pass, so the line can still be asked for after
// the target is gone.
constexpr std::uint32_t kSpotted22 = 0x3A83A4;     // s32, a player member has a target
constexpr std::uint32_t kPatrolTimer22 = 0x3A83A8;  // s32 frames
constexpr std::uint32_t kHoldTimer22 = 0x3A83AC;    // s32 frames

}  // namespace

void MissionSystems::stage22_script() {
    run_pass(*this, Pass{
                        StageTriggerTable{kStage22Table},
                        [this](std::uint32_t w) { stage22_trigger(w); },
                        [this] {
                            mem.write8(squad_ee::kAllHalted, 1);
                            stage22_groups();
                        },
                        [this] { stage_kit::opening_step(*this, Opening{kOpeningTimer22, [](MissionSystems& ms) { return line(ms, 2, 1); }, {30, 31, 40}, true}); },
                        [this] {
                            ending_step(*this, Ending{kEndTimer22, true, nullptr,
                                                      [](MissionSystems& ms) { return line(ms, 12, 11) != 0; }});
                        },
                    });
}

// Walks one table word per group and reports the non-zero ones; a zero word means the group has no
// routine and is passed over.
void MissionSystems::stage22_groups() {
    const StageTriggerTable table{kStage22Table};
    for (std::int32_t g = 0; g < world->group_count; ++g)
        if (const std::uint32_t w = table.group_word(mem, g)) report(*this, "stage 0x16 group handler 0x%08X not ported", w);
}

// The routine address from the trigger table picks the case. On the start pass a case resets its
// own timer or flag, if it has one, and returns, so nothing is counted or decided there.
void MissionSystems::stage22_trigger(std::uint32_t routine) {
    const bool st = start(*this);
    switch (routine) {
        case 0x128AB0: {
            if (st) {
                put32(*this, kSpotted22, 0);
                return;
            }
            std::uint16_t speaker = 0;
            // This loop does not stop at the first hit, so the highest squad with a target becomes
            // the speaker: with squads 0 and 2 both holding one, squad 2 speaks.
            for (std::int32_t g = 0; g < kPlayerGroups; ++g) {
                // A squad index at or past the record count starts out as having a target, which
                // also skips the member loop, so no member of a missing record is read.
                bool target = g >= records(*this);
                for (std::int32_t m = 0; m < kMembers && !target; ++m)
                    target = member_byte(*this, g, m, squad_member::kTargetGroup) != 0xFF;
                if (target) {
                    put32(*this, kSpotted22, 1);
                    speaker = static_cast<std::uint16_t>(g);
                }
            }
            // Trigger 30 is cleared only when the line is accepted; a refused line is asked for
            // again on a later pass. The speaker is worked out afresh each pass and is 0 when no
            // squad has a target by then.
            if (word32(*this, kSpotted22) != 0 && line_by(*this, speaker, 4, 3) != 0) clear_trigger(30);
            return;
        }
        case 0x128BB0:
            if (st || enemy_active(*this)) return;
            or_bonus_bits(kBonusAll);
            // Flag 40 is dropped by the patrol timer case below. While it is set, losing the last
            // active enemy only brings a line and the stage goes on; once it is gone, the same
            // event ends the stage as cleared and also drops trigger 50, so the hold timer cannot
            // decide it a second time.
            if (flag(*this, 40)) {
                if (line(*this, 6, 5) != 0) clear_trigger(31);
            } else {
                clear_trigger(40);
                set_cleared_step(*this);
                mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
                clear_standing(*this);
                mem.write8(kObjectiveDone, 1);
                clear_trigger(50);
                clear_trigger(31);
            }
            return;
        case 0x128D38:
            if (st) {
                put32(*this, kPatrolTimer22, 0);
                return;
            }
            if (count_up(*this, kPatrolTimer22) > 7200) {
                clear_trigger(40);
                set_trigger(flag(*this, 30) ? 41 : 42);
            }
            return;
        case 0x128DB0:
            if (!st && line(*this, 8, 7) != 0) {
                clear_trigger(41);
                set_trigger(50);
            }
            return;
        case 0x128E20:
            if (!st && line(*this, 10, 9) != 0) {
                clear_trigger(42);
                set_trigger(50);
            }
            return;
        case 0x128E90:
            if (st) {
                put32(*this, kHoldTimer22, 0);
                return;
            }
            // Tested before the count, so the hold timer stands still once the stage is lost.
            if (lost(*this)) return;
            // Winning needs a count above 3600. Trigger 50 is cleared with it, so the win is not
            // repeated.
            if (count_up(*this, kHoldTimer22) > 3600) {
                win(*this);
                clear_standing(*this);
                mem.write8(kObjectiveDone, 1);
                clear_trigger(50);
            }
            return;
        case 0x129230:
            if (!st && !lost(*this)) win(*this);
            return;
        case 0x129288:
            if (!st && lost(*this)) end_lost(*this);
            return;
        default:
            report(*this, "stage 0x16 trigger 0x%08X not ported", routine);
            return;
    }
}

}  // namespace mr
