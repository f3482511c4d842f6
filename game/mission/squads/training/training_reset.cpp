// The training unit reset over the World's typed records and the read-only type tables.
#include "game/mission/squads/training/training_reset.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/boot/stage_tables.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/ee_ram.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/squads/ai/squad_systems.hpp"

#include <algorithm>

namespace mr {

namespace trst {
// Handles 0 to 143 name a pool record; the cleared handle 0xFFFFFFFF fails the unsigned comparison
// with this.
constexpr std::uint32_t kEffectPoolRecords = 144;
constexpr std::uint32_t kEffectRecordSize = 208;
constexpr std::uint32_t kEffectTimer = 180;  // s32, live when 0 or more
constexpr std::uint32_t kEffectFade = 152;   // f32, live when above 0
constexpr std::uint32_t kStepRate = 0x3A7AD0;  // f32 per frame of the +268 easing
constexpr std::uint32_t kTypeEntrySize = 348;
constexpr std::uint32_t kTypeParameters = 4;
constexpr const char* kEffectStopText = "FUN_00180098 effect stop (training unit reset)";

// Unit record fields.
constexpr std::size_t kUnitHandles = 72;  // u32[8]
constexpr int kHandleCount = 8;
constexpr std::size_t kUnitMotion = 68;   // u32, from the weapon's parameters
constexpr std::size_t kUnitPartType = 48;  // s16
constexpr std::size_t kUnitWeapon = 46;    // s16
constexpr std::size_t kUnitType = 44;      // s16
constexpr std::size_t kUnitActionState = 54;
// The u64 covers bytes 144 to 151, so the word at 148 is its upper half: bit 13 there is bit 45
// here.
constexpr std::size_t kUnitFlags144 = 144;  // u64
constexpr std::size_t kUnitMagazines = 152;  // u8[2], then four reload bytes
constexpr std::size_t kUnitHp = 132;         // u8[8]
constexpr std::size_t kUnitEase = 268;       // f32
constexpr std::size_t kUnitGroup = 468;      // s16
constexpr std::size_t kGroupCount = 0;       // s16 of a group record
// Read as a little-endian u16, whose low two bits lie in byte 14 and so stay apart from the
// magazine bits in byte 15.
constexpr std::size_t kGroupHpScale = 14;    // u16, low two bits
constexpr std::size_t kGroupMagazineBonus = 15;  // u8, low two bits
constexpr std::size_t kAuxWord50 = 50;
constexpr std::size_t kCommandBits = 4;
constexpr std::size_t kCommandOrder = 18;

// The word at +4 of a 348-byte entry is the address of the parameters, so index 2 reads table +
// 700. The index must not be negative, as the cast would wrap it.
std::uint32_t type_parameters(const EeRam& ram, std::uint32_t table, std::int32_t index) {
    return ram.read32(table + static_cast<std::uint32_t>(index) * kTypeEntrySize + kTypeParameters);
}

UnitRecord& unit_at(UnitSystems& us, std::int32_t u) { return us.world->units.at(static_cast<std::size_t>(u)); }
// Three consecutive units share a group, so unit 7 belongs to group 2. reset_training_unit instead
// uses the group number in the unit record when it counts the unit back.
GroupRecord& group_of(UnitSystems& us, std::int32_t u) {
    return us.world->groups.at(static_cast<std::size_t>(u / 3));
}

}  // namespace trst

// Without a weapon nothing is written, the motion word included. The base counts are the low bytes
// of two parameter words, and group bits 0 and 1 add one to the first and second magazine: 6 and 2
// with both bits set give 7 and 3.
void refill_unit_magazines(UnitSystems& us, std::int32_t u) {
    UnitRecord& unit = trst::unit_at(us, u);
    const std::int16_t weapon = unit.s16(trst::kUnitWeapon);
    if (weapon < 0) return;
    const std::uint32_t p = trst::type_parameters(*us.ram, us.sim->start_tables[1], weapon);
    std::uint32_t m1 = us.ram->read32(p + 20) & 0xFF;
    std::uint32_t m2 = us.ram->read32(p + 32) & 0xFF;
    const std::uint8_t bonus = trst::group_of(us, u).u8(trst::kGroupMagazineBonus) & 3;
    if ((bonus & 1) != 0) ++m1;
    if ((bonus & 2) != 0) ++m2;
    unit.set<std::uint8_t>(trst::kUnitMagazines, static_cast<std::uint8_t>(m1));
    unit.set<std::uint8_t>(trst::kUnitMagazines + 1, static_cast<std::uint8_t>(m2));
    // One word clears the four reload bytes at 154 to 157.
    unit.set<std::uint32_t>(trst::kUnitMagazines + 2, 0);
    unit.set<std::uint32_t>(trst::kUnitMotion, us.ram->read32(p + 44));
}

// The base byte is scaled by 1, 1.5, 2 or 3 in whole numbers: 25 with scale bits 1 gives 37, and
// 50 with scale bits 3 gives 150, which is cut to 127. The upper limit keeps the byte positive
// where it is read as signed; the lower one turns a base of 0 into 1.
void refill_unit_hp(UnitSystems& us, std::int32_t u) {
    UnitRecord& unit = trst::unit_at(us, u);
    const std::uint32_t p = trst::type_parameters(*us.ram, us.sim->start_tables[0], unit.s16(trst::kUnitType));
    const std::int32_t c = us.ram->read8(p + 80);
    std::int32_t v = c;
    switch (trst::group_of(us, u).u16(trst::kGroupHpScale) & 3) {
        case 1:
            v = (c * 3) / 2;
            break;
        case 2:
            v = c * 2;
            break;
        case 3:
            v = c * 3;
            break;
        default:
            break;
    }
    if (v >= 128) v = 127;
    if (v == 0) v = 1;
    for (std::size_t i = 0; i < 8; ++i) unit.set<std::uint8_t>(trst::kUnitHp + i, static_cast<std::uint8_t>(v));
}

// The handle words are cleared whether or not they name a pool record; the pool is just read, to
// count a record that is still live. Stopping goes by unit and slot number, so it does not depend
// on the words cleared before it.
void release_unit_effects(UnitSystems& us, std::int32_t u) {
    UnitRecord& unit = trst::unit_at(us, u);
    for (int n = 0; n < trst::kHandleCount; ++n) {
        const std::size_t field = trst::kUnitHandles + 4 * static_cast<std::size_t>(n);
        const std::uint32_t handle = unit.u32(field);
        if (handle < trst::kEffectPoolRecords) {
            const std::uint32_t record = us.mem.read32(stage_tables_ee::kEffectPool) + handle * trst::kEffectRecordSize;
            const auto timer = static_cast<std::int32_t>(us.mem.read32(record + trst::kEffectTimer));
            if (timer >= 0 || us.mem.read_float(record + trst::kEffectFade) > 0.0f) us.sim->count_hit(trst::kEffectStopText);
        }
        unit.set<std::uint32_t>(field, 0xFFFFFFFFu);
    }
    // The effect objects themselves live natively; ask each to end.
    for (int n = 0; n < trst::kHandleCount; ++n) us.sim->stop_effect(u, n);
}

// The three records are looked up before the first write, so a unit index out of range throws with
// nothing changed. Raw fields are cleared first, then values are taken from the weapon, part and
// unit types, and the order and states come last.
void reset_training_unit(UnitSystems& us, std::int32_t u) {
    UnitRecord& unit = trst::unit_at(us, u);
    AuxRecord& aux = us.world->aux.at(static_cast<std::size_t>(u));
    CommandRecord& command = us.world->commands.at(static_cast<std::size_t>(u));

    unit.set<std::uint8_t>(167, 0);
    unit.set<std::uint16_t>(158, 0xFFFF);
    unit.set<std::uint16_t>(474, 0);
    unit.set<std::uint16_t>(304, 0);
    unit.set<std::uint16_t>(174, 0);
    unit.set<std::uint32_t>(122, 0);
    unit.set<std::uint32_t>(116, 0);
    unit.set<std::uint16_t>(114, 0);
    unit.set<std::uint64_t>(104, 0);
    unit.set<std::uint16_t>(120, 0xFFFF);
    unit.set<std::uint32_t>(178, 0xFFFFFFFFu);
    unit.set<std::uint16_t>(176, 0xFFFF);
    for (std::size_t f : {128, 232, 236, 240, 244, 248, 272}) unit.set<float>(f, 0.0f);
    // Copied as raw words, so the float bits arrive unchanged.
    const std::uint32_t x = unit.u32(0), z = unit.u32(8), yaw = unit.u32(16);
    for (std::size_t f : {184, 196, 200, 204, 208}) unit.set<std::uint32_t>(f, x);
    for (std::size_t f : {188, 216, 220, 224, 212}) unit.set<std::uint32_t>(f, z);
    unit.set<std::uint32_t>(228, yaw);
    // Keeps bit 0x2000, which is bit 45 of the flags at 144. This must come before the type bits
    // 34 and 42 are set below, because they lie in this half and would be masked away.
    unit.set<std::uint32_t>(148, unit.u32(148) & 0x2000);
    unit.set<std::uint32_t>(140, unit.u32(140) & 8);
    unit.set<std::uint32_t>(144, 0);
    // Clears up to byte 467; the group number at 468 is needed below.
    std::fill(unit.bytes.begin() + 348, unit.bytes.begin() + 468, std::uint8_t{0});
    aux.set<std::uint32_t>(trst::kAuxWord50, 0xFFFFFFFFu);
    command.set<std::uint32_t>(trst::kCommandBits, 0);

    refill_unit_magazines(us, u);

    const std::int16_t part = unit.s16(trst::kUnitPartType);
    if (part >= 0) {
        const std::uint32_t p = trst::type_parameters(*us.ram, us.ram->read32(draw_ee::kPartTableA), part);
        unit.set<std::uint8_t>(160, us.ram->read8(p));
        unit.set<std::uint16_t>(162, us.ram->read16(p + 8));
    }

    GroupRecord& group = us.world->groups.at(static_cast<std::size_t>(unit.s16(trst::kUnitGroup)));
    // The clamp holds the count at 3 when a unit that was still counted is reset.
    group.set<std::int16_t>(trst::kGroupCount, static_cast<std::int16_t>(std::clamp(group.s16(trst::kGroupCount) + 1, 0, 3)));

    const std::uint32_t type_p = trst::type_parameters(*us.ram, us.sim->start_tables[0], unit.s16(trst::kUnitType));
    constexpr std::uint64_t kTypeBits = (std::uint64_t{1} << 34) | (std::uint64_t{1} << 42);
    std::uint64_t flags = unit.get<std::uint64_t>(trst::kUnitFlags144);
    // Both bits follow the type: set when the word at +100 is 1, cleared on any other value.
    flags = us.ram->read32(type_p + 100) == 1 ? (flags | kTypeBits) : (flags & ~kTypeBits);
    unit.set<std::uint64_t>(trst::kUnitFlags144, flags);

    refill_unit_hp(us, u);

    const float value = unit.f32(trst::kUnitEase);
    // Moves the value one frame's step toward 1 without passing it: with a step of 0.25, 0.5
    // becomes 0.75 and 1.1 becomes 1. Zero or less is set to 2, from where later calls come down.
    if (value != 1.0f) {
        float eased;
        if (value <= 0.0f) {
            eased = 2.0f;
        } else {
            const float h = eefp::mulss(us.ram->read_float(trst::kStepRate), us.frame_delta_float);
            eased = value < 1.0f ? std::min(ee_add(value, h), 1.0f) : std::max(ee_sub(value, h), 1.0f);
            // NaN is the one value unequal to itself; it comes through the comparisons above and
            // is replaced by 1 here.
            if (eased != eased) eased = 1.0f;
        }
        unit.set<float>(trst::kUnitEase, eased);
    }

    release_unit_effects(us, u);

    command.set<std::int16_t>(trst::kCommandOrder, 1);
    aux.set<std::int16_t>(0, 3);
    unit.set<std::int16_t>(trst::kUnitActionState, 3);
}

}  // namespace mr
