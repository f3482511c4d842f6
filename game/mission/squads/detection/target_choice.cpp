// Target choice of the squad AI: each active member keeps its current target while it stays
// valid, switches under fixed rules to what the detection passes found, or falls back on the
// group's assigned target, the leader's common target and the group's shared target; groups that
// carry one coordination id share an announced target.
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/detection/detection_view.hpp"

#include <algorithm>
#include <array>

namespace mr {

namespace tchoice {

constexpr std::uint32_t kReactionDelays = 0x308B70;      // s16 per delay index
// Ceiling for the target timer, which grows by 60 per choice and 30 per confirmed sighting; it
// limits how long a member holds on to a target it has lost.
constexpr std::int32_t kTimerCap = 2700;
constexpr std::int32_t kIds = 41;
// Same byte as -1 in a signed read, so the tests s8(...) == -1 and u8(...) == kNone in this code
// mean the same thing.
constexpr std::uint8_t kNone = 255;
// Marks a distance field with no candidate; tests of the form "distance < range" then fail for
// ordinary ranges.
constexpr std::int16_t kFar = 9999;
constexpr std::uint32_t kArmVoice = 0x2000, kGaveUpBit = 0x400;
// Groups below this have an entry in a member's kKnownBy bytes, so code that indexes those bytes
// with a target group checks against it first.
constexpr int kPlayerGroups = 8;

SquadAiRecord& rec(World& w, std::int32_t g) { return w.squad_ai.at(static_cast<std::size_t>(g)).record; }
using squad_view::leader_of;
using squad_view::member_of;
bool slot_active(World& w, std::int32_t g, std::int32_t s) { return member_of(w, g, s).active(); }
// A member's table distance to slot (g, s); groups past the tables are out of sight.
std::int32_t table_distance(const SquadMember& m, std::int32_t g, std::int32_t s) {
    // The check also keeps a slot or group number outside the tables from forming a field offset.
    if (g < 0 || g >= kDistanceTableGroups || s < 0 || s > 3) return kFar;
    return m.s16(m.distance_field(g, s));
}
// Stores m + 1 in the two bits at shift, so that 0 can mean no member: member 1 with shift 2
// writes binary 10 into bits 2 and 3. The arm bit is cleared in the same write, so later members
// get nothing through until it is set again.
void set_request(SquadAiRecord& r, std::int32_t shift, std::int32_t m) {
    std::uint32_t f = r.get<std::uint32_t>(squad_group::kGroupFlags);
    if ((f & kArmVoice) == 0) return;
    f = (f & ~(3u << shift)) | (static_cast<std::uint32_t>((m + 1) & 3) << shift);
    r.set<std::uint32_t>(squad_group::kGroupFlags, f & ~kArmVoice);
}

}  // namespace tchoice

void MissionSystems::cap_target_timer(std::int32_t g, std::int32_t m) {
    SquadMember mb = tchoice::member_of(*world, g, m);
    if (mb.s16(squad_member::kTargetTimer) > tchoice::kTimerCap) mb.put16(squad_member::kTargetTimer, tchoice::kTimerCap);
}

// Both a test and a tick: it takes the frame step off the timer, so calling it twice in a pass
// would count the time twice. On expiry the timer stays at 0 and the member's knowledge falls back
// to the group's default, for group t alone, or with t = -1 for entries that hold 1, leaving an
// entry of 2 as it is.
bool MissionSystems::target_timer_expired(std::int32_t g, std::int32_t m, std::int32_t t) {
    using namespace squad_member;
    SquadMember mb = tchoice::member_of(*world, g, m);
    const std::int32_t step = world->frame_delta;
    // With 10 left and a step of 2 the timer becomes 8 and the answer is false; with 2 left it
    // expires.
    if (step < mb.s16(kTargetTimer)) {
        mb.put16(kTargetTimer, mb.s16(kTargetTimer) - step);
        return false;
    }
    mb.put16(kTargetTimer, 0);
    const std::uint8_t known = tchoice::rec(*world, g).get<std::uint8_t>(squad_group::kKnownDefault);
    if (t == -1) {
        for (std::size_t i = 0; i < 7; ++i)
            if (mb.u8(kKnownBy + i) == 1) mb.put8(kKnownBy + i, known);
    } else if (t >= 0 && t < tchoice::kPlayerGroups) {
        mb.put8(kKnownBy + static_cast<std::size_t>(t), known);
    }
    return true;
}

// Rules are tried in a fixed order and the first that fits wins: the group's order, an attacker,
// something within range, the leader's common target, the group's shared target, then any sighting
// at all. Each rule also sets e, the base of the reaction delay.
void MissionSystems::choose_target(std::int32_t g, std::int32_t m) {
    using namespace squad_member;
    World& w = *world;
    SquadAiRecord& r = tchoice::rec(w, g);
    SquadMember mb = tchoice::member_of(w, g, m);
    const std::int32_t leader = tchoice::leader_of(w, g);
    // The starting pair comes from memory and stands if no rule fits; a group of kNone there means
    // that the member stays without a target.
    std::uint8_t cg = ram->read8(squad_ee::kDefaultTargetGroup), cs = ram->read8(squad_ee::kDefaultTargetSlot);
    std::int32_t e = 0, reason = 0;
    const std::int32_t reach = mb.s16(kRange);
    const std::int32_t own = group_detection_range(g);
    const std::int32_t ne = mb.s16(kNearestEngageable), nd = mb.s16(kNearestDetected);
    const auto engageable = [&](std::int32_t why) {
        // The nearest-candidate fields are halfwords while targets are bytes, hence the narrowing.
        cg = static_cast<std::uint8_t>(mb.s16(kNearestEngageableGroup));
        cs = static_cast<std::uint8_t>(mb.s16(kNearestEngageableSlot));
        reason = why;
    };
    const auto detected = [&](std::int32_t why) {
        cg = static_cast<std::uint8_t>(mb.s16(kNearestDetectedGroup));
        cs = static_cast<std::uint8_t>(mb.s16(kNearestDetectedSlot));
        reason = why;
    };
    if (r.get<std::uint8_t>(squad_group::kOrderTargetGroup) != tchoice::kNone) {
        cg = r.get<std::uint8_t>(squad_group::kOrderTargetGroup);
        cs = r.get<std::uint8_t>(squad_group::kOrderTargetMember);
        reason = 3;
        e = 90;
    } else if (mb.s8(kAttackerGroup) != -1) {
        cg = mb.u8(kAttackerGroup);
        cs = mb.u8(kAttackerMember);
        reason = 4;
        e = 60;
        tchoice::set_request(r, 2, m);
    } else if (ne < reach || nd < reach || ne < own || nd < own) {
        // The member's own range is tested before the group's detection range, and engageable
        // before detected within each. With reach 10, own 20, an engageable enemy at 15 and a
        // detected one at 8, the detected one is taken.
        if (ne < reach)
            engageable(2);
        else if (nd < reach)
            detected(1);
        else if (ne < own)
            engageable(2);
        else
            detected(1);
        e = 30;
        tchoice::set_request(r, 0, m);
    } else if (leader >= 0 &&
               tchoice::member_of(w, g, leader).u8(kCommonTargetGroup) != tchoice::kNone) {
        cg = tchoice::member_of(w, g, leader).u8(kCommonTargetGroup);
        cs = tchoice::member_of(w, g, leader).u8(kCommonTargetMember);
        reason = 5;
        e = 120;
    } else if (r.get<std::uint8_t>(squad_group::kSharedTargetGroup) != tchoice::kNone) {
        cg = r.get<std::uint8_t>(squad_group::kSharedTargetGroup);
        cs = r.get<std::uint8_t>(squad_group::kSharedTargetMember);
        reason = 6;
        e = 180;
    } else if (ne < tchoice::kFar) {
        // Reached when a candidate exists but lies beyond both ranges and nobody in the group has
        // passed on a target.
        engageable(2);
        e = 60;
    } else if (nd < tchoice::kFar) {
        detected(1);
        e = 60;
    }

    if (cg == tchoice::kNone) {
        // Called for its side effect, with the result ignored: without a target the timer runs
        // down and knowledge fades. A recorded nearest emitter holds the timer still.
        if (mb.u8(kNearestEmitterGroup) == tchoice::kNone) target_timer_expired(g, m, -1);
        cap_target_timer(g, m);
        return;
    }
    // Only a member that had no target gets a reaction delay. An ordered target with a table delay
    // of 15 gives 90 + 15 = 105. keep_target empties the target before calling here, so replacing
    // a lost target costs a delay too.
    if (mb.s8(kTargetGroup) == -1) {
        const auto delay = static_cast<std::int16_t>(
            ram->read16(tchoice::kReactionDelays + 2 * static_cast<std::uint32_t>(mb.s8(kDelayIndex))));
        mb.put16(kReactionDelay, e + delay);
    }
    mb.put8(kTargetGroup, cg);
    mb.put8(kTargetMember, cs);
    // The default pair has reason 0, which leaves the previously stored reason in place.
    if (reason != 0) mb.put8(kTargetReason, reason);
    if (leader >= 0) {
        SquadMember l = tchoice::member_of(w, g, leader);
        // The first member to pick while the leader's common target is empty sets it, so members
        // processed later can fall back on it. An existing common target is not overwritten.
        if (l.u8(kCommonTargetGroup) == tchoice::kNone) {
            l.put8(kCommonTargetGroup, cg);
            l.put8(kCommonTargetMember, cs);
        }
    }
    mb.put16(kTargetTimer, mb.s16(kTargetTimer) + 60);
    cap_target_timer(g, m);
}

// Expects the member to hold a target. Works on the local pair td/ts and writes it back at the
// end; setting td to kNone there releases the target, and target_coordination then calls
// choose_target in the same pass.
void MissionSystems::keep_target(std::int32_t g, std::int32_t m) {
    using namespace squad_member;
    World& w = *world;
    SquadAiRecord& r = tchoice::rec(w, g);
    SquadMember mb = tchoice::member_of(w, g, m);
    std::int32_t td = mb.u8(kTargetGroup), ts = mb.u8(kTargetMember);
    const std::int32_t f = tchoice::table_distance(mb, td, ts);
    mb.put16(kReactionDelay, std::max<std::int32_t>(0, mb.s16(kReactionDelay) - static_cast<std::int32_t>(world->frame_delta)));
    const std::uint8_t known = r.get<std::uint8_t>(squad_group::kKnownDefault);
    const std::int32_t leader = tchoice::leader_of(w, g);
    const bool is_leader = m == leader;

    if (!tchoice::slot_active(w, td, ts)) {
        if (td < tchoice::kPlayerGroups) mb.put8(kKnownBy + static_cast<std::size_t>(td), known);
        // Cleared before choosing so that choose_target sees a member without a target and starts
        // a new reaction delay. The return below matters as well: the write-back at the end would
        // restore the dead target.
        mb.put8(kTargetGroup, tchoice::kNone);
        choose_target(g, m);
        cap_target_timer(g, m);
        return;
    }
    const std::int32_t own = group_detection_range(g);
    const std::int32_t reach = mb.s16(kRange);
    const std::int32_t ne = mb.s16(kNearestEngageable), nd = mb.s16(kNearestDetected);
    const std::uint8_t assigned = r.get<std::uint8_t>(squad_group::kOrderTargetGroup);
    const std::uint8_t shared = r.get<std::uint8_t>(squad_group::kSharedTargetGroup);
    const std::uint8_t common = leader >= 0 ? tchoice::member_of(w, g, leader).u8(kCommonTargetGroup) : tchoice::kNone;
    const auto to_assigned = [&] {
        // Drops the current target rather than switching directly. The follow-up choose_target
        // takes the order as its first rule and sets a reaction delay, which the direct switch in
        // the sighting branch further down does not do.
        td = tchoice::kNone;
        ts = r.get<std::uint8_t>(squad_group::kOrderTargetMember);
        mb.put8(kTargetReason, 3);
    };

    // Nothing seen and no attacker: the member is living on memory, so this branch decides whether
    // to hold on, follow an order or let go.
    if (ne == tchoice::kFar && nd == tchoice::kFar && mb.s8(kAttackerGroup) == -1) {
        if (common == tchoice::kNone && shared == tchoice::kNone) {
            if (assigned != tchoice::kNone) {
                // The order of the two tests matters, because the second one ticks the timer. With
                // a detection range of 30, a target at distance 15 never times out, while at 16
                // the timer runs.
                to_assigned();
            } else if (f > own / 2 && target_timer_expired(g, m, td)) {
                td = tchoice::kNone;
                mb.put8(kGaveUpKnown, known);
                if (is_leader)
                    r.set<std::uint32_t>(squad_group::kGroupFlags,
                                         r.get<std::uint32_t>(squad_group::kGroupFlags) | tchoice::kGaveUpBit);
            }
        } else if (assigned != tchoice::kNone) {
            to_assigned();
        } else if (common != tchoice::kNone) {
            // Only the leader may retire the common target, and only when it is the leader's own
            // target, out of detection range and timed out.
            SquadMember l = tchoice::member_of(w, g, leader);
            if (common == td && l.u8(kCommonTargetMember) == ts && is_leader &&
                tchoice::table_distance(l, td, ts) > own && target_timer_expired(g, m, td))
                l.put8(kCommonTargetGroup, tchoice::kNone);
        } else if (shared == td && r.get<std::uint8_t>(squad_group::kSharedTargetMember) == ts && is_leader &&
                   r.get<std::uint8_t>(squad_group::kSharedAnnounced) != 0 &&
                   tchoice::table_distance(tchoice::member_of(w, g, leader), td, ts) > own) {
            // The leader withdraws a shared target just when the announced flag is set, that is,
            // when this group found it; a borrowed one is left for target_coordination to
            // withdraw.
            r.set<std::uint8_t>(squad_group::kSharedTargetGroup, tchoice::kNone);
            r.set<std::uint8_t>(squad_group::kSharedAnnounced, 0);
        }
    } else {
        if (assigned != tchoice::kNone) {
            td = assigned;
            ts = r.get<std::uint8_t>(squad_group::kOrderTargetMember);
            mb.put8(kTargetReason, 3);
        } else if (td == mb.s16(kNearestEngageableGroup) && ts == mb.s16(kNearestEngageableSlot)) {
            // Still seeing the current target as nearest engageable extends the timer by 30. If
            // that target is beyond reach while a detected enemy is within it, the member switches
            // to the latter.
            mb.put16(kTargetTimer, mb.s16(kTargetTimer) + 30);
            if (f > reach && nd < reach) {
                td = mb.s16(kNearestDetectedGroup);
                ts = mb.s16(kNearestDetectedSlot);
                mb.put8(kTargetReason, 1);
            }
        } else {
            const bool in_range = mb.u8(kEnemyInRange) != 0;
            // With no enemy in range, anything closer than the current target wins. Otherwise a
            // switch needs a clear gain: from beyond reach to within it, or from 4 cells or more
            // to under 4. With reach 10, a target at 6 yields to one at 3, but a target at 3 is
            // kept against one at 1.
            const bool take = !in_range ? ne < f : (reach < f ? ne < reach : (f >= 4 && ne < 4));
            if (take) {
                td = mb.s16(kNearestEngageableGroup);
                ts = mb.s16(kNearestEngageableSlot);
                if (in_range) mb.put8(kJobStep, 0);
                mb.put8(kTargetReason, 2);
            }
        }
        if (is_leader) {
            // The leader publishes its target after the switches above, so the group shares the
            // final pair. The announced flag marks it as the group's own finding, which lets other
            // groups with the same coordination id borrow it.
            r.set<std::uint8_t>(squad_group::kSharedTargetGroup, static_cast<std::uint8_t>(td));
            r.set<std::uint8_t>(squad_group::kSharedTargetMember, static_cast<std::uint8_t>(ts));
            r.set<std::uint8_t>(squad_group::kSharedAnnounced, 1);
            SquadMember l = tchoice::member_of(w, g, leader);
            if (l.u8(kCommonTargetGroup) == tchoice::kNone) {
                l.put8(kCommonTargetGroup, td);
                l.put8(kCommonTargetMember, ts);
            }
        }
    }
    // Must follow the choices above, as it records the final target: 2 with an enemy in range,
    // else 1. A released target is 255 and fails the comparison, so it marks nothing.
    if (td < tchoice::kPlayerGroups) mb.put8(kKnownBy + static_cast<std::size_t>(td), mb.u8(kEnemyInRange) != 0 ? 2 : 1);
    mb.put8(kTargetGroup, td);
    mb.put8(kTargetMember, ts);
    cap_target_timer(g, m);
}

// One full pass over the groups: dead targets are purged first, members then keep or choose, and
// finally shared targets travel between groups with the same id. The exchange comes last, so a
// borrowed target is used by members on the next pass.
void MissionSystems::target_coordination() {
    using namespace squad_member;
    World& w = *world;
    std::array<std::int32_t, tchoice::kIds> counts{};
    std::array<std::pair<std::uint8_t, std::uint8_t>, tchoice::kIds> announced;
    // A group of kNone marks an id for which nothing has been announced yet.
    announced.fill({tchoice::kNone, 0});
    std::int32_t largest = 0;
    const std::int32_t groups = w.group_count;
    const auto has_target = [&](std::int32_t g, std::int32_t m) {
        const SquadMember mb = tchoice::member_of(w, g, m);
        return mb.active() && mb.s8(kTargetGroup) != -1;
    };
    for (std::int32_t g = 0; g < groups; ++g) {
        SquadAiRecord& r = tchoice::rec(w, g);
        const std::int32_t leader = tchoice::leader_of(w, g);
        // A group without an active leader is skipped whole: its members' targets stay as they are
        // and it doesn't count toward its coordination id.
        if (leader < 0 || !tchoice::slot_active(w, g, leader)) continue;
        // Dead shared and ordered targets go before the member loop, since keep_target and
        // choose_target take them without checking that the slot is active.
        if (r.get<std::uint8_t>(squad_group::kSharedTargetGroup) != tchoice::kNone &&
            !tchoice::slot_active(w, r.get<std::uint8_t>(squad_group::kSharedTargetGroup),
                                  r.get<std::uint8_t>(squad_group::kSharedTargetMember)))
            r.set<std::uint8_t>(squad_group::kSharedTargetGroup, tchoice::kNone);
        if (r.get<std::uint8_t>(squad_group::kOrderTargetGroup) != tchoice::kNone &&
            !tchoice::slot_active(w, r.get<std::uint8_t>(squad_group::kOrderTargetGroup),
                                  r.get<std::uint8_t>(squad_group::kOrderTargetMember)))
            r.set<std::uint8_t>(squad_group::kOrderTargetGroup, tchoice::kNone);
        for (std::int32_t m = 0; m < 3; ++m) {
            SquadMember mb = tchoice::member_of(w, g, m);
            if (!mb.active()) {
                mb.put8(kTargetGroup, tchoice::kNone);
                mb.put8(kCommonTargetGroup, tchoice::kNone);
                continue;
            }
            if (mb.u8(kCommonTargetGroup) != tchoice::kNone &&
                !tchoice::slot_active(w, mb.u8(kCommonTargetGroup), mb.u8(kCommonTargetMember)))
                mb.put8(kCommonTargetGroup, tchoice::kNone);
            if (mb.s8(kTargetGroup) != -1) keep_target(g, m);
            // Tested afresh rather than as an else, so a member that keep_target has just released
            // can choose again in this pass.
            if (mb.s8(kTargetGroup) == -1) choose_target(g, m);
        }
        // The common target lasts only while a member after the leader still has a target: a
        // leader in slot 0 looks at 1 and 2, one in slot 1 looks at 2, and one in slot 2 has
        // nobody after it, so it is cleared.
        const bool clear_common = leader == 0   ? !has_target(g, 1) && !has_target(g, 2)
                                  : leader == 1 ? !has_target(g, 2)
                                                : true;
        if (clear_common) tchoice::member_of(w, g, leader).put8(kCommonTargetGroup, tchoice::kNone);

        const std::uint8_t id = r.get<std::uint8_t>(squad_group::kCoordinationId);
        // Guards the two arrays indexed by id; such a group has already had its targets updated
        // and just misses the exchange.
        if (id >= tchoice::kIds) {
            sim->report_not_ported("FUN_001362b0 coordination id outside 0..0x28", 3 * g);
            continue;
        }
        ++counts[id];
        largest = std::max<std::int32_t>(largest, id);
        // The first group in index order with a target of its own speaks for the id. Borrowed
        // targets have the flag at 0 and cannot be announced onward.
        if (r.get<std::uint8_t>(squad_group::kSharedTargetGroup) != tchoice::kNone &&
            r.get<std::uint8_t>(squad_group::kSharedAnnounced) != 0 && announced[id].first == tchoice::kNone)
            announced[id] = {r.get<std::uint8_t>(squad_group::kSharedTargetGroup),
                             r.get<std::uint8_t>(squad_group::kSharedTargetMember)};
    }
    for (std::int32_t id = 0; id < largest; ++id) {
        // An id carried by a single counted group has nobody to share with.
        if (counts[static_cast<std::size_t>(id)] < 2) continue;
        const auto pair = announced[static_cast<std::size_t>(id)];
        for (std::int32_t k = 0; k < groups; ++k) {
            SquadAiRecord& r = tchoice::rec(w, k);
            if (r.get<std::uint8_t>(squad_group::kCoordinationId) != id) continue;
            const std::uint8_t shared = r.get<std::uint8_t>(squad_group::kSharedTargetGroup);
            if (pair.first != tchoice::kNone) {
                if (shared == tchoice::kNone) {
                    r.set<std::uint8_t>(squad_group::kSharedTargetGroup, pair.first);
                    r.set<std::uint8_t>(squad_group::kSharedTargetMember, pair.second);
                    // Marks the target as borrowed. Without this, groups could keep a lost target
                    // alive by announcing it back to one another.
                    r.set<std::uint8_t>(squad_group::kSharedAnnounced, 0);
                }
            } else if (shared != tchoice::kNone && r.get<std::uint8_t>(squad_group::kSharedAnnounced) == 0) {
                // Nobody with this id announces a target any more, so a borrowed one is withdrawn;
                // a target with the flag set is not touched.
                r.set<std::uint8_t>(squad_group::kSharedTargetGroup, tchoice::kNone);
            }
        }
    }
}

void squad_target_coordination(SquadSystems& sq) { MissionSystems(*sq.sim).target_coordination(); }

}  // namespace mr
