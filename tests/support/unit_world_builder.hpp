#pragma once
// Files and EE data of a stage's unit world for the mission boot's tests: type data files, the
// loadout catalogue and its record file, the equipment bundle, and the StageTable's name lists,
// unit entries and group entries.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mr::test {

// A type data file: +0 the offset of four names (model, animation, sub-model, program; "" none),
// followed in bundle form by the model and sub-model member bytes; +4, +8, +12 the offsets of the
// three parameter blocks.
struct TypeFileSpec {
    std::array<std::string, 4> names;
    bool bundle_form = false;
    std::int8_t model_member = -1;
    std::int8_t sub_model_member = -1;
    std::array<std::vector<std::uint8_t>, 3> blocks = {std::vector<std::uint8_t>(0x80, 0),
                                                       std::vector<std::uint8_t>(16, 1),
                                                       std::vector<std::uint8_t>(16, 2)};
};
std::vector<std::uint8_t> type_data_file(const TypeFileSpec& spec);
// Where the file puts parameter block k (its offset word's value).
std::uint32_t type_block_offset(const TypeFileSpec& spec, int k);

// A row source of the loadout catalogue: texture bank file name, display name, record index.
struct LoadoutSource {
    std::string bank;
    std::string display;
    std::int8_t record = 0;
};
// Ten sections (2c + s), each a count byte and its row sources, after ten offsets.
std::vector<std::uint8_t> loadout_catalogue_file(const std::array<std::vector<LoadoutSource>, 10>& sections);

// A record of the record file: four file names and the suit words P+16, P+20, P+72.
struct LoadoutRecord {
    std::array<std::string, 4> names;
    std::int32_t p16 = 0, p20 = 0, p72 = 0;
};
std::vector<std::uint8_t> loadout_record_file(const std::vector<LoadoutRecord>& records);

// A stage name list: a u16 count and the names (each followed by its index byte when given).
std::vector<std::uint8_t> stage_name_list(const std::vector<std::string>& names);
std::vector<std::uint8_t> stage_indexed_list(const std::vector<std::pair<std::string, std::int8_t>>& names);

}  // namespace mr::test
