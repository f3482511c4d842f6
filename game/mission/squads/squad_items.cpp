// The squads' item lists (marking and using up items by kind), the unit orders and devices that the
// selected squad's current item carries out, and the command record of a unit order.
#include "game/mission/squads/squad_items.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/frontend/item_tables.hpp"
#include "game/frontend/pilot_roster.hpp"
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/effects/model_stage.hpp"
#include "game/mission/flow/mission_systems.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/camera/camera_record.hpp"
#include "game/mission/units/shots/support_strike.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_routines.hpp"

namespace mr {

namespace {

constexpr std::int32_t kFirstKind = 14, kLastKind = 28;
constexpr std::int32_t kNoKind = 255;
constexpr std::uint32_t kItemKindByte = 2;  // the type byte of an item table entry

constexpr std::int32_t kLockBreakerKind = 26;
constexpr std::int32_t kStrikeKind = 22;
constexpr std::int32_t kRushKinds[] = {22, 23};
constexpr std::int32_t kLockBreakSound = 46;
constexpr std::int32_t kLockBreakEffect = 15;
constexpr std::uint16_t kLongLockBreak = 1200, kShortLockBreak = 180;
constexpr std::uint64_t kLockBroken = std::uint64_t{1} << 48;  // of unit_field::kFlagsA
constexpr std::uint64_t kRushing = std::uint64_t{1} << 36;
constexpr std::size_t kRushTimer = unit_field::kBobPhase;  // u32 +108 (a countdown in the rush)
constexpr std::uint32_t kRushTime = 1200;
constexpr std::int16_t kRushOrder = 66;
constexpr std::uint32_t kRushForbidWord = 44;  // of the stage table: offset of the u16 whose bit 0 forbids
constexpr std::int32_t kFirstEnemyGroup = 8;
constexpr std::uint32_t kGroupRangeStride = 12;

std::int32_t item_kind(SimMemory& mem, std::int16_t id) {
    if (id == kNoItem) return kNoKind;
    const std::uint32_t entry = item_entry_address(id);
    return entry == 0 ? kNoKind : mem.read8(entry + kItemKindByte);
}

// The address of squad s's first entry of `kind`, or 0; none for a squad outside 0..2 or a kind
// outside 14..28.
std::uint32_t find_kind(SimMemory& mem, std::int32_t squad, std::int32_t kind) {
    if (static_cast<std::uint32_t>(squad) > 2 || kind < kFirstKind || kind > kLastKind) return 0;
    for (std::int32_t i = 0; i < 10; ++i) {
        const std::uint32_t a = squad_item_address(squad, i);
        if (item_kind(mem, static_cast<std::int16_t>(mem.read16(a))) == kind) return a;
    }
    return 0;
}

// The current entry of the squad when it holds the same id as the list entry at `entry`, else 0.
std::uint32_t same_current(SimMemory& mem, std::int32_t squad, std::uint32_t entry) {
    const std::uint32_t current = squad_current_item_address(squad);
    return mem.read16(current) == mem.read16(entry) ? current : 0;
}

}  // namespace

std::uint32_t squad_item_address(std::int32_t squad, std::int32_t i) {
    return item_ee::kSquadItems + squad_item_ee::kListSize * static_cast<std::uint32_t>(squad) +
           squad_item_ee::kEntrySize * static_cast<std::uint32_t>(i);
}

std::uint32_t squad_current_item_address(std::int32_t squad) {
    return item_ee::kSquadCurrentItem + squad_item_ee::kEntrySize * static_cast<std::uint32_t>(squad);
}

std::int32_t set_squad_item_state(Simulation& sim, std::int32_t squad, std::int32_t kind,
                                  std::int32_t state) {
    SimMemory mem = sim.memory();
    const std::uint32_t entry = find_kind(mem, squad, kind);
    if (entry == 0) return 1;
    mem.write8(entry + squad_item_ee::kState, static_cast<std::uint8_t>(state));
    if (const std::uint32_t current = same_current(mem, squad, entry); current != 0)
        mem.write8(current + squad_item_ee::kState, static_cast<std::uint8_t>(state));
    return 0;
}

std::int32_t consume_squad_item(Simulation& sim, std::int32_t squad, std::int32_t kind) {
    SimMemory mem = sim.memory();
    const std::uint32_t entry = find_kind(mem, squad, kind);
    if (entry == 0) return 1;
    const auto count = static_cast<std::int8_t>(mem.read8(entry + squad_item_ee::kCount));
    if (count <= 0) return 1;
    if (sim.cheat_unlimited_ammo != 0) return 0;
    mem.write8(entry + squad_item_ee::kCount, static_cast<std::uint8_t>(count - 1));
    if (const std::uint32_t current = same_current(mem, squad, entry); current != 0)
        mem.write8(current + squad_item_ee::kCount,
                   static_cast<std::uint8_t>(mem.read8(current + squad_item_ee::kCount) - 1));
    return 0;
}

void write_unit_command(Simulation& sim, std::int32_t unit, std::int16_t kind, float angle) {
    World& w = sim.world();
    CommandRecord& c = w.commands.at(static_cast<std::size_t>(unit));
    if (c.s16(command_field::kOrderKind) == 1) return;
    const UnitRecord& u = w.units.at(static_cast<std::size_t>(unit));
    c.set<std::int16_t>(command_field::kOrderKind, kind);
    float along = 0.0f, across = 0.0f;
    ee_sincos(angle, 10.0f, along, across);
    c.set<std::int32_t>(command_field::kGoalX, f2i_fixed4(ee_add(u.f32(unit_field::kX), across)));
    c.set<std::int32_t>(command_field::kGoalZ, f2i_fixed4(ee_add(u.f32(unit_field::kZ), along)));
}

void issue_member_command(UiSystems& ui, std::int32_t unit, std::int16_t kind) {
    const UnitRecord& u = *ui.unit_at(unit);
    const float angle = unit == (ui.world->focused_unit & 0x7FFF)
                            ? ui.mem.read_float(camera_ee::kYaw)
                            : ee_add(u.f32(unit_field::kYaw), u.f32(unit_field::kYawGoal));
    write_unit_command(*ui.sim, unit, kind, angle);
}

bool break_enemy_locks(Simulation& sim, std::int32_t g) {
    UiSystems ui(sim);
    const std::int32_t m = ui.group_current_member(g);
    if (m < 0 || g < 0 || g > sim.world().group_count - 1) return false;
    const auto b = static_cast<std::int16_t>(3 * g + m);
    sim.unit_sound(kLockBreakSound, b, 0);
    ui.mem.write16(flow_ee::kGlareRequest, 1);
    ui.mem.write16(flow_ee::kGlareUnit, static_cast<std::uint16_t>(b));

    World& w = sim.world();
    const auto units = static_cast<std::int32_t>(w.units.size());
    const std::int32_t first = g < kFirstEnemyGroup ? 3 * kFirstEnemyGroup : 0;
    const std::int32_t end = g < kFirstEnemyGroup ? units : std::min(units, 3 * kFirstEnemyGroup);
    for (std::int32_t i = first; i < end; ++i) {
        UnitRecord& u = w.units[static_cast<std::size_t>(i)];
        if (u.s16(unit_field::kTarget) != b && u.s16(unit_field::kCheckedTarget) != b) continue;
        const auto range = static_cast<std::int16_t>(ui.mem.read16(
            model_stage_ee::kGroupGauges + kGroupRangeStride * static_cast<std::uint32_t>(i / 3)));
        u.set<std::uint16_t>(unit_field::kTimer2, range > 0 ? kLongLockBreak : kShortLockBreak);
        u.set<std::uint64_t>(unit_field::kFlagsA, u.get<std::uint64_t>(unit_field::kFlagsA) | kLockBroken);
        sim.spawn_model_effect(kLockBreakEffect, i, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    consume_squad_item(sim, g, kLockBreakerKind);
    return true;
}

bool squad_rush_target(Simulation& sim, std::int32_t s) {
    UiSystems ui(sim);
    const std::uint32_t table = ui.mem.read32(roster_ee::kStageTableWord);
    if ((ui.mem.read16(table + 2 + ui.mem.read32(table + kRushForbidWord)) & 1u) != 0) return false;
    const std::int32_t m = ui.group_current_member(s);
    if (m < 0 || s >= 3) return false;
    const std::int32_t n = 3 * s + m;
    UnitRecord& u = *ui.unit_at(n);
    const std::int16_t t = u.s16(unit_field::kCheckedTarget);
    const std::int16_t state = u.s16(unit_field::kState);
    if (t < 0 || state < 3 || state > 8) return false;
    const UnitRecord& target = *ui.unit_at(t);
    u.set<std::uint64_t>(unit_field::kFlagsA, u.get<std::uint64_t>(unit_field::kFlagsA) | kRushing);
    u.set<std::uint32_t>(kRushTimer, kRushTime);
    const float tx = target.f32(unit_field::kX), tz = target.f32(unit_field::kZ);
    const float heading =
        heading_between(u.f32(unit_field::kX), u.f32(unit_field::kZ), u.f32(unit_field::kYaw), tx, tz);
    UnitSystems units(sim);
    set_unit_command(units, tx, tz, heading, n, kRushOrder);
    ui.mem.write32(squad_item_ee::kSpecialAction, 1);
    for (const std::int32_t kind : kRushKinds) set_squad_item_state(sim, s, kind, 0);
    return true;
}

void use_squad_command(UiSystems& ui) {
    const auto s = static_cast<std::int16_t>(ui.mem.read16(ee_sound::kSelectedSquad));
    const auto c = static_cast<std::int16_t>(ui.mem.read16(squad_current_item_address(s)));
    const std::int32_t m = ui.group_current_member(s);
    const auto u = static_cast<std::int16_t>(3 * s + m);
    const auto in = [c](std::int32_t lo, std::int32_t hi) { return c >= lo && c <= hi; };
    const bool unit_order = in(74, 88) || in(129, 137) || in(144, 149) || in(153, 158);
    if (unit_order && m < 0) return;
    const auto yaw_order = [&](std::int16_t kind) {
        write_unit_command(*ui.sim, u, kind, ui.unit_at(u)->f32(unit_field::kYaw));
    };
    if (in(74, 76)) return yaw_order(17);
    if (in(77, 79)) return yaw_order(18);
    if (in(80, 82)) return yaw_order(19);
    if (in(83, 85)) return yaw_order(16);
    if (in(86, 88)) return yaw_order(15);
    if (in(129, 131)) return issue_member_command(ui, u, 12);
    if (in(132, 134)) return issue_member_command(ui, u, 14);
    if (in(135, 137)) return issue_member_command(ui, u, 13);
    if (in(138, 140)) {
        UnitSystems units(*ui.sim);
        const std::int32_t focused = ui.world->focused_unit & 0x7FFF;
        if (support_strike(units, focused, 0) == 1) {
            ui.mem.write32(squad_item_ee::kSpecialAction, 0);
            consume_squad_item(*ui.sim, focused / 3, kStrikeKind);
        }
        return;
    }
    if (in(141, 143)) {
        squad_rush_target(*ui.sim, s);
        return;
    }
    if (in(144, 146)) return issue_member_command(ui, u, 74);
    if (in(147, 149)) return issue_member_command(ui, u, 75);
    if (in(150, 152)) {
        break_enemy_locks(*ui.sim, s);
        return;
    }
    if (in(153, 158) && s < 3 && ui.unit_at(u)->s16(unit_field::kCheckedTarget) >= 0)
        issue_member_command(ui, u, 77);
}

}  // namespace mr
