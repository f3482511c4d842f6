// Stage 2's own script: its pass, opening and ending, its triggers (pending lines, reminders and
// targets-down forms) and its group scan, which arms or holds the fire of records 17 to 25.
#include "game/machine/simulation.hpp"
#include "game/mission/flow/stage_script_kit.hpp"

namespace mr {

namespace {

using namespace flow_ee;
using namespace stage_kit;

constexpr std::uint32_t kStage2Table = 0x305E58;
constexpr std::uint32_t kOpeningTimer2 = 0x3A839C;
constexpr std::uint32_t kEndTimer2 = 0x3A83A0;
constexpr std::uint32_t kClockRun2 = 0x3A8368;      // s32: 1 keeps the clock running, 0 pauses it
constexpr std::uint32_t kSeen2 = 0x3A836C;          // s32 found flag
constexpr std::uint32_t kSeenBy2 = 0x3A8370;        // s16 speaker group
constexpr std::uint32_t kLateTimer2 = 0x3A8374;     // s32 frames
constexpr std::uint32_t kClockState2 = 0x3A8378;    // s32: 1 while the clock runs
constexpr std::uint32_t kTargetsTimer2 = 0x3A8380;  // s32 frames
constexpr std::uint32_t kHoldTimer2 = 0x3A838C;     // s32 frames
constexpr std::uint32_t kQuietTimer2 = 0x3A8390;    // s32 frames
constexpr std::uint32_t kFallbackUnit2 = 0x3A8398;  // u8 group, u8 member
constexpr std::uint32_t kTargetGroups2 = 0x399C60;  // s16 per group: non-zero counts as a target
// Group words 0x128948 + 8i arm record 17 + i (inclusive of the last).
constexpr std::uint32_t kArmFirst = 0x128948, kArmLast = 0x128988;
// The range spans 0x40 bytes in steps of 8, which makes nine words for records 17 to 25.
constexpr std::int32_t kArmFirstRecord = 17;

// Waits for an active player member with cell X below 68 or cell Z above 59. Squad and flag are
// latched, so the scan is not run again while the line is being refused.
void seen(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kSeen2, 0);
        return;
    }
    if (word32(ms, kSeen2) == 0) {
        for (std::int32_t g = 0; g < kPlayerGroups; ++g)
            for (std::int32_t m = 0; m < kMembers; ++m)
                if (member_active(ms, g, m) && (member_s16(ms, g, m, squad_member::kCellX) < 68 ||
                                                member_s16(ms, g, m, squad_member::kCellZ) > 59)) {
                    // The loops run to the end, so the last matching squad becomes the speaker.
                    ms.mem.write16(kSeenBy2, static_cast<std::uint16_t>(g));
                    put32(ms, kSeen2, 1);
                }
        if (word32(ms, kSeen2) == 0) return;
    }
    if (line_by(ms, ms.mem.read16(kSeenBy2), 6, 5) == 0) return;
    ms.clear_trigger(30);
    ms.set_trigger(35);
    // The clock is armed only after the line has been accepted, together with the change from
    // trigger 30 to 35.
    arm_clock(ms, 30000, 18000);
}

void late(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kLateTimer2, 0);
        return;
    }
    if (won(ms)) return;
    // The request is made only from a count of 36000 on, and a refusal leaves trigger 31 set for
    // another try.
    if (count_up(ms, kLateTimer2) > 35999 && ms.radio_request_default(15) != 0) {
        ms.clear_trigger(31);
        ms.mem.write8(kOutcomeDecided, 1);
    }
}

// Brings the clock in line with kClockRun2, which other triggers set. kClockState2 remembers what
// was last applied, so the clock is touched only when the two differ.
void clock_run(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kClockState2, 1);
        return;
    }
    if (word32(ms, kClockRun2) == 0) {
        if (word32(ms, kClockState2) != 0) {
            ms.stop_clock();
            put32(ms, kClockState2, 0);
        }
    } else if (word32(ms, kClockState2) == 0) {
        // Resuming needs a clock that is enabled, started and stopped; in other cases only the
        // remembered state changes.
        if (ms.mem.read8(kClockEnabled) != 0 && ms.mem.read8(kClockStarted) != 0 && ms.mem.read8(kClockStopped) != 0)
            ms.mem.write8(kClockStopped, 0);
        put32(ms, kClockState2, 1);
    }
}

void time_line(MissionSystems& ms, std::uint32_t pending, std::int32_t a, std::int32_t b, std::int32_t trigger) {
    pending_line(ms, pending, false, a, b, trigger);
}

void out_of_time(MissionSystems& ms) {
    if (start(ms) || won(ms)) return;
    ms.clear_trigger(1);
    ms.clear_trigger(2);
    ms.set_result_units(0xFF, 0xFF, 0xFF, 0xFF);
    ms.result_message_open(2);
    ms.mem.write8(kOutcomeDecided, 1);
}

// One or two targets down both move on to trigger 41, so losing both at once does not skip the
// next step.
void first_target(MissionSystems& ms) {
    if (start(ms) || ms.stage2_targets_down() == 0) return;
    ms.clear_trigger(40);
    ms.set_trigger(41);
}

void both_targets(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kTargetsTimer2, 0);
        return;
    }
    // Counted ahead of the tests below, so the time spent waiting for both targets and for the
    // line is included.
    const std::int32_t t = count_up(ms, kTargetsTimer2);
    if (flag(ms, kFlagTimeUp) || ms.stage2_targets_down() != 2) return;
    if (line(ms, 19, 18) == 0) return;
    ms.clear_trigger(41);
    // A count of 1800 or less chooses trigger 46, whose reminder limit is 10799; from 1801 on it
    // is trigger 45 with 3599. Quick success therefore brings the longer pause.
    ms.set_trigger(t <= 1800 ? 46 : 45);
    // Pauses the clock through clock_run, and makes stage2_groups write 0 to the weapons-free byte
    // of its records.
    put32(ms, kClockRun2, 0);
}

void reminder(MissionSystems& ms, std::int32_t trigger, std::uint32_t timer, std::int32_t limit) {
    if (start(ms)) {
        put32(ms, timer, 0);
        return;
    }
    if (count_up(ms, timer) <= limit) return;
    if (line(ms, 21, 20) != 0) {
        ms.clear_trigger(trigger);
        put32(ms, timer, 0);
    }
    // Runs once the limit is passed even if the line was refused, so clock and weapons resume
    // without waiting for the radio.
    put32(ms, kClockRun2, 1);
}

void held_out2(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kHoldTimer2, 0);
        return;
    }
    // The count stops once the stage is lost, and the win comes at 54000.
    if (lost(ms) || count_up(ms, kHoldTimer2) <= 53999) return;
    for (const std::int32_t n : {50, 1, 0, 2}) ms.clear_trigger(n);
    ms.set_trigger(kFlagWon);
    ms.mem.write8(kObjectiveDone, 1);
    ms.mem.write8(kEpilogueArgument, 1);
}

// Does nothing while one of the listed groups has an active member. After that the bonus is added
// on each pass, and the trigger stays until the line is accepted.
void targets_down(MissionSystems& ms, std::int32_t trigger, std::initializer_list<std::int32_t> groups, std::int32_t a,
                  std::int32_t b, std::uint32_t bonus) {
    if (start(ms)) return;
    for (const std::int32_t g : groups)
        if (ms.group_has_active(g)) return;
    if (line(ms, a, b) != 0) ms.clear_trigger(trigger);
    ms.or_bonus_bits(bonus);
}

void quiet(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kQuietTimer2, 0);
        return;
    }
    // Flags 51 and 52 are cleared when their targets-down lines are accepted, so the 300 counts
    // begin after both.
    if (flag(ms, 51) || flag(ms, 52)) return;
    if (count_up(ms, kQuietTimer2) > 299 &&
        ms.radio_request_line(static_cast<std::uint16_t>(selected_squad(ms)), 28) != 0)
        ms.clear_trigger(53);
}

void main_target(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    bool all_down = true;
    // Looks for a group from the first enemy up to 39 that is marked in the table and still
    // active. Group 20, for example, is read at 0x399C60 + 40 = 0x399C88.
    for (std::int32_t g = kFirstEnemy; g < 40 && all_down; ++g)
        if (ms.ram->read16(kTargetGroups2 + 2 * static_cast<std::uint32_t>(g)) != 0 && ms.group_has_active(g))
            all_down = false;
    // Judged before the test of group 26, so this bit can be earned while the main target still
    // stands. With the 0x7F below it makes 0xFF.
    if (all_down) ms.or_bonus_bits(0x80);
    // With 26 records or fewer there is no group 26, which counts as the target being down.
    if (records(ms) > 26 && member_active(ms, 26, 0)) return;
    ms.clear_trigger(54);
    ms.set_trigger(kFlagWon);
    ms.or_bonus_bits(0x7F);
    target_won(ms, 26, kFallbackUnit2);
}

void won2(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    for (const std::int32_t n : {4, 3, 1, 0, 2}) ms.clear_trigger(n);
    win(ms);
}

// Pairs each routine address with its function; the lambdas supply the trigger numbers, addresses
// and limits that tell apart the uses of a shared form.
constexpr Handler kStage2Triggers[] = {
    {0x127838, seen},
    {0x127960, late},
    {0x1279D0, clock_run},
    {0x127A28, [](MissionSystems& ms) { time_line(ms, 0x3A837C, 8, 7, 8); }},
    {0x127A90, [](MissionSystems& ms) { time_line(ms, 0x3A837D, 10, 9, 7); }},
    {0x127AF8, [](MissionSystems& ms) { time_line(ms, 0x3A837E, 12, 11, 6); }},
    {0x127B60, out_of_time},
    {0x127BC0, first_target},
    {0x127C28, both_targets},
    {0x127CF8, [](MissionSystems& ms) { reminder(ms, 45, 0x3A8384, 3599); }},
    {0x127D70, [](MissionSystems& ms) { reminder(ms, 46, 0x3A8388, 10799); }},
    {0x127DE8, held_out2},
    {0x127E68, [](MissionSystems& ms) { targets_down(ms, 51, {16, 18}, 25, 24, 256); }},
    {0x127F50, [](MissionSystems& ms) { targets_down(ms, 52, {13}, 27, 26, 512); }},
    {0x128000, quiet},
    {0x128078, main_target},
    {0x1282F0, won2},
    {0x128378, loss_confirm},
};

}  // namespace

void MissionSystems::stage2_script() {
    run_pass(*this, Pass{
                        StageTriggerTable{kStage2Table},
                        [this](std::uint32_t w) { stage2_trigger(w); },
                        [this] {
                            mem.write8(squad_ee::kAllHalted, 1);
                            put32(*this, kClockRun2, 1);
                            stage2_groups();
                        },
                        [this] {
                            Opening o{kOpeningTimer2, [](MissionSystems& ms) { return line(ms, 2, 1); },
                                      {30, 35, 40, 50, 51, 52, 53, 54}};
                            o.third_line = [](MissionSystems& ms) { return line(ms, 4, 3); };
                            stage_kit::opening_step(*this, o);
                        },
                        [this] {
                            ending_step(*this, Ending{kEndTimer2, false,
                                                      [](MissionSystems& ms) {
                                                          if (flag(ms, kFlagTimeUp)) {
                                                              const std::int32_t l = ms.mem.read8(kStageVariant) != 0 ? 14 : 36;
                                                              return line(ms, l, l - 1) != 0;
                                                          }
                                                          if (ms.mem.read8(kStageVariant) == 0) return counted_closing_line(ms, 31);
                                                          return true;
                                                      },
                                                      [](MissionSystems& ms) {
                                                          if (flag(ms, 50) && flag(ms, 54)) return true;
                                                          if (flag(ms, 50)) return line(ms, 30, 29) != 0;
                                                          return line(ms, 23, 22) != 0;
                                                      }});
                        },
                    });
}

// Returns 0 to 2. Record 27 is the first target, both members of record 28 together are the
// second, and a missing record counts as down: with 28 records and member 0 of 27 active the
// result is 1.
std::int32_t MissionSystems::stage2_targets_down() {
    if (records(*this) <= 27) return 2;
    const bool first = !member_active(*this, 27, 0);
    const bool second = records(*this) < 29 || (!member_active(*this, 28, 0) && !member_active(*this, 28, 1));
    return (first ? 1 : 0) + (second ? 1 : 0);
}

void MissionSystems::stage2_groups() {
    const StageTriggerTable table{kStage2Table};
    for (std::int32_t g = 0; g < world->group_count; ++g) {
        const std::uint32_t w = table.group_word(mem, g);
        if (w == 0) continue;
        // The remainder test turns away addresses between two entries. Word 0x128958 lies 16 past
        // the first, 16 / 8 = 2, so it acts on record 19.
        if (w >= kArmFirst && w <= kArmLast && (w - kArmFirst) % 8 == 0) {
            const auto record = kArmFirstRecord + static_cast<std::int32_t>((w - kArmFirst) / 8);
            set_squad_byte(record, squad_group::kWeaponsFree, word32(*this, kClockRun2) != 0 ? 1 : 0);
        } else {
            report(*this, "stage 2 group handler 0x%08X not ported", w);
        }
    }
}

// A routine with no entry in the table is reported and otherwise ignored.
void MissionSystems::stage2_trigger(std::uint32_t routine) {
    if (!run_handler(*this, kStage2Triggers, routine)) report(*this, "stage 2 trigger 0x%08X not ported", routine);
}

}  // namespace mr
