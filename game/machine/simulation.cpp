/*
 * Prepares a mission's simulation from its World and start image, and advances it by frames and
 * ticks. Construction takes the start state from the image, refuses pointers that lead outside EE
 * RAM and ends by building the guard list for raw memory access. Reads by address try the World's
 * typed records before raw memory, because raw access to a guarded byte throws. A frame updates
 * counters, seed and clock around the mission routine; a tick runs the stages in fixed order and
 * then stores the seed in the World.
 */
#include "game/machine/simulation.hpp"

#include "game/machine/ee_float.hpp"
#include "game/machine/frame_words.hpp"
#include "game/machine/sim_stages.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace mr {

namespace {

using namespace sim_ee;

// Frame counters and the clock, written by every frame.
constexpr std::uint32_t kEeCopiedFrom = 0x3A8068;
constexpr std::uint32_t kEeCopiedTo = 0x3A8074;
constexpr std::uint32_t kEeFrameScale = 0x3A8224;  // 1.0 after every frame
// The bits of the float 1.0, so that it can be stored with write32.
constexpr std::uint32_t kFloatOne = 0x3F800000;

constexpr std::uint32_t kUnitRecordSize = UnitRecord::kSize;
constexpr std::uint32_t kVec4Size = 16;

// Wraps modulo 2^32; from 1 the sequence runs 12, 89, 628.
std::uint32_t seed_step(std::uint32_t seed) { return seed * 7 + 5; }

}  // namespace

// Produces the sorted, disjoint list that GuardList requires; the guard search looks at a single
// range and would miss overlaps in an unmerged list.
std::vector<GuardRange> merged_guard_ranges(const World& world) {
    std::vector<GuardRange> ranges;
    for (const TypedRecord& r : world.record_table()) {
        if (r.bytes.empty()) continue;  // an empty record holds no byte to guard
        const std::uint32_t start = ee_offset(r.address);
        ranges.push_back({start, start + static_cast<std::uint32_t>(r.bytes.size())});
    }
    // This block is added by hand: init copies it into terrain_result, so its raw bytes must be
    // refused like those of a typed record.
    ranges.push_back({kTerrainResult, kTerrainResult + static_cast<std::uint32_t>(kTerrainResultSize)});
    std::sort(ranges.begin(), ranges.end(),
              [](const GuardRange& a, const GuardRange& b) { return a.start < b.start; });

    std::vector<GuardRange> merged;
    for (const GuardRange& r : ranges) {
        // Touching ranges join as well: 0x10..0x20 and 0x20..0x30 become 0x10..0x30. The max keeps
        // a range that lies inside the previous one from shortening it.
        if (!merged.empty() && r.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    return merged;
}

Simulation::Simulation(World& world, const EeRam& ram) : world_(&world), ram_(&ram) { init(false); }

Simulation::Simulation(World& world, const EeRam& ram, Lenient) : world_(&world), ram_(&ram) { init(true); }

std::unique_ptr<Simulation> Simulation::Simulation_lenient(World& world, const EeRam& ram) {
    return std::unique_ptr<Simulation>(new Simulation(world, ram, Lenient{}));
}

Simulation::~Simulation() = default;

// Lenient construction skips only the tests of the plane table and the static table pointers; the
// map header and the active units are tested either way.
void Simulation::init(bool lenient) {
    const World& w = *world_;
    const EeRam& ram = *ram_;
    seed = w.rng_seed;
    for (std::size_t i = 0; i < start_tables.size(); ++i) start_tables[i] = ram.read32(kStartTables[i]);
    mission_mode = ram.read8(kMissionMode);
    for (std::size_t i = 0; i < unit_lock_state.size(); ++i)
        unit_lock_state[i] = ram.read16(kUnitLockState[i]);
    const auto result = ram.ee_span(kTerrainResult, kTerrainResultSize);
    std::copy(result.begin(), result.end(), terrain_result.begin());
    for (std::size_t i = 0; i < terrain_squad_state.size(); ++i)
        terrain_squad_state[i] = ram.read16(kTerrainSquadState[i]);

    if (!ee_address_inside(w.terrain.map_header_address) ||
        (!lenient && !ee_address_inside(ram.read32(kPlaneTable))))
        throw std::runtime_error("simulation: terrain map or plane table outside EE RAM");
    if (!lenient) {
        for (std::uint32_t table : start_tables)
            if (!ee_address_inside(table))
                throw std::runtime_error("simulation: static table pointer outside EE RAM");
    }

    // A negative unit count means no units, and a count above the vector's size is cut to it, so
    // the loop stays inside w.units.
    const std::size_t units = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<std::int16_t>(w.unit_count, 0)), w.units.size());
    for (std::size_t i = 0; i < units; ++i) {
        const UnitRecord& unit = w.units[i];
        // Slots with a state of 0 or less are passed over, so leftover type numbers in them cannot
        // stop a mission from starting.
        if (unit.s16(kUnitState) <= 0) continue;
        const std::int16_t type = unit.s16(kUnitType);
        // The sign test must stay first: a negative type cast to unsigned would index far outside
        // the table.
        if (type < 0 || !ee_address_inside(ram.read32(start_tables[0] + kUnitTypeParameters +
                                                      static_cast<std::uint32_t>(type) * kUnitTypeSize))) {
            throw std::runtime_error("simulation: active unit has no type parameters (unit " +
                                     std::to_string(i) + ", type " + std::to_string(type) + ", types " +
                                     std::to_string(ram.read32(kUnitTypeCount)) + ")");
        }
    }

    // A SimMemory keeps raw pointers into its GuardList, so this member must not be assigned again
    // while a view of it lives.
    guards_ = GuardList(merged_guard_ranges(w));
}

std::uint32_t Simulation::read32(std::uint32_t address) const {
    std::uint32_t value;
    if (world_->read_record_bytes(ee_offset(address), sizeof value, reinterpret_cast<std::uint8_t*>(&value)))
        return value;
    return memory().read32(address);
}

float Simulation::read_float(std::uint32_t address) const {
    const std::uint32_t bits = read32(address);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void Simulation::read_words(std::uint32_t address, std::uint32_t* destination, std::size_t count) const {
    SimMemory mem = memory();
    while (count != 0) {
        // Chunks end at page ends; a word that crosses one is a chunk of its own.
        const std::size_t room = (kWorldPageSize - (address & kSimPageOffsetMask)) / 4;
        // At page offset 0xFFA there is room for one word; the next, at 0xFFE, has room 0 and is
        // raised to 1, so the loop still advances.
        const std::size_t words = std::min(count, std::max<std::size_t>(room, 1));
        const std::size_t bytes = words * 4;
        auto* out = reinterpret_cast<std::uint8_t*>(destination);
        // The chunk comes as a whole from the records or as a whole from raw memory, where one
        // guarded byte in it raises std::logic_error.
        if (!world_->read_record_bytes(ee_offset(address), bytes, out)) mem.read_bytes(address, out, bytes);
        address += static_cast<std::uint32_t>(bytes);
        destination += words;
        count -= words;
    }
}

// Unlike read32 this has no path into the typed records: a write that touches one throws
// std::logic_error.
void Simulation::write32(std::uint32_t address, std::uint32_t value) { memory().write32(address, value); }

// Reports failure by returning false. Unit records are served from the World, since a raw read of
// them would be refused.
bool Simulation::read_vec4(std::uint32_t address, std::uint8_t* destination) const {
    const std::uint64_t a = ee_offset(address);
    const std::uint64_t units_start = ee_offset(world_->unit_array);
    const std::uint64_t units_end =
        units_start +
        static_cast<std::uint64_t>(std::max<std::int16_t>(world_->unit_count, 0)) * kUnitRecordSize;
    if (a >= units_start && a < units_end) {
        const std::uint64_t index = (a - units_start) / kUnitRecordSize;
        const std::uint64_t offset = (a - units_start) % kUnitRecordSize;
        // The 16 bytes must lie inside one unit record, and the index is tested separately because
        // unit_count may exceed the vector's size.
        if (offset > kUnitRecordSize - kVec4Size || index >= world_->units.size()) return false;
        std::memcpy(destination, world_->units[index].bytes.data() + offset, kVec4Size);
        return true;
    }
    try {
        // A vector that touches a guarded range outside the unit array throws here and so also
        // yields false.
        memory().read_bytes(address, destination, kVec4Size);
    } catch (...) {
        return false;
    }
    return true;
}

std::uint64_t& Simulation::count_hit(const char* text) {
    // Cached entries point at counters inside one Simulation, so a cache that belongs to another
    // object is emptied before use.
    if (hit_cache_owner_ != this) {
        hit_cache_.clear();
        hit_cache_owner_ = this;
    }
    auto cached = hit_cache_.find(text);
    if (cached == hit_cache_.end()) {
        // Equal texts share one counter. Its address is kept, so hit_counters_ must be a map whose
        // elements do not move on insertion.
        std::uint64_t& counter = hit_counters_.try_emplace(std::string(text), 0).first->second;
        cached = hit_cache_.emplace(text, &counter).first;
    }
    return ++*cached->second;
}

void Simulation::report_not_ported(std::string_view text, std::int32_t unit) {
    ++not_ported_by_text_[std::string(text)];
    ++not_ported_by_unit_[unit];
    ++report_count_;
    const std::string tick = std::to_string(tick_counter_);
    last_report_by_unit_[unit] = "tick " + tick + ": " + std::string(text);
    // Only this list is capped; the counts and each unit's last report keep following later calls.
    if (reports_.size() < kMaxReports)
        reports_.push_back("tick " + tick + " unit " + std::to_string(unit) + ": " + std::string(text));
}

std::uint32_t Simulation::frame() {
    const EeFpuScope fpu;
    frame_flags = {0, 0};
    routines.update_pad_work_areas(*this);
    pads_written = 1;
    in_frame = 1;
    {
        SimMemory mem = memory();
        const std::uint32_t frames = mem.read32(kEeFrameCounter) + 1;
        mem.write32(kEeFrameCounter, frames);
        mem.write32(kEeFrameParity, frames & 1);
        mem.write32(kEeCopiedTo, mem.read32(kEeCopiedFrom));
        routines.draw_queue_clear(*this);
    }
    const std::uint32_t result = routines.mission_frame(*this);
    in_frame = 0;
    pads_written = 0;
    // Stepped after mission_frame, which therefore still sees the old seed. The frame does not
    // store the new one in the World; tick does.
    seed = seed_step(seed);
    ++draw_count;
    ++frame_counter_;
    {
        routines.fade_step(*this, 0);
        routines.transition_step(*this, 0);
        routines.fade_step(*this, 1);
        routines.transition_step(*this, 1);
        // Written after the fade and transition steps, so it replaces whatever scale they leave.
        memory().write32(kEeFrameScale, kFloatOne);
    }
    routines.vibration_frame(*this);
    routines.sound_frame(*this);
    {
        SimMemory mem = memory();
        // The clock moves last, so the routines above still read the previous time.
        mem.write32(kEeGameClock, mem.read32(kEeGameClock) + world_->frame_delta);
    }
    return result;
}

void Simulation::tick() {
    const EeFpuScope fpu;
    Simulation* const self = this;
    // The unsigned wrap turns a range test into one comparison: modes 32 to 37 give 0 to 5, while
    // 31 gives 255. It is taken once, so a mode change by a stage counts from the next tick.
    const std::uint8_t held_mode = static_cast<std::uint8_t>(mission_mode - 32);
    const bool held = held_mode <= 5;

    if (!held) run_hud_packets_begin(&self, "hud_packets_begin", *this);
    run_input_stage(&self, "input_stage", *this);
    if (!held) {
        run_camera_stage(&self, "camera_stage", *this);
        run_map_update(&self, "map_update", *this);
        run_hud_markers(&self, "hud_markers", *this);
        run_unit_loop(&self, "unit_loop", *this);
        run_effects_slots(&self, "effects_slots", *this);
        run_aux_sync(&self, "aux_sync", *this);
        run_model_stage(&self, "model_stage", *this);
        run_shot_stage(&self, "shot_stage", *this);
        run_effects_projectiles(&self, "effects_projectiles", *this);
        run_lock_stage(&self, "lock_stage", *this);
        run_hud_packets_end(&self, "hud_packets_end", *this);
    } else {
        effect_projectiles.clear();  // the storage stays
    }
    run_squad_ai(&self, "squad_ai", *this);
    run_event_sequence(&self, "event_sequence", *this);
    run_hud_frame(&self, "hud_frame", *this);
    run_effects_stage(&self, "effects_stage", *this);
    run_tint_step(&self, "tint_step", *this);
    run_cut_black_step(&self, "cut_black_step", *this);
    run_flash_step(&self, "flash_step", *this);
    run_glare_step(&self, "glare_step", *this);

    if (cheat_unlimited_ammo != 0) routines.refill_squad_magazines(*this);
    // Seed and counter are stored after every stage, so a tick that throws in one leaves both as
    // they were.
    world_->rng_seed = seed;
    ++tick_counter_;
}

// The seed and draw count are held by address, so changes reach the Simulation at once, while the
// delta and focused unit are read here once. The casts go through signed types: a focused unit of
// 0xFFFF becomes -1.
UnitSystems::UnitSystems(Simulation& s)
    : sim(&s),
      world(&s.world()),
      ram(&s.ram()),
      seed(&s.seed),
      draw_count(&s.draw_count),
      mem(s.memory()),
      frame_delta(static_cast<std::int32_t>(s.world().frame_delta)),
      frame_delta_float(static_cast<float>(static_cast<std::int32_t>(s.world().frame_delta))),
      focused_unit(static_cast<std::int16_t>(s.world().focused_unit)) {}

}  // namespace mr
