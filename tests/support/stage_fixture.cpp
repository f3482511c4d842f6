/*
 * Turns a small map description and a set of options into everything a stage load reads. The
 * setters only store choices, and add_to does the work: it writes the tables the game expects in
 * memory and adds the matching files to the archive. The map descriptor it writes refers to data
 * and bundle members by index, so the order in which data_file and bundle push their members must
 * agree with the descriptor's numbers. Files that tests do not replace are generated with
 * recognisable byte patterns.
 */
#include "tests/support/stage_fixture.hpp"

#include "game/machine/world.hpp"
#include "game/mission/boot/map_build.hpp"
#include "game/mission/boot/mission_load.hpp"
#include "game/mission/boot/object_init.hpp"
#include "game/mission/boot/stage_setup.hpp"
#include "tests/support/le_bytes.hpp"
#include "tests/support/stage_ai_data_builder.hpp"
#include "tests/support/stage_index_builder.hpp"
#include "tests/support/stage_route_builder.hpp"
#include "tests/support/texture_bank_builder.hpp"
#include "tests/support/unit_world_builder.hpp"

#include <algorithm>

namespace mr::test {

namespace {

constexpr std::uint32_t kDescriptorSize = 2164;
// Eleven members come before the first cell block in data_file: grid, placements, layer base, six
// layers, one model and the extra object list header. Adding a member ahead of the cell blocks
// means changing this number.
constexpr std::uint32_t kFirstCellBlock = 11;  // data member
// The map's texture bank and the two background chains fill bundle members 0 to 2.
constexpr std::uint32_t kFirstModel = 3;       // bundle member
constexpr const char* kDataFileName = StageFixture::kMapDataFileName;
constexpr const char* kBundleFileName = StageFixture::kMapBundleFileName;
constexpr const char* kRecordChainFile = "obj_tex.tib";

// Makes a record with a 16 x 16 palette of 1024 bytes and a 16 x 16 image of 256 bytes, both
// filled from the same starting value so that banks can be told apart by content.
TibRecord palette_bank(std::uint8_t first, std::uint16_t image_block) {
    TibRecord r;
    r.psm = 0x13;
    r.clut = tib_transfer(0, 0x1A20, 16, 16, 1024, first);
    r.image = tib_transfer(1, image_block, 0x4000 | 16, 0x4000 | 16, 256, first);
    return r;
}

}  // namespace

// Packs members behind a table of offset and size pairs. Each member starts on a 16-byte boundary:
// three members need a 24-byte table, so the first starts at 32. The stored size leaves out the
// padding, and an empty member still gets a table entry.
std::vector<std::uint8_t> build_member_file(const std::vector<std::vector<std::uint8_t>>& members) {
    std::vector<std::uint8_t> file(8 * members.size(), 0);
    for (std::size_t m = 0; m < members.size(); ++m) {
        while (file.size() % 16 != 0) file.push_back(0);
        put_le32(file, 8 * m, static_cast<std::uint32_t>(file.size()));
        put_le32(file, 8 * m + 4, static_cast<std::uint32_t>(members[m].size()));
        file.insert(file.end(), members[m].begin(), members[m].end());
    }
    return file;
}

// Two tile types, two kinds and one extra object give bundle models 3 and 4, 5 and 6, and 7, and
// data cell blocks 11 to 15 in the same order.
StageFixture small_stage_fixture() {
    StageMap map(4, 3);
    map.tile_types = {StageMapTileType::flat(0), StageMapTileType::flat(30)};
    map.kinds = {{0x1000, 1, 20, -5, 5, -5, 5, {1, 0, 2, 0}}, {0x0001, 2, 10, 0, 10, 0, 10, {}}};
    map.extras = {{0, 3, 4, 0, 2, 0, 2, {}}};
    map.tile(1, 1) = {1, 2, 10, {{1, 5, 0, -5, 0x40, 0}}};
    return StageFixture(map);
}

StageFixture::StageFixture(StageMap map) : map_(std::move(map)) {}

StageFixture& StageFixture::map_number(std::uint8_t number, std::uint32_t row) {
    number_ = number;
    row_ = row;
    return *this;
}
StageFixture& StageFixture::background_choice(std::uint8_t choice) {
    choice_ = choice;
    return *this;
}
StageFixture& StageFixture::has_background(bool on) {
    background_ = on;
    return *this;
}
// Overrides only the count in the descriptor. A negative value selects the map's real number of
// tile types, and the member lists follow the map either way.
StageFixture& StageFixture::descriptor_tile_types(std::int16_t count) {
    descriptor_tile_types_ = count;
    return *this;
}
StageFixture& StageFixture::pool_sizes(std::array<std::uint16_t, 3> a, std::array<std::uint16_t, 3> b) {
    pool_a_ = a;
    pool_b_ = b;
    return *this;
}
// Replaces tile models from the first tile type on; tile types past the end of this list keep
// their generated model.
StageFixture& StageFixture::tile_model_files(std::vector<std::vector<std::uint8_t>> models) {
    tile_models_ = std::move(models);
    return *this;
}
StageFixture& StageFixture::map_bank(std::vector<std::uint8_t> bank) {
    map_bank_ = std::move(bank);
    return *this;
}
StageFixture& StageFixture::background_chains(std::vector<std::uint8_t> chain) {
    background_chain_ = std::move(chain);
    return *this;
}
StageFixture& StageFixture::map_model_count(std::int16_t count) {
    map_models_ = count;
    return *this;
}
StageFixture& StageFixture::stage_banks(std::vector<StageBank> banks) {
    stage_banks_ = std::move(banks);
    return *this;
}
// Formats apply to banks by position. Banks beyond the end of the list keep the format that
// palette_bank gave them.
StageFixture& StageFixture::record_chain(int banks, std::vector<std::uint16_t> clut_formats) {
    record_banks_ = banks;
    record_clut_formats_ = std::move(clut_formats);
    return *this;
}

StageFixture& StageFixture::ai_data(StageAiData ai) {
    ai_ = std::move(ai);
    return *this;
}

StageFixture& StageFixture::routes(std::vector<std::vector<RoutePointSpec>> routes, std::array<std::int8_t, 9> options) {
    routes_ = std::move(routes);
    route_options_ = options;
    return *this;
}

// Replaces the list of stages, so it has to come before any also_stage_files call whose stage
// should be kept.
StageFixture& StageFixture::stage_files(std::uint16_t stage) {
    files_stages_ = {stage};
    return *this;
}

StageFixture& StageFixture::also_stage_files(std::uint16_t stage) {
    files_stages_.push_back(stage);
    return *this;
}

std::string StageFixture::index_file_name(std::uint16_t stage, char variant) {
    std::string name = "stages/stage" + std::string(stage < 10 ? "0" : "") + std::to_string(stage) + "/idx0.bin";
    // Position 18 is the digit after "idx" when the stage number takes two characters, as in
    // "stages/stage05/idx0.bin". A three-digit stage would move it.
    name[18] = variant;
    return name;
}

std::string StageFixture::ai_file_name(std::uint16_t stage, char variant) {
    std::string name = "stages/ai/stg" + std::string(stage < 10 ? "0" : "") + std::to_string(stage) + "/a0.ai";
    // The same approach as for the index file: with a two-character stage number, position 17 is
    // the digit after the "a".
    name[17] = variant;
    return name;
}

std::string StageFixture::route_file_name(std::uint16_t stage) {
    return "stages/routes/stg" + std::string(stage < 10 ? "0" : "") + std::to_string(stage) + ".dat";
}

// The file opens with three offsets: to the map number byte at 12, to the background choice byte
// at 13 and to the field block. The block's bytes come from field_block_byte, so a test can work
// out what to expect at each position.
std::vector<std::uint8_t> StageFixture::field_file() const {
    std::vector<std::uint8_t> f(kFieldBlock + 0xD4, 0);
    put_le32(f, 0, 12);
    put_le32(f, 4, 13);
    put_le32(f, 8, kFieldBlock);
    f[12] = number_;
    f[13] = choice_;
    for (std::uint32_t i = 0; i < 0xD4; ++i) f[kFieldBlock + i] = field_block_byte(i);
    return f;
}

std::vector<std::uint8_t> StageFixture::model_bytes(std::uint8_t id) {
    std::vector<std::uint8_t> b(kModelSize);
    // Multiplying by an odd number gives every 8-bit id a different first byte, and the bytes then
    // count up modulo 256. Model 2 starts with 62, 63, 64.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(id * 31 + i);
    return b;
}

StageFixture& StageFixture::model_file(std::vector<std::uint8_t> bytes) {
    model_file_ = std::move(bytes);
    return *this;
}

std::vector<std::uint8_t> StageFixture::background_chain(int choice) const {
    // A chain supplied by the test serves for both background choices.
    if (!background_chain_.empty()) return background_chain_;
    // The seeds keep the two generated chains distinct: choice 0 uses 0x20, 0x30 and 0x40, and
    // choice 1 uses 0x60, 0x70 and 0x80. The image blocks are the same for both.
    const auto seed = static_cast<std::uint8_t>(0x20 + 0x40 * choice);
    return build_texture_bank({palette_bank(seed, 0x1180),
                               palette_bank(static_cast<std::uint8_t>(seed + 0x10), 0x1190),
                               palette_bank(static_cast<std::uint8_t>(seed + 0x20), 0x11A0)});
}

std::vector<std::uint8_t> StageFixture::data_file() const {
    // The push order is the member numbering that add_to writes into the descriptor, with tile
    // types first, then kinds, then extras from kFirstCellBlock on.
    std::vector<std::vector<std::uint8_t>> m;
    m.push_back(map_.tile_grid());
    m.push_back(map_.placements());
    m.push_back(map_.layer_base());
    for (int i = 0; i < 6; ++i) m.push_back(map_.layer_member(i, i == 5));
    m.push_back(model(0xE0));
    m.push_back(std::vector<std::uint8_t>(16, 0));  // extra object list header
    for (std::size_t t = 0; t < map_.tile_types.size(); ++t) m.push_back(map_.tile_type_block(t));
    for (const StageMapKind& k : map_.kinds) m.push_back(map_.kind_descriptor(k));
    for (const StageMapKind& k : map_.extras) m.push_back(map_.kind_descriptor(k));
    return build_member_file(m);
}

std::vector<std::uint8_t> StageFixture::bundle() const {
    std::vector<std::vector<std::uint8_t>> m;
    if (map_bank_.empty()) {
        TibRecord bank;
        bank.image = tib_transfer(1, 0x300, 8, 8, 256, 0x55);
        m.push_back(build_texture_bank({bank}));
    } else {
        m.push_back(map_bank_);
    }
    m.push_back(background_chain(0));
    m.push_back(background_chain(1));
    std::uint8_t id = 0;
    // The id advances even for a tile type with a supplied model, so replacing tile models leaves
    // the bytes of the kind and extra models unchanged.
    for (std::size_t t = 0; t < map_.tile_types.size(); ++t, ++id)
        m.push_back(t < tile_models_.size() ? tile_models_[t] : model(id));
    for (std::size_t k = 0; k < map_.kinds.size(); ++k) m.push_back(model(id++));
    for (std::size_t n = 0; n < map_.extras.size(); ++n) m.push_back(model(id++));
    return build_member_file(m);
}

std::vector<std::uint8_t> StageFixture::record_chain_file() const {
    std::vector<TibRecord> banks;
    for (int i = 0; i < record_banks_; ++i) {
        // Only the palette of this record is kept; its image is replaced below.
        TibRecord r = palette_bank(static_cast<std::uint8_t>(i * 9), 0);
        r.clut->dbp = static_cast<std::uint16_t>(0x3000 + i);
        if (static_cast<std::size_t>(i) < record_clut_formats_.size())
            r.clut->format = record_clut_formats_[static_cast<std::size_t>(i)];
        // Each bank gets its own size, 40 x 20 for bank 0 and 48 x 22 for bank 1, so a mixed-up
        // bank shows in its dimensions. The sizes are combined with high bits below and must stay
        // clear of them.
        const auto w = static_cast<std::uint16_t>(40 + 8 * i), h = static_cast<std::uint16_t>(20 + 2 * i);
        r.image =
            tib_transfer(static_cast<std::uint16_t>(2 + i), static_cast<std::uint16_t>(0x2000 + 0x40 * i),
                         static_cast<std::uint16_t>(0x6000 | w), static_cast<std::uint16_t>(0x5000 | h),
                         static_cast<std::size_t>(w) * h, static_cast<std::uint8_t>(i));
        banks.push_back(r);
    }
    return build_texture_bank(banks);
}

StageFixture& StageFixture::map_data_file(std::vector<std::uint8_t> bytes) {
    data_file_ = std::move(bytes);
    return *this;
}

StageFixture& StageFixture::stage_table_file(std::vector<std::uint8_t> bytes) {
    table_file_ = std::move(bytes);
    return *this;
}

// Writes the memory tables and archive files for the current settings. It leaves the fixture
// unchanged, so the same one can be added to several data sets.
void StageFixture::add_to(FrontEndData& data, CdaArchiveBuilder& archive) const {
    const auto tile_types = static_cast<std::uint32_t>(map_.tile_types.size());
    const auto kinds = static_cast<std::uint32_t>(map_.kinds.size());
    const auto extras = static_cast<std::uint32_t>(map_.extras.size());

    // A map table row is three words: the data file name's address, the bundle name's address and
    // the descriptor's address. Only the chosen row is filled.
    data.put32(mr::map_ee::kMapTable + 12 * row_, kDataName);
    data.put32(mr::map_ee::kMapTable + 12 * row_ + 4, kBundleName);
    data.put32(mr::map_ee::kMapTable + 12 * row_ + 8, kDescriptor);
    data.put_string(kDataName, kDataFileName);
    data.put_string(kBundleName, kBundleFileName);

    std::vector<std::uint8_t> h(kDescriptorSize, 0);
    // Descriptor fields are 16 bits wide, so larger values are cut to their low half.
    const auto field = [&h](std::uint32_t offset, std::uint32_t value) {
        put_le16(h, offset, static_cast<std::uint16_t>(value));
    };
    field(2, 1);
    field(22, 0);
    field(6, descriptor_tile_types_ >= 0 ? static_cast<std::uint32_t>(descriptor_tile_types_) : tile_types);
    for (std::uint32_t t = 0; t < tile_types; ++t) {
        // Models are numbered by bundle member and cell blocks by data member, so both lists run
        // in step from different starting points. The model list has room for 256 types before the
        // cell block list begins at 556.
        field(44 + 2 * t, kFirstModel + t);
        field(556 + 2 * t, kFirstCellBlock + t);
    }
    field(10, kinds);
    for (std::uint32_t k = 0; k < kinds; ++k) {
        // Kinds continue the numbering after the tile types. With two tile types, kind 0 uses
        // model 5 and cell block 13.
        field(1070 + 2 * k, kFirstModel + tile_types + k);
        field(1582 + 2 * k, kFirstCellBlock + tile_types + k);
    }
    field(12, extras != 0 ? 1 : 0);
    // Data member 10 is the extra object list header that data_file pushes just before the first
    // cell block.
    field(2094, 10);
    field(14, extras);
    for (std::uint32_t n = 0; n < extras; ++n) {
        // Extras come last in both numberings. Eight fit here before the list at 2112 starts, and
        // eight there before the field at 2128.
        field(2096 + 2 * n, kFirstModel + tile_types + kinds + n);
        field(2112 + 2 * n, kFirstCellBlock + tile_types + kinds + n);
    }
    field(20, background_ ? 1 : 0);
    field(2142, 1);
    field(2144, 2);
    field(42, 0);
    field(1068, 1);
    field(2128, 2);
    // The six layers are data members 3 to 8, straight after the layer base at 2. Member 9, named
    // below, is the single model pushed after them.
    for (std::uint32_t k = 0; k < 6; ++k) field(2130 + 2 * k, 3 + k);
    field(2162, 9);
    data.put_bytes(kDescriptor, h);

    // The release's wait table, which the World import checks.
    for (std::size_t i = 0; i < mr::world_ee::kReleaseWaitTable.size(); ++i)
        data.put16(mr::world_ee::kWaitTable + 2 * static_cast<std::uint32_t>(i),
                   mr::world_ee::kReleaseWaitTable[i]);
    data.put32(mr::map_ee::kFieldFile, kFieldFile);
    // This copy in memory has only two offset words, so its map number and choice bytes sit at 8
    // and 9, not at 12 and 13 as in the archive's field file.
    data.put32(kFieldFile, 8);
    data.put32(kFieldFile + 4, 9);
    data.put8(kFieldFile + 8, number_);
    data.put8(kFieldFile + 9, choice_);

    for (std::uint32_t i = 0; i < 3; ++i) {
        data.put16(mr::map_ee::kPoolSizesA + 2 * i, pool_a_[i]);
        data.put16(mr::map_ee::kPoolSizesB + 2 * i, pool_b_[i]);
    }
    data.put16(mr::map_ee::kMapModelCount, static_cast<std::uint16_t>(map_models_));
    for (const auto& [address, bytes] : map_.constant_bytes()) data.put_bytes(address, bytes);

    // The stage table's texture list.
    data.put32(kStageTable + 0x0C, 0x20);
    // The list opens with a one-byte count. Each bank follows as a zero-terminated name, a slot
    // byte and its factors as signed bytes, so entries vary in length and can only be found by
    // walking the list.
    std::vector<std::uint8_t> list = {static_cast<std::uint8_t>(stage_banks_.size())};
    for (const StageBank& bank : stage_banks_) {
        list.insert(list.end(), bank.name.begin(), bank.name.end());
        list.push_back(0);
        list.push_back(bank.slot);
        for (const std::int8_t f : bank.factors) list.push_back(static_cast<std::uint8_t>(f));
        TibRecord r;
        r.clut = tib_transfer(0, 0x100, 8, 2, 64, 3);
        r.image = tib_transfer(1, 0x200, 8, 8, 256, 9);
        // Each listed bank also needs an archive file under the same name, or the list would point
        // at nothing.
        archive.add(bank.name, build_texture_bank({r}));
    }
    data.put_bytes(kStageTable + 0x20, list);

    // The stage files, the same for each stage number.
    data.put_string(mr::stage_ee::kIndexPattern, "stages/stage%02d/idx0.bin");
    StageAiData ai = ai_;
    // Works on a copy and replaces the condition bytes, so whatever ai_data was given for them has
    // no effect here.
    ai.condition = kAiBytes;
    // The tile layers must cover the map's own width and depth; a negative size counts as 0.
    const std::vector<std::uint8_t> ai_file = ai.bytes(static_cast<std::uint32_t>(std::max<int>(map_.width, 0)),
                                                       static_cast<std::uint32_t>(std::max<int>(map_.depth, 0)));
    StageRouteFileBuilder routes;
    RouteDescriptorBuilder descriptor;
    // All routes have to be added before either builder is turned into bytes, because the
    // descriptor stores what add_route returns for each of them.
    for (const std::vector<RoutePointSpec>& route : routes_) descriptor.routes.push_back(routes.add_route(route));
    descriptor.options = route_options_;
    data.put_bytes(kRouteDescriptor, descriptor.bytes());
    const std::vector<std::uint8_t> route_file = routes.bytes();
    for (std::size_t i = 0; i < files_stages_.size(); ++i) {
        const std::uint16_t stage = files_stages_[i];
        StageIndexBuilder index;  // music cue blocks 0 and 0, no stage epilogue
        index.field_name = kFieldFileName;
        // The index names variant 0 for every index file. The other AI variants are added with the
        // same contents, so picking one of them changes nothing in the data.
        index.ai_data_name = ai_file_name(stage, '0');
        index.stage_table_name = kStageTableFileName;
        for (const char variant : {'0', '1', '2'}) archive.add(index_file_name(stage, variant), index.bytes());
        for (const char variant : {'0', '2', '3'}) archive.add(ai_file_name(stage, variant), ai_file);

        // The stage's route file and its row of the stage route file table, over the one descriptor.
        const std::uint32_t name_at = kRouteFileName + 0x20 * static_cast<std::uint32_t>(i);
        data.put_string(name_at, route_file_name(stage));
        // Table rows are 8 bytes and indexed by stage number, not by position in the list. All
        // rows share one descriptor, since every stage gets the same route file.
        data.put32(kStageRouteFiles + 8u * stage, name_at);
        data.put32(kStageRouteFiles + 8u * stage + 4, kRouteDescriptor);
        archive.add(route_file_name(stage), route_file);
    }
    archive.add(kFieldFileName, field_file());
    archive.add(kStageTableFileName, table_file_);

    data.put_string(mr::object_ee::kChainName, kRecordChainFile);
    // A replacement data file changes only the archive contents. The descriptor written above
    // still describes the fixture's map.
    archive.add(kDataFileName, data_file_ ? *data_file_ : data_file());
    archive.add(kBundleFileName, bundle());
    archive.add(kRecordChainFile, record_chain_file());

    data.put_string(mr::kStageBundleName, kStageBundleFileName);
    archive.add(kStageBundleFileName, hud_stage_bundle());
}

}  // namespace mr::test
