// The squad AI's detection passes: each side's active members look at every member slot of the
// other side with one or more sensor kinds, keeping their nearest detected and nearest engageable
// slot; the player side also rebuilds the sensor block (a byte 0..127 per slot) every tick. The
// static tables (method bytes, ranges, eye heights, class strengths, sensor maps) come from the
// mission's starting image; the callers hold the EE floating-point mode for the line of sight.
#include "game/machine/ee_ram.hpp"
#include "game/mission/boot/ai_setup.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/detection/detection_view.hpp"
#include "game/mission/squads/detection/sensor_maps.hpp"

#include <algorithm>

namespace mr {

namespace det {

constexpr std::uint32_t kMethodBytes = 0x3A8550;  // u8 per sensor kind 0..5
constexpr std::uint32_t kEyeHeights = 0x3088E8;   // s16 at + 4 ai_kind + 2 looking
// Column of a group's range row that group_detection_range weighs against column 0; rows are 12
// bytes, six s16, one for each sensor kind 0..5.
constexpr std::uint32_t kExtendedRangeKind = 4;

constexpr int kPlayerGroups = 8;
// All four slots of a group can be seen, but detection_pass lets only slots 0..2 look (kViewers).
constexpr int kSlots = 4;
constexpr int kViewers = 3;
constexpr std::int32_t kSeenValue = 127;
// Methods are 0..4; look returns at once for a kind whose method byte is 5 or more, so such a kind
// finds nothing.
constexpr std::int32_t kMethodCount = 5;

constexpr std::size_t kAwareness = squad_view::region_index("ai.awareness");
constexpr std::size_t kReduction = squad_view::region_index("ai.reduction");
static_assert(kAwareness < world_ee::kAiRegions.size() && kReduction < world_ee::kAiRegions.size());

// The groups of a side that take part, below the distance tables' 40 groups.
std::int32_t side_first(std::int32_t side) { return side == 1 ? 0 : kPlayerGroups; }
// Also bounds the target loop of look. With 5 groups, side 1 gets 0..4, while side 0 starts at 8
// and ends at 5, so its loops simply do not run.
std::int32_t side_end(std::int32_t side, std::int32_t groups) {
    const std::int32_t end = std::min(groups, kDistanceTableGroups);
    return side == 1 ? std::min(kPlayerGroups, end) : end;
}

// The line-of-sight answers of one viewer within a pass, by layer and target slot index: the
// viewer's looks (primary, leader's, close) ask the same rays again, and nothing a look writes moves
// a member or changes the terrain.
struct SightMemo {
    static constexpr std::int8_t kUnknown = -1;
    // The first index is the layer that look passes to the line of sight (1 for methods 1 and 2, 0
    // for method 3), the second is group * 4 + slot. The viewer is not part of the key, so one
    // memo must never serve two viewers.
    std::int8_t answer[2][kDistanceTableGroups * kSlots];
    SightMemo() { std::fill(&answer[0][0], &answer[0][0] + sizeof answer, kUnknown); }
};

void look(MissionSystems& sys, SightMemo* memo, std::int32_t side, std::int32_t g, std::int32_t m,
          std::int32_t range, std::int32_t kind);

}  // namespace det

// Each kind has two s16 heights: looking 0 for the member being seen, 1 for the one seeing. Kind 3
// with looking 1 reads at offset 3 * 4 + 2 = 14.
std::int16_t MissionSystems::eye_height(std::int32_t g, std::int32_t m, std::int32_t looking) {
    const SquadMember mb = squad_view::member_of(*world, g, m);
    return static_cast<std::int16_t>(ram->read16(
        det::kEyeHeights + static_cast<std::uint32_t>(mb.u8(squad_member::kAiKind) * 4 + looking * 2)));
}

// Column 0 of the group's row is the base range. Column 4 replaces it only when the leader-flags
// byte is nonzero and the value is positive and larger: base 10 and extended 15 give 15 with the
// byte set, 10 without it.
std::int16_t MissionSystems::group_detection_range(std::int32_t g) {
    const SquadAiRecord& r = world->squad_ai.at(static_cast<std::size_t>(g)).record;
    const std::uint32_t row = ai_boot_ee::kSensorRanges + static_cast<std::uint32_t>(g) * 12;
    const auto base = static_cast<std::int16_t>(ram->read16(row));
    const auto extended = static_cast<std::int16_t>(ram->read16(row + 2 * det::kExtendedRangeKind));
    if (r.get<std::uint8_t>(squad_group::kLeaderFlagsHi) != 0 && extended > 0 && extended > base) return extended;
    return base;
}

// map_word holds the address of the map, not the map itself, so it is read first. Both coordinates
// are divided before use, so all cells within one kMapCellSpan square share a byte; z picks the
// row and x the column.
std::uint8_t MissionSystems::sensor_map_byte(std::uint32_t map_word, std::int32_t cell_x, std::int32_t cell_z) {
    const std::uint32_t map = ram->read32(map_word);
    const auto stride = static_cast<std::int32_t>(ram->read32(ai_boot_ee::kGridTilesX));
    return ram->read8(map + static_cast<std::uint32_t>((cell_z / sensor_ee::kMapCellSpan) * stride + cell_x / sensor_ee::kMapCellSpan));
}

// The map byte is unsigned and the offset byte signed, so the sum can be negative: 200 with -20
// gives 180, while 10 with -20 gives -10, which sensor_range turns into a longer range.
std::int16_t MissionSystems::sensor_map_penalty(std::uint32_t map_word, std::uint32_t offset_byte, std::int32_t g,
                                                std::int32_t m) {
    const SquadMember mb = squad_view::member_of(*world, g, m);
    const std::uint8_t b = sensor_map_byte(map_word, mb.s16(squad_member::kCellX), mb.s16(squad_member::kCellZ));
    return static_cast<std::int16_t>(b + static_cast<std::int8_t>(ram->read8(offset_byte)));
}

// Scales the table range by (128 - p) / 128 for kinds 2, 3 and 5; the other kinds return it as
// read. A range of 100 becomes 75 with p = 32 and 150 with p = -64. From p = 128 upwards the
// result is 0, which detection_pass takes as no look at all.
std::int32_t MissionSystems::sensor_range(std::int32_t g, std::int32_t m, std::int32_t kind) {
    const auto r = static_cast<std::int16_t>(
        ram->read16(ai_boot_ee::kSensorRanges + static_cast<std::uint32_t>(g * 12 + kind * 2)));
    std::int32_t p = 0;
    switch (kind) {
        case 5:
            p = sensor_map_penalty(sensor_ee::kMapMode5, sensor_ee::kOffsetMode5, g, m);
            break;
        case 2:
            p = sensor_map_penalty(sensor_ee::kMapMode2, sensor_ee::kOffsetMode2, g, m);
            break;
        case 3:
            p = squad_view::member_of(*world, g, m).s8(squad_member::kStrength) / 2 +
                static_cast<std::int8_t>(ram->read8(sensor_ee::kOffsetMode3));
            break;
        default:
            return r;
    }
    const std::int32_t c = 128 - p;
    if (c < 1) return 0;
    return static_cast<std::int16_t>((r * c) / 128);
}

// The signal K of method 3: the larger of the target's two alert bytes, so either one alone is
// enough to give it away.
std::int8_t MissionSystems::signal_strength(std::int32_t g, std::int32_t slot) {
    const SquadMember mb = squad_view::member_of(*world, g, slot);
    return std::max(mb.s8(squad_member::kAlert), mb.s8(squad_member::kAlertGoal));
}

// The signal K of method 4. The reduction byte belongs to the whole group, so every slot of it
// gets the same one.
std::int32_t MissionSystems::strength_goal(std::int32_t g, std::int32_t slot) {
    const std::int32_t reduction = squad_view::region_byte(*world, det::kReduction, static_cast<std::size_t>(g));
    return squad_strength_goal(*ram, squad_view::member_of(*world, g, slot), reduction);
}

// A single look outside the pass. Without a memo each ray is asked afresh, and neither the sensor
// block nor the viewer's flags are cleared first, so results add to what is already there.
void MissionSystems::detect_target(std::int32_t side, std::int32_t g, std::int32_t m, std::int32_t range,
                                   std::int32_t kind) {
    det::look(*this, nullptr, side, g, m, range, kind);
}

// One viewer's look at every slot of the other side with one sensor kind. The kind picks the
// method and the mask byte that hides a target from it. Results accumulate over several looks:
// flags are only set and nearest distances only lowered, so the nearest fields need their starting
// values before a viewer's first look.
void det::look(MissionSystems& sys, SightMemo* memo, std::int32_t side, std::int32_t g, std::int32_t m,
               std::int32_t range, std::int32_t kind) {
    using namespace squad_member;
    World* const world = sys.world;
    SquadMember viewer = squad_view::member_of(*world, g, m);
    const std::int32_t method = sys.ram->read8(det::kMethodBytes + static_cast<std::uint32_t>(kind));
    if (method >= det::kMethodCount) return;
    const std::int32_t first = side == 1 ? det::kPlayerGroups : 0;
    const std::int32_t end = det::side_end(side == 1 ? 0 : 1, world->group_count);
    // Engagement is judged by the group's own range or the viewer's reach, not by the range of
    // this look: a long sensor can detect a target that is still too far to engage.
    const std::int32_t own_range = sys.group_detection_range(g);
    const std::int32_t reach = viewer.s16(kRange);
    const std::int32_t cur_g = viewer.s8(kTargetGroup), cur_s = viewer.s8(kTargetMember);
    for (std::int32_t i = first; i < end; ++i) {
        for (std::int32_t s = 0; s < det::kSlots; ++s) {
            const SquadMember t = squad_view::member_of(*world, i, s);
            if (!t.active() || t.u8(kAuxFlagBit14) != 0 || t.u8(kSensorMasks + static_cast<std::size_t>(kind)) != 0)
                continue;
            // Only members of groups 8 and up are held back by kUntargetable: here as targets, and
            // in detection_pass as viewers.
            if (side == 1 && t.u8(kUntargetable) != 0) continue;
            // The distance is read from the viewer's own record rather than worked out from
            // positions, so it must be up to date before the pass. A target exactly at range still
            // counts, whereas the engagement tests below are strict.
            const std::int32_t d = viewer.s16(viewer.distance_field(i, s));
            if (d > range) continue;
            const bool cur = cur_g == i && cur_s == s;
            const std::size_t index = static_cast<std::size_t>(i * det::kSlots + s);
            bool detected = false, engageable = false;
            // The falloff of methods 3 and 4 over a signal K (a range of 0 leaves K unscaled).
            const auto falloff = [&](std::int32_t k) {
                // With K = 40, d = 50 and range = 100, side 1 gets 160 - 128 = 32 and side 0 gets
                // 80 - 64 = 16. At the full range K must exceed 64 to leave anything, on either
                // side.
                const std::int32_t scale = side == 1 ? 256 : 128;
                const std::int32_t lost = range != 0 ? (d * scale) / range : 0;
                return k * (side == 1 ? 4 : 2) - lost;
            };
            const auto raise = [&](std::int32_t k) {
                if (side != 1) return;
                std::uint8_t& b = squad_view::region_byte(*world, det::kAwareness, index);
                // Keeps the highest value any viewer gave this tick, so a weak signal never lowers
                // a slot already at 127.
                b = static_cast<std::uint8_t>(std::max<std::int32_t>(b, std::min(k, det::kSeenValue)));
            };
            const auto sight = [&](std::int32_t layer) {
                std::int8_t* const known = memo != nullptr ? &memo->answer[layer][index] : nullptr;
                if (known != nullptr && *known != SightMemo::kUnknown) return *known != 0;
                const bool clear = sys.detection_line_of_sight(
                    layer, viewer.s32(kX), viewer.s32(kY) + sys.eye_height(g, m, 1), viewer.s32(kZ), t.s32(kX),
                    t.s32(kY) + sys.eye_height(i, s, 0), t.s32(kZ));
                if (known != nullptr) *known = clear ? 1 : 0;
                return clear;
            };
            // Whether a find by methods 1 to 3 raising the slot's sensor byte to `value` could
            // change anything: that byte (side 1), the viewer's nearest slots or its enemy_in_range.
            // When it could not, the field of view and the line of sight are not asked.
            const auto matters = [&](std::int32_t value) {
                if (side == 1) {
                    const std::vector<std::uint8_t>& block = world->ai_regions[det::kAwareness].bytes;
                    // An index past the block counts as mattering, so that the later region_byte
                    // call throws instead of the target being skipped silently.
                    if (index >= block.size() || block[index] < value) return true;
                }
                if (d < viewer.s16(kNearestDetected)) return true;
                // The current target matters even when it is not the nearest, because finding it
                // engageable sets enemy_in_range.
                return (d < own_range || d < reach) && (cur || d < viewer.s16(kNearestEngageable));
            };
            switch (method) {
                case 0:
                    // Method 0 asks for distance alone, with no field of view or line of sight. It
                    // can set enemy_in_range for the current target but never offers an engageable
                    // slot.
                    if (side == 1) squad_view::region_byte(*world, det::kAwareness, index) = det::kSeenValue;
                    detected = true;
                    if (d < own_range && cur) viewer.put8(kEnemyInRange, 1);
                    break;
                case 1:
                case 2:
                    if (!matters(det::kSeenValue)) break;
                    // Method 2 is method 1 without the field-of-view test; both need a clear line
                    // on layer 1.
                    if (method == 1 && !sys.detection_fov_test(g, m, i, s)) break;
                    if (!sight(1)) break;
                    if (side == 1) squad_view::region_byte(*world, det::kAwareness, index) = det::kSeenValue;
                    detected = true;
                    // Either limit is enough: with an own range of 30 and a reach of 50, a target
                    // at 40 is engageable.
                    engageable = d < own_range || d < reach;
                    break;
                case 3: {
                    // The signal first: with no signal left the line of sight cannot matter.
                    const std::int32_t k = falloff(sys.signal_strength(i, s));
                    if (k <= 0 || !matters(std::min(k, det::kSeenValue)) || !sight(0)) break;
                    raise(k);
                    detected = true;
                    engageable = d < own_range || d < reach;
                    break;
                }
                // Only method 4 gets here, since higher values returned at the top. It needs no
                // line of sight, never makes a target engageable, and reports the current target
                // through kEnemyDetected instead of kEnemyInRange.
                default: {
                    const std::int32_t k = falloff(sys.strength_goal(i, s));
                    if (k <= 0) break;
                    raise(k);
                    detected = true;
                    if (cur) viewer.put8(kEnemyDetected, 1);
                    break;
                }
            }
            if (engageable && cur) viewer.put8(kEnemyInRange, 1);
            // The strict comparison keeps the first slot found on a tie: the lower group, then the
            // lower slot, and an earlier look before a later one.
            if (detected && d < viewer.s16(kNearestDetected)) {
                viewer.put16(kNearestDetected, d);
                viewer.put16(kNearestDetectedGroup, i);
                viewer.put16(kNearestDetectedSlot, s);
            }
            if (engageable && d < viewer.s16(kNearestEngageable)) {
                viewer.put16(kNearestEngageable, d);
                viewer.put16(kNearestEngageableGroup, i);
                viewer.put16(kNearestEngageableSlot, s);
            }
        }
    }
}

// Each viewer makes up to three rounds of looks: kind 0 at the group's range, the leader's extra
// sensors, then a close look. All of them write to the same nearest fields, so the closest find of
// any round wins.
void MissionSystems::detection_pass(std::int32_t side) {
    using namespace squad_member;
    if (side == 1) {
        std::vector<std::uint8_t>& block = world->ai_regions[det::kAwareness].bytes;
        // Values only rise during the pass, so without this a slot seen once would stay seen. The
        // side 0 pass neither clears nor writes the block.
        std::fill(block.begin(), block.end(), 0);
    }
    const std::int32_t end = det::side_end(side, world->group_count);
    for (std::int32_t g = det::side_first(side); g < end; ++g) {
        const SquadAiRecord& r = world->squad_ai.at(static_cast<std::size_t>(g)).record;
        for (std::int32_t m = 0; m < det::kViewers; ++m) {
            SquadMember viewer = squad_view::member_of(*world, g, m);
            if (!viewer.active() || viewer.u8(kAuxFlagBit14) != 0 || viewer.u8(kAuxByte1ABit0) != 0) continue;
            if (side == 0 && viewer.u8(kUntargetable) != 0) continue;
            viewer.put8(kEnemyInRange, 0);
            // A player member's own slot counts as fully seen: group 2, member 1 sets byte 9.
            if (side == 1)
                squad_view::region_byte(*world, det::kAwareness, static_cast<std::size_t>(g * det::kSlots + m)) = det::kSeenValue;
            // Built anew for each viewer because its answers hold only for that viewer's position
            // and eye height.
            det::SightMemo memo;
            det::look(*this, &memo, side, g, m, group_detection_range(g), 0);

            const std::int32_t mode = r.get<std::int8_t>(squad_group::kDetectionMode);
            if (m == r.get<std::int8_t>(squad_group::kLeader) && mode > 0) {
                // Serves as a sensor kind, both for the range column and for the look; 0 means no
                // extra sensor.
                const std::int32_t f = r.get<std::uint8_t>(squad_group::kLeaderFlagsHi);
                const auto look_a = [&] {
                    if (f == 0) return;
                    const std::int32_t range = sensor_range(g, m, f);
                    // A range of 0 has to be skipped here, since look itself would still accept a
                    // target at distance 0.
                    if (range != 0) det::look(*this, &memo, side, g, m, range, f);
                };
                const auto sweep = [&] {
                    for (std::int32_t kind = 2; kind <= 5; ++kind) {
                        const std::int32_t range = sensor_range(g, m, kind);
                        if (range != 0) det::look(*this, &memo, side, g, m, range, kind);
                    }
                };
                if (mode == 1 || mode == 2) {
                    look_a();
                } else if (mode == 3 || mode == 4) {
                    // In modes 3 and 4 the player group named by this word uses only its chosen
                    // sensor; the other player groups and all of side 0 sweep kinds 2 to 5.
                    if (side == 1 && g == static_cast<std::int16_t>(mem.read16(squad_ee::kSelectedSquadCopy)))
                        look_a();
                    else
                        sweep();
                }
            }
            // Made by every viewer, leader or not, with a fixed range of 2 that bypasses
            // sensor_range, so map penalties cannot shorten it.
            det::look(*this, &memo, side, g, m, 2, 2);
        }
    }
}

void squad_detection_pass_player(SquadSystems& sq) { MissionSystems(*sq.sim).detection_pass(1); }
void squad_detection_pass_enemy(SquadSystems& sq) { MissionSystems(*sq.sim).detection_pass(0); }

std::int16_t squad_detection_range(Simulation& sim, std::int32_t group) {
    return MissionSystems(sim).group_detection_range(group);
}

}  // namespace mr
