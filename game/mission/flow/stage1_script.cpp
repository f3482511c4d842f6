// Stage 1's own script: its pass (the phase word waits for the start flag to clear and the opening
// sets only triggers 1 and 0), opening and ending, and its triggers. Its group words have no
// handlers and are reported.
#include "game/machine/mission_routines.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/stage_script_kit.hpp"
#include "game/mission/squads/camera/camera_record.hpp"

#include <algorithm>

namespace mr {

namespace {

using namespace flow_ee;
using namespace stage_kit;

constexpr std::uint32_t kStage1Table = 0x305AB0;
constexpr std::uint32_t kOpeningTimer1 = kPlayStarted;
constexpr std::uint32_t kEndTimer1 = 0x3A8360;
constexpr std::uint32_t kSpotted1 = 0x3A8340;        // s16 found flag
constexpr std::uint32_t kSpottedBy1 = 0x3A8342;      // s16 speaker group
constexpr std::uint32_t kNearBase1 = 0x3A8344;       // s16 found flag
constexpr std::uint32_t kWatchedBy1 = 0x3A8346;      // s16 speaker group
constexpr std::uint32_t kWatched1 = 0x3A8348;        // s16 found flag
constexpr std::uint32_t kFallbackUnit1 = 0x3A8350;   // u8 group, u8 member
constexpr std::uint32_t kAimTimer1 = 0x3A8354;       // s32 frames
constexpr std::uint32_t kPendingLine1 = 0x3A8358;    // u8
constexpr std::uint32_t kPendingBlast1 = 0x3A8359;   // u8, the blast's line is pending
constexpr std::uint32_t kBlastArmed1 = 0x3A835A;     // u8, the blast has not gone off
constexpr std::uint32_t kWatchedGroups1 = 0x399C20;  // u8 per group: 1 watched
// The blast: the camera shakes and glares, a sound plays and three map points take damage.
constexpr std::uint32_t kBlastPoints = 0x39C278;   // f32 x, f32 z per point
constexpr std::int32_t kBlastSound = 75;
constexpr std::int32_t kBlastEffects[] = {27, 2, 28};
constexpr std::uint8_t kBlastDamage = 127;

// Whether an active member of group g targets a group below 7.
bool enemy_targets_player(MissionSystems& ms, std::int32_t g) {
    for (std::int32_t m = 0; m < kMembers; ++m)
        if (member_active(ms, g, m) && member_byte(ms, g, m, squad_member::kTargetGroup) < 7) return true;
    return false;
}

void spotted(MissionSystems& ms) {
    if (start(ms)) {
        ms.mem.write16(kSpotted1, 0);
        return;
    }
    if (ms.mem.read16(kSpotted1) == 0) {
        // The loop does not stop at the first match, so the highest-numbered group that matches
        // becomes the speaker.
        for (std::int32_t g = kFirstEnemy; g < ms.world->group_count; ++g)
            if (enemy_targets_player(ms, g)) {
                ms.mem.write16(kSpottedBy1, static_cast<std::uint16_t>(g));
                ms.mem.write16(kSpotted1, 1);
            }
        if (ms.mem.read16(kSpotted1) == 0) return;
    }
    if (ms.radio_request_line(ms.mem.read16(kSpottedBy1), 2) != 0) ms.clear_trigger(30);
}

void near_base(MissionSystems& ms) {
    if (start(ms)) {
        ms.mem.write16(kNearBase1, 0);
        return;
    }
    // Unlike in spotted, the speaker is not stored. If the radio refuses the line in the pass that
    // finds someone, later passes ask with the squad selected at that time.
    auto speaker = static_cast<std::uint16_t>(selected_squad(ms));
    if (ms.mem.read16(kNearBase1) == 0) {
        // With fewer than 10 records there is no group 9; that counts as found, with group 0
        // speaking.
        if (records(ms) < 10 || has_target(ms, 9, 0)) {
            ms.mem.write16(kNearBase1, 1);
            speaker = records(ms) < 10 ? 0 : member_byte(ms, 9, 0, squad_member::kTargetGroup);
        }
        for (std::int32_t g = 0; g < kPlayerGroups; ++g)
            for (std::int32_t m = 0; m < kMembers; ++m) {
                if (!member_active(ms, g, m)) continue;
                // Any active player member less than 36 from cell (138, 279) sets the flag. This
                // runs after the group 9 test, so it replaces that speaker, and the last matching
                // group wins.
                if (ms.sim->routines.squad_cell_distance(*ms.sim, member_s16(ms, g, m, squad_member::kCellX),
                                                         member_s16(ms, g, m, squad_member::kCellZ), 138, 279) < 36) {
                    ms.mem.write16(kNearBase1, 1);
                    speaker = static_cast<std::uint16_t>(g);
                }
            }
        if (ms.mem.read16(kNearBase1) == 0) return;
    }
    if (ms.radio_request_line(speaker, 3) != 0) ms.clear_trigger(31);
}

void watched(MissionSystems& ms) {
    if (start(ms)) {
        ms.mem.write16(kWatched1, 0);
        return;
    }
    if (ms.mem.read16(kWatched1) == 0) {
        if (ms.world->group_count < 9) return;
        // Group 29 is the last one looked up in the watched bytes, even when there are more: 40
        // groups still stop at 29.
        const std::int32_t last = std::min<std::int32_t>(ms.world->group_count - 1, 29);
        for (std::int32_t g = kFirstEnemy; g <= last; ++g)
            if (ms.ram->read8(kWatchedGroups1 + static_cast<std::uint32_t>(g)) == 1 && enemy_targets_player(ms, g)) {
                ms.mem.write16(kWatchedBy1, static_cast<std::uint16_t>(g));
                ms.mem.write16(kWatched1, 1);
            }
        if (ms.mem.read16(kWatched1) == 0) return;
    }
    // The clock is armed and started only after the line is accepted. The trigger is cleared in
    // the same pass, so a refused request cannot start the clock early or twice.
    if (ms.radio_request_line(ms.mem.read16(kWatchedBy1), 4) == 0) return;
    ms.clear_trigger(32);
    arm_clock(ms, 60000, 36000);
    ms.start_clock();
}

void target_down1(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    // A missing group 9 counts as down, the same as hit points of 0 on its member 0.
    if (records(ms) >= 10 && member_byte(ms, 9, 0, squad_member::kHp) != 0) return;
    ms.or_bonus_bits(0x3F);
    ms.clear_trigger(35);
    ms.set_trigger(kFlagWon);
    for (const std::int32_t n : {4, 3, 1, 0}) ms.clear_trigger(n);
    target_won(ms, 9, kFallbackUnit1);
    ms.mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
    set_cleared_step(ms);
}

std::uint32_t epilogue_bonus(MissionSystems& ms, std::uint32_t chosen, std::uint32_t otherwise) {
    return ms.mem.read8(kEpilogueArgument) == 1 ? chosen : otherwise;
}

void escort_down(MissionSystems& ms) {
    if (start(ms)) return;
    const std::int32_t l = leader(ms, 10);
    // No record for group 10, no leader, or a leader without hit points all count as the escort
    // being down.
    if (records(ms) > 10 && l >= 0 && member_byte(ms, 10, l, squad_member::kHp) != 0) return;
    ms.clear_trigger(40);
    ms.clear_trigger(41);
    ms.or_bonus_bits(epilogue_bonus(ms, 64, 192));
}

void escort_aimed_at(MissionSystems& ms) {
    const std::int16_t squad = selected_squad(ms);
    if (start(ms) || squad < 0 || squad >= records(ms)) {
        put32(ms, kAimTimer1, 0);
        return;
    }
    const std::int32_t l = leader(ms, squad);
    // The leader's aim must stay on member 0 of group 10. One pass aimed elsewhere, or a change to
    // a squad whose leader aims elsewhere, puts the count back to 0.
    if (l < 0 || member_byte(ms, squad, l, squad_member::kAimGroup) != 10 ||
        member_byte(ms, squad, l, squad_member::kAimMember) != 0) {
        put32(ms, kAimTimer1, 0);
        return;
    }
    if (count_up(ms, kAimTimer1) < 300) return;
    // A refusal leaves the timer as it is, so the request is made again on the next pass while the
    // aim holds, without another wait of 300.
    if (ms.radio_request_line(static_cast<std::uint16_t>(squad), 7) == 0) return;
    ms.clear_trigger(40);
    ms.clear_trigger(41);
    const std::int32_t l10 = leader(ms, 10);
    // The leader is looked up again and can be absent, so its index is checked before it goes into
    // the byte offset, which is member index times member size plus the field.
    if (records(ms) > 10 && l10 >= 0)
        ms.set_squad_byte(10, static_cast<std::uint32_t>(l10 * SquadAiRecord::kMemberSize + squad_member::kUntargetable), 1);
    ms.or_bonus_bits(epilogue_bonus(ms, 192, 960));
}

void escort_line(MissionSystems& ms) {
    if (start(ms)) {
        ms.mem.write8(kPendingLine1, 1);
        return;
    }
    if (ms.mem.read8(kPendingLine1) == 0) {
        ms.clear_trigger(14);
        return;
    }
    // The radio is asked only while flag 40 or 41 is set. With both clear, the line is dropped as
    // if it had been spoken, and the next pass clears trigger 14.
    if ((flag(ms, 40) || flag(ms, 41)) && ms.radio_request_default(9) == 0) return;
    ms.mem.write8(kPendingLine1, 0);
}

void blast(MissionSystems& ms) {
    if (start(ms)) {
        ms.mem.write8(kBlastArmed1, 1);
        ms.mem.write8(kPendingBlast1, 1);
        return;
    }
    if (ms.mem.read8(kPendingBlast1) == 0) {
        ms.clear_trigger(18);
        return;
    }
    // With both escort flags clear the pending byte is dropped before the explosion, so nothing
    // goes off and the epilogue argument is not set here.
    if (!flag(ms, 40) && !flag(ms, 41)) {
        ms.mem.write8(kPendingBlast1, 0);
        return;
    }
    if (ms.mem.read8(kBlastArmed1) != 0) {
        ms.mem.write16(camera_ee::kEffect, 2);
        put32(ms, kGlareRequest, 1);
        ms.mem.write16(camera_ee::kRumbleUnit, 30);
        ms.mem.write16(kGlareUnit, 30);
        ms.sim->sound_play(kBlastSound, 0);
        for (std::uint32_t i = 0; i < 3; ++i) {
            const float x = ms.ram->read_float(kBlastPoints + 8 * i);
            const float z = ms.ram->read_float(kBlastPoints + 8 * i + 4);
            // The result is unused, but the call passes the point's position, which
            // damage_map_object is not given. Keep the two together and in this order for each
            // point.
            ms.sim->ground_kind(x, z);
            ms.sim->routines.damage_map_object(*ms.sim, kBlastDamage);
            for (const std::int32_t kind : kBlastEffects) ms.sim->routines.spawn_model_effect(*ms.sim, kind, -1, x, 0.0f, z, 0.0f);
        }
        ms.mem.write8(kBlastArmed1, 0);
    }
    if (ms.radio_request_default(10) == 0) return;
    ms.mem.write8(kPendingBlast1, 0);
    ms.mem.write8(kEpilogueArgument, 1);
}

void loss_confirm1(MissionSystems& ms) {
    // This runs from the trigger table and also directly in the pass, so it must do nothing before
    // a loss or once the stage is won.
    if (start(ms) || won(ms) || !lost(ms)) return;
    ms.set_trigger(kFlagLost);
    ms.clear_trigger(1);
    ms.clear_trigger(0);
    ms.mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
    ms.mem.write16(kSubStep, ms.mission_failed() > 0 ? 1 : 0);
}

constexpr Handler kStage1Triggers[] = {
    {0x126B08, spotted},     {0x126BE8, near_base},       {0x126D10, watched},     {0x126E70, target_down1},
    {0x126F68, escort_down}, {0x126FE0, escort_aimed_at}, {0x1270E0, nullptr},     {0x1270E8, escort_line},
    {0x127158, blast},       {0x127550, loss_confirm1},
};

Opening opening1() {
    return Opening{kOpeningTimer1, [](MissionSystems& ms) { return ms.radio_request_default(1); }, {30, 31, 32, 35, 40, 41}};
}

Ending ending1() {
    return Ending{kEndTimer1, true,
                  [](MissionSystems& ms) { return ms.mem.read8(kStageVariant) != 0 || counted_closing_line(ms, 13); },
                  [](MissionSystems& ms) {
                      const std::uint8_t speaker = member_byte(ms, 9, 0, squad_member::kLastAttackerGroup);
                      return ms.radio_request_line(speaker, flag(ms, 41) ? 12 : 11) != 0;
                  }};
}

}  // namespace

void MissionSystems::stage1_script() {
    Pass p{
        StageTriggerTable{kStage1Table},
        [this](std::uint32_t w) { stage1_trigger(w); },
        [this] {
            stage_kit::opening_step(*this, opening1());
            ending_step(*this, ending1());
            loss_confirm1(*this);
            mem.write8(squad_ee::kAllHalted, 1);
            stage1_groups();
            // The start word is cleared last, after the opening, ending, loss check and group
            // words of this pass have run with it unchanged.
            mem.write8(kScriptStartWord, 0);
        },
        [this] { stage_kit::opening_step(*this, opening1()); },
        [this] { ending_step(*this, ending1()); },
    };
    p.phase_after_start = true;
    p.standing_two = false;
    run_pass(*this, p);
}

void MissionSystems::stage1_groups() {
    const StageTriggerTable table{kStage1Table};
    // A group word of 0 is passed over silently; any other value is reported with its number.
    for (std::int32_t g = 0; g < world->group_count; ++g)
        if (const std::uint32_t w = table.group_word(mem, g)) report(*this, "stage 1 group handler 0x%08X not ported", w);
}

void MissionSystems::stage1_trigger(std::uint32_t routine) {
    if (!run_handler(*this, kStage1Triggers, routine)) report(*this, "stage 1 trigger 0x%08X not ported", routine);
}

}  // namespace mr
