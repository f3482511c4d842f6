// Engagement: a member whose job is to fight first sets its stance toward the current target
// (none, holding, detected, attacking, rushing, close), then by its AI kind and the group's order
// closes in, keeps its formation slot, flanks, holds a recorded cell, stops and fires, or (a
// leader) keeps walking the route. The results are goal cells and attack movement requests.
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/path/path_grid.hpp"

#include <cstdlib>

namespace mr {

namespace sqengage {

// Decides how one squad member behaves toward its target for one step. engage() maps the AI kind
// to a stance function and a movement function, and runs the stance first because the movement
// side reads the stance byte. The movement functions test for a missing target or a halted group
// and then hold; past that test, their helpers index the target record directly. Approaches and
// flanks are spaced out by the engage timer, and the outcome is left in the member record as a
// goal cell, an aim heading and a request code.
constexpr std::int32_t kKindHoldsFire = 30;  // a target of this kind is not approached up close
constexpr std::int32_t kRequestTurn = 13;
constexpr std::int32_t kRequestHoldCell = 10;
constexpr std::int16_t kUnitStanding = 3;
// fine_distance() returns 16 times the distance in coordinate units, so 480 means 30 units, or
// three cells of 10 units.
constexpr std::int32_t kCloseFine = 480;

enum class Stance { None, Default, Close, Ranged, DefaultThenClose };
// The digit in a name is the margin handed to the ranged functions: how far inside its own range a
// member must be before it stops closing in.
enum class Move { None, Plain, Ranged5, Ranged2, Ranged2Kind30, Ranged5FollowerOnly };

struct KindRule {
    Stance stance;
    Move move;
};

// Kinds not listed, such as 14 or 21, fall to the default and get a stance but no movement from
// here. A rule of None and None leaves the stored stance byte untouched.
KindRule rule_for(std::uint8_t kind) {
    switch (kind) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 37:
            return {Stance::Close, Move::Plain};
        case 7: case 12: case 33: case 35:
            return {Stance::Close, Move::Ranged5};
        case 8: case 32:
            return {Stance::Close, Move::Ranged2};
        case 9: case 10: case 22: case 23: case 24: case 26: case 36:
            return {Stance::Ranged, Move::Ranged2};
        case 30:
            return {Stance::Ranged, Move::Ranged2Kind30};
        case 11:
            return {Stance::DefaultThenClose, Move::Ranged5FollowerOnly};
        case 13: case 16: case 17: case 18: case 19: case 20: case 34:
            return {Stance::None, Move::None};
        default:
            return {Stance::Default, Move::None};
    }
}

// A heading difference folded into -180..179.
std::int32_t fold_degrees(std::int32_t d) {
    while (d < -180) d += 360;
    while (d >= 180) d -= 360;
    // A bearing of 170 against a heading of -170 differs by 340, which folds to -20, so the member
    // counts as 20 degrees off. A difference of exactly 180 comes out as -180.
    return d;
}

}  // namespace sqengage

// as_leader selects between the leader and follower variant of the same rule. The stance has to be
// stored before the movement switch runs, since approach() and approach_by_order() stop the member
// on stance 3.
void SquadSystems::engage(int g, int k, bool as_leader) {
    const sqengage::KindRule rule = sqengage::rule_for(member(g, k).u8(squad_member::kAiKind));
    switch (rule.stance) {
        case sqengage::Stance::Close: stance_close(g, k); break;
        case sqengage::Stance::Ranged: stance_ranged(g, k); break;
        case sqengage::Stance::Default: stance_default(g, k); break;
        case sqengage::Stance::DefaultThenClose:
            stance_default(g, k);
            // For a follower the second call overwrites the stance just stored, so the close rules
            // decide. A leader of this kind keeps the default stance.
            if (!as_leader) stance_close(g, k);
            break;
        case sqengage::Stance::None: break;
    }
    switch (rule.move) {
        case sqengage::Move::Plain:
            if (as_leader) leader_engage(g, k); else follower_engage(g, k);
            break;
        case sqengage::Move::Ranged5:
            // The two flags tell the leader whether to keep closing in while its in-range flag is
            // clear, and whether an empty group order is raised to 3 or the order is reset to 0.
            if (as_leader) leader_engage_ranged(g, k, 5, true, true); else follower_engage_ranged(g, k, 5);
            break;
        case sqengage::Move::Ranged2:
            if (as_leader) leader_engage_ranged(g, k, 2, true, false); else follower_engage_ranged(g, k, 2);
            break;
        case sqengage::Move::Ranged2Kind30:
            if (as_leader) leader_engage_ranged(g, k, 2, false, true); else follower_engage_ranged(g, k, 2);
            break;
        case sqengage::Move::Ranged5FollowerOnly:
            if (!as_leader) follower_engage_ranged(g, k, 5);
            break;
        case sqengage::Move::None: break;
    }
}

// The global halt byte counts as engaging too. The movement functions here ask group_halted()
// first and hold on that byte, so its effect here is on the stance: halted members can still take
// the firing stances.
bool SquadSystems::group_engaging(int g) {
    return group_record(g).u8(squad_group::kWeaponsFree) != 0 || mem.read8(squad_ee::kAllHalted) != 0;
}

// Reads the stored distance to the target instead of measuring it, so the target group must not be
// -1. The value is read as unsigned: a stored -1 becomes 65535, which lies beyond any 16-bit
// range.
std::int32_t SquadSystems::target_distance(int g, int k) {
    using namespace squad_member;
    const SquadMember m = member(g, k);
    return static_cast<std::uint16_t>(m.s16(m.distance_field(m.s8(kTargetGroup), m.s8(kTargetMember))));
}

// Weapon kinds 0 and 1 give stance 4 at once. Other kinds compare an aux byte with a threshold
// chosen by the member's delay index, and a byte below it gives stance 3, which makes the approach
// functions hold still.
std::int8_t SquadSystems::stance_by_weapon(int g, int k) {
    using namespace squad_member;
    const SquadMember m = member(g, k);
    if (m.u8(kWeaponKind) <= 1) return 4;
    const auto index = static_cast<std::uint32_t>(static_cast<std::int32_t>(m.s8(kDelayIndex)));
    const auto threshold = static_cast<std::int16_t>(ram->read16(squad_ee::kWeaponThresholds + 2 * index));
    return m.s8(kAuxByte38) < threshold ? 3 : 4;
}

// Shared by the default and ranged stances once the target is close enough. A group that is not
// engaging stays at 2, and a running reload or the flag of bit 15 gives 4 without looking at the
// weapon.
std::int8_t SquadSystems::stance_in_reach(int g, int k) {
    using namespace squad_member;
    const SquadMember m = member(g, k);
    if (!group_engaging(g)) return 2;
    if (m.s16(kReloadCount) != 0 || m.u8(kAuxFlagBit15) != 0) return 4;
    return stance_by_weapon(g, k);
}

// Needs both the in-range flag and a distance below the member's range to count as in reach. With
// range 20 and distance 15 but the flag clear, the detection range decides instead.
void SquadSystems::stance_default(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    if (m.s8(kTargetGroup) == -1) {
        m.put8(kStance, 0);
        return;
    }
    const std::int32_t d = target_distance(g, k);
    const bool in_range = m.u8(kEnemyInRange) != 0;
    std::int32_t stance;
    if (!in_range || d >= m.s16(kRange)) {
        if (d < squad_detection_range(*sim, g)) {
            const bool defensive = group_record(g).u8(squad_group::kDefensive) == 1;
            // Stance 1 needs all three conditions: no in-range flag, no detected flag and a
            // defensive group. If one of them fails the stance is 2.
            stance = !in_range && m.u8(kEnemyDetected) == 0 && defensive ? 1 : 2;
        } else {
            stance = 0;
        }
    } else {
        stance = stance_in_reach(g, k);
    }
    m.put8(kStance, stance);
}

// Unlike stance_default(), distance alone puts the target in reach here. The in-range flag matters
// just between the member's range and the detection range.
void SquadSystems::stance_ranged(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    if (m.s8(kTargetGroup) == -1) {
        m.put8(kStance, 0);
        return;
    }
    const std::int32_t d = target_distance(g, k);
    std::int32_t stance;
    if (d >= m.s16(kRange)) {
        if (d >= squad_detection_range(*sim, g)) {
            stance = 0;
        } else if (m.u8(kEnemyInRange) == 0 && m.u8(kEnemyDetected) == 0 &&
                   group_record(g).u8(squad_group::kDefensive) == 1) {
            stance = 1;
        } else {
            stance = 2;
        }
    } else {
        stance = stance_in_reach(g, k);
    }
    m.put8(kStance, stance);
}

// The fullest stance rule. It adds stance 6 at very short distance, stance 5 for a rush while the
// member reloads, and a turn request toward a target that is detected but not in range. The target
// must be a valid member, because its position and stance are read.
void SquadSystems::stance_close(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const std::int8_t tg = m.s8(kTargetGroup);
    if (tg == -1) {
        m.put8(kStance, 0);
        return;
    }
    const std::int8_t tm = m.s8(kTargetMember);
    SquadMember t = member(tg, tm);
    const std::int32_t d = target_distance(g, k);
    const bool defensive = group_record(g).u8(squad_group::kDefensive) == 1;
    std::int32_t stance;
    if (m.u8(kEnemyInRange) != 0 && d < m.s16(kRange)) {
        if (group_record(g).u8(squad_group::kWeaponsFree) == 0 && mem.read8(squad_ee::kAllHalted) == 0) {
            // The stored distance is tested first, so the square root is computed just for targets
            // nearer than 4. The finer test then requires at most 30 coordinate units.
            stance = 2;
        } else if (d < 4 && fine_distance(m.s32(kX), m.s32(kZ), t.s32(kX), t.s32(kZ)) <= sqengage::kCloseFine) {
            stance = 6;
        } else if (m.s16(kReloadCount) == 0 && m.u8(kAuxFlagBit15) == 0) {
            stance = stance_by_weapon(g, k);
        } else {
            // The rush timer runs down while a reload or the bit 15 flag is active. With 10 left
            // and a frame delta of 4 it goes to 6, then 2, then 0, when the roll is made. This
            // function does not restart it, so later calls in this state roll again while it stays
            // at 0.
            const std::int32_t timer = m.s16(kRushTimer) - frame_delta;
            if (timer <= 0) {
                m.put16(kRushTimer, 0);
                const std::uint8_t index = m.u8(kRushIndex);
                // Eight chances exist, index 0 to 7. A larger index means no rush, and no random
                // number is drawn.
                if (index > 7) {
                    m.put8(kRush, 0);
                } else {
                    const auto chance = static_cast<std::int8_t>(mem.read8(squad_ee::kRushChances + index));
                    m.put8(kRush, static_cast<std::int8_t>(random_sum()) < chance ? 1 : 0);
                }
            } else {
                m.put16(kRushTimer, timer);
            }
            // A rush also needs a distance of at least 9 and a target whose own stance is 4.
            // Otherwise the rush byte stays set but the stance is 4.
            stance = m.u8(kRush) != 0 && d >= 9 && t.s8(kStance) == 4 ? 5 : 4;
        }
    } else if (d < squad_detection_range(*sim, g)) {
        // The member has its in-range flag here but the distance is not below its range, so it
        // gets 2 and not a firing stance.
        if (m.u8(kEnemyInRange) != 0) {
            stance = 2;
        } else if (m.u8(kEnemyDetected) == 0) {
            stance = defensive ? 1 : 2;
        } else if (m.s16(kUnitState) == sqengage::kUnitStanding) {
            stance = 2;
            const std::int16_t bearing = squad_member_bearing(*sim, g, k, tg, tm);
            const std::int16_t heading = m.s16(kHeading);
            // A standing member turns when it is more than 60 degrees off. Heading 20 and bearing
            // 100 ask for a turn; bearing 70 does not. The movement function runs after this and
            // may replace the request, since both use the same request byte.
            if (std::abs(sqengage::fold_degrees(bearing - heading)) > 60) {
                m.put16(kAimHeading, bearing);
                m.put16(kRequestHeading, bearing);
                if (bearing != heading) m.put8(kRequest, sqengage::kRequestTurn);
            }
        } else {
            stance = 1;
        }
    } else {
        stance = 0;
    }
    m.put8(kStance, stance);
}

// Chooses between fighting and walking the route. An engaging group that is not defensive goes for
// the target; a defensive one does so when the in-range flag is set and at least one side can
// reach the other.
void SquadSystems::leader_engage(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const std::int8_t tg = m.s8(kTargetGroup);
    SquadAiRecord& rec = group_record(g);
    if (tg == -1 || group_halted(g)) {
        hold_position(g, k);
    } else {
        SquadMember t = member(tg, m.s8(kTargetMember));
        const std::int32_t f = t.u8(kAiKind);
        const std::int32_t d = target_distance(g, k);
        const auto hold_or_approach = [&] {
            // A target of kind 30 nearer than 10 makes the leader stay where it is instead of
            // closing the gap.
            if (f == sqengage::kKindHoldsFire && d < 10) {
                hold_position(g, k);
            } else {
                approach(g, k);
            }
        };
        const auto route = [&] {
            if (leader_route_start(g, k)) leader_route(g, k);
        };
        const bool engaging = group_engaging(g);
        if (rec.u8(squad_group::kDefensive) == 0 && engaging) {
            hold_or_approach();
        } else if (m.u8(kEnemyInRange) != 0 && engaging) {
            // Both ranges must fall short before the leader turns back to its route. With own
            // range 20, target range 30 and distance 25, the target can still reach, so the leader
            // holds or approaches.
            if (m.s16(kRange) < d && t.s16(kRange) < d) {
                route();
            } else {
                hold_or_approach();
            }
        } else {
            route();
        }
    }
    // This runs on the hold path as well. An empty order becomes 3, which sends followers that
    // reach approach_by_order() to flank(); an order that is already set stays.
    if (rec.u8(squad_group::kOrder) == 0) rec.set<std::uint8_t>(squad_group::kOrder, 3);
}

// A follower obeys the group order where the leader would approach, and falls back to its
// formation slot where the leader would walk the route.
void SquadSystems::follower_engage(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const std::int8_t tg = m.s8(kTargetGroup);
    if (tg == -1 || group_halted(g)) {
        hold_position(g, k);
        return;
    }
    SquadAiRecord& rec = group_record(g);
    SquadMember t = member(tg, m.s8(kTargetMember));
    const std::int32_t f = t.u8(kAiKind);
    const std::int32_t d = target_distance(g, k);
    const bool engaging = group_engaging(g);
    if (rec.u8(squad_group::kDefensive) == 0 && engaging) {
        if (f == sqengage::kKindHoldsFire && d < 10) {
            hold_position(g, k);
        } else {
            approach_by_order(g, k);
        }
    } else if (m.u8(kEnemyInRange) == 0 || !engaging || (d >= m.s16(kRange) && d >= t.s16(kRange))) {
        // Without a fight to join, a nonzero order target group still sends the follower through
        // the group order; a zero leads to the formation slot.
        if (rec.u8(squad_group::kOrderTargetGroup) != 0) {
            approach_by_order(g, k);
        } else {
            keep_formation_slot(g, k);
        }
    } else if (f == sqengage::kKindHoldsFire && d <= 10) {
        hold_position(g, k);
    } else {
        approach_by_order(g, k);
    }
}

// The margin makes the member stop well inside its range. With range 20 and margin 5 it approaches
// at distance 15 or more and holds at 14.
void SquadSystems::follower_engage_ranged(int g, int k, std::int32_t margin) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const std::int8_t tg = m.s8(kTargetGroup);
    if (tg == -1 || group_halted(g)) {
        hold_position(g, k);
        return;
    }
    SquadAiRecord& rec = group_record(g);
    SquadMember t = member(tg, m.s8(kTargetMember));
    const std::int32_t d = target_distance(g, k);
    const std::int32_t r = m.s16(kRange);
    const bool engaging = group_engaging(g);
    // This test finds the cases with no fight to join. An engaging group that is not defensive
    // fails its first half and goes straight to the margin test below.
    if ((rec.u8(squad_group::kDefensive) != 0 || !engaging) &&
        (m.u8(kEnemyInRange) == 0 || !engaging || (d >= r && d >= t.s16(kRange)))) {
        if (rec.u8(squad_group::kOrderTargetGroup) != 0) {
            approach_by_order(g, k);
        } else {
            keep_formation_slot(g, k);
        }
    } else if (d >= r - margin) {
        approach_by_order(g, k);
    } else {
        hold_position(g, k);
    }
}

// p keeps a defensive leader moving while it is near enough by distance but its in-range flag is
// clear. q selects what happens to the group order at the end.
void SquadSystems::leader_engage_ranged(int g, int k, std::int32_t margin, bool p, bool q) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    SquadAiRecord& rec = group_record(g);
    if (m.s8(kTargetGroup) == -1 || group_halted(g)) {
        hold_position(g, k);
    } else {
        const bool far = target_distance(g, k) >= m.s16(kRange) - margin;
        const bool engaging = group_engaging(g);
        if (rec.u8(squad_group::kDefensive) == 0 && engaging) {
            if (far) {
                approach(g, k);
            } else {
                hold_position(g, k);
            }
        } else if (!far && engaging) {
            // A group that is not defensive but engaging was handled above, so this branch serves
            // a defensive one that is engaging and near.
            if (p && m.u8(kEnemyInRange) == 0) {
                approach(g, k);
            } else {
                hold_position(g, k);
            }
        } else if (leader_route_start(g, k)) {
            leader_route(g, k);
        }
    }
    if (q) {
        if (rec.u8(squad_group::kOrder) == 0) rec.set<std::uint8_t>(squad_group::kOrder, 3);
    } else {
        // With q false the order is cleared on each call, so an order given earlier does not
        // outlast the leader's step.
        rec.set<std::uint8_t>(squad_group::kOrder, 0);
    }
}

// Stance 3 wins over the group order. Orders 0, 2 and 3 and the approach of order 1 act when the
// engage timer is ready, while order 4 rewrites its request on each call.
void SquadSystems::approach_by_order(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    if (m.s8(kStance) == 3) {
        hold_position(g, k);
        return;
    }
    SquadAiRecord& rec = group_record(g);
    switch (rec.u8(squad_group::kOrder)) {
        case 0:
            if (engage_timer_ready(g, k)) {
                // A defensive group, or a member whose range already covers the distance, goes to
                // its slot instead of advancing. The timer is restarted either way.
                if (rec.u8(squad_group::kDefensive) == 0 && m.s16(kRange) < target_distance(g, k)) {
                    close_in(g, k);
                } else {
                    keep_formation_slot(g, k);
                }
                engage_timer_reset(g, k);
            }
            break;
        case 1:
            approach(g, k);
            break;
        case 2:
            if (engage_timer_ready(g, k)) {
                // The member moves to its formation slot but aims at the target. The near form of
                // the request is used because it carries the goal cell, not the target's cell.
                m.put16(kAimHeading, squad_member_bearing(*sim, g, k, m.s8(kTargetGroup), m.s8(kTargetMember)));
                set_goal_to_formation_slot(g, k);
                if (!arrived(g, k)) set_engage_move(g, k, true);
                engage_timer_reset(g, k);
            }
            break;
        case 3:
            flank(g, k);
            break;
        case 4:
            // The hold cell was recorded earlier by pad_orders(), for all three members at once.
            // The goal and the request have to name the same cell.
            m.put16(kGoalCellX, m.s16(kHoldCellX));
            m.put16(kGoalCellZ, m.s16(kHoldCellZ));
            m.put8(kRequestTargetGroup, m.u8(kTargetGroup));
            m.put8(kRequestTargetMember, m.u8(kTargetMember));
            m.put16(kRequestCellX, m.s16(kHoldCellX));
            m.put16(kRequestCellZ, m.s16(kHoldCellZ));
            m.put8(kRequest, sqengage::kRequestHoldCell);
            // A facing step is an eighth of a half turn, 22.5 degrees, and the division drops the
            // fraction: facing 3 gives 67 and -3 gives -67.
            m.put16(kRequestHeading, m.s8(kFacing) * 180 / 8);
            break;
        case 5:
            regroup(g, k);
            break;
        default:
            break;
    }
}

// Moves straight at the target regardless of the group order. The timer is restarted after
// close_in(), even when that sets no request because the member has arrived.
void SquadSystems::approach(int g, int k) {
    if (member(g, k).s8(squad_member::kStance) == 3) {
        hold_position(g, k);
        return;
    }
    if (!engage_timer_ready(g, k)) return;
    close_in(g, k);
    engage_timer_reset(g, k);
}

// Step 0 heads for the target's cell. After a failed path, step 1 tries halfway points: from cell
// 10 toward a target at cell 30 the goal becomes 20, and a second failure moves it on to 25.
// Without a new failure the step 1 goal stays put until the member arrives.
void SquadSystems::close_in(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const std::int8_t tg = m.s8(kTargetGroup);
    const std::int8_t tm = m.s8(kTargetMember);
    SquadMember t = member(tg, tm);
    m.put16(kAimHeading, squad_member_bearing(*sim, g, k, tg, tm));
    const bool failed = m.u8(kPathFailed) != 0;
    if (m.u8(kJobStep) == 0) {
        m.put16(kGoalCellX, t.s16(kCellX));
        m.put16(kGoalCellZ, t.s16(kCellZ));
        if (failed) {
            m.put8(kJobStep, 1);
            m.put16(kGoalCellX, (t.s16(kCellX) + m.s16(kCellX)) / 2);
            m.put16(kGoalCellZ, (t.s16(kCellZ) + m.s16(kCellZ)) / 2);
        }
    } else if (m.u8(kJobStep) == 1 && failed) {
        m.put16(kGoalCellX, (m.s16(kGoalCellX) + t.s16(kCellX)) / 2);
        m.put16(kGoalCellZ, (m.s16(kGoalCellZ) + t.s16(kCellZ)) / 2);
    }
    if (arrived(g, k)) {
        // Arrival ends the detour, so the next call aims at the target's own cell again. No
        // request is written in this call.
        m.put8(kJobStep, 0);
    } else {
        // In step 1 the request must name the halfway cell; in step 0 the far form names the
        // target's cell.
        set_engage_move(g, k, m.u8(kJobStep) != 0);
    }
}

// Member 1 takes the bearing 90 degrees above the leader's bearing to the target and the other
// members take 90 below, so two followers go to different sides.
void SquadSystems::flank(int g, int k) {
    using namespace squad_member;
    if (!engage_timer_ready(g, k)) return;
    SquadMember m = member(g, k);
    const std::int8_t tg = m.s8(kTargetGroup);
    const std::int8_t tm = m.s8(kTargetMember);
    SquadMember t = member(tg, tm);
    const int ld = leader_of(g);
    SquadMember lead = member(g, ld);
    m.put16(kAimHeading, squad_member_bearing(*sim, g, k, tg, tm));
    const std::int32_t f = squad_member_bearing(*sim, g, ld, tg, tm);
    std::int32_t side;
    if (k == 1) {
        // Keeps the sum at or below 180: a bearing of 120 gives 210, stored as -150. The other
        // branch turns -100 - 90 = -190 into 170.
        side = f + 90 > 180 ? f - 270 : f + 90;
    } else {
        side = f - 90 <= -180 ? f - 90 + 360 : f - 90;
    }
    const Point p = rotate_offset(lead.s32(kX), lead.s32(kZ), t.s32(kX), t.s32(kZ), side);
    // The walk starts at the target's cell and goes toward the computed point, so the goal is
    // whichever cell the walk returns. Dividing by 10 turns coordinates into cells.
    const Cell goal = line_walk(t.s16(kCellX), t.s16(kCellZ), p.x / 10, p.z / 10);
    m.put16(kGoalCellX, goal.x);
    m.put16(kGoalCellZ, goal.z);
    // Stores the bearing in facing steps, which set_engage_move() turns back into degrees. The
    // precision lost is real: 100 becomes step 4 and comes back as 90.
    m.put8(kFacing, side * 8 / 180);
    m.put8(kFacingCopy, side * 8 / 180);
    if (!arrived(g, k)) set_engage_move(g, k, true);
    engage_timer_reset(g, k);
}

// Returns with the member record unchanged when the group has no valid leader; that test must
// precede the distance lookup, which is indexed by the leader.
void SquadSystems::keep_formation_slot(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const int ld = leader_of(g);
    if (ld < 0) return;
    const std::int16_t d = m.s16(m.distance_field(g, ld));
    if (member(g, ld).s16(kUnitState) != sqengage::kUnitStanding) {
        // Behind a leader that is not standing, a follower less than 5 away keeps its present
        // move, and one farther off reacts at the pace of the engage timer.
        if (d < 5 || !engage_timer_ready(g, k)) return;
        if (goal_to_formation_slot(g, k)) {
            if (mem.read8(squad_ee::kOptionBit17Off) != 0) {
                // With the option byte set, a distance above 5 asks for move value 1 and exactly 5
                // asks for 0. Otherwise the group's move style decides.
                set_move_to_goal(g, k, d > 5 ? 1 : 0);
            } else {
                set_move_by_style(g, k);
            }
            m.put16(kIdleTimer, 0);
        }
        // The timer restarts even if no slot was found, so the search is not repeated on the next
        // call.
        engage_timer_reset(g, k);
    } else if (goal_to_formation_slot(g, k)) {
        // Once the leader stands, neither the distance nor the timer delays the move into the
        // slot.
        set_move_by_style(g, k);
        m.put16(kIdleTimer, 0);
    }
}

// Turns the current goal and target into a request. Code 11 carries the goal cell and code 9 the
// target's present cell, so the goal cells must be set before a near call. The target must be
// valid in both cases.
void SquadSystems::set_engage_move(int g, int k, bool near) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    m.put8(kRequest, near ? 11 : 9);
    const std::int8_t tg = m.s8(kTargetGroup);
    const std::int8_t tm = m.s8(kTargetMember);
    m.put8(kRequestTargetGroup, tg);
    m.put8(kRequestTargetMember, tm);
    if (near) {
        m.put16(kRequestCellX, m.s16(kGoalCellX));
        m.put16(kRequestCellZ, m.s16(kGoalCellZ));
    } else {
        SquadMember t = member(tg, tm);
        m.put16(kRequestCellX, t.s16(kCellX));
        m.put16(kRequestCellZ, t.s16(kCellZ));
    }
    m.put16(kRequestHeading, m.s8(kFacing) * 180 / 8);
}

SquadSystems::Point SquadSystems::rotate_offset(std::int32_t x, std::int32_t z, std::int32_t cx, std::int32_t cz,
                                                std::int32_t angle) {
    while (angle < -179) angle += 360;
    while (angle > 180) angle -= 360;
    // The word holds the address of the table, so two reads are needed. Adding 179 maps the folded
    // angles -179 to 180 onto entries 0 to 359, which is why the angle has to be folded first.
    const auto entry = [&](std::uint32_t word) {
        return static_cast<std::int32_t>(ram->read32(ram->read32(word) + 4 * static_cast<std::uint32_t>(angle + 179)));
    };
    const std::int32_t ta = entry(ai_boot_ee::kSineTable);
    const std::int32_t tb = entry(ai_boot_ee::kCosineTable);
    // The game works in 32 bits: the differences and products wrap, then shift arithmetically.
    const std::uint32_t dx = static_cast<std::uint32_t>(x) - static_cast<std::uint32_t>(cx);
    const std::uint32_t dz = static_cast<std::uint32_t>(z) - static_cast<std::uint32_t>(cz);
    // Table entries act as fractions of 65536: an offset of 200 times an entry of 32768 gives
    // 6553600, and the shift leaves 100.
    const auto product = [](std::uint32_t a, std::int32_t b) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(a * static_cast<std::uint32_t>(b)) >> 16);
    };
    return Point{static_cast<std::int32_t>(static_cast<std::uint32_t>(cx) + product(dx, tb) - product(dz, ta)),
                 static_cast<std::int32_t>(static_cast<std::uint32_t>(cz) + product(dx, ta) - product(dz, tb))};
}

// The walk returns both coordinates in one word, x in the low half and z in the high half:
// 0x0005000C is x 12 and z 5.
SquadSystems::Cell SquadSystems::line_walk(std::int32_t x0, std::int32_t z0, std::int32_t x1, std::int32_t z1) {
    EeFpuScope fpu;
    const std::uint32_t cell = walk_open_line(*sim, x0, z0, x1, z1);
    return Cell{static_cast<std::int16_t>(cell & 0xFFFF), static_cast<std::int16_t>(cell >> 16)};
}

}  // namespace mr
