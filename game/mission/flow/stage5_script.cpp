// Stage 5's own script: its pass, opening and ending, its triggers (the near form: a player member
// within a distance of a group) and its three group handlers, which release held groups.
#include "game/machine/simulation.hpp"
#include "game/mission/flow/stage_script_kit.hpp"

namespace mr {

namespace {

using namespace flow_ee;
using namespace stage_kit;

// Runs one mission stage from a trigger table held in memory. On each pass run_pass hands the
// routine words of the set triggers to stage5_trigger, which finds the handler by address in
// kStage5Triggers. Handlers mostly ask for a radio line and clear their own trigger only once it
// is accepted, so a refused line is asked for again on the next pass. The start pass also runs the
// group handlers, which pick the groups to release by trigger flag 32. When the target falls,
// target_down5 records the result and raises kFlagWon, and the switch to the ending is left to
// win.
constexpr std::uint32_t kStage5Table = 0x307168;
constexpr std::uint32_t kOpeningTimer5 = 0x3A846C;
constexpr std::uint32_t kEndTimer5 = 0x3A8470;
constexpr std::uint32_t kFallbackUnit5 = 0x3A8468;  // u8 group, u8 member

// Near (trigger t, group g, distance d, line a/b): a player member (i, j) whose entry in group g's
// table lies in 1..d makes group i (the last such) speak.
void near(MissionSystems& ms, std::int32_t trigger, std::int32_t g, std::int32_t d, std::int32_t a, std::int32_t b) {
    if (start(ms)) return;
    std::int32_t speaker = -1;
    for (std::int32_t i = 0; i < kPlayerGroups; ++i)
        for (std::int32_t j = 0; j < kMembers; ++j) {
            // An entry of 0 or less never counts as near; with d = 80, entries 1 and 80 pass while
            // 0 and 81 do not.
            const std::int16_t e = table_distance(ms, g, i, j);
            if (e >= 1 && e <= d) speaker = i;
        }
    if (speaker >= 0 && line_by(ms, static_cast<std::uint16_t>(speaker), a, b) != 0) ms.clear_trigger(trigger);
}

void entered(MissionSystems& ms) {
    if (start(ms)) return;
    // One member of the three player groups at cell Z 58 or beyond is enough; 58 itself counts.
    bool deep = false;
    for (std::int32_t g = 0; g < kPlayerGroups; ++g)
        for (std::int32_t m = 0; m < kMembers; ++m) deep = deep || member_s16(ms, g, m, squad_member::kCellZ) >= 58;
    if (deep && ms.radio_request_default(4) != 0) ms.clear_trigger(30);
}

void target_attacked(MissionSystems& ms) {
    if (start(ms)) return;
    // 0xFF means no attacker yet. If the records end before group 8, this test is skipped and the
    // line is asked for at once.
    if (records(ms) > 8 && member_byte(ms, 8, 0, squad_member::kAttackerGroup) == 0xFF) return;
    if (ms.radio_request_default(11) != 0) ms.clear_trigger(40);
}

void target_down5(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    // A group 8 missing from the records counts as down, just like one whose member 0 has no HP
    // left.
    if (records(ms) >= 9 && member_byte(ms, 8, 0, squad_member::kHp) != 0) return;
    // 63 sets the low six bonus bits while member 0 of group 9 still has HP; 1023 sets all ten
    // once it is down or absent.
    ms.or_bonus_bits(records(ms) >= 10 && member_byte(ms, 9, 0, squad_member::kHp) != 0 ? 63 : 1023);
    ms.clear_trigger(51);
    ms.set_trigger(kFlagWon);
    // Dropping flag 1 also stops the clock announcements in run_pass, and dropping 4 and 3 retires
    // the time-up and lost triggers.
    for (const std::int32_t n : {4, 3, 1, 0}) ms.clear_trigger(n);
    target_won(ms, 8, kFallbackUnit5);
}

// A null entry marks a routine that is known to do nothing, so it is not reported. The near
// entries give trigger, group, distance and line pair: trigger 31 fires within 80 of group 9,
// trigger 32 within 35 of it.
constexpr Handler kStage5Triggers[] = {
    {0x12DB48, entered},
    {0x12DC10, [](MissionSystems& ms) { near(ms, 31, 9, 80, 6, 5); }},
    {0x12DD08, [](MissionSystems& ms) { near(ms, 32, 9, 35, 8, 7); }},
    {0x12DE00, target_attacked},
    {0x12DE50, nullptr},
    {0x12DE58, [](MissionSystems& ms) { near(ms, 50, 8, 50, 10, 9); }},
    {stage5_routines::kTargetDown, target_down5},
    {stage5_routines::kWin, [](MissionSystems& ms) { if (!start(ms) && !lost(ms)) win(ms); }},
    {stage5_routines::kLossConfirm, loss_confirm},
};

// No handler here changes flag 32, so a single run releases either group 8 or groups 26 and 29,
// never both sets.
constexpr Handler kStage5Groups[] = {
    {stage5_routines::kReleaseTarget, [](MissionSystems& ms) { if (!flag(ms, 32)) ms.set_squad_byte(8, squad_group::kWaiting, 0); }},
    {0x12E548, [](MissionSystems& ms) { if (flag(ms, 32)) ms.set_squad_byte(26, squad_group::kWaiting, 0); }},
    {0x12E570, [](MissionSystems& ms) { if (flag(ms, 32)) ms.set_squad_byte(29, squad_group::kWaiting, 0); }},
};

}  // namespace

void MissionSystems::stage5_script() {
    run_pass(*this, Pass{
                        StageTriggerTable{kStage5Table},
                        [this](std::uint32_t w) { stage5_trigger(w); },
                        [this] {
                            // The squads stay halted from here until opening_step finishes and
                            // clears this byte.
                            mem.write8(squad_ee::kAllHalted, 1);
                            stage5_groups();
                            mem.write16(kScriptStartWord, 0);
                        },
                        [this] {
                            // These triggers are armed only when the opening ends, so their
                            // handlers cannot speak over it.
                            stage_kit::opening_step(*this, Opening{kOpeningTimer5,
                                                                   [](MissionSystems& ms) { return ms.radio_request_default(1); },
                                                                   {30, 31, 32, 33, 40, 50, 51}});
                        },
                        [this] {
                            ending_step(*this, Ending{kEndTimer5, true, nullptr,
                                                      [](MissionSystems& ms) { return line(ms, 13, 12) != 0; }});
                        },
                    });
}

void MissionSystems::stage5_groups() {
    const StageTriggerTable table{kStage5Table};
    for (std::int32_t g = 0; g < world->group_count; ++g)
        if (const std::uint32_t w = table.group_word(mem, g)) stage5_group_handler(w);
}

void MissionSystems::stage5_group_handler(std::uint32_t routine) {
    if (!run_handler(*this, kStage5Groups, routine)) report(*this, "stage 5 group handler 0x%08X not ported", routine);
}

void MissionSystems::stage5_trigger(std::uint32_t routine) {
    if (!run_handler(*this, kStage5Triggers, routine)) report(*this, "stage 5 trigger 0x%08X not ported", routine);
}

}  // namespace mr
