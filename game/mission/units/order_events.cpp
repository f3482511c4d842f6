/*
 * Turns a leader's order bits into commands and runs the squad's device, with a random draw
 * deciding most of the outcomes. order_events counts down a cooldown kept in the squad's
 * GroupRecord, so the device's timing carries over between calls, while the chain attack and
 * lobbed rounds go straight to issue. device_use moves the device unit into place, restarts its
 * state machine and then calls sensor_events, which looks up the squad's current item and writes
 * the matching event row. Both check their target record or block before the first write, so a
 * reported failure leaves nothing half done.
 */
#include "game/mission/units/order_events.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/squad_items.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

#include <string_view>

namespace mr {

namespace {

using namespace unit_field;

constexpr const char* kNoDeviceUnit = "FUN_0018fe90 device unit outside the unit array";
constexpr const char* kShortEventBlock = "FUN_0013eed0 sensor event outside the event block";

constexpr std::size_t kDeviceCooldown = 0x10;     // s16 of the squad's GroupRecord, frames
constexpr std::uint32_t kChainTypeWord = 0x6C;    // type parameter: 21 gives the second chain order
constexpr std::int16_t kCooldownFrames = 480;

// The squad-AI event row of a group.
namespace event_row {
constexpr std::size_t kX = 0x140;      // s16 tens of units, -1 none
constexpr std::size_t kZ = 0x142;      // s16
constexpr std::size_t kLife = 0x144;   // s16 frames
constexpr std::size_t kValue = 0x146;  // s16
constexpr std::size_t kKind = 0x148;   // u8
constexpr std::size_t kExtra = 0x149;  // u8
}  // namespace event_row
// The device unit's member block of SquadAiRecord 7 (the devices' group).
constexpr std::size_t kDeviceGroup = 7;
constexpr std::size_t kMemberStatus = 0x2BE;  // u8: 2 active
constexpr std::size_t kMemberSensor = 0x1B7;  // u8

// Finds the event block by name. When no region has that name the result is the array size, which
// makes the at() in sensor_events throw instead of picking a wrong block.
constexpr std::size_t events_region() {
    for (std::size_t i = 0; i < world_ee::kAiRegions.size(); ++i)
        if (std::string_view(world_ee::kAiRegions[i].name) == "ai.events") return i;
    return world_ee::kAiRegions.size();
}

// t is an action target that still counts: no weapon block, no timed effect.
bool target_open(UnitSystems& u, std::int32_t t) {
    // Tested first because a negative target, meaning none, must not be used as a unit index.
    if (t < 0) return false;
    const std::uint64_t a = unit_at(u, t).get<std::uint64_t>(kFlagsA);
    return ((a >> 47) & 1u) == 0 && ((a >> 48) & 3u) == 0;
}

bool within(UnitSystems& u, std::int32_t unit, std::int32_t t, float r) {
    const UnitRecord& a = unit_at(u, unit);
    const UnitRecord& b = unit_at(u, t);
    return compare_distance_int(a.f32(kX), a.f32(kZ), b.f32(kX), b.f32(kZ), r) >= 0.0f;
}

void issue(UnitSystems& u, std::int32_t unit, std::int16_t kind) {
    UiSystems ui(*u.sim);
    issue_member_command(ui, unit, kind);
}

// Stores the value low byte first whatever the host's byte order. A negative s16 survives the
// widening: -1 becomes 0xFFFFFFFF and its two low bytes are FF FF.
template <class T>
void put(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

}  // namespace

void order_events(UnitSystems& u, std::int32_t unit, std::int32_t bits, std::int32_t chance, std::int32_t gate) {
    unit_at(u, unit);
    // Units come in threes and only the first of each three acts here: units 0, 3 and 6 speak for
    // squads 0, 1 and 2.
    if (unit % 3 != 0) return;
    const std::int32_t t = unit_at(u, unit).s16(kCheckedTarget);
    // The skill is a signed byte, so 0xFF becomes -1, which is below the lowest roll of 0 and
    // fails each test below.
    chance = static_cast<std::int8_t>(chance);

    // 1. Chain attack.
    if ((bits & 4) != 0 && target_open(u, t) && within(u, unit, t, u.ram->read_float(order_ee::kChainRange))) {
        // The drawn value is not used, but the draw still advances the random sequence, even when
        // the gate then blocks the order. Removing it would shift the later draws.
        u.draw();
        if (static_cast<std::int8_t>(gate) >= 0)
            issue(u, unit, type_params(u, unit).read32(kChainTypeWord) == 21 ? 0x4B : 0x4A);
    }
    // 2. The lock-breaking device.
    if ((bits & 8) != 0) {
        GroupRecord& g = u.world->groups.at(static_cast<std::size_t>(unit / 3));
        // The cooldown runs only on calls with this bit set. It has to drop below 0, not just
        // reach it: with a step of 2, 480 reaches 0 after 240 calls and the 241st may use the
        // device.
        const auto cooldown = static_cast<std::int16_t>(g.s16(kDeviceCooldown) - u.frame_delta);
        g.set<std::int16_t>(kDeviceCooldown, cooldown);
        if (cooldown < 0) {
            g.set<std::int16_t>(kDeviceCooldown, 0);
            // Looser than target_open: bit 47 does not matter here, only the two bits from 48. The
            // draw comes after these tests, so a target that fails them uses up no random number.
            if (t >= 0 && ((unit_at(u, t).get<std::uint64_t>(kFlagsA) >> 48) & 3u) == 0 && within(u, unit, t, 150.0f)) {
                // The roll is 0 to 50, so a chance of 25 succeeds for 26 of the 51 values and 50
                // or more succeeds for all of them.
                const auto roll = static_cast<std::int32_t>((u.draw() >> 16) % 51);
                if (chance >= roll) {
                    break_enemy_locks(*u.sim, unit / 3);
                    // Only a successful roll starts the 480 frames. After a failed one the
                    // cooldown stays at 0 and the next call with this bit may roll again.
                    u.world->groups.at(static_cast<std::size_t>(unit / 3)).set<std::int16_t>(kDeviceCooldown, kCooldownFrames);
                }
            }
        }
    }
    // 3., 4. Lobbed rounds of kinds 1 and 2.
    for (const auto& [bit, kind] : {std::pair{0x10, std::int16_t{13}}, std::pair{0x20, std::int16_t{14}}}) {
        // The target is tested anew for each bit, after the orders issued before it. With both
        // bits set, both kinds can be issued in one call, each on its own draw.
        if ((bits & bit) == 0 || !target_open(u, t)) continue;
        const auto roll = static_cast<std::int32_t>((u.draw() >> 16) % 41);
        if (chance >= roll) issue(u, unit, kind);
    }
}

// Places the device 10 units from the acting unit, along its yaw corrected by the stored offset.
// Unit 4 belongs to squad 1 and therefore moves unit 22.
void device_use(UnitSystems& u, std::int32_t unit, std::int32_t k) {
    const UnitRecord& r = unit_at(u, unit);
    const float a = ee_d2f(ee_dsub(r.f32(kYaw), image_read64(u, order_ee::kDeviceYaw)));
    float c = 0;
    float s = 0;
    ee_sincos(a, 10.0f, c, s);
    const std::int32_t d = unit / 3 + kFirstDeviceUnit;
    if (d >= u.world->unit_count) {
        u.sim->report_not_ported(kNoDeviceUnit, unit);
        return;
    }
    const float x = ee_add(r.f32(kX), s);
    const float z = ee_add(r.f32(kZ), c);
    UnitRecord& device = unit_at(u, d);
    device.set<float>(kX, x);
    // One hit point is enough for the unit to count as alive, since the damage code skips units
    // with less than 1.
    device.set<std::int8_t>(kHitPoints, 1);
    device.set<float>(kZ, z);
    // The codes do not map in order: 14 to 16 give states 70 to 72, but 17 gives 69 and 18 gives
    // 68. Another code leaves the state as it is, yet the sub-state is still reset and the event
    // still filed.
    switch (k) {
        case 14: device.set<std::int16_t>(kState, 70); break;
        case 15: device.set<std::int16_t>(kState, 71); break;
        case 16: device.set<std::int16_t>(kState, 72); break;
        case 17: device.set<std::int16_t>(kState, 69); break;
        case 18: device.set<std::int16_t>(kState, 68); break;
        default: break;
    }
    device.set<std::int16_t>(kSubState, 0);
    sensor_events(u, unit);
}

void sensor_events(UnitSystems& u, std::int32_t unit) {
    const std::int32_t b = unit / 3;
    // 1. The squad's current item and its entry.
    const std::uint32_t item_table = u.mem.read32(squad_ee::kCommand6Table);
    const std::uint16_t id = u.mem.read16(item_table + 2 * static_cast<std::uint32_t>(b));
    // Entries start at item id 65 and take 4 bytes each, so id 70 is found 20 bytes into the
    // table.
    const std::uint32_t entry = order_ee::kItemEntries + (static_cast<std::uint32_t>(id) - 65) * 4;
    const auto value = static_cast<std::int16_t>(u.ram->read16(entry));
    const auto kind = static_cast<std::int8_t>(u.ram->read8(entry + 2));
    const std::uint8_t extra = u.ram->read8(entry + 3);
    // Kind 9 is left out on purpose of the range 6 to 12. A kind that is not listed ends the call
    // before anything is written.
    if (!(kind == 6 || kind == 7 || kind == 8 || kind == 10 || kind == 11 || kind == 12)) return;

    // 2.
    const AuxRecord& aux = u.world->aux.at(static_cast<std::size_t>(unit));
    std::vector<std::uint8_t>& events = u.world->ai_regions.at(events_region()).bytes;
    const std::size_t row = static_cast<std::size_t>(b) * world_ee::kAiEventsBytesPerGroup;
    if (events.size() < row + world_ee::kAiEventsBytesPerGroup) {
        u.sim->report_not_ported(kShortEventBlock, unit);
        return;
    }
    // 3.
    put<std::int16_t>(events, row + event_row::kX, static_cast<std::int16_t>((aux.s32(aux_field::kX) >> 4) / 10));
    put<std::int16_t>(events, row + event_row::kZ, static_cast<std::int16_t>((aux.s32(aux_field::kZ) >> 4) / 10));
    put<std::uint8_t>(events, row + event_row::kKind, static_cast<std::uint8_t>(kind));
    if (kind <= 10) {
        // 4.
        put<std::int16_t>(events, row + event_row::kValue, value);
        put<std::uint8_t>(events, row + event_row::kExtra, extra);
        put<std::int16_t>(events, row + event_row::kLife, 3600);
    } else {
        // 5.
        put<std::uint32_t>(events, row + event_row::kLife, 7200);
        put<std::uint8_t>(events, row + event_row::kExtra, 255);
        if (b < 3) {
            SquadAiRecord& rec = u.world->squad_ai.at(kDeviceGroup).record;
            const std::size_t member = static_cast<std::size_t>(b) * SquadAiRecord::kMemberSize;
            rec.set<std::uint8_t>(member + kMemberStatus, 2);
            rec.set<std::uint8_t>(member + kMemberSensor, 7);
        }
    }
    // 6.
    u.mem.write8(u.mem.read32(squad_ee::kPlayerProfileTable) + static_cast<std::uint32_t>(b), 0);
}

}  // namespace mr
