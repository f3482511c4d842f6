// The map's draw lists for the scene renderer: what the last map_update placed, and the far map
// draws, which place the tiles and objects of a window the draw-distance factor times larger in the
// header's own instance tables, batch by batch, inside the draw bracket that undoes it.
#include "game/machine/ee_float.hpp"
#include "game/machine/frame_words.hpp"
#include "game/mission/effects/map_pass.hpp"

#include <algorithm>

namespace mr {


namespace {

// These values serve both as an item's draw class and as the upper part of its key, so they must
// stay distinct.
constexpr std::int32_t kPartObject = 10;
constexpr std::int32_t kPartSlot = 11;
constexpr std::int32_t kPartFixed = 12;
constexpr std::int32_t kPartTile = 13;

// The id fills the low 40 bits, so a 32-bit entry address cannot run into the part number. Tile 5
// gets 0xD0000000005. An object and its slot share an entry address but differ in part, so their
// keys differ.
std::uint64_t item_key(std::int32_t part, std::uint64_t id) { return (std::uint64_t(part) << 40) + id; }

Simulation::DrawItem map_item(std::uint32_t instance, std::int32_t part, std::uint8_t flag, std::uint64_t key) {
    Simulation::DrawItem item;
    item.instance = instance;
    item.draw_class = part;
    item.flag = flag;
    item.draw_key = key;
    return item;
}

// Appends the slots in use, keyed by their claims.
void add_slots(MapHeaderView& h, std::uint32_t slot_instances, std::uint32_t slot_count,
               std::vector<Simulation::DrawItem>& items) {
    for (std::uint32_t j = 0; j < slot_count; ++j) {
        // Used slots need not be contiguous, so every index below the count is looked at and the
        // instance address comes from j itself.
        if (h.read8(map_header::kSlotInUse + j) == 0) continue;
        const std::uint32_t claim = h.read32(map_header::kSlotClaims + 4 * j);
        // The claim is the address of the object entry the slot belongs to, which gives the same
        // object the same key whichever slot it holds. Without a claim the key is 0.
        items.push_back(map_item(slot_instances + draw_ee::kModelInstanceBytes * j, kPartSlot, 0,
                                 claim == 0 ? 0 : item_key(kPartSlot, claim)));
    }
}

}  // namespace

// Builds the item list from the instances filled so far and passes it to the callback. The next
// batch starts again at instance 0 of the same tables, so the callback has to finish with the
// instances before it returns.
void FarBatch::flush() {
    // An empty batch makes no callback and is not counted, so the closing flush in far_map_draws
    // is harmless when nothing is pending.
    if (tiles == 0 && objects == 0 && slots == 0) return;
    items.clear();
    for (std::uint32_t i = 0; i < tiles; ++i)
        items.push_back(map_item(pass.tile_instances + draw_ee::kModelInstanceBytes * i, kPartTile, 0,
                                 item_key(kPartTile, tile_index[i])));
    for (std::uint32_t i = 0; i < objects; ++i)
        items.push_back(map_item(pass.object_instances + draw_ee::kModelInstanceBytes * i, kPartObject, object_flag[i],
                                 object_entry[i] == 0 ? 0 : item_key(kPartObject, object_entry[i])));
    // Must come before the slots are cleared below, since it reads their in-use bytes and claims.
    add_slots(h, pass.slot_instances, slot_count, items);
    callback(items);
    stats.counters[3] += 1;
    stats.counters[4] += tiles;
    stats.counters[5] += objects;
    stats.counters[6] += slots;
    tiles = objects = slots = 0;
    tile_index.clear();
    object_flag.clear();
    object_entry.clear();
    clear_map_slots(h, slot_count);
}

// Drops the claims as well as the in-use bytes, so a slot must be shaped again before its next
// use. map_update clears the in-use bytes alone and keeps its claims between passes.
void clear_map_slots(MapHeaderView& h, std::uint32_t slot_count) {
    for (std::uint32_t j = 0; j < slot_count; ++j) {
        h.write8(map_header::kSlotInUse + j, 0);
        h.write32(map_header::kSlotClaims + 4 * j, 0);
    }
}

// Rebuilds the list from the counts, indices and entries that map_update stored in the header, so
// it must run while those still describe the instance tables. Without a map the list is empty.
std::vector<Simulation::DrawItem> map_model_list(Simulation& sim) {
    std::vector<Simulation::DrawItem> items;
    World& world = sim.world();
    if (world.terrain.map_header_address == 0) return items;
    SimMemory mem = sim.memory();
    MapHeaderView h(world, mem);
    const std::uint32_t tile_instances = h.read32(map_header::kTileInstances);
    for (std::uint32_t i = 0; i < h.read16(map_header::kTilesPlaced); ++i)
        items.push_back(map_item(tile_instances + draw_ee::kModelInstanceBytes * i, kPartTile, 0,
                                 item_key(kPartTile, h.read16(map_header::kTileIndices + 2 * i))));
    const std::uint32_t object_instances = h.read32(map_header::kObjectInstances);
    for (std::uint32_t i = 0; i < h.read16(map_header::kObjectsPlaced); ++i) {
        // Element i names the entry behind object instance i; place_object writes both together.
        // The draw flag comes from the kind the entry has now.
        const std::uint32_t entry = h.read32(map_header::kObjectEntries + 4 * i);
        std::uint8_t flag = 0;
        if (entry != 0) {
            const std::uint32_t desc = h.read32(map_header::kDescriptors + 4 * std::uint32_t{mem.read8(entry)});
            flag = (mem.read16(desc) & map_header::kDrawFlagOff) ? 0 : 1;
        }
        items.push_back(map_item(object_instances + draw_ee::kModelInstanceBytes * i, kPartObject, flag,
                                 entry == 0 ? 0 : item_key(kPartObject, entry)));
    }
    if (h.read8(map_header::kSlotsSwitch) != 0) add_slots(h, h.read32(map_header::kSlotInstances), h.read16(map_header::kSlotCount), items);
    const std::uint32_t list = h.read32(map_header::kFixedList);
    if (list != 0) {
        const std::uint8_t variant = h.read8(map_header::kVariant);
        const std::uint32_t fixed_instances = h.read32(map_header::kFixedInstances);
        for (std::uint32_t i = 0; i < mem.read16(list); ++i) {
            const std::uint16_t flags = mem.read16(h.read32(map_header::kFixedDescriptors + 4 * i));
            // The same test as MapPass::hidden. Hidden objects still use up an index, because
            // map_update also derives the instance address from i.
            if ((flags & map_header::kNeverPlaced) || ((flags & map_header::kHiddenVariant1) && variant == 1) ||
                ((flags & map_header::kHiddenVariant2) && variant == 2))
                continue;
            items.push_back(map_item(fixed_instances + draw_ee::kModelInstanceBytes * i, kPartFixed, 0, item_key(kPartFixed, i)));
        }
    }
    return items;
}

// Walks a window factor times the live one, centred on the same tile, and hands over what it
// places in batches. With widening above 0 it also adds near tiles that the tick's clip rejected
// but the wider clip accepts.
Simulation::FarMapStats far_map_draws(Simulation& sim, std::int32_t factor, float radius,
                                      const Simulation::DrawItemBatch& callback, std::int32_t widening) {
    Simulation::FarMapStats stats;
    const std::int32_t f = std::max(factor, 1);
    // The header's instance tables are overwritten here, so nothing is done unless the draw state
    // has been saved. Factor 1 without widening would add no tiles.
    if (!sim.draw_save.saved || (f < 2 && widening < 1)) return stats;
    EeFpuScope fpu;
    UnitSystems u(sim);
    World& world = sim.world();
    if (world.terrain.map_header_address == 0) return stats;
    SimMemory& mem = u.mem;
    MapHeaderView h(world, mem);

    const float cx = ee_add(mem.read_float(draw_ee::kCameraOriginX), 50.0f);
    const float cz = ee_add(mem.read_float(draw_ee::kCameraOriginZ), 50.0f);
    const std::int32_t cols = h.read8(map_header::kWindowColumns), rows = h.read8(map_header::kWindowRows);
    // Repeats the first column and row formula of map_update, so that the near test below covers
    // the same cells as the live window.
    const std::int32_t near_c0 = static_cast<std::int16_t>(f2i_sat(cx) / 100 - (cols >> 1));
    const std::int32_t near_r0 = static_cast<std::int16_t>(f2i_sat(cz) / 100 - (rows >> 1));
    const std::int32_t big_cols = f * cols, big_rows = f * rows;
    // With 9 columns, factor 3 and the camera in column 2, the near window is columns -2 to 6 and
    // the large one -11 to 15.
    const std::int32_t c0 = f2i_sat(cx) / 100 - big_cols / 2;
    const std::int32_t r0 = f2i_sat(cz) / 100 - big_rows / 2;
    const float x0 = far_window_start(cx, big_cols), z0 = far_window_start(cz, big_rows);

    MapPass pass(sim, u, h);
    MapClip tick_clip;
    for (std::uint32_t k = 0; k < 4; ++k) {
        tick_clip.min[k] = mem.read_float(draw_ee::kMapClipMinimum + 4 * k);
        tick_clip.max[k] = mem.read_float(draw_ee::kMapClipMaximum + 4 * k);
    }
    // Widening moves the left and right bounds alone, and the radius can raise the upper bound on
    // w but not lower it. The height bounds stay as the tick had them.
    MapClip wide = tick_clip;
    const float widen = eefp::cvtsi2ss(widening);
    wide.min[0] = ee_sub(wide.min[0], widen);
    wide.max[0] = ee_add(wide.max[0], widen);
    if (radius > wide.max[3]) wide.max[3] = radius;
    std::array<float, 16> view{};
    for (std::uint32_t k = 0; k < 16; ++k) view[k] = mem.read_float(sim.view_records[0] + 4 * k);
    // Near tiles have to be judged with the matrix the tick used; when a projection was saved,
    // that is the saved one and not the current view.
    const std::array<float, 16> game_view = sim.saved_projection.flag ? sim.saved_projection.matrix : view;

    const std::uint32_t tile_capacity = std::min<std::uint32_t>(h.read16(map_header::kTileCapacity), map_header::kMaxTileInstances);
    const std::uint32_t object_capacity = std::min<std::uint32_t>(h.read16(map_header::kObjectCapacity), map_header::kMaxObjectInstances);
    const std::uint32_t slot_count = std::min<std::uint32_t>(h.read16(map_header::kSlotCount), map_header::kMaxSlots);
    FarBatch batch{stats, callback, h, pass, slot_count, 0, 0, 0, {}, {}, {}, {}};
    // The claims left by map_update would otherwise occupy slots this walk needs.
    clear_map_slots(h, slot_count);

    float tz = z0;
    for (std::int32_t r = r0; r < r0 + big_rows; ++r, tz = ee_add(tz, 100.0f)) {
        float tx = x0;
        for (std::int32_t c = c0; c < c0 + big_cols; ++c, tx = ee_add(tx, 100.0f)) {
            const bool near = c >= near_c0 && c < near_c0 + cols && r >= near_r0 && r < near_r0 + rows;
            if (near && widening < 1) continue;
            ++stats.counters[0];
            // Cells beyond the map are counted and dropped here, whatever edge mode the header
            // holds.
            if (c < 0 || c > pass.width - 1 || r < 0 || r > pass.depth - 1) {
                ++stats.counters[2];
                continue;
            }
            const std::int32_t idx = r * pass.width + c;
            const MapPass::Tile t = pass.tile(idx);
            // A near tile that passes the tick's own clip is left to map_update's list, so it is
            // not drawn twice.
            if (near && !map_tile_culled_by(pass.image, mem, tick_clip, game_view, tx, t.y, tz)) continue;
            if (map_tile_culled_by(pass.image, mem, wide, view, tx, t.y, tz)) {
                ++stats.counters[1];
                continue;
            }
            const std::uint32_t cell = pass.grid + 4 * static_cast<std::uint32_t>(idx);
            const std::uint32_t count = mem.read16(cell);
            // Makes room for the tile and all its entries before placing any of them. With an
            // object capacity of 100, 95 placed and 8 to come, the batch is flushed and the 8
            // start at instance 0. A cell with more entries than the capacity is cut short by the
            // loop below.
            if (tile_capacity < batch.tiles + 1 || object_capacity < batch.objects + count) batch.flush();

            pass.place_tile(batch.tiles, t, tx, tz);
            batch.tile_index.push_back(static_cast<std::uint16_t>(idx));
            ++batch.tiles;

            std::uint32_t entry = pass.first_entry + 6 * std::uint32_t{mem.read16(cell + 2)};
            for (std::uint32_t k = 0; k < count && batch.objects < object_capacity; ++k, entry += 6) {
                MapPass::Placed placed;
                // A refused entry uses up no instance, so the next one tries the same number and
                // the tables stay dense.
                if (!pass.place_object(batch.objects, entry, tx, t.y, tz, t.turns, placed)) continue;
                ++batch.objects;
                batch.object_flag.push_back((placed.flags & map_header::kDrawFlagOff) ? 0 : 1);
                batch.object_entry.push_back(entry);
                if (pass.slots_switch == 0 || !(placed.flags & map_header::kTakesSlot) || slot_count == 0 ||
                    batch.slots >= slot_count)
                    continue;
                // Looks for a free slot without first searching for an existing claim, since
                // claims last for one batch here.
                std::uint32_t j = 0;
                while (j < slot_count && h.read32(map_header::kSlotClaims + 4 * j) != 0) ++j;
                if (j == slot_count) continue;
                pass.slot_shape(j, entry, t.turns, placed.descriptor);
                h.write32(map_header::kSlotClaims + 4 * j, entry);
                h.write8(map_header::kSlotInUse + j, 1);
                ++batch.slots;
                pass.slot_position(j, placed);
            }
        }
    }
    // Hands over what was placed since the last full batch.
    batch.flush();
    return stats;
}

}  // namespace mr
