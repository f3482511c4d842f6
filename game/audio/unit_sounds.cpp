// Unit sounds: positional effects at a unit (emitter = the unit's EE record + 480), allowed only in
// the mission modes that play them, each effect at most once per tick through the tick's effect
// table, and the unit's two sound slots (motion loop, weapon loop) that the per-tick check stops
// once the unit no longer qualifies.
#include "game/audio/ee_sound.hpp"
#include "game/machine/simulation.hpp"

#include <algorithm>

namespace mr {

namespace {

constexpr std::uint32_t kMotionTable = ee_sound::kMotionSoundRows;
constexpr std::uint32_t kEmitter = 480;

// Unit record fields.
constexpr std::size_t kModel = 24;           // i32 EE address of the first model instance
constexpr std::size_t kClass = 50;           // s16 class for event sounds
constexpr std::size_t kAction = 54;          // s16
constexpr std::size_t kAttack = 118;         // s16, 2 = attacking
constexpr std::size_t kHitPoints = 132;      // s8
constexpr std::size_t kFlags2 = 144;         // u64
constexpr std::size_t kMovement = 236;       // f32
constexpr std::size_t kMovement2 = 248;      // f32
constexpr std::size_t kCurrentMember = 470;  // u16, in a group's first unit
constexpr std::size_t kSlot = 496;           // i32 handle per slot: +496 motion loop, +500 weapon loop

constexpr std::uint32_t kTypeParameterFlags = 116;  // word of a type's parameter block
constexpr std::uint32_t kModelMotion = 110;         // u16 of a model instance

bool mode_plays(std::uint8_t mode) {
    switch (mode) {
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 15:
        case 16:
        case 17:
            return true;
        default:
            return false;
    }
}

// The unit's record when the number names a unit of the mission, else null.
UnitRecord* unit_at(World& world, std::int32_t u) {
    // Both the mission's count and the size of the array bound the number, because the walks in
    // unit_sounds_stop and unit_sounds_frame run until this returns null.
    if (u < 0 || u >= world.unit_count || static_cast<std::size_t>(u) >= world.units.size()) return nullptr;
    return &world.units[static_cast<std::size_t>(u)];
}

// The motion-sound flags of the unit's type parameters.
std::uint32_t type_flags(Simulation& sim, SimMemory& mem, const UnitRecord& unit) {
    const auto type = static_cast<std::int32_t>(unit.s16(sim_ee::kUnitType));
    const std::uint32_t entry =
        sim.start_tables[0] + sim_ee::kUnitTypeSize * static_cast<std::uint32_t>(type);
    // Two reads lead to the flags: the type's table entry holds the address of a parameter block,
    // and the flags are a word inside that block.
    return mem.read32(mem.read32(entry + sim_ee::kUnitTypeParameters) + kTypeParameterFlags);
}

}  // namespace

// Returns 0 whenever a check fails, so a caller that stores the result ends up with an empty slot.
// Only the low 15 bits of the argument choose the unit, and a model address that is 0 or negative
// as a signed word counts as no model.
std::uint32_t Simulation::unit_sound(std::int32_t effect, std::int32_t unit, std::int32_t delay) {
    if (!mode_plays(mission_mode)) return 0;
    const std::int32_t u = unit & 0x7FFF;
    const UnitRecord* record = unit_at(world(), u);
    if (record == nullptr || record->s32(kModel) <= 0) return 0;

    SimMemory mem = memory();
    const std::uint32_t table = mem.read32(ee_sound::kUnitSoundTableAddress);
    const auto count = static_cast<std::int32_t>(mem.read32(ee_sound::kUnitSoundTableCount));
    if (table == 0 || count <= 0) return 0;
    std::int32_t free_entry = -1;
    // One pass looks for the effect and for a free entry (-1), of which the highest is kept. The
    // key is the effect alone: if two units ask for effect 15 in one tick, the second gets 0.
    // Effect -1 never gets through, since it either matches a free entry or finds none free.
    for (std::int32_t i = 0; i < count; ++i) {
        const auto started = static_cast<std::int32_t>(mem.read32(table + 4 * static_cast<std::uint32_t>(i)));
        if (started == effect) return 0;  // already started in this tick
        if (started == -1) free_entry = i;
    }
    if (free_entry < 0) return 0;
    // Marked before the play, so the effect stays taken until unit_sounds_reset even if sound_play
    // returns 0.
    mem.write32(table + 4 * static_cast<std::uint32_t>(free_entry), static_cast<std::uint32_t>(effect));

    const std::uint32_t h =
        sound_play(effect, world().unit_array + kUnitBytes * static_cast<std::uint32_t>(u) + kEmitter);
    if (delay > 0) sound_fade_out(h, delay);
    return h;
}

void Simulation::unit_event_sound(std::int32_t unit, std::int32_t kind) {
    const UnitRecord* record = unit_at(world(), unit & 0x7FFF);
    if (record == nullptr) return;
    // Effects by class and kind 1..5; -1 none.
    static constexpr std::int32_t kBelowZero[5] = {-1, -1, 51, 51, 51};
    static constexpr std::int32_t kZeroToTwo[5] = {64, 64, 15, 15, 69};
    static constexpr std::int32_t kThree[5] = {14, 68, 70, 71, 69};
    const std::int16_t cls = record->s16(kClass);
    // Class 2 with kind 5 gives effect 69, class 3 with kind 2 gives 68, and a class above 3 has
    // no row. The range check on kind keeps the index inside the row; the -1 it yields is turned
    // away by unit_sound.
    const std::int32_t* row = cls < 0 ? kBelowZero : cls <= 2 ? kZeroToTwo : cls == 3 ? kThree : nullptr;
    const std::int32_t effect = row != nullptr && kind >= 1 && kind <= 5 ? row[kind - 1] : -1;
    unit_sound(effect, unit, 0);
}

// A return of 0 may mean that the wanted effect is still held, not just that nothing started; only
// the slot itself tells the two apart. The slot goes straight into the record offset, so it must
// be 0 (+496) or 1 (+500).
std::uint32_t Simulation::unit_slot_sound(std::int32_t effect, std::int32_t unit, std::int32_t slot) {
    UnitRecord* record = unit_at(world(), unit & 0x7FFF);
    if (record == nullptr) return 0;
    const std::size_t at = kSlot + 4 * static_cast<std::size_t>(slot);
    const std::uint32_t h = record->u32(at);
    if (h != 0) {
        // The upper half of a handle is its effect number: 0x000F0007 is effect 15. A sound that
        // has ended by itself still counts as held until its slot is cleared.
        if (static_cast<std::int32_t>(h >> 16) == effect) return 0;  // keeps playing
        sound_stop(h);
    }
    const std::uint32_t started = unit_sound(effect, unit, 0);
    // Stored even when it is 0, so the handle just stopped does not linger and the next call tries
    // again.
    record->set<std::uint32_t>(at, started);
    return started;
}

// Here s picks both the row of the motion table and the conditions under which it sounds. The unit
// number is cut to a signed 16-bit value, not masked as in unit_sound, so one with bit 15 set
// turns negative and is refused.
void Simulation::unit_motion_sound(std::int32_t unit, std::int32_t s) {
    World& w = world();
    const auto u = static_cast<std::int16_t>(unit);
    UnitRecord* record = unit_at(w, u);
    if (record == nullptr || record->s32(kModel) == 0) return;

    // The group's current member, and its leader L (in 16-bit arithmetic: 3g - 1 without one).
    const std::int32_t g = u / 3;
    std::uint16_t member = 0xFFFF;
    if (g < w.group_count && static_cast<std::size_t>(g) < w.groups.size() && w.groups[g].s16(0) > 0) {
        // The group holds its first unit's address, which the array base and the record size turn
        // into a unit number. The cap below keeps a huge quotient from going negative in the cast,
        // and unit_at refuses numbers that are too high.
        const std::uint32_t first = (w.groups[g].u32(4) - w.unit_array) / kUnitBytes;
        if (const UnitRecord* f =
                unit_at(w, static_cast<std::int32_t>(std::min<std::uint32_t>(first, 0x7FFFFFFF))))
            member = f->u16(kCurrentMember);
    }
    // Without a member, group 2 (units 6 to 8) gets 6 + 65535, which is 5 in signed 16 bits. That
    // unit lies outside the group, so none of the three counts as leader.
    const auto leader = static_cast<std::int16_t>(3 * g + member);

    SimMemory mem = memory();
    const std::uint32_t flags = type_flags(*this, mem, *record);
    // Bits 6 to 9 of the flags pick a block of 136 bytes and s a row of 8: an effect word, then a
    // stop word. Flags 0x80 with s = 3 give 2 * 136 + 24 = 296 bytes into the table.
    const std::uint32_t row = kMotionTable + 136 * ((flags >> 6) & 0xF) + 8 * static_cast<std::uint32_t>(s);
    const auto stop_after = static_cast<std::int32_t>(mem.read32(row + 4));

    bool plays = true;
    if (s == 1) {
        if ((flags & 0x8) != 0 || (record->f32(kMovement) == 0.0f && record->f32(kMovement2) == 0.0f)) return;
    } else if (s == 2 || s == 3) {
        if ((flags & 0x8) != 0 || record->f32(kMovement) == 0.0f) return;
        if (stop_after != 0 &&
            mem.read16(static_cast<std::uint32_t>(record->s32(kModel)) + kModelMotion) == 0)
            return;
        const bool selected_focus = g == static_cast<std::int16_t>(mem.read16(ee_sound::kSelectedSquad)) &&
                                    u == static_cast<std::int16_t>(w.focused_unit & 0x7FFF);
        // A follower plays only while its leader stands still, unless it is the focused unit of
        // the selected squad. The group's third unit also looks at the unit after the leader: with
        // leader 3 in group 1, unit 5 sounds only if 3 and 4 both have movement 0.
        if (!selected_focus && u != leader) {
            const UnitRecord* lead = unit_at(w, leader);
            plays = lead != nullptr && lead->f32(kMovement) == 0.0f;
            if (plays && u - 3 * g == 2) {
                const UnitRecord* next = unit_at(w, leader + 1);
                if (next != nullptr) plays = next->f32(kMovement) == 0.0f;
            }
        }
    }
    // This comes before the test of plays, so a unit that is muted this time still ends its
    // running loop. A stop word of 0 marks a looping row, which must leave the slot alone to keep
    // its loop going.
    if (s >= 1 && s <= 3 && stop_after != 0 && record->u32(kSlot) != 0) {
        sound_stop(record->u32(kSlot));
        record->set<std::uint32_t>(kSlot, 0);
    }
    if (!plays) return;

    const auto effect = static_cast<std::int32_t>(mem.read32(row));
    if (effect < 0) return;
    // Above 0, the stop word is the delay after which the sound is stopped. At 0 the sound is a
    // loop, started only into an empty slot; if unit_sound refuses it, the slot stays 0 and the
    // next call tries again. Below 0 no handle is kept.
    if (stop_after > 0) {
        record->set<std::uint32_t>(kSlot, unit_sound(effect, unit, stop_after));
    } else if (stop_after == 0) {
        if (record->u32(kSlot) == 0) record->set<std::uint32_t>(kSlot, unit_sound(effect, unit, 0));
    } else {
        unit_sound(effect, unit, 0);  // one-shot
    }
}

// Writes the free mark -1 to the whole table. It has to run once per tick, since unit_sound
// refuses an effect for as long as its entry stands.
void Simulation::unit_sounds_reset() {
    SimMemory mem = memory();
    const std::uint32_t table = mem.read32(ee_sound::kUnitSoundTableAddress);
    if (table == 0) return;
    const auto count = static_cast<std::int32_t>(mem.read32(ee_sound::kUnitSoundTableCount));
    for (std::int32_t i = 0; i < count; ++i)
        mem.write32(table + 4 * static_cast<std::uint32_t>(i), 0xFFFFFFFF);
}

// Besides ending both slots of each unit, this frees the effect table, so the same effects can
// start again without waiting for the next tick.
void Simulation::unit_sounds_stop() {
    World& w = world();
    for (std::int32_t u = 0; unit_at(w, u) != nullptr; ++u) {
        UnitRecord& record = w.units[static_cast<std::size_t>(u)];
        sound_stop(record.u32(kSlot));
        sound_stop(record.u32(kSlot + 4));
        record.set<std::uint32_t>(kSlot, 0);
        record.set<std::uint32_t>(kSlot + 4, 0);
    }
    unit_sounds_reset();
}

void Simulation::unit_sounds_frame() {
    World& w = world();
    // Slot sounds survive this check in mode 5 only, although unit_sound starts them in other
    // modes too. In mode 1, for example, one is stopped at the next call.
    const bool mode5 = mission_mode == 5;
    SimMemory mem = memory();
    for (std::int32_t u = 0; unit_at(w, u) != nullptr; ++u) {
        UnitRecord& record = w.units[static_cast<std::size_t>(u)];
        const bool model = record.s32(kModel) != 0;
        if (record.u32(kSlot) != 0) {
            // The motion loop needs movement, except for types with flag 0x2000, which keep it
            // while standing. The flags are read from memory only when the movement test fails.
            const bool keep =
                record.s16(kAction) >= 2 && record.s8(kHitPoints) >= 1 &&
                (record.f32(kMovement) > 0.0f || (type_flags(*this, mem, record) & 0x2000) != 0) && model &&
                mode5;
            if (!keep) {
                sound_stop(record.u32(kSlot));
                record.set<std::uint32_t>(kSlot, 0);
            }
        }
        if (record.u32(kSlot + 4) != 0) {
            std::int16_t fill = 0;
            std::int16_t progress = 0;
            // The tests run left to right, so weapon_status is asked only about a unit with an
            // action above 1 and hit points left. Nothing here reads fill or progress afterwards;
            // the call merely takes them.
            const bool keep = record.s16(kAction) > 1 && record.s8(kHitPoints) > 0 &&
                              routines.weapon_status(*this, u, &fill, &progress, 1) == 0 &&
                              record.s16(kAttack) == 2 &&
                              (record.get<std::uint64_t>(kFlags2) >> 50 & 1) != 0 && model && mode5;
            if (!keep) {
                sound_stop(record.u32(kSlot + 4));
                // Without this, unit_slot_sound would take the old handle as still playing and
                // refuse to start the same effect again.
                record.set<std::uint32_t>(kSlot + 4, 0);
            }
        }
    }
}

}  // namespace mr
