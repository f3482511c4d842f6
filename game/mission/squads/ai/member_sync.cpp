// Member sync: once per tick every unit's aux and command records into its squad-AI member, the
// attacker latch, the support members, the stall watch, strength and alert levels, the player's
// squad command word, the cell distances between members, and the per-group sensor update.
#include "game/audio/ee_sound.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/mission/boot/premission_pilots.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mr {

namespace msync {

constexpr std::int16_t kFar = 9999;
constexpr std::size_t kEventsRegion = 9;      // "ai.events"
constexpr std::size_t kReductionRegion = 10;  // "ai.reduction"
constexpr std::size_t kEventRecordSize = world_ee::kAiEventsBytesPerGroup;
constexpr std::size_t kEventCountdown = 324;  // s16
constexpr std::size_t kEventKind = 328;       // u8
constexpr int kSupportGroup = 7;
constexpr int kFirstSupportUnit = 21;
constexpr std::uint32_t kOptionWord = ee_sound::kOptionWord;
constexpr std::uint8_t kVoiceMode = 5;  // command 2 speaks only in this mission mode
constexpr const char* kBeyondDistanceTables = "squad AI: groups beyond 40 left out of the distance tables";

std::uint8_t heading16(std::int16_t degrees) { return static_cast<std::uint8_t>(degrees * 8 / 180); }

std::int32_t step_toward(std::int32_t value, std::int32_t goal, std::int32_t up, std::int32_t down) {
    if (value < goal) return std::min(value + up, goal);
    if (value > goal) return std::max(value - down, goal);
    return value;
}

bool support_record_passes(const std::uint8_t* record) {
    std::int16_t countdown;
    std::memcpy(&countdown, record + kEventCountdown, 2);
    switch (record[kEventKind]) {
        case 6:
        case 7:
        case 8:
        case 10:
            return countdown < 3541;
        case 11:
        case 12:
            return countdown < 7141;
        default:
            return true;
    }
}

}  // namespace msync

void SquadSystems::member_sync() {
    using namespace squad_member;
    const auto selected = static_cast<std::int16_t>(mem.read16(ee_sound::kSelectedSquad));
    mem.write16(flow_ee::kDefaultSpeaker, static_cast<std::uint16_t>(selected));
    mem.write16(squad_ee::kSelectedSquadCopy, static_cast<std::uint16_t>(selected));
    mem.write16(squad_ee::kFocusedMember, static_cast<std::uint16_t>((focused_unit & 0x7F) % 3));

    const int groups = group_count();
    const int table_groups = std::min(groups, kDistanceTableGroups);
    for (int g = 0; g < groups; ++g) {
        if (g < 3) {
            SquadAiRecord& rec = group_record(g);
            rec.set<std::uint8_t>(squad_group::kLeaderFlagsHi,
                                  static_cast<std::uint8_t>((aux(3 * g).u32(aux_field::kFlags) & 0xFF) >> 5));
        }
        for (int k = 0; k < 3; ++k) {
            member_sync_unit(g, k);
            SquadMember m = member(g, k);
            if (g < kDistanceTableGroups) {
                for (int g2 = 0; g2 < table_groups; ++g2)
                    for (int s = 0; s < static_cast<int>(kDistanceSlots); ++s) m.put16(m.distance_field(g2, s), -1);
            }
        }
    }
    if (groups > kDistanceTableGroups) sim->count_hit(msync::kBeyondDistanceTables);

    support_members();
    stall_check();
    update_strength();
    update_alert();
    apply_squad_command();
    squad_event_distances(*this);
    member_distances();

    const std::uint32_t player_profiles = mem.read32(squad_ee::kPlayerProfileTable);
    for (int g = 0; g < groups; ++g) {
        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(g, k);
            m.put32(kSensorLongA, 0);
            m.put32(kSensorLongB, 0);
            m.put16(kSensorWordB, 0);
            m.put16(kSensorWordC, 0);
            m.put16(kSensorWordA, 0);
        }
        if (g >= 3 || mem.read8(player_profiles + static_cast<std::uint32_t>(g)) != 0)
            squad_apply_sensor_profile(*this, g);
    }

    const std::uint32_t options = mem.read32(msync::kOptionWord);
    mem.write8(squad_ee::kOptionBit17Off, ((options >> 17) & 1) ^ 1);
    mem.write8(squad_ee::kOptionBit16, (options >> 16) & 1);
    sim->player_squads_check();
}

void SquadSystems::member_sync_unit(int g, int k) {
    using namespace squad_member;
    const int u = 3 * g + k;
    const AuxRecord& a = aux(u);
    const CommandRecord& c = command(u);
    SquadMember m = member(g, k);
    m.put8(kIsFocused, u == focused_unit ? 1 : 0);
    m.put16(kUnitState, a.s16(aux_field::kState));
    m.put16(kUnitOrder, c.s16(command_field::kOrderKind));
    const std::uint8_t hp = a.u8(aux_field::kHpWord);
    m.put8(kHp, hp);
    const std::uint32_t flags = a.u32(aux_field::kFlags);
    if (hp < 1) {
        if (m.active()) {
            m.put8(kStatus, kStatusLost);
            m.put8(kTargetGroup, 255);
        }
    } else {
        m.put16(kReloadCount, a.s16(aux_field::kReloadCount));
        m.put8(kWeaponKind, a.u8(aux_field::kWeaponKind) & 0x0F);
        m.put8(kAuxByte38, a.u8(aux_field::kByte38));
        m.put16(kRange, a.s32(aux_field::kRange) / kSquadCellSize);
        m.put8(kAuxFlagBit0, flags & 1);
        m.put8(kAuxFlagBit14, (flags >> 14) & 1);
        m.put8(kAuxFlagBit15, (flags >> 15) & 1);
        m.put8(kAuxByte1ABit0, a.u8(aux_field::kFlagsByte2) & 1);
        m.put16(kUnitHeading, c.s16(command_field::kHeading));
        m.put16(kMagazineFill, a.s16(aux_field::kMagazineFill));
        const std::int16_t heading_b = a.s16(aux_field::kHeadingB);
        const std::int16_t heading = a.s16(aux_field::kHeading);
        m.put16(kHeadingB, heading_b);
        m.put16(kHeading, heading);
        m.put8(kHeading16B, msync::heading16(heading_b));
        m.put8(kHeading16, msync::heading16(heading));
        const std::int32_t x = a.s32(aux_field::kX), y = a.s32(aux_field::kY), z = a.s32(aux_field::kZ);
        m.put32(kX, static_cast<std::int16_t>(x >> 4));
        m.put32(kY, static_cast<std::int16_t>(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(y)) >> 4));
        m.put32(kZ, static_cast<std::int16_t>(z >> 4));
        m.put16(kCellX, x / kSquadCellSize);
        m.put8(kStatus, kStatusActive);
        m.put16(kCellZ, z / kSquadCellSize);
        const std::int16_t cls = a.s16(aux_field::kClass);
        m.put8(kClass, cls);
        m.put8(kAiKind, ram->read8(squad_ee::kAiKindTable + static_cast<std::uint32_t>(cls)));
        m.put8(kClassFlag, ram->read8(squad_ee::kClassFlagTable + static_cast<std::uint32_t>(cls)));
        m.put8(kAuxByte25Is1, a.u8(aux_field::kTypeByte) == 1 ? 1 : 0);
        if ((flags & 0x100) == 0) {
            m.put8(kFlag100Armed, 1);
        } else if (m.u8(kFlag100Armed) != 0) {
            m.put8(kFlag100Seen, 1);
            m.put8(kFlag100Armed, 0);
        }
    }

    const std::int16_t attacker = a.s16(aux_field::kAttacker);
    if (attacker < 0) {
        m.put8(kAttackerGroup, 255);
        m.put16(kAttackerDelay,
                static_cast<std::int16_t>(ram->read16(squad_ee::kAttackerDelays +
                                                      static_cast<std::uint32_t>(2 * m.s8(kDelayIndex)))));
    } else if (m.s16(kAttackerDelay) > frame_delta) {
        m.put16(kAttackerDelay, m.s16(kAttackerDelay) - frame_delta);
    } else {
        m.put16(kAttackerDelay, 0);
        m.put8(kAttackerGroup, attacker / 3);
        m.put8(kAttackerMember, attacker % 3);
    }
    const std::int16_t last = a.s16(aux_field::kLastAttacker);
    if (last < 0) {
        m.put8(kLastAttackerGroup, 255);
    } else {
        m.put8(kLastAttackerGroup, last / 3);
        m.put8(kLastAttackerMember, last % 3);
    }
    m.put8(kAttackKind, a.u8(aux_field::kLastAttackKind));
    const std::int16_t aimed = a.s16(aux_field::kAimed);
    if (aimed < 0) {
        m.put8(kAimGroup, 255);
    } else {
        m.put8(kAimGroup, aimed / 3);
        m.put8(kAimMember, aimed % 3);
    }
}

void SquadSystems::support_members() {
    using namespace squad_member;
    if (group_count() <= msync::kSupportGroup) return;
    const std::vector<std::uint8_t>& events = world->ai_regions.at(msync::kEventsRegion).bytes;
    int unit = msync::kFirstSupportUnit;
    for (int l = 0; l < 3; ++l) {
        if (!msync::support_record_passes(events.data() + static_cast<std::size_t>(l) * msync::kEventRecordSize)) continue;
        if (unit < unit_count() && command(unit).s8(command_field::kWreckCountdown) < 1) {
            SquadMember m = member(msync::kSupportGroup, l);
            m.put8(kHp, 0);
            if (m.active()) {
                m.put8(kStatus, kStatusLost);
                m.put8(kTargetGroup, 255);
            }
        }
        ++unit;
    }
}

void SquadSystems::stall_check() {
    using namespace squad_member;
    for (int g = 0; g < group_count(); ++g) {
        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(g, k);
            if (!m.active() || m.u8(kIsFocused) != 0) continue;
            const std::int32_t x = m.s32(kX), z = m.s32(kZ);
            const std::int16_t state = m.s16(kUnitState);
            bool restart = state < 4 || state > 8 || (x == m.s32(kWaypointX) && z == m.s32(kWaypointZ));
            if (!restart) {
                if (std::abs(m.s32(kStallX) - x) > 2) {
                    restart = true;
                } else if (std::abs(m.s32(kStallZ) - z) < 3) {
                    const std::int32_t frames = m.s16(kStallFrames) + frame_delta;
                    m.put16(kStallFrames, frames);
                    if (frames >= 120 && m.u8(kStallArmed) != 0) {
                        m.put8(kStalled, 1);
                        m.put8(kStallArmed, 0);
                    }
                } else {
                    restart = true;
                }
            }
            if (restart) {
                m.put32(kStallX, x);
                m.put32(kStallZ, z);
                m.put8(kStallArmed, 1);
                m.put16(kStallFrames, 0);
            }
        }
    }
}

std::int32_t squad_state_class(std::int16_t unit_state) {
    switch (unit_state) {
        case 4:
            return 2;
        case 5:
        case 6:
        case 7:
            return 1;
        case 8:
        case 29:
        case 31:
            return 3;
        default:
            return 0;
    }
}

std::int32_t squad_strength_goal(const EeRam& ram, const SquadMember& m, std::int32_t reduction) {
    using namespace squad_member;
    const std::int32_t cls = squad_state_class(m.s16(kUnitState));
    const auto v = static_cast<std::int16_t>(
        ram.read16(squad_ee::kStrengthTable + static_cast<std::uint32_t>(m.u8(kAiKind) * 8 + cls * 2)));
    return ((100 - reduction) * v) / 100;
}

std::int32_t SquadSystems::member_state_class(int g, int k) {
    return squad_state_class(member(g, k).s16(squad_member::kUnitState));
}

void SquadSystems::update_strength() {
    using namespace squad_member;
    for (int g = 0; g < group_count(); ++g) {
        const std::int32_t reduction = region_byte(msync::kReductionRegion, static_cast<std::size_t>(g));
        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(g, k);
            if (!m.active()) {
                m.put8(kStrength, 0);
                continue;
            }
            const std::int32_t cls = member_state_class(g, k);
            const std::int32_t goal = squad_strength_goal(*ram, m, reduction);
            m.put8(kStrength, msync::step_toward(m.s8(kStrength), goal, 1, cls == 0 ? 2 : 1));
        }
    }
}

void SquadSystems::update_alert() {
    using namespace squad_member;
    const std::uint32_t reductions = mem.read32(squad_ee::kAlertReductionTable);
    for (int g = 0; g < group_count(); ++g) {
        const std::int32_t r = reductions == 0 ? 0 : mem.read8(reductions + static_cast<std::uint32_t>(g));
        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(g, k);
            if (!m.active()) {
                m.put8(kAlert, 0);
                continue;
            }
            const std::int32_t cls = member_state_class(g, k);
            const std::uint32_t kind = m.u8(kAiKind);
            const std::int32_t v = ram->read8(squad_ee::kAlertTable + kind * 4 + static_cast<std::uint32_t>(cls));
            const std::int32_t goal = ((100 - r) * v) / 100;
            m.put8(kAlertGoal, goal);
            const std::int32_t alert = m.s8(kAlert);
            if (alert == static_cast<std::int8_t>(goal)) {
                m.put16(kAlertTimer, 0);
            } else {
                if (m.u8(kAlertClass) != cls) m.put16(kAlertTimer, 0);
                if (m.s16(kAlertTimer) == 0) {
                    const std::uint32_t table = alert < goal ? squad_ee::kAlertRiseDelay : squad_ee::kAlertFallDelay;
                    m.put16(kAlertTimer, static_cast<std::int16_t>(ram->read16(table + kind * 2)));
                }
                if (m.s16(kAlertTimer) > frame_delta) {
                    m.put16(kAlertTimer, m.s16(kAlertTimer) - frame_delta);
                } else {
                    m.put16(kAlertTimer, 0);
                    m.put8(kAlert, alert + (alert < goal ? 1 : -1));
                }
            }
            m.put8(kAlertClass, cls);
        }
    }
}

bool SquadSystems::mode_released(int g) {
    using namespace squad_member;
    const std::int8_t mode = group_record(g).s8(squad_group::kMode);
    return mode == 5 || mem.read8(squad_ee::kReleaseBytes + static_cast<std::uint32_t>(static_cast<std::int32_t>(mode))) != 0;
}

void SquadSystems::order_unit(int g, int k, std::int32_t code) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    if (m.s16(kUnitState) == code) return;
    m.put8(kOrderCode, code);
    m.put8(kOrderPending, 1);
    m.put32(kOrderX, m.s32(kWaypointX));
    m.put32(kOrderZ, m.s32(kWaypointZ));
}

void SquadSystems::order_unit_facing(int g, int k, std::int32_t code) {
    using namespace squad_member;
    SquadMember m = member(g, k);
    m.put16(kOrderHeading, m.s16(kHeading));
    order_unit(g, k, code);
}

void SquadSystems::apply_squad_command() {
    using namespace squad_member;
    const std::uint16_t word = mem.read16(squad_ee::kCommandWord);
    const std::int32_t command = (word >> 8) & 0x3F;
    const std::int32_t arg = word & 0xFF;
    const std::int32_t h = word >> 14;
    if (command == 0 || command == 1) return;
    const std::uint16_t mask = mem.read16(squad_ee::kGroupMask);
    const int considered = std::min(group_count(), 7);
    const auto each_group = [&](auto&& body) {
        for (int g = 0; g < considered; ++g)
            if (((mask >> g) & 1) == 0) body(g, group_record(g));
    };
    const auto leader = [&](int g) { return static_cast<int>(group_record(g).s8(squad_group::kLeader)); };
    using namespace squad_group;
    switch (command) {
        case 2: {
            mem.write8(squad_ee::kReleaseBytes + static_cast<std::uint32_t>(arg), 1);
            each_group([&](int, SquadAiRecord& rec) {
                if (rec.s8(kMode) == arg) {
                    rec.set<std::uint8_t>(kHalt, 0);
                    rec.set<std::uint8_t>(kWeaponsFree, 1);
                }
            });
            const auto selected = static_cast<std::int16_t>(mem.read16(flow_ee::kDefaultSpeaker));
            std::int16_t voice;
            if (selected >= 0 && selected < 3 && selected < group_count() && member(selected, 0).active()) {
                const auto v = static_cast<std::int8_t>(mem.read8(pilot_ee::kSortiePilots + static_cast<std::uint32_t>(h)));
                voice = static_cast<std::int16_t>(mem.read16(
                    static_cast<std::uint32_t>(static_cast<std::int32_t>(squad_ee::kVoiceTable) + 8 * v + 2 * arg)));
            } else {
                voice = static_cast<std::int16_t>(mem.read16(squad_ee::kDefaultVoices + static_cast<std::uint32_t>(2 * arg)));
            }
            if (sim->mission_mode == msync::kVoiceMode) sound_stream_start(*sim, voice, 0);
            break;
        }
        case 3:
            each_group([&](int g, SquadAiRecord& rec) {
                if (rec.u8(kNoHalt) != 0) return;
                rec.set<std::uint8_t>(kHalt, 1);
                order_unit(g, leader(g), 9);
            });
            break;
        case 4:
            each_group([&](int g, SquadAiRecord& rec) {
                rec.set<std::uint8_t>(kHalt, 0);
                if (mode_released(g)) order_unit_facing(g, leader(g), 11);
            });
            break;
        case 5:
            mem.write8(squad_ee::kCommand5Byte, static_cast<std::uint32_t>(arg));
            break;
        case 6: {
            const std::uint32_t table = mem.read32(squad_ee::kCommand6Table);
            mem.write16(table + static_cast<std::uint32_t>(2 * h),
                        mem.read16(item_ee::kSquadItems + static_cast<std::uint32_t>(40 * h + 4 * arg)));
            break;
        }
        case 9: {
            SquadAiRecord& rec = group_record(h);
            rec.set<std::uint8_t>(kDefensive, static_cast<std::uint8_t>(arg & 1));
            rec.set<std::uint8_t>(kMoveStyle, static_cast<std::uint8_t>((arg >> 1) & 1));
            break;
        }
        case 16: {
            SquadAiRecord& rec = group_record(h);
            rec.set<std::uint8_t>(kOrder, 5);
            for (int k = 0; k < 3; ++k) member(h, k).put8(squad_member::kFollowOrder, 5);
            rec.set<std::uint8_t>(kHalt, 0);
            break;
        }
        case 18:
            group_record(h).set<std::uint8_t>(kWeaponsFree, arg == 0 ? 1 : 0);
            break;
        case 19: {
            SquadAiRecord& rec = group_record(h);
            if (arg != 0) {
                rec.set<std::uint8_t>(kHalt, 1);
                order_unit(h, leader(h), 9);
            } else {
                rec.set<std::uint8_t>(kHalt, 0);
                if (mode_released(h)) order_unit_facing(h, leader(h), 11);
            }
            break;
        }
        default:
            break;
    }
}

void SquadSystems::member_distances() {
    using namespace squad_member;
    const int groups = group_count();
    const int table_groups = std::min(groups, kDistanceTableGroups);
    const auto reset = [](SquadMember& m) {
        m.put8(kNearestEmitterGroup, 255);
        m.put16(kNearestEngageable, msync::kFar);
        m.put16(kNearestDetected, msync::kFar);
        m.put16(kNearestEmitter, msync::kFar);
    };
    const auto distance = [&](SquadMember& a, SquadMember& b) -> std::int16_t {
        if (!b.active()) return msync::kFar;
        return static_cast<std::int16_t>(
            cell_distance(a.s16(kCellX), a.s16(kCellZ), b.s16(kCellX), b.s16(kCellZ)));
    };
    // Groups 0..7 against every member of every group that has table entries.
    for (int g = 0; g < std::min(groups, 8); ++g) {
        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(g, k);
            reset(m);
            if (!m.active()) continue;
            for (int g2 = 0; g2 < table_groups; ++g2) {
                for (int k2 = 0; k2 < 3; ++k2) {
                    SquadMember o = member(g2, k2);
                    const std::int16_t d = (g2 == g && k2 == k) ? 0 : distance(m, o);
                    m.put16(m.distance_field(g2, k2), d);
                    o.put16(o.distance_field(g, k), d);
                }
            }
        }
    }
    // Groups 8 and up: only among their own members.
    for (int g = 8; g < groups; ++g) {
        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(g, k);
            reset(m);
        }
        if (g >= kDistanceTableGroups) continue;
        for (int k = 0; k < 3; ++k) {
            SquadMember m = member(g, k);
            if (m.active()) m.put16(m.distance_field(g, k), 0);
            for (int k2 = k + 1; k2 < 3; ++k2) {
                SquadMember o = member(g, k2);
                if (!m.active() && !o.active()) continue;
                const std::int16_t d = m.active() ? distance(m, o) : msync::kFar;
                m.put16(m.distance_field(g, k2), d);
                o.put16(o.distance_field(g, k), d);
            }
        }
    }
}

}  // namespace mr
