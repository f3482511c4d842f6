// Destructible map objects: damage from the last terrain query, the queue of 30 destruction records
// in the map header that map_update counts down, and the swap of an entry to its destroyed kind.
#include "game/machine/ee_float.hpp"
#include "game/mission/effects/fx_state.hpp"
#include "game/mission/effects/map_pass.hpp"

#include <cstring>
#include <cstdlib>

namespace mr {


namespace {

// Record fields.
constexpr std::uint32_t kRecordState = 0;     // u8: 0 free, 1 waiting, 2 debris
// Counts passes in both busy states, but it decides the change of state in state 1 alone. In state
// 2 the debris time ends the record.
constexpr std::uint32_t kRecordTimer = 2;     // u16
constexpr std::uint32_t kRecordEntry = 4;     // u32
// Derived from the stored hit point and the map origin, so it can be recomputed at any time.
constexpr std::uint32_t kRecordPosition = 16;  // three f32: x, height, z (camera-relative x and z)
constexpr std::uint32_t kRecordHitX = 32;      // s16, then height and z
constexpr std::uint32_t kRecordDebrisTime = 40;  // s32

// The terrain query's result: the map object entry and the hit point.
constexpr std::uint32_t kHitEntry = 36;
constexpr std::uint32_t kHitPoint = 40;

// The timer is lowered before it is tested, so a record queued with 10 swaps its entry in the
// tenth queue step.
constexpr std::uint32_t kWaitPasses = 10;
constexpr std::uint32_t kSwapDebrisTimer = 60;

constexpr char kQueuedCounter[] = "M25: map object destruction queued (FUN_001fc050 / FUN_001fbc18)";

// Gives an offset within the map header, as MapHeaderView expects. Add h.address() when an
// absolute address is needed.
std::uint32_t record(std::uint32_t k) { return map_header::kDestruction + map_header::kDestructionSize * k; }

// Keeps a record's position current relative to the origin of the last pass.
void follow_camera(MapHeaderView& h, std::uint32_t rec) {
    // The height is absolute, while x and z have the origin taken off. Each pass starts again from
    // the stored whole-number hit point, so rounding errors do not build up.
    h.write_float(rec + kRecordPosition + 4, ee_float_of(static_cast<std::int16_t>(h.read16(rec + kRecordHitX + 2))));
    h.write_float(rec + kRecordPosition,
                  ee_sub(ee_float_of(static_cast<std::int16_t>(h.read16(rec + kRecordHitX))), h.read_float(map_header::kOriginX)));
    h.write_float(rec + kRecordPosition + 8,
                  ee_sub(ee_float_of(static_cast<std::int16_t>(h.read16(rec + kRecordHitX + 4))), h.read_float(map_header::kOriginZ)));
}

}  // namespace

// Moves each busy record through waiting, swap and debris. map_update calls it before storing the
// new origin and before placing objects, so an entry swapped here already appears as its destroyed
// kind in the same pass.
void destruction_queue_step(Simulation& sim, MapHeaderView& h) {
    for (std::uint32_t k = 0; k < map_header::kDestructionRecords; ++k) {
        const std::uint32_t rec = record(k);
        std::uint8_t state = h.read8(rec + kRecordState);
        if (state == 1) {
            const auto timer = static_cast<std::uint16_t>(h.read16(rec + kRecordTimer) - 1);
            h.write16(rec + kRecordTimer, timer);
            if (timer == 0) {
                // The swap needs the entry address, so it comes before the field is cleared.
                // Clearing it lets a later hit on the destroyed object take a new record, because
                // damage_map_object looks for duplicates by this field.
                sim.destroy_map_object(h.read32(rec + kRecordEntry));
                h.write16(rec + kRecordTimer, kSwapDebrisTimer);
                h.write32(rec + kRecordEntry, 0);
                state = 2;
                h.write8(rec + kRecordState, state);
            }
        } else if (state == 2) {
            h.write16(rec + kRecordTimer, static_cast<std::uint16_t>(h.read16(rec + kRecordTimer) - 1));
            const std::int32_t debris = static_cast<std::int32_t>(h.read32(rec + kRecordDebrisTime)) - 1;
            h.write32(rec + kRecordDebrisTime, static_cast<std::uint32_t>(debris));
            // A debris time of 300 set at queueing is untouched during the wait, then lasts 300
            // passes after the swap. At 0 or less the record becomes free.
            if (debris < 1) {
                h.write16(rec + kRecordTimer, 0);
                state = 0;
                h.write8(rec + kRecordState, state);
            }
        }
        // Tests the updated state: a record swapped in this pass still follows the origin, and one
        // just freed does not.
        if (state != 0) follow_camera(h, rec);
    }
}

// Rewrites the kind byte in place and loads the hit points of the new kind from that kind's
// descriptor. If the destroyed kind is 0, place_object skips the entry from then on.
void Simulation::destroy_map_object(std::uint32_t entry) {
    if (entry == 0) return;
    UnitSystems u(*this);
    MapHeaderView h(world(), u.mem);
    const std::uint8_t kind = u.mem.read8(entry);
    const std::uint32_t desc = h.read32(map_header::kDescriptors + 4 * std::uint32_t{kind});
    const std::uint8_t destroyed = u.mem.read8(desc + 10);
    u.mem.write8(entry, destroyed);
    u.mem.write8(entry + 5, u.mem.read8(h.read32(map_header::kDescriptors + 4 * std::uint32_t{destroyed}) + 9));
}

void Simulation::damage_map_object(std::uint8_t damage) {
    std::uint32_t entry = 0;
    // The entry address is copied out of the result's raw bytes; 0 means there is no map object to
    // damage.
    std::memcpy(&entry, terrain_result.data() + kHitEntry, 4);
    if (world().terrain.map_header_address == 0 || entry == 0) return;
    EeFpuScope fpu;
    UnitSystems u(*this);
    SimMemory& mem = u.mem;
    MapHeaderView h(world(), mem);
    const std::uint32_t desc = h.read32(map_header::kDescriptors + 4 * std::uint32_t{mem.read8(entry)});
    if (!(mem.read16(desc) & map_header::kDestructible)) return;
    const std::uint8_t hp = mem.read8(entry + 5);
    // The sum is signed: 8 hit points less 5 leave 3 and the object stands, while 5 less 8 give -3
    // and go on to destruction. An exact 0 also destroys.
    if (std::int32_t{hp} - damage > 0) {
        mem.write8(entry + 5, static_cast<std::uint8_t>(hp - damage));
        return;
    }
    for (std::uint32_t k = 0; k < map_header::kDestructionRecords; ++k) {
        // An entry that is already waiting keeps its first record and timer. Records in the debris
        // state hold entry 0 and cannot match here.
        if (h.read32(record(k) + kRecordEntry) == entry) {
            mem.write8(entry + 5, 0);
            return;
        }
    }
    std::uint32_t k = 0;
    while (k < map_header::kDestructionRecords && h.read8(record(k) + kRecordState) != 0) ++k;
    // With all records busy the object is swapped at once, without a wait or effects, and its new
    // hit points are then set to 0.
    if (k == map_header::kDestructionRecords) {
        destroy_map_object(entry);
        mem.write8(entry + 5, 0);
        return;
    }
    const std::uint32_t rec = record(k);
    h.write16(rec + kRecordTimer, kWaitPasses);
    h.write8(rec + kRecordState, 1);
    h.write32(rec + kRecordEntry, entry);
    std::array<std::int16_t, 3> hit{};
    for (std::uint32_t i = 0; i < 3; ++i) {
        float v;
        std::memcpy(&v, terrain_result.data() + kHitPoint + 4 * i, 4);
        // Whole s16 values are kept, and the position below is built from them, so it agrees with
        // what follow_camera computes later.
        hit[i] = static_cast<std::int16_t>(f2i_sat(v));
        h.write16(rec + kRecordHitX + 2 * i, static_cast<std::uint16_t>(hit[i]));
    }
    h.write_float(rec + kRecordPosition + 4, ee_float_of(hit[1]));
    h.write_float(rec + kRecordPosition, ee_sub(ee_float_of(hit[0]), h.read_float(map_header::kOriginX)));
    h.write_float(rec + kRecordPosition + 8, ee_sub(ee_float_of(hit[2]), h.read_float(map_header::kOriginZ)));
    count_by_name(kQueuedCounter);

    // Tests the hit points as read before this hit. The loop writes an identity matrix: indices 0,
    // 5, 10 and 15 get 1.
    if (hp == 0) {
        for (std::uint32_t i = 0; i < 16; ++i)
            mem.write_float(draw_ee::kDestructionMatrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        const auto s8 = [&](std::uint32_t o) { return std::int32_t{static_cast<std::int8_t>(mem.read8(desc + o))}; };
        // Compares the footprint's extent on each axis: bounds of -6 and 5 differ by 11 and count
        // as large, -5 and 5 do not.
        const bool large = std::abs(s8(5) - s8(6)) >= 11 || std::abs(s8(7) - s8(8)) >= 11;
        // The effects get the address of the record's own position, which follow_camera rewrites
        // while the record is busy.
        const std::uint32_t at = h.address() + rec + kRecordPosition;
        if (large) {
            h.write32(rec + kRecordDebrisTime, 600);
            spawn_effect_at_matrix(19, fx::ee::kMainView, at, draw_ee::kDestructionMatrix, 1, 50, 0.5f, 0);
            spawn_effect_at_matrix(17, fx::ee::kMainView, at, draw_ee::kDestructionMatrix, 1, 0, 1.0f, 0);
            sound_play(74, 0);
        } else {
            h.write32(rec + kRecordDebrisTime, 300);
            spawn_effect_at_matrix(9, fx::ee::kMainView, at, draw_ee::kDestructionMatrix, 1, 60, 1.0f, 6);
            spawn_effect_at_matrix(21, fx::ee::kMainView, at, draw_ee::kDestructionMatrix, 1, 100,
                                   ram().read_float(draw_ee::kDebrisEffectScale), 3);
            sound_play(73, 0);
        }
    }
    mem.write8(entry + 5, 0);
}

}  // namespace mr
