#pragma once
// The placement rules that map_update and the far map draws share: one tile instance, one map
// object's filter, offset and instance, and a slot's shape and position. Built on the stack for one
// pass, inside the caller's EeFpuScope.

#include "game/machine/ee_float.hpp"
#include "game/mission/effects/draw_prep.hpp"

#include <cstdint>
#include <vector>

namespace mr {

// An s32 as a float (the EE's conversion).
inline float ee_float_of(std::int32_t v) { return eefp::cvtsi2ss(v); }

struct MapPass {
    MapPass(Simulation& sim, UnitSystems& u, MapHeaderView& h);

    UnitSystems& u;
    SimMemory& mem;
    MapHeaderView& h;
    const EeRam& image;
    std::uint16_t parity;
    float tile_yaw_step;
    float object_yaw_step;
    float object_yaw_per_turn;
    std::uint8_t variant;
    std::uint8_t tall_filter;
    std::uint8_t slots_switch;
    std::int16_t width;
    std::int16_t depth;
    float base_height;
    std::uint32_t tile_table;
    std::uint32_t grid;
    std::uint32_t first_entry;  // the grid's first MapObjectEntry
    std::uint32_t tile_models;
    std::uint32_t tile_instances;
    std::uint32_t object_models;
    std::uint32_t object_instances;
    std::uint32_t slot_instances;
    // The offset of the last object placed (kept for a tile rotation outside 0..3).
    float ox = 0;
    float oz = 0;

    struct Tile {
        std::uint8_t model = 0;
        std::uint8_t turns = 0;
        float y = 0;
        float yaw = 0;
    };
    Tile tile(std::int32_t index);
    // Sets up tile instance n at (x, y, z).
    void place_tile(std::uint32_t n, const Tile& t, float x, float z);

    // Whether a descriptor's flags hide it in this map's variant (fixed objects use this alone).
    bool hidden(std::uint16_t flags) const;
    // Places entry E as object instance m on the tile; false when the entry is empty or filtered.
    // The descriptor's address and flags and the object's position are left for the slot step.
    struct Placed {
        std::uint32_t descriptor = 0;
        std::uint16_t flags = 0;
        float x = 0, y = 0, z = 0;
    };
    bool place_object(std::uint32_t m, std::uint32_t entry, float tx, float y, float tz, std::uint8_t turns,
                      Placed& out);
    // Slot j's shape from the descriptor's footprint turned by the entry's and the tile's turns.
    void slot_shape(std::uint32_t j, std::uint32_t entry, std::uint8_t turns, std::uint32_t descriptor);
    void slot_position(std::uint32_t j, const Placed& p);
};

// Sets the in-use byte and the claim of every slot below the count to 0.
void clear_map_slots(MapHeaderView& h, std::uint32_t slot_count);

// The batch of one far_map_draws call: the tiles, objects and slots placed since the last hand-over.
struct FarBatch {
    Simulation::FarMapStats& stats;
    const Simulation::DrawItemBatch& callback;
    MapHeaderView& h;
    MapPass& pass;
    std::uint32_t slot_count;
    std::uint32_t tiles = 0;
    std::uint32_t objects = 0;
    std::uint32_t slots = 0;
    std::vector<std::uint16_t> tile_index;
    std::vector<std::uint8_t> object_flag;
    std::vector<std::uint32_t> object_entry;
    std::vector<Simulation::DrawItem> items;

    // Hands the batch over when it holds anything (tile, object and slot instances in that order),
    // counts it, and empties it and the slots.
    void flush();
};

}  // namespace mr
