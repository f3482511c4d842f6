// map_update: the live window of map tiles around the camera, with the objects standing on them,
// their slots and the stage's fixed objects, placed as model instances at camera-relative
// positions; the tile visibility test and the window's start.
#include "game/machine/ee_float.hpp"
#include "game/machine/frame_words.hpp"
#include "game/mission/effects/effect_stages.hpp"
#include "game/mission/effects/map_pass.hpp"

#include <algorithm>
#include <cmath>

namespace mr {


namespace {

// Gives the camera-relative centre of the window's first tile, where v is the camera position plus
// 50. Camera 230 gives v = 280; with 9 tiles that is -450 - 80 + 100 = -430, or world -200, the
// centre of column -2. fmod keeps the sign of v, matching the integer division that truncates
// towards zero, so positions below zero line up too: v = -130 gives -320, world -500, column -5.
float window_start(float v, std::int32_t n) {
    const float half = eefp::mulss(eefp::mulss(ee_float_of(n), -100.0f), 0.5f);
    return ee_add(ee_add(ee_sub(half, std::fmod(v, 100.0f)), 50.0f), 50.0f);
}

}  // namespace

// The extra term is n times 0, so the result equals that of far_window_start.
float map_window_start(float v, std::int32_t n) {
    return ee_add(window_start(v, n), eefp::mulss(eefp::mulss(ee_float_of(n), 0.0f), 0.5f));
}

float far_window_start(float v, std::int32_t n) { return window_start(v, n); }

// Tests twelve points on the tile's border at its height: the four corners and two points on each
// edge. One point inside the clip volume keeps the tile; it is culled when all twelve are outside.
bool map_tile_culled_by(const EeRam& image, SimMemory& mem, const MapClip& clip, const std::array<float, 16>& m,
                        float x, float y, float z) {
    const float e = image.read_float(draw_ee::kSampleOffsetE);
    const float d = image.read_float(draw_ee::kSampleOffsetD);
    const float xl = ee_add(x, -50.0f), xr = ee_add(x, 50.0f), zn = ee_add(z, -50.0f), zf = ee_add(z, 50.0f);
    const std::array<std::array<float, 2>, 12> points = {{
        {xl, zn},
        {xr, zn},
        {xr, zf},
        {xl, zf},
        {ee_add(x, e), zn},
        {ee_add(x, d), zn},
        {ee_add(x, e), zf},
        {ee_add(x, d), zf},
        {xl, ee_add(z, e)},
        {xl, ee_add(z, d)},
        {xr, ee_add(z, e)},
        {xr, ee_add(z, d)},
    }};
    for (std::uint32_t i = 0; i < 12; ++i) {
        // Each sample point has its own w in a table with a stride of 16 bytes, and it scales the
        // matrix's translation row.
        const float w = mem.read_float(draw_ee::kMapSampleW + 16 * i);
        const float px = points[i][0], pz = points[i][1];
        const auto component = [&](int c) {
            // Multiplies a row vector by the matrix, with the translation in elements 12 to 15.
            // The order of the additions affects float rounding, so regrouping them can change
            // results at the border.
            return ee_add(ee_add(ee_add(eefp::mulss(px, m[c]), eefp::mulss(y, m[4 + c])), eefp::mulss(pz, m[8 + c])),
                          eefp::mulss(w, m[12 + c]));
        };
        const float cx = component(0), cy = component(1), cw = component(3);
        // The bounds are multiplied by the point's w, which avoids a division. With a lower bound
        // of -1 and w = 200, x = -150 leaves 50 and passes. A point exactly on a bound counts as
        // outside, and the third component is not tested.
        if (ee_sub(cx, eefp::mulss(clip.min[0], cw)) > 0 && ee_sub(eefp::mulss(clip.max[0], cw), cx) > 0 &&
            ee_sub(cy, eefp::mulss(clip.min[1], cw)) > 0 && ee_sub(eefp::mulss(clip.max[1], cw), cy) > 0 &&
            ee_sub(cw, clip.min[3]) > 0 && ee_sub(clip.max[3], cw) > 0)
            return false;
    }
    return true;
}

// Loads the tick's clip bounds and the matrix at the given address, then runs the shared test.
// far_map_draws calls the shared test directly, because it needs other bounds and matrices.
bool map_tile_culled(const EeRam& image, SimMemory& mem, std::uint32_t matrix, float x, float y, float z) {
    MapClip clip;
    for (std::uint32_t k = 0; k < 4; ++k) {
        clip.min[k] = mem.read_float(draw_ee::kMapClipMinimum + 4 * k);
        clip.max[k] = mem.read_float(draw_ee::kMapClipMaximum + 4 * k);
    }
    std::array<float, 16> m{};
    for (std::uint32_t k = 0; k < 16; ++k) m[k] = mem.read_float(matrix + 4 * k);
    return map_tile_culled_by(image, mem, clip, m, x, y, z);
}

// Copies the header's addresses and settings once, so later changes to those fields are not seen
// by this pass. Members are initialised in declaration order, which matters because the reads go
// through mem, h and image, and first_entry is computed from grid.
MapPass::MapPass(Simulation& sim, UnitSystems& units, MapHeaderView& header)
    : u(units),
      mem(units.mem),
      h(header),
      image(sim.ram()),
      parity(static_cast<std::uint16_t>(units.mem.read32(kEeFrameParity) & 1)),
      tile_yaw_step(image.read_float(draw_ee::kTileYawStep)),
      object_yaw_step(image.read_float(draw_ee::kObjectYawStep)),
      object_yaw_per_turn(image.read_float(draw_ee::kObjectYawPerTurn)),
      variant(h.read8(map_header::kVariant)),
      tall_filter(h.read8(map_header::kTallFilter)),
      slots_switch(h.read8(map_header::kSlotsSwitch)),
      width(static_cast<std::int16_t>(h.read16(map_header::kWidth))),
      depth(static_cast<std::int16_t>(h.read16(map_header::kDepth))),
      base_height(h.read_float(map_header::kBaseHeight)),
      tile_table(h.read32(map_header::kTileTable)),
      grid(h.read32(map_header::kObjectGrid)),
      first_entry(grid + 4 * std::uint32_t{h.read16(map_header::kCellCount)}),
      tile_models(h.read32(map_header::kTileModels)),
      tile_instances(h.read32(map_header::kTileInstances)),
      object_models(h.read32(map_header::kObjectModels)),
      object_instances(h.read32(map_header::kObjectInstances)),
      slot_instances(h.read32(map_header::kSlotInstances)) {}

// A tile record is four bytes: model, quarter turns and an s16 height to which the map's base
// height is added. The index is not checked, so callers must keep it within width times depth.
MapPass::Tile MapPass::tile(std::int32_t index) {
    const std::uint32_t at = tile_table + 4 * static_cast<std::uint32_t>(index);
    Tile t;
    t.model = mem.read8(at);
    t.turns = mem.read8(at + 1);
    t.y = ee_add(ee_float_of(static_cast<std::int16_t>(mem.read16(at + 2))), base_height);
    t.yaw = eefp::mulss(ee_float_of(t.turns), tile_yaw_step);
    return t;
}

void MapPass::place_tile(std::uint32_t n, const Tile& t, float x, float z) {
    // Instances have a fixed size, so n selects the target and the tile's model number selects the
    // source in the tile model table.
    const std::uint32_t inst = tile_instances + draw_ee::kModelInstanceBytes * n;
    u.instance_setup(inst, tile_models + draw_ee::kModelInstanceBytes * t.model, 0, 0, parity);
    mem.write_float(inst, x);
    mem.write_float(inst + 4, t.y);
    mem.write_float(inst + 8, z);
    mem.write_float(inst + 12, 0);
    // The words at 12, 16 and 20 are the three angles; a tile turns about the vertical axis alone.
    mem.write_float(inst + 16, t.yaw);
    mem.write_float(inst + 20, 0);
}

// One flag hides an object everywhere, the two others in variant 1 or 2. In a variant with another
// number those two have no effect.
bool MapPass::hidden(std::uint16_t flags) const {
    return (flags & map_header::kNeverPlaced) || ((flags & map_header::kHiddenVariant1) && variant == 1) ||
           ((flags & map_header::kHiddenVariant2) && variant == 2);
}

// Filters the entry first and writes the instance after that, so a false return leaves instance m
// untouched and free for the next entry.
bool MapPass::place_object(std::uint32_t m, std::uint32_t entry, float tx, float y, float tz, std::uint8_t turns,
                           Placed& out) {
    const std::uint8_t kind = mem.read8(entry);
    if (kind == 0) return false;
    const std::uint32_t desc = h.read32(map_header::kDescriptors + 4 * std::uint32_t{kind});
    const std::uint16_t flags = mem.read16(desc);
    if (hidden(flags)) return false;
    // With the filter on, an object stays if its signed height byte is below -10: -20 stays and -5
    // goes. The variant 2 flag exempts an object; in variant 2 itself the test above has already
    // removed it.
    if (tall_filter != 0 && static_cast<std::int8_t>(mem.read8(desc + 4)) >= -10 && !(flags & map_header::kHiddenVariant2))
        return false;
    const float dx = ee_float_of(static_cast<std::int8_t>(mem.read8(entry + 1)));
    const float dz = ee_float_of(static_cast<std::int8_t>(mem.read8(entry + 3)));
    // Turns the entry's offset with the tile. An offset of (10, 20) becomes (20, -10) after one
    // turn, (-10, -20) after two and (-20, 10) after three.
    switch (turns) {
        case 0:
            ox = dx, oz = dz;
            break;
        case 1:
            ox = dz, oz = -dx;
            break;
        case 2:
            ox = -dx, oz = -dz;
            break;
        case 3:
            ox = -dz, oz = dx;
            break;
        default:
            break;
    }
    out.descriptor = desc;
    out.flags = flags;
    out.x = ee_add(ox, tx);
    out.y = ee_add(y, ee_float_of(static_cast<std::int8_t>(mem.read8(entry + 2))));
    out.z = ee_add(oz, tz);
    // The object's own yaw and the tile's turns add up, so an object keeps its facing relative to
    // the tile it stands on.
    const float yaw = ee_add(eefp::mulss(ee_float_of(mem.read8(entry + 4)), object_yaw_step),
                             eefp::mulss(ee_float_of(turns), object_yaw_per_turn));
    const std::uint32_t inst = object_instances + draw_ee::kModelInstanceBytes * m;
    u.instance_setup(inst, object_models + draw_ee::kModelInstanceBytes * kind, 0, 0, parity);
    mem.write_float(inst, out.x);
    mem.write_float(inst + 4, out.y);
    mem.write_float(inst + 8, out.z);
    mem.write_float(inst + 12, 0);
    // Ties instance m back to its entry; map_model_list reads this to build the item's flag and
    // key.
    h.write32(map_header::kObjectEntries + 4 * m, entry);
    mem.write_float(inst + 16, yaw);
    mem.write_float(inst + 20, 0);
    return true;
}

void MapPass::slot_shape(std::uint32_t j, std::uint32_t entry, std::uint8_t turns, std::uint32_t descriptor) {
    // The shape is edited through the slot instance's model record, so it lasts until the slot is
    // shaped again.
    const std::uint32_t shape = mem.read32(slot_instances + draw_ee::kModelInstanceBytes * j + draw_ee::kInstanceModelRecord);
    // The top two bits of the entry's yaw byte are its quarter turns. Byte 0x80 gives 2, and with
    // 3 tile turns the sum 5 becomes 1. One subtraction is enough for tile turns 0 to 3, where the
    // sum is at most 6.
    std::uint32_t t = (mem.read8(entry + 4) >> 6) + turns;
    if (t >= 4) t -= 4;
    const auto s8 = [&](std::uint32_t o) { return ee_float_of(static_cast<std::int8_t>(mem.read8(descriptor + o))); };
    const float a = s8(5), b = s8(6), c = s8(7), d = s8(8);
    float p = 0, q = 0, r = 0, w = 0;
    // p and q become the low and high x bounds, r and w those of z. Negated bounds swap places to
    // keep that order: x from -5 to 10 and z from -2 to 3 turn once into x from -2 to 3 and z from
    // -10 to 5.
    switch (t) {
        case 0:
            p = a, q = b, r = c, w = d;
            break;
        case 1:
            p = c, q = d, r = -b, w = -a;
            break;
        case 2:
            p = -b, q = -a, r = -d, w = -c;
            break;
        case 3:
            p = -d, q = -c, r = a, w = b;
            break;
        default:
            break;
    }
    const float height = eefp::mulss(image.read_float(draw_ee::kSlotHeightStep), s8(4));
    // Taking the same amount from x and z moves these corners diagonally, in proportion to the
    // object's height byte.
    const float p2 = ee_sub(p, height), q2 = ee_sub(q, height), r2 = ee_sub(r, height), w2 = ee_sub(w, height);
    const std::pair<std::uint32_t, float> values[] = {
        {0x198, p},  {0x19C, r},  {0x1A4, p},  {0x1A8, w},  {0x1B0, q},  {0x1B4, r},  {0x1BC, q2}, {0x1C0, r2},
        {0x1D4, p},  {0x1D8, w},  {0x1E0, p2}, {0x1E4, w2}, {0x1EC, q2}, {0x1F0, r2}, {0x1F8, q2}, {0x1FC, w2},
    };
    // Writes horizontal coordinates alone; the height words between the pairs keep their values.
    for (const auto& [offset, value] : values) mem.write_float(shape + offset, value);
}

// The slot takes the object's position but zero angles, because slot_shape has already turned the
// footprint.
void MapPass::slot_position(std::uint32_t j, const Placed& p) {
    const std::uint32_t s = slot_instances + draw_ee::kModelInstanceBytes * j;
    mem.write_float(s + 4, p.y);
    mem.write_float(s + 20, 0);
    mem.write_float(s, p.x);
    mem.write_float(s + 8, p.z);
    mem.write_float(s + 12, 0);
    mem.write_float(s + 16, 0);
}

// Steps the destruction queue, stores the new origin, then refills the tile, object and slot
// tables from the start and finally places the fixed objects. The later steps depend on this
// order.
void map_update(Simulation& sim) {
    EeFpuScope fpu;
    UnitSystems u(sim);
    World& world = sim.world();
    if (world.terrain.map_header_address == 0) return;
    SimMemory& mem = u.mem;
    MapHeaderView h(world, mem);

    // An override replaces the camera's ground position for the whole pass, including the stored
    // origin, while the culling matrix still comes from the view record.
    float x = sim.origin_override_x, z = sim.origin_override_z;
    if (!sim.origin_override) {
        x = mem.read_float(draw_ee::kCameraOriginX);
        z = mem.read_float(draw_ee::kCameraOriginZ);
    }
    const std::uint32_t matrix = sim.view_records[0];

    destruction_queue_step(sim, h);
    h.write_float(map_header::kOriginX, x);
    h.write_float(map_header::kOriginZ, z);

    const float cx = ee_add(x, 50.0f), cz = ee_add(z, 50.0f);
    const std::int32_t cols = h.read8(map_header::kWindowColumns), rows = h.read8(map_header::kWindowRows);
    // Adding 50 before dividing picks the tile whose centre is nearest. Camera 230 gives 280 / 100
    // = 2, and 9 columns then run from -2 to 6.
    const auto c0 = static_cast<std::int16_t>(f2i_sat(cx) / 100 - (cols >> 1));
    const auto r0 = static_cast<std::int16_t>(f2i_sat(cz) / 100 - (rows >> 1));
    const float x0 = map_window_start(cx, cols), z0 = map_window_start(cz, rows);

    // The capacities, kept within the header's arrays.
    const std::uint32_t slot_count = std::min<std::uint32_t>(h.read16(map_header::kSlotCount), map_header::kMaxSlots);
    // A capacity above the fixed array size would let the index and entry writes below run past
    // their arrays.
    const std::uint32_t tile_capacity = std::min<std::uint32_t>(h.read16(map_header::kTileCapacity), map_header::kMaxTileInstances);
    const std::uint32_t object_capacity = std::min<std::uint32_t>(h.read16(map_header::kObjectCapacity), map_header::kMaxObjectInstances);
    h.write16(map_header::kTilesPlaced, 0);
    h.write16(map_header::kObjectsPlaced, 0);
    h.write16(map_header::kSlotsInUse, 0);
    // The claims stay, so an object that held a slot in the last pass finds it again without
    // reshaping.
    for (std::uint32_t j = 0; j < slot_count; ++j) h.write8(map_header::kSlotInUse + j, 0);

    MapPass pass(sim, u, h);
    const std::uint8_t edge = h.read8(map_header::kEdgeMode);
    std::uint32_t tiles = 0, objects = 0, slots_used = 0;

    float tz = z0;
    for (std::int32_t r = r0; r < r0 + rows; ++r, tz = ee_add(tz, 100.0f)) {
        float tx = x0;
        for (std::int32_t c = c0; c < c0 + cols; ++c, tx = ee_add(tx, 100.0f)) {
            std::int32_t cc = c, rr = r;
            if (edge == 0) {
                // Clamping repeats the border tile beyond the map: in a width of 64, columns 70
                // and -3 read tiles 63 and 0. The position still follows c, so the copies stand
                // side by side.
                cc = std::max(0, std::min<std::int32_t>(cc, pass.width - 1));
                rr = std::max(0, std::min<std::int32_t>(rr, pass.depth - 1));
            } else if (edge == 1) {
                // Wraps the map by a single width or depth, which serves indices from one map size
                // below 0 up to just under twice the size. Column -3 of 64 becomes 61.
                if (cc >= pass.width) cc -= pass.width;
                else if (cc < 0) cc += pass.width;
                if (rr >= pass.depth) rr -= pass.depth;
                else if (rr < 0) rr += pass.depth;
            } else if (edge == 2) {
                if (cc < 0 || cc >= pass.width || rr < 0 || rr >= pass.depth) continue;
            }
            // Leaves the column loop alone; later rows stop here in the same way, so no further
            // tile is placed.
            if (tiles >= tile_capacity) break;
            const std::int32_t idx = rr * pass.width + cc;
            const MapPass::Tile t = pass.tile(idx);
            // A culled tile takes no instance, and its objects are skipped with it.
            if (map_tile_culled(pass.image, mem, matrix, tx, t.y, tz)) continue;

            pass.place_tile(tiles, t, tx, tz);
            // map_model_list needs the tile's map index to give the instance a key that stays the
            // same while the window moves.
            h.write16(map_header::kTileIndices + 2 * tiles, static_cast<std::uint16_t>(idx));
            h.write16(map_header::kTilesPlaced, static_cast<std::uint16_t>(++tiles));

            const std::uint32_t cell = pass.grid + 4 * static_cast<std::uint32_t>(idx);
            const std::uint32_t count = mem.read16(cell);
            // The cell's second halfword is an index into the 6-byte entries that follow the grid;
            // its first is their number.
            std::uint32_t entry = pass.first_entry + 6 * std::uint32_t{mem.read16(cell + 2)};
            for (std::uint32_t k = 0; k < count && objects < object_capacity; ++k, entry += 6) {
                MapPass::Placed placed;
                if (!pass.place_object(objects, entry, tx, t.y, tz, t.turns, placed)) continue;
                h.write16(map_header::kObjectsPlaced, static_cast<std::uint16_t>(++objects));
                if (pass.slots_switch == 0 || !(placed.flags & map_header::kTakesSlot) || slots_used >= slot_count) continue;
                std::uint32_t j = 0;
                while (j < slot_count && h.read32(map_header::kSlotClaims + 4 * j) != entry) ++j;
                if (j == slot_count) {
                    j = 0;
                    while (j < slot_count && h.read32(map_header::kSlotClaims + 4 * j) != 0) ++j;
                    // An object that finds no unclaimed slot is still drawn, just without one.
                    if (j == slot_count) continue;
                    pass.slot_shape(j, entry, t.turns, placed.descriptor);
                    h.write32(map_header::kSlotClaims + 4 * j, entry);
                }
                h.write8(map_header::kSlotInUse + j, 1);
                h.write16(map_header::kSlotsInUse, static_cast<std::uint16_t>(++slots_used));
                pass.slot_position(j, placed);
            }
        }
    }

    // The stage's fixed objects; the position entries are read through a cursor that moves on
    // with each object placed.
    const std::uint32_t list = h.read32(map_header::kFixedList);
    // The list starts with a halfword count, and its 8-byte position entries begin four bytes in.
    if (list != 0) {
        const std::uint32_t fixed_instances = h.read32(map_header::kFixedInstances);
        const float fixed_yaw_step = pass.image.read_float(draw_ee::kFixedYawStep);
        std::uint32_t cursor = list + 4;
        for (std::uint32_t i = 0; i < mem.read16(list); ++i) {
            const std::uint16_t flags = mem.read16(h.read32(map_header::kFixedDescriptors + 4 * i));
            // Skipping here leaves the cursor where it is. If object 0 is hidden, object 1 reads
            // the first position entry but still fills instance 1.
            if (pass.hidden(flags)) continue;
            const std::uint32_t inst = fixed_instances + draw_ee::kModelInstanceBytes * i;
            // x and z are made camera-relative with this pass's origin, while the height is used
            // as stored. Fixed objects get no visibility test, so they are rewritten every pass.
            mem.write_float(inst, ee_sub(ee_float_of(static_cast<std::int16_t>(mem.read16(cursor + 2))), x));
            mem.write_float(inst + 4, ee_float_of(static_cast<std::int16_t>(mem.read16(cursor + 4))));
            mem.write_float(inst + 12, 0);
            mem.write_float(inst + 8, ee_sub(ee_float_of(static_cast<std::int16_t>(mem.read16(cursor + 6))), z));
            mem.write_float(inst + 20, 0);
            mem.write_float(inst + 16, eefp::mulss(ee_float_of(mem.read8(cursor + 1)), fixed_yaw_step));
            cursor += 8;
        }
    }
}

}  // namespace mr
