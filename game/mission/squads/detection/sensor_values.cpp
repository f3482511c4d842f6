// Sensor fields of the squad AI: the groups' sensor profiles, area events and member emitters
// mask members from sensor kinds and give them field strengths; each group's sensor level is the
// leader's field under its sensor mode, boosted, drawn toward a random goal and smoothed.
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/detection/detection_view.hpp"
#include "game/mission/squads/detection/sensor_maps.hpp"

#include <algorithm>
#include <cstring>

namespace mr {

namespace sfield {

// The profile letter picks the row, so 'A' is row 0 at the table's start and 'C' is row 2, 8 bytes
// further on.
constexpr std::uint32_t kProfileTable = 0x30A9B0;  // 25 rows: u16 radius, u8 profile kind, u8 sensor kind
constexpr std::int32_t kProfiles = 25;
// Sensor kinds run 0..5 and index parallel byte runs in a member: one mask byte and one strength
// byte per kind.
constexpr std::int32_t kSensorKinds = 6;
constexpr std::int32_t kEventUnitBase = 21;   // the unit an ending event of squad g marks
constexpr std::size_t kUnitHp = 132;          // u8
constexpr std::size_t kUnitEventWord = 56;    // s16
// Group 7 must exist before this is used, so the reader checks the group count first.
constexpr int kWatchGroup = 7;                // member g of it ends squad g's event
// Distance stored for an inactive slot, so that it lies outside an event's radius in the
// comparison that follows.
constexpr std::int16_t kFar = 9999;

constexpr std::size_t kOut = squad_view::region_index("ai.sensor_out"), kLeaderAware = squad_view::region_index("ai.leader_aware"),
                      kGoal = squad_view::region_index("ai.goal"), kSmooth = squad_view::region_index("ai.smooth"),
                      kTimer = squad_view::region_index("ai.timer"), kMapBonus = squad_view::region_index("ai.map_bonus"),
                      kThreshold = squad_view::region_index("ai.threshold"), kChanged = squad_view::region_index("ai.changed"),
                      kLastMode = squad_view::region_index("ai.last_mode"), kEvents = squad_view::region_index("ai.events");
static_assert(kEvents < world_ee::kAiRegions.size() && kOut < world_ee::kAiRegions.size());

using squad_view::member_of;
using squad_view::leader_of;

// A view of one group's SensorEvent.
struct Event {
    // Borrowed pointer: the view owns nothing, so writes land directly in the world's region and
    // the view must not outlive it.
    World* w;
    std::size_t base;
    // Reads a little-endian halfword from two region bytes. The cast brings the sign back, which
    // matters because a negative centre means that there is no event: bytes FF FF give -1, not
    // 65535.
    std::int16_t s16(std::size_t f) const {
        std::int16_t v;
        v = static_cast<std::int16_t>(squad_view::region_byte(*w, kEvents, base + f) | (squad_view::region_byte(*w, kEvents, base + f + 1) << 8));
        return v;
    }
    // Keeps the low 16 bits of v and stores the low byte first, matching what s16 reads back.
    void put16(std::size_t f, std::int32_t v) {
        squad_view::region_byte(*w, kEvents, base + f) = static_cast<std::uint8_t>(v);
        squad_view::region_byte(*w, kEvents, base + f + 1) = static_cast<std::uint8_t>(v >> 8);
    }
    std::int8_t s8(std::size_t f) const { return static_cast<std::int8_t>(squad_view::region_byte(*w, kEvents, base + f)); }
    void put8(std::size_t f, std::int32_t v) { squad_view::region_byte(*w, kEvents, base + f) = static_cast<std::uint8_t>(v); }
};
Event event_of(World& w, std::int32_t g) {
    return Event{&w, static_cast<std::size_t>(g) * world_ee::kAiEventsBytesPerGroup};
}

// A field of radius r reaching a member at distance w < r: its strength for `kind` rises by
// (r - w) * 128 / r (in the 32-bit steps of the game), saturating at 127, and it is masked.
void field_increment(SquadMember t, std::int32_t kind, std::int32_t r, std::int32_t w) {
    using namespace squad_member;
    // The shift is done unsigned because shifting into the sign bit is not dependable on a signed
    // value. Up by 23 and later down by 16 leaves a net factor of 128.
    const std::int32_t inc = static_cast<std::int32_t>(static_cast<std::uint32_t>(r) << 23) -
                             static_cast<std::int32_t>(static_cast<std::uint32_t>(w) << 23);
    // Needs r above zero: the event path raises its radius to at least 1 and the emitter path
    // skips radii of 0 or less. With r = 20 and w = 5 the step is 15 * 128 / 20 = 96; at w = 0 it
    // is 128, a full field in one go.
    const std::int32_t step = (inc >> 16) / r;
    const std::size_t f = kFieldStrengths + static_cast<std::size_t>(kind);
    // A strength of at most 127 plus a step of at most 128 still fits in a byte, so the top bit is
    // enough to detect saturation. A strength of 50 plus 96 gives 146, which has that bit set and
    // is stored as 127.
    const auto sum = static_cast<std::uint8_t>(t.u8(f) + step);
    t.put8(f, (sum & 0x80) != 0 ? 127 : sum);
    t.put8(kSensorMasks + static_cast<std::size_t>(kind), 1);
}

// Groups with slots in the distance tables.
std::int32_t table_groups(const World& w) { return std::min<std::int32_t>(w.group_count, kDistanceTableGroups); }

}  // namespace sfield

// The negative centre is what marks the event as absent, while kind 0 stops the rest of a running
// update_sensor_values pass from applying it. Radius, sensor kind and distances keep their old
// contents, so they mean nothing until a new event is set.
void MissionSystems::clear_sensor_event(std::int32_t g) {
    sfield::Event e = sfield::event_of(*world, g);
    e.put8(sensor_event::kKind, 0);
    e.put16(sensor_event::kCountdown, 0);
    e.put16(sensor_event::kCentreX, -1);
    e.put16(sensor_event::kCentreZ, -1);
}

// Emitters have no separate on/off flag: update_sensor_values skips a radius of 0 or less, read as
// signed, so a radius of 0 switches the emitter off.
void MissionSystems::set_member_emitter(std::int32_t g, std::int32_t m, std::uint16_t radius, std::int8_t kind) {
    SquadMember mb = sfield::member_of(*world, g, m);
    mb.put16(squad_member::kEmitterRadius, radius);
    mb.put8(squad_member::kEmitterKind, kind);
}

// Turns the group's profile letter into a table row and writes its effect into the members. The
// masks are set to 1 here and not cleared first, so applying a second profile adds its masks to
// the earlier ones.
void MissionSystems::apply_sensor_profile(std::int32_t g) {
    using namespace squad_member;
    const std::uint16_t letter = mem.read16(mem.read32(squad_ee::kCommand6Table) + 2 * static_cast<std::uint32_t>(g));
    const std::int32_t n = static_cast<std::int32_t>(letter) - 'A';
    // Letters outside 'A'..'Y' leave the group untouched; this also keeps the row address inside
    // the 25-row table.
    if (n < 0 || n >= sfield::kProfiles) return;
    const std::uint32_t row = sfield::kProfileTable + 4 * static_cast<std::uint32_t>(n);
    const std::uint16_t radius = ram->read16(row);
    const std::uint8_t kind = ram->read8(row + 2);
    const auto sensor = static_cast<std::int8_t>(ram->read8(row + 3));
    const auto mask_all = [&](SquadMember mb) {
        for (std::size_t k = 0; k < sfield::kSensorKinds; ++k) mb.put8(kSensorMasks + k, 1);
    };
    switch (kind) {
        case 0:
            for (std::int32_t m = 0; m < 3; ++m) {
                mask_all(sfield::member_of(*world, g, m));
                set_member_emitter(g, m, radius, sensor);
            }
            break;
        case 1:
        case 2:
        case 3: {
            // Profile kinds 2 and 3 mask the sensor kind of the same number, but kind 1 masks
            // sensor kind 5. These are the same three numbers, 2, 3 and 5, that have a sensor map
            // in update_sensor_values.
            const std::size_t masked = kind == 1 ? 5 : kind;
            for (std::int32_t m = 0; m < 3; ++m) {
                sfield::member_of(*world, g, m).put8(kSensorMasks + masked, 1);
                set_member_emitter(g, m, radius, sensor);
            }
            break;
        }
        case 5:
            for (std::int32_t m = 0; m < 3; ++m) mask_all(sfield::member_of(*world, g, m));
            set_member_emitter(g, 3, radius, sensor);  // the fourth slot: no emitter step reads it
            break;
        default:
            break;
    }
}

// Fills the distance table of each group that has an event. update_sensor_values trusts these
// entries, so this has to run after a centre is set or members move, or the field is computed from
// old positions.
void MissionSystems::event_distances() {
    using namespace squad_member;
    // Targets are limited to groups with table slots, whereas event owners run over all groups,
    // since the event record belongs to the owner.
    const std::int32_t groups = sfield::table_groups(*world);
    for (std::int32_t a = 0; a < world->group_count; ++a) {
        sfield::Event e = sfield::event_of(*world, a);
        if (e.s16(sensor_event::kCentreX) < 0) continue;
        const std::int32_t cx = e.s16(sensor_event::kCentreX), cz = e.s16(sensor_event::kCentreZ);
        for (std::int32_t i = 0; i < groups; ++i) {
            for (std::int32_t m = 0; m < 3; ++m) {
                const SquadMember mb = sfield::member_of(*world, i, m);
                const std::int32_t d = mb.active() ? squad_cell_distance(*sim, cx, cz, mb.s16(kCellX), mb.s16(kCellZ))
                                                   : sfield::kFar;
                // Four entries are reserved per group though three are written: group 5, member 2
                // is entry 22, at byte 44. The update step uses the same 4 * group + slot layout.
                e.put16(sensor_event::kDistances + 2 * static_cast<std::size_t>(4 * i + m), d);
            }
        }
    }
}

// Works in two passes. The first adds up map bonuses, event fields and emitter fields for the
// groups; the second turns the leaders' sums into output levels. Merging them would let a
// low-numbered group read its strength before later groups' emitters had contributed.
void MissionSystems::update_sensor_values() {
    using namespace squad_member;
    World& w = *world;
    const std::int32_t step = w.frame_delta;
    const std::int32_t groups = w.group_count;
    const std::int32_t slots = sfield::table_groups(w);
    const auto gi = [](std::int32_t g) { return static_cast<std::size_t>(g); };

    for (std::int32_t g = 0; g < groups; ++g) {
        const SquadAiRecord& rec = w.squad_ai.at(gi(g)).record;
        const std::uint8_t f = rec.get<std::uint8_t>(squad_group::kLeaderFlagsHi);
        // A change of mode is only flagged here. The second pass consumes the flag and makes the
        // smoothed level jump, instead of easing over from a value that belonged to another mode.
        if (squad_view::region_byte(w, sfield::kLastMode, gi(g)) != f) {
            squad_view::region_byte(w, sfield::kLastMode, gi(g)) = f;
            squad_view::region_byte(w, sfield::kChanged, gi(g)) = 1;
        }
        // The sensor map under the leader for the group's mode.
        std::uint8_t& bonus = squad_view::region_byte(w, sfield::kMapBonus, gi(g));
        // Cleared first, so a group with no active leader, or in a mode without a map, gets no
        // bonus from an earlier pass.
        bonus = 0;
        const std::int32_t leader = sfield::leader_of(w, g);
        if (leader >= 0 && sfield::member_of(w, g, leader).active() && (f == 2 || f == 3 || f == 5)) {
            const std::uint32_t map = f == 2 ? sensor_ee::kMapMode2 : f == 3 ? sensor_ee::kMapMode3 : sensor_ee::kMapMode5;
            const std::uint32_t offset =
                f == 2 ? sensor_ee::kOffsetMode2 : f == 3 ? sensor_ee::kOffsetMode3 : sensor_ee::kOffsetMode5;
            const SquadMember l = sfield::member_of(w, g, leader);
            // The sum is kept as a byte and read back as signed in the second pass, so a negative
            // offset can lower the level.
            bonus = static_cast<std::uint8_t>(sensor_map_byte(map, l.s16(kCellX), l.s16(kCellZ)) + ram->read8(offset));
        }

        sfield::Event e = sfield::event_of(w, g);
        if (e.s16(sensor_event::kCentreX) >= 0) {
            const std::int16_t countdown = e.s16(sensor_event::kCountdown);
            // The event ends in the step that would bring the countdown to zero or below: with 5
            // left, a step of 2 leaves 3, while a step of 5 ends it.
            if (countdown > step) {
                e.put16(sensor_event::kCountdown, countdown - step);
            } else {
                const std::int32_t kind = e.s8(sensor_event::kKind);
                // Squads 0..2 map to units 21..23. A unit that still has hit points is marked when
                // the countdown runs out; the early end through group 7 further down does not mark
                // it.
                if (kind >= 6 && kind <= 12 && g < 3) {
                    const std::int32_t u = g + sfield::kEventUnitBase;
                    if (u < w.unit_count) {
                        UnitRecord& unit = w.units.at(gi(u));
                        if (unit.get<std::uint8_t>(sfield::kUnitHp) > 0)
                            unit.set<std::int16_t>(sfield::kUnitEventWord, 2);
                    } else {
                        sim->report_not_ported("FUN_00190000 unit index outside the unit array", u);
                    }
                }
                clear_sensor_event(g);
            }
            // Read again on purpose: if the event has just been cleared the kind is now 0, so
            // neither the field nor the group 7 check below applies.
            const std::int32_t kind = e.s8(sensor_event::kKind);
            if (kind >= 6 && kind <= 10) {
                // A radius of at least 1 keeps the division in field_increment from dividing by
                // zero.
                const std::int32_t radius = std::max<std::int32_t>(e.s16(sensor_event::kRadius), 1);
                const std::int32_t sensor = e.s8(sensor_event::kSensorKind);
                for (std::int32_t j = 0; j < slots; ++j) {
                    for (std::int32_t s = 0; s < 3; ++s) {
                        const std::int32_t d = e.s16(sensor_event::kDistances + 2 * gi(4 * j + s));
                        // Leaving out the rim matters: at d equal to the radius the step would be
                        // 0, but field_increment would still set the mask.
                        if (d >= radius) continue;
                        const SquadMember t = sfield::member_of(w, j, s);
                        // Kind 10 raises the six sensor kinds together, kinds 6..9 just the
                        // event's own sensor kind. Kinds 11 and 12 have no field and act only
                        // through how they end.
                        if (kind == 10) {
                            for (std::int32_t k = 0; k < sfield::kSensorKinds; ++k) sfield::field_increment(t, k, radius, d);
                        } else {
                            sfield::field_increment(t, sensor, radius, d);
                        }
                    }
                }
            }
            // A squad's event ends with the watching member of group 7, when that group exists.
            if (kind >= 6 && kind <= 12 && g < 3 && groups > sfield::kWatchGroup &&
                sfield::member_of(w, sfield::kWatchGroup, g).u8(kStatus) == kStatusLost)
                clear_sensor_event(g);
        }

        if (g >= slots) continue;  // groups past the distance tables carry no emitters
        for (std::int32_t m = 0; m < 3; ++m) {
            const SquadMember src = sfield::member_of(w, g, m);
            const std::int32_t r = src.s16(kEmitterRadius);
            if (!src.active() || r <= 0) continue;
            const std::int32_t kind = src.s8(kEmitterKind);
            // Targets include the emitter's own group, so a member's field also reaches its squad
            // mates.
            for (std::int32_t j = 0; j < slots; ++j) {
                for (std::int32_t s = 0; s < 3; ++s) {
                    const std::int32_t d = src.s16(src.distance_field(j, s));
                    if (d >= r) continue;
                    SquadMember t = sfield::member_of(w, j, s);
                    sfield::field_increment(t, kind, r, d);
                    // The nearest emitter is recorded only across the two sides, groups 0..7
                    // against 8 and up: an emitter in group 9 counts for group 2 but not for group
                    // 12. The strict comparison keeps the earlier group on equal distances.
                    if ((j < 8) != (g < 8) && d < t.s16(kNearestEmitter)) {
                        t.put16(kNearestEmitter, d);
                        t.put8(kNearestEmitterGroup, g);
                    }
                }
            }
        }
    }

    for (std::int32_t g = 0; g < groups; ++g) {
        const std::uint8_t f = w.squad_ai.at(gi(g)).record.get<std::uint8_t>(squad_group::kLeaderFlagsHi);
        const std::int32_t leader = sfield::leader_of(w, g);
        std::int32_t level = leader >= 0 ? sfield::member_of(w, g, leader).u8(kFieldStrengths + f) : 0;
        const std::int32_t sum = level + static_cast<std::int8_t>(squad_view::region_byte(w, sfield::kMapBonus, gi(g)));
        // Caps the sum at 127, so 120 plus a bonus of 20 gives 127 rather than running into the
        // sign bit.
        level = sum >= 128 ? 127 : static_cast<std::uint8_t>(sum);
        // A nonzero level is boosted by 32 with a ceiling of 127; 50 becomes 82, 94 becomes 126
        // and 95 becomes 127. Zero stays zero, so nothing sensed is not turned into a faint
        // contact.
        if (level != 0) level = level >= 95 ? 127 : level + 32;
        squad_view::region_byte(w, sfield::kLeaderAware, gi(g)) = static_cast<std::uint8_t>(level);

        std::uint8_t& smooth = squad_view::region_byte(w, sfield::kSmooth, gi(g));
        std::uint8_t& timer = squad_view::region_byte(w, sfield::kTimer, gi(g));
        std::uint8_t& goal = squad_view::region_byte(w, sfield::kGoal, gi(g));
        std::uint8_t& changed = squad_view::region_byte(w, sfield::kChanged, gi(g));
        if (changed != 0) {
            changed = 0;
            smooth = static_cast<std::uint8_t>(level);
            // A timer of 1 runs out as soon as a frame passes, so a goal for the new mode is drawn
            // on the next update.
            timer = 1;
        } else {
            timer = static_cast<std::uint8_t>(timer - step);
            // The byte may wrap below zero, hence the signed test: 1 minus a step of 2 is stored
            // as 255 and read as -1.
            if (static_cast<std::int8_t>(timer) <= 0) {
                if (level == 0) {
                    timer = 1;
                    goal = 0;
                } else {
                    timer = static_cast<std::uint8_t>(squad_random7(*sim) / 3 + 1);
                    // The goal lies at or below the level and is redrawn when the timer runs out,
                    // which makes the output waver. With level 100, a draw of 60 gives 70.
                    const std::int32_t drawn = level - squad_random7(*sim) / 2;
                    // The floor of 16 keeps the goal above zero for as long as the leader senses
                    // something.
                    goal = static_cast<std::uint8_t>(drawn < 17 ? 16 : drawn);
                }
            }
            const std::int32_t d = goal - smooth;
            // Moves at most 4 per call, whatever the frame step, and closes a gap of 3 or less
            // exactly so that it doesn't oscillate around the goal. From 60 toward 70 it goes 64,
            // 68, 70.
            const std::int32_t move = d >= -3 && d <= 3 ? d : (d > 0 ? 4 : -4);
            smooth = static_cast<std::uint8_t>(std::clamp<std::int32_t>(smooth + move, 0, 127));
        }
        const auto threshold = static_cast<std::int8_t>(squad_view::region_byte(w, sfield::kThreshold, gi(g)));
        // The threshold is signed, so a negative one raises the output; even 127 minus -128 is 255
        // and fits the byte. At or below the threshold the output is 0.
        squad_view::region_byte(w, sfield::kOut, gi(g)) = threshold < smooth ? static_cast<std::uint8_t>(smooth - threshold) : 0;
    }
}

void squad_update_sensor_values(SquadSystems& sq) { MissionSystems(*sq.sim).update_sensor_values(); }
void squad_event_distances(SquadSystems& sq) { MissionSystems(*sq.sim).event_distances(); }
void squad_apply_sensor_profile(SquadSystems& sq, int group) { MissionSystems(*sq.sim).apply_sensor_profile(group); }

}  // namespace mr
