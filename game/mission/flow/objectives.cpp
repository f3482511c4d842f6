// Objectives and the sequences around play: the objective check judges the mission's objective
// type every frame from the squad-AI state of the groups, the player-squads check notices when no
// able player squad is left, and the opening and end sequences step the mission from its first
// radio line into play and from the outcome to the banner hand-over.
//
// Groups 0..2 are the player's, 3..6 escorts, 8 and above the enemy; member m of group g is unit
// 3g + m, its state the m-th member block of the group's SquadAiRecord.
#include "game/machine/simulation.hpp"
#include "game/frontend/campaign.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/flow/mission_systems.hpp"

#include <algorithm>

namespace mr {

namespace {

using namespace flow_ee;

// Fields of a member block.
constexpr std::uint32_t kObjMemberAttackerGroup = 0x289;  // u8, 0xFF none
// Has a meaning only while the attacker group byte is not 0xFF; the scans below use it under that
// condition.
constexpr std::uint32_t kObjMemberAttackerMember = 0x28A;
constexpr std::uint32_t kObjMemberSpotted = 0x2B4;  // u8 per player group; 2: spotted
constexpr std::uint32_t kObjMemberStatus = 0x2BE;   // 0 empty, 1 inactive, 2 active
constexpr std::uint32_t kObjMemberByte = 0x2C9;     // s8, indexes the able-groups table
// Lies in the record itself and not in a member block, so it is read without squad_member_offset.
constexpr std::uint32_t kObjGroupLeader = 0xB53;    // s8 of the record
constexpr std::uint8_t kObjActive = 2;
constexpr std::uint8_t kObjInactive = 1;
constexpr std::uint8_t kObjNone = 0xFF;
constexpr std::int32_t kObjMembers = 3;
constexpr std::int32_t kObjFirstEnemy = 8;
constexpr std::int32_t kObjFirstEscort = 3;
// One past the last escort group, for half-open loops over groups 3 to 6.
constexpr std::int32_t kObjEscortEnd = 7;
constexpr std::int32_t kObjPlayerGroups = 3;
constexpr std::uint32_t kObjVictoryBits = 0x3FF;
constexpr std::int32_t kObjWinFlag = 5;
constexpr std::int32_t kObjClearedOnWin[] = {4, 3, 1, 0, 2};

// Member 0's block begins at the record's start, so for it the result is the field offset itself.
std::uint32_t squad_member_offset(std::int32_t member, std::uint32_t field) {
    return static_cast<std::uint32_t>(member) * SquadAiRecord::kMemberSize + field;
}

// Two signed bytes as they lie in the target list. A negative group ends target_scan's walk, and
// member -1 stands for the whole group.
struct TargetEntry {
    std::int8_t group;
    std::int8_t member;
};

}  // namespace

// Reads 16 bits although most fields used here are single bytes, so callers keep the low byte. A
// group outside the list yields 0, which as a member status means empty; the scans can therefore
// ask about absent groups without a check of their own.
std::uint16_t MissionSystems::squad_word(std::int32_t group, std::uint32_t offset) {
    if (group < 0 || static_cast<std::size_t>(group) >= world->squad_ai.size()) return 0;
    return world->squad_ai[static_cast<std::size_t>(group)].record.u16(offset);
}

// A write to an absent group is dropped silently, matching the zero that squad_word returns for
// it.
void MissionSystems::set_squad_byte(std::int32_t group, std::uint32_t offset, std::uint8_t value) {
    if (group < 0 || static_cast<std::size_t>(group) >= world->squad_ai.size()) return;
    world->squad_ai[static_cast<std::size_t>(group)].record.set<std::uint8_t>(offset, value);
}

std::uint8_t MissionSystems::member_status(std::int32_t group, std::int32_t member) {
    return static_cast<std::uint8_t>(squad_word(group, squad_member_offset(member, kObjMemberStatus)) & 0xFF);
}

// Finds the region by name on each call and returns a reference into the world's own storage, so
// writes through it change the world. The name table and ai_regions must stay in the same order,
// because the index found in one is used in the other.
std::vector<std::uint8_t>& MissionSystems::tally() {
    for (std::size_t i = 0; i < world_ee::kAiRegions.size(); ++i)
        if (std::string_view(world_ee::kAiRegions[i].name) == "ai.stats") return world->ai_regions[i].bytes;
    throw std::logic_error("ai.stats is no AI region");
}

void MissionSystems::or_bonus_bits(std::uint32_t bits) {
    std::vector<std::uint8_t>& t = tally();
    // Tested before the loop so that a short region throws without being partly changed.
    if (t.size() < 4) throw std::out_of_range("invalid vector subscript");
    // Spreads the word over four bytes, lowest first: 0x3FF sets all of byte 0 and the two low
    // bits of byte 1.
    for (std::uint32_t i = 0; i < 4; ++i) t[i] = static_cast<std::uint8_t>(t[i] | (bits >> (8 * i)));
}

bool MissionSystems::group_has_active(std::int32_t group) {
    for (std::int32_t m = 0; m < kObjMembers; ++m)
        if (member_status(group, m) == kObjActive) return true;
    return false;
}

// An absent or empty group also counts as lost, since none of its members reads as active.
bool MissionSystems::group_lost(std::int32_t group) { return !group_has_active(group); }

void MissionSystems::set_group24_members_byte(std::uint8_t value) {
    // Group 24 exists only when there are at least 25 groups.
    if (world->group_count <= 24) return;
    for (std::int32_t m = 0; m < kObjMembers; ++m) set_squad_byte(24, squad_member_offset(m, kObjMemberByte), value);
}

// Stores two group and member pairs that mission_failed and mission_cleared later turn into unit
// numbers. A group of 0xFF means no unit, whatever its member byte holds.
void MissionSystems::set_result_units(std::uint8_t g1, std::uint8_t m1, std::uint8_t g2, std::uint8_t m2) {
    mem.write8(kResultUnit1, g1);
    mem.write8(kResultUnit1 + 1, m1);
    mem.write8(kResultUnit2, g2);
    mem.write8(kResultUnit2 + 1, m2);
}

// Adds the lost targets to scan.n and notes who fell and to whom. Unit 1 is the attacker and unit
// 2 the fallen target. With marking set, unit 2 changes only together with a known attacker;
// without it, any inactive member of a whole-group target is noted. Later finds overwrite earlier
// ones. With active_count off, the stored active count is left untouched.
void MissionSystems::target_scan(bool marking, bool active_count, ObjectiveScan& scan) {
    std::uint16_t active = 0;
    if (active_count) mem.write16(kTargetsActive, 0);
    // Read signed, so a negative length gives no passes.
    const auto length = static_cast<std::int16_t>(mem.read16(kTargetCount));
    for (std::int32_t t = 0; t < length; ++t) {
        if (active_count) mem.write16(kTargetsActive, active);
        const TargetEntry e{static_cast<std::int8_t>(mem.read8(kTargetList + 2 * t)),
                       static_cast<std::int8_t>(mem.read8(kTargetList + 2 * t + 1))};
        if (e.group < 0) break;
        if (e.member == -1) {
            // Stays true unless an active member is found. Statuses 1, 1, 0 add one lost target;
            // 2, 1, 1 add one active member and no loss, though the inactive ones still set the
            // message. An absent group counts as lost.
            bool lost = true;
            for (std::int32_t m = 0; m < kObjMembers; ++m) {
                const std::uint8_t status = member_status(e.group, m);
                if (status == kObjActive) {
                    lost = false;
                    ++active;
                } else if (status == kObjInactive) {
                    const auto ag = static_cast<std::uint8_t>(squad_word(e.group, squad_member_offset(m, kObjMemberAttackerGroup)));
                    const auto am = static_cast<std::uint8_t>(squad_word(e.group, squad_member_offset(m, kObjMemberAttackerMember)));
                    if (!marking) {
                        scan.u2_group = static_cast<std::uint8_t>(e.group);
                        scan.u2_member = static_cast<std::uint8_t>(m);
                    }
                    if (ag != kObjNone) {
                        scan.u1_group = ag;
                        scan.u1_member = am;
                        if (marking) {
                            scan.u2_group = static_cast<std::uint8_t>(e.group);
                            scan.u2_member = static_cast<std::uint8_t>(m);
                        }
                    }
                    // Set by an inactive member even while the rest of its group fights on. Type 2
                    // picks its own message on a win and replaces this one.
                    scan.k = 8;
                }
            }
            if (lost) ++scan.n;
        } else if (member_status(e.group, e.member) == kObjActive) {
            ++active;
        } else {
            // A single-member target counts as lost when inactive or empty, but leaves the units
            // and the message alone.
            ++scan.n;
        }
    }
    if (active_count) mem.write16(kTargetsActive, active);
}

// Counts active members of groups first up to, but not including, end. The pairs run the other way
// round from target_scan: unit 1 is the fallen member and unit 2 its attacker. The last fallen
// member with a known attacker remains.
std::int32_t MissionSystems::member_scan(std::int32_t first, std::int32_t end, ObjectiveScan& scan) {
    std::int32_t count = 0;
    for (std::int32_t g = first; g < end; ++g) {
        for (std::int32_t m = 0; m < kObjMembers; ++m) {
            const std::uint8_t status = member_status(g, m);
            if (status == kObjActive) {
                ++count;
            } else if (status == kObjInactive) {
                const auto ag = static_cast<std::uint8_t>(squad_word(g, squad_member_offset(m, kObjMemberAttackerGroup)));
                if (ag == kObjNone) continue;
                scan.u1_group = static_cast<std::uint8_t>(g);
                scan.u1_member = static_cast<std::uint8_t>(m);
                scan.u2_group = ag;
                scan.u2_member = static_cast<std::uint8_t>(squad_word(g, squad_member_offset(m, kObjMemberAttackerMember)));
            }
        }
    }
    mem.write16(kMembersActive, static_cast<std::uint32_t>(count));
    return count;
}

// Needs all four escort groups to count as done, and adds the number done to scan.n even when some
// are still on the way.
bool MissionSystems::escorts_arrived(ObjectiveScan& scan) {
    std::int32_t done = 0;
    for (std::int32_t g = kObjFirstEscort; g < kObjEscortEnd; ++g) {
        const auto gi = static_cast<std::size_t>(g);
        if (g >= world->group_count || gi >= world->squad_ai.size()) {
            // Absent groups count as done, or a mission with fewer escort groups could not reach
            // four. With only group 3 present, groups 4 to 6 give three and its arrival completes
            // the sum.
            ++done;
            continue;
        }
        const auto leader = static_cast<std::int8_t>(squad_word(g, kObjGroupLeader) & 0xFF);
        // Only an empty leader slot excuses the group. An inactive leader's group must still be at
        // its final point.
        if (member_status(g, leader) == 0) {
            ++done;
            continue;
        }
        // The point to reach for a group without a route. With a route it comes from the route's
        // own row, or failing that from the 16-byte row in the route table.
        std::int32_t point = 1;
        if (world->route_index.at(gi) >= 0) {
            if (const WorldRoute* route = world->group_route(g))
                point = route->row.u16(12);
            else
                point = mem.read16(world->route_table + static_cast<std::uint32_t>(world->route_index.at(gi)) * 16 + 4);
        }
        // A group with no entry counts as being at point 0, which differs from the default goal of
        // 1.
        const std::int32_t current = gi < world->current_route_point.size() ? world->current_route_point[gi] : 0;
        if (point == current) ++done;
    }
    scan.n += done;
    return done == kObjEscortEnd - kObjFirstEscort;
}

bool MissionSystems::in_target_list(std::int32_t group, std::int32_t member) {
    const auto length = static_cast<std::int16_t>(mem.read16(kTargetCount));
    for (std::int32_t t = 0; t < length; ++t) {
        const auto g = static_cast<std::int8_t>(mem.read8(kTargetList + 2 * t));
        const auto m = static_cast<std::int8_t>(mem.read8(kTargetList + 2 * t + 1));
        // Member -1 in the list covers any member of that group.
        if (g == group && (m == -1 || m == member)) return true;
    }
    return false;
}

// Decides the mission as failed from the units in the scan. When asked to, it leaves out the
// message if unit 1 is member 0 of the default speaker's group, but the outcome is decided either
// way.
void MissionSystems::objective_fail(std::int32_t message, bool skip_default_speaker, const ObjectiveScan& scan) {
    if (mem.read8(kObjectiveDone) != 0) return;
    set_result_units(scan.u1_group, scan.u1_member, scan.u2_group, scan.u2_member);
    const bool speaker = scan.u1_member == 0 && scan.u1_group == mem.read16(kDefaultSpeaker);
    if (!(skip_default_speaker && speaker)) result_message_open(message);
    mem.write8(kOutcomeDecided, 1);
}

// Returns early once an outcome exists. Otherwise the objective's own case either fails the
// mission, which sets kOutcomeDecided, or reports a win; the code after the switch then counts the
// enemies and completes a win, which sets kObjectiveDone. Types 7, 8 and 9 do not set won, so they
// are won only when no enemy is active.
void MissionSystems::objective_check() {
    if (mem.read8(squad_ee::kMissionStart) != 0 || mem.read8(kOutcomeDecided) != 0 || mem.read8(kObjectiveDone) != 0 ||
        campaign_part() == 2)
        return;
    ObjectiveScan s;
    bool won = false;
    // This and the next test read memory each time they are called, because a failure inside the
    // switch changes the flag that later lines test.
    const auto done = [&] { return mem.read8(kObjectiveDone) != 0; };
    const auto decided = [&] { return mem.read8(kOutcomeDecided) != 0; };
    // Opens its message unconditionally and does not test kObjectiveDone itself, so its callers do
    // that first.
    const auto fail_with = [&](std::int32_t message) {
        set_result_units(s.u1_group, s.u1_member, s.u2_group, s.u2_member);
        result_message_open(message);
        mem.write8(kOutcomeDecided, 1);
    };
    const auto required = static_cast<std::int16_t>(mem.read16(kTargetsRequired));
    const auto members_required = static_cast<std::int16_t>(mem.read16(kMembersRequired));
    switch (static_cast<std::int16_t>(mem.read16(kObjectiveType))) {
        case 2:
            target_scan(false, true, s);
            // With 3 required and 1 lost this stores 2. It goes below zero when more targets fall
            // than are required.
            mem.write16(kTargetsLeft, static_cast<std::uint32_t>(required - s.n));
            if (required <= s.n) {
                won = true;
                s.k = static_cast<std::int16_t>(mem.read16(kTargetMessage)) == 1 ? 8 : 13;
            }
            break;
        case 3:
            // One active escort is enough to keep this type going, whereas type 4 needs the exact
            // number required.
            if (member_scan(kObjFirstEscort, kObjEscortEnd, s) != 0) {
                won = escorts_arrived(s);
            } else if (!done()) {
                // Cleared so that the count stored after the switch does not include anything but
                // the enemies.
                s.n = 0;
                fail_with(5);
            }
            break;
        case 4:
            if (member_scan(kObjFirstEscort, kObjEscortEnd, s) == members_required) {
                won = escorts_arrived(s);
            } else {
                s.n = 0;
                if (!done()) fail_with(4);
            }
            break;
        case 5:
            // Counts player and escort groups together, 0 to 6, against the one required number.
            if (member_scan(0, kObjEscortEnd, s) == members_required)
                won = escorts_arrived(s);
            else
                objective_fail(6, true, s);
            break;
        case 6:
            // Any active enemy member that has spotted a player group fails the mission. The loops
            // run on after a sighting, so the units of the last one found remain.
            for (std::int32_t g = kObjFirstEnemy; g < world->group_count; ++g) {
                for (std::int32_t j = 0; j < kObjMembers; ++j) {
                    if (member_status(g, j) != kObjActive) continue;
                    for (std::int32_t l = 0; l < kObjPlayerGroups; ++l) {
                        if (squad_word(g, squad_member_offset(j, kObjMemberSpotted + static_cast<std::uint32_t>(l))) % 256 != 2 ||
                            done())
                            continue;
                        s.u1_group = static_cast<std::uint8_t>(g);
                        s.u1_member = static_cast<std::uint8_t>(j);
                        s.u2_group = static_cast<std::uint8_t>(l);
                        // The spotting is recorded per group, so the group's leader stands in as
                        // the unit seen.
                        s.u2_member = l < world->group_count
                                          ? static_cast<std::uint8_t>(squad_word(l, kObjGroupLeader) & 0xFF)
                                          : 0;
                        set_result_units(s.u1_group, s.u1_member, s.u2_group, s.u2_member);
                        result_message_open(3);
                        mem.write8(kOutcomeDecided, 1);
                    }
                }
            }
            // Targets are counted only if no enemy has spotted a player group in this pass.
            if (!decided()) {
                target_scan(true, true, s);
                mem.write16(kTargetsLeft, static_cast<std::uint32_t>(required - s.n));
                won = required <= s.n;
            }
            break;
        case 7:
            for (std::int32_t g = kObjFirstEnemy; g < world->group_count && !decided(); ++g) {
                for (std::int32_t b = 0; b < kObjMembers; ++b) {
                    // An inactive enemy that is not on the target list fails the mission; fallen
                    // targets are passed over.
                    if (member_status(g, b) != kObjInactive || in_target_list(g, b)) continue;
                    if (!done()) {
                        const auto ag = static_cast<std::uint8_t>(squad_word(g, squad_member_offset(b, kObjMemberAttackerGroup)));
                        if (ag != kObjNone) {
                            s.u1_group = ag;
                            s.u1_member = static_cast<std::uint8_t>(squad_word(g, squad_member_offset(b, kObjMemberAttackerMember)));
                            s.u2_group = static_cast<std::uint8_t>(g);
                            s.u2_member = static_cast<std::uint8_t>(b);
                        }
                        set_result_units(s.u1_group, s.u1_member, s.u2_group, s.u2_member);
                        result_message_open(7);
                        mem.write8(kOutcomeDecided, 1);
                    }
                    // Ends the member loop only; the outer loop stops because its condition reads
                    // the outcome just decided.
                    break;
                }
            }
            // Run for the units and message it notes, with the active count left unwritten.
            if (!decided()) target_scan(true, false, s);
            break;
        case 8:
            for (std::int32_t g = kObjFirstEscort; g < kObjEscortEnd; ++g) {
                for (std::int32_t m = 0; m < kObjMembers; ++m) {
                    const std::uint8_t status = member_status(g, m);
                    if (status == kObjActive) {
                        ++s.n;
                    } else if (status == kObjInactive) {
                        // Notes a fallen escort even when no attacker is known, which member_scan
                        // would skip, so this case counts for itself.
                        s.u1_group = static_cast<std::uint8_t>(g);
                        s.u1_member = static_cast<std::uint8_t>(m);
                    }
                }
            }
            mem.write16(kMembersActive, static_cast<std::uint32_t>(s.n));
            if (s.n == 0 && !done()) {
                // Unit 2 is cleared so that the result shows the lost escort alone.
                s.u2_group = kObjNone;
                s.u2_member = kObjNone;
                fail_with(5);
            }
            break;
        case 9:
            s.n = member_scan(0, kObjPlayerGroups, s);
            // The player groups' active members must equal the required number exactly; a higher
            // count fails as well.
            if (s.n != members_required) objective_fail(6, true, s);
            break;
        default:
            break;
    }
    mem.write16(kObjectiveCount, static_cast<std::uint32_t>(s.n));
    // No message was chosen, so the units are cleared and the enemy scan below may fill them. A
    // failure has already stored its units by now, so this affects only a win.
    if (s.k == -1) {
        s.u1_group = kObjNone;
        s.u2_group = kObjNone;
    }
    // Stays true when no enemy group exists at all, which then counts as having cleared them.
    bool enemies_gone = true;
    for (std::int32_t g = kObjFirstEnemy; g < world->group_count; ++g) {
        for (std::int32_t j = 0; j < kObjMembers; ++j) {
            const std::uint8_t status = member_status(g, j);
            if (status == kObjActive) {
                enemies_gone = false;
                // The enemies are added on top of the objective's own count: 2 from the switch and
                // 5 active enemies leave kObjectiveCount at 7.
                ++s.n;
            } else if (status == kObjInactive && s.k == -1) {
                s.u2_group = static_cast<std::uint8_t>(g);
                s.u2_member = static_cast<std::uint8_t>(j);
                const auto ag = static_cast<std::uint8_t>(squad_word(g, squad_member_offset(j, kObjMemberAttackerGroup)));
                if (ag != kObjNone) {
                    s.u1_group = ag;
                    s.u1_member = static_cast<std::uint8_t>(squad_word(g, squad_member_offset(j, kObjMemberAttackerMember)));
                }
            }
            mem.write16(kObjectiveCount, static_cast<std::uint32_t>(s.n));
        }
    }
    if (!won) {
        // Without the objective's own win, the mission is still won when no enemy is active,
        // unless a failure was decided in this same pass.
        if (decided() || !enemies_gone) return;
        s.k = 11;
    }
    if (decided()) return;
    // Sets ten low bits in the tally region; bits already there are kept.
    or_bonus_bits(kObjVictoryBits);
    set_trigger(kObjWinFlag);
    // The five other triggers, 0 to 4, are cleared once the win trigger 5 is set.
    for (const std::int32_t n : kObjClearedOnWin) clear_trigger(n);
    set_result_units(s.u1_group, s.u1_member, s.u2_group, s.u2_member);
    result_message_open(s.k);
    // Makes later calls return at the top, so the win's bits, triggers and message are handled
    // once.
    mem.write8(kObjectiveDone, 1);
}

// Returns 1 only on the call that takes the mission out of mode 5, so repeated calls add one
// failure and not several. Unit 1 is preferred as the end focus, with kind 1; unit 2 alone gives
// kind 3, and neither gives kind 0 and unit -1.
std::int32_t MissionSystems::mission_failed() {
    // Happens before the mode test, so everything is halted even when the call returns 0 and is
    // tried again.
    mem.write8(squad_ee::kAllHalted, 1);
    const std::uint8_t g1 = mem.read8(kResultUnit1);
    const std::uint8_t g2 = mem.read8(kResultUnit2);
    // Turns the pair into a unit number: group 9, member 1 is unit 28. A group of 0xFF gives -1.
    const std::int32_t u1 = g1 == kObjNone ? -1 : g1 * 3 + mem.read8(kResultUnit1 + 1);
    const std::int32_t u2 = g2 == kObjNone ? -1 : g2 * 3 + mem.read8(kResultUnit2 + 1);
    std::uint32_t kind = 0;
    std::int32_t unit = -1;
    if (u1 != -1) {
        kind = 1;
        unit = u1;
    } else if (g2 != kObjNone) {
        kind = 3;
        unit = u2;
    }
    if (sim->mission_mode != 5) return 0;
    set_mission_mode(15);
    stop_clock();
    // The sum is made in a wider integer, so even a stored 255 becomes 100 and does not wrap to 0.
    const std::int32_t failures = std::clamp(mem.read8(kEeFailureCount) + 1, 0, 100);
    mem.write8(kEeFailureCount, static_cast<std::uint8_t>(failures));
    mem.write32(kEndFocusKind, kind);
    mem.write32(kEndFocusUnit, static_cast<std::uint32_t>(unit));
    return 1;
}

// The winning counterpart of mission_failed, with the same mode test as its guard against a second
// run. It halts nothing and stores a focus unit without a kind.
std::int32_t MissionSystems::mission_cleared() {
    if (sim->mission_mode != 5) return 0;
    set_mission_mode(6);
    stop_clock();
    // The results must be computed before they are recorded.
    compute_mission_results(*this);
    record_mission_result(*this);
    const std::uint8_t g1 = mem.read8(kResultUnit1);
    const std::uint8_t g2 = mem.read8(kResultUnit2);
    const std::int32_t u1 = g1 == kObjNone ? -1 : g1 * 3 + mem.read8(kResultUnit1 + 1);
    const std::int32_t u2 = g2 == kObjNone ? -1 : g2 * 3 + mem.read8(kResultUnit2 + 1);
    // Unit 1 is the focus if there is one, then unit 2, and -1 when both are missing.
    const std::int32_t unit = u1 != -1 ? u1 : (u2 < 0 ? -1 : u2);
    mem.write32(kEndFocusUnit, static_cast<std::uint32_t>(unit));
    return 1;
}

// Judges each player squad by member 0 alone; the other two members do not keep a squad able.
void MissionSystems::player_squads_check() {
    const std::int32_t groups = std::min<std::int32_t>(kObjPlayerGroups, world->group_count);
    for (std::int32_t g = 0; g < groups; ++g) {
        const auto byte = static_cast<std::int8_t>(squad_word(g, squad_member_offset(0, kObjMemberByte)) & 0xFF);
        // The status test comes first, so the able table is read only for an active member. One
        // able squad ends the check with nothing changed.
        if (member_status(g, 0) == kObjActive && ram->read8(kAbleGroups + static_cast<std::uint32_t>(byte)) != 0) return;
    }
    // Reached only when no squad is able. The last squad whose member 0 is inactive supplies the
    // result units; if none is inactive, the units already stored remain.
    for (std::int32_t g = 0; g < groups; ++g) {
        if (member_status(g, 0) != kObjInactive) continue;
        const auto ag = static_cast<std::uint8_t>(squad_word(g, squad_member_offset(0, kObjMemberAttackerGroup)));
        const auto am = ag == kObjNone ? kObjNone : static_cast<std::uint8_t>(squad_word(g, squad_member_offset(0, kObjMemberAttackerMember)));
        set_result_units(ag, am, static_cast<std::uint8_t>(g), 0);
    }
    mem.write8(kGroupsLost, 1);
    // Also stops objective_check, which returns while this flag is set.
    mem.write8(kOutcomeDecided, 1);
}

// Wraps the simulation in a temporary MissionSystems for this one call.
void Simulation::player_squads_check() {
    MissionSystems ms(*this);
    ms.player_squads_check();
}

// Walks the sub-step from 0 to 4: request the first radio line, wait for the timer, start play,
// wait again, then hand over to the next script phase. A request or start that is refused leaves
// the sub-step as it is and is tried again on the next call.
void MissionSystems::opening_step() {
    if (mem.read8(squad_ee::kMissionStart) != 0) {
        mem.write32(kOpeningTimer, 0);
        return;
    }
    // Worked out in signed arithmetic, so a timer of 1 less a delta of 2 is -1 and is stored as 0
    // instead of wrapping.
    const std::int32_t timer = static_cast<std::int32_t>(mem.read32(kOpeningTimer)) -
                               static_cast<std::int32_t>(world->frame_delta);
    mem.write32(kOpeningTimer, static_cast<std::uint32_t>(std::max(timer, 0)));
    const auto sub = static_cast<std::int16_t>(mem.read16(kSubStep));
    switch (sub) {
        case 0:
            if (radio_request_default(1) != 0) {
                // With the timer at zero the next call passes sub-step 1 at once, unless the timer
                // is set in between.
                mem.write32(kOpeningTimer, 0);
                mem.write16(kSubStep, 1);
            }
            break;
        case 1:
        case 3:
            if (mem.read32(kOpeningTimer) == 0) mem.write16(kSubStep, static_cast<std::uint32_t>(sub + 1));
            break;
        case 2:
            if (try_start_play()) {
                mem.write32(kPlayStarted, 0);
                mem.write16(kSubStep, 3);
            }
            break;
        // Sub-step 4 ends up here, as does any unexpected value. Resetting the sub-step first lets
        // the next phase begin from 0, and clearing the halt flag sets the units free.
        default:
            mem.write16(kSubStep, 0);
            mem.write16(kScriptPhase, mem.read16(kScriptPhase) + 1u);
            mem.write8(squad_ee::kAllHalted, 0);
            break;
    }
}

void MissionSystems::result_window_keep() {
    if (mem.read8(kResultShown) == 0) mem.write8(kResultShown, 1);
}

// Pairs with result_window_keep through kResultShown, so closing twice does nothing more. The
// message is cleared only if one was opened.
void MissionSystems::result_window_close() {
    if (mem.read8(kResultShown) == 0) return;
    mem.write8(kResultShown, 0);
    if (mem.read8(kResultOpened) != 0) {
        result_message_clear();
        mem.write8(kResultOpened, 0);
    }
}

// Sub-steps 0 to 5 are the failure path and 6 to 9 the success path. Each call does one sub-step
// and moves on by at most one, and only when that sub-step reports it is finished; otherwise the
// same one runs again next time.
void MissionSystems::end_sequence_step() {
    if (mem.read8(squad_ee::kMissionStart) != 0) {
        mem.write32(kEndTimer, 0);
        return;
    }
    // The sub-step and mode are taken at entry, so the window is judged by the mode before
    // mission_failed or mission_cleared changes it.
    const auto s = static_cast<std::int16_t>(mem.read16(kSubStep));
    const std::uint8_t mode = sim->mission_mode;
    if (s < 6) {
        if (mode >= 15 && mode <= 17)
            result_window_keep();
        else
            result_window_close();
    } else if (s <= 9) {
        if (mode >= 6 && mode <= 8)
            result_window_keep();
        else
            result_window_close();
    }
    bool advance = false;
    switch (s) {
        case 0:
            advance = mission_failed() == 1;
            break;
        case 1:
            advance = mission_phase() == 2;
            break;
        case 2:
            advance = true;
            break;
        case 3:
            if (campaign_part() == 3) {
                advance = radio_request_default(8) != 0;
            } else if (mem.read8(kStage) == 21 && mem.read8(kStageVariant) == 0) {
                const auto v = static_cast<std::int32_t>(mem.read32(kClosingLine));
                if (radio_request_default(9 + v) != 0) {
                    mem.write32(kClosingLine, static_cast<std::uint32_t>(v == 3 ? 0 : v + 1));
                    advance = true;
                }
            } else {
                advance = true;
            }
            break;
        case 4:
        case 8:
            advance = ending_mode_step() == 1;
            break;
        // Sub-steps 5 and 9 end their paths: they do not advance, and keep the window closed until
        // something else changes the sub-step.
        case 5:
        case 9:
            result_window_close();
            break;
        case 6:
            advance = mission_cleared() == 1;
            break;
        case 7:
            // The radio line is requested only in campaign part 1; other parts go on without it,
            // as the left side already decides.
            advance = campaign_part() != 1 || radio_request_default(2) != 0;
            break;
        default:
            break;
    }
    if (advance) mem.write16(kSubStep, static_cast<std::uint32_t>(s + 1));
}

}  // namespace mr
