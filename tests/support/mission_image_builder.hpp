// Builds the 32 MiB EE image of a booted in-mission state that the World import accepts: the
// release's wait table, the mission globals and counts, the record arrays, routes, the terrain map
// header with its layers and height words, the passability grid and path buffers, the squad-AI
// regions and the small tables. Every record byte carries a pattern of its address, so a test can
// tell which EE bytes ended up where.
//
// The arrays are allocated for the largest counts the import accepts (255 units, 85 groups), so
// counts can be changed freely; routes, layers and grids are (re)allocated when they are set.
// Units are active (state 1) with types 0..3 in turn, and the unit type table has four entries,
// each with a parameter block; the plane table and the four start tables point at blocks of their
// own, so a Simulation accepts the image. Later fixtures extend this builder (unit, squad and
// mission fields) by writing into its image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "game/machine/ee_ram.hpp"
#include "tests/support/gif_packet_builder.hpp"
#include "tests/support/stage_map.hpp"

namespace mr::test {

// What the map pass (map_update, the map's draw lists, destructible objects) reads beyond the map
// that terrain_map lays out: the window and switches, the instance tables with their capacities,
// the slots with their model records, the fixed object list, the camera, the clip volume, the
// sample words, the view-projection matrix (identity unless given) and the game's constants.
struct MapPassSetup {
    struct Fixed {
        std::uint16_t flags = 0;
        std::uint8_t yaw = 0;
        std::int16_t x = 0, y = 0, z = 0;
    };
    std::uint8_t columns = 4;
    std::uint8_t rows = 3;
    std::uint8_t edge_mode = 0;
    std::uint8_t slots_switch = 1;
    std::uint8_t tall_filter = 0;
    std::uint8_t variant = 0;
    std::uint16_t tile_capacity = 100;
    std::uint16_t object_capacity = 200;
    std::uint16_t slot_count = 8;
    std::uint8_t tile_models = 4;
    float base_height = 0;
    float camera_x = 0;
    float camera_z = 0;
    std::vector<Fixed> fixed;
    std::array<float, 4> clip_min = {-1000, -1000, -1000, 0};
    std::array<float, 4> clip_max = {1000, 1000, 1000, 2};
    std::array<float, 12> sample_w = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<float, 16> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // EE 0x3A7DD4 .. 0x3A7DF0.
    float tile_yaw_step = 1.5f;
    float object_yaw_step = 0.25f;
    float object_yaw_per_turn = 0.5f;
    float sample_e = -25.0f;
    float sample_d = 25.0f;
    float slot_height_step = 0.5f;
    float debris_scale = 2.5f;
    float fixed_yaw_step = 0.125f;
};

// What the map pass writes at fixed EE addresses (the camera origin, the clip volume, the sample
// words, the view-projection matrix and the game's constants), as bytes by address: map_pass
// writes them into the mission image, and a front-end stage into the boot executable's data.
std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> map_pass_words(const MapPassSetup& setup);

// A tile model that the scene renderer draws (MissionImageBuilder::map_tile_model): one bone, an
// identity local matrix at the model's origin, whose packet chain unpacks `batch` at TOPS and runs
// `program` (VU1 microcode, at most 256 pairs), which stands in the program table at `program_index`.
// Each bone's draw area is `stride` bytes, laid out as the game's model programs read their input:
// the screen matrix at +24, the light matrix at +88, the light colours at +152 and the bounds, fog
// and scales at +216 (the colour scale, the word at +272, is `colour_scale`); the texture words lie
// at +304.
struct MapTileModel {
    std::uint8_t number = 0;
    int program_index = 0;
    std::vector<std::uint8_t> program;
    std::vector<GifQword> batch;
    float colour_scale = 1.0f;
    static constexpr std::uint32_t kStride = 320;
    static constexpr std::uint32_t kLightAt = 88, kScreenAt = 24, kColourAt = 152, kGsAt = 216, kTextureAt = 304;
    // The fixed EE words it writes: the draw-buffer words and its program table entry (address, size).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> fixed_ranges() const;
};

class MissionImageBuilder {
public:
    // A valid mission: 6 units, 4 groups (routes 3, none, 3, 1), route 1 with 5 points and route 3
    // with 2, a 4 x 3 tile map with layers in slots 0, 1 and 3, a 40 x 30 grid.
    MissionImageBuilder();

    MissionImageBuilder& unit_count(std::int16_t count);
    MissionImageBuilder& group_count(std::int16_t count);
    MissionImageBuilder& focused_unit(std::uint16_t unit);
    MissionImageBuilder& frame_delta(std::uint32_t delta);
    MissionImageBuilder& rng_seed(std::uint32_t seed);
    // The route byte of a group (negative: none).
    MissionImageBuilder& group_route(int group, std::int8_t route);
    // A route row with `count` points (written as the row's s16; points are allocated and patterned
    // for counts 1..1024 and beyond, up to 4096).
    MissionImageBuilder& route(int id, std::int16_t count);
    // Width and depth of the map in tiles; the layers keep their size words.
    MissionImageBuilder& terrain_size(std::int16_t width, std::int16_t depth);
    // A layer in a slot of the map header with this size word (0 for none given); 16 bytes of layer
    // header and the map's cells are allocated for it.
    MissionImageBuilder& layer(int slot, std::uint32_t size_word);
    MissionImageBuilder& no_layer(int slot);
    // The passability grid: cells per row, rows and the four bounds.
    MissionImageBuilder& grid(std::int32_t stride, std::int32_t rows, std::int32_t bound3);

    // A unit record's type (s16 at +44) and state (s16 at +54; above 0: active).
    MissionImageBuilder& unit(int index, std::int16_t type, std::int16_t state);
    // The parameter word (+4) of a unit type entry (348 bytes each); 0 for none.
    MissionImageBuilder& unit_type_parameters(int type, std::uint32_t address);
    // The word at EE 0x3A89C4 (the number of unit types).
    MissionImageBuilder& unit_type_count(std::uint32_t count);
    // Start table words: 0 the unit type table (EE 0x3A89C8), then 0x3A89D4, 0x3A868C and 0x3A93AC.
    MissionImageBuilder& start_table(int index, std::uint32_t address);
    // The plane table word (EE 0x3A9614).
    MissionImageBuilder& plane_table(std::uint32_t address);

    // The tables the unit code reads, zero-filled: a 256-byte parameter block for each of the four
    // unit types (flag word 0: motion numbers are used unchanged) with a point table and a motion
    // remap table of 128 words, a weapon type table of four entries and a melee weapon table of five
    // (melee weapons 0..4) with 256- and 128-byte parameter blocks (EE 0x3A89D4, 0x3A89E4), the skill words (EE 0x3A868C) and the three ShotChannel tables (EE 0x3A93AC,
    // 0x3A93B0, 0x3A93B4; one idle 368-byte record per unit); and the effect pool (EE 0x3A8970,
    // 144 free 208-byte slots).
    MissionImageBuilder& unit_tables();
    // After unit_tables: where each block lies.
    std::uint32_t unit_type_block(int type) const;
    std::uint32_t unit_motion_remap(int type) const;
    std::uint32_t unit_point_table(int type) const;
    std::uint32_t weapon_type_block(int weapon) const;
    std::uint32_t weapon_point_table(int weapon) const;  // the weapon entry's +8 table (its muzzles)
    std::uint32_t melee_type_block(int melee) const;
    std::uint32_t skill_table() const { return get32(0x3A868C); }
    std::uint32_t shot_channel_table(int table) const {
        return get32(0x3A93AC + 4 * static_cast<std::uint32_t>(table));
    }
    MissionImageBuilder& put_float(std::uint32_t address, float value);
    MissionImageBuilder& put64(std::uint32_t address, std::uint64_t value);  // low word first
    MissionImageBuilder& put_double(std::uint32_t address, double value);

    // Lays a stage map out as the mission boot's map build leaves it: a full TerrainMapHeader (view
    // mode 2) with its tile grid, cell blocks, placements, object descriptors, layer base and six
    // layers, and the cell plane table; EE 0x3A8870 and 0x3A9614 point at them, and the map's game
    // constants are written. Replaces the default 4 x 3 map.
    MissionImageBuilder& terrain_map(const StageMap& map);
    // Places the blocks allocated from now on from `address` upward (16-byte aligned), so that a
    // map can be laid out where another image wants it; allocated_end is the first free address.
    MissionImageBuilder& allocate_from(std::uint32_t address);
    std::uint32_t allocated_end() const { return next_; }
    // The map pass's tables, words and constants, over the map terrain_map laid out (call after it).
    MissionImageBuilder& map_pass(const MapPassSetup& setup);
    // Tile model `model.number` as a drawn model, and every instance of the tile instance table
    // with its own bone array, bone matrices and positions and two draw-word arrays for one bone, as
    // the mission boot's pools leave them (call after map_pass).
    MissionImageBuilder& map_tile_model(const MapTileModel& model);
    // The four unit model tables (EE words 0x3A89CC, 0x3A9564, 0x3A9568, 0x3A956C): 18 zeroed
    // ModelInstances each, every body slot free (owner word -1).
    MissionImageBuilder& unit_model_tables();
    std::uint32_t unit_model_table(int k) const { return unit_model_tables_[static_cast<std::size_t>(k)]; }
    // The chain weapon's blocks as the mission load leaves them, all zeroed: the 64 ChainSegments of
    // 144 bytes (EE word 0x3A93D4), the 64 link instances (0x3A93D0) and the four template instances
    // (0x3A93CC), 328 bytes each.
    MissionImageBuilder& chain_tables();

    // The status byte (2 active, 1 destroyed) and the down byte of member m (0..3) of squad-AI
    // record `squad`; records are patterned until set.
    MissionImageBuilder& squad_member(int squad, int member, std::uint8_t status, std::uint8_t down = 0);
    // The squad-AI statistics block (180 bytes at the word of "ai.stats"): all zero, then the
    // counters of player squad 0..2 and the three counters of kills by others.
    MissionImageBuilder& clear_ai_stats();
    MissionImageBuilder& squad_kills(int squad, std::int16_t in_combat, std::int16_t alerted, std::int16_t unaware);
    MissionImageBuilder& squad_losses(int squad, std::int8_t leader, std::int8_t members);
    MissionImageBuilder& other_kills(std::int16_t first, std::int16_t second, std::int16_t third);
    // A mission results record (EE word 0x3A8E80) with the score (s32 +28) and grade (s16 +36).
    MissionImageBuilder& mission_results(std::int32_t score, std::int16_t grade);
    std::uint32_t ai_stats() const;

    // Raw writes, for images the import must refuse.
    MissionImageBuilder& put8(std::uint32_t address, std::uint8_t value);
    MissionImageBuilder& put16(std::uint32_t address, std::uint16_t value);
    MissionImageBuilder& put32(std::uint32_t address, std::uint32_t value);
    std::uint32_t get32(std::uint32_t address) const;
    std::uint16_t get16(std::uint32_t address) const;

    // Where things were placed.
    std::uint32_t unit_array() const { return unit_array_; }
    std::uint32_t command_array() const { return command_array_; }
    std::uint32_t aux_array() const { return aux_array_; }
    std::uint32_t group_array() const { return group_array_; }
    std::uint32_t squad_ai_array() const { return squad_ai_array_; }
    std::uint32_t route_index_table() const { return route_index_table_; }
    std::uint32_t route_table() const { return route_table_; }
    std::uint32_t map_header() const { return map_header_; }
    std::uint32_t layer_address(int slot) const;
    std::uint32_t ai_region(std::size_t index) const;  // the region's EE address
    std::uint32_t pass_grid() const { return pass_grid_; }
    std::uint32_t unit_type_table() const { return unit_type_table_; }
    static constexpr int kUnitTypes = 4;

    // The byte pattern every allocated block is filled with: a function of the EE address.
    static std::uint8_t pattern(std::uint32_t address);

    const std::vector<std::uint8_t>& image() const { return image_; }
    // A copy of the image as a mission's read-only EeRam.
    EeRam ram() const;

private:
    std::uint32_t take(std::size_t size);      // the next 16-byte aligned block, as it is
    std::uint32_t allocate(std::size_t size);  // patterned, 16-byte aligned
    std::uint32_t allocate_zeroed(std::size_t size);

    std::vector<std::uint8_t> image_;
    std::uint32_t next_ = 0;
    std::uint32_t unit_array_ = 0, command_array_ = 0, aux_array_ = 0, group_array_ = 0;
    std::uint32_t squad_ai_array_ = 0, route_index_table_ = 0, route_table_ = 0;
    std::uint32_t map_header_ = 0, pass_grid_ = 0, unit_type_table_ = 0;
    std::array<std::uint32_t, 4> unit_model_tables_{};
};

}  // namespace mr::test
