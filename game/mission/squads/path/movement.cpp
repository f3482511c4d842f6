// Movement requests and path following. The jobs leave a request in a member (a type, a cell, a
// heading, a target); once per tick each request becomes a running movement and its step runs: walk
// to a cell along a route from the path job ring, chase a unit along one, or stop and turn. A
// movement ends in unit orders (`order_unit`), which the stage writes into the command records.
//
// Two rules keep the shared ring honest: a refused job (full ring) leaves the member planning in
// phase 0, so it asks again on the next tick instead of waiting for a job that does not exist; and
// a member takes the route buffer only while `served` names its own job, since every full search
// overwrites that one buffer.
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/path/path_grid.hpp"
#include "game/mission/squads/path/path_jobs.hpp"

#include <cstdlib>
#include <string>

namespace mr {
namespace sqmove {

using namespace squad_member;

// Side-step offsets of the starting image: an s16 pair (dx, dz) in coarse units per heading row.
constexpr std::uint32_t kSidestepOffsets = 0x308620;
// Frames a failed search blocks new ones of a walk.
constexpr std::int32_t kPathRetryFrames = 300;
constexpr int kMemberWaypoints = 16;

// Unit orders (unit state codes).
constexpr std::int32_t kOrderStop = 3;
constexpr std::int32_t kOrderWalk = 4;
constexpr std::int32_t kOrderTurn = 5;
constexpr std::int32_t kOrderVeer6 = 6;
constexpr std::int32_t kOrderVeer7 = 7;
constexpr std::int32_t kOrderRun = 8;

// What a request starts: the movement kind, whether it runs continuously, and whether a change
// hands over the request heading (walks) or the request target (attacks).
struct RequestRule {
    std::uint8_t kind;
    std::uint8_t continuous;
    bool chase;
};
// Requests 0, 1 and 6..11; the others are stop, hold or not ported.
bool request_rule(std::int32_t request, RequestRule& out) {
    switch (request) {
        case 0: out = {1, 0, false}; return true;
        case 1: out = {2, 1, false}; return true;
        case 6: out = {7, 0, false}; return true;
        case 7: out = {8, 1, false}; return true;
        case 8: out = {9, 0, true}; return true;
        case 9: out = {10, 1, true}; return true;
        case 10: out = {11, 0, true}; return true;
        case 11: out = {12, 1, true}; return true;
        default: return false;
    }
}

std::int32_t cell_centre(std::int32_t cell) { return cell * 10 + 5; }
std::int32_t heading16_degrees(std::int32_t steps) { return steps * 180 / 8; }

std::size_t waypoint_field(std::int32_t i) {
    return static_cast<std::size_t>(static_cast<std::int64_t>(kWaypoints) + 6 * static_cast<std::int64_t>(i));
}
std::int16_t waypoint_x(const SquadMember& m, std::int32_t i) { return m.s16(waypoint_field(i)); }
std::int16_t waypoint_z(const SquadMember& m, std::int32_t i) { return m.s16(waypoint_field(i) + 2); }
std::int16_t waypoint_heading(const SquadMember& m, std::int32_t i) { return m.s16(waypoint_field(i) + 4); }
bool waypoint_valid(const SquadMember& m, std::int32_t i) { return !(waypoint_x(m, i) < 0 && waypoint_z(m, i) < 0); }

void set_waypoint(SquadMember& m, std::int32_t x, std::int32_t z) {
    m.put32(kWaypointX, x);
    m.put32(kWaypointZ, z);
}
// The member's next unit order at its waypoint, whatever its unit state.
void order_at_waypoint(SquadMember& m, std::int32_t code) {
    m.put8(kOrderPending, 1);
    m.put8(kOrderCode, code);
    m.put32(kOrderX, m.s32(kWaypointX));
    m.put32(kOrderZ, m.s32(kWaypointZ));
}
std::int32_t walk_order(const SquadMember& m) { return m.u8(kContinuous) == 1 ? kOrderRun : kOrderWalk; }
bool held_up(const SquadMember& m) { return m.u8(kStalled) != 0 || m.u8(kFlag100Seen) != 0; }

}  // namespace sqmove

void SquadSystems::cancel_path_job(int g, int k) {
    using namespace sqmove;
    SquadMember m = member(g, k);
    const std::int16_t slot = m.s16(kPathJob);
    if (slot < 0) return;
    release_path_job(*sim, static_cast<std::uint8_t>(slot));
    m.put16(kPathJob, -1);
}

std::uint8_t SquadSystems::queue_member_path(int g, int k, std::int32_t cell_x, std::int32_t cell_z) {
    using namespace sqmove;
    SquadMember m = member(g, k);
    return queue_path_job(*sim, static_cast<std::uint16_t>(m.s16(kCellX)), static_cast<std::uint16_t>(m.s16(kCellZ)),
                          static_cast<std::uint16_t>(cell_x), static_cast<std::uint16_t>(cell_z),
                          static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(k));
}

bool SquadSystems::at_waypoint(int g, int k) {
    using namespace sqmove;
    SquadMember m = member(g, k);
    return m.s32(kX) == m.s32(kWaypointX) && m.s32(kZ) == m.s32(kWaypointZ);
}

namespace sqmove {
// Queues a path to a cell and waits for it in phase 2; a refused job keeps the member planning in
// phase 0 with no job, to ask again on the next tick.
void plan_path(SquadSystems& sq, int g, int k, std::int32_t cell_x, std::int32_t cell_z) {
    const std::uint8_t slot = sq.queue_member_path(g, k, cell_x, cell_z);
    SquadMember m = sq.member(g, k);
    if (slot == path_job::kRefused) {
        m.put16(kPathJob, -1);
        m.put8(kPhase, 0);
        return;
    }
    m.put16(kPathJob, slot);
    m.put8(kPhase, 2);
}
void plan_to_move_cell(SquadSystems& sq, int g, int k) {
    SquadMember m = sq.member(g, k);
    plan_path(sq, g, k, m.s16(kMoveCellX), m.s16(kMoveCellZ));
}

// Copies the route of the member's done job into its waypoints (counting the valid ones). A done
// job whose route the buffer no longer holds is released and the member plans again from phase 0.
enum class Taken { NotDone, Lost, Route };
Taken take_route(SquadSystems& sq, int g, int k, int& valid) {
    SquadMember m = sq.member(g, k);
    const auto slot = static_cast<std::uint8_t>(m.s16(kPathJob));
    if (!path_job_done(*sq.sim, slot)) return Taken::NotDone;
    if (path_globals_u16(*sq.sim, path_globals::kServed) != slot) {
        release_path_job(*sq.sim, slot);
        m.put16(kPathJob, -1);
        m.put8(kPhase, 0);
        return Taken::Lost;
    }
    valid = 0;
    for (int i = 0; i < kMemberWaypoints; ++i) {
        PathWaypoint w = route_slot(*sq.sim, i);
        if (w.x < 0 && w.z < 0) w.x = w.z = -1;
        m.put16(waypoint_field(i), w.x);
        m.put16(waypoint_field(i) + 2, w.z);
        m.put16(waypoint_field(i) + 4, w.heading);
        if (waypoint_valid(m, i)) ++valid;
    }
    return Taken::Route;
}
void release_taken(SquadSystems& sq, int g, int k) {
    SquadMember m = sq.member(g, k);
    release_path_job(*sq.sim, static_cast<std::uint8_t>(m.s16(kPathJob)));
    m.put16(kPathJob, -1);
}

// A route's next waypoint once the member stands on the current one; `look_ahead` turns the member
// to its request heading for the last leg; after the 16th the member plans again to its goal cell.
void next_waypoint(SquadSystems& sq, int g, int k, bool look_ahead) {
    SquadMember m = sq.member(g, k);
    const std::int32_t d = m.s16(kPathIndex);
    if (d == kMemberWaypoints) {
        if (m.u8(kPathFailed) == 0) plan_path(sq, g, k, m.s16(kGoalCellX), m.s16(kGoalCellZ));
        m.put16(kPathIndex, -1);
        return;
    }
    if (!waypoint_valid(m, d)) {
        m.put16(kOrderHeading, m.s16(kRequestHeading));
        sq.order_unit(g, k, kOrderStop);
        m.put8(kPhase, 0);
        m.put16(kPathIndex, -1);
        return;
    }
    set_waypoint(m, cell_centre(waypoint_x(m, d)), cell_centre(waypoint_z(m, d)));
    m.put16(kPathIndex, d + 1);
    const bool last_leg = look_ahead && (d == kMemberWaypoints - 1 || !waypoint_valid(m, d + 1));
    m.put16(kOrderHeading, last_leg ? m.s16(kRequestHeading) : heading16_degrees(waypoint_heading(m, d)));
}

// A stalled or bumped member steps aside, stops and waits in phase 1.
void step_aside(SquadSystems& sq, int g, int k) {
    sq.sidestep(g, k);
    SquadMember m = sq.member(g, k);
    m.put8(kAdvancing, 0);
    sq.order_unit(g, k, kOrderStop);
    m.put8(kPhase, 1);
}

// Phases 1 to 3 of a walk or an attack path: wait and move on, take the route, follow it.
using MemberStep = void (SquadSystems::*)(int, int);
void later_phase(SquadSystems& sq, int g, int k, std::uint8_t phase, MemberStep take, MemberStep follow) {
    switch (phase) {
        case 1:
            sq.cancel_path_job(g, k);
            sq.wait_then_move(g, k);
            break;
        case 2:
            (sq.*take)(g, k);
            break;
        case 3:
            sq.cancel_path_job(g, k);
            (sq.*follow)(g, k);
            break;
        default:
            break;
    }
}
}  // namespace sqmove

void SquadSystems::movement_requests() {
    using namespace sqmove;
    for (int g = 0; g < group_count(); ++g) {
        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(g, k);
            if (!m.active()) continue;
            const std::int8_t request = m.s8(kRequest);
            if (request >= 0) {
                RequestRule rule{};
                if (request == 12 || request == 13) {
                    m.put8(kMovementKind, request == 12 ? 13 : 14);
                    m.put8(kPhase, 0);
                    m.put8(kContinuous, 0);
                    m.put8(kPathFailed, 0);
                    m.put16(kOrderHeading, m.s16(kRequestHeading));
                    m.put16(kPathRetryTimer, 0);
                    cancel_path_job(g, k);
                } else if (request_rule(request, rule)) {
                    if (m.s16(kRequestCellX) != m.s16(kMoveCellX) || m.s16(kRequestCellZ) != m.s16(kMoveCellZ) ||
                        m.u8(kMovementKind) != rule.kind) {
                        m.put8(kMovementKind, rule.kind);
                        m.put8(kPhase, 0);
                        m.put8(kPathFailed, 0);
                        m.put16(kMoveCellX, m.s16(kRequestCellX));
                        m.put16(kMoveCellZ, m.s16(kRequestCellZ));
                        m.put16(kPathRetryTimer, 0);
                        if (rule.chase) {
                            m.put8(kChaseGroup, m.u8(kRequestTargetGroup));
                            m.put8(kChaseMember, m.u8(kRequestTargetMember));
                        } else {
                            m.put16(kOrderHeading, m.s16(kRequestHeading));
                        }
                        cancel_path_job(g, k);
                    }
                    if (rule.continuous == 0) {
                        m.put8(kContinuous, 0);
                        if (m.u8(kContinuousLast) != 0) {
                            m.put8(kContinuousChanged, 1);
                            m.put8(kContinuousLast, 0);
                        }
                    } else {
                        m.put8(kContinuous, 1);
                        if (m.u8(kContinuousLast) != 1) {
                            m.put8(kContinuousChanged, 1);
                            m.put8(kContinuousLast, 1);
                        }
                    }
                } else {
                    sim->report_not_ported("FUN_0013b9c0 request type " + std::to_string(request), 3 * g + k);
                }
                m.put8(kRequest, -1);
            }
            if (m.u8(kIsFocused) != 0) continue;
            switch (m.u8(kMovementKind)) {
                case 1:
                case 2:
                    move_to_cell(g, k);
                    break;
                case 7:
                case 8:
                    sim->report_not_ported("FUN_0013af28 path kind 7/8", 3 * g + k);
                    break;
                case 9:
                case 10:
                    attack_path(g, k, true);
                    break;
                case 11:
                case 12:
                    attack_path(g, k, false);
                    break;
                case 13:
                    order_unit(g, k, kOrderStop);
                    break;
                case 14:
                    order_at_waypoint(m, kOrderStop);
                    break;
                default:
                    break;
            }
        }
    }
}

void SquadSystems::move_to_cell(int g, int k) {
    using namespace sqmove;
    SquadMember m = member(g, k);
    const std::uint8_t phase = m.u8(kPhase);
    if (phase != 0) {
        later_phase(*this, g, k, phase, &SquadSystems::take_path_result, &SquadSystems::follow_path);
        return;
    }
    cancel_path_job(g, k);
    m.put16(kOrderHeading, m.s16(kRequestHeading));
    set_waypoint(m, cell_centre(m.s16(kMoveCellX)), cell_centre(m.s16(kMoveCellZ)));
    if (at_waypoint(g, k)) return;
    if (m.u8(kPathFailed) == 0) {
        plan_to_move_cell(*this, g, k);
        return;
    }
    const std::int32_t t = m.s16(kPathRetryTimer) + frame_delta;
    m.put16(kPathRetryTimer, t);
    if (static_cast<std::int16_t>(t) >= kPathRetryFrames) {
        m.put8(kPathFailed, 0);
        m.put16(kPathRetryTimer, 0);
    }
}

void SquadSystems::wait_then_move(int g, int k) {
    using namespace sqmove;
    SquadMember m = member(g, k);
    const std::int16_t wait = m.s16(sqmove::kWaitTimer);
    if (wait >= frame_delta) {
        m.put16(sqmove::kWaitTimer, wait - frame_delta);
        return;
    }
    m.put16(sqmove::kWaitTimer, 0);
    if (!at_waypoint(g, k)) {
        std::int32_t code;
        if (!held_up(m)) {
            const std::int16_t state = m.s16(kUnitState);
            code = state == 4 || state == 8 ? kOrderStop : kOrderTurn;
        } else {
            sidestep(g, k);
            m.put8(kAdvancing, 0);
            code = kOrderStop;
        }
        order_unit(g, k, code);
    } else if (m.u8(kPathFailed) == 0) {
        plan_to_move_cell(*this, g, k);
    }
}

void SquadSystems::take_path_result(int g, int k) {
    using namespace sqmove;
    int valid = 0;
    if (take_route(*this, g, k, valid) != Taken::Route) return;
    SquadMember m = member(g, k);
    if (waypoint_valid(m, 0)) {
        set_waypoint(m, cell_centre(waypoint_x(m, 0)), cell_centre(waypoint_z(m, 0)));
        m.put16(kOrderHeading, valid == 1 ? m.s16(kRequestHeading) : heading16_degrees(waypoint_heading(m, 0)));
        m.put8(kPhase, 3);
        m.put16(kPathIndex, 1);
        m.put8(kPathFailed, 0);
        order_unit(g, k, walk_order(m));
    } else {
        m.put8(kPathFailed, 1);
        m.put8(kPhase, 0);
    }
    release_taken(*this, g, k);
}

void SquadSystems::follow_path(int g, int k) {
    using namespace sqmove;
    SquadMember m = member(g, k);
    if (at_waypoint(g, k)) {
        next_waypoint(*this, g, k, true);
        return;
    }
    if (held_up(m)) {
        step_aside(*this, g, k);
        return;
    }
    order_unit(g, k, walk_order(m));
    const std::int32_t d = m.s16(kPathIndex);
    if (d != kMemberWaypoints && waypoint_valid(m, d)) m.put8(kAdvancing, 1);
}

void SquadSystems::sidestep(int g, int k) {
    using namespace sqmove;
    SquadMember m = member(g, k);
    const std::uint32_t row = kSidestepOffsets + 4u * ((m.u8(kHeading16) - 8u) & 15u);
    const std::int32_t x = m.s32(kX) + static_cast<std::int16_t>(ram->read16(row));
    const std::int32_t z = m.s32(kZ) + static_cast<std::int16_t>(ram->read16(row + 2));
    m.put8(kStalled, 0);
    m.put8(kFlag100Seen, 0);
    m.put16(sqmove::kWaitTimer, random7());

    bool plan = true;
    if (formation_passable(x / 10, z / 10)) {
        const std::int32_t px = m.s32(kProbeX);
        const std::int32_t pz = m.s32(kProbeZ);
        if ((px == m.s32(kWaypointX) && pz == m.s32(kWaypointZ)) || (px == x && pz == z)) {
            const std::int32_t cx = cell_centre(x / 10);
            const std::int32_t cz = cell_centre(z / 10);
            set_waypoint(m, cx, cz);
            plan = cx == px && cz == pz;
        } else {
            m.put16(kOrderHeading, m.s16(kHeading));
            set_waypoint(m, x, z);
            plan = false;
        }
    }
    if (plan && m.u8(kPathFailed) == 0) plan_to_move_cell(*this, g, k);
    m.put32(kProbeX, m.s32(kWaypointX));
    m.put32(kProbeZ, m.s32(kWaypointZ));
    m.put8(kAdvancing, 0);
}

void SquadSystems::attack_path(int g, int k, bool replan) {
    using namespace sqmove;
    SquadMember m = member(g, k);
    const int c = m.u8(kChaseGroup);
    const int t = m.u8(kChaseMember);
    SquadMember target = member(c, t);
    if (!target.active()) {
        if (m.s16(kUnitState) != kOrderStop) order_at_waypoint(m, kOrderStop);
        return;
    }
    m.put16(kOrderHeading, squad_member_bearing(*sim, g, k, c, t));
    if (replan && (target.s16(kCellX) != m.s16(kMoveCellX) || target.s16(kCellZ) != m.s16(kMoveCellZ)))
        m.put8(kPhase, 0);
    const std::uint8_t phase = m.u8(kPhase);
    if (phase != 0) {
        later_phase(*this, g, k, phase, &SquadSystems::take_attack_path, &SquadSystems::attack_follow);
        return;
    }
    cancel_path_job(g, k);
    set_waypoint(m, cell_centre(m.s16(kMoveCellX)), cell_centre(m.s16(kMoveCellZ)));
    if (at_waypoint(g, k)) return;
    if (m.u8(kPathFailed) == 0)
        plan_to_move_cell(*this, g, k);
    else if (!replan)
        order_unit(g, k, walk_order(m));
}

void SquadSystems::take_attack_path(int g, int k) {
    using namespace sqmove;
    int valid = 0;
    if (take_route(*this, g, k, valid) != Taken::Route) return;
    SquadMember m = member(g, k);
    if (waypoint_valid(m, 0)) {
        m.put16(kPathIndex, 1);
        set_waypoint(m, cell_centre(waypoint_x(m, 0)), cell_centre(waypoint_z(m, 0)));
        m.put16(kOrderHeading, heading16_degrees(waypoint_heading(m, 0)));
        steer_to_waypoint(g, k);
        m.put8(kPhase, 3);
        m.put8(kPathFailed, 0);
    } else {
        m.put8(kPhase, 0);
        m.put8(kPathFailed, 1);
    }
    release_taken(*this, g, k);
}

void SquadSystems::attack_follow(int g, int k) {
    using namespace sqmove;
    SquadMember m = member(g, k);
    if (at_waypoint(g, k)) {
        next_waypoint(*this, g, k, false);
        return;
    }
    if (held_up(m)) {
        step_aside(*this, g, k);
        return;
    }
    steer_to_waypoint(g, k);
}

void SquadSystems::steer_to_waypoint(int g, int k) {
    using namespace sqmove;
    SquadMember m = member(g, k);
    const std::int32_t f =
        squad_member_bearing(*sim, g, k, m.u8(kRequestTargetGroup), m.u8(kRequestTargetMember));
    const std::int32_t b = squad_point_bearing(*sim, m.s32(kX), m.s32(kZ), m.s32(kWaypointX), m.s32(kWaypointZ));
    std::int32_t l = std::abs(f - b);
    if (l > 180) l = 360 - l;
    if (l >= 120) {
        const std::int16_t state = m.s16(kUnitState);
        order_unit(g, k, state == 4 || state == 8 ? kOrderStop : kOrderTurn);
    } else if (l >= 60) {
        const bool veer7 = f < 0 ? (b < f || b > f + 180) : !(b > f || b < f - 180);
        order_unit(g, k, veer7 ? kOrderVeer7 : kOrderVeer6);
    } else if (m.s16(kUnitState) == kOrderTurn) {
        order_at_waypoint(m, kOrderStop);
    } else {
        order_unit(g, k, walk_order(m));
    }
}

}  // namespace mr
