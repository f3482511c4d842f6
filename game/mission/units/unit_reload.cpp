/*
 * Runs a unit's ammunition and shield from timers in its record, with limits and durations read
 * from the weapon and shield tables. Magazine sizes and reload times are worked out afresh on each
 * use, since the group's upgrade bits change them. The countdown and the resupply order share the
 * rounds, magazines and reload timer: resupply fills the magazine at once and sets a timer, which
 * the per-turn step then runs down. Two flag bits pause both the reload countdown and the return
 * of shield points.
 */
#include "game/mission/units/unit_reload.hpp"

#include "game/machine/ee_float.hpp"
#include "game/mission/units/fire_check.hpp"
#include "game/mission/units/unit_effects.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

namespace mr {

namespace {

using namespace unit_field;

// The shield table's parameter block: maximum points, regeneration delay, frames per point.
namespace shield_param {
constexpr std::uint32_t kMaximum = 0x00;
constexpr std::uint32_t kDelay = 0x08;
constexpr std::uint32_t kFramesPerPoint = 0x0C;
}  // namespace shield_param

constexpr std::uint32_t kResupplyBit = 1u << 5;  // command bit of the resupply order / reload

// Units are grouped in threes by index, so units 3, 4 and 5 all read the upgrades of group 1.
std::uint32_t group_upgrades(UnitSystems& u, std::int32_t unit) {
    return group_record(u, unit / 3).u32(group_field::kUpgrades);
}

// Either bit is enough. The delay before shield regeneration does not look at them and runs on
// during a hold.
bool holds_reload(const UnitRecord& r) { return bit64(r, kFlagsA, 47) || bit64(r, kFlagsA, 49); }

}  // namespace

std::int32_t magazine_size(UnitSystems& u, std::int32_t unit, std::int32_t slot) {
    const auto s = static_cast<std::int32_t>(
        unit_weapon(u, unit).read32(slot == 0 ? weapon_param::kRounds : weapon_param::kMagazines));
    // Bits 24 and 25 work as two separate upgrades: level 1 adds a round, level 2 adds a magazine
    // and level 3 adds both. With 30 rounds in the table, levels 1 and 3 give 31.
    const std::uint32_t level = (group_upgrades(u, unit) >> 24) & 3u;
    const bool more = slot == 0 ? (level == 1 || level == 3) : (level == 2 || level == 3);
    return more ? s + 1 : s;
}

std::int32_t reload_time(UnitSystems& u, std::int32_t unit, std::int32_t slot) {
    auto b = static_cast<std::int32_t>(
        unit_weapon(u, unit).read32(slot == 0 ? weapon_param::kReload : weapon_param::kLastReload));
    // Bits 18 and 19 select the shortening, in integer arithmetic. A table value of 60 becomes 60
    // + 1 - 30 = 31 for 0x80000, 60 + 1 - 18 = 43 for 0x40000, and 1 when both bits are set.
    switch (group_upgrades(u, unit) & 0xC0000u) {
        case 0x80000u:
            b = b + 1 - b / 2;
            break;
        case 0x40000u:
            b = b + 1 - b * 30 / 100;
            break;
        case 0xC0000u:
            b = 1;
            break;
        default:
            break;
    }
    return b < 1 ? 1 : b;
}

// A unit without a weapon leaves at once, so its second timer does not run either. The reload
// timer must be dealt with first, because a magazine change is allowed only when no reload is
// still under way.
void reload_timers(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    if (r.s16(kWeapon) < 0) return;
    // Stays true when the timer was already at zero, so a magazine emptied since the last turn is
    // changed in this one.
    bool change = true;
    std::int32_t timer = r.s16(kReloadTimer);
    if (timer > 0) {
        if (!holds_reload(r)) {
            timer -= u.frame_delta;
            r.set<std::int16_t>(kReloadTimer, static_cast<std::int16_t>(timer));
        }
        if (holds_reload(r) || timer > 0) {
            change = false;
        } else {
            r.set<std::int16_t>(kReloadTimer, 0);
            // The reload is over: the flags that go with it are cleared, among them bit 40, which
            // resupply sets, and the resupply bit of the unit's command.
            set_bit64(r, kFlagsB, 5, false);
            set_bit64(r, kFlagsB, 40, false);
            CommandRecord& c = command_at(u, unit);
            c.set<std::uint32_t>(command_field::kBits, c.u32(command_field::kBits) & ~kResupplyBit);
        }
    }
    // The rounds are put in when the reload starts, not when it ends, so during a reload the count
    // already shows a full magazine and only the timer tells that it is running. With 3 magazines
    // the count drops to 2 and the slot 0 time applies; with 1 it would drop to 0, so it returns
    // to full and the slot 1 time applies.
    if (change && r.s8(kRounds) <= 0) {
        r.set<std::uint8_t>(kRounds, static_cast<std::uint8_t>(magazine_size(u, unit, 0)));
        const auto left = static_cast<std::int8_t>(r.s8(kMagazines) - 1);
        r.set<std::int8_t>(kMagazines, left);
        if (left >= 1) {
            r.set<std::int16_t>(kReloadTimer, static_cast<std::int16_t>(reload_time(u, unit, 0)));
        } else {
            r.set<std::int8_t>(kMagazines, static_cast<std::int8_t>(magazine_size(u, unit, 1)));
            r.set<std::int16_t>(kReloadTimer, static_cast<std::int16_t>(reload_time(u, unit, 1)));
            event_effect(u, unit, 27);
        }
    }
    UnitRecord& after = unit_at(u, unit);
    if (after.s16(kSecondTimer) > 0)
        after.set<std::int16_t>(kSecondTimer, static_cast<std::int16_t>(after.s16(kSecondTimer) - u.frame_delta));
}

void shield_regen(UnitSystems& u, std::int32_t unit) {
    UnitRecord& r = unit_at(u, unit);
    const std::int16_t shield = r.s16(kShieldType);
    if (shield < 0) return;
    const std::uint32_t entry =
        u.ram->read32(kTypeTables[2].table_word) + static_cast<std::uint32_t>(shield) * type_entry::kSize;
    const EeRecordRef p{u.ram, u.ram->read32(entry + type_entry::kParameters)};
    const auto maximum = static_cast<std::int32_t>(p.read32(shield_param::kMaximum));
    std::int32_t points = r.s8(kShieldPoints);
    // The delay field counts up to the table's value, and until it gets there the step counter is
    // held at zero, so the first point needs a full count after the delay.
    if (r.s16(kShieldDelay) < static_cast<std::int32_t>(p.read32(shield_param::kDelay))) {
        r.set<std::int8_t>(kShieldStep, 0);
        r.set<std::int16_t>(kShieldDelay, static_cast<std::int16_t>(r.s16(kShieldDelay) + u.frame_delta));
    } else if (points < maximum && !holds_reload(r)) {
        // The turn that finds the counter full adds the point without counting. With 4 frames per
        // point and a frame delta of 1, the counter goes 1, 2, 3, 4 and the point comes on the
        // fifth turn.
        if (r.s8(kShieldStep) < static_cast<std::int32_t>(p.read32(shield_param::kFramesPerPoint))) {
            r.set<std::int8_t>(kShieldStep, static_cast<std::int8_t>(r.s8(kShieldStep) + u.frame_delta));
        } else {
            r.set<std::int8_t>(kShieldStep, 0);
            points = static_cast<std::int8_t>(points + 1);
        }
    }
    if (points > maximum) points = maximum;
    if (points == -128) points = -127;
    r.set<std::int8_t>(kShieldPoints, static_cast<std::int8_t>(points));
}

void resupply(UnitSystems& u, std::int32_t unit) {
    if (unit_at(u, unit).s16(kWeapon) < 0) return;
    // Sizes and times come from the ordered unit alone and are applied to all the squad members
    // handled below.
    const std::int32_t s0 = magazine_size(u, unit, 0);
    const std::int32_t r0 = reload_time(u, unit, 0);
    const std::int32_t s1 = magazine_size(u, unit, 1);
    const std::int32_t r1 = reload_time(u, unit, 1);
    const std::int32_t squad = unit / 3 * 3;
    const bool focused_squad = squad == (u.world->focused_unit & 0x7FFF) / 3 * 3;
    const std::int32_t first = focused_squad ? squad : unit;
    std::int32_t last = focused_squad ? squad + 3 : unit + 1;
    const auto count = static_cast<std::int32_t>(u.world->units.size());
    if (last > count) last = count;
    for (std::int32_t i = first; i < last; ++i) {
        UnitRecord& r = unit_at(u, i);
        const std::int32_t m = r.u8(kRounds);
        // Skips dead units and full magazines. The test for zero also protects the division by s0
        // further down.
        if (r.s8(kHitPoints) <= 0 || s0 == 0 || m >= s0) continue;
        r.set<std::uint8_t>(kRounds, static_cast<std::uint8_t>(s0));
        r.set<std::int8_t>(kMagazines, static_cast<std::int8_t>(s1));
        set_bit64(r, kFlagsB, 40, true);
        // With fewer than two magazines the slot 1 time is used. The time shrinks with the rounds
        // that were left: 10 of 30 rounds and a time of 90 give 90 - 10 * 90 / 30 = 60. The old
        // count m must therefore be read before the rounds are overwritten.
        const std::int32_t o = s1 < 2 ? r1 : r0;
        r.set<std::int16_t>(kReloadTimer, static_cast<std::int16_t>(o - m * o / s0));
        if (focused_squad) u.sim->unit_sound(2, i, 0);
    }
}

// Covers the first nine units and leaves out those in state 0, dead or unarmed. The reload timer
// is not touched, and the magazine count is restored only when rounds were missing. The rounds
// added are summed in ammo_refilled.
void Simulation::refill_squad_magazines() {
    const EeFpuScope fpu;
    UnitSystems u(*this);
    const auto count = static_cast<std::int32_t>(u.world->units.size());
    for (std::int32_t i = 0; i < 9 && i < count; ++i) {
        UnitRecord& r = unit_at(u, i);
        if (r.s16(kState) == 0 || r.s8(kHitPoints) <= 0 || r.s16(kWeapon) < 0) continue;
        const std::int32_t a = magazine_size(u, i, 0);
        const std::int32_t rounds = r.u8(kRounds);
        if (rounds < a) {
            ammo_refilled += static_cast<std::uint32_t>(a - rounds);
            r.set<std::uint8_t>(kRounds, static_cast<std::uint8_t>(a));
            r.set<std::int8_t>(kMagazines, static_cast<std::int8_t>(magazine_size(u, i, 1)));
        }
    }
}

}  // namespace mr
