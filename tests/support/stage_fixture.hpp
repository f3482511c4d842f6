#pragma once
// A stage for the mission boot's tests: its archive files (the map data file, the texture bundle,
// the stage's texture banks and the object init's bank chain) and its EE data (the map table row
// at 0x370B28, the map descriptor, the pool size tables, the field file and its word, the stage
// table's texture list, the game constants the map code reads), written into a FrontEndData and a
// CdaArchiveBuilder so that a FrontEndMachine or FrontEndGame boots on the stage.
//
// Data file members: 0 tile grid, 1 placements, 2 layer base, 3..8 layers 0..5, 9 map model,
// 10 extra object list header, then the tile type cell blocks, the kind descriptors and the extra
// object descriptors. Bundle members: 0 a texture bank to upload, 1 and 2 background bank chains
// (choices 0 and 1), then the tile type models, the kind models and the extra object models.
//
// The stage files that the stage set-up loads come too: the index file's name pattern at EE
// 0x39C1D8 ("stages/stage%02d/idx0.bin", its byte 18 the variant digit), index files of the stage
// number for the digits '0', '1' and '2' (StageIndexBuilder), each naming the field file, the AI data
// file "stages/ai/stgNN/a0.ai" (byte 17 the variant digit; files for '0', '2' and '3') and the stage
// table file, with music cue blocks 0 and 0 and no stage epilogue (an empty epilogue name). The field file holds the map number and background choice and a 0xD4-byte block of
// bytes field_block_byte(i); the AI data file is a StageAiData of the map's size whose condition
// bytes are kAiBytes. The stage's route file comes with its descriptor and its row of the stage
// route file table at EE 0x3752B0. The stage bundle that the mission load takes (named at EE
// 0x39C1F8) is hud_stage_bundle().

#include "tests/support/cda_archive_builder.hpp"
#include "tests/support/front_end_data.hpp"
#include "tests/support/stage_ai_data_builder.hpp"
#include "tests/support/stage_map.hpp"
#include "tests/support/stage_route_builder.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <optional>
#include <vector>

namespace mr::test {

class StageFixture {
public:
    // Where the fixture's EE data lies (below the game heap).
    static constexpr std::uint32_t kArea = 0x4C0000;
    static constexpr std::uint32_t kDescriptor = kArea;           // 2,164 bytes
    static constexpr std::uint32_t kFieldFile = kArea + 0x1000;   // two offsets, then the two bytes
    static constexpr std::uint32_t kNames = kArea + 0x1100;       // file names
    static constexpr std::uint32_t kStageTable = kArea + 0x1400;  // +0x0C: the texture list offset
    static constexpr std::uint32_t kDataName = kNames;
    static constexpr std::uint32_t kBundleName = kNames + 0x40;
    static constexpr std::uint32_t kRecordChainName = kNames + 0x80;
    static constexpr std::uint32_t kRouteFileName = kArea + 0x1200;
    static constexpr std::uint32_t kRouteDescriptor = kArea + 0x1300;  // 0x98 bytes
    static constexpr std::uint32_t kStageRouteFiles = 0x3752B0;        // 8 bytes per stage

    explicit StageFixture(StageMap map);

    StageMap& map() { return map_; }
    const StageMap& map() const { return map_; }

    // The field file's map number byte (default 120) and the row of the map table it uses (99).
    StageFixture& map_number(std::uint8_t number, std::uint32_t row);
    StageFixture& background_choice(std::uint8_t choice);
    StageFixture& has_background(bool on);
    // The tile type count written in the descriptor, when it should differ from the map's.
    StageFixture& descriptor_tile_types(std::int16_t count);
    StageFixture& pool_sizes(std::array<std::uint16_t, 3> a, std::array<std::uint16_t, 3> b);
    StageFixture& map_model_count(std::int16_t count);
    // The stage's texture list: bank file names with slot and factors.
    struct StageBank {
        std::string name;
        std::uint8_t slot;
        std::array<std::int8_t, 4> factors;
    };
    StageFixture& stage_banks(std::vector<StageBank> banks);
    // The object init's bank chain ("obj_tex.tib" named at EE 0x3A0058) of `banks` banks; bank i's
    // CLUT header format halfword is clut_formats[i] (CPSM in bits 0..3, CSM in bit 8), 0 past the list.
    StageFixture& record_chain(int banks, std::vector<std::uint16_t> clut_formats = {});

    // The background chain of a choice: three banks whose CLUTs start with these colours.
    std::vector<std::uint8_t> background_chain(int choice) const;
    std::vector<std::uint8_t> data_file() const;
    std::vector<std::uint8_t> bundle() const;
    std::vector<std::uint8_t> record_chain_file() const;
    static std::vector<std::uint8_t> model_bytes(std::uint8_t id);
    // One model file for every model of the stage (the map model, the tile types', the kinds' and
    // the extra objects') in place of model_bytes, for a stage whose models are instanced.
    StageFixture& model_file(std::vector<std::uint8_t> bytes);
    static constexpr std::uint32_t kModelSize = 48;
    // One model file per tile type (in the map's order), in place of model_file's for the tile
    // types alone; and the bank that the map build uploads (the bundle's member 0) in place of the
    // default one: a stage whose ground is drawn.
    StageFixture& tile_model_files(std::vector<std::vector<std::uint8_t>> models);
    StageFixture& map_bank(std::vector<std::uint8_t> bank);
    // The background chain of both choices in place of background_chain's.
    StageFixture& background_chains(std::vector<std::uint8_t> chain);

    // The stage table file's bytes (default 0x40 bytes of 0x5A), e.g. StageUnitWorld::table().
    StageFixture& stage_table_file(std::vector<std::uint8_t> bytes);
    // The map's data file's bytes in place of data_file()'s (a damaged one).
    StageFixture& map_data_file(std::vector<std::uint8_t> bytes);
    // The AI data file's content (sensor ranges, parameters, route choices, ...; default all 0); its
    // condition bytes are kAiBytes whatever `ai` holds.
    StageFixture& ai_data(StageAiData ai);
    // The stage route file's routes, each a list of points (default: three points from (2, 3) and
    // two from (4, 2)), and the descriptor's options (area a slot s at 3a + s: the route it offers).
    StageFixture& routes(std::vector<std::vector<RoutePointSpec>> routes, std::array<std::int8_t, 9> options);
    // The stage number whose index and AI data files the archive holds (default 5).
    StageFixture& stage_files(std::uint16_t stage);
    // One more stage number with the same files (its own names; at most 8 stages, whose route file
    // names take 0x20 bytes each from kRouteFileName).
    StageFixture& also_stage_files(std::uint16_t stage);
    static std::string index_file_name(std::uint16_t stage, char variant);
    static std::string ai_file_name(std::uint16_t stage, char variant);
    // The stage's route file: two routes, of three points from (2, 3) and of two from (4, 2).
    static std::string route_file_name(std::uint16_t stage);
    static constexpr const char* kMapDataFileName = "stage_map.dat";
    static constexpr const char* kMapBundleFileName = "stage_map.pak";
    static constexpr const char* kFieldFileName = "stages/field.fld";
    static constexpr const char* kStageTableFileName = "stages/table.stb";
    static constexpr const char* kStageBundleFileName = "stages/stage_bundle.bin";
    static constexpr std::uint32_t kFieldBlock = 16;  // offset of the block in the field file
    static std::uint8_t field_block_byte(std::uint32_t i) { return static_cast<std::uint8_t>(i * 7 + 3); }
    static constexpr std::array<std::uint8_t, 5> kAiBytes = {0x11, 0x22, 0x33, 0xE5, 0xFE};
    std::vector<std::uint8_t> field_file() const;

    void add_to(FrontEndData& data, CdaArchiveBuilder& archive) const;

private:
    StageMap map_;
    std::uint8_t number_ = 120;
    std::uint32_t row_ = 99;
    std::uint8_t choice_ = 0;
    bool background_ = true;
    std::int16_t descriptor_tile_types_ = -1;
    std::array<std::uint16_t, 3> pool_a_ = {2, 3, 4};
    std::array<std::uint16_t, 3> pool_b_ = {5, 6, 7};
    std::int16_t map_models_ = 2;
    std::vector<StageBank> stage_banks_;
    int record_banks_ = 1;
    std::vector<std::uint16_t> record_clut_formats_;
    std::vector<std::uint16_t> files_stages_ = {5};
    std::vector<std::uint8_t> table_file_ = std::vector<std::uint8_t>(0x40, 0x5A);
    std::optional<std::vector<std::uint8_t>> data_file_;
    std::vector<std::uint8_t> model_file_;
    std::vector<std::vector<std::uint8_t>> tile_models_;
    std::vector<std::uint8_t> map_bank_;
    std::vector<std::uint8_t> background_chain_;
    StageAiData ai_;
    std::vector<std::vector<RoutePointSpec>> routes_ = {straight_route(2, 3, 3), straight_route(4, 2, 2)};
    std::array<std::int8_t, 9> route_options_ = {0, 1, -1, -1, 1, -1, 0, -1, -1};
    std::vector<std::uint8_t> model(std::uint8_t id) const {
        return model_file_.empty() ? model_bytes(id) : model_file_;
    }
};

// A 4 x 3 map with two tile types, two object kinds and one extra object.
StageFixture small_stage_fixture();

// Packs members into a file that starts with one {u32 offset, u32 size} row per member.
std::vector<std::uint8_t> build_member_file(const std::vector<std::vector<std::uint8_t>>& members);

}  // namespace mr::test
