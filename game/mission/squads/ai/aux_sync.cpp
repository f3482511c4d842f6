// Aux sync: every unit's 60-byte aux record, the compact status that the squad AI and the HUD read
// instead of the unit record, refreshed once per tick under the EE floating-point mode.
#include "game/machine/ee_float.hpp"
#include "game/machine/ee_math.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/hud/ui_systems.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"
#include "game/mission/squads/squad_stages.hpp"

namespace mr {

namespace auxs {

// Unit record fields.
constexpr std::size_t kUnitX = 0x00, kUnitY = 0x04, kUnitZ = 0x08;  // f32
// Yaw and the turn offset at 0x100 are both radians here, while the aux record stores headings as
// whole degrees. degrees_of() makes that change of unit.
constexpr std::size_t kUnitYaw = 0x10;                              // f32 radians
constexpr std::size_t kUnitType = 0x2C;                             // s16
constexpr std::size_t kUnitWeapon = 0x2E;                           // s16
constexpr std::size_t kUnitState = 0x36;                            // s16
constexpr std::size_t kUnitSubState = 0x38;                         // u16
constexpr std::size_t kUnitHpWord = 0x84;
constexpr std::size_t kUnitWord88 = 0x88;
constexpr std::size_t kUnitFlags = 0x8C;
constexpr std::size_t kUnitFlags64 = 0x90;  // u64, bit 45
constexpr std::size_t kUnitAmmoWord = 0x9A;  // s16
constexpr std::size_t kUnitAimed = 0x9E;
constexpr std::size_t kUnitByteA7 = 0xA7;
constexpr std::size_t kUnitAttacker = 0xB2;
constexpr std::size_t kUnitWordB4 = 0xB4;
constexpr std::size_t kUnitTurnOffset = 0x100;  // f32
constexpr std::size_t kUnitWord1D8 = 0x1D8;
constexpr std::size_t kGroupRange = 8;  // f32 of a group record

// Unit types and weapons use the same entry layout: 348 bytes per entry, with the address of the
// entry's data in the word at offset 4. Reading a property therefore takes two steps, first the
// pointer and then the byte behind it.
constexpr std::uint32_t kTypeEntrySize = 348;
constexpr std::uint32_t kTypeData = 4;  // u32 of an entry: its data's EE address
constexpr std::uint32_t kTypeByte25 = 100;
constexpr std::uint32_t kTypeClass = 108;
constexpr std::uint32_t kWeaponKindByte = 12;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int kIconSource = 3;

// The angle is wrapped before it is scaled, so the degrees are those of the wrapped angle and fit
// 16 bits. A yaw of 1.5708 gives 90.
std::int16_t degrees_of(float radians) {
    return static_cast<std::int16_t>(d2i_sat(ee_dmul(static_cast<double>(wrap_angle(radians)), kDegreesPerRadian)));
}

}  // namespace auxs

void aux_sync(Simulation& sim) {
    // The scope object lives until the loop ends. aux_sync_unit() sets up no floating-point mode
    // itself, so a caller that bypasses this function has to open the scope first.
    EeFpuScope fpu;
    SquadSystems sq(sim);
    for (int u = 0; u < sq.unit_count(); ++u) sq.aux_sync_unit(u);
}

// Copies and converts one unit into its aux record. Some fields are left alone on certain paths
// and then keep what an earlier tick wrote, so a reader has to look at the state field before it
// trusts the rest.
void SquadSystems::aux_sync_unit(int u) {
    const UnitRecord& unit = world->units.at(static_cast<std::size_t>(u));
    AuxRecord& a = aux(u);
    const std::int16_t s = unit.s16(auxs::kUnitState);
    if (s < 0) {
        // A negative unit state writes the state field alone; position, flags and the other fields
        // stay as they were.
        a.set<std::int16_t>(aux_field::kState, -1);
        return;
    }
    a.set<std::int32_t>(aux_field::kX, f2i_fixed4(unit.f32(auxs::kUnitX)));
    a.set<std::int32_t>(aux_field::kY, f2i_fixed4(unit.f32(auxs::kUnitY)));
    a.set<std::int32_t>(aux_field::kZ, f2i_fixed4(unit.f32(auxs::kUnitZ)));
    // Units are numbered three to a group, so unit 7 belongs to group 2 as member 1 and takes its
    // range from group record 2.
    a.set<std::int32_t>(aux_field::kRange,
                        f2i_fixed4(world->groups.at(static_cast<std::size_t>(u / 3)).f32(auxs::kGroupRange)));
    a.set<std::int16_t>(aux_field::kHeading, auxs::degrees_of(unit.f32(auxs::kUnitYaw)));

    if (u == focused_unit) {
        UiSystems ui(*sim);
        float heading = 0;
        if (ui.unit_icon(nullptr, nullptr, &heading, u / 3, u % 3, auxs::kIconSource) != 0)
            a.set<std::int16_t>(aux_field::kHeadingB, static_cast<std::int16_t>(f2i_sat(heading)));
        else
            a.set<std::int16_t>(aux_field::kHeadingB, static_cast<std::int16_t>(f2i_sat(wrap_angle(unit.f32(auxs::kUnitYaw)))));
    } else {
        // The two angles are added first and wrapped as one sum inside degrees_of(), so an offset
        // that carries the yaw past a half turn is still handled.
        a.set<std::int16_t>(aux_field::kHeadingB,
                            auxs::degrees_of(ee_add(unit.f32(auxs::kUnitYaw), unit.f32(auxs::kUnitTurnOffset))));
    }

    if (s == 0) {
        // Aux states below zero separate cases that the unit record keeps apart by other means:
        // state 0 becomes -3 when bit 45 is set and -1 otherwise, and state 38 becomes -2.
        a.set<std::int16_t>(aux_field::kState, ((unit.get<std::uint64_t>(auxs::kUnitFlags64) >> 45) & 1) != 0 ? -3 : -1);
    } else if (s == 38) {
        a.set<std::int16_t>(aux_field::kState, -2);
    } else if (s == 3) {
        // In state 3 the aux state changes for sub-states 2 and 3 alone. With another sub-state
        // the previous aux state remains, so readers do not see state 3 until the unit gets that
        // far.
        const std::uint16_t sub = unit.u16(auxs::kUnitSubState);
        if (sub == 2 || sub == 3) a.set<std::int16_t>(aux_field::kState, 3);
    } else {
        a.set<std::int16_t>(aux_field::kState, s);
    }

    a.set<std::int16_t>(aux_field::kWord02, unit.s16(auxs::kUnitWord1D8));
    const std::uint32_t flags = unit.u32(auxs::kUnitFlags);
    a.set<std::uint32_t>(aux_field::kFlags, flags);
    const std::int16_t attacker = unit.s16(auxs::kUnitAttacker);
    const std::int16_t word_b4 = unit.s16(auxs::kUnitWordB4);
    a.set<std::int16_t>(aux_field::kAttacker, attacker);
    a.set<std::uint32_t>(aux_field::kHpWord, unit.u32(auxs::kUnitHpWord));
    a.set<std::int16_t>(aux_field::kWord30, word_b4);
    a.set<std::uint32_t>(aux_field::kWord20, unit.u32(auxs::kUnitWord88));
    // The last-attack pair survives after the live fields return to -1. Both halves are written
    // together, so an attacker of -1 with a word of 5 is stored as -1 and 5, not mixed with an
    // older attacker.
    if (attacker >= 0 || word_b4 >= 0) {
        a.set<std::int16_t>(aux_field::kLastAttacker, attacker);
        a.set<std::int16_t>(aux_field::kLastAttackKind, word_b4);
    }

    const std::uint32_t types = sim->start_tables[0];
    // The type is sign-extended before the multiply. Type 2 reads the word at table + 2 * 348 + 4,
    // which is table + 700.
    const std::uint32_t type_data =
        ram->read32(types + static_cast<std::uint32_t>(static_cast<std::int32_t>(unit.s16(auxs::kUnitType))) * auxs::kTypeEntrySize +
                    auxs::kTypeData);
    a.set<std::uint8_t>(aux_field::kTypeByte, ram->read8(type_data + auxs::kTypeByte25));
    std::int16_t cls = ram->read8(type_data + auxs::kTypeClass);
    // Class 28 is split by unit state: 69, 70, 71 and 72 give 34, 35, 36 and 37.
    if (cls == 28 && s >= 69 && s <= 72) cls = static_cast<std::int16_t>(34 + (s - 69));
    a.set<std::int16_t>(aux_field::kClass, cls);

    a.set<std::int16_t>(aux_field::kAimed, unit.s16(auxs::kUnitAimed));
    a.set<std::uint8_t>(aux_field::kByte38, unit.u8(auxs::kUnitByteA7));

    const std::int16_t weapon = unit.s16(auxs::kUnitWeapon);
    // This takes a working copy of the flags stored above, so that bit value 4 can be recomputed
    // before the word is written back. It ends up set with no weapon or with a positive ammunition
    // word, and cleared otherwise.
    std::uint32_t aux_flags = a.u32(aux_field::kFlags);
    if (weapon < 0) {
        a.set<std::uint8_t>(aux_field::kWeaponKind, 0);
        aux_flags |= 4;
        a.set<std::int16_t>(aux_field::kReloadCount, 0);
    } else {
        const std::uint32_t weapons = sim->start_tables[1];
        const std::uint32_t weapon_data =
            ram->read32(weapons + static_cast<std::uint32_t>(weapon) * auxs::kTypeEntrySize + auxs::kTypeData);
        a.set<std::uint8_t>(aux_field::kWeaponKind, ram->read8(weapon_data + auxs::kWeaponKindByte));
        aux_flags = unit.s16(auxs::kUnitAmmoWord) > 0 ? (aux_flags | 4) : (aux_flags & ~4u);
        std::int16_t fill = 0, progress = 0;
        // weapon_status() delivers its results through the two pointers, which is why both start
        // at 0.
        sim->routines.weapon_status(*sim, u, &fill, &progress, 0);
        a.set<std::int16_t>(aux_field::kMagazineFill, fill);
        a.set<std::int16_t>(aux_field::kReloadCount, progress);
    }
    a.set<std::uint32_t>(aux_field::kFlags, aux_flags);
    sim->count_hit("FUN_00190098 shield percentage (aux +0x26)");
}

}  // namespace mr
