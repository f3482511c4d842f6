// The leader and follower jobs: one tick of a member that the player does not control. The leader
// walks the group's route point by point, waits for its followers and holds at points; followers
// keep formation cells around the leader, turn to watch while idle, engage, regroup after a follow
// order and retreat to the route's start. Jobs only set goal cells, movement requests and unit
// orders; the movement code carries them out.
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <algorithm>

namespace mr {

namespace sqmember {

// Compared both with the group's mode and with the mode byte of a route point; in leader_route a
// group in this mode may go on to the next point once its leader arrives.
constexpr std::int8_t kModeReleased = 5;
constexpr std::int32_t kIdleFrames = 240;
constexpr std::int16_t kUnitStanding = 3;
constexpr std::int32_t kRequestTurn = 13;
constexpr std::int32_t kOrderWait = 10;
constexpr std::int32_t kOrderAdvance = 3;

// The reverse of a heading16, in -7..8.
std::int32_t reverse_heading16(std::int32_t h) { return h + 8 <= 8 ? h + 8 : h - 8; }

// Both coordinates must be negative here, so a point with just one negative cell still counts as a
// point. The route walkers below are stricter and stop when either coordinate is negative.
bool no_point(const RoutePoint& p) {
    return p.s16(route_point_field::kCellX) < 0 && p.s16(route_point_field::kCellZ) < 0;
}

}  // namespace sqmember

namespace {

// Runs at the start of both jobs, so the rest of the tick sees a target that is already filtered.
// A target group of -1 means no target, which is why it is tested before the pair is used as an
// index. Clearing writes only the group; the old member index stays behind and has no meaning
// until a new group is set.
void drop_untargetable(SquadSystems& sq, int g, int k) {
    using namespace squad_member;
    SquadMember m = sq.member(g, k);
    const std::int8_t tg = m.s8(kTargetGroup);
    if (tg == -1) return;
    if (sq.member(tg, m.s8(kTargetMember)).u8(kUntargetable) == 1) m.put8(kTargetGroup, -1);
}

}  // namespace

// State 0 anchors the goal on the leader's own cell, 1 walks to the first point and gathers the
// followers, 2 runs the route, 3 fights, 4 ends a follow order and 5 falls back to route point 0.
// A held group makes no route progress in states 1, 2 and 5, while a halted one holds position in
// 1 and 2.
void SquadSystems::leader_job(int g, int k) {
    using namespace squad_member;
    drop_untargetable(*this, g, k);
    SquadMember m = member(g, k);
    switch (m.u8(kJobState)) {
        case 0:
            m.put16(kGoalCellX, m.s16(kCellX));
            m.put16(kGoalCellZ, m.s16(kCellZ));
            m.put8(kJobState, 1);
            break;
        case 1:
            m.put8(kJobStep, 0);
            random_reload_request(g, k);
            if (group_held(g)) break;
            if (group_halted(g)) {
                // The state stays 1, so once the halt ends the start of the route is tried again.
                hold_position(g, k);
            } else if (leader_route_start(g, k)) {
                m.put8(kJobState, 2);
            }
            break;
        case 2:
            m.put8(kJobStep, 0);
            if (group_held(g)) break;
            if (group_halted(g)) {
                hold_position(g, k);
            } else {
                leader_route(g, k);
            }
            break;
        case 3: {
            route_advance(g);
            engage(g, k, true);
            int r;
            const std::int8_t tg = m.s8(kTargetGroup);
            // The target can be lost during engage, so it is tested afterwards. Without an active
            // target the leader returns to state 0, which sets its goal again before the route
            // resumes, and report 0 goes out instead of 4 or 5.
            if (tg == -1 || !member(tg, m.s8(kTargetMember)).active()) {
                m.put8(kJobState, 0);
                hold_position(g, k);
                r = 0;
            } else {
                r = m.s8(kStance) > 2 ? 5 : 4;
            }
            raise_report(g, r);
            m.put8(kAdvancing, 0);
            const std::int8_t stance = m.s8(kStance);
            SquadAiRecord& rec = group_record(g);
            // Only a running or zero timer is set back to 0; a negative value is left as it is.
            if ((stance == 3 || stance == 4) && rec.s16(squad_group::kGroupTimer) >= 0)
                rec.set<std::int16_t>(squad_group::kGroupTimer, 0);
            break;
        }
        case 4:
            m.put8(kFollowOrder, 0);
            m.put8(kJobState, 0);
            m.put8(kJobStep, 0);
            break;
        case 5: {
            m.put8(kJobStep, 0);
            if (group_held(g)) break;
            const RoutePoint p = route_point(g, 0);
            const std::int16_t px = p.s16(route_point_field::kCellX);
            const std::int16_t pz = p.s16(route_point_field::kCellZ);
            // The move is requested again each tick until the leader's cell matches. The point's
            // heading is reversed because the route is walked backwards: heading 4 (90 degrees)
            // becomes -4 (-90 degrees). The target is dropped so that it does not outlast the
            // retreat.
            if (!sqmember::no_point(p) && (px != m.s16(kCellX) || pz != m.s16(kCellZ))) {
                m.put16(kGoalCellX, px);
                m.put16(kGoalCellZ, pz);
                const std::int32_t h = sqmember::reverse_heading16(p.u8(route_point_field::kHeading16));
                m.put8(kFacing, h);
                m.put8(kFacingCopy, h);
                m.put8(kTargetGroup, -1);
                set_move_to_goal(g, k, 1);
            }
            // Comparing cells is enough here, unlike arrived, which also needs an exact position
            // within the cell. Resetting the index makes the route begin again from its first
            // point.
            if (px == m.s16(kCellX) && pz == m.s16(kCellZ)) world->current_route_point.at(static_cast<std::size_t>(g)) = 0;
            break;
        }
        default:
            break;
    }
}

// Returns true only when the leader stands on the current point and its followers are close, which
// lets leader_job move to state 2. On every other tick it requests or refreshes the movement and
// returns false, so state 1 lasts for the whole walk to the point.
bool SquadSystems::leader_route_start(int g, int k) {
    using namespace squad_member;
    SquadAiRecord& rec = group_record(g);
    const RoutePoint p = current_route_point(g);
    if (p.s16(route_point_field::kCellX) < 0 || p.s16(route_point_field::kCellZ) < 0) {
        if (mode_released(g)) rec.set<std::int8_t>(squad_group::kMode, sqmember::kModeReleased);
        report_for_mode(g);
        return false;
    }
    raise_report(g, 0);
    set_goal_from_point(g, k, p);
    if (arrived(g, k)) return followers_ready(g, k);
    head_for_point(g, k);
    return false;
}

// Called when the leader cannot go on from the current point. A group that is not waiting moves to
// the goal already set; a waiting group goes back to its remembered route cell, unless its mode is
// released, when it just reports 1.
void SquadSystems::head_for_point(int g, int k) {
    const SquadAiRecord& rec = group_record(g);
    if (!group_waiting(g)) {
        set_move_by_style(g, k);
        raise_report(g, 0);
        mark_advancing(g, k);
    } else if (rec.s8(squad_group::kMode) != sqmember::kModeReleased) {
        report_for_mode(g);
        back_to_route(g, k);
    } else {
        raise_report(g, 1);
    }
}

void SquadSystems::leader_route(int g, int k) {
    using namespace squad_member;
    SquadAiRecord& rec = group_record(g);
    SquadMember m = member(g, k);
    // Counts down on every call and stops at 0, also while the leader is walking, so the wait
    // order below can be given again only after the full delay has run out.
    m.put16(kHoldTimer, std::max(0, m.s16(kHoldTimer) - frame_delta));
    RoutePoint p = current_route_point(g);
    if (p.s16(route_point_field::kCellX) < 0 || p.s16(route_point_field::kCellZ) < 0) {
        report_for_mode(g);
        return;
    }
    raise_report(g, 0);
    set_goal_from_point(g, k, p);
    if (arrived(g, k) && rec.s8(squad_group::kMode) == sqmember::kModeReleased) {
        // Remembers this point as the place back_to_route returns to. Points whose own mode is
        // released are passed through and leave the earlier cell and direction in place.
        if (static_cast<std::int8_t>(p.u8(route_point_field::kMode)) != sqmember::kModeReleased) {
            m.put16(kRouteCellX, p.s16(route_point_field::kCellX));
            m.put16(kRouteCellZ, p.s16(route_point_field::kCellZ));
            m.put8(kRouteDirection, p.u8(route_point_field::kHeading16));
        }
        // The next point is not taken until the followers are near. Meanwhile a leader not marked
        // as advancing gets a wait order, repeated after a random delay: a random_sum of 2 gives 2
        // * 60 + 120 = 240. An advancing leader gets the advance order on each tick instead.
        if (!followers_ready(g, k)) {
            if (m.u8(kAdvancing) == 0) {
                raise_report(g, 1);
                if (m.s16(kHoldTimer) == 0 && m.s8(kStance) <= 1) {
                    m.put16(kOrderHeading, m.s16(kHeading));
                    order_unit(g, k, sqmember::kOrderWait);
                    m.put16(kHoldTimer, random_sum() * 60 + 120);
                }
            } else {
                order_unit(g, k, sqmember::kOrderAdvance);
            }
            return;
        }
        // Applied before the route index moves, and from the copy in p, so the settings come from
        // the point just reached and not from the next one.
        apply_route_point(g, p);
        const std::uint8_t n = p.u8(route_point_field::kNextPoint);
        // Values below 250 are the index of the next point and are taken directly. From 250 up,
        // next_route_point has to choose; if it fails, or the point it chose has two negative
        // cells, the leader reports 1 and gets no new goal.
        if (n >= 250) {
            if (!next_route_point(g)) {
                raise_report(g, 1);
                return;
            }
            p = current_route_point(g);
            if (p.s16(route_point_field::kCellX) < 0 && p.s16(route_point_field::kCellZ) < 0) {
                raise_report(g, 1);
                return;
            }
        } else {
            world->current_route_point.at(static_cast<std::size_t>(g)) = n;
            p = current_route_point(g);
        }
        // The new goal is set in the same tick, so the leader need not stop for a tick at each
        // point. If the group is now waiting, the goal stands but no movement is requested.
        set_goal_from_point(g, k, p);
        if (group_waiting(g)) {
            report_for_mode(g);
        } else {
            set_move_by_style(g, k);
            raise_report(g, 0);
        }
        return;
    }
    head_for_point(g, k);
}

// Picks the two members other than k (for k = 1 they are 0 and 2) and checks the distances that k
// stores to them. An inactive member counts as ready, so losses cannot block the route. The
// distance must be strictly below the limit: with limit 4, a follower at 3 is ready and one at 4
// is not.
bool SquadSystems::followers_ready(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const std::int32_t limit = m.u8(kClassFlag) != 0 ? 6 : 4;
    const int m1 = k == 0 ? 1 : 0;
    const int m2 = k == 2 ? 1 : 2;
    if (member(g, m1).active() && m.s16(m.distance_field(g, m1)) >= limit) return false;
    if (!member(g, m2).active()) return true;
    return m.s16(m.distance_field(g, m2)) < limit;
}

// Replaces the goal that the caller took from the current point with the remembered route cell and
// direction. If the leader already stands on that cell, nothing is changed or requested.
void SquadSystems::back_to_route(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    if (m.s16(kRouteCellX) == m.s16(kCellX) && m.s16(kRouteCellZ) == m.s16(kCellZ)) return;
    m.put8(kFacing, m.u8(kRouteDirection));
    m.put8(kFacingCopy, m.u8(kRouteDirection));
    m.put16(kGoalCellX, m.s16(kRouteCellX));
    m.put16(kGoalCellZ, m.s16(kRouteCellZ));
    set_move_by_style(g, k);
    raise_report(g, 0);
    mark_advancing(g, k);
}

// Must run before arrived, which compares the member with this goal, and before set_move_to_goal,
// which copies it. It requests no movement itself.
void SquadSystems::set_goal_from_point(int g, int k, const RoutePoint& p) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    m.put16(kGoalCellX, p.s16(route_point_field::kCellX));
    m.put16(kGoalCellZ, p.s16(route_point_field::kCellZ));
    m.put8(kFacing, p.u8(route_point_field::kHeading16));
    m.put8(kFacingCopy, p.u8(route_point_field::kHeading16));
}

void SquadSystems::mark_advancing(int g, int k) {
    const RoutePoint p = current_route_point(g);
    const std::uint8_t wait = p.u8(route_point_field::kWaitCode);
    // The mode byte is read as signed, so 255 counts as -1 and does not advance. Mode 5 with wait
    // code 0 or 10 marks the member as advancing; the same mode with wait code 3 does not.
    const bool advancing = static_cast<std::int8_t>(p.u8(route_point_field::kMode)) >= 5 && !(wait >= 1 && wait <= 9);
    member(g, k).put8(squad_member::kAdvancing, advancing ? 1 : 0);
}

// Cases that break go on to the idle turn at the end, while cases that return skip it. A follower
// in a held group can therefore still turn to watch, but one that is fighting, regrouping or
// retreating does not.
void SquadSystems::follower_job(int g, int k) {
    using namespace squad_member;
    drop_untargetable(*this, g, k);
    SquadMember m = member(g, k);
    const int ld = leader_of(g);
    if (ld < 0) return;
    SquadMember lead = member(g, ld);
    const std::uint8_t state = m.u8(kJobState);
    switch (state) {
        case 0:
            m.put8(kJobStep, 0);
            if (!group_held(g)) {
                if (group_halted(g)) {
                    hold_position(g, k);
                    return;
                }
                if (lead.u8(kIsFocused) != 0) {
                    keep_formation_slot(g, k);
                } else {
                    const std::uint8_t s = lead.u8(kJobState);
                    // The follower takes over the leader's state, but a leader that is starting or
                    // fighting maps to 1, so a follower does not enter combat just because the
                    // leader did. The goal of -1, -1 means none yet and makes follow_leader choose
                    // a new slot.
                    m.put8(kJobState, s == 0 || s == 3 ? 1 : s);
                    m.put16(kGoalCellX, -1);
                    m.put16(kGoalCellZ, -1);
                }
            }
            break;
        case 1:
        case 2:
            m.put8(kJobStep, 0);
            if (state == 1) random_reload_request(g, k);
            if (!group_held(g)) {
                if (group_halted(g)) {
                    hold_position(g, k);
                    return;
                }
                if (lead.u8(kIsFocused) != 0) {
                    m.put8(kJobState, 0);
                } else {
                    follow_leader(g, k);
                }
            }
            break;
        case 3:
            engage(g, k, false);
            if (m.u8(kSettle) == 0) m.put8(kJobState, 0);
            m.put8(kAdvancing, 0);
            return;
        case 4: {
            m.put8(kJobStep, 0);
            regroup(g, k);
            if (group_halted(g)) {
                hold_position(g, k);
                return;
            }
            if (!arrived(g, k)) {
                regroup(g, k);
                return;
            }
            // The member's own order is cleared before the group is checked, otherwise it would
            // count itself as still following. With leader 0, member 1 arriving while member 2
            // still has order 5 leaves the group order set; the arrival of member 2 then clears
            // it.
            m.put8(kFollowOrder, 0);
            m.put8(kJobState, 0);
            const auto follows = [&](int i) { return member(g, i).u8(kFollowOrder) == 5; };
            if (ld == 2 || (ld == 0 && !follows(1) && !follows(2)) || (ld == 1 && !follows(2)))
                group_record(g).set<std::uint8_t>(squad_group::kOrder, 0);
            return;
        }
        case 5: {
            m.put8(kJobStep, 0);
            if (group_held(g)) return;
            const RoutePoint p = route_point(g, 0);
            if (sqmember::no_point(p)) return;
            const std::int32_t h = sqmember::reverse_heading16(p.u8(route_point_field::kHeading16));
            Cell goal = formation(p.s16(route_point_field::kCellX), p.s16(route_point_field::kCellZ), h, k - 1);
            // A formation result of -1, -1 means there is no usable cell, so the member goes to
            // the route point itself.
            if (goal == Cell{-1, -1})
                goal = Cell{p.s16(route_point_field::kCellX), p.s16(route_point_field::kCellZ)};
            m.put16(kGoalCellX, goal.x);
            m.put16(kGoalCellZ, goal.z);
            m.put8(kFacing, h);
            m.put8(kFacingCopy, h);
            m.put8(kTargetGroup, -1);
            set_move_to_goal(g, k, 1);
            return;
        }
        default:
            return;
    }
    if (arrived(g, k)) idle_turn(g, k);
}

// A follower without a goal stays put until the leader is at distance 5 or more. One with a goal
// finishes that move first and picks a new slot only on arrival, so the goal does not shift under
// it while it walks.
void SquadSystems::follow_leader(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const int ld = leader_of(g);
    SquadMember lead = member(g, ld);
    const std::int16_t d = m.s16(m.distance_field(g, ld));
    if (m.s16(kGoalCellX) >= 0 && m.s16(kGoalCellZ) >= 0) {
        if (arrived(g, k)) {
            Cell slot;
            std::uint8_t facing;
            // Around a waiting leader the slot is built from its present cell and heading.
            // Otherwise it is built from the leader's goal and goal facing, so followers head for
            // where the leader will be and do not trail behind it.
            if (group_waiting(g)) {
                facing = lead.u8(kHeading16);
                slot = formation(lead.s16(kCellX), lead.s16(kCellZ), facing, k - 1);
                if (slot == Cell{-1, -1}) slot = Cell{lead.s16(kCellX), lead.s16(kCellZ)};
            } else {
                facing = lead.u8(kFacing);
                slot = formation(lead.s16(kGoalCellX), lead.s16(kGoalCellZ), facing, k - 1);
                if (slot == Cell{-1, -1}) slot = Cell{lead.s16(kGoalCellX), lead.s16(kGoalCellZ)};
            }
            m.put8(kFacing, facing);
            m.put8(kFacingCopy, facing);
            m.put16(kGoalCellX, slot.x);
            m.put16(kGoalCellZ, slot.z);
            // Tests against the slot just written: if it is the cell the follower already
            // occupies, no move is requested and the idle timer keeps running.
            if (!arrived(g, k)) {
                set_move_by_style(g, k);
                m.put16(kIdleTimer, 0);
            }
        } else {
            set_move_by_style(g, k);
        }
        return;
    }
    if (d < 5) return;
    const Cell slot = formation_slot(g, k);
    m.put16(kGoalCellX, slot.x);
    m.put16(kGoalCellZ, slot.z);
    m.put8(kFacing, lead.u8(kHeading16));
    m.put8(kFacingCopy, lead.u8(kHeading16));
    if (!arrived(g, k)) {
        if (mem.read8(squad_ee::kOptionBit17Off) != 0) {
            // With this option the distance selects the request: exactly 5 gives 0 and anything
            // farther gives 1. The group's move style is not consulted.
            set_move_to_goal(g, k, d > 5 ? 1 : 0);
            m.put16(kIdleTimer, 0);
            return;
        }
        set_move_by_style(g, k);
    }
    m.put16(kIdleTimer, 0);
}

// The target is dropped on every call, but the slot is refreshed only when the engage timer has
// run out, so until then the member keeps its earlier goal.
void SquadSystems::regroup(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    m.put8(kTargetGroup, -1);
    if (!engage_timer_ready(g, k)) return;
    set_goal_to_formation_slot(g, k);
    if (!arrived(g, k)) set_move_to_goal(g, k, 1);
    engage_timer_reset(g, k);
}

void SquadSystems::idle_turn(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const int ld = leader_of(g);
    // Both the member and its leader must be standing; movement by either one starts the count
    // again from 0.
    if (m.s16(kUnitState) != sqmember::kUnitStanding || ld < 0 ||
        member(g, ld).s16(kUnitState) != sqmember::kUnitStanding) {
        m.put16(kIdleTimer, 0);
        return;
    }
    const std::int32_t idle = m.s16(kIdleTimer) + frame_delta;
    m.put16(kIdleTimer, idle);
    if (idle <= sqmember::kIdleFrames) return;
    if (m.s8(kTargetGroup) == -1) {
        // Turns the facing into degrees, then spreads the watch by the number of active members.
        // With two, the follower looks the opposite way: 90 becomes -90. With three, member 1 adds
        // 120 and the other follower subtracts 120, so from 0 they look to 120 and -120. The
        // comparisons wrap the result into -179..180: 90 + 120 becomes -150.
        std::int32_t d = m.s8(kFacing) * 180 / 8;
        if (k != ld) {
            int n = 0;
            for (int i = 0; i < 3; ++i) n += member(g, i).active() ? 1 : 0;
            if (n == 2) {
                d = d > 0 ? d - 180 : d + 180;
            } else if (n == 3) {
                if (k == 1) {
                    d = d > 60 ? d - 240 : d + 120;
                } else {
                    d = d < -59 ? d + 240 : d - 120;
                }
            }
        }
        m.put16(kAimHeading, d);
        m.put16(kRequestHeading, d);
        if (d != m.s16(kHeading)) m.put8(kRequest, sqmember::kRequestTurn);
    }
    // Holding the timer at the threshold keeps it from growing without limit, and the next tick
    // with any elapsed frames passes the test again, so the watch direction follows later changes
    // in facing or losses.
    m.put16(kIdleTimer, sqmember::kIdleFrames);
}

// Needs a group with a leader, since the result of leader_of is used directly as an index;
// follower_job returns early when there is none. Without a usable formation cell the slot is the
// leader's own cell.
SquadSystems::Cell SquadSystems::formation_slot(int g, int k) {
    using namespace squad_member;
    SquadMember lead = member(g, leader_of(g));
    const Cell slot = formation(lead.s16(kCellX), lead.s16(kCellZ), lead.u8(kHeading16), k - 1);
    return slot == Cell{-1, -1} ? Cell{lead.s16(kCellX), lead.s16(kCellZ)} : slot;
}

// Returns true if the goal had to change. Only cells are compared, so when the slot is the same
// the stored facing is not refreshed, even if the leader has turned.
bool SquadSystems::goal_to_formation_slot(int g, int k) {
    using namespace squad_member;
    const SquadMember m = member(g, k);
    if (formation_slot(g, k) == Cell{m.s16(kGoalCellX), m.s16(kGoalCellZ)}) return false;
    set_goal_to_formation_slot(g, k);
    return true;
}

void SquadSystems::set_goal_to_formation_slot(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const Cell slot = formation_slot(g, k);
    m.put16(kGoalCellX, slot.x);
    m.put16(kGoalCellZ, slot.z);
    const std::uint8_t facing = member(g, leader_of(g)).u8(kHeading16);
    m.put8(kFacing, facing);
    m.put8(kFacingCopy, facing);
}

// Copies the goal and facing as they are now, so both must be written first; a later change has no
// effect on the request until this runs again. The signed facing becomes degrees with the fraction
// cut off: 4 gives 90 and -7 gives -157.
void SquadSystems::set_move_to_goal(int g, int k, std::int32_t request) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    m.put16(kRequestCellX, m.s16(kGoalCellX));
    m.put16(kRequestCellZ, m.s16(kGoalCellZ));
    m.put8(kRequest, request);
    m.put16(kRequestHeading, m.s8(kFacing) * 180 / 8);
}

// Style 0 sends request 1 and style 1 sends request 0. Any other style sends nothing and leaves
// the earlier request fields untouched.
void SquadSystems::set_move_by_style(int g, int k) {
    const std::uint8_t style = group_record(g).u8(squad_group::kMoveStyle);
    if (style == 0) {
        set_move_to_goal(g, k, 1);
    } else if (style == 1) {
        set_move_to_goal(g, k, 0);
    }
}

// Being in the goal cell is not enough: both coordinates must also leave remainder 5 when divided
// by 10, so 35 passes and 37 does not. A member that has just entered the cell therefore keeps
// moving to the exact spot.
bool SquadSystems::arrived(int g, int k) {
    using namespace squad_member;
    const SquadMember m = member(g, k);
    return m.s16(kCellX) == m.s16(kGoalCellX) && m.s16(kCellZ) == m.s16(kGoalCellZ) && m.s32(kX) % 10 == 5 &&
           m.s32(kZ) % 10 == 5;
}

// Also does the counting, so each call uses up time. The call that brings the timer to 0 still
// returns false: 3 with a frame_delta of 4 is stored as 0, and the next call returns true.
bool SquadSystems::engage_timer_ready(int g, int k) {
    SquadMember m = member(g, k);
    const std::int16_t t = m.s16(squad_member::kEngageTimer);
    if (t == 0) return true;
    m.put16(squad_member::kEngageTimer, std::max(0, t - frame_delta));
    return false;
}

void SquadSystems::engage_timer_reset(int g, int k) {
    // The game draws a delay and then stores 0: the draw still moves the random sources.
    static_cast<void>(random7());
    member(g, k).put16(squad_member::kEngageTimer, 0);
}

void SquadSystems::clear_idle_timer(int g, int k) { member(g, k).put16(squad_member::kIdleTimer, 0); }

}  // namespace mr
