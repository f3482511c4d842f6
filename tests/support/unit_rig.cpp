/*
 * Turns a builder image into a running simulation and gives tests short ways to shape it. Image
 * writers such as the type, weapon and sound helpers act on the builder and so belong in the rig's
 * setup callback, before the import. After that the constructor overwrites the imported records
 * with plain values and starts the simulation on them. Later helpers change the world's records or
 * the simulation's memory directly.
 */
#include "tests/support/unit_rig.hpp"

#include "game/audio/ee_sound.hpp"
#include "game/machine/world_import.hpp"
#include "game/mission/units/unit_fields.hpp"
#include "game/mission/units/unit_stages.hpp"

#include <cstring>

namespace mr::test {

namespace {

// The setup runs after the unit tables exist and before the map is written to the image, so its
// changes to type blocks and to tiles both reach the import.
EeRam build(MissionImageBuilder& b, std::int16_t units,
            const std::function<void(MissionImageBuilder&, StageMap&)>& setup) {
    StageMap map(4, 4);
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x) map.tile(x, z).type = 0;
    b.unit_count(units).unit_tables();
    if (setup) setup(b, map);
    b.terrain_map(map);
    return b.ram();
}

template <class R>
void put(R& r, std::size_t offset, float v) {
    r.template set<float>(offset, v);
}

}  // namespace

// Members are initialised in declaration order: the builder must exist before `ram` is built from
// it, and `ram` before `world` is imported from it. Reordering the fields in the header would
// break this.
UnitRig::UnitRig(std::int16_t units, const std::function<void(MissionImageBuilder&, StageMap&)>& setup)
    : ram(build(builder, units, setup)), world(import_world(ram)) {
    for (std::size_t i = 0; i < world.units.size(); ++i) {
        UnitRecord& u = world.units[i];
        u.bytes.fill(0);
        u.set<std::int16_t>(unit_field::kType,
                            static_cast<std::int16_t>(i % MissionImageBuilder::kUnitTypes));
        u.set<std::int16_t>(unit_field::kWeapon, -1);
        u.set<std::int8_t>(unit_field::kHitPoints, 100);
        u.set<std::int16_t>(unit_field::kTarget, -1);
        u.set<std::int16_t>(unit_field::kPartner, -1);
        u.set<std::int16_t>(unit_field::kShotAttacker, -1);
        u.set<std::int16_t>(unit_field::kShotThreat, -1);
        put(u, unit_field::kScale, 1.0f);
        // Nine units to a row, 40 apart: unit 10 stands at (60, 60). The row number wraps too, so
        // unit 81 would share unit 0's spot.
        put(u, unit_field::kX, 20.0f + 40.0f * static_cast<float>(i % 9));
        put(u, unit_field::kZ, 20.0f + 40.0f * static_cast<float>(i / 9 % 9));
    }
    for (CommandRecord& c : world.commands) {
        c.bytes.fill(0);
        c.set<std::int16_t>(command_field::kTarget, -1);
        c.set<std::int16_t>(command_field::kAccuracyRate, 1);
        c.set<std::int16_t>(command_field::kOrderKind, -1);
    }
    for (AuxRecord& a : world.aux) {
        a.bytes.fill(0);
        a.set<std::int16_t>(aux_field::kSquadSlot, -1);
    }
    // The simulation is created after the resets, so it starts on the plain records and not on the
    // imported ones.
    sim = std::make_unique<Simulation>(world, ram);
    // The callback keeps `this`, so the rig has to stay at its address while the simulation can
    // start motions.
    sim->routines.start_motion = [this](Simulation&, std::int32_t unit, std::uint32_t, std::int32_t motion) {
        motions.emplace_back(unit, motion);
        return motion_answer;
    };
}

std::uint64_t UnitRig::hits(const std::string& text) const {
    const auto it = sim->hit_counters().find(text);
    return it == sim->hit_counters().end() ? 0 : it->second;
}

void UnitRig::run_loop() {
    UnitSystems units(*sim);
    unit_loop(units);
}

// The goal is set to the position itself, so a test that wants the unit to walk must write the
// goal after this call. Other fields, such as weapon and target, keep their values.
void UnitRig::place(int i, std::int16_t state, float x, float z) {
    UnitRecord& u = unit(i);
    u.set<std::int16_t>(unit_field::kState, state);
    put(u, unit_field::kX, x);
    put(u, unit_field::kY, 0.0f);
    put(u, unit_field::kZ, z);
    put(u, unit_field::kGoalX, x);
    put(u, unit_field::kGoalZ, z);
}

UnitRecord& UnitRig::lock_on(int i, std::int16_t weapon, std::int16_t target) {
    UnitRecord& u = unit(i);
    u.set<std::int16_t>(unit_field::kWeapon, weapon);
    u.set<std::int16_t>(unit_field::kLockState, 2);
    u.set<std::int16_t>(unit_field::kTarget, target);
    return u;
}

std::uint32_t UnitRig::give_model(int i) {
    // Page-aligned blocks above the builder's heap, one per unit.
    const std::uint32_t instance = 0x01F00000 + 0x1000 * static_cast<std::uint32_t>(i);
    // Unit 2 gets 0x01F02000. Unit 256 would reach 0x02000000, the end of the EE's 32 MB main
    // memory. Only the address is stored; the block itself is not written here.
    unit(i).set<std::uint32_t>(unit_field::kBodyInstance, instance);
    return instance;
}

// Needs give_model first, since the address comes from the unit's body instance field. Only bit 8
// changes: 0x0003 becomes 0x0103 when running and goes back to 0x0003 when ended.
void UnitRig::run_motion(int i, bool running) {
    constexpr std::uint32_t kMotionWord = 0x6C;  // u16 of the instance: bit 8 while its motion runs
    SimMemory m = sim->memory();
    const std::uint32_t word = unit(i).u32(unit_field::kBodyInstance) + kMotionWord;
    const std::uint16_t v = m.read16(word);
    m.write16(word, static_cast<std::uint16_t>(running ? (v | 0x100u) : (v & ~0x100u)));
}

// The layer is indexed row by row over the whole map: on a map 4 tiles wide, cell (23, 5) is 5 *
// 40 + 23 = 223. OR keeps the other bits of the layer byte.
void block_cell(StageMap& map, int cx, int cz) {
    map.set_layer(
        2, cx, cz,
        static_cast<std::uint8_t>(map.layers[2].at(static_cast<std::size_t>(cz * 10 * map.width + cx)) | 1));
    StageMapTile& tile = map.tile(cx / 10, cz / 10);
    // Tiles of type 0 share one flag array, so the tile first moves to a copy of it; otherwise the
    // cell would be blocked in every such tile. A second cell of the same tile finds a nonzero
    // type and adds to that copy.
    if (tile.type == 0) {
        map.tile_types.push_back(map.tile_types[0]);
        tile.type = static_cast<std::uint8_t>(map.tile_types.size() - 1);
    }
    // Within a tile the flags run along z first, unlike the layer: cell (23, 5) lies in tile (2,
    // 0) at index 3 * 10 + 5 = 35.
    map.tile_types.at(tile.type).flags.at(static_cast<std::size_t>(cx % 10 * 10 + cz % 10)) |= 1;
}

void set_type_float(MissionImageBuilder& b, int type, std::uint32_t offset, float value) {
    b.put_float(b.unit_type_block(type) + offset, value);
}
void set_type_word(MissionImageBuilder& b, int type, std::uint32_t offset, std::uint32_t value) {
    b.put32(b.unit_type_block(type) + offset, value);
}
void set_weapon_word(MissionImageBuilder& b, int weapon, std::uint32_t offset, std::uint32_t value) {
    b.put32(b.weapon_type_block(weapon) + offset, value);
}

void unit_sound_table(MissionImageBuilder& b, std::uint32_t table, std::uint32_t entries) {
    b.put32(ee_sound::kUnitSoundTableCount, entries).put32(ee_sound::kUnitSoundTableAddress, table);
    b.put8(sim_ee::kMissionMode, 5);
    for (std::uint32_t i = 0; i < entries; ++i) b.put32(table + 4 * i, 0xFFFFFFFF);
    b.put32(ee_sound::kEffectsEnable, 1).put32(ee_sound::kEffectTable, 200);
}

// Reads the simulation's memory and not the builder's image, so it sees what the run has written.
// The address and the entry count must be those given to unit_sound_table; words still -1 are free
// and left out.
std::vector<std::int32_t> started_unit_sounds(UnitRig& rig, std::uint32_t table, std::uint32_t entries) {
    std::vector<std::int32_t> out;
    SimMemory m = rig.sim->memory();
    for (std::uint32_t i = 0; i < entries; ++i) {
        const auto v = static_cast<std::int32_t>(m.read32(table + 4 * i));
        if (v != -1) out.push_back(v);
    }
    return out;
}

void motion_sound_rows(MissionImageBuilder& b, std::uint32_t table) {
    unit_sound_table(b, table);
    for (std::uint32_t row = 0; row < 17; ++row)  // {effect, m}; m = -1 plays it once
        b.put32(ee_sound::kMotionSoundRows + 8 * row, 100 + row).put32(ee_sound::kMotionSoundRows + 8 * row + 4, 0xFFFFFFFF);
}

void patrol_types(MissionImageBuilder& b) {
    for (int type = 0; type < MissionImageBuilder::kUnitTypes; ++type) {
        set_type_float(b, type, type_param::kTurnRate, 0.05f);
        set_type_float(b, type, type_param::kWalkSpeed, 1.5f);
        set_type_float(b, type, type_param::kAcceleration, 0.25f);
        set_type_float(b, type, type_param::kDeceleration, 0.25f);
        set_type_float(b, type, type_param::kWalkArrival, 3.0f);
    }
}

// Only whole squads are placed: with 7 units, squads 0 and 1 take units 0 to 5 and unit 6 stays as
// it was.
void place_patrol(UnitRig& rig, int units, const std::function<void(int unit, int squad, std::uint32_t model)>& each) {
    for (int g = 0; g < units / 3; ++g) {
        // Squad 12 falls in column 2 of row 1, so its first unit stands at (490, 450).
        const float gx = 150.0f + 170.0f * static_cast<float>(g % 10);
        const float gz = 150.0f + 300.0f * static_cast<float>(g / 10);
        const bool walking = g % 2 == 1;
        for (int m = 0; m < 3; ++m) {
            const int i = 3 * g + m;
            const float x = gx + 20.0f * static_cast<float>(m);
            rig.place(i, walking ? 8 : 3, x, gz + 15.0f * static_cast<float>(m % 2));
            const std::uint32_t model = rig.give_model(i);
            UnitRecord& r = rig.unit(i);
            r.set<std::int16_t>(unit_field::kSubState, 2);
            // place() has set the goal to the unit's own position, so the walking goal must come
            // after it. The goal's z is taken from the squad, so all three members head for the
            // same line.
            if (walking) {
                r.set<float>(unit_field::kGoalX, x + 120.0f);
                r.set<float>(unit_field::kGoalZ, gz + 90.0f);
                r.set<float>(unit_field::kSpeed, 1.5f);
            }
            if (each) each(i, g, model);
        }
    }
}

}  // namespace mr::test
