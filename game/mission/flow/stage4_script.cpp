// Stage 4's own script: its pass, opening and ending, its triggers (timed lines among them) and its
// group handlers: the player groups' progress up the map, the release of held groups once the
// front passes their thresholds, and the placement of groups at mission start.
#include "game/machine/mission_routines.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/stage_script_kit.hpp"

#include <algorithm>
#include <cstdio>

namespace mr {

namespace {

using namespace flow_ee;
using namespace stage_kit;

// Runs a defence mission in which triggers hand over to one another and enemy groups are let go as
// the player advances. After the opening, opening_wait starts two chains: window lines from 34 to
// 35, which ends with the outcome decided, and timed lines from 40 to 44, which lead to held_out4
// on 45. Separately, stage4_progress turns the player groups' positions into one front value, and
// release_check compares it with the threshold of a held group. Timers and latches live in
// emulated memory and are reset in the start pass.
constexpr std::uint32_t kStage4Table = 0x306D98;
constexpr std::uint32_t kOpeningTimer4 = 0x3A8444;
constexpr std::uint32_t kEndTimer4 = 0x3A8448;
constexpr std::uint32_t kLineChoice4 = 0x3A8420;   // s32: the timed lines take their second line while set
constexpr std::uint32_t kStartTimer4 = 0x3A8424;   // s32 frames
constexpr std::uint32_t kNearWest4 = 0x3A8428;     // s16 found flag
constexpr std::uint32_t kNearEast4 = 0x3A842A;     // s16 found flag
constexpr std::uint32_t kSlotTimers4 = 0x3A842C;   // s32 per timed-line slot
constexpr std::uint32_t kHoldTimer4 = 0x3A8440;    // s32 frames
constexpr std::uint32_t kFallbackUnit4 = 0x3A8450;  // u8 group, u8 member
constexpr std::uint32_t kFront4 = 0x3A8452;        // s16, the furthest progress
constexpr std::uint32_t kFrontSpare4 = 0x3A8454;   // s16, zeroed at start
constexpr std::uint32_t kAdvance4 = 0x3A8458;      // s16 per player group
constexpr std::uint32_t kThresholds4 = 0x3A8460;   // s16 per record byte +0xB5D
constexpr std::int16_t kNoFront = 999;

// An active enemy member with cell x - x0 (as u16) below `width` and cell z below `zmax`.
bool enemy_in_window(MissionSystems& ms, std::int32_t x0, std::int32_t width, std::int32_t zmax) {
    if (ms.world->group_count < 9) return false;
    // The unsigned cast checks both x limits at once: with x0 76 and width 59, x 76 to 134 passes,
    // while x 75 gives -1, which wraps to 65535 and fails.
    for (std::int32_t g = kFirstEnemy; g < ms.world->group_count; ++g)
        for (std::int32_t m = 0; m < kMembers; ++m)
            if (member_active(ms, g, m) &&
                static_cast<std::uint16_t>(member_s16(ms, g, m, squad_member::kCellX) - x0) < width &&
                member_s16(ms, g, m, squad_member::kCellZ) < zmax)
                return true;
    return false;
}

void opening_wait(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kStartTimer4, 0);
        return;
    }
    if (count_up(ms, kStartTimer4) < 600) return;
    if (word32(ms, kLineChoice4) != 0 && ms.radio_request_default(2) == 0) return;
    ms.clear_trigger(31);
    // 34 starts the window lines and 40 the timed ones, while 32 and 33 hold back both_clear until
    // both are cleared again.
    for (const std::int32_t n : {32, 33, 34, 36, 40}) ms.set_trigger(n);
}

void both_clear(MissionSystems& ms) {
    if (start(ms) || flag(ms, 32) || flag(ms, 33)) return;
    if (ms.radio_request_default(24) != 0) ms.clear_trigger(37);
}

// Waits for an enemy in the window, then for an accepted line, and then either sets the trigger in
// `next` or, when that is negative, marks the outcome as decided.
void window_line(MissionSystems& ms, std::uint32_t found, std::int32_t x0, std::int32_t width, std::int32_t zmax,
                 std::int32_t a, std::int32_t b, std::int32_t trigger, std::int32_t next) {
    if (start(ms)) {
        ms.mem.write16(found, 0);
        return;
    }
    // The find is latched, so an enemy that leaves the window or is lost while the line is still
    // being refused does not cancel it.
    if (ms.mem.read16(found) == 0) {
        if (!enemy_in_window(ms, x0, width, zmax)) return;
        ms.mem.write16(found, 1);
    }
    if (line(ms, a, b) == 0) return;
    ms.clear_trigger(trigger);
    if (next >= 0)
        ms.set_trigger(next);
    else
        ms.mem.write8(kOutcomeDecided, 1);
}

// One step of the timed chain. It hands over to trigger + 1, so the steps must keep consecutive
// numbers, and the next trigger is set only after this step's line is accepted.
void timed_line(MissionSystems& ms, std::int32_t trigger, std::uint32_t slot, std::int32_t limit, std::int32_t a,
                std::int32_t b) {
    // Slots 0 to 4 fill the space up to kHoldTimer4: slot 4 lies at 0x3A843C and a slot 5 would
    // share the hold timer's address.
    const std::uint32_t timer = kSlotTimers4 + 4 * slot;
    if (start(ms)) {
        put32(ms, timer, 0);
        return;
    }
    // The limit itself still waits: 10799 means the line may go out from a count of 10800.
    if (count_up(ms, timer) <= limit) return;
    if (ms.radio_request_default(word32(ms, kLineChoice4) == 0 ? a : b) == 0) return;
    ms.clear_trigger(trigger);
    ms.set_trigger(trigger + 1);
}

// Last link of the timed chain: a count of 14400 without a loss wins the mission. The trigger
// clears itself so that the win is recorded once.
void held_out4(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kHoldTimer4, 0);
        return;
    }
    if (lost(ms) || count_up(ms, kHoldTimer4) < 14400) return;
    ms.clear_trigger(45);
    ms.set_trigger(kFlagWon);
    for (const std::int32_t n : {4, 3, 1, 0, 2}) ms.clear_trigger(n);
    ms.mem.write8(kObjectiveDone, 1);
}

void guards_down(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    // The bonus needs member 0 of both groups gone. It is added before win(), which is called
    // whether or not the bonus was earned.
    if (!member_active(ms, 32, 0) && !member_active(ms, 33, 0)) ms.or_bonus_bits(0x300);
    win(ms);
}

void target_down4(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    // A missing record for group 9 counts the same as its member 0 being down.
    if (records(ms) > 9 && member_active(ms, 9, 0)) return;
    ms.set_trigger(kFlagWon);
    for (const std::int32_t n : {4, 3, 1, 0, 2}) ms.clear_trigger(n);
    ms.or_bonus_bits(0xFF);
    target_won(ms, 9, kFallbackUnit4);
}

// The numbers passed in each row are the triggers its handler clears, and they tie the rows
// together: 34 names 35 as its successor, 35 passes -1 to end the chain, and 40 to 44 step on by
// one.
constexpr Handler kStage4Triggers[] = {
    {0x12C820, opening_wait},
    {0x12C8E8, nullptr},
    {0x12C970, nullptr},
    {0x12CCB0, nullptr},
    {0x12C9F0, both_clear},
    {0x12CA48, [](MissionSystems& ms) { window_line(ms, kNearWest4, 76, 59, 45, 19, 18, 34, 35); }},
    {0x12CB88, [](MissionSystems& ms) { window_line(ms, kNearEast4, 96, 24, 30, 21, 20, 35, -1); }},
    {0x12CCB8, [](MissionSystems& ms) { timed_line(ms, 40, 0, 10799, 7, 8); }},
    {0x12CD48, [](MissionSystems& ms) { timed_line(ms, 41, 1, 1799, 9, 10); }},
    {0x12CDD8, [](MissionSystems& ms) { timed_line(ms, 42, 2, 1199, 11, 12); }},
    {0x12CE68, [](MissionSystems& ms) { timed_line(ms, 43, 3, 1199, 13, 14); }},
    {0x12CEF8, [](MissionSystems& ms) { timed_line(ms, 44, 4, 2399, 15, 16); }},
    {0x12CF88, held_out4},
    {0x12D308, guards_down},
    {0x12D398, target_down4},
    {0x12D478, loss_confirm},
};

// Release of a held group once the furthest progress passes its threshold.
void release_check(MissionSystems& ms, std::int32_t g) {
    if (g >= records(ms)) return;
    const std::int32_t l = leader(ms, g);
    // A group that is already free, has no leader or has an inactive one is left alone. The mask
    // keeps just the hold byte from the word that is read.
    if (l < 0 || !member_active(ms, g, l) || (ms.squad_word(g, squad_group::kWaiting) & 0xFF) == 0) return;
    const auto index = static_cast<std::int8_t>(ms.squad_word(g, squad_group::kRouteExtra) & 0xFF);
    // Thresholds are 2 bytes apart, so index 3 is read at 0x3A8466.
    const auto threshold = static_cast<std::int16_t>(ms.mem.read16(kThresholds4 + static_cast<std::uint32_t>(2 * index)));
    // The front must be strictly past the threshold: with a threshold of 50, a front of 50 keeps
    // the group held and 51 frees it.
    if (threshold < static_cast<std::int16_t>(ms.mem.read16(kFront4))) ms.set_squad_byte(g, squad_group::kWaiting, 0);
}

// Placement rows: routine, group, route point (the group of the row, not the one listing it).
struct Placement {
    std::uint32_t routine;
    std::int32_t group, point;
};
constexpr Placement kPlacements4[] = {
    {0x12D8C8, 20, 4}, {0x12D8E8, 21, 4}, {0x12D908, 22, 5}, {0x12D928, 23, 7}, {0x12D948, 24, 5},
    {0x12D968, 26, 4}, {0x12D988, 27, 4}, {0x12D9A8, 28, 4}, {0x12D9C8, 29, 4}, {0x12D9E8, 30, 6},
};

}  // namespace

void MissionSystems::stage4_script() {
    run_pass(*this, Pass{
                        StageTriggerTable{kStage4Table},
                        [this](std::uint32_t w) { stage4_trigger(w); },
                        [this] {
                            mem.write8(squad_ee::kAllHalted, 1);
                            put32(*this, kLineChoice4, 1);
                            stage4_groups();
                            mem.write16(kScriptStartWord, 0);
                            // Cleared after the group handlers, since a progress handler run
                            // during setup may already have raised it, and a raised front would
                            // free held groups too early.
                            mem.write16(kFront4, 0);
                            mem.write16(kFrontSpare4, 0);
                        },
                        [this] {
                            stage_kit::opening_step(
                                *this, Opening{kOpeningTimer4, [](MissionSystems& ms) { return ms.radio_request_default(1); }, {31}});
                        },
                        [this] {
                            ending_step(*this, Ending{kEndTimer4, true, nullptr, [](MissionSystems& ms) {
                                                          // The closing line depends on whether group 9's
                                                          // member 0 is still standing, since the mission can
                                                          // also be won by holding out.
                                                          if (member_active(ms, 9, 0)) return ms.radio_request_default(17) != 0;
                                                          return line(ms, 23, 22) != 0;
                                                      }});
                        },
                    });
}

void MissionSystems::stage4_groups() {
    const StageTriggerTable table{kStage4Table};
    for (std::int32_t g = 0; g < world->group_count; ++g)
        if (const std::uint32_t w = table.group_word(mem, g)) stage4_group_handler(g, w);
}

void MissionSystems::stage4_group_handler(std::int32_t g, std::uint32_t routine) {
    constexpr std::uint32_t kProgress = 0x12D808, kRelease = 0x12D8B0;
    for (std::uint32_t k = 0; k < 3; ++k) {
        // Routines lie 8 bytes apart: the progress ones serve groups 0 to 2 and the release ones
        // groups 3 to 5, so 0x12D8B8 checks group 4. The bound of 3 matters, because the next
        // step, 0x12D8C8, is already the first placement row.
        if (routine == kProgress + 8 * k) return stage4_progress(static_cast<std::int32_t>(k));
        if (routine == kRelease + 8 * k) return release_check(*this, 3 + static_cast<std::int32_t>(k));
    }
    // These two routines are accepted with nothing to do, which keeps them out of the report
    // below.
    if (routine == 0x12DA10 || routine == 0x12DA18) return;
    for (const Placement& p : kPlacements4)
        if (p.routine == routine) {
            // Acts on the row's group; g is used only in the report text.
            if (start(*this)) sim->routines.place_group_at_route_point(*sim, p.group, p.point);
            return;
        }
    char text[96];
    std::snprintf(text, sizeof text, "stage 4 group handler 0x%08X (group %d) not ported", routine, g);
    sim->report_not_ported(text, -1);
}

// Updates the shared front and this group's advance flag from the cell z of its active members.
void MissionSystems::stage4_progress(std::int32_t k) {
    if (k < 0 || k > 2) return;
    // Stays at 999 when the group has no record, no active member or a leader with behaviour 8.
    // Such a group lifts the front to 999, past any lower threshold.
    std::int16_t c = kNoFront;
    const std::int32_t l = leader(*this, k);
    const bool withdrawn = l >= 0 && member_byte(*this, k, l, squad_member::kBehaviour) == 8;
    bool far = false, past_100 = false;
    if (k < records(*this) && !withdrawn) {
        for (std::int32_t m = 0; m < kMembers; ++m) {
            if (!member_active(*this, k, m)) continue;
            const std::int16_t z = member_s16(*this, k, m, squad_member::kCellZ);
            // The rearmost member sets the group's progress: z values of 50, 80 and 65 give 50, so
            // one unit running ahead does not move the front.
            c = std::min(c, z);
        }
    }
    for (std::int32_t m = 0; m < kMembers; ++m) {
        if (!member_active(*this, k, m)) continue;
        const std::int16_t z = member_s16(*this, k, m, squad_member::kCellZ);
        far = far || z > 179;
        past_100 = past_100 || z > 100;
    }
    // The front only rises here, so a group falling back does not undo progress already made.
    if (static_cast<std::int16_t>(mem.read16(kFront4)) < c) mem.write16(kFront4, static_cast<std::uint16_t>(c));
    const std::uint32_t advance = kAdvance4 + 2 * static_cast<std::uint32_t>(k);
    // Two limits keep the flag from flickering: a member at 180 sets it, at 150 it keeps its
    // value, and it clears once no active member is above 100. A group with no active members
    // clears it as well.
    if (far)
        mem.write16(advance, 1);
    else if (!past_100)
        mem.write16(advance, 0);
    bool any = false;
    for (std::uint32_t i = 0; i < 3; ++i) any = any || mem.read16(kAdvance4 + 2 * i) != 0;
    mem.write16(kScriptStartWord, any ? 1 : 0);
}

void MissionSystems::stage4_trigger(std::uint32_t routine) {
    if (!run_handler(*this, kStage4Triggers, routine)) report(*this, "stage 4 trigger 0x%08X not ported", routine);
}

}  // namespace mr
