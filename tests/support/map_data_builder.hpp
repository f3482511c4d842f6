#pragma once
// The map window's data for tests: the boot executable's tables that the map window build and
// drawing read (route slot count byte, texture entry and name tables, the position marker's name,
// the route colours, the pulse constants), a TerrainMapHeader with its map picture bank and the
// picture's two upload packet words, the radar contacts and the extra route rows, all written
// into a FrontEndData; the textures as files of the archive and as entries of a pack in EE RAM.
//
// Every texture is a small PSMCT32 bank of its own size, so a sprite tells which one it came from:
// route marker k is (8 + k) x 8 texels, contact texture k 8 x (8 + 2k), the position marker 12 x 12.

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/mission_image_builder.hpp"
#include "tests/support/roster_data_builder.hpp"
#include "tests/support/stage_map.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mr::test {

struct MapContact {
    std::int16_t x = -1;  // half pixels of the map picture; -1 empty
    std::int16_t y = 0;
    std::uint8_t kind = 0;
};

struct MapData {
    static constexpr std::uint32_t kMarkerTextures = 7;
    static constexpr std::uint32_t kContactTextures = 5;
    // Pack entries of route marker k, contact texture k, and the position marker.
    static constexpr std::uint16_t kMarkerEntry0 = 10;
    static constexpr std::uint16_t kContactEntry0 = 20;
    static constexpr std::uint16_t kPositionEntry = 43;

    std::uint8_t slot_byte = 0;  // route slots - 3
    std::uint32_t header = 0x1F90000;
    std::uint32_t picture = 0x1F98000;  // the map picture's bank
    std::uint16_t picture_width = 512;
    std::uint16_t picture_height = 256;
    std::array<std::uint32_t, 2> picture_uploads = {0x1F99000, 0x1F99100};
    std::array<std::array<std::uint8_t, 3>, 4> colours = {{{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {100, 100, 100}}};
    float pulse_start_none = 0.5f;
    float pulse_start_marker = 0.25f;
    float pulse_start_contacts = 0.125f;
    float pulse_step_none = 0.0625f;
    float fade_step_contacts = 0.03125f;
    float pulse_step_marker = 0.015625f;
    std::vector<MapContact> contacts;                      // from EE 0x381240; the rest of the 32 empty
    std::vector<std::vector<RoutePoint>> extra_routes;     // at most 3 rows at EE 0x381210
    std::vector<std::vector<RoutePoint>> routes;           // RouteRows at `route_rows`, one per slot
    std::uint32_t route_rows = 0x1FB0000;
    std::uint32_t route_points = 0x1FB1000;                // route n's points at + 0x1000 n (256 at most)
    std::uint32_t extra_points = 0x1FA8000;                // extra route i's points at + 0x800 i
    std::uint32_t pack = 0x1FA0000;                        // the pack's copy in EE RAM
    std::uint32_t names = 0x1F9F000;                       // the texture names' copies
    // A whole stage: when set, its map is laid out from `stage_at` upward as the mission boot's map
    // build leaves it (MissionImageBuilder::terrain_map: TerrainMapHeader, tile grid, cell blocks
    // with their heights, placements, layers, cell planes and the map's constants), with the
    // release's wait table, so that the map view imports it. Its header stands in for `header`
    // (at EE word 0x3A8304 and at the mission's map word) and its last layer is the map picture
    // (`picture`, `picture_width` and `picture_height` are then unused). The blocks lie between
    // the game heap's end and `names`.
    std::optional<StageMap> stage;
    std::uint32_t stage_at = 0x1ED0000;
    // With a stage: what map_update reads beyond it (the map window and switches, the instance
    // tables, slots, fixed objects, clip volume, sample words and constants), laid out by the
    // mission image's map pass writer with the stage's blocks.
    std::optional<MapPassSetup> map_pass;
    // With the map pass: a tile model the route map's scene draws (its program in the program
    // table, the draw-buffer words), by the mission image's writer.
    std::optional<MapTileModel> tile_model;

    static std::string marker_name(std::uint32_t k);
    static std::string contact_name(std::uint32_t k);
    static std::string position_name();
    // The banks: route marker k, contact texture k, the position marker.
    static std::vector<std::uint8_t> marker_bank(std::uint32_t k);
    static std::vector<std::uint8_t> contact_bank(std::uint32_t k);
    static std::vector<std::uint8_t> position_bank();

    // The EE data and the pack.
    void put(FrontEndData& data) const;
    // The texture files under their names.
    void add_textures(CdaArchiveBuilder& archive) const;
};

}  // namespace mr::test
