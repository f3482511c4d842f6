// The group jobs of the squad AI: per group, the route wait timer, the player's pad orders for the
// selected squad, each active member's leader or follower job, losses of members, the behaviour
// roll and the squad reports; and the group-level operations the jobs share (route advance and
// route points, halt and wait tests, stopping in place, reload requests, reports).
#include "game/machine/ee_float.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/input/input_systems.hpp"

#include <cmath>

namespace mr {

namespace sqjobs {

// Runs the group level of the squad AI once per call of group_jobs(), in group order and then
// member order. The group record carries the order, mode, halt and wait state that the member jobs
// read, so the timer and pad orders are handled before the members. A lost member is retired
// through member_lost(), which may hand leadership to a later member in time for its turn in the
// same pass. Route progress alternates between walking, mode 5, and waiting in another mode until
// that mode's release byte is set.
constexpr std::size_t kStatsRegion = 11;  // "ai.stats"
constexpr std::int8_t kModeReleased = 5;
constexpr std::uint8_t kBehaviourHold = 2;
constexpr std::uint8_t kBehaviourRetreat = 8;
constexpr std::uint8_t kJobEngage = 3;
constexpr std::uint8_t kJobFollowEnd = 4;
constexpr std::uint8_t kJobRetreat = 5;
constexpr std::uint8_t kOrderFollow = 5;
constexpr std::int32_t kRequestHold = 12;
constexpr std::int32_t kArrivalFine = 640;  // 16 x 40 coarse units from the route point
constexpr std::int32_t kAimKindUnorderable = 30;
constexpr std::uint32_t kFlagNoTargets = 0x2000;

// The report of the selected player squad's focused member by member 0's unit state.
int focused_report(std::int16_t state) {
    const auto in = [state](int lo, int hi) { return state >= lo && state <= hi; };
    if (in(4, 8) || in(23, 25)) return 0;
    if (in(26, 34) || state == 37 || in(39, 48) || in(53, 67) || in(74, 76)) return 5;
    return 1;
}

}  // namespace sqjobs

// The order inside the loop matters. Targets are dropped before the jobs can use them, the target
// is read again after the jobs, and retreat and follow orders come last so that they override the
// engage state.
void SquadSystems::group_jobs() {
    using namespace squad_member;
    using namespace squad_group;
    const auto selected = static_cast<std::int16_t>(mem.read16(flow_ee::kDefaultSpeaker));
    for (int g = 0; g < group_count(); ++g) {
        SquadAiRecord& rec = group_record(g);
        const std::int16_t timer = rec.s16(kGroupTimer);
        if (timer >= 0) {
            // The wait ends when less than one frame step remains. With 10 left and a step of 4
            // the timer goes to 6, then 2, then 0 with the waiting flag cleared. A timer equal to
            // the step reaches 0 first and releases the group on the next pass; a negative timer
            // does not run.
            if (timer < frame_delta) {
                rec.set<std::int16_t>(kGroupTimer, 0);
                rec.set<std::uint8_t>(kWaiting, 0);
            } else {
                rec.set<std::int16_t>(kGroupTimer, static_cast<std::int16_t>(timer - frame_delta));
            }
        }
        if (member(g, 0).s8(kTargetGroup) == -1 && member(g, 1).s8(kTargetGroup) == -1 &&
            member(g, 2).s8(kTargetGroup) == -1)
            rec.set<std::uint32_t>(kGroupFlags, rec.u32(kGroupFlags) | sqjobs::kFlagNoTargets);
        // The orders are written before the members of this group are visited, so they act in the
        // same pass.
        if (g == selected) pad_orders(g);

        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(g, k);
            const std::uint8_t status = m.u8(kStatus);
            if (status == kStatusLost) {
                member_lost(g, k);
                if (g <= 2) raise_report(g, 1);
                continue;
            }
            if (status != kStatusActive) continue;
            // The target is dropped before the jobs run, so they see the member as having none.
            if (m.u8(kAuxByte1ABit0) != 0 || m.u8(kAuxFlagBit14) != 0) m.put8(kTargetGroup, -1);

            // A focused member gets no leader or follower job, but its group still advances along
            // the route. Its wait, timer and pending order are cleared, so these do not hold the
            // group back.
            if (m.u8(kIsFocused) != 0) {
                m.put8(kJobState, 0);
                route_advance(g);
                const std::int8_t mode = rec.s8(kMode);
                if (mode != sqjobs::kModeReleased) {
                    raise_report(g, mode + 7);
                } else if (g <= 2 && g == selected) {
                    raise_report(g, sqjobs::focused_report(member(g, 0).s16(kUnitState)));
                }
                rec.set<std::uint8_t>(kWaiting, 0);
                if (rec.s16(kGroupTimer) >= 0) rec.set<std::int16_t>(kGroupTimer, 0);
                m.put8(kOrderPending, 0);
            } else {
                if (k == rec.s8(kLeader)) {
                    leader_job(g, k);
                } else {
                    follower_job(g, k);
                }
                const std::int8_t tg = m.s8(kTargetGroup);
                if (tg == -1) {
                    // With no target the eight knowledge bytes return to the group's default.
                    // Clearing the settle flag here also keeps a member without a target out of
                    // the engage state below.
                    for (std::size_t i = 0; i < 8; ++i) m.put8(kKnownBy + i, rec.u8(kKnownDefault));
                    m.put8(kStance, 0);
                    m.put8(kSettle, 0);
                } else {
                    // There are eight slots, so a target in group 8 or above has none. A slot is
                    // raised from 0 to 1 while higher values are kept.
                    if (tg < 8) {
                        const std::size_t slot = kKnownBy + static_cast<std::size_t>(tg);
                        if (m.u8(slot) == 0) m.put8(slot, 1);
                    }
                    if (m.s16(kSettleTimer) == 0) m.put8(kSettle, 1);
                }
                if (g >= 8) {
                    for (std::size_t i = 0; i < 3; ++i) {
                        if (m.u8(kKnownBy + i) != 2) continue;
                        AiRegion& stats = world->ai_regions.at(sqjobs::kStatsRegion);
                        stats.bytes.at(8) = 0;
                        stats.bytes.at(9) = 0;
                    }
                }
                // This comes after the job, so a settled member is moved to the engage state
                // whatever the job chose.
                if (m.u8(kSettle) != 0) m.put8(kJobState, sqjobs::kJobEngage);
            }

            // A retreating member skips the follow order and the behaviour roll below, so nothing
            // there can take it out of retreat.
            if (m.u8(kBehaviour) == sqjobs::kBehaviourRetreat) {
                m.put8(kJobState, sqjobs::kJobRetreat);
                continue;
            }
            if (m.u8(kFollowOrder) == sqjobs::kOrderFollow) {
                if (rec.u8(kOrder) == sqjobs::kOrderFollow) {
                    if (k != rec.s8(kLeader)) {
                        // The hold is issued on entering the state, not on later passes while the
                        // state remains. The leader is left out because the others are to follow
                        // it.
                        if (m.u8(kJobState) != sqjobs::kJobFollowEnd) hold_position(g, k);
                        m.put8(kJobState, sqjobs::kJobFollowEnd);
                    }
                } else {
                    // Once the group order changes, the member's own copy is stale and is dropped,
                    // so the next follow order starts afresh.
                    m.put8(kFollowOrder, 0);
                }
            }
            const std::int16_t mode_timer = m.s16(kModeTimer);
            if (mode_timer > frame_delta) {
                m.put16(kModeTimer, mode_timer - frame_delta);
                continue;
            }
            m.put16(kModeTimer, 0);
            const auto mode_index = static_cast<std::uint32_t>(static_cast<std::int32_t>(m.s8(kModeIndex)));
            // A member already holding skips this draw, because the test stops early. When hold is
            // chosen the mode timer stays 0, so the next pass takes the other branch and gives the
            // hold its length.
            if (m.u8(kBehaviour) != sqjobs::kBehaviourHold &&
                random_sum() < mem.read8(squad_ee::kHoldThresholds + mode_index)) {
                m.put8(kBehaviour, sqjobs::kBehaviourHold);
            } else {
                // The length is a line in the random draw, with factor and base taken from the
                // current behaviour. Factor 2, base 3 and a draw of 7 give 17, stored as 17 * 60 =
                // 1020.
                const std::int32_t r = random_sum();
                const auto b = static_cast<std::uint32_t>(m.u8(kBehaviour));
                const auto factor = static_cast<std::int16_t>(ram->read16(squad_ee::kBehaviourFactors + 2 * b));
                const auto base = static_cast<std::int16_t>(ram->read16(squad_ee::kBehaviourBases + 2 * b));
                const auto sum = static_cast<std::int16_t>(factor * r + base);
                m.put16(kModeTimer, sum * 60);
            }
        }
        const int ld = leader_of(g);
        // The check follows the member loop so that a loss in this pass is already counted. It
        // applies when member_lost() found no successor and left the leader index at 0 with that
        // member gone.
        if (g <= 2 && ld >= 0 && member(g, ld).u8(kStatus) == kStatusGone) raise_report(g, 12);
    }
}

// Values outside 0 to 2 become -1, so callers have one test to make before they index a member.
int SquadSystems::leader_of(int g) {
    const std::int8_t ld = group_record(g).s8(squad_group::kLeader);
    return ld >= 0 && ld <= 2 ? ld : -1;
}

// Turns the pressed pad action into a group order. Nothing is accepted unless the leader aims at a
// valid member and has an active follower with a higher index, and this applies also to the orders
// that use no target.
void SquadSystems::pad_orders(int s) {
    using namespace squad_member;
    using namespace squad_group;
    if (s < 0 || s > 6 || s >= group_count()) return;
    SquadAiRecord& rec = group_record(s);
    const int ld = leader_of(s);
    if (ld < 0) return;
    SquadMember lead = member(s, ld);
    const std::uint8_t ag = lead.u8(kAimGroup);
    const std::uint8_t am = lead.u8(kAimMember);
    // The aim bytes are read unsigned, so a stored -1 is 255 and is refused by these limits before
    // it can index a member.
    if (ag >= group_count() || am > 2) return;
    if (member(ag, am).u8(kAiKind) == sqjobs::kAimKindUnorderable) return;
    const bool follower = ld == 0 ? (member(s, 1).active() || member(s, 2).active())
                                  : ld == 1 && member(s, 2).active();
    if (!follower) return;

    // Bindings are two bytes apart. The tests form one chain, so if several actions fire together
    // the lowest index wins.
    const auto fired = [&](int i) {
        return pad_action_test(mem, input_ee::kMsgPadPressed, squad_ee::kPadOrderBindings + 2 * static_cast<std::uint32_t>(i));
    };
    if (fired(0)) {
        // Style 0x40 over a cleared 0x80: the same as clearing both style bits.
        pad_order_target(s, 1, 0x40, true);
    } else if (fired(1)) {
        pad_order_target(s, 2, 0x80, true);
    } else if (fired(2)) {
        pad_order_target(s, 3, 0xC0, false);
    } else if (fired(3)) {
        // Each member records where it is now; approach_by_order() later sends it back to that
        // cell under order 4.
        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(s, k);
            m.put16(kHoldCellX, m.s16(kCellX));
            m.put16(kHoldCellZ, m.s16(kCellZ));
        }
        rec.set<std::uint8_t>(kOrder, 4);
    } else if (fired(4)) {
        rec.set<std::uint8_t>(kOrder, 0);
    } else if (fired(5)) {
        rec.set<std::uint8_t>(kOrder, sqjobs::kOrderFollow);
        // Each member keeps its own copy because group_jobs() applies the follow order member by
        // member and clears the copies when the group order changes. The halt is lifted so that
        // the members can move.
        for (int k = 0; k < 3; ++k) member(s, k).put8(kFollowOrder, sqjobs::kOrderFollow);
        rec.set<std::uint8_t>(kHalt, 0);
    }
}

// The caller must have checked that the group has a leader. A leader that is member 0 also updates
// the style bits 0xC0, while other leaders leave them as they are.
void SquadSystems::pad_order_target(int s, std::uint8_t order, std::uint32_t style, bool clear_style) {
    using namespace squad_member;
    using namespace squad_group;
    SquadAiRecord& rec = group_record(s);
    const int ld = leader_of(s);
    SquadMember lead = member(s, ld);
    const std::uint8_t ag = lead.u8(kAimGroup);
    const std::uint8_t am = lead.u8(kAimMember);
    if (ld == 0) {
        SquadMember m0 = member(s, 0);
        // This compares with the stored order and target, so it must run before they are
        // overwritten below. Repeating the same order on the same target leaves the style bits
        // alone.
        const bool same = rec.u8(kOrder) == order && m0.u8(kAimGroup) == rec.u8(kOrderTargetGroup) &&
                          m0.u8(kAimMember) == rec.u8(kOrderTargetMember);
        if (!same) {
            std::uint32_t flags = rec.u32(kGroupFlags);
            if (clear_style) flags &= ~0xC0u;
            rec.set<std::uint32_t>(kGroupFlags, flags | style);
        }
    }
    rec.set<std::uint8_t>(kOrder, order);
    rec.set<std::uint8_t>(kOrderTargetGroup, ag);
    rec.set<std::uint8_t>(kOrderTargetMember, am);
    // Resetting the step makes close_in() start with the target's own cell instead of continuing a
    // detour toward the old target.
    for (int k = ld + 1; k < 3; ++k) member(s, k).put8(kJobStep, 0);
}

// Retires a member: its path job is cancelled, leadership passes on, and the loss is entered in
// the counters. The status becomes gone at the end of the handover, so group_jobs() does not bring
// the member here again on the next pass.
void SquadSystems::member_lost(int g, int k) {
    using namespace squad_member;
    using namespace squad_group;
    SquadAiRecord& rec = group_record(g);
    cancel_path_job(g, k);
    if (k == rec.s8(kLeader)) {
        rec.set<std::int8_t>(kLeader, -1);
        int n = -1;
        if (k < 2) {
            // The successor is the first active member with a higher index, so leadership moves
            // upward: after member 0 it is 1 if active, else 2.
            for (int i = k + 1; i < 3 && n < 0; ++i)
                if (member(g, i).active()) n = i;
        }
        if (n < 0) {
            // Index 0 is stored instead of -1, so that leader_of() still returns a member and the
            // report for a gone leader can be raised.
            rec.set<std::int8_t>(kLeader, 0);
        } else {
            rec.set<std::int8_t>(kLeader, static_cast<std::int8_t>(n));
            SquadMember lost = member(g, k);
            SquadMember next = member(g, n);
            // The new leader takes over the route cell, so the group continues from where the old
            // leader was bound.
            next.put16(kRouteCellX, lost.s16(kRouteCellX));
            next.put16(kRouteCellZ, lost.s16(kRouteCellZ));
            const std::int32_t r = random_sum();
            const auto index = static_cast<std::uint32_t>(static_cast<std::int32_t>(next.s8(kModeIndex)));
            // A threshold of 10 lets draws below 10 continue and sends the new leader into retreat
            // from 10 upward.
            if (r >= static_cast<std::int8_t>(ram->read8(squad_ee::kRetreatThresholds + index)))
                next.put8(kBehaviour, sqjobs::kBehaviourRetreat);
        }
    }
    SquadMember m = member(g, k);
    m.put8(kStatus, kStatusGone);
    m.put8(kTargetGroup, -1);
    m.put16(kGoalCellX, -1);
    m.put16(kGoalCellZ, -1);

    if (g <= 2) {
        bool any_first = false;
        for (int s = 0; s < 3 && s < group_count(); ++s) any_first |= member(s, 0).active();
        // When none of groups 0 to 2 has an active first member, the outcome is marked as decided
        // and the leaders still on record there retreat, even if other members are active.
        if (!any_first) {
            for (int s = 0; s < 3 && s < group_count(); ++s) {
                const int ld = leader_of(s);
                if (ld >= 0) member(s, ld).put8(kBehaviour, sqjobs::kBehaviourRetreat);
            }
            mem.write8(flow_ee::kOutcomeDecided, 1);
        }
        std::uint32_t flags = rec.u32(kGroupFlags);
        // Bits 8 and 9 hold the index plus one of the first member lost: 0x100, 0x200 or 0x300. A
        // later loss leaves them alone, except that losing member 0 changes them to 0x100.
        if ((flags & 0x300u) == 0) {
            flags |= static_cast<std::uint32_t>(k + 1) << 8;
        } else if (k == 0) {
            flags = (flags | 0x100u) & ~0x200u;
        }
        rec.set<std::uint32_t>(kGroupFlags, flags);
        mem.write16(ai_boot_ee::kObjectiveWordA, static_cast<std::uint16_t>(mem.read16(ai_boot_ee::kObjectiveWordA) + 1));
    } else {
        const std::uint8_t ag = m.u8(kAttackerGroup);
        if (ag <= 2 && ag < group_count()) {
            SquadAiRecord& attacker = group_record(ag);
            // Bits 4 and 5 of the attacker's group name the member that made the latest kill, as
            // index plus one: member 2 gives 0x30. The old value is cleared first, so the bits do
            // not mix.
            const std::uint32_t bits = static_cast<std::uint32_t>((m.u8(kAttackerMember) + 1) & 3) << 4;
            attacker.set<std::uint32_t>(kGroupFlags, (attacker.u32(kGroupFlags) & ~0x30u) | bits);
        }
        // The enemy count word shares its address with the boot's target flags byte.
        const std::uint32_t counter = g <= 6 ? ai_boot_ee::kObjectiveWordB : g >= 8 ? ai_boot_ee::kTargetFlags : 0;
        // Groups up to 6 and from 8 upward have separate counters. Group 7 has none, and address 0
        // stands for that case.
        if (counter != 0) mem.write16(counter, static_cast<std::uint16_t>(mem.read16(counter) + 1));
    }
    m.put8(kLossCounted, 1);
}

// next_route_point() can leave the index equal to the number of points, so route_point() is also
// asked for the position just past the last one.
RoutePoint SquadSystems::current_route_point(int g) {
    return route_point(g, world->current_route_point.at(static_cast<std::size_t>(g)));
}

// In mode 5 the leader must come within 40 coordinate units of the point before its settings
// apply. In another mode the group waits for the release byte and then returns to mode 5; the
// arrival test starts with the next call.
void SquadSystems::route_advance(int g) {
    using namespace squad_member;
    SquadAiRecord& rec = group_record(g);
    const RoutePoint p = current_route_point(g);
    const std::int8_t mode = rec.s8(squad_group::kMode);
    if (mode == sqjobs::kModeReleased) {
        const int ld = leader_of(g);
        if (ld < 0) return;
        SquadMember lead = member(g, ld);
        const std::int16_t px = p.s16(route_point_field::kCellX);
        const std::int16_t pz = p.s16(route_point_field::kCellZ);
        // A cell covers 10 units and 5 reaches its centre, so cell 12 is tested at 125.
        if (fine_distance(lead.s32(kX), lead.s32(kZ), px * 10 + 5, pz * 10 + 5) > sqjobs::kArrivalFine) return;
        const auto next_mode = static_cast<std::int8_t>(p.u8(route_point_field::kMode));
        rec.set<std::int8_t>(squad_group::kMode, next_mode);
        if (next_mode != sqjobs::kModeReleased) {
            // When the group is to stop at this point, the leader receives the cell and the
            // direction to face there.
            lead.put16(kRouteCellX, px);
            lead.put16(kRouteCellZ, pz);
            lead.put8(kRouteDirection, p.u8(route_point_field::kHeading16));
        }
        apply_route_point(g, p);
        // The index moves on after the point has been applied, so the next call measures the
        // distance to the following point.
        next_route_point(g);
    } else if (mem.read8(squad_ee::kReleaseBytes + static_cast<std::uint32_t>(static_cast<std::int32_t>(mode))) != 0) {
        rec.set<std::int8_t>(squad_group::kMode, sqjobs::kModeReleased);
    }
}

void SquadSystems::apply_route_point(int g, const RoutePoint& p) {
    using namespace squad_group;
    // A point with both coordinates negative carries no settings, and the group record stays as it
    // is.
    if (p.s16(route_point_field::kCellX) < 0 && p.s16(route_point_field::kCellZ) < 0) return;
    SquadAiRecord& rec = group_record(g);
    const std::uint8_t wait = p.u8(route_point_field::kWaitCode);
    if (wait >= 1 && wait <= 9) {
        // The World's copy of the release's wait table, by code - 1; 1 draws 10..40 frames.
        auto t = static_cast<std::int16_t>(world->wait_table.at(wait - 1u));
        if (t == 1) t = static_cast<std::int16_t>((random7() & 3) * 10 + 10);
        // Flag and timer belong together: group_jobs() clears the flag when the timer runs out.
        rec.set<std::uint8_t>(kWaiting, 1);
        rec.set<std::int16_t>(kGroupTimer, t);
    } else if (wait == 10) {
        rec.set<std::uint8_t>(kWeaponsFree, 0);
    }
    // The value 2 means no change, so a point can set the style or the defensive flag without
    // touching the other.
    if (p.u8(route_point_field::kMoveStyle) != 2) rec.set<std::uint8_t>(kMoveStyle, p.u8(route_point_field::kMoveStyle));
    if (p.u8(route_point_field::kDefensive) != 2) rec.set<std::uint8_t>(kDefensive, p.u8(route_point_field::kDefensive));
    const auto mode = static_cast<std::int8_t>(p.u8(route_point_field::kMode));
    rec.set<std::int8_t>(kMode, mode);
    const std::uint8_t next = p.u8(route_point_field::kNextPoint);
    // Adding 6 wraps in eight bits, so 250 to 255 become 0 to 5.
    if (next >= 250) rec.set<std::uint8_t>(kRouteExtra, static_cast<std::uint8_t>(next + 6));
    if (member(g, 0).active() && mode != sqjobs::kModeReleased) {
        // Writes 0x800, or 0x1000 if the mode counts as released. The bits are added to the flags,
        // so an earlier one stays set.
        const std::uint32_t bits = static_cast<std::uint32_t>(1 + (mode_released(g) ? 1 : 0)) << 11;
        rec.set<std::uint32_t>(kGroupFlags, rec.u32(kGroupFlags) | bits);
    }
}

// Returns true once the index has reached the end. With three points it moves 0, 1, 2, 3 and gives
// true on reaching 3; later calls leave it there. A group without a route index gets false and no
// step.
bool SquadSystems::next_route_point(int g) {
    if (world->route_index.at(static_cast<std::size_t>(g)) < 0) return false;
    const WorldRoute* route = world->group_route(g);
    const auto n = static_cast<std::int32_t>(route == nullptr ? 0 : route->points.size());
    std::int16_t& c = world->current_route_point.at(static_cast<std::size_t>(g));
    if (c >= n) return true;
    c = static_cast<std::int16_t>(c + 1);
    return c >= n;
}

// The shift by 8 before the root multiplies the result by 16 and keeps four binary digits of
// fraction: an offset of 3 and 4 gives 25 * 256 = 6400, so 80. Beyond about 2896 units the sum no
// longer fits a positive 32-bit value.
std::int32_t SquadSystems::fine_distance(std::int32_t x1, std::int32_t z1, std::int32_t x2, std::int32_t z2) {
    // The game works in 32 bits and lets the differences, squares and sum wrap: compute unsigned in
    // 64 bits and keep the low word on purpose.
    const std::uint64_t dx = static_cast<std::uint64_t>(static_cast<std::int64_t>(x1) - x2);
    const std::uint64_t dz = static_cast<std::uint64_t>(static_cast<std::int64_t>(z1) - z2);
    const auto s = static_cast<std::int32_t>(static_cast<std::uint32_t>((dx * dx + dz * dz) << 8));
    if (s < 0) {
        sim->report_not_ported("FUN_00144d08 sqrt of a negative 32-bit sum", -1);
        return 0x7FFFFFFF;
    }
    return d2i_sat(std::sqrt(static_cast<double>(s)));
}

void SquadSystems::report_for_mode(int g) {
    const std::int8_t mode = group_record(g).s8(squad_group::kMode);
    raise_report(g, mode == sqjobs::kModeReleased ? 1 : mode + 7);
}

// Makes the member's own cell and heading its goal, which replaces an earlier move. The leader
// also reports the group's mode, so calling this for it has an effect beyond the member record.
void SquadSystems::hold_position(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    m.put16(kGoalCellX, m.s16(kCellX));
    m.put16(kGoalCellZ, m.s16(kCellZ));
    m.put16(kAimHeading, m.s16(kHeading));
    m.put16(kRequestHeading, m.s16(kHeading));
    m.put8(kRequest, sqjobs::kRequestHold);
    if (k == group_record(g).s8(squad_group::kLeader)) report_for_mode(g);
}

// Does nothing for a fill of 100 or more or while a reload runs. Otherwise the first threshold
// below the fill gives an index, and the chance grows with it: index 4 and delay index 1 request a
// reload for draws 0 to 4. If no threshold lies below the fill, no number is drawn.
void SquadSystems::random_reload_request(int g, int k) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    const std::int16_t fill = m.s16(kMagazineFill);
    if (fill >= 100 || m.s16(kReloadCount) != 0) return;
    const auto threshold = [&](std::uint32_t i) {
        return static_cast<std::int16_t>(ram->read16(squad_ee::kReloadThresholds + 2 * i));
    };
    std::int32_t d = -1;
    if (threshold(0) < fill) {
        d = 0;
    } else {
        for (std::uint32_t i = 1; i < 16 && d < 0; ++i)
            if (threshold(i) < fill) d = static_cast<std::int32_t>(i);
    }
    if (d < 0) return;
    if (static_cast<std::int16_t>(random_sum()) < d + m.s8(kDelayIndex)) m.put8(kReloadRequest, 1);
}

// A plain test that changes nothing, unlike group_waiting(). It includes the global halt byte but
// not the release of the mode.
bool SquadSystems::group_halted(int g) {
    const SquadAiRecord& rec = group_record(g);
    return rec.u8(squad_group::kHalt) != 0 || rec.u8(squad_group::kWaiting) != 0 ||
           mem.read8(squad_ee::kAllHalted) != 0;
}

bool SquadSystems::group_held(int g) {
    const std::uint32_t table = ram->read32(ai_boot_ee::kRouteChoices);
    // The choices are records of five bytes per group, and the last byte is the flag: group 2
    // reads offset 14.
    return ram->read8(table + 5 * static_cast<std::uint32_t>(g) + 4) != 0;
}

bool SquadSystems::group_waiting(int g) {
    SquadAiRecord& rec = group_record(g);
    const std::int8_t mode = rec.s8(squad_group::kMode);
    if (mode != sqjobs::kModeReleased) {
        if (mem.read8(squad_ee::kReleaseBytes + static_cast<std::uint32_t>(static_cast<std::int32_t>(mode))) == 0)
            return true;
        // The question has a side effect: a mode whose release byte is set becomes mode 5 here.
        // The wait and halt flags are tested afterwards, so a released group can still be waiting.
        rec.set<std::int8_t>(squad_group::kMode, sqjobs::kModeReleased);
    }
    return rec.u8(squad_group::kWaiting) != 0 || rec.u8(squad_group::kHalt) != 0;
}

}  // namespace mr
