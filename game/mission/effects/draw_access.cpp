// The Simulation's draw side for the scene renderer: the draw bracket that undoes what draw-side
// game code changes, byte access for model snapshots, the unit draw lists and far-unit candidates,
// the model slots and their EE regions, the unit model references and appearance key, and small
// lookups. The map's lists are in map_draw_lists.cpp.
#include "game/machine/ee_float.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "game/machine/simulation.hpp"
#include "game/mission/effects/bone_draws.hpp"
#include "game/mission/effects/draw_prep.hpp"
#include "game/mission/effects/model_stage.hpp"
#include "game/mission/effects/unit_model_slots.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace mr {

namespace draw_side {

// The negative test must come before the cast, which would turn -1 into a huge index. Both limits
// are needed because unit_count and the vector's size are separate values.
bool unit_in_range(const Simulation& sim, std::int32_t unit) {
    return unit >= 0 && unit < sim.world().unit_count &&
           static_cast<std::size_t>(unit) < sim.world().units.size();
}

// Opens the draw bracket that restore_after_draw closes. A second call while it is open does
// nothing, so the state of the first call is the one that comes back.
void save_for_draw(Simulation& sim) {
    Simulation::DrawSave& s = sim.draw_save;
    if (s.saved) return;
    World& world = sim.world();
    s.pages = world.pages;
    s.map_header = world.terrain.map_header;
    s.units = world.units;
    s.seed = sim.seed;
    s.draw_count = sim.draw_count;
    // Only the length is kept: restoring cuts off requests appended since, and does not bring back
    // earlier ones that were altered or removed.
    s.sound_requests = sim.sound_requests.size();
    s.saved = 1;
}

// Closes the bracket. The saved state is moved out, so it serves one restore; a further call
// without a new save returns at once.
void restore_after_draw(Simulation& sim) {
    Simulation::DrawSave& s = sim.draw_save;
    if (!s.saved) return;
    World& world = sim.world();
    world.pages = std::move(s.pages);
    world.terrain.map_header = std::move(s.map_header);
    // With an unchanged count the records are copied into the existing storage, so pointers and
    // references to units stay valid. Only a changed count replaces the whole vector.
    if (world.units.size() == s.units.size())
        std::copy(s.units.begin(), s.units.end(), world.units.begin());
    else
        world.units = std::move(s.units);
    sim.seed = s.seed;
    sim.draw_count = s.draw_count;
    if (sim.sound_requests.size() > s.sound_requests) sim.sound_requests.resize(s.sound_requests);
    // The moved-from containers are reset and the flag is dropped last, which lets the next
    // save_for_draw take a new copy.
    s.pages = PageMap{};
    s.map_header.clear();
    s.units.clear();
    s.saved = 0;
}

// Writes only inside an open draw bracket, so restore_after_draw can undo them; outside it the
// call is silently ignored.
void write_ee_bytes(Simulation& sim, std::uint32_t address, const std::uint8_t* bytes, std::size_t count) {
    if (!sim.draw_save.saved || count == 0) return;
    SimMemory mem = sim.memory();
    mem.check(address, count);
    std::size_t done = 0;
    while (done < count) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(done);
        // Splits the copy at page ends, because the pointer from page_for_write is used for one
        // page only. A 40-byte write that starts 16 bytes before a page end goes as 16 bytes, then
        // 24.
        const std::size_t room = kWorldPageSize - (at & kSimPageOffsetMask);
        const std::size_t piece = std::min(room, count - done);
        std::memcpy(mem.page_for_write(at) + (at & kSimPageOffsetMask), bytes + done, piece);
        done += piece;
    }
}

// Resizes out to exactly count, so a buffer reused from a longer read keeps no old tail.
void read_ee_bytes(Simulation& sim, std::uint32_t address, std::uint32_t count, std::vector<std::uint8_t>& out) {
    out.resize(count);
    sim.memory().read_bytes(address, out.data(), count);
}

// The instance words run on from the body at offset 24 into the parts at 28, 32 and 36. A unit out
// of range gives the default refs.
Simulation::UnitModelRefs unit_model_refs(Simulation& sim, std::int32_t unit) {
    Simulation::UnitModelRefs refs;
    if (!unit_in_range(sim, unit)) return refs;
    const UnitRecord& u = sim.world().units[static_cast<std::size_t>(unit)];
    for (std::size_t k = 0; k < refs.instances.size(); ++k)
        refs.instances[k] = u.u32(draw_ee::kUnitBody + 4 * static_cast<std::uint32_t>(k));
    refs.model_mode = u.u16(draw_ee::kUnitModelMode);
    return refs;
}

// Counterpart of unit_model_refs, over the same fields. Like write_ee_bytes it does nothing unless
// a draw bracket is open.
void set_unit_model_refs(Simulation& sim, std::int32_t unit, const Simulation::UnitModelRefs& refs) {
    if (!sim.draw_save.saved || !unit_in_range(sim, unit)) return;
    UnitRecord& u = sim.world().units[static_cast<std::size_t>(unit)];
    for (std::size_t k = 0; k < refs.instances.size(); ++k)
        u.set<std::uint32_t>(draw_ee::kUnitBody + 4 * static_cast<std::uint32_t>(k), refs.instances[k]);
    u.set<std::uint16_t>(draw_ee::kUnitModelMode, refs.model_mode);
}

// Hashes the type and the part words, so a changed key means a changed appearance. Different
// appearances can share a key: the 16-bit words overlap after shifts of 8, and high bits fall off
// the top. An invalid unit gives 0.
std::uint32_t unit_model_key(Simulation& sim, std::int32_t unit) {
    if (!unit_in_range(sim, unit)) return 0;
    const UnitRecord& u = sim.world().units[static_cast<std::size_t>(unit)];
    const std::uint32_t type = u.u16(sim_ee::kUnitType);
    std::uint32_t mix = u.u16(draw_ee::kUnitPart3Source);
    mix = (mix << 8) ^ u.u16(draw_ee::kUnitParts[2]);
    mix = (mix << 8) ^ u.u16(draw_ee::kUnitParts[1]);
    mix = (mix << 8) ^ u.u16(draw_ee::kUnitParts[0]);
    // Type 1 with all part words 0 gives 0x9E3779B1; setting the first part to 1 makes mix 1 and
    // the key 0x9E3779B3.
    return (type * 0x9E3779B1u) ^ (2 * mix);
}

// The word at entry + 52 less 16, or 0 without an entry.
std::uint32_t entry_word(SimMemory& mem, std::uint32_t entry) {
    // The subtraction is unsigned, so a stored 0 becomes 0xFFFFFFF0 and stays distinct from the 0
    // for no entry.
    return entry == 0 ? 0 : mem.read32(entry + draw_ee::kEntryModelWord) - 16;
}

// Both ends count: in modes 32 to 37 unit_model_list and far_unit_candidates return empty lists.
bool drawing_paused(const Simulation& sim) { return sim.mission_mode >= 32 && sim.mission_mode <= 37; }

std::vector<Simulation::DrawItem> unit_model_list(Simulation& sim, std::int32_t unit) {
    std::vector<Simulation::DrawItem> items;
    World& world = sim.world();
    if (drawing_paused(sim) || unit < 0 || unit >= world.unit_count) return items;
    // An index past unit_count just yields an empty list above; one inside the count but past the
    // vector means the two disagree, and that throws.
    if (static_cast<std::size_t>(unit) >= world.units.size()) throw std::out_of_range("invalid vector subscript");
    const UnitRecord& u = world.units[static_cast<std::size_t>(unit)];
    const std::uint32_t body = u.u32(draw_ee::kUnitBody);
    // Without a body nothing is drawn, even if part instances are set.
    if (body == 0) return items;
    SimMemory mem = sim.memory();
    const EeRam& image = sim.ram();
    const auto add = [&](std::uint32_t instance, std::uint32_t root, std::uint32_t entry, std::int32_t part) {
        Simulation::DrawItem item;
        item.instance = instance;
        item.table_kind = root;
        item.table_word = entry_word(mem, entry);
        item.draw_class = part;
        item.type_entry = entry;
        items.push_back(item);
    };
    // A negative part number means no part and gives entry 0, which entry_word and the test of e1
    // below both accept.
    const auto entry_of = [](std::int16_t n, std::uint32_t table) -> std::uint32_t {
        return n < 0 ? 0 : table + static_cast<std::uint32_t>(n) * sim_ee::kUnitTypeSize;
    };
    const std::uint32_t type_entry = static_cast<std::uint32_t>(u.s16(sim_ee::kUnitType)) * sim_ee::kUnitTypeSize +
                                     sim.start_tables[0];
    // The body is the only item added with table_kind 1; the parts pass 0. The list order is body,
    // part 3 if its mode is on, part 1, part 2.
    add(body, 1, type_entry, 0);
    const std::uint32_t e1 = entry_of(u.s16(draw_ee::kUnitParts[0]), sim.start_tables[1]);
    const std::uint32_t e2 = entry_of(u.s16(draw_ee::kUnitParts[1]), image.read32(draw_ee::kPartTableA));
    const std::uint32_t e3 = entry_of(u.s16(draw_ee::kUnitParts[2]), image.read32(draw_ee::kPartTableB));
    bool first_part = true;
    // Bit 39 lies in the upper half of the flags, hence the 64-bit read. With it set, part 3 is
    // listed and part 1 stays only if the low four bits of its class word are 2: 0x12 keeps it,
    // 0x13 drops it. With it clear, part 3 is never listed.
    if ((u.get<std::uint64_t>(draw_ee::kUnitFlags) >> draw_ee::kThirdPartModeBit) & 1) {
        if (u.u32(draw_ee::kUnitInstances[2]) != 0) add(u.u32(draw_ee::kUnitInstances[2]), 0, e3, 3);
        first_part = e1 != 0 && (mem.read32(mem.read32(e1 + sim_ee::kUnitTypeParameters) + draw_ee::kClassWord) & 0xF) == 2;
    }
    if (first_part && u.u32(draw_ee::kUnitInstances[0]) != 0) add(u.u32(draw_ee::kUnitInstances[0]), 0, e1, 1);
    if (u.u32(draw_ee::kUnitInstances[1]) != 0) add(u.u32(draw_ee::kUnitInstances[1]), 0, e2, 2);
    return items;
}

// Finds units that have no body model yet but are close enough and in view, and returns at most
// count of them, nearest first.
std::vector<std::int32_t> far_unit_candidates(Simulation& sim, float factor, std::int32_t count) {
    std::vector<std::int32_t> result;
    if (drawing_paused(sim)) return result;
    EeFpuScope fpu;
    SimMemory mem = sim.memory();
    const EeRam& image = sim.ram();
    const float cam_x = mem.read_float(draw_ee::kCameraOriginX);
    const float cam_z = mem.read_float(draw_ee::kCameraOriginZ);
    // Half the side of a square around the camera, not a radius: factor 1.5 gives 600 along x and
    // along z.
    const float reach = eefp::mulss(400.0f, factor);
    std::vector<std::pair<float, std::int32_t>> taken;
    const World& world = sim.world();
    // A negative unit_count is raised to 0 before the cast, which would otherwise make it a huge
    // limit.
    const std::size_t units = std::min(world.units.size(), static_cast<std::size_t>(std::max<std::int16_t>(world.unit_count, 0)));
    for (std::size_t i = 0; i < units; ++i) {
        const UnitRecord& u = world.units[i];
        const std::int16_t state = u.s16(sim_ee::kUnitState);
        // Units that already have a body are left out, so the result names only units still
        // without a model.
        if (state < 1 || state == 52 || u.u32(draw_ee::kUnitBody) != 0) continue;
        const float dx = ee_sub(u.f32(draw_ee::kUnitX), cam_x);
        const float dz = ee_sub(u.f32(draw_ee::kUnitZ), cam_z);
        // Phrased as a negated inside test so that a NaN distance is rejected as well.
        if (!(dx >= -reach && dx <= reach && dz >= -reach && dz <= reach)) continue;
        // Within 40 units on both axes a unit is taken without the view test; beyond that it must
        // not be outside the view.
        const bool take = (std::fabs(dx) <= 40.0f && std::fabs(dz) <= 40.0f) ||
                          !outside_view(mem, image, sim.view_records[0], dx, u.f32(draw_ee::kUnitY), dz, factor);
        // The sort key is the squared distance, enough for ordering: offsets 30 and 40 give 2500.
        // Equal keys fall back to the lower unit index through the pair comparison.
        if (take) taken.emplace_back(ee_add(eefp::mulss(dx, dx), eefp::mulss(dz, dz)), static_cast<std::int32_t>(i));
    }
    std::sort(taken.begin(), taken.end());
    // The comparison is signed, so a zero or negative count returns nothing.
    for (std::size_t k = 0; k < taken.size() && static_cast<std::int64_t>(k) < count; ++k)
        result.push_back(taken[k].second);
    return result;
}

// Only the body table is consulted: a slot is free when the owner word of its body instance is -1.
// Slots come out in ascending order.
std::vector<std::int32_t> free_model_slots(Simulation& sim) {
    std::vector<std::int32_t> slots;
    SimMemory mem = sim.memory();
    const std::uint32_t table = sim.ram().read32(draw_ee::kUnitModelTables[0]);
    for (std::int32_t s = 0; s < draw_ee::kUnitModelSlots; ++s)
        if (mem.read32(table + draw_ee::kModelInstanceBytes * static_cast<std::uint32_t>(s) + draw_ee::kInstanceOwner) == 0xFFFFFFFFu)
            slots.push_back(s);
    return slots;
}

// Collects the memory blocks one instance uses: its record, its bone array, its two draw word
// areas and, through recursion, the attached instance.
void add_instance_regions(SimMemory& mem, std::uint32_t draw_area, std::uint32_t instance, int depth,
                          std::vector<Simulation::SlotRegion>& out) {
    // Depths 0, 1 and 2 are followed, so at most three linked instances are listed and a loop of
    // attachments still ends.
    if (instance == 0 || depth > 2) return;
    out.push_back({instance, draw_ee::kModelInstanceBytes});
    const std::int32_t bones = static_cast<std::int32_t>(mem.read32(instance + draw_ee::kInstanceBoneCountWord));
    // A bone count outside 1 to 255 is not believed: the arrays are left out, while the record
    // itself and its attachment are still handled.
    if (bones > 0 && bones < 256) {
        const auto c = static_cast<std::uint32_t>(bones);
        const std::uint32_t bone_array = mem.read32(instance + draw_ee::kInstanceBoneArray);
        if (bone_array != 0) out.push_back({bone_array, draw_ee::kInstanceBoneBytes * c});
        for (const std::uint32_t word : {draw_ee::kInstanceDrawWordsA, draw_ee::kInstanceDrawWordsB}) {
            const std::uint32_t w = mem.read32(instance + word);
            // draw_area is the size per bone: 20 bones at 128 bytes make a region of 2560 bytes.
            if (w != 0) out.push_back({w, c * draw_area});
        }
    }
    // Read as signed, so both 0 and negative values mean nothing is attached.
    const std::int32_t attached = static_cast<std::int32_t>(mem.read32(instance + draw_ee::kInstanceAttached));
    if (attached > 0) add_instance_regions(mem, draw_area, static_cast<std::uint32_t>(attached), depth + 1, out);
}

// The same slot index is used in the body table and the three part tables. It must lie in 0 to 17,
// as free_model_slots returns it; it is not checked here.
std::vector<Simulation::SlotRegion> unit_slot_regions(Simulation& sim, std::int32_t slot) {
    std::vector<Simulation::SlotRegion> regions;
    SimMemory mem = sim.memory();
    const std::uint32_t draw_area = mem.read32(stage_ee::kDrawBufferWords);
    for (const std::uint32_t word : draw_ee::kUnitModelTables) {
        const std::uint32_t table = sim.ram().read32(word);
        add_instance_regions(mem, draw_area, table + draw_ee::kModelInstanceBytes * static_cast<std::uint32_t>(slot), 0,
                             regions);
    }
    return regions;
}

std::string name_in_table(Simulation& sim, std::uint32_t pointer, std::int32_t n) {
    if (pointer == 0) return {};
    SimMemory mem = sim.memory();
    const std::uint32_t table = mem.read32(pointer);
    if (table == 0) return {};
    // The table's first word is the offset from the table to its strings, which lie one after
    // another, each ended by a zero byte.
    std::uint32_t at = table + mem.read32(table);
    for (std::int32_t k = 0; k < n; ++k) {
        // Each skip passes one string with its zero. With "ab" and "cd" stored and n = 1, at moves
        // 3 bytes and the loop below reads "cd". The limit of 257 matches a 256-character name
        // plus its zero, and also bounds the scan over data without a zero.
        for (std::uint32_t len = 0; len < 257; ++len)
            if (mem.read8(at++) == 0) break;
    }
    std::string name;
    for (std::uint32_t len = 0; len < 256; ++len) {
        const std::uint8_t c = mem.read8(at + len);
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

// The first source that applies wins: the override, 0 under the epilogue switch, the depth of the
// followed unit's first bone, then the default from the image.
std::int32_t draw_item_threshold(Simulation& sim) {
    if (sim.threshold_override_flag) return static_cast<std::int32_t>(sim.threshold_override);
    if (sim.epilogue_switch) return 0;
    SimMemory mem = sim.memory();
    const std::int16_t mode = static_cast<std::int16_t>(mem.read16(draw_ee::kCameraMode));
    const bool follows_unit = mode == 2 || mode == 3 || mode == 4 || mode == 5 || mode == 7 || mode == 9 || mode == 10;
    // Bit 15 is not part of the index: 0x8005 refers to unit 5.
    const std::int32_t focused = sim.world().focused_unit & 0x7FFF;
    if (follows_unit && unit_in_range(sim, focused)) {
        const std::uint32_t body = sim.world().units[static_cast<std::size_t>(focused)].u32(draw_ee::kUnitBody);
        // Goes from the body instance to its bone array and reads the depth of bone 0. A unit
        // without a body falls through to the default.
        if (body != 0) return static_cast<std::int32_t>(mem.read32(mem.read32(body + draw_ee::kInstanceBoneArray) + draw_ee::kBoneDepth));
    }
    return f2i_sat(sim.ram().read_float(draw_ee::kDefaultThreshold));
}

}  // namespace draw_side

// Any k other than 0, 1 or 2 selects the last part table. The address is read from EE memory on
// each call, so it follows a table that has moved.
std::uint32_t Simulation::ee_table_address(std::int32_t k) const {
    const std::uint32_t word = k == 0 ? sim_ee::kUnitTypeTable
                               : k == 1 ? sim_ee::kStartTables[1]
                               : k == 2 ? draw_ee::kPartTableA
                                        : draw_ee::kPartTableB;
    return ram().read32(word);
}

// The lookup uses the view itself; a std::string is built only the first time a text is seen.
void Simulation::count_by_name(std::string_view text) {
    const auto it = by_name_counters_.find(text);
    if (it != by_name_counters_.end())
        ++it->second;
    else
        by_name_counters_.emplace(std::string(text), 1);
}

// Fills the table of calls for the draw side. Callers must bracket their work with save_for_draw
// and restore_after_draw, since write_ee_bytes and set_unit_model_refs have no effect outside the
// bracket.
Simulation::DrawQueries Simulation::mission_draw_queries() {
    DrawQueries q;
    q.map_model_list = mr::map_model_list;
    q.draw_bones = mr::draw_bones;
    q.save_for_draw = draw_side::save_for_draw;
    q.restore_after_draw = draw_side::restore_after_draw;
    q.far_map_draws = mr::far_map_draws;
    q.unit_model_list = draw_side::unit_model_list;
    q.draw_item_threshold = draw_side::draw_item_threshold;
    q.far_unit_candidates = draw_side::far_unit_candidates;
    q.free_model_slots = draw_side::free_model_slots;
    // The model slot routines take a UnitSystems, so this wrapper and the next build one around
    // the Simulation for the length of the call.
    q.create_unit_models = [](Simulation& sim, std::int32_t unit, std::int32_t slot) {
        UnitSystems u(sim);
        mr::create_unit_models(u, unit, slot);
    };
    q.update_model_slot = [](Simulation& sim, std::int32_t slot) {
        UnitSystems u(sim);
        mr::update_model_slot(u, slot);
    };
    q.unit_slot_regions = draw_side::unit_slot_regions;
    q.read_ee_bytes = draw_side::read_ee_bytes;
    q.write_ee_bytes = draw_side::write_ee_bytes;
    q.unit_model_refs = draw_side::unit_model_refs;
    q.set_unit_model_refs = draw_side::set_unit_model_refs;
    q.unit_model_key = draw_side::unit_model_key;
    q.name_in_table = draw_side::name_in_table;
    return q;
}

}  // namespace mr
