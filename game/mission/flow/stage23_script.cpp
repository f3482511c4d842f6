// Stage 0x17's own script: its pass with the time limit drawn at start, its opening and ending,
// its triggers (three recurring forms: a group's leader attacked, a player squad approaching a
// group, a group down) and its two group handlers, which stage 0x42 runs too.
#include "game/audio/ee_sound.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/stage_script_kit.hpp"

#include <algorithm>

namespace mr {

namespace {

using namespace flow_ee;
using namespace stage_kit;

constexpr std::uint32_t kStage23Table = 0x3065F8;
constexpr std::uint32_t kEndTimer23 = 0x3A83F0;
constexpr std::uint32_t kGroupHp23 = 0x3A83B8;       // u8 x 3: member 0 of groups 9, 10, 11 at start
constexpr std::uint32_t kLeaderAttacked23 = 0x3A83BB;  // u8, group 8's leader was attacked
constexpr std::uint32_t kArrived23 = 0x3A83BE;         // s16
constexpr std::uint32_t kArrivedBy23 = 0x3A83C0;       // s16
constexpr std::uint32_t kNearGroup9 = 0x3A83E8;        // s32
constexpr std::uint32_t kNoAlarmTimer23 = 0x3A83EC;    // s32 frames
constexpr std::uint32_t kKillCount23 = 0x3A83F4;       // s8
constexpr std::uint32_t kKillPending23 = flow_ee::kStage23KillPending;
constexpr std::uint32_t kGroupBytes23 = flow_ee::kStage23GroupBytes;
constexpr std::uint32_t kGroupByte23 = 0x3A83F5;       // u8
constexpr std::uint32_t kKillStreams23 = 0x399D38;     // s16 stream number per kill
constexpr std::int32_t kLeaderLineDelay = 120;         // frames

// One row per watched group. The timer and speaker fields are addresses in game memory, not
// values, while a and b are the two line numbers handed to the line request.
struct LeaderAttacked {
    std::int32_t trigger, group;
    std::uint32_t timer, speaker;  // speaker 0: the selected squad speaks
    std::int32_t a, b;
    std::uint32_t bonus;
};

// One row per approached group. The flag field is the address of a latch that keeps the approach
// known until the line is accepted, and next is the trigger that takes over from this one.
struct Approach {
    std::int32_t trigger, group;
    std::uint32_t flag, speaker;  // speaker 0: none kept
    std::int32_t a, b, next;
};

struct GroupDown {
    std::int32_t trigger, group, line;
};

// True as soon as one active player member is strictly closer to group g than the limit; with a
// limit of 80, a distance of 79 counts and 80 does not.
bool player_near(MissionSystems& ms, std::int32_t g, std::int32_t limit) {
    for (std::int32_t j = 0; j < kPlayerGroups; ++j)
        for (std::int32_t k = 0; k < kMembers; ++k)
            if (ms.member_status(j, k) == squad_member::kStatusActive && table_distance(ms, g, j, k) < limit) return true;
    return false;
}

// Asks for a line once a leader in groups 0 to 6 has kept its aim on member 0 of the watched group
// for long enough. Bonus bits are tied to that delay, not to the line being accepted.
void leader_attacked(MissionSystems& ms, const LeaderAttacked& h) {
    std::int32_t match = -1;
    if (!start(ms)) {
        for (std::int32_t g = 0; g < 7; ++g) {
            const std::int32_t l = leader(ms, g);
            if (l < 0) continue;  // no leader
            // There is no early exit, so when several leaders aim at the same target the highest
            // group number is kept.
            if (member_active(ms, g, l) && member_byte(ms, g, l, squad_member::kAimGroup) == h.group &&
                member_byte(ms, g, l, squad_member::kAimMember) == 0)
                match = g;
        }
    }
    // Covers both the start pass, where the search is skipped, and a pass on which no leader aims
    // at the target. Zeroing the timer here means the delay must be reached without a break in the
    // aiming.
    if (match < 0) {
        put32(ms, h.timer, 0);
        return;
    }
    // Stored on each pass with a match, before the delay is up, so the speaker is the group aiming
    // now and not the one that began.
    if (h.speaker != 0) ms.mem.write16(h.speaker, static_cast<std::uint16_t>(match));
    // A count of 119 still waits and 120 goes on.
    if (count_up(ms, h.timer) < kLeaderLineDelay) return;
    const std::int32_t accepted = h.speaker != 0 ? line_by(ms, ms.mem.read16(h.speaker), h.a, h.b) : line(ms, h.a, h.b);
    // A refused line leaves the trigger set, so the request is repeated while the aiming lasts.
    if (accepted != 0) ms.clear_trigger(h.trigger);
    ms.or_bonus_bits(h.bonus);
    // Only the row for group 8 uses trigger 40. The byte later decides between a cleared and a
    // failed ending in case 0x129EB8, and it is set even if the line was refused.
    if (h.trigger == 40) ms.mem.write8(kLeaderAttacked23, 1);
}

// Latches the first approach in the row's flag, then keeps asking for the line until it is
// accepted, and only then hands over to the next trigger. The squad may have moved away again by
// that time.
void approach(MissionSystems& ms, const Approach& h) {
    if (start(ms)) {
        ms.mem.write16(h.flag, 0);
        return;
    }
    // Rows with a speaker address recall the squad from an earlier pass. Rows without one fall
    // back to squad 0 when nobody is in range on the pass that gets the line through.
    std::uint16_t speaker = h.speaker != 0 ? ms.mem.read16(h.speaker) : 0;
    for (std::int32_t j = 0; j < kPlayerGroups; ++j) {
        // The reach differs per squad: a detection range of 30 gives 40 here, so a member at
        // distance 39 counts and one at 40 does not.
        const std::int32_t range = ms.sim->routines.squad_detection_range(*ms.sim, j) + 10;
        for (std::int32_t k = 0; k < kMembers; ++k) {
            if (ms.member_status(j, k) != squad_member::kStatusActive || table_distance(ms, h.group, j, k) >= range) continue;
            ms.mem.write16(h.flag, 1);
            if (h.speaker != 0) ms.mem.write16(h.speaker, static_cast<std::uint16_t>(j));
            speaker = static_cast<std::uint16_t>(j);
            // Leaves the member loop only. Later squads are still tested, so the highest squad in
            // range ends up as the speaker.
            break;
        }
    }
    if (ms.mem.read16(h.flag) == 0) return;
    if (line_by(ms, speaker, h.a, h.b) != 0) {
        ms.clear_trigger(h.trigger);
        ms.set_trigger(h.next);
    }
}

// Announces the loss of a group once member 0 has no hit points left; a group number at or past
// the record count also counts as down. The radio request must be accepted before the trigger is
// cleared and the behaviour byte changed, so all of it waits for a free radio.
void group_down(MissionSystems& ms, const GroupDown& h) {
    if (start(ms)) return;
    if (h.group < records(ms) && member_byte(ms, h.group, 0, squad_member::kHp) != 0) return;
    if (ms.radio_request_default(h.line) == 0) return;
    ms.clear_trigger(h.trigger);
    // Group 9 is left out of the behaviour change; groups 10 and 11 are set to 8.
    if (h.group != 9) ms.set_squad_byte(h.group, squad_member::kBehaviour, 8);
}

constexpr LeaderAttacked kLeaderForms[] = {
    {40, 8, 0x3A83C4, 0, 4, 3, 15},
    {41, 9, 0x3A83D0, 0x3A83D4, 16, 15, 48},
    {42, 10, 0x3A83D8, 0x3A83DC, 20, 19, 192},
    {43, 11, 0x3A83E0, 0x3A83E4, 24, 23, 768},
};
// Entry i belongs to row i of the form table above it, so the two arrays must keep the same order
// and length. The same holds for the two pairs that follow.
constexpr std::uint32_t kLeaderRoutines[] = {0x129670, 0x1298D8, 0x129B48, 0x129DB8};
constexpr Approach kApproachForms[] = {
    {31, 9, 0x3A83C8, 0x3A83CC, 14, 13, 41},
    {32, 10, 0x3A83D6, 0, 18, 17, 42},
    {33, 11, 0x3A83DE, 0, 22, 21, 43},
};
constexpr std::uint32_t kApproachRoutines[] = {0x129770, 0x1299D8, 0x129C48};
constexpr GroupDown kDownForms[] = {{52, 9, 36}, {53, 10, 37}, {54, 11, 38}};
constexpr std::uint32_t kDownRoutines[] = {0x12A180, 0x12A1C8, 0x12A220};

}  // namespace

void MissionSystems::stage23_script() {
    run_pass(*this, Pass{
                        StageTriggerTable{kStage23Table},
                        [this](std::uint32_t w) { stage23_trigger(w); },
                        [this] {
                            mem.write8(squad_ee::kAllHalted, 1);
                            stage23_groups();
                            const std::int32_t s = sim->routines.squad_random_sum(*sim);
                            const std::int32_t r = sim->routines.squad_random7(*sim);
                            // Subtracting r / 60 and then adding r leaves just the remainder of r,
                            // so the result is (max(s - 7, 0) + 5) * 60 + r % 60. With s = 10 and
                            // r = 90 that is (3 - 1 + 5) * 60 + 90 = 510. A sum of 7 or less gives
                            // the lowest base, 300.
                            set_time_limit((std::max(s - 7, 0) - r / 60 + 5) * 60 + r);
                            for (std::int32_t i = 0; i < 3; ++i)
                                mem.write8(kGroupHp23 + static_cast<std::uint32_t>(i),
                                           member_byte(*this, 9 + i, 0, squad_member::kHp));
                            mem.write8(kLeaderAttacked23, 0);
                            mem.write16(kScriptStartWord, 0);
                        },
                        [this] {
                            stage_kit::opening_step(
                                *this, Opening{0, [](MissionSystems& ms) { return ms.radio_request_default(1); },
                                               {30, 31, 32, 33, 50, 51, 52, 53, 54, 60}, false, true});
                        },
                        [this] {
                            ending_step(*this,
                                        Ending{kEndTimer23, false,
                                               [](MissionSystems& ms) {
                                                   // The second number is the one before the first,
                                                   // giving 32 and 31 when the lost-groups byte is
                                                   // non-zero, else 30 and 29.
                                                   const std::int32_t l = ms.mem.read8(kGroupsLost) != 0 ? 32 : 30;
                                                   return line(ms, l, l - 1) != 0;
                                               },
                                               [](MissionSystems& ms) {
                                                   // A flag from 40 to 43 that is still set marks a
                                                   // leader trigger whose line was never accepted. Only
                                                   // with all four clear is the epilogue argument set.
                                                   if (flag(ms, 40) || flag(ms, 41) || flag(ms, 42) || flag(ms, 43))
                                                       return line(ms, 26, 25) != 0;
                                                   ms.mem.write8(kEpilogueArgument, 1);
                                                   return line(ms, 28, 27) != 0;
                                               }});
                        },
                    });
}

void MissionSystems::stage23_groups() {
    const StageTriggerTable table{kStage23Table};
    for (std::int32_t g = 0; g < world->group_count; ++g)
        if (const std::uint32_t w = table.group_word(mem, g)) stage23_group_handler(w);
}

void MissionSystems::stage23_group_handler(std::uint32_t routine) {
    const bool st = start(*this);
    switch (routine) {
        case 0x12A9D0:
            if (st) {
                mem.write8(kKillCount23, 0);
                // One byte for each of nine player members, at 3 * group + member, so member 1 of
                // squad 2 is byte 7. The value 1 means this member's loss has not been counted
                // yet.
                for (std::uint32_t i = 0; i < 9; ++i) mem.write8(kKillPending23 + i, 1);
                return;
            }
            for (std::int32_t g = 0; g < kPlayerGroups; ++g) {
                for (std::int32_t m = 0; m < kMembers; ++m) {
                    const std::uint32_t pending = kKillPending23 + static_cast<std::uint32_t>(3 * g + m);
                    if (member_status(g, m) == squad_member::kStatusActive) continue;
                    // Counts only members last attacked by group 9, and each of them once, because
                    // the pending byte is cleared below.
                    if (member_byte(*this, g, m, squad_member::kLastAttackerGroup) != 9 || mem.read8(pending) == 0) continue;
                    // The old count serves as the index into the stream table: the first loss
                    // plays entry 0, and c = 2 reads the s16 at 0x399D3C. The count goes up in
                    // every mission mode, the sound is limited to mode 5.
                    const auto c = static_cast<std::int8_t>(mem.read8(kKillCount23));
                    mem.write8(kKillCount23, static_cast<std::uint8_t>(c + 1));
                    if (sim->mission_mode == 5)
                        sound_stream_start(*sim, static_cast<std::int16_t>(mem.read16(kKillStreams23 + 2 * static_cast<std::int32_t>(c))), 0);
                    mem.write8(pending, 0);
                }
            }
            return;
        case 0x12ABA0:
            if (!st) return;
            for (std::uint32_t i = 0; i < 16; ++i) mem.write8(kGroupBytes23 + i, 1);
            mem.write8(kGroupByte23, 0);
            return;
        default:
            report(*this, "stage 0x17 group handler 0x%08X not ported", routine);
            return;
    }
}

// The three recurring forms are looked up first and return at once, since they test the start pass
// themselves. Routines found in none of the tables reach the switch.
void MissionSystems::stage23_trigger(std::uint32_t routine) {
    for (std::size_t i = 0; i < std::size(kLeaderRoutines); ++i)
        if (routine == kLeaderRoutines[i]) return leader_attacked(*this, kLeaderForms[i]);
    for (std::size_t i = 0; i < std::size(kApproachRoutines); ++i)
        if (routine == kApproachRoutines[i]) return approach(*this, kApproachForms[i]);
    for (std::size_t i = 0; i < std::size(kDownRoutines); ++i)
        if (routine == kDownRoutines[i]) return group_down(*this, kDownForms[i]);
    const bool st = start(*this);
    const bool decided = lost(*this) || won(*this);
    switch (routine) {
        case 0x129538:
            if (st) {
                mem.write16(kArrived23, 0);
                return;
            }
            for (std::int32_t j = 0; j < kPlayerGroups; ++j) {
                bool found = false;
                for (std::int32_t k = 0; k < kMembers && !found; ++k) {
                    if (member_status(j, k) != squad_member::kStatusActive) continue;
                    // Measures from the member's cell to the fixed cell 39, 118. The first squad
                    // with an active member closer than 30 is stored, and the search ends there.
                    const std::int32_t d = sim->routines.squad_cell_distance(*sim, member_s16(*this, j, k, squad_member::kCellX),
                                                               member_s16(*this, j, k, squad_member::kCellZ), 39, 118);
                    found = d < 30;
                }
                if (found) {
                    mem.write16(kArrived23, 1);
                    mem.write16(kArrivedBy23, static_cast<std::uint16_t>(j));
                    break;
                }
            }
            // The arrival flag stays set, so a refused line is tried again even if the squad has
            // left. Acceptance swaps trigger 30 for 40, which starts the watch on group 8's
            // leader.
            if (mem.read16(kArrived23) != 0 && radio_request_line(mem.read16(kArrivedBy23), 2) != 0) {
                clear_trigger(30);
                set_trigger(40);
            }
            return;
        case 0x129EB8:
            if (st || decided) return;
            // Reaching the end phase counts as cleared only if the attack on group 8's leader was
            // registered before; otherwise the outcome is marked decided without the objective.
            if (mem.read8(kLeaderAttacked23) != 0) {
                set_cleared_step(*this);
                mem.write8(kObjectiveDone, 1);
            } else {
                mem.write16(kSubStep, 0);
                mem.write8(kOutcomeDecided, 1);
            }
            mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
            clear_standing(*this);
            return;
        case 0x129F68:
            if (st) return;
            // One of three things is enough: a player member closer than 80 to group 8, a target
            // held by its member 0 (0xFF means none), or fewer than nine records.
            if (player_near(*this, 8, 80) || member_byte(*this, 8, 0, squad_member::kTargetGroup) != 0xFF ||
                records(*this) < 9) {
                // The current slot is filled with the default speaker before the request that
                // follows.
                mem.write16(msgee::kCurrentSlot, mem.read16(kDefaultSpeaker));
                if (radio_request(mem.read32(kVoiceVariant) == 0 ? 34 : 33, 1) != 0) clear_trigger(50);
                // Groups 11 and 10 stop waiting even when the radio refused the line; only the
                // trigger depends on acceptance.
                set_squad_byte(11, squad_group::kWaiting, 0);
                set_squad_byte(10, squad_group::kWaiting, 0);
            }
            return;
        case 0x12A088:
            if (st) {
                put32(*this, kNearGroup9, 0);
                return;
            }
            // Nearness is latched only while group 9 is still waiting, and the low byte of the
            // word holds that state.
            if ((squad_word(9, squad_group::kWaiting) & 0xFF) != 0 && player_near(*this, 9, 50)) put32(*this, kNearGroup9, 1);
            // Holds back while nobody has come near, group 10 exists and its member 0 has no
            // attacker. A missing group 10 or an attack on it therefore also lets the line
            // through.
            if (word32(*this, kNearGroup9) == 0 && records(*this) > 10 &&
                member_byte(*this, 10, 0, squad_member::kAttackerGroup) == 0xFF)
                return;
            if (radio_request_default(35) != 0) {
                // Unlike the case above, group 9 is released only after the line has been
                // accepted.
                clear_trigger(51);
                set_squad_byte(9, squad_group::kWaiting, 0);
            }
            return;
        case 0x12A280:
            if (st) {
                put32(*this, kNoAlarmTimer23, 0);
                return;
            }
            if (decided) return;
            // Arrival turns flag 30 into flag 40, and the accepted leader line clears 40, so both
            // are clear once that chain has ended. The timer must then reach 120 before time is
            // declared up and the clock stopped; either flag being set starts it from zero again.
            if (!flag(*this, 30) && !flag(*this, 40)) {
                if (count_up(*this, kNoAlarmTimer23) >= 120) {
                    set_trigger(kFlagTimeUp);
                    stop_clock();
                    clear_trigger(60);
                }
            } else {
                put32(*this, kNoAlarmTimer23, 0);
            }
            return;
        case 0x12A750:
            // Wins when no enemy is active, provided the stage has not been decided yet.
            if (st || decided || enemy_active(*this)) return;
            set_trigger(kFlagWon);
            for (const std::int32_t n : {4, 3, 1, 0, 2}) clear_trigger(n);
            mem.write8(kObjectiveDone, 1);
            return;
        case 0x12A838:
            loss_confirm(*this);
            return;
        default:
            report(*this, "stage 0x17 trigger 0x%08X not ported", routine);
            return;
    }
}

}  // namespace mr
