// Stage 3's own script: its pass (the clock starts with play), opening and ending, its triggers and
// its group handlers, which place groups on their routes at mission start and release held ones.
#include "game/machine/mission_routines.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/flow/stage_script_kit.hpp"

namespace mr {

namespace {

using namespace flow_ee;
using namespace stage_kit;

// Runs one mission's scripted events as small handlers, looked up by the routine word that the
// table at kStage3Table gives for a trigger or a group. Most trigger handlers use the start pass
// to reset their own timer or latch, then test the field, request a radio line and clear their
// trigger. Trigger flags also carry state between handlers: 30 selects the second wave's lines, 31
// holds back groups, 35 tells the win test whether the retreat was ordered, and 60 gates few_left.
// Setup has to raise 31 and 60 before the group handlers run, and zero the start word after them.
constexpr std::uint32_t kStage3Table = 0x3069C8;
constexpr std::uint32_t kOpeningTimer3 = 0x3A8414;
constexpr std::uint32_t kEndTimer3 = 0x3A8418;
constexpr std::uint32_t kRetreat3 = 0x3A83F8;       // s32, the retreat was ordered
constexpr std::uint32_t kSecondWave3 = 0x3A83FC;    // s16
constexpr std::uint32_t kCountdown3 = 0x3A8400;     // s32 frames
constexpr std::uint32_t kHoldTimer3 = 0x3A8404;     // s32 frames
constexpr std::uint32_t kBossSeen3 = 0x3A8408;      // s32 found flag
constexpr std::uint32_t kBossTimer3 = 0x3A8410;     // s32 frames
constexpr std::uint32_t kBossReleased3 = 0x3A841C;  // s32, group 24 released
constexpr std::uint32_t kPlayerCount3 = ai_boot_ee::kTargetFlags;  // read as s16 here
constexpr std::size_t kRetreatByte = 0xB5E;         // u8 of the record, cleared by the retreat
constexpr std::int32_t kBoss = 24;

// Stops at the first active player member that passes, so the test runs on active members only and
// must not rely on seeing them all. With no active member the result is false.
bool player_member_where(MissionSystems& ms, bool (*test)(MissionSystems&, std::int32_t, std::int32_t)) {
    for (std::int32_t g = 0; g < kPlayerGroups; ++g)
        for (std::int32_t m = 0; m < kMembers; ++m)
            if (member_active(ms, g, m) && test(ms, g, m)) return true;
    return false;
}

// Watches for a player member getting near group 9 or group 24, or far up the map. Clearing
// trigger 60 also opens the gate in few_left, and clearing the hold byte lets group 24 move.
void boss_area(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    bool found = false;
    for (std::int32_t i = 0; i < kPlayerGroups; ++i)
        for (std::int32_t a = 0; a < kMembers; ++a) {
            if (!member_active(ms, i, a)) continue;
            // One of the three conditions is enough, and the limits are strict: 39 from group 9
            // counts but 40 does not, 59 from group 24 counts but 60 does not, and cell z must be
            // at least 220.
            if (table_distance(ms, 9, i, a) < 40 || table_distance(ms, kBoss, i, a) < 60 ||
                member_s16(ms, i, a, squad_member::kCellZ) > 219)
                found = true;
        }
    if (!found) return;
    ms.clear_trigger(60);
    // Group 24 has a record only when there are at least 25 of them, so a smaller mission clears
    // the trigger and leaves the hold byte alone.
    if (records(ms) > kBoss) ms.set_squad_byte(kBoss, squad_group::kWaiting, 0);
}

// The comparison is strict: with d = 10, a cell distance of 9 is within and 10 is not.
bool within_cells(MissionSystems& ms, std::int32_t g, std::int32_t m, std::int32_t g2, std::int32_t m2, std::int32_t d) {
    return ms.sim->routines.squad_cell_distance(*ms.sim, member_s16(ms, g, m, squad_member::kCellX),
                                                member_s16(ms, g, m, squad_member::kCellZ),
                                                member_s16(ms, g2, m2, squad_member::kCellX),
                                                member_s16(ms, g2, m2, squad_member::kCellZ)) < d;
}

// Looks for a player group's leader within 10 cells of group 3's member 0 or of an active member
// of group 4. Groups whose leader is missing or inactive are skipped, even if their other members
// are close.
void escort_met(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    bool arrived = false;
    for (std::int32_t i = 0; i < kPlayerGroups; ++i) {
        const std::int32_t l = leader(ms, i);
        if (l < 0 || !member_active(ms, i, l)) continue;
        // Meeting group 3 already settles this leader, so the members of group 4 are not searched
        // for it.
        if (member_active(ms, 3, 0) && within_cells(ms, i, l, 3, 0, 10)) {
            arrived = true;
            continue;
        }
        for (std::int32_t m = 0; m < kMembers; ++m)
            if (member_active(ms, 4, m) && within_cells(ms, i, l, 4, m, 10)) arrived = true;
    }
    // While group 9's member 0 is active, trigger 30 needs both the meeting and an accepted line.
    // Once that member is down or has no record, the trigger is cleared without a line and without
    // a meeting, which also switches second_wave to its other pair of lines.
    if (records(ms) > 9 && member_active(ms, 9, 0)) {
        if (arrived && line_by(ms, 3, 4, 3) != 0) ms.clear_trigger(30);
    } else {
        ms.clear_trigger(30);
    }
}

// Clears trigger 31, on which release() waits before it frees groups 10, 11, 17 and 18. A refused
// radio request therefore delays those groups as well, until a later call gets the line accepted.
void deep_in(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    const bool deep = player_member_where(ms, [](MissionSystems& m, std::int32_t g, std::int32_t k) {
        const std::int16_t x = member_s16(m, g, k, squad_member::kCellX), z = member_s16(m, g, k, squad_member::kCellZ);
        // East of x 220 the z limit is lower: a member at x 230, z 140 counts, while one at x 200,
        // z 140 does not and would need z 176.
        return z > 175 || (x > 220 && z > 135);
    });
    if (deep && ms.radio_request_default(5) != 0) ms.clear_trigger(31);
}

// Decides the outcome once neither group 4 nor group 5 has an active member. The line comes first:
// while it is refused nothing else changes, so the next call tries again.
void escort_lost(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    if (ms.group_has_active(4) || ms.group_has_active(5)) return;
    if (line(ms, 8, 7) == 0) return;
    ms.clear_trigger(33);
    // Two group and member pairs: the attacker, then the unit it brought down. 0xFF as a group
    // means no unit and stays if no lost member has an attacker recorded.
    std::uint8_t units[4] = {0xFF, 0, 0xFF, 0};
    for (std::int32_t g = 4; g <= 5; ++g)
        for (std::int32_t m = 0; m < kMembers; ++m) {
            // Later finds overwrite earlier ones, so the last lost member with a known attacker is
            // reported. If members 4/1 and 5/0 both have one, the result names 5/0 and its
            // attacker.
            const std::uint8_t ag = member_byte(ms, g, m, squad_member::kLastAttackerGroup);
            if (member_active(ms, g, m) || ag == 0xFF) continue;
            units[0] = ag;
            units[1] = member_byte(ms, g, m, squad_member::kLastAttackerMember);
            units[2] = static_cast<std::uint8_t>(g);
            units[3] = static_cast<std::uint8_t>(m);
        }
    ms.set_result_units(units[0], units[1], units[2], units[3]);
    ms.mem.write8(kOutcomeDecided, 1);
}

// Decides the outcome when group 3's member 0 is no longer active, after its line is accepted.
// Here the lost unit itself goes in the first pair and the second stays 0xFF, whereas escort_lost
// puts the attacker first.
void leader_lost(MissionSystems& ms) {
    if (start(ms) || lost(ms) || member_active(ms, 3, 0)) return;
    if (line(ms, 10, 9) == 0) return;
    ms.clear_trigger(34);
    ms.set_result_units(3, 0, 0xFF, 0xFF);
    ms.result_message_open(4);
    ms.mem.write8(kOutcomeDecided, 1);
}

// Works in two steps: the loss of group 9's member 0 plus an accepted line sets the latch, and the
// latch then carries out the orders in the same call.
void retreat(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kRetreat3, 0);
        return;
    }
    if (lost(ms)) return;
    if ((records(ms) < 10 || !member_active(ms, 9, 0)) && line(ms, 21, 20) != 0) put32(ms, kRetreat3, 1);
    if (word32(ms, kRetreat3) == 0) return;
    // Behaviour 8 goes to each member slot of the groups from kFirstEnemy up, group 24 included,
    // so boss_retreats can react to this order too.
    for (std::int32_t g = kFirstEnemy; g < ms.world->group_count; ++g) {
        for (std::int32_t m = 0; m < kMembers; ++m)
            ms.set_squad_byte(g, static_cast<std::uint32_t>(m * SquadAiRecord::kMemberSize + squad_member::kBehaviour), 8);
        ms.set_squad_byte(g, kRetreatByte, 0);
        ms.set_squad_byte(g, squad_group::kFlag2000Off, 0);
    }
    // Clearing 35 marks the retreat as ordered: stage3_win then accepts its second way to win, and
    // boss_gone returns early. The others stop the countdown (41) and the boss's closing, in-range
    // and attacked lines (51 to 53), which no longer fit a withdrawing enemy.
    for (const std::int32_t n : {35, 51, 52, 53, 41}) ms.clear_trigger(n);
    ms.or_bonus_bits(0x0F);
}

void second_wave(MissionSystems& ms) {
    if (start(ms)) {
        ms.mem.write16(kSecondWave3, 0);
        return;
    }
    if (lost(ms)) return;
    // The pair depends on whether escort_met has cleared trigger 30 yet: 27 and 26 while it is
    // set, 25 and 24 afterwards. Trigger 41, which countdown clears when it is done, is set only
    // after one is accepted.
    const std::int32_t accepted = flag(ms, 30) ? line(ms, 27, 26) : line(ms, 25, 24);
    if (accepted == 0) return;
    ms.clear_trigger(40);
    ms.set_trigger(41);
}

void countdown(MissionSystems& ms) {
    if (start(ms)) {
        // Integer division makes the extra time go up in whole steps of 60 frames: a random value
        // of 10 gives 10 / 4 = 2, so the countdown starts at 3600 + 120 = 3720.
        put32(ms, kCountdown3, 3600 + 60 * (ms.sim->routines.squad_random7(*ms.sim) / 4));
        return;
    }
    if (lost(ms)) return;
    put32(ms, kCountdown3, word32(ms, kCountdown3) - static_cast<std::int32_t>(ms.world->frame_delta));
    // The count is signed and may fall below zero while the line is refused, so the test is for
    // zero or less and the request is repeated until it is accepted.
    if (word32(ms, kCountdown3) <= 0 && line(ms, 23, 22) != 0) ms.clear_trigger(41);
}

// Needs group 6 to have an active member while groups 10 and 16 have none. An accepted line hands
// over from trigger 45 to 46, the one base_held clears, and turns on the group 10 byte that
// group10 had zeroed at the start.
void base_clear(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    if (!(records(ms) >= 7 && ms.group_has_active(6)) || ms.group_has_active(10) || ms.group_has_active(16)) return;
    if (line_by(ms, static_cast<std::uint16_t>(selected_squad(ms)), 12, 11) == 0) return;
    ms.clear_trigger(45);
    ms.set_trigger(46);
    if (records(ms) >= 11) ms.set_squad_byte(10, squad_group::kFlag2000Off, 1);
}

void base_held(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kHoldTimer3, 0);
        return;
    }
    if (lost(ms)) return;
    // The timer pauses while group 6 has no active member and is not reset, so separate stretches
    // add up towards 1800.
    if (records(ms) > 6 && ms.group_has_active(6)) count_up(ms, kHoldTimer3);
    if (word32(ms, kHoldTimer3) >= 1800 && line_by(ms, static_cast<std::uint16_t>(selected_squad(ms)), 14, 13) != 0)
        ms.clear_trigger(46);
}

void few_left(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    // Despite the name, a low count is what holds the line back. It may go out when the count is
    // 21 or more, or at any count once boss_area has cleared trigger 60.
    if (static_cast<std::int16_t>(ms.mem.read16(kPlayerCount3)) <= 20 && flag(ms, 60)) return;
    if (line(ms, 29, 28) != 0) ms.clear_trigger(36);
}

// The boss's lines: each says its line once (accepted or not) and clears its trigger.
void boss_line(MissionSystems& ms, std::int32_t n, std::int32_t trigger) {
    ms.radio_request_default(n);
    ms.clear_trigger(trigger);
}

void boss_targets(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kBossSeen3, 0);
        return;
    }
    if (lost(ms)) return;
    // A target group below 3 is a player group; 0xFF, meaning no target, fails the test. Without a
    // record for group 24 the latch is set at once, and checking that first keeps the member read
    // within the records.
    if (records(ms) <= kBoss || member_byte(ms, kBoss, 0, squad_member::kTargetGroup) < 3) put32(ms, kBossSeen3, 1);
    if (word32(ms, kBossSeen3) != 0) boss_line(ms, 32, 50);
}

void boss_closing(MissionSystems& ms) {
    if (start(ms) || lost(ms) || records(ms) <= kBoss || !has_target(ms, kBoss, 0)) return;
    const std::int16_t d = table_distance(ms, kBoss, member_byte(ms, kBoss, 0, squad_member::kTargetGroup),
                                          member_byte(ms, kBoss, 0, squad_member::kTargetMember));
    // Both ends count: 26 and 39 send the line, while 25 and 40 leave trigger 51 set for a later
    // call.
    if (d >= 26 && d <= 39) boss_line(ms, 33, 51);
}

void boss_in_range(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    // Looks at member 0 alone; an enemy in range of the group's other members does not send the
    // line.
    if (member_byte(ms, kBoss, 0, squad_member::kEnemyInRange) != 0) boss_line(ms, 34, 52);
}

void boss_attacked(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    // 0xFF in the attacker group byte stands for no attacker, so any other value means member 0 is
    // under attack.
    if (member_byte(ms, kBoss, 0, squad_member::kAttackerGroup) != 0xFF) boss_line(ms, 35, 53);
}

// Fires once the boss's target is still active and at most 7 away. The line goes through the
// selected squad, and its result is ignored, so trigger 54 is cleared even when the request is
// refused.
void boss_close(MissionSystems& ms) {
    if (start(ms) || lost(ms) || !has_target(ms, kBoss, 0)) return;
    const std::uint8_t tg = member_byte(ms, kBoss, 0, squad_member::kTargetGroup);
    const std::uint8_t tm = member_byte(ms, kBoss, 0, squad_member::kTargetMember);
    if (!member_active(ms, tg, tm) || table_distance(ms, kBoss, tg, tm) > 7) return;
    ms.radio_request_line(static_cast<std::uint16_t>(selected_squad(ms)), 36);
    ms.clear_trigger(54);
}

void boss_retreats(MissionSystems& ms) {
    if (start(ms) || lost(ms) || records(ms) <= kBoss) return;
    // Behaviour 8 is the withdrawal order, given by retreat or by boss_group. The HP test leaves a
    // boss at zero HP to boss_down.
    if (member_byte(ms, kBoss, 0, squad_member::kHp) != 0 && member_byte(ms, kBoss, 0, squad_member::kBehaviour) == 8)
        boss_line(ms, 37, 55);
}

void boss_down(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    // With 24 records or fewer there is no HP to read, and the handler goes on as it does at zero
    // HP.
    if (records(ms) > kBoss && member_byte(ms, kBoss, 0, squad_member::kHp) != 0) return;
    boss_line(ms, 38, 56);
    ms.or_bonus_bits(0xF0);
}

void boss_gone(MissionSystems& ms) {
    if (start(ms)) {
        put32(ms, kBossTimer3, 0);
        return;
    }
    // The timer runs only while trigger 35 is still set, that is before the retreat, and while
    // group 24 has a record but no active member.
    if (lost(ms) || !flag(ms, 35) || records(ms) <= kBoss || ms.group_has_active(kBoss)) return;
    // The count passes at 120. If the line is refused the timer stays above the limit, so each
    // later call asks again, and the bonus bits wait for the accepted line.
    if (count_up(ms, kBossTimer3) > 119 &&
        ms.radio_request_line(static_cast<std::uint16_t>(selected_squad(ms)), 39) != 0) {
        ms.clear_trigger(57);
        ms.or_bonus_bits(0x300);
    }
}

// Wins when no enemy is active or, after the retreat has cleared trigger 35, when an enemy group
// has ended its way at route point 0.
void stage3_win(MissionSystems& ms) {
    if (start(ms) || lost(ms)) return;
    bool won_now = !enemy_active(ms);
    if (!won_now && !flag(ms, 35)) {
        const auto& points = ms.world->current_route_point;
        for (std::int32_t g = kFirstEnemy; g < ms.world->group_count && !won_now; ++g) {
            // Groups without an entry in the route point list are skipped, which also keeps the
            // index in bounds.
            if (static_cast<std::size_t>(g) >= points.size() || points[static_cast<std::size_t>(g)] != 0) continue;
            bool inactive = false;
            for (std::int32_t m = 0; m < kMembers; ++m)
                inactive = inactive || ms.member_status(g, m) == squad_member::kStatusLost;
            // One group is enough: it must stand at point 0, have at least one member with the
            // lost status and none still active. Enemies elsewhere may still be active at that
            // moment.
            won_now = inactive && !ms.group_has_active(g);
        }
    }
    if (!won_now) return;
    ms.mem.write16(kScriptPhase, static_cast<std::uint16_t>(kPhaseEnd));
    set_cleared_step(ms);
    for (const std::int32_t n : {4, 3, 1, 0, 2}) ms.clear_trigger(n);
    ms.mem.write8(kObjectiveDone, 1);
}

// Keys are the routine words that stage3_trigger receives. A word without a row ends in the "not
// ported" report, so a new trigger needs an entry here.
constexpr Handler kStage3Triggers[] = {
    {0x12AD68, boss_area},
    {0x12AE98, escort_met},
    {0x12B070, deep_in},
    {0x12B150, escort_lost},
    {0x12B280, leader_lost},
    {0x12B310, retreat},
    {0x12B448, second_wave},
    {0x12B4F8, countdown},
    {0x12B5B0, base_clear},
    {0x12B6C8, base_held},
    {0x12B798, few_left},
    {0x12B820, boss_targets},
    {0x12B890, boss_closing},
    {0x12B910, boss_in_range},
    {0x12B968, boss_attacked},
    {0x12B9C0, boss_close},
    {0x12BA60, boss_retreats},
    {0x12BAC8, boss_down},
    {0x12BB30, boss_gone},
    {0x12BF78, stage3_win},
    {0x12C1B0, loss_confirm},
};

// Releasing group g: unless trigger 31 is set, its hold byte is cleared.
void release(MissionSystems& ms, std::int32_t g) {
    if (!flag(ms, 31)) ms.set_squad_byte(g, squad_group::kWaiting, 0);
}

void place_at_start(MissionSystems& ms, std::int32_t g, std::int32_t point) {
    if (start(ms)) ms.sim->routines.place_group_at_route_point(*ms.sim, g, point);
}

// Group 4 stays held as long as group 16 has an active leader. A missing record, no leader or an
// inactive one all count as group 16 being out of the way.
void group4_release(MissionSystems& ms) {
    if (records(ms) <= 4) return;
    const std::int32_t l = leader(ms, 16);
    if (records(ms) <= 16 || l < 0 || !member_active(ms, 16, l)) ms.set_squad_byte(4, squad_group::kWaiting, 0);
}

// The start pass frees group 10 directly, so unlike groups 11, 17 and 18 it does not depend on
// trigger 31 for its first release.
void group10(MissionSystems& ms) {
    if (start(ms)) {
        ms.sim->routines.place_group_at_route_point(*ms.sim, 10, 3);
        if (records(ms) > 10) {
            ms.set_squad_byte(10, squad_group::kFlag2000Off, 0);
            ms.set_squad_byte(10, squad_group::kWaiting, 0);
        }
    }
    release(ms, 10);
}

// Group 24 (the boss): once group 9's leader is down and the boss stands at route point 0, it
// engages a player target within its reach and otherwise withdraws (members' byte 8); its route
// point is then held at 0. A mission with 24 groups or fewer has no boss: nothing happens.
void boss_group(MissionSystems& ms) {
    auto& points = ms.world->current_route_point;
    if (points.size() <= static_cast<std::size_t>(kBoss)) return;
    if (!(records(ms) > 9 && member_active(ms, 9, 0))) {
        if (points[kBoss] != 0) {
            ms.set_group24_members_byte(8);
        } else {
            // Latches the first time the boss is found at point 0 with group 9's member 0 gone.
            // From then on the last line of this function pins the route point on each call.
            put32(ms, kBossReleased3, 1);
            const std::int32_t l = leader(ms, kBoss);
            std::uint8_t tg = 0, tm = 0;
            if (records(ms) > kBoss && l >= 0) {
                tg = member_byte(ms, kBoss, l, squad_member::kTargetGroup);
                tm = member_byte(ms, kBoss, l, squad_member::kTargetMember);
            }
            // Without a leader, member 0 stands in so that the offsets below stay valid; the
            // target is then group 0, member 0, as set above.
            const std::int32_t lm = l < 0 ? 0 : l;
            // Groups 0 to 6 go on to the range test; 7 and up, and 0xFF for no target, withdraw.
            // The distance slot takes 8 bytes per group and 2 per member, so target 2/1 is read at
            // kDistance + 18, and it must be strictly below the range.
            if (tg == 0xFF || tg > 6) {
                ms.set_group24_members_byte(8);
            } else if (member_s16(ms, kBoss, lm, squad_member::kDistance + 8u * tg + 2u * tm) <
                       member_s16(ms, kBoss, lm, squad_member::kRange)) {
                const auto job = [](std::int32_t m) {
                    return static_cast<std::uint32_t>(m * SquadAiRecord::kMemberSize);
                };
                ms.set_squad_byte(kBoss, job(0) + squad_member::kBehaviour, 1);
                // Only members in job state 5 are put back to 0; the others keep the job they are
                // on while the behaviour changes to 1.
                for (std::int32_t m = 0; m < kMembers; ++m)
                    if (member_byte(ms, kBoss, m, squad_member::kJobState) == 5)
                        ms.set_squad_byte(kBoss, job(m) + squad_member::kJobState, 0);
                ms.set_squad_byte(kBoss, job(1) + squad_member::kBehaviour, 1);
                ms.set_squad_byte(kBoss, job(2) + squad_member::kBehaviour, 1);
            } else {
                ms.set_group24_members_byte(8);
            }
        }
    }
    if (word32(ms, kBossReleased3) != 0) points[kBoss] = 0;
}

// The lambdas fix the group and route point, because the handler gets just the routine word and
// not the group whose table entry led to it.
constexpr Handler kStage3Groups[] = {
    {0x12C358, group4_release},
    {0x12C390, group10},
    {0x12C3E0, [](MissionSystems& ms) { release(ms, 11); }},
    {0x12C408, [](MissionSystems& ms) { release(ms, 17); }},
    {0x12C430, [](MissionSystems& ms) { release(ms, 18); }},
    {0x12C458, [](MissionSystems& ms) { place_at_start(ms, 12, 2); }},
    {0x12C478, [](MissionSystems& ms) { place_at_start(ms, 13, 3); }},
    {0x12C498, [](MissionSystems& ms) { place_at_start(ms, 14, 1); }},
    {0x12C4B8, [](MissionSystems& ms) { place_at_start(ms, 15, 1); }},
    {0x12C4D8, [](MissionSystems& ms) { place_at_start(ms, 22, 2); }},
    {0x12C4F8, [](MissionSystems& ms) { place_at_start(ms, 23, 1); }},
    {0x12C518, boss_group},
};

}  // namespace

void MissionSystems::stage3_script() {
    run_pass(*this, Pass{
                        StageTriggerTable{kStage3Table},
                        [this](std::uint32_t w) { stage3_trigger(w); },
                        [this] {
                            // Both triggers must be up before stage3_groups: release() tests 31,
                            // and with it clear the held groups would be let go during setup.
                            mem.write8(kTriggers + 31, 1);
                            mem.write8(kTriggers + 60, 1);
                            mem.write8(squad_ee::kAllHalted, 1);
                            stage3_groups();
                            // Zeroed last, since the group handlers place their groups only in the
                            // start pass.
                            mem.write16(kScriptStartWord, 0);
                        },
                        [this] {
                            // Triggers 41 and 46 are left out of this list because second_wave and
                            // base_clear set them later.
                            Opening o{kOpeningTimer3, [](MissionSystems& ms) { return line(ms, 2, 1); },
                                      {30, 31, 33, 34, 35, 36, 45, 50, 51, 52, 53, 54, 55, 56, 57, 60}};
                            o.third_line = [](MissionSystems& ms) { return line(ms, 41, 40); };
                            o.clock_wait = 120;
                            stage_kit::opening_step(*this, o);
                        },
                        [this] {
                            ending_step(*this, Ending{kEndTimer3, true, nullptr,
                                                      [](MissionSystems& ms) { return line(ms, 31, 30) != 0; }});
                        },
                    });
}

void MissionSystems::stage3_groups() {
    const StageTriggerTable table{kStage3Table};
    for (std::int32_t g = 0; g < world->group_count; ++g)
        if (const std::uint32_t w = table.group_word(mem, g)) stage3_group_handler(w);
}

void MissionSystems::stage3_group_handler(std::uint32_t routine) {
    if (!run_handler(*this, kStage3Groups, routine)) report(*this, "stage 3 group handler 0x%08X not ported", routine);
}

void MissionSystems::stage3_trigger(std::uint32_t routine) {
    if (!run_handler(*this, kStage3Triggers, routine)) report(*this, "stage 3 trigger 0x%08X not ported", routine);
}

}  // namespace mr
