// Stage script dispatch: each tick squad_ai runs the current stage's mission script, then its group
// handlers. Stages without a script of their own run the common script over the common trigger
// table.
#include "game/mission/flow/stage_scripts.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/flow/stage_script_kit.hpp"

#include <array>
#include <cstdio>
#include <utility>

namespace mr {

namespace {

using namespace flow_ee;

// Picks the code that drives a stage from its stage and variant bytes. Both Simulation entry
// points build a MissionSystems and go through own_script, so the script and the group scan agree
// on which stages have code of their own. A stage without a row gets the common script, which
// reads routine words from the common table and hands them to common_trigger. Trigger flags, the
// script phase, kObjectiveDone and kOutcomeDecided live in mem and carry results from one routine
// to the next and from tick to tick.
constexpr std::array<std::pair<std::uint8_t, std::uint32_t>, 9> kStageTables = {{
    {0x01, 0x305AB0},
    {0x02, 0x305E58},
    {0x16, 0x306228},
    {0x17, 0x3065F8},
    {0x03, 0x3069C8},
    {0x04, 0x306D98},
    {0x05, 0x307168},
    {0x06, 0x307538},
    {0x42, 0x307908},
}};

// Common trigger routines.
constexpr std::uint32_t kTriggerWin = 0x130508;
constexpr std::uint32_t kTriggerObjective = 0x1305E0;
constexpr std::uint32_t kTriggerLoss = 0x131528;
constexpr std::uint32_t kTriggerTimeUp = 0x131588;

constexpr std::int32_t kStanding[] = {1, 0, 2};  // set in this order while the opening runs
using stage_kit::kFlagClock;
using stage_kit::kFlagLost;
using stage_kit::kFlagTimeUp;
using stage_kit::kFlagWon;
using stage_kit::kPhaseEnd;
using stage_kit::kPhaseOpening;

void report_stage(Simulation& sim, const char* routine, std::uint8_t stage) {
    char text[80];
    std::snprintf(text, sizeof text, "stage %u mission script (%s) not ported", static_cast<unsigned>(stage), routine);
    sim.report_not_ported(text, -1);
}

// The stages' own scripts and group scans, by stage byte (stage 0x16 only without its variant;
// stage 0x42 runs stage 0x17's group scan).
struct OwnScript {
    std::uint8_t stage;
    void (MissionSystems::*script)();
    void (MissionSystems::*groups)();
};
constexpr OwnScript kOwnScripts[] = {
    {0x01, &MissionSystems::stage1_script, &MissionSystems::stage1_groups},
    {0x02, &MissionSystems::stage2_script, &MissionSystems::stage2_groups},
    {0x03, &MissionSystems::stage3_script, &MissionSystems::stage3_groups},
    {0x04, &MissionSystems::stage4_script, &MissionSystems::stage4_groups},
    {0x05, &MissionSystems::stage5_script, &MissionSystems::stage5_groups},
    {0x06, &MissionSystems::stage6_script, &MissionSystems::stage6_groups},
    {0x16, &MissionSystems::stage22_script, &MissionSystems::stage22_groups},
    {0x17, &MissionSystems::stage23_script, &MissionSystems::stage23_groups},
    {0x42, &MissionSystems::stage66_script, &MissionSystems::stage23_groups},
};

// Null sends the caller to its fallback: stage 0x16 with variant 1 leaves before the scan and gets
// the common script without a group scan, while variant 0 finds its row.
const OwnScript* own_script(std::uint8_t stage, std::uint8_t variant) {
    if (stage == 0x16 && variant != 0) return nullptr;
    for (const OwnScript& o : kOwnScripts)
        if (o.stage == stage) return &o;
    return nullptr;
}

}  // namespace

std::optional<StageTriggerTable> stage_trigger_table(std::uint8_t stage) {
    for (const auto& [s, table] : kStageTables)
        if (s == stage) return StageTriggerTable{table};
    return std::nullopt;
}

void MissionSystems::run_mission_script() {
    const std::uint8_t stage = mem.read8(kStage);
    const std::uint8_t variant = mem.read8(kStageVariant);
    if (stage == 0) {
        report_stage(*sim, "FUN_00143560", 0);
    } else if (const OwnScript* o = own_script(stage, variant)) {
        (this->*o->script)();
    } else {
        common_mission_script();
    }
}

// There is no common fallback here, unlike in run_mission_script: a non-zero stage without a row
// simply runs no group scan.
void MissionSystems::run_group_handlers() {
    const std::uint8_t stage = mem.read8(kStage);
    const std::uint8_t variant = mem.read8(kStageVariant);
    if (stage == 0) {
        report_stage(*sim, "FUN_001435f8", stage);
    } else if (const OwnScript* o = own_script(stage, variant)) {
        (this->*o->groups)();
    }
}

// The MissionSystems lives for this one call, so what must last until the next tick has to be kept
// in mem or in the Simulation.
void Simulation::run_mission_script() {
    MissionSystems ms(*this);
    ms.run_mission_script();
}

void Simulation::run_group_handlers() {
    MissionSystems ms(*this);
    ms.run_group_handlers();
}

void MissionSystems::common_mission_script() {
    const StageTriggerTable table{kCommonTriggerTable};
    if (mem.read8(squad_ee::kMissionStart) != 0) {
        // On the start tick each non-zero word runs whatever its flag says. kMissionStart is still
        // set, so the win and loss cases return at once and the time-up case just clears its flag.
        // The normal pass below follows in the same tick.
        for (std::int32_t n = 0; n < kTriggerWords; ++n)
            if (const std::uint32_t word = table.trigger_word(mem, n)) common_trigger(word);
        mem.write8(squad_ee::kAllHalted, 1);
        mem.write16(kScriptStartWord, 0);
    }
    if (mem.read8(kTriggers + kFlagClock) != 0) clock_announcements();
    // Flags are read as the loop reaches them. If the routine of trigger 2 raises flag byte 5,
    // that one still runs in this pass; flag byte 1 would wait for the next tick.
    for (std::int32_t n = 0; n < kTriggerWords; ++n) {
        if (mem.read8(kTriggers + static_cast<std::uint32_t>(n)) == 0) continue;
        if (const std::uint32_t word = table.trigger_word(mem, n)) common_trigger(word);
    }
    // Read after the triggers, so a win or loss that has just stored kPhaseEnd gets its first end
    // step in this tick.
    const auto phase = static_cast<std::int16_t>(mem.read16(kScriptPhase));
    if (phase == kPhaseOpening) {
        for (const std::int32_t n : kStanding) set_trigger(n);
        opening_step();
    } else if (phase == kPhaseEnd) {
        end_sequence_step();
    }
}

void MissionSystems::common_trigger(std::uint32_t routine) {
    const bool start = mem.read8(squad_ee::kMissionStart) != 0;
    switch (routine) {
        case kTriggerWin:
            if (start || mem.read8(kOutcomeDecided) != 0) return;
            mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
            // The end phase begins at sub-step 7 when mission_cleared() gives exactly 1 and at 6
            // otherwise; the losing paths begin at 0.
            mem.write16(kSubStep, mission_cleared() == 1 ? 7 : 6);
            clear_trigger(kFlagWon);
            // Shuts out the loss and time-up cases, which both test this byte.
            mem.write8(kObjectiveDone, 1);
            return;
        case kTriggerObjective:
            objective_check();
            return;
        case kTriggerLoss:
            // Confirms a loss already decided elsewhere: kOutcomeDecided must be set here and
            // clear for a win, so one state cannot pass both tests.
            if (start || mem.read8(kObjectiveDone) != 0 || mem.read8(kOutcomeDecided) == 0) return;
            set_trigger(kFlagLost);
            for (const std::int32_t n : kStanding) clear_trigger(n);
            mem.write16(kSubStep, 0);
            mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
            return;
        case kTriggerTimeUp:
            if (!start && mem.read8(kObjectiveDone) == 0 && static_cast<std::int32_t>(mem.read32(kTimeLimit)) > 0) {
                const auto type = static_cast<std::int16_t>(mem.read16(kObjectiveType));
                // For types 8 and 9 running out the clock is a win. The phase is left alone;
                // kObjectiveDone does not hold back the win case, which tests kOutcomeDecided
                // instead.
                if (type == 8 || type == 9) {
                    set_trigger(kFlagWon);
                    or_bonus_bits(stage_kit::kBonusAll);
                    mem.write8(kObjectiveDone, 1);
                } else {
                    set_trigger(kFlagLost);
                    mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
                    // With the outcome decided, a win trigger later in the same pass returns early
                    // and cannot overturn the loss.
                    mem.write8(kOutcomeDecided, 1);
                    mem.write16(kSubStep, 0);
                    set_result_units(0xFF, 0xFF, 0xFF, 0xFF);
                    result_message_open(2);
                }
                for (const std::int32_t n : kStanding) clear_trigger(n);
            }
            // Cleared even when the test above fails, for example with a time limit of 0, so one
            // time-up signal is handled once.
            clear_trigger(kFlagTimeUp);
            return;
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "mission trigger 0x%08X not ported", routine);
            sim->report_not_ported(text, -1);
            return;
        }
    }
}

}  // namespace mr
